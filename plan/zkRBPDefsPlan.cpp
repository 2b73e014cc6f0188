#include "zkRBPDefsPlan.h"

#include "GisLayerFactory.h"
#include "GisLayerVector.h"
#include "GisParams.h"
#include "core/zkCoordinateSystem.h"
#include "core/zkRBPDefs.h"
#include "zkSameByar.h"

#include <QFileInfo>

TzkPlanContext &zkPlanContext() {
  static TzkPlanContext ctx;
  return ctx;
}

namespace {

QString withoutTrailingDelimiter(QString s) {
  while (s.size() > 1 && (s.endsWith(u'/') || s.endsWith(u'\\'))) s.chop(1);
  return s;
}

bool hasFields(const TGIS_LayerVector *lv, std::initializer_list<const char *> names) {
  for (const char *n : names)
    if (lv->FindField(QString::fromLatin1(n)) < 0) return false;
  return true;
}

}  // namespace

TzkArstider &TzkRBPDefsPlan::Arstider() {
  static TzkArstider table;
  return table;
}

TzkBetesLandsTyper &TzkRBPDefsPlan::BetesLandsTyper() {
  static TzkBetesLandsTyper table;
  return table;
}

TzkSameByar &TzkRBPDefsPlan::SameByar() {
  if (zkPlanContext().SameByar)
    if (TzkSameByar *byar = zkPlanContext().SameByar()) return *byar;
  static TzkSameByar own;
  return own;
}

QString TzkRBPDefsPlan::BetesLandPath(const QString &sRoot, const TzkBetesLandsTyp &typ, const TzkArstid &at) {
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
  return QFileInfo(layInvPkt.Path()).absolutePath() + QStringLiteral("/Punkter.img");
}

QString TzkRBPDefsPlan::InvPktDirOfRoot(const QString &sRootDir) {
  return withoutTrailingDelimiter(sRootDir) + QStringLiteral("/Punkter/Punkter.img");
}

QString TzkRBPDefsPlan::InvPktPath(const QString &sRootDir) {
  return withoutTrailingDelimiter(sRootDir) + QStringLiteral("/Punkter/Punkter.shp");
}

bool TzkRBPDefsPlan::LayerIsInvPunkt(const TGIS_Layer *lay) {
  const auto *lv = dynamic_cast<const TGIS_LayerVector *>(lay);
  return lv && lv->DefaultShapeType() == TGIS_ShapeType::Point && hasFields(lv, {"Namn", "Yta", "BetesTyp"});
}

bool TzkRBPDefsPlan::LayerIsSameBy(const TGIS_Layer *lay) { return ::LayerIsSameBy(lay); }

bool TzkRBPDefsPlan::LayerIsBetMarHist(const TGIS_Layer *lay) { return ::LayerIsBetMarHist(lay); }

void TzkRBPDefsPlan::AssignBetesLandProp(TGIS_LayerVector *lay, const TzkBetesLandsTyp &typ) {
  if (!lay) return;
  lay->ParamsList()->Clear();
  lay->SetTransparency(typ.Transparency());
  TGIS_ParamsSectionVector *p = lay->Params();
  p->Legend = typ.LongNamn();
  p->Area.ShowLegend = true;
  p->Area.Color = typ.Color();
  p->Area.OutlineColor = typ.Color();
  p->Area.Pattern = TGIS_BrushStyle(typ.Pattern());
}

std::unique_ptr<TGIS_LayerVector> TzkRBPDefsPlan::OpenVectorLayer(const QString &sPath) {
  std::unique_ptr<TGIS_Layer> lay = GisCreateLayer(QFileInfo(sPath).completeBaseName(), sPath);
  auto *vec = dynamic_cast<TGIS_LayerVector *>(lay.get());
  if (!vec) return nullptr;
  try {
    vec->Open();
  } catch (...) {
    return nullptr;
  }
  lay.release();
  return std::unique_ptr<TGIS_LayerVector>(vec);
}

void TzkRBPDefsPlan::LayerProjectionSet(TGIS_Layer &lay) {
  TzkCoordinateSystem *cs = zkPlanContext().CoordinateSystems ? zkPlanContext().CoordinateSystems() : nullptr;
  if (!cs) {
    static TzkCoordinateSystem own;
    cs = &own;
  }
  cs->LayerProjectionSet(lay);
}
