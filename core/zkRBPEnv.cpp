#include "core/zkRBPEnv.h"

#include "core/zkLanguage.h"

TzkRBPDefsBase::TzkRBPDefsBase(QObject *Owner) : TzkDefs(Owner, QStringLiteral("Mirvalo"), new TzkLanguage()) {}

bool TzkRBPDefsBase::IsServer() {
  if (!FbIsServerInitialized) {
    FbIsServer = ValueGet(KeyAppSettings(), QStringLiteral("IsServer"), false);
    FbIsServerInitialized = true;
  }
  return FbIsServer;
}

void TzkRBPDefsBase::SetIsServer(bool Value) {
  FbIsServer = Value;
  FbIsServerInitialized = true;
  ValueSet(KeyAppSettings(), QStringLiteral("IsServer"), Value);
}
