/*
 * Works out where the plan's files lie under a root folder, names and styles grazing-land layers,
 * and opens vector layers. Tables and samebyar are borrowed from the program's definitions object,
 * so calls that look up a type or a season need it to exist first; the path functions given the
 * types themselves, and the styling, do not. Layer recognition is passed on to the shared
 * functions.
 */
#include "plan/zkRBPDefsPlan.h"

#include "core/zkCoordinateSystem.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/zkHooks.h"
#include "plan/zkRBPDefs.h"
#include "kit/GisLayerFactory.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "plan/zkSameByar.h"

#include <QFileInfo>

#include <tuple>

namespace {

// Strips trailing slashes and backslashes, so "plan//" becomes "plan", but stops at one character
// to keep a root of "/".
QString withoutTrailingDelimiter(QString s) {
  while (s.size() > 1 && (s.endsWith(u'/') || s.endsWith(u'\\'))) s.chop(1);
  return s;
}

}  // namespace

namespace {

// The tables and the samebyar belong to the program's definitions object.
TzkRBPDefs &definitions() {
  // A missing definitions object throws here, so no reference below is taken from a null pointer.
  if (!zkRBPDefs) throw EzkHookMissing(QStringLiteral("definitionsobjektet"));
  return *zkRBPDefs;
}

}  // namespace

TzkArstider &TzkRBPDefsPlan::Arstider() { return *definitions().Arstider(); }

TzkBetesLandsTyper &TzkRBPDefsPlan::BetesLandsTyper() { return *definitions().BetesLandsTyper(); }

TzkSameByar &TzkRBPDefsPlan::SameByar() { return *definitions().SameByar(); }

QString TzkRBPDefsPlan::BetesLandPath(const QString &sRoot, const TzkBetesLandsTyp &typ, const TzkArstid &at) {
  // A type folder "karn" and a season "host" give root/karn/karn_host.shp: the type's name is both
  // the folder and the start of the file name.
  return withoutTrailingDelimiter(sRoot) + u'/' + typ.DirNamn() + u'/' + typ.DirNamn() + u'_' + at.DirNamn() +
         QStringLiteral(".shp");
}

QString TzkRBPDefsPlan::BetesLandPath(const QString &sRoot, TBeteslandsTyp typ, TArsTid at) {
  const TzkBetesLandsTyp *t = BetesLandsTyper().Find(typ);
  const TzkArstid *a = Arstider().Find(at);
  return (t && a) ? BetesLandPath(sRoot, *t, *a) : QString();
}

QString TzkRBPDefsPlan::BetesLandsLayerCaption(const TGIS_Layer *lay) {
  const TzkBetesLandsTyp *t = BetesLandsTyper().Find(lay);
  const TzkArstid *a = Arstider().Find(lay);
  return (t && a) ? t->Namn() + u'/' + a->Namn() : QString();
}

QString TzkRBPDefsPlan::InvPktDir(const TGIS_Layer &layInvPkt) {
  // The folder beside the layer's own file. For a layer at root/Punkter/Punkter.shp it is the one
  // InvPktDirOfRoot gives.
  return QFileInfo(layInvPkt.Path()).absolutePath() + QStringLiteral("/Punkter.img");
}

QString TzkRBPDefsPlan::InvPktDirOfRoot(const QString &sRootDir) {
  return withoutTrailingDelimiter(sRootDir) + QStringLiteral("/Punkter/Punkter.img");
}

QString TzkRBPDefsPlan::InvPktPath(const QString &sRootDir) {
  return withoutTrailingDelimiter(sRootDir) + QStringLiteral("/Punkter/Punkter.shp");
}

QString TzkRBPDefsPlan::ByPlanFolder(const QString &sDataRoot, const QString &sExtId) {
  return zkPathIgnoringCase(sDataRoot, QStringLiteral("ByarData/") + sExtId + QStringLiteral("/BetesL_Indeln"));
}

bool TzkRBPDefsPlan::LayerIsInvPunkt(const TGIS_Layer *lay) { return TzkDefs::LayerIsInvPunkt(lay); }

bool TzkRBPDefsPlan::LayerIsSameBy(const TGIS_Layer *lay) { return ::LayerIsSameBy(lay); }

bool TzkRBPDefsPlan::LayerIsBetMarHist(const TGIS_Layer *lay) { return ::LayerIsBetMarHist(lay); }

void TzkRBPDefsPlan::AssignBetesLandProp(TGIS_LayerVector *lay, const TzkBetesLandsTyp &typ) {
  if (!lay) return;
  TGIS_ParamsList &list = *lay->ParamsList();
  // Clearing first keeps sections of an earlier call from piling up; the section then current
  // takes the type's own look.
  list.Clear();
  lay->SetTransparency(typ.Transparency());
  TGIS_ParamsSectionVector *p = lay->Params();
  p->Legend = typ.LongNamn();
  p->Area.ShowLegend = true;
  p->Area.Color = typ.Color();
  p->Area.OutlineColor = typ.Color();
  p->Area.Pattern = TGIS_BrushStyle(typ.Pattern());
  if (typ.Typ() != bltNyckel && typ.Typ() != bltKarn) return;

  // Cause codes drawn over the type's own look.
  auto cause = [&](const char *pattern, const QString &legend) {
    // Add makes the new section the current one, so Params() must be read after it to give c and
    // not the type's section.
    list.Add();
    TGIS_ParamsSectionVector *c = lay->Params();
    // The percent signs match text on either side, so a Typ_Orsak that holds the word among others
    // is caught too.
    c->Query = QStringLiteral("Typ_Orsak like '%1'").arg(QString::fromLatin1(pattern));
    c->Legend = legend;
    c->Area.ShowLegend = true;
    return c;
  };
  for (auto [pattern, legend, brush] :
       {std::tuple{"%rastbete%", QStringLiteral("Rastbete"), TGIS_BrushStyle::BDiagonal},
        std::tuple{"%svarpass%", QString::fromUtf8("Svår passage"), TGIS_BrushStyle::DiagCross}}) {
    TGIS_ParamsSectionVector *c = cause(pattern, legend);
    c->Area.Color = typ.Color();
    c->Area.OutlineColor = typ.Color();
    c->Area.OutlineWidth = 40;
    c->Area.Pattern = brush;
  }
  TGIS_ParamsSectionVector *c = cause("%anlagg%", QString::fromUtf8("Anläggning"));
  c->MinScale = 1e-5;
  c->Area.OutlineStyle = TGIS_PenStyle::DashDot;
  c->Area.OutlineColor = TGIS_Color(0xFF000000u);
  c->Area.OutlineWidth = 80;
  c->Area.Color = TGIS_Color(0xFF000000u);
  c->Area.Symbol = QStringLiteral("Olvena ren symbols:37");
  c->Area.SymbolSize = 240;
  c->Area.SymbolGap = 0;
  c->Area.Pattern = TGIS_BrushStyle::Clear;
  // The type's own look stays current: the print legend takes a layer's current section.
  list.SetSelected(0);
}

std::unique_ptr<TGIS_LayerVector> TzkRBPDefsPlan::OpenVectorLayer(const QString &sPath) {
  std::unique_ptr<TGIS_Layer> lay = GisCreateLayer(QFileInfo(sPath).completeBaseName(), sPath);
  // The layer stays owned by lay through the cast and Open, so each early return deletes it. Null
  // stands both for a layer that is not vector and for one that fails to open.
  auto *vec = dynamic_cast<TGIS_LayerVector *>(lay.get());
  if (!vec) return nullptr;
  try {
    vec->Open();
  } catch (...) {
    return nullptr;
  }
  // vec points at the same object, so ownership passes to the returned pointer without a second
  // owner.
  lay.release();
  return std::unique_ptr<TGIS_LayerVector>(vec);
}

void TzkRBPDefsPlan::LayerProjectionSet(TGIS_Layer &lay) {
  // Without a definitions object (a tool writing plan files) the rule's own defaults apply.
  if (zkDefs) {
    zkDefs->CoordinateSystems()->LayerProjectionSet(lay);
    return;
  }
  TzkCoordinateSystem own(nullptr);
  own.LayerProjectionSet(lay);
}
