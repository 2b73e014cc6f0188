#pragma once
// The module objects of the off-road driving plan and of the facilities: each owns its database
// component and code lists, knows the class names of its display layers (so that a saved project
// finds them again) and hangs them in the table of contents for reading.
#include "core/zkProjectMyClasses.h"

#include <functional>
#include <memory>

class TzkTKPAtgDefs;
class TzkTKPBasLedPrio1s;
class TzkTKPBasLedPrio2s;
class TzkTKPBasLedPrio3s;
class TzkTKPBasLedSyften;
class TzkTKPDB;
class TzkTKPHydrologier;
class TzkTKPSasonger;
class TzkRBPISAnlaggningTyper;
class TzkRBPISDB;
class TzkRBPISFlyttAtgDefs;
class TzkRBPISFlyttLedStatusar;
class TzkRBPISFlyttLedTyper;
class TzkRBPISDefs;
class TzkTKPDefs;

// What the two module objects share: the database component (Db), made on first use with the
// path Self::DBPath() of that moment, its display layers held for a saved project, and their
// hanging in the table of contents for reading.
template <class Self, class Db>
class TzkPlanModuleDefsOf : public TzkProjectMyClass {
public:
  ~TzkPlanModuleDefsOf() override;

  Db *DB();
  // Opens the database and holds its display layers; null when the file is missing or a table
  // does not open.
  const std::vector<TGIS_Layer *> *GetLayers(TzkSplash &Progress) override;
  // As the base's, but a list that holds a layer freed since (the map was emptied) is made anew.
  TzkProjectLayer FindLayer(const QString &sClassName, const QString &sSameBy, QTreeWidgetItem *Node,
                            TzkSplash &Progress) override;
  void TakeBack(std::unique_ptr<TGIS_Layer> lay) override;
  // Hangs the layers for reading (as the database's Open4Read) below NodeParent ("Min by" when
  // null), unless the database is open for editing. The caller refreshes the legend.
  void Add2Viewer(QTreeWidgetItem *NodeParent, TzkSplash &Progress);
  void OpenLayers(TzkSplash &Progress);

protected:
  // A layer the database made and still owns.
  std::unique_ptr<TGIS_Layer> HandOut(TGIS_Layer *lay) override;

  std::unique_ptr<Db> FDB;
};

extern template class TzkPlanModuleDefsOf<TzkTKPDefs, TzkTKPDB>;
extern template class TzkPlanModuleDefsOf<TzkRBPISDefs, TzkRBPISDB>;

// The driving plan's module object: the database's three display layers are its base routes,
// sub-stretches and measures; they hang read only and inactive under the plan's group.
class TzkTKPDefs : public TzkPlanModuleDefsOf<TzkTKPDefs, TzkTKPDB> {
public:
  static constexpr bool Built = true;

  TzkTKPDefs();
  ~TzkTKPDefs() override;

  // The code lists, each made on first use and shared read only; callers keep their items.
  TzkTKPBasLedSyften *Syften();
  TzkTKPSasonger *Sasonger();
  TzkTKPBasLedPrio1s *Prio1s();
  TzkTKPBasLedPrio2s *Prio2s();
  TzkTKPBasLedPrio3s *Prio3s();
  TzkTKPAtgDefs *AtgDefs();
  TzkTKPHydrologier *Hydrologier();
  // DataRoot + "/TKP/TKP Aktuell/TKP.sqlite", from the current data folder.
  static QString DBPath();

private:
  std::unique_ptr<TzkTKPBasLedSyften> FSyften;
  std::unique_ptr<TzkTKPSasonger> FSasonger;
  std::unique_ptr<TzkTKPBasLedPrio1s> FPrio1s;
  std::unique_ptr<TzkTKPBasLedPrio2s> FPrio2s;
  std::unique_ptr<TzkTKPBasLedPrio3s> FPrio3s;
  std::unique_ptr<TzkTKPAtgDefs> FAtgDefs;
  std::unique_ptr<TzkTKPHydrologier> FHydrologier;
};

// The facilities' module object: owns its database component and the code lists, knows the class
// names of its four display layers (routes, stretches, measures, facilities) and hangs them, read
// only and active, as the group "Mina anläggningar".
class TzkRBPISDefs : public TzkPlanModuleDefsOf<TzkRBPISDefs, TzkRBPISDB> {
public:
  static constexpr bool Built = true;

  TzkRBPISDefs();
  ~TzkRBPISDefs() override;

  // DataRoot + "/Anlaggningar/Anlaggningar Aktuell/Anlaggningar.sqlite", from the current data folder.
  static QString DBPath();
  // The code lists, each made on first use and shared read only; features keep their items.
  TzkRBPISFlyttLedTyper *FlyttLedTyper();
  TzkRBPISFlyttLedStatusar *FlyttLedStatusar();
  TzkRBPISFlyttAtgDefs *AtgDefs();
  TzkRBPISAnlaggningTyper *AnlaggningTyper();

private:
  std::unique_ptr<TzkRBPISFlyttLedTyper> FFlyttLedTyper;
  std::unique_ptr<TzkRBPISFlyttLedStatusar> FFlyttLedStatusar;
  std::unique_ptr<TzkRBPISFlyttAtgDefs> FAtgDefs;
  std::unique_ptr<TzkRBPISAnlaggningTyper> FAnlaggningTyper;
};

// Each made on first use and held by the definitions object's module registry.
TzkTKPDefs *GetTKPDefs();
TzkRBPISDefs *GetRBPISDefs();

// The module object in the registry's slot (read by Get, set by Set), made by Make when the slot
// is empty.
TzkProjectMyClass *zkModuleDefsObject(TzkProjectMyClass *(TzkProjectMyClasses::*Get)() const,
                                      void (TzkProjectMyClasses::*Set)(TzkProjectMyClass *),
                                      const std::function<TzkProjectMyClass *()> &Make);
// The module object of class T in the slot, made with its default constructor.
template <class T>
T *zkModuleDefsOf(TzkProjectMyClass *(TzkProjectMyClasses::*Get)() const,
                  void (TzkProjectMyClasses::*Set)(TzkProjectMyClass *)) {
  return static_cast<T *>(zkModuleDefsObject(Get, Set, [] { return new T(); }));
}
