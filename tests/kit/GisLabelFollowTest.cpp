// Labels laid along lines (glyph layouts read back from the layout, collisions in the allocator,
// drawings probed in images) and SmartSize, which leaves out lines and areas too small on screen.
#include "kit/GisLabels.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/GisRenderer.h"
#include "kit/GisViewerBmp.h"

#include "TestSupport.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

#include <cmath>

namespace {

QFont font() {
  TGIS_ParamsLabels l;
  l.FontSize = 9;
  return GisLabelFont(l, 96);
}

double textWidth(const QString &text) { return QFontMetricsF(font()).horizontalAdvance(text); }

TGIS_LabelRun follow(const QPolygonF &line, const QString &text,
                     TGIS_LabelPosition pos = TGIS_LabelPosition::MiddleCenter, bool ring = false,
                     const QRectF &clip = QRectF()) {
  return GisLabelFollow(std::span<const QPolygonF>(&line, 1), ring, text, font(), pos, clip);
}

// A U of screen points (y down) from (x0, top) down, round the bottom and up again, or the same
// upside down (an arch); reversed runs it from the right.
QPolygonF uShape(double x0, double top, double r, bool arch, bool reversed) {
  QPolygonF u;
  const double cy = arch ? top : top + r;
  u.append(QPointF(x0, arch ? cy + r : top));
  for (int i = 0; i <= 36; ++i) {
    const double a = M_PI - M_PI * i / 36;
    u.append(QPointF(x0 + r + r * std::cos(a), cy + (arch ? -1 : 1) * r * std::sin(a)));
  }
  u.append(QPointF(x0 + 2 * r, arch ? cy + r : top));
  if (reversed) std::reverse(u.begin(), u.end());
  return u;
}

double distanceToLine(const QPointF &p, const QPolygonF &line) {
  double best = 1e300;
  for (qsizetype i = 0; i + 1 < line.size(); ++i) {
    const QPointF a = line[i], d = line[i + 1] - a;
    const double len2 = d.x() * d.x() + d.y() * d.y();
    const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / len2, 0.0, 1.0) : 0;
    const QPointF q = a + d * t;
    best = std::min(best, std::hypot(p.x() - q.x(), p.y() - q.y()));
  }
  return best;
}

QString glyphText(const TGIS_LabelRun &run) {
  QString s;
  for (const TGIS_LabelGlyph &g : run.Glyphs) s += g.Text;
  return s;
}

std::unique_ptr<TGIS_LayerVector> layerOf(const QString &name, TGIS_ShapeType type) {
  auto l = std::make_unique<TGIS_LayerVector>();
  l->SetName(name);
  l->Build({}, GisNoWorld(), type);
  l->AddField("L", TGIS_FieldType::String, 40);
  return l;
}

void addLine(TGIS_LayerVector &l, std::initializer_list<TGIS_Point> pts, const QString &label = {}) {
  TGIS_Shape *s = l.CreateShape();
  s->AddPart();
  for (const TGIS_Point &p : pts) s->AddPoint(p);
  s->SetField("L", label);
}

int darkPixels(const QImage &img, const QRect &r) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += qGray(img.pixel(x, y)) < 100;
  return n;
}

const QString kText = QStringLiteral("Flyttled över Ájtte-dalen");

} // namespace

TEST(LabelFollow, GlyphsRunAlongTheLineAndNeverReadUpsideDown) {
  const double w = textWidth(kText);
  const double r = w / 4.5;   // the U is a little longer than the text, so it bends under it
  struct Case {
    const char *name;
    QPolygonF line;
    bool bends;
  };
  const Case cases[] = {
      {"diagonal up to the right", QPolygonF{{10, 290}, {290, 10}}, false},
      {"diagonal down to the right", QPolygonF{{10, 10}, {290, 290}}, false},
      {"diagonal drawn up to the left", QPolygonF{{290, 290}, {10, 10}}, false},
      {"diagonal drawn down to the left", QPolygonF{{290, 10}, {10, 290}}, false},
      {"U from the left", uShape(20, 20, r, false, false), true},
      {"U from the right", uShape(20, 20, r, false, true), true},
      {"arch from the left", uShape(20, 20, r, true, false), true},
      {"arch from the right", uShape(20, 20, r, true, true), true},
  };
  QString letters = kText;
  letters.remove(QLatin1Char(' '));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const TGIS_LabelRun run = follow(c.line, kText);
    ASSERT_FALSE(run.IsEmpty());
    EXPECT_EQ(glyphText(run), letters);   // in reading order, blanks left out
    double lo = 180, hi = -180;
    for (const TGIS_LabelGlyph &g : run.Glyphs) {
      EXPECT_LE(std::abs(g.Angle), 90 + 1e-6) << g.Text.toStdString() << " upside down";
      EXPECT_LT(distanceToLine(g.At, c.line), 1.0) << g.Text.toStdString();
      lo = std::min(lo, g.Angle);
      hi = std::max(hi, g.Angle);
    }
    // It reads from left to right, and the glyphs turn with the line.
    EXPECT_LT(run.Glyphs.front().At.x(), run.Glyphs.back().At.x());
    if (c.bends) EXPECT_GT(hi - lo, 120);
    else EXPECT_NEAR(hi - lo, 0, 1e-6);
  }
}

TEST(LabelFollow, PlacedByPositionMovedOffSharpTurnsAndDroppedWhenItCannotFit) {
  const QString text = QStringLiteral("1234 m");
  const double w = textWidth(text);
  const QPolygonF line{{0, 50}, {300, 50}};
  auto left = [](const TGIS_LabelRun &r) {
    if (r.Glyphs.empty()) {
      ADD_FAILURE() << "no label";
      return 0.0;
    }
    return r.Glyphs.front().At.x() - r.Glyphs.front().Width / 2;
  };
  auto right = [](const TGIS_LabelRun &r) {
    if (r.Glyphs.empty()) {
      ADD_FAILURE() << "no label";
      return 0.0;
    }
    return r.Glyphs.back().At.x() + r.Glyphs.back().Width / 2;
  };

  // Along the line: right positions start near its start, left ones end near its end, centre
  // ones sit on its middle.
  EXPECT_NEAR(left(follow(line, text, TGIS_LabelPosition::MiddleRight)), 4, 0.5);
  EXPECT_NEAR(right(follow(line, text, TGIS_LabelPosition::MiddleLeft)), 296, 0.5);
  const TGIS_LabelRun mid = follow(line, text, TGIS_LabelPosition::MiddleCenter);
  EXPECT_NEAR((left(mid) + right(mid)) / 2, 150, 0.5);
  // Across it: above, centred on or below the line.
  for (const auto &[pos, above, below] : {std::tuple(TGIS_LabelPosition::UpCenter, true, false),
                                          std::tuple(TGIS_LabelPosition::MiddleCenter, true, true),
                                          std::tuple(TGIS_LabelPosition::DownCenter, false, true)}) {
    const QRectF box = follow(line, text, pos).BoundingRect();
    EXPECT_EQ(box.top() < 50, above) << int(pos);
    EXPECT_EQ(box.bottom() > 50, below) << int(pos);
  }

  // A right angle under the middle: the label moves onto the longer straight leg.
  const QPolygonF corner{{10, 200}, {10 + 1.5 * w, 200}, {10 + 1.5 * w, 200 - 0.6 * w}};
  const TGIS_LabelRun moved = follow(corner, text);
  ASSERT_FALSE(moved.IsEmpty());
  for (const TGIS_LabelGlyph &g : moved.Glyphs) EXPECT_NEAR(g.Angle, 0, 1e-6);

  // Dropped: too short, too bent everywhere, or too short where it is on screen.
  EXPECT_TRUE(follow(QPolygonF{{0, 50}, {w - 1, 50}}, text).IsEmpty());
  QPolygonF zigzag;
  for (int i = 0; i < 20; ++i) zigzag.append(QPointF(i * 20, i % 2 ? 20 : 0));
  EXPECT_TRUE(follow(zigzag, text).IsEmpty());
  const QPolygonF longLine{{-1000, 50}, {w / 2, 50}};
  EXPECT_TRUE(follow(longLine, text, TGIS_LabelPosition::MiddleCenter, false, QRectF(0, 0, 400, 300)).IsEmpty());
  // Where the line is on screen, only that part counts.
  const TGIS_LabelRun shown = follow(QPolygonF{{-1000, 50}, {200, 50}}, text, TGIS_LabelPosition::MiddleRight, false,
                                     QRectF(0, 0, 400, 300));
  ASSERT_FALSE(shown.IsEmpty());
  EXPECT_NEAR(left(shown), 4, 0.5);

  // A ring (the drag rectangle: left side up, top, right side down, bottom) puts the label on
  // the middle of its longest side, the top, reading from left to right.
  const QPolygonF rect{{50, 250}, {50, 50}, {350, 50}, {350, 250}, {50, 250}};
  const TGIS_LabelRun ring = follow(rect, text, TGIS_LabelPosition::MiddleCenter, true);
  ASSERT_FALSE(ring.IsEmpty());
  EXPECT_NEAR((left(ring) + right(ring)) / 2, 200, 0.5);
  for (const TGIS_LabelGlyph &g : ring.Glyphs) {
    EXPECT_NEAR(g.At.y(), 50, 1e-6);
    EXPECT_NEAR(g.Angle, 0, 1e-6);
  }
}

TEST(LabelFollow, CrossingLabelsCollideByTheirGlyphs) {
  const TGIS_LabelRun a = follow(QPolygonF{{0, 0}, {300, 300}}, kText);
  const TGIS_LabelRun b = follow(QPolygonF{{0, 300}, {300, 0}}, kText + "!");
  ASSERT_FALSE(a.IsEmpty());
  ASSERT_FALSE(b.IsEmpty());
  TGIS_ParamsLabels on;
  on.Allocator = true;
  TGIS_ParamsLabels off = on;
  off.Allocator = false;

  TGIS_LabelAllocator alloc;
  EXPECT_TRUE(alloc.Add(&on, a, kText, font(), on));
  EXPECT_FALSE(alloc.Add(&on, b, kText + "!", font(), on));
  // A box inside the diagonal label's bounding rectangle but clear of its glyphs is placed.
  const QRectF bounds = a.BoundingRect();
  EXPECT_TRUE(alloc.Add(&on, QRectF(bounds.right() - 20, bounds.top(), 15, 10), "x", font(), on));
  EXPECT_EQ(alloc.Items().size(), 2u);

  TGIS_LabelAllocator free;
  EXPECT_TRUE(free.Add(&off, a, kText, font(), off));
  EXPECT_TRUE(free.Add(&off, b, kText + "!", font(), off));

  // A layer drawn on its own collects both; the frame then keeps the first, glyphs and all.
  TGIS_LabelAllocator collected, frame;
  collected.SetCollecting(true);
  EXPECT_TRUE(collected.Add(&on, a, kText, font(), on));
  EXPECT_TRUE(collected.Add(&on, b, kText + "!", font(), on));
  frame.AddAll(collected);
  ASSERT_EQ(frame.Items().size(), 1u);
  EXPECT_EQ(frame.Items()[0].Run.Glyphs.size(), a.Glyphs.size());
}

// Two crossing lines in two layers, both labelled along their middles: the lower layer's label
// is drawn, the upper one's collides with it and is left out, whether the layers are drawn on
// worker threads or not.
TEST(LabelFollow, DrawnAlongLinesAndRingsOnEveryThreadAlike) {
  std::vector<std::unique_ptr<TGIS_LayerVector>> layers;
  for (int k = 0; k < 2; ++k) {
    auto l = layerOf(QStringLiteral("l%1").arg(k), TGIS_ShapeType::Arc);
    l->Params()->Line.Color = TGIS_Color(0xFFFFB0B0u);
    l->Params()->Labels.Visible = true;
    l->Params()->Labels.Field = "L";
    l->Params()->Labels.Alignment = TGIS_LabelAlignment::Follow;
    l->Params()->Labels.Position = TGIS_LabelPosition::MiddleCenter;
    if (k == 0) addLine(*l, {GisPoint(0, 300), GisPoint(300, 0)}, kText);
    else addLine(*l, {GisPoint(0, 0), GisPoint(300, 300)}, kText + "!");
    // Hidden shapes make the layer large enough to be drawn on a worker.
    for (int i = 0; i < 5000; ++i) {
      addLine(*l, {GisPoint(1, 1), GisPoint(2, 2)});
      l->GetShape(l->GetLastUid())->SetHidden(true);
    }
    layers.push_back(std::move(l));
  }
  TGIS_ViewerBmp viewer(QSize(300, 300));
  for (auto &l : layers) viewer.AddBorrowed(*l);
  QImage images[2];
  for (int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    QImage &img = images[threads - 1];
    img = QImage(QSize(300, 300), QImage::Format_ARGB32_Premultiplied);
    TGIS_Renderer r;
    TGIS_Renderer::Frame f = viewer.MakeFrame(&img, {0, 0, 300, 300}, 96);
    f.Threads = threads;
    r.Begin(f, viewer.Layers());
    r.Run();
    // Ink along the first line (top left to bottom right on screen), none along the second
    // away from their crossing.
    EXPECT_GT(darkPixels(img, QRect(110, 110, 30, 30)), 10);
    EXPECT_EQ(darkPixels(img, QRect(160, 110, 30, 30)) + darkPixels(img, QRect(110, 160, 30, 30)), 0);
  }
  EXPECT_TRUE(images[0] == images[1]);

  // A polygon's label runs along its outline, not in a box over its middle.
  auto area = layerOf("area", TGIS_ShapeType::Polygon);
  area->Params()->Area.Pattern = TGIS_BrushStyle::Clear;
  area->Params()->Area.OutlineColor = TGIS_Color(0xFFFFB0B0u);
  area->Params()->Labels = layers[0]->Params()->Labels;
  addLine(*area, {GisPoint(50, 100), GisPoint(50, 200), GisPoint(250, 200), GisPoint(250, 100), GisPoint(50, 100)},
          QStringLiteral("100 * 200 m"));
  TGIS_ViewerBmp one(QSize(300, 300));
  one.AddBorrowed(*area);
  const QImage &img = one.DrawExtent({0, 0, 300, 300});
  EXPECT_GT(darkPixels(img, QRect(100, 90, 100, 20)), 10);   // on the top side, its longest
  EXPECT_EQ(darkPixels(img, QRect(60, 115, 180, 75)), 0);
}

// SmartSize leaves out lines and areas whose extent on screen is smaller than it, labels and
// all; markers are drawn whatever it says, and a size from a field is the shape's.
TEST(SmartSize, SmallLinesAndAreasAreLeftOut) {
  struct Case {
    const char *name;
    TGIS_ShapeType type;
    double size;            // extent in pixels (one map unit is a pixel, a metre too)
    const char *smart;      // SmartSize as text
    double field;           // the shape's "Min"
    bool drawn;
  };
  const Case cases[] = {
      {"line, off", TGIS_ShapeType::Arc, 10, "0", 0, true},
      {"line, smaller", TGIS_ShapeType::Arc, 10, "16", 0, false},
      {"line, larger", TGIS_ShapeType::Arc, 20, "16", 0, true},
      {"line, negative size is pixels too", TGIS_ShapeType::Arc, 10, "-16", 0, false},
      {"line, from a field", TGIS_ShapeType::Arc, 10, "FIELD:Min:1px", 16, false},
      {"line, from a smaller field value", TGIS_ShapeType::Arc, 10, "FIELD:Min:1px", 5, true},
      {"area, off", TGIS_ShapeType::Polygon, 10, "0", 0, true},
      {"area, smaller", TGIS_ShapeType::Polygon, 10, "16", 0, false},
      {"area, larger", TGIS_ShapeType::Polygon, 20, "16", 0, true},
      {"area, from a field in metres", TGIS_ShapeType::Polygon, 10, "FIELD:Min:1m", 16, false},
      {"marker", TGIS_ShapeType::Point, 10, "16", 0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto l = layerOf("small", c.type);
    l->AddField("Min", TGIS_FieldType::Float, 10, 2);
    TGIS_ParamsSectionVector &p = *l->Params();
    const TGIS_ParamSize smart = TGIS_ParamSize::FromText(c.smart);
    p.Line.SmartSize = p.Area.SmartSize = p.Marker.SmartSize = smart;
    p.Line.Color = p.Area.Color = p.Marker.Color = TGIS_Color(0xFFFF0000u);
    p.Line.Width = -3;
    p.Area.OutlineWidth = 0;
    p.Marker.Size = -10;
    p.Marker.OutlineWidth = 0;
    p.Labels.Visible = true;
    p.Labels.Field = "L";
    const double x0 = 45, x1 = 45 + c.size;
    if (c.type == TGIS_ShapeType::Arc) addLine(*l, {GisPoint(x0, 50), GisPoint(x1, 50)}, "X");
    else if (c.type == TGIS_ShapeType::Polygon)
      addLine(*l, {GisPoint(x0, x0), GisPoint(x0, x1), GisPoint(x1, x1), GisPoint(x1, x0)}, "X");
    else addLine(*l, {GisPoint(50, 50)}, "X");
    l->GetShape(1)->SetField("Min", c.field);
    TGIS_ViewerBmp bmp(QSize(100, 100));
    bmp.AddBorrowed(*l);
    const QImage &img = bmp.DrawExtent({0, 0, 100, 100});
    EXPECT_EQ(img.pixelColor(50, 50) == QColor(Qt::red), c.drawn);
    if (!c.drawn) {
      int ink = 0;
      for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) ink += img.pixel(x, y) != qRgb(255, 255, 255);
      EXPECT_EQ(ink, 0) << "nothing drawn, no label either";
    }
  }
}
