#pragma once
// The module objects of the surrounding factors and of the own land-use themes.
#include "core/zkProjectMyClasses.h"

enum TzkMOFDBType { mofMOF, mofMIR };

class TzkMOFDefsAbstract : public TzkProjectMyClass {
public:
  virtual TzkMOFDBType MOFDBType() const = 0;
  // The module's name as users see it.
  QString NameMOF() const;
  const std::vector<TGIS_Layer *> *GetLayers() override { return FlstLayers.get(); }
};

class TzkMOFDefs : public TzkMOFDefsAbstract {
public:
  TzkMOFDBType MOFDBType() const override { return mofMOF; }
};

class TzkMIRDefs : public TzkMOFDefsAbstract {
public:
  TzkMOFDBType MOFDBType() const override { return mofMIR; }
};

// Each made on first use and held by the definitions object's module registry.
TzkMOFDefs *GetMOFDefs();
TzkMIRDefs *GetMIRDefs();
void FreeMOFDefs();
void FreeMIRDefs();
