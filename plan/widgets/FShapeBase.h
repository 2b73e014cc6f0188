#pragma once
// What the plan's two shape windows (the grazing-land and the inventory-point description) share:
// the shape shown with the layer and id it was taken with, the status bar, and the buttons that
// blink it in the map, zoom to it, save it or cancel.
#include <QDialog>

#include <cstdint>

class QEvent;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QStatusBar;
class TGIS_LayerVector;
class TGIS_Shape;
class TzkBeskrText;
class TzkShapeForm;

class TfrmShapeBase : public QDialog {
  Q_OBJECT
public:
  // bZoomTakenOnly: zoom only to a shape still known by the layer and id it was taken with, as
  // blinking does.
  TfrmShapeBase(QWidget *Owner, Qt::WindowFlags Flags, bool bZoomTakenOnly);

  // The shape shown (not owned); after a save its editable copy. Callers set it first.
  TGIS_Shape *Shape() const { return FShape; }
  bool IsReadOnly() const { return FbReadOnly; }

  // Writes the window's values into the shape; false, with the reason in the status bar, when a
  // value is refused or the writing failed.
  virtual bool ShapeSave() = 0;
  void StatusSet(const QString &sText);
  QString StatusText() const;

  void btnSaveClick();
  void btnCancelClick();
  void btnBlinkClick();
  void btnZoomToClick();

  QStatusBar *barStat = nullptr;
  QPushButton *btnSave = nullptr;
  QPushButton *btnCancel = nullptr;
  QPushButton *btnBlink = nullptr;
  QPushButton *btnZoomTo = nullptr;

public slots:
  void done(int r) override;

protected:
  // The four buttons as children of Parent, connected, and their row (blink and zoom left, Ok and
  // cancel right) laid out on RowOwner, or free for the caller to add when RowOwner is null.
  QHBoxLayout *buttonsCreate(QWidget *Parent, QWidget *RowOwner);
  void statusBarCreate();
  // Shows the shape: it and the layer and id it is known by from now on.
  void shapeTake(TGIS_Shape *Value);
  // Ok for editing only; cancel is the default button of a read-only window.
  void buttonsReadOnlySet();
  // After the window closed through done (not after a refused save).
  virtual void closedAfterDone() {}
  // Enter in a control moves the focus on to the next one and is swallowed: true when it did.
  bool enterMovesFocus(QEvent *Event);
  // On showing: the name takes the focus when editing; read-only, no control has it.
  void focusOnShow(QLineEdit *edtName);
  // A field of the shape; empty without the shape or the field.
  QString field(const QString &sName) const;

  TGIS_Shape *FShape = nullptr;
  TGIS_LayerVector *FCurrentLayer = nullptr;
  int64_t FCurrentUId = -1;
  bool FbReadOnly = true;
  int FiServerId = 0;
  TzkBeskrText *FBeskrText = nullptr;
  TzkShapeForm *FFormShape = nullptr;

private:
  bool FbZoomTakenOnly;
};
