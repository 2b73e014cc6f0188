/*
 * Drives an in-memory vector layer through its fields, edits, saves, loops, imports and batched
 * points, and checks what a caller can observe afterwards. Most tests fill a layer with ten points
 * whose uid, Nr and coordinates are the same number, change it, and compare the uids that Loop
 * gives back. SaveAll sets the state that RevertShapes returns to, so a test saves after filling
 * and before the edits it means to take back. A subclass plays the storage where a test must see
 * which changes are handed over, or what a failed open or save leaves behind. Batched points are
 * held against the same rows added shape by shape, and both ways must end in the same layer state.
 */
#include <gtest/gtest.h>

#include "kit/GisCS.h"
#include "kit/GisException.h"
#include "kit/GisLayerVector.h"
#include "kit/GisMetadata.h"
#include "TestSupport.h"

namespace {

// A layer over a fake storage: doOpen loads rows, doSaveAll records what it was handed.
class StoredLayer : public TGIS_LayerVector {
public:
  // One entry for each save that succeeded, so its size also tells how many calls got through to
  // the storage.
  std::vector<TGIS_LayerChanges> saved;
  bool failSave = false;
  bool failOpen = false;

protected:
  // The field is added before the rows that set it by name. Rows made by loadShape carry the
  // storage's own uids and do not count as edits: MustSave is false right after Open.
  void doOpen() override {
    AddField("Namn", TGIS_FieldType::String, 20);
    // The gap between the uids matters: the last uid is 9, so the next new shape gets 10, not 6 or
    // 3.
    for (TGIS_Uid uid : {5, 9}) {
      TGIS_Shape *s = loadShape(TGIS_ShapeType::Point, uid);
      s->AddPoint(TGIS_Point{double(uid), 0});
      s->SetField("Namn", QString::number(uid));
    }
    // Thrown after the field and both rows are in place, so a failed open has something to clear
    // away.
    if (failOpen) throw EGIS_Exception("unreadable");
  }
  void doSaveAll(const TGIS_LayerChanges &changes) override {
    // Thrown before the changes are recorded, so a failed save leaves no entry in saved.
    if (failSave) throw EGIS_Exception("disk full");
    saved.push_back(changes);
  }
};

// Needs a layer with the fields Nr and Namn. The layer picks the uid, so nr equals it just as long
// as the caller passes the number that comes next. The pointer is borrowed: a revert frees a shape
// that was never saved.
TGIS_Shape *addPoint(TGIS_LayerVector &l, double x, double y, int nr, const QString &name) {
  TGIS_Shape *s = l.CreateShape(TGIS_ShapeType::Point);
  s->AddPoint(TGIS_Point{x, y});
  s->SetField("Nr", nr);
  s->SetField("Namn", name);
  return s;
}

// Ten points (i, i) with Nr = i and Namn "p<i>".
void fill(TGIS_LayerVector &l) {
  l.Build("", GisNoWorld(), TGIS_ShapeType::Point);
  l.SetName("pts");
  l.AddField("Nr", TGIS_FieldType::Number, 10);
  l.AddField("Namn", TGIS_FieldType::String, 20);
  // The layer is empty, so the uids run from 1 to 10 as well. The tests rely on i being uid, Nr
  // and both coordinates at once.
  for (int i = 1; i <= 10; ++i) addPoint(l, i, i, i, QStringLiteral("p%1").arg(i));
}

// Keeps the order of the loop, so a comparison with a list checks the order as well as the
// content. Hidden shapes are included and deleted ones are not.
std::vector<TGIS_Uid> loopUids(TGIS_LayerVector &l, const TGIS_Extent &e = GisWholeWorld(), const QString &q = {}) {
  std::vector<TGIS_Uid> out;
  for (TGIS_Shape *s : l.Loop(e, q)) out.push_back(s->Uid());
  return out;
}

} // namespace

TEST(GisLayer, Defaults) {
  TGIS_LayerVector l;
  EXPECT_EQ(l.Transparency(), 100);
  // 100 is the ceiling: a higher value does not get through.
  l.SetTransparency(150);
  EXPECT_EQ(l.Transparency(), 100);
  EXPECT_TRUE(l.Active());
  EXPECT_TRUE(l.Extent().IsEmpty());
  EXPECT_FALSE(l.IsOpened());
  EXPECT_EQ(l.GetLastUid(), 0);
  l.SetName("a");
  // No caption has been set, so the layer's name stands in for it.
  EXPECT_EQ(l.Caption(), "a");
  EXPECT_THROW(l.CreateShape(), EGIS_Exception);   // no default shape type yet
  // Build gives the layer its default shape type, which CreateShape without an argument needs, and
  // leaves the layer open.
  l.Build("", GisNoWorld(), TGIS_ShapeType::Arc);
  EXPECT_TRUE(l.IsOpened());
  TGIS_Shape *arc = l.CreateShape();
  EXPECT_EQ(arc->ShapeType(), TGIS_ShapeType::Arc);
  arc->AddPoint(TGIS_Point{1, 2});
  arc->AddPoint(TGIS_Point{3, -4});
  EXPECT_EQ(l.Extent(), GisExtent(1, -4, 3, 2));         // grows with the points
  arc->Delete();
  // The deleted arc was the one shape with points, and deleted shapes do not count when the extent
  // is worked out again, so it comes out empty.
  l.RecalcExtent();
  EXPECT_TRUE(l.Extent().IsEmpty());
  // The set of supported shapes also binds a call that names its type outright.
  l.SetSupportedShapes({TGIS_ShapeType::Arc});
  EXPECT_THROW(l.CreateShape(TGIS_ShapeType::Point), EGIS_Exception);
  l.SetCSByEPSG(3006);
  ASSERT_TRUE(l.CS());
  EXPECT_EQ(l.CS()->EPSG(), 3006);
}

TEST(GisLayerVector, FieldsAreFoundWithoutCaseAndChangedInPlace) {
  TGIS_LayerVector l;
  fill(l);
  // Positions count from 0 in the order the fields were added, so Namn is 1.
  EXPECT_EQ(l.FindField("NAMN"), 1);
  EXPECT_THROW(l.AddField("nr", TGIS_FieldType::Float, 8, 2), EGIS_Exception);
  EXPECT_THROW(l.AddField(" ", TGIS_FieldType::String, 8), EGIS_Exception);
  // A new name that belongs to another field is refused even when it differs in case.
  EXPECT_THROW(l.RenameField("Nr", "namn", 5, 0), EGIS_Exception);
  EXPECT_THROW(l.DeleteField("Saknas"), EGIS_Exception);
  l.RenameField("Namn", "Namn", 60, 0);              // redefine the width
  EXPECT_EQ(l.FieldInfo(1).Width, 60);
  l.RenameField("namn", "Benamning", 60, 0);
  ASSERT_NE(l.GetShape(3), nullptr);
  // The values stay with the field through the rename; the row is not emptied.
  EXPECT_EQ(l.GetShape(3)->GetFieldAsString("BENAMNING"), "p3");
  // Removing position 0 moves Benamning from 1 to 0. The stored values must move with it, or row 3
  // would answer with the wrong column.
  l.DeleteField("Nr");
  EXPECT_EQ(l.FieldCount(), 1);
  ASSERT_NE(l.GetShape(3), nullptr);
  EXPECT_EQ(l.GetShape(3)->GetFieldAsString("Benamning"), "p3");

  TGIS_LayerVector other;
  // Same name in another case and with another type: it counts as present, so neither import
  // touches it and Extra is the one field that l gains, at position 1.
  other.AddField("benamning", TGIS_FieldType::Number, 3);
  other.AddField("Extra", TGIS_FieldType::Date, 8);
  other.ImportStructure(l);                           // only the missing ones
  l.ImportStructure(other);
  ASSERT_EQ(l.FieldCount(), 2);
  EXPECT_EQ(l.FieldInfo(1).Name, "Extra");
  EXPECT_EQ(l.FieldInfo(1).FieldType, TGIS_FieldType::Date);
  l.ClearFields();
  EXPECT_EQ(l.FieldCount(), 0);
}

TEST(GisLayerVector, FieldsByPositionStoreAndReadAsByName) {
  TGIS_LayerVector l;
  fill(l);
  // After this save row 3 is a stored row, while the point added next is a new one. The two may
  // keep their values differently, so both are tried below.
  l.SaveAll();
  addPoint(l, 11, 11, 11, QStringLiteral("p11"));
  TGIS_Shape *stored = l.GetShape(3);
  ASSERT_NE(stored, nullptr);
  auto copy = stored->CreateCopy();
  // A stored row, a new row and a free copy; values converted for the field as by name.
  for (TGIS_Shape *s : {stored, l.GetShape(11), copy.get()}) {
    SCOPED_TRACE(s->Uid());
    // Values are converted to the field's type: the text "42" becomes the integer 42 in Nr, and
    // the number 7 becomes the text "7" in Namn.
    s->SetFieldAt(0, QStringLiteral("42"));
    EXPECT_EQ(s->GetField(QStringLiteral("Nr")), QVariant(qlonglong(42)));
    EXPECT_EQ(s->GetFieldAsIntegerAt(0), 42);
    s->SetFieldAt(1, 7);
    EXPECT_EQ(s->GetFieldAsString(QStringLiteral("Namn")), QStringLiteral("7"));
    EXPECT_EQ(s->GetFieldAt(1), s->GetField(QStringLiteral("namn")));
    // With two fields the valid positions are 0 and 1. A refused position throws and leaves the
    // values set before it as they were.
    EXPECT_THROW(s->SetFieldAt(2, 1), EGIS_Exception);
    EXPECT_THROW(s->SetFieldAt(-1, 1), EGIS_Exception);
    EXPECT_EQ(s->GetFieldAsIntegerAt(0), 42);
  }
  EXPECT_TRUE(l.MustSave());
  // Edits by position are tracked like edits by name: row 3 gets its Nr of 3 back and the unsaved
  // row 11 disappears.
  l.RevertShapes();   // an edit like any other
  EXPECT_EQ(l.GetShape(3)->GetFieldAsIntegerAt(0), 3);
  EXPECT_EQ(l.GetShape(11), nullptr);
}

TEST(GisLayerVector, RevertRestoresEditsDropsNewShapesAndKeepsUids) {
  TGIS_LayerVector l;
  fill(l);
  // Makes the ten points the state to return to. Without it they would be unsaved shapes
  // themselves and the revert would drop them.
  l.SaveAll();
  EXPECT_FALSE(l.MustSave());
  EXPECT_EQ(l.GetLastUid(), 10);

  TGIS_Shape *edited = l.GetShape(3);
  ASSERT_NE(edited, nullptr);
  edited->SetField("Namn", "ändrad");
  // Reset empties the geometry, so the shape now has the single point (30, 30) and the revert has
  // to bring back (3, 3).
  edited->Reset();
  edited->AddPoint(TGIS_Point{30, 30});
  l.Delete(4);
  // Delete merely marks the shape. It can still be fetched until the next save, which is what lets
  // a revert restore it.
  ASSERT_NE(l.GetShape(4), nullptr);
  EXPECT_TRUE(l.GetShape(4)->IsDeleted());
  TGIS_Shape *added = addPoint(l, 11, 11, 11, "p11");
  EXPECT_EQ(added->Uid(), 11);
  l.GetShape(5)->SetHidden(true);                      // display states are no edits
  l.GetShape(6)->SetSelected(true);
  l.AddField("Ny", TGIS_FieldType::Float, 8, 2);       // the structure stays on revert
  ASSERT_NE(l.GetShape(7), nullptr);
  l.GetShape(7)->SetField("Ny", 1.5);
  EXPECT_TRUE(l.MustSave());

  l.RevertShapes();
  // Pointers to saved shapes stay valid across a revert, since the state is put back into the same
  // object. Pointers to new shapes do not.
  EXPECT_EQ(l.GetShape(3), edited);                    // same shape object, old state
  EXPECT_EQ(edited->GetFieldAsString("Namn"), "p3");
  EXPECT_EQ(edited->GetFirstPoint(), (TGIS_Point{3, 3}));
  ASSERT_NE(l.GetShape(4), nullptr);
  EXPECT_FALSE(l.GetShape(4)->IsDeleted());
  EXPECT_EQ(l.GetShape(11), nullptr);
  // Shape 11 was dropped before any save, so the last uid falls back to 10 and 11 is given out
  // again below. Compare the end of the test, where 11 has been saved once and the next shape gets
  // 12.
  EXPECT_EQ(l.GetLastUid(), 10);
  ASSERT_NE(l.GetShape(5), nullptr);
  EXPECT_TRUE(l.GetShape(5)->IsHidden());
  ASSERT_NE(l.GetShape(7), nullptr);
  // The field was added after the save, so the state row 7 returns to has no value for it.
  EXPECT_TRUE(l.GetShape(7)->GetField("Ny").isNull());
  EXPECT_EQ(loopUids(l).size(), 10u);
  EXPECT_TRUE(l.MustSave());                           // the added field is still unsaved
  EXPECT_EQ(addPoint(l, 0, 0, 0, "x")->Uid(), 11);

  l.SaveAll();
  ASSERT_NE(l.GetShape(11), nullptr);
  l.GetShape(11)->Delete();
  l.SaveAll();                                         // deleted shapes leave on save
  EXPECT_EQ(l.GetShape(11), nullptr);
  EXPECT_EQ(addPoint(l, 0, 0, 0, "y")->Uid(), 12);     // and their uids are not given again
}

TEST(GisLayerVector, SaveAllHandsTheChangesToTheStorage) {
  StoredLayer l;
  l.Open();
  EXPECT_TRUE(l.IsOpened());
  EXPECT_FALSE(l.MustSave());
  EXPECT_EQ(l.GetLastUid(), 9);
  EXPECT_EQ(l.FieldInfo(0).StoredName, "Namn");
  // doOpen sets no default shape type, and CreateShape without an argument throws until there is
  // one.
  l.SetDefaultShapeType(TGIS_ShapeType::Point);

  ASSERT_NE(l.GetShape(5), nullptr);
  ASSERT_NE(l.GetShape(9), nullptr);
  l.GetShape(5)->SetField("Namn", "fem");
  l.GetShape(9)->Delete();
  TGIS_Shape *n = l.CreateShape();
  n->AddPoint(TGIS_Point{1, 1});
  // This shape takes uid 11 and is deleted before a save, so it must turn up neither in Added nor
  // in Deleted.
  l.CreateShape()->Delete();                           // new and deleted: never stored
  l.RenameField("Namn", "Benamning", 30, 0);
  l.AddField("Nr", TGIS_FieldType::Number, 5);

  l.failSave = true;
  // A failed save has to leave the layer as it was, with shape 9 still present and marked, so that
  // the next SaveAll can hand over the same changes.
  EXPECT_THROW(l.SaveAll(), EGIS_Exception);
  EXPECT_TRUE(l.MustSave());                           // nothing forgotten
  EXPECT_NE(l.GetShape(9), nullptr);
  l.failSave = false;
  l.SaveAll();
  // The failed attempt threw before it was recorded, so the retry is the first entry.
  ASSERT_EQ(l.saved.size(), 1u);
  const TGIS_LayerChanges &c = l.saved[0];
  EXPECT_EQ(c.Added, std::vector<TGIS_Uid>{10});
  EXPECT_EQ(c.Modified, std::vector<TGIS_Uid>{5});
  EXPECT_EQ(c.Deleted, std::vector<TGIS_Uid>{9});
  EXPECT_TRUE(c.StructureChanged);
  EXPECT_FALSE(l.MustSave());
  EXPECT_EQ(l.GetShape(9), nullptr);
  // Once a save has succeeded, the stored name follows the rename from Namn to Benamning.
  EXPECT_EQ(l.FieldInfo(0).StoredName, "Benamning");

  // Nr reached the storage with the save above, so dropping it must be reported. Tmp comes and
  // goes between two saves and is left out.
  l.DeleteField("Nr");
  l.AddField("Tmp", TGIS_FieldType::String, 5);
  l.DeleteField("Tmp");                                // never stored: nothing to drop
  l.SaveAll();
  EXPECT_EQ(l.saved[1].DeletedFields, std::vector<QString>{"Nr"});

  l.SaveAll();                                         // no changes, no call
  EXPECT_EQ(l.saved.size(), 2u);

  StoredLayer broken;
  broken.failOpen = true;
  // The field and both rows were loaded before the exception. Open takes them out again, so the
  // layer is closed and empty and not half filled.
  EXPECT_THROW(broken.Open(), EGIS_Exception);
  EXPECT_FALSE(broken.IsOpened());
  EXPECT_EQ(broken.GetShape(5), nullptr);
  EXPECT_EQ(broken.FieldCount(), 0);
}

TEST(GisLayerVector, LoopsByExtentScopeAndQuery) {
  TGIS_LayerVector l;
  fill(l);
  l.GetShape(2)->SetHidden(true);
  l.GetShape(3)->Delete();
  using U = std::vector<TGIS_Uid>;
  // Points 2, 3 and 4 lie between 1.5 and 4; 3 is deleted, which leaves 2 and 4.
  EXPECT_EQ(loopUids(l, GisExtent(1.5, 0, 4, 4)), (U{2, 4}));          // hidden in, deleted out
  EXPECT_EQ(loopUids(l, GisExtent(4, 4, 4, 4)), (U{4}));               // a touching extent
  EXPECT_EQ(loopUids(l, GisNoWorld()), U{});
  EXPECT_EQ(loopUids(l, GisWholeWorld(), "Nr > 7"), (U{8, 9, 10}));
  // Nr >= 7 gives 7 and 8 within the extent, and the pattern gives p1. p10 fits both conditions
  // but lies outside 8.5. Field names and the pattern match in any case, and a name may stand in
  // brackets.
  EXPECT_EQ(loopUids(l, GisExtent(0, 0, 8.5, 8.5), "[NR] >= 7 or namn like 'P1%'"), (U{1, 7, 8}));
  l.SetScope("Nr <= 8");
  // Scope and query must both hold: up to 8 and above 7 leaves 8.
  EXPECT_EQ(loopUids(l, GisWholeWorld(), "Nr > 7"), (U{8}));
  // The text is checked before it replaces the old scope, so a mistake leaves the filter in force.
  EXPECT_THROW(l.SetScope("Nr = = 1"), EGIS_FilterException);
  EXPECT_EQ(l.Scope(), "Nr <= 8");                                     // kept
  EXPECT_THROW(l.Loop(GisWholeWorld(), "Nr in (1,"), EGIS_FilterException);
  l.SetScope("");

  // Deleting, adding, reverting and changing fields while looping is safe.
  l.SaveAll();
  // The save above removed the deleted shape 3 for good. p20 comes after it and is therefore
  // unsaved, so the revert below frees it while the enumerator is under way.
  addPoint(l, 20, 20, 20, "p20");
  auto e = l.Loop();
  ASSERT_TRUE(e.MoveNext());
  EXPECT_EQ(e.GetCurrent()->Uid(), 1);
  l.Delete(4);
  l.AddField("Ny", TGIS_FieldType::String, 4);
  addPoint(l, 21, 21, 21, "p21");
  l.RevertShapes();                                                    // frees p20 and p21
  U rest;
  while (e.MoveNext()) rest.push_back(e.GetCurrent()->Uid());
  // 2 is hidden but still looped, 3 left with the save, 4 was deleted and then reverted, and the
  // two new points are gone. The enumerator continues after 1 without skipping or repeating a row.
  EXPECT_EQ(rest, (U{2, 4, 5, 6, 7, 8, 9, 10}));

  double dist = 0;
  // The nearest point is (5, 5), about 0.22 away and so within 0.5. The third argument, true,
  // leaves hidden shapes out.
  EXPECT_EQ(l.LocateEx({5.2, 5.1}, 0.5, true, &dist), l.GetShape(5));
  EXPECT_NEAR(dist, std::hypot(0.2, 0.1), 1e-12);
  EXPECT_EQ(l.LocateEx({2.1, 2}, 0.5, true), nullptr);                 // hidden
  EXPECT_EQ(l.LocateEx({2.1, 2}, 0.5, false), l.GetShape(2));
  EXPECT_EQ(l.LocateEx({50, 50}, 1, false, &dist), nullptr);
  // A miss also writes the distance, so a caller does not go on with the value from an earlier
  // search.
  EXPECT_EQ(dist, GIS_MAX_DOUBLE);

  for (TGIS_Shape *s : l.Loop()) s->SetSelected(true);
  l.DeselectAll();
  for (TGIS_Shape *s : l.Loop()) EXPECT_FALSE(s->IsSelected());
}

TEST(GisLayerVector, ImportCopiesSelectedShapesWithOrigId) {
  TGIS_LayerVector src;
  fill(src);
  // Becomes shape 11 and gets no Nr, which matters for the filters below.
  TGIS_Shape *line = src.CreateShape(TGIS_ShapeType::Arc);
  line->AddPoint(TGIS_Point{1, 1});
  line->AddPoint(TGIS_Point{2, 2});
  src.GetShape(6)->Delete();
  src.SetScope("Nr <> 7");

  TGIS_LayerVector dst;
  dst.Build("", GisNoWorld(), TGIS_ShapeType::Point);
  // Matches the source's Namn regardless of case, so the import fills this field and adds no
  // second one.
  dst.AddField("NAMN", TGIS_FieldType::String, 5);
  dst.AddField("Egen", TGIS_FieldType::String, 5);
  dst.CreateShape()->AddPoint(TGIS_Point{0, 0});
  // Five conditions work together: the source's scope, its deleted marks, the extent, the shape
  // type and the query. The last argument asks for ORIG_ID, which holds the uid each copy had in
  // the source.
  dst.ImportLayer(src, GisExtent(0, 0, 9, 9), TGIS_ShapeType::Point, "Nr >= 5", true);
  ASSERT_NE(dst.GetShape(1), nullptr);
  EXPECT_TRUE(dst.GetShape(1)->IsDeleted());           // the import empties the layer first
  std::vector<qint64> orig;
  for (TGIS_Shape *s : dst.Loop()) {
    orig.push_back(s->GetFieldAsInt64("ORIG_ID"));
    EXPECT_EQ(s->GetFieldAsString("Namn"), QStringLiteral("p%1").arg(s->GetFieldAsInteger("Nr")));
  }
  EXPECT_EQ(orig, (std::vector<qint64>{5, 8, 9}));     // 6 deleted, 7 out of scope, 10 outside
  EXPECT_EQ(dst.FindField("Egen"), 1);
  // The point at (0, 0) is still in the layer but marked deleted, so the extent covers just the
  // three copies.
  EXPECT_EQ(dst.Extent(), GisExtent(5, 5, 9, 9));
  EXPECT_EQ(src.Scope(), "Nr <> 7");

  // The metadata switch decides in the short form; a bad query changes nothing.
  TGIS_LayerVector plain;
  plain.Build("", GisNoWorld(), TGIS_ShapeType::Point);
  plain.ImportLayer(src, GisWholeWorld());
  EXPECT_EQ(plain.FindField("ORIG_ID"), -1);
  // Ten points less the deleted 6 and the out-of-scope 7 make eight, and the line is the ninth:
  // its empty Nr passes Nr <> 7.
  EXPECT_EQ(loopUids(plain).size(), 9u);               // the line too
  EXPECT_EQ(loopUids(plain).front(), 1);
  TGIS_LayerVector marked;
  {
    // Built before the switch is turned to YES, so the value its getter can read here is the one
    // from before this test changed it.
    mirvalo::test::ScopedSetting<QString> keep(
        [] { return GisMetadataValue(GIS_METADATA_WRITE_ORIGINAL_UID); },
        [](const QString &v) { GisSetMetadata(GIS_METADATA_WRITE_ORIGINAL_UID, v); });
    GisSetMetadata(GIS_METADATA_WRITE_ORIGINAL_UID, "YES");
    marked.ImportLayer(src, GisWholeWorld(), TGIS_ShapeType::Arc);
  }
  ASSERT_EQ(loopUids(marked).size(), 1u);
  ASSERT_NE(marked.GetShape(1), nullptr);
  // The line is the single arc in the source. It gets uid 1 in the new layer and keeps its old
  // uid, 11, in ORIG_ID.
  EXPECT_EQ(marked.GetShape(1)->GetFieldAsInt64("ORIG_ID"), 11);
  // The query is parsed before the layer is emptied. In the other order a typing error would cost
  // the nine shapes already there.
  EXPECT_THROW(plain.ImportLayer(src, GisWholeWorld(), TGIS_ShapeType::Unknown, "Nr >"), EGIS_FilterException);
  EXPECT_EQ(loopUids(plain).size(), 9u);
  ASSERT_NE(plain.GetShape(1), nullptr);
  EXPECT_FALSE(plain.GetShape(1)->IsDeleted());

  // Importing a layer into itself packs it; a merge appends with fields by name.
  src.SetScope("");
  // The scope is cleared first, as shape 7 would otherwise be left out of the copy and lost. Of
  // eleven shapes one is deleted, so ten remain, and the save removes the old rows.
  src.ImportLayer(src, GisWholeWorld());
  src.SaveAll();
  EXPECT_EQ(loopUids(src).size(), 10u);
  EXPECT_EQ(src.GetShape(6), nullptr);
  // The three shapes already in dst stay, and p1 and p2 join them. The line from (1, 1) to (2, 2)
  // also lies in the extent but is not a point.
  dst.MergeLayer(plain, GisExtent(0, 0, 2, 2), TGIS_ShapeType::Point);
  EXPECT_EQ(loopUids(dst).size(), 5u);
}

TEST(GisLayerVector, ImportTransformsIntoTheTargetSystem) {
  TGIS_LayerVector src;
  fill(src);
  src.SetCSByEPSG(3006);
  // Swaps the small test coordinate for one that is realistic in the projected system. The query
  // in the import below picks this row alone.
  src.GetShape(1)->Reset();
  src.GetShape(1)->AddPoint(TGIS_Point{650000, 7200000});
  TGIS_LayerVector dst;
  dst.SetCSByEPSG(4326);
  dst.ImportLayer(src, GisWholeWorld(), TGIS_ShapeType::Unknown, "Nr = 1");
  const TGIS_Point expected = src.CS()->ToCS(*dst.CS(), {650000, 7200000});
  ASSERT_NE(dst.GetShape(1), nullptr);
  const TGIS_Point got = dst.GetShape(1)->GetFirstPoint();
  EXPECT_NEAR(got.X, expected.X, 1e-12);
  EXPECT_NEAR(got.Y, expected.Y, 1e-12);
  // An independent check on size and axis order: 650000 is 150 km east of the false easting of
  // 500000, a degree of longitude at 65 N is about 47 km, and 15 + 150 / 47 is about 18.2.
  EXPECT_NEAR(got.X, 18.17, 0.05);   // 150 km east of 15 E at 65 N

  // The way back must land within a millimetre of the start, and the copy keeps the shape's uid.
  const auto back = dst.GetShape(1)->CreateCopyCS(src);
  ASSERT_TRUE(back);
  EXPECT_NEAR(back->GetFirstPoint().X, 650000, 1e-3);
  EXPECT_NEAR(back->GetFirstPoint().Y, 7200000, 1e-3);
  EXPECT_EQ(back->Uid(), 1);

  TGIS_LayerVector noCS;
  noCS.ImportLayer(src, GisWholeWorld());
  EXPECT_EQ(noCS.CS(), src.CS());               // takes the source's system
  ASSERT_NE(noCS.GetShape(1), nullptr);
  // Both layers now share one system, so the coordinates are copied unchanged and can be compared
  // exactly.
  EXPECT_EQ(noCS.GetShape(1)->GetFirstPoint(), (TGIS_Point{650000, 7200000}));
}

// Points on an extent's edges, and ones that round to the same float as an edge but lie just
// off it, are told by their exact coordinates: in layers whose coordinates are floats exactly and
// in layers whose are not.
TEST(GisLayerVector, LoopsOverPointsTellTheEdgesExactly) {
  // Whole numbers of this size fit a float exactly. Near 7000000 floats lie 0.5 apart and near
  // 600000 they lie 0.0625 apart, so a shift of 0.01 vanishes when rounded and only the doubles
  // can tell the points apart.
  for (const double off : {0.0, 0.01}) {
    TGIS_LayerVector l;
    l.Build("", GisNoWorld(), TGIS_ShapeType::Point);
    std::vector<TGIS_Point> points;
    for (int i = 0; i < 80; ++i) {   // enough rows for the layer to fold them into its block
      // Round numbers, and (for off) numbers a hundredth either side of them.
      const double x = 600000 + (i % 5) * 10 + (i % 3 - 1) * off, y = 7000000 + (i / 5) * 10 - (i % 2) * off;
      // For i = 7 and off = 0.01 the point is (600020, 7000009.99): just below an edge at 7000010,
      // yet equal to it as a float.
      points.push_back({x, y});
      l.CreateShape()->AddPoint(points.back());
    }
    l.SaveAll();
    l.SetUseRTree(false);   // the scan of the rows
    // In turn: edges on round numbers, edges a hundredth off them, an extent of zero width, and
    // one that reaches just past the outermost columns.
    for (const TGIS_Extent &e : {GisExtent(600010, 7000010, 600030, 7000050), GisExtent(600010.01, 7000009.99, 600029.99, 7000050.01),
                                 GisExtent(600000, 7000000, 600000, 7000070), GisExtent(599999.99, 6999990, 600040.01, 7000070.01)}) {
      // The expected uids come from testing each point on its own in double precision. The layer
      // was empty, so point i has uid i + 1.
      std::vector<TGIS_Uid> want;
      for (size_t i = 0; i < points.size(); ++i)
        if (GisIsPointInsideExtent(points[i], e)) want.push_back(TGIS_Uid(i + 1));
      EXPECT_EQ(loopUids(l, e), want) << off << " " << e.XMin << " " << e.YMin;
    }
  }
}

TEST(GisLayerVector, LoopsWithARelationGoThroughTheRelateFunction) {
  TGIS_LayerVector l;
  fill(l);
  // A shape that belongs to no layer: a square from 0 to 3.5 that holds points 1, 2 and 3.
  TGIS_Shape area(TGIS_ShapeType::Polygon);
  for (TGIS_Point p : {TGIS_Point{0, 0}, {0, 3.5}, {3.5, 3.5}, {3.5, 0}}) area.AddPoint(p);
  mirvalo::test::ScopedSetting<TGIS_RelateFunction> keep(GisRelateFunction, GisSetRelateFunction);
  GisSetRelateFunction(nullptr);
  // Without a relate function the loop throws; it does not quietly return rows that were never
  // tested against the area.
  EXPECT_THROW(l.Loop(GisWholeWorld(), {}, &area, "T********").MoveNext(), EGIS_Exception);
  // The row's shape comes first and the area second, and the mask arrives as the caller wrote it.
  // Exchanged arguments would test the area's corner against a point.
  GisSetRelateFunction([](const TGIS_Shape &a, const TGIS_Shape &b, const QString &mask) {
    return mask == "T********" && b.IsPointInside(a.GetFirstPoint());
  });
  std::vector<TGIS_Uid> got;
  for (TGIS_Shape *s : l.Loop(GisWholeWorld(), "Nr <> 2", &area, "T********")) got.push_back(s->Uid());
  // Three points lie in the square and the query removes 2, so query and relation apply together.
  EXPECT_EQ(got, (std::vector<TGIS_Uid>{1, 3}));
}

namespace {

// A layer with a field of every kind, the way a batch and CreateShape both fill it.
void buildAllKinds(TGIS_LayerVector &l) {
  l.Build("", GisNoWorld(), TGIS_ShapeType::Point);
  l.SetName("pts");
  // The order here fixes positions 0 to 5, which batchRows refers to by number.
  l.AddField("Text", TGIS_FieldType::String, 20);
  l.AddField("Whole", TGIS_FieldType::Number, 10);
  l.AddField("Dec", TGIS_FieldType::Number, 10, 2);
  l.AddField("Real", TGIS_FieldType::Float, 10, 3);
  l.AddField("Flag", TGIS_FieldType::Boolean, 1);
  l.AddField("Day", TGIS_FieldType::Date, 10);
}

// The values each point gets: through SetText, SetInteger or SetValue, as SetFieldAt takes them.
struct BatchValue {
  // Picks the setter in addByBatch. addByShapes ignores it and passes the value to SetFieldAt, so
  // the conversion of both ways is compared.
  enum How { Text, Integer, Value } how;
  int field;
  QVariant value;
};
const std::vector<std::vector<BatchValue>> &batchRows() {
  // Covers a decimal comma, blanks around a number, null values, a date with a time, and 1 << 40 =
  // 1099511627776, which does not fit 32 bits. Rows leave out fields, which must stay null, and
  // one sets field 4 before field 3.
  static const std::vector<std::vector<BatchValue>> rows{
      {{BatchValue::Text, 0, QStringLiteral("Ren1")}, {BatchValue::Integer, 1, 7}, {BatchValue::Text, 2, QStringLiteral("2,5")},
       {BatchValue::Integer, 3, -4}, {BatchValue::Text, 4, QStringLiteral("ja")}, {BatchValue::Text, 5, QStringLiteral("2021-03-04")}},
      {{BatchValue::Text, 0, QStringLiteral("Ren1")}, {BatchValue::Text, 1, QStringLiteral(" 12 ")}, {BatchValue::Integer, 4, 0},
       {BatchValue::Value, 3, 1.25}},
      {{BatchValue::Integer, 0, 42}, {BatchValue::Value, 1, QVariant()}, {BatchValue::Text, 3, QString()},
       {BatchValue::Value, 5, QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5))}},
      {{BatchValue::Text, 0, QString()}, {BatchValue::Integer, 1, qint64(1) << 40}, {BatchValue::Integer, 5, 44000}},
      {{BatchValue::Text, 0, QStringLiteral("Ren1")}, {BatchValue::Value, 0 + 2, 3}},
  };
  return rows;
}

void expectSameShapes(TGIS_LayerVector &a, TGIS_LayerVector &b) {
  const std::vector<TGIS_Uid> uids = loopUids(a);
  // If the uids differ this function returns at once, since comparing row by row would then say
  // nothing.
  ASSERT_EQ(uids, loopUids(b));
  for (TGIS_Uid uid : uids) {
    SCOPED_TRACE(uid);
    const TGIS_Shape *s = a.GetShape(uid), *t = b.GetShape(uid);
    ASSERT_TRUE(s && t);
    EXPECT_EQ(s->ShapeType(), t->ShapeType());
    EXPECT_EQ(s->GetFirstPoint(), t->GetFirstPoint());
    EXPECT_EQ(s->IsNewShape(), t->IsNewShape());
    for (int i = 0; i < a.FieldCount(); ++i) {
      SCOPED_TRACE(i);
      const QVariant v = s->GetFieldAt(i), w = t->GetFieldAt(i);
      // Types are compared apart from values, because QVariant treats numbers of different types
      // as equal: an integer 3 equals a double 3.0.
      EXPECT_EQ(v.typeId(), w.typeId());
      EXPECT_EQ(v, w);
      TGIS_FilterCell c, d;
      // Filters read values as cells, so the cells must agree too, as must the answer on whether
      // there is one.
      EXPECT_EQ(s->FilterFieldCellAt(i, c), t->FilterFieldCellAt(i, d));
      EXPECT_EQ(c.Kind, d.Kind);
      EXPECT_EQ(c.Text.toString(), d.Text.toString());
      EXPECT_EQ(c.Number, d.Number);
    }
  }
  EXPECT_EQ(a.Extent(), b.Extent());
  EXPECT_EQ(a.GetLastUid(), b.GetLastUid());
  EXPECT_EQ(a.MustSave(), b.MustSave());
}

// The rows of batchRows at (i, 2i) through shapes, after the layer's own points.
void addByShapes(TGIS_LayerVector &l) {
  double x = 0;
  for (const auto &row : batchRows()) {
    TGIS_Shape *s = l.CreateShape(TGIS_ShapeType::Point);
    s->AddPoint(TGIS_Point{x, 2 * x});
    x += 1;
    for (const BatchValue &v : row) s->SetFieldAt(v.field, v.value);
  }
}

void addByBatch(TGIS_LayerVector &l) {
  // The 2 is smaller than the five points that follow, and all five must still get in.
  TGIS_PointBatch batch(l, 2);
  double x = 0;
  for (const auto &row : batchRows()) {
    // Opens a new point. The setters that follow apply to it until the next Add.
    batch.Add(TGIS_Point{x, 2 * x});
    x += 1;
    for (const BatchValue &v : row) {
      switch (v.how) {
      case BatchValue::Text: batch.SetText(v.field, v.value.toString()); break;
      case BatchValue::Integer: batch.SetInteger(v.field, v.value.toLongLong()); break;
      case BatchValue::Value: batch.SetValue(v.field, v.value); break;
      }
    }
  }
  EXPECT_EQ(batch.Count(), batchRows().size());
  batch.Commit();
}

} // namespace

TEST(GisPointBatch, AddsThePointsAndValuesThatShapesWouldAdd) {
  // Into an empty layer (its rows taken whole) and into one that holds rows already.
  for (const bool withRows : {false, true}) {
    SCOPED_TRACE(withRows);
    TGIS_LayerVector byShapes, byBatch;
    for (TGIS_LayerVector *l : {&byShapes, &byBatch}) {
      buildAllKinds(*l);
      if (withRows) {
        addByShapes(*l);
        l->SaveAll();
        // Deleted after the save, so the revert further down has a stored row to bring back in
        // both layers.
        l->Delete(2);
      }
    }
    addByShapes(byShapes);
    addByBatch(byBatch);
    expectSameShapes(byShapes, byBatch);

    // The points are new shapes like any other: edited, saved, reverted alike.
    for (TGIS_LayerVector *l : {&byShapes, &byBatch}) {
      // Uid of the first point just added: 5 - 5 + 1 = 1 in the empty layer and 10 - 5 + 1 = 6 in
      // the one with rows.
      const TGIS_Uid first = l->GetLastUid() - TGIS_Uid(batchRows().size()) + 1;
      l->GetShape(first)->SetFieldAt(1, 5);
      l->GetShape(first + 1)->Delete();
      // A point shape holds a single point, and one from a batch must refuse a second just as a
      // created one does.
      EXPECT_THROW(l->GetShape(first + 2)->AddPoint(TGIS_Point{1, 1}), EGIS_Exception);
    }
    expectSameShapes(byShapes, byBatch);
    for (TGIS_LayerVector *l : {&byShapes, &byBatch}) l->RevertShapes();
    expectSameShapes(byShapes, byBatch);
    // Adding again after the revert checks that the batch finds the layer in the same state as
    // shapes do, with the same next uids.
    addByShapes(byShapes);
    addByBatch(byBatch);
    for (TGIS_LayerVector *l : {&byShapes, &byBatch}) l->SaveAll();
    expectSameShapes(byShapes, byBatch);
  }
}

TEST(GisPointBatch, HandsTheNewPointsToTheStorage) {
  StoredLayer l;
  l.Open();
  l.SetDefaultShapeType(TGIS_ShapeType::Point);
  {
    // A batch keeps its points to itself until Commit, so leaving the block without one does not
    // touch the layer.
    TGIS_PointBatch dropped(l);
    dropped.Add(TGIS_Point{1, 1});   // never committed: nothing added
  }
  EXPECT_FALSE(l.MustSave());
  TGIS_PointBatch batch(l);
  batch.Add(TGIS_Point{1, 1});
  batch.SetText(0, QStringLiteral("tio"));
  batch.Add(TGIS_Point{2, 2});
  batch.Commit();
  // A second Commit adds nothing: the uids below are 10 and 11, with no repeats after them.
  batch.Commit();   // once
  l.SaveAll();
  ASSERT_EQ(l.saved.size(), 1u);
  EXPECT_EQ(l.saved[0].Added, (std::vector<TGIS_Uid>{10, 11}));
  EXPECT_EQ(l.GetShape(10)->GetFieldAsString("Namn"), "tio");
  // Values do not carry over from the point before; a field not set for this point is null.
  EXPECT_TRUE(l.GetShape(11)->GetField("Namn").isNull());
  // After Commit the batch is finished and takes no more points.
  EXPECT_THROW(batch.Add(TGIS_Point{3, 3}), EGIS_Exception);
}

TEST(GisPointBatch, RefusesWhatAShapeRefusesAndKeepsTheRest) {
  TGIS_LayerVector l;
  buildAllKinds(l);
  TGIS_PointBatch batch(l);
  EXPECT_THROW(batch.SetText(0, QStringLiteral("x")), EGIS_Exception);   // no point yet
  // A refused point is not counted, so setters still have no point to apply to.
  EXPECT_THROW(batch.Add(TGIS_Point{std::nan(""), 1}), EGIS_Exception);
  EXPECT_EQ(batch.Count(), 0u);
  batch.Add(TGIS_Point{1, 1});
  EXPECT_THROW(batch.SetText(1, QStringLiteral("abc")), EGIS_Exception);   // no number
  EXPECT_THROW(batch.SetInteger(6, 1), EGIS_Exception);
  EXPECT_THROW(batch.SetInteger(-1, 1), EGIS_Exception);
  // The failed SetText above did not use up the field, so it can still be set. Once a value is in,
  // a second one is refused and the 3 stays.
  batch.SetInteger(1, 3);
  EXPECT_THROW(batch.SetInteger(1, 4), EGIS_Exception);   // once a point
  batch.Commit();
  ASSERT_NE(l.GetShape(1), nullptr);
  EXPECT_EQ(l.GetShape(1)->GetFieldAt(1), QVariant(qlonglong(3)));
  EXPECT_TRUE(l.GetShape(1)->GetFieldAt(0).isNull());

  TGIS_PointBatch changed(l);
  changed.Add(TGIS_Point{2, 2});
  // The batch was built for six fields and the layer now has seven. Commit throws before adding
  // anything, so no shape 2 appears.
  l.AddField("Ny", TGIS_FieldType::String, 5);
  EXPECT_THROW(changed.Commit(), EGIS_Exception);
  EXPECT_EQ(l.GetShape(2), nullptr);

  TGIS_LayerVector lines;
  lines.Build("", GisNoWorld(), TGIS_ShapeType::Arc);
  lines.SetSupportedShapes({TGIS_ShapeType::Arc});
  // A layer that takes no points is refused when the batch is made, before any values are
  // gathered.
  EXPECT_THROW(TGIS_PointBatch{lines}, EGIS_Exception);
}
