// Plan features: identity on demand, the documents folder of ancestors, the texts of a shape, the
// comparison with the local copy of an imported feature, and the edit action carried in Orig_Id.
#include "editing/zkFeature.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "MapFixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

// A subclass whose own Reset must have run on every feature made.
class TzkTestRoute : public TzkFeature {
public:
  // Create<TzkTestRoute> makes the object. A virtual call made inside the base constructor would
  // not reach the Reset below, so the width of 600 shows up only if Reset is called on the
  // finished object.
  explicit TzkTestRoute(TBuild b) : TzkFeature(b) {}
  void Reset() override {
    // The base goes first, so nothing it resets can replace the width set after it.
    TzkFeature::Reset();
    SetBredd(600);
  }
};

// Builds a feature with just the values the replica rules look at. The defaults mean live and
// without an edit action, so a call names only what differs from that.
std::unique_ptr<TzkFeature> feature(const QString &guid, const QString &andradDen, bool deleted = false,
                                    TzkFeatureEditAction action = eaNone) {
  auto f = TzkFeature::Create();
  f->SetGUID(guid);
  f->SetAndradDen(andradDen);
  f->SetDeleted(deleted);
  f->SetEditAction(action);
  return f;
}

// A display layer of lines with the module fields the features read and write.
std::unique_ptr<TGIS_LayerVector> displayLayer() {
  // The returned pointer owns the layer and the layer owns its shapes, so a test must keep it
  // alive while it uses a shape or a feature read from one.
  auto lay = std::make_unique<TGIS_LayerVector>();
  lay->Build({}, GisNoWorld(), TGIS_ShapeType::Arc);
  for (const char *f : {"GUID", "Namn", "Beskr", "SkapadAv", "SkapadDen", "AndradAv", "AndradDen"})
    lay->AddField(QLatin1String(f), TGIS_FieldType::String, 60);
  lay->AddField("Borttag", TGIS_FieldType::Number, 4);
  lay->AddField("BreddM", TGIS_FieldType::Number, 6);
  lay->AddField("ORIG_ID", TGIS_FieldType::Number, 20);
  return lay;
}

// One straight horizontal part from the origin, so the given number is also the length of the
// shape.
TGIS_Shape *line(TGIS_LayerVector &lay, double length) {
  TGIS_Shape *s = lay.CreateShape();
  s->AddPart();
  s->AddPoint(TGIS_Point{0, 0});
  s->AddPoint(TGIS_Point{length, 0});
  return s;
}

} // namespace

TEST(Feature, CreateRunsTheSubclassResetAndTheGUIDIsMadeOnFirstRead) {
  auto route = TzkFeature::Create<TzkTestRoute>();
  EXPECT_EQ(route->Bredd(), 600);
  // No shape is tied to the feature yet; AssignToShape is what gives it the shape's uid.
  EXPECT_EQ(route->UId(), -1);
  // GUIDStored looks without making anything, so it has to be read before GUID(), which creates a
  // value and stores it.
  EXPECT_TRUE(route->GUIDStored().isEmpty());
  const QString guid = route->GUID();
  EXPECT_TRUE(QRegularExpression("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$").match(guid).hasMatch()) << guid.toStdString();
  EXPECT_EQ(route->GUID(), guid);

  // Assign copies the GUID as stored: an empty one stays empty.
  auto copy = TzkFeature::Create();
  // The GUID of blank must not be read before Assign, since the reading itself would fill it.
  auto blank = TzkFeature::Create();
  blank->SetName("Led");
  copy->Assign(*blank);
  EXPECT_EQ(copy->Name(), "Led");
  EXPECT_TRUE(copy->GUIDStored().isEmpty());

  // Finding by GUID gives a GUID to each child it passes.
  auto root = TzkFeature::Create();
  // The first child has no GUID and stands before the one sought, so the search must ask it for
  // one on its way to {X}.
  root->Add(TzkFeature::Create());
  root->Add(feature("{X}", ""));
  EXPECT_EQ(root->Find(QString("{X}")), root->Features(1));
  EXPECT_FALSE(root->Features(0)->GUIDStored().isEmpty());
  // Two children have the indexes 0 and 1, so 2 is the first one out of range and throws instead
  // of giving null.
  EXPECT_THROW(root->FeaturesGet(2), Exception);
}

TEST(Feature, DocsDirComesFromTheNearestAncestorThatHasOne) {
  auto root = TzkFeature::Create();
  root->SetDocsDir("/data/TKP/Dokument");
  auto child = TzkFeature::Create();
  auto grandchild = TzkFeature::Create();
  child->SetParent(root.get());
  grandchild->SetParent(child.get());
  // The raw pointer is taken before the move, after which grandchild is null. The feature itself
  // lives on in child.
  TzkFeature *g = grandchild.get();
  child->Add(std::move(grandchild));
  // Neither the grandchild nor the child has a folder of its own, so the search climbs two levels
  // to the root.
  EXPECT_EQ(g->DocsDir(), "/data/TKP/Dokument");
  EXPECT_EQ(g->DocsFolder(), "/data/TKP/Dokument/" + g->GUID());
  child->SetDocsDir("/egen");
  EXPECT_EQ(g->DocsDir(), "/egen");

  // A GUID from a package never names a folder outside the documents folder.
  for (const char *bad : {"..\\x", "../x", "{../../../../home/user/.ssh/aaaaaaaaaaaaaa}", "{0a1b2c3d-0000-0000-0000-000000000000}"}) {
    g->SetGUID(QLatin1String(bad));
    EXPECT_TRUE(g->DocsFolder().isEmpty()) << bad;
  }
}

TEST(Feature, SelectedPostDeletionPrefersTheNearestEarlierLiveChild) {
  auto root = TzkFeature::Create();
  // Children 0 and 2 are live and child 1 is deleted.
  for (bool deleted : {false, true, false}) root->Add(feature({}, {}, deleted));
  auto only = TzkFeature::Create();
  only->Add(TzkFeature::Create());
  // An only child leaves nothing to select.
  EXPECT_EQ(only->SelectedPostDeletion(only->Features(0)), nullptr);
  // Nothing lies before child 0, so the search turns forward, passes the deleted child 1 and stops
  // at 2. From child 2 it goes backward past 1 to 0.
  EXPECT_EQ(root->SelectedPostDeletion(root->Features(0)), root->Features(2));
  EXPECT_EQ(root->SelectedPostDeletion(root->Features(2)), root->Features(0));
  // A feature that is not a child of root has no neighbours there and gives null.
  EXPECT_EQ(root->SelectedPostDeletion(only.get()), nullptr);
  EXPECT_EQ(root->CountExistant(), 2);
}

// One row of the decision table. Imported is the feature that ReplicaValidate is called on and
// Local the one passed to it; when HasLocal is false null is passed and the local columns have no
// effect.
struct ReplicaCase {
  const char *Name;
  bool HasLocal;
  const char *Imported, *Local;        // AndradDen
  bool ImportedDeleted, LocalDeleted;
  TzkFeatureEditAction ImportedAction, LocalAction;
  TzkFeatureReplicaAction Expected;
};

TEST(Feature, ReplicaValidateDecidesByDeletionThenByTheChangeTime) {
  // Deletion flags are weighed before times: with both deleted the result is raNone although the
  // local time is eight days later. Among live pairs the later side decides, and its action can
  // cancel the result: a later import gives raEdit, but raNone if its action is eaDelete. With
  // equal times an eaEdit action changes nothing.
  const ReplicaCase cases[] = {
      {"new here", false, "2024-01-01 10:00:00", "", false, false, eaNone, eaNone, raNew},
      {"edited elsewhere, new here", false, "2024-01-01 10:00:00", "", false, false, eaEdit, eaNone, raEdit},
      {"deleted elsewhere, never here", false, "2024-01-01", "", false, false, eaDelete, eaNone, raNone},
      {"equal times even with other values", true, "2024-01-01 10:00:00", "2024-01-01 10:00:00", false, false, eaEdit, eaNone, raNone},
      {"later elsewhere", true, "2024-01-02 10:00:00", "2024-01-01 10:00:00", false, false, eaNone, eaNone, raEdit},
      {"later elsewhere but a delete", true, "2024-01-02 10:00:00", "2024-01-01 10:00:00", false, false, eaDelete, eaNone, raNone},
      {"later here", true, "2024-01-01 10:00:00", "2024-01-02 10:00:00", false, false, eaNone, eaEdit, raOrigEdit},
      {"later here but a delete", true, "2024-01-01", "2024-01-02", false, false, eaNone, eaDelete, raNone},
      {"deleted elsewhere", true, "2024-01-01", "2024-01-01", true, false, eaNone, eaNone, raDelete},
      {"deleted here", true, "2024-01-01", "2024-01-01", false, true, eaNone, eaNone, raOrigDelete},
      {"deleted on both", true, "2024-01-01", "2024-01-09", true, true, eaNone, eaNone, raNone},
      {"letter case is no difference", true, "2024-01-01t10", "2024-01-01T10", false, false, eaNone, eaNone, raNone},
  };
  for (const ReplicaCase &c : cases) {
    auto imported = feature("{A}", c.Imported, c.ImportedDeleted, c.ImportedAction);
    auto local = feature("{A}", c.Local, c.LocalDeleted, c.LocalAction);
    imported->ReplicaValidate(c.HasLocal ? local.get() : nullptr);
    EXPECT_EQ(imported->ReplicaAction(), c.Expected) << c.Name;
    // Replica() is the very object passed in, not a copy, so the local feature must outlive its
    // use through the imported one.
    EXPECT_EQ(imported->Replica(), c.HasLocal ? local.get() : nullptr) << c.Name;
  }
}

TEST(Feature, ReplicaValidateMatchesChildrenByGUID) {
  auto imported = feature("{R}", "2024-01-01");
  auto local = feature("{R}", "2024-01-01");
  imported->Add(feature("{B}", "2024-03-01"));
  imported->Add(feature("{C}", "2024-03-01"));
  // {X} comes first here, so {B} has index 0 in one tree and 1 in the other. Pairing by position
  // would compare {B} with {X}.
  local->Add(feature("{X}", "2024-05-01"));
  local->Add(feature("{B}", "2024-02-01"));
  // One call on the roots also decides the children: {B} is later in the import (March against
  // February) and becomes raEdit, while {C} has no local partner and becomes raNew.
  imported->ReplicaValidate(local.get());
  EXPECT_EQ(imported->Features(0)->Replica(), local->Features(1));
  EXPECT_EQ(imported->Features(0)->ReplicaAction(), raEdit);
  EXPECT_EQ(imported->Features(1)->Replica(), nullptr);
  EXPECT_EQ(imported->Features(1)->ReplicaAction(), raNew);
  EXPECT_EQ(imported->Features(0)->ReplicaText(), "Ändrad externt");
}

struct FeatureShapes : MainMap {
  mirvalo::test::TempDir dir;
};

TEST_F(FeatureShapes, ReplicaValidateSeesDocumentFoldersThatDiffer) {
  const QString guid = "{11111111-2222-3333-4444-555555555555}";
  const QString here = dir.file("har"), there = dir.file("dar");
  // Just the imported side gets a folder, so a missing folder is compared with one that holds a
  // file.
  dir.write("dar/" + guid + "/karta.pdf", "%PDF");
  auto imported = feature(guid, "2024-01-01");
  auto local = feature(guid, "2024-01-01");
  imported->SetDocsDir(there);
  local->SetDocsDir(here);
  imported->ReplicaValidate(local.get());
  EXPECT_EQ(imported->ReplicaDocAction(), rdaDocChanged);
  // The equal times give the first sentence and the folders the second; the two results are kept
  // apart.
  EXPECT_EQ(imported->ReplicaText(), "Oförändrad. Dokument ändrade/tillagda/borttagna");

  // The same name in other letter case counts as the same document, and validating again clears
  // the earlier rdaDocChanged.
  dir.write("har/" + guid + "/KARTA.pdf", "%PDF");
  imported->ReplicaValidate(local.get());
  EXPECT_EQ(imported->ReplicaDocAction(), rdaNone);
  dir.write("har/" + guid + "/foto.jpg", "jpg");
  imported->ReplicaValidate(local.get());
  EXPECT_EQ(imported->ReplicaDocAction(), rdaDocChanged);
}

TEST_F(FeatureShapes, ShapeRoundTripAndTheTextsOfTheShape) {
  auto lay = displayLayer();
  TGIS_Shape *shp = line(*lay, 4999);
  // Creator and creation time equal the change set on the feature below, which is why ChangeString
  // says "Skapad" and not "Ändrad".
  shp->SetField("SkapadAv", "anna");
  shp->SetField("SkapadDen", "2024-01-01 10:00:00");
  auto f = TzkFeature::Create();
  f->SetName("Flyttled");
  f->SetBeskr("Över fjället");
  f->SetBredd(300);
  f->SetAndradAv("anna");
  f->SetAndradDen("2024-01-01 10:00:00");
  f->SetEditAction(eaEdit);
  f->AssignToShape(shp);
  EXPECT_EQ(f->UId(), shp->Uid());
  EXPECT_EQ(shp->GetFieldAsString("GUID"), f->GUID());
  // The edit action travels in ORIG_ID, where eaEdit is stored as 2.
  EXPECT_EQ(shp->GetFieldAsInteger("ORIG_ID"), 2);
  EXPECT_EQ(f->ChangeString(), "Skapad av anna den 2024-01-01 10:00:00");

  auto back = TzkFeature::Create();
  back->AssignFromShape(shp);
  EXPECT_EQ(back->GUID(), f->GUID());
  EXPECT_EQ(back->Name(), "Flyttled");
  EXPECT_EQ(back->Beskr(), "Över fjället");
  EXPECT_EQ(back->Bredd(), 300);
  EXPECT_EQ(back->EditAction(), eaEdit);
  EXPECT_FALSE(back->Deleted());

  // The name is changed on the shape alone and back is not filled again, yet its texts show "per":
  // they read the name from the shape, which must therefore still exist.
  shp->SetField("AndradAv", "per");
  back->SetAndradDen("2024-02-02 08:00:00");
  EXPECT_EQ(back->ChangeString(), "Ändrad av per den 2024-02-02 08:00:00");
  EXPECT_EQ(back->ChangeStringShort(), "(per/2024-02-02 08:00:00)");
  // The value 2 marks a deleted row. The module table test stores 1 in a row that reads back as
  // live.
  shp->SetField("Borttag", 2);
  back->AssignFromShape(shp);
  EXPECT_TRUE(back->Deleted());

  // Metres are still used at 4999. At 14999 the text is in kilometres with two decimals, so 14,999
  // is shown as 15,00; from 15000 the decimals are gone.
  const struct {
    double Length;
    const char *Text;
  } lengths[] = {{4999, "Längd (m): 4999"}, {14999, "Längd (km): 15,00"}, {15000, "Längd (km): 15"}};
  for (const auto &c : lengths) {
    auto g = TzkFeature::Create();
    g->AssignFromShape(line(*lay, c.Length));
    EXPECT_EQ(g->LengthText(), QString::fromUtf8(c.Text)) << c.Length;
  }
  // Without a shape there is no length to show.
  EXPECT_EQ(TzkFeature::Create()->LengthText(), "<>");
}

TEST_F(FeatureShapes, ReplicaCompareTextListsTheFieldsThatDiffer) {
  auto mine = displayLayer(), theirs = displayLayer();
  TGIS_Shape *a = line(*mine, 10), *b = line(*theirs, 10);
  a->SetField("Namn", "Led 1");
  b->SetField("Namn", "Led 2");
  auto local = TzkFeature::Create(), imported = TzkFeature::Create();
  // The text runs from the imported value to the local one, so "Led 1" from shape a stands to the
  // left of the arrow.
  local->AssignFromShape(b);
  imported->AssignFromShape(a);
  imported->ReplicaValidate(local.get());
  EXPECT_EQ(imported->ReplicaCompareText(), "Namn: Led 1 -> Led 2");
  imported->ReplicaValidate(nullptr);
  // With no local copy there is nothing to compare, so fields are listed with their single value,
  // empty ones too.
  EXPECT_TRUE(imported->ReplicaCompareText().startsWith("GUID: \nNamn: Led 1\n"));
}

TEST_F(FeatureShapes, AFillLeavesNoSourceUidAsAnEditAction) {
  auto table = displayLayer();
  // Without this field in the source, the import puts each source uid in the display layer's
  // ORIG_ID.
  table->DeleteField("ORIG_ID");
  for (int i = 0; i < 3; ++i) line(*table, 10 + i);
  TGIS_LayerVector display;
  display.Build({}, GisNoWorld(), TGIS_ShapeType::Arc);
  display.ImportLayer(*table, GisWholeWorld(), TGIS_ShapeType::Unknown, {}, true);
  ASSERT_NE(display.GetShape(3), nullptr);
  ASSERT_EQ(display.GetShape(3)->GetFieldAsInteger("ORIG_ID"), 3);   // the kit's source uid
  // Left in place, uid 2 would read back as eaEdit. The field is emptied to null, not set to 0.
  TzkFeature::EditActionsClear(&display);
  for (TGIS_Shape *s : display.Loop()) {
    EXPECT_TRUE(s->GetField("Orig_Id").isNull());
    auto f = TzkFeature::Create();
    f->AssignFromShape(s);
    EXPECT_EQ(f->EditAction(), eaNone);
  }
}
