#pragma once
// The own themes' edit component: the edit-layer set and the digitiser of one module window, and
// the database check before the window shows the categories.
#include "editing/widgets/zkEditLayers.h"
#include "modules/mof/zkMOFDB.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QObject>

class TzkDigit;

// The module window's editable layers; the editing core's set as it is.
class TzkMOFLayers : public TzkEditLayers {
  Q_OBJECT
public:
  using TzkEditLayers::TzkEditLayers;
};

class TzkMOF : public QObject {
  Q_OBJECT
public:
  explicit TzkMOF(QObject *Owner = nullptr);
  ~TzkMOF() override;

  TzkMOFLayers *EditLayers() const { return FEditLayers; }
  TzkDigit *Digit() const { return FDigit; }
  bool HasEdits() const;

  // The module's table check (by OnMyDefsGet) when it is required or bForceCheck, with the map
  // emptied while it runs and frmMaster kept open; then the chosen sameby. False, after the user
  // was told why, when the user declined the check, the check failed or no sameby is chosen.
  bool Prepare(QWidget *frmMaster, const TzkOnMyDefsGet &OnMyDefsGet, bool bForceCheck);

private:
  TzkMOFLayers *FEditLayers;
  TzkDigit *FDigit;
};
