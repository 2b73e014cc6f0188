/*
 * Connects code that needs a modal answer with whichever front is installed, and supplies a front
 * that answers from a script. One process-wide holder owns the installed front, and a question
 * asked while it is empty throws. The scripted front turns each question into a record, compares
 * it with the head of its queue and converts the matching entry into the answer type of that
 * question. The helpers here translate button sets, modal results and file filters between the
 * forms that callers and dialogs use.
 */
#include "platform/Questions.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

// Walks the enum from its first to its last name, so a new button must be placed between mbYes and
// mbClose to be found. A set built as {mbCancel, mbYes} comes out as mbYes, mbCancel.
std::vector<TMsgDlgBtn> TMsgDlgButtons::Items() const {
  std::vector<TMsgDlgBtn> items;
  for (int b = mbYes; b <= mbClose; ++b)
    if (Contains(TMsgDlgBtn(b))) items.push_back(TMsgDlgBtn(b));
  return items;
}

// A table is needed because the two enums number things differently: mbOK is 2 but mrOk is 1.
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

// Trims each piece and drops the empty ones, so "*.a; ;*.b" gives just "*.a" and "*.b".
QStringList Patterns(const QString &text, const QRegularExpression &separators) {
  QStringList out;
  for (const QString &p : text.split(separators, Qt::SkipEmptyParts)) {
    const QString t = p.trimmed();
    if (!t.isEmpty()) out << t;
  }
  return out;
}

} // namespace

QString FileFilterToQt(const QString &filter) {
  const QStringList parts = filter.split('|');
  QStringList out;
  // Parts are taken in pairs of description and patterns; a last description without its patterns
  // is left out. "Text|*.txt;*.csv|All|*.*" has four parts and becomes "Text (*.txt *.csv);;All
  // (*)".
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i].trimmed();
    const QStringList patterns = Patterns(parts[i + 1], QRegularExpression(";"));
    if (patterns.isEmpty()) continue;
    // A description that already shows its patterns, "Shapefiles (*.shp)", keeps them only once.
    static const QRegularExpression shown(R"(^(.*?)\s*\(([^()]*)\)$)");
    const QRegularExpressionMatch m = shown.match(description);
    // The bracketed text is cut off only when it lists the same patterns in the same order.
    // "Shapefiles (*.shp)" with *.shp is reduced to "Shapefiles" before the list is added again,
    // while "Text (old)" with *.txt stays whole and becomes "Text (old) (*.txt)".
    if (m.hasMatch() && Patterns(m.captured(2), QRegularExpression("[;, ]")) == patterns) description = m.captured(1);
    QStringList qt;
    // "[*]" stands for any ending ("*.xls[*]" is .xls and .xlsx); to Qt it would be a "*" itself.
    for (const QString &p : patterns) qt << (p == "*.*" ? QStringLiteral("*") : QString(p).replace(QStringLiteral("[*]"), QStringLiteral("*")));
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
  // A program that asks before it installed its front has a fault in its start; say so at once.
  if (!front) throw Exception(QStringLiteral("No question front is installed: the program must set one at start"));
  return *front;
}

// After the swap the parameter holds the former front, which passes to the caller to keep or put
// back. Giving null leaves none installed, and Questions() throws again.
std::unique_ptr<TQuestionFront> SetQuestionFront(std::unique_ptr<TQuestionFront> front) {
  std::swap(Front(), front);
  return front;
}

// The question is taken by value because its folder and file name are overwritten here. A proposal
// of "/data/out/map.shp" gives the folder "/data/out" and the name "map.shp"; a relative one is
// resolved against the current folder.
QString SaveFileFrom(TFileQuestion question, const QString &proposed) {
  const QFileInfo fi(proposed);
  QDir().mkpath(fi.absolutePath());
  question.Folder = fi.absolutePath();
  question.FileName = fi.fileName();
  const TFileAnswer a = Questions().SaveFile(question);
  return a.Accepted && !a.Files.isEmpty() ? a.Files.constFirst() : QString();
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
  // The three texts go in with one arg() call, so a "%2" inside a question's own text is not taken
  // for a place marker.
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
  // Whether the question counts as accepted follows from the list: without files it is a cancel.
  return Expect({.Kind = TQuestionKind::OpenFile, .Match = match, .Accepted = !files.isEmpty(), .Files = files,
                 .FilterIndex = filterIndex});
}

TScriptedQuestionFront &TScriptedQuestionFront::ExpectSaveFile(const QString &file, const QString &match, int filterIndex) {
  return Expect({.Kind = TQuestionKind::SaveFile, .Match = match, .Accepted = !file.isEmpty(),
                 .Files = file.isEmpty() ? QStringList() : QStringList{file}, .FilterIndex = filterIndex});
}

TScriptedQuestionFront &TScriptedQuestionFront::ExpectFolder(const QString &folder, const QString &match) {
  // The folder travels in Text, and an empty one is what the asker sees as a cancel.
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

// The failure is recorded before the callback and the throw, so it stays in Failures() even when
// the callback throws or a caller catches the exception.
void TScriptedQuestionFront::Fail(const QString &message) {
  failures_ << message;
  if (OnFailure) OnFailure(message);
  throw EUnexpectedQuestion(message);
}

// The question is logged before it is checked, so Asked() also shows the ones that failed. A
// mismatch throws before the erase and leaves the expected entry in the queue, where Pending()
// still lists it.
TScriptedAnswer TScriptedQuestionFront::Take(const TAskedQuestion &question) {
  asked_.push_back(question);
  if (queue_.empty()) Fail(QStringLiteral("Unexpected question: %1").arg(Describe(question)));
  const TScriptedAnswer &next = queue_.front();
  // File and colour questions are logged without a text, so for them a match can come only from
  // the caption.
  const bool matches = next.Match.isEmpty() || question.Text.contains(next.Match, Qt::CaseInsensitive) ||
                       question.Caption.contains(next.Match, Qt::CaseInsensitive);
  if (next.Kind != question.Kind || !matches)
    Fail(QStringLiteral("Expected a %1 question but was asked: %2").arg(Describe(next), Describe(question)));
  // Copied before the erase, because next refers to the element that is about to go.
  TScriptedAnswer answer = next;
  queue_.erase(queue_.begin());
  return answer;
}

int TScriptedQuestionFront::MessageBox(const TMessageQuestion &question) {
  const TAskedQuestion asked{.Kind = TQuestionKind::Message, .Caption = question.Caption, .Text = question.Text, .Message = question};
  const TScriptedAnswer answer = Take(asked);
  // A box without buttons is treated as having OK alone, so only mrOk answers it.
  const TMsgDlgButtons buttons = question.Buttons.IsEmpty() ? TMsgDlgButtons{mbOK} : question.Buttons;
  // The answer must belong to a button that is shown: mrYes (6) fails for a box with OK (1) and
  // Cancel (2). By now Take has removed the entry from the queue.
  for (TMsgDlgBtn b : buttons.Items())
    if (ModalResultOf(b) == answer.ModalResult) return answer.ModalResult;
  Fail(QStringLiteral("The scripted answer %1 is no button of the %2").arg(answer.ModalResult).arg(Describe(asked)));
}

TInputAnswer TScriptedQuestionFront::InputText(const QString &caption, const QString &prompt, const QString &defaultText) {
  const TScriptedAnswer answer = Take({.Kind = TQuestionKind::Input, .Caption = caption, .Text = prompt, .Default = defaultText});
  // A cancel hands back the default text and ignores the scripted one.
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
  return TFileAnswer{answer.Accepted, answer.Files, answer.FilterIndex, answer.NameSplit};
}

QString TScriptedQuestionFront::ChooseFolder(const QString &caption, const QString &folder) {
  // The start folder is logged as the question's text, so an expected match may name either the
  // folder or the caption.
  return Take({.Kind = TQuestionKind::Folder, .Caption = caption, .Text = folder}).Text;
}

TColorAnswer TScriptedQuestionFront::ChooseColor(const QString &caption, const QColor &initial) {
  const TScriptedAnswer answer = Take({.Kind = TQuestionKind::Color, .Caption = caption});
  // A cancel returns the colour the question started with, not the scripted one.
  return TColorAnswer{answer.Accepted, answer.Accepted ? answer.Color : initial};
}
