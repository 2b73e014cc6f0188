// The off-road driving plan's exchange packages: the shapefiles and documents written for one
// sameby, the package read back for a comparison with the local plan, the import of chosen
// objects into the own sameby and the replacement of another sameby's whole plan.
#include "TKPTestSupport.h"

#include "core/zkZip.h"
#include "editing/zkEditHistory.h"
#include "kit/GisCS.h"
#include "kit/formats/GisLayerSHP.h"
#include "modules/tkp_rbpis/zkTKPExchange.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"
#include "modules/tkp_rbpis/zkTKPPlan.h"

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

const QString kExLed = QStringLiteral("{00000000-0000-0000-0000-0000000000B1}");
const QString kExStr = QStringLiteral("{00000000-0000-0000-0000-0000000000B2}");
const QString kExStrGone = QStringLiteral("{00000000-0000-0000-0000-0000000000B3}");
const QString kExAtg = QStringLiteral("{00000000-0000-0000-0000-0000000000B4}");
const QString kExAtgGone = QStringLiteral("{00000000-0000-0000-0000-0000000000B5}");

// 1000 characters with the letters a byte-counting writer would cut wrong.
QString exLongText() {
  QString s;
  while (s.size() < 1000) s += QStringLiteral("Åkning över ängen, ");
  return s.left(999) + u'.';
}
// 1000 characters of plain letters.
QString exPlainText() {
  QString s;
  for (int i = 0; i < 1000; ++i) s += QChar(u'a' + i % 26);
  return s;
}

class TKPExchange : public testing::Test {
protected:
  TKPExchange() { EditHistory()->Clear(); }
  ~TKPExchange() override {
    ex.ClearPackage();
    EditHistory()->Clear();
  }

  // A route of TA with a live sub-stretch and measure, and a deleted sub-stretch with its
  // (deleted) measure.
  void writePlan(int iGoneBorttag = 2) {
    fx.Write(kBasLed, {{TGIS_ShapeType::Polygon, rect(405000, 7005000, 405010, 7005100),
                        {{"SamebyId", "TA"}, {"GUID", kExLed}, {"Borttag", 1}, {"Namn", "Leden"}, {"Beskr", exLongText()},
                         {"LangdKM", 123.456789}, {"AndradDen", "2024-01-01 10:00:00"}}}});
    fx.Write(kStracka, {{TGIS_ShapeType::Arc, line(405005, 7005000, 405005, 7005100),
                         {{"SamebyId", "TA"}, {"GUID", kExStr}, {"Parent", kExLed}, {"Borttag", 1}, {"Namn", "Norr"},
                          {"Beskr", exPlainText()}, {"BreddM", 10}, {"AndradDen", "2024-01-01 10:00:00"}}},
                        {TGIS_ShapeType::Arc, line(405006, 7005000, 405006, 7005100),
                         {{"SamebyId", "TA"}, {"GUID", kExStrGone}, {"Parent", kExLed}, {"Borttag", iGoneBorttag},
                          {"Namn", "Borta"}, {"BreddM", 4}, {"AndradDen", "2024-01-02 10:00:00"}}}});
    fx.Write(kAtgard, {{TGIS_ShapeType::Arc, line(405005, 7005010, 405005, 7005050),
                        {{"SamebyId", "TA"}, {"GUID", kExAtg}, {"Parent", kExStr}, {"Borttag", 1}, {"AtgKod", 1},
                         {"AndradDen", "2024-01-01 10:00:00"}}},
                       {TGIS_ShapeType::Arc, line(405006, 7005010, 405006, 7005050),
                        {{"SamebyId", "TA"}, {"GUID", kExAtgGone}, {"Parent", kExStrGone}, {"Borttag", iGoneBorttag},
                         {"AtgKod", 1}, {"AndradDen", "2024-01-02 10:00:00"}}}});
  }
  void open(bool bAll = false) {
    db->Open();
    ASSERT_TRUE(db->Active());
    if (bAll) db->SetScopeToAllaByar();
    else db->SetScopeToCurrentBy();
    layers = db->OpenLayers();
    plan.Build(layers[0], docs);
  }
  TzkTKPSameBy *by() const { return plan.Find(QStringLiteral("TA")); }
  TGIS_LayerVector *lay0() const { return layers[0]; }
  QString exportPackage(TzkTKPImpExpReceiver r, int epsg = 3006) {
    const QString zip = fx.Root() + "/ut/TKP TA.zip";
    QDir().mkpath(fx.Root() + "/ut");
    ex.ExportSameBy(&plan, by(), r, epsg, zip);
    return zip;
  }
  // The package unzipped into a folder of the test's own.
  QString unzipped(const QString &zip) {
    const QString dir = fx.Root() + "/uppackat";
    QDir(dir).removeRecursively();
    zkZip::UnZipTo(zip, dir);
    return dir;
  }
  static QStringList column(const QString &shp, const QString &field) {
    QStringList out;
    auto lay = openShapes(shp);
    for (TGIS_Shape *s : lay->Loop()) out << s->GetFieldAsString(field);
    return out;
  }
  // Empties the tables and the local plan.
  void emptyDB() {
    for (const QString &t : {kBasLed, kStracka, kAtgard}) {
      auto raw = TKPFixture::Table(fx.DBPath(), t);
      raw->Query(QStringLiteral("DELETE FROM \"%1\"").arg(raw->FeatureTable())).Exec();
    }
  }

  TKPFixture fx;
  std::unique_ptr<TzkTKPDB> db = fx.Created();
  QString docs = fx.Root() + "/TKP/TKP Aktuell";
  std::vector<TzkTKPLayer *> layers;
  TzkTKPPlan plan;
  TzkTKPExchange ex;
};

}  // namespace

// The files of a package: descriptions split into 240-character pieces, deleted objects and
// their children only for an internal receiver, numbers too wide for their field kept whole.
TEST_F(TKPExchange, PackagesHoldTheSplitDescriptionsAndOnlyTheirReceiversObjects) {
  writePlan();
  open();
  const QString dir = unzipped(exportPackage(iemInternal));
  const QStringList names = QDir(dir).entryList({"*.shp"}, QDir::Files, QDir::Name);
  EXPECT_EQ(names, (QStringList{"AtgardsStracka.shp", "BasLed.shp", "DelStracka.shp"}));
  // Plain letters fill the pieces; letters of two bytes make them shorter, and the blanks at
  // a cut survive.
  for (const auto &[file, text] : std::vector<std::pair<QString, QString>>{{"DelStracka.shp", exPlainText()},
                                                                            {"BasLed.shp", exLongText()}}) {
    QStringList lengths;
    QString joined;
    for (const QString &f : TzkPlanModuleExchange::BeskrFields()) {
      const QStringList v = column(dir + "/" + file, f);
      ASSERT_FALSE(v.isEmpty());
      lengths << QString::number(v.front().size());
      joined += v.front();
      EXPECT_LE(v.front().toUtf8().size(), 254);
    }
    if (text == exPlainText()) {
      EXPECT_EQ(lengths, (QStringList{"240", "240", "240", "240", "40"}));
    }
    EXPECT_EQ(joined, text) << file.toStdString();
  }
  EXPECT_NEAR(column(dir + "/BasLed.shp", "LangdKM").front().toDouble(), 123.456789, 1e-6);
  EXPECT_EQ(column(dir + "/DelStracka.shp", "GUID"), (QStringList{kExStr, kExStrGone}));
  EXPECT_EQ(column(dir + "/DelStracka.shp", "Borttag"), (QStringList{"1", "2"}));
  EXPECT_EQ(column(dir + "/AtgardsStracka.shp", "GUID"), (QStringList{kExAtg, kExAtgGone}));

  const QString ext = unzipped(exportPackage(iemExternal));
  EXPECT_EQ(column(ext + "/DelStracka.shp", "GUID"), QStringList{kExStr});
  EXPECT_EQ(column(ext + "/AtgardsStracka.shp", "GUID"), QStringList{kExAtg});
}

// The reference system chosen holds for every file; a sameby without routes still gets all
// three files with their fields.
TEST_F(TKPExchange, RT90AndAnEmptySameby) {
  writePlan();
  open();
  const QString dir = unzipped(exportPackage(iemInternal, TzkPlanModuleExchange::EPSGRT90));
  for (const QString f : {"BasLed.shp", "DelStracka.shp", "AtgardsStracka.shp"}) {
    auto lay = openShapes(dir + "/" + f);
    ASSERT_TRUE(lay->CS());
    EXPECT_EQ(lay->CS()->EPSG(), 2400) << f.toStdString();
  }
  auto led = openShapes(dir + "/BasLed.shp");
  const TGIS_Extent e = led->GetShape(1)->Extent();
  EXPECT_GT(e.XMin, 1000000) << "RT90 eastings, not SWEREF's";

  auto empty = TzkFeature::Create<TzkTKPSameBy>(&plan, nullptr, QStringLiteral("TA"));
  const QString zip = fx.Root() + "/tom.zip";
  ex.ExportSameBy(&plan, empty.get(), iemInternal, 3006, zip);
  const QString tom = unzipped(zip);
  for (const auto &[file, field] : std::vector<std::pair<QString, QString>>{
           {"BasLed.shp", "Prio3"}, {"DelStracka.shp", "Hydrologi"}, {"AtgardsStracka.shp", "UtfordDen"}}) {
    auto lay = openShapes(tom + "/" + file);
    EXPECT_GE(lay->FindField(field), 0) << file.toStdString();
    EXPECT_GE(lay->FindField("Beskr4"), 0) << file.toStdString();
    EXPECT_GE(lay->FindField("ORIG_ID"), 0) << file.toStdString();
    EXPECT_EQ(column(tom + "/" + file, "GUID").size(), 0);
  }
}

// An archive entry that would land outside the working folder refuses the whole package.
TEST_F(TKPExchange, AnEntryOutsideTheWorkingFolderIsRefused) {
  const QString payload = fx.Root() + "/payload.txt";
  touch(payload);
  const QString zip = fx.Root() + "/ond.zip";
  zkZip::ZipEntries(zip, {{payload, QStringLiteral("../utanfor.txt")}});
  EXPECT_THROW(ex.LoadPackage(zip), TzkZipException);
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(ex.TempDir()).absolutePath() + "/utanfor.txt"));
  EXPECT_TRUE(ex.PreviewLayers().empty());
}

// One's own package, read back unchanged, has nothing to offer; the same package over an empty
// plan offers every live object as made by the sender, and imported and saved they come back
// with their whole descriptions.
TEST_F(TKPExchange, TheOwnSamebyComparesAndImportsObjectByObject) {
  writePlan();
  open();
  // The sender's route changed and not yet saved: the package carries that edit action.
  lay0()->GetShape(by()->BaslederGet(0)->UId())->MakeEditable()->SetField("ORIG_ID", int(eaEdit));
  const QString zip = exportPackage(iemInternal);
  ASSERT_TRUE(ex.LoadPackage(zip)) << ex.Log().join('\n').toStdString();
  QString status;
  EXPECT_TRUE(ex.CompareOwn(&plan, "TA", status).empty());
  EXPECT_TRUE(status.isEmpty());
  ex.CompareOwn(&plan, "ZZ", status);
  EXPECT_EQ(status, "Aktuell fil innehåller inga data för samebyn");

  emptyDB();
  open();
  ASSERT_FALSE(by());
  ASSERT_TRUE(ex.LoadPackage(zip));
  const std::vector<TzkExchangeRow> rows = ex.CompareOwn(&plan, "TA", status);
  ASSERT_EQ(rows.size(), 3u) << "the deleted ones are not offered";
  EXPECT_EQ(rows[0].Cells, (QStringList{"Leden", "-", "-", "Ändrad externt"}));
  EXPECT_EQ(rows[1].Cells, (QStringList{"Leden", "Norr", "-", "Skapad externt"}));
  EXPECT_EQ(rows[2].Cells.mid(0, 2), (QStringList{"Leden", "Norr"}));
  std::vector<TzkFeature *> objs;
  for (const auto &r : rows) objs.push_back(r.Imported);
  ASSERT_TRUE(ex.ImportOwnObjects(&plan, "TA", objs)) << ex.Log().join('\n').toStdString();
  EXPECT_EQ(ex.Log().front(), "Leden importerad ok");
  ASSERT_TRUE(by());
  EXPECT_EQ(by()->BaslederGet(0)->EditAction(), eaNew);
  EXPECT_TRUE(EditHistory()->UnDoPossible()) << "one undo step";
  ASSERT_TRUE(plan.Save()) << plan.Log().join('\n').toStdString();
  EXPECT_EQ(fx.Values(kBasLed, "Beskr"), QStringList{exLongText()});
  EXPECT_EQ(fx.Values(kStracka, "GUID"), QStringList{kExStr});
  EXPECT_EQ(fx.Values(kAtgard, "GUID"), QStringList{kExAtg});
}

// An object the sender deleted, live here, is offered as deleted externally and stays deleted
// once imported and saved.
TEST_F(TKPExchange, AnImportedDeletionStaysDeleted) {
  writePlan();
  open();
  const QString zip = exportPackage(iemInternal);
  emptyDB();
  writePlan(1);
  {
    auto raw = TKPFixture::Table(fx.DBPath(), kStracka);
    raw->Query(QStringLiteral("UPDATE \"%1\" SET AndradDen = '2023-01-01 10:00:00'").arg(raw->FeatureTable())).Exec();
    auto atg = TKPFixture::Table(fx.DBPath(), kAtgard);
    atg->Query(QStringLiteral("UPDATE \"%1\" SET AndradDen = '2023-01-01 10:00:00'").arg(atg->FeatureTable())).Exec();
  }
  open();
  ASSERT_TRUE(ex.LoadPackage(zip));
  QString status;
  std::vector<TzkFeature *> gone;
  for (const TzkExchangeRow &r : ex.CompareOwn(&plan, "TA", status))
    if (r.Imported->ReplicaAction() == raDelete) {
      EXPECT_EQ(r.Cells.back(), "Borttagen externt");
      EXPECT_TRUE(TzkPlanModuleExchange::ChangedExternally(r.Imported));
      gone.push_back(r.Imported);
    }
  ASSERT_EQ(gone.size(), 2u);
  ASSERT_TRUE(ex.ImportOwnObjects(&plan, "TA", gone));
  ASSERT_TRUE(plan.Save()) << plan.Log().join('\n').toStdString();
  EXPECT_EQ(fx.Values(kStracka, "Borttag"), (QStringList{"1", "2"}));
  EXPECT_EQ(fx.Values(kAtgard, "Borttag"), (QStringList{"1", "2"}));
}

// Another sameby's plan is replaced whole, descriptions intact; a copy that fails halfway
// leaves the old rows in the file.
TEST_F(TKPExchange, AReplacementIsWholeOrNothing) {
  writePlan();
  open(true);
  const QString zip = exportPackage(iemInternal);
  {
    auto raw = TKPFixture::Table(fx.DBPath(), kBasLed);
    raw->Query(QStringLiteral("UPDATE \"%1\" SET Namn = 'Gammal', Beskr = 'kort'").arg(raw->FeatureTable())).Exec();
  }
  open(true);
  ASSERT_TRUE(ex.LoadPackage(zip));
  TzkTKPSameBy *imp = ex.ImpPlan()->Find("TA");
  ASSERT_TRUE(imp);
  {
    auto raw = TKPFixture::Table(fx.DBPath(), kAtgard);
    raw->Query(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON \"%1\" BEGIN SELECT RAISE(ABORT, 'full'); END")
                   .arg(raw->FeatureTable()))
        .Exec();
  }
  EXPECT_FALSE(ex.ReplaceOther(&plan, {imp}));
  EXPECT_TRUE(ex.Log().join('\n').contains("Fel vid import av TKP för Muonio sameby")) << ex.Log().join('\n').toStdString();
  EXPECT_EQ(fx.Values(kBasLed, "Namn"), QStringList{"Gammal"});
  EXPECT_EQ(fx.Values(kStracka, "GUID").size(), 2);
  EXPECT_EQ(fx.Values(kAtgard, "GUID").size(), 2);

  {
    auto raw = TKPFixture::Table(fx.DBPath(), kAtgard);
    raw->Query(QStringLiteral("DROP TRIGGER refuse")).Exec();
  }
  imp = ex.ImpPlan()->Find("TA");
  ASSERT_TRUE(ex.ReplaceOther(&plan, {imp})) << ex.Log().join('\n').toStdString();
  EXPECT_EQ(ex.Log().back(), "TKP för Muonio sameby importerad ok");
  EXPECT_EQ(fx.Values(kBasLed, "Namn"), QStringList{"Leden"});
  EXPECT_EQ(fx.Values(kBasLed, "Beskr"), QStringList{exLongText()});
  EXPECT_EQ(fx.Values(kStracka, "Borttag"), (QStringList{"1", "2"}));
  EXPECT_EQ(plan.Find("TA")->BaslederGet(0)->Name(), "Leden") << "the local plan follows the file";
}

// A package holding the module's database file is read from that file, shapefiles beside it or
// not; a file of another program's is said to be unreadable and the shapefiles serve.
TEST_F(TKPExchange, APackagedDatabaseFileIsReadBeforeTheShapefiles) {
  writePlan();
  open();
  const QString dir = unzipped(exportPackage(iemInternal));
  {
    auto raw = TKPFixture::Table(fx.DBPath(), kBasLed);
    raw->Query(QStringLiteral("UPDATE \"%1\" SET Namn = 'Ur databasen'").arg(raw->FeatureTable())).Exec();
  }
  db->Close();
  ASSERT_TRUE(QFile::copy(fx.DBPath(), dir + "/TKP.sqlite"));
  const QString zip = fx.Root() + "/med databas.zip";
  zkZip::ZipFolder(zip, dir);
  ASSERT_TRUE(ex.LoadPackage(zip)) << ex.Log().join('\n').toStdString();
  ASSERT_TRUE(ex.ImpPlan()->Find("TA"));
  EXPECT_EQ(ex.ImpPlan()->Find("TA")->BaslederGet(0)->Name(), "Ur databasen");
  EXPECT_EQ(ex.ImpPlan()->Find("TA")->BaslederGet(0)->StrackaCount(), 2);

  QFile::remove(dir + "/TKP.sqlite");
  {
    QFile other(dir + "/TKP.sqlite");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("inte en databas");
  }
  QFile::remove(zip);
  zkZip::ZipFolder(zip, dir);
  ASSERT_TRUE(ex.LoadPackage(zip));
  EXPECT_EQ(ex.ImpPlan()->Find("TA")->BaslederGet(0)->Name(), "Leden");
  EXPECT_TRUE(ex.Log().join('\n').contains("TKP.sqlite")) << ex.Log().join('\n').toStdString();
}
