/*
 * Paints and labels map shapes through two hooks that the base constructor installs. The paint
 * hook asks for the shape's look and then draws it; the label hook moves the label to its stored
 * position and joins it to its anchor. The point, line and polygon classes pass the shape on to
 * the module definitions, which are reached through the database, so without a database a shape is
 * drawn with the look it already has. The same look can also be copied into drawing sections, one
 * per shape, each selecting its shape by GUID.
 */
#include "modules/mof/zkMOFLayer.h"

#include "core/zkDefs.h"
#include "kit/GisCS.h"
#include "kit/GisDraw.h"
#include "kit/GisParams.h"
#include "kit/GisRenderer.h"
#include "kit/GisShape.h"
#include "kit/GisViewerBase.h"
#include "modules/mof/zkMOFDB.h"
#include "modules/mof/zkMOFDefs.h"

#include <QPainter>
#include <QPolygon>

#include <cmath>

namespace {

const TGIS_Color kMOFAqua(0xFF00FFFFu);

// Null without a database or without definitions in it, so callers test the result before using
// it.
TzkMOFDefsAbstract *mofDefsOf(const TzkMOFLayer *lay) { return lay->DB() ? lay->DB()->MyDefs() : nullptr; }

}  // namespace

TzkMOFLayer::TzkMOFLayer(TzkMOFDB *DB) : TzkPlanModuleLayer(DB) {
  // Both hooks capture this and must not be called once the layer is gone. A subclass can set them
  // to null to get the kit's own drawing.
  LabelPosEvent = [this](TGIS_Shape &Shp, const QRect &LabelRect, QPoint &TopLeft, QPainter &Painter) {
    DoLabelPos(Shp, LabelRect, TopLeft, Painter);
  };
  PaintShapeEvent = [this](TGIS_Shape &Shp) { DoPaintShape(Shp); };
}

TzkMOFLayer::~TzkMOFLayer() {
  static TzkMOFLayer *TzkMOFLayer::*const members[] = {&TzkMOFLayer::FlayPunkter, &TzkMOFLayer::FlayLinjer,
                                                    &TzkMOFLayer::FlayYtor};
  LeaveSiblings(this, members);
}

// The cast holds because the constructor accepts only a TzkMOFDB as module database.
TzkMOFDB *TzkMOFLayer::DB() const { return static_cast<TzkMOFDB *>(ModuleDB()); }

TzkModuleLayerKind TzkMOFLayer::ModuleLayerKind() const {
  const TzkMOFDefsAbstract *defs = mofDefsOf(this);
  if (!defs) return mlkNone;
  return defs->MOFDBType() == mofMIR ? mlkMIR : mlkMOF;
}

// Sets the pointers of this layer alone; each layer of a trio needs its own call.
void TzkMOFLayer::SetTrio(TzkMOFLayer *Punkter, TzkMOFLayer *Linjer, TzkMOFLayer *Ytor) {
  FlayPunkter = Punkter;
  FlayLinjer = Linjer;
  FlayYtor = Ytor;
}

void TzkMOFLayer::initKind(const QString &sCaption, TGIS_ShapeType Shape) {
  init(sCaption, {Shape}, Shape);
}

void TzkMOFLayer::SetActive(bool Value) {
  // Only a layer a map holds is the user's choice.
  if (!FsKategori.isEmpty() && Active() != Value && Viewer() && zkDefs && DB())
    zkDefs->ValueSet(TzkMOFDefsAbstract::RegLayProp(), ClassName() + QLatin1Char('.') + FsKategori, Value);
  // Comes after the choice is stored, because the test above compares Value with the old state.
  TzkPlanModuleLayer::SetActive(Value);
}

void TzkMOFLayer::ActiveExtendedSet(bool Value) {
  SetActive(Value);
  for (int i = 0; i < ParamsList()->Count(); ++i) ParamsList()->Items(i).Visible = Value;
}

void TzkMOFLayer::DoPaintShape(TGIS_Shape &Shp) {
  if (DB()) AssignParams(Shp);
  GisDrawShape(Shp);
}

void TzkMOFLayer::LayerParamsBuildShape(TGIS_Shape *Shp) {
  TGIS_LayerVector *lay = Shp ? Shp->Layer() : nullptr;
  if (!lay) return;
  AssignParams(*Shp);
  // Read before a section is added and written back after the look is assigned, so the layer's
  // minimum scale wins over the one in the shape's look.
  const double minScale = Params() ? Params()->MinScale : 0;
  TGIS_ParamsSectionVector look;
  if (Shp->Params()) look.Assign(*Shp->Params());
  else if (lay->Params()) look.Assign(*lay->Params());
  // The look is copied before this call, since Params() afterwards means the new section.
  lay->ParamsList()->Add();
  TGIS_ParamsSectionVector &s = *lay->Params();
  s.Assign(look);
  lay->SetIgnoreShapeParams(true);
  s.MinScale = minScale;
  s.Visible = true;
  switch (Shp->ShapeType()) {
    case TGIS_ShapeType::Point:
    case TGIS_ShapeType::MultiPoint: s.Marker.ShowLegend = true; break;
    case TGIS_ShapeType::Arc: s.Line.ShowLegend = true; break;
    default: s.Area.ShowLegend = true; break;
  }
  s.Query = QStringLiteral("%1 = %2").arg(QStringLiteral("GUID"), TGIS_Filter::Quote(Shp->GetFieldAsString(QStringLiteral("GUID"))));
  QString name = Shp->GetFieldAsString(QStringLiteral("Namn"));
  // The first non-empty field names the section: with Namn and StringFld1 empty, StringFld2
  // "Norra" and category "Stig", the legend reads "Stig: Norra".
  for (int i = 1; i <= 5 && name.isEmpty(); ++i) name = Shp->GetFieldAsString(QStringLiteral("StringFld%1").arg(i));
  if (name.isEmpty()) s.Legend = FsKategori;
  else s.Legend = FsKategori.isEmpty() ? name : FsKategori + QStringLiteral(": ") + name;
}

void TzkMOFLayer::LayerParamsBuild() {
  ParamsList()->Clear();
  Params()->Visible = true;
  std::vector<TGIS_Shape *> shapes;
  // Gathered first, so that the loop over the layer has ended before the sections change.
  for (TGIS_Shape *shp : Loop()) shapes.push_back(shp);
  for (TGIS_Shape *shp : shapes) LayerParamsBuildShape(shp);
}

void TzkMOFLayer::LayerParamsClear() { ParamsList()->Clear(); }

bool TzkMOFLayer::DrawCallout(QPainter &Painter, const QPoint &Anchor, const QRect &LabelRect) {
  const double dx = Anchor.x() - LabelRect.left(), dy = Anchor.y() - LabelRect.top();
  // Compares squares, 100 being 10 pixels squared: an offset of 6 and 8 gives exactly 100 and
  // draws nothing. Past this test len is above 10, so the divisions below cannot be by zero.
  if (dx * dx + dy * dy <= 100) return false;
  const double len = std::sqrt(dx * dx + dy * dy);
  const double w = 0.2 * std::min(LabelRect.width(), LabelRect.height());
  const QPoint centre(LabelRect.left() + int(std::lround(LabelRect.width() / 2.0)),
                      LabelRect.top() + int(std::lround(LabelRect.height() / 2.0)));
  // Half the wedge's base, at right angles to the line towards the anchor. With dx 30, dy 40 and a
  // label of 100 by 20, len is 50 and w is 4, which gives the offset (3, -2).
  const QPoint off(int(std::lround(w * dy / len)), int(std::lround(-w * dx / len)));
  Painter.save();
  Painter.setBrush(QColor(255, 255, 0));
  Painter.setPen(QPen(QColor(0, 0, 0)));
  Painter.drawPolygon(QPolygon({Anchor, centre + off, centre - off}));
  // Drawn after the wedge so that the box covers the wedge's base at the label's centre.
  Painter.drawRect(QRect(QPoint(LabelRect.left() - 4, LabelRect.top() - 2),
                         QPoint(LabelRect.left() + LabelRect.width() + 4, LabelRect.top() + LabelRect.height() + 2)));
  Painter.restore();
  return true;
}

void TzkMOFLayer::DoLabelPos(TGIS_Shape &Shp, const QRect &LabelRect, QPoint &TopLeft, QPainter &Painter) {
  const double x = Shp.GetFieldAsFloat(QStringLiteral("LabelX")), y = Shp.GetFieldAsFloat(QStringLiteral("LabelY"));
  if (x == 0 && y == 0) return;
  const TGIS_DrawContext *ctx = GisCurrentDrawContext();
  if (!ctx) return;
  // The kit's own placement serves as anchor for lines and polygons; a point uses its own position
  // instead.
  const QPoint proposed = TopLeft;
  TGIS_Point pos{x, y};
  static const TGIS_CSCoordinateSystemPtr sweref = TGIS_CSFactory::ByEPSG(3006);
  // TopLeft is still untouched here, so a failed conversion leaves the label where the kit put it.
  if (ctx->CS && sweref && !sweref->TryToCS(*ctx->CS, pos, pos)) return;
  TopLeft = ctx->MapToScreen(pos).toPoint();
  QPoint anchor = proposed;
  if (Shp.ShapeType() == TGIS_ShapeType::Point) {
    TGIS_Point p = Shp.GetFirstPoint();
    if (CS() && ctx->CS && !CS()->TryToCS(*ctx->CS, p, p)) return;
    anchor = ctx->MapToScreen(p).toPoint();
  }
  DrawCallout(Painter, anchor, QRect(TopLeft, LabelRect.size()));
}

TzkMOFLayerKategorier::TzkMOFLayerKategorier(TzkMOFDB *DB) : TzkMOFLayer(DB) {
  // Drawn as the kit draws it.
  PaintShapeEvent = nullptr;
  LabelPosEvent = nullptr;
  initKind(QStringLiteral("Kategorier"), TGIS_ShapeType::Point);
  Params()->Area.Color = kMOFAqua;
  Params()->Area.OutlineStyle = TGIS_PenStyle::Clear;
}

TzkMOFLayerPunkter::TzkMOFLayerPunkter(TzkMOFDB *DB) : TzkMOFLayer(DB) {
  initKind(QStringLiteral("Punkter"), TGIS_ShapeType::Point);
  // Until a trio is set, the layer knows only itself.
  SetTrio(this, nullptr, nullptr);
  Params()->Area.Color = kMOFAqua;
  Params()->Area.OutlineStyle = TGIS_PenStyle::Clear;
}

void TzkMOFLayerPunkter::AssignParams(TGIS_Shape &Shp) {
  if (const TzkMOFDefsAbstract *defs = mofDefsOf(this)) defs->AssignParamsPunkt(this, &Shp);
}

TzkMOFLayerLinjer::TzkMOFLayerLinjer(TzkMOFDB *DB) : TzkMOFLayer(DB) {
  initKind(QStringLiteral("Linjer"), TGIS_ShapeType::Arc);
  SetTrio(nullptr, this, nullptr);
}

void TzkMOFLayerLinjer::AssignParams(TGIS_Shape &Shp) {
  if (const TzkMOFDefsAbstract *defs = mofDefsOf(this)) defs->AssignParamsLinje(this, &Shp);
}

TzkMOFLayerYtor::TzkMOFLayerYtor(TzkMOFDB *DB) : TzkMOFLayer(DB) {
  initKind(QStringLiteral("Ytor"), TGIS_ShapeType::Polygon);
  SetTrio(nullptr, nullptr, this);
}

void TzkMOFLayerYtor::AssignParams(TGIS_Shape &Shp) {
  if (const TzkMOFDefsAbstract *defs = mofDefsOf(this)) defs->AssignParamsYta(this, &Shp);
}
