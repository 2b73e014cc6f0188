#include <gtest/gtest.h>

#include "kit/GisCS.h"
#include "kit/GisException.h"
#include "kit/GisFileSet.h"
#include "kit/formats/GisLayerSHP.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

#include <cpl_conv.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

using mirvalo::test::TempDir;

namespace {

const QString kShpNordic = QStringLiteral("å ä ö á č đ ŋ š ŧ ž Å Ä Ö");

// Runs ogrinfo on a file; empty when it opened cleanly, else what it said.
QString OgrinfoComplaints(const QString &exe, const QString &path) {
  QProcess p;
  p.start(exe, {QStringLiteral("-ro"), QStringLiteral("-al"), QStringLiteral("-q"), path});
  if (!p.waitForFinished(30000)) return QStringLiteral("ogrinfo did not finish");
  const QString err = QString::fromUtf8(p.readAllStandardError());
  if (p.exitCode() != 0 || !err.trimmed().isEmpty()) return QStringLiteral("exit %1: %2").arg(p.exitCode()).arg(err);
  return {};
}

// Another reader opens the file without complaint. Called last in a test: without ogrinfo the
// test is skipped, saying why, rather than passing unchecked.
void ExpectOgrinfoClean(const QString &path) {
  const QString exe = QStandardPaths::findExecutable(QStringLiteral("ogrinfo"));
  if (exe.isEmpty()) GTEST_SKIP() << "ogrinfo is not installed: the file is not checked by another reader";
  const QString complaints = OgrinfoComplaints(exe, path);
  EXPECT_TRUE(complaints.isEmpty()) << complaints.toStdString();
}

// A point layer with one field of every kind and two shapes, saved (and then closed).
void BuildSample(TGIS_LayerSHP &lay, const QString &path, bool bClose = false) {
  lay.Build(path, GisNoWorld(), TGIS_ShapeType::Point);
  lay.AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 40);
  lay.AddField(QStringLiteral("Antal"), TGIS_FieldType::Number, 5, 0);
  lay.AddField(QStringLiteral("Belopp"), TGIS_FieldType::Number, 10, 2);
  lay.AddField(QStringLiteral("LabelX"), TGIS_FieldType::Float, 12, 8);
  lay.AddField(QStringLiteral("Datum"), TGIS_FieldType::Date, 8);
  lay.AddField(QStringLiteral("Klar"), TGIS_FieldType::Boolean, 1);
  lay.SetCS(TGIS_CSFactory::ByEPSG(3006));
  TGIS_Shape *a = lay.CreateShape();
  a->AddPoint(GisPoint(650000.5, 7200000.25));
  a->SetField(QStringLiteral("Namn"), kShpNordic);
  a->SetField(QStringLiteral("Antal"), 42);
  a->SetField(QStringLiteral("Belopp"), 1234.5);
  a->SetField(QStringLiteral("LabelX"), 7123456.12345678);   // wider than F12.8
  a->SetField(QStringLiteral("Datum"), QDateTime(QDate(2021, 3, 14), QTime(0, 0)));
  a->SetField(QStringLiteral("Klar"), true);
  TGIS_Shape *b = lay.CreateShape();
  b->AddPoint(GisPoint(651000, 7201000));
  b->SetField(QStringLiteral("Namn"), QStringLiteral("O'Neil"));
  b->SetField(QStringLiteral("Antal"), 1234567);                   // wider than N5
  if (bClose) lay.SaveAllAndClose();
  else lay.SaveAll();
}

QByteArray ReadAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Fails one step of replacing the file set.
class FailingSHP : public TGIS_LayerSHP {
public:
  QString FailAt;

protected:
  void saveStage(const QString &stage) override {
    if (stage == FailAt) throw EGIS_Exception(QStringLiteral("disk full"));
  }
};

} // namespace

TEST(GisLayerSHP, RoundTripKeepsKindsWidthsTextsAndSystem) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("plan.shp"));
  {
    TGIS_LayerSHP lay;
    BuildSample(lay, path);
  }
  EXPECT_EQ(ReadAll(dir.file(QStringLiteral("plan.cpg"))), QByteArray("UTF-8"));
  EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("plan.prj"))));

  TGIS_LayerSHP lay;
  lay.SetPath(path);
  lay.Open();
  EXPECT_EQ(lay.DefaultShapeType(), TGIS_ShapeType::Point);
  ASSERT_TRUE(lay.CS());
  EXPECT_EQ(lay.CS()->EPSG(), 3006);
  EXPECT_EQ(lay.CodePage(), QStringLiteral("UTF-8"));
  struct Want {
    const char *name;
    TGIS_FieldType type;
    int width, decimals;
  } want[] = {{"Namn", TGIS_FieldType::String, 40, 0},  {"Antal", TGIS_FieldType::Number, 7, 0},
              {"Belopp", TGIS_FieldType::Number, 10, 2}, {"LabelX", TGIS_FieldType::Float, 16, 8},
              {"Datum", TGIS_FieldType::Date, 8, 0},     {"Klar", TGIS_FieldType::Boolean, 1, 0}};
  ASSERT_EQ(lay.FieldCount(), 6);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(lay.FieldInfo(i).Name, QLatin1String(want[i].name));
    EXPECT_EQ(lay.FieldInfo(i).FieldType, want[i].type);
    EXPECT_EQ(lay.FieldInfo(i).Width, want[i].width);   // widened where a value needed it
    EXPECT_EQ(lay.FieldInfo(i).Decimals, want[i].decimals);
  }
  TGIS_Shape *a = lay.GetShape(1);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->GetFieldAsString(QStringLiteral("Namn")), kShpNordic);
  EXPECT_EQ(a->GetFieldAsInteger(QStringLiteral("Antal")), 42);
  EXPECT_DOUBLE_EQ(a->GetFieldAsFloat(QStringLiteral("Belopp")), 1234.5);
  EXPECT_NEAR(a->GetFieldAsFloat(QStringLiteral("LabelX")), 7123456.12345678, 1e-8);
  EXPECT_EQ(a->GetFieldAsDateTime(QStringLiteral("Datum")).date(), QDate(2021, 3, 14));
  EXPECT_TRUE(a->GetFieldAsBoolean(QStringLiteral("Klar")));
  EXPECT_EQ(a->GetPoint(0, 0), GisPoint(650000.5, 7200000.25));
  TGIS_Shape *b = lay.GetShape(2);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->GetFieldAsString(QStringLiteral("Namn")), QStringLiteral("O'Neil"));
  EXPECT_EQ(b->GetFieldAsInteger(QStringLiteral("Antal")), 1234567);
  EXPECT_TRUE(b->GetField(QStringLiteral("Datum")).isNull());
  EXPECT_FALSE(lay.MustSave());
  ExpectOgrinfoClean(path);
}

// Dates that repeat through a file and ones that do not read back each as it was written, as
// local midnights, and an empty one stays empty.
TEST(GisLayerSHP, RepeatedAndDistinctDatesReadBackAsWritten) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("datum.shp"));
  const QDate dates[] = {{2021, 3, 14}, {2020, 1, 1}, {2021, 3, 14}, {}, {2020, 1, 1}, {1899, 12, 31}, {2021, 3, 15}};
  {
    TGIS_LayerSHP lay;
    lay.Build(path, GisNoWorld(), TGIS_ShapeType::Point);
    lay.AddField(QStringLiteral("Datum"), TGIS_FieldType::Date, 8);
    for (const QDate &d : dates) {
      TGIS_Shape *s = lay.CreateShape();
      s->AddPoint(GisPoint(650000, 7200000));
      if (d.isValid()) s->SetField(QStringLiteral("Datum"), QDateTime(d, QTime(0, 0)));
    }
    lay.SaveAll();
  }
  TGIS_LayerSHP lay;
  lay.SetPath(path);
  lay.Open();
  int row = 0;
  for (TGIS_Shape *s : lay.Loop()) {
    SCOPED_TRACE(row);
    ASSERT_LT(row, int(std::size(dates)));
    const QVariant v = s->GetField(QStringLiteral("Datum"));
    const QDate want = dates[row++];
    if (!want.isValid()) {
      EXPECT_TRUE(v.isNull());
      continue;
    }
    ASSERT_EQ(v.typeId(), QMetaType::QDateTime);
    EXPECT_EQ(v.toDateTime(), QDateTime(want, QTime(0, 0)));
    EXPECT_EQ(v.toDateTime().timeSpec(), Qt::LocalTime);
    EXPECT_EQ(v.toDateTime().date(), want);
  }
  EXPECT_EQ(row, int(std::size(dates)));
}

// The open turns OGR's own matching of the .prj off for itself only: the thread's setting is as
// it was afterwards, set or not, and the system still comes from the .prj.
TEST(GisLayerSHP, OpenLeavesTheThreadsSystemMatchingSettingAsItWas) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("plan.shp"));
  {
    TGIS_LayerSHP lay;
    BuildSample(lay, path);
  }
  struct Restore {
    ~Restore() { CPLSetThreadLocalConfigOption("USE_OSR_FIND_MATCHES", nullptr); }
  } restore;
  for (const char *before : {"YES", static_cast<const char *>(nullptr)}) {
    SCOPED_TRACE(before ? before : "unset");
    CPLSetThreadLocalConfigOption("USE_OSR_FIND_MATCHES", before);
    TGIS_LayerSHP lay;
    lay.SetPath(path);
    lay.Open();
    ASSERT_TRUE(lay.CS());
    EXPECT_EQ(lay.CS()->EPSG(), 3006);
    const char *after = CPLGetThreadLocalConfigOption("USE_OSR_FIND_MATCHES", nullptr);
    EXPECT_EQ(after ? std::string(after) : std::string("unset"), before ? std::string(before) : std::string("unset"));
  }
}

TEST(GisLayerSHP, LinesAndPolygonsWithHolesRoundTripAndOpenInOgrinfo) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("areas.shp"));
  {
    TGIS_LayerSHP lay;
    lay.Build(path, GisNoWorld(), TGIS_ShapeType::Polygon);
    lay.AddField(QStringLiteral("Typ"), TGIS_FieldType::String, 10);
    TGIS_Shape *s = lay.CreateShape();
    // Outer ring and a hole, both given anticlockwise: the file must still read even-odd.
    for (auto p : {GisPoint(0, 0), GisPoint(10, 0), GisPoint(10, 10), GisPoint(0, 10)}) s->AddPoint(p);
    s->AddPart();
    for (auto p : {GisPoint(2, 2), GisPoint(4, 2), GisPoint(4, 4), GisPoint(2, 4)}) s->AddPoint(p);
    s->SetField(QStringLiteral("Typ"), QStringLiteral("ŋš"));
    lay.SaveAll();
  }
  TGIS_LayerSHP lay;
  lay.SetPath(path);
  lay.Open();
  TGIS_Shape *s = lay.GetShape(1);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->GetNumParts(), 2);
  EXPECT_DOUBLE_EQ(s->Area(), 96.0);
  EXPECT_FALSE(s->IsPointInside(GisPoint(3, 3)));
  EXPECT_TRUE(s->IsPointInside(GisPoint(6, 6)));
  EXPECT_EQ(lay.Extent(), GisExtent(0, 0, 10, 10));
  ExpectOgrinfoClean(path);
}

TEST(GisLayerSHP, MultiPartLinesRoundTripAndOpenInOgrinfo) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("leder.shp"));
  {
    TGIS_LayerSHP lay;
    lay.Build(path, GisNoWorld(), TGIS_ShapeType::Arc);
    lay.AddField(QStringLiteral("LangdKM"), TGIS_FieldType::Float, 8, 8);   // too narrow for its values
    TGIS_Shape *s = lay.CreateShape();
    for (auto p : {GisPoint(0, 0), GisPoint(3, 4)}) s->AddPoint(p);
    s->AddPart();
    for (auto p : {GisPoint(10, 10), GisPoint(10, 20)}) s->AddPoint(p);
    s->SetField(QStringLiteral("LangdKM"), 15.12345678);
    lay.SaveAll();
  }
  TGIS_LayerSHP lay;
  lay.SetPath(path);
  lay.Open();
  TGIS_Shape *s = lay.GetShape(1);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->GetNumParts(), 2);
  EXPECT_DOUBLE_EQ(s->Length(), 15.0);
  EXPECT_NEAR(s->GetFieldAsFloat(QStringLiteral("LangdKM")), 15.12345678, 1e-9);
  EXPECT_EQ(lay.FieldInfo(0).Decimals, 8);
  ExpectOgrinfoClean(path);
}

TEST(GisLayerSHP, ReadsWindows1252WhenNeitherCpgNorMarkSayOtherwise) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("old.shp"));
  // A shapefile in Windows-1252 with no .cpg and no code-page mark, as older programs wrote.
  GDALAllRegister();
  {
    GDALDriver *drv = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
    GDALDataset *ds = drv->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    const char *opts[] = {"ENCODING=CP1252", nullptr};
    OGRLayer *l = ds->CreateLayer("old", nullptr, wkbPoint, const_cast<char **>(opts));
    OGRFieldDefn fd("Namn", OFTString);
    fd.SetWidth(30);
    l->CreateField(&fd);
    OGRFieldDefn other("Årstid", OFTString);
    other.SetWidth(200);
    l->CreateField(&other);
    OGRFeature f(l->GetLayerDefn());
    f.SetField(0, "Åsa šž Öst");
    f.SetField(1, "€ – ’ “ ” … Ÿ");
    f.SetGeometryDirectly(new OGRPoint(1, 2));
    EXPECT_EQ(l->CreateFeature(&f), OGRERR_NONE);
    GDALClose(ds);
  }
  // A second record holds every byte from 0x80 on as it stands.
  {
    GDALDataset *ds = static_cast<GDALDataset *>(GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE,
                                                            nullptr, (const char *const[]){"ENCODING=", nullptr}, nullptr));
    ASSERT_TRUE(ds);
    OGRLayer *l = ds->GetLayer(0);
    OGRFeature f(l->GetLayerDefn());
    std::string high;
    for (int b = 0x80; b <= 0xFF; ++b) high += char(b);
    f.SetField(1, high.c_str());
    f.SetGeometryDirectly(new OGRPoint(3, 4));
    EXPECT_EQ(l->CreateFeature(&f), OGRERR_NONE);
    GDALClose(ds);
  }
  QFile::remove(dir.file(QStringLiteral("old.cpg")));
  {
    QFile dbf(dir.file(QStringLiteral("old.dbf")));
    ASSERT_TRUE(dbf.open(QIODevice::ReadWrite));
    dbf.seek(29);
    dbf.write(QByteArray(1, '\0'));
  }
  ASSERT_TRUE(ReadAll(dir.file(QStringLiteral("old.dbf"))).contains("\x9a\x9e"));   // š ž in 1252

  TGIS_LayerSHP lay;
  lay.SetPath(path);
  lay.Open();
  EXPECT_EQ(lay.CodePage(), QStringLiteral("CP1252"));
  ASSERT_TRUE(lay.GetShape(1));
  EXPECT_EQ(lay.GetShape(1)->GetFieldAsString(QStringLiteral("Namn")), QStringLiteral("Åsa šž Öst"));
  EXPECT_EQ(lay.GetShape(1)->GetFieldAsString(QStringLiteral("Årstid")), QStringLiteral("€ – ’ “ ” … Ÿ"));
  // Every byte reads as GDAL's own Windows-1252 decoding reads it.
  {
    GDALDataset *ds = static_cast<GDALDataset *>(GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR, nullptr,
                                                            (const char *const[]){"ENCODING=CP1252", nullptr}, nullptr));
    ASSERT_TRUE(ds);
    CPLPushErrorHandler(CPLQuietErrorHandler);
    std::unique_ptr<OGRFeature> f(ds->GetLayer(0)->GetFeature(1));
    CPLPopErrorHandler();
    ASSERT_TRUE(f);
    const QString byGdal = QString::fromUtf8(f->GetFieldAsString(1));
    GDALClose(ds);
    ASSERT_TRUE(lay.GetShape(2));
    EXPECT_EQ(lay.GetShape(2)->GetFieldAsString(QStringLiteral("Årstid")), byGdal);
    EXPECT_EQ(byGdal.size(), 128 - 5);
    EXPECT_EQ(TGIS_LayerSHP::TableTexts(dir.file(QStringLiteral("old.dbf")), QStringLiteral("Årstid")).value_or(QStringList()).value(1),
              byGdal);
  }

  // Saved again, it becomes UTF-8 with a .cpg.
  lay.GetShape(1)->SetField(QStringLiteral("Namn"), QStringLiteral("Åsa ŧ"));
  lay.SaveAll();
  TGIS_LayerSHP again;
  again.SetPath(path);
  again.Open();
  EXPECT_EQ(again.CodePage(), QStringLiteral("UTF-8"));
  ASSERT_TRUE(again.GetShape(1));
  EXPECT_EQ(again.GetShape(1)->GetFieldAsString(QStringLiteral("Namn")), QStringLiteral("Åsa ŧ"));
}

namespace {
// A UTF-8 shapefile (with its .cpg) of one point whose "Namn" is "Åsa Öst", as OGR writes it.
void writeOnePointUtf8(const QString &path) {
  GDALAllRegister();
  GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile")
                        ->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
  const char *opts[] = {"ENCODING=UTF-8", nullptr};
  OGRLayer *l = ds->CreateLayer("x", nullptr, wkbPoint, const_cast<char **>(opts));
  OGRFieldDefn fd("Namn", OFTString);
  fd.SetWidth(30);
  l->CreateField(&fd);
  OGRFeature f(l->GetLayerDefn());
  f.SetField(0, "Åsa Öst");
  f.SetGeometryDirectly(new OGRPoint(1, 2));
  EXPECT_EQ(l->CreateFeature(&f), OGRERR_NONE);
  GDALClose(ds);
}
} // namespace

// An open that finds another program's save under way waits for it, and then reads the files that
// save left, not the folder as it was before: here the code page its .cpg gives.
TEST(GisLayerSHP, AnOpenThatWaitsForAnotherSaveReadsWhatThatSaveLeft) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("a.shp"));
  writeOnePointUtf8(path);
  // The other save has its journal and lock, and puts the .cpg in place just before it ends.
  ASSERT_TRUE(QFile::rename(dir.file(QStringLiteral("a.cpg")), dir.file(QStringLiteral("held.cpg"))));
  dir.write(QStringLiteral("a.~set"), "fileset 1\n");
  std::atomic<bool> locked{false};
  std::thread other([&] {
    QLockFile lock(dir.file(QStringLiteral("a.~lock")));
    lock.lock();
    locked = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    QFile::rename(dir.file(QStringLiteral("held.cpg")), dir.file(QStringLiteral("a.cpg")));
    QFile::remove(dir.file(QStringLiteral("a.~set")));
    lock.unlock();
  });
  while (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  TGIS_LayerSHP lay;
  lay.SetPath(path);
  EXPECT_NO_THROW(lay.Open());
  other.join();
  EXPECT_EQ(lay.CodePage(), QStringLiteral("UTF-8"));
  ASSERT_TRUE(lay.GetShape(1));
  EXPECT_EQ(lay.GetShape(1)->GetFieldAsString(QStringLiteral("Namn")), QStringLiteral("Åsa Öst"));
}

// Within a scope that holds the folder's names for many opens, a layer opened after another
// program saved it there reads what that save left: the folder is looked at again once it changed.
TEST(GisLayerSHP, WithinAListingScopeALayerSavedMeanwhileIsReadAsSaved) {
  TempDir dir;
  for (const char *name : {"a.shp", "b.shp"}) writeOnePointUtf8(dir.file(QString::fromLatin1(name)));
  ASSERT_TRUE(QFile::rename(dir.file(QStringLiteral("b.cpg")), dir.file(QStringLiteral("held.cpg"))));
  // Apart by more than a tick of the file system's clock, so that each change stamps the folder anew.
  const auto tick = [] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); };
  tick();
  const TGIS_FolderListingScope scope;
  TGIS_LayerSHP a;
  a.SetPath(dir.file(QStringLiteral("a.shp")));
  a.Open();
  tick();
  ASSERT_TRUE(QFile::rename(dir.file(QStringLiteral("held.cpg")), dir.file(QStringLiteral("b.cpg"))));   // another program's save
  TGIS_LayerSHP b;
  b.SetPath(dir.file(QStringLiteral("b.shp")));
  b.Open();
  EXPECT_EQ(b.CodePage(), QStringLiteral("UTF-8"));
  ASSERT_TRUE(b.GetShape(1));
  EXPECT_EQ(b.GetShape(1)->GetFieldAsString(QStringLiteral("Namn")), QStringLiteral("Åsa Öst"));
}

TEST(GisLayerSHP, FailedSaveKeepsTheOldFiles) {
  for (const QString &failAt : {QStringLiteral("aside.dbf"), QStringLiteral("place.dbf"), QStringLiteral("place.cpg"),
                                QStringLiteral("write")}) {
    SCOPED_TRACE(failAt.toStdString());
    TempDir dir;
    const QString path = dir.file(QStringLiteral("plan.shp"));
    {
      TGIS_LayerSHP lay;
      BuildSample(lay, path);
    }
    const QStringList before = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    QMap<QString, QByteArray> bytes;
    for (const QString &f : before) bytes[f] = ReadAll(dir.file(f));

    FailingSHP lay;
    lay.FailAt = failAt;
    lay.SetPath(path);
    lay.Open();
    ASSERT_TRUE(lay.GetShape(1));
    lay.GetShape(1)->SetField(QStringLiteral("Namn"), QStringLiteral("ändrad"));
    if (failAt == QLatin1String("write")) {
      // A line in a point file: the writer refuses it after the first shape is written.
      TGIS_Shape *bad = lay.CreateShape(TGIS_ShapeType::Arc);
      bad->AddPoint(GisPoint(0, 0));
      bad->AddPoint(GisPoint(1, 1));
    }
    EXPECT_THROW(lay.SaveAll(), EGIS_Exception);
    EXPECT_TRUE(lay.MustSave());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), before);
    for (const QString &f : before) EXPECT_EQ(ReadAll(dir.file(f)), bytes[f]) << f.toStdString();
  }
}

TEST(GisLayerSHP, SaveReplacesStaleIndexesAndTemporaryFilesAreDeleted) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("plan.shp"));
  TGIS_LayerSHP lay;
  BuildSample(lay, path);
  dir.write(QStringLiteral("plan.sbn"), "stale");
  ASSERT_TRUE(lay.GetShape(2));
  lay.GetShape(2)->Delete();
  lay.SaveAll();
  EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("plan.sbn"))));
  const QStringList left = QDir(dir.path()).entryList({QStringLiteral("*~*")}, QDir::Files);
  EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();

  for (const char *ext : {".~dbf", ".~shp", ".fld", ".tmp", ".sbx"}) dir.write(QStringLiteral("plan") + ext, "x");
  TGIS_LayerSHP::DeleteTemporaryFiles(path);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
            (QStringList{"plan.cpg", "plan.dbf", "plan.prj", "plan.shp", "plan.shx"}));

  TGIS_LayerSHP again;
  again.SetPath(path);
  again.Open();
  EXPECT_TRUE(again.GetShape(1));
  EXPECT_FALSE(again.GetShape(2));
  again.Close();

  // Deleting the file set leaves other files of the same name, such as a picture.
  dir.write(QStringLiteral("plan.jpg"), "a picture");
  TGIS_LayerSHP::DeleteFiles(path);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), QStringList{"plan.jpg"});
}

TEST(GisLayerSHP, SettingTheSystemOfAnOpenFileRewritesThePrjOnSave) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("plan.shp"));
  const auto reopened = [&] {
    TGIS_LayerSHP lay;
    lay.SetPath(path);
    lay.Open();
    return lay.CS() ? lay.CS()->EPSG() : -1;
  };
  {
    TGIS_LayerSHP lay;
    BuildSample(lay, path);
    lay.SetCS(TGIS_CSFactory::ByEPSG(4326));
  }
  EXPECT_EQ(reopened(), 3006) << "closed unsaved";
  {
    TGIS_LayerSHP lay;
    lay.SetPath(path);
    lay.Open();
    lay.SetCS(TGIS_CSFactory::ByEPSG(4326));
    lay.SaveAll();
  }
  EXPECT_EQ(reopened(), 4326);
}

// With unsaved shapes the system goes with them: the .prj on disk changes only with the save
// that writes the new coordinates, in the one set it replaces.
TEST(GisLayerSHP, WithUnsavedChangesTheSystemWaitsForTheSave) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("plan.shp"));
  {
    TGIS_LayerSHP lay;
    BuildSample(lay, path);
  }
  const auto stored = [&] { return TGIS_CSFactory::ByWKTFile(dir.file(QStringLiteral("plan.prj")))->EPSG(); };
  TGIS_LayerSHP lay;
  lay.SetPath(path);
  lay.Open();
  lay.GetShape(1)->MakeEditable()->SetField(QStringLiteral("Antal"), 7);
  lay.SetCS(TGIS_CSFactory::ByEPSG(4326));
  EXPECT_EQ(stored(), 3006);
  lay.SaveAll();
  EXPECT_EQ(stored(), 4326);
}

// Giving an open shapefile a system changes the layer only: its folder stays as it was, a
// read-only one too, until SaveAll writes the .prj (with nothing else to save, the .prj alone).
TEST(GisLayerSHP, ASystemGivenToAnOpenFileWaitsForTheSave) {
  struct Case {
    const char *Name;
    bool HasPrj;
    int Epsg;
  };
  for (const Case &c : {Case{"no .prj", false, 3006}, Case{"another system", true, 4326}}) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    const QString path = dir.file(QStringLiteral("plan.shp"));
    const QString prj = dir.file(QStringLiteral("plan.prj"));
    {
      TGIS_LayerSHP lay;
      BuildSample(lay, path);
    }
    if (!c.HasPrj) ASSERT_TRUE(QFile::remove(prj));
    const std::string before = mirvalo::test::folderState(dir.path());
    {
      mirvalo::test::ScopedReadOnlyFolder readOnly(dir.path());
      TGIS_LayerSHP lay;
      lay.SetPath(path);
      lay.Open();
      EXPECT_NO_THROW(lay.SetCS(TGIS_CSFactory::ByEPSG(c.Epsg)));
      EXPECT_EQ(lay.CS()->EPSG(), c.Epsg);
      if (readOnly.CannotWrite())
        EXPECT_THROW(lay.SaveAll(), EGIS_Exception);
      else
        std::cout << "read-only save not tried: " << readOnly.Reason().toStdString() << "\n";
    }
    EXPECT_EQ(mirvalo::test::folderState(dir.path()), before);

    TGIS_LayerSHP lay;
    lay.SetPath(path);
    lay.Open();
    lay.SetCS(TGIS_CSFactory::ByEPSG(c.Epsg));
    EXPECT_EQ(mirvalo::test::folderState(dir.path()), before);
    ASSERT_FALSE(lay.MustSave());
    lay.SaveAll();
    EXPECT_EQ(TGIS_CSFactory::ByWKTFile(prj)->EPSG(), c.Epsg);
    TGIS_LayerSHP back;
    back.SetPath(path);
    back.Open();
    EXPECT_EQ(back.CS()->EPSG(), c.Epsg);
  }
}

// A system that did not read (a .prj that is junk or too large, an unknown code) is never
// written over the stored .prj: a save with changed shapes carries it over as it was, as a save
// of the system alone leaves it.
TEST(GisLayerSHP, ASaveKeepsAStoredPrjWhoseSystemDidNotRead) {
  struct Case {
    const char *Name;
    QByteArray Prj;   // written over the sample's .prj when not empty
    int SetEpsg;      // given to the open layer when not 0
  };
  const QByteArray big = TGIS_CSFactory::ByEPSG(3006)->PrettyWKT().toUtf8() + QByteArray(70 * 1024, ' ');
  const Case cases[] = {{"junk .prj", "not a reference system", 0},
                        {"too large a .prj", big, 0},
                        {"unknown code", {}, 99999}};
  for (const Case &c : cases) {
    for (const bool edit : {true, false}) {
      SCOPED_TRACE(std::string(c.Name) + (edit ? ", shapes changed" : ", nothing else changed"));
      TempDir dir;
      const QString path = dir.file(QStringLiteral("plan.shp"));
      const QString prj = dir.file(QStringLiteral("plan.prj"));
      {
        TGIS_LayerSHP lay;
        BuildSample(lay, path);
      }
      if (!c.Prj.isEmpty()) dir.write(QStringLiteral("plan.prj"), c.Prj);
      const QByteArray stored = ReadAll(prj);
      TGIS_LayerSHP lay;
      lay.SetPath(path);
      lay.Open();
      if (c.SetEpsg) lay.SetCS(TGIS_CSFactory::ByEPSG(c.SetEpsg));
      ASSERT_TRUE(lay.CS() && lay.CS()->Error());
      if (edit) lay.GetShape(1)->MakeEditable()->SetField(QStringLiteral("Antal"), 7);
      lay.SaveAll();
      ASSERT_TRUE(QFileInfo::exists(prj));
      EXPECT_EQ(ReadAll(prj), stored);
    }
  }
}

// A folder made read-only for a test leaves a file its link points at, outside it, as it was.
TEST(ScopedReadOnlyFolder, LeavesWhatItsLinksPointAtAsItWas) {
  TempDir outside;
  TempDir dir;
  const QString target = outside.write(QStringLiteral("utanfor.prj"), "text");
  const QString link = dir.file(QStringLiteral("lank.prj"));
  ASSERT_TRUE(QFile::link(target, link));
  dir.write(QStringLiteral("egen.prj"), "own");
  const QFileDevice::Permissions permissions = QFile::permissions(target);
  {
    mirvalo::test::ScopedReadOnlyFolder readOnly(dir.path());
    EXPECT_EQ(QFile::permissions(target), permissions);
    QFile f(target);
    EXPECT_TRUE(f.open(QIODevice::Append)) << "the file outside was made read-only";
  }
  EXPECT_EQ(QFile::permissions(target), permissions);
}

// Setting the system a .prj already holds, in the program's own spelling or an outside tool's,
// leaves the file as it was: same bytes, same time.
TEST(GisLayerSHP, SettingTheSystemThePrjHoldsLeavesItAlone) {
  const TGIS_CSCoordinateSystemPtr sweref = TGIS_CSFactory::ByEPSG(3006);
  for (const QString &text : {sweref->FullWKT(), sweref->PrettyWKT()}) {
    TempDir dir;
    const QString path = dir.file(QStringLiteral("plan.shp"));
    {
      TGIS_LayerSHP lay;
      BuildSample(lay, path);
    }
    const QString prj = dir.write(QStringLiteral("plan.prj"), text.toUtf8());
    const QDateTime past = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 3 * 86400);
    {
      QFile f(prj);
      ASSERT_TRUE(f.open(QIODevice::ReadWrite));
      ASSERT_TRUE(f.setFileTime(past, QFileDevice::FileModificationTime));
    }
    TGIS_LayerSHP lay;
    lay.SetPath(path);
    lay.Open();
    lay.SetCS(TGIS_CSFactory::ByEPSG(3006));
    lay.SetCS(lay.CS());
    QFile f(prj);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), text.toStdString());
    EXPECT_EQ(QFileInfo(prj).lastModified().toSecsSinceEpoch(), past.toSecsSinceEpoch());
  }
}

TEST(GisLayerSHP, AFieldWidensToItsWidestValueCountedInUtf8BytesAndDigitsWithTheSign) {
  struct Case {
    TGIS_FieldType Type;
    int Width;
    QVariant Value;
    int Written;
  } cases[] = {
      {TGIS_FieldType::String, 4, QStringLiteral("abcdef"), 6},
      {TGIS_FieldType::String, 4, QStringLiteral("Åsa-Märta"), 11},   // two letters of two bytes
      {TGIS_FieldType::String, 10, QStringLiteral("x"), 10},
      // Three bytes a character: four fill a field of 12 and widen one of 11.
      {TGIS_FieldType::String, 12, QStringLiteral("€€€€"), 12},
      {TGIS_FieldType::String, 11, QStringLiteral("€€€€"), 12},
      {TGIS_FieldType::String, 3, QString::fromUtf8("\xF0\x9D\x84\x9E"), 4},   // four bytes in two UTF-16 units
      {TGIS_FieldType::Number, 3, -12345, 6},
      {TGIS_FieldType::Number, 3, 7, 3},
      {TGIS_FieldType::Number, 12, QVariant(qint64(-9223372036854775807LL - 1)), 20},
      // Around 2^53, where a double stops holding every whole number.
      {TGIS_FieldType::Number, 12, QVariant(qint64(9007199254740991LL)), 16},
      {TGIS_FieldType::Number, 12, QVariant(qint64(9007199254740992LL)), 16},
      {TGIS_FieldType::Number, 12, QVariant(qint64(9007199254740993LL)), 16},
  };
  TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Value.toString().toStdString());
    const QString path = dir.file(QStringLiteral("w.shp"));
    {
      TGIS_LayerSHP lay;
      lay.Build(path, GisNoWorld(), TGIS_ShapeType::Point);
      lay.AddField(QStringLiteral("F"), c.Type, c.Width);
      TGIS_Shape *s = lay.CreateShape();
      s->AddPoint(GisPoint(650000, 7200000));
      s->SetField(QStringLiteral("F"), c.Value);
      lay.SaveAll();
    }
    TGIS_LayerSHP lay;
    lay.SetPath(path);
    lay.Open();
    EXPECT_EQ(lay.FieldInfo(0).Width, c.Written);
    EXPECT_EQ(lay.GetShape(1)->GetField(QStringLiteral("F")).toString(), c.Value.toString());
  }
}

TEST(GisLayerSHP, SavingForTheLastTimeWritesTheSameFilesAndClosesTheLayer) {
  TempDir dir;
  const QString kept = dir.file(QStringLiteral("kept.shp")), closed = dir.file(QStringLiteral("closed.shp"));
  TGIS_LayerSHP a, b;
  BuildSample(a, kept);
  BuildSample(b, closed, true);
  EXPECT_TRUE(a.IsOpened());
  EXPECT_FALSE(b.IsOpened());
  // The DBF's date of its last update (bytes 1 to 3) may fall on another day between the two.
  const auto bytes = [](const QString &path) {
    QByteArray b = ReadAll(path);
    if (path.endsWith(QLatin1String(".dbf")) && b.size() > 4) b[1] = b[2] = b[3] = 0;
    return b;
  };
  for (const QString &ext : TGIS_LayerSHP::CompanionExtensions()) {
    SCOPED_TRACE(ext.toStdString());
    EXPECT_EQ(bytes(GisFileWithExt(closed, ext)), bytes(GisFileWithExt(kept, ext)));
  }
  b.Open();
  EXPECT_EQ(b.GetShape(2)->GetFieldAsInteger(QStringLiteral("Antal")), 1234567);
}
