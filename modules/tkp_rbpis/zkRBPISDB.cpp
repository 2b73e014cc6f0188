#include "modules/tkp_rbpis/zkRBPISDB.h"

#include "core/zkDefs.h"
#include "editing/zkFeature.h"
#include "kit/GisViewerBase.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"

#include <QDir>

#include <array>

namespace {

using FT = TGIS_FieldType;

TzkFld rbpisFld(const char *sName, FT Type, int iLength, int iDec = 0) { return zkModuleFld(sName, Type, iLength, iDec); }

std::vector<TzkFld> rbpisFlds(std::initializer_list<TzkFld> Head) { return zkModuleFldsWithTail(Head); }

}  // namespace

TzkFlds TzkRBPISDB::FldsAnlaggning() {
  static const std::vector<TzkFld> flds = rbpisFlds(
      {rbpisFld("Namn", FT::String, 60), rbpisFld("AnlTyp", FT::Number, 4), rbpisFld("AktAr", FT::Number, 4),
       rbpisFld("AnlDiam", FT::Number, 6), rbpisFld("Beskr", FT::String, 1024), rbpisFld("SamebyId", FT::String, 12),
       rbpisFld("Parent", FT::String, 38)});
  return flds;
}

TzkFlds TzkRBPISDB::FldsFlyttLed() {
  static const std::vector<TzkFld> flds = rbpisFlds(
      {rbpisFld("Namn", FT::String, 60), rbpisFld("LedTyp", FT::Number, 4), rbpisFld("LedStatus", FT::Number, 4),
       rbpisFld("AktAr", FT::Number, 4), rbpisFld("Beskr", FT::String, 1024), rbpisFld("LangdKM", FT::Float, 8, 8),
       rbpisFld("SamebyId", FT::String, 12)});
  return flds;
}

TzkFlds TzkRBPISDB::FldsFlyttStracka() {
  static const std::vector<TzkFld> flds = rbpisFlds(
      {rbpisFld("Namn", FT::String, 60), rbpisFld("StrStatus", FT::Number, 4), rbpisFld("BreddM", FT::Number, 4),
       rbpisFld("Beskr", FT::String, 1024), rbpisFld("SamebyId", FT::String, 12), rbpisFld("Parent", FT::String, 38)});
  return flds;
}

TzkFlds TzkRBPISDB::FldsFlyttAtgard() {
  static const std::vector<TzkFld> flds = rbpisFlds(
      {rbpisFld("AtgKod", FT::Number, 4), rbpisFld("UtfordDen", FT::String, 20), rbpisFld("BreddM", FT::Number, 4),
       rbpisFld("Beskr", FT::String, 1024), rbpisFld("SamebyId", FT::String, 12), rbpisFld("Parent", FT::String, 38)});
  return flds;
}

TzkRBPISDB::TzkRBPISDB(const QString &sPath)
    : TzkPlanModuleDB(sPath,
                      {{QStringLiteral("Anlaggning"), QStringLiteral("Fast anläggning"), FldsAnlaggning(),
                        {TGIS_ShapeType::Point}, TGIS_ShapeType::Point},
                       {QStringLiteral("FlyttLed"), QStringLiteral("Flyttled"), FldsFlyttLed(),
                        {TGIS_ShapeType::Point, TGIS_ShapeType::Polygon}, TGIS_ShapeType::Polygon},
                       {QStringLiteral("FlyttStracka"), QStringLiteral("Delsträcka"), FldsFlyttStracka(),
                        {TGIS_ShapeType::Arc}, TGIS_ShapeType::Arc},
                       {QStringLiteral("FlyttAtgard"), QStringLiteral("Åtgärd"), FldsFlyttAtgard(), {TGIS_ShapeType::Arc},
                        TGIS_ShapeType::Arc}},
                      QStringLiteral("Anlaggningar")) {}

bool TzkRBPISDB::SameByAdd(TzkFeature *Routes, TzkFeature *Anlaggningar, const QString &sExtId,
                           const QString &sDocsDir) {
  if (!Routes && !Anlaggningar) return true;
  if (!AllTablesOpen()) return false;
  if (!sDocsDir.isEmpty()) QDir().mkpath(sDocsDir);
  bool ok = true;
  if (Routes) ok = CopyTree(Routes, {LayerDBFlyttLed(), LayerDBFlyttStracka(), LayerDBFlyttAtgard()}, sDocsDir);
  if (Anlaggningar && !CopyTree(Anlaggningar, {LayerDBAnlaggning()}, sDocsDir)) ok = false;
  if (Routes) CopySameByDocs(Routes, sExtId, sDocsDir);
  return SaveCopied(ok);
}

void TzkRBPISDB::Open4Edit(QTreeWidgetItem *NodeParent) {
  Open();
  if (!Active()) return;
  SetScopeToCurrentBy();
  Add2Viewer(NodeParent, Caption(), OpenLayers());
  FbInEdit = true;
}

void TzkRBPISDB::Open4Read(QTreeWidgetItem *NodeParent) {
  Open();
  if (Active()) {
    SetScopeToAllaByar();
    Add2Viewer(NodeParent, Caption(), OpenLayers());
  }
  FbInEdit = false;
}

std::vector<TzkRBPISLayer *> TzkRBPISDB::OpenLayers() {
  const std::vector<TzkPlanModuleLayer *> made =
      OpenLayersOf({LayerKind<TzkRBPISLayerFlyttLed>(this, 1), LayerKind<TzkRBPISLayerFlyttStracka>(this, 2),
                    LayerKind<TzkRBPISLayerFlyttAtgard>(this, 3), LayerKind<TzkRBPISLayerAnlaggning>(this, 0)});
  std::vector<TzkRBPISLayer *> layers;
  for (TzkPlanModuleLayer *l : made) layers.push_back(static_cast<TzkRBPISLayer *>(l));
  for (TzkRBPISLayer *lay : layers) lay->SetSiblings(layers[3], layers[0], layers[1], layers[2]);
  return layers;
}

void TzkRBPISDB::Add2Viewer(QTreeWidgetItem *NodeParent, const QString &sText, const std::vector<TzkRBPISLayer *> &Layers) {
  if (Layers.empty()) return;
  const TzkRBPISLayer *first = Layers.front();
  const TGIS_ViewerBase *viewer = zkMainViewerBase();
  const TzkRBPISLayer *routes = first->layFlyttLed();
  if (!routes || routes->Viewer() || (viewer && viewer->IndexOf(routes) >= 0)) return;
  // The legend hangs from the last: the facilities, then measures, stretches, routes below them.
  HandOver(NodeParent, sText,
           {first->layAnlaggning(), first->layFlyttLed(), first->layFlyttStracka(), first->layAtgard()}, true,
           QStringLiteral("Flyttleder"));
}
