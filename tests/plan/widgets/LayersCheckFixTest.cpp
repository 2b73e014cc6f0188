// The repairs of the plan files: the guard against layers in the map, geometry, duplicate rows
// (geometry compared too), GUIDs shared across files, photo names garbled by an unpacker, server
// ids for objects never replicated, and the compiled plans of other samebyar, whose repair mends
// their grazing lands and, with each, the home plan's photos and duplicate rows. Each logs to
// "LayerCheck.log".
#include "kit/GisLayerVector.h"
#include "core/zkSplash.h"
#include "kit/GisTopology.h"
#include "kit/widgets/GisViewer.h"
#include "plan/zkLayersCheck.h"
#include "PlanTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using mirvalo::test::openShapes;
using mirvalo::test::PlanDefs;
using mirvalo::test::Rec;
using mirvalo::test::rect;
using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::TempDir;
using mirvalo::test::writeShapes;

namespace {

constexpr double X0 = 500000, Y0 = 7000000;

std::vector<TGIS_Point> box(double x0, double y0, double x1, double y1) { return rect(X0 + x0, Y0 + y0, X0 + x1, Y0 + y1); }

QString guid(int n) { return QStringLiteral("{00000000-0000-0000-0000-%1}").arg(n, 12, 10, QLatin1Char('0')); }

Rec land(const std::vector<TGIS_Point> &ring, const QString &namn, int id, const QString &sGuid) {
  return {ring,
          {{QStringLiteral("Namn"), namn}, {QStringLiteral("ID"), id}, {QStringLiteral("GUID"), sGuid},
           {QStringLiteral("Typ_Orsak"), QStringLiteral("11")}}};
}

// Every file of a plan folder, empty, as the program's check creates them.
void planCreate(TzkLayersCheck &check, const QString &root) {
  for (const auto &typ : TzkRBPDefsPlan::BetesLandsTyper().Items())
    for (const auto &at : TzkRBPDefsPlan::Arstider().Items())
      check.CheckOne(TzkRBPDefsPlan::BetesLandPath(root, *typ, *at), TGIS_ShapeType::Polygon, FldsBetesLand);
  check.CheckOne(TzkRBPDefsPlan::InvPktPath(root), TGIS_ShapeType::Point, FldsInvPunkt);
}

QStringList names(const QString &file) {
  QStringList out;
  auto lay = openShapes(file);
  for (TGIS_Shape *s : lay->Loop()) out << s->GetFieldAsString(QStringLiteral("Namn"));
  return out;
}

// The closing line of a folder repair that names every grazing-land file it checked.
QString checkedLine(const QString &root, int shapes) {
  QStringList files;
  for (const auto &typ : TzkRBPDefsPlan::BetesLandsTyper().Items())
    for (const auto &at : TzkRBPDefsPlan::Arstider().Items())
      files << QFileInfo(TzkRBPDefsPlan::BetesLandPath(root, *typ, *at)).fileName();
  return QStringLiteral("Kontrollerade %1 filer med %2 betesland i %3: %4")
      .arg(files.size())
      .arg(shapes)
      .arg(QDir::toNativeSeparators(root), files.join(QStringLiteral(", ")));
}

QString readLog(const TempDir &exportDir) {
  QFile f(exportDir.file(QStringLiteral("LayerCheck.log")));
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

struct Plan : ::testing::Test {
  TempDir data, exportDir;
  std::unique_ptr<PlanDefs> defs;
  std::unique_ptr<TzkLayersCheck> check;
  void SetUp() override {
    defs = std::make_unique<PlanDefs>(data.path());
    (*defs)->SetExportDir(exportDir.path());
    check = std::make_unique<TzkLayersCheck>();
    planCreate(*check, home());
  }
  QString home() const { return defs->Home(); }
  QString file(TBeteslandsTyp typ, TArsTid at, const QString &root = {}) const {
    return TzkRBPDefsPlan::BetesLandPath(root.isEmpty() ? home() : root, typ, at);
  }
  QString log() const { return check->Log().join(u'\n'); }
};

}  // namespace

TEST_F(Plan, TheRepairsRefuseWhileTheMapHoldsLayersAndAskNothing) {
  TGIS_ViewerWnd viewer;
  (*defs)->SetViewer(&viewer, &viewer);
  auto lay = std::make_unique<TGIS_LayerVector>();
  lay->SetName(QStringLiteral("any"));
  lay->Build({}, GisNoWorld(), TGIS_ShapeType::Point);
  viewer.Add(std::move(lay));
  const std::vector<std::pair<const char *, std::function<bool()>>> commands = {
      {"FixShapes", [&] { return check->FixShapes(zkSplashNone()); }},
      {"FixShapes4All", [&] { return check->FixShapes4All(zkSplashNone()); }},
      {"FixServerId", [&] { return check->FixServerId(zkSplashNone()); }},
  };
  for (const auto &[name, run] : commands) {
    SCOPED_TRACE(name);
    ScopedScriptedQuestions questions;   // any question fails the test
    EXPECT_FALSE(run());
    EXPECT_EQ(check->Log(),
              (QStringList{QStringLiteral("För att förhindra låsningar av filer får det inte finnas några teman i innehållsförteckning."),
                           QStringLiteral("Ta bort alla teman (enklast är kanske att avsluta och starta om Mirvalo).")}));
  }
  (*defs)->SetViewer(nullptr, nullptr);
}

TEST_F(Plan, NoToTheQuestionIsSuccessWithNothingDone) {
  const QString f = file(bltBete, atVinter);
  writeShapes(f, TGIS_ShapeType::Polygon, FldsBetesLand, 3006,
              {land(box(0, 0, 10, 10), QStringLiteral("A"), 1, guid(1)), land(box(0, 0, 10, 10), QStringLiteral("A"), 2, guid(2))});
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrNo, QStringLiteral("Ska alla betesland kontrolleras och vid behov repareras?"));
  EXPECT_TRUE(check->FixShapes(zkSplashNone()));
  EXPECT_EQ(names(f).size(), 2);
  EXPECT_FALSE(QFile::exists(exportDir.file(QStringLiteral("LayerCheck.log"))));
}

TEST_F(Plan, FixShapesRepairsGeometryDropsTrueDuplicatesAndMakesGUIDsUnique) {
  const QString bete = file(bltBete, atVinter), karn = file(bltKarn, atVinter);
  // Rows 1 and 2 differ only in ID and GUID; row 3 has their values in another place.
  const std::vector<TGIS_Point> bowTie = {{X0 + 200, Y0}, {X0 + 300, Y0 + 100}, {X0 + 300, Y0}, {X0 + 200, Y0 + 100}, {X0 + 200, Y0}};
  writeShapes(bete, TGIS_ShapeType::Polygon, FldsBetesLand, 3006,
              {land(box(0, 0, 100, 100), QStringLiteral("Myran"), 12, guid(1)),
               land(box(0, 0, 100, 100), QStringLiteral("Myran"), -999, guid(2)),
               land(box(100, 0, 200, 100), QStringLiteral("Myran"), -999, guid(3)),
               land(bowTie, QStringLiteral("Fjärilen"), 4, guid(4)),
               land(box(400, 0, 500, 100), QString(), 5, guid(5))});
  // A key area earlier in the plan's order holds the GUID of row 3.
  const QString nyckel = file(bltNyckel, atVinter);
  writeShapes(nyckel, TGIS_ShapeType::Polygon, FldsBetesLand, 3006,
              {land(box(10, 10, 20, 20), QStringLiteral("Nyckel"), 6, guid(3))});
  writeShapes(karn, TGIS_ShapeType::Polygon, FldsBetesLand, 3006, {land(box(0, 0, 50, 50), QStringLiteral("Kärn"), 7, QString())});
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrYes, QStringLiteral("Ska alla betesland kontrolleras och vid behov repareras?"));
    EXPECT_TRUE(check->FixShapes(zkSplashNone())) << log().toStdString();
  }
  EXPECT_EQ(names(bete), (QStringList{QStringLiteral("Myran"), QStringLiteral("Myran"), QStringLiteral("Fjärilen"), QString()}));
  auto lay = openShapes(bete);
  QStringList guids;
  for (TGIS_Shape *s : lay->Loop()) {
    guids << s->GetFieldAsString(QStringLiteral("GUID"));
    if (s->GetFieldAsString(QStringLiteral("Namn")) == u"Fjärilen") {
      QString why;
      EXPECT_TRUE(TGIS_Topology().IsValid(*s, &why)) << why.toStdString();
      EXPECT_NEAR(s->Area(), 5000, 1e-6);
    }
  }
  EXPECT_EQ(guids.value(0), guid(1));
  EXPECT_NE(guids.value(1), guid(3));   // the later holder of a GUID gets a new one
  EXPECT_EQ(guids.value(1).size(), 38);
  ASSERT_NE(openShapes(nyckel)->GetShape(1), nullptr);
  EXPECT_EQ(openShapes(nyckel)->GetShape(1)->GetFieldAsString(QStringLiteral("GUID")), guid(3));

  const QStringList expected = {
      QStringLiteral("  - bete_vinter.shp: Fjärilen (UId 4)"),
      bete + QStringLiteral(": 1 fixade"),
      QStringLiteral("1/7 betesland som saknar namn"),
      bete + QStringLiteral(": 1 nya GUID tilldelade"),
      checkedLine(home(), 7),
      QStringLiteral("Reparerat: 1 geometri reparerad, 1 dubblett-rad borttagen, 1 nytt GUID tilldelat."),
  };
  EXPECT_EQ(check->Log(), expected) << log().toStdString();
  EXPECT_EQ(readLog(exportDir), expected.join(u'\n') + u'\n');
}

TEST_F(Plan, FixShapesWithNothingToRepairSaysWhatItCheckedAndThatAllWasWell) {
  writeShapes(file(bltBete, atVinter), TGIS_ShapeType::Polygon, FldsBetesLand, 3006,
              {land(box(0, 0, 100, 100), QStringLiteral("Myran"), 1, guid(1)),
               land(box(200, 0, 300, 100), QStringLiteral("Tjärn"), 2, guid(2))});
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrYes, QStringLiteral("Ska alla betesland kontrolleras och vid behov repareras?"));
    EXPECT_TRUE(check->FixShapes(zkSplashNone())) << log().toStdString();
  }
  const QStringList expected = {checkedLine(home(), 2), QStringLiteral("Inget behövde repareras.")};
  EXPECT_EQ(check->Log(), expected) << log().toStdString();
  EXPECT_EQ(readLog(exportDir), expected.join(u'\n') + u'\n');
}

TEST_F(Plan, ALogFileThatCannotBeWrittenIsSaidInTheLogShown) {
  // A folder in the log file's place: no file can be written there, for root neither.
  ASSERT_TRUE(QDir(exportDir.path()).mkdir(QStringLiteral("LayerCheck.log")));
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrYes, QStringLiteral("Ska alla betesland kontrolleras och vid behov repareras?"));
    EXPECT_TRUE(check->FixShapes(zkSplashNone())) << log().toStdString();
  }
  ASSERT_FALSE(check->Log().isEmpty());
  EXPECT_TRUE(check->Log().last().startsWith(
      QStringLiteral("Loggen kunde inte sparas i %1").arg(QDir::toNativeSeparators(exportDir.file(QStringLiteral("LayerCheck.log"))))))
      << log().toStdString();
  EXPECT_EQ(check->Log().value(check->Log().size() - 2), QStringLiteral("Inget behövde repareras."));
}

TEST_F(Plan, DuplicatesNeedEqualValuesAndEqualGeometry) {
  struct Case {
    const char *what;
    std::vector<Rec> recs;
    std::vector<TGIS_Uid> dups;
  };
  const auto sq = box(0, 0, 10, 10);
  auto rec = [](const std::vector<TGIS_Point> &ring, const QString &namn, int id, const QString &g) { return land(ring, namn, id, g); };
  const std::vector<Case> cases = {
      {"alike but ID and GUID", {rec(sq, "A", 1, guid(1)), rec(sq, "A", 2, guid(2))}, {2}},
      {"three alike", {rec(sq, "A", 1, guid(1)), rec(sq, "A", 2, guid(2)), rec(sq, "A", 3, guid(3))}, {2, 3}},
      {"alike but geometry", {rec(sq, "A", 1, guid(1)), rec(box(0, 0, 10, 11), "A", 2, guid(2))}, {}},
      {"same ring from another start", {rec(sq, "A", 1, guid(1)), rec({sq[1], sq[2], sq[3], sq[0], sq[1]}, "A", 2, guid(2))}, {}},
      {"another name", {rec(sq, "A", 1, guid(1)), rec(sq, "B", 2, guid(2))}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const QString f = file(bltBete, atHost);
    writeShapes(f, TGIS_ShapeType::Polygon, FldsBetesLand, 3006, c.recs);
    EXPECT_EQ(TzkLayersCheck::Duplicates(*openShapes(f)), c.dups);
  }
}

TEST(LayersCheckFix, GarbledPhotoNamesAreMended) {
  const std::vector<std::pair<QString, QString>> cases = {
      {QStringLiteral("Ba\u2560\u00EAck1_1.jpg"), QStringLiteral("Bäck1_1.jpg")},
      {QStringLiteral("So\u2560\u00EAdra2_3.jpg"), QStringLiteral("Södra2_3.jpg")},
      {QStringLiteral("Ga\u2560\u00E8rd_1.jpg"), QStringLiteral("Gård_1.jpg")},
      {QStringLiteral("Cafa\u2560\u00FC_1.jpg"), QStringLiteral("Cafa_1.jpg")},
      {QStringLiteral("Bäck_1.jpg"), QStringLiteral("Bäck_1.jpg")},
  };
  for (const auto &[in, out] : cases) EXPECT_EQ(TzkLayersCheck::ImgNameFixed(in), out) << in.toStdString();
}

TEST_F(Plan, FixImgNamesRenamesThePhotoWithItsSidecarAndLeavesOthers) {
  const QString img = TzkRBPDefsPlan::InvPktDirOfRoot(home());
  QDir().mkpath(img);
  const QString garbled = QStringLiteral("Ba\u2560\u00EAck1_1");
  for (const QString &name : {garbled + QStringLiteral(".jpg"), garbled + QStringLiteral(".zkimd"), QStringLiteral("Myr_1.jpg")}) {
    QFile f(img + u'/' + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(name.toUtf8());
  }
  EXPECT_TRUE(check->FixImgNames());
  QStringList now = QDir(img).entryList(QDir::Files, QDir::Name);
  EXPECT_EQ(now, (QStringList{QStringLiteral("Bäck1_1.jpg"), QStringLiteral("Bäck1_1.zkimd"), QStringLiteral("Myr_1.jpg")}));
  QDir(img).removeRecursively();
  EXPECT_TRUE(check->FixImgNames());
}

TEST_F(Plan, FixServerIdOnAClientGivesObjectsWithoutAnIdTheClientsMark) {
  const QString bete = file(bltBete, atVinter);
  writeShapes(bete, TGIS_ShapeType::Polygon, FldsBetesLand, 3006,
              {land(box(0, 0, 10, 10), QStringLiteral("Noll"), 0, guid(1)), land(box(20, 0, 30, 10), QStringLiteral("Tolv"), 12, guid(2)),
               {box(40, 0, 50, 10), {{QStringLiteral("Namn"), QStringLiteral("Tom")}}}});
  writeShapes(TzkRBPDefsPlan::InvPktPath(home()), TGIS_ShapeType::Point, FldsInvPunkt, 3006,
              {{{{X0, Y0}}, {{QStringLiteral("Namn"), QStringLiteral("P")}, {QStringLiteral("ID"), 3}}}});
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrYes, QStringLiteral("Ska alla ej replikerade ytor tilldelas ett serverid?\n\n*** OBS!!!\n"));
    EXPECT_TRUE(check->FixServerId(zkSplashNone())) << log().toStdString();
  }
  std::vector<int> ids;
  const auto lay = openShapes(bete);
  for (TGIS_Shape *s : lay->Loop()) ids.push_back(s->GetFieldAsInteger(QStringLiteral("ID")));
  EXPECT_EQ(ids, (std::vector<int>{-999, 12, -999}));
  EXPECT_EQ(check->Log(), QStringList{bete + QStringLiteral(": 2 ej replikerade som uppdateras med serverid")});
}

TEST_F(Plan, FixServerIdStopsAtAMissingFile) {
  const QString gone = file(bltNyckel, atVar);
  TzkDefs::LayerDeleteFiles(gone);
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrYes, QStringLiteral("tilldelas ett serverid?"));
  EXPECT_FALSE(check->FixServerId(zkSplashNone()));
  ASSERT_EQ(check->Log().size(), 1);
  EXPECT_TRUE(check->Log().front().startsWith(gone + u' ')) << log().toStdString();
}

TEST_F(Plan, FixShapes4AllRepairsEachCompiledPlansLandsAndTheHomePlansPhotosAndDuplicates) {
  // The home plan has a duplicate and a garbled photo, and so has the compiled plan.
  const QString homeBete = file(bltBete, atVinter);
  writeShapes(homeBete, TGIS_ShapeType::Polygon, FldsBetesLand, 3006,
              {land(box(0, 0, 10, 10), QStringLiteral("A"), 1, guid(1)), land(box(0, 0, 10, 10), QStringLiteral("A"), 2, guid(2))});
  const QString homePhoto = TzkRBPDefsPlan::InvPktDirOfRoot(home()) + QStringLiteral("/Ba\u2560\u00EAck_1.jpg");
  QDir().mkpath(QFileInfo(homePhoto).absolutePath());
  QFile(homePhoto).open(QIODevice::WriteOnly);

  const QString plan = data.path() + QStringLiteral("/ByarData/Xby/betesl_indeln");
  planCreate(*check, plan);
  const QString byBete = file(bltBete, atVinter, plan);
  writeShapes(byBete, TGIS_ShapeType::Polygon, FldsBetesLand, 3006,
              {land(box(0, 0, 10, 10), QStringLiteral("A"), 1, guid(1)), land(box(0, 0, 10, 10), QStringLiteral("A"), 2, guid(2))});
  const QString byPhoto = TzkRBPDefsPlan::InvPktDirOfRoot(plan) + QStringLiteral("/Ba\u2560\u00EAck_1.jpg");
  QDir().mkpath(QFileInfo(byPhoto).absolutePath());
  QFile(byPhoto).open(QIODevice::WriteOnly);
  const QString backup = plan + QStringLiteral("/bete/RBPBck");
  QDir().mkpath(backup);
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrYes, QStringLiteral("Ska alla betesland för sammanställda byar kontrolleras"));
    EXPECT_TRUE(check->FixShapes4All(zkSplashNone())) << log().toStdString();
  }
  // Photo names and duplicate rows are the home plan's to mend; the compiled plan keeps its own.
  EXPECT_EQ(names(homeBete).size(), 1);
  EXPECT_TRUE(QFile::exists(TzkRBPDefsPlan::InvPktDirOfRoot(home()) + QStringLiteral("/Bäck_1.jpg")));
  EXPECT_FALSE(QFile::exists(homePhoto));
  EXPECT_EQ(names(byBete).size(), 2);
  EXPECT_TRUE(QFile::exists(byPhoto));
  EXPECT_FALSE(QDir(backup).exists());
}

TEST_F(Plan, FixShapes4AllWithoutCompiledPlansIsSuccessWithAnEmptyLog) {
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrYes, QStringLiteral("sammanställda byar"));
  EXPECT_TRUE(check->FixShapes4All(zkSplashNone()));
  EXPECT_TRUE(check->Log().isEmpty());
}
