#include "modules/tkp_rbpis/zkTKPDB.h"

#include "core/zkDefs.h"
#include "core/zkHooks.h"
#include "core/zkRBPDefs.h"
#include "editing/zkFeature.h"
#include "editing/zkLayerSQLite.h"
#include "kit/GisViewerBase.h"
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

TzkTKPDB::~TzkTKPDB() {
  Close();
  // A map or the legend frees the layers it took; the rest go here.
  const std::vector<MadeLayer> made = std::move(FlstMade);
  FlstMade.clear();
  for (const MadeLayer &m : made) {
    m.Layer->SetDB(nullptr);
    if (!m.HandedOver && !m.Layer->Viewer()) delete m.Layer;
  }
}

void TzkTKPDB::LayerGone(TzkTKPLayer *lay) {
  std::erase_if(FlstMade, [lay](const MadeLayer &m) { return m.Layer == lay; });
}

bool TzkTKPDB::Made(const TGIS_Layer *lay) const {
  return std::any_of(FlstMade.begin(), FlstMade.end(), [lay](const MadeLayer &m) { return m.Layer == lay; });
}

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
  if (!zkDefs) throw Exception(QStringLiteral("no definitions object"));
  const std::vector<TGIS_Layer *> list(Layers.begin(), Layers.end());
  const std::vector<TGIS_Layer *> taken = zkHook(zkDefs->OnAddModuleLayers, "OnAddModuleLayers")(NodeParent, Caption(), list, false);
  for (MadeLayer &m : FlstMade)
    if (std::find(taken.begin(), taken.end(), m.Layer) != taken.end()) m.HandedOver = true;
}

std::vector<TzkTKPLayer *> TzkTKPDB::OpenLayers() {
  TzkTKPLayer *found[3] = {nullptr, nullptr, nullptr};
  if (TGIS_ViewerBase *viewer = zkMainViewerBase())
    for (int i = 0; i < viewer->Count(); ++i) {
      TGIS_Layer *l = viewer->Items(i);
      if (auto *b = dynamic_cast<TzkTKPLayerBasLed *>(l)) found[0] = b;
      else if (auto *s = dynamic_cast<TzkTKPLayerStracka *>(l)) found[1] = s;
      else if (auto *a = dynamic_cast<TzkTKPLayerAtgard *>(l)) found[2] = a;
    }
  TzkLayerSQLite *tables[3] = {LayerDBBasLed(), LayerDbStracka(), LayerDBAtgard()};
  for (int i = 0; i < 3; ++i) {
    TzkTKPLayer *lay = found[i];
    if (lay) {
      lay->RevertShapes();
      if (lay->DB() != this) {
        if (lay->DB()) lay->DB()->LayerGone(lay);
        lay->SetDB(this);
        FlstMade.push_back({lay, true});
      }
    } else {
      if (i == 0) lay = new TzkTKPLayerBasLed(this);
      else if (i == 1) lay = new TzkTKPLayerStracka(this);
      else lay = new TzkTKPLayerAtgard(this);
      FlstMade.push_back({lay, false});
    }
    lay->BuildFromLayer(tables[i]);
    found[i] = lay;
  }
  for (TzkTKPLayer *lay : found) lay->SetSiblings(found[0], found[1], found[2]);
  return {found[0], found[1], found[2]};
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
