#pragma once
// What the main window needs of an editor window before it shows it: the table of contents and
// the tool buttons the editor drives while it works, then its own preparation. An editor of the
// window registry that does not offer this cannot be started from the main window yet.
class QAbstractButton;
class QObject;

struct TzkEditStartButtons {
  QObject *Legend = nullptr;
  QAbstractButton *Digit = nullptr;
  QAbstractButton *EditFunctions = nullptr;
  // The map tool the editor gives back when it ends.
  QAbstractButton *Button2Restore = nullptr;
};

class TzkEditStart {
public:
  virtual ~TzkEditStart() = default;
  // The plan, consultation and grazing-history editors take all four; the module editors take
  // the edit-functions button, then the digitise button (passed on to their digitiser), then the
  // button to restore, in that order, and no legend.
  virtual void EditStartButtonsSet(const TzkEditStartButtons &Buttons) = 0;
  // The editor's preparation (Prepare, or Prepare4Edit for the modules); false keeps it hidden.
  virtual bool EditStartPrepare() = 0;
};
