// The plan's fixed layer looks: inventory points, inventory layers and grazing lands by type, and
// the print legend's sections per grazing-land type.
#include "plan/zkRBPDefs.h"

#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "plan/zkArstider.h"
#include "plan/zkRBPDefsPlan.h"

#include <QFileInfo>

namespace {

const QString kInvPktFile = QStringLiteral("Punkter.shp");

QString fileNameOf(const TGIS_Layer *lay) { return QFileInfo(lay->Path()).fileName(); }

// A grazing-land type as the styling sees it: the type, its folder token and its short name.
struct TzkBetesLandsTypRef {
  // Points into the shared type table, which outlives these short-lived lists; nothing here owns
  // it.
  const TzkBetesLandsTyp *Typ = nullptr;
  QString DirNamn;
  QString Namn;
};

// The types in list order.
std::vector<TzkBetesLandsTypRef> betesLandsTypRefs() {
  std::vector<TzkBetesLandsTypRef> refs;
  // Every type gets an entry, also one without a folder token: the position in this list is the
  // index into AppDefinedArrParams, so leaving one out would shift the legend sections of the
  // types after it.
  for (const auto &t : TzkRBPDefsPlan::BetesLandsTyper().Items()) refs.push_back({t.get(), t->DirNamn(), t->Namn()});
  return refs;
}

// The type of a grazing-land layer by its file name: the part before the first "_" equal to a
// type's token, or without "_" a blank and the token somewhere in the name.
const TzkBetesLandsTypRef *typeOfName(const std::vector<TzkBetesLandsTypRef> &refs, const QString &name) {
  const qsizetype us = name.indexOf(u'_');
  for (const TzkBetesLandsTypRef &r : refs) {
    // An empty token would otherwise match any name that holds a blank but no "_".
    if (r.DirNamn.isEmpty()) continue;
    // For a token "abc", "abc_x.shp" matches but "abcd_x.shp" does not, since the whole part
    // before the first "_" must be equal. Without "_" the test is looser: "karta abcd.shp" matches
    // too, and the first type in list order wins.
    if (us >= 0 ? name.left(us).compare(r.DirNamn, Qt::CaseInsensitive) == 0
                : name.contains(u' ' + r.DirNamn, Qt::CaseInsensitive))
      return &r;
  }
  return nullptr;
}

void invPktSection(TGIS_ParamsSectionVector &p, const char *query, const QString &legend, int size,
                   TGIS_Color color, TGIS_Color fontColor, bool noDuplicates) {
  p.Visible = true;
  p.Query = QString::fromLatin1(query);
  p.Legend = legend;
  p.MinScale = 1e-6;
  p.Marker.Style = TGIS_MarkerStyle::Circle;
  p.Marker.Size = size;
  p.Marker.Color = color;
  p.Marker.OutlineWidth = -2;
  p.Marker.ShowLegend = true;
  p.Labels.Visible = true;
  p.Labels.Field = QStringLiteral("Yta");
  p.Labels.FontColor = fontColor;
  // When false, the section's own setting is left as it stands, not switched on.
  if (noDuplicates) p.Labels.Duplicates = false;
  p.Labels.Allocator = false;
  p.Labels.Position = TGIS_LabelPosition::MiddleRight;
  p.Labels.ShowLegend = false;
}

}  // namespace

// Builds four sections told apart by their queries. The first is filled straight after Clear; each
// later one needs Add first, so that Params() gives the new section and not the one just filled. A
// point with BetesTyp 2 and InvTyp 3 is drawn as "Lav", while BetesTyp 0 gives "Preliminär"
// whatever InvTyp holds.
void TzkRBPDefs::AssignInvPktProp(TGIS_LayerVector *layVec) {
  if (!layVec) return;
  const TGIS_Color black(0xFF000000u), red(0xFFFF0000u);
  layVec->ParamsList()->Clear();
  layVec->SetUseConfig(false);
  invPktSection(*layVec->Params(), "(BetesTyp > 0) and ((InvTyp = 1) or (InvTyp = ''))", QStringLiteral("Skog"), 200,
                TGIS_Color(0xFF00FF00u), black, true);
  layVec->ParamsList()->Add();
  invPktSection(*layVec->Params(), "(BetesTyp > 0) and (InvTyp = 2)", QString::fromUtf8("Fjäll/myr"), 200,
                TGIS_Color(0xFFFDBE85u), black, true);
  layVec->ParamsList()->Add();
  invPktSection(*layVec->Params(), "(BetesTyp > 0) and (InvTyp = 3)", QStringLiteral("Lav"), 200,
                TGIS_Color(0xFFD3D3D3u), black, true);
  layVec->ParamsList()->Add();
  invPktSection(*layVec->Params(), "BetesTyp = 0", QString::fromUtf8("Preliminär"), 160, red, red, false);
}

void TzkRBPDefs::AssignBetesLandProp(TGIS_LayerVector *layVec, const TzkBetesLandsTyp &BLTyp) {
  if (layVec) TzkRBPDefsPlan::AssignBetesLandProp(layVec, BLTyp);
}

// The base class goes first, and a layer it has styled is left alone. After that the order is the
// point file, names with " invpkt", then grazing lands; false means that no look was set.
bool TzkRBPDefs::AssignLayerProp(const QString &sPath, TGIS_Layer *lay) {
  const bool inherited = TzkRBPDefsBase::AssignLayerProp(sPath, lay);
  auto *layVec = dynamic_cast<TGIS_LayerVector *>(lay);
  // A null layer also ends here, because the cast of null gives null; the code below may therefore
  // use lay freely.
  if (inherited || !layVec) return inherited;

  const QString name = fileNameOf(lay).toLower();
  // The path is compared whole, so that half of the test only accepts the bare file name; a full
  // path is caught by the file name of the layer.
  if (name.compare(kInvPktFile, Qt::CaseInsensitive) == 0 || sPath.compare(kInvPktFile, Qt::CaseInsensitive) == 0) {
    AssignInvPktProp(layVec);
    return true;
  }
  // The name is already in lower case, so the literal must be too. The leading blank counts:
  // "karta invpkt.shp" matches, "invpkt.shp" does not.
  if (name.contains(QStringLiteral(" invpkt"))) {
    TGIS_ParamsSectionVector *p = layVec->Params();
    p->Marker.Style = TGIS_MarkerStyle::Circle;
    p->Marker.Size = -10;
    p->Marker.Color = TGIS_Color(0xFFFF0000u);
    p->Marker.OutlineWidth = -2;
    return true;
  }
  if (TzkBetesLandsTyper::LayerIsBetesland(lay)) {
    // Kept in a local because typeOfName returns a pointer into this list.
    const std::vector<TzkBetesLandsTypRef> refs = betesLandsTypRefs();
    if (const TzkBetesLandsTypRef *r = typeOfName(refs, name); r && r->Typ) {
      AssignBetesLandProp(layVec, *r->Typ);
      return true;
    }
  }
  return false;
}

// Appends one section per type to the legend layer and remembers each by pointer, in list order,
// for AppDefinedParamsAssign to fill. The layer owns the sections, so the pointers hold only while
// it keeps them. The old pointers are dropped first, even when no layer is given.
void TzkRBPDefs::AppDefinedParamsInitiate(TGIS_LayerVector *LayerVector) {
  TzkAppDefinedArrParams &kept = AppDefinedArrParams();
  kept.clear();
  if (!LayerVector) return;
  for (const TzkBetesLandsTypRef &r : betesLandsTypRefs()) {
    LayerVector->ParamsList()->Add();
    TGIS_ParamsSectionVector *p = LayerVector->Params();
    p->Visible = true;
    p->Legend = r.Namn;
    // A type stays out of the area legend until a layer of that type has been assigned.
    p->Area.ShowLegend = false;
    kept.push_back(p);
  }
}

// Copies the current section of a grazing-land layer into the legend section of its type. Only
// names starting with token and "_" count here, not the looser form with a blank that typeOfName
// accepts.
bool TzkRBPDefs::AppDefinedParamsAssign(TGIS_LayerVector *LayerVector) {
  if (!LayerVector) return false;
  const QString name = fileNameOf(LayerVector);
  const std::vector<TzkBetesLandsTypRef> refs = betesLandsTypRefs();
  TzkAppDefinedArrParams &kept = AppDefinedArrParams();
  for (size_t i = 0; i < refs.size(); ++i) {
    const QString prefix = refs[i].DirNamn + u'_';
    if (refs[i].DirNamn.isEmpty() || !name.startsWith(prefix, Qt::CaseInsensitive)) continue;
    // Before the legend layer has its sections there is nothing to fill.
    if (i >= kept.size() || !kept[i]) return false;
    // The caption and the legend switch are set after the copy, which would otherwise bring the
    // layer's own values.
    kept[i]->Assign(*LayerVector->Params());
    kept[i]->Legend = refs[i].Namn;
    kept[i]->Area.ShowLegend = true;
    return true;
  }
  return false;
}
