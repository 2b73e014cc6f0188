/*
 * Reads and writes the server flag through one cached field, its initialized flag and one key, so
 * both methods share a value.
 */
#include "core/zkRBPEnv.h"

#include "core/zkLanguage.h"

TzkRBPDefsBase::TzkRBPDefsBase(QObject *Owner) : TzkDefs(Owner, QStringLiteral("Mirvalo"), new TzkLanguage()) {}

bool TzkRBPDefsBase::IsServer() {
  return KeptSetting(FbIsServer, FbIsServerInitialized, QStringLiteral("IsServer"), false);
}

void TzkRBPDefsBase::SetIsServer(bool Value) {
  KeptSettingSet(FbIsServer, FbIsServerInitialized, QStringLiteral("IsServer"), Value);
}
