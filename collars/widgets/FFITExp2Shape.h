#pragma once
// The window "Konvertera fil (från halsbandstillverkaren exporterad) till shapefil": one collar
// vendor's export file (text, workbook or shapefile), or several shapefiles, to one point
// shapefile per collar with the position record; each result optionally goes into the map under
// "Importerade GPS-halsband" (through the table of contents it is given) and into the position
// database.
#include "collars/zkFITPos.h"
#include "platform/Property.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDialog>
#include <QSet>
#include <QStringList>

#include <functional>

class TzkLegendSteps;
class TzkShapeForm;

class TfrmFITExp2Shape : public QDialog {
  Q_OBJECT
  Q_PROPERTY(QString TxtText4LayerGroup MEMBER TxtText4LayerGroup)
  Q_PROPERTY(QString TxtItemDone MEMBER TxtItemDone)
  Q_PROPERTY(QString TxtErrPositionsFile MEMBER TxtErrPositionsFile)
  Q_PROPERTY(QString TxtErrShapeFile MEMBER TxtErrShapeFile)
  Q_PROPERTY(QString TxtErrShapeFileExists MEMBER TxtErrShapeFileExists)
  Q_PROPERTY(QString TxtErrPositionsFileEmpty MEMBER TxtErrPositionsFileEmpty)
  Q_PROPERTY(QString TxtMsgPosSaved MEMBER TxtMsgPosSaved)
  Q_PROPERTY(QString TxtErrPosSaved MEMBER TxtErrPosSaved)
  Q_PROPERTY(QString TxtDlgSaveTitle MEMBER TxtDlgSaveTitle)
  Q_PROPERTY(QString TxtDlgSaveFilter MEMBER TxtDlgSaveFilter)
  Q_PROPERTY(QString TxtDlgOpenTitle MEMBER TxtDlgOpenTitle)
  Q_PROPERTY(QString TxtDlgOpenFilter MEMBER TxtDlgOpenFilter)
public:
  explicit TfrmFITExp2Shape(QWidget *Owner = nullptr);
  ~TfrmFITExp2Shape() override;
  static constexpr bool Built = true;

  // The table of contents the results go to; none: they are only written.
  MIRVALO_PROPERTY(TzkLegendSteps *, Legend, FLegend)

  // Validates and saves the current collar; true when the shapefile was written.
  bool Execute();

  void btnXLSClick();
  void btnShapeClick();
  void btnOkClick();

  // Shows the window modally and returns its modal result. Tests script it.
  int ShowModal();

  TzkFITPosM &Items() { return FItems; }
  QString FileIn() const { return FsFileIn; }
  QString Shape() const { return FsShape; }
  QString StatusText() const;
  // The settings key of the window.
  static QString Key();

  QLabel *hdrXLS, *lblXLS, *hdrShape, *lblShape;
  QPushButton *btnXLS, *btnShape, *btnOk;
  QCheckBox *cbAdd2Viewer, *cbDeleteExistant, *cbLocal2GMT, *cbAssumeSwedish, *cbAdd2DB;
  QStatusBar *stbMain;

  QString TxtText4LayerGroup, TxtItemDone, TxtErrPositionsFile, TxtErrShapeFile, TxtErrShapeFileExists,
      TxtErrPositionsFileEmpty, TxtMsgPosSaved, TxtErrPosSaved, TxtDlgSaveTitle, TxtDlgSaveFilter, TxtDlgOpenTitle,
      TxtDlgOpenFilter;

private:
  bool CheckInput();
  void AddToMap();
  void StatusSet(const QString &sText);
  void PathsShow();
  // Reads the input file by its extension; the number of fixes (0 for other extensions, which
  // keep the list as it was). The status tells what the read left out, a file without
  // positions, or a kind that is not read.
  int ReadInput();
  QString OutputPathForCollar() const;
  // The collar's output path, numbered when an earlier collar of the same OK took it.
  QString OutputPathOfOwn(QSet<QString> &used) const;

  TzkFITPosM FItems;
  QString FsFileIn;
  QString FsShape;
  QStringList FlstFiles;  // the files of the last open dialog
  bool FbAdd2Viewer = true;
  bool FbDeleteExistant = false;
  bool FbAssumeSwedish = false;
  TzkLegendSteps *FLegend = nullptr;
  TzkShapeForm *FFormShape = nullptr;
};
