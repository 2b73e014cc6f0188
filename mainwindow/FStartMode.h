#pragma once
// The window that asks how the program shall start this time.
#include "plan/zkRBPDefs.h"
#include "platform/Property.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDialog>

#include <functional>

class TfrmStartMode : public QDialog {
  Q_OBJECT
public:
  explicit TfrmStartMode(QWidget *Owner = nullptr);

  MIRVALO_PROPERTY(TzkStartMode, StartMode, FStartMode)
  // The selected item (-1 for none) of "Visa tom karta", "Lägg till Min Sameby",
  // "Öppna föregående projekt", "Lägg till publika data".
  int ItemIndex() const;
  void SetItemIndex(int Index);

  // Selects the item of the preset start mode.
  void FormActivate();
  // Takes the start mode of the selected item.
  void FormCloseQuery(bool &CanClose);

  // Shows the window modally and returns its modal result. Tests script it.
  int ShowModal();

protected:
  void showEvent(QShowEvent *event) override;
  void done(int r) override;

private:
  TzkStartMode FStartMode = smQuery;
  QGroupBox *rgStartMode;
  QButtonGroup *FGroup;
  QPushButton *btnOk;
};
