/*
 * Moves points and tracks between a GPS receiver and map shapes by running an external program and
 * exchanging a CSV file with it in the temporary folder. Both directions go through RunG7ToWin,
 * which writes the program's settings file before it starts the program. Reading turns the CSV's
 * records into waypoints and tracks, which one overload stores as two shape files; sending writes
 * the selected shapes to the same CSV path and then runs the program. Some failures return false
 * with a text in FsFailure and others are thrown as exceptions, so a caller must handle both.
 */
#include "gps/zkG7ToWin.h"

#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "core/zkSettingsPlaces.h"
#include "core/zkWindows1252.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "platform/Exception.h"
#include "platform/Processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include <cmath>

namespace {

const QString kIniName = QStringLiteral("G7ToWin.ini");

// The key keeps its "=", so "Separator=PERIOD" gives "Separator=", and excluded keys must be
// written the same way. A line without "=" gives an empty key.
QString keyOf(const QString &line) {
  const qsizetype eq = line.indexOf(QLatin1Char('='));
  return eq < 0 ? QString() : line.left(eq + 1);
}

} // namespace

TG7ToWin::TG7ToWin(QObject *Owner) : TzkGPSGetSet(Owner) {
  FstrDirTemp = zkTempDir();
  QDir().mkpath(FstrDirTemp);
  FstrPathCSV = FstrDirTemp + QStringLiteral("/zkGPS.csv");
}

QString TG7ToWin::ExePath() const {
  const QString def = QDir(FstrDirPgm).filePath(QStringLiteral("G7ToWin"));
  if (!zkDefs) return def;
  const QString set = zkDefs->ValueGet(zkDefs->KeyAppSettings(), SettingProgram(), QString());
  return set.isEmpty() ? def : set;
}

QString TG7ToWin::IniPath() const { return QDir(FstrDirTemp).filePath(kIniName); }

int TG7ToWin::TimeOutSecs() const {
  return zkDefs ? zkDefs->ValueGet(zkDefs->KeyAppSettings(), SettingTimeOut(), TimeOutDefault()) : TimeOutDefault();
}

// A file that cannot be opened gives an empty list, the same as an empty file. Without a UTF-8
// byte order mark the bytes are read as Windows-1252, which is also what WriteLines writes.
QStringList TG7ToWin::ReadLines(const QString &sPath) {
  QFile f(sPath);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray data = f.readAll();
  const QString text = data.startsWith("\xEF\xBB\xBF") ? QString::fromUtf8(data.mid(3)) : zkFromWindows1252(data);
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString &l : lines)
    if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
  // Splitting "a\r\nb\r\n" leaves an empty third element after the last line break. Only that one
  // is dropped; other blank lines stay.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// QSaveFile replaces the target only at commit, so a failed write throws and leaves an earlier
// file as it was.
void TG7ToWin::WriteLines(const QString &sPath, const QStringList &lstLines) {
  QSaveFile f(sPath);
  const QByteArray data = zkToWindows1252(lstLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
  if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
    throw Exception(QStringLiteral("Kan inte skriva %1: %2").arg(sPath, f.errorString()));
}

// A source line replaces the first line with the same key, in its place, or is appended. With
// "Separator=PERIOD" in lstDst, a source line "separator=COMMA" takes over that position. If the
// source repeats a key, its last line wins.
void TG7ToWin::MergeIniLines(const QStringList &lstSrc, QStringList &lstDst, const QStringList &lstExcluded) {
  for (const QString &line : lstSrc) {
    const QString key = keyOf(line);
    if (lstExcluded.contains(key, Qt::CaseInsensitive)) continue;
    qsizetype at = -1;
    for (qsizetype i = 0; i < lstDst.size() && at < 0; ++i)
      if (keyOf(lstDst[i]).compare(key, Qt::CaseInsensitive) == 0) at = i;
    if (at >= 0) lstDst[at] = line;
    else lstDst << line;
  }
}

void TG7ToWin::WriteIni() {
  QStringList lines{QStringLiteral("DistValues=METERS"), QStringLiteral("VerticalValues=METERS"),
                    QStringLiteral("Separator=PERIOD"), QStringLiteral("DMSMode=DDD"),
                    QStringLiteral("externaldatum=WGS-84")};
  QStringList args;
  SplitText(FstrArgs, args, QLatin1Char(';'));
  // These go in before the user's file, so a key set in both takes the user's value, except for
  // the three connection keys excluded there.
  MergeIniLines(args, lines, {});
  // The user's own settings add to the defaults; the connection chosen in the wizard wins. Their
  // file is only read: the program folder may be read-only and is the user's.
  const QString user = QDir(FstrDirPgm).filePath(kIniName);
  if (QFile::exists(user))
    MergeIniLines(ReadLines(user), lines, {QStringLiteral("com="), QStringLiteral("GPS="), QStringLiteral("ComPortUSB=")});
  WriteLines(IniPath(), lines);
}

// Returns false, with FsFailure set, only when the program cannot be started; a missing program, a
// cancel or a timeout throws. True means no more than that none of these happened, which is why
// GetFromGPS looks for the CSV itself.
bool TG7ToWin::RunG7ToWin(const QString &sArgument) {
  const QString exe = ExePath();
  if (!QFileInfo(exe).isFile())
    throw Exception(QStringLiteral("Hittar inte överföringsprogrammet G7ToWin (%1). Installera det i programmappen "
                                   "eller ange programmet i %2.")
                        .arg(QDir::toNativeSeparators(exe), zkSettingsPlaces::Path(zkSettingsPlaces::GPSTransferProgram())));
  WriteIni();
  QStringList args;
  if (zkDefs) args = QProcess::splitCommand(zkDefs->ValueGet(zkDefs->KeyAppSettings(), SettingProgramArgs(), QString()));
  // The transfer argument comes last, after the configured ones, which splitCommand has divided at
  // blanks outside double quotes.
  args << sArgument;
  TProcessOptions options;
  // The program runs where it lies and finds its settings in the folder it is started in.
  options.WorkingFolder = FstrDirTemp;
  options.Cancel = Cancelled;
  const TProcessResult run = RunProcess(exe, args, TimeOutSecs() * 1000, options);
  if (run.Status == TProcessResult::FailedToStart) {
    FsFailure = QStringLiteral("Överföringsprogrammet %1 kunde inte startas%2. Ange ett program som kan köras i %3.")
                    .arg(QDir::toNativeSeparators(exe),
                         QFileInfo(exe).isExecutable() ? QString() : QStringLiteral(": filen är inte körbar"),
                         zkSettingsPlaces::Path(zkSettingsPlaces::GPSTransferProgram()));
    return false;
  }
  if (run.Cancelled) throw Exception(QStringLiteral("Överföringen avbröts"));
  if (run.Status == TProcessResult::TimedOut)
    throw Exception(QStringLiteral("Överföringsprogrammet avslutades efter %1 utan svar: %2. Väntetiden anges i %3.")
                        .arg(CountText(TimeOutSecs(), QStringLiteral("sekund"), QStringLiteral("sekunder")), exe,
                             zkSettingsPlaces::Path(zkSettingsPlaces::GPSTransferTimeOut())));
  return true;
}

bool TG7ToWin::GetFromGPS(TTrack &wpm, TTracks &Tracks) {
  wpm.Clear();
  Tracks.Clear();
  FiRead = 0;
  FiSkipped = 0;
  FsFailure.clear();
  // An old CSV must be gone before the run, or the existence check below would accept an earlier
  // transfer's points as new.
  QFile::remove(FstrPathCSV);
  if (!RunG7ToWin(QStringLiteral("GPSwtr,,") + FstrPathCSV)) return false;
  if (!QFile::exists(FstrPathCSV)) {
    FsFailure = QStringLiteral("Överföringsprogrammet lämnade ingen fil med punkter");
    return false;
  }
  TTrack *cur = nullptr;
  for (const QString &line : ReadLines(FstrPathCSV)) {
    SplitText(line, FlstFlds, QLatin1Char(','));
    auto wp = std::make_unique<TWP>();
    // A point's record that cannot be read, or gives no fix, is passed over and counted; the
    // type in either letter case, though only upper case is read.
    const bool bPoint = !FlstFlds.isEmpty() && QStringList{"W", "T", "N"}.contains(FlstFlds[0].trimmed(), Qt::CaseInsensitive);
    if (!wp->Pnt().Assign(FlstFlds) || !IsFix(wp->Pnt().WGS84().Lat(), wp->Pnt().WGS84().Long())) {
      if (bPoint) ++FiSkipped;
      continue;
    }
    ToMap(wp->Pnt());
    const QString type = wp->Pnt().PType();
    ++FiRead;
    if (type == QLatin1String("W")) {
      wpm.AddWP(std::move(wp));
    } else if (type == QLatin1String("N")) {
      // A track still holding a single point when the next "N" arrives is emptied and reused. The
      // types N, N, T, T, N, T thus give two tracks, of three and two points, while FiRead counts
      // all six records.
      if (!cur || cur->Count() > 1) cur = Tracks.AddTrack();
      else cur->Clear();
      cur->AddWP(std::move(wp));
    } else if (type == QLatin1String("T")) {
      // A "T" before the first "N" opens a track of its own, so its point is kept.
      if (!cur) cur = Tracks.AddTrack();
      cur->AddWP(std::move(wp));
    }
  }
  return true;
}

// Returns true also when the transfer worked but held no points; FlstWritten is then empty, which
// tells the two cases apart. Each path is listed only after its file has been closed.
bool TG7ToWin::GetFromGPS() {
  FlstWritten.clear();
  TTrack wpm;
  TTracks tracks;
  const bool ok = GetFromGPS(wpm, tracks);
  // A run that failed or read no point writes nothing: the files of an earlier transfer at the
  // same paths stay as they were.
  if (!ok || FiRead == 0) return ok;
  auto wps = std::make_unique<TShapeWP>(FstrPathWP);
  wps->Add(wpm);
  Close(std::move(wps));
  FlstWritten << FstrPathWP;
  auto trk = std::make_unique<TShapeTracks>(FstrPathT);
  trk->Add(tracks);
  Close(std::move(trk));
  FlstWritten << FstrPathT;
  return ok;
}

void TG7ToWin::WPLine(const TGIS_Shape &Shp, QStringList &lstLines) {
  try {
    TLongLat wgs;
    if (!FromMap(Shp, wgs)) return;
    QString name;
    if (FlayExport && !FsExportFld.isEmpty() && FlayExport->FindField(FsExportFld) >= 0)
      name = Shp.GetFieldAsString(FsExportFld);
    // The record has no quoting: a comma in a name would shift every later field, and a line
    // break would split the record in two.
    for (const QChar c : {QLatin1Char(','), QLatin1Char('\r'), QLatin1Char('\n')}) name.replace(c, QLatin1Char(' '));
    const QDate d = FTime.date();
    const QTime t = FTime.time();
    // The date goes out as month, day, year: 2 March 2024 at 14:05:09 becomes 3,2,2024,14,5,9.
    // Latitude comes before longitude, and asprintf writes a decimal point whatever the locale, so
    // no number adds a comma.
    lstLines << QString::asprintf("W,%s,%.11f,%.11f,%d,%d,%d,%d,%d,%d,,18,Default Color,S+N,%.3f,1e25,0,meters",
                                  name.toUtf8().constData(), wgs.Lat(), wgs.Long(), d.month(), d.day(), d.year(),
                                  t.hour(), t.minute(), t.second(), FRT90.H());
  } catch (const std::exception &) {
    // A point that cannot be converted is not sent.
  }
}

bool TG7ToWin::SetToGPS() {
  FsFailure.clear();
  // Taken once, so every record of one transfer carries the same time.
  FTime = QDateTime::currentDateTime();
  FlstLines = {QStringLiteral("Datum:,WGS-84")};
  ExportCSCheck();
  if (FlayExport && FlstExportUId) {
    for (const TGIS_Uid uid : *FlstExportUId) {
      const TGIS_Shape *shp = FlayExport->GetShape(uid);
      if (shp && !shp->IsDeleted()) WPLine(*shp, FlstLines);
    }
  }
  WriteLines(FstrPathCSV, FlstLines);
  // The datum line is always present, so fewer than two lines means that no point was added. The
  // program is then not run and FsFailure stays empty.
  if (FlstLines.size() < 2) return false;
  return RunG7ToWin(FstrPathCSV + QStringLiteral(",w,GPS"));
}
