// The plan modules' exchange windows, scripted, one suite over the off-road driving plan and the
// facilities: a package written in one data folder and read into another, object by object into
// the own sameby and replacing another sameby; and the own themes' window: its captions by mode,
// the checks before an import, and an own-sameby package refused while the theme window only reads.
#include "../MOFTestSupport.h"

#include "core/zkSplash.h"
#include "editing/zkEditHistory.h"
#include "kit/widgets/GisViewer.h"
#include "modules/mof/widgets/FMOFImpExp.h"
#include "modules/mof/zkMOFPlan.h"
#include "modules/tkp_rbpis/widgets/FRBPISImpExp.h"
#include "modules/tkp_rbpis/widgets/FTKPImpExp.h"
#include "modules/tkp_rbpis/zkRBPISDefs.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"
#include "modules/tkp_rbpis/zkTKPPlan.h"
#include "plan/zkSameByar.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QToolTip>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

// A data folder of its own with a module's database, its display layers and the plan over them.
template <class M>
struct DataFolder {
  // fx is set up before this body runs, so M::DBPath() already points into the new folder when the
  // tables are created. The edit history is reached through a global call and is emptied at both
  // ends, so steps recorded over one folder do not remain when a test sets up the next.
  explicit DataFolder(const QString &sameBy) : fx(sameBy) {
    EditHistory()->Clear();
    db = TKPFixture::Created<typename M::TDB, typename M::TCheck>(M::DBPath());
  }
  ~DataFolder() { EditHistory()->Clear(); }
  // The scope is set before the layers are opened and the plan is built from the first of them:
  // all samebyar with bAll, otherwise the current one. A failed ASSERT leaves only this method,
  // not the test that called it.
  void open(bool bAll) {
    db->Open(zkSplashNone());
    ASSERT_TRUE(db->Active());
    if (bAll) db->SetScopeToAllaByar();
    else db->SetScopeToCurrentBy();
    layers = db->OpenLayers();
    plan.Build(layers[0], fx.Root() + M::kDocs);
  }
  // Rows go to the database file by its path and not through db, so a test writes them before
  // open() for the plan to hold them.
  void write(const QString &table, const std::vector<TKPRow> &rows) { fx.Write(table, rows, M::DBPath()); }
  QStringList values(const QString &table, const QString &field) const { return fx.Values(table, field, M::DBPath()); }
  // Members are destroyed from the bottom up: the plan and the database go before the fixture
  // whose folder they work in.
  TKPFixture fx;
  std::unique_ptr<typename M::TDB> db;
  std::vector<typename M::TLayer *> layers;
  typename M::TPlan plan{zkSplashNone()};
};

// ---- the off-road driving plan: a route and its sub-stretch; its window also shows the package
// on the map

const QString kImpLed = QStringLiteral("{00000000-0000-0000-0000-0000000000C1}");
const QString kImpStr = QStringLiteral("{00000000-0000-0000-0000-0000000000C2}");

// 600 letters of two bytes each make 1200 bytes in UTF-8. A text field in a shapefile's table
// holds at most 254, so the description comes through whole only if it is split and joined again.
QString beskr() { return QString(600, u'ö'); }

// What the shared tests need to know of one window: its types, texts and modes, and hooks called
// at fixed points of the script. RBPISWindow has to offer the names the typed tests use through
// TypeParam, with matching signatures, or they do not compile.
struct TKPWindow {
  static constexpr const char *Name = "TKP";
  using TDB = TzkTKPDB;
  using TCheck = TzkTKPLayersCheck;
  using TLayer = TzkTKPLayer;
  using TPlan = TzkTKPPlan;
  using TForm = TfrmTKPImpExp;
  static QString DBPath() { return TzkTKPDefs::DBPath(); }
  static constexpr const char *kDocs = "/TKP/TKP Aktuell";
  static constexpr const char *kCaption = "TerrängKörningsPlan (TKP)";
  static constexpr const char *kPackage = "TKP";
  static constexpr TzkTKPImpMode kMine = imImportMyTKP;
  static constexpr TzkTKPImpMode kOther = imImportOtherTKP;
  // An own import reports the object by its name, a replacement the whole sameby.
  static constexpr const char *kMineImported = "Leden importerad ok";
  static constexpr const char *kOtherImported = "TKP för Muonio sameby importerad ok";

  static void writeSender(DataFolder<TKPWindow> &a) {
    a.write(kBasLed, {{TGIS_ShapeType::Polygon, rect(405000, 7005000, 405010, 7005100),
                       {{"SamebyId", "TA"}, {"GUID", kImpLed}, {"Borttag", 1}, {"Namn", "Leden"}, {"Beskr", beskr()},
                        {"AndradDen", "2024-01-01 10:00:00"}}}});
    a.write(kStracka, {{TGIS_ShapeType::Arc, line(405005, 7005000, 405005, 7005100),
                        {{"SamebyId", "TA"}, {"GUID", kImpStr}, {"Parent", kImpLed}, {"Borttag", 1}, {"Namn", "Norr"},
                         {"BreddM", 10}, {"AndradDen", "2024-01-01 10:00:00"}}}});
  }
  static void beforePlan(TForm &frm) {
    frm.btnExportClick();
    EXPECT_EQ(frm.Status(), "Plan att exportera måste anges");
  }
  // The main map the package is shown on while the receiving window runs.
  struct Stage {
    explicit Stage(DataFolder<TKPWindow> &b) : fx(b.fx) {
      viewer->setGeometry(0, 0, 400, 400);
      fx.Defs().SetViewer(viewer, viewer);
    }
    // The viewer is withdrawn in the destructor's body, while it still exists; afterwards the
    // window member goes and takes the viewer, its Qt child, with it.
    ~Stage() { fx.Defs().SetViewer(nullptr, nullptr); }
    TKPFixture &fx;
    QWidget window;
    TGIS_ViewerWnd *viewer = new TGIS_ViewerWnd(&window);
  };
  static void beforeImportPath(TForm &frm) {
    frm.btnImportClick();
    EXPECT_EQ(frm.Status(), "Filnamn för importen måste anges");
  }
  static void checkMineListed(TForm &frm, Stage &s) {
    EXPECT_EQ(frm.List()->topLevelItem(1)->text(3), "Skapad externt");
    // The package lies on the map; a row zooms to its object grown by 5 % of the longer side.
    EXPECT_EQ(s.viewer->Count(), 3);
    emit frm.List()->itemClicked(frm.List()->topLevelItem(0), 0);
    const TGIS_Extent seen = s.viewer->VisibleExtent();
    // The route is 10 wide and 100 high. Grown by 5 % of 100 it gains 5 on each side: 404995 to
    // 405015 across and 110 in height. The height fills the square 400 by 400 view and is checked
    // closely; more than the needed width is seen, so that is only checked to be covered.
    EXPECT_LE(seen.XMin, 405000 - 5 + 0.01);
    EXPECT_GE(seen.XMax, 405010 + 5 - 0.01);
    EXPECT_NEAR(seen.YMax - seen.YMin, 110, 0.5);
    EXPECT_TRUE(frm.Memo().contains("Leden")) << frm.Memo().toStdString();
    frm.btnImportClick();
    EXPECT_EQ(frm.Status(), "Välj något att importera i listan");
    // The receiving plan is empty, so no object can have been changed on this computer and
    // SelectRows(3) must leave the route unchecked. The test body then uses SelectRows(2) to
    // choose the rows it imports.
    frm.SelectRows(3);
    EXPECT_EQ(frm.List()->topLevelItem(0)->checkState(0), Qt::Unchecked) << "nothing changed here";
  }
  // An empty path drops the loaded package and with it the three preview layers; setting the same
  // path again loads them anew.
  static void afterMineImported(TForm &frm, Stage &s, const QString &zip) {
    frm.SetImportPath(QString());
    EXPECT_EQ(s.viewer->Count(), 0) << "the preview leaves the map with its package";
    frm.SetImportPath(zip);
    EXPECT_EQ(s.viewer->Count(), 3);
  }
  static void checkMineSaved(DataFolder<TKPWindow> &b) {
    EXPECT_EQ(b.values(kBasLed, "Beskr"), QStringList{beskr()});
    EXPECT_EQ(b.values(kStracka, "GUID"), QStringList{kImpStr});
  }
  // The old route has a GUID the package does not contain, so it disappears only if the sameby's
  // rows are replaced as a whole and not matched object by object.
  static void writeHere(DataFolder<TKPWindow> &c) {
    c.write(kBasLed, {{TGIS_ShapeType::Polygon, rect(405000, 7005000, 405010, 7005100),
                       {{"SamebyId", "TA"}, {"GUID", "{00000000-0000-0000-0000-0000000000D1}"}, {"Borttag", 1},
                        {"Namn", "Gammal"}}}});
  }
  static void beforeOtherChosen(TForm &frm) { EXPECT_EQ(frm.Status(), "Välj en eller flera samebyar att importera"); }
  static void checkOtherSaved(DataFolder<TKPWindow> &c) {
    EXPECT_EQ(c.values(kBasLed, "Namn"), QStringList{"Leden"});
    EXPECT_EQ(c.values(kBasLed, "Beskr"), QStringList{beskr()});
  }
};

// ---- the facilities: a fixed facility and a route; the list names each row's kind

const QString kFacility = QStringLiteral("Anlaggning");
const QString kRoute = QStringLiteral("FlyttLed");

QString facilityBeskr() { return QString(1000, u'k'); }

// The counterpart of TKPWindow for the facilities. Empty hooks stand for steps that are scripted
// for the driving plan alone.
struct RBPISWindow {
  static constexpr const char *Name = "RBPIS";
  using TDB = TzkRBPISDB;
  using TCheck = TzkRBPISLayersCheck;
  using TLayer = TzkRBPISLayer;
  using TPlan = TzkRBPISPlan;
  using TForm = TfrmRBPISImpExp;
  static QString DBPath() { return TzkRBPISDefs::DBPath(); }
  static constexpr const char *kDocs = "/Anlaggningar/Anlaggningar Aktuell";
  static constexpr const char *kCaption = "Mina anläggningar";
  static constexpr const char *kPackage = "Mina anläggningar";
  static constexpr TzkRBPISImpMode kMine = imImportMyRBPIS;
  static constexpr TzkRBPISImpMode kOther = imImportOtherRBPIS;
  static constexpr const char *kMineImported = "Hagen importerad ok";
  static constexpr const char *kOtherImported = "Mina anläggningar för Muonio sameby importerad ok";

  // One facility and one route without stretches give two rows in the import list, as many as
  // TKP's route and stretch, so the shared test can expect 2 for both windows.
  static void writeSender(DataFolder<RBPISWindow> &a) {
    a.write(kFacility, {{TGIS_ShapeType::Point, {{405500, 7005500}},
                         {{"SamebyId", "TA"}, {"GUID", "{00000000-0000-0000-0000-0000000000E0}"}, {"Borttag", 1},
                          {"Namn", "Hagen"}, {"AnlTyp", 30}, {"AnlDiam", 40}, {"Beskr", facilityBeskr()},
                          {"AndradDen", "2024-01-01 10:00:00"}}}});
    a.write(kRoute, {{TGIS_ShapeType::Polygon, rect(405000, 7005000, 405010, 7005100),
                      {{"SamebyId", "TA"}, {"GUID", "{00000000-0000-0000-0000-0000000000E1}"}, {"Borttag", 1},
                       {"Namn", "Leden"}, {"LedTyp", 30}, {"AndradDen", "2024-01-01 10:00:00"}}}});
  }
  static void beforePlan(TForm &) {}
  struct Stage {
    // Takes the folder only so that the shared test can construct either Stage in the same way.
    explicit Stage(DataFolder<RBPISWindow> &) {}
  };
  static void beforeImportPath(TForm &) {}
  static void checkMineListed(TForm &frm, Stage &) {
    EXPECT_EQ(frm.List()->headerItem()->text(0), "Flyttled/Fast anläggning");
    // The route's row comes first although the facility was written first.
    EXPECT_EQ(frm.List()->topLevelItem(0)->text(0), "Flyttled: Leden");
    EXPECT_EQ(frm.List()->topLevelItem(1)->text(0), "Fast anläggning: Hagen");
  }
  static void afterMineImported(TForm &, Stage &, const QString &) {}
  static void checkMineSaved(DataFolder<RBPISWindow> &b) {
    EXPECT_EQ(b.values(kFacility, "Beskr"), QStringList{facilityBeskr()});
    EXPECT_EQ(b.values(kRoute, "Namn"), QStringList{"Leden"});
  }
  static void writeHere(DataFolder<RBPISWindow> &c) {
    c.write(kFacility, {{TGIS_ShapeType::Point, {{405600, 7005600}},
                         {{"SamebyId", "TA"}, {"GUID", "{00000000-0000-0000-0000-0000000000E9}"}, {"Borttag", 1},
                          {"Namn", "Gammal"}, {"AnlTyp", 30}, {"AnlDiam", 10}}}});
  }
  static void beforeOtherChosen(TForm &) {}
  static void checkOtherSaved(DataFolder<RBPISWindow> &c) {
    EXPECT_EQ(c.values(kFacility, "Namn"), QStringList{"Hagen"});
    EXPECT_EQ(c.values(kFacility, "Beskr"), QStringList{facilityBeskr()});
  }
};

// The fixture is empty because the state lives in DataFolder objects, which lets one test go
// through several folders in turn.
template <class M>
class PlanModuleImpExp : public testing::Test {};

struct WindowName {
  template <class M>
  static std::string GetName(int) {
    return M::Name;
  }
};

using Windows = testing::Types<TKPWindow, RBPISWindow>;
TYPED_TEST_SUITE(PlanModuleImpExp, Windows, WindowName);

// ---- the own themes

class MOFImpExpForm : public ::testing::Test, public MOFFixture {
protected:
  MOFImpExpForm() {
    EditHistory()->Clear();
    MOFFixture::Created();
    Write("Kategorier", {mofKategori("TA", "Kalv", {{"Ytor", 1}})});
    Write("Ytor", {mofObject(TGIS_ShapeType::Polygon, "TA", "Kalv", {{"Namn", "Kalvland"}})});
    // The rows above are written before the database is opened. It is opened for reading only,
    // which the refusal at the end of the test depends on.
    GetMOFDefs()->DB()->Open4Read(nullptr, zkSplashNone());
    plan.Build(true);
  }
  // The plan is rebuilt over nothing and the history emptied while the database is still open.
  // This body runs before the MOFFixture base is destroyed, so the file is closed while its
  // fixture still stands.
  ~MOFImpExpForm() override {
    plan.Build(nullptr, QString(), true);
    EditHistory()->Clear();
    GetMOFDefs()->DB()->Close();
  }
  TzkMOFPlan plan{zkSplashNone(), mofGet()};
};

}  // namespace

// Each block has its own data folder, gone before the next is set up. Only the package passes
// between them, which is why it lies in the temporary folder declared outside the blocks.
TYPED_TEST(PlanModuleImpExp, APackageFromOneDataFolderComesIntoAnotherBothWays) {
  using M = TypeParam;
  const QString sCaption = QString::fromUtf8(M::kCaption);
  QTemporaryDir out;
  const QString zip = out.path() + "/" + QString::fromUtf8(M::kPackage) + " Muonio sameby.zip";
  {
    DataFolder<M> a("TA");
    M::writeSender(a);
    a.open(false);
    typename M::TForm frm;
    M::beforePlan(frm);
    frm.SetPlan(&a.plan);
    frm.SetExportSameBy(a.plan.Find("TA"));
    EXPECT_EQ(frm.windowTitle(), "Export av " + sCaption + " för Muonio sameby");
    EXPECT_TRUE(QFileInfo(frm.ExportPath()).fileName().startsWith(QString::fromUtf8(M::kPackage) + " Muonio sameby "))
        << frm.ExportPath().toStdString();
    // The suggested name has an ending the test does not fix, so it is replaced by a path the
    // later blocks know.
    frm.SetExportPath(zip);
    frm.btnExportClick();
    EXPECT_TRUE(frm.Memo().endsWith("Export klar ...")) << frm.Memo().toStdString();
    ASSERT_TRUE(QFileInfo::exists(zip));
  }
  {
    DataFolder<M> b("TA");
    b.open(false);
    typename M::Stage stage(b);
    typename M::TForm frm;
    frm.SetPlan(&b.plan);
    // The order matters for the caption below: first the switch from export to import, then whose
    // objects are read.
    frm.SetMode(iemImport);
    frm.SetImpMode(M::kMine);
    EXPECT_EQ(frm.windowTitle(), "Import av " + sCaption + " för Muonio sameby");
    M::beforeImportPath(frm);
    frm.SetImportPath(zip);
    ASSERT_EQ(frm.List()->topLevelItemCount(), 2);
    M::checkMineListed(frm, stage);
    frm.SelectRows(2);
    frm.btnImportClick();
    EXPECT_TRUE(frm.RebuildRequired());
    EXPECT_TRUE(frm.Memo().contains(QString::fromUtf8(M::kMineImported))) << frm.Memo().toStdString();
    // Both objects now equal those in the package, and the list shows differences only, so it runs
    // empty.
    EXPECT_EQ(frm.List()->topLevelItemCount(), 0) << "the comparison runs against the changed plan";
    M::afterMineImported(frm, stage, zip);
    // An own import changes the plan and not the file; the rows read back by checkMineSaved exist
    // only after this save.
    ASSERT_TRUE(b.plan.Save()) << b.plan.Log().join('\n').toStdString();
    M::checkMineSaved(b);
  }
  {
    // In this folder the package's sameby TA is not the own one, TB. open(true) widens the scope
    // so that TA's old rows belong to the plan.
    DataFolder<M> c("TB");
    M::writeHere(c);
    c.open(true);
    typename M::TForm frm;
    frm.SetPlan(&c.plan);
    frm.SetMode(iemImport);
    frm.SetImpMode(M::kOther);
    EXPECT_EQ(frm.windowTitle(), "Import av " + sCaption + " för annan sameby");
    frm.SetImportPath(zip);
    // In this mode a row stands for a sameby and not for an object: one row, though the package
    // holds two objects.
    ASSERT_EQ(frm.List()->topLevelItemCount(), 1);
    EXPECT_EQ(frm.List()->topLevelItem(0)->text(0), "Muonio sameby");
    M::beforeOtherChosen(frm);
    frm.List()->topLevelItem(0)->setSelected(true);
    frm.btnImportClick();
    EXPECT_TRUE(frm.Memo().contains(QString::fromUtf8(M::kOtherImported))) << frm.Memo().toStdString();
    // No plan.Save() comes first: the replacement has written the database file itself.
    M::checkOtherSaved(c);
  }
}

// The window's hints follow "ShowHint" of its key, and the setting goes back there with it.
TYPED_TEST(PlanModuleImpExp, TheHintSettingComesFromTheWindowsKeyAndGoesBackThere) {
  using M = TypeParam;
  DataFolder<M> a("TA");
  const QString key = QStringLiteral("\\Software\\Mirvalo\\Forms\\") + M::Name + "ImpExp";
  // The destructor removes the stored value however the test is left. It is declared outside the
  // blocks with the forms, so it runs after they have written their setting back.
  struct Forget {
    QString key;
    ~Forget() {
      TRegistry reg;
      if (reg.OpenKey(key, false)) reg.DeleteValue("ShowHint");
    }
  } forget{key};
  {
    typename M::TForm frm;
    EXPECT_TRUE(frm.ShowHint()) << "on without a stored value";
  }
  // The default passed is false, so true can only come from the value the closed form stored.
  EXPECT_TRUE(zkDefs->ValueGet(key, "ShowHint", false));
  zkDefs->ValueSet(key, "ShowHint", false);
  {
    typename M::TForm frm;
    EXPECT_FALSE(frm.ShowHint());
    frm.show();
    frm.List()->setToolTip("Tips");
    // Sends the event Qt would send when the mouse rests over the list, so no waiting is needed.
    // The text is read before the tip is hidden again; an empty string means that none was shown.
    const auto hint = [&frm] {
      QHelpEvent tip(QEvent::ToolTip, QPoint(2, 2), frm.List()->mapToGlobal(QPoint(2, 2)));
      QApplication::sendEvent(frm.List(), &tip);
      const QString shown = QToolTip::text();
      QToolTip::hideText();
      return shown;
    };
    EXPECT_EQ(hint(), QString()) << "held back";
    frm.SetShowHint(true);
    EXPECT_EQ(hint(), "Tips");
  }
  EXPECT_TRUE(zkDefs->ValueGet(key, "ShowHint", false));
}

TEST_F(MOFImpExpForm, CaptionsFollowTheModeAndAnOwnPackageIsRefusedWhileReading) {
  TzkMOFSameBy *by = plan.Find("TA");
  ASSERT_NE(by, nullptr);
  TzkMOFKategori *kalv = by->FindKategori("Kalv");
  ASSERT_NE(kalv, nullptr);
  const QString zip = Root() + "/ut/Kalv.zip";
  QDir().mkpath(Root() + "/ut");
  {
    TfrmMOFImpExp frm(nullptr, &plan);
    frm.SetExportSameBy(by);
    EXPECT_EQ(frm.Mode(), iemExport);
    EXPECT_EQ(frm.windowTitle(), "Export av Mina omvärldsfaktorer för " + by->DisplayName());
    // Naming a theme narrows the export from the whole sameby to that theme, and the caption
    // follows.
    frm.SetExportKategori(kalv);
    EXPECT_EQ(frm.ExportKategori(), kalv);
    EXPECT_EQ(frm.windowTitle(), "Export av Kalv för " + by->DisplayName());
    EXPECT_TRUE(frm.ExportPath().endsWith(".zip"));
    frm.SetExportPath(zip);
    frm.btnExportClick();
    EXPECT_TRUE(frm.Memo().contains("Export klar ...")) << frm.Memo().toStdString();
  }
  TfrmMOFImpExp frm(nullptr, &plan);
  // No SetMode call is needed here: choosing the import mode alone turns the form from export to
  // import.
  frm.SetImpMode(TfrmMOFImpExp::imImportOtherMOF);
  EXPECT_EQ(frm.windowTitle(), "Import av Mina omvärldsfaktorer för annan sameby");
  frm.btnImportClick();
  EXPECT_EQ(frm.Status(), "Filnamn för importen måste anges");
  frm.SetImportPath(zip);
  ASSERT_EQ(frm.List()->topLevelItemCount(), 1);
  EXPECT_EQ(frm.List()->topLevelItem(0)->text(1), "Kalv");
  // The checks come one after another: first the path, then the selection, and last whether the
  // target may be written. Each click here gets one step further.
  frm.btnImportClick();
  EXPECT_EQ(frm.Status(), "Välj något att importera i listan");
  frm.List()->topLevelItem(0)->setSelected(true);
  frm.btnImportClick();
  // The mode is the one for another sameby, but the package holds TA, the own one. The target
  // found in the package decides, and with the database open for reading nothing is imported.
  EXPECT_EQ(frm.Status(), "Import till den egna samebyn måste göras i redigeringsläge");
  EXPECT_FALSE(frm.RebuildRequired());
}
