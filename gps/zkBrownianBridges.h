#pragma once
// Home ranges (RIVO) of reindeer from their collar positions by the Brownian-bridge movement
// model: the positions of one layer and period are split where the track has large gaps, each
// part runs through R with the program's own script (gps/RBP_rivo.R), and R's contour rings
// become a polygon shapefile beside the layer, with a point shapefile of the positions used.
#include "gps/zkTimeSerieData.h"
#include "kit/GisTypes.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TzkMemo;

class TBrownianBridges {
public:
  TBrownianBridges();
  ~TBrownianBridges();
  Q_DISABLE_COPY(TBrownianBridges)

  // Sets the exchange paths in the temporary folder and deletes those files, finds Rscript and
  // puts the program's script beside the exchange files. True when both are there.
  bool Prepare();
  // Splits the positions as a run would and shows into how many parts.
  void DistMaxTest();
  // The whole run; false, with the reason in the log, when no home range was written.
  bool Execute();

  TTimeSerieLayers &Layers() { return FLayers; }
  TTimeSerieLayer *Layer() const { return FLayer; }
  // Takes the layer's file name as Name and its positions inside Start .. Stop (in the map's
  // system, widened by 5,000 m) as the extent, and recomputes the grid size.
  void SetLayer(TTimeSerieLayer *Value);
  TDateTime Start = 0, Stop = 0;
  TzkMemo *Log = nullptr;

  double CellSize() const { return FdCellSize; }
  void SetCellSize(double Value);
  const TGIS_Extent &Extent() const { return FExtent; }
  int GridSizeX() const { return FiGridSizeX; }
  int GridSizeY() const { return FiGridSizeY; }

  QString Name;
  int TimeDistMax = 24;  // hours
  int DistMax = 10000;   // metres
  int ContourLevel = 95;
  bool SigmaAuto = true;
  double Sigma1 = 4.5;
  double Sigma2 = 10.0;

  // The program R runs and the script it runs; empty until found.
  QString Path2Exe;
  QString FsPathScript;
  // Where the exchange files go; the user's temporary folder unless set before Prepare.
  QString TempDir;
  // The longest one part may take in R, and a question asked while R runs: true stops it.
  int TimeLimitMs = 60 * 60 * 1000;
  std::function<bool()> Cancel;

  QString PathArg() const { return FsPathArg; }
  QString PathInData() const { return FsPathInData; }
  QString PathOutData() const { return FsPathOutData; }
  QString PathShpResult() const { return FsPathShpResult; }
  QString PathShpResultPoint() const { return FsPathShpResultPoint; }
  const QStringList &PartFiles() const { return FParts; }

  // The steps of a run, open for tests.
  int WriteInData();
  static TGIS_Extent DataExtent(const QString &sPath);
  void WriteArgFile();
  bool RunR(const QString &sPrefix);
  QString ResultShpPath() const;
  bool ReadContours();
  // Rings of Uids (one part's) that lie inside another of them become its holes.
  void CutHoles(TGIS_LayerVector &Layer, const std::vector<TGIS_Uid> &Uids) const;
  bool WritePoints();

  // Rscript: the setting "RScriptExe" when it names a program, else Rscript on PATH. Logs its
  // version and path; empty when there is none.
  QString FindRScript();
  // The setting that names the Rscript program.
  static QString SettingRScript() { return QStringLiteral("RScriptExe"); }
  // The run name of a layer named "<name> <date> <time> - <date> <time>": each other token after
  // a blank; otherwise the name itself.
  static QString NameWithoutPeriod(const QString &sName);
  // Tokens of a data line: commas and blanks separate, double quotes group, and inside them a
  // backslash takes the next character as it is.
  static QStringList Tokens(const QString &sLine);
  // "." and "," both as the decimal mark; -1 when not a number.
  static double Number(const QString &sText);
  // The script's text as the program carries it.
  static QString ScriptText();

private:
  void logAdd(const QString &s) const;
  // The smallest area a result ring may have: a quarter of a grid cell.
  double minRingArea() const { return FdCellSize * FdCellSize / 4; }

  TTimeSerieLayers FLayers;
  TTimeSerieLayer *FLayer = nullptr;
  TGIS_Extent FExtent;
  double FdCellSize = 50;
  int FiGridSizeX = 0, FiGridSizeY = 0;
  QString FsPathArg, FsPathInData, FsPathOutData;
  QString FsPathShpResult, FsPathShpResultPoint;
  QStringList FParts;
};

// The date-time text of the home-range files: "yyyy-MM-dd hh:mm:ss" with cTimeSep between the
// time's parts, the time of day left out at exactly midnight.
QString RivoDateTimeText(TDateTime Value, QChar cTimeSep = QLatin1Char(':'));
