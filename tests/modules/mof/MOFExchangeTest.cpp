// The own themes' exchange packages: a category's files and looks, the description split and
// joined, a package brought back object by object into the own sameby (deletions staying
// deletions) and another sameby's package replacing all of its categories in the database.
#include "MOFTestSupport.h"

#include "core/zkDefs.h"
#include "editing/zkEditHistory.h"
#include "kit/GisShape.h"
#include "kit/formats/GisLayerSHP.h"
#include "modules/mof/zkMOFExchange.h"
#include "modules/mof/zkMOFPlan.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

// Fixed GUIDs let a test follow the same object through a package and into another database.
const QString kGKalv = QStringLiteral("{00000000-0000-0000-0000-0000000000C1}");
const QString kGYta = QStringLiteral("{00000000-0000-0000-0000-0000000000C2}");
const QString kGVag = QStringLiteral("{00000000-0000-0000-0000-0000000000C3}");
const QString kGPunkt = QStringLiteral("{00000000-0000-0000-0000-0000000000C4}");
const QString kGGone = QStringLiteral("{00000000-0000-0000-0000-0000000000C5}");

// A text of 700 letters, to be cut at 240 and 480. The second and third pieces then begin with "g"
// and "m", so pieces joined in the wrong order would show.
QString text700() {
  QString s;
  for (int i = 0; i < 700; ++i) s += QChar(u'a' + i % 26);
  return s;
}

class MOFExchange : public testing::Test {
protected:
  // The edit history is shared by the whole program, so steps of an earlier test are dropped
  // first.
  MOFExchange() {
    EditHistory()->Clear();
    MOFFixture::Created();
  }
  ~MOFExchange() override {
    // The package and the plan are emptied while the database is still open. The plan was built
    // from it, so the database is closed last.
    ex.ClearPackage();
    plan.Build(nullptr, QString(), true);
    EditHistory()->Clear();
    GetMOFDefs()->DB()->Close();
  }

  // "Kalv" (polygons only) with one polygon, and "Vägar" (lines and points) with a line, a point
  // and a deleted point; all of TA.
  void writeThemes() {
    MOFFixture::Write("Kategorier", {mofKategori("TA", "Kalv", {{"GUID", kGKalv}, {"Ytor", 1}, {"AndradDen", "2024-01-01 10:00:00"}}),
                                     mofKategori("TA", "Vägar", {{"GUID", kGVag}, {"Linjer", 1}, {"Punkter", 1},
                                                                 {"AndradDen", "2024-01-01 10:00:00"}})});
    MOFFixture::Write("Ytor", {mofObject(TGIS_ShapeType::Polygon, "TA", "Kalv",
                                         {{"GUID", kGYta}, {"Namn", "Kalvland"}, {"Beskr", text700()},
                                          {"LabelX", 1500000.25}, {"LabelY", 7000000.25}, {"AndradDen", "2024-01-01 10:00:00"}})});
    MOFFixture::Write("Linjer", {mofObject(TGIS_ShapeType::Arc, "TA", "Vägar",
                                           {{"GUID", "{00000000-0000-0000-0000-0000000000C6}"}, {"Namn", "Väg"},
                                            {"AndradDen", "2024-01-01 10:00:00"}})});
    MOFFixture::Write("Punkter", {mofObject(TGIS_ShapeType::Point, "TA", "Vägar",
                                            {{"GUID", kGPunkt}, {"Namn", "Bro"}, {"X", 1500000.5}, {"Y", 7000000.5},
                                             {"AndradDen", "2024-01-01 10:00:00"}}),
                                  mofObject(TGIS_ShapeType::Point, "TA", "Vägar",
                                            {{"GUID", kGGone}, {"Namn", "Borta"}, {"Borttag", 2},
                                             {"AndradDen", "2024-01-02 10:00:00"}})});
  }
  // Closes first, so that the plan is rebuilt from what the tables hold now; call it after writing
  // rows. Build gets true when the database is opened for reading.
  void open(bool bEdit = true) {
    TzkMOFDB *db = GetMOFDefs()->DB();
    db->Close();
    if (bEdit) db->Open4Edit(nullptr);
    else db->Open4Read(nullptr);
    plan.Build(!bEdit);
  }
  TzkMOFSameBy *by() { return plan.Find(QStringLiteral("TA")); }
  // A null category exports all of the sameby's categories. The internal receiver is the default
  // and gets deleted objects too.
  QString exportPackage(TzkMOFKategori *k, TzkImpExpReceiver r = iemInternal) {
    const QString zip = fx.Root() + "/ut/MOF TA.zip";
    QDir().mkpath(fx.Root() + "/ut");
    ex.ExportKategorier(&plan, by(), k, r, 3006, zip);
    return zip;
  }
  // The names of the package's files, sorted.
  QStringList packageFiles(const QString &zip) {
    // Emptied first, so files of an earlier package can't be taken for this one's. The folder is
    // left in place, and a test may read the unpacked files from it afterwards.
    const QString dir = fx.Root() + "/uppackat";
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    EXPECT_TRUE(zkDefs->UnZip(zip, dir));
    return QDir(dir).entryList(QDir::Files, QDir::Name);
  }
  // The database's rows of a table as "sameby/category/name:Borttag".
  static QStringList rows(const QString &table) {
    // Borttag 1 marks a live row and 2 a deleted one. Sorting makes the result independent of the
    // order of writing.
    QStringList out;
    auto lay = MOFFixture::Table(GetMOFDefs()->DBPath(), table);
    for (TGIS_Shape *s : lay->Loop())
      out << s->GetFieldAsString("SamebyId") + "/" +
                 (table == "Kategorier" ? s->GetFieldAsString("Namn")
                                        : s->GetFieldAsString("Kategori") + "/" + s->GetFieldAsString("Namn")) +
                 ":" + s->GetFieldAsString("Borttag");
    out.sort();
    return out;
  }
  // Starts over with an empty database.
  void freshDatabase() {
    // Package, plan and database let go before the file is removed, since a file still open may
    // not be removable. Afterwards the plan is empty until open() builds it again.
    ex.ClearPackage();
    plan.Build(nullptr, QString(), true);
    GetMOFDefs()->DB()->Close();
    QFile::remove(GetMOFDefs()->DBPath());
    MOFFixture::Created();
  }

  // Members are made in this order and destroyed in reverse, so fx is there when plan and ex call
  // mofGet() and goes after both.
  MOFFixture fx;
  TzkMOFPlan plan{mofGet()};
  TzkMOFExchange ex{mofGet()};
};

}  // namespace

TEST_F(MOFExchange, APolygonCategoryExportsItsCategoryAndPolygonFilesWithLooksAndTheTextInPieces) {
  writeThemes();
  open();
  TzkMOFKategori *kalv = by()->FindKategori("Kalv");
  ASSERT_NE(kalv, nullptr);
  const QString zip = exportPackage(kalv);
  const QStringList files = packageFiles(zip);
  EXPECT_TRUE(files.contains("TA Kalv Kategorier.shp")) << files.join(", ").toStdString();
  EXPECT_TRUE(files.contains("TA Kalv Ytor.shp"));
  EXPECT_TRUE(files.contains("TA Kalv Ytor.shp.ini"));
  EXPECT_FALSE(files.contains("TA Kalv Kategorier.shp.ini"));
  for (const QString &f : files) {
    EXPECT_FALSE(f.contains("Punkter") || f.contains("Linjer")) << f.toStdString();
    EXPECT_FALSE(f.contains("Vägar")) << f.toStdString();
  }
  TGIS_LayerSHP shp;
  shp.SetPath(fx.Root() + "/uppackat/TA Kalv Ytor.shp");
  shp.Open();
  // Counted so that an empty file fails, since the expectations in the loop would then not run at
  // all.
  int n = 0;
  for (TGIS_Shape *s : shp.Loop()) {
    ++n;
    // A text field in a shapefile's DBF table holds at most 254 bytes, so the description is
    // spread over several fields of 240 characters: 700 gives 240, 240 and 220, and the last two
    // fields stay empty.
    EXPECT_EQ(s->GetFieldAsString("Beskr"), text700().left(240));
    EXPECT_EQ(s->GetFieldAsString("Beskr1"), text700().mid(240, 240));
    EXPECT_EQ(s->GetFieldAsString("Beskr2"), text700().mid(480));
    EXPECT_EQ(s->GetFieldAsString("Beskr3"), QString());
    EXPECT_EQ(s->GetFieldAsString("Beskr4"), QString());
    // Coordinates near 7,000,000 keep their whole value and decimals.
    EXPECT_NEAR(s->GetFieldAsFloat("LabelX"), 1500000.25, 1e-6);
    EXPECT_NEAR(s->GetFieldAsFloat("LabelY"), 7000000.25, 1e-6);
  }
  EXPECT_EQ(n, 1);
  // One look per object beside the default one.
  QFile ini(fx.Root() + "/uppackat/TA Kalv Ytor.shp.ini");
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(ini.readAll()).contains(kGYta));

  // Read back, the description is whole again.
  ASSERT_TRUE(ex.LoadPackage(zip));
  TzkMOFSameBy *imp = ex.ImpPlan()->Find("TA");
  ASSERT_NE(imp, nullptr);
  ASSERT_EQ(imp->Count(), 1);
  ASSERT_EQ(imp->KategorierGet(0)->Ytor()->Count(), 1);
  EXPECT_EQ(imp->KategorierGet(0)->Ytor()->Features(0)->Beskr(), text700());
}

TEST_F(MOFExchange, TheExternalReceiverGetsNoDeletedObjectsAndFilesWithoutSamebyAreIgnored) {
  writeThemes();
  open();
  const QString zip = exportPackage(nullptr, iemExternal);
  EXPECT_TRUE(packageFiles(zip).contains(TzkMOFExchange::FileStem("TA", "Vägar") + "Punkter.shp"));
  ASSERT_TRUE(ex.LoadPackage(zip));
  TzkMOFSameBy *imp = ex.ImpPlan()->Find("TA");
  ASSERT_NE(imp, nullptr);
  ASSERT_NE(imp->FindKategori("Vägar"), nullptr);
  // Two points were written to Vägar; the one with Borttag 2 is left out, so one remains.
  EXPECT_EQ(imp->FindKategori("Vägar")->Punkter()->Count(), 1);
  EXPECT_NEAR(ex.PreviewLayers()[1]->GetShape(imp->FindKategori("Vägar")->Punkter()->Features(0)->UId())
                  ->GetFieldAsFloat("Y"),
              7000000.5, 1e-6);

  // A category file of another program (no SamebyId) brings nothing.
  const QString dir = fx.Root() + "/frammande";
  QDir().mkpath(dir);
  {
    // The scope lets go of the shapefile before the folder is zipped.
    TGIS_LayerSHP shp;
    shp.Build(dir + "/X Kategorier.shp", GisNoWorld(), TGIS_ShapeType::Point);
    shp.AddField("Namn", TGIS_FieldType::String, 20);
    TGIS_Shape *s = shp.CreateShape(TGIS_ShapeType::Point);
    s->AddPart();
    s->AddPoint(TGIS_Point{500000, 7000000});
    s->SetField("Namn", "Kalv");
    shp.SaveAll();
  }
  ASSERT_TRUE(zkDefs->ZipDir(fx.Root() + "/frammande.zip", dir));
  // The package loaded before this one must be gone as well: a failed load leaves the import plan
  // empty, not with the earlier content.
  EXPECT_FALSE(ex.LoadPackage(fx.Root() + "/frammande.zip"));
  EXPECT_EQ(ex.ImpPlan()->Count(), 0);
}

TEST_F(MOFExchange, TheOwnPackageRoundTripsIntoAnEmptyDatabaseAndAnUnchangedOneListsNothing) {
  writeThemes();
  open();
  const QString zip = exportPackage(nullptr);
  // Against the database it came from: nothing to import.
  ASSERT_TRUE(ex.LoadPackage(zip));
  QString status;
  EXPECT_TRUE(ex.CompareOwn(&plan, "TA", status).empty());
  EXPECT_TRUE(status.isEmpty());

  // Read now, because freshDatabase removes the file these rows are in.
  const QStringList before[] = {rows("Kategorier"), rows("Punkter"), rows("Linjer"), rows("Ytor")};
  freshDatabase();
  open();
  ASSERT_TRUE(ex.LoadPackage(zip));
  std::vector<TzkExchangeRow> list = ex.CompareOwn(&plan, "TA", status);
  ASSERT_FALSE(list.empty());
  for (const TzkExchangeRow &r : list) EXPECT_EQ(r.Cells.size(), 5);
  // The pointers lead into the package held by ex, so it has to stay loaded until the import is
  // done.
  std::vector<TzkFeature *> objects;
  for (const TzkExchangeRow &r : list) objects.push_back(r.Imported);
  EXPECT_TRUE(ex.ImportOwnObjects(&plan, "TA", objects)) << ex.Log().join('\n').toStdString();
  EXPECT_TRUE(plan.MustSave());
  // The import changes the plan in memory; it takes Save to bring the objects into the database's
  // tables.
  ASSERT_TRUE(plan.Save()) << plan.Log().join('\n').toStdString();
  EXPECT_EQ(rows("Kategorier"), before[0]);
  // The deleted point was deleted on both sides: nothing to bring.
  EXPECT_EQ(rows("Punkter"), QStringList({"TA/Vägar/Bro:1"}));
  EXPECT_TRUE(before[1].contains("TA/Vägar/Borta:2"));
  EXPECT_EQ(rows("Linjer"), before[2]);
  EXPECT_EQ(rows("Ytor"), before[3]);
  auto ytor = MOFFixture::Table(GetMOFDefs()->DBPath(), "Ytor");
  for (TGIS_Shape *s : ytor->Loop()) EXPECT_EQ(s->GetFieldAsString("Beskr"), text700());
}

// With its window's own history, a plan's import is one undo step there; the program's is left.
TEST_F(MOFExchange, AnImportIsOneUndoStepOfThePlansOwnHistory) {
  writeThemes();
  open();
  const QString zip = exportPackage(by()->FindKategori("Vägar"));
  freshDatabase();
  open();
  TzkEditHistory own;
  plan.SetHistory(&own);
  // letGo is declared after own, so it runs first and the plan drops the address before own is
  // destroyed. The plan itself is a member, lives on and is used again in the fixture's
  // destructor.
  AtScopeEnd letGo([this] { plan.SetHistory(nullptr); });
  ASSERT_TRUE(ex.LoadPackage(zip));
  QString status;
  std::vector<TzkFeature *> objects;
  for (const TzkExchangeRow &r : ex.CompareOwn(&plan, "TA", status)) objects.push_back(r.Imported);
  ASSERT_FALSE(objects.empty());
  const int programs = EditHistory()->Count();
  ASSERT_TRUE(ex.ImportOwnObjects(&plan, "TA", objects)) << ex.Log().join('\n').toStdString();
  EXPECT_EQ(own.Count(), 1);
  EXPECT_EQ(EditHistory()->Count(), programs);
}

TEST_F(MOFExchange, ADeletionInThePackageStaysADeletion) {
  writeThemes();
  open();
  TzkMOFKategori *vag = by()->FindKategori("Vägar");
  ASSERT_NE(vag, nullptr);
  // The sender deletes the bridge and sends the category.
  TzkFeature *bro = vag->Punkter()->Find(kGPunkt);
  ASSERT_NE(bro, nullptr);
  auto copy = TzkFeature::Create<TzkMOFPunkt>();
  copy->Assign(*bro);
  // Assign leaves the category out, so the copy is given its category as parent before the
  // deletion.
  copy->SetParent(vag);
  ASSERT_TRUE(plan.PunktRadera(copy.get()));
  // The plan is not saved before this: the package must carry the deletion as the plan has it, not
  // as the database file does.
  const QString zip = exportPackage(by()->FindKategori("Vägar"));

  // The receiver still has it alive.
  freshDatabase();
  writeThemes();
  open();
  ASSERT_TRUE(ex.LoadPackage(zip));
  QString status;
  std::vector<TzkExchangeRow> list = ex.CompareOwn(&plan, "TA", status);
  // Just the bridge differs: the category and the line agree, and the point deleted on both sides
  // is not listed.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Imported->ReplicaAction(), raDelete);
  EXPECT_NE(list[0].Cells[1], "-");
  EXPECT_EQ(list[0].Cells[2], "-");
  ASSERT_TRUE(ex.ImportOwnObjects(&plan, "TA", {list[0].Imported}));
  ASSERT_TRUE(plan.Save()) << plan.Log().join('\n').toStdString();
  // The row stays in the table with Borttag 2 instead of being removed.
  EXPECT_TRUE(rows("Punkter").contains("TA/Vägar/Bro:2")) << rows("Punkter").join(", ").toStdString();
}

TEST_F(MOFExchange, AnotherSamebysPackageReplacesEveryCategoryItHoldsAndNoOther) {
  writeThemes();
  open(false);
  const QString zip = exportPackage(nullptr);
  freshDatabase();
  // The package holds Kalv and Vägar. TA's Kalv is thus replaced, Annat is not in the package and
  // stays, and the Kalv of TB has the same name but another sameby.
  MOFFixture::Write("Kategorier", {mofKategori("TA", "Kalv", {{"Ytor", 1}}), mofKategori("TA", "Annat", {{"Punkter", 1}}),
                                   mofKategori("TB", "Kalv", {{"Ytor", 1}})});
  MOFFixture::Write("Ytor", {mofObject(TGIS_ShapeType::Polygon, "TA", "Kalv", {{"Namn", "Gammal"}}),
                             mofObject(TGIS_ShapeType::Polygon, "TB", "Kalv", {{"Namn", "Grannens"}})});
  MOFFixture::Write("Punkter", {mofObject(TGIS_ShapeType::Point, "TA", "Annat", {{"Namn", "Kvar"}})});
  open(false);
  ASSERT_TRUE(ex.LoadPackage(zip));
  TzkMOFSameBy *imp = ex.ImpPlan()->Find("TA");
  ASSERT_NE(imp, nullptr);
  ASSERT_EQ(imp->Count(), 2);
  // The database is open for reading and no Save follows: ReplaceOther writes to the database
  // itself, as the rows read right after it show.
  EXPECT_TRUE(ex.ReplaceOther(&plan, {imp})) << ex.Log().join('\n').toStdString();
  EXPECT_EQ(rows("Kategorier"), QStringList({"TA/Annat:1", "TA/Kalv:1", "TA/Vägar:1", "TB/Kalv:1"}));
  // "Gammal" is gone because its category was replaced whole, though the package has no object
  // matching it.
  EXPECT_EQ(rows("Ytor"), QStringList({"TA/Kalv/Kalvland:1", "TB/Kalv/Grannens:1"}));
  // Here the deleted "Borta" does arrive, as a row with Borttag 2, whereas the object by object
  // import into an empty database leaves it out.
  EXPECT_EQ(rows("Punkter"), QStringList({"TA/Annat/Kvar:1", "TA/Vägar/Borta:2", "TA/Vägar/Bro:1"}));
  EXPECT_EQ(rows("Linjer"), QStringList({"TA/Vägar/Väg:1"}));
}
