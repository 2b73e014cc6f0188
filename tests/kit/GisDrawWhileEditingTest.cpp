// Layers drawn on worker threads while the program changes them. The ThreadSanitizer build runs
// this file to show that drawing never reads layer memory that the program changes meanwhile
// (docs/DEVELOPING.md: "ThreadSanitizer and AddressSanitizer").
#include "kit/GisException.h"
#include "kit/GisLabels.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/GisRenderer.h"
#include "kit/GisViewerBmp.h"

#include "TestSupport.h"

#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include <random>

namespace {

constexpr int kLayers = 4;
constexpr int kPolygons = 5000;   // enough for a layer to be drawn on a worker
const TGIS_Extent kExtent{0, 0, 400, 300};

void addSquare(TGIS_Shape *s, double x, double y, double size) {
  s->AddPart();
  for (auto p : {GisPoint(x, y), GisPoint(x, y + size), GisPoint(x + size, y + size), GisPoint(x + size, y)}) s->AddPoint(p);
}

// Squares in four colours, some selected, some with their own look, labels on the first layer;
// saved, and then some of them changed and not saved.
std::vector<std::unique_ptr<TGIS_LayerVector>> makeLayers() {
  std::vector<std::unique_ptr<TGIS_LayerVector>> layers;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> ux(0, 390), uy(0, 290), us(2, 12);
  const uint32_t colours[kLayers] = {0xFFC00000u, 0xFF00A000u, 0xFF0000C0u, 0xFFA0A000u};
  for (int l = 0; l < kLayers; ++l) {
    auto layer = std::make_unique<TGIS_LayerVector>();
    layer->SetName(QStringLiteral("layer%1").arg(l));
    layer->Build({}, GisNoWorld(), TGIS_ShapeType::Polygon);
    layer->AddField("Nr", TGIS_FieldType::Number, 6);
    layer->AddField("Namn", TGIS_FieldType::String, 10);
    layer->Params()->Area.Color = TGIS_Color(colours[l]);
    if (l == 0) {
      layer->Params()->Labels.Visible = true;
      layer->Params()->Labels.Field = "Namn";
    }
    for (int i = 0; i < kPolygons; ++i) {
      TGIS_Shape *s = layer->CreateShape();
      addSquare(s, ux(rng), uy(rng), us(rng));
      s->SetField("Nr", i);
      s->SetField("Namn", QStringLiteral("n%1").arg(i % 50));
      if (i % 97 == 0) s->SetSelected(true);
      if (i % 89 == 0) {
        auto own = std::make_unique<TGIS_ParamsSectionVector>(*layer->Params());
        own->Area.Color = TGIS_Color(0xFF000000u);
        s->SetParams(std::move(own));
      }
    }
    layer->SaveAll();
    for (TGIS_Uid uid = 1; uid <= kPolygons; uid += 13) {
      TGIS_Shape *s = layer->GetShape(uid);
      EXPECT_NE(s, nullptr) << uid;
      if (s) s->SetField("Nr", -1);
    }
    layer->RecalcExtent();
    layers.push_back(std::move(layer));
  }
  return layers;
}

QImage drawNow(TGIS_ViewerBmp &viewer, int threads) {
  QImage img(QSize(400, 300), QImage::Format_ARGB32_Premultiplied);
  TGIS_Renderer r;
  TGIS_Renderer::Frame f = viewer.MakeFrame(&img, kExtent, 96);
  f.Threads = threads;
  r.Begin(f, viewer.Layers());
  r.Run();
  return img;
}

// One change of a layer, of a kind that depends on step.
void change(TGIS_LayerVector &l, int step, std::mt19937 &rng) {
  const TGIS_Uid uid = TGIS_Uid(1 + rng() % kPolygons);
  TGIS_Shape *s = l.GetShape(uid);
  switch (step % 13) {
  case 0: if (s) s->SetField("Namn", QStringLiteral("x%1").arg(step)); break;
  case 12: if (s) s->SetField("Nr", step % 3 - 1); break;   // into the stored column
  case 1:
    if (s && !s->IsDeleted()) {
      s->Reset();
      addSquare(s, double(rng() % 390), double(rng() % 290), 5);
    }
    break;
  case 2: if (s) s->Delete(); break;
  case 3: addSquare(l.CreateShape(), double(rng() % 390), double(rng() % 290), 8); break;
  case 4: if (s) s->SetSelected(!s->IsSelected()); break;
  case 5: if (s) s->SetParams(std::make_unique<TGIS_ParamsSectionVector>()); break;
  case 6: l.Params()->Area.Color = TGIS_Color(0xFF000000u | uint32_t(rng() & 0xFFFFFF)); break;
  case 7: if (s) s->SetHidden(!s->IsHidden()); break;
  case 8: l.SaveAll(); break;
  case 9: l.RevertShapes(); break;
  case 10: if (l.FindField("Ny") < 0) l.AddField("Ny", TGIS_FieldType::String, 4); else l.DeleteField("Ny"); break;
  case 11: l.SetScope(step % 24 == 11 ? QStringLiteral("Nr >= 0") : QString()); break;
  }
}

} // namespace

// While the frame is drawn on workers, every kind of change goes on in every layer; the frame
// shows the layers exactly as they were when it began, and the next frame shows the changes.
TEST(GisDrawWhileEditing, AFrameShowsTheLayersAsTheyWereWhenItBegan) {
  auto layers = makeLayers();
  TGIS_ViewerBmp viewer(QSize(400, 300));
  for (auto &l : layers) viewer.AddBorrowed(*l);
  const QImage before = drawNow(viewer, kLayers);

  QImage img(QSize(400, 300), QImage::Format_ARGB32_Premultiplied);
  TGIS_Renderer r;
  TGIS_Renderer::Frame f = viewer.MakeFrame(&img, kExtent, 96);
  f.Threads = kLayers;   // every layer on a worker, however many cores there are
  r.Begin(f, viewer.Layers());
  std::mt19937 rng(11);
  int step = 0;
  // Only a hung frame meets this guard; it says nothing about speed.
  const QDeadlineTimer hung(4 * mirvalo::test::kHungTestMs);
  // The first slice hands every layer to the workers; changes follow between slices.
  while (!r.Step(QDeadlineTimer(0))) {
    for (auto &l : layers) change(*l, step, rng);
    ++step;
    ASSERT_FALSE(hung.hasExpired()) << "the frame did not finish";
  }
  EXPECT_GT(step, 0);
  EXPECT_TRUE(img == before);

  // Drawn again, the frame shows what changed.
  EXPECT_FALSE(drawNow(viewer, kLayers) == before);
}

// Labels of all layers come last, above every layer, and the lower layer's label is offered
// first, as when the layers are drawn one after another.
TEST(GisDrawWhileEditing, LabelsComeLastInTheLayersOrder) {
  std::vector<std::unique_ptr<TGIS_LayerVector>> layers;
  for (int l = 0; l < 2; ++l) {
    auto layer = std::make_unique<TGIS_LayerVector>();
    layer->SetName(QStringLiteral("l%1").arg(l));
    layer->Build({}, GisNoWorld(), TGIS_ShapeType::Polygon);
    layer->AddField("Namn", TGIS_FieldType::String, 10);
    layer->Params()->Area.Color = TGIS_Color(l == 0 ? 0xFFFF0000u : 0xFF0000FFu);
    layer->Params()->Area.OutlineWidth = 0;
    layer->Params()->Labels.Visible = true;
    layer->Params()->Labels.Field = "Namn";
    layer->Params()->Labels.FontSize = 20;
    TGIS_Shape *s = layer->CreateShape();
    addSquare(s, l == 0 ? 100 : 120, 100, l == 0 ? 60 : 100);
    s->SetField("Namn", l == 0 ? "WWWWW" : "MMMMM");
    // Hidden shapes, which the drawing passes over, make the layer large.
    for (int i = 0; i < kPolygons; ++i) {
      TGIS_Shape *h = layer->CreateShape();
      addSquare(h, 1, 1, 1);
      h->SetHidden(true);
    }
    layers.push_back(std::move(layer));
  }
  TGIS_ViewerBmp viewer(QSize(400, 300));
  for (auto &l : layers) viewer.AddBorrowed(*l);
  for (int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    const QImage img = drawNow(viewer, threads);
    // The lower square's label lies over the upper square, in black; the upper square's label,
    // which it collides with, is left out.
    bool dark = false;
    for (int x = 130; x < 240 && !dark; ++x)
      for (int y = 140; y < 170 && !dark; ++y) dark = qGray(img.pixel(x, y)) < 60;
    EXPECT_TRUE(dark);
    EXPECT_EQ(QColor(img.pixel(200, 120)), QColor(Qt::blue));
  }
  EXPECT_TRUE(drawNow(viewer, 1) == drawNow(viewer, 2));
}
