/*
 * Tests how version details are read out of a program file, how two versions are compared and how
 * the kind of file is put in words. The reader is tried on the running test program, which carries
 * a block of its own, and on small files in a temporary folder with a whole block, a cut one or
 * none. NewerThan compares two such readings, VersionNewer two plain texts.
 */
#include "core/zkVersionInfo.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

using mirvalo::test::TempDir;

// A file carrying a version block as our programs do; the marker is put together here so that
// this test program holds no second copy of it.
QString writeVersionedFile(const TempDir &dir, const QString &name, const QByteArray &entries) {
  QByteArray content("some leading bytes\x01Mirvalo");
  content += "VersionBlock\x01";
  content += entries;
  // The entries passed in end in a zero byte already; this further one makes the empty entry that
  // closes the block.
  content += '\0';
  content += "trailing";
  return dir.write(name, content);
}

struct NewerCase {
  const char *a;
  const char *b;
  bool aNewer;
  bool bNewer;
};

TEST(VersionInfo, NewerThanComparesPartsAsNumbersElseAsTexts) {
  // A part that is missing counts as zero, so 2.1 equals 2.1.0.0. As numbers 82 beats 9, where a
  // comparison of texts would put 9 higher.
  const NewerCase cases[] = {
      {"2.1.1.82", "2.1.1.9", true, false},
      {"2.1", "2.1.0.0", false, false},
      {"2. 1. 1. 82", "2. 1. 1. 9", true, false},  // commas read as points, blanks kept
      {"1.0.a.0", "1.0.b.0", false, true},
      {"1.0.A.0", "1.0.a.0", false, false},        // texts ignore case
      {"7", "6.0", false, false},                  // no "." : never newer, never older
      {"7.0", "7", false, false},
      {"3.0.0.0.9", "3.0.0.0.1", false, false},    // only four parts count
      {"1.2", "", true, false},                    // a version beats none
      {"", "", false, false},
      {"10.0", "9.9.9.9", true, false},
  };
  for (const NewerCase &c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(TzkVersionInfo::VersionNewer(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.aNewer);
    // Tried the other way round as well: versions that count as equal must give false both times.
    EXPECT_EQ(TzkVersionInfo::VersionNewer(QString::fromLatin1(c.b), QString::fromLatin1(c.a)), c.bNewer);
  }
}

TEST(VersionInfo, RunningProgramCarriesTheBuildVersion) {
  const TzkVersionInfo vi(TzkVersionInfo::RunningFileName());
  EXPECT_EQ(vi.FileVersion(), TzkVersionInfo::BuildFileVersion());
  EXPECT_EQ(vi.FileVersion().count(QLatin1Char('.')), 3);
  EXPECT_EQ(vi.ProductName(), "Mirvalo");
  EXPECT_EQ(vi.FileFunction(), "Application");
  EXPECT_EQ(QString::number(vi.MajorVersion()), vi.FileVersion().section(QLatin1Char('.'), 0, 0));
}

TEST(VersionInfo, FileWithoutVersionIsNeverNewer) {
  TempDir dir;
  const TzkVersionInfo none(dir.write("plain.txt", "no version here"));
  const TzkVersionInfo missing(dir.file("missing.bin"));
  const TzkVersionInfo self(TzkVersionInfo::RunningFileName());
  for (const TzkVersionInfo *vi : {&none, &missing}) {
    EXPECT_TRUE(vi->FileVersion().isEmpty());
    EXPECT_TRUE(vi->ProductName().isEmpty());
    EXPECT_EQ(vi->MajorVersion() + vi->MinorVersion() + vi->Release() + vi->Build(), 0);
    EXPECT_FALSE(vi->NewerThan(self));
    EXPECT_TRUE(self.NewerThan(*vi));
  }
}

TEST(VersionInfo, ReadsBlockWithCommasFlagsAndFileKind) {
  TempDir dir;
  QByteArray entries;
  for (const char *e : {"FileVersion=2, 1, 1, 82", "CompanyName=Sameby", "Comments=ok",
                        "FixedFileVersion=2.1.1.82", "FileFlags=0x23", "FileFlagsMask=0x3F", "FileType=3",
                        "FileSubType=1"}) {
    // Appending a C string leaves out its closing zero, so the zero that ends the entry is added
    // by itself.
    entries += e;
    entries += '\0';
  }
  const TzkVersionInfo a(writeVersionedFile(dir, "a.bin", entries));
  EXPECT_EQ(a.FileVersion(), "2. 1. 1. 82");
  EXPECT_EQ(a.CompanyName(), "Sameby");
  EXPECT_EQ(a.Comments(), "ok");
  EXPECT_EQ(a.MajorVersion(), 2);
  EXPECT_EQ(a.Build(), 82);
  // 0x23 is 0x20 + 0x02 + 0x01: three bits for the three flags that are true, and none for
  // Patched.
  EXPECT_TRUE(a.DebugBuild());
  EXPECT_TRUE(a.PreRelease());
  EXPECT_TRUE(a.SpecialBuild());
  EXPECT_FALSE(a.Patched());
  EXPECT_EQ(a.FileFunction(), "Printer Driver");
  EXPECT_TRUE(a.ConsoleVersion().isEmpty());

  // The text has 19 characters; the length 20 takes in the literal's closing zero, which ends the
  // entry.
  const TzkVersionInfo b(writeVersionedFile(dir, "b.bin", QByteArray("FileVersion=2.1.1.9", 20)));
  EXPECT_TRUE(a.NewerThan(b));
  EXPECT_FALSE(b.NewerThan(a));
  // A block cut short reads as no block.
  const TzkVersionInfo cut(dir.write("cut.bin", QByteArray("\x01Mirvalo") + "VersionBlock\x01" + "FileVersion=9.9"));
  // The version is there in the file, but no zero byte ends its entry, so it is not used.
  EXPECT_TRUE(cut.FileVersion().isEmpty());
}

// The second number picks the driver or font by name, and for kind 5 it is written out as eight
// hexadecimal digits: 0x1a2b becomes 00001A2B. Kind 0 gives the word Unknown, while kind 6 and the
// driver number 11 give an empty text.
TEST(VersionInfo, FileFunctionTable) {
  EXPECT_EQ(TzkVersionInfo::FileFunctionText(0, 0), "Unknown");
  EXPECT_EQ(TzkVersionInfo::FileFunctionText(2, 0), "DLL");
  EXPECT_EQ(TzkVersionInfo::FileFunctionText(3, 10), "Communications Driver");
  EXPECT_EQ(TzkVersionInfo::FileFunctionText(3, 11), "");
  EXPECT_EQ(TzkVersionInfo::FileFunctionText(4, 3), "Truetype Font");
  EXPECT_EQ(TzkVersionInfo::FileFunctionText(5, 0x1a2b), "Virtual Defice Identifier = 00001A2B");
  EXPECT_EQ(TzkVersionInfo::FileFunctionText(7, 0), "Static-link Library");
  EXPECT_EQ(TzkVersionInfo::FileFunctionText(6, 0), "");
}

}  // namespace
