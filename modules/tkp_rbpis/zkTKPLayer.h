#pragma once
// The map layers of the off-road driving plan and of the facilities, as far as the rest of the
// program tells them apart.
#include "GisLayerVector.h"
#include "core/zkRBPDefs.h"

class TzkTKPLayer : public TGIS_LayerVector, public TzkModuleLayerIntf {
public:
  TzkModuleLayerKind ModuleLayerKind() const override { return mlkTKP; }
};

class TzkRBPISLayer : public TGIS_LayerVector, public TzkModuleLayerIntf {
public:
  TzkModuleLayerKind ModuleLayerKind() const override { return mlkRBPIS; }
};
