// The information click on the real main window: which shape a click selects among polygons and
// nearby points, the grazing land of the demonstration plan in its window, and the height.
#include "consultation/widgets/FBetMarHist.h"
#include "consultation/widgets/FSamrad.h"
#include "core/zkDefs.h"
#include "core/widgets/zkMirvaloForms.h"
#include "consultation/widgets/zkConsultationWidgets.h"
#include "modules/mof/widgets/zkMOFWidgets.h"
#include "modules/tkp_rbpis/widgets/zkTKPRBPISWidgets.h"
#include "plan/zkRBPDefs.h"
#include "core/zkSplash.h"
#include "kit/GisLayerVector.h"
#include "kit/formats/GisLayerWMS.h"
#include "kit/GisShape.h"
#include "mainwindow/FStartMode.h"
#include "core/widgets/zkDefsWindows.h"
#include "mainwindow/FVelmora.h"
#include "modules/mof/widgets/FMOF.h"
#include "modules/mof/zkMOFDefs.h"
#include "modules/mof/zkMOFLayer.h"
#include "modules/tkp_rbpis/widgets/FTKP.h"
#include "modules/tkp_rbpis/zkTKPDB.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"
#include "modules/tkp_rbpis/zkTKPPlan.h"
#include "map/widgets/rbpLegend.h"
#include "map/zkDTM.h"
#include "map/widgets/zkWMSFeatureInfo.h"
#include "plan/widgets/FBetesland.h"
#include "plan/zkArstider.h"
#include "platform/Exception.h"
#include "platform/Registry.h"
#include "HttpFixture.h"
#include "ProgramHooksTestSupport.h"
#include "TestSupport.h"
#include "UnreadableLayerTestSupport.h"
#include "platform/widgets/ModalRun.h"
#include "tools/demodata/zkDemoData.h"

#include <gdal.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStackedWidget>
#include <QTreeWidget>

using mirvalo::test::HttpFixture;
using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::TempDir;
using mirvalo::test::TUnreadableLayer;

namespace {

// Sends map points straight to the main window's ShowObjectInfo() and checks which shape is
// selected, which windows open and what the object label and the status bar say. The fixture makes
// the definitions object before the main window and destroys them in reverse, and the derived
// fixture first writes the demonstration data and names its folder in the settings. A test puts
// layers in the map, ticks them, selects or clears nodes in the tree and then clicks, since both
// the ticks and the selected node decide what is searched. Heights come from a small grid file
// named in the settings, and the loaded grid must be freed after that name changes.
class InfoClickTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The height grid lives outside the fixture, so one loaded by an earlier test could still
    // answer here. TearDown drops it too, before the files of this test are removed.
    DTMObjectFree();
    defs_ = std::make_unique<TzkRBPDefs>(nullptr);
    // A service's answer is awaited in an event loop, where the start would ask for its mode.
    startMode_.Set([](TfrmStartMode &) { return int(mrCancel); });
    frm_ = std::make_unique<TfrmVelmora>(QStringList{});
    frm_->resize(1000, 700);
    frm_->show();
    QApplication::processEvents();
    map_ = frm_->gisMap;
    frm_->SetMapGridVisible(true);  // so that the selected shape is kept
  }
  void TearDown() override {
    DTMObjectFree();
    // The reverse of SetUp: the window goes while the definitions object it was built on still
    // exists.
    frm_.reset();
    defs_.reset();
  }

  QTreeWidgetItem *root() { return frm_->Legend()->FirstNode(); }
  // Looked up anew at each call, because the window does not exist until a click has something to
  // show: the first test expects null after a click that finds nothing.
  TfrmWMSFeatureInfo *info() { return frm_->findChild<TfrmWMSFeatureInfo *>(); }
  // A missing label fails the test but gives an empty text, so the caller's comparison goes on
  // without a null pointer. The label's text begins with a blank, which the expected strings
  // include.
  QString objSelected() {
    const QLabel *label = frm_->findChild<QLabel *>(QStringLiteral("labObjSelected"));
    if (!label) {
      ADD_FAILURE() << "no labObjSelected";
      return {};
    }
    return label->text();
  }

  // A layer in the map's system, held in memory, shown, with its node in the table of contents.
  TGIS_LayerVector *layer(const QString &name, TGIS_ShapeType type) {
    auto lay = std::make_unique<TGIS_LayerVector>();
    lay->SetName(name);
    lay->Build({}, GisNoWorld(), type);
    lay->SetCSByEPSG(3006);
    lay->AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 20);
    // Taken before the move below: from then on the viewer owns the layer, and the legend and the
    // tests use this plain pointer.
    TGIS_LayerVector *raw = lay.get();
    map_->Add(std::move(lay));
    frm_->Legend()->AddThemeSingle(raw, root());
    raw->SetActive(true);
    return raw;
  }
  // The corners run counter-clockwise from the lower left, and the first is not repeated to close
  // the ring. With x 700000, y 7300000 and side 100 the centre is (700050, 7300050), the point
  // that the tests with such squares click.
  static TGIS_Shape *square(TGIS_LayerVector *lay, double x, double y, double side) {
    TGIS_Shape *shp = lay->CreateShape(TGIS_ShapeType::Polygon);
    for (const TGIS_Point &p : {TGIS_Point{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}}) shp->AddPoint(p);
    return shp;
  }
  static TGIS_Shape *point(TGIS_LayerVector *lay, double x, double y) {
    TGIS_Shape *shp = lay->CreateShape(TGIS_ShapeType::Point);
    shp->AddPoint(TGIS_Point{x, y});
    return shp;
  }
  // A float GeoTIFF of one value over an extent.
  static void writeHeights(const QString &path, const TGIS_Extent &e, float value) {
    GDALAllRegister();
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.toUtf8().constData(), 2, 2, 1, GDT_Float32, nullptr);
    ASSERT_NE(ds, nullptr);
    // The origin is the upper left corner and the row step is negative, because rows run
    // southwards. An extent of 1000 m a side gives cells of 500 m, and a click at its centre falls
    // on the corner the four cells share; they hold the same value, so it does not matter which of
    // them is read.
    double gt[6] = {e.XMin, (e.XMax - e.XMin) / 2, 0, e.YMax, 0, -(e.YMax - e.YMin) / 2};
    GDALSetGeoTransform(ds, gt);
    float cells[4] = {value, value, value, value};
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Write, 0, 0, 2, 2, cells, 2, 2, GDT_Float32, 0, 0), CE_None);
    // GDAL may keep cells in memory until the dataset is closed, so the file can be read by others
    // first after this.
    GDALClose(ds);
  }

  mirvalo::test::ScopedProgramHooks hooks_;
  TzkModalScript<TfrmStartMode> startMode_;
  std::unique_ptr<TzkRBPDefs> defs_;
  std::unique_ptr<TfrmVelmora> frm_;
  TGIS_ViewerWnd *map_ = nullptr;
  TempDir files_;
};

// The main window over the demonstration plan, its data folder in the settings for the test.
class InfoClickDemoTest : public InfoClickTest {
protected:
  void SetUp() override {
    const QString dataRoot = files_.file(QStringLiteral("data"));
    TzkDemoData demo;
    ASSERT_TRUE(demo.Write(dataRoot)) << demo.ErrorText().toStdString();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    // Kept apart from the text, because an empty text alone would not tell a missing value from an
    // empty one.
    hadDataRoot_ = reg.ValueExists(QStringLiteral("DataRoot"));
    oldDataRoot_ = reg.ReadString(QStringLiteral("DataRoot"));
    reg.WriteString(QStringLiteral("DataRoot"), dataRoot);
    // Comes last, because the definitions object and the main window are built here and must find
    // the demonstration folder in the settings.
    InfoClickTest::SetUp();
  }
  void TearDown() override {
    // The window and the definitions object are gone before the setting changes back, so they
    // never see another data folder than the one they started with.
    InfoClickTest::TearDown();
    TRegistry reg;
    if (!reg.OpenKey(kKey, true)) return;
    if (hadDataRoot_)
      reg.WriteString(QStringLiteral("DataRoot"), oldDataRoot_);
    else
      reg.DeleteValue(QStringLiteral("DataRoot"));
  }
  const QString kKey = QStringLiteral("\\Software\\Mirvalo");
  bool hadDataRoot_ = false;
  QString oldDataRoot_;
};

}  // namespace

// The click lies inside the square and has three points within 20 m. The polygon becomes the
// window's selected shape, while the best point is marked in its own layer: far loses with 15 m
// against 5 m, and near2 wins over near1 at the same distance because it is found later. The last
// point is 99950 m away.
TEST_F(InfoClickTest, APolygonUnderThePointerWinsAndTheNearerOrLaterPointIsTheBest) {
  TGIS_LayerVector *areas = layer(QStringLiteral("Ytor"), TGIS_ShapeType::Polygon);
  TGIS_LayerVector *points = layer(QStringLiteral("Punkter"), TGIS_ShapeType::Point);
  TGIS_Shape *area = square(areas, 700000, 7300000, 100);
  TGIS_Shape *far = point(points, 700065, 7300050);    // 15 m away
  TGIS_Shape *near1 = point(points, 700045, 7300050);  // 5 m away
  TGIS_Shape *near2 = point(points, 700055, 7300050);  // 5 m away, found later
  TGIS_Shape *elsewhere = point(points, 800000, 7300050);
  map_->SetCenter({700050, 7300050});
  map_->SetZoom(1.0);  // 20 pixels are 20 m
  // Layers of other kinds are searched only under a selected node.
  frm_->ShowObjectInfo({700050, 7300050});
  // Both layers are ticked, but no node is selected and they lack the fields of a consultation or
  // history area, so they are not searched and the information window is not even made.
  EXPECT_EQ(frm_->ShapeSelected(), nullptr);
  EXPECT_EQ(info(), nullptr);

  ASSERT_NE(root(), nullptr);
  root()->setSelected(true);
  frm_->ShowObjectInfo({700050, 7300050});
  ASSERT_NE(frm_->ShapeSelected(), nullptr);
  // The shape is compared by uid and layer together, so the check does not depend on the window
  // holding the very same object.
  EXPECT_EQ(frm_->ShapeSelected()->Uid(), area->Uid());
  EXPECT_EQ(frm_->ShapeSelected()->Layer(), areas);
  EXPECT_TRUE(near2->IsSelected());
  EXPECT_FALSE(near1->IsSelected());
  EXPECT_FALSE(far->IsSelected());
  EXPECT_FALSE(elsewhere->IsSelected());
  ASSERT_NE(info(), nullptr);
  EXPECT_TRUE(info()->isVisible());
  EXPECT_EQ(info()->Feature(), 2);
  EXPECT_TRUE(info()->PageText(1).startsWith("Ytor:"));
  // The east coordinate is near2's, with a decimal comma; near1 would give 700045,0, so the text
  // also tells which point won.
  EXPECT_TRUE(info()->PageText(2).contains("Öst/Väst:\t700055,0"));
  EXPECT_EQ(info()->Shape4Page(), near2);

  // Outside the polygon and beyond 20 pixels of every point: nothing.
  info()->hide();
  // This is 200 m outside the square on both axes and more than 340 m from the closest point. The
  // root is still selected, so the layers are searched and the miss is a real one. The information
  // window was hidden first to show that a miss does not bring it up again.
  frm_->ShowObjectInfo({700300, 7300300});
  EXPECT_EQ(frm_->ShapeSelected(), nullptr);
  EXPECT_FALSE(info()->isVisible());
  EXPECT_EQ(objSelected(), " Inget objekt här bland de ibockade temana.");
}

TEST_F(InfoClickTest, ALayerThatCannotBeSearchedIsNamedOnceAndTheNextLayerIsStillSearched) {
  auto owned = std::make_unique<TUnreadableLayer>();
  TUnreadableLayer *broken = owned.get();
  broken->SetName(QStringLiteral("Trasig"));
  broken->Build({}, GisNoWorld(), TGIS_ShapeType::Point);
  broken->SetCSByEPSG(3006);
  map_->Add(std::move(owned));
  frm_->Legend()->AddThemeSingle(broken, root());
  broken->SetActive(true);
  // The message must name the layer by this path, not by its name Trasig.
  broken->SetPath(QStringLiteral("/data/trasig.shp"));
  TGIS_LayerVector *areas = layer(QStringLiteral("Ytor"), TGIS_ShapeType::Polygon);
  TGIS_Shape *area = square(areas, 700000, 7300000, 100);
  map_->SetZoom(1.0);
  root()->setSelected(true);
  // Turned on after the layer has been built and added, and off again straight after the click, so
  // that the failure meets the click and not the setting up or the checks.
  broken->broken = true;
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, QStringLiteral("Fel vid visa information för /data/trasig.shp: filen kan inte läsas"));
    frm_->ShowObjectInfo({700050, 7300050});
    // A layer reported twice would give two here; one that was passed over in silence would leave
    // the expected message pending.
    EXPECT_EQ(questions->Asked().size(), 1u);
    EXPECT_EQ(questions->PendingCount(), 0);
  }
  broken->broken = false;
  ASSERT_NE(frm_->ShapeSelected(), nullptr);
  EXPECT_EQ(frm_->ShapeSelected()->Uid(), area->Uid());
  EXPECT_EQ(frm_->ShapeSelected()->Layer(), areas);
}

TEST_F(InfoClickTest, OfTwoConsultationOrHistoryAreasUnderThePointerTheLastFoundIsShown) {
  // The two field names and their type are what make a plain polygon layer in memory count as a
  // consultation or a history layer; form is the window that must then open.
  struct Case {
    const char *fields[2];
    TGIS_FieldType type;
    const TzkMirvaloForm *form;
  };
  const Case cases[] = {
      {{"SamradRef", "SamradDok"}, TGIS_FieldType::String, &mfSamrad},
      {{"StartDat", "SlutDat"}, TGIS_FieldType::Date, &mfBetMarHist},
  };
  auto *forms = dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms());
  ASSERT_NE(forms, nullptr);
  map_->SetZoom(1.0);
  for (const Case &c : cases) {
    TGIS_LayerVector *lay = layer(QString::fromLatin1(c.fields[0]), TGIS_ShapeType::Polygon);
    for (const char *f : c.fields) lay->AddField(QString::fromLatin1(f), c.type, 20);
    square(lay, 700000, 7300000, 100);
    // This square covers 40 to 60 m of the first one's 0 to 100 m on both axes, so the click at 50
    // m lies in both and the window has to choose.
    const TGIS_Uid later = square(lay, 700040, 7300040, 20)->Uid();
    // With no node selected the layer is found because it is ticked, unlike the plain layers of
    // the first test.
    frm_->Legend()->Tree()->clearSelection();
    frm_->ShowObjectInfo({700050, 7300050});
    QWidget *win = forms->Form(*c.form);
    ASSERT_NE(win, nullptr) << c.fields[0];
    EXPECT_TRUE(win->isVisible()) << c.fields[0];
    // Shape() is reached through each window's own class, so the cast has to follow the form of
    // the case.
    TGIS_Shape *shown = c.form == &mfSamrad ? qobject_cast<TfrmSamrad *>(win)->Shape()
                                            : qobject_cast<TfrmBetMarHist *>(win)->Shape();
    ASSERT_NE(shown, nullptr) << c.fields[0];
    EXPECT_EQ(shown->Uid(), later) << c.fields[0];
    win->hide();
    // Unticked, so that the next round's click at the same place does not find this layer as well.
    lay->SetActive(false);
  }
}

TEST_F(InfoClickDemoTest, AClickOnTheDemonstrationPlanShowsTheSmallestGrazingLandReadOnlyWithItsHeight) {
  frm_->Legend()->AddByn();
  // The grazing lands shown, as the user ticks them; a point inside one, and the land of the
  // smallest area there (the first of equal).
  std::vector<TGIS_LayerVector *> lands;
  for (TGIS_Layer *l : map_->Layers())
    if (TzkBetesLandsTyper::LayerIsBetesland(l)) {
      l->SetActive(true);
      lands.push_back(static_cast<TGIS_LayerVector *>(l));
    }
  ASSERT_FALSE(lands.empty());
  TGIS_Point at{};
  bool found = false;
  for (TGIS_LayerVector *lay : lands) {
    // A centroid can fall outside its polygon, in a bend or a hole. A distance of zero or less
    // means that the point is inside, so the click is sure to have a land under it.
    for (TGIS_Shape *shp : lay->Loop())
      if (shp->Distance(shp->Centroid()) <= 0) {
        at = shp->Centroid();
        found = true;
        break;
      }
    if (found) break;
  }
  ASSERT_TRUE(found);
  TGIS_Shape *smallest = nullptr;
  int under = 0;
  for (TGIS_LayerVector *lay : lands)
    for (TGIS_Shape *shp : lay->Loop())
      if (shp->ShapeType() == TGIS_ShapeType::Polygon && shp->Distance(at) <= 0) {
        ++under;
        // The strict comparison keeps the first of equal areas: with areas 5, 3 and 3 the second
        // shape stays.
        if (!smallest || shp->Area() < smallest->Area()) smallest = shp;
      }
  ASSERT_NE(smallest, nullptr);
  ASSERT_GE(under, 2);  // the choice by area is made here
  // Uid and layer are noted before the click, and the checks after it use these instead of the
  // shape's pointer.
  const TGIS_Uid smallestUid = smallest->Uid();
  const TGIS_LayerVector *smallestLayer = smallest->Layer();

  const QString heights = files_.file(QStringLiteral("hojd.tif"));
  writeHeights(heights, {at.X - 500, at.Y - 500, at.X + 500, at.Y + 500}, 321.4f);
  // Reads the name of the height grid now and writes it back when the test ends, also when an
  // ASSERT leaves it early.
  mirvalo::test::ScopedSetting<QString> keepDTM([] { return zkDefs->DTM(); }, [](const QString &v) { zkDefs->SetDTM(v); });
  zkDefs->SetDTM(heights);
  DTMObjectFree();  // the grid named now is read at the next use
  frm_->Legend()->Tree()->clearSelection();
  map_->SetZoom(1.0);

  frm_->ShowObjectInfo(at);
  ASSERT_NE(frm_->ShapeSelected(), nullptr);
  ASSERT_NE(frm_->ShapeSelected()->Layer(), nullptr);
  // Several lands lie under the point, so just the kind is checked for the selected shape; the
  // choice by area is checked on the shape of the land window below.
  EXPECT_TRUE(TzkBetesLandsTyper::LayerIsBetesland(frm_->ShapeSelected()->Layer()));
  TfrmBetesland *land = frm_->Legend()->BetesLandForm();
  ASSERT_NE(land, nullptr);
  EXPECT_TRUE(land->isVisible());
  EXPECT_TRUE(land->IsReadOnly());
  ASSERT_NE(land->Shape(), nullptr);
  EXPECT_EQ(land->Shape()->Uid(), smallestUid);
  EXPECT_EQ(land->Shape()->Layer(), smallestLayer);
  ASSERT_NE(info(), nullptr);
  EXPECT_TRUE(info()->isVisible());
  EXPECT_GE(info()->Feature(), 1);
  EXPECT_TRUE(info()->PageText(1).startsWith(frm_->ShapeSelected()->Layer()->Caption() + ":"));
  // The grid holds 321.4, and the label gives whole metres.
  EXPECT_TRUE(objSelected().endsWith(" 321 m över havet")) << objSelected().toStdString();
  land->hide();
}

// A click on a base route of the demonstration's driving plan, with the plan's group selected,
// shows the read-only driving-plan window with that base route selected.
TEST_F(InfoClickDemoTest, AClickOnADrivingPlanBaseRouteSelectsItInTheDrivingPlanWindow) {
  frm_->Legend()->AddByn();
  TGIS_LayerVector *basLed = nullptr;
  for (TGIS_Layer *l : map_->Layers()) {
    if (dynamic_cast<TzkTKPLayerBasLed *>(l)) basLed = static_cast<TGIS_LayerVector *>(l);
    // Of the driving plan's layers just the base routes are ticked, so that no other layer of the
    // plan answers at the same point.
    if (LayerIsTKP(l)) l->SetActive(dynamic_cast<TzkTKPLayerBasLed *>(l) != nullptr);
  }
  ASSERT_NE(basLed, nullptr);
  TGIS_Shape *route = nullptr;
  // A centroid may lie beside its route. Taking one at distance zero puts the click on the route
  // itself, so the test need not set a zoom to get a known search distance.
  for (TGIS_Shape *shp : basLed->Loop())
    if (!shp->IsHidden() && shp->Distance(shp->Centroid()) <= 0) {
      route = shp;
      break;
    }
  ASSERT_NE(route, nullptr);
  const TGIS_Uid uid = route->Uid();
  const TGIS_Point at = route->Centroid();
  QTreeWidgetItem *group = zkDefsWindows(zkDefs).FindNode(nullptr, TzkTKPDB::Caption());
  ASSERT_NE(group, nullptr);
  // The old selection is cleared first, so that the plan is searched through its group node and
  // through nothing else.
  frm_->Legend()->Tree()->clearSelection();
  group->setSelected(true);

  frm_->ShowObjectInfo(at);
  auto *forms = dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms());
  ASSERT_NE(forms, nullptr);
  ASSERT_TRUE(forms->FormVisible(mfTKPShow));
  auto *tkp = qobject_cast<TfrmTKP *>(forms->Form(mfTKPShow));
  ASSERT_NE(tkp, nullptr);
  ASSERT_NE(tkp->BasLedSelected(), nullptr);
  EXPECT_EQ(tkp->BasLedSelected()->UId(), uid);
  // The hit must set one selection and turn to the page belonging to it, leaving the other kind of
  // selection empty.
  EXPECT_EQ(tkp->StrackaSelected(), nullptr);
  EXPECT_EQ(tkp->pcPlan->currentWidget(), tkp->tsBasLed);
  tkp->hide();
}

// An own land-use polygon under the pointer: the module's read window shows and selects it.
TEST_F(InfoClickDemoTest, AClickOnAnOwnLandUsePolygonSelectsItInTheModulesReadWindow) {
  // The whole plan is not added here, just the layers that this call puts in the viewer; the
  // legend is refreshed afterwards so that they have nodes to select.
  GetMIRDefs()->Add2Viewer(nullptr, zkSplashNone());
  frm_->Legend()->Refresh();
  TGIS_LayerVector *ytor = nullptr;
  TGIS_Shape *area = nullptr;
  for (TGIS_Layer *l : map_->Layers()) {
    // Once area is set the remaining layers are passed over, so ytor stays the layer that area
    // belongs to. A layer without shapes gives way to the next one.
    if (!LayerIsMIR(l) || !dynamic_cast<TzkMOFLayerYtor *>(l) || area) continue;
    ytor = static_cast<TGIS_LayerVector *>(l);
    for (TGIS_Shape *shp : ytor->Loop())
      if (!area) area = shp;
  }
  ASSERT_NE(area, nullptr);
  ytor->SetActive(true);
  const TGIS_Uid uid = area->Uid();
  const TGIS_Point at = area->Centroid();
  frm_->Legend()->Tree()->clearSelection();
  // The node is found by the layer it stands for, not by its text, and is selected after the
  // clearing above.
  for (QTreeWidgetItem *node : frm_->Legend()->Nodes())
    if (TzkLegend::NodeLayer(node) == ytor) node->setSelected(true);

  frm_->ShowObjectInfo(at);
  ASSERT_NE(frm_->ShapeSelected(), nullptr);
  EXPECT_EQ(frm_->ShapeSelected()->Layer(), ytor);
  auto *forms = dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms());
  ASSERT_NE(forms, nullptr);
  ASSERT_TRUE(forms->FormVisible(mfMIRShow));
  // The layer was picked with LayerIsMIR(), so the window of that kind must be up and the related
  // one must stay closed.
  EXPECT_FALSE(forms->FormVisible(mfMOFShow));
  auto *mir = qobject_cast<TfrmMOF *>(forms->Form(mfMIRShow));
  ASSERT_NE(mir, nullptr);
  ASSERT_NE(mir->YtaSelected(), nullptr);
  EXPECT_EQ(mir->YtaSelected()->UId(), uid);
  EXPECT_EQ(mir->pcPlan->currentWidget(), mir->tsFeature);
  mir->hide();
}

TEST_F(InfoClickDemoTest, AClickOnADemonstrationConsultationAreaShowsItReadOnly) {
  frm_->Legend()->AddByn();
  TGIS_LayerVector *samrad = nullptr;
  for (TGIS_Layer *l : map_->Layers())
    if (l->Caption() == QStringLiteral("Samråd, ytor")) samrad = dynamic_cast<TGIS_LayerVector *>(l);
  ASSERT_NE(samrad, nullptr);
  // Ticked by the user, opened by the map's drawing.
  samrad->SetActive(true);
  samrad->Open();
  // Asked after Open(), because the kind is told from the layer's fields, and those of a file are
  // known once it has been opened.
  ASSERT_TRUE(LayerIsSamrad(samrad));
  TGIS_Shape *area = nullptr;
  for (TGIS_Shape *shp : samrad->Loop())
    if (shp->GetFieldAsString(QStringLiteral("Namn")) == QStringLiteral("Björkliden")) area = shp;
  ASSERT_NE(area, nullptr);
  const TGIS_Uid uid = area->Uid();
  frm_->Legend()->Tree()->clearSelection();
  map_->SetZoom(1.0);

  frm_->ShowObjectInfo(area->Centroid());
  auto *forms = dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms());
  ASSERT_NE(forms, nullptr);
  auto *win = qobject_cast<TfrmSamrad *>(forms->Form(mfSamrad));
  ASSERT_NE(win, nullptr);
  EXPECT_TRUE(win->isVisible());
  EXPECT_EQ(win->windowTitle(), QStringLiteral("Mirvalo - samrådsyta"));
  EXPECT_TRUE(win->IsReadOnly());
  ASSERT_NE(win->Shape(), nullptr);
  EXPECT_EQ(win->Shape()->Uid(), uid);
  EXPECT_EQ(win->edtNamn->text(), QStringLiteral("Björkliden"));
  EXPECT_EQ(win->lblServerID->text(), QStringLiteral("11"));
  // Comparing the end leaves out the temporary data folder, which differs between runs; the next
  // check shows that the full path leads to a real file.
  EXPECT_TRUE(win->Document().endsWith(QStringLiteral("/Dokument/Samråd Björkliden 2025.pdf")));
  EXPECT_TRUE(QFileInfo(win->Document()).isFile());
  EXPECT_TRUE(win->btnOpenDoc->isEnabled());
  win->hide();
}

TEST_F(InfoClickDemoTest, AClickOnAHistoryRecordShowsItReadOnlyAndStepsByDate) {
  frm_->Legend()->AddByn();
  TGIS_LayerVector *all = nullptr;
  for (TGIS_Layer *l : map_->Layers())
    if (l->Caption() == QStringLiteral("Alla år")) all = dynamic_cast<TGIS_LayerVector *>(l);
  ASSERT_NE(all, nullptr);
  all->SetActive(true);
  all->Open();
  ASSERT_TRUE(LayerIsBetMarHist(all));
  TGIS_Shape *summer = nullptr;
  // There is no break, so the last record with this value is the one clicked.
  for (TGIS_Shape *shp : all->Loop())
    if (shp->GetFieldAsInteger(QStringLiteral("ArsTid")) == 60) summer = shp;
  ASSERT_NE(summer, nullptr);
  const TGIS_Point at = summer->Centroid();
  frm_->Legend()->Tree()->clearSelection();
  map_->SetZoom(1.0);

  frm_->ShowObjectInfo(at);
  auto *forms = dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms());
  ASSERT_NE(forms, nullptr);
  auto *win = qobject_cast<TfrmBetMarHist *>(forms->Form(mfBetMarHist));
  ASSERT_NE(win, nullptr);
  EXPECT_TRUE(win->isVisible());
  EXPECT_EQ(win->windowTitle(), QStringLiteral("Mirvalo - betesmarkshistorik"));
  EXPECT_TRUE(win->IsReadOnly());
  ASSERT_NE(win->Shape(), nullptr);
  EXPECT_EQ(win->edtVinterGrupp->text(), QStringLiteral("Södra gruppen"));
  EXPECT_EQ(win->lblServerID->text(), QStringLiteral("23"));
  // The next record by start date is the winter after.
  win->btnNext->click();
  ASSERT_NE(win->Shape(), nullptr);
  // The date tells that the button went to the next record in time, whatever order the records
  // have in the file.
  EXPECT_EQ(win->Shape()->GetFieldAsDateTime(QStringLiteral("StartDat")).date(), QDate(2021, 11, 1));
  // Stepping must move the program-wide selection too: both pointers have to be the same shape, or
  // the map and the window would show different records.
  EXPECT_EQ(zkDefs->ShapeSelected(), win->Shape());
  win->hide();
}

TEST_F(InfoClickTest, AMapServiceAnswersWithASubLayerSelectedAndIsAskedNothingWithItsOwnNode) {
  HttpFixture server;
  // The answer is built at each request, because it has to carry the server's own address. One
  // arg() call fills both places marked %1, so map pictures and information requests go to the
  // same route.
  server.Route("/wms", [&](const HttpFixture::Request &) {
    return HttpFixture::Response{200, "text/xml", QStringLiteral(R"(<?xml version="1.0"?>
<WMS_Capabilities version="1.3.0" xmlns="http://www.opengis.net/wms" xmlns:xlink="http://www.w3.org/1999/xlink">
 <Service><Name>WMS</Name><Title>Bete</Title></Service>
 <Capability><Request>
  <GetMap><Format>image/png</Format><DCPType><HTTP><Get><OnlineResource xlink:href="%1/map?"/></Get></HTTP></DCPType></GetMap>
  <GetFeatureInfo><Format>text/plain</Format><DCPType><HTTP><Get><OnlineResource xlink:href="%1/map?"/></Get></HTTP></DCPType></GetFeatureInfo>
 </Request>
 <Layer><Title>Rot</Title><CRS>EPSG:3006</CRS>
  <BoundingBox CRS="EPSG:3006" minx="6100000" miny="200000" maxx="7700000" maxy="1000000"/>
  <Layer queryable="1"><Name>renbete</Name><Title>Renbete</Title></Layer></Layer>
 </Capability>
</WMS_Capabilities>)")
                                                              .arg(server.BaseUrl())
                                                              .toUtf8()};
  });
  server.Route("/map", HttpFixture::Response{200, "text/plain", "Renbete: vinterbete\n"});
  auto wms = std::make_unique<TGIS_LayerWMS>();
  wms->SetName(QStringLiteral("Bete"));
  wms->SetPath(server.BaseUrl() + "/wms?SERVICE=WMS&CRS=EPSG:3006&FORMAT=image/png");
  wms->Open();
  TGIS_LayerWMS *raw = wms.get();
  map_->Add(std::move(wms));
  QTreeWidgetItem *node = frm_->Legend()->AddThemeSingle(raw, root());
  raw->SetActive(true);
  ASSERT_NE(node, nullptr);
  ASSERT_GE(node->childCount(), 1);
  QTreeWidget *tree = frm_->Legend()->Tree();
  ASSERT_NE(tree, nullptr);
  // Counts from the start of the test, so an unchanged 1 after the second click means that no new
  // question was sent.
  auto infoRequests = [&] {
    int n = 0;
    for (const HttpFixture::Request &r : server.Requests()) n += r.Url.query().contains("REQUEST=GetFeatureInfo");
    return n;
  };

  // In a QTreeWidget making an item current normally selects it too, so the sub-layer is both
  // current and selected when the click comes.
  tree->setCurrentItem(node->child(node->childCount() - 1));
  // WMS 1.3.0 gives EPSG:3006 with the northing first, so minx 6100000 is a northing. The click,
  // at easting 705000 and northing 7302500, is therefore inside the service's box.
  frm_->ShowObjectInfo({705000, 7302500});
  ASSERT_NE(info(), nullptr);
  EXPECT_EQ(info()->Feature(), 1);
  // The answer ends with a line break, which the page's text must not keep.
  EXPECT_EQ(info()->PageText(1), "Renbete: vinterbete");
  EXPECT_EQ(infoRequests(), 1);

  info()->hide();
  // Cleared first, so that the sub-layer cannot stay selected beside the service's node and be
  // asked again.
  tree->clearSelection();
  tree->setCurrentItem(node);
  frm_->ShowObjectInfo({705000, 7302500});
  EXPECT_EQ(infoRequests(), 1);  // the service's own node: its raster, not its features
}

TEST_F(InfoClickDemoTest, TheTreeKeepsTheHeightTheUserGaveItWhenTheSamebyIsAdded) {
  auto *spl = frm_->findChild<QSplitter *>(QStringLiteral("splLegend"));
  ASSERT_NE(spl, nullptr);
  QList<int> sizes = spl->sizes();
  ASSERT_EQ(sizes.size(), 2);
  const int total = sizes[0] + sizes[1];
  ASSERT_GT(total, 200);
  // The second part is found by subtraction, so an odd total loses no pixel: 601 gives 300 and
  // 301.
  spl->setSizes({total / 2, total - total / 2});
  QApplication::processEvents();
  // Read back rather than taken as half the total, since a splitter may adjust the sizes to what
  // its children allow.
  const int height = spl->sizes().value(0);
  frm_->Legend()->AddByn();
  // Layout changes are posted as events. Without handling them here the old height would be read
  // back, and the check would pass without proving anything; the same holds after the steps below.
  QApplication::processEvents();
  EXPECT_EQ(spl->sizes().value(0), height);
  for (TGIS_Layer *l : map_->Layers()) l->SetActive(true);
  frm_->Legend()->Refresh();
  QApplication::processEvents();
  EXPECT_EQ(spl->sizes().value(0), height);
  frm_->Legend()->Close();
  QApplication::processEvents();
  EXPECT_EQ(spl->sizes().value(0), height);
  // Filling the tree again after Close() checks that emptying it has not made it forget the
  // height.
  frm_->Legend()->AddByn();
  QApplication::processEvents();
  EXPECT_EQ(spl->sizes().value(0), height);
  frm_->resize(1100, 760);
  QApplication::processEvents();
  EXPECT_EQ(spl->sizes().value(0), height);
  frm_->Legend()->Tree()->hide();
  QApplication::processEvents();
  frm_->Legend()->Tree()->show();
  QApplication::processEvents();
  EXPECT_EQ(spl->sizes().value(0), height) << "hide/show";
}

// The plan comes unticked: a click on a grazing land finds nothing and says so, with the height
// after it, and in the status bar while the object pane is closed; once the land is ticked the
// click finds it.
TEST_F(InfoClickDemoTest, AClickOnTheUntickedPlanSaysThatNoTickedLayerHasAnObjectThere) {
  frm_->Legend()->AddByn();
  TGIS_LayerVector *land = nullptr;
  TGIS_Point at{};
  for (TGIS_Layer *l : map_->Layers()) {
    if (!TzkBetesLandsTyper::LayerIsBetesland(l)) continue;
    // The test rests on the plan arriving unticked; a land that was already ticked would be found
    // by the first click.
    ASSERT_FALSE(l->Active()) << l->Caption().toStdString();
    auto *lv = static_cast<TGIS_LayerVector *>(l);
    // The first land with its centroid inside is kept, but the loops run on, so that the other
    // grazing layers are also checked for being unticked.
    for (TGIS_Shape *shp : lv->Loop())
      if (!land && shp->ShapeType() == TGIS_ShapeType::Polygon && shp->Distance(shp->Centroid()) <= 0) {
        land = lv;
        at = shp->Centroid();
      }
  }
  ASSERT_NE(land, nullptr);
  const QString heights = files_.file(QStringLiteral("hojd.tif"));
  writeHeights(heights, {at.X - 500, at.Y - 500, at.X + 500, at.Y + 500}, 412.0f);
  mirvalo::test::ScopedSetting<QString> keepDTM([] { return zkDefs->DTM(); }, [](const QString &v) { zkDefs->SetDTM(v); });
  zkDefs->SetDTM(heights);
  DTMObjectFree();
  frm_->Legend()->Tree()->clearSelection();
  map_->SetZoom(1.0);
  auto *bar = frm_->findChild<QStatusBar *>(QStringLiteral("barStat"));
  ASSERT_NE(bar, nullptr);

  frm_->ShowObjectInfo(at);
  EXPECT_EQ(frm_->ShapeSelected(), nullptr);
  EXPECT_EQ(objSelected(), " Inget objekt här bland de ibockade temana. 412 m över havet");
  EXPECT_EQ(bar->currentMessage(), "");  // the object pane is open and says it

  frm_->SetMapGridVisible(false);
  frm_->ShowObjectInfo(at);
  // The status bar gets the sentence without the label's leading blank and without the height.
  EXPECT_EQ(bar->currentMessage(), "Inget objekt här bland de ibockade temana.");
  // Cleared, so that the empty message at the end tells that the last click posted none, not that
  // an old one had gone.
  bar->clearMessage();

  frm_->SetMapGridVisible(true);
  // Nothing but this tick and the reopened object pane differs from the click before, and the tree
  // still has no selection, so the tick is what makes the land found.
  land->SetActive(true);
  frm_->ShowObjectInfo(at);
  ASSERT_NE(frm_->ShapeSelected(), nullptr);
  EXPECT_EQ(objSelected(), " " + land->Caption() + " 412 m över havet");
  EXPECT_EQ(bar->currentMessage(), "");
  frm_->Legend()->BetesLandForm()->hide();
}
