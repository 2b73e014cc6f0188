#pragma once
// The GPS transfer driver: runs the transfer that the wizard's direction and connection choose,
// through the transfer program or a GPX file.
#include "kit/GisTypes.h"
#include "platform/Property.h"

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

  MIRVALO_PROPERTY(TzkGPSMode, Mode, FMode)
  MIRVALO_PROPERTY(TzkGPSCom, Communication, FCom)
  MIRVALO_PROPERTY(int, ComPort, FiComPort)
  MIRVALO_PROPERTY(QString, PathWPIn, FsPathWPIn)
  MIRVALO_PROPERTY(QString, PathTracksIn, FsPathTracksIn)
  MIRVALO_PROPERTY(QString, PathGPXIn, FsPathGPXIn)
  MIRVALO_PROPERTY(QString, PathGPXOut, FsPathGPXOut)
  MIRVALO_PROPERTY(TGIS_LayerVector *, ExportLayer, FlayExport)
  MIRVALO_PROPERTY(QString, ExportFld, FsExportFld)
  std::vector<TGIS_Uid> &ExportUId() { return FlstExportUId; }
  // The reference system of the shapefiles an import writes (the chooser's code).
  MIRVALO_PROPERTY(int, RefSys, FiRefSys)
  // Receives the messages of a transfer; not owned.
  MIRVALO_PROPERTY(QStringList *, Log, FlstLog)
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
  // The transfer program's back-end with the reference system, the unit's arguments and the
  // cancel question of both directions.
  TG7ToWin *g7ToWinSet();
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
