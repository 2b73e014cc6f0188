#pragma once
// The consultation areas' files: SamradYtor.shp and its deletion log in DataRoot/RenNaring/Samrad.
#include "consultation/zkFamilyLayersCheck.h"

// The fields of SamradYtor.shp (13), in creation order.
extern const std::vector<TFld> FldsSamrad;

class TzkSamradLayersCheck : public TzkFamilyLayersCheck {
  Q_OBJECT
public:
  // On this installation's consultation folder.
  explicit TzkSamradLayersCheck(QObject *Owner = nullptr);

  static QString FileName() { return QStringLiteral("SamradYtor.shp"); }
  static QString VersionValue() { return QStringLiteral("DBVersionSamrad"); }
  static QString Version() { return QStringLiteral("2013-01-01"); }
};
