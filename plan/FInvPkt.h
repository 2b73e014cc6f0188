#pragma once
// The inventory-point description window.
#include "plan/FBetesland.h"

class TfrmInvPkt : public TfrmShapeFields {
  Q_OBJECT
public:
  explicit TfrmInvPkt(QWidget *Owner = nullptr);
};
