// The feature selection window on the main map: clicks toggle, rectangles replace or (with Shift)
// add, circles, the search distance box, sums and the net area, zooming to the selection, keeping
// features within ticked themes, and saving the themes with a selection.
#include "core/widgets/zkDefsWindows.h"
#include "core/widgets/zkStatusBar.h"
#include "core/zkLanguage.h"
#include "editing/widgets/FFeatureSelection.h"
#include "editing/widgets/FLayerSQLWhere.h"
#include "kit/GisDataSet.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisShape.h"
#include "platform/DesktopOpen.h"
#include "platform/widgets/ModalRun.h"
#include "MapFixture.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>

#include <functional>

using mirvalo::test::TempDir;

namespace {

// Opening a folder in the file manager is recorded instead.
// The folders the desktop was asked to open, instead of opening them.
class ExploreRecorder {
public:
  ExploreRecorder() {
    DesktopOpenFunction() = [this](const QString &path) {
      opened << path;
      return true;
    };
  }
  QStringList opened;

private:
  mirvalo::test::ScopedRestore<TDesktopOpenFunction> keep_{DesktopOpenFunction()};
};

struct FeatureSelect : MainMap {
  QTreeWidget tree;
  std::vector<std::unique_ptr<TGIS_LayerVector>> layers;
  std::unique_ptr<TfrmFeatureSelection> frm;

  void SetUp() override {
    MainMap::SetUp();
    zkDefsWindows(defs.get()).SetTree(&tree);
    frm = std::make_unique<TfrmFeatureSelection>();
  }
  void TearDown() override {
    frm.reset();
    zkDefsWindows(defs.get()).SetTree(nullptr);
    MainMap::TearDown();
  }

  // An active memory layer of squares (corner, side) in the tree.
  TGIS_LayerVector *squares(const QString &caption, const std::vector<std::pair<TGIS_Point, double>> &items) {
    auto lay = std::make_unique<TGIS_LayerVector>();
    lay->SetName(caption);
    lay->SetCaption(caption);
    lay->Build(QString(), GisNoWorld(), TGIS_ShapeType::Polygon);
    lay->AddField("Namn", TGIS_FieldType::String, 20);
    for (const auto &[c, d] : items) {
      TGIS_Shape *shp = lay->CreateShape(TGIS_ShapeType::Polygon);
      shp->AddPart();
      for (const TGIS_Point &p : {c, GisPoint(c.X, c.Y + d), GisPoint(c.X + d, c.Y + d), GisPoint(c.X + d, c.Y), c})
        shp->AddPoint(p);
    }
    lay->SetActive(true);
    auto *node = new QTreeWidgetItem(&tree, QStringList{caption});
    node->setData(0, Qt::UserRole, lay->Handle().ToVariant());
    layers.push_back(std::move(lay));
    return layers.back().get();
  }
  // The main window hands the press and the release with their map points; then the window selects.
  bool select(TGIS_Point down, TGIS_Point up, Qt::KeyboardModifiers shift = Qt::NoModifier) {
    frm->MapMouseDown({QPoint(), down, Qt::LeftButton, shift});
    frm->MapMouseUp({QPoint(), up, Qt::LeftButton, shift});
    return true;
  }
  static std::vector<TGIS_Uid> selected(TGIS_LayerVector *lay) {
    std::vector<TGIS_Uid> out;
    for (TGIS_Shape *shp : lay->Loop())
      if (shp->IsSelected()) out.push_back(shp->Uid());
    return out;
  }
  QStringList row(int i) const {
    QStringList out;
    if (!frm->lvLayers->topLevelItem(i)) {
      ADD_FAILURE() << "no row " << i;
      return out;
    }
    for (int c = 1; c < 4; ++c) out << frm->lvLayers->topLevelItem(i)->text(c);
    return out;
  }
};

}  // namespace

TEST_F(FeatureSelect, AClickTogglesTheNearestAndARectangleReplacesUnlessShiftIsHeld) {
  TGIS_LayerVector *lay = squares("Rutor", {{{10, 10}, 10}, {{100, 10}, 10}, {{200, 10}, 10}});
  frm->LayersRefresh();
  ASSERT_EQ(frm->lvLayers->topLevelItemCount(), 1);
  // A click 5 units beside square 2, within the search distance of 20.
  select({115, 25}, {115, 25.5});
  EXPECT_EQ(selected(lay), (std::vector<TGIS_Uid>{2}));
  EXPECT_EQ(row(0), (QStringList{"1", "100 m²", "40 m"}));
  select({115, 25}, {115, 25.5});
  EXPECT_TRUE(selected(lay).empty());
  // A rectangle over squares 1 and 2 (square 2 only partly) replaces the selection.
  select({115, 25}, {115, 25});
  select({0, 0}, {105, 30});
  EXPECT_EQ(selected(lay), (std::vector<TGIS_Uid>{1, 2}));
  select({190, 0}, {230, 30});
  EXPECT_EQ(selected(lay), (std::vector<TGIS_Uid>{3}));
  // With Shift it adds, and the row counts every selected square.
  select({0, 0}, {30, 30}, Qt::ShiftModifier);
  EXPECT_EQ(selected(lay), (std::vector<TGIS_Uid>{1, 3}));
  EXPECT_EQ(row(0), (QStringList{"2", "200 m²", "80 m"}));
  // Nothing under the rectangle: no count.
  select({300, 100}, {350, 150});
  EXPECT_TRUE(selected(lay).empty());
  EXPECT_EQ(row(0), (QStringList{"-", "-", ""}));
}

// The attribute grid over the layer marks the selected rows and moves to a selected record when
// its current one is not.
TEST_F(FeatureSelect, TheGridMarksTheSelectedRows) {
  TGIS_LayerVector *lay = squares("Rutor", {{{10, 10}, 10}, {{100, 10}, 10}, {{200, 10}, 10}});
  TGIS_DataSet ds;
  ds.Open(lay);
  QTableView grid;
  grid.setModel(&ds);
  defs->SetGISDataSet(&ds);
  zkDefsWindows(defs.get()).SetGrid(&grid);
  struct Unset {
    TzkDefs *d;
    ~Unset() {
      d->SetGISDataSet(nullptr);
      zkDefsWindows(d).SetGrid(nullptr);
    }
  } unset{defs.get()};
  ASSERT_EQ(ds.ActiveUid(), 1);
  frm->LayersRefresh();
  select({90, 0}, {250, 30});
  std::vector<int> rows;
  for (const QModelIndex &i : grid.selectionModel()->selectedRows()) rows.push_back(i.row());
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<int>{1, 2}));
  EXPECT_EQ(ds.ActiveUid(), 2);
}

TEST_F(FeatureSelect, ACircleSelectsWithinItsRadiusAndShowsIt) {
  TGIS_LayerVector *lay = squares("Rutor", {{{100, 100}, 10}, {{200, 100}, 10}, {{300, 100}, 10}});
  frm->LayersRefresh();
  frm->SetMode(fsmCircle);
  // Centre at (100, 95): the first square is 5 away, the second 100, the third 200.
  select({100, 95}, {220, 95});
  EXPECT_EQ(frm->barStat->currentMessage(), "Radie: 120 m");
  EXPECT_EQ(selected(lay), (std::vector<TGIS_Uid>{1, 2}));
}

TEST_F(FeatureSelect, TheSearchDistanceBox) {
  squares("Rutor", {{{10, 10}, 10}});
  frm->LayersRefresh();
  struct Case {
    const char *text;
    bool ok;
    double dist;
  };
  for (const Case &c : {Case{"2,5", true, 2.5}, Case{" 7.5 ", true, 7.5}, Case{"-3", true, 3}, Case{"abc", false, 0},
                        Case{"0", false, 0}, Case{"", false, 0}}) {
    SCOPED_TRACE(c.text);
    frm->edtSearchDistance->setText(c.text);
    frm->FPntDown = frm->FPntUp = {15, 15};
    const bool done = frm->DoSelection(nullptr, {});
    if (c.ok) {
      EXPECT_DOUBLE_EQ(frm->SearchDistMap(), c.dist);
      EXPECT_TRUE(done);
      EXPECT_TRUE(frm->barStat->currentMessage().isEmpty());
    } else {
      EXPECT_FALSE(done);
      EXPECT_EQ(frm->barStat->currentMessage(), "Felaktigt sökavstånd");
    }
  }
}

TEST_F(FeatureSelect, AreaAndLengthTexts) {
  struct Case {
    double value;
    const char *area, *length;
  };
  // The decimal mark is the program language's, whatever the system's locale.
  mirvalo::test::ScopedLocale system(QLocale(QLocale::English, QLocale::UnitedStates));
  for (const Case &c : {Case{999, "999 m²", "999 m"}, Case{9999, "9999 m²", "10,00 km"}, Case{25000, "2,50 ha", "2,50 mil"},
                        Case{150000, "15,00 ha", "15,00 mil"}, Case{2500000, "2,50 km²", "250,00 mil"}}) {
    EXPECT_EQ(frm->AreaText(c.value).toStdString(), c.area) << c.value;
    EXPECT_EQ(frm->LengthText(c.value).toStdString(), c.length) << c.value;
  }
  const TzkLang before = zkProgramLanguage();
  mirvalo::test::AtScopeEnd restore([before] { TzkLanguage().LanguageSet(before, TzkLanguage::Texts(before), true); });
  TzkLanguage().LanguageSet(blEnglish, {}, true);
  EXPECT_EQ(frm->AreaText(25000).toStdString(), "2.50 ha");
}

// Two selected squares of 100 m² overlapping by 20 m² cover 180 m².
TEST_F(FeatureSelect, TheNetAreaCountsOverlapsOnce) {
  TGIS_LayerVector *a = squares("A", {{{0, 0}, 10}});
  TGIS_LayerVector *b = squares("B", {{{8, 0}, 10}});
  (void)a;
  (void)b;
  frm->LayersRefresh();
  frm->cbCalcNetArea->setChecked(true);
  select({-5, -5}, {30, 30});
  EXPECT_EQ(row(0), (QStringList{"1", "100 m²", "40 m"}));
  EXPECT_EQ(row(1), (QStringList{"1", "100 m²", "40 m"}));
  EXPECT_EQ(frm->lblCalcNetArea->text(), "180 m²");
}

TEST_F(FeatureSelect, OnlyFeaturesWithinSelectedFeaturesOfTickedThemesStay) {
  TGIS_LayerVector *areas = squares("Områden", {{{0, 0}, 50}, {{200, 0}, 50}});
  TGIS_LayerVector *small = squares("Rutor", {{{10, 10}, 5}, {{100, 10}, 5}, {{210, 10}, 5}});
  frm->LayersRefresh();
  select({-10, -10}, {300, 100});
  EXPECT_EQ(selected(small).size(), 3u);
  // Only the first area stays selected; the ticked themes are the containers.
  areas->GetShape(2)->SetSelected(false);
  ASSERT_GE(frm->lvLayers->topLevelItemCount(), 1);
  frm->lvLayers->topLevelItem(0)->setCheckState(0, Qt::Checked);
  frm->btnSelectWithinCheckedClick();
  EXPECT_EQ(selected(small), (std::vector<TGIS_Uid>{1}));
  EXPECT_EQ(selected(areas), (std::vector<TGIS_Uid>{1}));
  ASSERT_GE(frm->lvLayers->topLevelItemCount(), 2);
  EXPECT_EQ(row(1).first(), "1");
}

// The rows hold their layers by handle: a listed layer freed behind the window's back is not
// touched; the next command fills the list anew, keeps the ticks and says so, and "select within"
// then leaves the selection alone until it is asked again.
TEST_F(FeatureSelect, ALayerFreedSinceTheListWasFilledIsDroppedAndTold) {
  TGIS_LayerVector *areas = squares("Områden", {{{0, 0}, 50}});
  TGIS_LayerVector *small = squares("Rutor", {{{10, 10}, 5}, {{100, 10}, 5}});
  frm->LayersRefresh();
  ASSERT_EQ(frm->lvLayers->topLevelItemCount(), 2);
  frm->lvLayers->topLevelItem(0)->setCheckState(0, Qt::Checked);
  const std::vector<std::pair<const char *, std::function<void()>>> commands = {
      {"a map rectangle", [&] { select({-10, -10}, {300, 100}); }},
      {"select within", [&] { frm->btnSelectWithinCheckedClick(); }},
  };
  for (const auto &[what, command] : commands) {
    SCOPED_TRACE(what);
    squares("Borttagen", {{{10, 10}, 5}});
    frm->LayersRefresh();
    ASSERT_EQ(frm->lvLayers->topLevelItemCount(), 3);
    delete tree.topLevelItem(2);
    layers.pop_back();
    command();
    EXPECT_EQ(frm->barStat->currentMessage(), "Ett tema har tagits bort ur kartan, listan är uppdaterad");
    ASSERT_EQ(frm->lvLayers->topLevelItemCount(), 2);
    EXPECT_EQ(frm->lvLayers->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(selected(small), (std::vector<TGIS_Uid>{1, 2}));
  }
  frm->btnSelectWithinCheckedClick();
  EXPECT_EQ(selected(small), (std::vector<TGIS_Uid>{1}));
  EXPECT_EQ(selected(areas), (std::vector<TGIS_Uid>{1}));
}

// One selected point: a square of 1000 units around it, widened by 200 on every side.
TEST_F(FeatureSelect, ZoomToOneSelectedPoint) {
  auto pts = std::make_unique<TGIS_LayerVector>();
  pts->Build(QString(), GisNoWorld(), TGIS_ShapeType::Point);
  TGIS_Shape *p = pts->CreateShape(TGIS_ShapeType::Point);
  p->AddPart();
  p->AddPoint(GisPoint(5000, 3000));
  p->SetSelected(true);
  pts->SetActive(true);
  auto *node = new QTreeWidgetItem(&tree, QStringList{"Punkter"});
  node->setData(0, Qt::UserRole, pts->Handle().ToVariant());
  frm->LayersRefresh();
  frm->btnZoomToSelectedClick();
  const TGIS_Extent v = viewer.VisibleExtent();
  EXPECT_NEAR((v.XMin + v.XMax) / 2, 5000, 1e-6);
  EXPECT_NEAR((v.YMin + v.YMax) / 2, 3000, 1e-6);
  // The square of 1400 fits; the wide viewer shows more across.
  EXPECT_NEAR(v.YMax - v.YMin, 1400, 1e-6);
  EXPECT_GE(v.XMax - v.XMin, 1400);
}

TEST_F(FeatureSelect, SavingMakesOneFolderOnlyWhenSomethingIsSelected) {
  TempDir tmp;
  defs->SetExportDir(tmp.path());
  ExploreRecorder explore;
  std::vector<std::unique_ptr<TGIS_Layer>> added;
  defs->OnAddThemeMiscLayer = [&](std::unique_ptr<TGIS_Layer> l) { added.push_back(std::move(l)); };
  defs->OnLegendRefresh = [] {};
  TGIS_LayerVector *lay = squares("Rutor", {{{10, 10}, 10}, {{100, 10}, 10}});
  frm->LayersRefresh();
  frm->btnSaveThemesWithSelectSelectionClick();
  EXPECT_TRUE(frm->SaveDir().isEmpty());
  EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

  lay->GetShape(2)->SetSelected(true);
  frm->btnSaveThemesWithSelectSelectionClick();
  ASSERT_FALSE(frm->SaveDir().isEmpty());
  EXPECT_TRUE(QFileInfo(frm->SaveDir()).fileName().startsWith("Markeringar "));
  EXPECT_EQ(explore.opened, QStringList{QFileInfo(frm->SaveDir()).absoluteFilePath()});
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(static_cast<TGIS_LayerVector *>(added[0].get())->Loop().MoveNext(), true);
  TGIS_LayerSHP back;
  back.SetPath(frm->SaveDir() + "/Rutor.shp");
  back.Open();
  int n = 0;
  for (TGIS_Shape *shp : back.Loop()) n += shp ? 1 : 0;
  EXPECT_EQ(n, 1);
  // The group of the folder is in the tree, under its first node.
  EXPECT_NE(zkDefsWindows(defs.get()).FindNode(tree.topLevelItem(0), QFileInfo(frm->SaveDir()).fileName()), nullptr);
  defs->OnAddThemeMiscLayer = nullptr;
  defs->OnLegendRefresh = nullptr;
}

// Two themes of one name, or two saves within one second, each keep their own files.
TEST_F(FeatureSelect, SavingNeverReplacesAnEarlierSaveOfTheSameName) {
  TempDir tmp;
  defs->SetExportDir(tmp.path());
  const QString stamp = "20250301.081500";
  const QString first = tmp.path() + "/Markeringar " + stamp;
  EXPECT_EQ(TfrmFeatureSelection::SaveDirNew(stamp), first);
  ASSERT_TRUE(QDir().mkpath(first));
  EXPECT_EQ(TfrmFeatureSelection::SaveDirNew(stamp), first + "_2");
  ASSERT_TRUE(QDir().mkpath(first + "_2"));
  EXPECT_EQ(TfrmFeatureSelection::SaveDirNew(stamp), first + "_3");

  ExploreRecorder explore;
  std::vector<std::unique_ptr<TGIS_Layer>> added;
  defs->OnAddThemeMiscLayer = [&](std::unique_ptr<TGIS_Layer> l) { added.push_back(std::move(l)); };
  defs->OnLegendRefresh = [] {};
  TGIS_LayerVector *a = squares("Rutor", {{{10, 10}, 10}});
  TGIS_LayerVector *b = squares("Rutor", {{{100, 10}, 10}, {{200, 10}, 10}});
  a->GetShape(1)->SetSelected(true);
  b->GetShape(1)->SetSelected(true);
  b->GetShape(2)->SetSelected(true);
  frm->LayersRefresh();
  frm->btnSaveThemesWithSelectSelectionClick();
  ASSERT_FALSE(frm->SaveDir().isEmpty());
  const auto count = [&](const QString &file) {
    if (!QFileInfo::exists(frm->SaveDir() + "/" + file)) return -1;
    TGIS_LayerSHP back;
    back.SetPath(frm->SaveDir() + "/" + file);
    back.Open();
    int n = 0;
    for (TGIS_Shape *shp : back.Loop()) n += shp ? 1 : 0;
    return n;
  };
  EXPECT_EQ(count("Rutor.shp"), 1);
  EXPECT_EQ(count("Rutor_2.shp"), 2);
  EXPECT_EQ(added.size(), 2u);
  defs->OnAddThemeMiscLayer = nullptr;
  defs->OnLegendRefresh = nullptr;
}

TEST_F(FeatureSelect, TheFilterButtonSelectsByTheConditionOfTheFilterWindow) {
  TGIS_LayerVector *lay = squares("Bete", {{GisPoint(0, 0), 10}, {GisPoint(20, 0), 10}});
  lay->GetShape(2)->SetField("Namn", "Sarek");
  lay->SetScope("Namn <> 'x'");
  frm->LayersRefresh();
  ASSERT_TRUE(frm->btnLayerSQLWhere->isEnabled());
  bool shown = false;
  TzkModalScript<TfrmLayerSQLWhere> runner([&](TfrmLayerSQLWhere &w) {
    shown = true;
    EXPECT_TRUE(w.SelectionOnly());
    EXPECT_FALSE(w.SelectionCommit());
    EXPECT_EQ(w.Layer(), lay);
    w.memoWhere->setPlainText("Namn = 'Sarek'");
    w.btnOkClick();
    return int(mrOk);
  });
  frm->btnLayerSQLWhere->click();
  EXPECT_TRUE(shown);
  EXPECT_EQ(selected(lay), std::vector<TGIS_Uid>{2});
  EXPECT_EQ(lay->Scope(), "Namn <> 'x'");
}

