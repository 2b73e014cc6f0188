#include "arcgis/zkArcGISDefs.h"

#include <memory>

namespace {
std::unique_ptr<TzkArcGISDefs> &instance() {
  static std::unique_ptr<TzkArcGISDefs> defs;
  return defs;
}
}  // namespace

TzkArcGISDefs::TzkArcGISDefs(QObject *Owner) : QObject(Owner) {}

bool TzkArcGISDefs::LoginAuto() {
  if (FbLoginActive) return true;
  if (OnLoginSaved && OnLoginSaved(*this)) FbLoginActive = true;
  else if (OnLoginShow && OnLoginShow(*this)) FbLoginActive = true;
  return FbLoginActive;
}

TzkArcGISDefs *GetArcGISDefs() {
  if (!instance()) instance() = std::make_unique<TzkArcGISDefs>();
  return instance().get();
}

void FreeArcGISDefs() { instance().reset(); }
