/*
 * Supplies what the rest of the program needs to know about the two own-themes modules: names,
 * paths, texts, the database component, its layers and the look of their objects. DB makes the
 * component on first use, GetLayers opens it and lists its trios, and FindLayer picks one layer
 * from that list and hands it over, with TakeBack as the way back. For drawing, the AssignParams
 * methods move an object's stored columns into a parameter section that belongs to the shape. That
 * section is kept between calls, so values from an earlier call remain until they are overwritten.
 */
#include "modules/mof/zkMOFDefs.h"

#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/zkHooks.h"
#include "kit/GisDraw.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/GisRenderer.h"
#include "kit/GisShape.h"
#include "kit/GisSymbolSets.h"
#include "kit/GisViewerBase.h"
#include "modules/mof/zkMOFDB.h"
#include "modules/mof/zkMOFLayer.h"
#include "modules/mof/zkMOFValues.h"
#include "modules/tkp_rbpis/zkTKPDefs.h"

#include <algorithm>

TzkMOFDefs *GetMOFDefs() {
  return zkModuleDefsOf<TzkMOFDefs>(&TzkProjectMyClasses::MOFDefsObject, &TzkProjectMyClasses::SetMOFDefsObject);
}

TzkMIRDefs *GetMIRDefs() {
  return zkModuleDefsOf<TzkMIRDefs>(&TzkProjectMyClasses::MIRDefsObject, &TzkProjectMyClasses::SetMIRDefsObject);
}

// Call this while zkDefs still exists; pointers taken earlier from GetMOFDefs should not be used
// afterwards.
void FreeMOFDefs() { zkDefs->MyClasses()->SetMOFDefsObject(nullptr); }
void FreeMIRDefs() { zkDefs->MyClasses()->SetMIRDefsObject(nullptr); }

namespace {

bool mofIsMIRName(const QString &sDBName) { return sDBName.compare(QStringLiteral("DBNameMIR"), Qt::CaseInsensitive) == 0; }

// The section a shape draws with of its own: made from the layer's current one when it has none.
TGIS_ParamsSectionVector &mofOwnSection(TGIS_Shape &Shp) {
  TGIS_LayerVector *lay = Shp.Layer();
  // A layer that ignores shape parameters would draw without the section prepared here.
  if (lay) lay->SetIgnoreShapeParams(false);
  // A new section starts as a copy of the layer's, so whatever the callers leave alone looks as
  // the layer prescribes. An existing one is returned with its old values.
  if (!Shp.Params()) {
    auto own = std::make_unique<TGIS_ParamsSectionVector>();
    if (lay && lay->Params()) own->Assign(*lay->Params());
    Shp.SetParams(std::move(own));
  }
  return *Shp.Params();
}

// The map scale the layer is drawn at: the frame's while drawing, else its viewer's.
double mofScale(const TzkMOFLayer *lay) {
  // Without a frame or a viewer the scale is 0, and AssignLabelParams then hides the labels of a
  // layer that has a label limit.
  if (const TGIS_DrawContext *ctx = GisCurrentDrawContext()) return ctx->Scale;
  return lay && lay->Viewer() ? lay->Viewer()->Scale() : 0;
}

}  // namespace

TzkMOFDefsAbstract::TzkMOFDefsAbstract()
    : FsDBName(QStringLiteral("DBNameDefault")),
      FSymbolFonts(std::make_unique<TzkSymbolFonts>()),
      FLinjeFonts(std::make_unique<TzkLinjeFonts>()),
      FYtaFonts(std::make_unique<TzkYtaFonts>()),
      FKategoriNivaer(std::make_unique<TzkMOFKategoriNivaer>()) {
  FlstClassNames << QStringLiteral("TzkMOFLayerPunkter") << QStringLiteral("TzkMOFLayerLinjer")
                 << QStringLiteral("TzkMOFLayerYtor");
  FKategoriNivaer->Read();
}

TzkMOFDefsAbstract::~TzkMOFDefsAbstract() {
  // The layer list points into layers the database may free.
  FlstLayers.reset();
  FDB.reset();
}

// Any name but DBNameMIR, compared ignoring case, gives mofMOF, and so does the DBNameDefault set
// by the constructor.
TzkMOFDBType TzkMOFDefsAbstract::MOFDBType() const { return mofIsMIRName(DBName()) ? mofMIR : mofMOF; }

QString TzkMOFDefsAbstract::NameMOF() const {
  return MOFDBType() == mofMIR ? QStringLiteral("Min vazaveza") : QStringLiteral("Mina omvärldsfaktorer");
}

// The data root is joined with a slash: D:/Data gives D:/Data/MOF_MIR/MIR Aktuell/MIR.sqlite for
// DBNameMIR and D:/Data/MOF/MOF Aktuell/MOF.sqlite for other names.
QString TzkMOFDefsAbstract::DBPath(const QString &sDBName) {
  const QString root = zkDefs && zkDefs->Env() ? zkDefs->Env()->DataRoot() : QString();
  if (mofIsMIRName(sDBName)) return root + QStringLiteral("/MOF_MIR/MIR Aktuell/MIR.sqlite");
  return root + QStringLiteral("/MOF/MOF Aktuell/MOF.sqlite");
}

// TzkMOFDB::Add2Viewer looks up under this key whether a layer starts active.
QString TzkMOFDefsAbstract::RegLayProp() {
  return (zkDefs ? zkDefs->KeyAppForms() : QStringLiteral("\\Software\\Mirvalo\\Forms")) + QStringLiteral("\\MOF");
}

// The getter captures nothing and looks the module up at each call, so the component keeps no
// pointer to this object. Which getter it gets depends on the class, not on DBName.
TzkMOFDB *TzkMOFDefsAbstract::DB() {
  if (!FDB) {
    TzkOnMyDefsGet get;
    if (dynamic_cast<TzkMIRDefs *>(this)) get = [] { return static_cast<TzkProjectMyClass *>(GetMIRDefs()); };
    else get = [] { return static_cast<TzkProjectMyClass *>(GetMOFDefs()); };
    FDB = std::make_unique<TzkMOFDB>(get);
  }
  return FDB.get();
}

void TzkMOFDefsAbstract::Add2Viewer(QTreeWidgetItem *, TzkSplash &Progress) {
  // Reading would drop the unsaved changes of an open editor.
  if (DB()->InEdit() && DB()->Active()) return;
  DB()->Open4Read(nullptr, Progress);
}

const std::vector<TGIS_Layer *> *TzkMOFDefsAbstract::GetLayers(TzkSplash &Progress) {
  TzkMOFDB *db = DB();
  db->Open(Progress);
  // The vector is reused, so the returned pointer stays the same while its content changes. It is
  // cleared before OpenLayers, which may free layers that the previous list pointed to.
  if (!FlstLayers) FlstLayers = std::make_unique<std::vector<TGIS_Layer *>>();
  FlstLayers->clear();
  // A database that did not open gives an empty list, not null.
  if (!db->Active()) return FlstLayers.get();
  for (TzkMOFLayer *p : db->OpenLayers()) {
    FlstLayers->push_back(p->layPunkter());
    FlstLayers->push_back(p->layLinjer());
    FlstLayers->push_back(p->layYtor());
  }
  return FlstLayers.get();
}

TzkMOFDefsAbstract::TNodeParentText &TzkMOFDefsAbstract::OnNodeParentText() {
  static TNodeParentText hook;
  return hook;
}

TzkProjectLayer TzkMOFDefsAbstract::FindLayer(const QString &sClassName, const QString &sSameBy, QTreeWidgetItem *Node,
                                              TzkSplash &Progress) {
  if (!Node) return {};
  // The category node is the parent of the layer's node.
  const QString sKategori = zkHook(OnNodeParentText(), "TzkMOFDefsAbstract::OnNodeParentText")(Node);
  if (sKategori.isEmpty()) return {};
  // A list that holds a layer freed since (the database read anew) is made anew.
  if (!FlstLayers || std::any_of(FlstLayers->begin(), FlstLayers->end(), [this](TGIS_Layer *l) { return !DB()->Made(l); }))
    GetLayers(Progress);
  for (TGIS_Layer *l : *FlstLayers) {
    auto *lay = dynamic_cast<TzkMOFLayer *>(l);
    // All three must agree, ignoring case: the class name picks points, lines or polygons, the
    // category and sameby pick the trio.
    if (!lay || lay->ClassName().compare(sClassName, Qt::CaseInsensitive) != 0 ||
        lay->Kategori().compare(sKategori, Qt::CaseInsensitive) != 0 ||
        lay->SameBy().compare(sSameBy, Qt::CaseInsensitive) != 0)
      continue;
    // The project holds it from now on.
    return {lay, lay->DB() ? lay->DB()->HandOut(lay) : nullptr};
  }
  return {};
}

// The counterpart of the HandOut in FindLayer. lay is owned by this call, so a layer of another
// class, or one without a database, is freed on return.
void TzkMOFDefsAbstract::TakeBack(std::unique_ptr<TGIS_Layer> lay) {
  if (auto *m = dynamic_cast<TzkMOFLayer *>(lay.get()); m && m->DB()) m->DB()->TakeBack(std::move(lay));
}

// Red is in the lowest byte: 255 is pure red, 65280 pure green and 16711680 pure blue. Higher bits
// are dropped and the colour is always opaque, so -1 gives white.
TGIS_Color TzkMOFDefsAbstract::ColorFromStored(qint64 iStored) {
  const auto v = quint32(iStored);
  return TGIS_Color::FromARGB(255, uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16));
}

// Red 255 and green 128 give 255 + 128 * 256 = 33023. Alpha is not stored, so a transparent colour
// comes back opaque.
qint64 TzkMOFDefsAbstract::ColorToStored(const TGIS_Color &Color) {
  return qint64(Color.R()) | (qint64(Color.G()) << 8) | (qint64(Color.B()) << 16);
}

// False is returned only for a text note, telling AssignParamsPunkt to draw no marker. True says
// nothing about whether a label is shown.
bool TzkMOFDefsAbstract::AssignLabelParams(TzkMOFLayer *layMOF, TGIS_Shape *Shp) const {
  TGIS_ParamsLabels &l = mofOwnSection(*Shp).Labels;
  // Hidden first, so that the early returns also switch off a label left from an earlier call.
  // With a limit of 0.00002 (1:50000), a map at 1:100000 (0.00001) shows no labels and one at
  // 1:25000 (0.00004) does.
  l.Visible = false;
  // 0: labels at every scale.
  if (layMOF->MinScaleLabels() > 0 && !(mofScale(layMOF) > layMOF->MinScaleLabels())) return true;
  // Etikett holds the name of the column to show, not the text. An unknown column or an empty
  // value leaves the object without a label.
  const QString field = Shp->GetFieldAsString(QStringLiteral("Etikett"));
  if (field.isEmpty() || Shp->FindField(field) < 0) return true;
  if (Shp->GetFieldAsString(field).isEmpty()) return true;
  l.Visible = true;
  l.Field = field;
  // Labels are never wrapped, clipped or left out where they overlap.
  l.Allocator = false;
  l.Duplicates = true;
  l.Overlap = true;
  const int size = Shp->GetFieldAsInteger(QStringLiteral("EtiStrl"));
  l.FontSize = size == 0 ? 8 : size;
  l.Height = 100000;
  l.Width = 100000;
  if (field == QLatin1String("Beskr")) {
    // A text note: the point shows only its description.
    l.Alignment = TGIS_LabelAlignment::LeftJustify;
    l.Position = TGIS_LabelPosition::DownRight;
    l.Pattern = TGIS_BrushStyle::Solid;
    l.Color = TGIS_Color(0xFFFFFFFFu);
    return false;
  }
  // These undo what the text note branch may have set earlier in the same section, such as its
  // solid background.
  l.Alignment = TGIS_LabelAlignment::Center;
  l.Position = TGIS_LabelPosition::MiddleRight;
  l.Pattern = TGIS_BrushStyle::Clear;
  return true;
}

void TzkMOFDefsAbstract::AssignParamsPunkt(TzkMOFLayer *layMOF, TGIS_Shape *Shp) const {
  TGIS_ParamsSectionVector &s = mofOwnSection(*Shp);
  s.Marker.Color = ColorFromStored(Shp->GetFieldAsInt64(QStringLiteral("Color")));
  if (AssignLabelParams(layMOF, Shp)) {
    FSymbolFonts->FindAndAssign(*Shp);
    s.Marker.SymbolRotate = TGIS_ParamSize::FromField(QStringLiteral("Rotation"), 1, TGIS_SizeUnit::Radians);
    // Above 0 a size in metres; below, its magnitude in points; 0 draws no marker.
    const double size = Shp->GetFieldAsFloat(QStringLiteral("Size"));
    // The value only selects the unit here, while the size is bound to the column: 25 draws 25
    // metres, -12 draws 12 points.
    if (size > 0) s.Marker.Size = TGIS_ParamSize::FromField(QStringLiteral("Size"), 1, TGIS_SizeUnit::Metres);
    else if (size < 0) s.Marker.Size = TGIS_ParamSize::FromField(QStringLiteral("Size"), 1, TGIS_SizeUnit::Points);
    else s.Marker.Size = 0;
  } else {
    // The symbol is cleared too, as the section may still hold one from before the object became a
    // text note.
    s.Marker.Size = 0;
    s.Marker.Symbol.clear();
  }
}

void TzkMOFDefsAbstract::AssignParamsLinje(TzkMOFLayer *layMOF, TGIS_Shape *Shp) const {
  TGIS_ParamsSectionVector &s = mofOwnSection(*Shp);
  s.Line.Color = ColorFromStored(Shp->GetFieldAsInt64(QStringLiteral("Color")));
  s.Line.Width = Shp->GetFieldAsInteger(QStringLiteral("Width"));
  // The result is ignored: a line labelled with its description is still drawn, and the same goes
  // for polygons.
  AssignLabelParams(layMOF, Shp);
  FLinjeFonts->FindAndAssign(*Shp);
}

void TzkMOFDefsAbstract::AssignParamsYta(TzkMOFLayer *layMOF, TGIS_Shape *Shp) const {
  TGIS_ParamsSectionVector &s = mofOwnSection(*Shp);
  s.Area.Color = ColorFromStored(Shp->GetFieldAsInt64(QStringLiteral("Color")));
  s.Area.OutlineColor = s.Area.Color;
  s.Area.OutlineWidth = Shp->GetFieldAsInteger(QStringLiteral("OutLine"));
  AssignLabelParams(layMOF, Shp);
  FYtaFonts->FindAndAssign(*Shp);
}

// One arg call fills both places of the name. The name comes from NameMOF, so the text fits either
// module and TxtMOFDBMissing can return it unchanged.
QString TzkMOFDefsAbstract::TxtMIRDBMissing() const {
  return QStringLiteral("Databas för \"%1\" saknas. Starta redigering av \"%1\" en gång för att skapa den.").arg(NameMOF());
}

QString TzkMOFDefsAbstract::TxtMOFDBMissing() const { return TxtMIRDBMissing(); }

QString TzkMOFDefsAbstract::InfoTextKategorier() const {
  return QStringLiteral("\"%1\" är uppdelade i kategorier där varje kategori utgör ett tema, ex v: föryngringar, "
                        "vindkraft, skoterleder. Samebyn definierar själv sina kategorier.")
      .arg(NameMOF());
}
