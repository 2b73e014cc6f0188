#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "platform/Questions.h"
#include "platform/widgets/QtQuestions.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QApplication>

using mirvalo::test::ScopedScriptedQuestions;

namespace {

TMessageQuestion SaveQuestion() {
  TMessageQuestion q;
  q.DlgType = mtConfirmation;
  q.Caption = "Bekräfta";
  q.Text = "Vill du spara ändringarna?";
  q.Buttons = {mbYes, mbNo, mbCancel};
  q.ButtonTexts = {{mbYes, "Spara"}, {mbNo, "Spara inte"}, {mbCancel, "Avbryt"}};
  q.DefaultButton = mbCancel;
  return q;
}

void AskUnexpectedly() {
  try {
    Questions().MessageBox(SaveQuestion());
  } catch (const EUnexpectedQuestion &) {
    // the code under test may swallow it; the test must still fail
  }
}

void LeaveAnAnswerUnused() {
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, "Klart");
}

} // namespace

TEST(Questions, ScriptedAnswersComeInOrder) {
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrNo, "spara ändringarna")
      .ExpectInput(true, "Min karta", "Namn")
      .ExpectOpenFile({"/data/a.shp", "/data/b.shp"}, "Öppna", 2)
      .ExpectSaveFile("", "Spara som")
      .ExpectFolder("/data/export")
      .ExpectColor(QColor(Qt::red));

  EXPECT_EQ(Questions().MessageBox(SaveQuestion()), mrNo);
  const TInputAnswer input = Questions().InputText("Projekt", "Namn på projektet", "Nytt");
  EXPECT_TRUE(input.Accepted);
  EXPECT_EQ(input.Text, "Min karta");
  TFileQuestion open;
  open.Caption = "Öppna tema";
  open.Filter = "Shape|*.shp|Alla|*.*";
  open.MultiSelect = true;
  const TFileAnswer files = Questions().OpenFile(open);
  EXPECT_TRUE(files.Accepted);
  EXPECT_EQ(files.Files, (QStringList{"/data/a.shp", "/data/b.shp"}));
  EXPECT_EQ(files.FilterIndex, 2);
  TFileQuestion save;
  save.Caption = "Spara som";
  EXPECT_FALSE(Questions().SaveFile(save).Accepted);
  EXPECT_EQ(Questions().ChooseFolder("Välj mapp", "/data"), "/data/export");
  const TColorAnswer color = Questions().ChooseColor("Färg", Qt::blue);
  EXPECT_TRUE(color.Accepted);
  EXPECT_EQ(color.Color, QColor(Qt::red));

  // The front keeps what it was asked, so a test can check the buttons a window offered.
  ASSERT_EQ(questions->Asked().size(), 6u);
  const TMessageQuestion &asked = questions->Asked()[0].Message;
  EXPECT_EQ(asked.Buttons, (TMsgDlgButtons{mbYes, mbNo, mbCancel}));
  EXPECT_EQ(asked.ButtonTexts.at(mbNo), "Spara inte");
  EXPECT_EQ(asked.DefaultButton, mbCancel);
  EXPECT_EQ(questions->PendingCount(), 0);
}

TEST(Questions, UnexpectedQuestionsFail) {
  TScriptedQuestionFront front;
  QStringList reported;
  front.OnFailure = [&](const QString &m) { reported << m; };
  EXPECT_THROW(front.MessageBox(SaveQuestion()), EUnexpectedQuestion);  // nothing expected

  front.ExpectInput(true, "x");
  EXPECT_THROW(front.MessageBox(SaveQuestion()), EUnexpectedQuestion);  // another kind
  EXPECT_EQ(front.PendingCount(), 1);                                    // the expectation stays
  front.InputText("Projekt", "Namn", "");

  front.ExpectMessage(mrYes, "ta bort");
  EXPECT_THROW(front.MessageBox(SaveQuestion()), EUnexpectedQuestion);  // another text
  EXPECT_EQ(front.Pending(), QStringList{"message box matching \"ta bort\""});

  TScriptedQuestionFront buttons;
  buttons.ExpectMessage(mrOk);
  EXPECT_THROW(buttons.MessageBox(SaveQuestion()), EUnexpectedQuestion);  // no OK button in the box

  TScriptedQuestionFront single;
  single.ExpectOpenFile({"/a", "/b"});
  EXPECT_THROW(single.OpenFile(TFileQuestion{}), EUnexpectedQuestion);  // two files for a single choice

  ASSERT_EQ(front.Failures().size(), 3);
  EXPECT_EQ(reported, front.Failures());
  EXPECT_TRUE(front.Failures()[0].contains("Vill du spara ändringarna?"));
  EXPECT_TRUE(front.Failures()[2].contains("ta bort"));
}

TEST(Questions, EveryTestFailsOnAnUnexpectedQuestion) {
  EXPECT_NONFATAL_FAILURE(AskUnexpectedly(), "Unexpected question: message box \"Vill du spara");
}

TEST(Questions, UnusedAnswersFailAtScopeEnd) {
  EXPECT_NONFATAL_FAILURE(LeaveAnAnswerUnused(), "never asked: message box matching \"Klart\"");
}

TEST(Questions, ScopeRestoresThePreviousFront) {
  TQuestionFront *outer = &Questions();
  {
    ScopedScriptedQuestions questions;
    EXPECT_EQ(&Questions(), &questions.front());
  }
  EXPECT_EQ(&Questions(), outer);
}

TEST(Questions, ModalResultsOfButtons) {
  const std::pair<TMsgDlgBtn, int> table[] = {
      {mbYes, mrYes},     {mbNo, mrNo},           {mbOK, mrOk},           {mbCancel, mrCancel},
      {mbAbort, mrAbort}, {mbRetry, mrRetry},     {mbIgnore, mrIgnore},   {mbAll, mrAll},
      {mbNoToAll, mrNoToAll}, {mbYesToAll, mrYesToAll}, {mbHelp, mrNone}, {mbClose, mrClose}};
  for (const auto &[button, result] : table) EXPECT_EQ(ModalResultOf(button), result) << button;
  EXPECT_EQ(mrYesToAll, 14);
  EXPECT_EQ((TMsgDlgButtons{mbClose, mbYes, mbCancel}.Items()), (std::vector<TMsgDlgBtn>{mbYes, mbCancel, mbClose}));
}

TEST(Questions, FiltersTurnIntoQtFilters) {
  const std::pair<const char *, const char *> table[] = {
      {"", ""},
      {"Shapefiler|*.shp", "Shapefiler (*.shp)"},
      {"Bilder|*.jpg;*.jpeg; *.png|Alla filer|*.*", "Bilder (*.jpg *.jpeg *.png);;Alla filer (*)"},
      {"Projekt (*.mvp)|*.mvp", "Projekt (*.mvp)"},
      {"Text (*.txt;*.csv)|*.txt;*.csv", "Text (*.txt *.csv)"},
      {"Gammal (*.dat)|*.txt", "Gammal (*.dat) (*.txt)"},
      {"Utan mönster||Shape|*.shp", "Shape (*.shp)"},
      {"Shape|*.shp|Ensam", "Shape (*.shp)"},
      {"|*.kml", "(*.kml)"},
      {"XLS-filer|*.xls;*.xls[*]", "XLS-filer (*.xls *.xls*)"},
  };
  for (const auto &[delphi, qt] : table) EXPECT_EQ(FileFilterToQt(delphi), QString(qt)) << delphi;
}

TEST(Questions, QtMessageBoxShowsTheCallersButtons) {
  QMessageBox box;
  TQtQuestionFront::PrepareMessageBox(box, SaveQuestion());
  EXPECT_EQ(box.windowTitle(), "Bekräfta");
  EXPECT_EQ(box.icon(), QMessageBox::Question);
  QStringList texts;
  for (QAbstractButton *b : box.buttons()) texts << b->text();
  texts.sort();
  EXPECT_EQ(texts, (QStringList{"Avbryt", "Spara", "Spara inte"}));
  ASSERT_NE(box.defaultButton(), nullptr);
  EXPECT_EQ(box.defaultButton()->text(), "Avbryt");
  EXPECT_EQ(TQtQuestionFront::MessageBoxResult(box), mrCancel);  // closed without a click: escape

  // Without a default the OK button is the default; escape falls to OK when there is no Cancel or No.
  QMessageBox info;
  TMessageQuestion q;
  q.DlgType = mtCustom;
  q.Buttons = {mbHelp, mbOK};
  TQtQuestionFront::PrepareMessageBox(info, q);
  EXPECT_EQ(info.icon(), QMessageBox::NoIcon);
  ASSERT_EQ(info.buttons().size(), 2);
  EXPECT_EQ(static_cast<QAbstractButton *>(info.defaultButton()), info.button(QMessageBox::Ok));
  EXPECT_EQ(TQtQuestionFront::MessageBoxResult(info), mrOk);
  ASSERT_NE(info.button(QMessageBox::Help), nullptr);
  info.button(QMessageBox::Help)->click();
  EXPECT_EQ(TQtQuestionFront::MessageBoxResult(info), mrNone);
}

// A question asked while no window is active (a late failure, a click that left the focus elsewhere)
// still belongs over the program's windows: a modal window first, else the main window.
TEST(Questions, AQuestionBelongsOverTheModalOrTheMainWindowWhenNoneIsActive) {
  QMainWindow main;
  main.show();
  QApplication::setActiveWindow(nullptr);
  EXPECT_EQ(TQtQuestionFront::DialogParent(), &main);
  QDialog modal(&main);
  modal.setModal(true);
  modal.show();
  QApplication::setActiveWindow(nullptr);
  EXPECT_EQ(TQtQuestionFront::DialogParent(), &modal);
  modal.hide();
}

namespace {

// Types into the save dialog once it is up and accepts it. Any other window up is refused and
// closed, so that a missing dialog or box fails the test instead of leaving it waiting.
void typeIntoSaveDialog(const QString &typed, int triesLeft = 100) {
  QTimer::singleShot(0, [typed, triesLeft] {
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal) {
      if (triesLeft > 0)
        typeIntoSaveDialog(typed, triesLeft - 1);
      else
        ADD_FAILURE() << "no dialog came up";
      return;
    }
    auto *dialog = qobject_cast<QFileDialog *>(modal);
    auto *edit = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!edit) {
      ADD_FAILURE() << "no save dialog with a file-name box: " << modal->metaObject()->className();
      if (auto *other = qobject_cast<QDialog *>(modal))
        other->reject();
      else
        modal->close();
      return;
    }
    edit->setText(typed);
    QMetaObject::invokeMethod(dialog, "accept");
  });
}

}  // namespace

// The save dialog reads a typed name with quotes as several names and gives back only the quoted
// part; the answer says so, so that the caller never saves under a name the user did not type.
TEST(Questions, ASaveAnswerTellsWhenTheDialogSplitTheTypedName) {
  mirvalo::test::TempDir dir;
  const struct {
    const char *typed;
    bool split;
  } cases[] = {{"karta", false}, {"Projekt \"5\"", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.typed);
    typeIntoSaveDialog(QString::fromUtf8(c.typed));
    TFileQuestion q;
    q.Folder = dir.path();
    q.DefaultExt = "kml";
    const TFileAnswer a = TQtQuestionFront().SaveFile(q);
    EXPECT_TRUE(a.Accepted);
    EXPECT_EQ(a.NameSplit, c.split) << a.Files.join(u' ').toStdString();
    if (!c.split) EXPECT_EQ(a.Files, QStringList{dir.file("karta.kml")});
  }
}
