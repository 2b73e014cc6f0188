#pragma once
// The plan's attribute windows: the grazing-land description "Mirvalo - beteslandsbeskrivning",
// and the plain field list that the inventory-point description shows.
#include "plan/widgets/FObjectWindow.h"
#include "plan/zkArstider.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDialog>
#include <QWidget>

#include <cstdint>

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

// The grazing land as its window keeps it.
struct TzkBeteslandRecord {
  static QString Key() { return QStringLiteral("\\Software\\Mirvalo\\Forms\\BetesLand"); }
  static QString Gone() { return QStringLiteral("betesområdet"); }
  static QString Kept() { return {}; }
  static constexpr bool Listed = false;
};

// One grazing land of a plan layer: shown read-only after a click in the map, edited modally by
// the plan editor. Only ShapeSave writes the land, and it does not save the layer.
class TfrmBetesland : public TfrmObjectWindow<TzkBeteslandRecord> {
  Q_OBJECT
public:
  explicit TfrmBetesland(QWidget *Owner = nullptr);

  void SetShape(TGIS_Shape *Value);
  void SetIsReadOnly(bool Value);

  // Writes the window's values into the land (TfrmShapeBase). Read-only or hidden: true without
  // writing.
  bool ShapeSave() override;
  void TypOrsakShow();
  // Today as "yyyy-mm-dd".
  static QString DateText();
  // The area text of a land of dArea square metres: "850 m²", "250.0 ha", "12.00 km²".
  static QString AreaText(double dArea);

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

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  QComboBox *typOrsakCombo(int i) const;
  QComboBox *betesTypCombo(int i) const;
  bool layerHas(const QString &sName) const;
  void updCreInfoShow();

  QString FCaptionOrg;
  QString FSameByArsTidsBeskrivningCaptionOrg;
  TBeteslandsTyp FBLandTyp = bltBete;
  bool FbBLandTypFound = false;
  TArsTid FArstid = atForVinter;
  bool FbArstidFound = false;
  // The land's "ID" holds a text id of the ArcGIS server, which a save leaves as it is.
  bool FbServerIdText = false;
  bool FbUseTypOrsak = false;
};
