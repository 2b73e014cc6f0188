#include "modules/tkp_rbpis/zkTKPDB.h"

#include "core/zkDefs.h"
#include "core/zkRBPDefs.h"
#include "editing/zkFeature.h"
#include "editing/zkLayerSQLite.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"

#include <QDir>

#include <algorithm>
#include <array>

namespace {

using FT = TGIS_FieldType;

const std::array kTKPFldsBasLed = {
    TzkFld{QStringLiteral("Namn"), FT::String, 60, 0, {}},      TzkFld{QStringLiteral("Syfte"), FT::Number, 4, 0, {}},
    TzkFld{QStringLiteral("Sasong"), FT::Number, 4, 0, {}},     TzkFld{QStringLiteral("Prio1"), FT::Number, 4, 0, {}},
    TzkFld{QStringLiteral("Prio2"), FT::Number, 4, 0, {}},      TzkFld{QStringLiteral("Prio3"), FT::Number, 4, 0, {}},
    TzkFld{QStringLiteral("Beskr"), FT::String, 1024, 0, {}},   TzkFld{QStringLiteral("LangdKM"), FT::Float, 8, 8, {}},
    TzkFld{QStringLiteral("SamebyId"), FT::String, 12, 0, {}},  TzkFld{QStringLiteral("GUID"), FT::String, 38, 0, {}},
    TzkFld{QStringLiteral("Borttag"), FT::Number, 4, 0, {}},    TzkFld{QStringLiteral("SkapadAv"), FT::String, 60, 0, {}},
    TzkFld{QStringLiteral("SkapadDen"), FT::String, 20, 0, {}}, TzkFld{QStringLiteral("AndradAv"), FT::String, 60, 0, {}},
    TzkFld{QStringLiteral("AndradDen"), FT::String, 20, 0, {}},
};

const std::array kTKPFldsStracka = {
    TzkFld{QStringLiteral("Namn"), FT::String, 60, 0, {}},      TzkFld{QStringLiteral("Sasong"), FT::Number, 4, 0, {}},
    TzkFld{QStringLiteral("Hydrologi"), FT::Number, 4, 0, {}},  TzkFld{QStringLiteral("BreddM"), FT::Number, 4, 0, {}},
    TzkFld{QStringLiteral("Beskr"), FT::String, 1024, 0, {}},   TzkFld{QStringLiteral("SamebyId"), FT::String, 12, 0, {}},
    TzkFld{QStringLiteral("Parent"), FT::String, 38, 0, {}},    TzkFld{QStringLiteral("GUID"), FT::String, 38, 0, {}},
    TzkFld{QStringLiteral("Borttag"), FT::Number, 4, 0, {}},    TzkFld{QStringLiteral("SkapadAv"), FT::String, 60, 0, {}},
    TzkFld{QStringLiteral("SkapadDen"), FT::String, 20, 0, {}}, TzkFld{QStringLiteral("AndradAv"), FT::String, 60, 0, {}},
    TzkFld{QStringLiteral("AndradDen"), FT::String, 20, 0, {}},
};

const std::array kTKPFldsAtgard = {
    TzkFld{QStringLiteral("AtgKod"), FT::Number, 4, 0, {}},     TzkFld{QStringLiteral("UtfordDen"), FT::String, 20, 0, {}},
    TzkFld{QStringLiteral("BreddM"), FT::Number, 4, 0, {}},     TzkFld{QStringLiteral("Beskr"), FT::String, 1024, 0, {}},
    TzkFld{QStringLiteral("SamebyId"), FT::String, 12, 0, {}},  TzkFld{QStringLiteral("Parent"), FT::String, 38, 0, {}},
    TzkFld{QStringLiteral("GUID"), FT::String, 38, 0, {}},      TzkFld{QStringLiteral("Borttag"), FT::Number, 4, 0, {}},
    TzkFld{QStringLiteral("SkapadAv"), FT::String, 60, 0, {}},  TzkFld{QStringLiteral("SkapadDen"), FT::String, 20, 0, {}},
    TzkFld{QStringLiteral("AndradAv"), FT::String, 60, 0, {}},  TzkFld{QStringLiteral("AndradDen"), FT::String, 20, 0, {}},
};

}  // namespace

TzkFlds TzkTKPDB::FldsBasLed() { return kTKPFldsBasLed; }
TzkFlds TzkTKPDB::FldsStracka() { return kTKPFldsStracka; }
TzkFlds TzkTKPDB::FldsAtgard() { return kTKPFldsAtgard; }

TzkTKPDB::TzkTKPDB(const QString &sPath)
    : TzkPlanModuleDB(sPath,
                      {{QStringLiteral("BasLed"), QStringLiteral("Basled"), FldsBasLed(),
                        {TGIS_ShapeType::Point, TGIS_ShapeType::Polygon}, TGIS_ShapeType::Polygon},
                       {QStringLiteral("DelStracka"), QStringLiteral("Delsträcka"), FldsStracka(), {TGIS_ShapeType::Arc},
                        TGIS_ShapeType::Arc},
                       {QStringLiteral("AtgardsStracka"), QStringLiteral("Åtgärd"), FldsAtgard(), {TGIS_ShapeType::Arc},
                        TGIS_ShapeType::Arc}},
                      QStringLiteral("TKP")) {}

void TzkTKPDB::Open4Edit(QTreeWidgetItem *NodeParent) {
  Open();
  if (!Active()) return;
  SetScopeToCurrentBy();
  Add2Viewer(NodeParent, OpenLayers());
  FbInEdit = true;
}

void TzkTKPDB::Open4Read(QTreeWidgetItem *NodeParent) {
  Open();
  if (Active()) {
    SetScopeToAllaByar();
    Add2Viewer(NodeParent, OpenLayers());
  }
  FbInEdit = false;
}

void TzkTKPDB::Add2Viewer(QTreeWidgetItem *NodeParent, const std::vector<TzkTKPLayer *> &Layers) {
  HandOver(NodeParent, Caption(), std::vector<TGIS_Layer *>(Layers.begin(), Layers.end()), false);
}

std::vector<TzkTKPLayer *> TzkTKPDB::OpenLayers() {
  const std::vector<TzkPlanModuleLayer *> made =
      OpenLayersOf({LayerKind<TzkTKPLayerBasLed>(this, 0), LayerKind<TzkTKPLayerStracka>(this, 1),
                    LayerKind<TzkTKPLayerAtgard>(this, 2)});
  std::vector<TzkTKPLayer *> layers;
  for (TzkPlanModuleLayer *l : made) layers.push_back(static_cast<TzkTKPLayer *>(l));
  for (TzkTKPLayer *lay : layers) lay->SetSiblings(layers[0], layers[1], layers[2]);
  return layers;
}

// ---- a whole sameby

bool TzkTKPDB::SameByAdd(TzkFeature *SameBySrc, const QString &sExtId, const QString &sDocsDir) {
  if (!SameBySrc) return true;
  if (!AllTablesOpen()) return false;
  if (!sDocsDir.isEmpty()) QDir().mkpath(sDocsDir);
  const bool ok = CopyTree(SameBySrc, {LayerDBBasLed(), LayerDbStracka(), LayerDBAtgard()}, sDocsDir);
  CopySameByDocs(SameBySrc, sExtId, sDocsDir);
  return SaveCopied(ok);
}
