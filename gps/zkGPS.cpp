/*
 * Runs one GPS transfer at a time: Execute chooses among four routes by direction and connection,
 * and each route copies the paths, reference system or export selection it needs from this object
 * into a back-end and then starts it. The two back-ends are made at first use and kept as children
 * of this object, so settings are handed over again on every run. What a back-end reports as
 * failure or message is passed on to the caller's log.
 */
#include "gps/zkGPS.h"

#include "core/zkDefs.h"
#include "gps/zkG7ToWin.h"
#include "gps/zkGPX.h"

#include <QDateTime>
#include <QDir>

#include <exception>

// The names carry the time of construction, so a driver that imports twice replaces its own first
// result unless the paths are set again in between.
TzkGPS::TzkGPS(QObject *Owner) : QObject(Owner) {
  const QString dir = GPSDir();
  FsPathWPIn = dir + QLatin1Char('/') + FileNameWPIn();
  FsPathTracksIn = dir + QLatin1Char('/') + FileNameTracksIn();
  if (zkDefs) FiRefSys = zkDefs->RefSysEPSG();
}

TzkGPS::~TzkGPS() = default;

QString TzkGPS::KeyGPSForm() {
  return (zkDefs ? zkDefs->KeyAppForms() : QStringLiteral("\\Software\\Mirvalo\\Forms")) + QStringLiteral("\\GPS");
}

QString TzkGPS::TimeStamp() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")); }

QString TzkGPS::GPSDir() const {
  QString dir = zkDefs ? zkDefs->ValueGet(KeyGPSForm(), QStringLiteral("GPSDir"), QString()) : QString();
  if (dir.isEmpty()) dir = (zkDefs ? zkDefs->MyAppFiles() : QDir::homePath()) + QStringLiteral("/GPS");
  QDir().mkpath(dir);
  return dir;
}

void TzkGPS::SetGPSDir(const QString &v) {
  if (zkDefs) zkDefs->ValueSet(KeyGPSForm(), QStringLiteral("GPSDir"), v);
}

TG7ToWin *TzkGPS::G7ToWin() {
  if (!FG7ToWin) FG7ToWin = new TG7ToWin(this);
  return FG7ToWin;
}

TzkGPX *TzkGPS::GPX() {
  if (!FGPX) FGPX = new TzkGPX(this);
  return FGPX;
}

QString TzkGPS::G7ToWinArgs() const {
  // With FiComPort 3 this gives "GPS=Garmin;Com=3".
  return FCom == TzkGPSCom::gcGarminCOMG7ToWin ? QStringLiteral("GPS=Garmin;Com=%1").arg(FiComPort)
                                               : QStringLiteral("GPS=Garmin;ComPortUSB=1");
}

bool TzkGPS::Execute() {
  try {
    const bool gpx = FCom == TzkGPSCom::gcGPX;
    if (FMode == TzkGPSMode::gmImport) return gpx ? ImportGPX() : ImportG7ToWin();
    return gpx ? ExportGPX() : ExportG7ToWin();
  } catch (const std::exception &e) {
    log(QString::fromUtf8(e.what()));
    return false;
  }
}

TG7ToWin *TzkGPS::g7ToWinSet() {
  TG7ToWin *b = G7ToWin();
  b->SetRefSys(FiRefSys);
  b->SetArgs(G7ToWinArgs());
  b->Cancelled = Cancelled;
  return b;
}

bool TzkGPS::ImportG7ToWin() {
  TG7ToWin *b = g7ToWinSet();
  b->SetPathT(FsPathTracksIn);
  b->SetPathWP(FsPathWPIn);
  const bool ok = b->GetFromGPS();
  if (!b->Failure().isEmpty()) log(b->Failure());
  return ok;
}

bool TzkGPS::ExportG7ToWin() {
  TG7ToWin *b = g7ToWinSet();
  b->SetExportLayer(FlayExport);
  b->SetExportFld(FsExportFld);
  // The address of the member list is passed, not a copy, so this object must outlive the
  // back-end's use of it.
  b->SetExportUId(&FlstExportUId);
  const bool ok = b->SetToGPS();
  if (!b->Failure().isEmpty()) log(b->Failure());
  return ok;
}

bool TzkGPS::ImportGPX() {
  TzkGPX *b = GPX();
  b->SetRefSys(FiRefSys);
  b->SetGPXPath(FsPathGPXIn);
  b->SetPathT(FsPathTracksIn);
  b->SetPathWP(FsPathWPIn);
  // The back-end outlives a run and only appends to its log, so old messages would be reported
  // again without this.
  b->Log().clear();
  const bool ok = b->GetFromGPS();
  for (const QString &s : b->Log()) log(s);
  return ok;
}

bool TzkGPS::ExportGPX() {
  TzkGPX *b = GPX();
  b->SetRefSys(FiRefSys);
  b->SetExportLayer(FlayExport);
  b->SetExportFld(FsExportFld);
  b->SetExportUId(&FlstExportUId);
  b->SetGPXPath(FsPathGPXOut);
  return b->SetToGPS();
}
