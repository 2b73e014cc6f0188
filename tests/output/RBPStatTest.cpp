/*
 * Writes a small plan of known rectangles to a temporary folder, loads it the way the export does,
 * runs the statistics over it and compares areas, counts, charts, documents and log lines with
 * figures worked out by hand. The fixture writes the plan before each of its tests; ExportedPlan
 * then builds and clips the layers, and its Sets goes to the statistics object together with the
 * PDF path before Execute, after which the results are read. The remaining tests need no plan
 * folder: one compares the single-pass GPS marking with a plain reference loop, the others check
 * small helpers and the stored summary settings.
 */
#include "kit/GisCS.h"
#include "kit/GisTopology.h"
#include "OutputTestSupport.h"
#include "plan/zkPlanFields.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"
#include "platform/Registry.h"
#include "TestSupport.h"
#include "tools/demodata/zkDemoData.h"

#include <QDir>
#include <QFileInfo>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <array>
#include <map>

using namespace mirvalo::test;

namespace {

// The GUIDs tie the areas together: K1 names kGuidS1 as its Parent and N1 names kGuidK1, so
// changing one means changing its child too. No area names kGuidT1 as its parent.
const QString kGuidT1 = QStringLiteral("{00000000-0000-0000-0000-000000000001}");
const QString kGuidS1 = QStringLiteral("{00000000-0000-0000-0000-000000000002}");
const QString kGuidK1 = QStringLiteral("{00000000-0000-0000-0000-000000000003}");

// Guid and parent may be left out, as for F1 and T2; the record then still carries both fields,
// with empty text.
Rec land(const std::vector<TGIS_Point> &ring, const QString &namn, const QString &guid = {}, const QString &parent = {}) {
  return {ring, {{QStringLiteral("Namn"), namn}, {QStringLiteral("GUID"), guid}, {QStringLiteral("Parent"), parent}}};
}

// The small plan of these tests (SWEREF 99 TM, metres):
//   Förvinter: tract F1, 400 x 400 inside T1.
//   Vinter: tracts T1 "a/b:c" and T2, 1000 x 1000 each, overlapping by half; a core of Vinter
//           lies inside S1 of Sommar, away from every Vinter tract.
//   Sommar: tract S1 1000 x 1000; core K1 half outside it (1000 x 400); key N1 200 x 200 inside
//           the clipped core.
// Inventory points: two in T1 (not visited: empty and "0"), one in the Sommar key ("111 112",
// visited) with two photos; one photo for the first T1 point.
void writeSmallPlan(const QString &root) {
  // Each layer has its own path, chosen by kind of area and season, so a test's figures depend on
  // which pair a rectangle is written under.
  auto path = [&](TBeteslandsTyp t, TArsTid a) { return TzkRBPDefsPlan::BetesLandPath(root, t, a); };
  writeShapes(path(bltBete, atForVinter), TGIS_ShapeType::Polygon, FldsBetesLand, 3006,
              {land(rect(0, 0, 400, 400), QStringLiteral("F1"))});
  writeShapes(path(bltBete, atVinter), TGIS_ShapeType::Polygon, FldsBetesLand, 3006,
              {land(rect(0, 0, 1000, 1000), QStringLiteral("a/b:c"), kGuidT1),
               land(rect(500, 0, 1500, 1000), QStringLiteral("T2"))});
  // This core covers 300 x 300 of S1 but belongs to Vinter. If cores were matched by place alone,
  // Sommar would show 290000 square metres of core instead of 200000; the tests expect it to count
  // nowhere.
  writeShapes(path(bltKarn, atVinter), TGIS_ShapeType::Polygon, FldsBetesLand, 3006,
              {land(rect(10100, 100, 10400, 400), QStringLiteral("VK"))});
  writeShapes(path(bltBete, atSommar), TGIS_ShapeType::Polygon, FldsBetesLand, 3006,
              {land(rect(10000, 0, 11000, 1000), QStringLiteral("S1"), kGuidS1)});
  // Only x 10500 to 11000 of the core lies in S1, which leaves 500 x 400 = 200000 square metres
  // after clipping.
  writeShapes(path(bltKarn, atSommar), TGIS_ShapeType::Polygon, FldsBetesLand, 3006,
              {land(rect(10500, 200, 11500, 600), QStringLiteral("K1"), kGuidK1, kGuidS1)});
  writeShapes(path(bltNyckel, atSommar), TGIS_ShapeType::Polygon, FldsBetesLand, 3006,
              {land(rect(10600, 300, 10800, 500), QStringLiteral("N1"), {}, kGuidK1)});
  auto pkt = [](double x, double y, const char *namn, const char *betesTyp) {
    return Rec{{{x, y}},
               {{QStringLiteral("Namn"), QString::fromUtf8(namn)},
                {QStringLiteral("Yta"), QStringLiteral("1")},
                {QStringLiteral("BetesTyp"), QString::fromLatin1(betesTyp)}}};
  };
  // The first two points lie above y 400 and left of x 500, so they are in T1 but in neither F1
  // nor T2. A point moved into an overlap would change the expected counts of several tracts.
  writeShapes(TzkRBPDefsPlan::InvPktPath(root), TGIS_ShapeType::Point, FldsInvPunkt, 3006,
              {pkt(100, 600, "Tom", ""), pkt(200, 700, "Noll", "0"), pkt(10700, 400, "Besokt", "111 112")});
  const QString img = TzkRBPDefsPlan::InvPktDirOfRoot(root);
  QDir().mkpath(img);
  // The photos are found by the point's name in the file name: one for Tom, two for Besokt, none
  // for Noll. The files stay empty, since the counting tests need only their presence.
  for (const char *name : {"Tom1_1.jpg", "Besokt1_1.jpg", "Besokt1_2.jpg", "Besokt1_1.zkimd"}) {
    QFile f(img + u'/' + QString::fromLatin1(name));
    // ASSERT_TRUE returns from the function it stands in, so it needs a void function. Called from
    // SetUp, a failure here also keeps the test body from running.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
}

// A plan folder read as the export reads it for the report.
struct ExportedPlan {
  // Members are destroyed in reverse order, so By outlives Sets, whose set was given its address.
  // Keep By declared first.
  TzkSameBy By;
  TzkRBPExportSameByar Sets;
  // Borrowed: Sets owns the object, and this pointer is valid only as long as Sets is.
  TzkRBPExportSameBy *Set = nullptr;

  explicit ExportedPlan(const QString &root, const QString &byNamn = QStringLiteral("Testby sameby"))
      : By(byNamn, QStringLiteral("X1"), 901) {
    auto set = std::make_unique<TzkRBPExportSameBy>();
    set->Search4Layers(root);
    set->SetBy(&By);
    // EXPECT and not ASSERT, because a constructor cannot return early the way ASSERT does. It
    // must also hold for a folder without any layers, which the test of the missing tracts relies
    // on.
    EXPECT_TRUE(set->Build(kArstiderAlla));
    // Clipping has to follow Build, which gives it the layers to work on. Without it K1 would keep
    // its full 400000 square metres.
    clipLikeTheExport(*set);
    Set = Sets.Add(std::move(set));
  }
  // Runs before the members are destroyed, so the set that Sets owns is still there to reset.
  ~ExportedPlan() { Set->ResetLayers(); }
};

// A missing polygon counts as area 0, so a season without cores or keys can be checked like the
// others.
double areaOf(const TGIS_Shape *shp) { return shp ? shp->Area() : 0.0; }

struct Figures {
  QString ArsTid;
  double Trakt, Karn, Nyckel;
  int CountTrakt, CountKarn, CountNyckel;
};

// Areas are compared within a thousandth of a square metre, as clipping and joining work in
// floating point; the counts must match exactly. The trace names the season in a failure message.
void expectFigures(const TzkRBPStatBetesTraktItem &it, const Figures &f) {
  SCOPED_TRACE(f.ArsTid.toStdString());
  EXPECT_EQ(it.ArsTid, f.ArsTid);
  EXPECT_NEAR(areaOf(it.PolyBetesTrakt.get()), f.Trakt, 1e-3);
  EXPECT_NEAR(areaOf(it.PolyKarn.get()), f.Karn, 1e-3);
  EXPECT_NEAR(areaOf(it.PolyNyckel.get()), f.Nyckel, 1e-3);
  EXPECT_EQ(it.CountTrakt, f.CountTrakt);
  EXPECT_EQ(it.CountKarn, f.CountKarn);
  EXPECT_EQ(it.CountNyckel, f.CountNyckel);
}

class RBPStatTest : public ::testing::Test {
protected:
  void SetUp() override { writeSmallPlan(root_); }

  // The order of the members matters: defs_ and root_ are both initialised from data_, so data_
  // must come first, and it is destroyed after them.
  TempDir data_;
  PlanDefs defs_{data_.path()};
  QString root_ = data_.file(QStringLiteral("plan"));
  ReportStandIns standIns_;
};

}  // namespace

// Checks that areas are those of the joined polygons, while the counts are of single tracts, cores
// and keys.
TEST_F(RBPStatTest, AreasCountOverlapsOnceAndOnlyTheClippedCoresAndKeys) {
  ExportedPlan plan(root_);
  TzkRBPStatBetesTrakt stat;
  stat.SetSameByar(&plan.Sets);
  stat.SetPathPDF(data_.file(QStringLiteral("Testby.20250101.120000.pdf")));
  ASSERT_TRUE(stat.Execute()) << stat.Log().join(u'\n').toStdString();
  EXPECT_EQ(stat.Namn(), QStringLiteral("Testby sameby"));

  // The later checks index these lists, so a wrong size has to end the test here instead of
  // reading past the end.
  ASSERT_EQ(stat.Trakter().size(), 4u);
  ASSERT_EQ(stat.Arstider().size(), 3u);
  const Figures seasons[] = {
      {QString::fromUtf8("Förvinter"), 160000, 0, 0, 1, 0, 0},
      {QStringLiteral("Vinter"), 1500000, 0, 0, 2, 0, 0},  // two tracts overlapping by half
      {QStringLiteral("Sommar"), 1000000, 200000, 40000, 1, 1, 1},  // only the core's inside half
  };
  for (size_t i = 0; i < 3; ++i) expectFigures(*stat.Arstider()[i], seasons[i]);
  // F1 lies wholly inside T1 and adds nothing to the year: 1500000 + 1000000 = 2500000, where
  // adding up the seasons would give 2660000. The tract count is still the plain sum, 1 + 2 + 1 =
  // 4.
  expectFigures(stat.Total(), {QString(), 2500000, 200000, 40000, 4, 1, 1});
}

// Reads the same points at three levels: single tract, season and whole year. Tracts are listed in
// the order of the seasons, F1, T1, T2, S1, which is what the indexes 1 and 3 below rest on.
TEST_F(RBPStatTest, InventoryPointsAndPhotosCountVisitedByTheFirstCode) {
  ExportedPlan plan(root_);
  TzkRBPStatBetesTrakt stat;
  stat.SetSameByar(&plan.Sets);
  stat.SetPathPDF(data_.file(QStringLiteral("Testby.pdf")));
  ASSERT_TRUE(stat.Execute());
  ASSERT_GE(stat.Trakter().size(), 4u);
  ASSERT_GE(stat.Arstider().size(), 2u);
  struct Case {
    const TzkRBPStatBetesTraktItem *Item;
    int Pnt, PntBesok, Img, ImgBesok;
  };
  const Case cases[] = {
      {stat.Trakter()[1].get(), 2, 0, 1, 0},  // T1: "" and "0" are not visited
      {stat.Trakter()[3].get(), 1, 1, 2, 2},  // S1: "111 112" is visited; the sidecar is no photo
      {stat.Arstider()[1].get(), 2, 0, 1, 0},
      {&stat.Total(), 3, 1, 3, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Item->ArsTid.toStdString());
    EXPECT_EQ(c.Item->CountInvPnt, c.Pnt);
    EXPECT_EQ(c.Item->CountInvPntBesok, c.PntBesok);
    EXPECT_EQ(c.Item->CountInvImg, c.Img);
    EXPECT_EQ(c.Item->CountInvImgBesok, c.ImgBesok);
  }
}

// Each position is there for one rule: the season must match, a position counts once per level,
// and being inside is counted apart from the season.
TEST_F(RBPStatTest, GPSPositionsCountInTheirOwnSeasonOnceAtEachLevel) {
  const QString db = data_.file(QStringLiteral("Positioner/Positions.sqlite"));
  QDir().mkpath(QFileInfo(db).absolutePath());
  writePosDB(db, 3006,
             {{{10700, 400}, QStringLiteral("2024-07-01 12:00:00")},   // Sommar key: key, core and tract
              {{200, 200}, QStringLiteral("2024-12-01 08:00:00")},     // Förvinter and Vinter: the first only
              {{10100, 900}, QStringLiteral("2025-02-01 08:00:00")},   // Vinter, in a Sommar tract
              {{50000, 50000}, QStringLiteral("2024-07-01 12:00:00")}, // outside everything
              {{10700, 400}, QStringLiteral("ingen tid")}});           // no season: not added
  ExportedPlan plan(root_);
  TzkRBPStatBetesTrakt stat;
  stat.SetSameByar(&plan.Sets);
  stat.SetPathPDF(data_.file(QStringLiteral("Testby.pdf")));
  stat.SetDoGPS(true);
  stat.SetDoGPSFromDB(true);
  // The second database does not exist. Execute must still succeed and count the positions of the
  // first.
  stat.ListGPSDB() << db << data_.file(QStringLiteral("saknas.sqlite"));
  ASSERT_TRUE(stat.Execute()) << stat.Log().join(u'\n').toStdString();

  ASSERT_GE(stat.Arstider().size(), 3u);
  struct Case {
    const TzkRBPStatBetesTraktItem *Item;
    int Trakt, Karn, Nyckel;
  };
  // The December position fits both F1 and T1 but is taken by Förvinter, which comes first, so
  // Vinter stays at 0. The total is therefore 1 + 0 + 1 = 2 tract positions.
  const Case cases[] = {
      {stat.Arstider()[0].get(), 1, 0, 0},  // Förvinter
      {stat.Arstider()[1].get(), 0, 0, 0},  // Vinter
      {stat.Arstider()[2].get(), 1, 1, 1},  // Sommar
      {&stat.Total(), 2, 1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Item->ArsTid.toStdString());
    EXPECT_EQ(c.Item->CountGPSBetesTrakt, c.Trakt);
    EXPECT_EQ(c.Item->CountGPSKarn, c.Karn);
    EXPECT_EQ(c.Item->CountGPSNyckel, c.Nyckel);
  }
  // One more than the 2 in the total: the February position lies in S1 and so is inside, though no
  // season counts it.
  EXPECT_EQ(stat.GPSCountInside(), 3);
  ASSERT_NE(stat.ShapesGPS(), nullptr);
  // Five rows were written and the one without a readable time was dropped, so the last of the
  // consecutive numbers is 4.
  EXPECT_EQ(stat.ShapesGPS()->LayerAlla()->GetLastUid(), 4u);
  EXPECT_TRUE(QSvgRenderer(stat.EMFGPSFord()).isValid());
}

// Follows one run to its files: the charts in the output folder, then the two documents, which
// must be saved and opened in the same order, _L before _P.
TEST_F(RBPStatTest, ChartsAndTheTwoDocumentsAreWrittenAndOpened) {
  ExportedPlan plan(root_);
  TzkRBPStatBetesTrakt stat;
  stat.SetSameByar(&plan.Sets);
  const QString pdf = data_.file(QStringLiteral("Testby.20250101.120000.pdf"));
  stat.SetPathPDF(pdf);
  ASSERT_TRUE(stat.Execute());
  const QDir out(stat.DirOutPut());
  EXPECT_EQ(stat.EMFArealFord(), out.filePath(QString::fromUtf8("_Arealfördelning.svg")));
  // The tract "a/b:c" becomes "_a_b_c.svg": characters that cannot stand in a file name are
  // replaced by underscores. Loading each file with the SVG renderer proves it was written and can
  // be parsed.
  for (const QString &name : {QString::fromUtf8("_Arealfördelning.svg"), QString::fromUtf8("_Hela året.svg"),
                              QStringLiteral("_a_b_c.svg"), QStringLiteral("_T2.svg"), QStringLiteral("_S1.svg")})
    EXPECT_TRUE(QSvgRenderer(out.filePath(name)).isValid()) << name.toStdString();
  EXPECT_TRUE(stat.EMFGPSFord().isEmpty()) << "no GPS chart without GPS";
  // Only the last ending is replaced, so the date and time in the name, which also follow dots,
  // are kept.
  const std::vector<QString> expected{data_.file(QStringLiteral("Testby.20250101.120000_L.pdf")),
                                      data_.file(QStringLiteral("Testby.20250101.120000_P.pdf"))};
  EXPECT_EQ(standIns_.saved, expected);
  EXPECT_EQ(standIns_.opened, expected);
}

// The report's name holds its time to the second: a report whose name an earlier one holds keeps
// the earlier files and takes the next number after the stamp.
TEST_F(RBPStatTest, AReportOfTheSameSecondAsAnEarlierOneGetsANameOfItsOwn) {
  ExportedPlan plan(root_);
  const QString base = data_.file(QStringLiteral("Testby.20250101.120000"));
  {
    // Only the portrait document of an earlier run: the name is taken all the same.
    QFile f(base + QStringLiteral("_P.pdf"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("tidigare");
  }
  // The passes depend on each other: the earlier _P file pushes the first run to _2, and the names
  // taken by that run push the second to _3.
  for (const char *number : {"_2", "_3"}) {
    SCOPED_TRACE(number);
    standIns_.saved.clear();
    TzkRBPStatBetesTrakt stat;
    stat.SetSameByar(&plan.Sets);
    stat.SetPathPDF(base + QStringLiteral(".pdf"));
    ASSERT_TRUE(stat.Execute());
    const QString numbered = base + QString::fromLatin1(number);
    const QStringList saved(standIns_.saved.begin(), standIns_.saved.end());
    EXPECT_EQ(saved.join(u'\n').toStdString(),
              (numbered + QStringLiteral("_L.pdf\n") + numbered + QStringLiteral("_P.pdf")).toStdString());
    // The log tells where the report went.
    const QStringList told{TzkRBPStatBetesTrakt::TxtReportSaved(numbered + QStringLiteral("_L.pdf")),
                           TzkRBPStatBetesTrakt::TxtReportSaved(numbered + QStringLiteral("_P.pdf"))};
    // The whole log is compared, so a run that goes well may log these two lines and nothing else.
    EXPECT_EQ(stat.Log().join(u'\n').toStdString(), told.join(u'\n').toStdString());
  }
  QFile earlier(base + QStringLiteral("_P.pdf"));
  ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
  EXPECT_EQ(earlier.readAll(), "tidigare");
  // The _L name was free, yet it is not used: both documents of a run share one number, so a taken
  // _P moves _L as well.
  EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("_L.pdf")));
}

// The area chart: the whole year at X 0, then each season at 2i + 2, in hectares. The pictures
// per tract come last, each titled with the samebyar's names and the tract's while the names are
// shorter than 51 characters, else with the tract's name alone.
TEST_F(RBPStatTest, TheAreaChartShowsTheYearThenTheSeasonsAndEachTractUnderItsTitle) {
  // Takes the season names from the program's own list, so that the keys of the map match the
  // labels on the bars.
  const auto season = [](TArsTid at) { return TzkRBPDefsPlan::Arstider().Find(at)->Namn(); };
  // Each pair holds tract and key area in hectares, 10000 square metres each: 2500000 becomes 250
  // and 40000 becomes 4.
  const std::map<QString, std::pair<double, double>> hectares{{QString::fromUtf8("Hela året"), {250, 4}},
                                                              {season(atForVinter), {16, 0}},
                                                              {season(atVinter), {150, 0}},
                                                              {season(atSommar), {100, 4}}};
  // The first name has 13 characters and the second exactly 51, the shortest length at which the
  // title drops it.
  for (const QString &byNamn : {QStringLiteral("Testby sameby"), QString(51, u'x')}) {
    SCOPED_TRACE(byNamn.toStdString());
    ExportedPlan plan(root_, byNamn);
    TzkRBPStatBetesTrakt stat;
    stat.SetSameByar(&plan.Sets);
    stat.SetPathPDF(data_.file(QStringLiteral("X.pdf")));
    ASSERT_TRUE(stat.Execute());
    // All pictures are drawn with this one chart, so after Execute it still holds the last one,
    // that of tract S1 with its single bar at X 1.
    TzkBarChart &chart = *stat.Graphs()->chartAreal();
    const QString last = stat.Trakter().back()->PolyBetesTrakt->GetFieldAsString(QStringLiteral("Namn"));
    EXPECT_EQ(chart.Title(), byNamn.size() < 51 ? byNamn + QStringLiteral(", ") + last : last);
    ASSERT_EQ(chart.Series()[0].Bars().size(), 1u);
    EXPECT_EQ(chart.Series()[0].Bars()[0].X, 1);

    // Fills the chart anew with the year and the seasons, replacing the tract's bar. The checks of
    // the title and that bar must therefore come before this call.
    stat.ChartFill(chart, false);
    const auto &tracts = chart.Series()[0].Bars();
    const auto &keys = chart.Series()[2].Bars();
    ASSERT_EQ(tracts.size(), stat.Arstider().size() + 1);
    ASSERT_EQ(keys.size(), tracts.size());
    for (size_t i = 0; i < tracts.size(); ++i) {
      const QString label = i == 0 ? QString::fromUtf8("Hela året") : stat.Arstider()[i - 1]->ArsTid;
      SCOPED_TRACE(label.toStdString());
      // Bar 0 is the year at X 0; the seasons in bars 1, 2 and 3 stand at 2, 4 and 6.
      EXPECT_EQ(tracts[i].X, i == 0 ? 0.0 : 2.0 * double(i - 1) + 2);
      EXPECT_EQ(tracts[i].Label, label);
      ASSERT_TRUE(hectares.count(label));
      EXPECT_NEAR(tracts[i].Y, hectares.at(label).first, 1e-6);
      EXPECT_NEAR(keys[i].Y, hectares.at(label).second, 1e-6);
    }
  }
}

// The two cases stop at different points: one has no set at all, the other has a set built from an
// empty folder. Both must return false with exactly one log line, and neither may get as far as
// creating or opening a report.
TEST_F(RBPStatTest, ARunWithoutSamebyarOrTractsStopsWithItsMessage) {
  TzkRBPExportSameByar none;
  TempDir empty;
  ExportedPlan noTracts(empty.path());
  struct Case {
    const char *Label;
    TzkRBPExportSameByar *Sets;
    const char *Message;
  };
  const Case cases[] = {{"no sameby", &none, "Ingen byar valda."},
                        {"no tract", &noTracts.Sets, "Inga betestrakter funna"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Label);
    TzkRBPStatBetesTrakt stat;
    stat.SetSameByar(c.Sets);
    stat.SetPathPDF(data_.file(QStringLiteral("X.pdf")));
    EXPECT_FALSE(stat.Execute());
    EXPECT_EQ(stat.Log(), QStringList{QString::fromUtf8(c.Message)});
  }
  EXPECT_EQ(standIns_.reports, 0);
  EXPECT_TRUE(standIns_.opened.empty());
}

TEST_F(RBPStatTest, AReportNobodyConnectedIsNamedInTheLog) {
  ExportedPlan plan(root_);
  // The call returns a reference to the report factory, so assigning to it disconnects the one in
  // use.
  zkRBPReportCreate() = nullptr;
  TzkRBPStatBetesTrakt stat;
  stat.SetSameByar(&plan.Sets);
  stat.SetPathPDF(data_.file(QStringLiteral("X.pdf")));
  // The failure must come back as a false result and one log line, a general opening followed by
  // the name of what was not connected, and not as an exception out of Execute.
  EXPECT_FALSE(stat.Execute());
  ASSERT_EQ(stat.Log().size(), 1);
  EXPECT_TRUE(stat.Log()[0].startsWith(QString::fromUtf8("Fel vid beräkning av statistik för betesland: ")));
  EXPECT_TRUE(stat.Log()[0].contains(QStringLiteral("RBPReportCreate")));
}

// The marking takes each position through the tests in their order, in one pass: the marks and
// counts are those of the tests run one after the other over every position, for nested and
// overlapping polygons, several seasons, levels out of range and a missing polygon.
TEST(RBPStatGPS, OnePassMarksAsTheTestsOneAfterTheOther) {
  auto square = [](double x0, double y0, double x1, double y1) {
    auto s = std::make_unique<TGIS_Shape>(TGIS_ShapeType::Polygon);
    for (const TGIS_Point &p : rect(x0, y0, x1, y1)) s->AddPoint(p);
    return s;
  };
  // The first corner is repeated at the end to close the ring. Its slanted side makes the result
  // differ from that of its bounding box.
  auto triangle = std::make_unique<TGIS_Shape>(TGIS_ShapeType::Polygon);
  for (const TGIS_Point &p : {TGIS_Point{0, 0}, TGIS_Point{400, 0}, TGIS_Point{0, 400}, TGIS_Point{0, 0}}) triangle->AddPoint(p);
  const auto key = square(100, 100, 150, 150), core = square(80, 80, 220, 200), tract = square(50, 50, 300, 300),
             other = square(250, 250, 420, 390);
  struct Test {
    const TGIS_Shape *Poly;
    int At, Level;
  };
  // The order decides who claims a position. A missing polygon and season 9 are skipped entirely,
  // while level 0 still marks a position as inside but claims nothing.
  const Test plan[] = {{key.get(), 2, 3},   {core.get(), 2, 2},  {tract.get(), 2, 1}, {other.get(), 0, 1},
                       {triangle.get(), 1, 2}, {nullptr, 0, 1},  {tract.get(), 9, 1}, {other.get(), 0, 0},
                       {tract.get(), 0, 1},  {other.get(), 0, 1}, {core.get(), 1, 3}};
  // Positions on a grid wider than every polygon, off their outlines; seasons by position.
  TzkRBPExportShapeGPS lay;
  std::vector<TGIS_Point> pts;
  // Polygon corners are multiples of 10, while x ends in 2.5 or 7.5 and y in 6.5, or 3.5 below
  // zero, so no position lies on a straight side. On the triangle's slanted side x + y is 400, and
  // here the sum is 10(i + j) - 11.
  for (int i = 0; i < 45; ++i)
    for (int j = 0; j < 45; ++j) pts.push_back({i * 10 - 7.5, j * 10 - 3.5});
  for (size_t n = 0; n < pts.size(); ++n) {
    TGIS_Shape *pos = lay.CreateShape(TGIS_ShapeType::Point);
    pos->AddPoint(pts[n]);
    // Zeroes every field first, so that the inside marks start out unclaimed.
    for (int f = 0; f < lay.FieldCount(); ++f) pos->SetFieldAt(f, 0);
    pos->SetField(QStringLiteral("at0"), 1);
    pos->SetField(QStringLiteral("at1"), n % 3 == 0 ? 1 : 0);
    pos->SetField(QStringLiteral("at2"), n % 2 == 0 ? 1 : 0);
  }
  lay.SaveAll();   // as the statistics leave the positions

  // The tests one after the other, each over every position.
  std::vector<std::array<int, 4>> marks(pts.size(), {0, 0, 0, 0});
  std::vector<std::array<int, 4>> hits(std::size(plan), {0, 0, 0, 0});   // Hit1..3, claimed
  for (size_t t = 0; t < std::size(plan); ++t) {
    const Test &test = plan[t];
    if (!test.Poly || test.At > 7) continue;
    for (size_t n = 0; n < pts.size(); ++n) {
      if (!test.Poly->IsPointInside(pts[n])) continue;
      // Set before the season and level are looked at, so a position out of season still counts as
      // inside.
      marks[n][0] = 1;
      const bool season = test.At == 0 || (test.At == 1 && n % 3 == 0) || (test.At == 2 && n % 2 == 0);
      // Only the test's own level has to be free; lower levels may already be taken.
      if (!season || test.Level < 1 || test.Level > 3 || marks[n][size_t(test.Level)] != 0) continue;
      // Writes all levels up to the test's own, over earlier claims too. Position 462 at (92.5,
      // 116.5) lies in core but not in key: the season 2 core test gives levels 1 and 2 the value
      // 3, then the last test finds level 3 free and sets all three to 2.
      for (int l = 1; l <= test.Level; ++l) marks[n][size_t(l)] = test.At + 1;
      ++hits[t][0];
      if (test.Level >= 2) ++hits[t][1];
      if (test.Level >= 3) ++hits[t][2];
      ++hits[t][3];
    }
  }

  std::vector<TzkRBPGPSInsideTest> tests(std::size(plan));
  for (size_t t = 0; t < tests.size(); ++t) {
    tests[t].Poly = plan[t].Poly;
    tests[t].At = plan[t].At;
    tests[t].Level = plan[t].Level;
  }
  // Does the whole marking in one call and fills the hit counters of each test; it also sets the
  // inside fields read back below.
  lay.InsideSet(tests);
  for (size_t t = 0; t < tests.size(); ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(tests[t].Hit1, hits[t][0]);
    EXPECT_EQ(tests[t].Hit2, hits[t][1]);
    EXPECT_EQ(tests[t].Hit3, hits[t][2]);
    EXPECT_EQ(tests[t].Claimed, hits[t][3]);
  }
  // Guards against a comparison of zeros with zeros: these tests, at levels 3, 2 and 1, must
  // really have claimed something.
  EXPECT_GT(hits[0][3], 0);   // the plan claims at every level
  EXPECT_GT(hits[4][1], 0);
  EXPECT_GT(hits[3][3], 0);
  for (size_t n = 0; n < pts.size(); ++n) {
    // Numbers start at 1 and follow the order of creation, so position n has number n + 1.
    TGIS_Shape *pos = lay.GetShape(TGIS_Uid(n + 1));
    ASSERT_NE(pos, nullptr);
    for (int l = 0; l < 4; ++l)
      EXPECT_EQ(pos->GetFieldAsInteger(QStringLiteral("inside%1").arg(l)), marks[n][size_t(l)]) << n << " " << l;
  }
  // The marks are edits of the positions: reverted, none is left.
  lay.RevertShapes();
  for (TGIS_Shape *pos : lay.Loop())
    for (int l = 0; l < 4; ++l) EXPECT_EQ(pos->GetFieldAsInteger(QStringLiteral("inside%1").arg(l)), 0);
}

// The code read is the first number in the text: " 5 0" counts as visited despite the leading
// space, while "0 111" does not, because its later code is ignored.
TEST(RBPStatHelpers, VisitedByTheFirstCodeAndFileEndings) {
  TGIS_LayerVector lay;
  lay.Build(QString(), GisNoWorld(), TGIS_ShapeType::Point);
  lay.AddField(QStringLiteral("BetesTyp"), TGIS_FieldType::String, 20);
  const std::pair<const char *, bool> cases[] = {{"", false},    {"0", false},      {"x", false},  {"1", true},
                                                 {"111", true},  {"111 112", true}, {" 5 0", true}, {"0 111", false}};
  for (const auto &[value, visited] : cases) {
    TGIS_Shape *shp = lay.CreateShape();
    shp->SetField(QStringLiteral("BetesTyp"), QString::fromLatin1(value));
    EXPECT_EQ(zkInvPktBesokt(*shp), visited) << '"' << value << '"';
  }
  EXPECT_EQ(zkChangeFileExt(QStringLiteral("/u/X1.20250101.120000.pdf"), QStringLiteral("_L.pdf")),
            QStringLiteral("/u/X1.20250101.120000_L.pdf"));
  // The dot in the folder name is no file ending, so the new ending is added and the path before
  // it stays whole.
  EXPECT_EQ(zkChangeFileExt(QStringLiteral("/u.v/X1"), QStringLiteral("_P.pdf")), QStringLiteral("/u.v/X1_P.pdf"));
}

// Saves settings, reads them before and after "WindowState" exists, and checks that only the
// second read takes them over.
TEST(RBPSummarySettings, ReadOnlyOnceTheExportWindowWasSaved) {
  PlanDefs defs;
  TzkRBPSummarySettings stored;
  stored.DoIntro = false;
  stored.DoGPS = true;
  stored.PageSize = QStringLiteral("A3");
  stored.BLLegend = bllNone;
  stored.Save();

  TzkRBPSummarySettings before;
  before.Read();
  EXPECT_TRUE(before.DoIntro) << "no \"WindowState\": the defaults stay";
  EXPECT_EQ(before.PageSize, QStringLiteral("A4"));

  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(defs->KeyAppExport(), true));
    // It is the presence of the value that matters: 0 is enough to let the stored settings be
    // read.
    reg.WriteInteger(QStringLiteral("WindowState"), 0);
    // Removes one stored setting, so that the read below meets a gap among values that are there.
    reg.DeleteValue(QStringLiteral("SummaryMapDPI"));
  }
  TzkRBPSummarySettings after;
  // Must be set before Read, to show that a missing value leaves the field alone and does not
  // reset it.
  after.MapDPI = QStringLiteral("300");
  after.Read();
  EXPECT_FALSE(after.DoIntro);
  EXPECT_TRUE(after.DoGPS);
  EXPECT_EQ(after.PageSize, QStringLiteral("A3"));
  EXPECT_EQ(after.BLLegend, bllNone);
  EXPECT_EQ(after.MapDPI, QStringLiteral("300")) << "a value not stored keeps what it is";
}
