// The facilities' exchange window, scripted: a "Mina anläggningar" package written in one data
// folder and read into another, object by object into the own sameby and replacing another
// sameby's routes and facilities.
#include "../TKPTestSupport.h"

#include "editing/zkEditHistory.h"
#include "modules/tkp_rbpis/widgets/FRBPISImpExp.h"
#include "modules/tkp_rbpis/zkRBPISDefs.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"

#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

const QString kFacility = QStringLiteral("Anlaggning");
const QString kRoute = QStringLiteral("FlyttLed");

// A data folder of its own with the facilities' database, its display layers and the plan.
struct FacilitiesFolder {
  // fx is the first member, so the data folder is set up before the body creates the database.
  explicit FacilitiesFolder(const QString &sameBy) : fx(sameBy) {
    EditHistory()->Clear();
    db = TKPFixture::Created<TzkRBPISDB, TzkRBPISLayersCheck>(TzkRBPISDefs::DBPath());
  }
  ~FacilitiesFolder() { EditHistory()->Clear(); }
  // Rows have to be written before this call. The scope is set before the layers are opened: bAll
  // takes in every sameby's rows, which is needed when the folder's own sameby is another than the
  // one looked at. The plan is built on the first layer.
  void open(bool bAll) {
    db->Open();
    ASSERT_TRUE(db->Active());
    if (bAll) db->SetScopeToAllaByar();
    else db->SetScopeToCurrentBy();
    layers = db->OpenLayers();
    plan.Build(layers[0], fx.Root() + "/Anlaggningar/Anlaggningar Aktuell");
  }
  void write(const QString &table, const std::vector<TKPRow> &rows) { fx.Write(table, rows, TzkRBPISDefs::DBPath()); }
  QStringList values(const QString &table, const QString &field) const {
    return fx.Values(table, field, TzkRBPISDefs::DBPath());
  }
  // The order of the members matters: they are destroyed from the bottom up, so the plan goes
  // before the database it was built from, and the folder goes last. The layer pointers are not
  // deleted here.
  TKPFixture fx;
  std::unique_ptr<TzkRBPISDB> db;
  std::vector<TzkRBPISLayer *> layers;
  TzkRBPISPlan plan;
};

// A thousand characters, long enough to show a description cut short on its way through the
// package or the database.
QString facilityBeskr() { return QString(1000, u'k'); }

}  // namespace

// Three data folders are used one after the other, each in its own block, so one is closed before
// the next opens. Only the package in the temporary folder passes between them.
TEST(RBPISImpExp, APackageFromOneDataFolderComesIntoAnotherBothWays) {
  QTemporaryDir out;
  const QString zip = out.path() + "/Mina anläggningar Muonio sameby.zip";
  {
    FacilitiesFolder a("TA");
    a.write(kFacility, {{TGIS_ShapeType::Point, {{405500, 7005500}},
                         {{"SamebyId", "TA"}, {"GUID", "{00000000-0000-0000-0000-0000000000E0}"}, {"Borttag", 1},
                          {"Namn", "Hagen"}, {"AnlTyp", 30}, {"AnlDiam", 40}, {"Beskr", facilityBeskr()},
                          {"AndradDen", "2024-01-01 10:00:00"}}}});
    a.write(kRoute, {{TGIS_ShapeType::Polygon, rect(405000, 7005000, 405010, 7005100),
                      {{"SamebyId", "TA"}, {"GUID", "{00000000-0000-0000-0000-0000000000E1}"}, {"Borttag", 1},
                       {"Namn", "Leden"}, {"LedTyp", 30}, {"AndradDen", "2024-01-01 10:00:00"}}}});
    a.open(false);
    TfrmRBPISImpExp frm;
    frm.SetPlan(&a.plan);
    frm.SetExportSameBy(a.plan.Find("TA"));
    EXPECT_EQ(frm.windowTitle(), "Export av Mina anläggningar för Muonio sameby");
    // The proposed name continues after the sameby's name, so just its beginning is compared. The
    // path is then set to a known one that the later blocks can read.
    EXPECT_TRUE(QFileInfo(frm.ExportPath()).fileName().startsWith("Mina anläggningar Muonio sameby "))
        << frm.ExportPath().toStdString();
    frm.SetExportPath(zip);
    frm.btnExportClick();
    EXPECT_TRUE(frm.Memo().endsWith("Export klar ...")) << frm.Memo().toStdString();
    ASSERT_TRUE(QFileInfo::exists(zip));
  }
  {
    // The same sameby in an empty folder, so both objects in the package are new here and are
    // listed one by one.
    FacilitiesFolder b("TA");
    b.open(false);
    TfrmRBPISImpExp frm;
    frm.SetPlan(&b.plan);
    frm.SetMode(iemImport);
    frm.SetImpMode(imImportMyRBPIS);
    EXPECT_EQ(frm.windowTitle(), "Import av Mina anläggningar för Muonio sameby");
    frm.SetImportPath(zip);
    ASSERT_EQ(frm.List()->topLevelItemCount(), 2);
    EXPECT_EQ(frm.List()->headerItem()->text(0), "Flyttled/Fast anläggning");
    EXPECT_EQ(frm.List()->topLevelItem(0)->text(0), "Flyttled: Leden");
    EXPECT_EQ(frm.List()->topLevelItem(1)->text(0), "Fast anläggning: Hagen");
    frm.SelectRows(2);
    frm.btnImportClick();
    EXPECT_TRUE(frm.RebuildRequired());
    EXPECT_TRUE(frm.Memo().contains("Hagen importerad ok")) << frm.Memo().toStdString();
    EXPECT_EQ(frm.List()->topLevelItemCount(), 0) << "the comparison runs against the changed plan";
    // Importing into the own sameby changes the plan in memory; the rows reach the tables with
    // this Save, so they are read after it.
    ASSERT_TRUE(b.plan.Save()) << b.plan.Log().join('\n').toStdString();
    EXPECT_EQ(b.values(kFacility, "Beskr"), QStringList{facilityBeskr()});
    EXPECT_EQ(b.values(kRoute, "Namn"), QStringList{"Leden"});
  }
  {
    // The folder's own sameby is TB, and it already holds a facility of TA with a different GUID.
    // All samebys are opened so that the plan contains it.
    FacilitiesFolder c("TB");
    c.write(kFacility, {{TGIS_ShapeType::Point, {{405600, 7005600}},
                         {{"SamebyId", "TA"}, {"GUID", "{00000000-0000-0000-0000-0000000000E9}"}, {"Borttag", 1},
                          {"Namn", "Gammal"}, {"AnlTyp", 30}, {"AnlDiam", 10}}}});
    c.open(true);
    TfrmRBPISImpExp frm;
    frm.SetPlan(&c.plan);
    frm.SetMode(iemImport);
    frm.SetImpMode(imImportOtherRBPIS);
    EXPECT_EQ(frm.windowTitle(), "Import av Mina anläggningar för annan sameby");
    frm.SetImportPath(zip);
    // For another sameby the list offers the sameby as a whole, not its objects.
    ASSERT_EQ(frm.List()->topLevelItemCount(), 1);
    EXPECT_EQ(frm.List()->topLevelItem(0)->text(0), "Muonio sameby");
    frm.List()->topLevelItem(0)->setSelected(true);
    frm.btnImportClick();
    EXPECT_TRUE(frm.Memo().contains("Mina anläggningar för Muonio sameby importerad ok")) << frm.Memo().toStdString();
    // Gammal is gone, so TA's facilities were replaced and not merged. No Save is called in this
    // block: this kind of import writes to the database itself.
    EXPECT_EQ(c.values(kFacility, "Namn"), QStringList{"Hagen"});
    EXPECT_EQ(c.values(kFacility, "Beskr"), QStringList{facilityBeskr()});
  }
}
