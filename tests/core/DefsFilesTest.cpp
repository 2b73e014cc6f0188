// File, layer file-set and zip services of the definitions object.
#include <gtest/gtest.h>

#include "core/zkZip.h"
#include "DefsTestSupport.h"
#include "kit/GisException.h"
#include "kit/GisFileSet.h"
#include "kit/GisShape.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStorageInfo>

#include <zip.h>

#include <optional>

using mirvalo::test::TempDir;

namespace {

QByteArray readFile(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Writes an archive with the given raw entry names (and optionally a symbolic-link entry).
void writeRawZip(const QString &zipFile, const QList<QPair<QByteArray, QByteArray>> &entries,
                 const QByteArray &symlinkName = {}) {
  int error = 0;
  zip_t *za = zip_open(QFile::encodeName(zipFile).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(za, nullptr);
  auto add = [&](const QByteArray &name, const QByteArray &data) {
    // libzip takes no buffer of an empty entry to free.
    char *copy = nullptr;
    if (!data.isEmpty()) {
      copy = static_cast<char *>(malloc(size_t(data.size())));
      memcpy(copy, data.constData(), size_t(data.size()));
    }
    zip_source_t *src = zip_source_buffer(za, copy, zip_uint64_t(data.size()), copy != nullptr);
    return zip_file_add(za, name.constData(), src, ZIP_FL_ENC_UTF_8);
  };
  for (const auto &[name, data] : entries) ASSERT_GE(add(name, data), 0);
  if (!symlinkName.isEmpty()) {
    const zip_int64_t index = add(symlinkName, "/etc/passwd");
    ASSERT_GE(index, 0);
    zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, (0120777u) << 16);
  }
  ASSERT_EQ(zip_close(za), 0);
}

QStringList filesUnder(const QString &folder) {
  QStringList files;
  const QDir root(folder);
  for (const QFileInfo &fi : root.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
    if (fi.isDir()) {
      for (const QString &sub : filesUnder(fi.absoluteFilePath())) files << fi.fileName() + "/" + sub;
    } else {
      files << fi.fileName();
    }
  files.sort();
  return files;
}


// Every file and folder under a folder, hidden ones too, as one line.
std::string everythingUnder(const QString &folder) {
  QStringList names;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) names << QDir(folder).relativeFilePath(it.next());
  names.sort();
  return names.join(", ").toStdString();
}

// Makes the local and the central header of an entry declare another unpacked size, as a crafted
// archive would.
void declareSize(const QString &zipFile, const QByteArray &name, quint32 size) {
  QFile f(zipFile);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  QByteArray data = f.readAll();
  const auto u16 = [&](qsizetype at) { return qsizetype(uchar(data[at])) | qsizetype(uchar(data[at + 1])) << 8; };
  int patched = 0;
  for (qsizetype at = 0; at + 46 <= data.size(); ++at) {
    qsizetype sizeAt = -1;
    if (data.mid(at, 4) == "PK\x03\x04" && data.mid(at + 30, u16(at + 26)) == name) sizeAt = at + 22;
    if (data.mid(at, 4) == "PK\x01\x02" && data.mid(at + 46, u16(at + 28)) == name) sizeAt = at + 24;
    if (sizeAt < 0) continue;
    for (int i = 0; i < 4; ++i) data[sizeAt + i] = char((size >> (8 * i)) & 0xff);
    ++patched;
  }
  ASSERT_EQ(patched, 2) << name.constData();
  f.seek(0);
  f.write(data);
}

// Bytes that do not pack.
QByteArray noise(qsizetype size) {
  QRandomGenerator random(17);
  QByteArray bytes(size, Qt::Uninitialized);
  for (char &c : bytes) c = char(random.generate() & 0xff);
  return bytes;
}

// Runs an extraction that must be refused and returns its reason.
QString refusal(const QString &zipFile, const QString &dstDir, const zkZip::TUnZipLimits &limits) {
  try {
    zkZip::UnZipTo(zipFile, dstDir, limits);
  } catch (const Exception &e) {
    return e.Message();
  }
  return QStringLiteral("<extracted>");
}
}  // namespace

TEST(DefsFiles, Name2FileNameReplacesEveryListedCharacter) {
  const std::pair<const char *, const char *> cases[] = {
      {"Ö/Å: Čár", "O_A_ Car"},
      {"a:b\"c'd>e<f\\g/h*i?j´k`l", "a_b_c_d_e_f_g_h_i_j_k_l"},
      {"áàâãåä öÅÄÖ", "aaaaaa oAAO"},
      {"Ümeå.shp", "Ümea.shp"},  // not in the table: kept
      {"", ""},
  };
  for (const auto &[in, out] : cases) EXPECT_EQ(TzkDefs::Name2FileName(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(DefsFiles, CopyWithinOneFolderKeepsTheSource) {
  TempDir tmp;
  const QString x = tmp.write("A/x.shp", "shape");
  EXPECT_TRUE(TzkDefs::CopyFile(x, tmp.file("A/y.shp")));
  EXPECT_EQ(readFile(x), "shape");
  EXPECT_EQ(readFile(tmp.file("A/y.shp")), "shape");

  // Into another folder, overwriting; a folder with its contents; into an existing folder.
  tmp.write("B/x.shp", "old");
  EXPECT_TRUE(TzkDefs::CopyFile(x, tmp.file("B/x.shp")));
  EXPECT_EQ(readFile(tmp.file("B/x.shp")), "shape");
  tmp.write("A/sub/å.txt", "ä");
  EXPECT_TRUE(TzkDefs::CopyFile(tmp.file("A") + "/", tmp.file("C")));
  EXPECT_EQ(filesUnder(tmp.file("C")), QStringList({"sub/å.txt", "x.shp", "y.shp"}));
  EXPECT_TRUE(TzkDefs::CopyFile(tmp.file("A/x.shp"), tmp.file("B")));
  EXPECT_TRUE(QFileInfo::exists(tmp.file("B/x.shp")));
  EXPECT_FALSE(TzkDefs::CopyFile(tmp.file("A"), tmp.file("A/sub/deeper")));  // never into itself
  EXPECT_FALSE(TzkDefs::CopyFile(tmp.file("missing"), tmp.file("B/m")));
  // A copy that cannot be made leaves the file it was to replace, and no part file.
  EXPECT_FALSE(TzkDefs::CopyFile(tmp.file("missing.shp"), tmp.file("B/x.shp")));
  EXPECT_EQ(readFile(tmp.file("B/x.shp")), "shape");
  EXPECT_EQ(QDir(tmp.file("B")).entryList(QDir::Files), QStringList{"x.shp"});
  // The same file by another path (a linked folder, a link) is left as it is, not lost.
  ASSERT_TRUE(QFile::link(tmp.file("A"), tmp.file("L")));
  ASSERT_TRUE(QFile::link(x, tmp.file("B/lank.shp")));
  for (const QString &other : {tmp.file("L/x.shp"), tmp.file("B/lank.shp")}) {
    SCOPED_TRACE(other.toStdString());
    EXPECT_TRUE(TzkDefs::CopyFile(other, x));
    EXPECT_TRUE(TzkDefs::CopyFile(x, other));
    EXPECT_EQ(readFile(x), "shape");
  }
  QFile::remove(tmp.file("B/lank.shp"));
  // A name near the file system's limit of 255 bytes is copied as well.
  const QString longName = tmp.file("B/" + QString(123, QChar(0xE5)) + ".shp");
  EXPECT_TRUE(TzkDefs::CopyFile(x, longName));
  EXPECT_EQ(readFile(longName), "shape");
  QFile::remove(longName);

  TzkDefs::DelTree(tmp.file("C"));
  EXPECT_FALSE(QFileInfo::exists(tmp.file("C")));
  TzkDefs::DelFile(tmp.file("B/x.shp"), false);
  EXPECT_FALSE(QFileInfo::exists(tmp.file("B/x.shp")));
}

TEST(DefsFiles, DeletingWithUndoPutsTheFileInTheUsersTrashEvenBeforeOneExists) {
  TempDir tmp;
  const QString data = tmp.file("data");   // no trash yet
  mirvalo::test::ScopedEnv home("XDG_DATA_HOME", data.toUtf8());
  const QString cwd = QDir::currentPath();
  mirvalo::test::AtScopeEnd back([&] { QDir::setCurrent(cwd); });
  QDir::setCurrent(tmp.path());
  const QString file = tmp.write("work/karta.shp", "x");
  TzkDefs::DelFile(file, true);
  EXPECT_FALSE(QFileInfo::exists(file));
  EXPECT_TRUE(QFileInfo::exists(data + "/Trash/files/karta.shp"));
  EXPECT_FALSE(QFileInfo::exists(tmp.file("files/karta.shp"))) << "trashed into the working folder";
}

TEST(DefsFiles, DeletingWithUndoMakesTheTrashOrKeepsTheFileAndSaysSo) {
  const struct {
    const char *what;
    bool dataHomeSet;     // else the data home is HOME's ".local/share"
    bool blocked;         // a file stands where the trash's parent must go
  } cases[] = {{"a HOME without a trash", false, false},
               {"a data home without a trash", true, false},
               {"a HOME where no trash can be made", false, true},
               {"a data home where no trash can be made", true, true}};
  const QString cwd = QDir::currentPath();
  mirvalo::test::AtScopeEnd back([&] { QDir::setCurrent(cwd); });
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    if (c.blocked) tmp.write("home", "a file, not a folder");
    const QString home = tmp.file("home");
    mirvalo::test::ScopedEnv homeEnv("HOME", home.toUtf8());
    mirvalo::test::ScopedEnv dataEnv("XDG_DATA_HOME", c.dataHomeSet ? std::optional<QByteArray>((home + "/data").toUtf8())
                                                                      : std::nullopt);
    const QString trash = (c.dataHomeSet ? home + "/data" : home + "/.local/share") + "/Trash";
    QDir::setCurrent(tmp.path());
    const QString file = tmp.write("work/karta.shp", "x");
    mirvalo::test::ScopedScriptedQuestions questions;
    if (c.blocked) questions->ExpectMessage(mrOk, "karta.shp kunde inte flyttas till papperskorgen");
    EXPECT_EQ(TzkDefs::DelFile(file, true), !c.blocked);
    EXPECT_EQ(QFileInfo::exists(file), c.blocked) << "kept only where there is no trash";
    EXPECT_EQ(QFileInfo::exists(trash + "/files/karta.shp"), !c.blocked);
    EXPECT_FALSE(QFileInfo::exists(tmp.file("files/karta.shp"))) << "trashed into the working folder";
    EXPECT_FALSE(QFileInfo::exists(tmp.file("work/files/karta.shp")));
  }
}

TEST(DefsFiles, SizesAndAges) {
  TempDir tmp;
  const QString a = tmp.write("a.txt", "12345");
  EXPECT_EQ(TzkDefs::FileSizeByName(a), 5);
  EXPECT_EQ(TzkDefs::FileSizeByName(tmp.file("*.txt")), 5);
  EXPECT_EQ(TzkDefs::FileSizeByName(tmp.file("none.txt")), 0);

  const QString b = tmp.write("b.txt", "1");
  QFile fa(a);
  ASSERT_TRUE(fa.open(QIODevice::ReadWrite));
  fa.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
  fa.close();
  EXPECT_TRUE(TzkDefs::IsANewerThanB(b, a));
  EXPECT_FALSE(TzkDefs::IsANewerThanB(a, b));
  EXPECT_TRUE(TzkDefs::IsANewerThanB(a, tmp.file("missing")));
  EXPECT_FALSE(TzkDefs::IsANewerThanB(tmp.file("missing"), a));
}

TEST(DefsFiles, LayerFileSetDeletionKeepsOtherFiles) {
  TempDir tmp;
  for (const char *name : {"p.shp", "p.dbf", "p.shx", "p.prj", "p.sbn", "P.~DBF", "p.ini", "p.cpg", "p.shp.xml",
                           "px.shp", "q.shp"})
    tmp.write(name, "x");
  TzkDefs::LayerDeleteTempFiles(tmp.file("p.shp"));
  EXPECT_EQ(filesUnder(tmp.path()),
            QStringList({"p.cpg", "p.dbf", "p.ini", "p.prj", "p.shp", "p.shp.xml", "p.shx", "px.shp", "q.shp"}));
  TzkDefs::LayerDeleteFiles(tmp.file("p.shp"));
  EXPECT_EQ(filesUnder(tmp.path()), QStringList({"p.cpg", "p.ini", "p.shp.xml", "px.shp", "q.shp"}));
}

// Names that differ only in letter case are two layers here: deleting one leaves the other.
TEST(DefsFiles, ALayerInOtherLettersIsNotPartOfTheSet) {
  TempDir tmp;
  for (const char *name : {"dst.shp", "dst.dbf", "dst.shx", "DST.shp", "DST.dbf", "DST.shx", "dst.PRJ"}) tmp.write(name, "x");
  EXPECT_EQ(TzkDefs::LayerFileSet(tmp.file("dst.shp")).size(), 4);   // its own three and the lone .PRJ
  EXPECT_TRUE(TzkDefs::LayerFileSet(tmp.file("Dst.shp")).isEmpty());   // a third spelling is neither
  TzkDefs::LayerDeleteFiles(tmp.file("DST.shp"));
  EXPECT_EQ(filesUnder(tmp.path()), QStringList({"dst.PRJ", "dst.dbf", "dst.shp", "dst.shx"}));
  TzkDefs::LayerDeleteFiles(tmp.file("dst.shp"));
  EXPECT_EQ(filesUnder(tmp.path()), QStringList());

  // A set written where letter case does not count, asked by a spelling of some of its companions
  // but not of its main file, is taken whole: a part left behind would be read with a new layer's.
  for (const char *name : {"Rentier.SHP", "Rentier.PRJ", "rentier.dbf", "rentier.cpg", "RENTIER.shx"}) tmp.write(name, "x");
  EXPECT_EQ(TzkDefs::LayerFileSet(tmp.file("rentier.shp")).size(), 5);
  EXPECT_EQ(TzkDefs::LayerFileSet(tmp.file("Rentier.SHP")).size(), 5);
}

// A save interrupted after its new files were placed leaves its journal and moved-aside files:
// tidying finishes it, and deleting the layer takes the journal too, so that a later layer of that
// name is never taken for the unfinished save.
TEST(DefsFiles, LayerDeletionFinishesAnInterruptedSaveAndLeavesNoJournal) {
  TempDir tmp;
  for (const char *name : {"p.shp", "p.dbf", "~sav_p_00abcd.shp", "~sav_p_00abcd.dbf"}) tmp.write(name, name);
  EXPECT_THROW(GisReplaceFileSet(tmp.file("p"), tmp.file("~sav_p_00abcd"), {".shp", ".dbf"},
                                 [](const QString &stage) {
                                   if (stage == QLatin1String("done")) throw EGIS_Exception(QStringLiteral("killed"));
                                 }),
               EGIS_Exception);
  ASSERT_TRUE(QFileInfo::exists(tmp.file("p.~set")));
  TzkDefs::LayerDeleteTempFiles(tmp.file("p.shp"));
  EXPECT_EQ(filesUnder(tmp.path()), QStringList({"p.dbf", "p.shp"}));
  EXPECT_EQ(readFile(tmp.file("p.dbf")), "~sav_p_00abcd.dbf");

  for (const char *name : {"~sav_p_00abce.shp", "~sav_p_00abce.dbf"}) tmp.write(name, name);
  EXPECT_THROW(GisReplaceFileSet(tmp.file("p"), tmp.file("~sav_p_00abce"), {".shp", ".dbf"},
                                 [](const QString &stage) {
                                   if (stage == QLatin1String("done")) throw EGIS_Exception(QStringLiteral("killed"));
                                 }),
               EGIS_Exception);
  TzkDefs::LayerDeleteFiles(tmp.file("p.shp"));
  EXPECT_EQ(filesUnder(tmp.path()), QStringList());
}

TEST(DefsFiles, FieldFromConnectionStringAndGUIDs) {
  EXPECT_EQ(TzkDefs::FieldFromConnectionString("Path=", "[X]\\nStorage=SQLite\\nPath = x ; y\\nLayer=L"), "");
  EXPECT_EQ(TzkDefs::FieldFromConnectionString("PATH", "[X]\\nStorage=SQLite\\nPath= C:\\Data\\DB.sqlite ;x\\nLayer=L"),
            "= c:\\data\\db.sqlite");
  EXPECT_EQ(TzkDefs::FieldFromConnectionString("layer=", "Storage=Native\\nLAYER= Betes ; more"), "betes");
  EXPECT_EQ(TzkDefs::FieldFromConnectionString("none", "a=b"), "");
  // A "\n" of an old Windows path is part of the value, not its end.
  EXPECT_EQ(TzkDefs::FieldFromConnectionString("ParamsFileName=", "Storage=Native\\nParamsFileName=C:\\nya\\x.mdb\\nLayer=L"),
            "c:\\nya\\x.mdb");

  const QString guid = TzkDefs::GUIDGetNew();
  EXPECT_TRUE(QRegularExpression("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$").match(guid).hasMatch())
      << guid.toStdString();
  EXPECT_NE(guid, TzkDefs::GUIDGetNew());
}

TEST(DefsZip, RoundTripKeepsSwedishNamesAndFolders) {
  mirvalo::test::IsolatedHome home;  // the temporary folder lies under it
  TestDefs defs;
  TempDir tmp;
  tmp.write("src/Älvdal betesmark.shp", "å");
  tmp.write("src/Sörby/Östra ängen.dbf", QByteArray(100000, 'x'));
  tmp.write("src/tom.txt", "");
  ASSERT_TRUE(defs.ZipDir(tmp.file("out/arkiv.zip"), tmp.file("src")));

  // Entries are UTF-8 with "/" between folders, as other zip tools read them.
  int error = 0;
  zip_t *za = zip_open(QFile::encodeName(tmp.file("out/arkiv.zip")).constData(), ZIP_RDONLY, &error);
  ASSERT_NE(za, nullptr);
  QStringList names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) names << QString::fromUtf8(zip_get_name(za, zip_uint64_t(i), 0));
  zip_close(za);
  names.sort();
  EXPECT_EQ(names, QStringList({"Sörby/Östra ängen.dbf", "tom.txt", "Älvdal betesmark.shp"}));

  ASSERT_TRUE(defs.UnZip(tmp.file("out/arkiv.zip"), tmp.file("dst")));
  EXPECT_EQ(filesUnder(tmp.file("dst")), filesUnder(tmp.file("src")));
  EXPECT_EQ(readFile(tmp.file("dst/Sörby/Östra ängen.dbf")), QByteArray(100000, 'x'));

  // A folder that may be locked is zipped from a copy, which goes afterwards.
  const QStringList tempBefore = QDir(defs.TempDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  ASSERT_TRUE(defs.ZipDir(tmp.file("out/kopia.zip"), tmp.file("src"), true));
  EXPECT_EQ(QDir(defs.TempDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), tempBefore);
  ASSERT_TRUE(defs.UnZip(tmp.file("out/kopia.zip"), tmp.file("dst2")));
  EXPECT_EQ(filesUnder(tmp.file("dst2")), filesUnder(tmp.file("src")));
}

// An archive closed without entries is removed: nothing to pack is refused, the earlier archive
// of the name kept.
TEST(DefsZip, NothingToPackIsRefusedAndTheEarlierArchiveStays) {
  TestDefs defs;
  TempDir tmp;
  tmp.write("ut/arkiv.zip", "förra arkivet");
  QDir().mkpath(tmp.file("tom"));
  EXPECT_THROW(defs.ZipDir(tmp.file("ut/arkiv.zip"), tmp.file("tom")), TzkZipException);
  EXPECT_ANY_THROW(zkZip::ZipEntries(tmp.file("ut/arkiv.zip"), {}));
  EXPECT_EQ(readFile(tmp.file("ut/arkiv.zip")), QByteArray("förra arkivet"));
}

TEST(DefsZip, FileListTakesEachLayersWholeFileSet) {
  TestDefs defs;
  TempDir tmp;
  for (const char *name : {"A/p.shp", "A/p.dbf", "A/p.shx", "A/p.prj", "A/p.cpg", "A/q.shp", "B/r.gpx"}) tmp.write(name, name);
  ASSERT_TRUE(defs.ZipFileList(tmp.file("out $$$ lista.zip"), {tmp.file("A/p.shp"), tmp.file("B/r.gpx")}));
  EXPECT_FALSE(QFileInfo::exists(tmp.file("out $$$ lista.zip")));
  ASSERT_TRUE(defs.UnZip(tmp.file("out lista.zip"), tmp.file("dst")));
  EXPECT_EQ(filesUnder(tmp.file("dst")), QStringList({"p.cpg", "p.dbf", "p.prj", "p.shp", "p.shx", "r.gpx"}));

  try {
    defs.ZipFileList(tmp.file("x.zip"), {tmp.file("A/saknas.shp")});
    FAIL() << "a missing file must not give an archive";
  } catch (const TzkZipException &e) {
    EXPECT_TRUE(e.Message().startsWith("Fel vid packning till " + tmp.file("x.zip") + ": ")) << e.Message().toStdString();
  }
}

TEST(DefsZip, ArchivesLeadingOutsideTheTargetAreRefused) {
  TestDefs defs;
  TempDir tmp;
  struct Case {
    const char *why;
    QList<QPair<QByteArray, QByteArray>> entries;
    QByteArray symlink;
    const char *reason;  // in the user's language, as the message box shows it
  };
  const Case cases[] = {
      {"climbs out", {{"ok.txt", "1"}, {"../../evil.txt", "x"}}, {}, "posten \"../../evil.txt\" leder ut ur målmappen"},
      {"climbs out in the middle", {{"a/../../evil.txt", "x"}}, {}, "posten \"a/../../evil.txt\" leder ut ur målmappen"},
      {"absolute", {{"ok.txt", "1"}, {"/tmp/evil.txt", "x"}}, {}, "posten \"/tmp/evil.txt\" har en absolut sökväg"},
      {"backslashes", {{"..\\evil.txt", "x"}}, {}, "posten \"..\\evil.txt\" leder ut ur målmappen"},
      {"drive letter", {{"C:/evil.txt", "x"}}, {}, "posten \"C:/evil.txt\" har en absolut sökväg"},
      {"symbolic link", {{"ok.txt", "1"}}, "link", "posten \"link\" är en symbolisk länk"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    const QString zipFile = tmp.file(QString("evil-%1.zip").arg(c.why).replace(' ', '-'));
    writeRawZip(zipFile, c.entries, c.symlink);
    const QString dst = tmp.file("target/" + QFileInfo(zipFile).baseName());
    try {
      defs.UnZip(zipFile, dst);
      ADD_FAILURE() << "the archive was extracted";
    } catch (const TzkZipException &e) {
      EXPECT_EQ(e.Message().toStdString(), ("Fel vid uppackning (" + zipFile + "): " + QString::fromUtf8(c.reason)).toStdString());
    }
    // Nothing written, not even the harmless entries.
    EXPECT_TRUE(filesUnder(dst).isEmpty());
  }
  EXPECT_FALSE(QFileInfo::exists(tmp.file("evil.txt")));
  EXPECT_FALSE(QFileInfo::exists(tmp.file("target/evil.txt")));

  // A folder inside the target that links elsewhere does not carry an entry out either.
  const QString outside = tmp.file("outside");
  QDir().mkpath(outside);
  QDir().mkpath(tmp.file("linked"));
  ASSERT_TRUE(QFile::link(outside, tmp.file("linked/sub")));
  writeRawZip(tmp.file("through-link.zip"), {{"first.txt", "1"}, {"sub/evil.txt", "x"}});
  EXPECT_THROW(defs.UnZip(tmp.file("through-link.zip"), tmp.file("linked")), TzkZipException);
  EXPECT_TRUE(filesUnder(outside).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(tmp.file("linked/first.txt")));

  // A broken archive gives the translated error, in English too.
  defs.UseLanguage(blEnglish);
  const QString broken = tmp.write("broken.zip", "not a zip");
  try {
    defs.UnZip(broken, tmp.file("b"));
    FAIL();
  } catch (const TzkZipException &e) {
    EXPECT_EQ(e.Message(), "Error unzipping (" + broken + "): the file is not a zip archive");
  }
  defs.UseLanguage(blSwedish);
  try {
    defs.UnZip(broken, tmp.file("b"));
    FAIL();
  } catch (const TzkZipException &e) {
    EXPECT_TRUE(e.Message().endsWith(QStringLiteral("): filen är inget zip-arkiv"))) << e.Message().toStdString();
  }
}

TEST(DefsZip, ArchivesOverTheLimitsAreRefusedBeforeAnythingIsWritten) {
  TempDir tmp;
  const QString dst = tmp.write("dst/behåll.txt", "old").section('/', 0, -2);
  const zkZip::TUnZipLimits small{.MaxEntries = 3, .MaxTotalSize = 5000, .MaxRatio = 100, .RatioCheckFrom = 1 << 20};
  struct Case {
    const char *why;
    QList<QPair<QByteArray, QByteArray>> entries;
    zkZip::TUnZipLimits limits;
    QString reason;  // empty: extracted
    quint32 declared = 0;  // when set, what the last entry claims to unpack to
  };
  const Case cases[] = {
      {"too many entries", {{"a", "1"}, {"b", "2"}, {"c/", ""}, {"d", "4"}}, small,
       "arkivet har 4 poster, fler än de 3 som tillåts"},
      {"declared total over the limit", {{"a", noise(2500)}, {"b/c", noise(2501)}}, small,
       "arkivet packas upp till 5001 byte, mer än de 5000 byte som tillåts"},
      {"packed too tightly", {{"nollor.tif", QByteArray(2 << 20, '\0')}}, small,
       "posten \"nollor.tif\" packas upp till 2,0 MiB från "},
      {"claims 4 GiB from a few kB, default limits", {{"bomb.tif", QByteArray(100000, 'x')}}, {},
       "posten \"bomb.tif\" packas upp till 4,0 GiB från ", 0xfffffff0u},
      {"at the limits", {{"a", noise(2500)}, {"b/c", noise(2500)}, {"nollor.tif", QByteArray(1 << 20, '\0')}},
       {.MaxEntries = 3, .MaxTotalSize = 5000 + (1 << 20), .MaxRatio = 100, .RatioCheckFrom = 1 << 20}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    const QString zipFile = tmp.file("limits.zip");
    writeRawZip(zipFile, c.entries);
    if (c.declared) declareSize(zipFile, c.entries.last().first, c.declared);
    if (c.reason.isEmpty()) {
      zkZip::UnZipTo(zipFile, tmp.file("ok"), c.limits);
      EXPECT_EQ(filesUnder(tmp.file("ok")), QStringList({"a", "b/c", "nollor.tif"}));
      continue;
    }
    const QString reason = refusal(zipFile, dst, c.limits);
    EXPECT_TRUE(reason.startsWith(c.reason)) << reason.toStdString();
    EXPECT_EQ(everythingUnder(dst), "behåll.txt");
    EXPECT_EQ(readFile(dst + "/behåll.txt"), "old");
  }
}

TEST(DefsZip, AnEntryUnpackingPastItsDeclaredSizeStopsAndLeavesTheTargetAsItWas) {
  TempDir tmp;
  const QString dst = tmp.write("dst/behåll.txt", "old").section('/', 0, -2);
  tmp.write("dst/sub/äldre.txt", "older");
  // Half a MB of text, declared as 1000 bytes: only counting what comes out can tell.
  for (const QByteArray &liar : {QByteArray("ny.tif"), QByteArray("sub/äldre.txt")}) {
    SCOPED_TRACE(liar.constData());
    const QString zipFile = tmp.file("liar.zip");
    writeRawZip(zipFile, {{"först.txt", "1"}, {"ny mapp/djup/andra.txt", "2"}, {liar, QByteArray(500000, 'x')}});
    declareSize(zipFile, liar, 1000);
    const QString reason = refusal(zipFile, dst, {});
    EXPECT_EQ(reason, "posten \"" + QString::fromUtf8(liar) + "\" packas upp till mer än de 1000 byte den anger");
    // What was there stays, what this run wrote goes, half-written or not.
    EXPECT_EQ(everythingUnder(dst), "behåll.txt, sub, sub/äldre.txt");
    EXPECT_EQ(readFile(dst + "/behåll.txt"), "old");
    EXPECT_EQ(readFile(dst + "/sub/äldre.txt"), "older");
  }

  // A target that this run made goes as well.
  writeRawZip(tmp.file("liar.zip"), {{"a.txt", "1"}, {"b.tif", QByteArray(500000, 'x')}});
  declareSize(tmp.file("liar.zip"), "b.tif", 1000);
  EXPECT_NE(refusal(tmp.file("liar.zip"), tmp.file("ny/mål"), {}), "<extracted>");
  EXPECT_FALSE(QFileInfo::exists(tmp.file("ny")));
}

TEST(DefsZip, CheckingWhatEntriesHoldUnpacksThemAndCountsTheBytesWhateverTheyDeclare) {
  TempDir tmp;
  const QString zipFile = tmp.file("läst.zip");
  writeRawZip(zipFile, {{"index.xml", "<a/>"}, {"blad.xml", QByteArray(500000, 'x')}, {"bild.png", QByteArray(900000, 'y')}});
  const auto check = [&](const QStringList &names, quint64 maxBytes) -> QString {
    try {
      return QString::number(zkZip::CheckUnpacked(zipFile, names, maxBytes));
    } catch (const Exception &e) {
      return e.Message();
    }
  };
  // Only the named entries count; a name the archive lacks is passed over.
  EXPECT_EQ(check({"index.xml", "blad.xml", "saknas.xml"}, 600000), "500004");
  EXPECT_EQ(check({"index.xml", "blad.xml", "bild.png"}, 600000),
            "det som läses ur arkivet packas upp till 1,3 MiB, mer än de 585,9 KiB som tillåts");
  // An entry that declares less than it holds is stopped at what it declares, named or not alone.
  declareSize(zipFile, "blad.xml", 1000);
  EXPECT_EQ(check({"index.xml", "blad.xml"}, 600000), "posten \"blad.xml\" packas upp till mer än de 1000 byte den anger");
  EXPECT_EQ(check({"index.xml", "bild.png"}, 1 << 20), "900004");
  EXPECT_EQ(zkZip::ReadEntry(zipFile, "index.xml", 100), "<a/>");
  EXPECT_EQ(zkZip::ReadEntry(zipFile, "saknas.xml", 100), QByteArray());
  try {
    zkZip::ReadEntry(zipFile, "bild.png", 1000);
    ADD_FAILURE() << "read past its bound";
  } catch (const Exception &e) {
    EXPECT_EQ(e.Message(), "arkivet packas upp till mer än de 1000 byte som tillåts");
  }
  // The archive's own rules hold for every entry, read or not.
  writeRawZip(zipFile, {{"index.xml", "<a/>"}, {"../ut.xml", "x"}});
  EXPECT_EQ(check({"index.xml"}, 1000), "posten \"../ut.xml\" leder ut ur målmappen");
}

TEST(DefsZip, AnArchiveThatDoesNotFitOnTheDiscIsRefused) {
  TempDir tmp;
  const QStorageInfo storage(tmp.path());
  // Without storage information (as in a chroot) the unpack cannot check and leaves it to the writes.
  if (!storage.isValid() || !storage.isReady() || storage.bytesAvailable() < 0)
    GTEST_SKIP() << "the temporary folder's file system reports no free space";
  // Entries that each claim 4 GiB, together more than the disc has free.
  const quint32 claim = 0xfffffff0u;
  const qint64 count = storage.bytesAvailable() / claim + 2;
  if (count > 20000) GTEST_SKIP() << "too much free space to claim";
  QList<QPair<QByteArray, QByteArray>> entries;
  for (qint64 i = 0; i < count; ++i) entries.append({"del" + QByteArray::number(i) + ".tif", "x"});
  writeRawZip(tmp.file("stor.zip"), entries);
  for (const auto &entry : entries) declareSize(tmp.file("stor.zip"), entry.first, claim);

  const zkZip::TUnZipLimits unbounded{.MaxTotalSize = ~quint64(0), .RatioCheckFrom = ~quint64(0)};
  const QString reason = refusal(tmp.file("stor.zip"), tmp.file("mål"), unbounded);
  EXPECT_TRUE(reason.startsWith("för lite ledigt utrymme i " + tmp.path() + ": arkivet behöver ")) << reason.toStdString();
  EXPECT_FALSE(QFileInfo::exists(tmp.file("mål")));
}

TEST(DefsFiles, LayerBackupCopiesTheFileSetWithAStamp) {
  TempDir tmp;
  for (const char *name : {"p.shp", "p.dbf", "p.~shp", "p.", "q.shp"}) tmp.write(name, name);
  TGIS_LayerVector layer;
  layer.SetPath(tmp.file("p.shp"));
  ASSERT_TRUE(TzkDefs::LayerBackup(&layer, "Backup"));
  QStringList backups = QDir(tmp.file("Backup")).entryList(QDir::Files);
  backups.sort();
  ASSERT_EQ(backups.size(), 2);
  const QRegularExpression stamped("^p_\\d{8}_\\d{6}\\.(dbf|shp)$");
  for (const QString &name : backups) EXPECT_TRUE(stamped.match(name).hasMatch()) << name.toStdString();
  EXPECT_EQ(readFile(tmp.file("Backup/" + backups[1])), "p.shp");
  EXPECT_EQ(readFile(tmp.file("p.shp")), "p.shp");  // the layer keeps its files
}

TEST(DefsFiles, LayerBackupsWithinOneSecondKeepACopyEach) {
  TempDir tmp;
  TGIS_LayerVector layer;
  layer.SetPath(tmp.file("p.shp"));
  const int saves = 40;
  for (int i = 0; i < saves; ++i) {
    for (const char *ext : {"shp", "dbf"}) tmp.write(QStringLiteral("p.%1").arg(ext), QByteArray::number(i));
    ASSERT_TRUE(TzkDefs::LayerBackup(&layer, "Backup"));
  }
  // One save's files share one name part; the first save of a second has the plain stamp.
  const QRegularExpression stamped("^p_(\\d{8}_\\d{6})(-(\\d+))?\\.(dbf|shp)$");
  QMap<QString, QSet<QByteArray>> contents;  // name part -> contents of its .shp and .dbf
  QSet<QString> seconds, plain;
  for (const QString &name : QDir(tmp.file("Backup")).entryList(QDir::Files)) {
    const QRegularExpressionMatch m = stamped.match(name);
    ASSERT_TRUE(m.hasMatch()) << name.toStdString();
    contents[m.captured(1) + m.captured(2)] << readFile(tmp.file("Backup/" + name));
    seconds << m.captured(1);
    if (m.captured(2).isEmpty()) plain << m.captured(1);
    else EXPECT_GE(m.captured(3).toInt(), 2) << name.toStdString();
  }
  EXPECT_EQ(contents.size(), saves) << "a save overwrote the copy of another";
  QSet<QByteArray> all;
  for (const QSet<QByteArray> &one : contents) {
    EXPECT_EQ(one.size(), 1) << "the copies of one save are of the same save";
    all += one;
  }
  EXPECT_EQ(all.size(), saves);
  EXPECT_EQ(plain, seconds);
}

TEST(DefsFiles, FindLatestDatePrefersTheChangeDate) {
  const double current = TzkDefs::StringToDateTime("2020-01-01");
  TGIS_LayerVector none;
  none.AddField("Namn", TGIS_FieldType::String, 10);
  none.CreateShape(TGIS_ShapeType::Point)->SetField("Namn", "a");
  EXPECT_DOUBLE_EQ(TzkDefs::FindLatestDate(&none, current), current);

  TGIS_LayerVector layer;
  layer.AddField("Datum", TGIS_FieldType::String, 20);
  layer.AddField("AndrDatum", TGIS_FieldType::String, 20);
  const std::pair<const char *, const char *> rows[] = {
      {"2030-01-01", "2021-10-11 14:05:09"}, {"2031-01-01", "00-00-00"}, {"2032-01-01", "2019-05-05"}, {"", "fel"}};
  std::vector<TGIS_Shape *> shapes;
  for (const auto &[datum, andr] : rows) {
    TGIS_Shape *s = layer.CreateShape(TGIS_ShapeType::Point);
    s->AddPoint(TGIS_Point{1, 1});
    s->SetField("Datum", datum);
    s->SetField("AndrDatum", andr);
    shapes.push_back(s);
  }
  // "Datum" is never read while "AndrDatum" exists.
  EXPECT_EQ(TzkDefs::TimeAsString(TzkDefs::FindLatestDate(&layer, current)), "2021-10-11 14:05:09");
  EXPECT_DOUBLE_EQ(TzkDefs::FindLatestDate(shapes[1], current), current);
  EXPECT_DOUBLE_EQ(TzkDefs::FindLatestDate(shapes[2], current), current);
  EXPECT_DOUBLE_EQ(TzkDefs::FindLatestDate(shapes[3], current), current);
  EXPECT_EQ(TzkDefs::TimeAsString(TzkDefs::FindLatestDate(shapes[0], current)), "2021-10-11 14:05:09");
}
