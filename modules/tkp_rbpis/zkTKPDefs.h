#pragma once
// The module objects of the off-road driving plan and of the facilities.
#include "core/zkProjectMyClasses.h"

// Both modules hang their layers, read only, under a legend node ("Min by" when null) unless their
// database is open for editing; no refresh. Their databases are not part of the program yet, so
// there is nothing to hang.
class TzkTKPDefs : public TzkProjectMyClass {
public:
  // Nothing to add yet: the commands that add the module's themes say it is not in this version.
  static constexpr bool Built = false;
  void Add2Viewer(QTreeWidgetItem *NodeParent) { (void)NodeParent; }
  const std::vector<TGIS_Layer *> *GetLayers() override { return FlstLayers.get(); }
};

class TzkRBPISDefs : public TzkProjectMyClass {
public:
  // Nothing to add yet: the commands that add the module's themes say it is not in this version.
  static constexpr bool Built = false;
  void Add2Viewer(QTreeWidgetItem *NodeParent) { (void)NodeParent; }
  const std::vector<TGIS_Layer *> *GetLayers() override { return FlstLayers.get(); }
};

// Each made on first use and held by the definitions object's module registry.
TzkTKPDefs *GetTKPDefs();
TzkRBPISDefs *GetRBPISDefs();
