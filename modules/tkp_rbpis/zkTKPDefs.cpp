#include "modules/tkp_rbpis/zkTKPDefs.h"

#include "core/zkDefs.h"

TzkTKPDefs *GetTKPDefs() {
  TzkProjectMyClasses *reg = zkDefs->MyClasses();
  if (!reg->TKPDefsObject()) reg->SetTKPDefsObject(new TzkTKPDefs());
  return static_cast<TzkTKPDefs *>(reg->TKPDefsObject());
}

TzkRBPISDefs *GetRBPISDefs() {
  TzkProjectMyClasses *reg = zkDefs->MyClasses();
  if (!reg->RBPISDefsObject()) reg->SetRBPISDefsObject(new TzkRBPISDefs());
  return static_cast<TzkRBPISDefs *>(reg->RBPISDefsObject());
}
