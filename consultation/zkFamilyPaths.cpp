/*
 * Builds the family folders' paths from a data folder, either one passed in or this installation's
 * own. Both forms go through the same helper, so an unknown data folder gives an empty path, which
 * callers must test before they add a file name.
 */
#include "consultation/zkFamilyPaths.h"

#include "core/zkDefs.h"
#include "core/zkEnvM.h"

namespace {

// Either the settings object or its environment may be absent; both cases give the empty path.
QString dataRoot() { return zkDefs && zkDefs->Env() ? zkDefs->Env()->DataRoot() : QString(); }

// Without a data folder there is no family folder: nothing is read or made anywhere else.
QString under(const QString &sDataRoot, const QString &sRelative) {
  return sDataRoot.isEmpty() ? QString() : zkPathIgnoringCase(sDataRoot, sRelative);
}

}  // namespace

QString zkSamradDir(const QString &sDataRoot) { return under(sDataRoot, QStringLiteral("RenNaring/Samrad")); }
QString zkSamradDokDir(const QString &sDataRoot) { return under(sDataRoot, QStringLiteral("RenNaring/Samrad/Dokument")); }
QString zkBetMarHistDir(const QString &sDataRoot) {
  return under(sDataRoot, QStringLiteral("RenNaring/BetesmarksHistorik"));
}
QString zkSamradDir() { return zkSamradDir(dataRoot()); }
QString zkSamradDokDir() { return zkSamradDokDir(dataRoot()); }
QString zkBetMarHistDir() { return zkBetMarHistDir(dataRoot()); }
