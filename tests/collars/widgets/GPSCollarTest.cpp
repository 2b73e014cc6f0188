// The collar position stepper: the range and its captions, the filters, tagging with and without
// the change stamp, following the attribute grid, saving with a backup, closing, and the legend's
// command "Beskriv RAU".
#include "MapTestSupport.h"
#include "PosDBWindowsTestSupport.h"

#include "collars/widgets/FGPSCollar.h"
#include "collars/widgets/FSelOneItem.h"
#include "collars/widgets/zkGPSCollars.h"
#include "collars/zkGPSCollarLayerFunction.h"
#include "kit/GisDataSet.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/formats/GisLayerSHP.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace mirvalo::test;

namespace {

// Drives the collar stepper over real shapefiles of ten hourly fixes. The fixture writes such a
// layer, hands it with a host panel to the collars object and gets back the form, whose slider,
// actions and filters the tests then work as a user would. Results are read back from the layer's
// fields, from the grid's data set shared through the map definitions, or from the saved file.
// Without a filter, place k on the slider is the fix stamped hour k. Answers to modal dialogs are
// queued before the call that opens them, since that call returns only when the dialog closes.
QString timeOf(int i) { return QStringLiteral("2024-03-01 %1:00:00").arg(i, 2, 10, QLatin1Char('0')); }

// The pick-one dialog, once it is shown: the list row whose text ends with "(code)", or the memo's
// text, then OK.
void answerSelOneItem(const QString &sCodeOrText) {
  // The zero timer fires from an event loop, here the dialog's own, so this has to be called
  // before the code that opens the dialog; that code blocks until the answer is given.
  QTimer::singleShot(0, [sCodeOrText] {
    auto *dlg = qobject_cast<TfrmSelOneItem *>(QApplication::activeModalWidget());
    // No dialog is up yet: queue another try, so that events handled before it is shown do not use
    // up the answer.
    if (!dlg) return answerSelOneItem(sCodeOrText);
    if (dlg->Mode() == soimKom) {
      dlg->memoKom->setPlainText(sCodeOrText);
    } else {
      // The opening parenthesis is part of the match: code 0 finds "(0)" but not "(60)". Without a
      // matching row the selection stays as it was.
      for (int i = 0; i < dlg->lbItems->count(); ++i)
        if (dlg->lbItems->item(i)->text().endsWith("(" + sCodeOrText + ")")) dlg->lbItems->setCurrentRow(i);
    }
    dlg->btnOk->click();
  });
}

class GPSCollarStepper : public ::testing::Test {
protected:
  // The reference system is the one the collar files are created in. The panel needs a layout
  // because the form is placed in it, and the user name is what the change stamp is later compared
  // with.
  GPSCollarStepper() {
    map.Defs->SetRefSysEPSG(3006);
    map.Defs->SetUserName(QStringLiteral("Testare"));
    map.Defs->SetGISDataSet(&ds);
    new QVBoxLayout(&panel);
    collars.SetViewerWnd(map.Viewer);
  }
  // The form goes while the map and the data set still exist. The definitions then drop their
  // pointer to ds, which is declared after map and is therefore destroyed before it.
  ~GPSCollarStepper() override {
    ds.Close();
    delete collars.FormGPSCollar();
    map.Defs->SetGISDataSet(nullptr);
  }
  // A collar shapefile of ten fixes an hour apart, at 01:00 to 10:00; with bStamp the change
  // stamp fields too.
  std::unique_ptr<TGIS_LayerVector> collar(const QString &name, bool bStamp = false,
                                           const QStringList &renIds = {}) {
    TGPSCollarLayerFunction fn;
    auto lay = fn.Create4Points(dir.file(name + ".shp"), true, 3006);
    if (bStamp) {
      lay->AddField("AndradAv", TGIS_FieldType::String, 60);
      lay->AddField("AndradDen", TGIS_FieldType::String, 20);
    }
    for (int i = 1; i <= 10; ++i) {
      TGIS_Shape *shp = lay->CreateShape();
      shp->AddPart();
      shp->AddPoint(GisPoint(700000 + 100 * i, 7300000));
      shp->SetField("Namn", name);
      shp->SetField("TimeStamp", timeOf(i));
      // A list shorter than ten leaves the last fixes without a RenId: eight ids leave places 9
      // and 10 unwritten.
      if (i <= renIds.size()) shp->SetField("RenId", renIds[i - 1]);
    }
    lay->SaveAll();
    return lay;
  }
  // EXPECT and not ASSERT, because a fatal gtest assertion cannot stand in a function that returns
  // a value. The form stays with the fixture, which deletes it.
  TfrmGPSCollar *open(TGIS_LayerVector *lay) {
    EXPECT_TRUE(collars.Execute(&panel, lay)) << collars.Msg().toStdString();
    return collars.FormGPSCollar();
  }
  int section(int place) { return collars.FormGPSCollar()->ShapeAt(place)->GetFieldAsInteger("Section"); }

  // Declared first and so removed last, after the map and the collars object that work on its
  // files.
  TempDir dir;
  DataRootOf root{dir};
  MapHooks hooks;
  LegendMap map;
  TGIS_DataSet ds;
  QWidget panel;
  TGPSCollars collars;
};

}  // namespace

TEST_F(GPSCollarStepper, StartFixesTheRangeAndItsCaptionFollowsTheSteps) {
  auto lay = collar("c");
  TfrmGPSCollar *frm = open(lay.get());
  ASSERT_NE(frm, nullptr);
  EXPECT_EQ(panel.layout()->indexOf(frm), 0);
  EXPECT_EQ(frm->tbCollar->minimum(), 1);
  EXPECT_EQ(frm->tbCollar->maximum(), 10);
  EXPECT_EQ(frm->FlblStartTime->text(), "<-" + timeOf(1));
  EXPECT_EQ(frm->FlblStopTime->text(), timeOf(10) + " ->");
  EXPECT_GE(lay->FindField("Section"), 0);
  EXPECT_TRUE(static_cast<bool>(lay->PaintLayerEvent));

  // The trigger pins one end of the range at place 5; the slider is the other end from then on.
  // Place 9 gives 9 - 5 + 1 = 5 positions.
  frm->tbCollar->setValue(5);
  frm->btnZero->trigger();
  EXPECT_EQ(frm->btnZero->text(), "En pos: " + timeOf(5));
  frm->tbCollar->setValue(9);
  EXPECT_EQ(frm->btnZero->text(), "5 positioner: " + timeOf(5) + " - " + timeOf(9));
  // Stepping back past the pinned end gives places 2 to 5, four positions. The earlier time still
  // comes first, but a blank joins the two instead of a dash.
  frm->tbCollar->setValue(2);
  EXPECT_EQ(frm->btnZero->text(), "4 positioner: " + timeOf(2) + " " + timeOf(5));
  // Uids counts from 0 and the slider from 1, so place 2 is Uids()[1].
  EXPECT_EQ(frm->lblTidP->text(), "Tidp: " + timeOf(2) + " " + QString::number(frm->Uids()[1]));
  // The drawing classes: current 1, the rest of the range 2, the others 3.
  const int expected[] = {3, 1, 2, 2, 2, 3, 3, 3, 3, 3};
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(section(k), expected[k - 1]) << k;
  // "Skapa RIVO ..." hands the range on to the home-range window.
  ScopedRestore keepHooks(zkGPSCollarHooks());
  std::vector<int> handed;
  // The replaced hook only records its arguments. An empty list afterwards would mean that it was
  // not called.
  zkGPSCollarHooks().RIVOShow = [&](QWidget *, TGIS_LayerVector *Layer, int iStart, int iStop) {
    EXPECT_EQ(Layer, lay.get());
    handed = {iStart, iStop};
  };
  frm->mnuRIVO->trigger();
  // The range is handed on in ascending order, although the slider ran backwards from 5 to 2.
  EXPECT_EQ(handed, (std::vector<int>{2, 5}));
}

TEST_F(GPSCollarStepper, TheReindeerFilterListsFromTheLayerWithoutWritingAndNarrowsTheSteps) {
  auto lay = collar("c", false, {"b", "", "B", "a", "?", "", "B", "c'd"});
  TfrmGPSCollar *frm = open(lay.get());
  frm->RenIdMenuBuild();
  QStringList entries;
  for (QAction *a : frm->mnuSelectRenId->actions()) entries << a->text();
  // The two fixed entries come first. "B" is folded into "b", and "?" gets no entry of its own
  // since it counts as not given.
  EXPECT_EQ(entries, (QStringList{"<Alla positioner>", "<Uppgift ej angiven>", "a", "b", "c'd"}));
  // Opening the menu wrote nothing.
  EXPECT_EQ(frm->ShapeAt(2)->GetFieldAsString("RenId"), "");
  EXPECT_EQ(frm->ShapeAt(5)->GetFieldAsString("RenId"), "?");

  // The menu's one entry for "b", "B" and "B" lists all three, in the grid too.
  ds.Open(lay.get());
  // The first argument chooses the field: true filters on RenId, false on Status. The places are
  // renumbered over what is left, here the fixes of hours 1, 3 and 7.
  frm->FilterChoose(true, "b");
  // Bold marks the button while no filter is on.
  EXPECT_FALSE(frm->btnRenId->Bold());
  ASSERT_EQ(frm->Uids().size(), 3u);
  EXPECT_EQ(ds.RecordCount(), 3);
  EXPECT_EQ(frm->FlblStartTime->text(), "<-" + timeOf(1));
  EXPECT_EQ(frm->FlblStopTime->text(), timeOf(7) + " ->");
  frm->tbCollar->setValue(2);
  frm->btnZero->trigger();
  frm->tbCollar->setValue(3);
  // Places 2 and 3 of the filtered list are hours 3 and 7. The count covers listed fixes, not the
  // hours between them.
  EXPECT_EQ(frm->btnZero->text(), "2 positioner: " + timeOf(3) + " - " + timeOf(7));
  // Whatever spelling the entry has.
  frm->FilterChoose(true, "B");
  EXPECT_EQ(frm->Uids().size(), 3u);
  // A reindeer tag is refused while the filter is on: no dialog opens.
  frm->TagRenId();
  // No answer is queued, so a dialog opening in the call above would have blocked the test.
  EXPECT_EQ(frm->ShapeAt(1)->GetFieldAsString("RenId"), "b");

  // An apostrophe can end a quoted literal early; exactly one hit shows that the id gets through
  // the filter whole.
  frm->FilterChoose(true, "c'd");
  ASSERT_EQ(frm->Uids().size(), 1u);
  frm->FilterChoose(true, "<Uppgift ej angiven>");
  ASSERT_EQ(frm->Uids().size(), 5u);  // two empty, the "?" and the two without a row
  frm->FilterChoose(true, "<Alla positioner>");
  EXPECT_EQ(frm->Uids().size(), 10u);
  EXPECT_TRUE(frm->btnRenId->Bold());
}

TEST_F(GPSCollarStepper, TaggingARangeWritesEveryPositionAndTheChangeStampWhereTheLayerHasIt) {
  // The second round has no stamp fields: tagging must work there too, with nothing to stamp.
  for (const bool bStamp : {true, false}) {
    auto lay = collar(bStamp ? "stamped" : "plain", bStamp);
    TfrmGPSCollar *frm = open(lay.get());
    frm->tbCollar->setValue(4);
    frm->btnZero->trigger();
    frm->tbCollar->setValue(6);
    // Queued ahead of TagState, which opens the dialog and waits in it.
    answerSelOneItem("60");
    frm->TagState();
    EXPECT_TRUE(frm->NeedsSave());
    for (int k = 1; k <= 10; ++k) {
      const TGIS_Shape *shp = frm->ShapeAt(k);
      const bool inRange = k >= 4 && k <= 6;
      // An empty Status reads as 0 when taken as a number, so 0 here means untouched.
      EXPECT_EQ(shp->GetFieldAsInteger("Status"), inRange ? 60 : 0) << k;
      if (bStamp) {
        EXPECT_EQ(shp->GetFieldAsString("AndradAv"), inRange ? "Testare" : "") << k;
        // The stamp's time depends on when the test runs, so only its presence is checked.
        EXPECT_EQ(shp->GetFieldAsString("AndradDen").isEmpty(), !inRange) << k;
      }
    }
    EXPECT_EQ(frm->btnState->text(), "Status: Rajd");
    // The comment goes to the current position only; the label shows 32 characters, no breaks.
    const QString kom = QStringLiteral("Betade vid sjön hela dagen,\nsedan nå");
    // The text must be longer than the 32 characters shown, with its break among them. The break
    // is the 28th character, so both the cut and the replacement are put to work.
    ASSERT_EQ(kom.size(), 36);
    // The three trailing blanks must be gone from what is stored.
    answerSelOneItem(kom + "   ");
    frm->TagKom();
    EXPECT_EQ(frm->ShapeAt(6)->GetFieldAsString("Kommentar"), kom);
    EXPECT_EQ(frm->ShapeAt(5)->GetFieldAsString("Kommentar"), "");
    EXPECT_EQ(frm->btnKom->text(), QString(kom.left(32)).replace('\n', ' '));
    EXPECT_EQ(frm->btnKom->toolTip(), kom);
    // Closing without saving asks; No keeps the tags, Yes reverts them and the classes.
    {
      ScopedScriptedQuestions questions;
      questions->ExpectMessage(mrNo, "Det finns ej sparade ändringar.");
      EXPECT_FALSE(frm->Quit());
      questions->ExpectMessage(mrYes, "Stäng i alla fall?");
      EXPECT_TRUE(frm->Quit());
    }
    EXPECT_FALSE(frm->isVisible());
    // A handler left on the layer would go on calling into a form that is closed.
    EXPECT_FALSE(static_cast<bool>(lay->PaintLayerEvent));
    // Read as text this time, because a number could not tell a cleared field from a stored 0.
    for (TGIS_Shape *shp : lay->Loop()) {
      EXPECT_EQ(shp->GetFieldAsString("Status"), "");
      EXPECT_EQ(shp->GetFieldAsString("Section"), "");
    }
  }
}

TEST_F(GPSCollarStepper, TheStepperFollowsTheGridsRecordOfItsOwnLayerOnly) {
  auto lay = collar("c");
  auto other = collar("other");
  TfrmGPSCollar *frm = open(lay.get());
  frm->tbCollar->setValue(3);
  // The grid now shows another layer, so its record 7 must not move the slider from place 3.
  ds.Open(other.get());
  ds.SetRecNo(7);
  EXPECT_EQ(frm->tbCollar->value(), 3);
  ds.Open(lay.get());
  // Index 5 in Uids is the sixth place.
  ASSERT_TRUE(ds.GotoUid(frm->Uids()[5]));
  EXPECT_EQ(frm->tbCollar->value(), 6);
  EXPECT_EQ(frm->CurPos(), 6);
  // A filter reaches the grid over the layer.
  frm->FilterChoose(false, "<Uppgift ej angiven>");
  EXPECT_EQ(ds.RecordCount(), 10);
  answerSelOneItem("60");
  frm->FilterChoose(false, "<Alla positioner>");
  // No end has been pinned in this test, so the tag reaches the current fix alone, and the filter
  // on 60 then finds one record.
  frm->TagState();
  frm->FilterChoose(false, "60");
  EXPECT_EQ(ds.RecordCount(), 1);
  EXPECT_EQ(frm->Uids().size(), 1u);
  {
    ScopedScriptedQuestions questions;
    // The No answers FormCloseQuery below, the Yes answers the question put through the owner.
    questions->ExpectMessage(mrNo, "Stäng i alla fall?");
    questions->ExpectMessage(mrYes, "Stäng i alla fall?");
    bool bCanClose = true;
    frm->FormCloseQuery(bCanClose);
    EXPECT_FALSE(bCanClose);
    // A refused close leaves the filter on the grid.
    EXPECT_EQ(ds.RecordCount(), 1);
    // The program's close asks the stepper through its owner.
    EXPECT_FALSE(collars.OwnedWindows().empty());
    EXPECT_TRUE(zkAskCloseQuery(collars.OwnedWindows().front()));
  }
  // The accepted close has taken the filter off again.
  EXPECT_EQ(ds.RecordCount(), 10);
}

TEST_F(GPSCollarStepper, SavingBacksUpAndWritesTheTagsAndTheSectionsToTheFile) {
  auto lay = collar("c");
  TfrmGPSCollar *frm = open(lay.get());
  frm->tbCollar->setValue(2);
  frm->btnZero->trigger();
  frm->tbCollar->setValue(4);
  answerSelOneItem("110");
  frm->TagState();
  frm->btnSave->trigger();
  EXPECT_FALSE(frm->NeedsSave());
  EXPECT_FALSE(frm->btnSave->isEnabled());
  const QStringList backups = QDir(dir.file("GPSRenBck")).entryList(QDir::Files);
  // A shapefile is a set of files, so backups are counted by their .shp alone.
  EXPECT_TRUE(backups.filter(QRegularExpression("\\.shp$")).size() == 1) << backups.join(",").toStdString();
  // Saving again, with nothing changed, still backs up.
  frm->Save();
  // Two saves in quick succession must get different names, or the second would replace the first
  // and the count stay at 1.
  EXPECT_EQ(QDir(dir.file("GPSRenBck")).entryList(QDir::Files).filter(QRegularExpression("\\.shp$")).size(), 2);

  // A layer object of its own reads the file, so edits held in memory cannot pass for saved ones.
  TGIS_LayerSHP file;
  file.SetPath(dir.file("c.shp"));
  file.Open();
  ASSERT_GE(file.FindField("Section"), 0);
  QStringList status, sections;
  for (TGIS_Shape *shp : file.Loop()) {
    status << shp->GetFieldAsString("Status");
    sections << shp->GetFieldAsString("Section");
  }
  EXPECT_EQ(status, (QStringList{"", "110", "110", "110", "", "", "", "", "", ""}));
  // Place 4 is current and gets 1, places 2 and 3 are the rest of the range, and the others get 3.
  EXPECT_EQ(sections, (QStringList{"3", "2", "2", "1", "3", "3", "3", "3", "3", "3"}));
}

TEST_F(GPSCollarStepper, AFreedLayerIsLetGoWithoutTouchingIt) {
  auto lay = collar("c");
  TfrmGPSCollar *frm = open(lay.get());
  // The layer dies while the form is still open on it. After this the form must report no layer,
  // list no fixes and close without a question.
  lay.reset();
  EXPECT_EQ(frm->LayCollar(), nullptr);
  frm->Step();
  EXPECT_EQ(frm->Uids().size(), 0u);
  EXPECT_TRUE(frm->Quit());
}

TEST_F(GPSCollarStepper, ThePickOneDialogCaptionsItsPagePreselectsFocusesAndAnswers) {
  // Codes are taken from the loaded definitions, so the cases do not depend on what those lists
  // contain.
  const QString bete = QString::number(map.Defs->BeteForHM()->ItemsGet(1)->Code());
  const QString byExt = map.Defs->SameByar()->ItemsGet(1)->ExtId();
  const struct {
    TSelOneItemMode mode;
    const char *caption;
    QString preset, result;  // a list's preset is a code: its row ends with "(code)"
  } cases[] = {
      {soimGPSCollarStatus, "Ange status", "60", "60"},
      {soimVinterBeteForH, "Ange vinterbetesförhållanden", bete, bete},
      {soimArstid, "Ange årstid", "0", "0"},
      {soimSameBy, "Ange sameby", byExt, byExt},
      {soimRenId, "Ange ren-identitet", "R 7", "R 7"},
      {soimKom, "Ange kommentar", "\n  en kommentar \n", "en kommentar"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.caption);
    TfrmSelOneItem dlg;
    const bool bText = c.mode == soimSameBy || c.mode == soimRenId || c.mode == soimKom;
    // The code goes in before SetMode, which fills the page and preselects by it. Code 0 is a real
    // choice and must find its row too.
    if (bText) dlg.SetResultStrCode(c.preset);
    else dlg.SetResultIntCode(c.preset.toInt());
    dlg.SetMode(c.mode);
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8(c.caption));
    // The casts give the three branches one common type, which the conditional operator needs.
    QWidget *focus = c.mode == soimRenId ? static_cast<QWidget *>(dlg.edtRenId)
                     : c.mode == soimKom ? static_cast<QWidget *>(dlg.memoKom)
                                         : static_cast<QWidget *>(dlg.lbItems);
    EXPECT_EQ(dlg.pcMain->currentWidget(), focus->parentWidget());
    EXPECT_EQ(dlg.focusWidget(), focus);
    if (focus == dlg.lbItems) {
      ASSERT_NE(dlg.lbItems->currentItem(), nullptr);
      EXPECT_TRUE(dlg.lbItems->currentItem()->text().endsWith("(" + c.preset + ")"))
          << dlg.lbItems->currentItem()->text().toStdString();
    }
    // Accepting without showing the dialog is enough to collect the answer, and no event loop is
    // needed.
    dlg.accept();
    EXPECT_EQ(bText ? dlg.ResultStrCode() : QString::number(dlg.ResultIntCode()), c.result);
  }
}
