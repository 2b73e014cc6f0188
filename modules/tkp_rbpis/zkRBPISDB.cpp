/*
 * Defines the columns of the four tables, copies a sameby into them and opens their display layers
 * as a linked set. The constructor fixes the table order as facilities, routes, stretches,
 * measures, while OpenLayers returns routes, stretches, measures, facilities, so an index from one
 * order must not be used in the other. Opening links the layers to each other first, and hanging
 * them in the map then relies on those links.
 */
#include "modules/tkp_rbpis/zkRBPISDB.h"

#include "core/zkDefs.h"
#include "editing/zkFeature.h"
#include "kit/GisViewerBase.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"

#include <QDir>

namespace {

using FT = TGIS_FieldType;

}  // namespace

// The vector is built at the first call and reused afterwards. The column names are the ones the
// plan reads and writes as strings, so a rename has to be made there too. The plan groups
// facilities by SamebyId, not by Parent.
TzkFlds TzkRBPISDB::FldsAnlaggning() {
  static const std::vector<TzkFld> flds = zkModuleFldsWithTail(
      {zkModuleFld("Namn", FT::String, 60), zkModuleFld("AnlTyp", FT::Number, 4), zkModuleFld("AktAr", FT::Number, 4),
       zkModuleFld("AnlDiam", FT::Number, 6), zkModuleFld("Beskr", FT::String, 1024),
       zkModuleFld("SamebyId", FT::String, 12), zkModuleFld("Parent", FT::String, 38)});
  return flds;
}

// A route is the top of its chain, so this table alone has no Parent column.
TzkFlds TzkRBPISDB::FldsFlyttLed() {
  static const std::vector<TzkFld> flds = zkModuleFldsWithTail(
      {zkModuleFld("Namn", FT::String, 60), zkModuleFld("LedTyp", FT::Number, 4),
       zkModuleFld("LedStatus", FT::Number, 4), zkModuleFld("AktAr", FT::Number, 4),
       zkModuleFld("Beskr", FT::String, 1024), zkModuleFld("LangdKM", FT::Float, 8, 8),
       zkModuleFld("SamebyId", FT::String, 12)});
  return flds;
}

TzkFlds TzkRBPISDB::FldsFlyttStracka() {
  static const std::vector<TzkFld> flds = zkModuleFldsWithTail(
      {zkModuleFld("Namn", FT::String, 60), zkModuleFld("StrStatus", FT::Number, 4),
       zkModuleFld("BreddM", FT::Number, 4), zkModuleFld("Beskr", FT::String, 1024),
       zkModuleFld("SamebyId", FT::String, 12), zkModuleFld("Parent", FT::String, 38)});
  return flds;
}

TzkFlds TzkRBPISDB::FldsFlyttAtgard() {
  static const std::vector<TzkFld> flds = zkModuleFldsWithTail(
      {zkModuleFld("AtgKod", FT::Number, 4), zkModuleFld("UtfordDen", FT::String, 20),
       zkModuleFld("BreddM", FT::Number, 4), zkModuleFld("Beskr", FT::String, 1024),
       zkModuleFld("SamebyId", FT::String, 12), zkModuleFld("Parent", FT::String, 38)});
  return flds;
}

// The position of an entry is its Table() index, which the LayerDB getters, the numbers in
// OpenLayers and the captions of the layers check all follow. Reordering the entries means
// changing those together.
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
  // With nothing to copy the call succeeds without needing the tables open.
  if (!Routes && !Anlaggningar) return true;
  if (!AllTablesOpen()) return false;
  if (!sDocsDir.isEmpty()) QDir().mkpath(sDocsDir);
  bool ok = true;
  // The tables are listed by depth: routes, then the stretches below them, then the measures.
  if (Routes) ok = CopyTree(Routes, {LayerDBFlyttLed(), LayerDBFlyttStracka(), LayerDBFlyttAtgard()}, sDocsDir);
  // The facilities are copied even after the routes failed, but ok can only turn false here. A
  // failure in either half therefore reaches SaveCopied.
  if (Anlaggningar && !CopyTree(Anlaggningar, {LayerDBAnlaggning()}, sDocsDir)) ok = false;
  if (Routes) CopySameByDocs(Routes, sExtId, sDocsDir);
  return SaveCopied(ok);
}

void TzkRBPISDB::hangLayers(QTreeWidgetItem *NodeParent, bool, TzkSplash &) { Add2Viewer(NodeParent, Caption(), OpenLayers()); }

std::vector<TzkRBPISLayer *> TzkRBPISDB::OpenLayers() {
  // The numbers are table positions; the order of the entries gives the positions in the returned
  // vector.
  const std::vector<TzkPlanModuleLayer *> made =
      OpenLayersOf({LayerKind<TzkRBPISLayerFlyttLed>(this, 1), LayerKind<TzkRBPISLayerFlyttStracka>(this, 2),
                    LayerKind<TzkRBPISLayerFlyttAtgard>(this, 3), LayerKind<TzkRBPISLayerAnlaggning>(this, 0)});
  std::vector<TzkRBPISLayer *> layers;
  for (TzkPlanModuleLayer *l : made) layers.push_back(static_cast<TzkRBPISLayer *>(l));
  // SetSiblings takes the facilities first, hence index 3 before 0, 1 and 2. After this loop any
  // one layer leads to the whole set, which Add2Viewer and the plan's Build depend on.
  for (TzkRBPISLayer *lay : layers) lay->SetSiblings(layers[3], layers[0], layers[1], layers[2]);
  return layers;
}

void TzkRBPISDB::Add2Viewer(QTreeWidgetItem *NodeParent, const QString &sText, const std::vector<TzkRBPISLayer *> &Layers) {
  if (Layers.empty()) return;
  const TzkRBPISLayer *first = Layers.front();
  const TGIS_ViewerBase *viewer = zkMainViewerBase();
  const TzkRBPISLayer *routes = first->layFlyttLed();
  // The routes layer stands for the whole set: if it already has a viewer, or the main map holds
  // it, the set is not hung a second time. Without a main map just the layer's own viewer counts.
  if (!routes || routes->Viewer() || (viewer && viewer->IndexOf(routes) >= 0)) return;
  // The legend hangs from the last: the facilities, then measures, stretches, routes below them.
  HandOver(NodeParent, sText,
           {first->layAnlaggning(), first->layFlyttLed(), first->layFlyttStracka(), first->layAtgard()}, true,
           QStringLiteral("Flyttleder"));
}
