// The facilities' report of one sameby: the three reports with only live objects, the texts for
// objects of no known year, the facilities' map views, and a sameby with facilities only.
#include "TKPTestSupport.h"

#include "core/zkSplash.h"
#include "modules/tkp_rbpis/zkRBPISDefs.h"
#include "modules/tkp_rbpis/zkRBPISReport.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

class RBPISReport : public testing::Test {
protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) GTEST_SKIP() << "pdftotext missing";
    // Two facilities, one of diameter 0 and one of no known year.
    write("Anlaggning", {{TGIS_ShapeType::Point, {{405500, 7005500}},
                          {{"SamebyId", "TA"}, {"GUID", "{F1}"}, {"Borttag", 1}, {"Namn", "Hagen"}, {"AnlTyp", 30},
                           {"AnlDiam", 50}, {"AktAr", 0}, {"Beskr", "Hagen vid sjön"}}},
                         {TGIS_ShapeType::Point, {{405700, 7005700}},
                          {{"SamebyId", "TA"}, {"GUID", "{F2}"}, {"Borttag", 1}, {"Namn", "Kåtan"}, {"AnlTyp", 30},
                           {"AnlDiam", 0}, {"AktAr", 2019}}}});
  }
  // A route of no known year with a live stretch and measure, and a deleted stretch with its
  // measure.
  void writeRoutes() {
    write("FlyttLed", {{TGIS_ShapeType::Polygon, rect(405000, 7005000, 405010, 7005100),
                        {{"SamebyId", "TA"}, {"GUID", "{R1}"}, {"Borttag", 1}, {"Namn", "Fjällleden"}, {"LedTyp", 30},
                         {"AktAr", 0}, {"Beskr", "Leden över fjället"}, {"AndradAv", "Nils"},
                         {"AndradDen", "2024-05-06 07:08:09"}}}});
    write("FlyttStracka", {{TGIS_ShapeType::Arc, line(405005, 7005000, 405005, 7005100),
                            {{"SamebyId", "TA"}, {"GUID", "{S1}"}, {"Parent", "{R1}"}, {"Borttag", 1}, {"Namn", "Norra"},
                             {"BreddM", 400}, {"Beskr", "Sträckan norrut"}}},
                           {TGIS_ShapeType::Arc, line(405006, 7005000, 405006, 7005100),
                            {{"SamebyId", "TA"}, {"GUID", "{S2}"}, {"Parent", "{R1}"}, {"Borttag", 2},
                             {"Namn", "Borttagna"}}}});
    write("FlyttAtgard", {{TGIS_ShapeType::Arc, line(405005, 7005010, 405005, 7005050),
                           {{"SamebyId", "TA"}, {"GUID", "{A1}"}, {"Parent", "{S1}"}, {"Borttag", 1}, {"AtgKod", 1},
                            {"UtfordDen", "2021-03-14 06:05:00"}, {"Beskr", "Spången lagd"}}},
                          {TGIS_ShapeType::Arc, line(405006, 7005010, 405006, 7005050),
                           {{"SamebyId", "TA"}, {"GUID", "{A2}"}, {"Parent", "{S2}"}, {"Borttag", 1}, {"AtgKod", 1},
                            {"Beskr", "Spången som gick"}}}});
  }
  void write(const QString &table, const std::vector<TKPRow> &rows) { fx.Write(table, rows, TzkRBPISDefs::DBPath()); }
  TzkRBPISSameBy *open() {
    db->Open(zkSplashNone());
    db->SetScopeToCurrentBy();
    layers = db->OpenLayers();
    plan.Build(layers[0], fx.Root() + "/Anlaggningar/Anlaggningar Aktuell");
    return plan.Find("TA");
  }
  // The report of the sameby through pdftotext, the objects pictured in pictured.
  QString report(TfrmRBPISReport &rep, TzkRBPISSameBy *by) {
    rep.SetMapPicture([this](TzkFeature *f, const QSize &size) {
      pictured << f->GUIDStored();
      QImage img(size, QImage::Format_RGB32);
      img.fill(Qt::darkGreen);
      return img;
    });
    EXPECT_TRUE(rep.Prepare(by));
    const QString pdf = fx.Root() + "/rapport.pdf";
    EXPECT_TRUE(rep.SaveAsPDF(pdf));
    // pdftotext writes the ligatures of the font.
    return tkpPdfText(pdf).simplified().replace(QChar(0xFB02), QStringLiteral("fl")).replace(QChar(0xFB01), QStringLiteral("fi"));
  }

  TKPFixture fx;
  std::unique_ptr<TzkRBPISDB> db = TKPFixture::Created<TzkRBPISDB, TzkRBPISLayersCheck>(TzkRBPISDefs::DBPath());
  std::vector<TzkRBPISLayer *> layers;
  TzkRBPISPlan plan{zkSplashNone()};
  QStringList pictured;
};

}  // namespace

TEST_F(RBPISReport, ThreeReportsOfTheLiveObjects) {
  writeRoutes();
  TzkRBPISSameBy *by = open();
  ASSERT_TRUE(by);
  TfrmRBPISReport rep;
  const QString text = report(rep, by);
  EXPECT_EQ(rep.Rows().size(), 5u) << "a route, a stretch, a measure and two facilities";
  expectTextsInOrder(text, {"Mina anläggningar, Muonio sameby", "Planen senast ändrad 2024-05-06 07:08:09 av Nils",
                            "Mina anläggningar är samebyns egen dokumentation", "Flyttleder", "Via flyttleder sker",
                            ": Fjällleden", "Aktualitet: Gammal flyttled", "Leden över fjället",
                            "Flyttled: Fjällleden Delsträcka: Norra", "Bredd (m): 400", "Sträckan norrut",
                            "Flyttled: Fjällleden Delsträcka: Norra Åtgärd:", "Spången lagd", "Fasta anläggningar",
                            "Rennäringens fasta anläggningar", ": Hagen", "Storlek (ungefärlig diameter i meter): 50",
                            "Aktualitet: Gammal anläggning", "Hagen vid sjön", ": Kåtan", "Aktualitet: 2019"});
  EXPECT_FALSE(text.contains("Borttagna"));
  EXPECT_FALSE(text.contains("Spången som gick"));
  EXPECT_TRUE(text.contains("Mina anläggningar")) << "the footer";
  // A facility of diameter 0 has no view and prints without a picture.
  EXPECT_EQ(pictured, (QStringList{"{S1}", "{A1}", "{F1}"}));
  // The document information keeps the module's short name, as the report files do.
  if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) return;
  const QString info = tkpPdfTool(QStringLiteral("pdfinfo"), {fx.Root() + "/rapport.pdf"});
  for (const QString &line : {QString::fromUtf8("Subject:         RBPIS, sammanställning"), QStringLiteral("Creator:         RBPIS")})
    EXPECT_TRUE(info.contains(line + u'\n')) << line.toStdString() << " missing from\n" << info.toStdString();
}

// A facility's view is centred on it, 12 diameters wide; at diameter 0 it has no area.
TEST_F(RBPISReport, AFacilitysViewGrowsWithItsDiameter) {
  TzkRBPISSameBy *by = open();
  ASSERT_TRUE(by);
  TfrmRBPISReport rep;
  const TGIS_Extent e = rep.PictureView(by->Anlaggningar()->AnlaggningarGet(0));
  EXPECT_DOUBLE_EQ(e.Width(), 600);
  EXPECT_DOUBLE_EQ(e.Height(), 600);
  EXPECT_DOUBLE_EQ((e.XMin + e.XMax) / 2, 405500);
  EXPECT_DOUBLE_EQ((e.YMin + e.YMax) / 2, 7005500);
  EXPECT_EQ(rep.PictureView(by->Anlaggningar()->AnlaggningarGet(1)).Width(), 0);
}

// Facilities without routes: the route parts with their title pages only, the facilities whole.
TEST_F(RBPISReport, FacilitiesWithoutRoutes) {
  TzkRBPISSameBy *by = open();
  ASSERT_TRUE(by);
  TfrmRBPISReport rep;
  const QString text = report(rep, by);
  expectTextsInOrder(text, {"Flyttleder", "Via flyttleder sker", "Fasta anläggningar", ": Hagen", ": Kåtan"});
  EXPECT_FALSE(text.contains("Delsträcka:"));
  EXPECT_TRUE(QFileInfo(TfrmRBPISReport::ReportFileName(by)).fileName().startsWith("RBPIS Muonio sameby "));
}
