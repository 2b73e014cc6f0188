/*
 * Draws the mouse figures as shapes in named layers of the main viewer. Start calls Prepare, which
 * finds or makes the layer and creates fresh shapes, and then sets the mode; each Show rebuilds
 * the figures from the start point or extent, and Stop empties them. The viewer owns the layers
 * while the two classes hold only handles and shape pointers, so drawing first checks that the
 * layer is still there.
 */
#include "editing/widgets/zkGISCursor.h"

#include "core/zkDefs.h"
#include "core/zkException.h"
#include "kit/GisCS.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

namespace {

constexpr TGIS_Color kRed{0xFFFF0000u};
constexpr TGIS_Color kWhite{0xFFFFFFFFu};

// For callers that cannot go on without the map window: it throws, where repaintTop quietly does
// nothing.
TGIS_ViewerWnd &cursorViewer() {
  TGIS_ViewerWnd *viewer = zkDefs ? zkDefs->ViewerWnd() : nullptr;
  if (!viewer) throw Exception(QStringLiteral("Internt fel: kartfönstret saknas för kartmarkören."));
  return *viewer;
}

// The layer of a name in the main viewer, made when missing: in memory, uncached, hidden from the
// legend, labelled from one text field.
TGIS_LayerVector *topLayer(const QString &Name, TGIS_ShapeTypes Types, TGIS_ShapeType Default,
                           const QString &LabelField, const std::function<void(TGIS_ParamsSectionVector &)> &Style) {
  TGIS_ViewerWnd &viewer = cursorViewer();
  // A layer found by name is returned as it is; Style runs only when the layer is made.
  if (auto *lay = dynamic_cast<TGIS_LayerVector *>(viewer.Get(Name))) return lay;
  auto lay = std::make_unique<TGIS_LayerVector>();
  lay->SetSupportedShapes(Types);
  lay->Build({}, GisNoWorld(), Default);
  lay->SetName(Name);
  lay->SetHideFromLegend(true);
  lay->SetCachedPaint(false);
  lay->AddField(LabelField, TGIS_FieldType::String, 16);
  TGIS_ParamsSectionVector &p = *lay->Params();
  p.Labels.Visible = true;
  p.Labels.Field = LabelField;
  p.Labels.Alignment = TGIS_LabelAlignment::Follow;
  Style(p);
  // Ownership passes to the viewer here, and the caller gets a borrowed pointer.
  return viewer.Add(std::move(lay));
}

// Drops the layer's shapes, follows the viewer's system and goes on top.
void layerReady(TGIS_LayerVector &Layer) {
  TGIS_ViewerWnd &viewer = cursorViewer();
  // Shape pointers taken before this call are stale afterwards, so both Prepare methods create
  // their shapes after it. The system is set on each call because the viewer's may have changed
  // since the layer was made; 0 stands for a viewer without one.
  Layer.RevertShapes();
  Layer.SetCSByEPSG(viewer.CS() ? viewer.CS()->EPSG() : 0);
  viewer.MoveToTop(&Layer);
}

void repaintTop() {
  if (zkDefs && zkDefs->ViewerWnd()) zkDefs->ViewerWnd()->InvalidateTopmost();
}

// Adds the points as given and does not close the ring, so callers repeat the first point at the
// end.
void ring(TGIS_Shape *Shp, std::initializer_list<TGIS_Point> Points) {
  Shp->AddPart();
  for (const TGIS_Point &p : Points) Shp->AddPoint(p);
}

} // namespace

void zkGISCircleAdd(TGIS_Shape *shp, const TGIS_Point &c, double r) {
  shp->AddPart();
  // The angle grows in double steps and is compared in extended precision, so the step that
  // lands at 360 degrees still counts and closes the ring.
  const double step = 2 * std::numbers::pi / 36;
  const long double full = 2 * std::numbers::pi_v<long double>;
  // Starts due east of the centre and goes counter-clockwise: with c at (0, 0) and r = 10 the
  // first point is (10, 0) and the tenth, after nine steps, lies at (0, 10).
  for (double a = 0; static_cast<long double>(a) < full; a += step)
    shp->AddPoint(GisPoint(c.X + r * std::cos(a), c.Y + r * std::sin(a)));
}

// ---- TzkGISCursor

TzkGISCursor::TzkGISCursor(QObject *Owner) : QObject(Owner) { ReSet(); }

TzkGISCursor *zkGISCursor(TzkDefs *Defs) {
  if (!Defs) return nullptr;
  // Only direct children count, so a cursor owned by some object further down is not taken for
  // this one.
  auto *cursor = Defs->findChild<TzkGISCursor *>(QString(), Qt::FindDirectChildrenOnly);
  return cursor ? cursor : new TzkGISCursor(Defs);
}

// Forgets the layer and shapes without deleting them, as they are the viewer's. With the handle
// empty, layerAlive is false and Show does nothing until Prepare has run again.
void TzkGISCursor::ReSet() {
  FMode = cmNone;
  FLayer = {};
  FshpLine = nullptr;
  FshpPoly = nullptr;
  FshpPolyMovingCircle = nullptr;
  FbMovingCircleActive = false;
  FdMovingCircleRadius = 10;
}

// The layer belongs to the main viewer, which may have freed it with the map.
bool TzkGISCursor::layerAlive() const { return FLayer.Layer() && zkDefs && zkDefs->ViewerWnd(); }

void TzkGISCursor::Prepare() {
  TGIS_LayerVector *lay = topLayer(QStringLiteral("TzkGISCursor"), {TGIS_ShapeType::Arc, TGIS_ShapeType::Polygon}, TGIS_ShapeType::Arc,
                    QStringLiteral("L"), [](TGIS_ParamsSectionVector &p) {
                      p.Labels.Position = TGIS_LabelPosition::MiddleRight;
                      p.Line.Color = kRed;
                      p.Line.Width = 1;
                      p.Line.OutlineColor = kWhite;
                      p.Line.OutlineWidth = 1;
                      p.Area.OutlineColor = kRed;
                      // No fill, so the map stays visible inside the rectangle and the circles.
                      p.Area.Pattern = TGIS_BrushStyle::Clear;
                      p.Area.OutlineWidth = 1;
                    });
  FLayer = TGIS_LayerHandle(lay);
  layerReady(*lay);
  FshpLine = lay->CreateShape(TGIS_ShapeType::Arc);
  FshpPoly = lay->CreateShape(TGIS_ShapeType::Polygon);
  FshpPolyMovingCircle = lay->CreateShape(TGIS_ShapeType::Polygon);
  // Comes last because SetMode empties the line and polygon through the pointers set just above.
  SetMode(cmNone);
}

void TzkGISCursor::SetMode(TzkGISCursorMode Mode) {
  FMode = Mode;
  // The moving circle is left alone here, since it has its own switch. Modes other than cmNone are
  // only recorded; drawing is up to Start and Show.
  if (Mode == cmNone && layerAlive()) {
    FshpLine->Reset();
    FshpPoly->Reset();
  }
}

void TzkGISCursor::SetMovingCircleActive(bool Value) {
  FbMovingCircleActive = Value;
  // Switching on draws nothing by itself; the circle appears at the next Show.
  if (Value) return;
  if (layerAlive()) FshpPolyMovingCircle->Reset();
  cursorViewer().InvalidateTopmost();
}

void TzkGISCursor::Start(TzkGISCursorMode Mode, const QPoint &Pnt) { Start(Mode, cursorViewer().ScreenToMap(Pnt)); }

void TzkGISCursor::Start(TzkGISCursorMode Mode, const TGIS_Point &Ptg) {
  Prepare();
  // Must follow Prepare, which puts the mode back to cmNone.
  FMode = Mode;
  FshpLine->Reset();
  FshpPoly->Reset();
  // The fixed end of the figure: each Show measures and draws from this point.
  FpntStart = Ptg;
  if (Mode != cmNone) {
    FshpLine->AddPart();
    FshpLine->AddPoint(Ptg);
  }
  if (Mode == cmRectangle || Mode == cmCircle) {
    FshpPoly->AddPart();
    FshpPoly->AddPoint(Ptg);
  }
  cursorViewer().InvalidateTopmost();
}

void TzkGISCursor::Show(const QPoint &Pnt) {
  // Checked before the conversion, as cursorViewer throws when there is no map window.
  if (!layerAlive()) return;
  Show(cursorViewer().ScreenToMap(Pnt));
}

void TzkGISCursor::Show(const TGIS_Point &Ptg) {
  if (!FshpLine || !layerAlive()) return;
  // All figures are emptied and rebuilt on each move, so nothing remains of the previous mouse
  // position.
  FshpLine->Reset();
  FshpPoly->Reset();
  FshpPolyMovingCircle->Reset();
  // Serves both as the label's length and as the circle's radius: from (0, 0) to (300, 400) the
  // label reads "500 m" and the circle has radius 500.
  const double r = std::hypot(Ptg.X - FpntStart.X, Ptg.Y - FpntStart.Y);
  if (FMode != cmNone) {
    FshpLine->AddPart();
    FshpLine->AddPoint(FpntStart);
    FshpLine->AddPoint(Ptg);
    FshpLine->SetField(QStringLiteral("L"), QString::asprintf("%.0f m", r));
    switch (FMode) {
    case cmRectangle:
      // The corners come straight from the two points, so dragging in any direction works: (0, 0)
      // to (30, 20) gives (0, 0), (0, 20), (30, 20), (30, 0) and back to (0, 0).
      ring(FshpPoly, {FpntStart, GisPoint(FpntStart.X, Ptg.Y), Ptg, GisPoint(Ptg.X, FpntStart.Y), FpntStart});
      break;
    case cmCircle:
      zkGISCircleAdd(FshpPoly, FpntStart, r);
      break;
    default:
      break;
    }
  }
  // Outside the mode test, so the moving circle follows the mouse even when no figure is being
  // drawn.
  if (FbMovingCircleActive) zkGISCircleAdd(FshpPolyMovingCircle, Ptg, FdMovingCircleRadius);
  repaintTop();
}

void TzkGISCursor::Stop() {
  SetMode(cmNone);
  cursorViewer().InvalidateTopmost();
}

// ---- TzkGISDragShape

TzkGISDragShape::TzkGISDragShape(QObject *Owner) : QObject(Owner) {}

void TzkGISDragShape::Prepare() {
  TGIS_LayerVector *lay = topLayer(QStringLiteral("TzkGISDragShape"), {TGIS_ShapeType::Polygon}, TGIS_ShapeType::Polygon,
                    QStringLiteral("S"), [](TGIS_ParamsSectionVector &p) {
                      p.Labels.Position = TGIS_LabelPosition::MiddleCenter;
                      p.Area.OutlineColor = kRed;
                      p.Area.Pattern = TGIS_BrushStyle::Clear;
                      p.Area.OutlineWidth = 2;
                    });
  FLayer = TGIS_LayerHandle(lay);
  layerReady(*lay);
  FshpPoly = lay->CreateShape(TGIS_ShapeType::Polygon);
  // Needs the new FshpPoly, which it empties; Start sets the wanted mode afterwards.
  SetMode(dsNone);
}

void TzkGISDragShape::SetMode(TzkGISDragShapeMode Mode) {
  FMode = Mode;
  if (Mode == dsNone && FshpPoly && FLayer.Layer()) FshpPoly->Reset();
}

void TzkGISDragShape::Start(TzkGISDragShapeMode Mode, const QPoint &Pnt1, const QPoint &Pnt2) {
  TGIS_ViewerWnd &viewer = cursorViewer();
  Start(Mode, viewer.ScreenToMap(Pnt1), viewer.ScreenToMap(Pnt2));
}

void TzkGISDragShape::Start(TzkGISDragShapeMode Mode, const TGIS_Point &Ptg1, const TGIS_Point &Ptg2) {
  Prepare();
  // Set between Prepare and Show: Prepare leaves dsNone, and Show draws the ring only in
  // dsRectangle.
  FMode = Mode;
  // The points may come in any order: (30, 5) and (10, 20) give X 10 to 30 and Y 5 to 20, labelled
  // "15 * 20 m".
  Show(GisExtent(std::min(Ptg1.X, Ptg2.X), std::min(Ptg1.Y, Ptg2.Y), std::max(Ptg1.X, Ptg2.X),
                 std::max(Ptg1.Y, Ptg2.Y)));
}

void TzkGISDragShape::Show(const QPoint &Pnt1, const QPoint &Pnt2) {
  TGIS_ViewerWnd &viewer = cursorViewer();
  const TGIS_Point a = viewer.ScreenToMap(Pnt1), b = viewer.ScreenToMap(Pnt2);
  Show(GisExtent(std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)));
}

void TzkGISDragShape::Show(const TGIS_Extent &Ext) {
  if (!FshpPoly || !FLayer.Layer()) return;
  FshpPoly->Reset();
  // Kept in every mode, but not when there is no layer, as the method has then already returned.
  FExtent = Ext;
  if (FMode == dsRectangle) {
    ring(FshpPoly, {GisPoint(Ext.XMin, Ext.YMin), GisPoint(Ext.XMin, Ext.YMax), GisPoint(Ext.XMax, Ext.YMax),
                    GisPoint(Ext.XMax, Ext.YMin), GisPoint(Ext.XMin, Ext.YMin)});
    FshpPoly->SetField(QStringLiteral("S"), QString::asprintf("%.0f * %.0f m", std::abs(Ext.YMax - Ext.YMin),
                                                              std::abs(Ext.XMax - Ext.XMin)));
  }
  cursorViewer().InvalidateTopmost();
}

void TzkGISDragShape::Stop() {
  // FExtent is not cleared, so Extent() still gives the last rectangle after the drag has ended.
  SetMode(dsNone);
  cursorViewer().InvalidateTopmost();
}
