#include "zkRBPEnv.h"

#include "zkLanguage.h"

TzkRBPDefsBase::TzkRBPDefsBase(QObject *Owner) : TzkDefs(Owner, QStringLiteral("Mirvalo"), new TzkLanguage()) {}
