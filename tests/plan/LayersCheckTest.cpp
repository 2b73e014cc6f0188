// The check of the plan's files: a first start on an empty data folder, older files upgraded and
// migrated, the common columns, the nesting links, the reference systems, the map taken out
// first (a case with a map window: widgets/LayersCheckMapTest.cpp), and a run that stops leaving
// the stamp unwritten.
#include "kit/GisCS.h"
#include "core/zkSplash.h"
#include "kit/GisFileSet.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisViewerBase.h"
#include "plan/zkLayersCheck.h"
#include "plan/zkRBPDefsPlan.h"
#include "LayersCheckTestSupport.h"
#include "PlanTestSupport.h"
#include "TestSupport.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using mirvalo::test::guidOf;
using mirvalo::test::land;
using mirvalo::test::openShapes;
using mirvalo::test::path;
using mirvalo::test::PlanDefs;
using mirvalo::test::Rec;
using mirvalo::test::rect;
using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::TempDir;
using mirvalo::test::writeLands;
using mirvalo::test::writeShapes;

namespace {

// Names in the order of the file, so comparing two such lists checks the order of the columns as
// well as their presence.
QStringList fieldNames(const TGIS_LayerVector &lay) {
  QStringList names;
  for (int i = 0; i < lay.FieldCount(); ++i) names << lay.FieldInfo(i).Name;
  return names;
}

QStringList tableNames(const std::vector<TFld> &flds) {
  QStringList names;
  for (const TFld &f : flds) names << QString::fromLatin1(f.Name);
  return names;
}

// An inventory point at a place with its name and values.
Rec point(double x, double y, std::vector<std::pair<QString, QVariant>> values) {
  // Namn goes in front of the given values. The cases that use this helper therefore leave the
  // name out.
  values.insert(values.begin(), {QStringLiteral("Namn"), QStringLiteral("P")});
  return {{{x, y}}, values};
}

}  // namespace

// Follows a first start from the question to the files: Required() is true, Prepare() asks and
// Execute() creates the files and writes the stamp, after which Required() turns false. The
// working system is 2400 here, unlike in most other tests, to show that the new files take it from
// the settings.
TEST(LayersCheck, AFirstStartOnAnEmptyDataFolderCreatesThePlanInTheWorkingSystem) {
  TempDir data;
  PlanDefs defs(data.path(), 2400);
  TzkLayersCheck check;
  EXPECT_EQ(check.HomeDir(), data.path() + QStringLiteral("/rennaring/proj_rbrplan/betesl_indeln"));
  EXPECT_TRUE(check.Required());
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrYes, QStringLiteral("Filer för betesland saknas och kommer att skapas."));
    EXPECT_TRUE(check.Prepare());
    // front() on an empty list is undefined, so the test stops here if no question was asked.
    ASSERT_FALSE(questions->Asked().empty());
    const QString asked = questions->Asked().front().Text;
    EXPECT_TRUE(asked.contains(QStringLiteral("programfönstret).\n\nDetta kommer att utföras:\n 1. "))) << asked.toStdString();
    EXPECT_TRUE(asked.endsWith(QStringLiteral("återskapas\n\nVill du skapa filerna nu?"))) << asked.toStdString();
  }
  ASSERT_TRUE(check.Execute(zkSplashNone())) << check.Log().join(u'\n').toStdString();
  EXPECT_EQ(defs->BetesLandDBVersion(), QStringLiteral("2019-05-17"));
  EXPECT_FALSE(check.Required());

  // The table is held by reference, which works because the lists it is given, such as
  // FldsBetesLand, outlive this vector.
  struct File {
    QString path;
    TGIS_ShapeType type;
    const std::vector<TFld> &table;
  };
  std::vector<File> files;
  for (const auto &typ : TzkRBPDefsPlan::BetesLandsTyper().Items())
    for (const auto &at : TzkRBPDefsPlan::Arstider().Items())
      files.push_back({TzkRBPDefsPlan::BetesLandPath(defs.Home(), *typ, *at), TGIS_ShapeType::Polygon, FldsBetesLand});
  files.push_back({defs.Home() + QStringLiteral("/Punkter/Punkter.shp"), TGIS_ShapeType::Point, FldsInvPunkt});
  files.push_back({defs.Home() + QStringLiteral("/Replica/Replica.shp"), TGIS_ShapeType::Point, FldsReplica});
  // Each land type has one file per season: five types by eight seasons make 40, and the points
  // and the replica file bring it to 42. The karn folder below accordingly holds eight layers.
  ASSERT_EQ(files.size(), 42u);
  for (const File &f : files) {
    SCOPED_TRACE(f.path.toStdString());
    auto lay = openShapes(f.path);
    EXPECT_EQ(lay->DefaultShapeType(), f.type);
    EXPECT_EQ(fieldNames(*lay), tableNames(f.table));
    ASSERT_TRUE(lay->CS());
    EXPECT_EQ(lay->CS()->EPSG(), 2400);
    // The system lies where every reader looks for it.
    EXPECT_TRUE(QFile::exists(QFileInfo(f.path).path() + u'/' + QFileInfo(f.path).completeBaseName() + ".prj"));
    // The .prj replaces the .shp extension; a name such as Punkter.shp.prj would be passed over by
    // other programs.
    EXPECT_FALSE(QFile::exists(f.path + QStringLiteral(".prj")));
  }
  EXPECT_TRUE(QFileInfo(defs.Home() + QStringLiteral("/Punkter/Punkter.img")).isDir());

  for (const auto &[folder, layers] : {std::pair{QStringLiteral("/karn"), 8}, {QStringLiteral("/Punkter"), 1},
                                       {QStringLiteral("/Replica"), 1}}) {
    const mirvalo::test::OgrinfoResult info = mirvalo::test::ogrinfoSummary(defs.Home() + folder);
    // If ogrinfo cannot be started for one folder it cannot for the others either, so the loop
    // ends without a failure.
    if (!info.Ran) break;
    EXPECT_EQ(info.ExitCode, 0) << info.Err.toStdString();
    // The counts are compared with the number of layers in the folder, so one layer with features
    // or without its reference system is noticed among the others.
    EXPECT_EQ(info.Out.count(QStringLiteral("Layer name:")), layers) << info.Out.toStdString();
    EXPECT_EQ(info.Out.count(QStringLiteral("Feature Count: 0")), layers);
    EXPECT_EQ(info.Out.count(QStringLiteral("ID[\"EPSG\",2400]]")), layers) << info.Out.toStdString();
    EXPECT_FALSE(info.Out.contains(QStringLiteral("ERROR"))) << info.Out.toStdString();
  }
}

TEST(LayersCheck, AsksOnlyWhatIsNeededAndTakesNoForAnAnswer) {
  TempDir data;
  PlanDefs defs(data.path());
  // The points file alone is enough for the check to speak of files to be looked through and not
  // of missing ones. The land files are absent throughout, yet with the current stamp nothing is
  // asked.
  writeShapes(defs.Home() + QStringLiteral("/Punkter/Punkter.shp"), TGIS_ShapeType::Point, FldsInvPunkt, 3006, {});
  struct Case {
    const char *stamp;
    const char *question;  // null: none
    int answer;
    bool want;
  };
  for (const Case &c : {Case{"2013-01-01", "Filer för betesland kommer att kontrolleras", mrNo, false},
                        Case{"2013-01-01", "Vill du göra detta nu?", mrYes, true}, Case{"2019-05-17", nullptr, 0, true}}) {
    SCOPED_TRACE(c.stamp);
    // The stamp decides whether the check is required, so it is set before the check object of the
    // case is made.
    defs->SetBetesLandDBVersion(QString::fromLatin1(c.stamp));
    TzkLayersCheck check;
    EXPECT_EQ(check.Required(), c.question != nullptr);
    ScopedScriptedQuestions questions;
    if (c.question) questions->ExpectMessage(c.answer, QString::fromUtf8(c.question));
    // A refusal gives false and consent gives true. With nothing to ask the answer is also true,
    // so a caller can go on in the same way.
    EXPECT_EQ(check.Prepare(), c.want);
  }
}

// Upgrading must keep the rows, their order and the columns the table still knows. Orsak1 is
// dropped because the table lacks it, and the table's remaining columns are appended in its own
// order.
TEST(LayersCheck, OlderFilesAreUpgradedInPlaceAndTheirCommonColumnsFilled) {
  TempDir data;
  PlanDefs defs(data.path(), 3006, QStringLiteral("PA"));
  // An older grazing-land file: no audit, GUID or parent columns, a narrower name, a field the
  // table no longer has.
  const std::vector<TFld> older = {{"ID", TGIS_FieldType::Float, 10, 0},    {"Namn", TGIS_FieldType::String, 40, 0},
                                   {"Typ_Orsak", TGIS_FieldType::String, 200, 0}, {"Orsak1", TGIS_FieldType::String, 20, 0},
                                   {"Digg_Av", TGIS_FieldType::String, 50, 0}, {"Datum", TGIS_FieldType::Date, 8, 0},
                                   {"SkapadAv", TGIS_FieldType::String, 50, 0}};
  struct Row {
    int id;
    const char *skapadAv;
    bool wantGuid;
  };
  // One object already numbered by the server (17) and two that are not (-999). Of those two, one
  // has a creator of its own and the other has to take it from Digg_Av.
  const std::vector<Row> rows = {{17, "", false}, {-999, "", true}, {-999, "olle", true}};
  std::vector<Rec> recs;
  double x = 500000;
  for (const Row &r : rows) {
    // The squares are 100 m wide and start 1000 m apart, so they do not touch.
    recs.push_back({rect(x, 7000000, x + 100, 7000100),
                    {{QStringLiteral("ID"), r.id}, {QStringLiteral("Namn"), QStringLiteral("Mark")},
                     {QStringLiteral("Orsak1"), QStringLiteral("KALV")}, {QStringLiteral("Digg_Av"), QStringLiteral("anna")},
                     {QStringLiteral("Datum"), QDate(2012, 5, 3)}, {QStringLiteral("SkapadAv"), QString::fromLatin1(r.skapadAv)}}});
    x += 1000;
  }
  const QString file = path(defs, bltBete, atVinter);
  writeShapes(file, TGIS_ShapeType::Polygon, older, 3006, recs);

  TzkLayersCheck check;
  ASSERT_TRUE(check.Execute(zkSplashNone())) << check.Log().join(u'\n').toStdString();
  auto lay = openShapes(file);
  // The expected order is worked out, not written down: first the old columns that survive, then
  // each name of the table not yet in the list.
  QStringList want = {"ID", "Namn", "Typ_Orsak", "Digg_Av", "Datum", "SkapadAv"};
  for (const QString &f : tableNames(FldsBetesLand))
    if (!want.contains(f)) want << f;
  EXPECT_EQ(fieldNames(*lay), want) << "missing fields come after the kept ones";
  EXPECT_EQ(lay->FieldInfo(lay->FindField(QStringLiteral("Namn"))).Width, 40) << "other widths stay";
  // Three objects went in and three must come out; the uids 1 - 3 then follow the order in which
  // they were written.
  ASSERT_EQ(lay->GetLastUid(), 3);
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    TGIS_Shape *shp = lay->GetShape(TGIS_Uid(i + 1));
    ASSERT_NE(shp, nullptr);
    EXPECT_EQ(shp->GetFieldAsString(QStringLiteral("Namn")), QStringLiteral("Mark"));
    // The old file has no such column, so the value must come from the settings and not from the
    // file.
    EXPECT_EQ(shp->GetFieldAsInteger(QStringLiteral("Sameby_Id")), 101);
    const QString skapadAv = QString::fromLatin1(rows[i].skapadAv);
    EXPECT_EQ(shp->GetFieldAsString(QStringLiteral("SkapadAv")), skapadAv.isEmpty() ? QStringLiteral("anna") : skapadAv);
    // The creation date is taken from Datum together with the creator. Where the creator was known
    // already ("olle") the date is left empty, since Datum is no evidence of when that person made
    // the object. The changed-by columns are filled in both cases.
    EXPECT_EQ(shp->GetFieldAsString(QStringLiteral("SkapadDen")), skapadAv.isEmpty() ? QStringLiteral("2012-05-03 00:00:00") : QString());
    EXPECT_EQ(shp->GetFieldAsString(QStringLiteral("AndradAv")), QStringLiteral("anna"));
    EXPECT_EQ(shp->GetFieldAsString(QStringLiteral("AndradDen")), QStringLiteral("2012-05-03 00:00:00"));
    // On a client only objects the server has not numbered get an identity here.
    EXPECT_EQ(shp->GetFieldAsString(QStringLiteral("GUID")).size(), rows[i].wantGuid ? 38 : 0);
  }
  const mirvalo::test::OgrinfoResult info = mirvalo::test::ogrinfoSummary(file);
  if (info.Ran) {
    EXPECT_EQ(info.ExitCode, 0) << info.Err.toStdString();
    EXPECT_TRUE(info.Out.contains(QStringLiteral("Feature Count: 3"))) << info.Out.toStdString();
  }
}

// The counterpart of the client case: the same ID of 17, which gets no GUID on a client, gets one
// when PlanDefs is told that it runs as the server.
TEST(LayersCheck, OnTheServerEveryObjectWithoutIdentityGetsOne) {
  TempDir data;
  PlanDefs defs(data.path(), 3006, {}, true);
  const QString file = path(defs, bltKarn, atHost);
  writeLands(file, {{rect(500000, 7000000, 500100, 7000100), {{QStringLiteral("ID"), 17}}}});
  TzkLayersCheck check;
  ASSERT_TRUE(check.Execute(zkSplashNone())) << check.Log().join(u'\n').toStdString();
  ASSERT_NE(openShapes(file)->GetShape(1), nullptr);
  EXPECT_EQ(openShapes(file)->GetShape(1)->GetFieldAsString(QStringLiteral("GUID")).size(), 38);
}

TEST(LayersCheck, OldInventoryPointsCarryTheirMeasuresAndTreeSpeciesIntoTheNewFields) {
  TempDir data;
  PlanDefs defs(data.path());
  // The old layout holds a single share, Tall, beside a free text of tree species. The measures
  // sit in Atg1 and Per1, and the changer and date in AndrAv and AndrDatum.
  const std::vector<TFld> older = {{"ID", TGIS_FieldType::Float, 10, 0},     {"Namn", TGIS_FieldType::String, 80, 0},
                                   {"Yta", TGIS_FieldType::String, 50, 0},   {"BetesTyp", TGIS_FieldType::String, 100, 0},
                                   {"Tall", TGIS_FieldType::Number, 3, 0},   {"Text", TGIS_FieldType::String, 254, 0},
                                   {"Atg1", TGIS_FieldType::String, 20, 0},  {"Per1", TGIS_FieldType::String, 20, 0},
                                   {"Tradslag", TGIS_FieldType::String, 20, 0}, {"AndrAv", TGIS_FieldType::String, 50, 0},
                                   {"AndrDatum", TGIS_FieldType::Date, 8, 0}};
  struct Case {
    const char *tradslag;
    int tall, gran, cont, lov;  // -1: empty
  };
  // 100 is divided evenly among the species and the first one takes the remainder: "1 2 5" gives
  // 33 each and 34 for the first. With six species each gets 16 and the first 20; codes 1 and 4
  // both count as Tall, 20 + 16 = 36, and codes 5 and 6 as Lov, 32. Names work like codes. Where
  // nothing is recognised the old Tall of 50 stays and the other shares stay empty.
  const std::vector<Case> cases = {{"1 2 5", 34, 33, 0, 33}, {"3", 0, 0, 100, 0},  {"", 50, -1, -1, -1},
                                   {"Tall Björk", 50, 0, 0, 50}, {"1 4", 100, 0, 0, 0}, {"9 x", 50, -1, -1, -1},
                                   {"1 2 3 4 5 6", 36, 16, 16, 32}};
  std::vector<Rec> recs;
  // Each point starts with Tall 50, so a 50 after the run can mean an untouched value. The first
  // point alone carries a text and a measure.
  for (size_t i = 0; i < cases.size(); ++i)
    recs.push_back(point(500000 + 100.0 * double(i), 7000000,
                         {{QStringLiteral("Tall"), 50}, {QStringLiteral("Tradslag"), QString::fromUtf8(cases[i].tradslag)},
                          {QStringLiteral("Text"), i == 0 ? QStringLiteral("Lavrik tallhed") : QString()},
                          {QStringLiteral("Atg1"), i == 0 ? QStringLiteral("10") : QString()},
                          {QStringLiteral("Per1"), i == 0 ? QStringLiteral("2") : QString()},
                          {QStringLiteral("AndrAv"), QStringLiteral("nils")}, {QStringLiteral("AndrDatum"), QDate(2009, 8, 1)}}));
  const QString file = defs.Home() + QStringLiteral("/Punkter/Punkter.shp");
  writeShapes(file, TGIS_ShapeType::Point, older, 3006, recs);

  TzkLayersCheck check;
  ASSERT_TRUE(check.Execute(zkSplashNone())) << check.Log().join(u'\n').toStdString();
  auto lay = openShapes(file);
  EXPECT_EQ(fieldNames(*lay).filter(QRegularExpression(QStringLiteral("^(Atg1|Per1|Tradslag)$"))), QStringList());
  // The count equals the table's, so no old column is left over beside the three named above.
  EXPECT_EQ(lay->FieldCount(), int(FldsInvPunkt.size()));
  TGIS_Shape *first = lay->GetShape(1);
  ASSERT_NE(first, nullptr);
  // The codes of a measure and its period become a readable line after the old text, set off by an
  // empty line, since their own columns are gone afterwards.
  EXPECT_EQ(first->GetFieldAsString(QStringLiteral("Text")),
            QStringLiteral("Lavrik tallhed\r\n\r\nUtförda skogliga åtgärder:\r\n  Röjt för 3 - 5 år sedan\r\n"));
  EXPECT_EQ(first->GetFieldAsString(QStringLiteral("SkapadAv")), QStringLiteral("nils"));
  EXPECT_EQ(first->GetFieldAsString(QStringLiteral("SkapadDen")), QStringLiteral("2009-08-01 00:00:00"));
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].tradslag);
    TGIS_Shape *shp = lay->GetShape(TGIS_Uid(i + 1));
    ASSERT_NE(shp, nullptr);
    // Turns an empty field into -1, which keeps "no value" apart from a share of 0; the table of
    // cases uses the same sign.
    auto share = [&](const char *f) {
      const QVariant v = shp->GetField(QString::fromLatin1(f));
      return v.isNull() ? -1 : v.toInt();
    };
    EXPECT_EQ(share("Tall"), cases[i].tall);
    EXPECT_EQ(share("Gran"), cases[i].gran);
    EXPECT_EQ(share("Cont"), cases[i].cont);
    EXPECT_EQ(share("Lov"), cases[i].lov);
  }
}

// A core becomes the parent when it holds more than half of the key area. The smallest such core
// wins, and the key area is then cut to it. One that already has a parent is neither moved nor
// cut, and one without a fitting core keeps its shape.
TEST(LayersCheck, KeyAreasTakeTheSmallestCoreThatHoldsMoreThanHalfOfThemAndAreClippedToIt) {
  TempDir data;
  PlanDefs defs(data.path());
  const double y0 = 7000000;
  // Cores: a large one C, A and B of 1 ha beside each other, and D of 4 ha inside C.
  writeLands(path(defs, bltKarn, atVinter), {land(rect(500300, y0, 501000, y0 + 1000), guidOf(90)),
                                             land(rect(500000, y0, 500100, y0 + 100), guidOf(91)),
                                             land(rect(500100, y0, 500200, y0 + 100), guidOf(92)),
                                             land(rect(500400, y0 + 400, 500600, y0 + 600), guidOf(93))});
  struct Case {
    const char *label;
    std::vector<TGIS_Point> ring;
    QString parentBefore;
    QString parent;
    double area;  // after, in square metres
  };
  // The first area is 100 m wide with 51 m in A, so 51 by 10 m = 510 square metres remain. The
  // second has 40 of its 100 m in A and stays at 5000. The third has 80 of 100 m in A, leaving 50
  // by 80 = 4000. In the last, D (4 ha) beats C (70 ha) although C comes first in the file, so the
  // first match may not be taken.
  const std::vector<Case> cases = {
      {"51 % in A and 49 % in B", rect(500049, y0, 500149, y0 + 10), {}, guidOf(91), 510},
      {"40 % in A and outside the others", rect(500050, y0 + 60, 500100, y0 + 160), {}, {}, 5000},
      {"80 % in A", rect(500020, y0 + 20, 500070, y0 + 120), {}, guidOf(91), 4000},
      {"with a parent already", rect(500020, y0 + 20, 500070, y0 + 120), guidOf(92), guidOf(92), 5000},
      {"wholly in B", rect(500110, y0 + 10, 500120, y0 + 20), {}, guidOf(92), 100},
      {"in C and in the smaller D after it", rect(500500, y0 + 500, 500510, y0 + 510), {}, guidOf(93), 100},
  };
  std::vector<Rec> recs;
  // The key areas get the numbers 1 - 6 and the cores 90 - 93, so a parent cannot be mistaken for
  // the object's own identity.
  for (size_t i = 0; i < cases.size(); ++i) recs.push_back(land(cases[i].ring, guidOf(int(i) + 1), cases[i].parentBefore));
  const QString keys = path(defs, bltNyckel, atVinter);
  writeLands(keys, recs);

  TzkLayersCheck check;
  ASSERT_TRUE(check.Execute(zkSplashNone())) << check.Log().join(u'\n').toStdString();
  auto lay = openShapes(keys);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].label);
    TGIS_Shape *shp = lay->GetShape(TGIS_Uid(i + 1));
    ASSERT_NE(shp, nullptr);
    EXPECT_EQ(shp->GetFieldAsString(QStringLiteral("Parent")), cases[i].parent);
    EXPECT_NEAR(shp->Area(), cases[i].area, 1e-3);
  }
  // The clipped children are named in the log.
  EXPECT_EQ(check.Log().filter(QStringLiteral("klippt")),
            (QStringList{QStringLiteral("Betesland klippt mot sin förälder: nyckel_vinter.shp 1"),
                         QStringLiteral("Betesland klippt mot sin förälder: nyckel_vinter.shp 3")}));
}

TEST(LayersCheck, SharesAreRoundedHalfToEven) {
  EXPECT_EQ(TzkLayersCheck::SharePercent(50.5, 100), 50);
  EXPECT_EQ(TzkLayersCheck::SharePercent(51.5, 100), 52);
  EXPECT_EQ(TzkLayersCheck::SharePercent(50.6, 100), 51);
  EXPECT_EQ(TzkLayersCheck::SharePercent(49, 100), 49);
}

// Both land types and seasons are searched, so a winter core can win over a summer tract. Unlike a
// key area, a point has its old parent replaced when an area holds it: the first point goes from 7
// to 2. The second lies in the tract alone and gets 1.
TEST(LayersCheck, AnInventoryPointTakesTheSmallestAreaThatHoldsItInAnySeason) {
  TempDir data;
  PlanDefs defs(data.path());
  const double y0 = 7000000;
  // A tract of 500 ha in summer and a core of 50 ha in winter, both over the first point.
  writeLands(path(defs, bltBete, atSommar), {land(rect(500000, y0, 502500, y0 + 2000), guidOf(1))});
  writeLands(path(defs, bltKarn, atVinter), {land(rect(500000, y0, 500500, y0 + 1000), guidOf(2))});
  writeShapes(defs.Home() + QStringLiteral("/Punkter/Punkter.shp"), TGIS_ShapeType::Point, FldsInvPunkt, 3006,
              {point(500100, y0 + 100, {{QStringLiteral("Parent"), guidOf(7)}}),
               point(501000, y0 + 100, {}), point(510000, y0, {{QStringLiteral("Parent"), guidOf(7)}})});
  TzkLayersCheck check;
  ASSERT_TRUE(check.Execute(zkSplashNone())) << check.Log().join(u'\n').toStdString();
  auto lay = openShapes(defs.Home() + QStringLiteral("/Punkter/Punkter.shp"));
  for (TGIS_Uid uid : {1, 2, 3}) ASSERT_NE(lay->GetShape(uid), nullptr) << uid;
  EXPECT_EQ(lay->GetShape(1)->GetFieldAsString(QStringLiteral("Parent")), guidOf(2));
  EXPECT_EQ(lay->GetShape(2)->GetFieldAsString(QStringLiteral("Parent")), guidOf(1));
  EXPECT_EQ(lay->GetShape(3)->GetFieldAsString(QStringLiteral("Parent")), guidOf(7)) << "outside every area: kept";
}

// A file is moved when its .prj names a system other than the national grids. That goes for an
// empty file too: there is nothing to convert, but its .prj must change, or objects drawn later
// would be stored in degrees.
TEST(LayersCheck, FilesOutsideTheNationalGridsAreMovedIntoTheWorkingSystem) {
  TempDir data;
  PlanDefs defs(data.path());
  const QString wgs = path(defs, bltBete, atVar);
  writeLands(wgs, {land(rect(18.0, 66.0, 18.01, 66.01), guidOf(1))}, 4326);
  const QString emptyWgs = path(defs, bltBete, atHost);
  writeLands(emptyWgs, {}, 4326);
  const QString noPrj = path(defs, bltAtgard, atHost);
  writeLands(noPrj, {}, 0);
  // Confirms that writing with EPSG 0 leaves no .prj, without which the check at the end would say
  // nothing.
  ASSERT_FALSE(QFile::exists(GisFileWithExt(noPrj, QStringLiteral(".prj"))));

  TzkLayersCheck check;
  ASSERT_TRUE(check.Execute(zkSplashNone())) << check.Log().join(u'\n').toStdString();
  // The log counts two files: the one with a polygon and the empty one, both marked 4326. The file
  // without a .prj is not among them.
  EXPECT_TRUE(check.Log().contains(QStringLiteral("2 teman som med åtgärdat koordinatsystem"))) << check.Log().join(u'\n').toStdString();
  auto moved = openShapes(wgs);
  ASSERT_TRUE(moved->CS());
  EXPECT_EQ(moved->CS()->EPSG(), 3006);
  // The expected corner is converted on its own from 18.0, 66.0 and compared within a centimetre
  // with the first vertex of the moved polygon.
  const TGIS_Point want = TGIS_CSFactory::ByEPSG(4326)->ToCS(*TGIS_CSFactory::ByEPSG(3006), GisPoint(18.0, 66.0));
  ASSERT_NE(moved->GetShape(1), nullptr);
  EXPECT_NEAR(moved->GetShape(1)->GetPoint(0, 0).X, want.X, 0.01);
  EXPECT_NEAR(moved->GetShape(1)->GetPoint(0, 0).Y, want.Y, 0.01);
  ASSERT_TRUE(openShapes(emptyWgs)->CS());
  EXPECT_EQ(openShapes(emptyWgs)->CS()->EPSG(), 3006);
  // An empty file without a .prj is read in the working system already: it is left as it is.
  EXPECT_FALSE(QFile::exists(GisFileWithExt(noPrj, QStringLiteral(".prj"))));
  auto read = openShapes(noPrj);
  // The file still has no .prj, so a freshly opened layer gets its system from this call; for an
  // empty one that is the working system.
  TzkRBPDefsPlan::LayerProjectionSet(*read);
  ASSERT_TRUE(read->CS());
  EXPECT_EQ(read->CS()->EPSG(), 3006);
}

// A file without a .prj whose coordinates say SWEREF 99 TM is in a national grid already: the
// check takes it as it is and writes nothing beside it.
TEST(LayersCheck, AFileWhoseCoordinatesSayANationalGridGetsNoPrj) {
  TempDir data;
  PlanDefs defs(data.path());
  const QString sweref = path(defs, bltBete, atVar);
  // EPSG 0 leaves out the .prj, so the six-digit X and seven-digit Y are what the check has to go
  // by.
  writeLands(sweref, {land(rect(600000, 7200000, 601000, 7201000), guidOf(1))}, 0);
  const QString prj = GisFileWithExt(sweref, QStringLiteral(".prj"));
  ASSERT_FALSE(QFile::exists(prj));

  TzkLayersCheck check;
  ASSERT_TRUE(check.Execute(zkSplashNone())) << check.Log().join(u'\n').toStdString();
  EXPECT_FALSE(check.Log().join(u'\n').contains(QStringLiteral("åtgärdat koordinatsystem"))) << check.Log().join(u'\n').toStdString();
  EXPECT_FALSE(QFile::exists(prj));
  // Compared exactly and not within a tolerance: a conversion there and back could shift the last
  // decimals, so equality shows that the coordinates were not touched.
  EXPECT_EQ(openShapes(sweref)->GetShape(1)->GetPoint(0, 0).X, 600000);
}

// A file that cannot be read costs its own step and the steps that depend on it, while the rest
// are carried out. Execute() still returns false and leaves the stamp, so the next start runs the
// check again.
TEST(LayersCheck, AFileThatCannotBeReadFailsItsStepAndTheOthersGoOn) {
  TempDir data;
  PlanDefs defs(data.path());
  defs->SetBetesLandDBVersion(QStringLiteral("2013-01-01"));
  const QString broken = path(defs, bltKarn, atVinter);
  QDir().mkpath(QFileInfo(broken).path());
  {
    // The block closes the file before the check runs, so the text is on disk and no open handle
    // stands in the way.
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("inte en shapefil");
  }
  TzkLayersCheck check;
  EXPECT_FALSE(check.Execute(zkSplashNone()));
  const QStringList log = check.Log();
  EXPECT_TRUE(log.contains(QStringLiteral("Kunde ej skapa/uppdatera beteslandsshape: Kärn Vinter"))) << log.join(u'\n').toStdString();
  // Its key areas have no master to be set from.
  EXPECT_TRUE(log.contains(QStringLiteral("Kunde ej skapa/uppdatera föräldrar: Nyckel Vinter")));
  // The points and another land type have been created after the failed step, which shows that the
  // run went on.
  EXPECT_TRUE(QFile::exists(defs.Home() + QStringLiteral("/Punkter/Punkter.shp")));
  EXPECT_TRUE(QFile::exists(path(defs, bltLagUt, atHost)));
  EXPECT_EQ(defs->BetesLandDBVersion(), QStringLiteral("2013-01-01"));
  EXPECT_TRUE(check.Required());
}

// A save of an older build killed with the files moved aside: the start check puts them back
// rather than taking the file for missing and making it anew, empty.
TEST(LayersCheck, TheStartCheckPutsBackAnInterruptedSaveBeforeLookingForTheFiles) {
  TempDir data;
  PlanDefs defs(data.path());
  TzkLayersCheck check;
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrYes, QStringLiteral("Filer för betesland saknas"));
    ASSERT_TRUE(check.Prepare());
  }
  ASSERT_TRUE(check.Execute(zkSplashNone())) << check.Log().join(u'\n').toStdString();
  const QString points = defs.Home() + QStringLiteral("/Punkter/Punkter.shp");
  // One point is put into the file so that a file restored can be told from one made anew, which
  // would be empty.
  writeShapes(points, TGIS_ShapeType::Point, FldsInvPunkt, 3006, {point(650000, 7200000, {})});
  const QString base = defs.Home() + QStringLiteral("/Punkter/Punkter");
  // Rebuilds the state of the interrupted save: the new parts lie ready under a ~sav_ name and the
  // originals are set aside, Punkter.shp as Punkter.~shp. No part is left under its proper name.
  // Extensions the layer does not have on disk are skipped.
  for (const QString &ext : TGIS_LayerSHP::CompanionExtensions()) {
    if (!QFile::exists(base + ext)) continue;
    ASSERT_TRUE(QFile::copy(base + ext, defs.Home() + QStringLiteral("/Punkter/~sav_Punkter_0a0b0c") + ext));
    ASSERT_TRUE(QFile::rename(base + ext, base + QStringLiteral(".~") + ext.mid(1)));
  }

  TzkLayersCheck again;
  // The files must be back before this answer is given; otherwise the points would count as
  // missing and the check would be required.
  EXPECT_FALSE(again.Required());
  EXPECT_EQ(openShapes(points)->GetLastUid(), 1);
  // No file with a tilde may be left, neither the originals set aside nor the prepared copies, or
  // a later start could take them for another interrupted save.
  EXPECT_TRUE(QDir(defs.Home() + QStringLiteral("/Punkter")).entryList({QStringLiteral("*~*")}, QDir::Files).isEmpty());
}

// Here an exception ends the whole run, unlike a file that cannot be read, which costs its own
// step. The log therefore holds a single line, naming the path, and the karn files that would come
// later are not made.
TEST(LayersCheck, AnExceptionStopsTheRunWithoutTheStamp) {
  TempDir data;
  PlanDefs defs(data.path());
  defs->SetBetesLandDBVersion(QStringLiteral("2013-01-01"));
  // A file where the first land type's folder should be.
  QDir().mkpath(defs.Home());
  {
    // A plain file named nyckel keeps a folder of that name from being created, which is how the
    // exception is brought about.
    QFile f(defs.Home() + QStringLiteral("/nyckel"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  TzkLayersCheck check;
  EXPECT_FALSE(check.Execute(zkSplashNone()));
  EXPECT_EQ(check.Log().size(), 1) << check.Log().join(u'\n').toStdString();
  EXPECT_TRUE(check.Log().value(0).contains(QStringLiteral("nyckel")));
  EXPECT_FALSE(QFile::exists(path(defs, bltKarn, atForVinter))) << "the rest of the run is skipped";
  EXPECT_EQ(defs->BetesLandDBVersion(), QStringLiteral("2013-01-01"));
  EXPECT_TRUE(check.Required());
}

// CheckRBPFiles() joins the question, the run and the report of a failure. Three starts follow
// each other on one data folder: the first creates the files, the second finds the stamp current
// and asks nothing, and the third meets a file that cannot be read.
TEST(LayersCheck, TheProgramsStartCheckRunsThePlansCheckAndShowsItsLogOnlyOnFailure) {
  TempDir data;
  PlanDefs defs(data.path(), 3006, QStringLiteral("PA"));
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrYes, QStringLiteral("Vill du skapa filerna nu?"));
    EXPECT_TRUE(defs->CheckRBPFiles(zkSplashNone()));
  }
  EXPECT_EQ(defs->BetesLandDBVersion(), QStringLiteral("2019-05-17"));
  {
    ScopedScriptedQuestions questions;
    EXPECT_TRUE(defs->CheckRBPFiles(zkSplashNone())) << "nothing to do, nothing asked";
  }
  // The old stamp makes the check required again; with the current one the broken file below would
  // not be looked at.
  defs->SetBetesLandDBVersion(QStringLiteral("2013-01-01"));
  QFile::remove(path(defs, bltKarn, atVar));
  {
    QFile f(path(defs, bltKarn, atVar));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("trasig");
  }
  ScopedScriptedQuestions questions;
  // Two messages are expected in this order: the question before the run and the error text after
  // it. The second carries the line of the log that names the failed step.
  questions->ExpectMessage(mrYes, QStringLiteral("Vill du göra detta nu?"));
  questions->ExpectMessage(mrOk, QStringLiteral("Fel vid kontroll av betesland (shapefiler):\nKunde ej skapa/uppdatera beteslandsshape: Kärn Vår"));
  EXPECT_FALSE(defs->CheckRBPFiles(zkSplashNone()));
}
