// Flushing to the disk what a write put in place: the settings and secrets files and the folder
// moves flush the new content before the name that points at it, and a flush that fails is a
// failed write that leaves the old state.
#include "platform/DiskSync.h"
#include "platform/FolderMove.h"
#include "platform/Registry.h"
#include "platform/Secrets.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cerrno>

using mirvalo::test::ScopedRestore;

namespace {

// Records every flush by its path below root ("./" for root, folders ending in "/") instead of
// flushing; flushes of paths that begin with failing fail.
struct Flushes {
  ScopedRestore<TDiskSyncHooks> keep{DiskSyncHooks()};
  QStringList done;
  Flushes(const QString &root, const QString &failing) {
    DiskSyncHooks().Sync = [this, root, failing](int, const QString &p) {
      QString name = QDir(root).relativeFilePath(p) + (QFileInfo(p).isDir() ? "/" : "");
      name.replace(QRegularExpression("\\.json\\.\\w{6}$"), ".json.XXXXXX");   // a temporary name
      done << name;
      return !failing.isEmpty() && name.startsWith(failing) ? EIO : 0;
    };
  }
};

void writeFile(const QString &path, const QByteArray &data) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(data);
}

QString setting() {
  TRegistry reg;
  return reg.OpenKeyReadOnly("\\Software\\Mirvalo\\Settings") ? reg.ReadString("Namn") : QString();
}

void setSetting(const QString &value) {
  TRegistry reg;
  reg.OpenKey("\\Software\\Mirvalo\\Settings", true);
  reg.WriteString("Namn", value);
}

// Moves across file systems take the copy road.
int across(const QByteArray &, const QByteArray &) { return EXDEV; }

}  // namespace

TEST(DiskSync, EachWriterFlushesTheNewBeforeItsNameAndAFailedFlushLeavesTheOldState) {
  struct Case {
    const char *name;
    bool inConfig;                                  // root: the configuration home, else a fresh folder
    std::function<void(const QString &root)> prepare;
    std::function<bool(const QString &root)> act;   // whether it did its work
    QStringList flushes;                            // in order, a folder flushed twice in a row once
    const char *failing;
    std::function<bool(const QString &root)> old;   // the state before act
  };
  const auto moved = [](const QString &root) {
    QString error;
    return MoveFolder(root + "/plan", root + "/plan.bck", error);
  };
  const Case cases[] = {
      {"settings", true, [](const QString &) { setSetting("gammal"); },
       [](const QString &) { setSetting("ny"); return true; },
       {"Mirvalo/.CurrentUser.json.XXXXXX", "Mirvalo/"}, "Mirvalo/.CurrentUser",
       [](const QString &) { return setting() == "gammal"; }},
      {"secrets", true, [](const QString &) { SecretSet("Nyckel", "gammal"); },
       [](const QString &) { SecretSet("Nyckel", "ny"); return true; }, {"Mirvalo/Secrets.json", "Mirvalo/"},
       "Mirvalo/Secrets.json", [](const QString &) { return SecretGet("Nyckel") == "gammal"; }},
      {"folder renamed", false, [](const QString &root) { QDir().mkpath(root + "/plan"); }, moved, {"./"}, "./",
       [](const QString &root) { return QFileInfo(root + "/plan").isDir() && !QFileInfo::exists(root + "/plan.bck"); }},
      {"folder copied to another file system", false,
       [](const QString &root) {
         writeFile(root + "/plan/a.shp", "a");
         FolderMoveHooks().Rename = across;
       },
       moved, {"plan.bck/a.shp", "plan.bck/", "./"}, "plan.bck/a.shp",
       [](const QString &root) { return QFileInfo(root + "/plan/a.shp").size() == 1 && !QFileInfo::exists(root + "/plan.bck"); }},
      {"folder put in another's place", false,
       [](const QString &root) {
         writeFile(root + "/plan/gammal.shp", "g");
         writeFile(root + "/ny/ny.shp", "n");
       },
       [](const QString &root) {
         QString aside = root + "/plan.bck", error;
         return ReplaceFolder(root + "/plan", root + "/ny", aside, error);
       },
       {"ny/ny.shp", "ny/", "./"}, "ny/ny.shp",
       [](const QString &root) { return QFile::exists(root + "/plan/gammal.shp") && QFile::exists(root + "/ny/ny.shp"); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool fail : {false, true}) {
      SCOPED_TRACE(fail ? "failing" : "flushing");
      ScopedRestore<TFolderMoveHooks> keepMoves{FolderMoveHooks()};
      mirvalo::test::TempDir dir;
      const QString root = c.inConfig ? mirvalo::test::configHome() : dir.path();
      c.prepare(root);
      Flushes flushes(root, fail ? c.failing : "");
      bool did = false;
      try {
        did = c.act(root);
      } catch (const std::exception &) {
      }
      if (fail) {
        EXPECT_FALSE(did);
        EXPECT_TRUE(c.old(root));
        continue;
      }
      EXPECT_TRUE(did);
      EXPECT_FALSE(c.old(root));
      flushes.done.removeDuplicates();
      EXPECT_EQ(flushes.done, c.flushes) << flushes.done.join(u',').toStdString();
    }
  }
}

TEST(DiskSync, AFolderTheFileSystemCannotFlushCountsAsFlushed) {
  mirvalo::test::TempDir dir;
  const QString file = dir.write("a.txt", "a");
  ScopedRestore<TDiskSyncHooks> keep{DiskSyncHooks()};
  int answer = EINVAL;
  DiskSyncHooks().Sync = [&answer](int, const QString &) { return answer; };
  QString why;
  EXPECT_TRUE(SyncFolder(dir.path(), why));
  EXPECT_FALSE(SyncFile(file, why));
  answer = EIO;
  EXPECT_FALSE(SyncFolder(dir.path(), why));
  EXPECT_FALSE(why.isEmpty());
}
