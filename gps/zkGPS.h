#pragma once
// The GPS transfer driver: runs the transfer that the wizard's direction and connection choose,
// through the transfer program or a GPX file.
#include "kit/GisTypes.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <vector>

class TG7ToWin;
class TGIS_LayerVector;
class TzkGPX;

enum class TzkGPSMode { gmImport = 0, gmExport = 1 };
enum class TzkGPSCom { gcGarminUSBG7ToWin = 0, gcGarminCOMG7ToWin = 1, gcGPX = 2 };

class TzkGPS : public QObject {
  Q_OBJECT
public:
  explicit TzkGPS(QObject *Owner = nullptr);
  ~TzkGPS() override;

  TzkGPSMode Mode() const { return FMode; }
  void SetMode(TzkGPSMode v) { FMode = v; }
  TzkGPSCom Communication() const { return FCom; }
  void SetCommunication(TzkGPSCom v) { FCom = v; }
  int ComPort() const { return FiComPort; }
  void SetComPort(int v) { FiComPort = v; }
  QString PathWPIn() const { return FsPathWPIn; }
  void SetPathWPIn(const QString &v) { FsPathWPIn = v; }
  QString PathTracksIn() const { return FsPathTracksIn; }
  void SetPathTracksIn(const QString &v) { FsPathTracksIn = v; }
  QString PathGPXIn() const { return FsPathGPXIn; }
  void SetPathGPXIn(const QString &v) { FsPathGPXIn = v; }
  QString PathGPXOut() const { return FsPathGPXOut; }
  void SetPathGPXOut(const QString &v) { FsPathGPXOut = v; }
  TGIS_LayerVector *ExportLayer() const { return FlayExport; }
  void SetExportLayer(TGIS_LayerVector *v) { FlayExport = v; }
  QString ExportFld() const { return FsExportFld; }
  void SetExportFld(const QString &v) { FsExportFld = v; }
  std::vector<TGIS_Uid> &ExportUId() { return FlstExportUId; }
  // The reference system of the shapefiles an import writes (the chooser's code).
  int RefSys() const { return FiRefSys; }
  void SetRefSys(int v) { FiRefSys = v; }
  // Receives the messages of a transfer; not owned.
  QStringList *Log() const { return FlstLog; }
  void SetLog(QStringList *v) { FlstLog = v; }
  // Asked while the transfer program runs; true ends it.
  std::function<bool()> Cancelled;

  // The user's GPS folder, created when missing; stored under the window's key.
  QString GPSDir() const;
  void SetGPSDir(const QString &v);

  // The transfer that Mode and Communication choose; an exception's message goes to Log.
  bool Execute();
  bool ImportG7ToWin();
  bool ExportG7ToWin();
  bool ImportGPX();
  bool ExportGPX();

  // The connection arguments of the transfer program.
  QString G7ToWinArgs() const;

  static QString KeyGPSForm();
  // "yyyymmdd_hhmmss" of the current time.
  static QString TimeStamp();
  static QString FileNameWPIn() { return QStringLiteral("WP_") + TimeStamp() + QStringLiteral(".shp"); }
  static QString FileNameTracksIn() { return QStringLiteral("T_") + TimeStamp() + QStringLiteral(".shp"); }
  static QString FileNameGPXOut() { return QStringLiteral("WP_") + TimeStamp() + QStringLiteral(".gpx"); }

  TG7ToWin *G7ToWin();
  TzkGPX *GPX();

private:
  void log(const QString &s) const {
    if (FlstLog) *FlstLog << s;
  }

  TzkGPSMode FMode = TzkGPSMode::gmImport;
  TzkGPSCom FCom = TzkGPSCom::gcGarminUSBG7ToWin;
  int FiComPort = 1;
  QString FsPathWPIn;
  QString FsPathTracksIn;
  QString FsPathGPXIn;
  QString FsPathGPXOut;
  TGIS_LayerVector *FlayExport = nullptr;
  QString FsExportFld;
  std::vector<TGIS_Uid> FlstExportUId;
  int FiRefSys = 0;
  QStringList *FlstLog = nullptr;
  TG7ToWin *FG7ToWin = nullptr;
  TzkGPX *FGPX = nullptr;
};
