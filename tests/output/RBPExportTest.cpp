// The export engine on the demonstration plan: the package's files, names and zip, the exact
// schemas of the shapefiles as another program (ogrinfo) reads them, the core and key rows' values
// as OGR reads them, the point files' filters and images, and failures that end the run without
// "Export klar".
#include "OutputTestSupport.h"
#include "core/zkDefs.h"
#include "kit/formats/GisLayerSHP.h"
#include "output/zkRBPExport.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"
#include "platform/Registry.h"
#include "TestSupport.h"
#include "tools/demodata/zkDemoData.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>

using namespace mirvalo::test;

namespace {

// Joined into one text with a name per line, two lists that differ are printed by googletest as a
// readable difference.
std::string j(const QStringList &lst) { return lst.join(u'\n').toStdString(); }

// The stamp that the clock set in SetUp gives, 5 March 2021 at 08:07:09; the two have to be
// changed together.
const QString kStamp = QStringLiteral("20210305.080709");

// The entries of a zip as unzip lists them; empty when unzip is not there.
QStringList zipEntries(const QString &zip) {
  const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
  // The callers take an empty list as a sign that unzip is not installed and leave out the
  // comparison.
  if (unzip.isEmpty()) return {};
  QProcess p;
  // With -Z1 unzip prints the bare entry names, one to a line, with no header or totals to strip
  // off.
  p.start(unzip, {QStringLiteral("-Z1"), zip});
  p.waitForFinished(60000);
  QStringList lst = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  lst.sort();
  return lst;
}

// "Name: Type (w.d)" of every field, in order, as ogrinfo reads the file.
QStringList ogrFields(const QString &ogrinfo, const QString &path) {
  QProcess p;
  // Read-only, summary only, all layers: the field list is printed without the rows.
  p.start(ogrinfo, {QStringLiteral("-ro"), QStringLiteral("-so"), QStringLiteral("-al"), path});
  p.waitForFinished(60000);
  const QString out = QString::fromUtf8(p.readAllStandardOutput());
  QStringList lst;
  // Matches a whole line such as "AreaHa: Real (12.1)" and takes name, type, width and decimals
  // from it. Other lines of the summary, the extent for instance, do not have this shape and fall
  // away.
  static const QRegularExpression re(QStringLiteral("^(\\w+): (\\w+) \\((\\d+)\\.(\\d+)\\)$"),
                                     QRegularExpression::MultilineOption);
  for (auto it = re.globalMatch(out); it.hasNext();) {
    const auto m = it.next();
    QString type = m.captured(2);
    if (type == u"Integer" || type == u"Integer64") type = QStringLiteral("N");
    // OGR can report a wide dBase number without decimals as Real, so the decimals decide: Real
    // (12.0) becomes N and Real (12.1) becomes R.
    if (type == u"Real") type = m.captured(4) == u"0" ? QStringLiteral("N") : QStringLiteral("R");
    if (type == u"String") type = QStringLiteral("C");
    if (type == u"Date") type = QStringLiteral("D");
    // A dBase date is eight characters wide, so that width is written here and not taken from what
    // ogrinfo prints for a date. "SameBy: String (32.0)" comes out as "SameBy C 32".
    lst << QStringLiteral("%1 %2 %3").arg(m.captured(1), type, type == u"D" ? QStringLiteral("8") : m.captured(3));
  }
  return lst;
}

// The fields of a file as "Name Type Width" (R: a number with decimals).
QStringList schema(std::initializer_list<const char *> fields) {
  QStringList lst;
  for (const char *f : fields) lst << QString::fromLatin1(f);
  return lst;
}
// The fields that begin every schema below; kTail holds those that end it. The order counts, as
// the lists are compared position by position.
const QStringList kHead = schema({"SameBy C 32", "SamebyId C 4"});
const QStringList kTail = schema({"AndradAv C 50", "AndradDen C 20", "GUID C 38", "Parent C 38"});
// A dBase text holds at most 254 bytes, so the 300 of the description is 254 in the file.
const QStringList kInternal = schema({"Beskrivn C 254", "RegAv C 50", "RegDatum D 8"});
const QStringList kCodes = schema({"Orsak1 C 32", "Orsak2 C 32", "Orsak3 C 32", "Orsak4 C 32", "BetesTyp1 C 32",
                                   "BetesTyp2 C 32", "BetesTyp3 C 32", "BetesTyp4 C 32"});
const QStringList kArea = schema({"AreaHa R 12", "BetLandTyp C 16"});

// Gives the expected fields of one land file in file order. internal puts the description and the
// registration fields in their place, so atgard without them reads SameBy, SamebyId, Namn, Atgard,
// AreaHa, BetLandTyp and then the tail.
QStringList landSchema(const QString &token, bool internal) {
  const QStringList in = internal ? kInternal : QStringList();
  // The tracts have the area before the internal fields and the land type after them, so kArea,
  // which holds the two side by side, cannot be used here.
  if (token == u"bete")
    return kHead + schema({"Arstid C 16", "Namn C 80", "AreaHa R 12"}) + in + schema({"BetLandTyp C 16"}) + kTail;
  if (token == u"karn" || token == u"nyckel") return kHead + schema({"Arstid C 16", "Namn C 80"}) + kCodes + in + kArea + kTail;
  if (token == u"atgard") return kHead + schema({"Namn C 80", "Atgard C 150"}) + in + kArea + kTail;
  // The remaining token, lagutn, has neither season nor codes.
  return kHead + schema({"Namn C 80"}) + in + kArea + kTail;
}

// betesSyn adds the two server numbers directly after the head, images the five photo fields just
// before the tail; the fields in between are shared by both kinds.
QStringList pointSchema(bool betesSyn, bool images) {
  QStringList lst = kHead;
  if (betesSyn) lst += schema({"Sameby_Id N 4", "BetesSynID N 12"});
  lst += schema({"Namn C 80", "Yta C 16", "BetesTyp1 C 32", "HangLavAkt N 3", "MarklavAkt N 3", "MarklavPot N 3",
                 "BalHojd N 4", "HOH N 6", "OstVast N 8", "NordSyd N 8", "Tsl1 C 8", "Tsl2 C 8", "Tsl3 C 8", "Tsl4 C 8",
                 "Beskrivn C 254", "RegAv C 50", "RegDatum D 8"});
  if (images) lst += schema({"Bild1 C 32", "Bild2 C 32", "Bild3 C 32", "Bild4 C 32", "Bild5 C 32"});
  return lst + kTail;
}

class RBPExportTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(demo_.Write(data_.path())) << demo_.ErrorText().toStdString();
    exportDir_ = data_.file(QStringLiteral("Export"));
    QDir().mkpath(exportDir_);
    // The default output names are built below this folder, so it has to be set before engine()
    // asks for one.
    zkDefs->SetExportDir(exportDir_);
    // A fixed clock makes the stamps in folder and file names known beforehand, so the tests can
    // compare whole paths.
    TzkRBPExport::Clock() = [] { return QDateTime(QDate(2021, 3, 5), QTime(8, 7, 9)); };
    // Answers 312 for any point, the value the HOH field is then checked against, without any
    // terrain model.
    zkOutputHooks().DTMHOH = [](const TGIS_Point &) { return 312; };
    byLay_ = openShapes(TzkDemoData::BoundaryFolder(data_.path()) + QStringLiteral("/sameby.shp"));
  }
  void TearDown() override {
    // ex_ is part of the condition because some tests have already let go of their engine; then
    // there is nothing to release.
    for (int i = 0; ex_ && i < ex_->SameByar()->Count(); ++i) ex_->SameByar()->ByGet(i)->ResetLayers();
  }

  // The engine with the demonstration sameby's set.
  TzkRBPExport &engine(TRBPExportMode mode) {
    // Replaces the engine of an earlier call, so a reference from that call must not be used
    // afterwards.
    ex_ = std::make_unique<TzkRBPExport>();
    auto set = std::make_unique<TzkRBPExportSameBy>();
    // An EXPECT and not an ASSERT, since ASSERT can be used only in functions that return void.
    EXPECT_TRUE(set->Search4Layers(TzkDemoData::PlanRoot(data_.path())));
    // The set is handed a bare pointer to the boundary layer and, below, one to by_; the fixture
    // owns both.
    set->SetlayBy(byLay_.get());
    set->EnumBy();
    set->SetBy(&by_);
    ex_->SameByar()->Add(std::move(set));
    ex_->SetMode(mode);
    // Comes last because the default name depends on the mode, which decides between a folder, a
    // .kml and a .zip, and on which samebyar have been added.
    ex_->SetOutDirName(ex_->DefaultOutDirName());
    return *ex_;
  }

  // Replaces the plan's inventory points with points (name, plot, ID) at a place inside a tract.
  void writePointsInATract(const std::vector<std::array<QString, 3>> &points) {
    // Filled from the tract data before the point files are touched. The ASSERTs in this helper
    // end the helper alone; the calling test goes on and shows the failure in its own checks.
    TGIS_Point inside;
    {
      // A set of its own, used to find the first tract and let go of at the end of the block, so
      // that it holds no plan layer open when the point files are replaced.
      TzkRBPExportSameBy probe;
      ASSERT_TRUE(probe.Search4Layers(TzkDemoData::PlanRoot(data_.path())));
      ASSERT_TRUE(probe.Build(kArstiderAlla));
      ASSERT_GT(probe.ShapesBete()->Count(), 0);
      ASSERT_NE(probe.ShapesBete()->ShapeGet(0)->Shape(), nullptr);
      inside = probe.ShapesBete()->ShapeGet(0)->Shape()->Centroid();
      probe.ResetLayers();
    }
    const QString pkt = TzkRBPDefsPlan::InvPktPath(TzkDemoData::PlanRoot(data_.path()));
    // Removes the whole file set first, so nothing of the old points is left beside the new ones.
    TzkDefs::LayerDeleteFiles(pkt);
    const std::vector<TFld> flds = {{"ID", TGIS_FieldType::String, 10, 0},   {"Namn", TGIS_FieldType::String, 80, 0},
                                    {"Yta", TGIS_FieldType::String, 50, 0},  {"BetesTyp", TGIS_FieldType::String, 100, 0},
                                    {"Tall", TGIS_FieldType::Number, 3, 0},  {"Gran", TGIS_FieldType::Number, 3, 0},
                                    {"Lov", TGIS_FieldType::Number, 3, 0},   {"Cont", TGIS_FieldType::Number, 3, 0},
                                    {"InvTyp", TGIS_FieldType::String, 2, 0}};
    std::vector<Rec> recs;
    // The points lie one metre apart from the centre of the tract eastwards, so no two coincide.
    // They all get the same tree values, Gran 40 and Lov 10 with the other two at 0.
    for (size_t i = 0; i < points.size(); ++i)
      recs.push_back({{TGIS_Point{inside.X + double(i), inside.Y}},
                      {{QStringLiteral("ID"), points[i][2]},
                       {QStringLiteral("Namn"), points[i][0]},
                       {QStringLiteral("Yta"), points[i][1]},
                       {QStringLiteral("Tall"), 0},
                       {QStringLiteral("Gran"), 40},
                       {QStringLiteral("Lov"), 10},
                       {QStringLiteral("Cont"), 0}}});
    writeShapes(pkt, TGIS_ShapeType::Point, flds, 3006, recs);
  }
  // A photo in the plan's image folder that holds its own name.
  void writePhoto(const QString &name) {
    QFile f(TzkRBPDefsPlan::InvPktDirOfRoot(TzkDemoData::PlanRoot(data_.path())) + u'/' + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // With its own name as content a photo can be recognised in the package even when the copy has
    // been given another name.
    f.write(name.toUtf8());
  }

  TempDir data_;
  PlanDefs defs_{data_.path(), 3006};
  // Members are built before SetUp runs, so this takes hold of the hooks and the clock before
  // SetUp puts the test's own in their place.
  ScopedRestore<TzkOutputHooks, TzkRBPExport::TClock> keep_{zkOutputHooks(), TzkRBPExport::Clock()};
  TzkDemoData demo_;
  TzkSameBy by_{QStringLiteral("Exempelby"), TzkDemoData::ExtId(), TzkDemoData::IntId()};
  // Declared before ex_ and therefore destroyed after it; the sets in the engine point to this
  // layer and to by_.
  std::unique_ptr<TGIS_LayerSHP> byLay_;
  std::unique_ptr<TzkRBPExport> ex_;
  QString exportDir_;
};

TEST_F(RBPExportTest, InternalPackageHasExactNamesAndSchemasAndItsZipBeside) {
  TzkRBPExport &ex = engine(emInternal);
  const QString dir = exportDir_ + QStringLiteral("/Exempelby.") + kStamp;
  ASSERT_EQ(ex.OutDirName(), dir);
  ex.DoClip = true;
  ASSERT_TRUE(ex.Execute()) << ex.Log().join(u'\n').toStdString();
  ASSERT_FALSE(ex.Log().isEmpty());
  EXPECT_EQ(ex.Log().last(), QStringLiteral("Export klar"));
  QStringList files = QDir(dir).entryList(QDir::Files);
  files.sort();
  QStringList expected;
  // Six kinds with five files each make 30, and the kml and the season document bring the package
  // to 32.
  for (const char *kind : {"atgard", "bete", "invpkt", "karn", "lagutn", "nyckel"})
    for (const char *ext : {"cpg", "dbf", "prj", "shp", "shx"}) expected << QStringLiteral("Exempelby %1.%2").arg(kind, ext);
  expected << QStringLiteral("Exempelby.kml") << TzkDemoData::ExtId() + QStringLiteral(".rtf");
  expected.sort();
  EXPECT_EQ(j(files), j(expected));
  // The inside export never carries images, whatever the stored choice says; the choice stays.
  EXPECT_FALSE(QDir(dir + QStringLiteral("/Bilder")).exists());
  EXPECT_TRUE(ex.InvPktAddImg);
  const QString zip = dir + QStringLiteral(".zip");
  ASSERT_TRUE(QFileInfo(zip).isFile());
  // Without unzip the list is empty and the comparison is left out; the zip's existence has been
  // checked above all the same.
  const QStringList entries = zipEntries(zip);
  if (!entries.isEmpty()) {
    EXPECT_EQ(j(entries), j(expected));
  }

  const QString ogrinfo = QStandardPaths::findExecutable(QStringLiteral("ogrinfo"));
  // Stands after the checks of names and zip, so those have been made even where ogrinfo is not
  // installed and the test is reported as skipped.
  if (ogrinfo.isEmpty()) GTEST_SKIP() << "ogrinfo is not installed";
  for (const char *token : {"bete", "karn", "nyckel", "atgard", "lagutn"}) {
    const QString t = QString::fromLatin1(token);
    EXPECT_EQ(j(ogrFields(ogrinfo, dir + QStringLiteral("/Exempelby ") + t + QStringLiteral(".shp"))), j(landSchema(t, true))) << token;
  }
  // Neither the server numbers nor the photo fields belong in the inside package, hence false for
  // both.
  EXPECT_EQ(j(ogrFields(ogrinfo, dir + QStringLiteral("/Exempelby invpkt.shp"))), j(pointSchema(false, false)));
}

TEST_F(RBPExportTest, ExternalPackageLeavesOutDescriptionsAuditAndPoints) {
  TzkRBPExport &ex = engine(emExternal);
  ASSERT_TRUE(ex.Execute()) << ex.Log().join(u'\n').toStdString();
  const QString dir = ex.OutDirName();
  // The file's absence is checked on disk, as the list of land tokens below would say nothing
  // about the points.
  EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/Exempelby invpkt.shp")));
  const QString ogrinfo = QStandardPaths::findExecutable(QStringLiteral("ogrinfo"));
  if (ogrinfo.isEmpty()) GTEST_SKIP() << "ogrinfo is not installed";
  for (const char *token : {"bete", "karn", "nyckel", "atgard", "lagutn"}) {
    const QString t = QString::fromLatin1(token);
    EXPECT_EQ(j(ogrFields(ogrinfo, dir + QStringLiteral("/Exempelby ") + t + QStringLiteral(".shp"))), j(landSchema(t, false))) << token;
  }
}

TEST_F(RBPExportTest, LandFilesCarryAreaCodesNamesAndSeasons) {
  TzkRBPExport &ex = engine(emInternal);
  ASSERT_TRUE(ex.Execute()) << ex.Log().join(u'\n').toStdString();
  auto bete = openShapes(ex.OutDirName() + QStringLiteral("/Exempelby bete.shp"));
  int n = 0;
  for (TGIS_Shape *shp : bete->Loop()) {
    ++n;
    EXPECT_EQ(shp->GetFieldAsString(QStringLiteral("SamebyId")), TzkDemoData::ExtId());
    EXPECT_EQ(shp->GetFieldAsString(QStringLiteral("SameBy")), QStringLiteral("Exempelby"));
    // Square metres to hectares with one decimal: 123456 gives 123.456, rounded to 123 and divided
    // to 12.3. The tolerance is half a step of the last decimal and a little more, for an area
    // that falls on the edge between two values.
    EXPECT_NEAR(shp->GetFieldAsFloat(QStringLiteral("AreaHa")), std::round(shp->Area() / 1000.0) / 10.0, 0.051);
    EXPECT_NE(TzkRBPDefsPlan::Arstider().Find(shp->GetFieldAsString(QStringLiteral("Arstid"))), nullptr);
    EXPECT_EQ(shp->GetFieldAsString(QStringLiteral("AndradAv")), QString());
    // 32 hexadecimal digits, four hyphens and two braces.
    EXPECT_EQ(shp->GetFieldAsString(QStringLiteral("GUID")).size(), 38);
  }
  // Without rows the loop would check nothing and the test would pass on an empty file.
  EXPECT_GT(n, 0);
}

TEST_F(RBPExportTest, SecondRunPacksOnlyItsOwnFiles) {
  TzkRBPExport &ex = engine(emInternal);
  ASSERT_TRUE(ex.Execute());
  // Kept as a number, because the same engine runs again below and its list is then that of the
  // second run.
  const int first = int(ex.ZipList().size());
  // The next run, a second later, into a new folder.
  TzkRBPExport::Clock() = [] { return QDateTime(QDate(2021, 3, 5), QTime(8, 7, 10)); };
  // The name was set when the engine was made and does not follow the clock, so it has to be asked
  // for again.
  ex.SetOutDirName(ex.DefaultOutDirName());
  ASSERT_TRUE(ex.OutDirName().endsWith(QStringLiteral("080710")));
  ASSERT_TRUE(ex.Execute());
  // The second run must start its list afresh; if it added to the first one the count would be
  // doubled.
  EXPECT_EQ(int(ex.ZipList().size()), first);
  for (const QString &p : ex.ZipList()) EXPECT_TRUE(p.startsWith(ex.OutDirName() + u'/')) << p.toStdString();
  const QStringList entries = zipEntries(ex.OutDirName() + QStringLiteral(".zip"));
  if (!entries.isEmpty()) {
    EXPECT_EQ(entries.size(), QDir(ex.OutDirName()).entryList(QDir::Files).size());
  }
}

TEST_F(RBPExportTest, KmlAloneAndItsName) {
  TzkRBPExport &ex = engine(emKML);
  // In this mode OutDirName holds the path of the file itself and not of a folder.
  EXPECT_EQ(ex.OutDirName(), exportDir_ + QStringLiteral("/Exempelby.") + kStamp + QStringLiteral(".kml"));
  ASSERT_TRUE(ex.Execute()) << ex.Log().join(u'\n').toStdString();
  EXPECT_TRUE(ex.Log().contains(QStringLiteral("Export ok: Exempelby")));
  EXPECT_TRUE(QFileInfo(ex.OutDirName()).isFile());
}

// A step that fails (here the package's folder cannot be made) ends the run false, without
// "Export klar".
TEST_F(RBPExportTest, AFailedStepIsNoSuccess) {
  TzkRBPExport &ex = engine(emInternal);
  // A plain file in the middle of the path makes the folder impossible to create for any user,
  // which a write-protected folder would not do for an administrator.
  QFile blocker(exportDir_ + QStringLiteral("/fil"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  ex.SetOutDirName(exportDir_ + QStringLiteral("/fil/Exempelby"));
  EXPECT_FALSE(ex.Execute());
  EXPECT_FALSE(ex.Log().contains(QStringLiteral("Export klar"))) << ex.Log().join(u'\n').toStdString();
}

// The points of the grazing inspection, rewritten with IDs that the server gave or did not give,
// and one point with seven photographs.
TEST_F(RBPExportTest, GrazingInspectionPointsFilterIdsAndTakeFiveImages) {
  // Of these IDs, 17 is the one that counts as given by the server; 0 and abc do not pass the
  // filter.
  writePointsInATract({{"P0", "1", ""}, {"P1", "1", "0"}, {"P2", "1", "abc"}, {"P3", "1", "17"}});
  // The photos are named after point, plot and number, so P31_1.jpg belongs to P3 on plot 1. Seven
  // are written to go beyond the five fields.
  for (int m = 1; m <= 7; ++m) writePhoto(QStringLiteral("P31_%1.jpg").arg(m));

  struct Case {
    bool serverOnly;
    QStringList names;
  };
  for (const Case &c : {Case{true, {QStringLiteral("P3")}},
                        Case{false, {QStringLiteral("P0"), QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3")}}}) {
    SCOPED_TRACE(c.serverOnly);
    // A new engine for each round, as the one before is let go of at the end of the loop.
    TzkRBPExport &ex = engine(emBetesSyn);
    EXPECT_EQ(ex.OutDirName(), exportDir_ + QStringLiteral("/Betessyn901 Exempelby.") + kStamp + QStringLiteral(".zip"));
    ex.BetesSynAddServerPointsOnly = c.serverOnly;
    // Keeps the finished zip from being sent on to the folder for burning, which has a test of its
    // own.
    ex.BurnResult = false;
    ASSERT_TRUE(ex.Execute()) << ex.Log().join(u'\n').toStdString();
    ASSERT_TRUE(QFileInfo(ex.OutDirName()).isFile());
    // The package holds the point file with its images under "Bilder".
    const QString unz = data_.file(QStringLiteral("unz%1").arg(int(c.serverOnly)));
    ASSERT_TRUE(zkDefs->UnZip(ex.OutDirName(), unz));
    // completeBaseName takes away just the last ending, .zip. The stamp holds a dot too, and
    // baseName would have cut the name at the first one, before the stamp.
    const QString shp = unz + u'/' + QFileInfo(ex.OutDirName()).completeBaseName() + QStringLiteral(".shp");
    ASSERT_TRUE(QFileInfo(shp).isFile()) << shp.toStdString();
    // Five of the seven photos: those without a field to name them are not packed either.
    EXPECT_EQ(QDir(unz + QStringLiteral("/Bilder")).entryList(QDir::Files).size(), 5);
    auto lay = openShapes(shp);
    QStringList names;
    for (TGIS_Shape *s : lay->Loop()) {
      names << s->GetFieldAsString(QStringLiteral("Namn"));
      EXPECT_EQ(s->GetFieldAsInteger(QStringLiteral("HOH")), 312);
      EXPECT_EQ(s->GetFieldAsInteger(QStringLiteral("Sameby_Id")), TzkDemoData::IntId());
      // Tall 0, Gran 40, Lov 10, Cont 0.
      EXPECT_EQ(s->GetFieldAsString(QStringLiteral("Tsl1")), QString());
      // Each kind of tree has its fixed field, so Gran stays in the second and Löv in the third
      // although the first is not used.
      EXPECT_EQ(s->GetFieldAsString(QStringLiteral("Tsl2")), QStringLiteral("Gran"));
      EXPECT_EQ(s->GetFieldAsString(QStringLiteral("Tsl3")), QStringLiteral("Löv"));
      EXPECT_EQ(s->GetFieldAsString(QStringLiteral("Tsl4")), QString());
      if (s->GetFieldAsString(QStringLiteral("Namn")) == u"P3") {
        // The 901 of the package's name followed by the point's own ID, 17.
        EXPECT_EQ(s->GetFieldAsString(QStringLiteral("BetesSynID")), QStringLiteral("90117"));
        for (int b = 1; b <= 5; ++b)
          EXPECT_EQ(s->GetFieldAsString(QStringLiteral("Bild%1").arg(b)), QStringLiteral("Bilder\\P31_%1.jpg").arg(b));
      } else {
        EXPECT_EQ(s->GetFieldAsString(QStringLiteral("Bild1")), QString());
      }
    }
    EXPECT_EQ(j(names), j(c.names));
    // The layer read from the package is closed first, then the plan's layers and the engine,
    // before the next round opens the plan again.
    lay.reset();
    ex_->SameByar()->ByGet(0)->ResetLayers();
    ex_.reset();
  }
}

}  // namespace

namespace {

// Burning without a chosen drive still stages the package, and asks nothing; the lichen zip is
// never staged.
TEST_F(RBPExportTest, BurningStagesThePackageInTheStagingFolder) {
  const QString area = data_.file(QStringLiteral("Brännmapp"));
  {
    // In a block of its own, so the key is closed again before the engine runs and reads the
    // value.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(zkDefs->KeyAppSettings(), true));
    reg.WriteString(QStringLiteral("CDBurnArea"), area);
  }
  ScopedScriptedQuestions questions;  // no message expected
  TzkRBPExport &ex = engine(emBetesSyn);
  ex.BurnResult = true;
  ASSERT_TRUE(ex.Execute()) << ex.Log().join(u'\n').toStdString();
  EXPECT_TRUE(ex.Log().contains(QStringLiteral("Skickar resultatet till CD/DVD för bränning")));
  // The package is staged under its own file name, directly in the chosen folder.
  EXPECT_TRUE(QFileInfo(area + u'/' + QFileInfo(ex.OutDirName()).fileName()).isFile());
  // The next call of engine() throws this engine away, so its plan layers are let go of first.
  ex_->SameByar()->ByGet(0)->ResetLayers();
  TzkRBPExport &lav = engine(emLavInv);
  ASSERT_TRUE(lav.Execute()) << lav.Log().join(u'\n').toStdString();
  EXPECT_TRUE(QFileInfo(lav.OutDirName()).isFile());
  EXPECT_FALSE(QFileInfo(area + u'/' + QFileInfo(lav.OutDirName()).fileName()).exists());
  // Takes the setting away again, as it names a folder that disappears with this test.
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(zkDefs->KeyAppSettings(), true));
  reg.DeleteValue(QStringLiteral("CDBurnArea"));
}

}  // namespace

namespace {

// Two samebyar go into one folder "Samebyar.<stamp>" whose files hold the polygons of both.
TEST_F(RBPExportTest, TwoSamebyarShareOnePackage) {
  TzkRBPExport &ex = engine(emExternal);
  // The number of tracts one sameby has over all seasons, counted before the second is added. The
  // lambda lets the result be const although the Build is checked on the way.
  const int single = [&] {
    EXPECT_TRUE(ex.SameByar()->ByGet(0)->Build(kArstiderAlla));
    return ex.SameByar()->ByGet(0)->ShapesBete()->Count();
  }();
  TzkSameBy other(QStringLiteral("Annanby"), QStringLiteral("X2"), 902);
  auto set = std::make_unique<TzkRBPExportSameBy>();
  // The second set reads the same plan as the first, so it brings the same tracts under another
  // name and the file must hold exactly twice as many.
  ASSERT_TRUE(set->Search4Layers(TzkDemoData::PlanRoot(data_.path())));
  set->SetBy(&other);
  ex.SameByar()->Add(std::move(set));
  // Asked for anew, since the name made in engine() was for a single sameby; with two it begins
  // with Samebyar.
  ex.SetOutDirName(ex.DefaultOutDirName());
  EXPECT_EQ(ex.OutDirName(), exportDir_ + QStringLiteral("/Samebyar.") + kStamp);
  ASSERT_TRUE(ex.Execute()) << ex.Log().join(u'\n').toStdString();
  auto bete = openShapes(ex.OutDirName() + QStringLiteral("/Samebyar bete.shp"));
  QStringList byar;
  int n = 0;
  for (TGIS_Shape *shp : bete->Loop()) {
    ++n;
    // Collects the names in the order they first appear, so the comparison below also shows that
    // the rows follow the order in which the sets were added.
    if (!byar.contains(shp->GetFieldAsString(QStringLiteral("SameBy")))) byar << shp->GetFieldAsString(QStringLiteral("SameBy"));
  }
  EXPECT_EQ(n, 2 * single);
  EXPECT_EQ(j(byar), j({QStringLiteral("Exempelby"), QStringLiteral("Annanby")}));
  EXPECT_TRUE(QFileInfo(ex.OutDirName() + QStringLiteral("/Samebyar.kml")).isFile());
  EXPECT_TRUE(QFileInfo(ex.OutDirName() + QStringLiteral(".zip")).isFile());
}

}  // namespace

namespace {

// One row of a shapefile as OGR reads it, without the kit: every field as text, the area.
struct OgrRow {
  std::map<QString, QString> Fields;  // only the fields the file has
  double Area = 0;
};

std::vector<OgrRow> ogrRows(const QString &path) {
  GDALAllRegister();
  std::vector<OgrRow> rows;
  std::unique_ptr<GDALDataset> ds(
      GDALDataset::Open(QFile::encodeName(path).constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
  // An EXPECT, since the function returns a value. It marks the test as failed when the file
  // cannot be opened, so an empty result without a failure means a file that opened and has no
  // rows.
  EXPECT_TRUE(ds) << path.toStdString();
  if (!ds) return rows;
  OGRLayer *lay = ds->GetLayer(0);
  for (auto &f : *lay) {
    OgrRow r;
    for (int i = 0; i < f->GetFieldCount(); ++i)
      r.Fields[QString::fromUtf8(f->GetFieldDefnRef(i)->GetNameRef())] = QString::fromUtf8(f->GetFieldAsString(i));
    // A row without geometry keeps the area 0.
    if (OGRGeometry *g = f->GetGeometryRef()) r.Area = OGR_G_Area(OGRGeometry::ToHandle(g));
    rows.push_back(std::move(r));
  }
  return rows;
}

// Changes every row of a plan file through OGR.
void ogrRewrite(const QString &path, const std::function<void(OGRFeature &)> &change) {
  GDALAllRegister();
  // The dataset is closed when the function returns, which writes out what is still held in
  // memory; the file can be read by ogrRows after that.
  std::unique_ptr<GDALDataset> ds(GDALDataset::Open(QFile::encodeName(path).constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
  ASSERT_TRUE(ds) << path.toStdString();
  OGRLayer *lay = ds->GetLayer(0);
  for (auto &f : *lay) {
    change(*f);
    // The loop hands out a copy of the row. Without SetFeature the change would stay in that copy
    // and the file would be as before.
    ASSERT_EQ(lay->SetFeature(f.get()), OGRERR_NONE);
  }
}

const char *const kOrsakFields[] = {"Orsak1", "Orsak2", "Orsak3", "Orsak4"};
const char *const kBetesTypFields[] = {"BetesTyp1", "BetesTyp2", "BetesTyp3", "BetesTyp4"};

// What a source value of a core or key area must become in the files others read.
struct CodeCase {
  // Written into the source field as it stands: codes with blanks between them, and double quotes
  // around a name that holds a blank itself.
  QString TypOrsak;
  QStringList Orsak;  // Orsak1..Orsak4
  QString BetesTyp;
  QStringList BetesTypNamn;  // BetesTyp1..BetesTyp4
  QString BeskrivnTail;      // appended to the description in the internal package
};

const QString kNamn111 = QStringLiteral("Tallhedskog - Lavtyp (>50%)");
// The name is 33 characters long, so a BetesTyp field, which holds 32, loses the closing
// parenthesis, while the joined text in the description keeps it whole.
const QString kNamn112 = QStringLiteral("Tallhedskog - Lavrik typ (25-50%)");
const QString kNamn113 = QStringLiteral("Tallskog - Lavtyp (>50%)");
const QString kNamn114 = QStringLiteral("Tallskog - Lavrik typ (25-50%)");

// The rows below pick their case by its position. Five grazing codes do not fit in four fields, so
// that case expects all five names in the description, after a carriage return and with three
// blanks between them.
const std::vector<CodeCase> &codeCases() {
  static const std::vector<CodeCase> cases = {
      {"SAML", {"SAML", "", "", ""}, "111", {kNamn111, "", "", ""}, ""},
      {"SAML KALV", {"SAML", "KALV", "", ""}, "112 602",
       {kNamn112, "Lavhed (lavdominerat/lavrik skarp/torr hed) med ren- & snölavar", "", ""}, ""},
      // Six codes: the first four as written, the rest dropped; a quoted name is one token.
      {"RASTBETE  kalv \"Svår passage\" HKALV TRIVSELLAND BRUNSTLAND", {"RASTBETE", "kalv", "Svår passage", "HKALV"},
       "111 112 113 114 115", {kNamn111, kNamn112, kNamn113, kNamn114},
       QChar(13) + QStringList{kNamn111, kNamn112, kNamn113, kNamn114, "Lavristyp"}.join("   ")},
      {"", {"", "", "", ""}, "", {"", "", "", ""}, ""},
      // A code the table does not know still travels as written.
      {"XYZ saml", {"XYZ", "saml", "", ""}, "999", {"999", "", "", ""}, ""},
      {"BRA_BETE SVARPASS ANLAGG KALV", {"BRA_BETE", "SVARPASS", "ANLAGG", "KALV"}, "601",
       {"Skarp/torr rished (lite lav)", "", "", ""}, ""},
  };
  return cases;
}

// Both packages written from a plan whose cores and keys hold the cases above in turn: every
// row of the core and key files, read back by OGR, carries what its source row holds.
TEST_F(RBPExportTest, CoreAndKeyRowsCarryTheirSourceValuesInBothPackages) {
  const QString root = TzkDemoData::PlanRoot(data_.path());
  // The source rows by GUID, as OGR reads them, and the case each was given.
  std::map<QString, std::pair<OgrRow, size_t>> sources;
  for (TBeteslandsTyp typ : {bltKarn, bltNyckel}) {
    // Starts from 0 for cores and again for keys, but runs on from season to season, so a season
    // with few rows does not meet the first cases alone.
    size_t turn = 0;
    for (int a = 0; a < TzkRBPDefsPlan::Arstider().Count(); ++a) {
      const QString path = TzkRBPDefsPlan::BetesLandPath(root, typ, TzkRBPDefsPlan::Arstider().ItemsGet(a)->Arstid());
      std::map<QString, size_t> caseOf;
      ogrRewrite(path, [&](OGRFeature &f) {
        // With six cases the rows 0, 6 and 12 get the first one, the rows 1, 7 and 13 the second.
        const size_t i = turn++ % codeCases().size();
        f.SetField("Typ_Orsak", codeCases()[i].TypOrsak.toUtf8().constData());
        f.SetField("BetesTyp", codeCases()[i].BetesTyp.toUtf8().constData());
        // The GUID is what ties a row in the package to its source, since the order of the rows
        // may differ there.
        caseOf[QString::fromUtf8(f.GetFieldAsString("GUID"))] = i;
      });
      // Reads the file again after the change, so the expected values are those the file really
      // holds.
      for (OgrRow &r : ogrRows(path)) {
        // Taken as a copy before the row is moved into the map; after the move its fields can no
        // longer be read.
        const QString guid = r.Fields["GUID"];
        ASSERT_EQ(caseOf.count(guid), 1u) << guid.toStdString();
        sources[guid] = {std::move(r), caseOf[guid]};
      }
    }
    // A plan with fewer rows than cases would leave some of them untried without any sign of it.
    ASSERT_GE(turn, codeCases().size()) << "every case in each kind";
  }

  for (TRBPExportMode mode : {emExternal, emInternal}) {
    const bool internal = mode == emInternal;
    SCOPED_TRACE(internal ? "internal" : "external");
    TzkRBPExport &ex = engine(mode);
    // Both paths end in Exempelby, which names the files, while inre and yttre keep the two
    // packages apart.
    ex.SetOutDirName(exportDir_ + (internal ? QStringLiteral("/inre") : QStringLiteral("/yttre")) + QStringLiteral("/Exempelby"));
    ex.DoClip = internal;  // the clipped collections too
    ASSERT_TRUE(ex.Execute()) << ex.Log().join(u'\n').toStdString();
    size_t seen = 0;
    for (const char *token : {"karn", "nyckel"}) {
      SCOPED_TRACE(token);
      // Compared as a std::string, because == on two char pointers compares addresses and not
      // text.
      const QString typNamn = QString::fromUtf8(token == std::string("karn") ? "Kärn" : "Nyckel");
      for (const OgrRow &row : ogrRows(ex.OutDirName() + QStringLiteral("/Exempelby ") + token + QStringLiteral(".shp"))) {
        const auto field = [&](const char *name) {
          const auto it = row.Fields.find(QString::fromLatin1(name));
          // A field the file lacks reads as a text of its own, so the external package can be
          // required to lack the description and the registration fields.
          return it == row.Fields.end() ? QStringLiteral("<missing>") : it->second;
        };
        const auto src = sources.find(field("GUID"));
        ASSERT_NE(src, sources.end()) << field("GUID").toStdString();
        ++seen;
        const std::map<QString, QString> &in = src->second.first.Fields;
        const CodeCase &c = codeCases()[src->second.second];
        SCOPED_TRACE(c.TypOrsak.toStdString());
        // What both packages have in common. The season comes from the source's ArstidsL; name,
        // change date and parent are carried over unchanged.
        std::vector<std::pair<const char *, QString>> want = {
            {"SameBy", "Exempelby"},
            {"SamebyId", TzkDemoData::ExtId()},
            {"Arstid", in.at("ArstidsL")},
            {"Namn", in.at("Namn")},
            {"BetLandTyp", typNamn},
            {"AndradAv", ""},
            {"AndradDen", in.at("AndradDen")},
            {"Parent", in.at("Parent")},
        };
        for (int i = 0; i < 4; ++i) {
          // The reason codes are expected as they were written, small letters included: kalv and
          // saml stay as they are.
          want.push_back({kOrsakFields[i], c.Orsak[i]});
          // The files' fixed width of 32 cuts the longer names.
          want.push_back({kBetesTypFields[i], c.BetesTypNamn[i].left(32)});
        }
        if (internal) {
          want.push_back({"Beskrivn", in.at("Beskr_Fri") + c.BeskrivnTail});
          want.push_back({"RegAv", in.at("Digg_Av")});
          want.push_back({"RegDatum", in.at("Datum")});
        } else {
          for (const char *name : {"Beskrivn", "RegAv", "RegDatum"}) want.push_back({name, "<missing>"});
        }
        for (const auto &[name, value] : want) EXPECT_EQ(field(name).toStdString(), value.toStdString()) << name;
        // The source area in square metres divided by 10000 gives hectares; the tolerance allows
        // for the rounding to one decimal.
        EXPECT_NEAR(field("AreaHa").toDouble(), src->second.first.Area / 10000.0, 0.051);
        // Holds for the clipped inside package as well, so the clipping may take no more than a
        // square metre from an area.
        EXPECT_NEAR(row.Area, src->second.first.Area, 1.0);
      }
    }
    // Together with the lookup by GUID, which fails for an unknown row, the count shows that no
    // source row was lost on the way.
    EXPECT_EQ(seen, sources.size()) << "every core and key written once";
    ex_->SameByar()->ByGet(0)->ResetLayers();
    ex_.reset();
  }
}

}  // namespace

namespace {

// A land type without any polygon still gives a shapefile that OGR opens, with no rows.
TEST_F(RBPExportTest, LandFilesWithoutPolygonsAreValidEmptyShapefiles) {
  // engine() is not used, since it would load the plan's layers; this set is given a sameby and
  // nothing else.
  ex_ = std::make_unique<TzkRBPExport>();
  auto set = std::make_unique<TzkRBPExportSameBy>();
  set->SetBy(&by_);
  ex_->SameByar()->Add(std::move(set));
  ex_->SetMode(emExternal);
  const QString dir = exportDir_ + QStringLiteral("/Tom");
  ex_->SetOutDirName(dir);
  // Calls Save directly, so the writing is tried without the steps that Execute takes around it.
  ASSERT_TRUE(ex_->Save(dir)) << ex_->Log().join(u'\n').toStdString();
  for (const char *token : {"bete", "karn", "nyckel", "atgard", "lagutn"}) {
    SCOPED_TRACE(token);
    // The last part of the folder's path, Tom, is also the beginning of the file names.
    const QString path = dir + QStringLiteral("/Tom ") + QString::fromLatin1(token) + QStringLiteral(".shp");
    ASSERT_TRUE(QFileInfo(path).isFile());
    EXPECT_TRUE(ogrRows(path).empty());
  }
}

// A polygon without season or land type is still written, with the texts that say so, and its
// area in hectares with one decimal.
TEST_F(RBPExportTest, APolygonWithoutSeasonOrTypeIsWrittenWithItsArea) {
  TzkRBPExport &ex = engine(emExternal);
  TGIS_LayerVector src, dst;
  src.Build(QString(), GisNoWorld(), TGIS_ShapeType::Polygon);
  src.SetCSByEPSG(3006);
  src.AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 80, 0);
  dst.Build(QString(), GisNoWorld(), TGIS_ShapeType::Polygon);
  // Just the fields that are checked below and the two names, not a full package schema.
  for (const char *f : {"SameBy", "SamebyId", "Arstid", "Namn", "BetLandTyp"})
    dst.AddField(QString::fromLatin1(f), TGIS_FieldType::String, 80, 0);
  dst.AddField(QStringLiteral("AreaHa"), TGIS_FieldType::Number, 12, 1);
  TGIS_Shape *shp = src.CreateShape(TGIS_ShapeType::Polygon);
  shp->AddPart();
  // A rectangle of 1234.56 by 100 metres is 123456 square metres, 12.3456 hectares, which is
  // written as 12.3.
  for (const TGIS_Point &p : rect(600000, 7000000, 600000 + 1234.56, 7000100)) shp->AddPoint(p);
  shp->SetField(QStringLiteral("Namn"), QStringLiteral("Utan årstid"));
  TzkRBPExportShapes shapes;
  // The two null pointers stand where the season and the land type would be; the writing has to
  // put its texts for invalid values there and must not follow them.
  ASSERT_NE(shapes.Add(shp, nullptr, nullptr), nullptr);
  ASSERT_TRUE(ex.SaveAddShape(&dst, shapes.ShapeGet(0), &by_));
  TGIS_Shape *row = nullptr;
  // One row is expected; the loop leaves the last one found, and null when none was written.
  for (TGIS_Shape *s : dst.Loop()) row = s;
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->GetFieldAsString(QStringLiteral("Arstid")), QStringLiteral("Ogiltig årstid"));
  EXPECT_EQ(row->GetFieldAsString(QStringLiteral("BetLandTyp")), QStringLiteral("Ogiltig beteslandstyp"));
  EXPECT_EQ(row->GetFieldAsString(QStringLiteral("Namn")), QStringLiteral("Utan årstid"));
  EXPECT_DOUBLE_EQ(row->GetFieldAsFloat(QStringLiteral("AreaHa")), 12.3);
}

// Photos of a point with a long name: each Bild field names the copy the package holds, cut to fit
// the field, and two names that cut alike stay apart.
TEST_F(RBPExportTest, LongPhotoNamesAreCutToFitTheirFieldAndNameTheFilesThePackageHolds) {
  // 28 letters. Of the field's 32 bytes the folder and its backslash take 7 and an ending such as
  // _1.jpg takes 6, which leaves 19, so the name has to be cut.
  const QString namn = QString::fromUtf8("Björnbergets norra sluttning");
  // The two points share the name and differ in the plot, which follows the name in the file.
  // Cutting the end alone would make their photos alike.
  writePointsInATract({{namn, "1", "17"}, {namn, "2", "18"}});
  QStringList photos;
  for (const char *yta : {"1", "2"})
    for (int m = 1; m <= 2; ++m) photos << TzkDefs::Name2FileName(namn) + QString::fromLatin1(yta) + QStringLiteral("_%1.jpg").arg(m);
  for (const QString &p : photos) writePhoto(p);

  TzkRBPExport &ex = engine(emBetesSyn);
  ex.BurnResult = false;
  ASSERT_TRUE(ex.Execute()) << ex.Log().join(u'\n').toStdString();
  const QString unz = data_.file(QStringLiteral("unz"));
  ASSERT_TRUE(zkDefs->UnZip(ex.OutDirName(), unz));
  auto lay = openShapes(unz + u'/' + QFileInfo(ex.OutDirName()).completeBaseName() + QStringLiteral(".shp"));
  ASSERT_NE(lay, nullptr);
  QStringList fields, held;
  for (TGIS_Shape *s : lay->Loop())
    for (int b = 1; b <= 5; ++b) {
      const QString v = s->GetFieldAsString(QStringLiteral("Bild%1").arg(b));
      // Each point has two photos, so the fields after the second name nothing.
      if (v.isEmpty()) continue;
      fields << v;
      ASSERT_TRUE(v.startsWith(QStringLiteral("Bilder\\"))) << v.toStdString();
      // Measured in bytes and not in characters, as the width of a dBase field is; the ö takes two
      // in UTF-8.
      EXPECT_LE(v.toUtf8().size(), 32) << v.toStdString();
      // A cut within the name leaves no blank before the mark or the number.
      EXPECT_FALSE(v.contains(QStringLiteral(" _")) || v.contains(QStringLiteral(" ~"))) << v.toStdString();
      // The copy holds the photo of the point and number the field stands for.
      const QString yta = s->GetFieldAsString(QStringLiteral("Yta"));
      // Position 7 is the first after the folder name and its backslash.
      QFile copy(unz + QStringLiteral("/Bilder/") + v.mid(7));
      ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << v.toStdString();
      held << QString::fromUtf8(copy.readAll());
      // The content is the photo's original name. For plot 1 and the second field it has to end in
      // 1_2.jpg, however the copy itself is called.
      EXPECT_TRUE(held.last().endsWith(yta + QStringLiteral("_%1.jpg").arg(b))) << held.last().toStdString();
    }
  EXPECT_EQ(fields.size(), 4);
  // A set drops repeated names, so it keeps the size 4 only when no two fields point to the same
  // file.
  EXPECT_EQ(QSet<QString>(fields.begin(), fields.end()).size(), 4) << j(fields);
  held.sort();
  photos.sort();
  // Sorted and compared as whole lists, which shows that every photo was packed once and none was
  // exchanged for another.
  EXPECT_EQ(j(held), j(photos));
  EXPECT_EQ(QDir(unz + QStringLiteral("/Bilder")).entryList(QDir::Files).size(), 4);
  lay.reset();
}

}  // namespace
