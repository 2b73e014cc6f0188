#pragma once
// The window "Mina årstider": one sameby's season calendar as a grid of years and seasons, where
// the user changes a season's activity and dates, adds a year copied from the normal year, deletes
// a year and saves the calendar file.
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDialog>

#include <vector>

class QKeyEvent;
class TzkMinaAr;
class TzkMinArstid;
class TzkShapeForm;

class TfrmArstider : public QDialog {
  Q_OBJECT
public:
  explicit TfrmArstider(QWidget *Owner = nullptr);
  ~TfrmArstider() override;

  // The calendar edited (not owned); setting it fills the grid.
  TzkMinaAr *MinaAr() const { return FMinaAr; }
  void SetMinaAr(TzkMinaAr *Value);
  TzkMinArstid *ArstidSelected() const { return FArstidSelected; }
  bool InArstidEdit() const { return FbInArstidEdit; }
  TzkMinArstid *ArstidEdit() const { return FArstidEdit; }
  // Starts editing a season, or ends editing with null.
  void SetArstidEdit(TzkMinArstid *Value);
  // The season a grid cell carries (by its year and season, looked up in the calendar); null for
  // the fixed row and column, empty cells and a season the calendar no longer has.
  TzkMinArstid *ArstidOfCell(int iRow, int iCol) const;

  void grdArSelectCell(int ACol, int ARow);
  void grdArDblClick();
  void btnStartEditClick();
  void btnNyttArClick();
  void btnDeleteArClick();
  void btnSaveClick();
  void btnCancelClick();

  // Components, named as their objectName.
  QTableWidget *grdAr;
  QWidget *panEditArstid;
  QLabel *hdrEditArstid;
  QCheckBox *cbEditActive;
  QLabel *lblEditFrom;
  QLabel *lblEditTo;
  QLabel *lblEditDD;
  QLabel *lblEditMM;
  QLabel *lblEditYYYY;
  QLineEdit *edtEditStartDay;
  QLineEdit *edtEditStartMonth;
  QLineEdit *edtEditStartYear;
  QLineEdit *edtEditStoppDay;
  QLineEdit *edtEditStoppMonth;
  QLineEdit *edtEditStoppYear;
  QPushButton *btnNyttAr;
  QPushButton *btnStartEdit;
  QPushButton *btnDeleteAr;
  QPushButton *btnSave;
  QPushButton *btnCancel;
  // Texts kept in hidden labels, so that the window's translation covers them.
  QLabel *lblTxtNormalAr;
  QLabel *lblTxtNyttArHeader;
  QLabel *lblTxtNyttArPrompt;
  QLabel *lblTxtDeleteAr;
  QLabel *lblTxtNoFile;

protected:
  void keyPressEvent(QKeyEvent *Event) override;

private:
  void FormCreate();
  void FormDestroy();
  void fillGrid();
  void showArstid(TzkMinArstid *at);
  void setInArstidEdit(bool Value);
  std::vector<QWidget *> yearControls() const;
  // The season to start editing: that of the selected cell, else the last one selected.
  TzkMinArstid *arstidToEdit() const;
  void saveEdit();
  void saveCalendar();

  TzkMinaAr *FMinaAr = nullptr;            // not owned
  TzkMinArstid *FArstidSelected = nullptr;  // not owned
  TzkMinArstid *FArstidEdit = nullptr;      // not owned
  bool FbInArstidEdit = false;
  QString FsCaption;
  TzkShapeForm *FFormShape = nullptr;
};
