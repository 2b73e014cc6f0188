#pragma once
// The export of one or more samebyar's plans in one of six modes: shapefile packages for an
// inside or an outside recipient (each with its plan KML and zip), a plan KML alone, the PDF
// summary report, the points of the grazing inspection and the lichen inventory. Every step writes
// a line to the log; the export window shows it.
#include "output/zkRBPExportByar.h"
#include "output/zkRBPStat.h"
#include "platform/Property.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <memory>

class QTreeWidgetItem;
class TGIS_LayerSHP;
class TGIS_LayerVector;
class TzkBeskrText;
class TzkRBPExportShape;
class TzkSameBy;

class TzkRBPExport : public QObject {
public:
  explicit TzkRBPExport(QObject *Owner = nullptr);
  ~TzkRBPExport() override;

  TRBPExportMode Mode() const { return FMode; }
  // Also sets ModeName (a value outside the modes leaves the name).
  void SetMode(TRBPExportMode Value);
  QString ModeName() const { return FsModeName; }
  static QString ModeNameOf(TRBPExportMode Mode);

  TzkRBPExportSameByar *SameByar() const { return FSameByar.get(); }
  // The output folder (shapefile modes) or file (the others).
  MIRVALO_PROPERTY(QString, OutDirName, FsOutDirName)
  MIRVALO_PROPERTY(QString, BackGroundLayer, FsBackGroundLayer)
  MIRVALO_PROPERTY(bool, BackgroundLMTopoWeb, FbBackgroundLMTopoWeb)

  QStringList &Log() { return FLog; }
  // Called with every line as it is added (the window shows it at once).
  std::function<void(const QString &sLine)> OnLog;
  // What goes into the package: full paths, each bringing the files of its base name.
  const QStringList &ZipList() const { return FZipList; }

  bool DoClip = false;
  bool DoClipVisibleExtent = false;
  bool DoClipEverPolyToVisibleExtent = false;
  bool DoGPS = false;
  bool DoGPSFromLegend = false;
  bool DoGPSFromDB = false;
  QStringList ListGPSDB;
  bool ExportForVinter = true, ExportVinter = true, ExportVarVinter = true, ExportVar = true,
       ExportForSommar = true, ExportSommar = true, ExportSenSommar = true, ExportHost = true;
  bool InvPktAddImg = true;
  bool BetesSynAddServerPointsOnly = true;
  bool BurnResult = true;
  QString BurnUnit;
  TzkRBPSummarySettings &SummarySettings() { return FSummarySettings; }

  // The chosen seasons as bits by season ordinal; 0 when none is chosen, which no mode exports.
  int Arstider() const;

  // Fills the sets from the nodes selected in Node's legend tree, else from its "Min by"; true
  // when there is one. The node is only read during the call: the export keeps no node.
  bool IsOkToRun(QTreeWidgetItem *Node);
  // New default names from a fresh time stamp: each set's own, and the export's.
  QString DefaultOutDirName();
  // Runs the mode; false when anything failed (the reasons are lines of Log).
  bool Execute();
  // The land shapefiles into a folder.
  bool Save(const QString &sOutDirName);
  // One exported polygon into a land file; false when it is left out or fails.
  bool SaveAddShape(TGIS_LayerVector *lay, TzkRBPExportShape *shp, TzkSameBy *By);

  // The clock of the time stamps; tests fix it.
  using TClock = std::function<QDateTime()>;
  static TClock &Clock();

private:
  void logAdd(const QString &sLine);
  // An error line: the run no longer ends as a success.
  void logError(const QString &sLine);
  QString OutDirTimeStamp() const;
  QString baseName() const;
  std::unique_ptr<TGIS_LayerSHP> CreateShapeFile(TRBPExportShapeFile Kind, const QString &sTemplate);
  void FinishShapeFile(TRBPExportShapeFile Kind, TzkRBPExportSameBy *By, std::unique_ptr<TGIS_LayerSHP> lay);
  bool SavePoints(TRBPExportShapeFile Kind, const QString &sTemplate);
  void savePoint(TRBPExportShapeFile Kind, TGIS_LayerSHP &lay, const TGIS_Shape &pnt, TzkRBPExportSameBy &set,
                 const QString &sImgDir);
  bool finished();
  bool executeShapes();
  bool executeKML();
  bool executeReport();
  bool executePoints(TRBPExportShapeFile Kind, const QString &sWorkDir);
  void burn();
  bool buildSets();

  TRBPExportMode FMode = emNone;
  QString FsModeName;
  std::unique_ptr<TzkRBPExportSameByar> FSameByar;
  QString FsOutDirName;
  QString FsTimeStamp;
  QString FsBackGroundLayer;
  bool FbBackgroundLMTopoWeb = false;
  QStringList FLog;
  QStringList FZipList;
  TzkRBPSummarySettings FSummarySettings;
  std::unique_ptr<TzkBeskrText> FBeskrText;
  // Per set: its Build of this run succeeded.
  std::vector<bool> FBuilt;
  bool FbErrors = false;
};
