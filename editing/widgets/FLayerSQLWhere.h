#pragma once
// The window "Urvalsvillkor och tematisering": a condition on a vector layer is built by clicking a
// column, an operator and values. In filter mode the condition is the layer's scope at once and
// Cancel puts back the scope and the display the layer had; in selection mode the layer's scope is
// never touched and the condition is only handed back. The window also themes the layer by the
// unique values or equal intervals of a column, with a colour ramp and optional cycling symbols.
#include "kit/GisLayerHandle.h"
#include "kit/GisLayerVector.h"
#include "kit/GisTypes.h"
#include "platform/Property.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

class TGIS_LayerVector;
class TStatusBar;
class TzkShapeForm;

enum TLayerSQLWhereMode : int { swmNormal, swmWhereDef, swmThemeDef, swmPolyProp };
enum TzkLayerSQLWhereOp : int {
  swoEq, swoGT, swoLT, swoNotEq, swoGE, swoLE, swoIN, swoLikeBeginning, swoLikeAnyWhere, swoLikeEnd
};
enum TzkLayerSQLWhereOpFormat : int { swofNumString, swofNumOnly, swofStringOnly };

class TzkLayerSQLWhereOpDefs;

// One operator of the condition panel.
class TzkLayerSQLWhereOpDef {
public:
  // Appends itself to the list, which owns it.
  TzkLayerSQLWhereOpDef(TzkLayerSQLWhereOpDefs *ADefs, TzkLayerSQLWhereOp AOp, const QString &ATxt,
                        TzkLayerSQLWhereOpFormat AFormat);

  TzkLayerSQLWhereOpDefs *Defs() const { return FDefs; }
  TzkLayerSQLWhereOp Op() const { return FOp; }
  QString Txt() const { return FsTxt; }
  TzkLayerSQLWhereOpFormat DataFormat() const { return FFormat; }

  // Adds "(field op value)" to the list's Where and returns the new Where. The field must be one
  // of the layer's; texts are quoted with quotes doubled, numbers are checked, "in" lists are split
  // and each item quoted or checked, and the whole condition must parse. Throws Exception
  // otherwise (Where stays as it was).
  QString Add2Where(const QString &fldName, const QString &sValue);

private:
  TzkLayerSQLWhereOpDefs *FDefs;
  TzkLayerSQLWhereOp FOp;
  QString FsTxt;
  TzkLayerSQLWhereOpFormat FFormat;
};

// The operators for one layer.
class TzkLayerSQLWhereOpDefs {
public:
  explicit TzkLayerSQLWhereOpDefs(TGIS_LayerVector *lay);
  ~TzkLayerSQLWhereOpDefs();
  Q_DISABLE_COPY(TzkLayerSQLWhereOpDefs)

  // Fills the ten operators; returns their count.
  int Read();
  void Clear();
  int Count() const { return int(FItems.size()); }
  TzkLayerSQLWhereOpDef *ItemsGet(int i) const { return FItems.at(size_t(i)).get(); }
  TzkLayerSQLWhereOpDef *Items(int i) const { return ItemsGet(i); }

  MIRVALO_PROPERTY(QString, Where, FsWhere)
  QChar ValueQuote() const { return FcValueQuote; }
  TGIS_LayerVector *Layer() const { return FLayer.As<TGIS_LayerVector>(); }

private:
  friend class TzkLayerSQLWhereOpDef;
  TGIS_LayerHandle FLayer;
  std::vector<std::unique_ptr<TzkLayerSQLWhereOpDef>> FItems;
  QString FsWhere;
  QChar FcValueQuote = QLatin1Char('\'');
};

// How a field name is written in a condition: bare when the filter language reads it back as that
// name, else in brackets.
QString zkLayerSQLWhereFieldRef(const QString &fldName);

class TfrmLayerSQLWhere : public QDialog {
  Q_OBJECT
public:
  static inline const QString KeySuffix = QStringLiteral("\\Forms\\TfrmLayerSQLWhere");
  // The snapshot of the layer's display, in the run's own temporary folder.
  static inline const QString SnapshotName = QStringLiteral("LayerSQLWhere.ini");

  explicit TfrmLayerSQLWhere(QWidget *Owner = nullptr);
  ~TfrmLayerSQLWhere() override;

  TGIS_LayerVector *Layer() const { return FLayer.As<TGIS_LayerVector>(); }
  void SetLayer(TGIS_LayerVector *Value);
  QString Where() const { return FsWhere; }
  // Throws EGIS_FilterException (filter mode) for a condition the layer's scope refuses.
  void SetWhere(const QString &Value);
  TLayerSQLWhereMode Mode() const { return FMode; }
  void SetMode(TLayerSQLWhereMode Value);
  bool HasChanged() const { return FbHasChanged; }
  void SetHasChanged(bool Value);
  bool SelectionOnly() const { return FbSelectionOnly; }
  void SetSelectionOnly(bool Value);
  MIRVALO_PROPERTY(bool, SelectionCommit, FbSelectionCommit)
  QString SnapshotPath() const { return FsTmpIni; }
  TzkLayerSQLWhereOpDefs *Defs() const { return FDefs.get(); }

  // Shows the window modally; tests script it.
  int ShowModal();

  // The ramp colour at x between FdMin and FdMax (the default colour when they are equal).
  TGIS_Color RampColor(double x) const;
  // Colours as the settings keep them: red in the lowest byte, alpha in the highest.
  static int ColorToSetting(const TGIS_Color &c);
  static TGIS_Color ColorFromSetting(int v);
  TGIS_Color ButtonColor(const QPushButton *btn) const;
  void SetButtonColor(QPushButton *btn, const TGIS_Color &c);

  // Handlers.
  void FormShow();
  void lvColsClick(QTreeWidgetItem *item);
  void rbModeWhereClick();
  void rbModeThemeClick();
  void rgAllOrSelectedClick();
  void lbValuesClick();
  void btnWhereOkClick();
  void btnWhereCancelClick();
  void btnClearWhereClick();
  void memoWhereChange();
  void btnOkClick();
  void btnCancelClick();
  void btnLayerPropertiesClick();
  void rbThemeUniqueClick();
  void btnThemeOkClick();
  void btnThemeCancelClick();
  void btnPolyPropCancelClick();
  void btnColorClick(QPushButton *btn);
  void btnPolyPropOkClick();

  // Closing: OK or Cancel as the window's FormCloseQuery decides (a panel open only closes it).
  void done(int r) override;

  // Components, named as their objectName.
  QLabel *hdrColSelect;
  QTreeWidget *lvCols;
  QLabel *hdrWhere;
  QPlainTextEdit *memoWhere;
  QPushButton *btnClearWhere;
  QPushButton *btnLayerProperties;
  QPushButton *btnOk;
  QPushButton *btnCancel;
  QRadioButton *rbModeWhere;
  QRadioButton *rbModeTheme;
  // Condition panel.
  QWidget *panWhereDef;
  QLabel *lblFldCurName;
  QListWidget *lbOps;
  QLabel *hdrValues;
  QListWidget *lbValues;
  QLabel *hdrCurValue;
  QLineEdit *edtCurValue;
  QGroupBox *rgAllOrSelected;
  QRadioButton *rbSelectedValues;
  QRadioButton *rbAllValues;
  QPushButton *btnWhereOk;
  QPushButton *btnWhereCancel;
  // Theme panel.
  QWidget *panThemeDef;
  QLabel *hdrThemeValues;
  QListWidget *lbThemeValues;
  QLabel *lblThemeCount;
  QRadioButton *rbThemeUnique;
  QRadioButton *rbThemeIntervals;
  QLabel *hdrThemeIntervalsStart;
  QLineEdit *edtThemeIntervalsStart;
  QLabel *hdrThemeIntervalsWidth;
  QLineEdit *edtThemeIntervalsWidth;
  QLabel *hdrThemeIntervalsCount;
  QLineEdit *edtThemeIntervalsCount;
  QLabel *lblThemeMin;
  QLabel *lblThemeMax;
  QPushButton *btnThemeOk;
  QPushButton *btnThemeCancel;
  // Colour panel.
  QWidget *panPolyProp;
  QLabel *hdrStartColor;
  QPushButton *btnStartColor;
  QLabel *hdrEndColor;
  QPushButton *btnEndColor;
  QLabel *hdrDefaultColor;
  QPushButton *btnDefaultColor;
  QCheckBox *cbParamsSymbols;
  QPushButton *btnPolyPropOk;
  QPushButton *btnPolyPropCancel;
  QLabel *panModeSearching;
  TStatusBar *StatusBar;
  // Texts kept in hidden labels, so that the window's translation covers them.
  QLabel *lblCountUniqValues;
  QLabel *lblMinValue;
  QLabel *lblMaxValue;
  QLabel *lblErrValue;
  QLabel *lblErrMaxUniqueValues;
  QLabel *lblNoMode;
  QLabel *lblCaptionSelectionOnly;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  void msg(const QString &s);
  void centre(QWidget *pan);
  void enableButtons();
  // Every value of the column the layer yields, as sorted unique texts; Esc stops the reading.
  QStringList readValues(bool numeric);
  void themeValuesGather();
  void classStyle(const TGIS_Color &c, bool bLegend, bool bSymbol);
  bool isChosenString() const { return FbString; }
  void restoreLayer();
  void reopenLayer();

  TzkShapeForm *FFormShape = nullptr;
  TGIS_LayerHandle FLayer;
  QString FsWhere;
  QString FsScopeCur;
  std::unique_ptr<TzkLayerSQLWhereOpDefs> FDefs;
  TLayerSQLWhereMode FMode = swmNormal;
  QString FFldCurName;
  double FdMin = 0;
  double FdMax = 0;
  double FdWidth = 0;
  int FiCount = 0;
  bool FbNumeric = false;
  bool FbString = false;
  QString FsTmpIni;
  bool FbHasChanged = false;
  TGIS_Color FStartColor;
  TGIS_Color FEndColor;
  TGIS_Color FDefaultColor;
  int FPolySym = 2;
  int FArcSym = 0;
  int FMarkerSym = 0;
  bool FbSelectionOnly = false;
  bool FbSelectionCommit = true;
  bool FbReading = false;
  bool FbStopReading = false;
  bool FbSettingWhere = false;
};
