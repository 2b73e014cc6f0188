#pragma once
// The folders of the consultation areas and the grazing history under a data folder.
#include <QString>

// sDataRoot + "/RenNaring/Samrad", matched ignoring case against what exists.
QString zkSamradDir(const QString &sDataRoot);
// The consultation areas' documents: zkSamradDir + "/Dokument".
QString zkSamradDokDir(const QString &sDataRoot);
// sDataRoot + "/RenNaring/BetesmarksHistorik", matched ignoring case.
QString zkBetMarHistDir(const QString &sDataRoot);
// The same for this installation's data folder; empty while there is none.
QString zkSamradDir();
QString zkSamradDokDir();
QString zkBetMarHistDir();
