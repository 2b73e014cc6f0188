#pragma once
// The plan's attribute windows: the grazing-land description "Mirvalo - beteslandsbeskrivning",
// and the plain field list that the inventory-point description shows.
#include "plan/zkArstider.h"

#include <QDialog>
#include <QWidget>

#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTableWidget;
class TGIS_LayerVector;
class TGIS_Shape;
class TzkBeskrText;
class TzkShapeForm;

// A window that lists one shape's fields and values.
class TfrmShapeFields : public QWidget {
  Q_OBJECT
public:
  TfrmShapeFields(QWidget *Owner, Qt::WindowFlags flags, const QString &sName, const QString &sCaption);

  TGIS_Shape *Shape() const { return FShape; }
  // Shows the shape's fields; null empties the window.
  void SetShape(TGIS_Shape *Value);
  bool IsReadOnly() const { return FbReadOnly; }
  void SetIsReadOnly(bool Value);

  QTableWidget *grdFields;

private:
  void fieldsShow();

  TGIS_Shape *FShape = nullptr;
  bool FbReadOnly = true;
};

// One grazing land of a plan layer: shown read-only after a click in the map, edited modally by
// the plan editor. Only ShapeSave writes the land, and it does not save the layer.
class TfrmBetesland : public QDialog {
  Q_OBJECT
public:
  explicit TfrmBetesland(QWidget *Owner = nullptr);
  ~TfrmBetesland() override;

  // The land shown (not owned); after a save its editable copy. Callers set it first.
  TGIS_Shape *Shape() const { return FShape; }
  void SetShape(TGIS_Shape *Value);
  bool IsReadOnly() const { return FbReadOnly; }
  void SetIsReadOnly(bool Value);
  // The server id that a save writes.
  int ServerId() const { return FiServerId; }

  // Writes the window's values into the land; false, with the reason in the status bar, when a
  // value is refused or the writing failed. Read-only or hidden: true without writing.
  bool ShapeSave();
  void TypOrsakShow();
  void StatusSet(const QString &sText);
  QString StatusText() const;
  // Today as "yyyy-mm-dd".
  static QString DateText();
  // The area text of a land of dArea square metres: "850 m²", "250.0 ha", "12.00 km²".
  static QString AreaText(double dArea);

  void btnSaveClick();
  void btnCancelClick();
  void btnBlinkClick();
  void btnZoomToClick();
  void btnSameByArsTidsBeskrivningClick();

  // Components, named as their objectName.
  QWidget *panNameInfo;
  QLabel *lblBlandTyp;
  QLabel *lblArsTid;
  QLabel *lblArea;
  QLineEdit *edtNamn;
  QWidget *panTypOrsak;
  QLabel *hdrTypOrsak1;
  QComboBox *cmbTypOrsak1;
  QComboBox *cmbTypOrsak2;
  QComboBox *cmbTypOrsak3;
  QComboBox *cmbTypOrsak4;
  QWidget *panBetesTyp;
  QLabel *hdrBetesTyp;
  QComboBox *cmbBetesTyp1;
  QComboBox *cmbBetesTyp2;
  QComboBox *cmbBetesTyp3;
  QComboBox *cmbBetesTyp4;
  QLabel *lblHangLav;
  QLineEdit *edtHangLav;
  QLabel *lblHangLavAndel;
  QWidget *panMemo;
  QPlainTextEdit *memoBeskr;
  QPushButton *btnSameByArsTidsBeskrivning;
  QWidget *panInfo;
  QLabel *lblServerIDCaption;
  QLabel *lblServerID;
  QLabel *lblUpdCreInfo;
  QStatusBar *barStat;
  QPushButton *btnSave;
  QPushButton *btnCancel;
  QPushButton *btnBlink;
  QPushButton *btnZoomTo;

public slots:
  void done(int r) override;

protected:
  void showEvent(QShowEvent *Event) override;
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  QComboBox *typOrsakCombo(int i) const;
  QComboBox *betesTypCombo(int i) const;
  QString field(const QString &sName) const;
  bool layerHas(const QString &sName) const;
  void updCreInfoShow();

  TGIS_Shape *FShape = nullptr;
  QString FCaptionOrg;
  QString FSameByArsTidsBeskrivningCaptionOrg;
  TGIS_LayerVector *FCurrentLayer = nullptr;
  int64_t FCurrentUId = -1;
  TBeteslandsTyp FBLandTyp = bltBete;
  bool FbBLandTypFound = false;
  TArsTid FArstid = atForVinter;
  bool FbArstidFound = false;
  int FiServerId = 0;
  // The land's "ID" holds a text id of the ArcGIS server, which a save leaves as it is.
  bool FbServerIdText = false;
  bool FbReadOnly = true;
  bool FbUseTypOrsak = false;
  TzkBeskrText *FBeskrText;
  TzkShapeForm *FFormShape;
};
