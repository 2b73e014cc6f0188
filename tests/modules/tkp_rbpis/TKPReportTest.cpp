// The off-road driving plan's report of one sameby: its texts and objects in the order of the
// tree, deleted objects left out, the map pictures asked for per object, and its file names.
#include "TKPTestSupport.h"

#include "core/zkSplash.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"
#include "modules/tkp_rbpis/zkTKPPlan.h"
#include "modules/tkp_rbpis/zkTKPReport.h"
#include "platform/DesktopOpen.h"
#include "platform/Questions.h"

#include <QDate>
#include <QLocale>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

// Both tests start from the same small plan of sameby TA, written as table rows and read back
// through the display layers. In Borttag the live rows hold 1 and the deleted ones 2, so every
// level but the measures has something the report must leave out.
class TKPReport : public testing::Test {
protected:
  void SetUp() override {
    // A skip raised here leaves SetUp at once and keeps the test body from running, so no test
    // meets an unbuilt plan.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) GTEST_SKIP() << "pdftotext missing";
    // Two routes, the second deleted; the first with two sub-stretches (one deleted) and a done
    // and an undone measure.
    fx.Write(kBasLed, {{TGIS_ShapeType::Polygon, rect(405000, 7005000, 405010, 7005100),
                        {{"SamebyId", "TA"}, {"GUID", "{R1}"}, {"Borttag", 1}, {"Namn", "Fjällleden"}, {"Prio1", 3},
                         {"Prio2", 2}, {"Prio3", 1}, {"LangdKM", 0.4}, {"Beskr", "Leden över fjället"},
                         {"AndradAv", "Nils"}, {"AndradDen", "2024-05-06 07:08:09"}}},
                       {TGIS_ShapeType::Polygon, rect(405000, 7005000, 405010, 7005100),
                        {{"SamebyId", "TA"}, {"GUID", "{R2}"}, {"Borttag", 2}, {"Namn", "Gamla leden"}}}});
    // Children hang on their parent by GUID text: Parent names {R1} here and {S1} for the measures
    // below. Row order gives {S1} before {S3}, which the order checks rely on.
    fx.Write(kStracka, {{TGIS_ShapeType::Arc, line(405005, 7005000, 405005, 7005100),
                         {{"SamebyId", "TA"}, {"GUID", "{S1}"}, {"Parent", "{R1}"}, {"Borttag", 1}, {"Namn", "Norra"},
                          {"BreddM", 4}, {"Beskr", "Sträckan norrut"}}},
                        {TGIS_ShapeType::Arc, line(405005, 7005000, 405005, 7005100),
                         {{"SamebyId", "TA"}, {"GUID", "{S2}"}, {"Parent", "{R1}"}, {"Borttag", 2}, {"Namn", "Borttagna"}}},
                        {TGIS_ShapeType::Arc, line(405006, 7005000, 405006, 7005100),
                         {{"SamebyId", "TA"}, {"GUID", "{S3}"}, {"Parent", "{R1}"}, {"Borttag", 1}, {"Namn", "Södra"}}}});
    // Only {A1} has a UtfordDen; its absence on {A2} is what makes that measure undone.
    fx.Write(kAtgard, {{TGIS_ShapeType::Arc, line(405005, 7005010, 405005, 7005050),
                        {{"SamebyId", "TA"}, {"GUID", "{A1}"}, {"Parent", "{S1}"}, {"Borttag", 1}, {"AtgKod", 1},
                         {"UtfordDen", "2021-03-14 06:05:00"}, {"Beskr", "Spången lagd"}}},
                       {TGIS_ShapeType::Arc, line(405005, 7005060, 405005, 7005090),
                        {{"SamebyId", "TA"}, {"GUID", "{A2}"}, {"Parent", "{S1}"}, {"Borttag", 1}, {"AtgKod", 1},
                         {"Beskr", "Spången planerad"}}}});
    // The rows must be in the file before the layers are opened, because the tree is built from
    // those layers.
    db->Open(zkSplashNone());
    db->SetScopeToCurrentBy();
    layers = db->OpenLayers();
    plan.Build(layers[0], fx.Root() + "/TKP/TKP Aktuell");
  }

  // Declared first because Created() needs the definitions and data folder it sets up; members are
  // destroyed in reverse, so the plan goes before the database and the folder goes last.
  TKPFixture fx;
  std::unique_ptr<TzkTKPDB> db = fx.Created();
  std::vector<TzkTKPLayer *> layers;
  TzkTKPPlan plan{zkSplashNone()};
};

}  // namespace

TEST_F(TKPReport, TitlesRoutesAndTextsInTreeOrderWithoutDeletedObjects) {
  TfrmTKPReport rep;
  QStringList pictured;
  // Stands in for the map: it notes which object asked and returns a plain image of exactly the
  // size requested.
  rep.SetMapPicture([&](TzkFeature *f, const QSize &size) {
    pictured << f->GUIDStored();
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    return img;
  });
  TzkTKPSameBy *by = plan.Find("TA");
  ASSERT_TRUE(rep.Prepare(by));
  // Two routes, three sub-stretches and two measures make 7. Deleted objects are thus dropped when
  // printing, not when preparing.
  EXPECT_EQ(rep.Rows().size(), 7u) << "every object, deleted ones included";
  const QString pdf = fx.Root() + "/rapport.pdf";
  ASSERT_TRUE(rep.SaveAsPDF(pdf));
  // The layout output pads columns and breaks lines; folding each run of whitespace to one space
  // lets a phrase match across them.
  const QString text = tkpPdfText(pdf).simplified();
  // Each search starts where the last match ended, so the repeated measure heading must really
  // occur twice. "Längd (km): 0" stops before the decimals of 0.4 and so doesn't depend on the
  // decimal separator.
  expectTextsInOrder(text, {"TerrängKörningsPlan (TKP), Muonio sameby", "Planen senast ändrad 2024-05-06 07:08:09 av Nils",
                            "Planen avser den körning", "Basleder", "Varje basled får en prioritet",
                            "Användning / belastning:", "Basled: Fjällleden", "Längd (km): 0", "Leden över fjället",
                            "Basled: Fjällleden Delsträcka: Norra", "Sträckan norrut",
                            "Basled: Fjällleden Delsträcka: Norra Åtgärd:", "Spången lagd",
                            "Basled: Fjällleden Delsträcka: Norra Åtgärd:", "Spången planerad",
                            "Basled: Fjällleden Delsträcka: Södra"});
  EXPECT_TRUE(text.contains(QString::fromUtf8("\u201Dbasled\u201D")));
  EXPECT_FALSE(text.contains("Gamla leden"));
  EXPECT_FALSE(text.contains("Borttagna"));
  EXPECT_TRUE(text.contains("Utförd: <>"));
  // The priority is the sum of the three criteria; a sub-stretch prints its width in metres.
  EXPECT_TRUE(text.contains("Prioritet: 6")) << "3 + 2 + 1";
  EXPECT_TRUE(text.contains("Bredd (m): 4"));
  // The expected date is formatted with the default locale, so the check follows the machine's
  // settings.
  EXPECT_TRUE(text.contains("Utförd: " + QLocale().toString(QDate(2021, 3, 14), QLocale::ShortFormat)));
  // Depth first: a sub-stretch, its measures, then the next sub-stretch. Routes ask for no
  // picture, nor does the deleted {S2}. The extra parentheses keep the macro from splitting the
  // list at its commas.
  EXPECT_EQ(pictured, (QStringList{"{S1}", "{A1}", "{A2}", "{S3}"}));
}

// The report is written where its name says, opened (a viewer that does not open it is named), and
// two of one second get two names; a file that cannot be written says so and opens nothing.
TEST_F(TKPReport, FileNamesAndTheFailureBox) {
  // Puts the export folder and the program-wide open function back even when an ASSERT leaves the
  // test early. The reference comes first because the initializer of dir reads through it.
  struct Restore {
    TzkRBPDefs &defs;
    QString dir = defs.ExportDir();
    TDesktopOpenFunction open = DesktopOpenFunction();
    ~Restore() {
      defs.SetExportDir(dir);
      DesktopOpenFunction() = open;
    }
  } restore{fx.Defs()};
  fx.Defs().SetExportDir(fx.Root() + "/ut");
  QDir().mkpath(fx.Root() + "/ut");
  QStringList opened;
  // Records the path instead of starting a viewer, and reports success.
  DesktopOpenFunction() = [&](const QString &p) {
    opened << p;
    return TDesktopOpened(true);
  };
  const bool first = TfrmTKPReport::ShowReport(plan.Find("TA"));
  const bool second = TfrmTKPReport::ShowReport(plan.Find("TA"));
  ASSERT_TRUE(first && second);
  // Must be an ASSERT, since the next line indexes both entries.
  ASSERT_EQ(opened.size(), 2);
  EXPECT_NE(opened[0], opened[1]);
  for (const QString &p : opened) {
    EXPECT_TRUE(QFileInfo::exists(p));
    EXPECT_TRUE(QFileInfo(p).fileName().startsWith("TKP Muonio sameby ")) << p.toStdString();
  }

  ScopedScriptedQuestions questions;
  // A viewer that does not open the written report is named.
  DesktopOpenFunction() = [](const QString &) { return TDesktopOpened(TDesktopOpenFault::NoApplication); };
  questions->ExpectMessage(mrOk, QStringLiteral("inget program på datorn är kopplat till den här filtypen"));
  // The result tells whether the report was written, so it stays true when only the viewer fails.
  EXPECT_TRUE(TfrmTKPReport::ShowReport(plan.Find("TA")));
  // Zero left means the expected box was really shown.
  EXPECT_EQ(questions->PendingCount(), 0);

  // An ordinary file used as a folder: no path below it can be created, whatever rights the user
  // running the test has.
  const QString blocker = fx.Root() + "/block";
  touch(blocker);
  questions->ExpectMessage(mrOk, QStringLiteral("Fel vid export till PDF: "));
  TfrmTKPReport rep;
  rep.Prepare(plan.Find("TA"));
  rep.SetMapPicture([](TzkFeature *, const QSize &) { return QImage(); });
  EXPECT_FALSE(rep.SaveAsPDF(blocker + "/x.pdf"));
}
