#pragma once
// The inventory-point description window.
#include "plan/FBetesland.h"

class TfrmInvPkt : public TfrmShapeFields {
  Q_OBJECT
public:
  explicit TfrmInvPkt(QWidget *Owner = nullptr);

  // The folder of the geotagged photo the point was made from, where the window looks for the
  // point's photos; empty when the point was not made from a photo.
  QString Dir4GeoTag() const { return FsDir4GeoTag; }
  void SetDir4GeoTag(const QString &Value) { FsDir4GeoTag = Value; }

private:
  QString FsDir4GeoTag;
};
