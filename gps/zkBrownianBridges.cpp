/*
 * Computes home ranges by running an R script and exchanging text files with it in TempDir.
 * Prepare comes first: it sets the paths, finds Rscript and writes the script. Execute then has
 * WriteInData split the positions into parts at long gaps, runs R once per part with its own
 * argument file, and joins the results for ReadContours, which builds the polygon shapefile;
 * WritePoints puts the positions beside it. FParts, the file paths and Sigma1 are shared between
 * the steps, and Sigma1 is overwritten by R's estimate. Prepare and Execute report standard
 * exceptions in the log and return false.
 */
#include "gps/zkBrownianBridges.h"

#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "kit/formats/GisLayerSHP.h"
#include "gps/zkLandUse.h"
#include "kit/GisCS.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/GisTopology.h"
#include "platform/Exception.h"
#include "platform/Processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

#include <cmath>
#include <set>

namespace {

// Fixed names inside TempDir, so one folder can serve one run at a time.
const QString kArgFile = QStringLiteral("R_RIVO_Arg.txt");
const QString kInDataFile = QStringLiteral("R_RIVO_InData.txt");
const QString kOutDataFile = QStringLiteral("R_RIVO_OutData.txt");
const QString kScriptFile = QStringLiteral("RBP_rivo.R");
// 1 January 100, the earliest date-time of the platform: before any position.
constexpr TDateTime kEarliest = -657434.0;

// Halves go to the even neighbour under the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
// The llround around it just converts to an integer.
long long bbRound(double v) { return std::llround(std::nearbyint(v)); }

// Whole hours between two date-times, counted on milliseconds so that 25 h is never 24.99.
long long bbWholeHours(TDateTime a, TDateTime b) {
  const long long ms = std::llround(std::abs(b - a) * 86400000.0);
  // Started hours are cut off: 25 h 59 min counts as 25, so a limit of 25 splits the track from 26
  // h on.
  return ms / 3600000;
}

QStringList bbReadLines(const QString &sPath) {
  QFile f(sPath);
  // An unreadable file looks the same as an empty one; callers test the number of lines.
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
  for (QString &l : lines)
    if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
  // Removes the empty piece after the final line break. Blank lines elsewhere stay, because
  // ReadContours takes them as the end of a ring.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

void bbWriteBytes(const QString &sPath, const QByteArray &data) {
  // QSaveFile puts the new content in place at commit, so a failed write leaves an earlier file as
  // it was.
  QSaveFile f(sPath);
  if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
    throw Exception(QStringLiteral("Kunde inte skriva %1: %2").arg(QDir::toNativeSeparators(sPath), f.errorString()));
}

void bbWriteLines(const QString &sPath, const QStringList &lines) {
  QByteArray data;
  for (const QString &l : lines) data += l.toUtf8() + '\n';
  bbWriteBytes(sPath, data);
}

// A text field of R's input: R reads a backslash in a quoted field as escaping the next character,
// so no quote or backslash of the text can end the field; a line break would end the line.
QString bbQuoted(const QString &s) {
  QString out = QStringLiteral("\"");
  for (const QChar c : s) {
    if (c == QLatin1Char('"') || c == QLatin1Char('\\')) out += QLatin1Char('\\');
    // Control characters become blanks, tabs excepted. A name such as a"b is written as "a\"b",
    // which Tokens reads back unchanged.
    out += c.unicode() < 0x20 && c != u'\t' ? QChar(u' ') : c;
  }
  return out + QLatin1Char('"');
}

// Tells coordinate rows from header rows in R's result; decimal commas are accepted and empty text
// is not a number.
bool bbIsNumber(const QString &s) {
  bool ok = false;
  QString(s).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
  return ok;
}

QString bbCommaDecimals(QString s) { return s.replace(QLatin1Char('.'), QLatin1Char(',')); }

// The result's first line gives the estimated sigma1.
bool bbHasSig1(const QStringList &result) {
  // value(0) gives an empty string for an empty list, so a result without lines is simply one
  // without sigma1.
  const QString head = result.value(0).trimmed();
  if (!head.startsWith(QLatin1String("Sig1="), Qt::CaseInsensitive)) return false;
  bool ok = false;
  const double v = head.mid(5).trimmed().toDouble(&ok);
  return ok && v > 0;
}

}  // namespace

QString RivoDateTimeText(TDateTime Value, QChar cTimeSep) {
  const QDateTime d = zkDateTime::ToQt(Value);
  // Midnight gives the date alone, ten characters; WriteInData recognises that length and puts the
  // time back for R.
  if (d.time() == QTime(0, 0)) return d.date().toString(QStringLiteral("yyyy-MM-dd"));
  QString t = d.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
  // A colon is not allowed in Windows file names, so ResultShpPath asks for an underscore:
  // 06:30:00 becomes 06_30_00.
  if (cTimeSep != QLatin1Char(':')) t.replace(QLatin1Char(':'), cTimeSep);
  return t;
}

TBrownianBridges::TBrownianBridges() = default;
TBrownianBridges::~TBrownianBridges() = default;

void TBrownianBridges::logAdd(const QString &s) const {
  if (Log) Log->Add(s);
}

// Splits at runs of commas, blanks and tabs outside quotes, and undoes the escapes of bbQuoted.
// The flag any tells an empty quoted field, which is a token, from the nothing between two
// separators. The line "A B" "2020-05-01 06:30:00" 1.5 2 gives four tokens. An unquoted decimal
// comma would split its number in two.
QStringList TBrownianBridges::Tokens(const QString &sLine) {
  QStringList out;
  QString cur;
  bool quoted = false, escaped = false, any = false;
  for (const QChar c : sLine) {
    if (escaped) {
      cur += c;
      escaped = false;
    } else if (quoted && c == QLatin1Char('\\')) {
      escaped = true;
    } else if (c == QLatin1Char('"')) {
      quoted = !quoted;
      any = true;
    } else if (!quoted && (c == QLatin1Char(',') || c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
      if (any) out << cur;
      cur.clear();
      any = false;
    } else {
      cur += c;
      any = true;
    }
  }
  if (any) out << cur;
  return out;
}

double TBrownianBridges::Number(const QString &sText) {
  bool ok = false;
  const double v = QString(sText).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
  // -1 stands for unreadable text; ReadContours leaves out points with a coordinate that is not
  // above it.
  return ok ? v : -1;
}

// Takes the period out of a name that already carries one, since ResultShpPath adds the period of
// this run. A period is recognised by its shape: at least two dates like 2020-05-01, two times
// like 06_30_00 and a lone dash. A name with less than that comes back untouched.
QString TBrownianBridges::NameWithoutPeriod(const QString &sName) {
  const QStringList tokens = sName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  int dates = 0, times = 0, dashes = 0;
  QString rest;
  for (const QString &t : tokens) {
    if (t.size() == 10 && t[4] == QLatin1Char('-') && t[7] == QLatin1Char('-')) ++dates;
    else if (t.size() == 8 && t[2] == QLatin1Char('_') && t[5] == QLatin1Char('_')) ++times;
    else if (t == QLatin1String("-")) ++dashes;
    else rest += QLatin1Char(' ') + t;
  }
  return dates >= 2 && times >= 2 && dashes >= 1 ? rest : sName;
}

QString TBrownianBridges::FindRScript() {
  const QString setting =
      zkDefs ? zkDefs->ValueGet(zkDefs->KeyAppSettings(), SettingRScript(), QString()) : QString();
  QString exe;
  if (!setting.isEmpty()) {
    const QFileInfo fi(setting);
    // A setting that does not point to an executable file is passed over, and the search path is
    // tried instead.
    if (fi.isFile() && fi.isExecutable()) exe = fi.absoluteFilePath();
  }
  if (exe.isEmpty()) exe = QStandardPaths::findExecutable(QStringLiteral("Rscript"));
  if (exe.isEmpty()) return {};
  // A trial start: a program that cannot start or does not finish within 30 seconds counts as not
  // found.
  const TProcessResult r = RunProcess(exe, {QStringLiteral("--version")}, 30000);
  if (r.Status != TProcessResult::Finished) return {};
  // "Rscript (R) version 4.2.2 (2022-10-31)": what follows "version".
  QString version = QString::fromLocal8Bit(r.StdOut + r.StdErr).trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
  const qsizetype at = version.indexOf(QLatin1String("version "));
  if (at >= 0) version = version.mid(at + 8).trimmed();
  logAdd(QStringLiteral("R version: %1").arg(version));
  logAdd(QStringLiteral("R program: %1").arg(QDir::toNativeSeparators(exe)));
  return exe;
}

bool TBrownianBridges::Prepare() {
  try {
    // A folder already set is kept, and then the definitions object is not needed here.
    if (TempDir.isEmpty()) {
      if (!zkDefs) throw Exception(QStringLiteral("Definitionsobjektet saknas (temporär mapp)"));
      TempDir = zkDefs->TempDir();
    }
    QDir().mkpath(TempDir);
    const QDir dir(TempDir);
    FsPathArg = dir.filePath(kArgFile);
    FsPathInData = dir.filePath(kInDataFile);
    FsPathOutData = dir.filePath(kOutDataFile);
    // Leftovers of an earlier run must not pass for this run's input or result.
    for (const QString &p : {FsPathArg, FsPathInData, FsPathOutData}) QFile::remove(p);
    // A missing R does not end the preparation here, so the log also tells about the script; the
    // return value needs both.
    Path2Exe = FindRScript();
    // The program's own script, written afresh beside the exchange files in the user's private
    // temporary folder: no script of a shared folder ever runs.
    const QString script = dir.filePath(kScriptFile);
    // An earlier Prepare left the script read-only, and Windows does not delete a read-only file.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner);
    QFile::remove(script);
    try {
      bbWriteBytes(script, ScriptText().toUtf8());
      QFile::setPermissions(script, QFile::ReadOwner);
      FsPathScript = script;
      logAdd(QStringLiteral("Skript: ") + QDir::toNativeSeparators(script));
    } catch (const Exception &) {
      logAdd(QStringLiteral("Hittar inget skript: ") + QDir::toNativeSeparators(script));
      // The empty path is what makes the return value below false.
      FsPathScript.clear();
    }
    return !Path2Exe.isEmpty() && !FsPathScript.isEmpty();
  } catch (const std::exception &e) {
    logAdd(QStringLiteral("Fel har uppstått: ") + QString::fromUtf8(e.what()));
    return false;
  }
}

// Start and Stop must be set before this call, because the extent covers just the positions
// between them.
void TBrownianBridges::SetLayer(TTimeSerieLayer *Value) {
  FLayer = Value;
  FExtent = GisNoWorld();
  if (FLayer && FLayer->Layer) {
    Name = QFileInfo(FLayer->Layer->Path()).completeBaseName();
    const TGIS_ViewerBase *viewer = FLayer->Layer->Viewer();
    for (int i = 0; i < FLayer->Items.Count(); ++i) {
      const TTimeSerieItem *it = FLayer->Items.ItemsGet(i);
      if (it->DateTime < Start || it->DateTime > Stop) continue;
      // Works on a copy: the point is moved into the viewer's coordinates for the extent, while
      // the layer's own item keeps the coordinates that WriteInData sends to R.
      TTimeSerieItem at = *it;
      if (viewer) at.Point = FLayer->PointInViewer(*viewer, it->Point);
      FExtent = GisMaxExtent(FExtent, at.Extent());
    }
    // A margin of 5000 on each side leaves room for the range beyond the outermost positions. An
    // empty extent stays empty.
    if (!FExtent.IsEmpty())
      FExtent = GisExtent(FExtent.XMin - 5000, FExtent.YMin - 5000, FExtent.XMax + 5000, FExtent.YMax + 5000);
  }
  // Repeats the current cell size to get the grid counts for the new extent.
  SetCellSize(FdCellSize);
}

void TBrownianBridges::SetCellSize(double Value) {
  FdCellSize = Value;
  // A size of zero or less is stored but leaves the counts alone, which avoids the division. A
  // width of 10,400 with cells of 50 gives 208 columns. WriteArgFile works out its own counts from
  // the part's file.
  if (FdCellSize > 0) {
    FiGridSizeX = int(bbRound(FExtent.Width() / FdCellSize));
    FiGridSizeY = int(bbRound(FExtent.Height() / FdCellSize));
  }
}

// Writes the positions of the period into numbered files, starting a new one where the distance or
// the time since the position before is too large. A position not later than the one before it is
// skipped, so times within a file increase as the bridge model requires. Returns the number of
// files, which FParts lists in order.
int TBrownianBridges::WriteInData() {
  if (!FLayer) throw Exception(QStringLiteral("Tema med positioner måste väljas"));
  FParts.clear();
  const QFileInfo in(FsPathInData);
  QStringList part;
  const auto save = [&] {
    // The first line is the header, so more than one line means at least one position; an empty
    // part makes no file. The first part of R_RIVO_InData.txt becomes R_RIVO_InData1.txt.
    if (part.size() > 1) {
      const QString path =
          in.dir().filePath(in.completeBaseName() + QString::number(FParts.size() + 1) + QLatin1Char('.') + in.suffix());
      bbWriteLines(path, part);
      FParts << path;
    }
    part.clear();
  };
  // The start values stand for no position yet. The first time gap is centuries long, and the save
  // it sets off finds an empty part and writes nothing.
  TGIS_Point prevPnt{-1, -1};
  TDateTime prevTime = kEarliest;
  for (int i = 0; i < FLayer->Items.Count(); ++i) {
    const TTimeSerieItem *it = FLayer->Items.ItemsGet(i);
    if (it->DateTime >= Start && it->DateTime <= Stop && it->DateTime > prevTime) {
      QString time = RivoDateTimeText(it->DateTime);
      if (time.size() == 10) time += QStringLiteral(" 00:00:00");
      const bool distTooLarge = TTimeSerieItems::IsSet(prevPnt) &&
                                std::hypot(it->Point.X - prevPnt.X, it->Point.Y - prevPnt.Y) > DistMax;
      // Saves before the current line is added, so the position after the gap opens the new part.
      if (distTooLarge || bbWholeHours(prevTime, it->DateTime) > TimeDistMax) save();
      if (part.isEmpty())
        part << QStringLiteral("\"NAMN\" \"TIMESTAMP\" \"Easting\" \"Northing\"");
      part << bbQuoted(Name) + QLatin1Char(' ') + bbQuoted(time) + QLatin1Char(' ') +
                  QString::asprintf("%.5f %.5f", it->Point.X, it->Point.Y);
    }
    // Updated for skipped positions too: gaps are measured from the item just before, even when
    // that one lies outside the period.
    prevTime = it->DateTime;
    prevPnt = it->Point;
  }
  // The last part has no gap after it to save it.
  save();
  return int(FParts.size());
}

TGIS_Extent TBrownianBridges::DataExtent(const QString &sPath) {
  TGIS_Extent ext = GisNoWorld();
  const QStringList lines = bbReadLines(sPath);
  for (int i = 1; i < lines.size(); ++i) {
    const QStringList t = Tokens(lines[i]);
    if (t.size() <= 2) continue;
    // Coordinates are taken from the end of the line, so they are found however many fields come
    // before them.
    const double x = Number(t[t.size() - 2]), y = Number(t.last());
    ext = GisMaxExtent(ext, GisExtent(x, y, x, y));
  }
  if (ext.IsEmpty()) return ext;
  return GisExtent(ext.XMin - 5000, ext.YMin - 5000, ext.XMax + 5000, ext.YMax + 5000);
}

void TBrownianBridges::WriteArgFile() {
  // A value ends at the end of its line.
  for (const QString &p : {FsPathInData, FsPathOutData})
    if (p.contains(QLatin1Char('\n')) || p.contains(QLatin1Char('\r')))
      throw Exception(QStringLiteral("Sökvägen kan inte ges till R, den har en radbrytning: %1").arg(p));
  // The grid is laid round the part now in FsPathInData, not round the whole layer, so the part
  // must be copied there first. Positions spanning 4000 m get 14,000 m with the margins, which is
  // 280 cells of 50 m.
  const TGIS_Extent ext = DataExtent(FsPathInData);
  const auto line = [](const char *key, const QString &value) { return QLatin1String(key) + QLatin1Char('\t') + value; };
  bbWriteLines(FsPathArg,
               {line("sig1", QString::asprintf("%.3f", Sigma1)), line("sig2", QString::asprintf("%.3f", Sigma2)),
                line("calculateSig1", SigmaAuto ? QStringLiteral("1") : QStringLiteral("0")),
                line("dataFilename", QDir::toNativeSeparators(FsPathInData)),
                line("resultFilename", QDir::toNativeSeparators(FsPathOutData)),
                line("gridOrigoE", QString::asprintf("%.0f", ext.XMin)),
                line("gridOrigoN", QString::asprintf("%.0f", ext.YMin)),
                line("gridDimE", QString::asprintf("%lld", bbRound(ext.Width() / FdCellSize))),
                line("gridDimN", QString::asprintf("%lld", bbRound(ext.Height() / FdCellSize))),
                line("gridCellSize", QString::asprintf("%.1f", FdCellSize)),
                line("UDContourLevel", QString::asprintf("%d", ContourLevel))});
}

// True means that R ran to an end, even with an error code or without a result; the caller must
// look for the result file. False means that it did not start or was stopped by the time limit.
bool TBrownianBridges::RunR(const QString &sPrefix) {
  TProcessOptions options;
  options.WorkingFolder = TempDir;
  options.Cancel = Cancel;
  // --vanilla: no start-up file of the working folder or the user's profile runs.
  const TProcessResult r = RunProcess(Path2Exe, {QStringLiteral("--vanilla"), FsPathScript}, TimeLimitMs, options);
  if (r.Status == TProcessResult::FailedToStart) return false;
  if (r.Status == TProcessResult::TimedOut) {
    logAdd(sPrefix + QStringLiteral("R kunde ej avslutas på ett korrekt sätt"));
    return false;
  }
  if (QFileInfo::exists(FsPathOutData)) logAdd(sPrefix + QStringLiteral("R avslutat på ett korrekt sätt"));
  else logAdd(sPrefix + QStringLiteral("R avslutat utan att skapat några data"));
  if (!r.Succeeded()) {
    // R's own last word tells the user why.
    QStringList err = QString::fromLocal8Bit(r.StdErr).trimmed().split(QLatin1Char('\n'));
    // R prints this closing line after the actual message, so the line before it is the useful
    // one. Splitting empty text still gives one empty piece, so last() has something to return.
    if (err.size() > 1 && err.last().trimmed() == QLatin1String("Execution halted")) err.removeLast();
    if (!err.last().trimmed().isEmpty()) logAdd(sPrefix + err.last().trimmed());
  }
  return true;
}

// The result lies beside the positions' own file, or in TempDir when no layer is set. A full name
// looks like Ren 2020-05-01 2020-06-01 Sigma(12,50 20,00) Level(95) Cell(50,0).shp. Since the
// parameters are part of the name, runs with different settings do not replace each other.
QString TBrownianBridges::ResultShpPath() const {
  const QString dir = FLayer && FLayer->Layer ? QFileInfo(FLayer->Layer->Path()).absolutePath() : TempDir;
  const QChar t = QLatin1Char('_');
  return QDir(dir).filePath(QStringLiteral("%1 %2 %3 %4 %5 %6.shp")
                                .arg(NameWithoutPeriod(Name), RivoDateTimeText(Start, t), RivoDateTimeText(Stop, t),
                                     bbCommaDecimals(QString::asprintf("Sigma(%.2f %.2f)", Sigma1, Sigma2)),
                                     QString::asprintf("Level(%d)", ContourLevel),
                                     bbCommaDecimals(QString::asprintf("Cell(%.1f)", FdCellSize))));
}

bool TBrownianBridges::ReadContours() {
  // This run's name also without contours: the points written after it never land on the files of
  // an earlier run.
  FsPathShpResult = ResultShpPath();
  const QStringList lines = bbReadLines(FsPathOutData);
  if (lines.size() < 2) {
    logAdd(QStringLiteral("Resultatfilen från R innehåller inga data"));
    return false;
  }
  int first = 1;
  const QString head = lines[0].trimmed();
  if (head.startsWith(QLatin1String("Sig1="), Qt::CaseInsensitive)) {
    bool ok = false;
    const double v = head.mid(5).trimmed().toDouble(&ok);
    if (ok) Sigma1 = v;
    first = 2;
  }
  // The estimated sigma1 names the result.
  FsPathShpResult = ResultShpPath();
  TGIS_LayerSHP::DeleteFiles(FsPathShpResult);
  TGIS_LayerSHP lay;
  lay.Build(FsPathShpResult, GisNoWorld(), TGIS_ShapeType::Polygon, TGIS_DimensionType::XY);
  lay.AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 50);
  // The positions went to R in the layer's own coordinates, so the contours come back in that
  // system.
  if (FLayer && FLayer->Layer && FLayer->Layer->CS()) lay.SetCS(FLayer->Layer->CS());
  TGIS_Shape *shp = nullptr;
  // The uids of each part's rings: the results of the parts follow one another, each after its
  // own header line.
  std::vector<std::vector<TGIS_Uid>> parts(1);
  for (int i = first; i < lines.size(); ++i) {
    // A blank line ends the ring; the next coordinate row starts a new shape.
    if (lines[i].trimmed().isEmpty()) {
      shp = nullptr;
      continue;
    }
    const QStringList t = Tokens(lines[i]);
    // Also passes over the Sig1=12.5 line that opens a later part's result. The column header
    // after it then does the separating.
    if (t.size() < 2) continue;
    if (!bbIsNumber(t[0]) || !bbIsNumber(t[1])) {
      shp = nullptr;
      // A new group is opened just when the current one has rings, so headers in a row do not make
      // empty groups.
      if (!parts.back().empty()) parts.emplace_back();
      continue;
    }
    if (!shp) {
      shp = lay.CreateShape(TGIS_ShapeType::Polygon);
      shp->SetField(QStringLiteral("Namn"), Name);
      shp->AddPart();
      parts.back().push_back(shp->Uid());
    }
    const double x = Number(t[0]), y = Number(t[1]);
    if (x > -1 && y > -1) shp->AddPoint(TGIS_Point{x, y});
  }
  // A ring of fewer than three vertices is no area: a shapefile cannot hold it.
  for (TGIS_Shape *s : lay.Loop())
    if (s->GetNumPoints() < 3) s->Delete();
  // A reindeer back in its earlier range after a long gap is not a hole in that range.
  for (const std::vector<TGIS_Uid> &part : parts) CutHoles(lay, part);
  // A ring below a quarter of a grid cell is finer than the grid can tell: it would only stand as a
  // 0-ha area without positions.
  for (TGIS_Shape *s : lay.Loop())
    if (!(s->Area() >= minRingArea())) s->Delete();
  lay.SaveAll();
  lay.SetTransparency(20);
  lay.Params()->Area.Color = TGIS_Color::FromRGB(128, 0, 128);
  if (zkDefs) zkDefs->ParamsSave(&lay);
  TGIS_LayerSHP::DeleteTemporaryFiles(FsPathShpResult);
  return true;
}

// Treats a ring lying inside another ring of the same part as a hole: it is subtracted from the
// outer one and then deleted as a shape of its own. An outer ring of 10 ha with an inner one of 2
// ha ends as a single shape of 8 ha.
void TBrownianBridges::CutHoles(TGIS_LayerVector &Layer, const std::vector<TGIS_Uid> &Uids) const {
  TGIS_Topology topo;
  const std::set<TGIS_Uid> ours(Uids.begin(), Uids.end());
  for (const TGIS_Uid a : Uids) {
    TGIS_Shape *A = Layer.GetShape(a);
    if (!A || A->IsDeleted()) continue;
    // Collected first and cut afterwards, so shapes are not changed or deleted while the layer is
    // being walked through.
    std::vector<TGIS_Uid> inside;
    for (TGIS_Shape *B : Layer.Loop(A->Extent()))
      if (B->Uid() != a && ours.count(B->Uid()) && topo.Contains(*A, *B)) inside.push_back(B->Uid());
    for (const TGIS_Uid b : inside) {
      // Both shapes are looked up anew by uid, because an earlier round may have changed or
      // deleted them.
      TGIS_Shape *B = Layer.GetShape(b);
      A = Layer.GetShape(a);
      if (!A || !B || B->IsDeleted()) continue;
      // A ring that leaves next to nothing of the one around it is its copy, not a hole in it.
      if (std::unique_ptr<TGIS_Shape> diff = topo.Difference(*A, *B); diff && diff->Area() >= minRingArea())
        A->MakeEditable()->Assign(*diff);
      // Happens whether or not anything was cut: a near copy of the outer ring leaves that ring
      // whole and disappears itself.
      B->Delete();
    }
  }
}

bool TBrownianBridges::WritePoints() {
  QString path = FsPathShpResult;
  // Takes off ".shp"; the path must already have been set by ReadContours, which sets it even when
  // there are no contours.
  path.chop(4);
  FsPathShpResultPoint = path + QStringLiteral("_P.shp");
  TGIS_LayerSHP::DeleteFiles(FsPathShpResultPoint);
  TGIS_LayerSHP lay;
  lay.Build(FsPathShpResultPoint, GisNoWorld(), TGIS_ShapeType::Point, TGIS_DimensionType::XY);
  lay.AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 50);
  lay.AddField(QStringLiteral("TimeStamp"), TGIS_FieldType::String, 24);
  if (FLayer && FLayer->Layer && FLayer->Layer->CS()) lay.SetCS(FLayer->Layer->CS());
  int n = 0;
  // Read from the part files and not from the layer, so the points are the positions offered to R,
  // including parts that gave no result.
  for (const QString &part : FParts) {
    const QStringList lines = bbReadLines(part);
    for (int i = 1; i < lines.size(); ++i) {
      const QStringList t = Tokens(lines[i]);
      if (t.size() <= 2) continue;
      TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Point);
      shp->AddPoint(TGIS_Point{Number(t[t.size() - 2]), Number(t.last())});
      shp->SetField(QStringLiteral("Namn"), Name);
      // The second field is the time as text, the order in which WriteInData writes its fields.
      shp->SetField(QStringLiteral("TimeStamp"), t[1]);
      ++n;
    }
  }
  lay.SaveAll();
  TGIS_LayerSHP::DeleteTemporaryFiles(FsPathShpResultPoint);
  return n > 0;
}

// Shows how the current limits would split the track without running R. The part files are really
// written, so Prepare must have set the paths.
void TBrownianBridges::DistMaxTest() {
  try {
    const int n = WriteInData();
    MessageDlgLocalized(QString::asprintf("Körningen uppdelad i %d delsteg (maximalt avstånd)", n), mtInformation, {mbOK});
  } catch (const std::exception &e) {
    logAdd(QStringLiteral("Fel har uppstått: ") + QString::fromUtf8(e.what()));
  }
}

bool TBrownianBridges::Execute() {
  // The working folder belongs to the whole process; it is changed for R below and put back after
  // success and after a caught exception alike.
  const QString cwd = QDir::currentPath();
  bool result = false;
  try {
    const int n = WriteInData();
    if (n > 1) logAdd(QString::asprintf("Körningen uppdelad i %d delsteg (maximalt avstånd)", n));
    QStringList combined;
    bool ended = false;
    for (int i = 0; i < n; ++i) {
      // QFile::copy does not overwrite, so the part before has to be removed first.
      QFile::remove(FsPathInData);
      if (!QFile::copy(FParts[i], FsPathInData))
        throw Exception(QStringLiteral("Kunde inte kopiera %1").arg(QDir::toNativeSeparators(FParts[i])));
      // A result left by the part before must never count as this part's.
      QFile::remove(FsPathOutData);
      // Must follow the copying, since the grid is computed from the file just put in place.
      WriteArgFile();
      QDir::setCurrent(TempDir);
      const QString prefix = QString::asprintf("  %d/%d: ", i + 1, n);
      ended = RunR(prefix);
      if (ended && QFileInfo::exists(FsPathOutData)) {
        const QStringList result = bbReadLines(FsPathOutData);
        // A home range of a sigma1 that was to be estimated and was not would be named and drawn
        // as if of the fixed one.
        if (SigmaAuto && !bbHasSig1(result))
          logAdd(prefix + QStringLiteral("Sigma1 kunde inte beräknas, delsteget ger inget resultat"));
        else
          combined << result;
      }
      // Asked between parts, so no further part is started after a cancel.
      if (Cancel && Cancel()) break;
    }
    if (ended && !combined.isEmpty()) {
      // The joined results replace the last part's own file, and ReadContours reads them in one
      // pass, telling the parts apart by their header lines.
      bbWriteLines(FsPathOutData, combined);
      result = ReadContours();
      // Comes after ReadContours, which fixes the name with the final sigma1. The points are
      // written even when there were no contours, and do not affect the return value.
      WritePoints();
    } else {
      logAdd(QStringLiteral("Resultatfilen från R innehåller inga data"));
    }
  } catch (const std::exception &e) {
    logAdd(QStringLiteral("Fel har uppstått: ") + QString::fromUtf8(e.what()));
    result = false;
  }
  QDir::setCurrent(cwd);
  return result;
}
