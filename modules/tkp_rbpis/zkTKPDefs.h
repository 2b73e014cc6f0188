#pragma once
// The module objects of the off-road driving plan and of the facilities.
#include "zkProjectMyClasses.h"

class TzkTKPDefs : public TzkProjectMyClass {
public:
  const std::vector<TGIS_Layer *> *GetLayers() override { return FlstLayers.get(); }
};

class TzkRBPISDefs : public TzkProjectMyClass {
public:
  const std::vector<TGIS_Layer *> *GetLayers() override { return FlstLayers.get(); }
};

// Each made on first use and held by the definitions object's module registry.
TzkTKPDefs *GetTKPDefs();
TzkRBPISDefs *GetRBPISDefs();
