// The plan modules' exchange packages, one suite over the off-road driving plan, the facilities
// and the own themes: the own sameby's package read back unchanged offers nothing and over an
// empty plan comes back whole; another sameby's package replaces that sameby's rows. Then each
// module's own cases: the files of a package, deletions that stay deletions, packaged databases.
#include "MOFTestSupport.h"
#include "QuietSplash.h"

#include "core/zkDefs.h"
#include "core/zkSplash.h"
#include "core/zkZip.h"
#include "editing/zkEditHistory.h"
#include "kit/GisCS.h"
#include "kit/GisShape.h"
#include "kit/formats/GisLayerSHP.h"
#include "modules/mof/zkMOFExchange.h"
#include "modules/mof/zkMOFPlan.h"
#include "modules/tkp_rbpis/zkRBPISDefs.h"
#include "modules/tkp_rbpis/zkRBPISExchange.h"
#include "modules/tkp_rbpis/zkTKPExchange.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"
#include "modules/tkp_rbpis/zkTKPPlan.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

// A module's data folder: its database made by its table check (the file File names once the
// folder is there), the display layers and the plan over them (documents below sDocs), and its
// exchange.
template <class DB, class Check, class Layer, class Plan, class Exchange>
class ModuleFolder {
protected:
  ModuleFolder(QString (*File)(), const QString &sDocs)
      : db(TKPFixture::Created<DB, Check>(File())), docs(fx.Root() + sDocs), file_(File) {
    EditHistory()->Clear();
  }
  ~ModuleFolder() {
    ex.ClearPackage();
    EditHistory()->Clear();
  }

  void open(bool bAll = false) {
    db->Open(zkSplashNone());
    ASSERT_TRUE(db->Active());
    if (bAll) db->SetScopeToAllaByar();
    else db->SetScopeToCurrentBy();
    layers = db->OpenLayers();
    plan.Build(layers[0], docs);
  }
  auto *by() const { return plan.Find(QStringLiteral("TA")); }
  QString dbFile() const { return file_(); }
  // The package unzipped into a folder of the test's own.
  QString unzipped(const QString &zip) {
    const QString dir = fx.Root() + "/uppackat";
    QDir(dir).removeRecursively();
    zkZip::UnZipTo(zip, dir);
    return dir;
  }

  TKPFixture fx;
  std::unique_ptr<DB> db;
  QString docs;
  std::vector<Layer *> layers;
  Plan plan{zkSplashNone()};
  Exchange ex{zkSplashNone()};
  QString (*file_)();
};

// A file's bytes.
QByteArray fileBytes(const QString &file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A plan module's backups of the day, beside its database folder.
QStringList backupsOf(const QString &dbFile, const QDate &day) {
  const QDir dir(QFileInfo(QFileInfo(dbFile).absolutePath()).absolutePath());
  return dir.entryList({"*_" + day.toString("yyyy-MM-dd") + ".zip"}, QDir::Files);
}

// ---- the off-road driving plan: a route with a live and a deleted sub-stretch and measure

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

class TKPModule : public ModuleFolder<TzkTKPDB, TzkTKPLayersCheck, TzkTKPLayer, TzkTKPPlan, TzkTKPExchange> {
public:
  static constexpr const char *Name = "TKP";

protected:
  TKPModule() : ModuleFolder(&TzkTKPDefs::DBPath, "/TKP/TKP Aktuell") {}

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
  TGIS_LayerVector *lay0() const { return layers[0]; }
  QString exportPackage(TzkTKPImpExpReceiver r, int epsg = 3006, QString zip = {}) {
    if (zip.isEmpty()) zip = fx.Root() + "/ut/TKP TA.zip";
    QDir().mkpath(fx.Root() + "/ut");
    ex.ExportSameBy(&plan, by(), r, epsg, zip);
    return zip;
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

  // The steps of the shared cases.
  void writeOwn() { writePlan(); }
  void openOther() { open(true); }
  // The sender's route changed and not yet saved: the package carries that edit action.
  void beforeOwnExport() { lay0()->GetShape(by()->BaslederGet(0)->UId())->MakeEditable()->SetField("ORIG_ID", int(eaEdit)); }
  QString ownPackage(const QString &zip = {}) { return exportPackage(iemInternal, 3006, zip); }
  void afterUnchangedCompare() {
    QString status;
    ex.CompareOwn(&plan, "ZZ", status);
    EXPECT_EQ(status, "Aktuell fil innehåller inga data för samebyn");
  }
  void emptyHere() {
    emptyDB();
    open();
    ASSERT_FALSE(by());
  }
  void checkOffered(const std::vector<TzkExchangeRow> &rows, const QString &) {
    ASSERT_EQ(rows.size(), 3u) << "the deleted ones are not offered";
    EXPECT_EQ(rows[0].Cells, (QStringList{"Leden", "-", "-", "Ändrad externt"}));
    EXPECT_EQ(rows[1].Cells, (QStringList{"Leden", "Norr", "-", "Skapad externt"}));
    EXPECT_EQ(rows[2].Cells.mid(0, 2), (QStringList{"Leden", "Norr"}));
  }
  void checkImported() {
    EXPECT_EQ(ex.Log().front(), "Leden importerad ok");
    ASSERT_TRUE(by());
    EXPECT_EQ(by()->BaslederGet(0)->EditAction(), eaNew);
    EXPECT_TRUE(EditHistory()->UnDoPossible()) << "one undo step";
  }
  void checkSaved() {
    EXPECT_EQ(fx.Values(kBasLed, "Beskr"), QStringList{exLongText()});
    EXPECT_EQ(fx.Values(kStracka, "GUID"), QStringList{kExStr});
    EXPECT_EQ(fx.Values(kAtgard, "GUID"), QStringList{kExAtg});
  }
  // The names changeHere gives, as the database file holds them.
  QStringList namesHere(const QString &file) const { return fx.Values(kBasLed, "Namn", file); }
  void changeHere() {
    auto raw = TKPFixture::Table(fx.DBPath(), kBasLed);
    raw->Query(QStringLiteral("UPDATE \"%1\" SET Namn = 'Gammal', Beskr = 'kort'").arg(raw->FeatureTable())).Exec();
  }
  // A copy that fails halfway leaves the old rows in the file; then the whole plan comes.
  void checkReplacement(TzkTKPSameBy *imp) {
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
};


// ---- the facilities: a fixed facility, and a route with a stretch and a measure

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
  QString s;
  while (s.size() < 1000) s += QStringLiteral("Kåtan vid älven, ");
  return s.left(999) + u'.';
}

class RBPISModule
    : public ModuleFolder<TzkRBPISDB, TzkRBPISLayersCheck, TzkRBPISLayer, TzkRBPISPlan, TzkRBPISExchange> {
public:
  static constexpr const char *Name = "RBPIS";

protected:
  RBPISModule() : ModuleFolder(&TzkRBPISDefs::DBPath, "/Anlaggningar/Anlaggningar Aktuell") {}

  QString file() const { return TzkRBPISDefs::DBPath(); }
  void writeFacility(const QString &name = QStringLiteral("Hagen")) {
    fx.Write(kRxTabAnl, {{TGIS_ShapeType::Point, {{405500, 7005500}},
                     {{"SamebyId", "TA"}, {"GUID", kRxAnl}, {"Borttag", 1}, {"Namn", name}, {"AnlTyp", 30},
                      {"AnlDiam", 40}, {"Beskr", rxLongText()}, {"AndradDen", "2024-01-01 10:00:00"}}}},
             file());
  }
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
  void sql(const QString &table, const QString &set) {
    auto raw = TKPFixture::Table(file(), table);
    raw->Query(QString(set).arg(raw->FeatureTable())).Exec();
  }
  void emptyDB() {
    for (const QString &t : {kRxTabAnl, kRxTabLed, kRxTabStr, kRxTabAtg}) sql(t, QStringLiteral("DELETE FROM \"%1\""));
  }
  QString exportPackage(QString zip = {}) {
    if (zip.isEmpty()) zip = fx.Root() + "/ut/Mina anläggningar TA.zip";
    QDir().mkpath(fx.Root() + "/ut");
    ex.ExportSameBy(&plan, by(), iemInternal, TzkPlanModuleExchange::EPSGSweref, zip);
    return zip;
  }
  std::vector<TzkExchangeRow> compare() {
    QString status;
    auto rows = ex.CompareOwn(&plan, "TA", status);
    EXPECT_TRUE(status.isEmpty()) << status.toStdString();
    return rows;
  }

  // The steps of the shared cases.
  void writeOwn() {
    writeFacility();
    writeRoute();
  }
  void openOther() { open(true); }
  void beforeOwnExport() {}
  QString ownPackage(const QString &zip = {}) { return exportPackage(zip); }
  void afterUnchangedCompare() {}
  void emptyHere() {
    emptyDB();
    open();
  }
  // The routes' rows and then the facility's.
  void checkOffered(const std::vector<TzkExchangeRow> &rows, const QString &status) {
    EXPECT_TRUE(status.isEmpty()) << status.toStdString();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].Cells, (QStringList{"Flyttled: Leden", "-", "-", "Skapad externt"}));
    EXPECT_EQ(rows[1].Cells, (QStringList{"Leden", "Norr", "-", "Skapad externt"}));
    EXPECT_EQ(rows[2].Cells.mid(0, 2), (QStringList{"Leden", "Norr"}));
    EXPECT_EQ(rows[3].Cells, (QStringList{"Fast anläggning: Hagen", "-", "-", "Skapad externt"}));
  }
  void checkImported() {
    EXPECT_TRUE(EditHistory()->UnDoPossible()) << "one undo step";
    ASSERT_TRUE(by());
    ASSERT_EQ(by()->Anlaggningar()->AnlaggningCount(), 1);
    EXPECT_EQ(by()->Anlaggningar()->AnlaggningarGet(0)->EditAction(), eaNew);
  }
  // The facility keeps its whole description.
  void checkSaved() {
    EXPECT_EQ(fx.Values(kRxTabAnl, "Beskr", file()), QStringList{rxLongText()});
    EXPECT_EQ(fx.Values(kRxTabAnl, "GUID", file()), QStringList{kRxAnl});
    EXPECT_EQ(fx.Values(kRxTabAtg, "GUID", file()), QStringList{kRxAtg});
  }
  void changeHere() { sql(kRxTabAnl, QStringLiteral("UPDATE \"%1\" SET Namn = 'Gammal', Beskr = 'kort'")); }
  QStringList namesHere(const QString &file) const { return fx.Values(kRxTabAnl, "Namn", file); }
  // The routes and facilities come whole, in one transaction: a copy that fails halfway leaves
  // the old rows.
  void checkReplacement(TzkRBPISSameBy *) {
    ASSERT_TRUE(ex.ReplaceOther(&plan, {ex.ImpPlan()->Find("TA")})) << ex.Log().join('\n').toStdString();
    EXPECT_EQ(ex.Log().back(), "Mina anläggningar för Muonio sameby importerad ok");
    EXPECT_EQ(fx.Values(kRxTabAnl, "Namn", file()), QStringList{"Hagen"});
    EXPECT_EQ(fx.Values(kRxTabAnl, "Beskr", file()), QStringList{rxLongText()});
    EXPECT_EQ(fx.Values(kRxTabLed, "Namn", file()), QStringList{"Leden"});

    sql(kRxTabLed, QStringLiteral("UPDATE \"%1\" SET Namn = 'Gammal'"));
    open(true);
    sql(kRxTabAtg, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON \"%1\" BEGIN SELECT RAISE(ABORT, 'full'); END"));
    EXPECT_FALSE(ex.ReplaceOther(&plan, {ex.ImpPlan()->Find("TA")}));
    EXPECT_TRUE(ex.Log().join('\n').contains("Fel vid import av Mina anläggningar för Muonio sameby"))
        << ex.Log().join('\n').toStdString();
    EXPECT_EQ(fx.Values(kRxTabLed, "Namn", file()), QStringList{"Gammal"});
    EXPECT_EQ(fx.Values(kRxTabAnl, "Namn", file()), QStringList{"Hagen"});
    ASSERT_TRUE(by());
    EXPECT_EQ(by()->Anlaggningar()->AnlaggningCount(), 1) << "the local plan follows the file";
  }
};


// ---- the own themes: a polygon category, and one of lines and points with a deleted point

const QString kGKalv = QStringLiteral("{00000000-0000-0000-0000-0000000000C1}");
const QString kGYta = QStringLiteral("{00000000-0000-0000-0000-0000000000C2}");
const QString kGVag = QStringLiteral("{00000000-0000-0000-0000-0000000000C3}");
const QString kGPunkt = QStringLiteral("{00000000-0000-0000-0000-0000000000C4}");
const QString kGGone = QStringLiteral("{00000000-0000-0000-0000-0000000000C5}");

QString text700() {
  QString s;
  for (int i = 0; i < 700; ++i) s += QChar(u'a' + i % 26);
  return s;
}

class MOFModule {
public:
  static constexpr const char *Name = "MOF";

protected:
  MOFModule() {
    EditHistory()->Clear();
    MOFFixture::Created();
  }
  ~MOFModule() {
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
  void open(bool bEdit = true) {
    TzkMOFDB *db = GetMOFDefs()->DB();
    db->Close();
    if (bEdit) db->Open4Edit(nullptr, zkSplashNone());
    else db->Open4Read(nullptr, zkSplashNone());
    plan.Build(!bEdit);
  }
  TzkMOFSameBy *by() { return plan.Find(QStringLiteral("TA")); }
  static QString dbFile() { return GetMOFDefs()->DBPath(); }
  QString exportPackage(TzkMOFKategori *k, TzkImpExpReceiver r = iemInternal, QString zip = {}) {
    if (zip.isEmpty()) zip = fx.Root() + "/ut/MOF TA.zip";
    QDir().mkpath(fx.Root() + "/ut");
    ex.ExportKategorier(&plan, by(), k, r, 3006, zip);
    return zip;
  }
  // The names of the package's files, sorted.
  QStringList packageFiles(const QString &zip) {
    const QString dir = fx.Root() + "/uppackat";
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    EXPECT_TRUE(zkDefs->UnZip(zip, dir));
    return QDir(dir).entryList(QDir::Files, QDir::Name);
  }
  // The database's rows of a table as "sameby/category/name:Borttag".
  static QStringList rows(const QString &table) {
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
    ex.ClearPackage();
    plan.Build(nullptr, QString(), true);
    GetMOFDefs()->DB()->Close();
    QFile::remove(GetMOFDefs()->DBPath());
    MOFFixture::Created();
  }

  // The steps of the shared cases.
  void writeOwn() { writeThemes(); }
  void openOther() { open(false); }
  void beforeOwnExport() {}
  QString ownPackage(const QString &zip = {}) { return exportPackage(nullptr, iemInternal, zip); }
  void afterUnchangedCompare() {}
  void emptyHere() {
    for (int i = 0; i < 4; ++i) before[i] = rows(kTables[i]);
    freshDatabase();
    open();
  }
  void checkOffered(const std::vector<TzkExchangeRow> &list, const QString &) {
    ASSERT_FALSE(list.empty());
    for (const TzkExchangeRow &r : list) EXPECT_EQ(r.Cells.size(), 5);
  }
  void checkImported() { EXPECT_TRUE(plan.MustSave()); }
  void checkSaved() {
    EXPECT_EQ(rows("Kategorier"), before[0]);
    // The deleted point was deleted on both sides: nothing to bring.
    EXPECT_EQ(rows("Punkter"), QStringList({"TA/Vägar/Bro:1"}));
    EXPECT_TRUE(before[1].contains("TA/Vägar/Borta:2"));
    EXPECT_EQ(rows("Linjer"), before[2]);
    EXPECT_EQ(rows("Ytor"), before[3]);
    auto ytor = MOFFixture::Table(GetMOFDefs()->DBPath(), "Ytor");
    for (TGIS_Shape *s : ytor->Loop()) EXPECT_EQ(s->GetFieldAsString("Beskr"), text700());
  }
  static QStringList namesHere(const QString &file) {
    QStringList out;
    auto lay = MOFFixture::Table(file, "Ytor");
    for (TGIS_Shape *s : lay->Loop()) out << s->GetFieldAsString("Namn");
    out.sort();
    return out;
  }
  void changeHere() {
    freshDatabase();
    MOFFixture::Write("Kategorier", {mofKategori("TA", "Kalv", {{"Ytor", 1}}), mofKategori("TA", "Annat", {{"Punkter", 1}}),
                                     mofKategori("TB", "Kalv", {{"Ytor", 1}})});
    MOFFixture::Write("Ytor", {mofObject(TGIS_ShapeType::Polygon, "TA", "Kalv", {{"Namn", "Gammal"}}),
                               mofObject(TGIS_ShapeType::Polygon, "TB", "Kalv", {{"Namn", "Grannens"}})});
    MOFFixture::Write("Punkter", {mofObject(TGIS_ShapeType::Point, "TA", "Annat", {{"Namn", "Kvar"}})});
  }
  // Every category the package holds is replaced, and no other.
  void checkReplacement(TzkMOFSameBy *imp) {
    ASSERT_EQ(imp->Count(), 2);
    progress.Msgs.clear();
    EXPECT_TRUE(ex.ReplaceOther(&plan, {imp})) << ex.Log().join('\n').toStdString();
    // Each category says what happens to it; only one already here is first taken away.
    QStringList said;
    for (const QString &m : progress.Msgs)
      if (m.startsWith("Importerar") || m.startsWith("Tar bort")) said << m;
    EXPECT_EQ(said, QStringList({"Tar bort nuvarande version", "Importerar Kalv", "Importerar Vägar"}));
    EXPECT_EQ(rows("Kategorier"), QStringList({"TA/Annat:1", "TA/Kalv:1", "TA/Vägar:1", "TB/Kalv:1"}));
    EXPECT_EQ(rows("Ytor"), QStringList({"TA/Kalv/Kalvland:1", "TB/Kalv/Grannens:1"}));
    EXPECT_EQ(rows("Punkter"), QStringList({"TA/Annat/Kvar:1", "TA/Vägar/Borta:2", "TA/Vägar/Bro:1"}));
    EXPECT_EQ(rows("Linjer"), QStringList({"TA/Vägar/Väg:1"}));
  }
  static constexpr const char *kTables[] = {"Kategorier", "Punkter", "Linjer", "Ytor"};
  QStringList before[4];

  MOFFixture fx;
  TRecordingSplash progress;
  TzkMOFPlan plan{zkSplashNone(), mofGet()};
  TzkMOFExchange ex{progress, mofGet()};
};


// A module's exchange test: the module's data folder, plan and exchange (M) as the fixture.
template <class M>
class PlanModuleExchange : public testing::Test, public M {};

struct ModuleName {
  template <class M>
  static std::string GetName(int) {
    return M::Name;
  }
};

using Modules = testing::Types<TKPModule, RBPISModule, MOFModule>;
TYPED_TEST_SUITE(PlanModuleExchange, Modules, ModuleName);

using TKPExchange = PlanModuleExchange<TKPModule>;
using RBPISExchange = PlanModuleExchange<RBPISModule>;
using MOFExchange = PlanModuleExchange<MOFModule>;

}  // namespace

// One's own package, read back unchanged, has nothing to offer; the same package over an empty
// plan offers every live object as made by the sender, and imported (one undo step) and saved
// they come back with their whole descriptions.
TYPED_TEST(PlanModuleExchange, TheOwnPackageComparesUnchangedAndComesBackIntoAnEmptyPlan) {
  this->writeOwn();
  this->open();
  this->beforeOwnExport();
  const QString zip = this->ownPackage();
  ASSERT_TRUE(this->ex.LoadPackage(zip)) << this->ex.Log().join('\n').toStdString();
  QString status;
  EXPECT_TRUE(this->ex.CompareOwn(&this->plan, "TA", status).empty()) << "one's own package, unchanged";
  EXPECT_TRUE(status.isEmpty());
  this->afterUnchangedCompare();

  this->emptyHere();
  if (this->HasFatalFailure()) return;
  ASSERT_TRUE(this->ex.LoadPackage(zip));
  const std::vector<TzkExchangeRow> rows = this->ex.CompareOwn(&this->plan, "TA", status);
  this->checkOffered(rows, status);
  if (this->HasFatalFailure()) return;
  std::vector<TzkFeature *> objs;
  for (const auto &r : rows) objs.push_back(r.Imported);
  ASSERT_TRUE(this->ex.ImportOwnObjects(&this->plan, "TA", objs)) << this->ex.Log().join('\n').toStdString();
  this->checkImported();
  if (this->HasFatalFailure()) return;
  ASSERT_TRUE(this->plan.Save()) << this->plan.Log().join('\n').toStdString();
  this->checkSaved();
}

// Another sameby's package, its rows here changed since, replaces that sameby's rows whole,
// descriptions intact; the rows replaced are in the day's backup.
TYPED_TEST(PlanModuleExchange, AnotherSamebysPackageReplacesItsRowsWhole) {
  this->writeOwn();
  this->openOther();
  const QString zip = this->ownPackage();
  this->changeHere();
  this->openOther();
  ASSERT_TRUE(this->ex.LoadPackage(zip));
  auto *imp = this->ex.ImpPlan()->Find("TA");
  ASSERT_TRUE(imp);
  const QDate day(2026, 5, 4);
  const ScopedRestore<TzkPlanModuleDB::TClock> keepClock(TzkPlanModuleDB::Clock());
  TzkPlanModuleDB::Clock() = [day] { return day; };
  ASSERT_EQ(backupsOf(this->dbFile(), day), QStringList{});
  const QStringList before = this->namesHere(this->dbFile());
  this->checkReplacement(imp);
  const QStringList backups = backupsOf(this->dbFile(), day);
  ASSERT_EQ(backups.size(), 1);
  const QString copy = this->fx.Root() + "/kopia";
  zkZip::UnZipTo(QFileInfo(QFileInfo(this->dbFile()).absolutePath()).absolutePath() + "/" + backups.front(), copy);
  EXPECT_EQ(this->namesHere(copy + "/" + QFileInfo(this->dbFile()).fileName()), before)
      << "the rows as they were before the import";
  EXPECT_NE(this->namesHere(this->dbFile()), before);
}

// A package that cannot be written leaves the one of that name written before.
TYPED_TEST(PlanModuleExchange, APackageThatFailsLeavesTheEarlierOne) {
  this->writeOwn();
  this->open();
  // The archive's temporary file beside it cannot have so long a name: the zip fails at the end.
  const QString zip = this->fx.Root() + "/ut/" + QString(246, u'a') + ".zip";
  QDir().mkpath(this->fx.Root() + "/ut");
  {
    QFile old(zip);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("förra paketet");
  }
  EXPECT_ANY_THROW(this->ownPackage(zip));
  EXPECT_EQ(fileBytes(zip), QByteArray("förra paketet"));
}

// ---- the off-road driving plan's own cases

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

// ---- the facilities' own cases

// A sameby with facilities and no routes: four files, the route files empty with all their
// fields, the facility's description split into its five pieces; the names of the module.
TEST_F(RBPISExchange, FacilitiesWithoutRoutesGiveFourFiles) {
  writeFacility();
  open();
  EXPECT_TRUE(QFileInfo(ex.DefaultPackageName(by())).fileName().startsWith("Mina anläggningar Muonio sameby "));
  EXPECT_TRUE(ex.TempDir().endsWith("/RBPISImpExp")) << ex.TempDir().toStdString();
  const QString dir = unzipped(exportPackage());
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
  EXPECT_FALSE(s->GetFieldAsString("Beskr4").isEmpty());
  EXPECT_EQ(TzkPlanModuleExchange::BeskrJoin(s), rxLongText());
}

// A facility changed here after the package was written is offered as changed on this computer.
TEST_F(RBPISExchange, AFacilityChangedLocallyIsShownAsSuch) {
  writeFacility();
  writeRoute();
  open();
  const QString zip = exportPackage();
  sql(kRxTabAnl, QStringLiteral("UPDATE \"%1\" SET AndradDen = '2025-06-01 10:00:00', Namn = 'Nya hagen'"));
  open();
  ASSERT_TRUE(ex.LoadPackage(zip));
  const std::vector<TzkExchangeRow> rows = compare();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Cells, (QStringList{"Fast anläggning: Hagen", "-", "-", "Ändrad på denna dator"}));
  EXPECT_TRUE(TzkPlanModuleExchange::ChangedLocally(rows[0].Imported));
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
  ASSERT_EQ(fx.Values(kRxTabAnl, "Namn", file()).size(), 2);
  ASSERT_TRUE(ex.LoadPackage(zip));
  ASSERT_TRUE(ex.ReplaceOther(&plan, {ex.ImpPlan()->Find("TA")})) << ex.Log().join('\n').toStdString();
  EXPECT_EQ(fx.Values(kRxTabAnl, "Namn", file()), QStringList{"Hagen"});
  ASSERT_TRUE(by());
  EXPECT_EQ(by()->Anlaggningar()->AnlaggningCount(), 1);
}

// Five pieces of 254 bytes hold fewer letters of two bytes: the cut falls between letters and
// the memo names the object and what came along; a text that fits gets no such line.
TEST_F(RBPISExchange, ADescriptionTooLongForThePackageIsCutBetweenLettersAndTheMemoSaysSo) {
  writeFacility();
  open();
  exportPackage();
  EXPECT_FALSE(ex.Log().join('\n').contains("ryms inte")) << ex.Log().join('\n').toStdString();
  const QString wide(700, u'ä');
  sql(kRxTabAnl, QStringLiteral("UPDATE \"%1\" SET Beskr = '") + wide + "'");
  open();
  const QString dir = unzipped(exportPackage());
  EXPECT_TRUE(ex.Log().contains("Beskrivningen av Hagen ryms inte i paketet: bara de första 635 av 700 tecken kommer med"))
      << ex.Log().join('\n').toStdString();
  auto anl = openShapes(dir + "/Anlaggning.shp");
  ASSERT_TRUE(anl->GetShape(1));
  EXPECT_EQ(TzkPlanModuleExchange::BeskrJoin(anl->GetShape(1)), wide.left(635));
}

// A cut moved off a blank never parts the two halves of a letter outside the basic plane.
TEST(PlanModuleExchangePieces, ACutMovedOffABlankKeepsALetterWhole) {
  const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
  const QString text = QString(237, u'a') + smile + u' ' + QString(300, u'b');
  const QStringList pieces = TzkPlanModuleExchange::BeskrPieces(text);
  EXPECT_EQ(pieces.join(QString()), text);
  for (const QString &p : pieces)
    if (!p.isEmpty()) {
      EXPECT_FALSE(p.back().isHighSurrogate()) << p.size();
      EXPECT_FALSE(p.front().isLowSurrogate()) << p.size();
    }
}

// Replacing samebyar tells in the progress window which sameby is deleted and copied.
TEST_F(RBPISExchange, TheProgressNamesEachSamebyReplaced) {
  TQuietSplash progress;
  writeFacility();
  open(true);
  const QString zip = exportPackage();
  TzkRBPISExchange replacing(progress);
  ASSERT_TRUE(replacing.LoadPackage(zip));
  ASSERT_TRUE(replacing.ReplaceOther(&plan, {replacing.ImpPlan()->Find("TA")}))
      << replacing.Log().join('\n').toStdString();
  const qsizetype del = progress.Msgs.indexOf("Tar bort nuvarande version för Muonio sameby");
  ASSERT_GE(del, 0) << progress.Msgs.join('\n').toStdString();
  EXPECT_GT(progress.Msgs.indexOf("Importerar Muonio sameby"), del) << progress.Msgs.join('\n').toStdString();
  replacing.ClearPackage();
}

// Without the facility file a package shows nothing, the three route files there or not; with
// the module's database file it is read from that.
TEST_F(RBPISExchange, APackageNeedsTheFacilityFileOrTheDatabase) {
  writeFacility();
  writeRoute();
  open();
  const QString dir = unzipped(exportPackage());
  for (const QString &f : QDir(dir).entryList({"Anlaggning.*"}, QDir::Files)) QFile::remove(dir + "/" + f);
  const QString zip = fx.Root() + "/utan.zip";
  zkZip::ZipFolder(zip, dir);
  EXPECT_FALSE(ex.LoadPackage(zip));
  EXPECT_TRUE(ex.PreviewLayers().empty());
  EXPECT_EQ(ex.ImpPlan()->Count(), 0);
  EXPECT_TRUE(ex.Log().join('\n').contains("Anlaggning.shp")) << ex.Log().join('\n').toStdString();

  db->Close();
  ASSERT_TRUE(QFile::copy(file(), dir + "/Anlaggningar.sqlite"));
  const QString withDB = fx.Root() + "/med databas.zip";
  zkZip::ZipFolder(withDB, dir);
  ASSERT_TRUE(ex.LoadPackage(withDB)) << ex.Log().join('\n').toStdString();
  ASSERT_TRUE(ex.ImpPlan()->Find("TA"));
  EXPECT_EQ(ex.ImpPlan()->Find("TA")->Anlaggningar()->AnlaggningCount(), 1);
  EXPECT_EQ(ex.ImpPlan()->Find("TA")->FlyttLeder()->FlyttLedCount(), 1);
}

// ---- the own themes' own cases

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
  int n = 0;
  for (TGIS_Shape *s : shp.Loop()) {
    ++n;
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
  EXPECT_EQ(imp->FindKategori("Vägar")->Punkter()->Count(), 1);
  EXPECT_NEAR(ex.PreviewLayers()[1]->GetShape(imp->FindKategori("Vägar")->Punkter()->Features(0)->UId())
                  ->GetFieldAsFloat("Y"),
              7000000.5, 1e-6);

  // A category file of another program (no SamebyId) brings nothing.
  const QString dir = fx.Root() + "/frammande";
  QDir().mkpath(dir);
  {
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
  EXPECT_FALSE(ex.LoadPackage(fx.Root() + "/frammande.zip"));
  EXPECT_EQ(ex.ImpPlan()->Count(), 0);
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
  copy->SetParent(vag);
  ASSERT_TRUE(plan.PunktRadera(copy.get()));
  const QString zip = exportPackage(by()->FindKategori("Vägar"));

  // The receiver still has it alive.
  freshDatabase();
  writeThemes();
  open();
  ASSERT_TRUE(ex.LoadPackage(zip));
  QString status;
  std::vector<TzkExchangeRow> list = ex.CompareOwn(&plan, "TA", status);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Imported->ReplicaAction(), raDelete);
  EXPECT_NE(list[0].Cells[1], "-");
  EXPECT_EQ(list[0].Cells[2], "-");
  ASSERT_TRUE(ex.ImportOwnObjects(&plan, "TA", {list[0].Imported}));
  ASSERT_TRUE(plan.Save()) << plan.Log().join('\n').toStdString();
  EXPECT_TRUE(rows("Punkter").contains("TA/Vägar/Bro:2")) << rows("Punkter").join(", ").toStdString();
}

// Names holding the table's word in any case, or sharing one file-safe form, each keep files of
// their own, and every category comes back with its objects.
TEST_F(MOFExchange, EveryCategoryComesBackWithItsObjectsWhateverItsName) {
  const QStringList names = {"Nya kategorier", "KATEGORIER", "Vägar", "Vagar"};
  const auto guid = [](int iTable, int i) {
    return QStringLiteral("{00000000-0000-0000-0000-0000000%1%2}").arg(iTable).arg(i, 4, 10, QLatin1Char('0'));
  };
  std::vector<TKPRow> kats, points;
  for (int i = 0; i < names.size(); ++i) {
    kats.push_back(mofKategori("TA", names[i], {{"GUID", guid(1, i)}, {"Punkter", 1}, {"AndradDen", "2024-01-01 10:00:00"}}));
    points.push_back(mofObject(TGIS_ShapeType::Point, "TA", names[i],
                               {{"GUID", guid(2, i)}, {"Namn", names[i]}, {"AndradDen", "2024-01-01 10:00:00"}}));
  }
  MOFFixture::Write("Kategorier", kats);
  MOFFixture::Write("Punkter", points);
  open();
  ASSERT_EQ(by()->Count(), names.size());
  const QString zip = exportPackage(nullptr);
  ASSERT_FALSE(ex.Log().isEmpty());
  EXPECT_EQ(ex.Log().last(), "Export klar ...");
  EXPECT_EQ(packageFiles(zip).filter(QRegularExpression("\\.shp$")).size(), 2 * names.size());
  ASSERT_TRUE(ex.LoadPackage(zip));
  TzkMOFSameBy *imp = ex.ImpPlan()->Find("TA");
  ASSERT_NE(imp, nullptr);
  EXPECT_EQ(imp->Count(), names.size());
  for (int i = 0; i < names.size(); ++i) {
    TzkMOFKategori *k = imp->FindKategori(names[i]);
    ASSERT_NE(k, nullptr) << names[i].toStdString();
    ASSERT_EQ(k->Punkter()->Count(), 1) << names[i].toStdString();
    EXPECT_EQ(k->Punkter()->Features(0)->GUID(), guid(2, i)) << names[i].toStdString();
  }
}

// An export with nothing to pack makes no package: an earlier one of the name stays as it was.
TEST_F(MOFExchange, AnExportWithNothingToPackLeavesTheEarlierPackage) {
  open();
  TzkMOFSameBy *empty = plan.SameByGet("TA");
  ASSERT_NE(empty, nullptr);
  ASSERT_EQ(empty->Count(), 0);
  const QString zip = fx.Root() + "/ut/MOF TA.zip";
  QDir().mkpath(fx.Root() + "/ut");
  {
    QFile old(zip);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("förra paketet");
  }
  ex.ExportKategorier(&plan, empty, nullptr, iemInternal, 3006, zip);
  EXPECT_EQ(fileBytes(zip), QByteArray("förra paketet"));
  EXPECT_TRUE(ex.Log().contains("Inget att exportera: inga kategorier eller dokument; inget paket sparas"))
      << ex.Log().join('\n').toStdString();
  EXPECT_FALSE(ex.Log().contains("Export klar ..."));
}

// Another sameby's category is replaced only from a package that gives all its kinds' files:
// without its polygon file the category and its polygon stay here, and the memo says why.
TEST_F(MOFExchange, AnotherSamebysCategoryStaysWhenThePackageLacksItsObjectsFile) {
  MOFFixture::Write("Kategorier", {mofKategori("TB", "Nya kategorier", {{"GUID", kGKalv}, {"Ytor", 1}, {"AndradDen", "2024-01-01 10:00:00"}})});
  MOFFixture::Write("Ytor", {mofObject(TGIS_ShapeType::Polygon, "TB", "Nya kategorier",
                                       {{"GUID", kGYta}, {"Namn", "Yta1"}, {"AndradDen", "2024-01-01 10:00:00"}})});
  open(false);
  ASSERT_NE(plan.Find("TB"), nullptr);
  const QString zip = fx.Root() + "/ut/TB.zip";
  QDir().mkpath(fx.Root() + "/ut");
  ex.ExportKategorier(&plan, plan.Find("TB"), nullptr, iemInternal, 3006, zip);
  const QStringList kategorier = rows("Kategorier"), ytor = rows("Ytor");
  ASSERT_EQ(ytor, QStringList({"TB/Nya kategorier/Yta1:1"}));

  ASSERT_TRUE(ex.LoadPackage(zip));
  ASSERT_NE(ex.ImpPlan()->Find("TB"), nullptr);
  EXPECT_TRUE(ex.ReplaceOther(&plan, {ex.ImpPlan()->Find("TB")})) << ex.Log().join('\n').toStdString();
  EXPECT_EQ(rows("Ytor"), ytor);

  packageFiles(zip);
  const QString dir = fx.Root() + "/uppackat";
  for (const QString &f : QDir(dir).entryList({"* Ytor.*"}, QDir::Files)) ASSERT_TRUE(QFile::remove(dir + "/" + f));
  const QString lacking = fx.Root() + "/utan ytor.zip";
  zkZip::ZipFolder(lacking, dir);
  ASSERT_TRUE(ex.LoadPackage(lacking));
  ASSERT_NE(ex.ImpPlan()->Find("TB"), nullptr);
  EXPECT_FALSE(ex.ReplaceOther(&plan, {ex.ImpPlan()->Find("TB")}));
  EXPECT_TRUE(ex.Log().join('\n').contains("TB Nya kategorier Ytor.shp")) << ex.Log().join('\n').toStdString();
  EXPECT_EQ(rows("Kategorier"), kategorier);
  EXPECT_EQ(rows("Ytor"), ytor);
}
