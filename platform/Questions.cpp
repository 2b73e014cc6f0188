#include "Questions.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

std::vector<TMsgDlgBtn> TMsgDlgButtons::Items() const {
  std::vector<TMsgDlgBtn> items;
  for (int b = mbYes; b <= mbClose; ++b)
    if (Contains(TMsgDlgBtn(b))) items.push_back(TMsgDlgBtn(b));
  return items;
}

int ModalResultOf(TMsgDlgBtn button) {
  switch (button) {
  case mbYes: return mrYes;
  case mbNo: return mrNo;
  case mbOK: return mrOk;
  case mbCancel: return mrCancel;
  case mbAbort: return mrAbort;
  case mbRetry: return mrRetry;
  case mbIgnore: return mrIgnore;
  case mbAll: return mrAll;
  case mbNoToAll: return mrNoToAll;
  case mbYesToAll: return mrYesToAll;
  case mbHelp: return mrNone;
  case mbClose: return mrClose;
  }
  return mrNone;
}

namespace {

QStringList Patterns(const QString &text, const QRegularExpression &separators) {
  QStringList out;
  for (const QString &p : text.split(separators, Qt::SkipEmptyParts)) {
    const QString t = p.trimmed();
    if (!t.isEmpty()) out << t;
  }
  return out;
}

} // namespace

QString DelphiFilterToQt(const QString &filter) {
  const QStringList parts = filter.split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i].trimmed();
    const QStringList patterns = Patterns(parts[i + 1], QRegularExpression(";"));
    if (patterns.isEmpty()) continue;
    // A description that already shows its patterns, "Shapefiles (*.shp)", keeps them only once.
    static const QRegularExpression shown(R"(^(.*?)\s*\(([^()]*)\)$)");
    const QRegularExpressionMatch m = shown.match(description);
    if (m.hasMatch() && Patterns(m.captured(2), QRegularExpression("[;, ]")) == patterns) description = m.captured(1);
    QStringList qt;
    for (const QString &p : patterns) qt << (p == "*.*" ? QStringLiteral("*") : p);
    const QString list = "(" + qt.join(' ') + ")";
    out << (description.isEmpty() ? list : description + " " + list);
  }
  return out.join(";;");
}

// --- The installed front ---------------------------------------------------------------------------

namespace {
std::unique_ptr<TQuestionFront> &Front() {
  static std::unique_ptr<TQuestionFront> front;
  return front;
}
} // namespace

TQuestionFront &Questions() {
  auto &front = Front();
  if (!front) front = std::make_unique<TQtQuestionFront>();
  return *front;
}

std::unique_ptr<TQuestionFront> SetQuestionFront(std::unique_ptr<TQuestionFront> front) {
  std::swap(Front(), front);
  return front;
}

// --- Qt dialogs ------------------------------------------------------------------------------------

namespace {

QWidget *DialogParent() { return QApplication::activeWindow(); }

const char *const kModalResult = "mirvaloModalResult";

QMessageBox::StandardButton StandardOf(TMsgDlgBtn b) {
  switch (b) {
  case mbYes: return QMessageBox::Yes;
  case mbNo: return QMessageBox::No;
  case mbOK: return QMessageBox::Ok;
  case mbCancel: return QMessageBox::Cancel;
  case mbAbort: return QMessageBox::Abort;
  case mbRetry: return QMessageBox::Retry;
  case mbIgnore: return QMessageBox::Ignore;
  case mbNoToAll: return QMessageBox::NoToAll;
  case mbYesToAll: return QMessageBox::YesToAll;
  case mbHelp: return QMessageBox::Help;
  case mbClose: return QMessageBox::Close;
  case mbAll: break;
  }
  return QMessageBox::NoButton;
}

void SelectFilter(QFileDialog &dialog, int index) {
  const QStringList filters = dialog.nameFilters();
  if (index >= 1 && index <= filters.size()) dialog.selectNameFilter(filters[index - 1]);
}

TFileAnswer RunFileDialog(QFileDialog &dialog, const TFileQuestion &q) {
  const QString filter = DelphiFilterToQt(q.Filter);
  if (!filter.isEmpty()) dialog.setNameFilters(filter.split(";;"));
  SelectFilter(dialog, q.FilterIndex);
  if (!q.FileName.isEmpty()) dialog.selectFile(q.FileName);
  TFileAnswer answer;
  if (dialog.exec() != QDialog::Accepted) return answer;
  answer.Files = dialog.selectedFiles();
  answer.Accepted = !answer.Files.isEmpty();
  answer.FilterIndex = int(dialog.nameFilters().indexOf(dialog.selectedNameFilter())) + 1;
  if (answer.FilterIndex < 1) answer.FilterIndex = 1;
  return answer;
}

} // namespace

void TQtQuestionFront::PrepareMessageBox(QMessageBox &box, const TMessageQuestion &q) {
  switch (q.DlgType) {
  case mtWarning: box.setIcon(QMessageBox::Warning); break;
  case mtError: box.setIcon(QMessageBox::Critical); break;
  case mtInformation: box.setIcon(QMessageBox::Information); break;
  case mtConfirmation: box.setIcon(QMessageBox::Question); break;
  case mtCustom: box.setIcon(QMessageBox::NoIcon); break;
  }
  box.setWindowTitle(q.Caption.isEmpty() ? QApplication::applicationDisplayName() : q.Caption);
  box.setText(q.Text);
  const TMsgDlgButtons buttons = q.Buttons.IsEmpty() ? TMsgDlgButtons{mbOK} : q.Buttons;
  std::map<TMsgDlgBtn, QPushButton *> made;
  for (TMsgDlgBtn b : buttons.Items()) {
    QPushButton *button = StandardOf(b) != QMessageBox::NoButton
                              ? box.addButton(StandardOf(b))
                              : box.addButton(QStringLiteral("All"), QMessageBox::YesRole);
    const auto text = q.ButtonTexts.find(b);
    if (text != q.ButtonTexts.end()) button->setText(text->second);
    button->setProperty(kModalResult, ModalResultOf(b));
    made[b] = button;
  }
  std::optional<TMsgDlgBtn> def = q.DefaultButton;
  if (!def || !buttons.Contains(*def))
    def = buttons.Contains(mbOK) ? mbOK : buttons.Contains(mbYes) ? mbYes : buttons.Contains(mbRetry) ? mbRetry : buttons.Items().front();
  box.setDefaultButton(made[*def]);
  // Escape answers Cancel, else No, else OK, as the message dialog always did.
  for (TMsgDlgBtn b : {mbCancel, mbNo, mbOK}) {
    if (buttons.Contains(b)) {
      box.setEscapeButton(made[b]);
      break;
    }
  }
}

int TQtQuestionFront::MessageBoxResult(const QMessageBox &box) {
  QAbstractButton *button = box.clickedButton() ? box.clickedButton() : box.escapeButton();
  const QVariant result = button ? button->property(kModalResult) : QVariant();
  return result.isValid() ? result.toInt() : int(mrCancel);
}

int TQtQuestionFront::MessageBox(const TMessageQuestion &q) {
  QMessageBox box(DialogParent());
  PrepareMessageBox(box, q);
  box.exec();
  return MessageBoxResult(box);
}

TInputAnswer TQtQuestionFront::InputText(const QString &caption, const QString &prompt, const QString &defaultText) {
  TInputAnswer answer;
  answer.Text = QInputDialog::getText(DialogParent(), caption, prompt, QLineEdit::Normal, defaultText, &answer.Accepted);
  if (!answer.Accepted) answer.Text = defaultText;
  return answer;
}

TFileAnswer TQtQuestionFront::OpenFile(const TFileQuestion &q) {
  QFileDialog dialog(DialogParent(), q.Caption, q.Folder);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(q.MultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  return RunFileDialog(dialog, q);
}

TFileAnswer TQtQuestionFront::SaveFile(const TFileQuestion &q) {
  QFileDialog dialog(DialogParent(), q.Caption, q.Folder);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !q.OverwritePrompt);
  if (!q.DefaultExt.isEmpty()) dialog.setDefaultSuffix(q.DefaultExt.startsWith('.') ? q.DefaultExt.mid(1) : q.DefaultExt);
  return RunFileDialog(dialog, q);
}

QString TQtQuestionFront::ChooseFolder(const QString &caption, const QString &folder) {
  return QFileDialog::getExistingDirectory(DialogParent(), caption, folder);
}

TColorAnswer TQtQuestionFront::ChooseColor(const QString &caption, const QColor &initial) {
  TColorAnswer answer;
  answer.Color = QColorDialog::getColor(initial, DialogParent(), caption);
  answer.Accepted = answer.Color.isValid();
  if (!answer.Accepted) answer.Color = initial;
  return answer;
}

// --- Scripted answers ------------------------------------------------------------------------------

QString QuestionKindName(TQuestionKind kind) {
  switch (kind) {
  case TQuestionKind::Message: return QStringLiteral("message box");
  case TQuestionKind::Input: return QStringLiteral("text input");
  case TQuestionKind::OpenFile: return QStringLiteral("file to open");
  case TQuestionKind::SaveFile: return QStringLiteral("file to save");
  case TQuestionKind::Folder: return QStringLiteral("folder");
  case TQuestionKind::Color: return QStringLiteral("colour");
  }
  return QString();
}

namespace {

QString Describe(const TAskedQuestion &q) {
  return QStringLiteral("%1 \"%2\" (caption \"%3\")").arg(QuestionKindName(q.Kind), q.Text, q.Caption);
}

QString Describe(const TScriptedAnswer &a) {
  return a.Match.isEmpty() ? QuestionKindName(a.Kind) : QStringLiteral("%1 matching \"%2\"").arg(QuestionKindName(a.Kind), a.Match);
}

} // namespace

TScriptedQuestionFront &TScriptedQuestionFront::Expect(TScriptedAnswer answer) {
  queue_.push_back(std::move(answer));
  return *this;
}

TScriptedQuestionFront &TScriptedQuestionFront::ExpectMessage(int modalResult, const QString &match) {
  return Expect({.Kind = TQuestionKind::Message, .Match = match, .ModalResult = modalResult});
}

TScriptedQuestionFront &TScriptedQuestionFront::ExpectInput(bool accepted, const QString &text, const QString &match) {
  return Expect({.Kind = TQuestionKind::Input, .Match = match, .Accepted = accepted, .Text = text});
}

TScriptedQuestionFront &TScriptedQuestionFront::ExpectOpenFile(const QStringList &files, const QString &match, int filterIndex) {
  return Expect({.Kind = TQuestionKind::OpenFile, .Match = match, .Accepted = !files.isEmpty(), .Files = files,
                 .FilterIndex = filterIndex});
}

TScriptedQuestionFront &TScriptedQuestionFront::ExpectSaveFile(const QString &file, const QString &match, int filterIndex) {
  return Expect({.Kind = TQuestionKind::SaveFile, .Match = match, .Accepted = !file.isEmpty(),
                 .Files = file.isEmpty() ? QStringList() : QStringList{file}, .FilterIndex = filterIndex});
}

TScriptedQuestionFront &TScriptedQuestionFront::ExpectFolder(const QString &folder, const QString &match) {
  return Expect({.Kind = TQuestionKind::Folder, .Match = match, .Accepted = !folder.isEmpty(), .Text = folder});
}

TScriptedQuestionFront &TScriptedQuestionFront::ExpectColor(const QColor &color, const QString &match) {
  return Expect({.Kind = TQuestionKind::Color, .Match = match, .Accepted = color.isValid(), .Color = color});
}

QStringList TScriptedQuestionFront::Pending() const {
  QStringList out;
  for (const TScriptedAnswer &a : queue_) out << Describe(a);
  return out;
}

void TScriptedQuestionFront::Fail(const QString &message) {
  failures_ << message;
  if (OnFailure) OnFailure(message);
  throw EUnexpectedQuestion(message);
}

TScriptedAnswer TScriptedQuestionFront::Take(const TAskedQuestion &question) {
  asked_.push_back(question);
  if (queue_.empty()) Fail(QStringLiteral("Unexpected question: %1").arg(Describe(question)));
  const TScriptedAnswer &next = queue_.front();
  const bool matches = next.Match.isEmpty() || question.Text.contains(next.Match, Qt::CaseInsensitive) ||
                       question.Caption.contains(next.Match, Qt::CaseInsensitive);
  if (next.Kind != question.Kind || !matches)
    Fail(QStringLiteral("Expected a %1 question but was asked: %2").arg(Describe(next), Describe(question)));
  TScriptedAnswer answer = next;
  queue_.erase(queue_.begin());
  return answer;
}

int TScriptedQuestionFront::MessageBox(const TMessageQuestion &question) {
  const TAskedQuestion asked{.Kind = TQuestionKind::Message, .Caption = question.Caption, .Text = question.Text, .Message = question};
  const TScriptedAnswer answer = Take(asked);
  const TMsgDlgButtons buttons = question.Buttons.IsEmpty() ? TMsgDlgButtons{mbOK} : question.Buttons;
  for (TMsgDlgBtn b : buttons.Items())
    if (ModalResultOf(b) == answer.ModalResult) return answer.ModalResult;
  Fail(QStringLiteral("The scripted answer %1 is no button of the %2").arg(answer.ModalResult).arg(Describe(asked)));
}

TInputAnswer TScriptedQuestionFront::InputText(const QString &caption, const QString &prompt, const QString &defaultText) {
  const TScriptedAnswer answer = Take({.Kind = TQuestionKind::Input, .Caption = caption, .Text = prompt});
  return TInputAnswer{answer.Accepted, answer.Accepted ? answer.Text : defaultText};
}

TFileAnswer TScriptedQuestionFront::OpenFile(const TFileQuestion &question) {
  const TAskedQuestion asked{.Kind = TQuestionKind::OpenFile, .Caption = question.Caption, .File = question};
  const TScriptedAnswer answer = Take(asked);
  if (answer.Files.size() > 1 && !question.MultiSelect)
    Fail(QStringLiteral("The scripted answer chooses %1 files but the %2 takes one").arg(answer.Files.size()).arg(Describe(asked)));
  return TFileAnswer{answer.Accepted, answer.Files, answer.FilterIndex};
}

TFileAnswer TScriptedQuestionFront::SaveFile(const TFileQuestion &question) {
  const TScriptedAnswer answer = Take({.Kind = TQuestionKind::SaveFile, .Caption = question.Caption, .File = question});
  return TFileAnswer{answer.Accepted, answer.Files, answer.FilterIndex};
}

QString TScriptedQuestionFront::ChooseFolder(const QString &caption, const QString &folder) {
  return Take({.Kind = TQuestionKind::Folder, .Caption = caption, .Text = folder}).Text;
}

TColorAnswer TScriptedQuestionFront::ChooseColor(const QString &caption, const QColor &initial) {
  const TScriptedAnswer answer = Take({.Kind = TQuestionKind::Color, .Caption = caption});
  return TColorAnswer{answer.Accepted, answer.Accepted ? answer.Color : initial};
}
