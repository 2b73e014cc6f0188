#pragma once
// The statistics of the summary report: per tract, per season and for the whole year the net
// areas and counts of tracts, cores and keys, the inventory points (visited or not) and their
// photographs, and the GPS positions of reindeer inside those areas in their own season; the bar
// charts of the report and the report's settings.
#include "kit/GisShape.h"
#include "kit/GisTopology.h"
#include "output/FRepGraphs.h"
#include "output/zkRBPExportByar.h"
#include "platform/Property.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

enum TzkBLLegend : int { bllLeft, bllRight, bllNone };

// The choices of the summary report, kept under the export dialogs' settings key.
class TzkRBPSummarySettings {
public:
  bool DoIntro = true;
  bool DoStat = true;
  bool DoGPS = false;
  bool DoMap = true;
  bool DoMapAllaArstider = true;
  bool DoMapAtgard = true;
  bool DoMapLagUtn = true;
  bool DoMapPerArstid = false;
  bool DoBeskr = true;
  bool DoBetesland = false;
  bool DoTrakter = true;
  QString MapDPI = QStringLiteral("<>");
  QString PageSize = QStringLiteral("A4");
  TzkBLLegend BLLegend = bllLeft;

  void Assign(const TzkRBPSummarySettings &Source) { *this = Source; }
  // Reads the stored values only once the export window has been saved ("WindowState" is there);
  // a value that is not stored keeps what it is.
  void Read();
  // Writes all fourteen values; nothing when the key cannot be opened.
  void Save() const;
};

// One line of the statistics: one tract, one season or the whole year.
class TzkRBPStatBetesTraktItem {
public:
  ~TzkRBPStatBetesTraktItem() { ReSet(); }
  void ReSet();

  QString ArsTid;
  int CountTrakt = 0;
  int CountKarn = 0;
  int CountNyckel = 0;
  int CountInvPnt = 0;
  int CountInvPntBesok = 0;
  int CountInvImg = 0;
  int CountInvImgBesok = 0;
  int CountGPSBetesTrakt = 0;
  int CountGPSKarn = 0;
  int CountGPSNyckel = 0;
  // The tract, the union of its cores, the union of its keys (for a season or the year the
  // unions of these); each may be absent.
  std::unique_ptr<TGIS_Shape> PolyBetesTrakt;
  std::unique_ptr<TGIS_Shape> PolyKarn;
  std::unique_ptr<TGIS_Shape> PolyNyckel;
};
using TzkRBPStatBetesTraktItems = std::vector<std::unique_ptr<TzkRBPStatBetesTraktItem>>;

// An inventory point counts as visited in the field when the first code of its "BetesTyp" is 1 or
// more (a field of several codes, "111 112", is read by its first).
bool zkInvPktBesokt(const TGIS_Shape &shp);
// The base path with its extension replaced by sEnd ("X.pdf" and "_L.pdf" give "X_L.pdf").
QString zkChangeFileExt(const QString &sPath, const QString &sEnd);

class TzkRBPStat : public QObject {
public:
  explicit TzkRBPStat(QObject *Owner = nullptr);
  ~TzkRBPStat() override;

  MIRVALO_PROPERTY(TzkRBPExportSameByar *, SameByar, FSameByar)
  QString Namn() const { return FsNamn; }
  MIRVALO_PROPERTY(QString, PathPDF, FsPathPDF)
  MIRVALO_PROPERTY(QString, BackGroundLayer, FsBackGroundLayer)
  MIRVALO_PROPERTY(bool, BackgroundLMTopoWeb, FbBackgroundLMTopoWeb)
  MIRVALO_PROPERTY(bool, DoGPS, FbDoGPS)
  MIRVALO_PROPERTY(bool, DoGPSFromLegend, FbDoGPSFromLegend)
  MIRVALO_PROPERTY(bool, DoGPSFromDB, FbDoGPSFromDB)
  QStringList &ListGPSDB() { return FListGPSDB; }
  TzkRBPSummarySettings &SummarySettings() { return FSummarySettings; }
  QStringList &Log() { return FLog; }
  const QStringList &Log() const { return FLog; }
  // The folder of the chart and map pictures.
  QString DirOutPut() const { return FsDirOutPut; }
  TfrmRepGraphs *Graphs() const { return FGraphs.get(); }
  // The area of all samebyar of the sets, built on first read; null when there is none.
  const TGIS_Shape *ByShape();

  virtual bool IsOkToRun();
  virtual void ReSet();

protected:
  const TGIS_Topology &Topo() const { return FTopo; }
  void SetNamn(const QString &Value) { FsNamn = Value; }

private:
  void ByShapeBuild();

  TzkRBPExportSameByar *FSameByar = nullptr;
  QString FsNamn;
  QString FsPathPDF;
  QString FsBackGroundLayer;
  bool FbBackgroundLMTopoWeb = false;
  bool FbDoGPS = false;
  bool FbDoGPSFromLegend = false;
  bool FbDoGPSFromDB = false;
  QStringList FListGPSDB;
  TzkRBPSummarySettings FSummarySettings;
  QStringList FLog;
  QString FsDirOutPut;
  std::unique_ptr<TfrmRepGraphs> FGraphs;
  std::unique_ptr<TGIS_Shape> FByShape;
  bool FbByShapeBuilt = false;
  TGIS_Topology FTopo;
};

class TzkRBPStatBetesTrakt;

// The summary report's two documents, prepared from the statistics and saved as PDF files.
class TzkRBPReportIntf {
public:
  virtual ~TzkRBPReportIntf() = default;
  virtual bool Prepare(TzkRBPStatBetesTrakt &Stat) = 0;
  // Each true once the file is written.
  virtual bool SaveLandscape(const QString &sPath) = 0;
  virtual bool SavePortrait(const QString &sPath) = 0;
};
// The maker of the report, set by the program; used at the end of every run.
using TzkRBPReportCreate = std::function<std::unique_ptr<TzkRBPReportIntf>(QObject *Owner)>;
TzkRBPReportCreate &zkRBPReportCreate();

class TzkRBPStatBetesTrakt : public TzkRBPStat {
public:
  explicit TzkRBPStatBetesTrakt(QObject *Owner = nullptr);
  ~TzkRBPStatBetesTrakt() override;

  const TzkRBPStatBetesTraktItems &Trakter() const { return FTrakter; }
  // One item per season met, in the order the seasons are first met among the tracts.
  const TzkRBPStatBetesTraktItems &Arstider() const { return FArstider; }
  TzkRBPStatBetesTraktItem &Total() const { return *FTotal; }
  // Present only while positions were found.
  TzkRBPExportShapesGPS *ShapesGPS() const { return FShapesGPS.get(); }
  int GPSCountInside() const { return FiGPSCountInside; }
  QString EMFArealFord() const { return FsEMFArealFord; }
  QString EMFGPSFord() const { return FsEMFGPSFord; }
  // Fills a chart with what the picture EMFArealFord (bGPS false) or EMFGPSFord shows, for the
  // report to draw it as it prints.
  void ChartFill(TzkBarChart &chart, bool bGPS) const;
  // The log line of each report document written; the name may carry a number when it was taken.
  static QString TxtReportSaved(const QString &sPath);

  void ReSet() override;
  // The whole run: figures, charts and the report; false with the reason in Log.
  bool Execute();

private:
  bool BuildTrakter();
  void UnionArstider();
  void CountInvPunkter();
  bool CountGPS();
  void ReportPDF();
  void ChartsAreal();
  void ChartsGPS();
  // The whole-year group at X 0 (for areas only when the year has tracts; false when left out),
  // then one group per season at 2i + 2 (for areas those with tracts).
  bool chartYearAdd(TzkBarChart &chart, bool bGPS) const;
  void chartSeasonsAdd(TzkBarChart &chart, bool bGPS) const;
  // Marks one source's positions against every season's areas.
  void markSource(TGIS_LayerVector *lay, int &iAdded, bool &bResult);
  std::unique_ptr<TGIS_Shape> unionOf(const std::vector<const TGIS_Shape *> &shapes) const;
  void countInvPunkter(TzkRBPStatBetesTraktItem &item);
  QString chartPath(const QString &sName) const;

  TzkRBPStatBetesTraktItems FTrakter;
  TzkRBPStatBetesTraktItems FArstider;
  std::unique_ptr<TzkRBPStatBetesTraktItem> FTotal;
  std::unique_ptr<TzkRBPExportShapesGPS> FShapesGPS;
  int FiGPSCountInside = 0;
  QString FsEMFArealFord;
  QString FsEMFGPSFord;
};
