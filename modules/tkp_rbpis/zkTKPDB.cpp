/*
 * Defines the TKP plan's module database, opens its tables as linked layers and copies a whole
 * sameby into it. The tables go from parent to child: base routes, stretches, measures. The
 * constructor's table list, the numbers in OpenLayers and the targets in SameByAdd all follow this
 * order and have to agree.
 */
#include "modules/tkp_rbpis/zkTKPDB.h"

#include "core/zkDefs.h"
#include "plan/zkRBPDefs.h"
#include "editing/zkFeature.h"
#include "editing/zkLayerSQLite.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"

#include <QDir>

namespace {

using FT = TGIS_FieldType;

}  // namespace

// Syfte, Sasong and Prio1 to Prio3 are also the field names the code lists look up, so a rename
// has to be made in both places.
TzkFlds TzkTKPDB::FldsBasLed() {
  static const std::vector<TzkFld> flds = zkModuleFldsWithTail(
      {zkModuleFld("Namn", FT::String, 60), zkModuleFld("Syfte", FT::Number, 4), zkModuleFld("Sasong", FT::Number, 4),
       zkModuleFld("Prio1", FT::Number, 4), zkModuleFld("Prio2", FT::Number, 4), zkModuleFld("Prio3", FT::Number, 4),
       zkModuleFld("Beskr", FT::String, 1024), zkModuleFld("LangdKM", FT::Float, 8, 8),
       zkModuleFld("SamebyId", FT::String, 12)});
  return flds;
}

// Unlike a base route, a stretch has a Parent field, as does a measure.
TzkFlds TzkTKPDB::FldsStracka() {
  static const std::vector<TzkFld> flds = zkModuleFldsWithTail(
      {zkModuleFld("Namn", FT::String, 60), zkModuleFld("Sasong", FT::Number, 4),
       zkModuleFld("Hydrologi", FT::Number, 4), zkModuleFld("BreddM", FT::Number, 4),
       zkModuleFld("Beskr", FT::String, 1024), zkModuleFld("SamebyId", FT::String, 12),
       zkModuleFld("Parent", FT::String, 38)});
  return flds;
}

TzkFlds TzkTKPDB::FldsAtgard() {
  static const std::vector<TzkFld> flds = zkModuleFldsWithTail(
      {zkModuleFld("AtgKod", FT::Number, 4), zkModuleFld("UtfordDen", FT::String, 20),
       zkModuleFld("BreddM", FT::Number, 4), zkModuleFld("Beskr", FT::String, 1024),
       zkModuleFld("SamebyId", FT::String, 12), zkModuleFld("Parent", FT::String, 38)});
  return flds;
}

// Base routes accept points as well as polygons; the other two tables accept lines only.
TzkTKPDB::TzkTKPDB(const QString &sPath)
    : TzkPlanModuleDB(sPath,
                      {{QStringLiteral("BasLed"), QStringLiteral("Basled"), FldsBasLed(),
                        {TGIS_ShapeType::Point, TGIS_ShapeType::Polygon}, TGIS_ShapeType::Polygon},
                       {QStringLiteral("DelStracka"), QStringLiteral("Delsträcka"), FldsStracka(), {TGIS_ShapeType::Arc},
                        TGIS_ShapeType::Arc},
                       {QStringLiteral("AtgardsStracka"), QStringLiteral("Åtgärd"), FldsAtgard(), {TGIS_ShapeType::Arc},
                        TGIS_ShapeType::Arc}},
                      QStringLiteral("TKP")) {}

void TzkTKPDB::hangLayers(QTreeWidgetItem *NodeParent, bool, TzkSplash &) {
  const std::vector<TzkTKPLayer *> layers = OpenLayers();
  // A vector of derived pointers does not convert to a vector of base pointers, so a new one is
  // built from the range.
  HandOver(NodeParent, Caption(), std::vector<TGIS_Layer *>(layers.begin(), layers.end()), false);
}

std::vector<TzkTKPLayer *> TzkTKPDB::OpenLayers() {
  const std::vector<TzkPlanModuleLayer *> made =
      OpenLayersOf({LayerKind<TzkTKPLayerBasLed>(this, 0), LayerKind<TzkTKPLayerStracka>(this, 1),
                    LayerKind<TzkTKPLayerAtgard>(this, 2)});
  std::vector<TzkTKPLayer *> layers;
  for (TzkPlanModuleLayer *l : made) layers.push_back(static_cast<TzkTKPLayer *>(l));
  // The siblings are indexed only inside the loop, so an empty result is harmless; any other has
  // to hold all three layers.
  for (TzkTKPLayer *lay : layers) lay->SetSiblings(layers[0], layers[1], layers[2]);
  return layers;
}

// ---- a whole sameby

bool TzkTKPDB::SameByAdd(TzkFeature *SameBySrc, const QString &sExtId, const QString &sDocsDir) {
  if (!SameBySrc) return true;
  if (!AllTablesOpen()) return false;
  if (!sDocsDir.isEmpty()) QDir().mkpath(sDocsDir);
  const bool ok = CopyTree(SameBySrc, {LayerDBBasLed(), LayerDbStracka(), LayerDBAtgard()}, sDocsDir);
  // Runs whatever CopyTree returned; the outcome of the copying goes to SaveCopied, which gives
  // the final result.
  CopySameByDocs(SameBySrc, sExtId, sDocsDir);
  return SaveCopied(ok);
}
