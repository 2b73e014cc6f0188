#pragma once
// The GPS transfer wizard.
#include "kit/GisTypes.h"

#include <QWidget>

class TfrmGPS : public QWidget {
  Q_OBJECT
public:
  explicit TfrmGPS(QWidget *Owner = nullptr);
  // The window has no content yet: the commands that would open it say it is not in this version.
  static constexpr bool Built = false;

  // A map click while the wizard shows its point page toggles the point near Pnt; true when the
  // click was consumed. The wizard has no point page yet, so no click is consumed.
  virtual bool DoSelectWP(const TGIS_Point &Pnt);
};
