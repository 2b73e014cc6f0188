#include <gtest/gtest.h>

#include "LogCapture.h"
#include "kit/GisException.h"
#include "kit/GisFileSet.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/formats/GisLayerSHP.h"
#include "platform/DiskSync.h"
#include "kit/GisShape.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <csignal>

#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

using mirvalo::test::TempDir;
using mirvalo::test::LogCapture;

namespace {

const char *const kKillAtEnv = "MIRVALO_FILESET_KILL_AT";
const char *const kKillDirEnv = "MIRVALO_FILESET_KILL_DIR";
const QString kLayerName = QStringLiteral("bete_vinter.shp");

// The set before a save: two points named "gammal" with one field.
const std::string kOldRecords = "fields=1 gammal gammal";
// After it: three named "ny" with a second field.
const std::string kNewRecords = "fields=2 ny ny ny";

void WriteSet(const QString &path, bool newSet) {
  TGIS_LayerSHP lay;
  lay.Build(path, GisNoWorld(), TGIS_ShapeType::Point);
  lay.AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 20);
  if (newSet) lay.AddField(QStringLiteral("Extra"), TGIS_FieldType::Number, 5, 0);
  for (int i = 0; i < (newSet ? 3 : 2); ++i) {
    TGIS_Shape *s = lay.CreateShape();
    s->AddPoint(GisPoint(650000 + i, 7200000));
    s->SetField(QStringLiteral("Namn"), newSet ? QStringLiteral("ny") : QStringLiteral("gammal"));
  }
  lay.SaveAll();
}

void WriteOldSet(const QString &path) { WriteSet(path, false); }

// Turns an opened old set into the new one (in memory).
void MakeNewSet(TGIS_LayerSHP &lay) {
  lay.AddField(QStringLiteral("Extra"), TGIS_FieldType::Number, 5, 0);
  for (TGIS_Shape *s : lay.Loop()) s->SetField(QStringLiteral("Namn"), QStringLiteral("ny"));
  TGIS_Shape *s = lay.CreateShape();
  s->AddPoint(GisPoint(650010, 7200010));
  s->SetField(QStringLiteral("Namn"), QStringLiteral("ny"));
}

std::string KitRecords(const QString &path) {
  TGIS_LayerSHP lay;
  lay.SetPath(path);
  try {
    lay.Open();
  } catch (const std::exception &e) {
    return std::string("cannot open: ") + e.what();
  }
  QStringList names;
  for (TGIS_Shape *s : lay.Loop()) names << s->GetFieldAsString(QStringLiteral("Namn"));
  return QStringLiteral("fields=%1 %2").arg(lay.FieldCount()).arg(names.join(u' ')).toStdString();
}

// The same read by GDAL alone, as another program would.
std::string OgrRecords(const QString &path) {
  GDALAllRegister();
  const char *drivers[] = {"ESRI Shapefile", nullptr};
  CPLPushErrorHandler(CPLQuietErrorHandler);
  GDALDataset *ds = static_cast<GDALDataset *>(
      GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr));
  CPLPopErrorHandler();
  if (!ds) return "cannot open";
  OGRLayer *layer = ds->GetLayer(0);
  QStringList names;
  for (auto &f : *layer)
    names << QString::fromUtf8(f->GetFieldAsString("Namn")) + (f->GetGeometryRef() ? "" : "(no point)");
  const std::string out =
      QStringLiteral("fields=%1 %2").arg(layer->GetLayerDefn()->GetFieldCount()).arg(names.join(u' ')).toStdString();
  GDALClose(ds);
  return out;
}

// The files of the set named base in the folder, without the save's own.
QStringList SetMembers(const TempDir &dir, const QString &base) {
  return QDir(dir.path()).entryList({base + QStringLiteral(".*")}, QDir::Files, QDir::Name).filter(QRegularExpression(QStringLiteral("^[^~]*$")));
}

QStringList TildeFiles(const TempDir &dir) {
  return QDir(dir.path()).entryList({QStringLiteral("*~*")}, QDir::Files, QDir::Name);
}

// Temporary files as an hour-old crash leaves them.
void AgeFiles(const QStringList &files) {
  for (const QString &f : files) {
    QFile file(f);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
  }
}

// A step of replacing a set and whether the new set stands after stopping there.
struct StepCase {
  const char *step;
  bool becomesNew;
};

// Stops the process dead at one step of replacing the file set.
class KilledSHP : public TGIS_LayerSHP {
public:
  QString KillAt;

protected:
  void saveStage(const QString &stage) override {
    if (stage == KillAt) std::raise(SIGKILL);
  }
};

} // namespace

// Run by the test below in a second process, which it kills at the step named by the environment.
TEST(GisFileSetChild, DISABLED_SaveKilledAtStep) {
  const QString step = qEnvironmentVariable(kKillAtEnv);
  const QString dir = qEnvironmentVariable(kKillDirEnv);
  if (step.isEmpty() || dir.isEmpty()) GTEST_SKIP() << "started by GisFileSet.SaveKilledAtAnyStepLeavesOneWholeSet";
  KilledSHP lay;
  lay.KillAt = step;
  lay.SetPath(QDir(dir).filePath(kLayerName));
  lay.Open();
  MakeNewSet(lay);
  lay.SaveAll();
  FAIL() << "the save never reached the step " << step.toStdString();
}

namespace {

// Saves the layer kLayerName of dir as the new set in a second process, killed at step.
void KillSaveAt(const TempDir &dir, const char *step) {
  QProcess child;
  QProcessEnvironment env = mirvalo::test::childTestEnvironment();
  env.insert(kKillAtEnv, step);
  env.insert(kKillDirEnv, dir.path());
  child.setProcessEnvironment(env);
  child.setProgram(QCoreApplication::applicationFilePath());
  child.setArguments({"--gtest_also_run_disabled_tests", "--gtest_filter=GisFileSetChild.*"});
  child.start();
  ASSERT_TRUE(child.waitForFinished(120000));
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAll().toStdString();
}

} // namespace

TEST(GisFileSet, SaveKilledAtAnyStepLeavesOneWholeSet) {
  const StepCase cases[] = {
      {"journal", false},  {"aside.shp", true}, {"aside.shx", true}, {"aside.dbf", true}, {"aside.cpg", true},
      {"place.shp", true}, {"place.shx", true}, {"place.dbf", true}, {"place.cpg", true}, {"drop.shp", true},
      {"drop.cpg", true},  {"done", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.step);
    TempDir dir;
    const QString path = dir.file(kLayerName);
    WriteOldSet(path);
    const QStringList members = SetMembers(dir, QStringLiteral("bete_vinter"));

    KillSaveAt(dir, c.step);
    // Before anything here recovers it, as another program finds it.
    EXPECT_EQ(SetMembers(dir, QStringLiteral("bete_vinter")).join(u' ').toStdString(), members.join(u' ').toStdString());
    EXPECT_NE(OgrRecords(path), "cannot open");

    const std::string want = c.becomesNew ? kNewRecords : kOldRecords;
    {
      LogCapture log;
      EXPECT_EQ(KitRecords(path), want);
      // A save stopped before its journal changed nothing; its fresh files may belong to a save
      // still running and stay.
      EXPECT_EQ(LogCapture::lines().size(), c.becomesNew ? 1 : 0) << LogCapture::lines().join(u'\n').toStdString();
    }
    EXPECT_EQ(OgrRecords(path), want);
    if (c.becomesNew) {
      EXPECT_TRUE(TildeFiles(dir).isEmpty()) << TildeFiles(dir).join(u' ').toStdString();
      continue;
    }
    const QStringList left = TildeFiles(dir);
    EXPECT_FALSE(left.isEmpty());
    QStringList paths;
    for (const QString &f : left) paths << dir.file(f);
    AgeFiles(paths);
    LogCapture log;
    EXPECT_TRUE(GisRecoverFileSet(path, TGIS_LayerSHP::CompanionExtensions()));
    EXPECT_EQ(LogCapture::lines().size(), 1);
    EXPECT_TRUE(TildeFiles(dir).isEmpty()) << TildeFiles(dir).join(u' ').toStdString();
    EXPECT_EQ(KitRecords(path), kOldRecords);
  }
}

// An older build moved the old files aside to ".~ext" with no journal; what it left is put back
// (the old set comes back in every case).
TEST(GisFileSet, InterruptedSaveOfAnOlderBuildIsUndone) {
  const struct {
    const char *name;
    int placed;            // new files renamed into place before the crash
    bool temporaries;      // the new set's temporary files still there
    bool staleAsides;      // junk ".~ext" files beside a whole set, no save at all
  } cases[] = {
      {"new main file beside old asides", 1, true, false},
      {"all aside, nothing placed", 0, true, false},
      {"every file aside, no temporaries", 0, false, false},
      {"stale asides beside a whole set", 0, false, true},
  };
  const QStringList exts = TGIS_LayerSHP::CompanionExtensions();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const QString path = dir.file(QStringLiteral("plan.shp"));
    WriteOldSet(path);
    const QString temp = dir.file(QStringLiteral("~sav_plan_00c0de"));
    WriteSet(temp + QStringLiteral(".shp"), true);
    if (c.staleAsides) {
      dir.write(QStringLiteral("plan.~shp"), "junk");
      dir.write(QStringLiteral("plan.~dbf"), "junk");
    } else {
      for (const QString &ext : exts) {
        const QString cur = dir.file(QStringLiteral("plan") + ext);
        if (QFile::exists(cur)) {
          ASSERT_TRUE(QFile::rename(cur, dir.file(QStringLiteral("plan.~") + ext.mid(1))));
        }
      }
      for (int i = 0; i < c.placed; ++i) ASSERT_TRUE(QFile::rename(temp + exts[i], dir.file(QStringLiteral("plan") + exts[i])));
    }
    if (!c.temporaries) GisRemoveFileSet(temp, exts);

    {
      LogCapture log;
      EXPECT_EQ(KitRecords(path), kOldRecords);
      EXPECT_EQ(LogCapture::lines().size(), c.staleAsides ? 0 : 1);
    }
    EXPECT_EQ(OgrRecords(path), kOldRecords);
    const QStringList left = TildeFiles(dir);
    if (c.staleAsides)
      EXPECT_EQ(left, (QStringList{"plan.~dbf", "plan.~shp"}));
    else
      EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
  }
}

// Files of other sets, and of sets whose name only begins alike, are not touched.
TEST(GisFileSet, RecoveryKeepsToItsOwnSet) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("bete.shp"));
  WriteOldSet(path);
  const QStringList others = {dir.write(QStringLiteral("~sav_bete_vinter_abc123.shp"), "x"),
                              dir.write(QStringLiteral("~sav_betes_abc123.dbf"), "x"),
                              dir.write(QStringLiteral("bete_vinter.~shp"), "x")};
  AgeFiles(others);
  dir.write(QStringLiteral("bete.~set"), "fileset 1\ntemp ../../etc/passwd\nnew .shp\n");
  LogCapture log;
  EXPECT_FALSE(GisRecoverFileSet(path, TGIS_LayerSHP::CompanionExtensions()));
  EXPECT_EQ(LogCapture::lines().size(), 1);   // the journal that is not one is reported
  for (const QString &f : others) EXPECT_TRUE(QFile::exists(f)) << f.toStdString();
  EXPECT_EQ(KitRecords(path), kOldRecords);
}

namespace {

// The files of a folder with their contents, "name=content" in name order.
QStringList FolderContents(const TempDir &dir) {
  QStringList out;
  for (const QString &f : QDir(dir.path()).entryList(QDir::Files, QDir::Name)) {
    QFile file(dir.file(f));
    out << f + u'=' + QString::fromUtf8(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?"));
  }
  return out;
}

// An old set with a companion in capitals and one the new set lacks, and a new set beside it.
void WriteTextSets(const TempDir &dir) {
  dir.write(QStringLiteral("karta.shp"), "old shp");
  dir.write(QStringLiteral("karta.DBF"), "old dbf");
  dir.write(QStringLiteral("karta.sbn"), "old sbn");
  dir.write(QStringLiteral("~sav_karta_123abc.shp"), "new shp");
  dir.write(QStringLiteral("~sav_karta_123abc.dbf"), "new dbf");
}

// A file system without hard links, while one lives and when asked for; full: without room for
// a copy either.
struct NoHardLinks {
  mirvalo::test::ScopedRestore<TGIS_FileSetHooks> keep{GisFileSetHooks()};
  explicit NoHardLinks(bool on = true, bool full = false) {
    if (on) GisFileSetHooks().Link = [](const QString &, const QString &) { return EPERM; };
    if (full) GisFileSetHooks().Copy = [](const QString &, const QString &) { return ENOSPC; };
  }
};

const QStringList kTextExts = {QStringLiteral(".shp"), QStringLiteral(".dbf"), QStringLiteral(".sbn")};
const QStringList kOldTexts = {"karta.DBF=old dbf", "karta.sbn=old sbn", "karta.shp=old shp"};
const QStringList kNewTexts = {"karta.dbf=new dbf", "karta.shp=new shp"};

} // namespace

// A step that fails before the new set is in place puts the old one back as it was (letter case
// included); one that fails after leaves the tidying to the next recovery.
// Also where the file system has no hard links and the old files are copied, and where no copy
// fits either and they are moved aside.
TEST(GisFileSet, AFailedStepLeavesTheOldSetOrTheNewOneAfterRecovery) {
  const StepCase cases[] = {
      {"journal", false},   {"aside.shp", false}, {"aside.dbf", false}, {"aside.sbn", false}, {"place.shp", false},
      {"place.dbf", false}, {"drop.shp", true},   {"drop.sbn", true},   {"done", true},
  };
  const char *const modes[] = {"", " without hard links", " without hard links or room for a copy"};
  for (int mode = 0; mode < 3; ++mode)
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.step) + modes[mode]);
    const NoHardLinks noLinks(mode > 0, mode > 1);
    TempDir dir;
    WriteTextSets(dir);
    EXPECT_THROW(GisReplaceFileSet(dir.file(QStringLiteral("karta")), dir.file(QStringLiteral("~sav_karta_123abc")),
                                   kTextExts,
                                   [&](const QString &stage) {
                                     if (stage == QLatin1String(c.step)) throw EGIS_Exception(QStringLiteral("disk full"));
                                   }),
                 EGIS_Exception);
    GisRecoverFileSet(dir.file(QStringLiteral("karta.shp")), kTextExts);
    EXPECT_EQ(FolderContents(dir), c.becomesNew ? kNewTexts : kOldTexts);
  }
}

// Where neither a hard link nor a copy of an old file can be made, the save still works.
TEST(GisFileSet, WithoutRoomForACopyTheOldFilesAreMovedAsideAndTheSaveWorks) {
  const NoHardLinks full(true, true);
  TempDir dir;
  WriteTextSets(dir);
  GisReplaceFileSet(dir.file(QStringLiteral("karta")), dir.file(QStringLiteral("~sav_karta_123abc")), kTextExts);
  EXPECT_EQ(FolderContents(dir).join(u' ').toStdString(), kNewTexts.join(u' ').toStdString());
}

// Every file of the set stays in place at every step of a save, so that another program opens it
// whenever it looks (an old file beside new ones, for a moment, but never a file missing); the
// old set's .prj that the new set lacks is gone at the end.
TEST(GisFileSet, EveryStepOfASaveLeavesEveryFileInPlaceForOtherPrograms) {
  for (const bool links : {true, false}) {
    SCOPED_TRACE(links ? "with hard links" : "without hard links");
    const NoHardLinks noLinks(!links);
    TempDir dir;
    const QString path = dir.file(QStringLiteral("plan.shp"));
    WriteOldSet(path);
    dir.write(QStringLiteral("plan.prj"), "LOCAL_CS[\"gammal\"]");
    const QStringList before = SetMembers(dir, QStringLiteral("plan"));
    const QString temp = dir.file(QStringLiteral("~sav_plan_00c0de"));
    WriteSet(temp + QStringLiteral(".shp"), true);
    QStringList steps;
    GisReplaceFileSet(dir.file(QStringLiteral("plan")), temp, TGIS_LayerSHP::CompanionExtensions(), [&](const QString &stage) {
      steps << stage;
      SCOPED_TRACE(stage.toStdString());
      // The .prj the new set lacks goes aside before the new files come.
      QStringList now = SetMembers(dir, QStringLiteral("plan")), want = before;
      now.removeAll(QStringLiteral("plan.prj"));
      want.removeAll(QStringLiteral("plan.prj"));
      EXPECT_EQ(now.join(u' ').toStdString(), want.join(u' ').toStdString());
      EXPECT_NE(OgrRecords(path), "cannot open");
    });
    EXPECT_TRUE(steps.contains(QStringLiteral("place.dbf"))) << steps.join(u',').toStdString();
    EXPECT_EQ(OgrRecords(path), kNewRecords);
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("plan.prj"))));
    EXPECT_TRUE(TildeFiles(dir).isEmpty()) << TildeFiles(dir).join(u' ').toStdString();
  }
}

namespace {

// Records every flush to the disk (the set's folder as "folder", files by name) with the steps of a
// replacement, without flushing; failAt makes that flush (counted from 1) fail.
struct FlushLog {
  mirvalo::test::ScopedRestore<TDiskSyncHooks> keep{DiskSyncHooks()};
  QStringList steps;
  FlushLog(const TempDir &dir, int failAt = 0) {
    DiskSyncHooks().Sync = [this, folder = QFileInfo(dir.path()).absoluteFilePath(), failAt](int, const QString &p) {
      steps << QStringLiteral("flush ") + (p == folder ? QStringLiteral("folder") : QFileInfo(p).fileName());
      return steps.filter(QStringLiteral("flush ")).size() == failAt ? EIO : 0;
    };
  }
  std::function<void(const QString &)> stage() {
    return [this](const QString &s) { steps << s; };
  }
};

void ReplaceTextSets(const TempDir &dir, const std::function<void(const QString &)> &stage) {
  GisReplaceFileSet(dir.file(QStringLiteral("karta")), dir.file(QStringLiteral("~sav_karta_123abc")), kTextExts, stage);
}

} // namespace

// The new files reach the disk before the journal that names them, the journal before the
// renames, the renames before the old files and the journal go, and the journal's removal last.
// Without hard links each old file's copy, its only copy once the file is replaced, is on the
// disk with its name before that.
TEST(GisFileSet, ASaveFlushesTheNewFilesTheJournalAndTheFolderInThatOrder) {
  for (const bool links : {true, false}) {
    SCOPED_TRACE(links ? "with hard links" : "without hard links");
    const NoHardLinks noLinks(!links);
    TempDir dir;
    WriteTextSets(dir);
    FlushLog log(dir);
    ReplaceTextSets(dir, log.stage());
    const QStringList asides = links ? QStringList{"aside.shp", "aside.dbf", "aside.sbn"}
                                     : QStringList{"aside.shp", "flush karta.~shp.part", "aside.dbf",
                                                   "flush karta.~dbf.part", "aside.sbn", "flush folder"};
    const QStringList want = QStringList({"flush ~sav_karta_123abc.shp", "flush ~sav_karta_123abc.dbf", "journal",
                                          "flush karta.~set", "flush folder"}) +
                             asides +
                             QStringList({"place.shp", "place.dbf", "flush folder", "drop.shp", "drop.dbf",
                                          "drop.sbn", "done", "flush folder"});
    EXPECT_EQ(log.steps.join(u',').toStdString(), want.join(u',').toStdString());
    EXPECT_EQ(FolderContents(dir), kNewTexts);
  }
}

// A flush that fails is a failed save: up to the renames' flush the old set stays, and after
// the last one the new set is in place but the save still says it failed.
TEST(GisFileSet, AFlushThatFailsIsAFailedSave) {
  for (int failAt = 1; failAt <= 6; ++failAt) {
    SCOPED_TRACE(failAt);
    TempDir dir;
    WriteTextSets(dir);
    FlushLog log(dir, failAt);
    EXPECT_THROW(ReplaceTextSets(dir, {}), EGIS_Exception);
    EXPECT_EQ(FolderContents(dir), failAt < 6 ? kOldTexts : kNewTexts);
  }
}

// Killed with the journal written and only the main file aside (the next one's copy half made):
// the capitalised old companion and the one with no new counterpart go, the new set comes in whole.
TEST(GisFileSet, AJournalledReplacementIsCarriedThroughWhateverTheLetterCase) {
  TempDir dir;
  WriteTextSets(dir);
  ASSERT_TRUE(QFile::rename(dir.file(QStringLiteral("karta.shp")), dir.file(QStringLiteral("karta.~shp"))));
  dir.write(QStringLiteral("karta.~dbf.part"), "old d");
  dir.write(QStringLiteral("karta.~set"), "fileset 1\ntemp ~sav_karta_123abc\nnew .shp\nnew .dbf\nold .sbn\n");
  LogCapture log;
  EXPECT_TRUE(GisRecoverFileSet(dir.file(QStringLiteral("karta.shp")), kTextExts));
  EXPECT_EQ(LogCapture::lines().size(), 1);
  EXPECT_EQ(FolderContents(dir), kNewTexts);
}

// A picture's save interrupted after its journal: the picture opens with the new image and world
// file together.
TEST(GisFileSet, APictureOpensWithItsInterruptedSaveCompleted) {
  TempDir dir;
  const auto writeSet = [&](const QString &base, int size) {
    ASSERT_TRUE(QImage(size, size, QImage::Format_RGB32).save(base + QStringLiteral(".png")));
    dir.write(QFileInfo(base).fileName() + QStringLiteral(".pgw"),
              QStringLiteral("1\n0\n0\n-1\n0.5\n%1\n").arg(size - 0.5).toLatin1());
  };
  writeSet(dir.file(QStringLiteral("bild")), 4);
  writeSet(dir.file(QStringLiteral("~sav_bild_0f0f0f")), 8);
  ASSERT_TRUE(QFile::rename(dir.file(QStringLiteral("bild.pgw")), dir.file(QStringLiteral("bild.~pgw"))));
  dir.write(QStringLiteral("bild.~set"), "fileset 1\ntemp ~sav_bild_0f0f0f\nnew .png\nnew .pgw\n");
  TGIS_LayerPixel lay;
  lay.SetPath(dir.file(QStringLiteral("bild.png")));
  lay.Open();
  EXPECT_EQ(lay.BitWidth(), 8);
  EXPECT_EQ(lay.Extent().YMax, 8);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), (QStringList{"bild.pgw", "bild.png"}));
}

// Where no temporary file can be made the save says so rather than trying names for ever.
TEST(GisFileSet, NoTemporaryNameInAFolderThatCannotBeWritten) {
  TempDir dir;
  const QString blocker = dir.write(QStringLiteral("blocker"), "a file where the folder would be");
  EXPECT_THROW(GisTempBesideBase(blocker + QStringLiteral("/karta.shp")), EGIS_Exception);
  EXPECT_THROW(GisTempBesideBase(dir.file(QStringLiteral("saknas/karta.shp"))), EGIS_Exception);
}

namespace {

QStringList FolderNames(const TempDir &dir) {
  QStringList out;
  if (const auto names = GisFolderNames(dir.path()))
    for (const std::string &n : *names) out << QString::fromStdString(n);
  out.sort();
  return out;
}

} // namespace

// Within a listing scope a folder is read once; what this program's saves and recoveries change
// there is read again, and the leftovers of an interrupted save are still removed.
TEST(GisFileSet, AFolderListingScopeReadsAFolderOnceButSeesItsOwnChanges) {
  TempDir dir;
  WriteTextSets(dir);
  const QString leftover = dir.write(QStringLiteral("~sav_bild_0a0b0c.tif"), "half written");
  AgeFiles({leftover});
  dir.write(QStringLiteral("bild.tif"), "image");
  {
    const TGIS_FolderListingScope scope;
    EXPECT_TRUE(TGIS_FolderListingScope::Active());
    const QStringList first = FolderNames(dir);
    dir.write(QStringLiteral("utanför.tfw"), "another program's");
    EXPECT_EQ(FolderNames(dir), first);

    EXPECT_TRUE(GisRecoverFileSet(dir.file(QStringLiteral("bild.tif")), {}));
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_FALSE(FolderNames(dir).contains(QStringLiteral("~sav_bild_0a0b0c.tif")));

    GisReplaceFileSet(dir.file(QStringLiteral("karta")), dir.file(QStringLiteral("~sav_karta_123abc")), kTextExts);
    EXPECT_FALSE(FolderNames(dir).contains(QStringLiteral("karta.sbn")));
    EXPECT_TRUE(FolderNames(dir).contains(QStringLiteral("utanför.tfw")));
  }
  EXPECT_FALSE(TGIS_FolderListingScope::Active());
  dir.write(QStringLiteral("senare.tfw"), "after the scope");
  EXPECT_TRUE(FolderNames(dir).contains(QStringLiteral("senare.tfw")));
}

// A folder's names read by one scope are taken by the next only while the folder is as it was:
// a name added, removed or renamed since is seen, also when the folder's time was set back.
TEST(GisFileSet, ALaterScopeSeesWhatChangedInAFolderSinceAnEarlierOne) {
  mirvalo::test::ScopedRestore<TGIS_FileSetHooks> keep{GisFileSetHooks()};
  GisFileSetHooks().SecondsNow = [] { return time(nullptr) + 3600; };   // every folder settled
  const struct Change {
    const char *what;
    std::function<void(TempDir &)> make;
    const char *added, *gone;
  } changes[] = {
      {"added", [](TempDir &d) { d.write(QStringLiteral("ny.dbf"), "x"); }, "ny.dbf", nullptr},
      {"removed", [](TempDir &d) { QFile::remove(d.file(QStringLiteral("a.dbf"))); }, nullptr, "a.dbf"},
      {"renamed", [](TempDir &d) { QFile::rename(d.file(QStringLiteral("a.dbf")), d.file(QStringLiteral("b.dbf"))); },
       "b.dbf", "a.dbf"},
      {"added, the folder's time set back",
       [](TempDir &d) {
         struct stat st {};
         ASSERT_EQ(::stat(QFile::encodeName(d.path()).constData(), &st), 0);
         d.write(QStringLiteral("ny.dbf"), "x");
         const timespec times[2] = {st.st_atim, st.st_mtim};
         ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(d.path()).constData(), times, 0), 0);
       },
       "ny.dbf", nullptr},
  };
  for (const Change &c : changes) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write(QStringLiteral("a.dbf"), "a");
    dir.write(QStringLiteral("a.shp"), "a");
    QStringList before;
    {
      const TGIS_FolderListingScope scope;
      before = FolderNames(dir);
      EXPECT_TRUE(GisFileExists(dir.file(QStringLiteral("a.dbf"))));
    }
    c.make(dir);
    const TGIS_FolderListingScope scope;
    QStringList expected = before;
    if (c.gone) expected.removeAll(QString::fromUtf8(c.gone));
    if (c.added) expected << QString::fromUtf8(c.added);
    expected.sort();
    EXPECT_EQ(FolderNames(dir), expected);
    if (c.added) EXPECT_TRUE(GisFileExists(dir.file(QString::fromUtf8(c.added))));
    if (c.gone) EXPECT_FALSE(GisFileExists(dir.file(QString::fromUtf8(c.gone))));
  }
}

// Files and folders asked of the listing answer as the system does, a name in another letter
// case is found, a link is followed; outside a scope every answer comes from the system.
TEST(GisFileSet, ExistenceAskedWithinAListingScopeAnswersAsTheSystem) {
  TempDir dir;
  dir.write(QStringLiteral("Ruta_001.TIF"), "image");
  dir.write(QStringLiteral("Ruta_001.tfw"), "world");
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Under")));
  ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("Ruta_001.TIF")), dir.file(QStringLiteral("länk.tif"))));
  struct Case {
    const char *name;
    bool exists, file;
    const char *entry;   // GisFolderEntryIgnoringCase
  } cases[] = {{"Ruta_001.TIF", true, true, "Ruta_001.TIF"}, {"ruta_001.tif", false, false, "Ruta_001.TIF"},
               {"Under", true, false, "Under"},              {"under", false, false, "Under"},
               {"länk.tif", true, true, "länk.tif"},         {"saknas.tif", false, false, ""}};
  for (const bool scoped : {false, true}) {
    std::optional<TGIS_FolderListingScope> scope;
    if (scoped) scope.emplace();
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.name) + (scoped ? " within a scope" : " outside a scope"));
      const QString path = dir.file(QString::fromUtf8(c.name));
      EXPECT_EQ(GisFileExists(path), c.exists);
      EXPECT_EQ(GisIsFile(path), c.file);
      EXPECT_EQ(GisFolderEntryIgnoringCase(dir.path(), QString::fromUtf8(c.name)), QString::fromUtf8(c.entry));
    }
    EXPECT_EQ(GisExistingFile(dir.file(QStringLiteral("RUTA_001.tfw"))), dir.file(QStringLiteral("Ruta_001.tfw")));
    EXPECT_EQ(GisExistingFile(dir.file(QStringLiteral("under"))), dir.file(QStringLiteral("under")));   // not a file
    EXPECT_FALSE(GisFileExists(dir.file(QStringLiteral("saknas/a.tif"))));
  }
}

// A ".~ext" name an undoing left beside a whole set (stopped once its journal was gone, here by
// its last flush failing; or an older run's second name of a file in place) never goes back over
// the file another program saved there since, when a later save of this program is interrupted.
TEST(GisFileSet, ACopyLeftBySomethingUndoneNeverGoesBackOverALaterSave) {
  for (const bool undoing : {true, false}) {
    SCOPED_TRACE(undoing ? "an undoing stopped after its journal" : "a second name beside the set");
    TempDir dir;
    WriteTextSets(dir);
    const QString journal = dir.file(QStringLiteral("karta.~set"));
    if (undoing) {
      const mirvalo::test::ScopedRestore<TDiskSyncHooks> keep{DiskSyncHooks()};
      bool written = false;
      DiskSyncHooks().Sync = [&](int, const QString &) {
        written = written || QFile::exists(journal);
        return written && !QFile::exists(journal) ? EIO : 0;
      };
      EXPECT_THROW(ReplaceTextSets(dir, [](const QString &stage) {
                     if (stage == QLatin1String("place.dbf")) throw EGIS_Exception(QStringLiteral("disk full"));
                   }),
                   EGIS_Exception);
    } else {
      ASSERT_EQ(::link(QFile::encodeName(dir.file(QStringLiteral("karta.DBF"))).constData(),
                       QFile::encodeName(dir.file(QStringLiteral("karta.~dbf"))).constData()), 0);
    }
    EXPECT_FALSE(QFile::exists(journal));
    GisRecoverFileSet(dir.file(QStringLiteral("karta.shp")), kTextExts);
    // The old set and no second name of it (the new set's fresh files may be a running save's).
    const QRegularExpression members(QStringLiteral("^karta\\."));
    EXPECT_EQ(FolderContents(dir).filter(members).join(u' ').toStdString(), kOldTexts.join(u' ').toStdString());

    // Another program saves the set as most do: a new file renamed over the old one.
    const QString other = dir.write(QStringLiteral("annat.tmp"), "other dbf");
    ASSERT_TRUE(QFile::remove(dir.file(QStringLiteral("karta.DBF"))));
    ASSERT_TRUE(QFile::rename(other, dir.file(QStringLiteral("karta.DBF"))));
    // A save of this program stopped while it writes its new files, before its journal.
    dir.write(QStringLiteral("~sav_karta_abcdef.shp"), "half written");
    GisRecoverFileSet(dir.file(QStringLiteral("karta.shp")), kTextExts);
    EXPECT_EQ(FolderContents(dir).filter(members).join(u' ').toStdString(), "karta.DBF=other dbf karta.sbn=old sbn karta.shp=old shp");
  }
}

// An undoing stopped after a placed file got its temporary name back as a second name: the
// journal carries the new set in with no temporary name and no old file in other letters left.
TEST(GisFileSet, AnUndoingStoppedHalfwayIsCarriedThroughWithNothingLeftOver) {
  const struct {
    const char *name;
    const char *oldDbf;   // the old .dbf's name, put back beside the new one when other letters
    bool named;           // the journal names it (an older build's names none)
  } cases[] = {{"the old .dbf back, the .shp still the new one", "karta.dbf", false},
               {"the old .DBF back beside the new .dbf", "karta.DBF", true},
               {"the same with an older build's journal: the .DBF may be another layer's", "karta.DBF", false}};
  const auto link = [](const QString &from, const QString &to) {
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write(QStringLiteral("karta.shp"), "new shp");
    ASSERT_TRUE(link(dir.file(QStringLiteral("karta.shp")), dir.file(QStringLiteral("~sav_karta_123abc.shp"))));
    dir.write(QStringLiteral("karta.~shp"), "old shp");
    dir.write(QStringLiteral("karta.~sbn"), "old sbn");
    dir.write(QString::fromUtf8(c.oldDbf), "old dbf");
    if (QString::fromUtf8(c.oldDbf) == QLatin1String("karta.dbf")) {
      dir.write(QStringLiteral("~sav_karta_123abc.dbf"), "new dbf");
    } else {
      dir.write(QStringLiteral("karta.dbf"), "new dbf");
      ASSERT_TRUE(link(dir.file(QStringLiteral("karta.dbf")), dir.file(QStringLiteral("~sav_karta_123abc.dbf"))));
    }
    // The save names the old file's own name in its journal where it has other letters.
    dir.write(QStringLiteral("karta.~set"), "fileset 1\ntemp ~sav_karta_123abc\nnew .shp\nnew .dbf\nold .sbn\n" +
                                                QByteArray(c.named ? "name .dbf karta.DBF\n" : ""));
    EXPECT_TRUE(GisRecoverFileSet(dir.file(QStringLiteral("karta.shp")), kTextExts));
    const QStringList kept = c.named || QByteArray(c.oldDbf) == "karta.dbf" ? QStringList() : QStringList{"karta.DBF=old dbf"};
    EXPECT_EQ(FolderContents(dir).join(u' ').toStdString(), (kept + kNewTexts).join(u' ').toStdString());
  }
}

// Another layer whose names differ from the set's only in letter case (BETE_VINTER.SHP beside
// bete_vinter.shp, legal on Linux) is no part of the set: its .PRJ is no old .prj of a set that
// has none, and neither a save nor the recovery of one killed at any step touches its files; the
// set's own .DBF, where it has one, is still the set's.
TEST(GisFileSet, AnotherLayerInOtherLettersSurvivesASaveKilledAtAnyStep) {
  const StepCase cases[] = {
      {nullptr, true},     {"journal", false},  {"aside.shp", true}, {"aside.dbf", true}, {"place.shp", true},
      {"place.dbf", true}, {"place.cpg", true}, {"drop.shp", true},  {"drop.cpg", true},  {"done", true},
  };
  TempDir source;
  WriteSet(source.file(QStringLiteral("other.shp")), true);
  source.write(QStringLiteral("other.prj"), "other layer's prj");
  for (const bool ownDbfInCapitals : {false, true})
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.step ? c.step : "a save run through") + (ownDbfInCapitals ? ", the set's own .DBF" : ""));
    TempDir dir;
    const QString path = dir.file(kLayerName);
    WriteOldSet(path);
    const QString ownDbf = ownDbfInCapitals ? QStringLiteral("bete_vinter.DBF") : QStringLiteral("bete_vinter.dbf");
    if (ownDbfInCapitals) {
      ASSERT_TRUE(QFile::rename(dir.file(QStringLiteral("bete_vinter.dbf")), dir.file(ownDbf)));
    }
    ASSERT_FALSE(QFile::exists(dir.file(QStringLiteral("bete_vinter.prj"))));
    std::map<QString, QByteArray> other;
    for (const QString &f : QDir(source.path()).entryList(QDir::Files)) {
      const QString name = QStringLiteral("BETE_VINTER.") + QFileInfo(f).suffix().toUpper();
      ASSERT_TRUE(QFile::copy(source.file(f), dir.file(name)));
      QFile in(source.file(f));
      ASSERT_TRUE(in.open(QIODevice::ReadOnly));
      other[name] = in.readAll();
    }
    if (c.step) {
      KillSaveAt(dir, c.step);
    } else {
      TGIS_LayerSHP lay;
      lay.SetPath(path);
      lay.Open();
      MakeNewSet(lay);
      lay.SaveAll();
    }
    EXPECT_EQ(KitRecords(path), c.becomesNew ? kNewRecords : kOldRecords);
    for (const auto &[name, bytes] : other) {
      QFile f(dir.file(name));
      EXPECT_TRUE(f.open(QIODevice::ReadOnly) && f.readAll() == bytes) << name.toStdString() << " changed or gone";
    }
    EXPECT_EQ(OgrRecords(dir.file(QStringLiteral("BETE_VINTER.SHP"))), kNewRecords);
    EXPECT_EQ(OgrRecords(path), c.becomesNew ? kNewRecords : kOldRecords);
    // The set's own files, no old one left beside its new one.
    const QStringList own = QDir(dir.path())
                                .entryList({QStringLiteral("bete_vinter.*")}, QDir::Files | QDir::CaseSensitive, QDir::Name)
                                .filter(QRegularExpression(QStringLiteral("^[^~]*$")));
    QStringList want = {QStringLiteral("bete_vinter.cpg"), c.becomesNew ? QStringLiteral("bete_vinter.dbf") : ownDbf,
                        QStringLiteral("bete_vinter.shp"), QStringLiteral("bete_vinter.shx")};
    want.sort();
    EXPECT_EQ(own.join(u' ').toStdString(), want.join(u' ').toStdString());
  }
}
