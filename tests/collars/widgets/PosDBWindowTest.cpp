// The window "Positionsdatabas": the default database, the import grid, the condition builder and
// what is exported, shown and deleted by the condition, on the demonstration collars in a map.
#include "MapTestSupport.h"
#include "PosDBWindowsTestSupport.h"

#include "collars/widgets/FPosDB.h"
#include "collars/widgets/FPosDBProgress.h"
#include "core/zkLegendSteps.h"
#include "kit/GisDataSet.h"
#include "kit/GisShape.h"
#include "platform/Registry.h"
#include "platform/widgets/ModalRun.h"
#include "tools/demodata/zkDemoData.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDateTimeEdit>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>

using namespace mirvalo::test;

namespace {

// Works the position database window from an empty data folder: demonstration collars are laid in
// the legend, imported through the grid, picked out by a condition, exported back to the map, and
// deleted. Tests call the window's own methods or set its fields, then compare the condition text
// with what the store holds. This helper counts straight in the store, apart from any number the
// window reports; an empty condition counts every position. Scripts for questions and modal
// windows must be in place before the call that needs them.
int count(TzkPosDB &db, const QString &where) {
  int n = 0;
  for (TGIS_Shape *shp : db.LayerPosServer()->Loop(GisWholeWorld(), where)) n += shp ? 1 : 0;
  return n;
}

class PosDBWindow : public ::testing::Test {
protected:
  // The demonstration files and the new database are used in this one reference system.
  PosDBWindow() { map.Defs->SetRefSysEPSG(3006); }
  // The demonstration collars' files, the first iCount of them in the map, active.
  void collarsInMap(int iCount) {
    // All three collars are written whatever iCount is; it limits only how many reach the legend.
    // A failed ASSERT leaves this helper but not the calling test, which is why callers check the
    // row count again.
    ASSERT_EQ(TzkDemoData::WriteCollars(dir.path()), 3);
    TzkLegendSteps *steps = map.Defs->LegendSteps();
    ASSERT_NE(steps, nullptr);
    for (int i = 1; i <= iCount; ++i) {
      // The number completes the name: 1 gives DEMO-101. With three files written, iCount may be
      // at most 3.
      const QString name = QStringLiteral("DEMO-10%1").arg(i);
      ASSERT_NE(steps->AddThemeSingle(TzkDemoData::CollarFolder(dir.path()) + "/" + name + ".shp",
                                      map.Legend->FirstNode(), name),
                nullptr);
    }
    steps->Refresh();
  }
  // Declared first and so removed last, once the map has let go of the files in it.
  TempDir dir;
  DataRootOf root{dir};
  MapHooks hooks;
  LegendMap map;
};

}  // namespace

TEST_F(PosDBWindow, WithoutADatabaseTheDefaultOneIsMadeAndTheWindowStartsOnTheCondition) {
  TfrmPosDB frm;
  EXPECT_TRUE(frm.DB().Active());
  // No path was given, so the window has to fall back on the default one, which lies under the
  // fixture's data root.
  EXPECT_EQ(frm.DB().Path, TzkPosDB::LocalDefaultPath());
  EXPECT_TRUE(QFileInfo(TzkPosDB::LocalDefaultPath()).isFile());
  EXPECT_EQ(frm.pcMain->currentWidget(), frm.tsPosDBExportStep1);
  // The panel shows the file name without its folder.
  EXPECT_EQ(frm.stbPanel1->text(), QStringLiteral("Positions.sqlite"));
  EXPECT_TRUE(frm.actPosDBImport->isEnabled());
  EXPECT_TRUE(frm.actPosDBExport->isEnabled());
  EXPECT_EQ(frm.lblWhere->text(), QStringLiteral("Inga villkor"));
  // No legend: nothing to import, and the line that says so.
  frm.SetLegend(nullptr);
  EXPECT_EQ(frm.cdsLayers->rowCount(), 0);
  EXPECT_TRUE(frm.pnlGrid->isHidden());
}

TEST_F(PosDBWindow, TwoCollarsGoInOneComesBackIntoTheMapByConditionAndAnotherIsDeleted) {
  collarsInMap(2);
  TfrmPosDB frm;
  frm.SetLegend(map.Defs->LegendSteps());
  ASSERT_EQ(frm.cdsLayers->rowCount(), 2);
  EXPECT_FALSE(frm.pnlGrid->isHidden());
  // The rows follow the legend, where the theme added last lies on top.
  EXPECT_EQ((QStringList{frm.cdsLayers->item(0, TfrmPosDB::colName)->text(), frm.cdsLayers->item(1, TfrmPosDB::colName)->text()}),
            (QStringList{"DEMO-102", "DEMO-101"}));
  // One fix an hour through 2021: 365 * 24 = 8760.
  EXPECT_EQ(frm.cdsLayers->item(0, TfrmPosDB::colCount)->text(), QStringLiteral("8760"));

  // The title "Läs in" sets every row opposite to the first.
  EXPECT_FALSE(frm.actPosDBImportDo->isEnabled());
  // The first row says "Nej", so both become "Ja"; the next click finds "Ja" and turns both back.
  frm.TitleClick(TfrmPosDB::colImportTxt);
  EXPECT_TRUE(frm.actPosDBImportDo->isEnabled());
  EXPECT_EQ(frm.LayerItems().SelCount(), 2);
  EXPECT_EQ(frm.cdsLayers->item(1, TfrmPosDB::colImportTxt)->text(), QStringLiteral("Ja"));
  frm.TitleClick(TfrmPosDB::colImportTxt);
  EXPECT_FALSE(frm.actPosDBImportDo->isEnabled());
  EXPECT_EQ(frm.cdsLayers->item(0, TfrmPosDB::colImportTxt)->text(), QStringLiteral("Nej"));
  // Now the rows differ. Turning each one over would leave one chosen, while following the first
  // row gives two.
  frm.ImportChoose(1, true);
  frm.TitleClick(TfrmPosDB::colImportTxt);  // the first row was "Nej"
  EXPECT_EQ(frm.LayerItems().SelCount(), 2);

  frm.ImportDo();
  EXPECT_EQ(count(frm.DB(), {}), 2 * 8760) << frm.ImportLog().join('\n').toStdString();
  // DEMO-101 is the second row of the grid, hence 2/2.
  EXPECT_TRUE(frm.ImportLog().contains(QStringLiteral("DEMO-101 (2/2): Antal nya positioner: 8760")))
      << frm.ImportLog().join('\n').toStdString();
  // The import clears the choices, so the same rows are not taken in again by a second click.
  EXPECT_EQ(frm.LayerItems().SelCount(), 0);
  EXPECT_FALSE(frm.actPosDBImportDo->isEnabled());

  // The collar list gives the entry and the condition.
  frm.ValueSearch(pcCollar, false);
  ASSERT_EQ(frm.lstExport[pcCollar]->count(), 2);
  // Selecting rows writes the quoted ids into the entry, and the condition is built from the
  // entry; deselecting takes the id out again.
  frm.lstExport[pcCollar]->item(0)->setSelected(true);
  frm.lstExport[pcCollar]->item(1)->setSelected(true);
  EXPECT_EQ(frm.edtExport[pcCollar]->text(), QStringLiteral("'DEMO-101', 'DEMO-102'"));
  EXPECT_EQ(frm.Where(), QStringLiteral("(UPPER(NAMN) IN ('DEMO-101', 'DEMO-102'))"));
  frm.lstExport[pcCollar]->item(1)->setSelected(false);
  EXPECT_EQ(frm.edtExport[pcCollar]->text(), QStringLiteral("'DEMO-101'"));
  EXPECT_EQ(frm.lblWhere->text(), QStringLiteral("Halsband: 'DEMO-101'"));
  // The column is compared in upper case, so the spelling of an id in the store does not matter.
  EXPECT_EQ(frm.Where(), QStringLiteral("(UPPER(NAMN) IN ('DEMO-101'))"));

  // Installed before ExportDo, whose progress window is modal. The script keeps it running until
  // the worker has ended.
  TzkModalScript<TzkPosDBProgressForm> keepRunner(runUntilWorkerEnds);
  frm.rbExportDir->setChecked(true);
  frm.SetExportFolder(dir.file(QStringLiteral("Export")));
  frm.ExportDo();
  QTreeWidgetItem *group = map.Defs->LegendSteps()->FindNode(QStringLiteral("Positioner från DB"));
  ASSERT_NE(group, nullptr);
  // One theme comes back, named by collar and time span. The start at midnight is shown as a bare
  // date, the end at 23:00 with its time.
  EXPECT_EQ(texts(group), QStringList{"DEMO-101, 2021-01-01 - 2021-12-31 23:00:00"});

  // The other collar, deleted after both questions; the database is compacted and open again.
  frm.edtExport[pcCollar]->setText(QStringLiteral("demo-102"));
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrYes, QStringLiteral("Halsband: demo-102"));
    // The second question names how many positions will go, which ties it to the condition just
    // built.
    questions->ExpectMessage(mrYes, QStringLiteral("Antal positioner: 8760"));
    frm.DeletePositions();
  }
  ASSERT_TRUE(frm.DB().Active());
  EXPECT_EQ(count(frm.DB(), {}), 8760);
  // Together with the total above this shows that what is left is DEMO-101 and nothing else.
  EXPECT_EQ(count(frm.DB(), QStringLiteral("Namn = 'DEMO-101'")), 8760);
}

TEST_F(PosDBWindow, DeletionNeedsAConditionAndAYesToBothQuestions) {
  TfrmPosDB frm;
  TGIS_LayerSQLite &lay = *frm.DB().LayerPosServer();
  // The condition will hold two of these three positions, so a deletion that ignored it would show
  // in the count.
  for (const char *name : {"A1", "A1", "B2"}) {
    TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Point);
    shp->AddPart();
    shp->AddPoint(GisPoint(1, 2));
    shp->SetField(QStringLiteral("Namn"), QString::fromLatin1(name));
    shp->SetField(QStringLiteral("TimeStamp"), QStringLiteral("2021-01-01 00:00:00"));
  }
  lay.SaveAll();
  {
    // Nothing is scripted, because without a condition the method stops at the status line before
    // it asks.
    ScopedScriptedQuestions questions;
    frm.DeletePositions();
    EXPECT_EQ(frm.stbPanel2->text(), QStringLiteral("Sökvillkor måste anges för att kunna radera positioner ..."));
  }
  frm.edtExport[pcCollar]->setText(QStringLiteral("a1"));
  // Fills both dates from the store. The fixes share one stamp, so the span is that single day up
  // to 23:59:59.
  frm.TimeSearch(false);
  // The number is the question answered with No. In round 1 the second question is not reached, so
  // it is expected in round 2 only.
  for (int noAt : {1, 2}) {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(noAt == 1 ? mrNo : mrYes, QStringLiteral("Ska positioner enligt aktuell sökvillkor raderas"));
    if (noAt == 2) questions->ExpectMessage(mrNo, QStringLiteral("Antal positioner: 2"));
    frm.DeletePositions();
    EXPECT_EQ(count(frm.DB(), {}), 3) << noAt;
    // In a message the summary's lines are joined by blanks.
    ASSERT_FALSE(questions->Asked().empty());
    EXPECT_EQ(questions->Asked()[0].Text,
              QStringLiteral("Ska positioner enligt aktuell sökvillkor raderas:\n\n"
                             "Halsband: a1 Fr o m: 2021-01-01  T o m: 2021-01-01 23:59:59 "));
  }
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrYes);
  questions->ExpectMessage(mrYes, QStringLiteral("Antal positioner: 2"));
  frm.DeletePositions();
  // Both A1 positions are gone: 3 - 2 = 1.
  EXPECT_EQ(count(frm.DB(), {}), 1);
}

TEST_F(PosDBWindow, DatesByHandSearchPasteAndClearAndTheTableShowsTheCondition) {
  TfrmPosDB frm;
  TGIS_LayerSQLite &lay = *frm.DB().LayerPosServer();
  // Two fixes lie on March 1, one of them at midnight exactly. The others lie just outside that
  // day, at the next midnight and one second before the first.
  for (const char *stamp : {"2021-03-01 00:00:00", "2021-03-01 12:00:00", "2021-03-02 00:00:00", "2021-02-28 23:59:59"}) {
    TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Point);
    shp->AddPart();
    shp->AddPoint(GisPoint(1, 2));
    shp->SetField(QStringLiteral("Namn"), QStringLiteral("A1"));
    shp->SetField(QStringLiteral("TimeStamp"), QString::fromLatin1(stamp));
  }
  lay.SaveAll();
  const TDateTime march1 = zkDateTime::FromQt(QDate(2021, 3, 1), QTime(0, 0));
  // A from-date set by hand keeps the fix stamped at midnight.
  frm.DateChangedByHand(pcFrom, march1 + 0.5);
  frm.DateChangedByHand(pcTo, march1 + 0.25);
  // Stamps are compared as text. "2021-03-01 00:00:00" sorts after the shorter "2021-03-01", so
  // the midnight fix is kept.
  EXPECT_EQ(frm.Where(), QStringLiteral("(TIMESTAMP >= '2021-03-01') AND (TIMESTAMP <= '2021-03-01 23:59:59')"));
  EXPECT_EQ(count(frm.DB(), frm.Where()), 2);
  EXPECT_EQ(frm.lblWhere->text(), QStringLiteral("Fr o m: 2021-03-01  T o m: 2021-03-01 23:59:59 "));

  // In the field itself: a day chosen by hand shows its fixed time; a time typed by hand is
  // what the condition uses, as the field shows it.
  frm.dtpExportFrom->setDate(QDate(2021, 2, 28));
  EXPECT_EQ(frm.dtpExportFrom->text(), QStringLiteral("2021-02-28 00:00:00"));
  frm.dtpExportFrom->setTime(QTime(12, 30));
  frm.dtpExportTo->setTime(QTime(12, 0));
  EXPECT_EQ(frm.dtpExportFrom->text(), QStringLiteral("2021-02-28 12:30:00"));
  EXPECT_EQ(frm.Where(), QStringLiteral("(TIMESTAMP >= '2021-02-28 12:30:00') AND (TIMESTAMP <= '2021-03-01 12:00:00')"));
  EXPECT_EQ(frm.lblWhere->text(), QStringLiteral("Fr o m: 2021-02-28 12:30:00  T o m: 2021-03-01 12:00:00 "));
  // From 12:30 on February 28 to 12:00 on March 1 there are three fixes; the one at 12:00 sharp
  // counts, as the upper bound is inclusive.
  EXPECT_EQ(count(frm.DB(), frm.Where()), 3);
  // Back to the whole of March 1, which the table below is to show.
  frm.DateChangedByHand(pcFrom, march1);
  frm.DateChangedByHand(pcTo, march1);

  // The table lists what the condition holds; the store's filter comes back.
  lay.SetScope(QStringLiteral("Namn = 'A1'"));
  // The value -1 stands until the script runs, so a table that did not open could not pass for an
  // empty one.
  int rows = -1;
  QString scopeDuring;
  {
    // Runs while the table is up, the one moment when the condition is the store's filter.
    TzkModalScript<TfrmPosDBGrid> keep([&](TfrmPosDBGrid &dlg) {
      rows = dlg.DataSet()->RecordCount();
      scopeDuring = lay.Scope();
      return 0;
    });
    frm.GridShow();
  }
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(scopeDuring, frm.Where());
  EXPECT_EQ(lay.Scope(), QStringLiteral("Namn = 'A1'"));
  lay.SetScope(QString());

  frm.TimeSearch(false);
  // The search did not keep to the single day set before. It spans the whole store, from the day
  // of the first fix to the end of the day of the last.
  EXPECT_EQ(frm.Where(), QStringLiteral("(TIMESTAMP >= '2021-02-28') AND (TIMESTAMP <= '2021-03-02 23:59:59')"));
  // Nothing found: the condition holds no position.
  frm.edtExport[pcCollar]->setText(QStringLiteral("B9"));
  // With true the search keeps to the rest of the condition, and no collar is called B9.
  frm.TimeSearch(true);
  frm.edtExport[pcCollar]->clear();
  // The collar entry is cleared again, so the dates alone must shut everything out. Dates left as
  // they were would have found all four.
  EXPECT_EQ(count(frm.DB(), frm.Where()), 0);

  frm.DatePaste(pcTo, QStringLiteral("2021-03-02 06:00"));
  // A pasted time is kept and not widened to the day: 06:00 is a quarter of a day, so March 2 at
  // 06:00 is march1 + 1.25.
  EXPECT_EQ(frm.Condition().DateTo, march1 + 1.25);
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk);
    // Text that is no date is answered with a message.
    frm.DatePaste(pcFrom, QStringLiteral("igår"));
  }
  frm.TimeClear();
  EXPECT_EQ(frm.Where(), QString());
  EXPECT_EQ(frm.lblWhere->text(), QStringLiteral("Inga villkor"));
}

TEST_F(PosDBWindow, ARecodingAnsweredWithBlanksRestoresTheSourceId) {
  collarsInMap(1);
  TfrmPosDB frm;
  frm.SetLegend(map.Defs->LegendSteps());
  ASSERT_EQ(frm.cdsLayers->rowCount(), 1);
  frm.CellClick(0, TfrmPosDB::colCollarIds);
  EXPECT_FALSE(frm.cmbRecode->isHidden());
  EXPECT_EQ(frm.cmbRecode->itemText(0), QStringLiteral("DEMO-101 -> DEMO-101"));
  {
    ScopedScriptedQuestions questions;
    // The answer is trimmed, so " X7 " becomes X7.
    questions->ExpectInput(true, QStringLiteral(" X7 "), QStringLiteral("Ange nytt id för DEMO-101:"));
    frm.RecodeChoose(0, 0);
  }
  EXPECT_EQ(frm.LayerItems().Items(0)->NewId(QStringLiteral("DEMO-101")), QStringLiteral("X7"));
  EXPECT_EQ(frm.cmbRecode->itemText(0), QStringLiteral("DEMO-101 -> X7"));
  // The grid's cell has to follow the item, which is where the recoding is kept.
  EXPECT_EQ(frm.cdsLayers->item(0, TfrmPosDB::colCollarIds)->text(), frm.LayerItems().Items(0)->CollarIdsRecode());
  {
    ScopedScriptedQuestions questions;
    // Blanks trim to nothing, and an empty answer means the source id and not an empty one.
    questions->ExpectInput(true, QStringLiteral("   "));
    frm.RecodeChoose(0, 0);
  }
  EXPECT_EQ(frm.LayerItems().Items(0)->NewId(QStringLiteral("DEMO-101")), QStringLiteral("DEMO-101"));
  EXPECT_FALSE(frm.LayerItems().Items(0)->Recodes());

  // One list at a time lies over the grid: clicking the other column hides the recoding and shows
  // the update modes.
  frm.CellClick(0, TfrmPosDB::colUpdateModeTxt);
  EXPECT_TRUE(frm.cmbRecode->isHidden());
  EXPECT_FALSE(frm.cmbUpdateMode->isHidden());
  frm.UpdateModeChoose(0, umNever);
  EXPECT_EQ(frm.LayerItems().Items(0)->UpdateMode, umNever);
  EXPECT_EQ(frm.cdsLayers->item(0, TfrmPosDB::colUpdateModeTxt)->text(), zkPosDBUpdateModeNames()[umNever]);
}
