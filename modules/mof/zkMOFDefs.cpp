#include "modules/mof/zkMOFDefs.h"

#include "core/zkDefs.h"

QString TzkMOFDefsAbstract::NameMOF() const {
  return MOFDBType() == mofMIR ? QStringLiteral("Min vazaveza") : QStringLiteral("Mina omvärldsfaktorer");
}

TzkMOFDefs *GetMOFDefs() {
  TzkProjectMyClasses *reg = zkDefs->MyClasses();
  if (!reg->MOFDefsObject()) reg->SetMOFDefsObject(new TzkMOFDefs());
  return static_cast<TzkMOFDefs *>(reg->MOFDefsObject());
}

TzkMIRDefs *GetMIRDefs() {
  TzkProjectMyClasses *reg = zkDefs->MyClasses();
  if (!reg->MIRDefsObject()) reg->SetMIRDefsObject(new TzkMIRDefs());
  return static_cast<TzkMIRDefs *>(reg->MIRDefsObject());
}

void FreeMOFDefs() { zkDefs->MyClasses()->SetMOFDefsObject(nullptr); }
void FreeMIRDefs() { zkDefs->MyClasses()->SetMIRDefsObject(nullptr); }
