#include "modules/mof/zkMOFLayer.h"

#include "modules/mof/zkMOFDefs.h"

TzkModuleLayerKind TzkMOFLayer::ModuleLayerKind() const {
  if (!FDB || !FDB->OnMyDefsGet()) return mlkNone;
  const auto *defs = dynamic_cast<const TzkMOFDefsAbstract *>(FDB->OnMyDefsGet()());
  if (!defs) return mlkNone;
  return defs->MOFDBType() == mofMIR ? mlkMIR : mlkMOF;
}
