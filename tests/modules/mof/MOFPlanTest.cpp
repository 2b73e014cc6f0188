// The own themes' plan: categories added, revived, renamed and deleted with their objects; objects
// added, changed and deleted; undo; and the save of all four tables together or not at all.
#include "MOFTestSupport.h"

#include "core/zkSplash.h"
#include "editing/zkEditHistory.h"
#include "kit/GisShape.h"
#include "modules/mof/zkMOFPlan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

// An editing plan over a fresh surrounding-factors database of the own sameby, with the history
// emptied before and after.
class MOFPlanFixture : public MOFFixture {
public:
  // The order matters: the files must exist before they are opened, and be open for editing before
  // the plan is built from them.
  MOFPlanFixture() {
    EditHistory()->Clear();
    MOFFixture::Created();
    GetMOFDefs()->DB()->Open4Edit(nullptr, zkSplashNone());
    plan.Build(false);
  }
  ~MOFPlanFixture() {
    // The history is shared by all tests and outlives the fixture, so steps left behind would
    // upset the counts in the next one.
    EditHistory()->Clear();
    GetMOFDefs()->DB()->Close();
  }

  TzkMOFKategori *Kategori(const QString &sName) {
    // Gives null both when the plan has no own sameby and when the category is missing. Tests call
    // this again after a save or an undo instead of relying on an earlier pointer.
    TzkMOFSameBy *by = plan.FindMySameBy();
    return by ? by->FindKategori(sName) : nullptr;
  }
  // The window's copy of a new category, added.
  TzkMOFKategori *AddKategori(const QString &sName) {
    // k is only a working copy and is gone when the helper returns. The pointer handed back is the
    // plan's own category, looked up by name.
    auto k = TzkFeature::Create<TzkMOFKategori>(mofGet());
    k->SetName(sName);
    k->SetAsPoints(true);
    // Opens the undo step that the following change belongs to. PunktAdd, LinjeAdd, PunktAndra and
    // KategoriAndra are likewise preceded by this call, while KategoriRadera is called without it.
    EditHistory()->TransactionInitialize();
    EXPECT_TRUE(plan.KategoriAdd(k.get())) << plan.Log().join(u'\n').toStdString();
    return Kategori(sName);
  }
  // A new point digitised into the category's layer and added.
  TzkFeature *AddPunkt(TzkMOFKategori *k, const QString &sFld1) {
    EditHistory()->TransactionInitialize();
    // The shape has to exist before PunktAdd is called, which otherwise refuses the point. It is
    // made after the undo step is opened so that it falls within that step.
    TGIS_Shape *shp = k->LayerPunkter()->CreateShape(TGIS_ShapeType::Point);
    shp->AddPart();
    shp->AddPoint(TGIS_Point{500000, 7000000});
    auto p = TzkFeature::Create<TzkMOFPunkt>();
    p->SetParent(k);
    p->SetFld(0, sFld1);
    p->AssignToShape(shp);
    EXPECT_TRUE(plan.PunktAdd(k, p.get())) << plan.Log().join(u'\n').toStdString();
    // A failed add is only an EXPECT, so the helper carries on; with an empty container it returns
    // null instead of asking for index -1.
    return k->Punkter()->Count() ? k->Punkter()->Features(k->Punkter()->Count() - 1) : nullptr;
  }
  // A new line from (x, 7000000) 1 km to the east.
  TzkFeature *AddLinje(TzkMOFKategori *k, double x, const QString &sFld1, const QString &sFld2) {
    EditHistory()->TransactionInitialize();
    TGIS_Shape *shp = k->LayerLinjer()->CreateShape(TGIS_ShapeType::Arc);
    shp->AddPart();
    shp->AddPoint(TGIS_Point{x, 7000000});
    // The fixed length of 1000 m lets a caller lay two lines end to end by starting the second at
    // x + 1000.
    shp->AddPoint(TGIS_Point{x + 1000, 7000000});
    auto l = TzkFeature::Create<TzkMOFLinje>();
    l->SetParent(k);
    l->SetFld(0, sFld1);
    l->SetFld(1, sFld2);
    l->AssignToShape(shp);
    EXPECT_TRUE(plan.LinjeAdd(k, l.get())) << plan.Log().join(u'\n').toStdString();
    return k->Linjer()->Features(k->Linjer()->Count() - 1);
  }
  bool ChangePunkt(TzkFeature *Tree, const QString &sFld1) {
    auto p = TzkFeature::Create<TzkMOFPunkt>();
    // The edit is made on a copy, and the object in the tree changes only through PunktAndra. The
    // result is returned unchecked so that the caller decides what to expect.
    p->Assign(*Tree);
    p->SetFld(0, sFld1);
    EditHistory()->TransactionInitialize();
    return plan.PunktAndra(p.get());
  }
  bool Save() {
    // The outcome is returned rather than required, as one case expects the save to fail. What is
    // required is that a failure leaves a message in the log.
    const bool ok = plan.Save();
    EXPECT_TRUE(ok || !plan.Log().isEmpty()) << "a failed save says why";
    return ok;
  }
  // A table's rows as "name:Borttag" (categories) or "category/StringFld1:Borttag" (points).
  QStringList Rows(const QString &table) const {
    QStringList out;
    // The rows are read from the database file through a layer of their own, so they show what was
    // stored and not what the plan holds in memory.
    auto lay = Table(GetMOFDefs()->DBPath(), table);
    for (TGIS_Shape *s : lay->Loop()) {
      const QString key = table == "Kategorier" ? s->GetFieldAsString("Namn")
                                                : s->GetFieldAsString("Kategori") + "/" + s->GetFieldAsString("StringFld1");
      // A row in use has 1 in Borttag, which is why the expected lists end in ":1".
      out << key + ":" + s->GetFieldAsString("Borttag");
    }
    return out;
  }

  // As a member, the plan is constructed before the constructor's body opens the database and
  // destroyed after the destructor's body has closed it.
  TzkMOFPlan plan{zkSplashNone(), mofGet()};
};

}  // namespace

TEST(MOFPlan, EditsAndTheirSave) {
  const struct {
    const char *Name;
    // An ASSERT inside Steps leaves only that lambda, so the row checks in the loop below run even
    // when a case stops halfway.
    std::function<void(MOFPlanFixture &)> Steps;
    QStringList Kategorier;
    QStringList Punkter;
  } cases[] = {
      {"a deleted category is revived with its GUID",
       [](MOFPlanFixture &fx) {
         TzkMOFKategori *k = fx.AddKategori("Kalv");
         ASSERT_TRUE(fx.Save());
         k = fx.Kategori("Kalv");
         const QString guid = k->GUID();
         auto copy = TzkFeature::Create<TzkMOFKategori>(mofGet());
         // The copy stands for the one a window would edit; the plan must find its own category
         // from it.
         copy->Assign(*k);
         ASSERT_TRUE(fx.plan.KategoriRadera(copy.get()));
         ASSERT_TRUE(fx.Save());
         ASSERT_NE(fx.Kategori("Kalv"), nullptr) << "a deleted category stays in the tree";
         EXPECT_TRUE(fx.Kategori("Kalv")->Deleted());
         // The lower-case name matches the deleted "Kalv", so no second category is made. The row
         // keeps its GUID but takes the new spelling, hence the single "kalv:1".
         k = fx.AddKategori("kalv");
         ASSERT_NE(k, nullptr);
         EXPECT_EQ(k->GUIDStored(), guid);
         EXPECT_FALSE(k->Deleted());
         ASSERT_TRUE(fx.Save());
         EXPECT_EQ(fx.Kategori("Kalv")->GUID(), guid);
       },
       {"kalv:1"}, {}},
      {"a category added, deleted and added again before saving is stored once",
       [](MOFPlanFixture &fx) {
         TzkMOFKategori *k = fx.AddKategori("Ren");
         auto copy = TzkFeature::Create<TzkMOFKategori>(mofGet());
         copy->Assign(*k);
         ASSERT_TRUE(fx.plan.KategoriRadera(copy.get()));
         k = fx.AddKategori("Ren");
         ASSERT_NE(k, nullptr);
         // Nothing was saved between the add, the delete and the second add. The action must
         // therefore be new, so that the save inserts a row instead of looking for one to update.
         EXPECT_EQ(k->EditAction(), eaNew) << "it has no row yet";
         ASSERT_TRUE(fx.Save());
       },
       {"Ren:1"}, {}},
      {"deleting a category deletes its objects in one step, and undo brings them back",
       [](MOFPlanFixture &fx) {
         TzkMOFKategori *k = fx.AddKategori("Varg");
         fx.AddPunkt(k, "spår");
         fx.AddPunkt(k, "rivning");
         ASSERT_TRUE(fx.Save());
         k = fx.Kategori("Varg");
         // Counted before the delete, which opens its own step: the category and its two points
         // must together add one, not three.
         const int steps = EditHistory()->Count();
         auto copy = TzkFeature::Create<TzkMOFKategori>(mofGet());
         copy->Assign(*k);
         ASSERT_TRUE(fx.plan.KategoriRadera(copy.get()));
         EXPECT_EQ(EditHistory()->Count(), steps + 1);
         EXPECT_TRUE(k->Punkter()->Features(0)->Deleted());
         EXPECT_TRUE(k->Punkter()->Features(1)->Deleted());
         EditHistory()->UnDoCurrent();
         // The undo is followed by RevertShapes, which brings the plan back in line with the
         // restored shapes. The category is then looked up again, because the old pointer may not
         // be relied on.
         fx.plan.RevertShapes();
         k = fx.Kategori("Varg");
         ASSERT_NE(k, nullptr);
         EXPECT_FALSE(k->Deleted());
         ASSERT_EQ(k->Punkter()->Count(), 2);
         EXPECT_EQ(k->Punkter()->CountExistant(), 2);
         EXPECT_FALSE(fx.plan.MustSave()) << "undo left nothing to save";
       },
       {"Varg:1"}, {"Varg/spår:1", "Varg/rivning:1"}},
      {"a new point changed before saving goes in once, with its latest values",
       [](MOFPlanFixture &fx) {
         TzkMOFKategori *k = fx.AddKategori("Björn");
         TzkFeature *p = fx.AddPunkt(k, "ide");
         ASSERT_TRUE(fx.ChangePunkt(p, "ide, tomt"));
         // Changing an unsaved point must not turn it into an update, since there is no stored row
         // to update. It stays new and is inserted once with the later text.
         EXPECT_EQ(p->EditAction(), eaNew);
         ASSERT_TRUE(fx.Save());
       },
       {"Björn:1"}, {"Björn/ide, tomt:1"}},
      {"a point added and deleted again never reaches the table",
       [](MOFPlanFixture &fx) {
         TzkMOFKategori *k = fx.AddKategori("Lo");
         TzkFeature *p = fx.AddPunkt(k, "spår");
         auto copy = TzkFeature::Create<TzkMOFPunkt>();
         copy->Assign(*p);
         ASSERT_TRUE(fx.plan.PunktRadera(copy.get()));
         // The point is marked as deleted but never had a row, so the save has nothing to remove
         // and must not insert it either.
         EXPECT_EQ(p->EditAction(), eaDelete);
         ASSERT_TRUE(fx.Save());
       },
       {"Lo:1"}, {}},
      {"a renamed category's objects take its new name at save",
       [](MOFPlanFixture &fx) {
         TzkMOFKategori *k = fx.AddKategori("Örn");
         fx.AddPunkt(k, "bo");
         ASSERT_TRUE(fx.Save());
         k = fx.Kategori("Örn");
         auto copy = TzkFeature::Create<TzkMOFKategori>(mofGet());
         copy->Assign(*k);
         // The copy now has a name the tree doesn't know, so the plan has to recognise the
         // category by something other than its name.
         copy->SetName("Kungsörn");
         EditHistory()->TransactionInitialize();
         ASSERT_TRUE(fx.plan.KategoriAndra(copy.get()));
         // The point itself was not edited. Its stored category name must still follow, giving
         // "Kungsörn/bo" and leaving no row under "Örn".
         ASSERT_TRUE(fx.Save());
       },
       {"Kungsörn:1"}, {"Kungsörn/bo:1"}},
      {"a save whose changed row is gone changes nothing",
       [](MOFPlanFixture &fx) {
         TzkMOFKategori *k = fx.AddKategori("Järv");
         TzkFeature *p = fx.AddPunkt(k, "lya");
         ASSERT_TRUE(fx.Save());
         k = fx.Kategori("Järv");
         p = k->Punkter()->Features(0);
         {
           // Someone removed the stored row behind the plan's back.
           TzkLayerSQLite *lay = GetMOFDefs()->DB()->LayerDBPunkter();
           // The ids are collected first so that rows are not deleted from the layer while it is
           // being looped over.
           std::vector<TGIS_Uid> uids;
           for (TGIS_Shape *s : lay->Loop()) uids.push_back(s->Uid());
           for (TGIS_Uid uid : uids) lay->GetShape(uid)->MakeEditable()->Delete();
           // The removal is written out now, so that the plan's later save meets a table where the
           // row is already gone.
           lay->SaveAll();
         }
         ASSERT_TRUE(fx.ChangePunkt(p, "lya 2"));
         // This point could have been inserted on its own. It must be missing from the table
         // afterwards, which shows that the failed change held back the whole save.
         fx.AddPunkt(k, "ny");
         EXPECT_FALSE(fx.Save());
         EXPECT_TRUE(fx.plan.MustSave()) << "the edits are still there to save";
       },
       {"Järv:1"}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    // A new fixture for each case gives it fresh files and an empty history. It lives until the
    // rows have been read.
    MOFPlanFixture fx;
    c.Steps(fx);
    EXPECT_EQ(fx.Rows("Kategorier"), c.Kategorier);
    EXPECT_EQ(fx.Rows("Punkter"), c.Punkter);
  }
}

TEST(MOFPlan, NothingToSaveIsASuccessAndMissingShapesAreRefused) {
  MOFPlanFixture fx;
  EXPECT_FALSE(fx.plan.MustSave());
  EXPECT_TRUE(fx.plan.Save());
  EXPECT_TRUE(fx.Rows("Kategorier").isEmpty());

  TzkMOFKategori *k = fx.AddKategori("Kalv");
  ASSERT_NE(k, nullptr);
  auto p = TzkFeature::Create<TzkMOFPunkt>();
  p->SetParent(k);
  EditHistory()->TransactionInitialize();
  // Taken after the step was opened, so the step is already counted. If this is 2, the refused add
  // must take it back to 1.
  const int steps = EditHistory()->Count();
  EXPECT_FALSE(fx.plan.PunktAdd(k, p.get())) << "no shape was made for it";
  EXPECT_EQ(fx.plan.Log().join(""), "Hittar ej shape för ny punkt (Kalv)");
  EXPECT_EQ(EditHistory()->Count(), steps - 1) << "the failed step leaves no undo step";
  EXPECT_EQ(k->Punkter()->Count(), 0);
  EXPECT_FALSE(fx.plan.PunktRadera(p.get()));
  // The whole log is compared, so the message from the refused add must be gone: each operation
  // starts with an empty log.
  EXPECT_EQ(fx.plan.Log().join(""), "Hittar ej shape för punkt att ta bort");
}

TEST(MOFSeeding, AFreshLandUseDatabaseGetsTheNineteenStandardCategoriesAsThePlanStoresThem) {
  MOFFixture fx;
  EditHistory()->Clear();
  MOFFixture::Created(true);
  TzkMOFDB *db = GetMIRDefs()->DB();
  db->Open4Edit(nullptr, zkSplashNone());
  // The templates flagged for land use, in the templates' own order, so Kulturarv is not among
  // them.
  const QStringList expected = {"Anläggningar", "Flyttleder", "Stängsel", "SvåraPassager", "Rastbete", "Samling", "Brunst",
                                "Kalv", "HKalv", "Trivsel", "Vintergrupper", "Förvinter", "Vinter", "Vårvinter",
                                "Vår", "Försommar", "Sommar", "Förhöst", "Höst"};
  auto lay = MOFFixture::Table(GetMIRDefs()->DBPath(), "Kategorier");
  QStringList names;
  TzkMOFValuesList values;
  auto templates = TzkFeature::Create<TzkMOFKategorierStandard>(mirGet(), &values);
  for (TGIS_Shape *s : lay->Loop()) {
    names << s->GetFieldAsString("Namn");
    EXPECT_EQ(s->GetFieldAsString("SamebyId"), "TA");
    EXPECT_EQ(s->GetFieldAsInteger("Borttag"), 1);
    // The row holds what the plan stores for the template's category.
    auto read = TzkFeature::Create<TzkMOFKategori>(mirGet());
    // The row is read back through the category class and then compared with the template of the
    // same name, so a field lost in either direction shows up.
    read->AssignFromShape(s);
    const TzkMOFKategori *t = templates->Find(read->Name());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(read->Txt(), t->Txt());
    EXPECT_EQ(read->Beskr(), t->Beskr());
    EXPECT_EQ(read->Transparency(), t->Transparency());
    EXPECT_EQ(read->MinScaleLabels(), t->MinScaleLabels());
    EXPECT_EQ(read->AsPolys(), t->AsPolys());
    EXPECT_EQ(read->AsArcs(), t->AsArcs());
    // All five fields are compared, used or not. Each must have a level object, even if its level
    // is none, since it is followed without a check.
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(read->Field(i)->Namn(), t->Field(i)->Namn());
      EXPECT_EQ(read->Field(i)->ValuesNameFld(), t->Field(i)->ValuesNameFld());
      EXPECT_EQ(read->Field(i)->Niva()->Niva(), t->Field(i)->Niva()->Niva());
    }
    EXPECT_FALSE(read->GUIDStored().isEmpty());
  }
  EXPECT_EQ(names, expected);
  EXPECT_EQ(db->LayerMOFCount(), 19);
  // Seeding goes through while the file is being prepared; a step left in the history would let
  // the user undo the standard categories.
  EXPECT_EQ(EditHistory()->Count(), 0) << "the seeding leaves nothing to undo";

  TzkMOFPlan plan(zkSplashNone(), mirGet());
  // The plan must find the seeded rows under the own sameby, which depends on the SamebyId checked
  // above.
  plan.Build(false);
  ASSERT_NE(plan.FindMySameBy(), nullptr);
  EXPECT_EQ(plan.FindMySameBy()->Count(), 19);

  // Opening again seeds nothing more; the surrounding factors are never seeded.
  db->Open4Edit(nullptr, zkSplashNone());
  int rows = 0;
  auto again = MOFFixture::Table(GetMIRDefs()->DBPath(), "Kategorier");
  for (TGIS_Shape *s : again->Loop()) rows += s ? 1 : 0;
  EXPECT_EQ(rows, 19);
  db->Close();
  MOFFixture::Created();
  GetMOFDefs()->DB()->Open4Edit(nullptr, zkSplashNone());
  EXPECT_EQ(GetMOFDefs()->DB()->LayerMOFCount(), 0);
  GetMOFDefs()->DB()->Close();
  GetMIRDefs()->DB()->Close();
}

// The table check that makes the own land-use file seeds it, so that a file made from the read
// window shows its categories before anyone edits; a made surrounding-factors file stays empty.
TEST(MOFSeeding, TheTableCheckThatMakesALandUseFileSeedsItAndLeavesTheSurroundingFactorsEmpty) {
  MOFFixture fx;
  EditHistory()->Clear();
  for (const bool mir : {true, false}) {
    SCOPED_TRACE(mir ? "MIR" : "MOF");
    TzkMOFDB *db = MOFFixture::Created(mir);
    // The check leaves the database closed, so the rows read next were already in the file before
    // anything opened it for reading or editing.
    EXPECT_FALSE(db->Active());
    auto lay = MOFFixture::Table(mir ? GetMIRDefs()->DBPath() : GetMOFDefs()->DBPath(), "Kategorier");
    QStringList names;
    for (TGIS_Shape *s : lay->Loop()) names << s->GetFieldAsString("Namn") + u':' + s->GetFieldAsString("SamebyId");
    EXPECT_EQ(names.size(), mir ? 19 : 0) << names.join(u' ').toStdString();
    // The size check above doesn't stop the test, and first() and last() must not be called on an
    // empty list.
    if (mir && !names.isEmpty()) {
      EXPECT_EQ(names.first(), QString::fromUtf8("Anläggningar:TA"));
      EXPECT_EQ(names.last(), QString::fromUtf8("Höst:TA"));
    }
    // Reading shows what the file holds; editing then seeds nothing more.
    db->Open4Read(nullptr, zkSplashNone());
    {
      // The inner block ends the plan's life before the database it was built from is closed.
      TzkMOFPlan plan(zkSplashNone(), mir ? mirGet() : mofGet());
      plan.Build(true);
      // For the surrounding factors, having no own sameby at all is accepted and counts as zero
      // categories.
      EXPECT_EQ(plan.FindMySameBy() ? plan.FindMySameBy()->Count() : 0, mir ? 19 : 0);
    }
    db->Close();
    // Opening for editing is the other place where seeding could happen, so the file is opened and
    // closed once more before its rows are counted again.
    db->Open4Edit(nullptr, zkSplashNone());
    db->Close();
    auto again = MOFFixture::Table(mir ? GetMIRDefs()->DBPath() : GetMOFDefs()->DBPath(), "Kategorier");
    int rows = 0;
    for (TGIS_Shape *s : again->Loop()) rows += s ? 1 : 0;
    EXPECT_EQ(rows, mir ? 19 : 0);
  }
  EXPECT_EQ(EditHistory()->Count(), 0) << "the seeding leaves nothing to undo";
}

TEST(MOFPlan, CopyMoveAndMergeBetweenAndWithinCategories) {
  MOFPlanFixture fx;
  TzkMOFKategori *a = fx.AddKategori("Varg");
  TzkMOFKategori *b = fx.AddKategori("Lo");
  TzkFeature *p = fx.AddPunkt(a, "spår");
  const QString guid = p->GUID();
  const int steps = EditHistory()->Count();
  // The second argument chooses between copy (false) and move (true). The call opens its own undo
  // step, so none is opened here.
  b->AssignFromFeature(p, false);
  EXPECT_EQ(EditHistory()->Count(), steps + 1) << "one undo step";
  ASSERT_EQ(b->Punkter()->Count(), 1);
  EXPECT_NE(b->Punkter()->Features(0)->GUIDStored(), guid) << "a copy has a GUID of its own";
  EXPECT_FALSE(p->Deleted()) << "copying keeps the source";
  // The same point is dropped a second time, so b ends up with two points of equal content. A move
  // also makes a new object with its own GUID and then deletes the source.
  b->AssignFromFeature(p, true);
  ASSERT_EQ(b->Punkter()->Count(), 2);
  EXPECT_NE(b->Punkter()->Features(1)->GUIDStored(), guid);
  EXPECT_TRUE(p->Deleted()) << "moving deletes the source";

  // Merging: the destination's empty value takes the source's, its own stays.
  TzkFeature *dst = fx.AddLinje(a, 500000, "", "stängsel");
  TzkFeature *src = fx.AddLinje(a, 501000, "Varg", "led");
  a->MergeFeatures(src, dst);
  EXPECT_TRUE(src->Deleted());
  auto *merged = static_cast<TzkMOFLinje *>(dst);
  // Field by field, the destination's empty first value is filled with "Varg", while its own
  // "stängsel" is kept over the source's "led".
  EXPECT_EQ(merged->Fld(0), "Varg");
  EXPECT_EQ(merged->Fld(1), "stängsel");
  EXPECT_NEAR(a->LayerLinjer()->GetShape(dst->UId())->Length(), 2000, 1);
  // Here the source is the point already deleted by the move, and the destination lies in another
  // category. The save below must still give exactly two points under "Lo".
  a->MergeFeatures(p, b->Punkter()->Features(0));
  ASSERT_TRUE(fx.Save());
  EXPECT_EQ(fx.Rows("Punkter"), (QStringList{"Lo/spår:1", "Lo/spår:1"}));
  EXPECT_EQ(fx.Rows("Linjer"), QStringList{"Varg/Varg:1"}) << "the merged source was never stored";
}

TEST(MOFPlan, MovedObjectsKeepTheirDocumentsAndCopiesOfAGroupLeaveThemBehind) {
  for (const bool bMove : {true, false}) {
    SCOPED_TRACE(bMove ? "move" : "copy");
    MOFPlanFixture fx;
    TzkMOFKategori *a = fx.AddKategori("Varg");
    TzkMOFKategori *b = fx.AddKategori("Lo");
    TzkFeature *p = fx.AddPunkt(a, "spår");
    // An object's documents lie in a folder beside the database file, named by the object's GUID.
    // The test makes that folder by hand.
    const QString dbDir = QFileInfo(GetMOFDefs()->DBPath()).absolutePath();
    const QString guid = p->GUID();
    ASSERT_TRUE(QDir().mkpath(dbDir + "/" + guid));
    {
      // The inner block closes the file, so its content is written before the plan gets to move
      // the folder.
      QFile f(dbDir + "/" + guid + "/foto.txt");
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("x");
    }
    // The whole group is dropped, not the object itself.
    b->AssignFromFeature(a->Punkter(), bMove);
    ASSERT_EQ(b->Punkter()->Count(), 1);
    // The new object has a GUID of its own, so for a move the folder must change its name from
    // guid to this one.
    const QString moved = b->Punkter()->Features(0)->GUIDStored();
    ASSERT_TRUE(fx.Save());
    // Checked after the save. A move leaves the file only under the new GUID, and a copy only
    // under the old one, so the copied object starts without documents.
    EXPECT_EQ(QFileInfo::exists(dbDir + "/" + moved + "/foto.txt"), bMove) << "a moved object's documents go with it";
    EXPECT_EQ(QFileInfo::exists(dbDir + "/" + guid + "/foto.txt"), !bMove) << "a copied group's original keeps its own";
  }
}

TEST(MOFPlan, ANewCategorysRowLiesInTheOwnSamebyElseAtTheCentreOfTheBoundaries) {
  const struct {
    const char *Name;
    int SamebyId;  // of the one boundary polygon: TA's, or another sameby's
    bool Inside;
  } cases[] = {{"the own sameby's polygon", 125, true}, {"only another sameby's polygon", 126, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    // MOFPlanFixture can't be used here, because its constructor would open the database and build
    // the plan before the boundary file below is written.
    MOFFixture fx;
    // The file holds a single rectangle, so its number alone decides the case: 125 is the own
    // sameby and 126 is not.
    writeShapes(fx.Root() + "/vAzaVeza/LstGIS.1/sameby.shp", TGIS_ShapeType::Polygon,
                {{"Sameby_Id", TGIS_FieldType::Number, 6, 0}}, 3006,
                {{rect(600000, 7100000, 610000, 7120000), {{"Sameby_Id", c.SamebyId}}}});
    EditHistory()->Clear();
    MOFFixture::Created();
    GetMOFDefs()->DB()->Open4Edit(nullptr, zkSplashNone());
    TzkMOFPlan plan(zkSplashNone(), mofGet());
    plan.Build(false);
    auto k = TzkFeature::Create<TzkMOFKategori>(mofGet());
    k->SetName("Kalv");
    EditHistory()->TransactionInitialize();
    ASSERT_TRUE(plan.KategoriAdd(k.get())) << plan.Log().join(u'\n').toStdString();
    // k is the caller's own copy, so finding the row by its id also shows that KategoriAdd hands
    // the new id back to it.
    TGIS_Shape *row = GetMOFDefs()->DB()->LayerKategorier()->GetShape(k->UId());
    ASSERT_NE(row, nullptr);
    const TGIS_Point p = row->GetFirstPoint();
    // In the own polygon the point may lie anywhere strictly inside. Otherwise it is the exact
    // centre: (600000 + 610000) / 2 = 605000 and (7100000 + 7120000) / 2 = 7110000.
    if (c.Inside) {
      EXPECT_TRUE(p.X > 600000 && p.X < 610000 && p.Y > 7100000 && p.Y < 7120000) << p.X << " " << p.Y;
    } else {
      EXPECT_NEAR(p.X, 605000, 0.01);
      EXPECT_NEAR(p.Y, 7110000, 0.01);
    }
    // Done by hand for each case, as the plain fixture is used here and the next case starts with
    // new files.
    EditHistory()->Clear();
    GetMOFDefs()->DB()->Close();
  }
}
