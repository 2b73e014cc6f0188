#pragma once
// The module objects of the off-road driving plan and of the facilities.
//
// The off-road driving plan's module object owns its database component, knows the class names
// of its three display layers (so that a saved project finds them again) and hangs them in the
// table of contents for reading.
#include "core/zkProjectMyClasses.h"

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

class TzkTKPDefs : public TzkProjectMyClass {
public:
  static constexpr bool Built = true;

  TzkTKPDefs();
  ~TzkTKPDefs() override;

  // The database component, made on first use with the path of that moment.
  TzkTKPDB *DB();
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

  // Opens the database and holds its three display layers (base routes, sub-stretches,
  // measures); null when the file is missing or a table does not open.
  const std::vector<TGIS_Layer *> *GetLayers() override;
  // As the base's, but a list that holds a layer freed since (the map was emptied) is made anew.
  TGIS_Layer *FindLayer(const QString &sClassName, const QString &sSameBy, QTreeWidgetItem *Node) override;
  // Hangs the layers, read only and inactive, under the plan's group below NodeParent ("Min by"
  // when null), unless the database is open for editing. The caller refreshes the legend.
  void Add2Viewer(QTreeWidgetItem *NodeParent);
  void OpenLayers();

private:
  std::unique_ptr<TzkTKPDB> FDB;
  std::unique_ptr<TzkTKPBasLedSyften> FSyften;
  std::unique_ptr<TzkTKPSasonger> FSasonger;
  std::unique_ptr<TzkTKPBasLedPrio1s> FPrio1s;
  std::unique_ptr<TzkTKPBasLedPrio2s> FPrio2s;
  std::unique_ptr<TzkTKPBasLedPrio3s> FPrio3s;
  std::unique_ptr<TzkTKPAtgDefs> FAtgDefs;
  std::unique_ptr<TzkTKPHydrologier> FHydrologier;
};

// The facilities' module object: owns its database component and the code lists, knows the class
// names of its four display layers and hangs them in the table of contents for reading.
class TzkRBPISDefs : public TzkProjectMyClass {
public:
  static constexpr bool Built = true;

  TzkRBPISDefs();
  ~TzkRBPISDefs() override;

  // The database component, made on first use with the path of that moment.
  TzkRBPISDB *DB();
  // DataRoot + "/Anlaggningar/Anlaggningar Aktuell/Anlaggningar.sqlite", from the current data folder.
  static QString DBPath();
  // The code lists, each made on first use and shared read only; features keep their items.
  TzkRBPISFlyttLedTyper *FlyttLedTyper();
  TzkRBPISFlyttLedStatusar *FlyttLedStatusar();
  TzkRBPISFlyttAtgDefs *AtgDefs();
  TzkRBPISAnlaggningTyper *AnlaggningTyper();

  // Opens the database and holds its four display layers (routes, stretches, measures,
  // facilities); null when the file is missing or a table does not open.
  const std::vector<TGIS_Layer *> *GetLayers() override;
  // As the base's, but a list that holds a layer freed since (the map was emptied) is made anew.
  TGIS_Layer *FindLayer(const QString &sClassName, const QString &sSameBy, QTreeWidgetItem *Node) override;
  // Hangs the layers, read only and active, as the group "Mina anläggningar" below NodeParent
  // ("Min by" when null), unless the database is open for editing. The caller refreshes the legend.
  void Add2Viewer(QTreeWidgetItem *NodeParent);
  void OpenLayers();

private:
  std::unique_ptr<TzkRBPISDB> FDB;
  std::unique_ptr<TzkRBPISFlyttLedTyper> FFlyttLedTyper;
  std::unique_ptr<TzkRBPISFlyttLedStatusar> FFlyttLedStatusar;
  std::unique_ptr<TzkRBPISFlyttAtgDefs> FAtgDefs;
  std::unique_ptr<TzkRBPISAnlaggningTyper> FAnlaggningTyper;
};

// Each made on first use and held by the definitions object's module registry.
TzkTKPDefs *GetTKPDefs();
TzkRBPISDefs *GetRBPISDefs();
