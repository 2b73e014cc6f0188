// The facilities' exchange packages: the four shapefiles written for one sameby, the package read
// back for a comparison with the local plan, the import of chosen objects into the own sameby
// and the replacement of another sameby's routes and facilities.
#include "TKPTestSupport.h"

#include "core/zkZip.h"
#include "editing/zkEditHistory.h"
#include "kit/formats/GisLayerSHP.h"
#include "modules/tkp_rbpis/zkRBPISDefs.h"
#include "modules/tkp_rbpis/zkRBPISExchange.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

const QString kRxTabAnl = QStringLiteral("Anlaggning");
const QString kRxTabLed = QStringLiteral("FlyttLed");
const QString kRxTabStr = QStringLiteral("FlyttStracka");
const QString kRxTabAtg = QStringLiteral("FlyttAtgard");
const QString kRxAnl = QStringLiteral("{00000000-0000-0000-0000-0000000000D0}");
const QString kRxLed = QStringLiteral("{00000000-0000-0000-0000-0000000000D1}");
const QString kRxStr = QStringLiteral("{00000000-0000-0000-0000-0000000000D2}");
const QString kRxAtg = QStringLiteral("{00000000-0000-0000-0000-0000000000D3}");

// 1000 characters with letters of two bytes.
QString rxLongText() {
  // The piece has 17 characters, so the loop stops after 59 of them, at 1003. Cut to 999 and
  // closed with a full stop the text is exactly 1000 long, and its last character shows whether
  // the end was lost.
  QString s;
  while (s.size() < 1000) s += QStringLiteral("Kåtan vid älven, ");
  return s.left(999) + u'.';
}

class RBPISExchange : public testing::Test {
protected:
  RBPISExchange() { EditHistory()->Clear(); }
  // The package is let go while the plan, the database and the data folder still exist.
  ~RBPISExchange() override {
    ex.ClearPackage();
    EditHistory()->Clear();
  }

  QString file() const { return TzkRBPISDefs::DBPath(); }
  void writeFacility(const QString &name = QStringLiteral("Hagen")) {
    fx.Write(kRxTabAnl, {{TGIS_ShapeType::Point, {{405500, 7005500}},
                     {{"SamebyId", "TA"}, {"GUID", kRxAnl}, {"Borttag", 1}, {"Namn", name}, {"AnlTyp", 30},
                      {"AnlDiam", 40}, {"Beskr", rxLongText()}, {"AndradDen", "2024-01-01 10:00:00"}}}},
             file());
  }
  // Three levels tied by Parent: the measure names the stretch and the stretch names the route.
  // The measure covers y 7005010 to 7005050 of the stretch's line.
  void writeRoute() {
    fx.Write(kRxTabLed, {{TGIS_ShapeType::Polygon, rect(405000, 7005000, 405010, 7005100),
                     {{"SamebyId", "TA"}, {"GUID", kRxLed}, {"Borttag", 1}, {"Namn", "Leden"}, {"LedTyp", 30},
                      {"AndradDen", "2024-01-01 10:00:00"}}}},
             file());
    fx.Write(kRxTabStr, {{TGIS_ShapeType::Arc, line(405005, 7005000, 405005, 7005100),
                     {{"SamebyId", "TA"}, {"GUID", kRxStr}, {"Parent", kRxLed}, {"Borttag", 1}, {"Namn", "Norr"},
                      {"BreddM", 10}, {"AndradDen", "2024-01-01 10:00:00"}}}},
             file());
    fx.Write(kRxTabAtg, {{TGIS_ShapeType::Arc, line(405005, 7005010, 405005, 7005050),
                     {{"SamebyId", "TA"}, {"GUID", kRxAtg}, {"Parent", kRxStr}, {"Borttag", 1}, {"BreddM", 10},
                      {"AndradDen", "2024-01-01 10:00:00"}}}},
             file());
  }
  // Changes the file behind the plan's back: the statement runs on a layer opened for this call,
  // with %1 replaced by the name of its feature table. The plan knows nothing of it until open()
  // is called again.
  void sql(const QString &table, const QString &set) {
    auto raw = TKPFixture::Table(file(), table);
    raw->Query(QString(set).arg(raw->FeatureTable())).Exec();
  }
  void emptyDB() {
    for (const QString &t : {kRxTabAnl, kRxTabLed, kRxTabStr, kRxTabAtg}) sql(t, QStringLiteral("DELETE FROM \"%1\""));
  }
  // Also used to read the file again after a change: each call opens the layers and rebuilds the
  // plan from them.
  void open(bool bAll = false) {
    db->Open();
    ASSERT_TRUE(db->Active());
    if (bAll) db->SetScopeToAllaByar();
    else db->SetScopeToCurrentBy();
    layers = db->OpenLayers();
    plan.Build(layers[0], docs);
  }
  // Looked up on each call and not kept, since a rebuild or a replacement may exchange the object.
  // It can be null, so tests assert it first.
  TzkRBPISSameBy *by() const { return plan.Find(QStringLiteral("TA")); }
  QString exportPackage() {
    const QString zip = fx.Root() + "/ut/Mina anläggningar TA.zip";
    QDir().mkpath(fx.Root() + "/ut");
    ex.ExportSameBy(&plan, by(), iemInternal, TzkPlanModuleExchange::EPSGSweref, zip);
    return zip;
  }
  // What an earlier call left is removed first, so the folder holds the files of this package
  // alone.
  QString unzipped(const QString &zip) {
    const QString dir = fx.Root() + "/uppackat";
    QDir(dir).removeRecursively();
    zkZip::UnZipTo(zip, dir);
    return dir;
  }
  // Each comparison must also leave the status empty, so an empty result means no differences and
  // not a refusal.
  std::vector<TzkExchangeRow> compare() {
    QString status;
    auto rows = ex.CompareOwn(&plan, "TA", status);
    EXPECT_TRUE(status.isEmpty()) << status.toStdString();
    return rows;
  }

  TKPFixture fx;
  // The order of the members matters: DBPath() and Root() need fx to be set up first, and ex,
  // declared last, is destroyed before the plan and the database.
  std::unique_ptr<TzkRBPISDB> db = TKPFixture::Created<TzkRBPISDB, TzkRBPISLayersCheck>(TzkRBPISDefs::DBPath());
  QString docs = fx.Root() + "/Anlaggningar/Anlaggningar Aktuell";
  std::vector<TzkRBPISLayer *> layers;
  TzkRBPISPlan plan;
  TzkRBPISExchange ex;
};

}  // namespace

// A sameby with facilities and no routes: four files, the route files empty with all their
// fields, the facility's description split into its five pieces; the names of the module.
TEST_F(RBPISExchange, FacilitiesWithoutRoutesGiveFourFiles) {
  writeFacility();
  open();
  EXPECT_TRUE(QFileInfo(ex.DefaultPackageName(by())).fileName().startsWith("Mina anläggningar Muonio sameby "));
  EXPECT_TRUE(ex.TempDir().endsWith("/RBPISImpExp")) << ex.TempDir().toStdString();
  const QString dir = unzipped(exportPackage());
  // Only the .shp files are compared, as a shapefile also has companion files; sorting by name
  // makes the order of the list certain.
  EXPECT_EQ(QDir(dir).entryList({"*.shp"}, QDir::Files, QDir::Name),
            (QStringList{"Anlaggning.shp", "FlyttAtgard.shp", "FlyttLed.shp", "FlyttStracka.shp"}));
  for (const auto &[shp, field] : std::vector<std::pair<QString, QString>>{
           {"FlyttLed.shp", "LedTyp"}, {"FlyttStracka.shp", "BreddM"}, {"FlyttAtgard.shp", "AtgKod"}}) {
    auto lay = openShapes(dir + "/" + shp);
    EXPECT_GE(lay->FindField(field), 0) << shp.toStdString();
    EXPECT_GE(lay->FindField("Beskr4"), 0) << shp.toStdString();
    EXPECT_GE(lay->FindField("ORIG_ID"), 0) << shp.toStdString();
    int n = 0;
    for (TGIS_Shape *s : lay->Loop()) (void)s, ++n;
    EXPECT_EQ(n, 0) << shp.toStdString();
  }
  auto anl = openShapes(dir + "/Anlaggning.shp");
  TGIS_Shape *s = anl->GetShape(1);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->GetFieldAsString("Namn"), "Hagen");
  EXPECT_EQ(s->GetFieldAsInteger("AnlDiam"), 40);
  // The text has to reach as far as Beskr4, and BeskrJoin must then give back exactly what was
  // written to the database.
  EXPECT_FALSE(s->GetFieldAsString("Beskr4").isEmpty());
  EXPECT_EQ(TzkPlanModuleExchange::BeskrJoin(s), rxLongText());
}

// The package over an empty plan offers every object as made by the sender, the routes' rows
// and then the facility's; imported and saved the facility keeps its whole description.
TEST_F(RBPISExchange, TheOwnSamebyImportsFacilitiesAndRoutes) {
  writeFacility();
  writeRoute();
  open();
  const QString zip = exportPackage();
  ASSERT_TRUE(ex.LoadPackage(zip)) << ex.Log().join('\n').toStdString();
  // Only differences give rows, so equal objects on both sides give none.
  EXPECT_TRUE(compare().empty()) << "one's own package, unchanged";

  emptyDB();
  open();
  ASSERT_TRUE(ex.LoadPackage(zip));
  const std::vector<TzkExchangeRow> rows = compare();
  ASSERT_EQ(rows.size(), 4u);
  // The cells are the route or facility, the stretch, the measure and the state. A level that does
  // not apply shows "-", and a lower row repeats the names above it, as in "Leden", "Norr". The
  // measure has no name, so only its first two cells are compared.
  EXPECT_EQ(rows[0].Cells, (QStringList{"Flyttled: Leden", "-", "-", "Skapad externt"}));
  EXPECT_EQ(rows[1].Cells, (QStringList{"Leden", "Norr", "-", "Skapad externt"}));
  EXPECT_EQ(rows[2].Cells.mid(0, 2), (QStringList{"Leden", "Norr"}));
  EXPECT_EQ(rows[3].Cells, (QStringList{"Fast anläggning: Hagen", "-", "-", "Skapad externt"}));
  std::vector<TzkFeature *> objs;
  // These features belong to the loaded package, which therefore has to stay loaded until the
  // import is done.
  for (const auto &r : rows) objs.push_back(r.Imported);
  ASSERT_TRUE(ex.ImportOwnObjects(&plan, "TA", objs)) << ex.Log().join('\n').toStdString();
  EXPECT_TRUE(EditHistory()->UnDoPossible()) << "one undo step";
  ASSERT_TRUE(by());
  ASSERT_EQ(by()->Anlaggningar()->AnlaggningCount(), 1);
  EXPECT_EQ(by()->Anlaggningar()->AnlaggningarGet(0)->EditAction(), eaNew);
  ASSERT_TRUE(plan.Save()) << plan.Log().join('\n').toStdString();
  EXPECT_EQ(fx.Values(kRxTabAnl, "Beskr", file()), QStringList{rxLongText()});
  // The objects keep the sender's GUIDs, which lets a later comparison recognise them.
  EXPECT_EQ(fx.Values(kRxTabAnl, "GUID", file()), QStringList{kRxAnl});
  EXPECT_EQ(fx.Values(kRxTabAtg, "GUID", file()), QStringList{kRxAtg});
}

// A facility changed here after the package was written is offered as changed on this computer.
TEST_F(RBPISExchange, AFacilityChangedLocallyIsShownAsSuch) {
  writeFacility();
  writeRoute();
  open();
  const QString zip = exportPackage();
  // The local date moves from 2024-01-01 to 2025-06-01, later than the one in the package. open()
  // then has to read the file again before the comparison.
  sql(kRxTabAnl, QStringLiteral("UPDATE \"%1\" SET AndradDen = '2025-06-01 10:00:00', Namn = 'Nya hagen'"));
  open();
  ASSERT_TRUE(ex.LoadPackage(zip));
  const std::vector<TzkExchangeRow> rows = compare();
  ASSERT_EQ(rows.size(), 1u);
  // The row names the facility as the package does, "Hagen", not by its new local name. The
  // untouched route, stretch and measure give no rows.
  EXPECT_EQ(rows[0].Cells, (QStringList{"Fast anläggning: Hagen", "-", "-", "Ändrad på denna dator"}));
  EXPECT_TRUE(TzkPlanModuleExchange::ChangedLocally(rows[0].Imported));
}

// Another sameby's routes and facilities are replaced whole, in one transaction: a copy that
// fails halfway leaves the old rows.
TEST_F(RBPISExchange, AnotherSamebyIsReplacedWithItsFacilities) {
  writeFacility();
  writeRoute();
  open(true);
  const QString zip = exportPackage();
  // Makes the local row differ from the package, so the names and texts checked below can only
  // come from the replacement.
  sql(kRxTabAnl, QStringLiteral("UPDATE \"%1\" SET Namn = 'Gammal', Beskr = 'kort'"));
  open(true);
  ASSERT_TRUE(ex.LoadPackage(zip));
  ASSERT_TRUE(ex.ImpPlan()->Find("TA"));
  ASSERT_TRUE(ex.ReplaceOther(&plan, {ex.ImpPlan()->Find("TA")})) << ex.Log().join('\n').toStdString();
  EXPECT_EQ(ex.Log().back(), "Mina anläggningar för Muonio sameby importerad ok");
  EXPECT_EQ(fx.Values(kRxTabAnl, "Namn", file()), QStringList{"Hagen"});
  EXPECT_EQ(fx.Values(kRxTabAnl, "Beskr", file()), QStringList{rxLongText()});
  EXPECT_EQ(fx.Values(kRxTabLed, "Namn", file()), QStringList{"Leden"});

  sql(kRxTabLed, QStringLiteral("UPDATE \"%1\" SET Namn = 'Gammal'"));
  open(true);
  // The trigger stops inserts and not deletions, so the failure comes while the new rows are
  // copied. ABORT undoes only the failing statement in SQLite; the old rows stand afterwards only
  // because the whole transaction is rolled back.
  sql(kRxTabAtg, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON \"%1\" BEGIN SELECT RAISE(ABORT, 'full'); END"));
  EXPECT_FALSE(ex.ReplaceOther(&plan, {ex.ImpPlan()->Find("TA")}));
  EXPECT_TRUE(ex.Log().join('\n').contains("Fel vid import av Mina anläggningar för Muonio sameby"))
      << ex.Log().join('\n').toStdString();
  EXPECT_EQ(fx.Values(kRxTabLed, "Namn", file()), QStringList{"Gammal"});
  EXPECT_EQ(fx.Values(kRxTabAnl, "Namn", file()), QStringList{"Hagen"});
  ASSERT_TRUE(by());
  EXPECT_EQ(by()->Anlaggningar()->AnlaggningCount(), 1) << "the local plan follows the file";
}

// The local sameby holds more facilities than the package: all of them go, the package's come.
TEST_F(RBPISExchange, AnotherSamebyWithMoreFacilitiesHereIsReplacedWhole) {
  writeFacility();
  open(true);
  const QString zip = exportPackage();
  fx.Write(kRxTabAnl, {{TGIS_ShapeType::Point, {{405600, 7005600}},
                   {{"SamebyId", "TA"}, {"GUID", QStringLiteral("{00000000-0000-0000-0000-0000000000D9}")}, {"Borttag", 1},
                    {"Namn", "Extra"}, {"AnlTyp", 30}, {"AndradDen", "2024-01-01 10:00:00"}}}},
           file());
  open(true);
  // Makes sure that the write added a second facility and did not replace the first; otherwise the
  // count after the import would prove nothing.
  ASSERT_EQ(fx.Values(kRxTabAnl, "Namn", file()).size(), 2);
  ASSERT_TRUE(ex.LoadPackage(zip));
  ASSERT_TRUE(ex.ReplaceOther(&plan, {ex.ImpPlan()->Find("TA")})) << ex.Log().join('\n').toStdString();
  EXPECT_EQ(fx.Values(kRxTabAnl, "Namn", file()), QStringList{"Hagen"});
  ASSERT_TRUE(by());
  EXPECT_EQ(by()->Anlaggningar()->AnlaggningCount(), 1);
}

// Without the facility file a package shows nothing, the three route files there or not; with
// the module's database file it is read from that.
TEST_F(RBPISExchange, APackageNeedsTheFacilityFileOrTheDatabase) {
  writeFacility();
  writeRoute();
  open();
  const QString dir = unzipped(exportPackage());
  // The pattern also takes the shapefile's companion files. The three route files stay, and the
  // package is still refused as a whole.
  for (const QString &f : QDir(dir).entryList({"Anlaggning.*"}, QDir::Files)) QFile::remove(dir + "/" + f);
  const QString zip = fx.Root() + "/utan.zip";
  zkZip::ZipFolder(zip, dir);
  EXPECT_FALSE(ex.LoadPackage(zip));
  EXPECT_TRUE(ex.PreviewLayers().empty());
  // The imported plan can still be asked after a failed load; it is merely empty.
  EXPECT_EQ(ex.ImpPlan()->Count(), 0);
  EXPECT_TRUE(ex.Log().join('\n').contains("Anlaggning.shp")) << ex.Log().join('\n').toStdString();

  db->Close();
  // The database is closed before its file is copied. The folder still lacks the facility
  // shapefile, so the facility found below can only come from the database.
  ASSERT_TRUE(QFile::copy(file(), dir + "/Anlaggningar.sqlite"));
  const QString withDB = fx.Root() + "/med databas.zip";
  zkZip::ZipFolder(withDB, dir);
  ASSERT_TRUE(ex.LoadPackage(withDB)) << ex.Log().join('\n').toStdString();
  ASSERT_TRUE(ex.ImpPlan()->Find("TA"));
  EXPECT_EQ(ex.ImpPlan()->Find("TA")->Anlaggningar()->AnlaggningCount(), 1);
  EXPECT_EQ(ex.ImpPlan()->Find("TA")->FlyttLeder()->FlyttLedCount(), 1);
}
