/*
 * Asks the program's questions with Qt's own dialogs and turns what they return into the program's
 * answer types. A message box goes through two halves around exec(): PrepareMessageBox stores a
 * modal result on each button it adds, and MessageBoxResult reads it back from the button that
 * closed the box. Opening and saving differ in how they set up the dialog and then share
 * RunFileDialog, which reads the accept mode and so needs it set first. A cancelled text or colour
 * question gives back the caller's starting value with Accepted false.
 */
#include "platform/widgets/QtQuestions.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>

// --- Qt dialogs ------------------------------------------------------------------------------------

QWidget *TQtQuestionFront::DialogParent() {
  // The modal window goes first because it blocks the other windows: a question raised from inside
  // a dialog has to lie over that dialog.
  if (QWidget *modal = QApplication::activeModalWidget()) return modal;
  if (QWidget *active = QApplication::activeWindow()) return active;
  // Reached when no window of the program has the focus, for example while the user works in
  // another program.
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->isVisible() && qobject_cast<QMainWindow *>(w)) return w;
  return nullptr;
}

namespace {

// The dynamic property that carries a button's modal result from PrepareMessageBox to
// MessageBoxResult.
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
  // Qt has no standard button for mbAll; NoButton tells PrepareMessageBox to add a button of its
  // own.
  case mbAll: break;
  }
  return QMessageBox::NoButton;
}

void SelectFilter(QFileDialog &dialog, int index) {
  const QStringList filters = dialog.nameFilters();
  // The index counts from 1: 2 picks filters[1]. An index of 0 or past the end leaves the dialog's
  // own choice.
  if (index >= 1 && index <= filters.size()) dialog.selectNameFilter(filters[index - 1]);
}

TFileAnswer RunFileDialog(QFileDialog &dialog, const TFileQuestion &q) {
  const QString filter = FileFilterToQt(q.Filter);
  // Must come before SelectFilter, which looks the index up among the dialog's filters.
  if (!filter.isEmpty()) dialog.setNameFilters(filter.split(";;"));
  SelectFilter(dialog, q.FilterIndex);
  if (!q.FileName.isEmpty()) dialog.selectFile(q.FileName);
  TFileAnswer answer;
  if (dialog.exec() != QDialog::Accepted) return answer;
  answer.Files = dialog.selectedFiles();
  answer.Accepted = !answer.Files.isEmpty();
  // The dialog's own file-name box takes "a" "b" as two names and keeps only what is quoted.
  if (dialog.acceptMode() == QFileDialog::AcceptSave)
    if (const auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit")); edit && edit->text().contains(u'"'))
      answer.NameSplit = true;
  // Back to counting from 1. A filter that is not found gives -1 + 1 = 0, which the next line
  // raises to 1.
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
  // An empty set becomes a lone OK button, so the fallback to the first button below has one to
  // take.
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
  // The default must be a button the box has, or made[*def] would insert a null pointer. With OK
  // and Cancel shown and Yes asked for, OK becomes the default.
  if (!def || !buttons.Contains(*def))
    def = buttons.Contains(mbOK) ? mbOK : buttons.Contains(mbYes) ? mbYes : buttons.Contains(mbRetry) ? mbRetry : buttons.Items().front();
  box.setDefaultButton(made[*def]);
  // Escape answers Cancel, else No, else OK, as the message dialog always did.
  for (TMsgDlgBtn b : {mbCancel, mbNo, mbOK}) {
    // The first match wins: a Yes/No box gets No. With none of the three, no escape button is set
    // here and Qt decides.
    if (buttons.Contains(b)) {
      box.setEscapeButton(made[b]);
      break;
    }
  }
}

int TQtQuestionFront::MessageBoxResult(const QMessageBox &box) {
  // Without a recorded click the escape button answers; without that either, or without the
  // property, the result is mrCancel.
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
  // ".txt" and "txt" both give the suffix "txt", which Qt adds to a typed name that has none.
  if (!q.DefaultExt.isEmpty()) dialog.setDefaultSuffix(q.DefaultExt.startsWith('.') ? q.DefaultExt.mid(1) : q.DefaultExt);
  return RunFileDialog(dialog, q);
}

QString TQtQuestionFront::ChooseFolder(const QString &caption, const QString &folder) {
  return QFileDialog::getExistingDirectory(DialogParent(), caption, folder);
}

TColorAnswer TQtQuestionFront::ChooseColor(const QString &caption, const QColor &initial) {
  TColorAnswer answer;
  // Qt returns an invalid colour when the user cancels, so validity doubles as the accepted flag.
  answer.Color = QColorDialog::getColor(initial, DialogParent(), caption);
  answer.Accepted = answer.Color.isValid();
  if (!answer.Accepted) answer.Color = initial;
  return answer;
}
