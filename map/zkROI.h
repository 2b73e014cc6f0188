#pragma once
// The home area: the region the map returns to, and the community it belongs to.
#include <QString>

class TzkROI {
public:
  TzkROI() = default;

  // Set from the chosen sameby; other subsystems read ExtId as the own sameby's external id.
  QString Name() const { return FsName; }
  void SetName(const QString &Value) { FsName = Value; }
  QString ExtId() const { return FsExtId; }
  void SetExtId(const QString &Value) { FsExtId = Value; }

private:
  QString FsName;
  QString FsExtId;
};
