/*
 * Drives the calendar window without a user: the tests select cells, fill in boxes and call the
 * button handlers directly, then compare the window, the calendar and the file. Save and Cancel
 * mean two things: in edit mode they end the edit of one season, otherwise they close the window.
 * Changes go into the calendar in memory at once, while the file is written by the Save that
 * closes the window. An answer to a question must be scripted before the click that raises it. The
 * definitions behind zkRBPDefs come from PlanDefs or Home, which therefore has to be created
 * before the calendar.
 */
#include "plan/widgets/FArstider.h"
#include "plan/zkMinaAr.h"
#include "PlanTestSupport.h"
#include "tools/demodata/zkDemoData.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <optional>

using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::TempDir;

namespace {

// A file that cannot be opened reads as empty bytes, just like an empty file.
QByteArray readAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The window on a calendar, with the result it closed with.
struct Window {
  // result stays empty while the window is open. That is why it is optional: QDialog::Rejected is
  // 0, so a plain number could not tell a cancelled window from an open one. The lambda holds
  // this, so a Window must stay where it was built.
  explicit Window(TzkMinaAr *cal) {
    QObject::connect(&frm, &QDialog::finished, [this](int r) { result = r; });
    frm.SetMinaAr(cal);
  }
  // Selects the cell of a year row (1 is the first year) and a season column (1 the first).
  TzkMinArstid *select(int row, int col) {
    // The table signals a change of current cell only when the cell differs. Clearing it first
    // makes selecting the same cell twice count as a new selection.
    frm.grdAr->setCurrentCell(-1, -1);
    frm.grdAr->setCurrentCell(row, col);
    return frm.ArstidSelected();
  }
  QStringList yearLabels() const {
    QStringList out;
    // Row 0 holds the season names, so the years begin at row 1. A row without an item gives an
    // empty label, which keeps positions in the list true.
    for (int r = 1; r < frm.grdAr->rowCount(); ++r)
      out << (frm.grdAr->item(r, 0) ? frm.grdAr->item(r, 0)->text() : QString());
    return out;
  }
  TfrmArstider frm;
  std::optional<int> result;
};

// The home sameby as the program gives it to the calendar collection, over a data folder.
struct Home {
  explicit Home(const QString &dataRoot) : defs(dataRoot, 3006, TzkDemoData::ExtId()) {
    defs->HomeROI()->SetExtId(TzkDemoData::ExtId());
    // Made here because two of the tests start from a data folder without any demo files.
    QDir().mkpath(defs.Home());
  }
  mirvalo::test::PlanDefs defs;
};

// Adds a year copied from the normal year, so it begins with the same seasons. The calendar owns
// it; the returned pointer is just for looking, and it is null if there is no normal year.
TzkMittAr *addYear(TzkMinaAr &cal, int iAr) {
  auto ar = std::make_unique<TzkMittAr>(iAr);
  if (!cal.NormalAr()) {
    // ASSERT macros return without a value and cannot be used in a function that returns one,
    // hence the recorded failure and the explicit return.
    ADD_FAILURE() << "the calendar has no normal year";
    return nullptr;
  }
  ar->Assign(*cal.NormalAr(), true);
  // ar is empty after the move, so the pointer has to come from Add.
  TzkMittAr *p = cal.Add(std::move(ar));
  cal.UpDate();
  return p;
}

}  // namespace

TEST(ArstiderForm, OpensTheDemoCalendarAndSavesAnEditThatReloadsToTheSameText) {
  TempDir tmp;
  TzkDemoData demo;
  ASSERT_TRUE(demo.Write(tmp.path())) << demo.ErrorText().toStdString();
  Home home(tmp.path());
  TzkMinaAr *cal = zkRBPDefs->MinaAr();
  ASSERT_NE(cal, nullptr);
  ASSERT_NE(cal->SameBy(), nullptr);
  EXPECT_EQ(cal->SameBy()->ExtId(), TzkDemoData::ExtId());
  ASSERT_NE(cal->SameByarAr(), nullptr);
  const QString path = TzkSameByarAr::FileName4MinBy();
  EXPECT_EQ(path, TzkDemoData::PlanRoot(tmp.path()) + QStringLiteral("/X1.arstider"));
  const QByteArray demoText = readAll(path);
  // Read as written: saved unchanged, the demo's calendar gives the demo's file.
  cal->SameByarAr()->Save(tmp.file(QStringLiteral("unchanged.arstider")));
  EXPECT_EQ(readAll(tmp.file(QStringLiteral("unchanged.arstider"))), demoText);

  Window w(cal);
  EXPECT_EQ(w.frm.windowTitle(), QString::fromUtf8("Mina årstider - ") + cal->SameBy()->Namn());
  // One column for the year label and eight for the seasons.
  ASSERT_EQ(w.frm.grdAr->columnCount(), 9);
  ASSERT_EQ(w.yearLabels(), QStringList{QString::fromUtf8("Normalår")});
  ASSERT_NE(w.frm.grdAr->item(0, 1), nullptr);
  EXPECT_EQ(w.frm.grdAr->item(0, 1)->text(), QStringLiteral("Vinter"));
  ASSERT_NE(w.frm.grdAr->item(0, 8), nullptr);
  EXPECT_EQ(w.frm.grdAr->item(0, 8)->text(), QString::fromUtf8("Förvinter"));
  ASSERT_NE(cal->NormalAr(), nullptr);
  // Cells are counted from 1 and seasons from 0: column 1 is season 0, and column 4 further down
  // is season 3.
  TzkMinArstid *vinter = cal->NormalAr()->ItemsGet(0);
  EXPECT_EQ(w.frm.ArstidOfCell(1, 1), vinter);
  ASSERT_NE(w.frm.grdAr->item(1, 1), nullptr);
  EXPECT_EQ(w.frm.grdAr->item(1, 1)->text(), vinter->Format4Cell());
  // The heading row and the label column hold text but no season.
  EXPECT_EQ(w.frm.ArstidOfCell(0, 1), nullptr);
  EXPECT_EQ(w.frm.ArstidOfCell(1, 0), nullptr);

  // Vår of the normal year stops on 20 May: Försommar starts on 21 May.
  TzkMinArstid *var = w.select(1, 3);
  ASSERT_NE(var, nullptr);
  EXPECT_EQ(w.frm.hdrEditArstid->text(), QString::fromUtf8("Normalår - Vår"));
  // The normal year stands for no particular year, so there is no year to show.
  EXPECT_TRUE(w.frm.edtEditStartYear->isHidden());
  EXPECT_FALSE(w.frm.panEditArstid->isEnabled());
  w.frm.btnStartEditClick();
  ASSERT_TRUE(w.frm.InArstidEdit());
  EXPECT_EQ(w.frm.ArstidEdit(), var);
  EXPECT_TRUE(w.frm.panEditArstid->isEnabled());
  EXPECT_FALSE(w.frm.grdAr->isEnabled());
  for (QPushButton *b : {w.frm.btnNyttAr, w.frm.btnDeleteAr, w.frm.btnStartEdit}) EXPECT_FALSE(b->isEnabled());
  EXPECT_EQ(w.frm.edtEditStoppDay->text(), QStringLiteral("15"));
  w.frm.edtEditStoppDay->setText(QStringLiteral("20"));
  // In edit mode this stores the season and leaves the window open. Moving the stop from 15 to 20
  // May has to push the start of the next season to 21 May, so that no gap or overlap arises.
  w.frm.btnSaveClick();
  EXPECT_FALSE(w.frm.InArstidEdit());
  EXPECT_TRUE(w.frm.grdAr->isEnabled());
  TzkMinArstid *forsommar = cal->NormalAr()->ItemsGet(3);
  EXPECT_EQ(forsommar->Period().Start().Manad(), 5);
  EXPECT_EQ(forsommar->Period().Start().Dag(), 21);
  ASSERT_NE(w.frm.grdAr->item(1, 4), nullptr);
  EXPECT_EQ(w.frm.grdAr->item(1, 4)->text(), forsommar->Format4Cell());
  EXPECT_FALSE(w.result);

  ScopedScriptedQuestions questions;
  questions->ExpectInput(true, QStringLiteral("2021"), QString::fromUtf8("Ange årtal för nytt år"));
  w.frm.btnNyttArClick();
  // The edit has ended, so the same button now writes the file and closes the window.
  w.frm.btnSaveClick();
  ASSERT_EQ(w.result, QDialog::Accepted);
  const QByteArray saved = readAll(path);
  EXPECT_NE(saved, demoText);
  EXPECT_TRUE(saved.contains("<Ar>2021</Ar>"));

  TzkSameByarAr again;
  again.Load(path, TzkDemoData::ExtId());
  // One calendar is read back, and it holds two years: the normal year and 2021.
  ASSERT_EQ(again.Count(), 1);
  EXPECT_EQ(again.ItemsGet(0)->Count(), 2);
  const QString copy = tmp.file(QStringLiteral("copy.arstider"));
  again.Save(copy);
  // Loading and saving again must give the same bytes, which shows that nothing is lost or
  // reordered on the way.
  EXPECT_EQ(readAll(copy), saved);
}

TEST(ArstiderForm, RefusesImpossibleDatesAndStaysInEditMode) {
  mirvalo::test::PlanDefs defs;
  TzkMinaAr cal;
  addYear(cal, 2021);
  Window w(&cal);
  ASSERT_EQ(w.yearLabels(), (QStringList{QString::fromUtf8("Normalår"), QStringLiteral("2021")}));
  const struct {
    const char *Box, *Text, *Message;
  } cases[] = {{"edtEditStartDay", "29", "Ogiltig Fr o m dag"},
               {"edtEditStartDay", "x", "Ogiltig Fr o m dag"},
               {"edtEditStoppMonth", "13", "Ogiltig T o m månad"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Text);
    // Vårvinter of 2021, a year without 29 February.
    TzkMinArstid *at = w.select(2, 2);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(w.frm.hdrEditArstid->text(), QString::fromUtf8("2021 - Vårvinter"));
    EXPECT_FALSE(w.frm.edtEditStartYear->isHidden());
    // A copy, not a reference, so it still holds the old dates if the season were changed.
    const TzkMinPeriod before = at->Period();
    w.frm.grdArDblClick();
    ASSERT_TRUE(w.frm.InArstidEdit());
    EXPECT_TRUE(w.frm.edtEditStartYear->isHidden());
    // February makes 29 an impossible day, since 2021 is not a leap year.
    w.frm.edtEditStartMonth->setText(QStringLiteral("2"));
    // The box is looked up by its object name, so renaming a widget in the window breaks this
    // test.
    ASSERT_NE(w.frm.findChild<QLineEdit *>(QString::fromLatin1(c.Box)), nullptr);
    w.frm.findChild<QLineEdit *>(QString::fromLatin1(c.Box))->setText(QString::fromUtf8(c.Text));
    {
      ScopedScriptedQuestions questions;
      questions->ExpectMessage(mrOk, QString::fromUtf8(c.Message));
      w.frm.btnSaveClick();
      ASSERT_EQ(questions->Asked().size(), 1u);
      EXPECT_EQ(questions->Asked()[0].Message.DlgType, mtError);
      EXPECT_EQ(questions->Asked()[0].Text, QString::fromUtf8(c.Message));
    }
    EXPECT_TRUE(w.frm.InArstidEdit());
    // A refused save must leave the season untouched, not just after Cancel but already while the
    // edit is still open.
    EXPECT_EQ(at->Period().Start(), before.Start());
    // Ends the edit, so the next case starts from the same dates.
    w.frm.btnCancelClick();
    EXPECT_FALSE(w.frm.InArstidEdit());
    EXPECT_EQ(at->Period().Start(), before.Start());
    EXPECT_FALSE(w.result);
  }
}

TEST(ArstiderForm, AddsAYearRoundedToTheNearestWholeNumberFromTheNormalYear) {
  mirvalo::test::PlanDefs defs;
  TzkMinaAr cal;
  Window w(&cal);
  // The steps share one calendar, so each list of years builds on the step before; the newest year
  // comes first. A comma works as decimal sign, and a half goes to the even number: 2020,5 gives
  // 2020 and 2023.5 gives 2024. In the last step the question is cancelled, so its text has no
  // effect.
  const struct {
    bool Accepted;
    const char *Input;
    QStringList Years;
    const char *Told = nullptr;  // the message a refused text gets
  } steps[] = {
      {true, "2021.6", {"2022"}},
      {true, "999", {"2022"}, "\"999\" är inget årtal"},
      {true, "2022", {"2022"}, "Året 2022 finns redan"},
      {true, "2020,5", {"2022", "2020"}},
      {true, "2023.5", {"2024", "2022", "2020"}},
      {true, "x", {"2024", "2022", "2020"}, "\"x\" är inget årtal"},
      {false, "1990", {"2024", "2022", "2020"}},
  };
  for (const auto &s : steps) {
    ScopedScriptedQuestions questions;
    questions->ExpectInput(s.Accepted, QString::fromLatin1(s.Input), QString::fromUtf8("Ange årtal för nytt år"));
    if (s.Told) questions->ExpectMessage(mrOk, QString::fromUtf8(s.Told));
    w.frm.btnNyttArClick();
    EXPECT_EQ(w.yearLabels(), QStringList{QString::fromUtf8("Normalår")} + s.Years) << s.Input;
  }
  const TzkMittAr *y2022 = cal.FindAr(2022);
  ASSERT_NE(y2022, nullptr);
  ASSERT_EQ(y2022->Count(), 8);
  // The year runs from 11 December 2021 to 10 December 2022: its winter begins in the calendar
  // year before.
  EXPECT_EQ(y2022->ItemsGet(0)->Period().Start(), TzkMittDatum(2021, 12, 11));
  EXPECT_EQ(y2022->ItemsGet(7)->Period().Stopp(), TzkMittDatum(2022, 12, 10));
}

TEST(ArstiderForm, DeletesASpecificYearOnlyWhenTheUserSaysYes) {
  mirvalo::test::PlanDefs defs;
  TzkMinaAr cal;
  addYear(cal, 2021);
  Window w(&cal);
  ScopedScriptedQuestions questions;
  // The normal year cannot be deleted, and the click is ignored without a question.
  w.select(1, 2);
  w.frm.btnDeleteArClick();
  EXPECT_TRUE(questions->Asked().empty());
  w.select(2, 5);
  questions->ExpectMessage(mrNo, QStringLiteral("Ska 2021 raderas?"));
  w.frm.btnDeleteArClick();
  EXPECT_EQ(cal.Count(), 2);
  questions->ExpectMessage(mrYes, QStringLiteral("Ska 2021 raderas?"));
  // Needs no new selection, as answering no left 2021 selected.
  w.frm.btnDeleteArClick();
  ASSERT_FALSE(questions->Asked().empty());
  EXPECT_EQ(questions->Asked().back().Message.DlgType, mtConfirmation);
  EXPECT_EQ(cal.Count(), 1);
  // The selected season went with its year, so the window must not hand out a pointer to it any
  // longer.
  EXPECT_EQ(w.frm.ArstidSelected(), nullptr);
  EXPECT_EQ(w.yearLabels(), QStringList{QString::fromUtf8("Normalår")});
}

TEST(ArstiderForm, CancelKeepsChangesInMemoryAndTheFileAsItWas) {
  TempDir tmp;
  Home home(tmp.path());
  TzkSameByarAr *byar = zkRBPDefs->SameByarAr();
  TzkMinaAr *cal = zkRBPDefs->MinaAr();
  ASSERT_NE(byar, nullptr);
  ASSERT_NE(cal, nullptr);
  ASSERT_EQ(cal->SameByarAr(), byar);
  const QString path = TzkSameByarAr::FileName4MinBy();
  // Gives the file a known content before the window opens, to be compared at the end.
  byar->Save(path);
  const QByteArray before = readAll(path);

  Window w(cal);
  ScopedScriptedQuestions questions;
  questions->ExpectInput(true, QStringLiteral("2021"));
  w.frm.btnNyttArClick();
  // Escape in edit mode leaves edit mode only.
  w.select(2, 1);
  w.frm.btnStartEditClick();
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // sendEvent handles the key before it returns. Escape normally closes a dialog, so the window
  // has to catch it while an edit is open.
  QApplication::sendEvent(&w.frm, &esc);
  EXPECT_FALSE(w.frm.InArstidEdit());
  EXPECT_FALSE(w.result);
  w.frm.btnCancelClick();
  EXPECT_EQ(w.result, QDialog::Rejected);
  // The added year remains beside the normal year, for Cancel does not undo changes in memory; it
  // just keeps them out of the file.
  EXPECT_EQ(cal->Count(), 2);
  EXPECT_EQ(readAll(path), before);
}

TEST(ArstiderForm, OkWritesNothingForAFaultyCalendarOrWithoutAHomeSameby) {
  TempDir tmp;
  {
    Home home(tmp.path());
    TzkMinaAr *cal = zkRBPDefs->MinaAr();
    ASSERT_NE(cal, nullptr);
    ASSERT_NE(cal->NormalAr(), nullptr);
    // Turning off five of the eight seasons leaves three, one short of the four required.
    for (int i = 0; i < 5; ++i) cal->NormalAr()->ItemsGet(i)->SetActive(false);
    Window w(cal);
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, QString::fromUtf8("Normalåret ska minst ha fyra aktiva årstider"));
    w.frm.btnSaveClick();
    EXPECT_FALSE(w.result);
    // Nothing was saved before, so even an empty or half-written file would fail this.
    EXPECT_FALSE(QFileInfo::exists(TzkSameByarAr::FileName4MinBy()));
  }
  {
    // No home sameby: the calendar has no file to go to, and the window says so.
    mirvalo::test::PlanDefs defs;
    // An empty id means that no home sameby is chosen. The Home of the first block has ended by
    // now, so the two sets of definitions do not overlap.
    defs->HomeROI()->SetExtId(QString());
    TzkMinaAr cal;
    Window w(&cal);
    EXPECT_EQ(w.frm.windowTitle(), QString::fromUtf8("Mina årstider"));
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, QStringLiteral("kan inte sparas"));
    w.frm.btnSaveClick();
    EXPECT_FALSE(w.result);
  }
}
