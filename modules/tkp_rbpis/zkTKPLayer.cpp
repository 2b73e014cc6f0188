/*
 * Builds the in-memory display layers of the driving plan and the facilities and gives them their
 * drawing. A constructor makes an empty layer through init and links it to itself alone;
 * BuildFromLayer then copies the rows in, and SetSiblings joins the layers of a set. Sections for
 * lines, measures and code lists are added late, by SetActive in the driving plan and before
 * painting in the facilities, and both look at the number of sections first so that existing ones
 * are kept. A layer that is destroyed takes itself out of its siblings and then reports to its
 * database.
 */
#include "modules/tkp_rbpis/zkTKPLayer.h"

#include "core/zkDefs.h"
#include "editing/zkFeature.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "kit/GisSymbols.h"
#include "modules/tkp_rbpis/zkRBPISCodes.h"
#include "modules/tkp_rbpis/zkRBPISDB.h"
#include "modules/tkp_rbpis/zkTKPDB.h"
#include "modules/tkp_rbpis/zkTKPDefs.h"

#include <QCoreApplication>

#include <functional>

namespace {

const TGIS_Color kTKPAqua(0xFF00FFFFu);
// Closer than 1:10 000 the driving plan's lines are drawn at their width on the ground.
constexpr double kTKPScaleNear = 0.0001;
// The facilities' lines switch at 1:75 000.
constexpr double kRBPISScaleNear = 1.0 / 75000;
// The width comes from each line's own field BreddM, counted in metres.
const QString kTKPWidthOnGround = QStringLiteral("FIELD:BreddM:1m");
const TGIS_Color kRed(0xFFFF0000u), kGreen(0xFF008000u);

TGIS_ParamsSectionVector &tkpSection(TGIS_ParamsList &list, int i) {
  return static_cast<TGIS_ParamsSectionVector &>(list.Items(i));
}

// The section to fill next: the first one of a list that has only it, else a new one.
TGIS_ParamsSectionVector &tkpNextSection(TGIS_ParamsList &list, bool bFirst) {
  // Reusing the first section leaves no unfiltered default section among the filled ones. The list
  // must hold exactly one section when bFirst is true; the next call adds a second and returns
  // index 1.
  if (!bFirst) list.Add();
  return tkpSection(list, list.Count() - 1);
}

// One visible section per item of a code list, in list order, its query on the list's field and
// its legend the item's text, the rest set by Fill; then the first section selected.
template <class List, class Fill>
void tkpCodeSections(TGIS_ParamsList &list, const List *Codes, Fill fill) {
  for (int i = 0; i < Codes->Count(); ++i) {
    const auto *t = Codes->ItemsGet(i);
    TGIS_ParamsSectionVector &s = tkpNextSection(list, i == 0);
    s.Visible = true;
    // The code stands unquoted in the query, so code 3 gives the field name followed by "= 3".
    s.Query = QStringLiteral("%1 = %2").arg(Codes->FieldName()).arg(t->Kod());
    s.Legend = t->Txt();
    fill(s, *t);
  }
  list.SetSelected(0);
}

// One kind of line: its legend, colour and query.
struct TLineKind {
  QString Legend;
  TGIS_Color Color;
  QString Query;
};

// Per kind a section drawn further out than dNear at a fixed width, then one closer in at the
// width on the ground; later sections draw over earlier ones. Starts on the list's only section.
void tkpLineSections(TGIS_ParamsList &list, double dNear, std::initializer_list<TLineKind> Kinds,
                     const std::function<void(TGIS_ParamsSectionVector &)> &Also = {}) {
  // Spans both loops, so only the very first pass reuses the existing section. Two kinds give four
  // sections: first kind far, first kind near, second kind far, second kind near.
  bool first = true;
  for (const TLineKind &k : Kinds)
    for (const bool bNear : {false, true}) {
      TGIS_ParamsSectionVector &s = tkpNextSection(list, first);
      first = false;
      // With dNear 0.0001 the far section covers 0 to 0.0001 and the near one 0.0001 to 1: a map
      // at 1:50 000 (0.00002) uses the fixed width, one at 1:5 000 (0.0002) the width on the
      // ground.
      s.MinScale = bNear ? dNear : 0;
      s.MaxScale = bNear ? 1 : dNear;
      s.Visible = true;
      s.Query = k.Query;
      s.Legend = k.Legend;
      s.Line.ShowLegend = true;
      s.Line.Color = k.Color;
      if (bNear) s.Line.SetWidthAsText(kTKPWidthOnGround);
      else s.Line.Width = 40;
      // Runs last, so it can override what was set above.
      if (Also) Also(s);
    }
  list.SetSelected(0);
}

// Measures: red, and a carried-out one (UtfordDen set) green over it.
void tkpMeasureSections(TGIS_ParamsList &list, double dNear) {
  const QString done = QStringLiteral("%1 <> %2").arg(QStringLiteral("UtfordDen"), QStringLiteral("''"));
  // The red kind has no query and takes the carried-out measures too, so green must stay second or
  // red would cover it.
  tkpLineSections(list, dNear,
                  {{QStringLiteral("Ej utförda åtgärder"), kRed, QString()}, {QStringLiteral("Utförda åtgärder"), kGreen, done}});
}

}  // namespace

// Runs after the derived destructors, so the database gets the pointer of a layer that is already
// partly gone and should use it for identity only. A database that goes first has to clear the
// pointer with SetDB(nullptr).
TzkPlanModuleLayer::~TzkPlanModuleLayer() {
  if (FDB) FDB->LayerGone(this);
}

TzkTKPLayer::TzkTKPLayer(TzkTKPDB *MyDB) : TzkPlanModuleLayer(MyDB) {}

TzkTKPLayer::~TzkTKPLayer() {
  // Must name every sibling pointer of the class: one left out would go on pointing at a freed
  // layer. When the sub-stretch layer goes, the other two get a null FlayStracka.
  static TzkTKPLayer *TzkTKPLayer::*const members[] = {&TzkTKPLayer::FlayBasLed, &TzkTKPLayer::FlayStracka,
                                                      &TzkTKPLayer::FlayAtgard};
  LeaveSiblings(this, members);
}

// The cast is unchecked, so SetDB must be given a TzkTKPDB or null here.
TzkTKPDB *TzkTKPLayer::DB() const { return static_cast<TzkTKPDB *>(ModuleDB()); }

// Sets the pointers of this layer alone; it has to be called on each layer of the set with the
// same three arguments.
void TzkTKPLayer::SetSiblings(TzkTKPLayer *BasLed, TzkTKPLayer *Stracka, TzkTKPLayer *Atgard) {
  FlayBasLed = BasLed;
  FlayStracka = Stracka;
  FlayAtgard = Atgard;
}

// NewShape is also the type BuildFromLayer imports later, so a base route layer takes polygons
// although it supports points as well. Without zkDefs the reference system stays as Build left it.
void TzkPlanModuleLayer::init(const QString &sCaption, const TGIS_ShapeTypes &Shapes, TGIS_ShapeType NewShape) {
  Build(QString(), GisNoWorld(), NewShape, TGIS_DimensionType::XY);
  if (zkDefs) SetCSByEPSG(zkDefs->RefSysEPSG());
  SetCaption(sCaption);
  SetSupportedShapes(Shapes);
  SetDefaultShapeType(NewShape);
}

void TzkPlanModuleLayer::BuildFromLayer(TGIS_LayerVector *laySrc) {
  if (!laySrc) return;
  // The import takes the source's fields and empties this layer first; ORIG_ID always comes, so
  // the edit actions have their field whatever the source's reference system.
  ImportLayer(*laySrc, GisWholeWorld(), DefaultShapeType(), laySrc->Scope(), true);
  // A source without the field Borttag is left fully visible. Deleted rows (value 2) stay in the
  // layer and are merely hidden.
  if (FindField(QStringLiteral("Borttag")) >= 0)
    for (TGIS_Shape *shp : Loop())
      if (shp->GetFieldAsInteger(QStringLiteral("Borttag")) == 2) shp->SetHidden(true);
  // Has to follow the import, which brings the field that is emptied here.
  TzkFeature::EditActionsClear(this);
}

TzkTKPLayerBasLed::TzkTKPLayerBasLed(TzkTKPDB *MyDB) : TzkTKPLayer(MyDB) {
  init(QStringLiteral("Basled"), {TGIS_ShapeType::Point, TGIS_ShapeType::Polygon}, TGIS_ShapeType::Polygon);
  SetSiblings(this, nullptr, nullptr);
  // One section serves all scales here, so the drawing is set at once and needs no SetActive.
  SetTransparency(50);
  Params()->Area.Color = kTKPAqua;
  Params()->Area.OutlineStyle = TGIS_PenStyle::Clear;
}

TzkTKPLayerStracka::TzkTKPLayerStracka(TzkTKPDB *MyDB) : TzkTKPLayer(MyDB) {
  init(QStringLiteral("Delsträcka"), {TGIS_ShapeType::Arc}, TGIS_ShapeType::Arc);
  SetSiblings(nullptr, this, nullptr);
}

void TzkTKPLayerStracka::SetActive(bool active) {
  // The value of active is not looked at, so a first call with false adds the sections too. The
  // result is two sections, which keeps later calls from adding more.
  if (ParamsList()->Count() == 1) tkpLineSections(*ParamsList(), kTKPScaleNear, {{QStringLiteral("Delsträcka"), kTKPAqua, QString()}});
  TzkTKPLayer::SetActive(active);
}

TzkTKPLayerAtgard::TzkTKPLayerAtgard(TzkTKPDB *MyDB) : TzkTKPLayer(MyDB) {
  init(QStringLiteral("Åtgärd"), {TGIS_ShapeType::Arc}, TGIS_ShapeType::Arc);
  SetSiblings(nullptr, nullptr, this);
}

void TzkTKPLayerAtgard::SetActive(bool active) {
  if (ParamsList()->Count() == 1) tkpMeasureSections(*ParamsList(), kTKPScaleNear);
  TzkTKPLayer::SetActive(active);
}

// ---- the facilities

TzkRBPISLayer::TzkRBPISLayer(TzkRBPISDB *MyDB) : TzkPlanModuleLayer(MyDB) {
  // AddParams is called from here and not from the constructor, where a virtual call would reach
  // the empty base version. It must leave at least two sections, or it would run again before the
  // next paint.
  OnBeforePaint = [this](TGIS_Layer &) {
    if (ParamsList()->Count() >= 2) return;
    AddParams();
    // Not from inside the frame that is beginning.
    if (QCoreApplication *app = QCoreApplication::instance())
      QMetaObject::invokeMethod(app, [] { if (zkDefs && zkDefs->OnLegendRefresh) zkDefs->OnLegendRefresh(); }, Qt::QueuedConnection);
  };
}

TzkRBPISLayer::~TzkRBPISLayer() {
  static TzkRBPISLayer *TzkRBPISLayer::*const members[] = {&TzkRBPISLayer::FlayAnlaggning, &TzkRBPISLayer::FlayFlyttLed,
                                                        &TzkRBPISLayer::FlayFlyttStracka, &TzkRBPISLayer::FlayAtgard};
  LeaveSiblings(this, members);
}

TzkRBPISDB *TzkRBPISLayer::DB() const { return static_cast<TzkRBPISDB *>(ModuleDB()); }

void TzkRBPISLayer::SetSiblings(TzkRBPISLayer *Anlaggning, TzkRBPISLayer *FlyttLed, TzkRBPISLayer *FlyttStracka,
                                TzkRBPISLayer *Atgard) {
  FlayAnlaggning = Anlaggning;
  FlayFlyttLed = FlyttLed;
  FlayFlyttStracka = FlyttStracka;
  FlayAtgard = Atgard;
}

TzkRBPISLayerAnlaggning::TzkRBPISLayerAnlaggning(TzkRBPISDB *MyDB) : TzkRBPISLayer(MyDB) {
  init(QStringLiteral("Fast anläggning"), {TGIS_ShapeType::Point}, TGIS_ShapeType::Point);
  SetSiblings(this, nullptr, nullptr, nullptr);
}

void TzkRBPISLayerAnlaggning::AddParams() {
  const auto fill = [](TGIS_ParamsSectionVector &s, const TzkRBPISAnlaggningTyp &t) {
    s.Marker.Symbol = QStringLiteral("Olvena ren symbols:%1").arg(t.Symbol());
    TGIS_SymbolList::Prepare(s.Marker.Symbol);
    s.Marker.SetSizeAsText(QStringLiteral("FIELD:AnlDiam:1m"));
    // Facilities are not drawn when the map is further out than 1:500 000.
    s.MinScale = 1.0 / 500000;
    s.Marker.Color = kRed;
    s.Marker.OutlineColor = TGIS_Color(0xFF000000u);
    s.Marker.ShowLegend = true;
    s.Labels.Visible = true;
    s.Labels.Field = QStringLiteral("Namn");
    s.Labels.Alignment = TGIS_LabelAlignment::LeftJustify;
    s.Labels.Position = TGIS_LabelPosition::MiddleRight;
  };
  tkpCodeSections(*ParamsList(), GetRBPISDefs()->AnlaggningTyper(), fill);
}

TzkRBPISLayerFlyttLed::TzkRBPISLayerFlyttLed(TzkRBPISDB *MyDB) : TzkRBPISLayer(MyDB) {
  init(QStringLiteral("Flyttled"), {TGIS_ShapeType::Point, TGIS_ShapeType::Polygon}, TGIS_ShapeType::Polygon);
  SetSiblings(nullptr, this, nullptr, nullptr);
}

void TzkRBPISLayerFlyttLed::AddParams() {
  // Set here and not in the constructor, so a layer that already has its sections keeps its own
  // transparency.
  SetTransparency(80);
  const auto fill = [](TGIS_ParamsSectionVector &s, const TzkRBPISFlyttLedTyp &t) {
    s.Area.OutlineStyle = TGIS_PenStyle::Clear;
    s.Area.Color = t.Color();
    s.Area.ShowLegend = true;
  };
  tkpCodeSections(*ParamsList(), GetRBPISDefs()->FlyttLedTyper(), fill);
}

TzkRBPISLayerFlyttStracka::TzkRBPISLayerFlyttStracka(TzkRBPISDB *MyDB) : TzkRBPISLayer(MyDB) {
  init(QStringLiteral("Delsträcka"), {TGIS_ShapeType::Arc}, TGIS_ShapeType::Arc);
  SetSiblings(nullptr, nullptr, this, nullptr);
}

void TzkRBPISLayerFlyttStracka::AddParams() {
  SetTransparency(80);
  tkpLineSections(*ParamsList(), kRBPISScaleNear, {{QStringLiteral("Delsträcka"), TGIS_Color(0xFF999933u), QString()}},
                  [](TGIS_ParamsSectionVector &s) {
                    // Applied to the far and the near section alike.
                    s.Line.OutlineStyle = TGIS_PenStyle::Solid;
                    s.Line.OutlineWidth = 10;
                  });
}

TzkRBPISLayerFlyttAtgard::TzkRBPISLayerFlyttAtgard(TzkRBPISDB *MyDB) : TzkRBPISLayer(MyDB) {
  init(QStringLiteral("Åtgärd"), {TGIS_ShapeType::Arc}, TGIS_ShapeType::Arc);
  SetSiblings(nullptr, nullptr, nullptr, this);
}

// The switch lies further out than in the driving plan: at 1:50 000 these lines already have their
// width on the ground, the driving plan's still the fixed one.
void TzkRBPISLayerFlyttAtgard::AddParams() { tkpMeasureSections(*ParamsList(), kRBPISScaleNear); }
