#pragma once
// The map layers of the off-road driving plan and of the facilities, as far as the rest of the
// program tells them apart.
#include "core/zkRBPDefs.h"
#include "kit/GisLayerVector.h"

// Module layers are plan layers of our own: project files find them again by their class names.
class TzkTKPLayer : public TzkLayer, public TzkModuleLayerIntf {
public:
  QString ClassName() const override { return QStringLiteral("TzkTKPLayer"); }
  TzkModuleLayerKind ModuleLayerKind() const override { return mlkTKP; }
};

class TzkRBPISLayer : public TzkLayer, public TzkModuleLayerIntf {
public:
  QString ClassName() const override { return QStringLiteral("TzkRBPISLayer"); }
  TzkModuleLayerKind ModuleLayerKind() const override { return mlkRBPIS; }
};
