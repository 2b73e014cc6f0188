// The off-road driving plan's exchange window, scripted: a package written in one data folder
// and read into another, object by object into the own sameby and replacing another sameby.
#include "../TKPTestSupport.h"

#include "editing/zkEditHistory.h"
#include "kit/widgets/GisViewer.h"
#include "modules/tkp_rbpis/widgets/FTKPImpExp.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"
#include "modules/tkp_rbpis/zkTKPPlan.h"

#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

// Kept as constants because the stretch written in the first folder names the route's GUID as its
// Parent, and the second folder is checked for the stretch arriving under the same GUID.
const QString kImpLed = QStringLiteral("{00000000-0000-0000-0000-0000000000C1}");
const QString kImpStr = QStringLiteral("{00000000-0000-0000-0000-0000000000C2}");

// A data folder of its own with the plan's database, its display layers and the plan over them.
struct DataFolder {
  // The edit history is reached through a global accessor, so it is cleared here and again in the
  // destructor to keep one folder's edits out of the next one in the same test.
  explicit DataFolder(const QString &sameBy) : fx(sameBy) {
    EditHistory()->Clear();
    db = TKPFixture::Created();
  }
  // Runs before the members are destroyed, so the history is emptied while the plan, the layers
  // and the database still exist.
  ~DataFolder() { EditHistory()->Clear(); }
  // The scope is set before the layers are opened, and the plan is built last, over the first of
  // them. A failed ASSERT only returns from this method: the caller goes on with an unbuilt plan.
  void open(bool bAll) {
    db->Open();
    ASSERT_TRUE(db->Active());
    if (bAll) db->SetScopeToAllaByar();
    else db->SetScopeToCurrentBy();
    layers = db->OpenLayers();
    plan.Build(layers[0], fx.Root() + "/TKP/TKP Aktuell");
  }
  // Destruction runs upwards from the plan, so the plan goes before the database and the database
  // before its folder.
  TKPFixture fx;
  std::unique_ptr<TzkTKPDB> db;
  std::vector<TzkTKPLayer *> layers;
  TzkTKPPlan plan;
};

// Long and non-ASCII on purpose: 600 characters are 1200 bytes in UTF-8, so a cut or a wrong
// encoding on the way through the package shows in the comparison.
QString beskr() { return QString(600, u'ö'); }

}  // namespace

TEST(TKPImpExp, APackageFromOneDataFolderComesIntoAnotherBothWays) {
  // Declared outside the three blocks so that the package outlives the folder that wrote it.
  QTemporaryDir out;
  const QString zip = out.path() + "/TKP Muonio sameby.zip";
  {
    DataFolder a("TA");
    a.fx.Write(kBasLed, {{TGIS_ShapeType::Polygon, rect(405000, 7005000, 405010, 7005100),
                          {{"SamebyId", "TA"}, {"GUID", kImpLed}, {"Borttag", 1}, {"Namn", "Leden"}, {"Beskr", beskr()},
                           {"AndradDen", "2024-01-01 10:00:00"}}}});
    a.fx.Write(kStracka, {{TGIS_ShapeType::Arc, line(405005, 7005000, 405005, 7005100),
                           {{"SamebyId", "TA"}, {"GUID", kImpStr}, {"Parent", kImpLed}, {"Borttag", 1}, {"Namn", "Norr"},
                            {"BreddM", 10}, {"AndradDen", "2024-01-01 10:00:00"}}}});
    a.open(false);
    TfrmTKPImpExp frm;
    // Without a plan the export only sets the status.
    frm.btnExportClick();
    EXPECT_EQ(frm.Status(), "Plan att exportera måste anges");
    frm.SetPlan(&a.plan);
    frm.SetExportSameBy(a.plan.Find("TA"));
    EXPECT_EQ(frm.windowTitle(), "Export av TerrängKörningsPlan (TKP) för Muonio sameby");
    EXPECT_TRUE(QFileInfo(frm.ExportPath()).fileName().startsWith("TKP Muonio sameby ")) << frm.ExportPath().toStdString();
    frm.SetExportPath(zip);
    frm.btnExportClick();
    EXPECT_TRUE(frm.Memo().endsWith("Export klar ...")) << frm.Memo().toStdString();
    ASSERT_TRUE(QFileInfo::exists(zip));
  }
  {
    DataFolder b("TA");
    b.open(false);
    QWidget window;
    auto *viewer = new TGIS_ViewerWnd(&window);
    viewer->setGeometry(0, 0, 400, 400);
    b.fx.Defs().SetViewer(viewer, viewer);
    // Locals go in reverse order: the import window first, with the viewer still set, then this
    // reset, and only then the parent window that deletes the viewer.
    const AtScopeEnd noViewer([&] { b.fx.Defs().SetViewer(nullptr, nullptr); });
    TfrmTKPImpExp frm;
    frm.SetPlan(&b.plan);
    frm.SetMode(iemImport);
    frm.SetImpMode(imImportMyTKP);
    EXPECT_EQ(frm.windowTitle(), "Import av TerrängKörningsPlan (TKP) för Muonio sameby");
    frm.btnImportClick();
    EXPECT_EQ(frm.Status(), "Filnamn för importen måste anges");
    frm.SetImportPath(zip);
    ASSERT_EQ(frm.List()->topLevelItemCount(), 2);
    EXPECT_EQ(frm.List()->topLevelItem(1)->text(3), "Skapad externt");
    // The package lies on the map; a row zooms to its object grown by 5 % of the longer side.
    EXPECT_EQ(viewer->Count(), 3);
    emit frm.List()->itemClicked(frm.List()->topLevelItem(0), 0);
    // The route is 10 wide and 100 high, so the margin is 5 on each side: 404995 to 405015 across
    // and 110 in height. The view is square, so height decides the scale and more may show
    // sideways; hence bounds for X but a near match for Y.
    const TGIS_Extent seen = viewer->VisibleExtent();
    EXPECT_LE(seen.XMin, 405000 - 5 + 0.01);
    EXPECT_GE(seen.XMax, 405010 + 5 - 0.01);
    EXPECT_NEAR(seen.YMax - seen.YMin, 110, 0.5);
    EXPECT_TRUE(frm.Memo().contains("Leden")) << frm.Memo().toStdString();
    frm.btnImportClick();
    EXPECT_EQ(frm.Status(), "Välj något att importera i listan");
    frm.SelectRows(3);
    EXPECT_EQ(frm.List()->topLevelItem(0)->checkState(0), Qt::Unchecked) << "nothing changed here";
    frm.SelectRows(2);
    frm.btnImportClick();
    EXPECT_TRUE(frm.RebuildRequired());
    EXPECT_TRUE(frm.Memo().contains("Leden importerad ok")) << frm.Memo().toStdString();
    EXPECT_EQ(frm.List()->topLevelItemCount(), 0) << "the comparison runs against the changed plan";
    frm.SetImportPath(QString());
    EXPECT_EQ(viewer->Count(), 0) << "the preview leaves the map with its package";
    frm.SetImportPath(zip);
    EXPECT_EQ(viewer->Count(), 3);
    // Here the test saves the plan before reading the tables back; the replacement further down is
    // read without such a call.
    ASSERT_TRUE(b.plan.Save()) << b.plan.Log().join('\n').toStdString();
    EXPECT_EQ(b.fx.Values(kBasLed, "Beskr"), QStringList{beskr()});
    EXPECT_EQ(b.fx.Values(kStracka, "GUID"), QStringList{kImpStr});
  }
  {
    DataFolder c("TB");
    // This old route has another GUID than the packaged one, so matching by GUID would leave both.
    // Finding only "Leden" afterwards shows that the sameby's plan was replaced, not merged.
    c.fx.Write(kBasLed, {{TGIS_ShapeType::Polygon, rect(405000, 7005000, 405010, 7005100),
                          {{"SamebyId", "TA"}, {"GUID", "{00000000-0000-0000-0000-0000000000D1}"}, {"Borttag", 1},
                           {"Namn", "Gammal"}}}});
    // The own sameby is TB, so the scope must cover all samebyar for TA's plan to be included.
    c.open(true);
    TfrmTKPImpExp frm;
    frm.SetPlan(&c.plan);
    frm.SetMode(iemImport);
    frm.SetImpMode(imImportOtherTKP);
    EXPECT_EQ(frm.windowTitle(), "Import av TerrängKörningsPlan (TKP) för annan sameby");
    frm.SetImportPath(zip);
    ASSERT_EQ(frm.List()->topLevelItemCount(), 1);
    EXPECT_EQ(frm.List()->topLevelItem(0)->text(0), "Muonio sameby");
    EXPECT_EQ(frm.Status(), "Välj en eller flera samebyar att importera");
    // In this mode a row stands for a whole sameby and is chosen by selecting it.
    frm.List()->topLevelItem(0)->setSelected(true);
    frm.btnImportClick();
    EXPECT_TRUE(frm.Memo().contains("TKP för Muonio sameby importerad ok")) << frm.Memo().toStdString();
    EXPECT_EQ(c.fx.Values(kBasLed, "Namn"), QStringList{"Leden"});
    EXPECT_EQ(c.fx.Values(kBasLed, "Beskr"), QStringList{beskr()});
  }
}
