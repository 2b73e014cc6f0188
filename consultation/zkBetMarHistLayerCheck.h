#pragma once
// The grazing history's files: BetMarHist.shp and its deletion log in
// DataRoot/RenNaring/BetesmarksHistorik.
#include "consultation/zkFamilyLayersCheck.h"

// The fields of BetMarHist.shp (15), in creation order.
extern const std::vector<TFld> FldsBetMarHist;

class TzkBetMarHistLayersCheck : public TzkFamilyLayersCheck {
  Q_OBJECT
public:
  // On this installation's grazing-history folder.
  explicit TzkBetMarHistLayersCheck(QObject *Owner = nullptr);

  static QString FileName() { return QStringLiteral("BetMarHist.shp"); }
  static QString VersionValue() { return QStringLiteral("DBVersionBetMarHist"); }
  static QString Version() { return QStringLiteral("2013-01-01"); }
};
