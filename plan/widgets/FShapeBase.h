#pragma once
// What the record windows (grazing land, inventory point, consultation area, grazing history;
// through TfrmObjectWindow) share: the shape shown with the layer and id it was taken with, the
// status bar, the buttons that blink it in the map, zoom to it, save it or cancel, and the steps
// of showing, checking and writing a record that do not depend on its fields.
#include "kit/GisLayerHandle.h"
#include "kit/GisLayerVector.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDialog>

#include <cstdint>
#include <functional>

class QEvent;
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
  // The rows "Skapad/ändrad:" with the date and the user of the last change, and "Server-ID:".
  QGridLayout *changeInfoGrid(QLabel *lblDate, QLabel *lblUser, QLabel *lblServerID);
  // Shows the shape: it and the layer and id it is known by from now on; the status bar empties.
  void shapeTake(TGIS_Shape *Value);
  // Ok for editing only; cancel is the default button of a read-only window.
  void buttonsReadOnlySet();
  // The window read-only or editable: its controls and its buttons.
  void readOnlyTake(bool Value);
  // The server id a save writes: the shape's "ID", or a new one of the layer for a shape never
  // replicated (iUnreadable stands for an "ID" that is no number); shown in Label.
  void serverIdTake(QLabel *Label, int iUnreadable = 0);
  // The description kept in sField and its continuation fields, shown as "Beskrivning".
  void beskrTextCreate(const QString &sField);
  // Enter moves on from every control but the descriptions, which keep their line breaks.
  void enterFilterInstall();
  // While the mouse is over Label, the status bar tells who made and changed the shape and when,
  // from its four Fields: made by, made at, changed by, changed at.
  void stampsHover(QObject *Watched, QEvent *Event, QLabel *Label, const QStringList &Fields);
  // The name in the name edit (FedtName); false, with the reason in the status bar and the
  // focus in the edit, when it is empty.
  bool nameRead(QString &sName);
  // The grazing types chosen in Combos as their codes in sBetesTyp; false, with the reason in the
  // status bar, for a type the table lacks or for none at all (the first combo takes the focus).
  bool betesTypRead(const QList<QComboBox *> &Combos, QString &sBetesTyp);
  // Nothing to save: read-only, hidden or without a shape; the status bar empties.
  bool saveSkipped();
  // Write puts the checked values into an editable copy of the shape, which is shown from then
  // on; false, with the reason in the status bar, when that failed. sGone names the shape in the
  // message when it has left its layer.
  bool recordWrite(const QString &sGone, const std::function<void(TGIS_Shape &)> &Write);
  // After the window closed through done (not after a refused save).
  virtual void closedAfterDone() {}
  // Enter in a control moves the focus on to the next one and is swallowed: true when it did.
  bool enterMovesFocus(QEvent *Event);
  // Enter moves the focus on (enterMovesFocus).
  bool eventFilter(QObject *Watched, QEvent *Event) override;
  // On showing: the name edit (FedtName, when set) takes the focus when editing; read-only,
  // no control has it.
  void showEvent(QShowEvent *Event) override;
  // A field of the shape; empty without the shape or the field.
  QString field(const QString &sName) const;

  // The shape's layer; null once the layer is freed.
  TGIS_LayerVector *currentLayer() const { return FCurrentLayer.As<TGIS_LayerVector>(); }

  TGIS_Shape *FShape = nullptr;
  TGIS_LayerHandle FCurrentLayer;
  int64_t FCurrentUId = -1;
  bool FbReadOnly = true;
  int FiServerId = 0;
  TzkBeskrText *FBeskrText = nullptr;
  TzkShapeForm *FFormShape = nullptr;
  // The edit that takes the focus on showing, when set: the record's name, which nameRead reads.
  QLineEdit *FedtName = nullptr;

private:
  bool FbZoomTakenOnly;
};
