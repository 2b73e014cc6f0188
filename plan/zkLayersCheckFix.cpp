// The layer check's repairs of plan files on disk: geometry, duplicate rows, GUIDs, photo names
// and server ids.
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/zkMessages.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/GisTopology.h"
#include "kit/GisViewerBase.h"
#include "plan/zkLayersCheck.h"
#include "plan/zkLayersCheckRun.h"
#include "plan/zkRBPDefsPlan.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <functional>
#include <set>
#include <unordered_map>

using zklayerscheck::SplashShown;

namespace {

const QString kFixGUID = QStringLiteral("GUID");
const QString kID = QStringLiteral("ID");

// A plan file for a repair; a missing or unreadable file is a failure of the repair.
std::unique_ptr<TGIS_LayerVector> openOrThrow(const QString &sPath) {
  if (!QFileInfo::exists(sPath)) throw Exception(QStringLiteral("Filen finns inte"));
  std::unique_ptr<TGIS_LayerVector> lay = TzkRBPDefsPlan::OpenVectorLayer(sPath);
  if (!lay) throw Exception(QStringLiteral("Filen kan inte öppnas"));
  return lay;
}

// The layer let go and its temporary files deleted however the scope ends.
struct Freed {
  std::unique_ptr<TGIS_LayerVector> &lay;
  QString path;
  ~Freed() {
    lay.reset();
    TzkDefs::LayerDeleteTempFiles(path);
  }
};

std::vector<QString> betesLandFiles(const QString &sDir) {
  std::vector<QString> files;
  for (const auto &typ : TzkRBPDefsPlan::BetesLandsTyper().Items())
    for (const auto &at : TzkRBPDefsPlan::Arstider().Items())
      files.push_back(TzkRBPDefsPlan::BetesLandPath(sDir, *typ, *at));
  return files;
}

// The forty grazing-land files of a plan, then its inventory points.
std::vector<QString> planFiles(const QString &sDir) {
  std::vector<QString> files = betesLandFiles(sDir);
  files.push_back(TzkRBPDefsPlan::InvPktPath(sDir));
  return files;
}

// Opens each file in turn; change gives the number of shapes it changed, and a file with changes
// is saved and logged with sLine (the path and that number). The first failure logs the path and
// the message and ends the walk with false.
bool eachFileChanged(const std::vector<QString> &files, QStringList &log, const QString &sLine,
                     const std::function<int(TGIS_LayerVector &)> &change) {
  for (const QString &path : files) {
    try {
      std::unique_ptr<TGIS_LayerVector> lay = openOrThrow(path);
      const Freed freed{lay, path};
      const int count = change(*lay);
      if (count == 0) continue;
      lay->SaveAll();
      log << FormatMessage(sLine, {path, QString::number(count)});
    } catch (const std::exception &e) {
      log << FormatMessage(QStringLiteral("%s %s"), {path, ExceptionMessage(e)});
      return false;
    }
  }
  return true;
}

void errorBox(const QString &sMsg) { MessageDlgLocalized(sMsg, mtError, {mbOK}); }

// ---- duplicate rows

size_t hashValue(const QVariant &v, size_t seed) {
  if (v.isNull()) return qHashMulti(seed, 0x5bd1e995u);
  switch (v.typeId()) {
  case QMetaType::QString: return qHash(v.toString(), seed);
  case QMetaType::Double:
  case QMetaType::Float:
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
  case QMetaType::Bool: return qHash(v.toDouble(), seed);   // equal numbers of any kind hash alike
  case QMetaType::QDate: return qHash(v.toDate().toJulianDay(), seed);
  case QMetaType::QDateTime: return qHash(v.toDateTime().toMSecsSinceEpoch(), seed);
  default: return qHash(v.toString(), seed);
  }
}

size_t hashGeometry(const TGIS_Shape &shp, size_t seed) {
  const TGIS_GeometryView g = shp.GeometryView();
  seed = qHashMulti(seed, g.NumParts, g.NumPoints);
  for (uint32_t i = 0; i < g.NumParts; ++i) seed = qHashMulti(seed, g.Starts[i]);
  for (uint32_t i = 0; i < g.NumPoints; ++i) seed = qHashMulti(seed, g.Points[i].X, g.Points[i].Y);
  return seed;
}

bool sameGeometry(const TGIS_Shape &a, const TGIS_Shape &b) {
  const TGIS_GeometryView ga = a.GeometryView(), gb = b.GeometryView();
  if (a.ShapeType() != b.ShapeType() || ga.NumParts != gb.NumParts || ga.NumPoints != gb.NumPoints ||
      ga.Dim != gb.Dim)
    return false;
  if (!std::equal(ga.Starts, ga.Starts + ga.NumParts, gb.Starts)) return false;
  if (!std::equal(ga.Points, ga.Points + ga.NumPoints, gb.Points)) return false;
  if (ga.Dim == TGIS_DimensionType::XY) return true;
  for (int part = 0; part < a.GetNumParts(); ++part)
    for (int i = 0; i < a.GetPartSize(part); ++i)
      if (!(a.GetPoint3D(part, i) == b.GetPoint3D(part, i))) return false;
  return true;
}

// ---- photo names

struct Garbled {
  QString seq;
  QString fixed;
};

// A decomposed accent's UTF-8 bytes read in code page 437: the letter, then "╠" and one more.
const std::vector<Garbled> &garbledNames() {
  static const std::vector<Garbled> list = {
      {QStringLiteral("o\u2560\u00EA"), QStringLiteral("ö")},
      {QStringLiteral("a\u2560\u00EA"), QStringLiteral("ä")},
      {QStringLiteral("a\u2560\u00E8"), QStringLiteral("å")},
      {QStringLiteral("a\u2560\u00FC"), QStringLiteral("a")},
  };
  return list;
}

}  // namespace

// ---- shared by the commands

bool TzkLayersCheck::mapEmpty() {
  FlstLog.clear();
  if (!zkMainViewerBase() || zkMainViewerBase()->IsEmpty()) return true;
  logAdd(QStringLiteral("För att förhindra låsningar av filer får det inte finnas några teman i innehållsförteckning."));
  logAdd(QStringLiteral("Ta bort alla teman (enklast är kanske att avsluta och starta om Mirvalo)."));
  return false;
}

void TzkLayersCheck::logWrite() {
  const QString path = zkDefs->ExportDir() + QStringLiteral("/LayerCheck.log");
  QSaveFile file(path);
  bool written = file.open(QIODevice::WriteOnly | QIODevice::Text);
  for (const QString &line : FlstLog)
    if (written) written = file.write((line + u'\n').toUtf8()) >= 0;
  // The log on screen is then the only record of the repair: the user is told where it is not.
  if (written) written = file.commit();
  if (!written)
    logAdd(FormatMessage(QStringLiteral("Loggen kunde inte sparas i %s: %s"),
                         {QDir::toNativeSeparators(path), file.errorString()}));
}

// ---- the commands

bool TzkLayersCheck::FixShapes(TzkSplash &Progress) {
  if (!mapEmpty()) return false;
  if (MessageDlgLocalized(QStringLiteral("Ska alla betesland kontrolleras och vid behov repareras?"), mtConfirmation,
                          {mbYes, mbNo}) != mrYes)
    return true;
  const SplashShown splash(Progress, QStringLiteral("Kontrollerar och reparerar betesland ..."));
  return fixDir(FsHomeDir, Progress);
}

bool TzkLayersCheck::FixShapes4All(TzkSplash &Progress) {
  if (!mapEmpty()) return false;
  if (MessageDlgLocalized(QStringLiteral("Ska alla betesland för sammanställda byar kontrolleras och vid behov repareras?"),
                          mtConfirmation, {mbYes, mbNo}) != mrYes)
    return true;
  const SplashShown splash(Progress, QStringLiteral("Kontrollerar/reparerar sammanställda ..."));
  const QString byarData = zkRBPDefs->Env()->DataRoot() + QStringLiteral("/ByarData");
  bool result = true;
  for (const QFileInfo &entry : QDir(byarData).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    const QString plan = entry.absoluteFilePath() + QStringLiteral("/betesl_indeln");
    try {
      for (const auto &typ : TzkRBPDefsPlan::BetesLandsTyper().Items()) {
        // The backup folder was written on Windows, in whatever case.
        const QDir typDir(plan + u'/' + typ->DirNamn());
        for (const QFileInfo &sub : typDir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
          if (sub.fileName().compare(QLatin1String("rbpbck"), Qt::CaseInsensitive) == 0)
            QDir(sub.absoluteFilePath()).removeRecursively();
      }
      if (!fixDir(plan, Progress)) result = false;
    } catch (const std::exception &e) {
      logAdd(FormatMessage(QStringLiteral("%s"), {ExceptionMessage(e)}));
      result = false;
    }
  }
  return result;
}

bool TzkLayersCheck::FixServerId(TzkSplash &Progress) {
  if (!mapEmpty()) return false;
  const QStringList question = {
      QStringLiteral("Ska alla ej replikerade ytor tilldelas ett serverid?"),
      QString(),
      QStringLiteral("*** OBS!!!"),
      QStringLiteral("Observera att denna funktion endast får köras i vissa lägen."),
      QStringLiteral("Är du osäker, kontakta Mirvalos support innan du kör den."),
  };
  if (MessageDlgLocalized(question.join(u'\n'), mtConfirmation, {mbYes, mbNo}) != mrYes) return true;
  const SplashShown splash(Progress, QStringLiteral("Tilldelar serverid till alla ej replikerade ytor ..."));
  return eachFileChanged(planFiles(FsHomeDir), FlstLog, QStringLiteral("%s: %d ej replikerade som uppdateras med serverid"),
                         [](TGIS_LayerVector &lay) {
                           int count = 0;
                           for (TGIS_Shape *shp : lay.Loop()) {
                             if (!shp->GetField(kID).isNull() && shp->GetFieldAsInteger(kID) >= 1) continue;
                             shp->MakeEditable()->SetField(kID, zkRBPDefs->ServerIdNew(&lay));
                             ++count;
                           }
                           return count;
                         });
}

// ---- one plan folder

bool TzkLayersCheck::fixDir(const QString &sDir, TzkSplash &Progress) {
  FTally = {};
  bool result = refSysFixDir(sDir);
  // The photo names, the duplicate rows and the points' GUIDs are always the home plan's: a
  // compiled plan of another sameby is repaired in its grazing lands only.
  FixImgNames(FsHomeDir);
  const TGIS_Topology topo;
  int all = 0, nameless = 0;
  const bool walked = eachFileChanged(betesLandFiles(sDir), FlstLog, QStringLiteral("%s: %d fixade"), [&](TGIS_LayerVector &lay) {
    const QString fileName = QFileInfo(lay.Path()).fileName();
    FTally.Files << fileName;
    int fixed = 0;
    for (TGIS_Shape *shp : lay.Loop()) {
      ++all;
      const QString namn = shp->GetFieldAsString(QStringLiteral("Namn"));
      if (namn.isEmpty()) ++nameless;
      try {
        bool changed = false;
        std::unique_ptr<TGIS_Shape> repaired = topo.FixShape(*shp, &changed);
        // A shape with nothing valid left keeps what it has, for the user to look at.
        if (!changed || !repaired) continue;
        logAdd(FormatMessage(QStringLiteral("  - %s: %s (UId %d)"), {fileName, namn, QString::number(shp->Uid())}));
        shp->MakeEditable()->Assign(*repaired);
        ++fixed;
        ++FTally.Geometries;
      } catch (const std::exception &e) {
        errorBox(namn + QStringLiteral(": ") + ExceptionMessage(e));
      }
    }
    return fixed;
  });
  if (!walked)
    result = false;
  else if (nameless > 0)
    logAdd(FormatMessage(QStringLiteral("%d/%d betesland som saknar namn"), {QString::number(nameless), QString::number(all)}));
  if (!duplicatesRemove(FsHomeDir, Progress)) result = false;
  if (!FixGUIDs(sDir)) result = false;
  FTally.Shapes = all;
  fixSummaryAdd(sDir);
  logWrite();
  return result;
}

// Closes a folder's log with what was looked at and what was mended, so that a repair that found
// nothing to do says so too.
void TzkLayersCheck::fixSummaryAdd(const QString &sDir) {
  logAdd(FormatMessage(QStringLiteral("Kontrollerade %s med %d betesland i %s: %s"),
                       {CountText(FTally.Files.size(), QStringLiteral("fil"), QStringLiteral("filer")), QString::number(FTally.Shapes),
                        QDir::toNativeSeparators(sDir), FTally.Files.join(QStringLiteral(", "))}));
  QStringList repaired;
  struct Kind {
    int Count;
    const char *One, *Many;
  };
  const Kind kinds[] = {
      {FTally.Geometries, "geometri reparerad", "geometrier reparerade"},
      {FTally.Duplicates, "dubblett-rad borttagen", "dubblett-rader borttagna"},
      {FTally.GUIDs, "nytt GUID tilldelat", "nya GUID tilldelade"},
      {FTally.ImgNames, "bildnamn rättat", "bildnamn rättade"},
      {FTally.RefSys, "tema med åtgärdat koordinatsystem", "teman med åtgärdat koordinatsystem"},
  };
  for (const Kind &k : kinds)
    if (k.Count > 0) repaired << CountText(k.Count, QString::fromUtf8(k.One), QString::fromUtf8(k.Many));
  logAdd(repaired.isEmpty() ? QStringLiteral("Inget behövde repareras.")
                            : QStringLiteral("Reparerat: ") + repaired.join(QStringLiteral(", ")) + u'.');
}

std::vector<TGIS_Uid> TzkLayersCheck::Duplicates(TGIS_LayerVector &lay) {
  std::vector<int> cols;
  for (int i = 0; i < lay.FieldCount(); ++i) {
    const QString name = lay.FieldInfo(i).Name;
    if (name.compare(kID, Qt::CaseInsensitive) != 0 && name.compare(kFixGUID, Qt::CaseInsensitive) != 0) cols.push_back(i);
  }
  std::vector<TGIS_Shape *> shapes;
  for (TGIS_Shape *shp : lay.Loop()) shapes.push_back(shp);
  std::stable_sort(shapes.begin(), shapes.end(), [](const TGIS_Shape *a, const TGIS_Shape *b) { return a->Uid() < b->Uid(); });
  auto same = [&](const TGIS_Shape &a, const TGIS_Shape &b) {
    for (int i : cols)
      if (a.GetFieldAt(i) != b.GetFieldAt(i)) return false;
    return sameGeometry(a, b);
  };
  // Equality is exact, so a row repeats an earlier one exactly when it equals the first of its
  // kind; each kind keeps its first row in the bucket of its hash.
  std::unordered_map<size_t, std::vector<const TGIS_Shape *>> firsts;
  firsts.reserve(shapes.size());
  std::vector<TGIS_Uid> out;
  for (const TGIS_Shape *shp : shapes) {
    size_t h = hashGeometry(*shp, 0);
    for (int i : cols) h = hashValue(shp->GetFieldAt(i), h);
    auto &bucket = firsts[h];
    if (std::any_of(bucket.begin(), bucket.end(), [&](const TGIS_Shape *f) { return same(*f, *shp); }))
      out.push_back(shp->Uid());
    else
      bucket.push_back(shp);
  }
  return out;
}

bool TzkLayersCheck::duplicatesRemove(const QString &sDir, TzkSplash &Progress) {
  const SplashShown splash(Progress, QStringLiteral("Söker efter dubblett-rader ..."));
  QString current;
  try {
    for (const QString &path : betesLandFiles(sDir)) {
      current = path;
      std::unique_ptr<TGIS_LayerVector> lay = openOrThrow(path);
      const Freed freed{lay, path};
      const std::vector<TGIS_Uid> dups = Duplicates(*lay);
      if (dups.empty()) continue;
      FTally.Duplicates += int(dups.size());
      for (TGIS_Uid uid : dups) lay->Delete(uid);
      lay->SaveAll();
    }
  } catch (const std::exception &e) {
    logAdd(ExceptionMessage(e));
    return false;
  }
  return true;
}

bool TzkLayersCheck::FixGUIDs(const QString &sDir) {
  std::set<QString> seen;
  // The grazing lands of the plan being repaired, then the home plan's inventory points.
  std::vector<QString> files = betesLandFiles(sDir);
  files.push_back(TzkRBPDefsPlan::InvPktPath(FsHomeDir));
  return eachFileChanged(files, FlstLog, QStringLiteral("%s: %d nya GUID tilldelade"),
                         [this, &seen](TGIS_LayerVector &lay) {
                           int count = 0;
                           for (TGIS_Shape *shp : lay.Loop()) {
                             try {
                               QString guid = shp->GetFieldAsString(kFixGUID);
                               if (seen.count(guid)) {
                                 guid = TzkDefs::GUIDGetNew();
                                 shp->MakeEditable()->SetField(kFixGUID, guid);
                                 ++count;
                                 ++FTally.GUIDs;
                               }
                               seen.insert(guid);
                             } catch (const std::exception &e) {
                               errorBox(ExceptionMessage(e));
                             }
                           }
                           return count;
                         });
}

QString TzkLayersCheck::ImgNameFixed(const QString &sName) {
  QString name = sName;
  for (const Garbled &g : garbledNames()) name.replace(g.seq, g.fixed);
  return name;
}

bool TzkLayersCheck::FixImgNames(const QString &sDir) {
  const QDir dir(TzkRBPDefsPlan::InvPktDirOfRoot(sDir));
  if (!dir.exists()) return true;
  for (const QString &name : dir.entryList({QStringLiteral("*.jpg")}, QDir::Files)) {
    const QString fixed = ImgNameFixed(name);
    if (fixed == name) continue;
    // An existing file of the mended name is never replaced.
    if (!QFile::rename(dir.filePath(name), dir.filePath(fixed))) continue;
    ++FTally.ImgNames;
    // The photo's direction stays with it.
    const QString side = QFileInfo(name).completeBaseName() + QStringLiteral(".zkimd");
    if (dir.exists(side)) QFile::rename(dir.filePath(side), dir.filePath(QFileInfo(fixed).completeBaseName() + QStringLiteral(".zkimd")));
  }
  return true;
}
