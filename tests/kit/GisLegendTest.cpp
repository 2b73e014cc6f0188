// The map's legend: its lines for a viewer, collapsing, sub-layers of a service, swatches drawn
// in the sections' colours where the layout puts them, and the control following its viewer.
#include "kit/formats/GisLayerPixel.h"
#include "kit/GisLayerVector.h"
#include "kit/formats/GisLayerWMS.h"
#include "kit/GisLegend.h"
#include "kit/GisParams.h"
#include "kit/GisViewerBmp.h"
#include "HttpFixture.h"
#include "KitLegendFixture.h"
#include "TestSupport.h"


#include <gtest/gtest.h>

using mirvalo::test::HttpFixture;
using mirvalo::test::WaitUntil;

namespace {

// Opaque colours, written as alpha, red, green, blue. With full alpha the drawn pixels can be
// compared with them exactly.
constexpr TGIS_Color kRed(0xFFFF0000u);
constexpr TGIS_Color kGreen(0xFF00A000u);
constexpr TGIS_Color kBlue(0xFF0000FFu);

// A section added to a layer (the first section is the layer's own).
TGIS_ParamsSectionVector &addSection(TGIS_LayerVector &l, const QString &legend) {
  // Add makes the new section the one that Params gives. The layer's own section must therefore be
  // set up before the first call here, or reached by index 0.
  l.ParamsList()->Add();
  TGIS_ParamsSectionVector &s = *l.Params();
  s.Legend = legend;
  return s;
}

// Bottom to top: grazing classes (polygons), a hidden helper, roads (lines), a raster, corrals.
struct Map {
  TGIS_ViewerBmp viewer{QSize(200, 200)};
  std::unique_ptr<TGIS_LayerVector> classes = vectorLayer("Snodjup", TGIS_ShapeType::Polygon);
  std::unique_ptr<TGIS_LayerVector> hidden = vectorLayer("Hjalp", TGIS_ShapeType::Polygon);
  std::unique_ptr<TGIS_LayerVector> roads = vectorLayer("Vagar", TGIS_ShapeType::Arc);
  std::unique_ptr<TGIS_LayerPixel> raster = std::make_unique<TGIS_LayerPixel>();
  std::unique_ptr<TGIS_LayerVector> corrals = vectorLayer("Rengarden", TGIS_ShapeType::Point);

  Map() {
    classes->SetCaption(QStringLiteral("Snödjup"));
    classes->Params()->Visible = false;           // the layer's own section is not drawn
    // Switched on although the section is not visible, so the tests can see that a legend entry
    // needs both.
    classes->Params()->Area.ShowLegend = true;
    TGIS_ParamsSectionVector &low = addSection(*classes, "0 - 4");
    low.Area.Color = kRed;
    low.Area.OutlineStyle = TGIS_PenStyle::Clear;
    low.Area.ShowLegend = true;
    TGIS_ParamsSectionVector &high = addSection(*classes, "> 10");
    high.Area.Color = kGreen;
    high.Area.ShowLegend = true;
    addSection(*classes, "inte i legenden");      // visible, but shows no legend entry

    hidden->Params()->Area.ShowLegend = true;
    // Outweighs the section's ShowLegend, which is on.
    hidden->SetHideFromLegend(true);

    roads->SetCaption(QStringLiteral("Vägar"));
    roads->Params()->Line.Color = kBlue;
    roads->Params()->Line.Width = -4;
    roads->Params()->Line.ShowLegend = true;   // no legend text: the layer's caption

    raster->SetName("Ortofoto");
    // An inactive layer is still listed in the legend.
    raster->SetActive(false);
    raster->ParamsList()->ItemsPixel(0)->Pixel.ShowLegend = true;

    // The size comes from a field: the swatch draws a middle size.
    corrals->Params()->Marker.Color = kGreen;
    corrals->Params()->Marker.Size = TGIS_ParamSize::FromText("FIELD:Storlek:1pt");
    corrals->Params()->Marker.ShowLegend = true;
    corrals->Params()->Legend = "Gärde";

    // The unique_ptr members keep ownership and the viewer borrows. The order added is bottom to
    // top, so the legend lists it the other way round.
    for (TGIS_Layer *l : std::initializer_list<TGIS_Layer *>{classes.get(), hidden.get(), roads.get(), raster.get(),
                                                            corrals.get()})
      viewer.AddBorrowed(*l);
  }
};

// The part of a legend item that can be written out in a table of expected lines. The layer
// pointer and HasEntries are left out and checked on their own.
struct Line {
  TGIS_LegendItemKind Kind;
  int Level;
  QString Caption;
  bool Swatch;
  bool operator==(const Line &) const = default;
};

std::vector<Line> linesOf(const std::vector<TGIS_LegendItem> &items) {
  std::vector<Line> out;
  for (const TGIS_LegendItem &i : items) out.push_back({i.Kind, i.Level, i.Caption, i.Swatch});
  return out;
}

// Lets a failed comparison print readable lines. It has to stand in the namespace of Line for the
// test library to find it.
std::ostream &operator<<(std::ostream &os, const Line &l) {
  return os << int(l.Kind) << "/" << l.Level << "/" << l.Caption.toStdString() << (l.Swatch ? "/swatch" : "");
}

constexpr auto L = TGIS_LegendItemKind::Layer;
constexpr auto S = TGIS_LegendItemKind::Section;
constexpr auto U = TGIS_LegendItemKind::SubLayer;

} // namespace

TEST(Legend, ListsLayersTopFirstWithTheirShownSections) {
  Map m;
  // Layers run from top to bottom, while the sections in a layer keep the order they were added.
  // The road's section has no legend text and shows the layer's caption, and the raster's entry
  // has no swatch. The helper layer and the section without ShowLegend are missing.
  const std::vector<Line> all{
      {L, 0, "Rengarden", false}, {S, 1, QStringLiteral("Gärde"), true},
      {L, 0, "Ortofoto", false},  {S, 1, "Ortofoto", false},
      {L, 0, QStringLiteral("Vägar"), false}, {S, 1, QStringLiteral("Vägar"), true},
      {L, 0, QStringLiteral("Snödjup"), false}, {S, 1, "0 - 4", true}, {S, 1, "> 10", true},
  };
  EXPECT_EQ(linesOf(GisLegendItems(m.viewer, {})), all);

  TGIS_LegendOptions layersOnly;
  layersOnly.Params = false;
  EXPECT_EQ(linesOf(GisLegendItems(m.viewer, layersOnly)),
            (std::vector<Line>{{L, 0, "Rengarden", false}, {L, 0, "Ortofoto", false},
                               {L, 0, QStringLiteral("Vägar"), false}, {L, 0, QStringLiteral("Snödjup"), false}}));

  // A collapsed layer keeps its caption line and still says it has entries.
  m.classes->SetCollapsed(true);
  const std::vector<TGIS_LegendItem> collapsed = GisLegendItems(m.viewer, {});
  // Collapsing takes away the two section lines of the bottom layer: nine lines become seven, and
  // its caption line is now the last.
  ASSERT_EQ(collapsed.size(), all.size() - 2);
  EXPECT_EQ(collapsed.back().Caption, QStringLiteral("Snödjup"));
  EXPECT_TRUE(collapsed.back().HasEntries);
  EXPECT_EQ(collapsed.back().Layer, m.classes.get());
}

TEST(Legend, ListsAndPrintsAChosenListOfLayersInItsOrder) {
  Map m;
  // A layer in no viewer stands first; the list's order is kept.
  const auto standIn = vectorLayer("Betesland", TGIS_ShapeType::Polygon);
  standIn->Params()->Visible = false;
  addSection(*standIn, "Vinterbete").Area.ShowLegend = true;
  // Naming the helper layer outright does not bring it back: SetHideFromLegend counts in a chosen
  // list too.
  EXPECT_EQ(linesOf(GisLegendItems({standIn.get(), m.roads.get(), m.hidden.get()}, {})),
            (std::vector<Line>{{L, 0, "Betesland", false}, {S, 1, "Vinterbete", true},
                               {L, 0, QStringLiteral("Vägar"), false}, {S, 1, QStringLiteral("Vägar"), true}}));

  TGIS_LegendPrint legend;
  legend.Layers = {m.roads.get()};
  QImage page(400, 300, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter painter(&page);
    legend.PrintTo(painter, QRectF(100, 100, 200, 100), 96);
  }
  // The road's blue swatch lies inside the legend's rectangle, nothing outside it.
  int inside = 0, outside = 0;
  // Counts pixels of pure blue, so text and blended edges do not matter. The rectangle covers x
  // from 100 to 299 and y from 100 to 199.
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      if (page.pixelColor(x, y) == QColor(Qt::blue)) ++(QRect(100, 100, 200, 100).contains(x, y) ? inside : outside);
  EXPECT_GT(inside, 0);
  EXPECT_EQ(outside, 0);
}

TEST(Legend, TellsWhetherALayerHasEntries) {
  Map m;
  struct Case {
    const char *what;
    std::function<void(Map &)> change;
    bool expected;
  } cases[] = {
      {"as built", [](Map &) {}, true},
      {"only the invisible section shows", [](Map &m) {
         // Starts at 1 to leave the layer's own section alone. That one still has ShowLegend on
         // but is not visible, so it gives no entry.
         for (int i = 1; i < m.classes->ParamsList()->Count(); ++i)
           m.classes->ParamsList()->ItemsVector(i)->Area.ShowLegend = false;
       }, false},
      {"a label entry alone", [](Map &m) {
         for (int i = 1; i < m.classes->ParamsList()->Count(); ++i)
           m.classes->ParamsList()->ItemsVector(i)->Area.ShowLegend = false;
         // Index 3 is the third section added, which is visible but has no area entry. An entry
         // for its labels is enough.
         m.classes->ParamsList()->ItemsVector(3)->Labels.ShowLegend = true;
       }, true},
  };
  for (const Case &c : cases) {
    // A new map for each case, so the change made by one does not reach the next.
    Map fresh;
    c.change(fresh);
    EXPECT_EQ(GisLayerHasLegendEntries(*fresh.classes), c.expected) << c.what;
  }
  // The raster is inactive, and its entry counts all the same.
  EXPECT_TRUE(GisLayerHasLegendEntries(*m.raster));
  m.raster->ParamsList()->ItemsPixel(0)->Pixel.ShowLegend = false;
  EXPECT_FALSE(GisLayerHasLegendEntries(*m.raster));
}

TEST(Legend, ListsTheSubLayersOfAServiceUnderIt) {
  HttpFixture server;
  server.Route("/wms", HttpFixture::Response{200, "text/xml", QByteArrayLiteral(R"(<?xml version="1.0"?>
<WMS_Capabilities version="1.3.0" xmlns="http://www.opengis.net/wms">
 <Service><Name>WMS</Name><Title>Tjänst</Title></Service>
 <Capability><Request><GetMap><Format>image/png</Format>
  <DCPType><HTTP><Get><OnlineResource xmlns:xlink="http://www.w3.org/1999/xlink" xlink:href="/map?"/></Get></HTTP></DCPType>
  </GetMap></Request>
  <Layer><Title>Rot</Title><CRS>EPSG:3006</CRS>
   <BoundingBox CRS="EPSG:3006" minx="6100000" miny="200000" maxx="7700000" maxy="1000000"/>
   <Layer><Name>renbete</Name><Title>Renbete</Title></Layer>
   <Layer><Name>leder</Name><Title>Leder</Title><Layer><Name>vinter</Name></Layer></Layer>
  </Layer>
 </Capability>
</WMS_Capabilities>)")});
  TGIS_LayerWMS wms;
  wms.SetName("Tjanst");
  wms.SetPath(server.BaseUrl() + "/wms?SERVICE=WMS");
  wms.Open();
  TGIS_ViewerBmp viewer(QSize(100, 100));
  viewer.AddBorrowed(wms);

  // Levels follow the nesting in the capabilities: the root is 1, its children 2 and the
  // grandchild 3. The innermost layer has no title, so its name is shown.
  EXPECT_EQ(linesOf(GisLegendItems(viewer, {})),
            (std::vector<Line>{{L, 0, "Tjanst", false}, {U, 1, "Rot", false}, {U, 2, "Renbete", false},
                               {U, 2, "Leder", false}, {U, 3, "vinter", false}}));
  TGIS_LegendOptions noSubs;
  noSubs.SubLayers = false;
  const auto items = GisLegendItems(viewer, noSubs);
  ASSERT_EQ(items.size(), 1u);
  // Without sub-layers nothing would appear under the service, so it must not claim to have
  // entries.
  EXPECT_FALSE(items[0].HasEntries);
  viewer.Close();
}

TEST(Legend, DrawsSwatchesInTheSectionsColoursWhereTheLayoutPutsThem) {
  Map m;
  const TGIS_LegendLayout layout(GisLegendItems(m.viewer, {}), QFont(), true);
  // The layout is measured at 96 dpi, so a page at 192 dpi needs its sizes and positions
  // multiplied by 2.
  const double dpi = 192, k = dpi / 96;
  // The 20 extra pixels leave a margin of 10 on each side, matching the offset used when drawing.
  QImage page((layout.Size() * k).toSize() + QSize(20, 20), QImage::Format_ARGB32);
  page.fill(Qt::white);
  {
    QPainter p(&page);
    layout.Draw(p, QRectF(QPointF(10, 10), layout.Size() * k), dpi);
  }
  // Searches the sections alone, because the layer's caption line can read the same, as it does
  // for the roads. An unknown caption gives an empty rectangle.
  const auto swatchOf = [&](const QString &caption) {
    for (const auto &r : layout.Rows())
      if (r.Item.Kind == S && r.Item.Caption == caption) return r.Swatch;
    return QRectF();
  };
  struct Case {
    QString caption;
    TGIS_Color colour;
  } cases[] = {{"0 - 4", kRed}, {"> 10", kGreen}, {QStringLiteral("Vägar"), kBlue}, {QStringLiteral("Gärde"), kGreen}};
  for (const Case &c : cases) {
    const QRectF s = swatchOf(c.caption);
    ASSERT_FALSE(s.isEmpty()) << c.caption.toStdString();
    // From layout to page: a centre at (8, 20) is drawn at (10 + 8 * 2, 10 + 20 * 2) = (26, 50).
    const QPoint centre = (QPointF(10, 10) + s.center() * k).toPoint();
    EXPECT_EQ(page.pixel(centre), QColor::fromRgba(c.colour.ARGB).rgb()) << c.caption.toStdString();
  }
  // The raster's entry is a plain line.
  for (const auto &r : layout.Rows()) {
    // Matches by layer, so this covers both the caption line and the section line of the raster.
    if (r.Item.Layer == m.raster.get()) {
      EXPECT_TRUE(r.Swatch.isEmpty());
    }
  }

  // A rectangle shorter than the legend cuts it at its bottom.
  const QRectF last = swatchOf("> 10");
  // Wipes the first drawing, which would otherwise still show the swatch that is to be cut away.
  page.fill(Qt::white);
  {
    QPainter p(&page);
    // The height ends at the top of the last swatch, so that swatch falls wholly outside the
    // rectangle.
    layout.Draw(p, QRectF(QPointF(10, 10), QSizeF(layout.Size().width() * k, last.top() * k)), dpi);
  }
  EXPECT_EQ(page.pixel((QPointF(10, 10) + last.center() * k).toPoint()), qRgb(255, 255, 255));
  // The upper swatch is still where the full drawing had it, so a short rectangle cuts the legend
  // and does not shrink it to fit.
  EXPECT_EQ(page.pixel((QPointF(10, 10) + swatchOf(QStringLiteral("Gärde")).center() * k).toPoint()),
            QColor::fromRgba(kGreen.ARGB).rgb());
}
