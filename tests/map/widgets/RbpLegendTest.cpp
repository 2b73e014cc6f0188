// The plan table of contents on the demonstration plan: the group "Min by", the consultation and
// grazing-history layers, the popup entry, the fill toggle, position databases and the refusals
// while an editor is at work.
#include "collars/zkPosDB.h"
#include "consultation/zkBMHItems.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/widgets/zkForms.h"
#include "plan/zkRBPDefs.h"
#include "core/zkSplash.h"
#include "kit/GisFilter.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "map/widgets/rbpLegend.h"
#include "map/zkDTM.h"
#include "output/widgets/FRBPExport.h"
#include "MapTestSupport.h"
#include "plan/widgets/FBetesland.h"
#include "plan/widgets/FInvPkt.h"
#include "plan/zkArstider.h"
#include "plan/zkPlanFields.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"
#include "platform/Registry.h"
#include "TestSupport.h"
#include "platform/widgets/ModalRun.h"
#include "tools/demodata/zkDemoData.h"

#include <QDir>
#include <QFile>
#include <QMenu>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>

#include <gtest/gtest.h>

using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::TempDir;

namespace {

// A registry that names an editor at work when told to.
class EditingForms : public TzkMirvaloForms {
public:
  QString IsEditing() override { return FsEditing; }
  QString FsEditing;
};

// A polygon shapefile under the data folder with the given fields and one square per record.
void writePolygons(const QString &path, const std::vector<TFld> &flds,
                   const std::vector<std::function<void(TGIS_Shape &)>> &records) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  TGIS_LayerSHP lay;
  lay.Build(path, GisNoWorld(), TGIS_ShapeType::Polygon);
  lay.SetCSByEPSG(3006);
  zkAddFlds(lay, flds);
  double x = 405000;
  for (const auto &fill : records) {
    TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Polygon);
    shp->AddPart();
    for (const TGIS_Point &p : {TGIS_Point{x, 6895000}, TGIS_Point{x + 900, 6895000}, TGIS_Point{x + 900, 6895900},
                                TGIS_Point{x, 6895900}, TGIS_Point{x, 6895000}})
      shp->AddPoint(p);
    fill(*shp);
    x += 1000;
  }
  lay.SaveAll();
}

// A grazing-history record of a season code starting on a day.
std::function<void(TGIS_Shape &)> history(int arsTid, QDate start) {
  return [=](TGIS_Shape &shp) {
    shp.SetField(QStringLiteral("VinterGrp"), QStringLiteral("Norr"));
    shp.SetField(QStringLiteral("ArsTid"), arsTid);
    shp.SetField(QStringLiteral("StartDat"), start);
    shp.SetField(QStringLiteral("SlutDat"), start.addDays(20));
  };
}

const std::vector<TFld> kHistoryFlds = {{"VinterGrp", TGIS_FieldType::String, 80, 0},
                                        {"ArsTid", TGIS_FieldType::Number, 4, 0},
                                        {"StartDat", TGIS_FieldType::Date, 20, 0},
                                        {"SlutDat", TGIS_FieldType::Date, 20, 0}};

using mirvalo::test::texts;
using mirvalo::test::child;

class RbpLegendTest : public ::testing::Test {
protected:
  // The demonstration plan is written once; each test reads it.
  static void SetUpTestSuite() {
    demo_ = new TempDir;
    TzkDemoData demo;
    ASSERT_TRUE(demo.Write(demo_->path())) << demo.ErrorText().toStdString();
  }
  static void TearDownTestSuite() {
    delete demo_;
    demo_ = nullptr;
  }

  void SetUp() override { start(demo_->path()); }
  void TearDown() override { stop(); }

  void start(const QString &dataRoot) {
    {
      TRegistry reg;
      ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Mirvalo"), true));
      reg.WriteString(QStringLiteral("DataRoot"), dataRoot);
    }
    hooks_.emplace();
    defs_ = std::make_unique<TzkRBPDefs>(nullptr);
    defs_->SetForms(&forms_);
    window_ = std::make_unique<QWidget>();
    window_->resize(900, 600);
    viewer_ = new TGIS_ViewerWnd(window_.get());
    viewer_->setGeometry(300, 0, 600, 600);
    defs_->SetViewer(viewer_, viewer_);
    panel_ = new QWidget(window_.get());
    panel_->setGeometry(0, 0, 300, 600);
    legend_ = new TrbpLegend(panel_, defs_.get());
    defs_->SetLegendObject(legend_);
  }
  void stop() {
    forms_.FsEditing.clear();
    delete legend_;
    legend_ = nullptr;
    forms_.ReleaseAll(nullptr);
    window_.reset();
    if (defs_) defs_->SetForms(nullptr);
    defs_.reset();
    hooks_.reset();
  }

  QTreeWidgetItem *root() const { return legend_->FirstNode(); }
  QTreeWidgetItem *minBy() const { return child(root(), QStringLiteral("Min by")); }
  QString historyFile() const { return demo_->file(QStringLiteral("RenNaring/BetesmarksHistorik/BetMarHist.shp")); }
  QString samradFile() const { return demo_->file(QStringLiteral("RenNaring/Samrad/SamradYtor.shp")); }
  // The history A, A, B, A by start date (2021 bare ground, 2022 snow year).
  void writeHistory() const {
    writePolygons(historyFile(), kHistoryFlds,
                  {history(60, QDate(2021, 7, 1)), history(50, QDate(2021, 5, 20)), history(20, QDate(2021, 11, 15)),
                   history(70, QDate(2021, 12, 1))});
  }
  void removeFiles(const QString &shp) const {
    for (const QString &f : TzkDefs::LayerFileSet(shp)) QFile::remove(f);
  }
  // The tree shown, so that a drop finds its target.
  TzkLegendTree *shownTree() {
    auto *tree = static_cast<TzkLegendTree *>(legend_->Tree());
    tree->setGeometry(0, 0, 300, 600);
    window_->show();
    return tree;
  }
  void dropOn(QTreeWidgetItem *moved, QTreeWidgetItem *target) { mirvalo::test::dropOn(*legend_, moved, target); }

  static TempDir *demo_;
  std::optional<mirvalo::test::MapHooks> hooks_;
  EditingForms forms_;
  std::unique_ptr<TzkRBPDefs> defs_;
  std::unique_ptr<QWidget> window_;
  TGIS_ViewerWnd *viewer_ = nullptr;
  QWidget *panel_ = nullptr;
  TrbpLegend *legend_ = nullptr;
};

TempDir *RbpLegendTest::demo_ = nullptr;

TEST_F(RbpLegendTest, AddBynBuildsTheGroupOfTheDemonstrationPlan) {
  writeHistory();
  writePolygons(samradFile(), {{"SamradRef", TGIS_FieldType::String, 40, 0}, {"SamradDok", TGIS_FieldType::String, 200, 0}},
                {[](TGIS_Shape &s) { s.SetField(QStringLiteral("SamradRef"), QStringLiteral("S1")); }});
  legend_->AddByn();

  // The sameby's VAZAVEZA themes come from the demonstration's list folder.
  const QString vazaveza = "VAZAVEZA (LstGIS.demo) för min sameby";
  EXPECT_EQ(texts(root()), (QStringList{"Min by", vazaveza, "Diverse teman", "Bakgrunder"}));
  EXPECT_EQ(texts(child(child(root(), vazaveza), "Gränser")), (QStringList{"Sameby", "Byagräns"}));
  const TzkSameBy *by = TzkRBPDefsPlan::SameByar().CurrentBy();
  ASSERT_NE(by, nullptr);  // found from the first grazing land's "Sameby_Id" 901
  EXPECT_EQ(by->IntId(), TzkDemoData::IntId());
  const QString border = by->Namn() + " (" + by->ExtId() + ")";
  EXPECT_EQ(texts(minBy()), (QStringList{"Inventeringspunkter", "Per beteslandstyp", "Per årstid", "Samråd, ytor",
                                         "Betesmarkshistorik", "TerrängKörningsPlan (TKP)", "Mina anläggningar", border}));
  EXPECT_EQ(texts(child(minBy(), "Mina anläggningar")), (QStringList{"Fast anläggning", "Flyttleder"}));
  ASSERT_NE(minBy(), nullptr);
  EXPECT_TRUE(minBy()->isExpanded());
  EXPECT_EQ(legend_->Tree()->currentItem(), minBy());

  const TzkBetesLandsTyper &typer = TzkRBPDefsPlan::BetesLandsTyper();
  const TzkArstider &arstider = TzkRBPDefsPlan::Arstider();
  QTreeWidgetItem *perTyp = child(minBy(), "Per beteslandstyp");
  QTreeWidgetItem *perArstid = child(minBy(), "Per årstid");
  ASSERT_NE(perTyp, nullptr);
  ASSERT_NE(perArstid, nullptr);
  EXPECT_FALSE(perTyp->isExpanded());
  EXPECT_TRUE(perArstid->isExpanded());
  ASSERT_EQ(perTyp->childCount(), typer.Count());
  ASSERT_EQ(perArstid->childCount(), arstider.Count());
  for (int i = 0; i < typer.Count(); ++i) {
    QTreeWidgetItem *typ = perTyp->child(i);
    ASSERT_EQ(typ->text(0), typer.ItemsGet(i)->Namn());
    ASSERT_EQ(typ->childCount(), arstider.Count());
    for (int j = 0; j < arstider.Count(); ++j) {
      QTreeWidgetItem *node = typ->child(j);
      const QString caption = typer.ItemsGet(i)->Namn() + "/" + arstider.ItemsGet(j)->Namn();
      EXPECT_EQ(node->text(0), caption);
      // One layer object under its type and under its season, inactive, once in the viewer.
      TGIS_Layer *lay = TzkLegend::NodeLayer(node);
      ASSERT_NE(lay, nullptr);
      EXPECT_EQ(TzkLegend::NodeLayer(child(child(perArstid, arstider.ItemsGet(j)->Namn()), caption)), lay);
      EXPECT_EQ(legend_->LayerNodeCount(lay), 2);
      EXPECT_FALSE(lay->Active());
      EXPECT_GE(viewer_->IndexOf(lay), 0);
    }
  }
  EXPECT_NE(child(child(perTyp, "Kärn"), "Kärn/Vårvinter"), nullptr);
  ASSERT_NE(TzkLegend::NodeLayer(child(minBy(), "Inventeringspunkter")), nullptr);
  EXPECT_FALSE(TzkLegend::NodeLayer(child(minBy(), "Inventeringspunkter"))->Active());
  ASSERT_NE(TzkLegend::NodeLayer(child(minBy(), "Samråd, ytor")), nullptr);
  EXPECT_FALSE(TzkLegend::NodeLayer(child(minBy(), "Samråd, ytor"))->Active());
  ASSERT_NE(TzkLegend::NodeLayer(child(minBy(), border)), nullptr);
  EXPECT_TRUE(TzkLegend::NodeLayer(child(minBy(), border))->Active());

  // The history A, A, B, A gives three year layers, each captioned by the first item of its run.
  QTreeWidgetItem *hist = child(minBy(), "Betesmarkshistorik");
  EXPECT_EQ(texts(hist), (QStringList{"Alla år", "2021, barmark", "2022, snö", "2021, barmark"}));
  ASSERT_NE(hist, nullptr);
  auto *year = static_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(hist->child(2)));
  ASSERT_NE(year, nullptr);
  EXPECT_EQ(year->Transparency(), 50);
  EXPECT_EQ(year->Params()->Area.Color, TGIS_Color(0xFFB4DDE9u));
  EXPECT_EQ(year->Params()->Labels.Value, "{STARTDAT}<br>{SLUTDAT}");
  int matched = 0;
  if (!year->IsOpened()) year->Open();  // an inactive layer opens when it is first drawn
  for (TGIS_Shape *shp : year->Loop(GisWholeWorld(), year->Params()->Query)) matched += shp != nullptr;
  EXPECT_EQ(matched, 1);  // the filter selects its snow year only

  // The viewer holds every layer once.
  std::set<TGIS_Layer *> distinct;
  for (QTreeWidgetItem *n : legend_->Nodes())
    if (TGIS_Layer *l = TzkLegend::NodeLayer(n)) distinct.insert(l);
  EXPECT_EQ(viewer_->Count(), int(distinct.size()));

  // A second call returns at once.
  const size_t nodes = legend_->Nodes().size();
  legend_->AddByn();
  EXPECT_EQ(legend_->Nodes().size(), nodes);

  // The consultation file is shown already: no second node.
  EXPECT_EQ(legend_->AddLayerSamrad(nullptr), nullptr);
  EXPECT_EQ(texts(minBy()).count("Samråd, ytor"), 1);

  // Only "Alla år" stays under the history group while it is edited; then nothing more goes.
  legend_->DeleteLayerBetMarHistAr();
  EXPECT_EQ(texts(hist), QStringList{"Alla år"});
  legend_->DeleteLayerBetMarHistAr();
  EXPECT_EQ(texts(hist), QStringList{"Alla år"});
  // The year layers come back afterwards.
  EXPECT_TRUE(legend_->AddLayerBetMarHistAr(nullptr));
  EXPECT_EQ(hist->childCount(), 4);

  // After closing all themes the group can be added again, with one "Diverse teman".
  legend_->Close();
  ASSERT_NE(root(), nullptr);
  EXPECT_EQ(root()->childCount(), 0);
  auto *misc = new QTreeWidgetItem(root(), QStringList{"Diverse teman"});
  legend_->AddByn();
  EXPECT_EQ(texts(root()), (QStringList{"Diverse teman", "Min by", vazaveza, "Bakgrunder"}));
  EXPECT_EQ(child(root(), "Diverse teman"), misc);
  removeFiles(historyFile());
  removeFiles(samradFile());
}

TEST_F(RbpLegendTest, TheReferenceThemesThatExistComeInactiveUnderDiverseTeman) {
  const std::vector<TFld> flds = {{"Namn", TGIS_FieldType::String, 20, 0}};
  const QStringList files = {
      demo_->file(QStringLiteral("KartData/Vegetation/") + TzkDemoData::ExtId() + QStringLiteral(" SLUVegKarta.shp")),
      demo_->file(QStringLiteral("KartData/HojdKurv/HöjdKurvor.shp")),
      demo_->file(QStringLiteral("Omvärldsfaktorer 2019/Övrig infrastruktur/Kilometer bandel 1xx 2xx.shp"))};
  for (const QString &f : files) writePolygons(f, flds, {[](TGIS_Shape &) {}});
  // The demonstration data is shared by the tests: the files go whatever happens here.
  struct Remove {
    const QStringList &files;
    ~Remove() {
      for (const QString &f : files)
        for (const QString &part : TzkDefs::LayerFileSet(f)) QFile::remove(part);
    }
  } remove{files};
  legend_->AddByn();
  QTreeWidgetItem *misc = child(root(), QStringLiteral("Diverse teman"));
  ASSERT_NE(misc, nullptr);
  EXPECT_EQ(texts(misc), (QStringList{"SLU vegetationskarta", "Höjdkurvor", "Kilometer bandel 1xx 2xx"}));
  for (int i = 0; i < misc->childCount(); ++i) {
    TGIS_Layer *lay = TzkLegend::NodeLayer(misc->child(i));
    ASSERT_NE(lay, nullptr) << i;
    EXPECT_FALSE(lay->Active()) << i;
  }
  // My sameby deleted and added again: the kept group gets no second copy of its themes.
  legend_->Tree()->clearSelection();
  minBy()->setSelected(true);
  legend_->DeleteThemes();
  ASSERT_EQ(minBy(), nullptr);
  legend_->AddByn();
  EXPECT_EQ(child(root(), QStringLiteral("Diverse teman")), misc);
  EXPECT_EQ(texts(misc), (QStringList{"SLU vegetationskarta", "Höjdkurvor", "Kilometer bandel 1xx 2xx"}));
  legend_->Close();
}

TEST_F(RbpLegendTest, AMissingPlanFolderIsReportedAndAddsNothing) {
  TempDir empty;
  stop();
  start(empty.path());
  const QString folder = QDir::toNativeSeparators(defs_->Env()->DataRoot4RBRPlanMinBy()) + QDir::separator();
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, "Mappen " + folder + " måste finns.");
    legend_->AddByn();
  }
  ASSERT_NE(root(), nullptr);
  EXPECT_EQ(root()->childCount(), 0);
  EXPECT_EQ(viewer_->Count(), 0);
}

TEST_F(RbpLegendTest, TheSamebyComesFromTheFirstGrazingLandWithARecord) {
  // An empty first grazing-land file, then one whose first record names the sameby 101; no
  // consultation, history or boundary sources.
  TempDir data;
  stop();
  start(data.path());
  const QString plan = defs_->Env()->DataRoot4RBRPlanMinBy();
  const TzkBetesLandsTyper &typer = TzkRBPDefsPlan::BetesLandsTyper();
  const TzkArstider &arstider = TzkRBPDefsPlan::Arstider();
  writePolygons(TzkRBPDefsPlan::BetesLandPath(plan, *typer.ItemsGet(0), *arstider.ItemsGet(0)), FldsBetesLand, {});
  writePolygons(TzkRBPDefsPlan::BetesLandPath(plan, *typer.ItemsGet(0), *arstider.ItemsGet(1)), FldsBetesLand,
                {[](TGIS_Shape &s) { s.SetField(QStringLiteral("Sameby_Id"), 101); }});
  legend_->AddByn();
  ASSERT_NE(TzkRBPDefsPlan::SameByar().CurrentBy(), nullptr);
  EXPECT_EQ(TzkRBPDefsPlan::SameByar().CurrentBy()->IntId(), 101);
  // Its border cannot be made here: the group stays empty; the other groups are there.
  EXPECT_EQ(texts(minBy()), (QStringList{"Per beteslandstyp", "Per årstid", "Samebygräns"}));
  ASSERT_NE(child(minBy(), "Per beteslandstyp"), nullptr);
  ASSERT_NE(child(minBy(), "Per beteslandstyp")->child(0), nullptr);
  EXPECT_EQ(child(minBy(), "Per beteslandstyp")->child(0)->childCount(), 2);
}

TEST_F(RbpLegendTest, AnIdOfTwoCharactersOrFewerIsLookedUpByLocation) {
  TempDir data;
  stop();
  start(data.path());
  const QString file = TzkRBPDefsPlan::BetesLandPath(defs_->Env()->DataRoot4RBRPlanMinBy(), *TzkRBPDefsPlan::BetesLandsTyper().ItemsGet(0),
                                                     *TzkRBPDefsPlan::Arstider().ItemsGet(0));
  TzkSameByar &byar = TzkRBPDefsPlan::SameByar();
  ASSERT_NE(byar.Find(QStringLiteral("SG")), nullptr);
  // "SG" names a sameby by identifier, but an id that short is taken from where the record lies.
  for (const char *id : {"156", "SG"}) {
    SCOPED_TRACE(id);
    legend_->Close();
    writePolygons(file, {{"Sameby_Id", TGIS_FieldType::String, 10, 0}},
                  {[id](TGIS_Shape &s) { s.SetField(QStringLiteral("Sameby_Id"), QString::fromLatin1(id)); }});
    TGIS_LayerSHP lay;
    lay.SetPath(file);
    lay.Open();
    TzkSameBy *there = nullptr;
    for (TGIS_Shape *shp : lay.Loop()) there = byar.Find(*shp);
    lay.Close();
    legend_->AddByn();
    EXPECT_EQ(byar.CurrentBy(), qstrlen(id) > 2 ? byar.Find(QString::fromLatin1(id)) : there);
    EXPECT_NE(byar.CurrentBy() ? byar.CurrentBy()->ExtId() : QString(), qstrlen(id) > 2 ? QString() : QStringLiteral("SG"));
  }
}

TEST_F(RbpLegendTest, ABrokenHistoryFileIsNamedAndTheRestOfTheGroupIsBuilt) {
  TempDir data;
  stop();
  start(data.path());
  const QString plan = defs_->Env()->DataRoot4RBRPlanMinBy();
  writePolygons(TzkRBPDefsPlan::BetesLandPath(plan, *TzkRBPDefsPlan::BetesLandsTyper().ItemsGet(0),
                                              *TzkRBPDefsPlan::Arstider().ItemsGet(0)),
                FldsBetesLand, {[](TGIS_Shape &s) { s.SetField(QStringLiteral("Sameby_Id"), 101); }});
  const QString history = data.file(QStringLiteral("RenNaring/BetesmarksHistorik/BetMarHist.shp"));
  QDir().mkpath(QFileInfo(history).absolutePath());
  QFile f(history);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a shapefile");
  f.close();
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, "BetMarHist.shp");
    legend_->AddByn();
  }
  EXPECT_EQ(texts(minBy()), (QStringList{"Per beteslandstyp", "Per årstid", "Betesmarkshistorik", "Samebygräns"}));
  EXPECT_EQ(texts(root()), (QStringList{"Min by", "Diverse teman", "Bakgrunder"}));
}

TEST_F(RbpLegendTest, ThePopupOffersTheFillToggleByRunMode) {
  struct Case {
    TzkRunMode mode;
    bool entry;
    TzkLegendLevel level;
  };
  for (const Case &c : {Case{rmStandard, false, llStandard}, Case{rmStandardWithSameBy, true, llStandard},
                        Case{rmExtended, false, llExtended}, Case{rmExtendedWithSameBy, true, llExtended}}) {
    defs_->SetRunMode(c.mode);
    legend_->PopUpMenuPopup();
    const QList<QAction *> actions = legend_->PopUpMenu()->actions();
    // The table of contents' own entries (fifteen at the extended level), then a separator.
    const qsizetype own = c.level == llExtended ? 15 : 11;
    ASSERT_GT(actions.size(), own);
    EXPECT_EQ(actions.first()->objectName(), "pmiSelectedThemesScale");
    EXPECT_TRUE(actions.at(own)->isSeparator());
    const bool entry = std::any_of(actions.begin(), actions.end(),
                                   [](QAction *a) { return a->text() == TrbpLegend::TxtBetesLandFillToggle(); });
    EXPECT_EQ(entry, c.entry) << c.mode;
    EXPECT_EQ(legend_->Level(), c.level) << c.mode;
  }
}

TEST_F(RbpLegendTest, TogglingTwiceRestoresTheStoredLook) {
  legend_->AddByn();
  TGIS_LayerVector *first = nullptr;
  for (TGIS_Layer *l : viewer_->Layers())
    if (!first && TzkBetesLandsTyper::LayerIsBetesland(l)) first = static_cast<TGIS_LayerVector *>(l);
  ASSERT_NE(first, nullptr);
  first->Params()->Area.Color = TGIS_Color(0xFF336699u);
  first->SetTransparency(70);
  const TGIS_BrushStyle pattern = first->Params()->Area.Pattern;
  ASSERT_NE(pattern, TGIS_BrushStyle::Clear);
  ASSERT_TRUE(defs_->ParamsSave(first));

  legend_->BetesLandFillToggle();
  for (TGIS_Layer *l : viewer_->Layers())
    if (TzkBetesLandsTyper::LayerIsBetesland(l)) {
      auto *v = static_cast<TGIS_LayerVector *>(l);
      EXPECT_EQ(v->Params()->Area.Pattern, TGIS_BrushStyle::Clear);
      EXPECT_EQ(v->Params()->Area.OutlineWidth, TGIS_ParamSize(40));
      EXPECT_EQ(v->Transparency(), 100);
    }
  legend_->BetesLandFillToggle();
  EXPECT_EQ(first->Params()->Area.Pattern, pattern);
  EXPECT_EQ(first->Params()->Area.Color, TGIS_Color(0xFF336699u));
  EXPECT_EQ(first->Transparency(), 70);
  QFile::remove(TzkDefs::ParamsFileName(first));
}

TEST_F(RbpLegendTest, CloseAndDeleteThemesAreRefusedWhileEditing) {
  legend_->AddByn();
  const size_t nodes = legend_->Nodes().size();
  const int layers = viewer_->Count();
  forms_.FsEditing = "Redigera min renbruksplan";
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, "Redigera min renbruksplan: ej tillåtet att ta bort teman under pågående redigering");
    questions->ExpectMessage(mrOk, "Redigera min renbruksplan: ej tillåtet att ta bort teman under pågående redigering");
    legend_->Close();
    ASSERT_NE(minBy(), nullptr);
    minBy()->setSelected(true);
    legend_->DeleteThemes();
  }
  EXPECT_EQ(legend_->Nodes().size(), nodes);
  EXPECT_EQ(viewer_->Count(), layers);
  forms_.FsEditing.clear();
  legend_->DeleteThemes();
  EXPECT_EQ(minBy(), nullptr);
}

TEST_F(RbpLegendTest, TheAttributeWindowsAreMadeOnceAndOutliveClosing) {
  TfrmBetesland *betesland = legend_->BetesLandForm();
  ASSERT_NE(betesland, nullptr);
  TfrmInvPkt *invPkt = legend_->InvPktForm();
  EXPECT_EQ(legend_->BetesLandForm(), betesland);
  EXPECT_EQ(legend_->InvPktForm(), invPkt);
  EXPECT_FALSE(betesland->isVisible());
  EXPECT_EQ(betesland->windowTitle(), "Mirvalo - beteslandsbeskrivning");
  EXPECT_EQ(forms_.Count(), 2);
  legend_->Close();
  EXPECT_EQ(legend_->BetesLandForm(), betesland);
  EXPECT_EQ(forms_.Count(), 2);
}

TEST_F(RbpLegendTest, AnSQLiteFileIsAddedOnlyAsAPositionDatabase) {
  TempDir dir;
  const QString pos = dir.file("halsband.sqlite");
  {
    TzkPosDB db;
    db.Dialect = "SQLITE";
    db.Path = pos;
    db.Open(zkSplashNone());
    ASSERT_TRUE(db.Active());
  }
  QTreeWidgetItem *node = legend_->AddThemeSingle(pos, root());
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->text(0), "halsband.sqlite");
  EXPECT_NE(dynamic_cast<TzkPOSDBLayerSQLite *>(TzkLegend::NodeLayer(node)), nullptr);
  // Not a position database: nothing, and no message.
  const QString other = dir.write("annan.SQLite", "no database");
  EXPECT_EQ(legend_->AddThemeSingle(other, root()), nullptr);
  EXPECT_EQ(root()->childCount(), 1);
}

TEST(BMHItemsTest, YearGroupsOfBareGroundAndSnow) {
  struct Case {
    int arsTid;
    QDate start;
    const char *caption;
    QDate lower, upper;
  };
  const Case cases[] = {
      {50, {2021, 5, 20}, "2021, barmark", {2020, 12, 31}, {2022, 1, 1}},
      {20, {2020, 11, 15}, "2021, snö", {2020, 6, 30}, {2021, 7, 1}},
      {30, {2021, 3, 15}, "2021, snö", {2020, 6, 30}, {2021, 7, 1}},
      {40, {2021, 6, 10}, "2021, snö", {2020, 6, 30}, {2021, 7, 1}},  // June ends the snow year
  };
  for (const Case &c : cases) {
    const TBMHItem item = TBMHItems::ItemFor(QDateTime(c.start, QTime()), c.arsTid);
    EXPECT_EQ(item.Caption, QString::fromUtf8(c.caption));
    const auto day = [](QDate d) { return QString::number(qint64(TGIS_Filter::DateToDays(d))); };
    EXPECT_EQ(item.Query, QString("([StartDat] > %1) and ([StartDat] < %2) and ([ArsTid] %3)")
                              .arg(day(c.lower), day(c.upper), c.arsTid > 40 ? "> 40" : "< 50"));
  }
}

}  // namespace

namespace {

// The export command opens the export window over the selected samebyar; with nothing selected, as
// after opening a project, over the one sameby in the tree, and with none or several it says so.
TEST_F(RbpLegendTest, ExportOpensTheWindowOverTheSelectedOrTheOnlySameby) {
  int shown = 0, sets = 0;
  TzkModalScript<TfrmRBPExport> keep([&](TfrmRBPExport &frm) {
    ++shown;
    sets = frm.FExport->SameByar()->Count();
    return int(QDialog::Rejected);
  });
  const QString choose = QStringLiteral("Markera samebyn (eller en grupp) i innehållsförteckningen först");
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, choose);
    legend_->DoExport();
  }
  EXPECT_EQ(shown, 0);
  legend_->AddByn();
  ASSERT_NE(minBy(), nullptr);
  legend_->Tree()->clearSelection();
  legend_->DoExport();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(sets, 1);
  EXPECT_EQ(legend_->Tree()->selectedItems(), QList<QTreeWidgetItem *>{minBy()});
  legend_->DoExport();
  EXPECT_EQ(shown, 2);
  // A second sameby in the tree: which one is the user's to say.
  auto *perBy = new QTreeWidgetItem(new QTreeWidgetItem(root(), {TrbpLegend::TxtMinaByar()}), {TrbpLegend::TxtPerBy()});
  new QTreeWidgetItem(perBy, {QStringLiteral("Annanby (X2)")});
  legend_->Tree()->clearSelection();
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, choose);
    legend_->DoExport();
  }
  EXPECT_EQ(shown, 2);
}

}  // namespace

TEST_F(RbpLegendTest, ClosingAllThemesReadsTheTerrainModelSettingAgain) {
  mirvalo::test::ScopedSetting<QString> keepDTM([] { return zkDefs->DTM(); }, [](const QString &v) { zkDefs->SetDTM(v); });
  const QString first = demo_->file(QStringLiteral("hojd1.tif"));
  const QString second = demo_->file(QStringLiteral("hojd2.tif"));
  mirvalo::test::WriteHeightGrid(first, 500000, 7000010, 1, 1, {100.0f});
  mirvalo::test::WriteHeightGrid(second, 500000, 7000010, 1, 1, {200.0f});
  DTMObjectFree();
  zkDefs->SetDTM(first);
  EXPECT_EQ(DTMObject()->HOH({500005, 7000005}), 100);
  zkDefs->SetDTM(second);
  EXPECT_EQ(DTMObject()->HOH({500005, 7000005}), 100);  // the same model until the themes close
  legend_->Close();
  EXPECT_EQ(DTMObject()->HOH({500005, 7000005}), 200);
  DTMObjectFree();
  QFile::remove(first);
  QFile::remove(second);
}

TEST_F(RbpLegendTest, TheSeasonViewOrdersTheGrazingLandsAndALandStaysInItsSeason) {
  legend_->AddByn();
  shownTree();
  QTreeWidgetItem *perArstid = child(minBy(), "Per årstid");
  QTreeWidgetItem *perTyp = child(minBy(), "Per beteslandstyp");
  ASSERT_NE(perArstid, nullptr);
  ASSERT_NE(perTyp, nullptr);
  QTreeWidgetItem *vinter = child(perArstid, "Vinter");
  QTreeWidgetItem *var = child(perArstid, "Vår");
  QTreeWidgetItem *nyckel = perTyp->child(0);
  ASSERT_TRUE(vinter && var && nyckel);
  ASSERT_GE(vinter->childCount(), 3);
  ASSERT_GE(nyckel->childCount(), 2);
  for (QTreeWidgetItem *g : {perTyp, vinter, var, nyckel}) g->setExpanded(true);

  // The winter's first land (of the first type) dropped on its last: the map draws it under the
  // winter's other lands, as the season shows it, whatever the type view says.
  {
    ScopedScriptedQuestions questions;  // no word
    QTreeWidgetItem *first = vinter->child(0);
    TGIS_Layer *moved = TzkLegend::NodeLayer(first);
    dropOn(first, vinter->child(vinter->childCount() - 1));
    ASSERT_EQ(TzkLegend::NodeLayer(vinter->child(vinter->childCount() - 1)), moved);
    for (int i = 0; i + 1 < vinter->childCount(); ++i) {
      TGIS_Layer *other = TzkLegend::NodeLayer(vinter->child(i));
      EXPECT_LT(viewer_->IndexOf(moved), viewer_->IndexOf(other)) << vinter->child(i)->text(0).toStdString();
      // and the season's order among the others: a higher node above
      if (i > 0) {
        EXPECT_LT(viewer_->IndexOf(other), viewer_->IndexOf(TzkLegend::NodeLayer(vinter->child(i - 1))));
      }
    }
  }

  // A land never leaves its season: dropped on another season's land or group, or moved in the
  // type view (where the order would not show), it stays and the user is told why; so does a
  // type group, whose lands the season view orders too (no question first, whose answer would
  // not count).
  ASSERT_EQ(nyckel->child(0)->text(0), "Nyckel/Förvinter");
  QTreeWidgetItem *misc = child(root(), "Diverse teman");
  ASSERT_NE(misc, nullptr);
  const QStringList winter = texts(vinter), spring = texts(var), keys = texts(nyckel), types = texts(perTyp),
                    seasons = texts(perArstid);
  const struct {
    QTreeWidgetItem *moved, *target;
    const char *said;
  } refused[] = {
      {vinter->child(0), var->child(0), "Betesland kan bara flyttas inom sin årstid (Vinter)."},
      {vinter->child(1), var, "Betesland kan bara flyttas inom sin årstid (Vinter)."},
      {vinter->child(1), perArstid, "Betesland kan bara flyttas inom sin årstid (Vinter)."},
      {nyckel->child(0), nyckel->child(1),
       "Betesland ritas i den ordning de har under Min by/Per årstid/Förvinter: flytta dem där."},
      {perTyp->child(1), nyckel, "Betesland ritas i den ordning de har under Min by/Per årstid: flytta dem där."},
      {perTyp, perArstid, "Betesland ritas i den ordning de har under Min by/Per årstid: flytta dem där."},
      {vinter, var->child(0), "En årstid kan bara flyttas inom Per årstid."},
      {vinter, misc, "En årstid kan bara flyttas inom Per årstid."},
  };
  for (const auto &c : refused) {
    SCOPED_TRACE(c.moved->text(0).toStdString() + " -> " + c.target->text(0).toStdString());
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, QString::fromUtf8(c.said));
    dropOn(c.moved, c.target);
    EXPECT_EQ(texts(vinter), winter);
    EXPECT_EQ(texts(var), spring);
    EXPECT_EQ(texts(nyckel), keys);
    EXPECT_EQ(texts(perTyp), types);
    EXPECT_EQ(texts(perArstid), seasons);
    EXPECT_EQ(texts(minBy()).indexOf("Per beteslandstyp") + 1, texts(minBy()).indexOf("Per årstid"));
  }

  // Onto a group of the user's in its season a land can only go above it, so nothing is asked.
  {
    auto *own = new QTreeWidgetItem(vinter, QStringList{"Ny grupp"});
    ScopedScriptedQuestions questions;  // no word
    QTreeWidgetItem *first = vinter->child(0);
    dropOn(first, own);
    EXPECT_EQ(first->parent(), vinter);
    EXPECT_EQ(vinter->indexOfChild(first) + 1, vinter->indexOfChild(own));
  }

  // A season onto another season, or onto a group of the user's in "Per årstid", can only go
  // above it: no question, so no answer puts it inside, where its lands would be free to leave.
  {
    auto *own = new QTreeWidgetItem(perArstid, QStringList{"Egen grupp"});
    for (QTreeWidgetItem *target : {vinter, own}) {
      SCOPED_TRACE(target->text(0).toStdString());
      ScopedScriptedQuestions questions;  // no word
      dropOn(var, target);
      EXPECT_EQ(var->parent(), perArstid);
      EXPECT_EQ(perArstid->indexOfChild(var) + 1, perArstid->indexOfChild(target));
    }
    // A group of the user's holds no lands and moves as any group.
    ScopedScriptedQuestions questions;  // no word
    dropOn(own, misc);
    EXPECT_EQ(own->parent(), misc);
  }
}

// A theme of the user's that came into a season or a type group (added there, or dropped there)
// is no grazing land: it leaves the group as any theme does, without a word.
TEST_F(RbpLegendTest, AnOwnThemeInASeasonOrTypeGroupMovesOutAsAnyTheme) {
  legend_->AddByn();
  shownTree();
  QTreeWidgetItem *vinter = child(child(minBy(), "Per årstid"), "Vinter");
  QTreeWidgetItem *nyckel = child(child(minBy(), "Per beteslandstyp"), "Nyckel");
  QTreeWidgetItem *misc = child(root(), "Diverse teman");
  ASSERT_TRUE(vinter && nyckel && misc);
  for (QTreeWidgetItem *g : {vinter->parent(), vinter, nyckel->parent(), nyckel}) g->setExpanded(true);
  TempDir files;
  for (QTreeWidgetItem *group : {vinter, nyckel}) {
    SCOPED_TRACE(group->text(0).toStdString());
    const QString path = files.file(group->text(0) + QStringLiteral("_vagar.shp"));
    {
      TGIS_LayerSHP lay;
      lay.Build(path, GisNoWorld(), TGIS_ShapeType::Arc);
      lay.SetCSByEPSG(3006);
      TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Arc);
      shp->AddPart();
      shp->AddPoint(TGIS_Point{405000, 6895000});
      shp->AddPoint(TGIS_Point{406000, 6896000});
      lay.SaveAll();
    }
    const int before = group->childCount();
    legend_->Tree()->clearSelection();
    ASSERT_EQ(legend_->AddThemesFromList({path}, group), 1);
    ASSERT_EQ(group->childCount(), before + 1);
    QTreeWidgetItem *own = nullptr;
    for (int i = 0; i < group->childCount(); ++i)
      if (!TzkBetesLandsTyper::LayerIsBetesland(TzkLegend::NodeLayer(group->child(i)))) own = group->child(i);
    ASSERT_NE(own, nullptr);
    ScopedScriptedQuestions questions;  // no word
    dropOn(own, misc);
    EXPECT_EQ(own->parent(), misc);
    EXPECT_EQ(group->childCount(), before);
  }
}
