#pragma once
// The window "Positionsdatabas": choosing, creating and checking the position database, importing
// the map's collar layers into it, and a condition on the stored positions to export them into the
// map, to show them in a table or to delete them. "Positionsdatabas, tabelläge" is its table view.
#include "collars/zkPosDB.h"
#include "collars/zkPosDBCondition.h"
#include "collars/zkPosDBImport.h"
#include "plan/zkMinaAr.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDialog>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QStandardItemModel;
class TGIS_DataSet;
class TzkForms;
class TzkLegendSteps;
class TzkShapeForm;

enum TzkPosDBExportFormat { efTemp, efDirectory };

class TfrmPosDB : public QWidget {
  Q_OBJECT
public:
  explicit TfrmPosDB(QWidget *Owner = nullptr);
  ~TfrmPosDB() override;

  // The legend's command: shows the registry's window restored and in front and hands it the
  // legend. A registry that is not the plan's, or gives no such window, throws.
  static void ShowFor(TzkForms *Forms, TzkLegendSteps *Legend);

  // The columns of the layer list, in field order; the last three are hidden.
  enum TLayerColumn {
    colImportTxt, colName, colCount, colUpdateModeTxt, colCollarIds, colDateFrom, colDateTo, colFldCollarId,
    colFldTimeStamp, colObjLayer, colUpdateMode, colImport, colCount_
  };

  TzkPosDB &DB() { return *FDB; }
  TzkPosDBLayerItems &LayerItems() { return FLayerItems; }
  TzkPosDBCondition &Condition() { return FCond; }
  TzkLegendSteps *Legend() const { return FLegend; }
  // Rebuilds the layer list from the map's layers; none empties it.
  void SetLegend(TzkLegendSteps *Value);

  // Closes the database and opens the file with the dialect; an error is shown.
  void OpenDatabase(const QString &sPath, const QString &sDialect);

  // The import grid's editing, as the clicks do it.
  void CellClick(int iRow, int iCol);
  void TitleClick(int iCol);
  void ImportChoose(int iRow, bool bImport);
  void UpdateModeChoose(int iRow, int iMode);
  // Asks for the new id of the entry's source id; an empty answer restores the source id.
  void RecodeChoose(int iRow, int iEntry);
  // Imports the chosen layers; the log lines of the runs go to ImportLog.
  void ImportDo();
  const QStringList &ImportLog() const { return FImportLog; }

  // The condition builder.
  void ValueSearch(TzkPosDBCond c, bool bOthers);
  void ValueSelect(TzkPosDBCond c);
  void ValueClear(TzkPosDBCond c);
  void TimeSearch(bool bFields);
  void TimeClear();
  // A date field changed by hand to the day of dt.
  void DateChangedByHand(TzkPosDBCond c, TDateTime dt);
  // Fills the season menu of the from or to button; false when there is no stored position.
  bool SeasonMenuFill(bool bFrom);
  void SeasonChoose(bool bFrom, TzkMinPeriod *Period);
  // "Klistra in: " and the clipboard's text, or the disabled "Klistra in".
  QMenu *DatePasteMenu(TzkPosDBCond c);
  void DatePaste(TzkPosDBCond c, const QString &sText);
  void SummaryRefresh();
  // The condition of the entries and date fields as they stand.
  QString Where(int iBits = zkPosDBCondBitsAll);

  void ExportDo();
  void GridShow();
  void DeletePositions();

  QTabWidget *pcMain;
  QWidget *tsPosDBOpen, *tsPosDBImport, *tsPosDBExportStep1, *tsPosDBExportStep2;
  QStatusBar *stbMain;
  QLabel *stbPanel1, *stbPanel2;
  QAction *actPosDB, *actPosDBImport, *actPosDBExport, *actPosDBOpen, *actPosDBCreate, *actPosDBCheck,
      *actPosDBImportDo, *actPosDBExportDo, *actPosDBGridShow, *actPosDBDeletePositions;

  QLabel *lblNoLayers;
  QGroupBox *pnlGrid;
  QTableView *grdLayers;
  QStandardItemModel *cdsLayers;
  QCheckBox *chkImport;
  QComboBox *cmbUpdateMode, *cmbRecode;
  QPlainTextEdit *memoImportLog;

  QTabWidget *pcCondition;
  QLineEdit *edtExport[zkPosDBCondFieldCount];
  QListWidget *lstExport[zkPosDBCondFieldCount];
  QDateTimeEdit *dtpExportFrom, *dtpExportTo;
  QPushButton *btnSeasonFrom, *btnSeasonTo;
  QMenu *mnuSeason;
  QLabel *lblWhere, *lblNoCondition;
  QRadioButton *rbGroupByCollar, *rbGroupByRenId, *rbExportTemp, *rbExportDir;
  QButtonGroup *rgGroupBy, *rgExportFormat;
  QPushButton *btnExportFolder;
  QLabel *lblExportFolder;
  QCheckBox *chkDeleteExistant, *chkSorted;

  TzkPosDBExportFormat ExportFormat() const;
  QString ExportFolder() const { return FsExportFolder; }
  void SetExportFolder(const QString &sDir);

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  void buildPages();
  QWidget *buildFieldTab(int i);
  QWidget *buildTimeTab();
  void databaseStateShow();
  void layerRowAdd(const TzkPosDBLayerItem &item, int iIndex);
  TzkPosDBLayerItem *rowItem(int iRow) const;
  void importTxtSet(int iRow, bool bImport);
  void fitColumns();
  void editorsHide();
  void editorPlace();
  void recodeListFill(int iRow);
  void dateShow();
  void dateSet(TzkPosDBCond c, TDateTime dt);
  // Message text of the summary: its carriage returns as blanks.
  QString summaryMsg() const;
  void showStep(QWidget *page);

  std::unique_ptr<TzkPosDB> FDB;
  TzkPosDBLayerItems FLayerItems;
  TzkPosDBCondition FCond;
  TzkLegendSteps *FLegend = nullptr;
  QStringList FImportLog;
  TzkMinaPerioder FPerioder[2];
  bool FbSeasonFrom = true;
  bool FbDateShowing = false;
  int FiEditorRow = -1;
  int FiEditorCol = -1;
  QString FsExportFolder;
  QString FsKey;
  TzkShapeForm *FFormShape = nullptr;
};

// The table view "Positionsdatabas, tabelläge": the positions that satisfy the store layer's
// filter, their fields as columns.
class TfrmPosDBGrid : public QDialog {
  Q_OBJECT
public:
  explicit TfrmPosDBGrid(QWidget *Owner = nullptr);
  ~TfrmPosDBGrid() override;

  void SetDB(TzkPosDB &DB);
  TGIS_DataSet *DataSet() const { return FDataSet; }
  QTableView *grdPos;

private:
  TGIS_DataSet *FDataSet;
  TzkShapeForm *FFormShape = nullptr;
  QString FsKey;
};
