/*
 * Makes the module objects of the driving plan and the facilities on demand: GetTKPDefs and
 * GetRBPISDefs fill a registry slot on the first call, and the object then makes its database
 * component and code lists when they are first asked for. GetLayers opens the database and keeps
 * pointers to its display layers in FlstLayers, without owning them. FindLayer first drops that
 * list if one of its layers is gone, then leaves the search to the base class. HandOut and
 * TakeBack move a layer's ownership through the database component, which keeps account of the
 * layers it made.
 */
#include "modules/tkp_rbpis/zkTKPDefs.h"

#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "modules/tkp_rbpis/zkRBPISCodes.h"
#include "modules/tkp_rbpis/zkRBPISDB.h"
#include "modules/tkp_rbpis/zkTKPCodes.h"
#include "modules/tkp_rbpis/zkTKPDB.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"

#include <algorithm>

// Get and Set must belong to the same slot, since the result is read back from the registry after
// Make. zkDefs must exist by then.
TzkProjectMyClass *zkModuleDefsObject(TzkProjectMyClass *(TzkProjectMyClasses::*Get)() const,
                                      void (TzkProjectMyClasses::*Set)(TzkProjectMyClass *),
                                      const std::function<TzkProjectMyClass *()> &Make) {
  TzkProjectMyClasses *reg = zkDefs->MyClasses();
  if (!(reg->*Get)()) (reg->*Set)(Make());
  return (reg->*Get)();
}

// The cast to T in zkModuleDefsOf is unchecked, so a getter has to pair its class with that
// class's own slot.
TzkTKPDefs *GetTKPDefs() {
  return zkModuleDefsOf<TzkTKPDefs>(&TzkProjectMyClasses::TKPDefsObject, &TzkProjectMyClasses::SetTKPDefsObject);
}

TzkRBPISDefs *GetRBPISDefs() {
  return zkModuleDefsOf<TzkRBPISDefs>(&TzkProjectMyClasses::RBPISDefsObject, &TzkProjectMyClasses::SetRBPISDefsObject);
}

TzkTKPDefs::TzkTKPDefs() {
  // These texts must equal what the layers' ClassName() returns, or a saved project does not find
  // its layers again.
  FlstClassNames << QStringLiteral("TzkTKPLayerBasLed") << QStringLiteral("TzkTKPLayerStracka")
                 << QStringLiteral("TzkTKPLayerAtgard");
}

// Defined here because the unique_ptr members need the complete code list classes to delete them,
// and the header only declares those.
TzkTKPDefs::~TzkTKPDefs() = default;

namespace {

template <class T>
T *tkpMadeOnce(std::unique_ptr<T> &slot) {
  if (!slot) slot = std::make_unique<T>();
  return slot.get();
}

// A file below the current data folder.
QString tkpDataFile(const QString &sRel) {
  // sRel has to begin with a slash, as the two parts are joined without one: "D:/Data" and
  // "/TKP/x" give "D:/Data/TKP/x". Without an environment sRel comes back alone.
  const QString root = zkDefs && zkDefs->Env() ? zkDefs->Env()->DataRoot() : QString();
  return root + sRel;
}

// Opens the database and keeps its display layers in Slot, or nothing when it is not active.
template <class DB>
const std::vector<TGIS_Layer *> *moduleLayers(std::unique_ptr<std::vector<TGIS_Layer *>> &Slot, DB *MyDB,
                                              TzkSplash &Progress) {
  // Emptied before the open, so that a failed open yields null and not the list of an earlier
  // call.
  Slot.reset();
  MyDB->Open(Progress);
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

template <class Self, class Db>
TzkPlanModuleDefsOf<Self, Db>::~TzkPlanModuleDefsOf() {
  // The layer list points into layers the database may free.
  FlstLayers.reset();
  FDB.reset();
}

template <class Self, class Db>
Db *TzkPlanModuleDefsOf<Self, Db>::DB() {
  // The path is fixed here; a data folder changed later does not reach a component that already
  // exists.
  if (!FDB) FDB = std::make_unique<Db>(Self::DBPath());
  return FDB.get();
}

template <class Self, class Db>
const std::vector<TGIS_Layer *> *TzkPlanModuleDefsOf<Self, Db>::GetLayers(TzkSplash &Progress) {
  return moduleLayers(FlstLayers, DB(), Progress);
}

template <class Self, class Db>
TzkProjectLayer TzkPlanModuleDefsOf<Self, Db>::FindLayer(const QString &sClassName, const QString &sSameBy,
                                                          QTreeWidgetItem *Node, TzkSplash &Progress) {
  moduleLayersCheck(FlstLayers, DB());
  return TzkProjectMyClass::FindLayer(sClassName, sSameBy, Node, Progress);
}

template <class Self, class Db>
std::unique_ptr<TGIS_Layer> TzkPlanModuleDefsOf<Self, Db>::HandOut(TGIS_Layer *lay) {
  return DB()->HandOut(lay);
}

template <class Self, class Db>
void TzkPlanModuleDefsOf<Self, Db>::TakeBack(std::unique_ptr<TGIS_Layer> lay) {
  DB()->TakeBack(std::move(lay));
}

template <class Self, class Db>
void TzkPlanModuleDefsOf<Self, Db>::Add2Viewer(QTreeWidgetItem *NodeParent, TzkSplash &Progress) {
  // The edit layers stay as the module window left them.
  if (DB()->InEdit()) return;
  DB()->Open4Read(NodeParent, Progress);
}

template <class Self, class Db>
void TzkPlanModuleDefsOf<Self, Db>::OpenLayers(TzkSplash &Progress) {
  DB()->SetActive(true, Progress);
}

// The template's bodies stand in this file and the header declares both instances extern, so a
// further module class needs its own line here or its calls do not link.
template class TzkPlanModuleDefsOf<TzkTKPDefs, TzkTKPDB>;
template class TzkPlanModuleDefsOf<TzkRBPISDefs, TzkRBPISDB>;

TzkTKPBasLedSyften *TzkTKPDefs::Syften() { return tkpMadeOnce(FSyften); }
TzkTKPSasonger *TzkTKPDefs::Sasonger() { return tkpMadeOnce(FSasonger); }
TzkTKPBasLedPrio1s *TzkTKPDefs::Prio1s() { return tkpMadeOnce(FPrio1s); }
TzkTKPBasLedPrio2s *TzkTKPDefs::Prio2s() { return tkpMadeOnce(FPrio2s); }
TzkTKPBasLedPrio3s *TzkTKPDefs::Prio3s() { return tkpMadeOnce(FPrio3s); }
TzkTKPAtgDefs *TzkTKPDefs::AtgDefs() { return tkpMadeOnce(FAtgDefs); }
TzkTKPHydrologier *TzkTKPDefs::Hydrologier() { return tkpMadeOnce(FHydrologier); }

QString TzkTKPDefs::DBPath() { return tkpDataFile(QStringLiteral("/TKP/TKP Aktuell/TKP.sqlite")); }


TzkRBPISDefs::TzkRBPISDefs() {
  FlstClassNames << QStringLiteral("TzkRBPISLayerFlyttLed") << QStringLiteral("TzkRBPISLayerFlyttStracka")
                 << QStringLiteral("TzkRBPISLayerFlyttAtgard") << QStringLiteral("TzkRBPISLayerAnlaggning");
}
TzkRBPISDefs::~TzkRBPISDefs() = default;

QString TzkRBPISDefs::DBPath() {
  return tkpDataFile(QStringLiteral("/Anlaggningar/Anlaggningar Aktuell/Anlaggningar.sqlite"));
}

TzkRBPISFlyttLedTyper *TzkRBPISDefs::FlyttLedTyper() { return tkpMadeOnce(FFlyttLedTyper); }
TzkRBPISFlyttLedStatusar *TzkRBPISDefs::FlyttLedStatusar() { return tkpMadeOnce(FFlyttLedStatusar); }
TzkRBPISFlyttAtgDefs *TzkRBPISDefs::AtgDefs() { return tkpMadeOnce(FAtgDefs); }
TzkRBPISAnlaggningTyper *TzkRBPISDefs::AnlaggningTyper() { return tkpMadeOnce(FAnlaggningTyper); }
