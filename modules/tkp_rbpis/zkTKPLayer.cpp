#include "modules/tkp_rbpis/zkTKPLayer.h"

#include "core/zkDefs.h"
#include "editing/zkFeature.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "modules/tkp_rbpis/zkTKPDB.h"

#include <tuple>

namespace {

const TGIS_Color kTKPAqua(0xFF00FFFFu);
// Closer than 1:10 000 lines are drawn at their width on the ground.
constexpr double kTKPScaleNear = 0.0001;
const QString kTKPWidthOnGround = QStringLiteral("FIELD:BreddM:1m");

TGIS_ParamsSectionVector &tkpSection(TGIS_ParamsList &list, int i) {
  return static_cast<TGIS_ParamsSectionVector &>(list.Items(i));
}

// One line section: in the scale range, in the legend under sLegend.
void tkpLineSection(TGIS_ParamsSectionVector &s, bool bNear, const QString &sLegend, const TGIS_Color &Color,
                    const QString &sQuery = {}) {
  s.MinScale = bNear ? kTKPScaleNear : 0;
  s.MaxScale = bNear ? 1 : kTKPScaleNear;
  s.Visible = true;
  s.Query = sQuery;
  s.Legend = sLegend;
  s.Line.ShowLegend = true;
  s.Line.Color = Color;
  if (bNear) s.Line.SetWidthAsText(kTKPWidthOnGround);
  else s.Line.Width = 40;
}

}  // namespace

TzkTKPLayer::~TzkTKPLayer() {
  if (FDB) FDB->LayerGone(this);
}

void TzkTKPLayer::SetSiblings(TzkTKPLayer *BasLed, TzkTKPLayer *Stracka, TzkTKPLayer *Atgard) {
  FlayBasLed = BasLed;
  FlayStracka = Stracka;
  FlayAtgard = Atgard;
}

void TzkTKPLayer::init(const QString &sCaption, const TGIS_ShapeTypes &Shapes, TGIS_ShapeType NewShape) {
  Build(QString(), GisNoWorld(), NewShape, TGIS_DimensionType::XY);
  if (zkDefs) SetCSByEPSG(zkDefs->RefSysEPSG());
  SetCaption(sCaption);
  SetSupportedShapes(Shapes);
  SetDefaultShapeType(NewShape);
}

void TzkTKPLayer::BuildFromLayer(TGIS_LayerVector *laySrc) {
  if (!laySrc) return;
  // The import takes the source's fields and empties this layer first; ORIG_ID always comes, so
  // the edit actions have their field whatever the source's reference system.
  ImportLayer(*laySrc, GisWholeWorld(), DefaultShapeType(), laySrc->Scope(), true);
  if (FindField(QStringLiteral("Borttag")) >= 0)
    for (TGIS_Shape *shp : Loop())
      if (shp->GetFieldAsInteger(QStringLiteral("Borttag")) == 2) shp->SetHidden(true);
  TzkFeature::EditActionsClear(this);
}

TzkTKPLayerBasLed::TzkTKPLayerBasLed(TzkTKPDB *MyDB) : TzkTKPLayer(MyDB) {
  init(QStringLiteral("Basled"), {TGIS_ShapeType::Point, TGIS_ShapeType::Polygon}, TGIS_ShapeType::Polygon);
  SetSiblings(this, nullptr, nullptr);
  SetTransparency(50);
  Params()->Area.Color = kTKPAqua;
  Params()->Area.OutlineStyle = TGIS_PenStyle::Clear;
}

TzkTKPLayerStracka::TzkTKPLayerStracka(TzkTKPDB *MyDB) : TzkTKPLayer(MyDB) {
  init(QStringLiteral("Delsträcka"), {TGIS_ShapeType::Arc}, TGIS_ShapeType::Arc);
  SetSiblings(nullptr, this, nullptr);
}

void TzkTKPLayerStracka::SetActive(bool active) {
  TGIS_ParamsList &list = *ParamsList();
  if (list.Count() == 1) {
    tkpLineSection(tkpSection(list, 0), false, QStringLiteral("Delsträcka"), kTKPAqua);
    list.Add();
    tkpLineSection(tkpSection(list, 1), true, QStringLiteral("Delsträcka"), kTKPAqua);
    list.SetSelected(0);
  }
  TzkTKPLayer::SetActive(active);
}

TzkTKPLayerAtgard::TzkTKPLayerAtgard(TzkTKPDB *MyDB) : TzkTKPLayer(MyDB) {
  init(QStringLiteral("Åtgärd"), {TGIS_ShapeType::Arc}, TGIS_ShapeType::Arc);
  SetSiblings(nullptr, nullptr, this);
}

void TzkTKPLayerAtgard::SetActive(bool active) {
  TGIS_ParamsList &list = *ParamsList();
  if (list.Count() == 1) {
    const TGIS_Color red(0xFFFF0000u), green(0xFF008000u);
    const QString done = QStringLiteral("%1 <> %2").arg(QStringLiteral("UtfordDen"), QStringLiteral("''"));
    tkpLineSection(tkpSection(list, 0), false, QStringLiteral("Ej utförda åtgärder"), red);
    for (const auto &[bNear, sLegend, Color, sQuery] :
         {std::tuple{true, QStringLiteral("Ej utförda åtgärder"), red, QString()},
          std::tuple{false, QStringLiteral("Utförda åtgärder"), green, done},
          std::tuple{true, QStringLiteral("Utförda åtgärder"), green, done}}) {
      list.Add();
      tkpLineSection(tkpSection(list, list.Count() - 1), bNear, sLegend, Color, sQuery);
    }
    list.SetSelected(0);
  }
  TzkTKPLayer::SetActive(active);
}
