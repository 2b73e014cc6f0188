// The off-road driving plan's object tree over its display layers: building, the additions,
// changes and deletions in the undo history as the window calls them, and the save into the file.
#include "TKPTestSupport.h"

#include "core/zkDateTime.h"
#include "core/zkSplash.h"
#include "editing/zkEditHistory.h"
#include "editing/zkFeatureDocs.h"
#include "kit/GisShape.h"
#include "modules/tkp_rbpis/zkTKPCodes.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"
#include "modules/tkp_rbpis/zkTKPPlan.h"

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

const QString kGuidLed = QStringLiteral("{00000000-0000-0000-0000-0000000000A1}");
const QString kGuidStr = QStringLiteral("{00000000-0000-0000-0000-0000000000A2}");
const QString kGuidAtg = QStringLiteral("{00000000-0000-0000-0000-0000000000A3}");

// The database of sameby TA ("Muonio sameby", whose boundary polygon is written when asked),
// its display layers and the plan built over them; the program-wide undo history is emptied
// before and after.
class TKPPlanEditing : public testing::Test {
protected:
  explicit TKPPlanEditing(bool bPolygon = true) {
    if (bPolygon)
      writeShapes(fx.Root() + "/vAzaVeza/LstGIS.1/sameby.shp", TGIS_ShapeType::Polygon,
                  {{"Sameby_Id", TGIS_FieldType::Number, 6, 0}}, 3006,
                  {{rect(400000, 7000000, 410000, 7010000), {{"Sameby_Id", 125}}}});
    EditHistory()->Clear();
  }
  ~TKPPlanEditing() override { EditHistory()->Clear(); }

  // A saved route of TA with one sub-stretch (10 m wide) and one measure on it.
  void writeRoute() {
    fx.Write(kBasLed, {{TGIS_ShapeType::Polygon, rect(405000, 7005000, 405010, 7005100),
                        {{"SamebyId", "TA"}, {"GUID", kGuidLed}, {"Borttag", 1}, {"Namn", "Leden"}, {"Prio1", 3}, {"Prio2", 2}}}});
    fx.Write(kStracka, {{TGIS_ShapeType::Arc, line(405005, 7005000, 405005, 7005100),
                         {{"SamebyId", "TA"}, {"GUID", kGuidStr}, {"Parent", kGuidLed}, {"Borttag", 1}, {"BreddM", 10}}}});
    fx.Write(kAtgard, {{TGIS_ShapeType::Arc, line(405005, 7005010, 405005, 7005050),
                        {{"SamebyId", "TA"}, {"GUID", kGuidAtg}, {"Parent", kGuidStr}, {"Borttag", 1}, {"BreddM", 10},
                         {"UtfordDen", "2021-03-14 06:05:00"}}}});
  }

  void open() {
    db->Open(zkSplashNone());
    ASSERT_TRUE(db->Active());
    db->SetScopeToCurrentBy();
    layers = db->OpenLayers();
    plan.Build(layers[0], docs);
  }
  TGIS_LayerVector *lay(int i) const { return layers[size_t(i)]; }

  TzkTKPSameBy *by() const { return plan.Find(QStringLiteral("TA")); }
  TzkTKPBasLed *led() const { return by()->BaslederGet(0); }
  TzkTKPStracka *stracka() const { return led()->StrackorGet(0); }
  TzkTKPAtg *atg() const { return stracka()->AtgarderGet(0); }

  // As the window adds: a transaction, the route's polygon as it was, the sketch in a new shape,
  // the working copy's attributes and uid written into it.
  bool addStracka(TzkTKPBasLed *parent, const std::vector<TGIS_Point> &pts) {
    TzkEditHistoryItem *tr = EditHistory()->TransactionInitialize();
    if (TGIS_Shape *poly = lay(0)->GetShape(parent->UId())) tr->ShapesPrior()->Add(poly);
    TGIS_Shape *shp = lay(1)->CreateShape(TGIS_ShapeType::Arc);
    shp->AddPart();
    for (const TGIS_Point &p : pts) shp->AddPoint(p);
    auto copy = TzkFeature::Create<TzkTKPStracka>();
    copy->SetParent(parent);
    copy->AssignToShape(shp);
    return plan.AddNewStracka(copy.get());
  }
  bool addAtg(TzkTKPStracka *parent, const std::vector<TGIS_Point> &pts) {
    EditHistory()->TransactionInitialize();
    TGIS_Shape *shp = lay(2)->CreateShape(TGIS_ShapeType::Arc);
    shp->AddPart();
    for (const TGIS_Point &p : pts) shp->AddPoint(p);
    auto copy = TzkFeature::Create<TzkTKPAtg>();
    copy->SetParent(parent);
    copy->AssignToShape(shp);
    return plan.AddNewAtg(copy.get());
  }
  // As the window changes a sub-stretch: its shape and its route's polygon as they were.
  bool changeStracka(TzkTKPStracka *tree, int iBredd) {
    TzkEditHistoryItem *tr = EditHistory()->TransactionInitialize();
    tr->ShapesPrior()->Add(lay(1)->GetShape(tree->UId()));
    tr->ShapesPrior()->Add(lay(0)->GetShape(tree->BasLed()->UId()));
    auto copy = TzkFeature::Create<TzkTKPStracka>();
    copy->Assign(*tree);
    copy->SetBredd(iBredd);
    return plan.ChangeStracka(copy.get());
  }

  TKPFixture fx;
  std::unique_ptr<TzkTKPDB> db = fx.Created();
  QString docs = fx.Root() + "/TKP/TKP Aktuell";
  std::vector<TzkTKPLayer *> layers;
  TzkTKPPlan plan{zkSplashNone()};
};

class TKPPlanWithoutPolygon : public TKPPlanEditing {
protected:
  TKPPlanWithoutPolygon() : TKPPlanEditing(false) {}
};

}  // namespace

TEST_F(TKPPlanEditing, TheTreeComesFromTheLayersWithDeletedRowsAndUnknownSamebyar) {
  writeRoute();
  fx.Write(kBasLed, {{TGIS_ShapeType::Polygon, rect(0, 0, 10, 10), {{"SamebyId", "TA"}, {"GUID", "{B}"}, {"Borttag", 2}}},
                     {TGIS_ShapeType::Polygon, rect(0, 0, 10, 10), {{"SamebyId", "ZZ"}, {"GUID", "{C}"}}}});
  // A stretch whose parent names no route, and one whose parent is a quoted text, stay out.
  fx.Write(kStracka, {{TGIS_ShapeType::Arc, line(0, 0, 5, 5), {{"SamebyId", "TA"}, {"Parent", "{X}"}}},
                      {TGIS_ShapeType::Arc, line(0, 0, 5, 5), {{"SamebyId", "TA"}, {"Parent", "x' or '1'='1"}}}});
  db->Open(zkSplashNone());
  db->SetScopeToAllaByar();
  layers = db->OpenLayers();
  TGIS_LayerVector other;
  EXPECT_EQ(plan.Build(&other, docs), 0);
  EXPECT_EQ(plan.Count(), 0);
  ASSERT_EQ(plan.Build(layers[1], docs), 2) << "any layer of the set builds the tree";
  EXPECT_EQ(by()->DisplayName(), "Muonio sameby");
  EXPECT_EQ(plan.Find("zz")->DisplayName(), "<Ingen sameby angiven>");
  ASSERT_EQ(by()->BasLedCount(), 2);
  EXPECT_TRUE(by()->BaslederGet(1)->Deleted());
  EXPECT_EQ(led()->StrackaCount(), 1);
  EXPECT_EQ(led()->Prio(), 5);
  EXPECT_EQ(stracka()->Bredd(), 10);
  ASSERT_EQ(stracka()->AtgCount(), 1);
  EXPECT_TRUE(atg()->Utford());
  EXPECT_EQ(atg()->UtfordDen(), QDateTime(QDate(2021, 3, 14), QTime(6, 5)));
  EXPECT_EQ(atg()->DocsFolder(), docs + "/" + kGuidAtg);
  EXPECT_FALSE(plan.MustSave());
}

TEST_F(TKPPlanEditing, LastChangeIsTheLatestTextWhateverItsPlaceInTheTree) {
  writeRoute();
  open();
  stracka()->SetAndradDen(QStringLiteral("2021-05-01 00:00:00"));
  stracka()->SetAndradAv(QStringLiteral("maj"));
  led()->SetAndradDen(QStringLiteral("2021-03-01 00:00:00"));
  led()->SetAndradAv(QStringLiteral("mars"));
  atg()->SetAndradDen(QString());
  QString user;
  EXPECT_EQ(by()->LastChange(user), "2021-05-01 00:00:00");
  EXPECT_EQ(user, "maj");
}

// A route added to an empty plan makes the current sameby's object and is the 200 m square on
// its polygon until it has a stretch; new stretches are 3 m wide, a new measure takes its
// stretch's width, and a changed stretch hands its width to its measures, a changed measure not.
TEST_F(TKPPlanEditing, AdditionsAndWidthsAsTheWindowMakesThem) {
  open();
  ASSERT_EQ(plan.Count(), 0);
  EditHistory()->TransactionInitialize();
  auto newLed = TzkFeature::Create<TzkTKPBasLed>();
  newLed->SetName(QStringLiteral("Ny"));
  newLed->SetPrio1(GetTKPDefs()->Prio1s()->ItemsGet(2));
  ASSERT_TRUE(plan.AddNewBasLed(newLed.get())) << plan.Log().join('\n').toStdString();
  ASSERT_NE(by(), nullptr);
  EXPECT_EQ(by()->DisplayName(), "Muonio sameby");
  TGIS_Shape *square = lay(0)->GetShape(led()->UId());
  ASSERT_NE(square, nullptr);
  EXPECT_NEAR(square->Area(), 200.0 * 200.0, 1e-6);
  EXPECT_EQ(square->GetFieldAsString("SamebyId"), "TA");
  EXPECT_EQ(square->GetFieldAsInteger("Prio1"), 2);
  EXPECT_EQ(led()->EditAction(), eaNew);
  EXPECT_EQ(EditHistory()->Count(), 1);

  ASSERT_TRUE(addStracka(led(), line(405000, 7005000, 405000, 7006000))) << plan.Log().join('\n').toStdString();
  EXPECT_EQ(stracka()->Bredd(), 3);
  EXPECT_EQ(lay(1)->GetShape(stracka()->UId())->GetFieldAsInteger("BreddM"), 3);
  EXPECT_EQ(lay(1)->GetShape(stracka()->UId())->GetFieldAsString("Parent"), led()->GUID());
  EXPECT_NEAR(led()->LangdKM(), 1.0, 1e-9);
  EXPECT_NEAR(lay(0)->GetShape(led()->UId())->Area(), 3000, 30) << "the corridor replaced the square";
  EXPECT_EQ(led()->EditAction(), eaNew) << "a new route stays new when changed";

  ASSERT_TRUE(addAtg(stracka(), line(405000, 7005100, 405000, 7005200)));
  EXPECT_EQ(atg()->Bredd(), 3);
  EXPECT_FALSE(atg()->Utford());
  EXPECT_EQ(lay(2)->GetShape(atg()->UId())->GetFieldAsString("UtfordDen"), "");

  ASSERT_TRUE(changeStracka(stracka(), 10));
  EXPECT_EQ(lay(2)->GetShape(atg()->UId())->GetFieldAsInteger("BreddM"), 10);
  EXPECT_EQ(atg()->Bredd(), 10);

  EditHistory()->TransactionInitialize();
  auto copy = TzkFeature::Create<TzkTKPAtg>();
  copy->Assign(*atg());
  copy->SetBredd(5);
  copy->SetUtford(true);
  copy->SetUtfordDen(QDateTime(QDate(2022, 6, 1), QTime(12, 0)));
  ASSERT_TRUE(plan.ChangeAtg(copy.get()));
  EXPECT_EQ(lay(2)->GetShape(atg()->UId())->GetFieldAsInteger("BreddM"), 5);
  EXPECT_EQ(lay(2)->GetShape(atg()->UId())->GetFieldAsString("UtfordDen"), "2022-06-01 12:00:00");
  EXPECT_EQ(EditHistory()->Count(), 5);

  ASSERT_TRUE(plan.Save()) << plan.Log().join('\n').toStdString();
  EXPECT_FALSE(plan.MustSave());
  EXPECT_EQ(fx.Values(kBasLed, "Namn"), QStringList{"Ny"});
  EXPECT_EQ(fx.Values(kStracka, "BreddM"), QStringList{"10"});
  EXPECT_EQ(fx.Values(kAtgard, "UtfordDen"), QStringList{"2022-06-01 12:00:00"});
  EXPECT_EQ(fx.Values(kAtgard, "Borttag"), QStringList{"1"});
  EXPECT_TRUE(atg()->Utford()) << "the tree is built again from the saved rows";
}

TEST_F(TKPPlanEditing, DeletionsWaitForTheirChildrenAndAreUndoneWithTheirDocuments) {
  writeRoute();
  open();
  const QString doc = docs + "/" + kGuidAtg + "/foto.jpg";
  touch(doc);
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, QStringLiteral("Alla tillhörande delsträckor måste raderas först"));
  EXPECT_FALSE(plan.DelBasLed(led(), nullptr));
  questions->ExpectMessage(mrOk, QStringLiteral("Alla tillhörande åtgärder måste raderas först"));
  EXPECT_FALSE(plan.DelStracka(stracka(), nullptr));
  EXPECT_EQ(EditHistory()->Count(), 0);
  EXPECT_FALSE(plan.MustSave());

  TzkFeatureDocs list;
  list.BuildList(atg()->DocsFolder());
  ASSERT_TRUE(plan.DelAtg(atg(), &list));
  EXPECT_TRUE(lay(2)->GetShape(atg()->UId())->IsHidden());
  EXPECT_TRUE(QFileInfo::exists(doc)) << "documents go only with a saved deletion";
  ASSERT_TRUE(plan.DelStracka(stracka(), nullptr)) << "only deleted measures are left";

  EditHistory()->UnDoCurrent();
  EditHistory()->UnDoCurrent();
  plan.ReBuild();
  EXPECT_FALSE(atg()->Deleted());
  EXPECT_FALSE(lay(2)->GetShape(atg()->UId())->IsHidden());
  EXPECT_FALSE(plan.MustSave());
  EXPECT_TRUE(QFileInfo::exists(doc));

  EditHistory()->ReDoCurrent();
  plan.ReBuild();
  ASSERT_TRUE(plan.Save()) << plan.Log().join('\n').toStdString();
  EXPECT_FALSE(QFileInfo::exists(doc));
  EXPECT_EQ(fx.Values(kAtgard, "Borttag"), QStringList{"2"});
}

// A route added and deleted before a save never reaches the file; one changed and deleted is
// stored deleted with its last stored geometry.
TEST_F(TKPPlanEditing, DeletedRoutesAreStoredOnlyWhenTheyWereStored) {
  fx.Write(kBasLed, {{TGIS_ShapeType::Polygon, rect(405000, 7005000, 405010, 7005100),
                      {{"SamebyId", "TA"}, {"GUID", kGuidLed}, {"Borttag", 1}, {"Namn", "Gammal"}}}});
  open();
  EditHistory()->TransactionInitialize();
  auto copy = TzkFeature::Create<TzkTKPBasLed>();
  copy->Assign(*led());
  copy->SetName(QStringLiteral("Ändrad"));
  ASSERT_TRUE(plan.ChangeBasLed(copy.get()));
  EXPECT_EQ(led()->EditAction(), eaEdit);
  ASSERT_TRUE(plan.DelBasLed(led(), nullptr));
  EditHistory()->TransactionInitialize();
  auto fresh = TzkFeature::Create<TzkTKPBasLed>();
  ASSERT_TRUE(plan.AddNewBasLed(fresh.get()));
  ASSERT_TRUE(plan.DelBasLed(by()->BaslederGet(1), nullptr));
  ASSERT_TRUE(plan.Save()) << plan.Log().join('\n').toStdString();
  EXPECT_EQ(fx.Values(kBasLed, "GUID"), QStringList{kGuidLed});
  EXPECT_EQ(fx.Values(kBasLed, "Borttag"), QStringList{"2"});
  EXPECT_EQ(fx.Values(kBasLed, "Namn"), QStringList{"Ändrad"});
  auto table = TKPFixture::Table(fx.DBPath(), kBasLed);
  EXPECT_NEAR(table->GetShape(1)->Area(), 1000, 1e-6) << "the stored geometry stays";
}

// Nothing reaches the file unless everything does: a second pass that fails keeps the first
// pass's change out too, a changed row that is gone fails the save, and either keeps the edits
// for another try.
TEST_F(TKPPlanEditing, ASaveWritesBothPassesOrNothing) {
  writeRoute();
  open();
  EXPECT_TRUE(plan.Save()) << "nothing to save";
  EXPECT_TRUE(QDir(fx.Root() + "/TKP").entryList({"*.zip"}).isEmpty()) << "and no backup";

  ASSERT_TRUE(changeStracka(stracka(), 20));
  ASSERT_TRUE(addAtg(stracka(), line(405005, 7005060, 405005, 7005090)));
  {
    auto raw = TKPFixture::Table(fx.DBPath(), kAtgard);
    raw->Query(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON \"%1\" "
                                                       "BEGIN SELECT RAISE(ABORT, 'full'); END").arg(raw->FeatureTable()))
        .Exec();
  }
  EXPECT_FALSE(plan.Save());
  ASSERT_FALSE(plan.Log().isEmpty());
  EXPECT_TRUE(plan.Log().front().startsWith("Kunde ej spara: "));
  EXPECT_EQ(fx.Values(kStracka, "BreddM"), QStringList{"10"}) << "the first pass did not reach the file";
  EXPECT_TRUE(plan.MustSave());
  EXPECT_EQ(lay(1)->GetShape(stracka()->UId())->GetFieldAsInteger("BreddM"), 20);

  {
    auto raw = TKPFixture::Table(fx.DBPath(), kAtgard);
    raw->Query(QStringLiteral("DROP TRIGGER refuse")).Exec();
  }
  // The changed stretch's row no longer answers to its GUID.
  db->LayerDbStracka()->GetShape(1)->MakeEditable()->SetField("GUID", "{annan}");
  db->LayerDbStracka()->SaveAll();
  EXPECT_FALSE(plan.Save());
  EXPECT_TRUE(plan.Log().join('\n').contains("i databasen")) << plan.Log().join('\n').toStdString();
  EXPECT_EQ(fx.Values(kAtgard, "GUID"), QStringList{kGuidAtg}) << "the new measure waits too";
}

// A change that fails puts the shapes and the tree back and leaves no undo step.
TEST_F(TKPPlanWithoutPolygon, AFailedChangeLeavesNoTrace) {
  writeRoute();
  open();
  const QString before = lay(0)->GetShape(led()->UId())->GetFieldAsString("LangdKM");
  TGIS_Shape *str = lay(1)->GetShape(stracka()->UId());
  EditHistory()->TransactionInitialize();
  EditHistory()->Current()->ShapesPrior()->Add(str);
  EditHistory()->Current()->ShapesPrior()->Add(lay(0)->GetShape(led()->UId()));
  // The window writes the sketch into the shape before it asks the plan.
  str->MakeEditable()->Reset();
  str->AddPart();
  str->AddPoint(GisPoint(405005, 7005000));
  str->AddPoint(GisPoint(405005, 7006000));
  auto copy = TzkFeature::Create<TzkTKPStracka>();
  copy->Assign(*stracka());
  copy->SetBredd(0);  // no corridor, and no polygon for the square
  EXPECT_FALSE(plan.ChangeStracka(copy.get()));
  EXPECT_EQ(plan.Log(), QStringList{"Hittar inte samebyns gränspolygon"});
  EXPECT_EQ(EditHistory()->Count(), 0);
  EXPECT_NEAR(lay(1)->GetShape(stracka()->UId())->Length(), 100, 1e-9);
  EXPECT_EQ(lay(1)->GetShape(stracka()->UId())->GetFieldAsInteger("BreddM"), 10);
  EXPECT_EQ(stracka()->Bredd(), 10);
  EXPECT_EQ(stracka()->EditAction(), eaNone);
  EXPECT_EQ(lay(0)->GetShape(led()->UId())->GetFieldAsString("LangdKM"), before);
  EXPECT_FALSE(plan.MustSave());
}

// An object whose display shape is not there is refused with the reason, one line in the log,
// and leaves no undo step: the window's transaction of an addition or change is dropped and a
// deletion opens none.
TEST_F(TKPPlanEditing, AnObjectWithoutItsShapeIsRefusedWithItsReason) {
  writeRoute();
  open();
  // A working copy below a parent of the tree that names no shape of its layer.
  auto below = [](TzkFeature *parent, auto made) {
    made->SetParent(parent);
    return made;
  };
  auto led0 = below(by(), TzkFeature::Create<TzkTKPBasLed>());
  auto str0 = below(led(), TzkFeature::Create<TzkTKPStracka>());
  auto atg0 = below(stracka(), TzkFeature::Create<TzkTKPAtg>());
  struct Missing {
    std::function<bool()> Call;
    const char *Message;
    bool WindowTransaction = true;
  } missing[] = {
      {[&] { return plan.ChangeBasLed(led0.get()); }, "Hittar ej shape för basled att uppdatera"},
      {[&] { return plan.ChangeStracka(str0.get()); }, "Hittar ej shape för delsträcka att uppdatera"},
      {[&] { return plan.ChangeAtg(atg0.get()); }, "Hittar ej shape för åtgärd att uppdatera"},
      {[&] { return plan.AddNewStracka(str0.get()); }, "Hittar ej shape för ny delsträcka"},
      {[&] { return plan.AddNewAtg(atg0.get()); }, "Hittar ej shape för ny åtgärd"},
      {[&] { return plan.DelBasLed(led0.get(), nullptr); }, "Hittar ej shape för basled att ta bort", false},
      {[&] { return plan.DelStracka(str0.get(), nullptr); }, "Hittar ej shape för delsträcka att ta bort", false},
      {[&] { return plan.DelAtg(atg0.get(), nullptr); }, "Hittar ej shape för åtgärd att ta bort", false},
  };
  for (const Missing &m : missing) {
    SCOPED_TRACE(m.Message);
    if (m.WindowTransaction) EditHistory()->TransactionInitialize();
    EXPECT_FALSE(m.Call());
    EXPECT_EQ(plan.Log(), QStringList{QString::fromUtf8(m.Message)});
    EXPECT_EQ(EditHistory()->Count(), 0);
    EXPECT_EQ(EditHistory()->Current(), nullptr);
  }
  EXPECT_FALSE(plan.MustSave());
  EXPECT_EQ(led()->StrackaCount(), 1);
  EXPECT_EQ(stracka()->AtgCount(), 1);
}
