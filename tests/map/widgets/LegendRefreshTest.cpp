// Refresh of the table of contents: drawing order with backgrounds and the property overlay, the
// zoom to the current sameby's border, the extent commands and the map attribution.
#include "core/widgets/zkDefsWindows.h"
#include "core/zkDefs.h"
#include "plan/zkRBPDefs.h"
#include "kit/GisCS.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/GisLayerVector.h"
#include "kit/formats/GisLayerWebTiles.h"
#include "kit/formats/GisLayerWMS.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "map/widgets/zkLegend.h"
#include "MapTestSupport.h"
#include "plan/zkSameByar.h"
#include "platform/Registry.h"
#include "TestSupport.h"

#include <QImage>
#include <QPainter>
#include <QRadioButton>

#include <gtest/gtest.h>


namespace {

// Names the program and its main form with fixed strings and passes null to the base class, so the
// tests need no running application.
class RefreshDefs : public TzkRBPDefs {
public:
  RefreshDefs() : TzkRBPDefs(nullptr) {}
  QString ExeFileName() const override { return QStringLiteral("Test.exe"); }
  QString MyMainFormName() const override { return QStringLiteral("TfrmTest"); }
};

// A memory layer in SWEREF 99 TM with one square shape per rectangle, field "Namn" = a, b, ...
std::unique_ptr<TGIS_LayerVector> squares(const QString &caption, TGIS_ShapeType type,
                                          std::initializer_list<TGIS_Extent> boxes = {}) {
  auto l = std::make_unique<TGIS_LayerVector>();
  l->Build(QString(), GisNoWorld(), type == TGIS_ShapeType::Unknown ? TGIS_ShapeType::Polygon : type);
  l->SetDefaultShapeType(type);
  l->AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 10);
  l->SetCSByEPSG(3006);
  l->SetCaption(caption);
  char name = 'a';
  for (const TGIS_Extent &b : boxes) {
    // Every shape is a polygon, even in a layer built as Arc or Point. The type argument therefore
    // acts on the layer only, which is enough for the tests that sort layers by type or look for a
    // border layer.
    TGIS_Shape *s = l->CreateShape(TGIS_ShapeType::Polygon);
    s->AddPart();
    for (TGIS_Point p : {TGIS_Point{b.XMin, b.YMin}, TGIS_Point{b.XMin, b.YMax}, TGIS_Point{b.XMax, b.YMax},
                         TGIS_Point{b.XMax, b.YMin}, TGIS_Point{b.XMin, b.YMin}})
      s->AddPoint(p);
    // The name follows the order of the rectangles: with three of them the shapes are called a, b
    // and c, and the queries below pick shapes by these letters. An empty list gives a layer
    // without shapes.
    s->SetField(QStringLiteral("Namn"), QString(QChar(name++)));
  }
  return l;
}

class LegendRefreshTest : public ::testing::Test {
protected:
  // The registry value is written before the definitions object is created, so that object cannot
  // start out with a data root left by an earlier run. The viewer and the legend are then
  // registered with it before the tree gets its initial content.
  void SetUp() override {
    TRegistry reg(TRegistryHive::CurrentUser);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Mirvalo"), true));
    reg.WriteString(QStringLiteral("DataRoot"), dataRoot_.path());
    defs_ = std::make_unique<RefreshDefs>();
    window_.resize(700, 500);
    viewer_ = new TGIS_ViewerWnd(&window_);
    viewer_->setGeometry(200, 0, 500, 500);
    defs_->SetViewer(viewer_, viewer_);
    legend_ = new TzkLegend(&window_, defs_.get());
    defs_->SetLegendObject(legend_);
    zkDefsWindows(defs_.get()).TreeSetInitial();
  }
  void TearDown() override {
    // The legend was given a pointer to the definitions object, so it is deleted while that object
    // still exists. The viewer is a child of window_ and goes with it later, which is why the
    // definitions object's pointers are cleared here.
    delete legend_;
    defs_->SetViewer(nullptr, nullptr);
    defs_->SetLegendObject(nullptr);
    defs_.reset();
  }
  // The definitions object's list of samebyar.
  void useSameByar(std::unique_ptr<TzkSameByar> byar) { defs_->SetSameByar(std::move(byar)); }
  QTreeWidgetItem *root() const { return legend_->FirstNode(); }
  // Takes over the layer and returns its new node, placed under the root when no parent is given.
  // The caption argument replaces any caption the layer already had.
  QTreeWidgetItem *add(std::unique_ptr<TGIS_Layer> l, const QString &caption, QTreeWidgetItem *parent = nullptr) {
    l->SetCaption(caption);
    return legend_->AddThemeSingle(std::move(l), parent ? parent : root());
  }
  // A layer straight into the viewer, as backgrounds and the overlay come.
  TGIS_Layer *addToViewer(std::unique_ptr<TGIS_Layer> l, const QString &name) {
    // The name is what viewer_->Delete finds the layer by, and the caption is what captions()
    // reports, so both get the same text.
    l->SetName(name);
    l->SetCaption(name);
    l->SetActive(false);
    return viewer_->Add(std::move(l));
  }
  QStringList captions() const {
    QStringList out;
    for (TGIS_Layer *l : viewer_->Layers()) out << l->Caption();
    return out;
  }

  // Members are destroyed in reverse order, so the temporary directory, declared first, outlasts
  // everything that may use files in it.
  mirvalo::test::TempDir dataRoot_;
  mirvalo::test::MapHooks hooks_;
  std::unique_ptr<RefreshDefs> defs_;
  QWidget window_;
  TGIS_ViewerWnd *viewer_ = nullptr;
  TzkLegend *legend_ = nullptr;
};

// Compares each side on its own without stopping at the first difference, so a failure shows all
// the sides that are off.
void expectExtent(const TGIS_Extent &got, const TGIS_Extent &want) {
  EXPECT_DOUBLE_EQ(got.XMin, want.XMin);
  EXPECT_DOUBLE_EQ(got.YMin, want.YMin);
  EXPECT_DOUBLE_EQ(got.XMax, want.XMax);
  EXPECT_DOUBLE_EQ(got.YMax, want.YMax);
}

}  // namespace

TEST_F(LegendRefreshTest, BackgroundsLieAtTheBottomAndTheOverlayBetweenLinesAndPoints) {
  TGIS_Layer *background = addToViewer(std::make_unique<TGIS_LayerPixel>(), "bakgrund");
  auto entry = std::make_unique<TzkLayerBackground>(legend_, lbtOpenStreetMap);
  entry->SetLayer(background);
  legend_->LayerBackgrounds().Add(std::move(entry));
  legend_->SetLayerWMSVidezizozaFastLM(addToViewer(std::make_unique<TGIS_LayerWMS>(), "fastighet"));
  addToViewer(std::make_unique<TGIS_LayerVector>(), "lös");  // no node holds it

  add(squares("punkt", TGIS_ShapeType::Point), "punkt");
  add(squares("yta övre", TGIS_ShapeType::Polygon), "yta övre");
  add(std::make_unique<TGIS_LayerWMS>(), "wms");
  add(squares("multipunkt", TGIS_ShapeType::MultiPoint), "multipunkt");
  add(squares("linje", TGIS_ShapeType::Arc), "linje");
  add(std::make_unique<TGIS_LayerPixel>(), "raster");
  add(squares("yta undre", TGIS_ShapeType::Polygon), "yta undre");
  add(std::make_unique<TGIS_LayerWebTiles>(), "brickor");
  legend_->Refresh();
  // The list runs from the bottom of the map to the top. Within a kind, the theme added later lies
  // lower: "yta undre" comes before "yta övre", and wms, raster and brickor come out reversed. The
  // multipoint layer is not placed with the points but ends up after the layer that has no node.
  EXPECT_EQ(captions(), QStringList({"bakgrund", "brickor", "raster", "wms", "yta undre", "yta övre", "linje",
                                     "fastighet", "punkt", "lös", "multipunkt"}));

  // The overlay switched off and a point layer drawn outside the cached frame.
  viewer_->Delete("fastighet");
  // The viewer owned the overlay and has just deleted it, so the legend's pointer must be cleared
  // before the next refresh uses it.
  legend_->SetLayerWMSVidezizozaFastLM(nullptr);
  ASSERT_NE(root(), nullptr);
  ASSERT_NE(TzkLegend::NodeLayer(root()->child(0)), nullptr);
  // The first child is "punkt". Without cached painting it moves from below "lös" to the very top,
  // while the others keep their order.
  TzkLegend::NodeLayer(root()->child(0))->SetCachedPaint(false);
  legend_->Refresh();
  EXPECT_EQ(captions(), QStringList({"bakgrund", "brickor", "raster", "wms", "yta undre", "yta övre", "linje",
                                     "lös", "multipunkt", "punkt"}));
  // Closing forgets the background entries with the map and checks "none".
  QRadioButton none("Ingen", &window_), osm("Open Street Map", &window_);
  legend_->LayerBackgrounds().RadioButtonSet(lbtNone, &none);
  legend_->LayerBackgrounds().RadioButtonSet(lbtOpenStreetMap, &osm);
  // Starting with the other button checked means that Close has to change the choice for the
  // checks below to pass.
  osm.setChecked(true);
  legend_->Close();
  EXPECT_FALSE(legend_->LayerBackgrounds().AmIBackgroundLayer(background));
  EXPECT_EQ(legend_->LayerBackgrounds().Count(), 0);
  EXPECT_TRUE(none.isChecked());
  EXPECT_FALSE(osm.isChecked());
  // The buttons are local to this test while the legend lives until TearDown, so they are
  // unregistered before they go out of scope.
  legend_->LayerBackgrounds().RadioButtonSet(lbtNone, nullptr);
  legend_->LayerBackgrounds().RadioButtonSet(lbtOpenStreetMap, nullptr);
}

TEST_F(LegendRefreshTest, TheFirstLayerZoomsToTheCurrentSamebysBorderElseToEverything) {
  mirvalo::test::TempDir noSources;
  const QString folder = noSources.path();
  useSameByar(std::make_unique<TzkSameByar>(folder));
  TzkSameByar *byar = defs_->SameByar();
  ASSERT_NE(byar, nullptr);
  // Guards the use of index 1 below; the list has to hold at least two entries even though its
  // source folder is empty.
  ASSERT_GT(byar->Count(), 1);
  TzkSameBy *by = byar->ItemsGet(1);
  byar->SetCurrentBy(by);

  const TGIS_Extent all{400000, 7000000, 500000, 7100000};
  const TGIS_Extent border{420000, 7020000, 430000, 7030000};
  add(squares("mark", TGIS_ShapeType::Polygon, {all}), "mark");
  auto line = squares("gräns", TGIS_ShapeType::Arc, {border});
  // The name ties the line layer to the sameby through its id. With id 12 it reads "$SameBy=12
  // (Min by)", and the other layer below gets "$SameBy=127 (Annan)", which a plain comparison of
  // the leading text would confuse with it.
  line->SetName(QStringLiteral("$SameBy=%1 (Min by)").arg(by->IntId()));
  add(std::move(line), "gräns");
  // Another sameby whose id starts with the same digits lower in the tree (met first)
  // is not taken for the current one.
  auto other = squares("annan", TGIS_ShapeType::Arc, {TGIS_Extent{450000, 7050000, 460000, 7060000}});
  other->SetName(QStringLiteral("$SameBy=%1%2 (Annan)").arg(by->IntId()).arg(7));
  add(std::move(other), "annan");
  legend_->Refresh();
  ASSERT_TRUE(viewer_->CS());
  EXPECT_EQ(viewer_->CS()->EPSG(), defs_->RefSysEPSG());
  TGIS_Extent shown = viewer_->VisibleExtent();
  EXPECT_NEAR(shown.Center().X, 425000, 1e-6);
  EXPECT_NEAR(shown.Center().Y, 7025000, 1e-6);
  // The border is 10000 wide and high, with its centre at 425000, 7025000. The smaller side is
  // compared because the view may be longer in one direction to suit the shape of the window.
  EXPECT_NEAR(std::min(shown.Width(), shown.Height()), 10000, 1e-6);

  // A second layer keeps the map where it was.
  add(squares("mer", TGIS_ShapeType::Polygon, {TGIS_Extent{0, 0, 900000, 7900000}}), "mer");
  legend_->Refresh();
  // The added layer reaches from 0 to 900000, so any zoom to the full map would shift the view
  // clearly.
  expectExtent(viewer_->VisibleExtent(), shown);

  // Without a current sameby the first layer shows the whole map.
  legend_->Close();
  // The border layer is added again with the same id, so the missing current sameby is what makes
  // the result differ. The view now fits the large square, 400000 to 500000, whose centre is
  // 450000.
  byar->SetCurrentBy(nullptr);
  add(squares("mark", TGIS_ShapeType::Polygon, {all}), "mark");
  auto again = squares("gräns", TGIS_ShapeType::Arc, {border});
  again->SetName(QStringLiteral("$SameBy=%1 (Min by)").arg(by->IntId()));
  add(std::move(again), "gräns");
  legend_->Refresh();
  shown = viewer_->VisibleExtent();
  EXPECT_NEAR(shown.Center().X, 450000, 1e-6);
  EXPECT_NEAR(std::min(shown.Width(), shown.Height()), 100000, 1e-6);

}

TEST_F(LegendRefreshTest, LayerGroupAndSelectionExtentsFollowQueriesScopesAndHiddenShapes) {
  const TGIS_Extent a{400000, 7000000, 401000, 7001000};
  const TGIS_Extent b{410000, 7010000, 411000, 7011000};
  const TGIS_Extent c{420000, 7020000, 421000, 7021000};
  auto owned = squares("ytor", TGIS_ShapeType::Polygon, {a, b, c});
  // The pointer is kept because the layer itself is handed over to the tree below, while the test
  // goes on changing its query, scope and extent.
  TGIS_LayerVector *l = owned.get();
  QTreeWidgetItem *group = new QTreeWidgetItem(root(), QStringList{"grupp"});
  QTreeWidgetItem *empty = new QTreeWidgetItem(root(), QStringList{"tom"});
  new QTreeWidgetItem(empty, QStringList{"tom under"});
  add(std::move(owned), "ytor", group);
  legend_->Refresh();

  // One section without a query: the layer's own extent, even where it reaches beyond the shapes.
  l->SetExtent(TGIS_Extent{0, 0, 500000, 7500000});
  expectExtent(legend_->LayerExtent(l), TGIS_Extent{0, 0, 500000, 7500000});
  // A query: the shapes it selects, hidden ones left out.
  l->Params()->Query = QStringLiteral("Namn <> 'a'");
  expectExtent(legend_->LayerExtent(l), GisMaxExtent(b, c));
  // Shape ids count from 1, so 3 is c. The query has already removed a, which leaves b alone.
  l->GetShape(3)->SetHidden(true);
  expectExtent(legend_->LayerExtent(l), b);
  // A later section without a query takes every shape that is not hidden.
  l->ParamsList()->Add();
  // The new section brings a back although the first section's query still excludes it, so the
  // sections add up. Shape c stays hidden, and the union runs from 400000 to 411000 in X.
  expectExtent(legend_->LayerExtent(l), GisMaxExtent(a, b));
  // A scope limits every section.
  l->ParamsList()->Clear();
  // Clearing the sections also drops the query. The layer still has the wide extent set earlier,
  // but with a scope the shapes are measured instead, which gives a.
  l->SetScope(QStringLiteral("Namn = 'a'"));
  expectExtent(legend_->LayerExtent(l), a);
  expectExtent(legend_->GroupExtent(group), a);

  // Only an empty group selected: the map does not move.
  const TGIS_Extent before = viewer_->VisibleExtent();
  legend_->Tree()->clearSelection();
  empty->setSelected(true);
  legend_->SelectedThemesScaleClick();
  expectExtent(viewer_->VisibleExtent(), before);
  // The empty group remains selected and adds nothing to the extent, so the view centres on a:
  // (400000 + 401000) / 2 = 400500.
  group->setSelected(true);
  legend_->SelectedThemesScaleClick();
  EXPECT_NEAR(viewer_->VisibleExtent().Center().X, 400500, 1e-6);
  EXPECT_NEAR(viewer_->VisibleExtent().Center().Y, 7000500, 1e-6);

  // RefreshExtent zooms to the whole map only while the view has XMin or YMax exactly 0.
  l->SetScope(QString());
  viewer_->SetVisibleExtent(TGIS_Extent{1000, 1000, 2000, 2000});
  legend_->RefreshExtent();
  EXPECT_NEAR(viewer_->VisibleExtent().Center().X, 1500, 1e-6);
  const TGIS_Extent v = viewer_->VisibleExtent();
  // Centring at half the width puts the left edge at exactly 0: a view 1000 wide gets its centre
  // at 500. The assertion after it makes sure that rounding has not spoiled this, since the
  // condition needs an exact zero.
  viewer_->SetCenter(TGIS_Point{v.Width() / 2, 1500});
  ASSERT_EQ(viewer_->VisibleExtent().XMin, 0);
  legend_->RefreshExtent();
  // The whole map follows the extent set on the layer, 0 to 500000, and not the shapes, so the
  // centre is 250000.
  EXPECT_NEAR(viewer_->VisibleExtent().Center().X, 250000, 1e-6);
}

TEST_F(LegendRefreshTest, TheAttributionIsDrawnCentredAtTheBottomOnlyForALicensedLayerAndWhenSwitchedOn) {
  defs_->SetCopyRightMapsText(QStringLiteral("© Kartdata"));
  defs_->SetCopyRightMapsShow(true);
  auto blue = squares("blå", TGIS_ShapeType::Polygon, {TGIS_Extent{400000, 7000000, 401000, 7001000}});
  // The path is only a string on a memory layer, and no file is created. The layer "egen" is given
  // no path and serves as the unlicensed one.
  blue->SetPath(dataRoot_.path() + QStringLiteral("/kartdata/BLÅKARTAN/blå.shp"));
  QTreeWidgetItem *node = add(std::move(blue), "blå");
  add(squares("egen", TGIS_ShapeType::Polygon), "egen");

  ASSERT_NE(TzkLegend::NodeLayer(node), nullptr);
  TzkLegend::NodeLayer(node)->SetActive(true);
  const QColor grey(Qt::gray);
  QRect text;  // where the attribution goes, measured as it is drawn
  const auto paint = [&] {
    QImage img(400, 300, QImage::Format_ARGB32);
    img.fill(grey);
    QPainter p(&img);
    // Measured with the painter's own font on the same image, so the width agrees with what is
    // drawn. A text 80 wide and 15 high gives a rectangle starting at 160, 285. Each call to paint
    // sets text anew.
    const QFontMetrics fm(p.font(), &img);
    const int w = fm.horizontalAdvance(QStringLiteral("© Kartdata"));
    text = QRect((400 - w) / 2, 300 - fm.height(), w, fm.height());
    legend_->CopyRightShow(img.width(), img.height(), p);
    p.end();
    return img;
  };
  // Counts the pixels outside keep that are no longer grey. An empty rectangle contains no point,
  // so passing QRect() checks the whole image.
  const auto changedOutside = [&](const QImage &img, const QRect &keep) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += !keep.contains(x, y) && img.pixel(x, y) != grey.rgb();
    return n;
  };

  legend_->Refresh();
  ASSERT_TRUE(legend_->CopyRightLayerExists());
  const QImage img = paint();
  // With a text of almost no width the loops below would have nothing to count, and the comparison
  // would say little.
  ASSERT_GT(text.width(), 10);
  // One pixel of slack on each side allows for rounding and smoothed edges.
  EXPECT_EQ(changedOutside(img, text.adjusted(-1, -1, 1, 1)), 0);
  int white = 0, dark = 0;
  for (int y = text.top() + 1; y < text.bottom(); ++y)
    for (int x = text.left() + 1; x < text.right(); ++x) {
      white += img.pixel(x, y) == qRgb(255, 255, 255);
      // The grey fill has a value of about 160, so untouched pixels count as neither white nor
      // dark.
      dark += qGray(img.pixel(x, y)) < 100;
    }
  EXPECT_GT(white, text.width() * text.height() / 3);  // the white box
  EXPECT_GT(dark, 0);                                   // the text on it

  // An inactive licensed layer, or the switch off: nothing.
  TzkLegend::NodeLayer(node)->SetActive(false);
  legend_->Refresh();
  EXPECT_EQ(changedOutside(paint(), QRect()), 0);
  TzkLegend::NodeLayer(node)->SetActive(true);
  // The layer is active again here, so the switch alone is what keeps the attribution away. The
  // legend is refreshed after each change, before its answer is read.
  defs_->SetCopyRightMapsShow(false);
  legend_->Refresh();
  EXPECT_FALSE(legend_->CopyRightLayerExists());
  EXPECT_EQ(changedOutside(paint(), QRect()), 0);
}
