// Drawing: images rendered off-screen are probed at map points whose colour follows from the
// geometry and the style.
#include "kit/GisCS.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/GisRenderer.h"
#include "kit/GisSymbols.h"
#include "kit/GisViewerBmp.h"
#include "TestSupport.h"

#include <QFile>
#include <QThread>
#include <QImageReader>
#include <random>
#include <gtest/gtest.h>

namespace {

TGIS_Shape *addRing(TGIS_Shape *s, double x0, double y0, double x1, double y1) {
  s->AddPart();
  for (auto p : {GisPoint(x0, y0), GisPoint(x0, y1), GisPoint(x1, y1), GisPoint(x1, y0)}) s->AddPoint(p);
  return s;
}

std::unique_ptr<TGIS_LayerVector> layerOf(const QString &name, TGIS_ShapeType type) {
  auto l = std::make_unique<TGIS_LayerVector>();
  l->SetName(name);
  l->Build({}, GisNoWorld(), type);
  return l;
}

TGIS_ParamsSectionVector fill(TGIS_Color c) {
  TGIS_ParamsSectionVector s;
  s.Area.Color = c;
  s.Area.OutlineWidth = 0;
  return s;
}

// Draws every shape of a layer with one style through the paint-shape hook.
void paintWith(TGIS_LayerVector &l, const TGIS_ParamsSectionVector &style) {
  l.PaintShapeEvent = [style](TGIS_Shape &shape) { GisDrawShape(shape, style); };
}

constexpr TGIS_Color kRed(0xFFFF0000u);
constexpr TGIS_Color kBlue(0xFF0000FFu);

// A bitmap viewer of 100 x 100 pixels over the map square (0,0)-(100,100): pixel = map unit.
struct Frame {
  TGIS_ViewerBmp bmp{QSize(100, 100)};
  QColor at(const TGIS_Point &p) const {
    const QPointF s((p.X - 0) * 1.0, (100 - p.Y) * 1.0);
    return bmp.Bitmap().pixelColor(int(s.x()), int(s.y()));
  }
  const QImage &draw() { return bmp.DrawExtent({0, 0, 100, 100}); }
};

} // namespace

TEST(Renderer, LayersDrawBottomFirstWithHolesOpacityAndSkippedShapes) {
  Frame f;
  auto low = layerOf("low", TGIS_ShapeType::Polygon);
  addRing(low->CreateShape(), 10, 10, 60, 60);
  // A ring inside a ring is a hole, read even-odd.
  TGIS_Shape *holed = addRing(low->CreateShape(), 70, 10, 95, 40);
  addRing(holed, 75, 15, 90, 35);
  addRing(low->CreateShape(), 70, 70, 90, 90)->SetHidden(true);
  addRing(low->CreateShape(), 10, 70, 30, 90)->Delete();
  paintWith(*low, fill(kRed));
  auto high = layerOf("high", TGIS_ShapeType::Polygon);
  addRing(high->CreateShape(), 40, 40, 80, 80);
  paintWith(*high, fill(kBlue));
  f.bmp.AddBorrowed(*low);
  f.bmp.AddBorrowed(*high);
  f.draw();

  EXPECT_EQ(f.at({20, 20}), QColor(Qt::red));
  EXPECT_EQ(f.at({50, 50}), QColor(Qt::blue));    // the upper layer covers the lower
  EXPECT_EQ(f.at({72, 12}), QColor(Qt::red));
  EXPECT_EQ(f.at({82, 25}), QColor(Qt::white));   // hole
  EXPECT_EQ(f.at({85, 85}), QColor(Qt::white));   // hidden, outside the upper square
  EXPECT_EQ(f.at({20, 80}), QColor(Qt::white));   // deleted
  EXPECT_EQ(f.at({5, 5}), QColor(Qt::white));

  // Opacity applies to the layer as a whole: half of blue over red and over white.
  high->SetTransparency(50);
  f.draw();
  const QColor over = f.at({50, 50});
  EXPECT_NEAR(over.red(), 128, 2);
  EXPECT_NEAR(over.blue(), 128, 2);
  EXPECT_EQ(over.green(), 0);
  const QColor alone = f.at({70, 70});
  EXPECT_NEAR(alone.red(), 128, 2);
  EXPECT_NEAR(alone.green(), 128, 2);
  EXPECT_EQ(alone.blue(), 255);

  // Hatched fill: horizontal lines over a transparent ground.
  high->SetTransparency(100);
  high->PaintShapeEvent = [](TGIS_Shape &shape) {
    TGIS_ParamsSectionVector st = fill(kBlue);
    st.Area.Pattern = TGIS_BrushStyle::Horizontal;
    GisDrawShape(shape, st);
  };
  f.draw();
  int blueRows = 0, redRows = 0;
  for (int y = 25; y < 35; ++y) {
    const QColor c = f.bmp.Bitmap().pixelColor(75, y);
    blueRows += c == QColor(Qt::blue);
    redRows += c == QColor(Qt::white);
  }
  EXPECT_GT(blueRows, 0);
  EXPECT_GT(redRows, 0);

  // An inactive layer is not drawn.
  high->SetActive(false);
  f.draw();
  EXPECT_EQ(f.at({50, 50}), QColor(Qt::red));
}

// The paint-layer hook draws the whole layer itself, in its own order, once per frame; without
// it the layer draws as before.
TEST(Renderer, APaintLayerHandlerDrawsTheLayerInItsOwnOrder) {
  Frame f;
  auto l = layerOf("steps", TGIS_ShapeType::Polygon);
  l->AddField("Rank", TGIS_FieldType::Number, 2);
  addRing(l->CreateShape(), 10, 10, 60, 60)->SetField("Rank", 2);
  addRing(l->CreateShape(), 40, 40, 90, 90)->SetField("Rank", 1);
  paintWith(*l, fill(kRed));
  f.bmp.AddBorrowed(*l);
  int calls = 0;
  l->PaintLayerEvent = [&calls](TGIS_LayerVector &layer) {
    ++calls;
    ASSERT_NE(GisCurrentDrawContext(), nullptr);
    // Rank 1 first, so the first shape of the layer (rank 2, blue) ends on top.
    for (TGIS_Shape *shp : layer.Loop(GisWholeWorld(), "[Rank]=1")) GisDrawShape(*shp, fill(kRed));
    for (TGIS_Shape *shp : layer.Loop(GisWholeWorld(), "[Rank]=2")) GisDrawShape(*shp, fill(kBlue));
  };
  f.draw();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(f.at({20, 20}), QColor(Qt::blue));
  EXPECT_EQ(f.at({50, 50}), QColor(Qt::blue));
  EXPECT_EQ(f.at({80, 80}), QColor(Qt::red));

  l->PaintLayerEvent = nullptr;
  paintWith(*l, fill(kRed));
  f.draw();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(f.at({50, 50}), QColor(Qt::red));
}

TEST(Renderer, LayersInAnotherSystemAreConvertedToTheViewers) {
  auto cs3006 = TGIS_CSFactory::ByEPSG(3006);
  auto cs4326 = TGIS_CSFactory::ByEPSG(4326);
  const TGIS_Point centre{700000, 7300000};
  const TGIS_Point geo = cs3006->ToCS(*cs4326, centre);

  auto l = layerOf("geo", TGIS_ShapeType::Polygon);
  l->SetCS(cs4326);
  addRing(l->CreateShape(), geo.X - 0.001, geo.Y - 0.0005, geo.X + 0.001, geo.Y + 0.0005);
  paintWith(*l, fill(kRed));

  TGIS_ViewerBmp bmp(QSize(200, 200));
  bmp.SetCS(cs3006);
  bmp.AddBorrowed(*l);
  // 1 pixel = 1 m around the centre; the square is about 90 x 110 m.
  bmp.DrawExtent({centre.X - 100, centre.Y - 100, centre.X + 100, centre.Y + 100});
  EXPECT_EQ(bmp.Bitmap().pixelColor(100, 100), QColor(Qt::red));
  EXPECT_EQ(bmp.Bitmap().pixelColor(100, 20), QColor(Qt::white));
  EXPECT_EQ(bmp.Bitmap().pixelColor(20, 100), QColor(Qt::white));
}

TEST(Renderer, SectionsDrawInOrderWithQueriesScaleRangesAndShapeParams) {
  Frame f;
  auto l = layerOf("roads", TGIS_ShapeType::Arc);
  l->AddField("Typ", TGIS_FieldType::Number, 5);
  for (int i = 0; i < 3; ++i) {
    TGIS_Shape *s = l->CreateShape();
    s->AddPart();
    s->AddPoint(GisPoint(10, 20 + 30 * i));
    s->AddPoint(GisPoint(90, 20 + 30 * i));
    s->SetField("Typ", i);
  }
  // Section 1: every road thin and red. Section 2, on top: [Typ] >= 1 wide and blue, its width
  // in ground metres from the field (Typ 1: 4 m = 4 px here). Section 3: out of scale.
  TGIS_ParamsList &list = *l->ParamsList();
  TGIS_ParamsSectionVector *p = list.ParamsVector();
  p->Line.Color = kRed;
  p->Line.Width = -2;
  list.Add();
  p = list.ParamsVector();
  p->Query = "[Typ] >= 1";
  p->Line.Color = kBlue;
  p->Line.SetWidthAsText("FIELD:Typ:4m");
  list.Add();
  p = list.ParamsVector();
  p->MinScale = 0.5;
  p->Line.Color = TGIS_Color(0xFF00FF00u);
  p->Line.Width = -20;
  f.bmp.AddBorrowed(*l);
  f.draw();
  EXPECT_EQ(f.at({50, 20.5}), QColor(Qt::red));     // Typ 0: only the first section
  EXPECT_EQ(f.at({50, 22.5}), QColor(Qt::white));
  EXPECT_EQ(f.at({50, 51.5}), QColor(Qt::blue));    // Typ 1: 4 px blue over red
  EXPECT_EQ(f.at({50, 53.5}), QColor(Qt::white));
  EXPECT_EQ(f.at({50, 83.5}), QColor(Qt::blue));    // Typ 2: 8 px
  EXPECT_EQ(f.at({50, 85.5}), QColor(Qt::white));

  // A shape's own parameters replace the sections, unless the layer ignores them.
  auto own = std::make_unique<TGIS_ParamsSectionVector>();
  own->Line.Color = TGIS_Color(0xFF00FF00u);
  own->Line.Width = -6;
  l->GetShape(1)->SetParams(std::move(own));
  f.draw();
  EXPECT_EQ(f.at({50, 22.5}), QColor(Qt::green));
  l->SetIgnoreShapeParams(true);
  f.draw();
  EXPECT_EQ(f.at({50, 22.5}), QColor(Qt::white));

  // Labels of a section, in the font colour.
  l->SetIgnoreShapeParams(false);
  list.SetSelected(0);
  list.ParamsVector()->Labels.Visible = true;
  list.ParamsVector()->Labels.Value = "{Typ}";
  list.ParamsVector()->Labels.FontColor = TGIS_Color(0xFF008000u);
  f.draw();
  int green = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      const QColor c = f.bmp.Bitmap().pixelColor(x, y);
      green += c.green() > 60 && c.red() < 60 && c.blue() < 60;
    }
  EXPECT_GT(green, 10);

  // A field value below zero is in points whatever the unit.
  TGIS_DrawContext ctx;
  ctx.DPI = 144;
  TGIS_Shape *typ1 = l->GetShape(2);
  typ1->SetField("Typ", -3);
  EXPECT_DOUBLE_EQ(GisSizePixels(TGIS_ParamSize::FromText("FIELD:Typ:4m"), ctx, typ1), 6);
  EXPECT_DOUBLE_EQ(GisSizePixels(TGIS_ParamSize(1440), ctx, nullptr), 144);  // twips
  EXPECT_DOUBLE_EQ(GisSizePixels(TGIS_ParamSize(-5), ctx, nullptr), 5);      // pixels
  EXPECT_DOUBLE_EQ(GisAngleRadians(TGIS_ParamSize(90), nullptr), M_PI / 2);

  TGIS_ParamsSectionVector ranged;
  ranged.MinScale = 1e-4;
  ranged.MaxScale = 1e-3;
  EXPECT_FALSE(ranged.InScale(5e-5));
  EXPECT_TRUE(ranged.InScale(1e-4));
  EXPECT_FALSE(ranged.InScale(2e-3));
}

TEST(Renderer, MarkersOfEveryStyleSymbolsAndSelection) {
  Frame f;
  auto l = layerOf("points", TGIS_ShapeType::Point);
  const TGIS_MarkerStyle styles[] = {TGIS_MarkerStyle::Box,         TGIS_MarkerStyle::Circle,       TGIS_MarkerStyle::Cross,
                        TGIS_MarkerStyle::DiagCross,   TGIS_MarkerStyle::TriangleUp,   TGIS_MarkerStyle::TriangleDown,
                        TGIS_MarkerStyle::TriangleLeft, TGIS_MarkerStyle::TriangleRight};
  l->AddField("Stil", TGIS_FieldType::Number, 2);
  for (int i = 0; i < 8; ++i) {
    TGIS_Shape *s = l->CreateShape();
    s->AddPoint(GisPoint(10 + (i % 4) * 25, 70 - (i / 4) * 40));
    s->SetField("Stil", int(styles[i]));
  }
  l->PaintShapeEvent = [](TGIS_Shape &shape) {
    TGIS_ParamsSectionVector st;
    st.Marker.Style = TGIS_MarkerStyle(shape.GetFieldAsInteger("Stil"));
    st.Marker.Size = -14;
    st.Marker.Color = kRed;
    st.Marker.OutlineWidth = 0;
    GisDrawShape(shape, st);
  };
  f.bmp.AddBorrowed(*l);
  f.draw();
  for (int i = 0; i < 8; ++i) {
    const TGIS_Point c{10.0 + (i % 4) * 25, 70.0 - (i / 4) * 40};
    const QColor mid = f.at({c.X + 0.5, c.Y - 0.5});
    EXPECT_TRUE(mid.red() == 255 && mid.green() < 100) << "style " << i;
    EXPECT_EQ(f.at({c.X + 9, c.Y + 9}), QColor(Qt::white)) << "style " << i;
  }
  // The box fills its corners; the circle and the cross do not.
  EXPECT_EQ(f.at({10 + 6, 70 + 6}), QColor(Qt::red));
  EXPECT_EQ(f.at({35 + 6, 70 + 6}), QColor(Qt::white));
  EXPECT_EQ(f.at({60 + 5, 70 + 5}), QColor(Qt::white));
  // The triangle points up: its apex row is narrow, its base wide.
  EXPECT_EQ(f.at({10 + 5, 30 - 5}), QColor(Qt::red));
  EXPECT_EQ(f.at({10 + 5, 30 + 5}), QColor(Qt::white));

  // Selected shapes get the selection outline on top (navy at 40 % by default).
  TGIS_Shape *first = l->GetShape(1);
  first->SetSelected(true);
  f.draw();
  const QColor sel = f.at({10 + 9, 70});
  EXPECT_LT(sel.red(), 250);
  EXPECT_GT(sel.blue(), sel.red());
}

TEST(Symbols, GlyphsSvgAndTheMissingMark) {
  const TGIS_SymbolPtr glyph = TGIS_SymbolList::Prepare("DejaVu Sans:65");
  ASSERT_TRUE(glyph);
  EXPECT_TRUE(glyph->IsValid());
  EXPECT_EQ(TGIS_SymbolList::Prepare("dejavu sans:65"), glyph);  // one prepared symbol per name
  ASSERT_TRUE(TGIS_SymbolList::Prepare("Olvena ren symbols:37"));
  EXPECT_TRUE(TGIS_SymbolList::Prepare("Olvena ren symbols:37")->IsValid());   // our own glyph
  ASSERT_TRUE(TGIS_SymbolList::Prepare("Nofont:37"));
  EXPECT_FALSE(TGIS_SymbolList::Prepare("Nofont:37")->IsValid());               // font not installed
  ASSERT_TRUE(TGIS_SymbolList::Prepare("DejaVu Sans:x"));
  EXPECT_FALSE(TGIS_SymbolList::Prepare("DejaVu Sans:x")->IsValid());
  ASSERT_TRUE(TGIS_SymbolList::Prepare("LIBSVG:std:Arrow11"));
  EXPECT_FALSE(TGIS_SymbolList::Prepare("LIBSVG:std:Arrow11")->IsValid());
  EXPECT_EQ(TGIS_SymbolList::Prepare(""), nullptr);
  for (const QString &n : TGIS_SymbolList::LibraryNames()) {
    ASSERT_TRUE(TGIS_SymbolList::Prepare(n)) << n.toStdString();
    EXPECT_TRUE(TGIS_SymbolList::Prepare(n)->IsValid()) << n.toStdString();
  }

  // Drawn: the glyph in its colour, the missing mark in magenta.
  const QImage a = glyph->Preview(QSize(40, 40), Qt::red);
  int red = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) red += a.pixelColor(x, y) == QColor(Qt::red);
  EXPECT_GT(red, 50);
  ASSERT_TRUE(TGIS_SymbolList::Prepare("Nofont:1"));
  const QImage m = TGIS_SymbolList::Prepare("Nofont:1")->Preview(QSize(40, 40));
  EXPECT_EQ(m.pixelColor(2, 20).rgb(), QColor(255, 0, 255).rgb());
  ASSERT_TRUE(TGIS_SymbolList::Prepare("LIBSVG:std:NorthArrow01"));
  const QImage s = TGIS_SymbolList::Prepare("LIBSVG:std:NorthArrow01")->Preview(QSize(40, 40));
  int opaque = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) opaque += s.pixelColor(x, y).alpha() > 0;
  EXPECT_GT(opaque, 50);
}

TEST(Symbols, FacilityAreasDrawTheirFillSymbolNotTheMissingMark) {
  Frame f;
  auto l = layerOf("Anläggning", TGIS_ShapeType::Polygon);
  addRing(l->CreateShape(), 5, 5, 95, 95);
  TGIS_ParamsSectionVector s;
  s.Area.Color = kBlue;
  s.Area.Pattern = TGIS_BrushStyle::Clear;
  s.Area.OutlineWidth = 0;
  s.Area.Symbol = QStringLiteral("Olvena ren symbols:37");
  s.Area.SymbolSize = -16;
  s.Area.SymbolGap = 0;
  paintWith(*l, s);
  f.bmp.AddBorrowed(*l);
  const QImage &img = f.draw();
  int blue = 0, magenta = 0;
  for (int y = 10; y < 90; ++y)
    for (int x = 10; x < 90; ++x) {
      const QColor c = img.pixelColor(x, y);
      blue += c.blue() > 200 && c.red() < 60;
      magenta += c.red() > 200 && c.blue() > 200 && c.green() < 60;
    }
  EXPECT_GT(blue, 400);
  EXPECT_LT(blue, 80 * 80 - 400);   // a pattern of glyphs, not a filled area
  EXPECT_EQ(magenta, 0);
}

TEST(Renderer, LabelsFromTemplatesArePlacedByPositionAndAllocated) {
  auto l = layerOf("places", TGIS_ShapeType::Point);
  l->AddField("Namn", TGIS_FieldType::String, 20);
  l->AddField("StartDat", TGIS_FieldType::String, 10);
  l->AddField("SlutDat", TGIS_FieldType::String, 10);
  TGIS_Shape *a = l->CreateShape();
  a->AddPoint(GisPoint(30, 50));
  a->SetField("Namn", "Ájtte");
  a->SetField("StartDat", "2021-04-01");
  a->SetField("SlutDat", "2021-06-30");

  TGIS_ParamsLabels lab;
  lab.Visible = true;
  lab.Value = "{STARTDAT}<br>{slutdat}";
  EXPECT_EQ(GisLabelText(lab, *a), QStringLiteral("2021-04-01\n2021-06-30"));
  lab.Value = "{Namn} ({Okänd})";
  EXPECT_EQ(GisLabelText(lab, *a), QStringLiteral("Ájtte ()"));
  lab.Value.clear();
  lab.Field = "namn";
  EXPECT_EQ(GisLabelText(lab, *a), QStringLiteral("Ájtte"));

  // Box placement around the label point.
  const QSizeF sz(20, 10);
  EXPECT_EQ(GisLabelRect({50, 50}, sz, TGIS_LabelPosition::MiddleRight, 3), QRectF(53, 45, 20, 10));
  EXPECT_EQ(GisLabelRect({50, 50}, sz, TGIS_LabelPosition::MiddleCenter, 3), QRectF(40, 45, 20, 10));
  EXPECT_EQ(GisLabelRect({50, 50}, sz, TGIS_LabelPosition::UpLeft, 3), QRectF(27, 37, 20, 10));
  EXPECT_EQ(GisLabelRect({50, 50}, sz, TGIS_LabelPosition::DownCenter, 3), QRectF(40, 53, 20, 10));
  EXPECT_EQ(GisLabelRect({50, 50}, sz, TGIS_LabelPosition::UpCenter, 3), QRectF(40, 37, 20, 10));
  EXPECT_EQ(GisLabelRect({50, 50}, sz, TGIS_LabelPosition::UpRight, 3), QRectF(53, 37, 20, 10));
  EXPECT_EQ(GisLabelRect({50, 50}, sz, TGIS_LabelPosition::MiddleLeft, 3), QRectF(27, 45, 20, 10));
  EXPECT_EQ(GisLabelRect({50, 50}, sz, TGIS_LabelPosition::DownLeft, 3), QRectF(27, 53, 20, 10));
  EXPECT_EQ(GisLabelRect({50, 50}, sz, TGIS_LabelPosition::DownRight, 3), QRectF(53, 53, 20, 10));

  // Drawn right of the point; the label-position hook sees the box and may move it.
  TGIS_ParamsSectionVector st;
  st.Marker.Size = 0;
  st.Labels.Visible = true;
  st.Labels.Field = "Namn";
  st.Labels.FontSize = 12;
  st.Labels.Position = TGIS_LabelPosition::MiddleRight;
  paintWith(*l, st);
  QRect seen;
  l->LabelPosEvent = [&](TGIS_Shape &, const QRect &r, QPoint &, QPainter &) { seen = r; };
  TGIS_ViewerBmp bmp(QSize(100, 100));
  bmp.AddBorrowed(*l);
  const QImage &img = bmp.DrawExtent({0, 0, 100, 100});
  auto inkIn = [&](const QRect &r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) n += img.pixelColor(x, y).lightness() < 128;
    return n;
  };
  EXPECT_GT(inkIn(QRect(31, 40, 60, 20)), 10);
  EXPECT_EQ(inkIn(QRect(0, 0, 29, 100)), 0);
  EXPECT_GE(seen.left(), 30);
  EXPECT_NEAR(seen.center().y(), 50, 2);

  l->LabelPosEvent = [](TGIS_Shape &, const QRect &, QPoint &topLeft, QPainter &) { topLeft = QPoint(2, 80); };
  bmp.DrawExtent({0, 0, 100, 100});
  EXPECT_GT(inkIn(QRect(2, 80, 60, 19)), 10);
  EXPECT_EQ(inkIn(QRect(31, 40, 60, 20)), 0);

  // The allocator drops a label that would overlap one placed before; duplicates are dropped
  // unless asked for.
  TGIS_LabelAllocator alloc;
  TGIS_ParamsLabels on;
  on.Allocator = true;
  EXPECT_TRUE(alloc.Add(l.get(), QRectF(0, 0, 10, 10), "a", QFont(), on));
  EXPECT_FALSE(alloc.Add(l.get(), QRectF(5, 5, 10, 10), "b", QFont(), on));
  EXPECT_FALSE(alloc.Add(l.get(), QRectF(50, 50, 10, 10), "a", QFont(), on));
  TGIS_ParamsLabels off;
  off.Allocator = false;
  off.Duplicates = true;
  EXPECT_TRUE(alloc.Add(&off, QRectF(50, 50, 10, 10), "a", QFont(), off));
  EXPECT_EQ(alloc.Items().size(), 2u);
}

TEST(Renderer, FramesRunInSlicesAndSurviveEditsBetweenThem) {
  auto l = layerOf("many", TGIS_ShapeType::Polygon);
  for (int i = 0; i < 1000; ++i) addRing(l->CreateShape(), i % 100, i / 10, i % 100 + 0.9, i / 10 + 0.9);
  paintWith(*l, fill(kRed));
  QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);
  TGIS_Renderer r;
  TGIS_Renderer::Frame frame;
  frame.Image = &img;
  frame.Extent = {0, 0, 100, 100};
  r.Begin(frame, {l.get()});
  EXPECT_FALSE(r.Step(QDeadlineTimer(0)));  // an expired deadline still draws a little
  EXPECT_TRUE(r.Busy());
  for (int uid = 500; uid <= 1000; ++uid) l->Delete(uid);
  l->RevertShapes();
  l->SaveAll();
  r.Run();
  EXPECT_FALSE(r.Busy());

  // A query that does not parse is reported and the frame goes on.
  auto bad = layerOf("bad", TGIS_ShapeType::Polygon);
  QStringList errors;
  r.OnPaintException = [&](TGIS_Layer &layer, const QString &m) { errors << layer.Name() + ": " + m; };
  struct Bad : TGIS_LayerDrawJob {
    bool Step(TGIS_DrawContext &, const QDeadlineTimer &) override { throw Exception("broken"); }
  };
  GisRegisterLayerDrawer([](const TGIS_Layer &x) { return x.Name() == "bad"; },
                         [](TGIS_Layer &, TGIS_DrawContext &) { return std::make_unique<Bad>(); });
  r.Begin(frame, {bad.get(), l.get()});
  r.Run();
  EXPECT_EQ(errors, QStringList{"bad: broken"});
}

// Small layers drawn on workers, several to a task, give the frame drawn on one thread: the
// layers' order, a layer not opaque, one drawn through its paint hook between them, labels, a
// query that does not parse and an inactive layer. The squares are opaque and lie on whole
// pixels: what an image of several layers takes in part (edges, the selection look) blends onto
// the frame with rounding of its own.
TEST(Renderer, SmallLayersOnWorkersDrawAsOnOneThread) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> at(0, 190), side(2, 14);
  std::vector<std::unique_ptr<TGIS_LayerVector>> layers;
  TGIS_ViewerBmp bmp(QSize(200, 200));
  for (int l = 0; l < 12; ++l) {
    auto layer = layerOf(QStringLiteral("l%1").arg(l), TGIS_ShapeType::Polygon);
    layer->AddField("Namn", TGIS_FieldType::String, 8);
    TGIS_ParamsSectionVector &p = *layer->Params();
    p.Area.Color = TGIS_Color(0xFF000000u | uint32_t(rng() & 0xFFFFFF));
    p.Area.OutlineWidth = 0;
    p.Labels.Visible = l % 4 == 1;
    p.Labels.Field = "Namn";
    for (int i = 0; i < 150; ++i) {
      const int x = at(rng), y = at(rng), s = side(rng);
      TGIS_Shape *shape = addRing(layer->CreateShape(), x, y, x + s, y + s);
      shape->SetField("Namn", QStringLiteral("%1.%2").arg(l).arg(i));
    }
    if (l == 3) layer->SetTransparency(60);
    if (l == 5) paintWith(*layer, fill(kBlue));
    if (l == 8) p.Query = "Namn ==== 'x";
    if (l == 10) layer->SetActive(false);
    bmp.AddBorrowed(*layer);
    layers.push_back(std::move(layer));
  }
  auto draw = [&](int threads, QStringList &errors) {
    QImage img(QSize(200, 200), QImage::Format_ARGB32_Premultiplied);
    TGIS_Renderer r;
    r.OnPaintException = [&](TGIS_Layer &layer, const QString &) { errors << layer.Name(); };
    TGIS_Renderer::Frame f = bmp.MakeFrame(&img, {0, 0, 200, 200}, 96);
    f.Threads = threads;
    r.Begin(f, bmp.Layers());
    r.Run();
    return img;
  };
  QStringList oneErrors, workerErrors;
  const QImage one = draw(1, oneErrors);
  EXPECT_EQ(oneErrors, QStringList{"l8"});
  QImage blank(one.size(), one.format());
  blank.fill(Qt::white);
  EXPECT_FALSE(one == blank);
  for (int threads : {2, 4}) {
    SCOPED_TRACE(threads);
    workerErrors.clear();
    const QImage w = draw(threads, workerErrors);
    EXPECT_TRUE(w == one);
    EXPECT_EQ(workerErrors, oneErrors);
  }
}

TEST(ImageExport, SavesWithWorldFileAndPrj) {
  mirvalo::test::TempDir dir;
  auto l = layerOf("sq", TGIS_ShapeType::Polygon);
  addRing(l->CreateShape(), 0, 0, 50, 25);
  paintWith(*l, fill(kRed));
  TGIS_ViewerBmp viewer(QSize(10, 10));
  viewer.SetCSByEPSG(3006);
  viewer.AddBorrowed(*l);
  TGIS_Extent drawn;
  const QImage img = GisRenderToImage(viewer, {0, 0, 100, 50}, {200, 200}, 96, &drawn);
  EXPECT_EQ(drawn, GisExtent(0, 0, 100, 100));
  EXPECT_EQ(img.size(), QSize(200, 200));
  // (25, 12.5) is inside the square; pixel = 0.5 map units.
  EXPECT_EQ(img.pixelColor(50, 175), QColor(Qt::red));
  EXPECT_EQ(img.pixelColor(150, 175), QColor(Qt::white));

  for (const char *name : {"out/map.png", "out/map.jpg"}) {
    const QString path = dir.path() + "/" + name;
    GisSaveImageWithWorldFile(img, path, drawn, viewer.CS().get(), 100);
    QFile w(GisWorldFilePath(path));
    ASSERT_TRUE(w.open(QIODevice::ReadOnly)) << name;
    const QStringList lines = QString::fromLatin1(w.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6);
    EXPECT_DOUBLE_EQ(lines[0].toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(lines[3].toDouble(), -0.5);
    EXPECT_DOUBLE_EQ(lines[4].toDouble(), 0.25);
    EXPECT_DOUBLE_EQ(lines[5].toDouble(), 99.75);
    EXPECT_TRUE(QFile::exists(dir.path() + "/out/map.prj"));
    QImageReader reader(path);
    EXPECT_EQ(reader.size(), QSize(200, 200));
  }
  EXPECT_TRUE(GisWorldFilePath("/a/b.png").endsWith("b.pgw"));
  EXPECT_TRUE(GisWorldFilePath("/a/b.jpg").endsWith("b.jgw"));
  EXPECT_THROW(GisSaveImageWithWorldFile(img, dir.path() + "/x.xyz", drawn, nullptr), EGIS_ViewerException);
}

// The before-paint hook runs on the calling thread ahead of any drawing, so a section it lays
// down is what the workers draw with; a layer the frame does not draw is not asked.
TEST(Renderer, TheBeforePaintHookMayLayDownTheSectionsTheFrameDrawsWith) {
  auto l = layerOf("late", TGIS_ShapeType::Polygon);
  addRing(l->CreateShape(), 10, 10, 90, 90);
  auto off = layerOf("off", TGIS_ShapeType::Polygon);
  off->SetActive(false);
  int calls = 0, offCalls = 0;
  const Qt::HANDLE caller = QThread::currentThreadId();
  l->OnBeforePaint = [&](TGIS_Layer &layer) {
    ++calls;
    EXPECT_EQ(QThread::currentThreadId(), caller);
    static_cast<TGIS_ParamsSectionVector *>(layer.Params())->Area.Color = kRed;
  };
  off->OnBeforePaint = [&](TGIS_Layer &) { ++offCalls; };
  QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);
  TGIS_Renderer r;
  TGIS_Renderer::Frame frame;
  frame.Image = &img;
  frame.Extent = {0, 0, 100, 100};
  frame.Threads = 4;
  r.Begin(frame, {l.get(), off.get()});
  r.Run();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(offCalls, 0);
  EXPECT_EQ(img.pixelColor(50, 50), QColor(kRed.R(), kRed.G(), kRed.B()));
}
