#include "modules/tkp_rbpis/zkTKPDefs.h"

#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "modules/tkp_rbpis/zkRBPISCodes.h"
#include "modules/tkp_rbpis/zkRBPISDB.h"
#include "modules/tkp_rbpis/zkTKPCodes.h"
#include "modules/tkp_rbpis/zkTKPDB.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"

#include <algorithm>

TzkTKPDefs *GetTKPDefs() {
  TzkProjectMyClasses *reg = zkDefs->MyClasses();
  if (!reg->TKPDefsObject()) reg->SetTKPDefsObject(new TzkTKPDefs());
  return static_cast<TzkTKPDefs *>(reg->TKPDefsObject());
}

TzkRBPISDefs *GetRBPISDefs() {
  TzkProjectMyClasses *reg = zkDefs->MyClasses();
  if (!reg->RBPISDefsObject()) reg->SetRBPISDefsObject(new TzkRBPISDefs());
  return static_cast<TzkRBPISDefs *>(reg->RBPISDefsObject());
}

TzkTKPDefs::TzkTKPDefs() {
  FlstClassNames << QStringLiteral("TzkTKPLayerBasLed") << QStringLiteral("TzkTKPLayerStracka")
                 << QStringLiteral("TzkTKPLayerAtgard");
}

TzkTKPDefs::~TzkTKPDefs() {
  // The layer list points into layers the database may free.
  FlstLayers.reset();
  FDB.reset();
}

TzkTKPDB *TzkTKPDefs::DB() {
  if (!FDB) FDB = std::make_unique<TzkTKPDB>(DBPath());
  return FDB.get();
}

namespace {

template <class T>
T *tkpMadeOnce(std::unique_ptr<T> &slot) {
  if (!slot) slot = std::make_unique<T>();
  return slot.get();
}

// A file below the current data folder.
QString tkpDataFile(const QString &sRel) {
  const QString root = zkDefs && zkDefs->Env() ? zkDefs->Env()->DataRoot() : QString();
  return root + sRel;
}

// Opens the database and keeps its display layers in Slot, or nothing when it is not active.
template <class DB>
const std::vector<TGIS_Layer *> *moduleLayers(std::unique_ptr<std::vector<TGIS_Layer *>> &Slot, DB *MyDB) {
  Slot.reset();
  MyDB->Open();
  if (MyDB->Active()) {
    auto list = std::make_unique<std::vector<TGIS_Layer *>>();
    for (auto *lay : MyDB->OpenLayers()) list->push_back(lay);
    Slot = std::move(list);
  }
  return Slot.get();
}

// Drops a kept list that holds a layer freed since.
void moduleLayersCheck(std::unique_ptr<std::vector<TGIS_Layer *>> &Slot, const TzkPlanModuleDB *MyDB) {
  if (Slot && std::any_of(Slot->begin(), Slot->end(), [MyDB](TGIS_Layer *l) { return !MyDB->Made(l); })) Slot.reset();
}

}  // namespace

TzkTKPBasLedSyften *TzkTKPDefs::Syften() { return tkpMadeOnce(FSyften); }
TzkTKPSasonger *TzkTKPDefs::Sasonger() { return tkpMadeOnce(FSasonger); }
TzkTKPBasLedPrio1s *TzkTKPDefs::Prio1s() { return tkpMadeOnce(FPrio1s); }
TzkTKPBasLedPrio2s *TzkTKPDefs::Prio2s() { return tkpMadeOnce(FPrio2s); }
TzkTKPBasLedPrio3s *TzkTKPDefs::Prio3s() { return tkpMadeOnce(FPrio3s); }
TzkTKPAtgDefs *TzkTKPDefs::AtgDefs() { return tkpMadeOnce(FAtgDefs); }
TzkTKPHydrologier *TzkTKPDefs::Hydrologier() { return tkpMadeOnce(FHydrologier); }

QString TzkTKPDefs::DBPath() { return tkpDataFile(QStringLiteral("/TKP/TKP Aktuell/TKP.sqlite")); }

const std::vector<TGIS_Layer *> *TzkTKPDefs::GetLayers() { return moduleLayers(FlstLayers, DB()); }

TGIS_Layer *TzkTKPDefs::FindLayer(const QString &sClassName, const QString &sSameBy, QTreeWidgetItem *Node) {
  moduleLayersCheck(FlstLayers, DB());
  return TzkProjectMyClass::FindLayer(sClassName, sSameBy, Node);
}

void TzkTKPDefs::Add2Viewer(QTreeWidgetItem *NodeParent) {
  // The edit layers stay as the module window left them.
  if (DB()->InEdit()) return;
  DB()->Open4Read(NodeParent);
}

void TzkTKPDefs::OpenLayers() { DB()->SetActive(true); }

TzkRBPISDefs::TzkRBPISDefs() {
  FlstClassNames << QStringLiteral("TzkRBPISLayerFlyttLed") << QStringLiteral("TzkRBPISLayerFlyttStracka")
                 << QStringLiteral("TzkRBPISLayerFlyttAtgard") << QStringLiteral("TzkRBPISLayerAnlaggning");
}
TzkRBPISDefs::~TzkRBPISDefs() {
  FlstLayers.reset();
  FDB.reset();
}

TzkRBPISDB *TzkRBPISDefs::DB() {
  if (!FDB) FDB = std::make_unique<TzkRBPISDB>(DBPath());
  return FDB.get();
}

QString TzkRBPISDefs::DBPath() {
  return tkpDataFile(QStringLiteral("/Anlaggningar/Anlaggningar Aktuell/Anlaggningar.sqlite"));
}

TzkRBPISFlyttLedTyper *TzkRBPISDefs::FlyttLedTyper() { return tkpMadeOnce(FFlyttLedTyper); }
TzkRBPISFlyttLedStatusar *TzkRBPISDefs::FlyttLedStatusar() { return tkpMadeOnce(FFlyttLedStatusar); }
TzkRBPISFlyttAtgDefs *TzkRBPISDefs::AtgDefs() { return tkpMadeOnce(FAtgDefs); }
TzkRBPISAnlaggningTyper *TzkRBPISDefs::AnlaggningTyper() { return tkpMadeOnce(FAnlaggningTyper); }

const std::vector<TGIS_Layer *> *TzkRBPISDefs::GetLayers() { return moduleLayers(FlstLayers, DB()); }

TGIS_Layer *TzkRBPISDefs::FindLayer(const QString &sClassName, const QString &sSameBy, QTreeWidgetItem *Node) {
  moduleLayersCheck(FlstLayers, DB());
  return TzkProjectMyClass::FindLayer(sClassName, sSameBy, Node);
}

void TzkRBPISDefs::Add2Viewer(QTreeWidgetItem *NodeParent) {
  // The edit layers stay as the module window left them.
  if (DB()->InEdit()) return;
  DB()->Open4Read(NodeParent);
}

void TzkRBPISDefs::OpenLayers() { DB()->SetActive(true); }
