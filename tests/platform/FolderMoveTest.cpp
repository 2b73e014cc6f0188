// Moving a folder: in place by rename, and across file systems by copying, comparing and removing.
#include "platform/FolderMove.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using mirvalo::test::ScopedRestore;

namespace {

// Runs each TEST_P twice on the same tree; the parameter says whether the rename is refused as
// crossing file systems.
struct FolderMove : ::testing::TestWithParam<bool> {
  ScopedRestore<TFolderMoveHooks> keep{FolderMoveHooks()};
  mirvalo::test::TempDir dir;
  QString src, dst;
  int renames = 0;

  void SetUp() override {
    const bool across = GetParam();
    // real is copied before the hook is replaced, so the in-place run still renames on disk.
    // Returning EXDEV sends MoveFolder down its copying path although both folders lie in the same
    // temporary folder.
    FolderMoveHooks().Rename = [this, across, real = FolderMoveHooks().Rename](const QByteArray &a, const QByteArray &b) {
      ++renames;
      return across ? EXDEV : real(a, b);
    };
    src = dir.path() + "/betesl_indeln";
    dst = src + ".20260102.030405";
    write("Punkter/Punkter.shp", "abc");
    write("Punkter/Punkter.img/Fjäll1_1.jpg", QByteArray(5000, 'x'));
    write("nyckel/nyckel_vinter.dbf", "");
    write(".dold", "h");
    QDir().mkpath(src + "/Replica");
    // The link is relative to Replica, so its target lies inside the tree both before and after
    // the move.
    ASSERT_EQ(::symlink("../Punkter/Punkter.shp", QFile::encodeName(src + "/Replica/länk").constData()), 0);
  }
  void write(const QString &rel, const QByteArray &data) {
    QDir().mkpath(QFileInfo(src + "/" + rel).path());
    QFile f(src + "/" + rel);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
  }
};

TEST_P(FolderMove, MovesTheWholeTree) {
  QString err;
  ASSERT_TRUE(MoveFolder(src, dst, err)) << err.toStdString();
  EXPECT_TRUE(err.isEmpty());
  // One in both runs: across file systems the single attempt is the one refused with EXDEV.
  EXPECT_EQ(renames, 1);
  EXPECT_FALSE(QFileInfo::exists(src));
  EXPECT_EQ(QFileInfo(dst + "/Punkter/Punkter.img/Fjäll1_1.jpg").size(), 5000);
  EXPECT_TRUE(QFileInfo::exists(dst + "/nyckel/nyckel_vinter.dbf"));
  EXPECT_TRUE(QFileInfo::exists(dst + "/.dold"));
  EXPECT_TRUE(QFileInfo(dst + "/Replica/länk").isSymLink());
  QFile f(dst + "/Replica/länk");  // the link still leads to the moved file
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "abc");
}

TEST_P(FolderMove, RefusesAnExistingTargetAndAMissingSource) {
  // The target is an empty folder, which a bare rename of a folder would silently replace;
  // MoveFolder has to look first.
  QDir().mkpath(dst);
  QString err;
  EXPECT_FALSE(MoveFolder(src, dst, err));
  EXPECT_TRUE(err.contains("finns redan"));
  EXPECT_FALSE(MoveFolder(dir.path() + "/saknas", dir.path() + "/ny", err));
  // Both refusals come before the rename hook is called, so the source cannot have been moved.
  EXPECT_EQ(renames, 0);
  EXPECT_TRUE(QFileInfo::exists(src + "/Punkter/Punkter.shp"));
}

// Bool() yields false and then true, that is in place first and then across.
INSTANTIATE_TEST_SUITE_P(InPlaceAndAcross, FolderMove, ::testing::Bool());

TEST(FolderMoveAcross, AFailedCopyLeavesNoPartialTargetAndTheSourceWhole) {
  ScopedRestore<TFolderMoveHooks> keep{FolderMoveHooks()};
  FolderMoveHooks().Rename = [](const QByteArray &, const QByteArray &) { return EXDEV; };
  mirvalo::test::TempDir dir;
  const QString src = dir.path() + "/plan", dst = dir.path() + "/plan.bck";
  QDir().mkpath(src + "/a");
  QFile f(src + "/a/data.shp");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("data");
  // Closing flushes the data to disk before MoveFolder reads the file.
  f.close();
  // A pipe sorts after "a" and cannot be copied, so the copy fails half-way.
  ASSERT_EQ(::mkfifo(QFile::encodeName(src + "/z.pipe").constData(), 0600), 0);
  QString err;
  EXPECT_FALSE(MoveFolder(src, dst, err));
  EXPECT_TRUE(err.contains("z.pipe")) << err.toStdString();
  // The folder "a" may already have been copied when the pipe stops the work, so MoveFolder has to
  // clear the target away again.
  EXPECT_FALSE(QFileInfo::exists(dst));
  EXPECT_TRUE(QFileInfo::exists(src + "/a/data.shp"));
}

TEST(FolderMoveInPlace, AnotherRenameErrorIsReported) {
  ScopedRestore<TFolderMoveHooks> keep{FolderMoveHooks()};
  // EXDEV is the error that leads to copying. After EACCES no copy is attempted as a substitute:
  // the source stays and no target appears.
  FolderMoveHooks().Rename = [](const QByteArray &, const QByteArray &) { return EACCES; };
  mirvalo::test::TempDir dir;
  QDir().mkpath(dir.path() + "/plan");
  QString err;
  EXPECT_FALSE(MoveFolder(dir.path() + "/plan", dir.path() + "/plan.bck", err));
  EXPECT_FALSE(err.isEmpty());
  EXPECT_TRUE(QFileInfo::exists(dir.path() + "/plan"));
  EXPECT_FALSE(QFileInfo::exists(dir.path() + "/plan.bck"));
}

}  // namespace
