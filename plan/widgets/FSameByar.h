#pragma once
// The two sameby choice windows:
// - TfrmSameByar: a check list beside the map; the ticked samebyar are the ones whose borders the
//   map's samebyar boundary layer draws, and the map zooms to them.
// - TfrmSameByarRBP: a modal chooser of the samebyar whose compiled plan is on this computer; OK
//   sets the samebyar's Selected marks.
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDialog>
#include <QString>
#include <QWidget>

class TzkSameBy;
class TzkShapeForm;

class TfrmSameByar : public QWidget {
  Q_OBJECT
public:
  explicit TfrmSameByar(QWidget *Owner = nullptr);
  ~TfrmSameByar() override;

  // Draws only the ticked samebyar's borders in the map's boundary layer of all samebyar and
  // zooms to their polygons; with "Alla byar" or nothing ticked every border shows and the map
  // zooms to the boundary layer. Nothing happens while the map has no such layer.
  void clbSameByarClick(QObject *Sender);

  // "1" or "0" per list item, in list order.
  QString CheckStates() const;

  QListWidget *clbSameByar;

private:
  void FormCreate();
  void FormDestroy();

  TzkShapeForm *FFormShape = nullptr;
};

class TfrmSameByarRBP : public QDialog {
  Q_OBJECT
public:
  explicit TfrmSameByarRBP(QWidget *Owner = nullptr);
  ~TfrmSameByarRBP() override;

  // DataRoot\ByarData\<ExtId>\BetesL_Indeln, found in any letter case (TzkRBPDefsPlan::ByPlanFolder).
  static QString PlanFolder(const TzkSameBy &By);

  void btnSelectAllClick();
  void btnUnSelectAllClick();
  // On OK: the ticks become the samebyar's Selected marks; false (the window stays) when none
  // is ticked.
  bool FormCloseQuery();

  // The sameby of a list row, found by its external id; null when the samebyar list has none.
  TzkSameBy *ByOfItem(int iRow) const;

  void done(int r) override;

  QTreeWidget *lvByar;
  QWidget *panBottom;
  QLabel *lblMessage;
  QPushButton *btnOk;
  QPushButton *btnCancel;
  QPushButton *btnUnSelectAll;
  QPushButton *btnSelectAll;
  QLabel *lblTxtNoneChosen;

private:
  void FormCreate();
  void FormDestroy();
  void showMessage(const QString &sMsg);

  TzkShapeForm *FFormShape = nullptr;
};
