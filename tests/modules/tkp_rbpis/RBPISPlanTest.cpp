// The facilities' object tree over its four display layers: building, the additions, changes and
// deletions in the undo history as the window calls them, the routes' polygons, and the save.
#include "TKPTestSupport.h"

#include "core/zkSplash.h"
#include "editing/zkEditHistory.h"
#include "editing/zkFeatureDocs.h"
#include "kit/GisShape.h"
#include "modules/tkp_rbpis/zkRBPISCodes.h"
#include "modules/tkp_rbpis/zkRBPISDefs.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mirvalo::test;

namespace {

const QString kTabAnl = QStringLiteral("Anlaggning");
const QString kTabLed = QStringLiteral("FlyttLed");
const QString kTabStr = QStringLiteral("FlyttStracka");
const QString kTabAtg = QStringLiteral("FlyttAtgard");
// Fixed ids, so that the saved rows can name each other as Parent and the facility's document
// folder has a path known beforehand.
const QString kRbGuidAnl = QStringLiteral("{00000000-0000-0000-0000-0000000000B0}");
const QString kRbGuidLed = QStringLiteral("{00000000-0000-0000-0000-0000000000B1}");
const QString kRbGuidStr = QStringLiteral("{00000000-0000-0000-0000-0000000000B2}");
const QString kRbGuidAtg = QStringLiteral("{00000000-0000-0000-0000-0000000000B3}");

QString rbpisFile() { return TzkRBPISDefs::DBPath(); }

// The facilities' database of sameby TA ("Muonio sameby", its boundary polygon written), its
// display layers and the plan built over them; the undo history is emptied before and after.
class RBPISPlanEditing : public testing::Test {
protected:
  RBPISPlanEditing() {
    // The square spans x 400000 to 410000 and y 7000000 to 7010000, which holds every shape the
    // tests place for TA. The members are built before this body runs, so the database exists
    // already when the boundary is written.
    writeShapes(fx.Root() + "/vAzaVeza/LstGIS.1/sameby.shp", TGIS_ShapeType::Polygon,
                {{"Sameby_Id", TGIS_FieldType::Number, 6, 0}}, 3006,
                {{rect(400000, 7000000, 410000, 7010000), {{"Sameby_Id", 125}}}});
    // The history is one object shared by the whole program; steps left by an earlier test would
    // spoil the counts below.
    EditHistory()->Clear();
  }
  // Runs before the members are destroyed, so no history step is left pointing at shapes of layers
  // that are gone.
  ~RBPISPlanEditing() override { EditHistory()->Clear(); }

  // Writes through a layer of its own, past the plan. Call it before the database is opened, so
  // that the plan is built with the rows in place.
  static void write(const QString &table, const std::vector<TKPRow> &rows) {
    auto lay = TKPFixture::Table(rbpisFile(), table);
    TKPFixture::Write(*lay, rows);
  }
  // Reads the file through a fresh layer, so it shows what has been saved and not the edits
  // waiting in the plan's layers. A table without rows gives an empty list.
  static QStringList values(const QString &table, const QString &field) {
    QStringList out;
    auto lay = TKPFixture::Table(rbpisFile(), table);
    for (TGIS_Shape *shp : lay->Loop()) out << shp->GetField(field).toString();
    return out;
  }
  QStringList backups() const { return QDir(fx.Root() + "/Anlaggningar").entryList({"*.zip"}); }

  // A saved facility of TA, and a route with one stretch and one measure on it.
  void writeSaved() {
    // Borttag 1 marks a live object and 2 a deleted one.
    write(kTabAnl, {{TGIS_ShapeType::Point, {{405500, 7005500}},
                  {{"SamebyId", "TA"}, {"GUID", kRbGuidAnl}, {"Borttag", 1}, {"Namn", "Hagen"}, {"AnlTyp", 30}, {"AnlDiam", 40}}}});
    write(kTabLed, {{TGIS_ShapeType::Polygon, rect(405000, 7005000, 405010, 7005100),
                  {{"SamebyId", "TA"}, {"GUID", kRbGuidLed}, {"Borttag", 1}, {"Namn", "Leden"}, {"LedTyp", 30}}}});
    // The rows are chained by GUID: the stretch has the route as Parent, and the measure below has
    // the stretch. The tree is put together from these links.
    write(kTabStr, {{TGIS_ShapeType::Arc, line(405005, 7005000, 405005, 7005100),
                  {{"SamebyId", "TA"}, {"GUID", kRbGuidStr}, {"Parent", kRbGuidLed}, {"Borttag", 1}, {"BreddM", 10}}}});
    write(kTabAtg, {{TGIS_ShapeType::Arc, line(405005, 7005010, 405005, 7005050),
                  {{"SamebyId", "TA"}, {"GUID", kRbGuidAtg}, {"Parent", kRbGuidStr}, {"Borttag", 1}, {"BreddM", 10},
                   {"UtfordDen", "2021-03-14 06:05:00"}}}});
  }

  // The order matters: the scope is set on an open database before its layers are fetched, and the
  // plan is built from those layers. A failed assertion here leaves this helper but not the
  // calling test.
  void open() {
    db->Open(zkSplashNone());
    ASSERT_TRUE(db->Active());
    db->SetScopeToCurrentBy();
    layers = db->OpenLayers();
    plan.Build(layers[0], docs);
  }
  // The routes, stretches, measures and facilities layers.
  TGIS_LayerVector *lay(int i) const { return layers[size_t(i)]; }

  // Null while the plan has no object of TA. led() and anl() use the result unchecked, so with
  // empty tables something must be added first.
  TzkRBPISSameBy *by() const { return plan.Find(QStringLiteral("TA")); }
  TzkRBPISFlyttLed *led(int i = 0) const { return by()->FlyttLeder()->FlyttLederGet(i); }
  TzkRBPISAnlaggning *anl(int i = 0) const { return by()->Anlaggningar()->AnlaggningarGet(i); }

  // As the window adds: a transaction, the sketch in a new shape of the layer, the working
  // copy's uid and attributes written into it.
  TGIS_Shape *sketch(int iLayer, TGIS_ShapeType type, const std::vector<TGIS_Point> &pts, TzkFeature *copy) {
    // The transaction comes before the shape is created, so that the sketch belongs to the same
    // undo step as the addition.
    EditHistory()->TransactionInitialize();
    TGIS_Shape *shp = lay(iLayer)->CreateShape(type);
    shp->AddPart();
    for (const TGIS_Point &p : pts) shp->AddPoint(p);
    copy->AssignToShape(shp);
    return shp;
  }
  // No sketch is made here: the plan creates the route's polygon itself, at first the 200 m
  // square.
  bool addLed(const QString &name) {
    EditHistory()->TransactionInitialize();
    auto copy = TzkFeature::Create<TzkRBPISFlyttLed>();
    copy->SetName(name);
    return plan.AddNewFlyttLed(copy.get());
  }
  bool addStracka(TzkRBPISFlyttLed *parent, const std::vector<TGIS_Point> &pts, int iBredd,
                  TzkRBPISFlyttLedStatus *status = nullptr) {
    auto copy = TzkFeature::Create<TzkRBPISFlyttStracka>();
    copy->SetParent(parent);
    // A negative width leaves the new stretch's default in place, while 0 is set as a real width.
    if (iBredd >= 0) copy->SetBredd(iBredd);
    if (status) copy->SetStatus(status);
    // The sketch writes the copy as it stands, so parent, width and status have to be set before
    // this.
    sketch(1, TGIS_ShapeType::Arc, pts, copy.get());
    return plan.AddNewFlyttStracka(copy.get());
  }
  bool addAnl(const QString &name, int iTyp, int iDiam) {
    auto copy = TzkFeature::Create<TzkRBPISAnlaggning>();
    copy->SetName(name);
    copy->SetTyp(GetRBPISDefs()->AnlaggningTyper()->Find(iTyp));
    copy->SetDiam(iDiam);
    sketch(3, TGIS_ShapeType::Point, {{405200, 7005200}}, copy.get());
    return plan.AddNewAnlaggning(copy.get());
  }
  std::string log() { return plan.Log().join('\n').toStdString(); }

  TKPFixture fx;
  // Declared after fx because the file lies under the fixture's folders. Destruction runs
  // backwards: plan and layers go before the database, and the fixture last.
  std::unique_ptr<TzkRBPISDB> db = TKPFixture::Created<TzkRBPISDB, TzkRBPISLayersCheck>(rbpisFile());
  QString docs = fx.Root() + "/Anlaggningar/Anlaggningar Aktuell";
  std::vector<TzkRBPISLayer *> layers;
  TzkRBPISPlan plan{zkSplashNone()};
};

}  // namespace

TEST_F(RBPISPlanEditing, TheTreeComesFromTheFourLayers) {
  writeSaved();
  // A sameby code with no known name, and a facility already marked deleted: both must still
  // appear in the tree.
  write(kTabAnl, {{TGIS_ShapeType::Point, {{0, 0}}, {{"SamebyId", "ZZ"}, {"GUID", "{Z}"}, {"Borttag", 2}}}});
  db->Open(zkSplashNone());
  // With the scope on the current sameby the row of ZZ would stay out, so this test opens the
  // database itself instead of calling open().
  db->SetScopeToAllaByar();
  layers = db->OpenLayers();
  TGIS_LayerVector other;
  // A layer outside the set gives no tree and a count of 0. The count is of samebyar: TA and ZZ
  // make 2 below.
  EXPECT_EQ(plan.Build(&other, docs), 0);
  ASSERT_EQ(plan.Build(layers[3], docs), 2) << "any layer of the set builds the tree";
  EXPECT_EQ(plan.LayerAnlaggning(), lay(3));
  EXPECT_EQ(by()->DisplayName(), "Muonio sameby");
  // The search ignores case: the row says ZZ.
  TzkRBPISSameBy *zz = plan.Find("zz");
  ASSERT_NE(zz, nullptr);
  EXPECT_EQ(zz->DisplayName(), "<Ingen sameby angiven>");
  EXPECT_TRUE(zz->Anlaggningar()->AnlaggningarGet(0)->Deleted());
  // Both containers exist for each sameby, even where one has no objects, so callers need no null
  // check on them.
  EXPECT_EQ(zz->FlyttLeder()->FlyttLedCount(), 0);
  EXPECT_EQ(anl()->Typ()->Txt(), "Rasthage");
  EXPECT_EQ(anl()->Diam(), 40);
  EXPECT_EQ(anl()->SameBy(), by());
  EXPECT_EQ(anl()->DocsFolder(), docs + "/" + kRbGuidAnl);
  EXPECT_EQ(led()->Typ()->Kod(), 30);
  ASSERT_EQ(led()->StrackaCount(), 1);
  TzkRBPISFlyttStracka *stracka = led()->StrackorGet(0);
  EXPECT_EQ(stracka->Bredd(), 10);
  ASSERT_EQ(stracka->AtgCount(), 1);
  EXPECT_TRUE(stracka->AtgarderGet(0)->Utford());
  EXPECT_EQ(stracka->AtgarderGet(0)->UtfordDen(), QDateTime(QDate(2021, 3, 14), QTime(6, 5)));
  EXPECT_EQ(stracka->AtgarderGet(0)->FlyttStracka()->FlyttLed()->SameBy(), by());
  // Building alone leaves nothing to save.
  EXPECT_FALSE(plan.MustSave());
}

// The route's polygon follows its live stretches: the 200 m square while none has a width, the
// stretches' length in km whatever their width.
TEST_F(RBPISPlanEditing, TheRoutePolygonFollowsItsLiveStretches) {
  open();
  ASSERT_TRUE(addLed("Ny")) << log();
  // A buffer of half the width around a 1 km line with round ends: 1000 * 600 + pi * 300 * 300 is
  // about 882 743 square metres. A zero-width stretch adds nothing to it.
  const double dCorridor = 1000 * 600 + M_PI * 300 * 300;
  struct Step {
    const char *What;
    // -2 means that the step adds nothing, which is why the loop tests for more than -2.
    int AddWidth;      // a new 1 km stretch of this width (-1: the new stretch's default)
    int DeleteIndex;   // or the stretch to delete, -1 for none
    double Area;
    double LangdKM;
  } steps[] = {
      {"a new route", -2, -1, 40000, 0},
      {"a stretch of width 0", 0, -1, 40000, 1},
      {"a stretch of the default width", -1, -1, dCorridor, 2},
      {"the wide stretch deleted", -2, 1, 40000, 1},
      {"the last live stretch deleted", -2, 0, 40000, 0},
  };
  double x = 405000;
  for (const Step &s : steps) {
    SCOPED_TRACE(s.What);
    if (s.AddWidth > -2) {
      ASSERT_TRUE(addStracka(led(), line(x, 7005000, x, 7006000), s.AddWidth)) << log();
      // The next stretch lies 2 km east, far beyond the 300 m reach of a default corridor, so the
      // buffers cannot overlap and the areas stay simple sums.
      x += 2000;
    }
    if (s.DeleteIndex >= 0) {
      // A deleted stretch keeps its place in the list. The wide one goes first, at index 1, the
      // other is still at index 0, and index 1 can be read again after the loop.
      ASSERT_TRUE(plan.DelFlyttStracka(led()->StrackorGet(s.DeleteIndex), nullptr)) << log();
    }
    // Fetched anew in each step, since the polygon is reshaped by the edits to its stretches.
    TGIS_Shape *poly = lay(0)->GetShape(led()->UId());
    ASSERT_NE(poly, nullptr);
    // One per cent leaves room for the round ends being drawn with straight pieces.
    EXPECT_NEAR(poly->Area(), s.Area, s.Area * 0.01);
    EXPECT_NEAR(led()->LangdKM(), s.LangdKM, 1e-9);
    EXPECT_NEAR(poly->GetFieldAsFloat("LangdKM"), s.LangdKM, 1e-9);
  }
  EXPECT_EQ(led()->StrackorGet(1)->Bredd(), 600) << "a new stretch is 600 m wide";
  // One route, two stretches added and two deleted. Reshaping the polygon joins the step of the
  // stretch and makes none of its own.
  EXPECT_EQ(EditHistory()->Count(), 5);
}

// What a save writes: the new objects with their codes, a facility added to an empty plan under
// the current sameby, and nothing of an object added and deleted again.
TEST_F(RBPISPlanEditing, ASaveStoresTheNewObjectsAndNotThoseDeletedAgain) {
  open();
  ASSERT_EQ(plan.Count(), 0);
  ASSERT_TRUE(addAnl("Rasten", 30, 25)) << log();
  ASSERT_EQ(plan.Count(), 1);
  ASSERT_NE(by(), nullptr);
  EXPECT_EQ(by()->DisplayName(), "Muonio sameby");
  // The new facility hangs in the container of the sameby node that the same call created.
  EXPECT_EQ(anl()->Anlaggningar(), by()->Anlaggningar());
  EXPECT_EQ(anl()->EditAction(), eaNew);

  ASSERT_TRUE(addLed("Leden")) << log();
  // Status codes are not list positions: index 1 is "Bra", stored as code 10 in the saved row
  // below.
  TzkRBPISFlyttLedStatus *bra = GetRBPISDefs()->FlyttLedStatusar()->ItemsGet(1);
  ASSERT_EQ(bra->Txt(), "Bra");
  ASSERT_TRUE(addStracka(led(), line(405000, 7005000, 405000, 7006000), -1, bra)) << log();
  // No width is set on the measure, so the 600 found in the file can come only from its stretch.
  auto atg = TzkFeature::Create<TzkRBPISFlyttAtg>();
  atg->SetParent(led()->StrackorGet(0));
  atg->SetAtgDef(GetRBPISDefs()->AtgDefs()->Find(20));
  atg->SetUtford(true);
  atg->SetUtfordDen(QDateTime(QDate(2022, 6, 1), QTime(12, 0)));
  sketch(2, TGIS_ShapeType::Arc, line(405000, 7005100, 405000, 7005300), atg.get());
  ASSERT_TRUE(plan.AddNewAtg(atg.get())) << log();

  ASSERT_TRUE(addAnl("Borta", 12, 10));
  // Index 1 is the facility just added; "Rasten" keeps index 0. The route below follows the same
  // pattern.
  ASSERT_TRUE(plan.DelAnlaggning(anl(1), nullptr)) << log();
  ASSERT_TRUE(addLed("Borta"));
  ASSERT_TRUE(plan.DelFlyttLed(led(1), nullptr)) << log();
  // Until the save, an object added and deleted stays in the tree, marked for deletion; it is the
  // save that leaves it out.
  EXPECT_EQ(led(1)->EditAction(), eaDelete);

  ASSERT_TRUE(plan.Save()) << log();
  EXPECT_FALSE(plan.MustSave());
  EXPECT_EQ(backups().size(), 1);
  EXPECT_EQ(values(kTabAnl, "Namn"), QStringList{"Rasten"});
  EXPECT_EQ(values(kTabAnl, "AnlTyp"), QStringList{"30"});
  EXPECT_EQ(values(kTabAnl, "AnlDiam"), QStringList{"25"});
  EXPECT_EQ(values(kTabAnl, "SamebyId"), QStringList{"TA"});
  EXPECT_EQ(values(kTabLed, "Namn"), QStringList{"Leden"});
  // The stretch was given its status as an object; what reaches the file is the code.
  EXPECT_EQ(values(kTabStr, "StrStatus"), QStringList{"10"});
  EXPECT_EQ(values(kTabStr, "BreddM"), QStringList{"600"});
  EXPECT_EQ(values(kTabAtg, "AtgKod"), QStringList{"20"});
  EXPECT_EQ(values(kTabAtg, "BreddM"), QStringList{"600"}) << "a new measure takes its stretch's width";
  EXPECT_EQ(values(kTabAtg, "UtfordDen"), QStringList{"2022-06-01 12:00:00"});
  EXPECT_EQ(values(kTabAtg, "Borttag"), QStringList{"1"});
  ASSERT_EQ(by()->Anlaggningar()->AnlaggningCount(), 1) << "the tree is built again from the saved rows";
  EXPECT_EQ(anl()->EditAction(), eaNone);
}

// Nothing reaches the file unless everything does, and a plan without edits writes nothing.
TEST_F(RBPISPlanEditing, ASaveWritesBothPassesOrNothing) {
  writeSaved();
  open();
  // Having nothing to save counts as success, so callers need not ask MustSave first.
  EXPECT_TRUE(plan.Save()) << "nothing to save";
  EXPECT_TRUE(backups().isEmpty()) << "and no backup";

  // A change needs an open transaction just as an addition does; the plan works within it.
  EditHistory()->TransactionInitialize();
  auto copy = TzkFeature::Create<TzkRBPISAnlaggning>();
  copy->Assign(*anl());
  copy->SetName(QStringLiteral("Ändrad"));
  copy->SetDiam(99);
  ASSERT_TRUE(plan.ChangeAnlaggning(copy.get())) << log();
  EXPECT_EQ(copy->EditAction(), eaEdit) << "the window's copy sees the stored state";
  EXPECT_EQ(lay(3)->GetShape(anl()->UId())->GetFieldAsInteger("AnlDiam"), 99);
  // With one changed and one new facility both passes of the save have work: an update for "Hagen"
  // and an insert for "Ny".
  ASSERT_TRUE(addAnl("Ny", 11, 5));
  {
    auto raw = TKPFixture::Table(rbpisFile(), kTabAnl);
    // The trigger refuses inserts but lets updates through. The first pass thus succeeds and the
    // second fails, the one case that shows whether the first is rolled back.
    raw->Query(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON \"%1\" BEGIN SELECT RAISE(ABORT, 'full'); END")
                   .arg(raw->FeatureTable()))
        .Exec();
  }
  EXPECT_FALSE(plan.Save());
  ASSERT_FALSE(plan.Log().isEmpty());
  EXPECT_TRUE(plan.Log().front().startsWith("Kunde ej spara: ")) << log();
  EXPECT_EQ(values(kTabAnl, "Namn"), QStringList{"Hagen"}) << "the first pass did not reach the file";
  EXPECT_EQ(values(kTabAnl, "AnlDiam"), QStringList{"40"});
  // The edits survive the failed save, so the same plan can be saved again once the obstacle is
  // gone.
  EXPECT_TRUE(plan.MustSave());

  {
    auto raw = TKPFixture::Table(rbpisFile(), kTabAnl);
    raw->Query(QStringLiteral("DROP TRIGGER refuse")).Exec();
  }
  // No edit is repeated between the two attempts: the changed name and the new row both come from
  // what the plan still held.
  ASSERT_TRUE(plan.Save()) << log();
  EXPECT_EQ(values(kTabAnl, "Namn"), (QStringList{"Ändrad", "Ny"}));
}

TEST_F(RBPISPlanEditing, DeletionsWaitForTheirChildrenAndTheDocumentsForTheSave) {
  writeSaved();
  open();
  const QString doc = docs + "/" + kRbGuidAnl + "/foto.jpg";
  touch(doc);
  {
    ScopedScriptedQuestions questions;
    // Each refusal shows its own message. Deletion has to go from the bottom up: measures, then
    // stretches, then the route.
    questions->ExpectMessage(mrOk, QStringLiteral("Alla tillhörande delsträckor måste raderas först"));
    EXPECT_FALSE(plan.DelFlyttLed(led(), nullptr));
    questions->ExpectMessage(mrOk, QStringLiteral("Alla tillhörande åtgärder måste raderas först"));
    EXPECT_FALSE(plan.DelFlyttStracka(led()->StrackorGet(0), nullptr));
  }
  // A refused deletion leaves no undo step behind.
  EXPECT_EQ(EditHistory()->Count(), 0);
  EXPECT_FALSE(plan.MustSave());

  TzkFeatureDocs list;
  // The list is read from the folder while the facility is live and handed to the deletion, which
  // holds it back until the save.
  list.BuildList(anl()->DocsFolder());
  auto copy = TzkFeature::Create<TzkRBPISAnlaggning>();
  copy->Assign(*anl());
  // The parent is set on its own after Assign, as the deletion is given a detached copy and not
  // the node in the tree.
  copy->SetParent(anl()->Parent());
  ASSERT_TRUE(plan.DelAnlaggning(copy.get(), &list));
  EXPECT_TRUE(copy->Deleted());
  EXPECT_TRUE(lay(3)->GetShape(anl()->UId())->IsHidden());
  EXPECT_TRUE(QFileInfo::exists(doc)) << "documents go only with a saved deletion";
  EditHistory()->UnDoCurrent();
  // Undo and redo work on the shapes; the tree shows the result only after it has been built
  // again.
  plan.ReBuild();
  EXPECT_FALSE(anl()->Deleted());
  EXPECT_FALSE(plan.MustSave());
  EditHistory()->ReDoCurrent();
  plan.ReBuild();
  ASSERT_TRUE(plan.Save()) << log();
  EXPECT_FALSE(QFileInfo::exists(doc));
  // A facility that was in the file keeps its row, marked 2. Compare the objects added and deleted
  // before a save, which get no row at all.
  EXPECT_EQ(values(kTabAnl, "Borttag"), QStringList{"2"});
}

// A changed stretch takes its measures along with its width; a shape that is gone fails the
// change with the module's message.
TEST_F(RBPISPlanEditing, ChangesReachTheShapesAndTheMeasuresFollowTheirStretch) {
  writeSaved();
  open();
  TzkRBPISFlyttStracka *stracka = led()->StrackorGet(0);
  TzkEditHistoryItem *tr = EditHistory()->TransactionInitialize();
  TGIS_Shape *shp = lay(1)->GetShape(stracka->UId());
  // The shape is handed to the transaction before Reset empties it; added later, the history would
  // hold the new line as the earlier state.
  tr->ShapesPrior()->Add(shp);
  shp->MakeEditable()->Reset();
  shp->AddPart();
  // The stretch moves 100 m east, from x 405005 to 405105, with its length of 100 m unchanged.
  shp->AddPoint(GisPoint(405105, 7005000));
  shp->AddPoint(GisPoint(405105, 7005100));
  auto copy = TzkFeature::Create<TzkRBPISFlyttStracka>();
  copy->Assign(*stracka);
  copy->SetBredd(20);
  copy->SetStatus(GetRBPISDefs()->FlyttLedStatusar()->Find(30));
  ASSERT_TRUE(plan.ChangeFlyttStracka(copy.get())) << log();
  EXPECT_EQ(lay(1)->GetShape(stracka->UId())->GetFieldAsInteger("StrStatus"), 30);
  TGIS_Shape *atg = lay(2)->GetShape(stracka->AtgarderGet(0)->UId());
  EXPECT_EQ(atg->GetFieldAsInteger("BreddM"), 20);
  // The measure was written at x 405005 and nobody has touched its shape here: the 100 m come from
  // the change of its stretch.
  EXPECT_NEAR(atg->GetPoint(0, 0).X, 405105, 1e-6);
  // Half the width of 20 m gives ends of radius 10: 2000 + 314 is about 2314 square metres. The
  // polygon written at the start had 1000, so it must have been built anew.
  EXPECT_NEAR(lay(0)->GetShape(led()->UId())->Area(), 20 * 100 + M_PI * 100, 30);

  // The window opens the transaction of an addition or change, which the plan drops on failure;
  // a deletion opens its own.
  struct Missing {
    std::function<bool()> Call;
    const char *Message;
    bool WindowTransaction = true;
  } missing[] = {
      {[&] {
         // A fresh feature not assigned from a stored one has no shape in the layer, which is how
         // each of these calls is made to fail.
         auto a = TzkFeature::Create<TzkRBPISAnlaggning>();
         a->SetParent(by()->Anlaggningar());
         return plan.ChangeAnlaggning(a.get());
       },
       "Hittar ej shape för fast anläggning att uppdatera"},
      {[&] {
         auto l = TzkFeature::Create<TzkRBPISFlyttLed>();
         l->SetParent(by()->FlyttLeder());
         return plan.ChangeFlyttLed(l.get());
       },
       "Hittar ej shape för flyttled att uppdatera"},
      {[&] {
         auto a = TzkFeature::Create<TzkRBPISAnlaggning>();
         return plan.AddNewAnlaggning(a.get());
       },
       "Hittar ej shape för ny fast anläggning"},
      {[&] {
         auto a = TzkFeature::Create<TzkRBPISAnlaggning>();
         a->SetParent(by()->Anlaggningar());
         return plan.DelAnlaggning(a.get(), nullptr);
       },
       "Hittar ej shape för fast anläggning att ta bort", false},
  };
  // Counted after the successful change above, so the comparison does not depend on how many steps
  // that took.
  const int steps = EditHistory()->Count();
  for (const Missing &m : missing) {
    SCOPED_TRACE(m.Message);
    if (m.WindowTransaction) EditHistory()->TransactionInitialize();
    EXPECT_FALSE(m.Call());
    // Exactly one message: the log holds the latest call's text and does not pile up over the
    // loop.
    EXPECT_EQ(plan.Log(), QStringList{QString::fromUtf8(m.Message)});
    // Equal counts show that the window's open transaction was dropped and not left as an empty
    // step.
    EXPECT_EQ(EditHistory()->Count(), steps);
  }
}

TEST_F(RBPISPlanEditing, LastChangeIsEmptyWithoutDatesAndElseTheLatest) {
  writeSaved();
  open();
  // Starts out filled to prove that LastChange empties it when no date is found.
  QString user = "x";
  EXPECT_EQ(by()->FlyttLeder()->LastChange(user), "");
  EXPECT_EQ(user, "");
  EXPECT_EQ(by()->Anlaggningar()->LastChange(user), "");
  EXPECT_EQ(user, "");
  TzkRBPISFlyttStracka *stracka = led()->StrackorGet(0);
  // The later date sits two levels below the route, on a measure, so the search has to go through
  // stretches and measures. The name comes from the same object as the date: the route has a date
  // of its own but no name.
  stracka->AtgarderGet(0)->SetAndradDen(QStringLiteral("2021-05-01 00:00:00"));
  stracka->AtgarderGet(0)->SetAndradAv(QStringLiteral("maj"));
  led()->SetAndradDen(QStringLiteral("2021-03-01 00:00:00"));
  EXPECT_EQ(by()->FlyttLeder()->LastChange(user), "2021-05-01 00:00:00");
  EXPECT_EQ(user, "maj");
  EXPECT_EQ(by()->Anlaggningar()->LastChange(user), "") << "each container its own";
}
