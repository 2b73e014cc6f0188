/*
 * Drives the intensity form as a user would, by filling its edits, clicking and running it, and
 * checks the fields, files, messages and legend entries that result. The form takes no arguments:
 * the fixture first puts a map viewer with one collar layer and a recording legend into the shared
 * definitions, and a form built afterwards works on those. Settings a form remembers reach the
 * next one, so tests of stored values close one form before opening another. The last two tests
 * use bare definitions instead, one for a map without layers and one for class limits filled in by
 * hand.
 */
#include "TestSupport.h"
#include "TimeSerieSupport.h"
#include "WindowSupport.h"
#include "core/widgets/zkShapeForm.h"
#include "core/zkDefs.h"
#include "core/zkLegendSteps.h"
#include "gps/widgets/FLandUse.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

using mirvalo::test::ScopedScriptedQuestions;

namespace {

using LandUseDefs = gps_window_test::WindowDefs;
using gps_window_test::TreeLegend;

// The map behind the forms: four positions an hour apart, of which the two inner ones have a
// neighbour on both sides and so lay time on the grid. The collar layer lies wholly inside the
// visible 2000 × 2000 m, so the grid is built from the layer's own extent.
class LandUseWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    window_.resize(500, 500);
    viewer_ = new TGIS_ViewerWnd(&window_);
    viewer_->setGeometry(0, 0, 500, 500);
    auto lay = timeserie_test::pointLayer(QStringLiteral("Ren 1"));
    const struct {
      double X, Y;
      const char *Time;
    } fixes[] = {{1000, 1000, "2021-03-04 00:00:00"}, {1200, 1000, "2021-03-04 01:00:00"}, {1300, 1100, "2021-03-04 02:00:00"},
                 {1400, 1000, "2021-03-04 03:00:00"}};
    for (const auto &f : fixes) timeserie_test::point(*lay, f.X, f.Y, QStringLiteral("TimeStamp"), QString::fromLatin1(f.Time));
    // The form works out its grid from the layer's extent, so the extent has to cover the new
    // points before a form is built.
    lay->RecalcExtent();
    viewer_->Add(std::move(lay));
    viewer_->SetVisibleExtent(GisExtent(0, 0, 2000, 2000));
    defs_.SetViewer(viewer_, viewer_);
    defs_.SetLegendSteps(&legend_);
  }
  // legend_ is destroyed before defs_, so its pointer is withdrawn while the object still exists.
  void TearDown() override { defs_.SetLegendSteps(nullptr); }

  // The order of these members matters: they are destroyed from the bottom up, so legend_ goes
  // first, then window_ together with the viewer it owns as parent, and defs_, which was handed
  // pointers to both, goes last.
  LandUseDefs defs_;
  QWidget window_;
  TGIS_ViewerWnd *viewer_ = nullptr;
  TreeLegend legend_;
};

}  // namespace

TEST_F(LandUseWindowTest, TheFieldsHandTheirValuesOnAndStoredValuesComeBackClamped) {
  {
    TfrmLandUse frm;
    ASSERT_TRUE(frm.btnDo->isEnabled());
    EXPECT_EQ(frm.edtCellSize->text(), QStringLiteral("25"));
    EXPECT_EQ(frm.edtWidthOfTrack->text(), QStringLiteral("250"));
    EXPECT_FALSE(frm.lblGridSize->text().isEmpty());
    // An emptied cell size is 25 until a number is typed.
    frm.edtCellSize->setText(QStringLiteral("50"));
    EXPECT_EQ(frm.LandUse().CellSize(), 50);
    // An emptied edit falls back to the field's default instead of keeping the last number: the
    // cell size goes from 50 back to 25, and the longest time between two positions to 48.
    frm.edtCellSize->clear();
    EXPECT_EQ(frm.LandUse().CellSize(), 25);
    frm.edtTimeDistMax->setText(QString());
    EXPECT_EQ(frm.LandUse().MaxTimeBetween2Points(), 48);
    // The up-down steps from what the edit shows, within its range.
    frm.edtCellSize->setText(QStringLiteral("998"));
    // One step up from 998 gives 1000 and not 999, and it starts from the typed text, not from a
    // position the up-down held before.
    frm.udCellSize->Step(1);
    EXPECT_EQ(frm.edtCellSize->text(), QStringLiteral("1000"));
  }
  {
    TfrmLandUse frm;
    // Writes out-of-range values straight into the form's store, under the names of the up-down
    // controls, which typing in the form would not do. The store and the form both close at the
    // end of the block, so the form built next has to read them back.
    TzkShapeForm sf(&frm);
    sf.Open();
    sf.ValueSet(QStringLiteral("udCellSize.Position"), 2000);
    sf.ValueSet(QStringLiteral("udTimeDistMax.Position"), 0);
  }
  TfrmLandUse frm;
  // 2000 comes back as the upper limit 1000 and 0 as the lower limit 1. The clamped number also
  // has to reach the computation, not just the edit.
  EXPECT_EQ(frm.edtCellSize->text(), QStringLiteral("1000"));
  EXPECT_EQ(frm.edtTimeDistMax->text(), QStringLiteral("1"));
  EXPECT_EQ(frm.LandUse().CellSize(), 1000);
}

TEST_F(LandUseWindowTest, ATypedCellSizeIsRememberedAndOneBelow1IsRefused) {
  mirvalo::test::TempDir dir;
  const struct {
    const char *Typed;
    bool Runs;
    const char *Next;
  } cases[] = {{"40", true, "40"}, {"0", false, "40"}, {"1200", true, "1000"}};
  // The cases build on each other and must keep their order: after the refused 0 the next form
  // shows 40, which is what the first case stored. The typed 1200 does run, but comes back as 1000
  // in the next form.
  for (const auto &c : cases) {
    {
      TfrmLandUse frm;
      // The legend is shared by all the cases, so it is emptied for the count below to concern
      // this run alone. Each case also writes to a file named after its number, so a file left by
      // an earlier case cannot pass for this one's.
      legend_.Added.clear();
      frm.PathSet(dir.file(QStringLiteral("%1.png").arg(QLatin1String(c.Typed))));
      frm.edtCellSize->setText(QLatin1String(c.Typed));
      frm.btnDoClick();
      EXPECT_EQ(QFileInfo::exists(frm.Path()), c.Runs) << c.Typed;
      EXPECT_EQ(legend_.Added.size(), c.Runs ? 1 : 0) << c.Typed;
      EXPECT_EQ(frm.memoMsg->toPlainText().contains(TfrmLandUse::TxtCellSizeTooSmall()), !c.Runs) << c.Typed;
    }
    TfrmLandUse next;
    EXPECT_EQ(next.edtCellSize->text(), QLatin1String(c.Next)) << c.Typed;
  }
}

TEST_F(LandUseWindowTest, TheOutputIsAPngUnlessABitmapIsAskedFor) {
  const std::pair<const char *, const char *> cases[] = {
      {"/d/x.tif", "/d/x.png"}, {"/d/x.BMP", "/d/x.BMP"}, {"/d/x", "/d/x.png"}, {"/d/a.b.jpg", "/d/a.b.png"}};
  // Only the last suffix is exchanged, so a.b.jpg becomes a.b.png, and a missing one is added. A
  // bitmap suffix is recognised in capitals and keeps its spelling.
  for (const auto &[in, out] : cases) EXPECT_EQ(TfrmLandUse::OutputPathFix(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
  TfrmLandUse frm;
  EXPECT_TRUE(frm.Path().endsWith(QStringLiteral(" Intensitet.png"))) << frm.Path().toStdString();
  EXPECT_TRUE(frm.Path().startsWith(defs_.MyAppFiles4Collars() + QStringLiteral("/Intensitet/")));
}

TEST_F(LandUseWindowTest, EachRunAddsItsImageUnderOneIntensityGroup) {
  mirvalo::test::TempDir dir;
  TfrmLandUse frm;
  frm.show();
  // A class unticked before the run is white in the result.
  frm.lvClasses->topLevelItem(11)->setCheckState(0, Qt::Unchecked);
  for (const char *name : {"a.png", "b.png"}) {
    frm.PathSet(dir.file(QString::fromLatin1(name)));
    frm.btnDoClick();
    ASSERT_TRUE(QFileInfo::exists(dir.file(QString::fromLatin1(name)))) << frm.memoMsg->toPlainText().toStdString();
  }
  EXPECT_EQ(legend_.Added, (QStringList{dir.file("a.png"), dir.file("b.png")}));
  // Two runs leave one group with two images: the second run has to find the group made by the
  // first instead of adding another. The images are named after their files without the suffix.
  ASSERT_EQ(legend_.first->childCount(), 1);
  QTreeWidgetItem *group = legend_.first->child(0);
  EXPECT_EQ(group->text(0), QStringLiteral("Intensitet"));
  ASSERT_EQ(group->childCount(), 2);
  EXPECT_EQ(group->child(1)->text(0), QStringLiteral("b"));
  EXPECT_EQ(legend_.Refreshes, 2);

  EXPECT_EQ(frm.pcMain->currentWidget(), frm.tsResult);
  ASSERT_EQ(frm.grdResult->rowCount(), 12);
  EXPECT_TRUE(frm.grdResult->item(0, 0)->text().startsWith(QStringLiteral(" > ")));
  EXPECT_EQ(frm.grdResult->item(11, 0)->background().color(), QColor(Qt::white));
  EXPECT_NE(frm.grdResult->item(0, 0)->background().color(), QColor(Qt::white));
  EXPECT_TRUE(frm.memoResult->toPlainText().startsWith(QStringLiteral("Celler med positioner\n - antal (st): ")));
  // The run's seconds close the memo, in Swedish number form.
  bool ok = false;
  QLocale(QLocale::Swedish, QLocale::Sweden).toDouble(frm.memoMsg->toPlainText().split('\n').last(), &ok);
  EXPECT_TRUE(ok) << frm.memoMsg->toPlainText().toStdString();
}

namespace {

// Sends a full left click to the widget, with the position in its own coordinates. The release
// carries no held buttons, since Qt reports the state after the event there. For an item view the
// widget must be its viewport, because that is where it handles mouse events.
void clickAt(QWidget *w, const QPoint &p) {
  for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(t, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton,
                  t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
}

}  // namespace

// A click on a class row's name chooses its colour as well as one on its colour cell; a click on
// its check box only changes the tick.
TEST_F(LandUseWindowTest, AClickOnAClassRowChoosesItsColourUnlessItHitTheCheckBox) {
  TfrmLandUse frm;
  frm.resize(700, 600);
  frm.show();
  QTreeWidget *lv = frm.lvClasses;
  QTreeWidgetItem *item = lv->topLevelItem(3);
  const QRect row = lv->visualItemRect(item);
  // Eight pixels inside the right edge of the first column: still on the name's cell, but well
  // away from the check box at its left end.
  const QPoint onName(lv->columnWidth(0) - 8, row.center().y());
  {
    ScopedScriptedQuestions questions;
    questions->ExpectColor(QColor(10, 20, 30));
    clickAt(lv->viewport(), onName);
    // Nothing left pending means that the colour question was really asked and took the scripted
    // answer.
    EXPECT_EQ(questions->PendingCount(), 0);
  }
  EXPECT_EQ(item->background(1).color(), QColor(10, 20, 30));
  EXPECT_EQ(item->checkState(0), Qt::Checked);

  QStyleOptionViewItem opt;
  opt.initFrom(lv->viewport());
  opt.rect = QRect(row.left(), row.top(), lv->columnWidth(0), row.height());
  // The style places the check box from these options: without the check indicator feature it
  // reserves no room for one, and the cell's rectangle makes the answer come out in viewport
  // coordinates.
  opt.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
  opt.text = item->text(0);
  const QPoint onBox = lv->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, lv).center();
  {
    ScopedScriptedQuestions questions;
    clickAt(lv->viewport(), onBox);
  }
  EXPECT_EQ(item->checkState(0), Qt::Unchecked);
}

TEST_F(LandUseWindowTest, TheChosenOutputFileIsAPngUnlessABitmap) {
  mirvalo::test::TempDir dir;
  TfrmLandUse frm;
  const std::pair<const char *, const char *> cases[] = {{"x.tif", "x.png"}, {"y.BMP", "y.BMP"}};
  for (const auto &[in, out] : cases) {
    ScopedScriptedQuestions questions;
    questions->ExpectSaveFile(dir.file(QString::fromLatin1(in)), QStringLiteral("Ange filnamn för att spara intensitet"));
    frm.PathChoose();
    EXPECT_EQ(frm.Path(), dir.file(QString::fromLatin1(out)));
    // The corrected path must reach the computation too, as that is the object which writes the
    // image.
    EXPECT_EQ(frm.LandUse().Path(), frm.Path());
  }
}

// An image that could not be written does not enter the map; its message stays in view.
TEST_F(LandUseWindowTest, AnImageThatCouldNotBeWrittenIsNotAddedToTheMap) {
  mirvalo::test::TempDir dir;
  // An ordinary file takes the name of the output folder, so creating the folder fails on any
  // platform and whatever rights the user has.
  QFile blocker(dir.file(QStringLiteral("fil")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  TfrmLandUse frm;
  frm.PathSet(dir.file(QStringLiteral("fil/x.png")));
  frm.btnDoClick();
  EXPECT_TRUE(legend_.Added.isEmpty());
  EXPECT_EQ(frm.pcMain->currentWidget(), frm.tsSettings);
  EXPECT_TRUE(frm.memoMsg->toPlainText().contains(QStringLiteral("Kunde inte skapa mappen"))) << frm.memoMsg->toPlainText().toStdString();
}

TEST(LandUseWindow, WithoutCollarLayersTheSettingsStayDisabled) {
  LandUseDefs defs;
  TfrmLandUse frm;
  EXPECT_FALSE(frm.btnDo->isEnabled());
  EXPECT_FALSE(frm.panSettings->isEnabled());
  EXPECT_EQ(frm.memoMsg->toPlainText(), TLandUse::TxtNoLayers());
}

// Each class's lower limit is the upper limit of the class below it, the lower one whole, the upper
// one in two decimals as the user reads numbers; a tiny smallest value keeps two significant digits.
TEST(LandUseWindow, TheClassLimitsMeetInSwedishNumbers) {
  LandUseDefs defs;
  TfrmLandUse frm;
  TSortedItemList &stat = frm.LandUse().MyStat();
  // The values are set by hand and shown without a run. Row i reads from value i, rounded to a
  // whole number, up to value i - 1: row 5 has 2.7 and 3, which gives "3 - 3,00", and row 7 has
  // 0.75 and 1, which gives "1 - 1,00". Row 0 has no upper limit and shows only the first value.
  stat.FarrValues = {12.5f, 8.25f, 8.25f, 5.104f, 3.f, 2.7f, 1.f, 0.75f, 0.4f, 0.25f, 0.01f, 2e-6f};
  stat.FdMin = double(2e-6f);
  stat.FdMax = 20.456;
  stat.FdMean = 4.5;
  frm.ResultShow();
  const char *rows[] = {" > 12,50", "8 - 12,50", "8 - 8,25", "5 - 8,25", "3 - 5,10", "3 - 3,00",
                        "1 - 2,70", "1 - 1,00", "0 - 0,75", "0 - 0,40", "0 - 0,25", "0 - 0,01"};
  ASSERT_EQ(frm.grdResult->rowCount(), 12);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(frm.grdResult->item(i, 0)->text().toStdString(), rows[i]) << i;
  const QStringList memo = frm.memoResult->toPlainText().split(u'\n');
  for (const char *line : {" - lägsta värde: 0,0000020", " - högsta värde: 20,46", " - medelvärde: 4,50"})
    EXPECT_TRUE(memo.contains(QString::fromUtf8(line))) << line << "\n" << frm.memoResult->toPlainText().toStdString();
}
