// The editable-layer set: saving all layers with their backups, a save that fails part way, the
// current layer's label and the snap combo.
#include "editing/widgets/zkEditLayers.h"
#include "editing/widgets/zkEditSketch.h"
#include "kit/GisException.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisShape.h"
#include "MapFixture.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>

namespace {

// A deletion log that only holds its points in memory.
class MemoryReplica : public TzkRBPReplicaShpBase {
public:
  // The empty path and the point type make it a layer of points without a file. The counterpart of
  // a deleted shape is therefore one point here, whatever type the shape had.
  MemoryReplica() { Build({}, GisNoWorld(), TGIS_ShapeType::Point); }
  // Each logged shape becomes a new point shape at the first point of the deleted one. That leaves
  // the log with something unsaved, which the tests read through MustSave().
  void DoDelete(const TGIS_Shape *Shp) override { CreateShape()->AddPoint(Shp->GetFirstPoint()); }
};

// A shapefile whose storage refuses to replace its files once the disc is full.
class FullDisc : public TGIS_LayerSHP {
public:
  // Off at first, so that the first save in edited() gets through and leaves files on disc. A test
  // sets it afterwards to make the next save fail.
  bool Full = false;

protected:
  void saveStage(const QString &) override {
    if (Full) throw EGIS_Exception("Disken är full");
  }
};

// The hooks are global, so keep holds their old state and puts it back when the fixture goes. The
// replica pointer is a plain view into a layer owned by whoever called the hook, and may be read
// only while that owner lives.
struct EditLayers : MainMap {
  mirvalo::test::ScopedRestore<TzkEditLayersHooks> keep{zkEditLayersHooks()};
  mirvalo::test::TempDir dir;
  mirvalo::test::ScopedScriptedQuestions questions;
  MemoryReplica *replica = nullptr;

  void SetUp() override {
    MainMap::SetUp();
    zkEditLayersHooks().LayerIsBetesland = [](const TGIS_Layer *) { return false; };
    zkEditLayersHooks().LayerSeason = [](const TGIS_Layer *) { return -1; };
    // The raw pointer is taken before the layer is handed over, since the caller owns it from then
    // on.
    zkEditLayersHooks().ReplicaCreate = [this](const QString &) {
      auto made = std::make_unique<MemoryReplica>();
      replica = made.get();
      return made;
    };
  }

  // A saved, empty shapefile of areas, then one new unsaved area in it.
  template <class Layer = TGIS_LayerSHP>
  std::unique_ptr<TGIS_LayerVector> edited(const QString &name) {
    auto lay = std::make_unique<Layer>();
    lay->SetUseConfig(false);
    lay->Build(dir.file(name + ".shp"), GisNoWorld(), TGIS_ShapeType::Polygon);
    lay->AddField("ID", TGIS_FieldType::Number, 10);
    // Saving between AddField and CreateShape puts an empty shapefile on disc. A count of 0 from
    // shapesOnDisc() then means that the later save did not get through, and 1 that it did.
    lay->SaveAll();
    TGIS_Shape *shp = lay->CreateShape();
    for (const TGIS_Point &p : std::initializer_list<TGIS_Point>{{0, 0}, {0, 10}, {10, 10}, {0, 0}}) shp->AddPoint(p);
    shp->SetField("ID", 1);
    return lay;
  }

  // Opens the file in a layer of its own, so the count comes from the disc and not from the edited
  // layer's memory. Null entries of the loop are not counted.
  int shapesOnDisc(const QString &name) {
    TGIS_LayerSHP lay;
    lay.SetPath(dir.file(name + ".shp"));
    lay.Open();
    int n = 0;
    for (TGIS_Shape *shp : lay.Loop()) n += shp ? 1 : 0;
    return n;
  }

  QStringList backups(const QString &name) {
    // The pattern catches each file of a backup that begins with the name and an underscore, not
    // just the .shp, so callers filter by extension before they count copies.
    return QDir(dir.file("RBPBck")).entryList({name + "_*"}, QDir::Files, QDir::Name);
  }
};

} // namespace

TEST_F(EditLayers, ASaveThatFailsOnTheSecondLayerLeavesTheFirstSavedAndTheRestUnsaved) {
  auto first = edited("forsta"), second = edited<FullDisc>("andra"), third = edited("tredje");
  // Set after edited() has made its first save; set earlier, the exception would come while the
  // test was still preparing its files.
  static_cast<FullDisc *>(second.get())->Full = true;
  TzkEditLayers set;
  for (TGIS_LayerVector *lay : {first.get(), second.get(), third.get()}) set.Add(lay);
  // Gives the log a point of its own to save. Without it the later check that the log is still
  // unsaved would prove nothing about the order of saving.
  set.Replica()->DoDelete(first->GetShape(1));
  EXPECT_TRUE(set.HasEdits());

  questions->ExpectMessage(mrOk, "Kunde sj spara redigeringar:");
  EXPECT_FALSE(set.SaveAll());
  ASSERT_EQ(questions->Asked().size(), 1u) << "one error box";
  EXPECT_EQ(questions->Asked()[0].Message.DlgType, mtError);
  EXPECT_TRUE(questions->Asked()[0].Text.endsWith("Disken är full")) << questions->Asked()[0].Text.toStdString();

  EXPECT_FALSE(first->MustSave());
  EXPECT_EQ(shapesOnDisc("forsta"), 1);
  EXPECT_TRUE(second->MustSave());
  EXPECT_EQ(shapesOnDisc("andra"), 0) << "the old files stay as they were";
  EXPECT_TRUE(third->MustSave());
  EXPECT_EQ(shapesOnDisc("tredje"), 0);
  EXPECT_TRUE(replica->MustSave()) << "the log is saved only after every layer";

  // The copies made before saving stay, also that of the failed layer.
  ASSERT_EQ(backups("forsta").filter(".shp").size(), 1);
  EXPECT_EQ(backups("andra").filter(".shp").size(), 1);
  // The third layer has no copy because a layer is backed up just before its own save, and the run
  // stopped at the second.
  EXPECT_TRUE(backups("tredje").isEmpty());
  // The copy's name is the layer's name, eight digits, six digits and the extension, joined by
  // underscores.
  EXPECT_TRUE(QRegularExpression("^forsta_\\d{8}_\\d{6}\\.shp$").match(backups("forsta").filter(".shp")[0]).hasMatch())
      << backups("forsta").join(" ").toStdString();
  // An outside reader opens the backup folder too. Where the tool could not be run, this check is
  // passed over.
  const auto info = mirvalo::test::ogrinfoSummary(dir.file("RBPBck"));
  if (info.Ran) {
    EXPECT_EQ(info.ExitCode, 0) << info.Err.toStdString();
  }

  // Reverting drops what was not saved, the log's points too.
  set.RevertAll();
  EXPECT_FALSE(set.HasEdits());
  EXPECT_FALSE(replica->MustSave());
  // The second layer's one shape had not reached the disc, so after the revert no uid is in use.
  EXPECT_EQ(second->GetLastUid(), 0);
}

TEST_F(EditLayers, ALayerThatNeverHeldAShapeIsSavedWithTheEmptyExtent) {
  auto lay = std::make_unique<TGIS_LayerSHP>();
  lay->SetUseConfig(false);
  lay->Build(dir.file("tom.shp"), GisNoWorld(), TGIS_ShapeType::Polygon);
  lay->SaveAll();
  // Made after the first save, so the layer has a change that the set must write although it holds
  // no shape.
  lay->AddField("Namn", TGIS_FieldType::String, 10);
  // An extent that no shape accounts for. The save has to replace it with GisNoWorld().
  lay->SetExtent(GisExtent(0, 0, 5, 5));
  TzkEditLayers set;
  set.Add(lay.get());
  EXPECT_TRUE(set.SaveAll());
  EXPECT_EQ(lay->Extent(), GisNoWorld());
  EXPECT_FALSE(lay->MustSave());
}

TEST_F(EditLayers, AddsEachLayerOnceWithItsLabelAndSnapLayers) {
  auto own = std::make_unique<TGIS_LayerVector>();
  own->SetName("punkter");
  own->Build({}, GisNoWorld(), TGIS_ShapeType::Point);
  own->SetPath(dir.file("Punkter.shp"));
  TGIS_LayerVector *shown = viewer.Add(std::move(own));
  auto other = std::make_unique<TGIS_LayerVector>();
  other->Build({}, GisNoWorld(), TGIS_ShapeType::Arc);
  other->SetCaption("Vägar");
  viewer.Add(std::move(other));

  QLabel label;
  QComboBox combo;
  TzkEditLayers set;
  set.SetLabelEditLayer(&label);
  set.SetComboSnapLayer(&combo);

  // Clicking the label without a current layer shows nothing.
  QMouseEvent press(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&label, &press);
  EXPECT_TRUE(questions->Asked().empty());

  // Switched off first, to show that Add() turns the layer on.
  shown->SetActive(false);
  TzkEditLayer *e = set.Add(shown);
  EXPECT_EQ(set.Add(shown), e);
  EXPECT_EQ(set.Count(), 1);
  EXPECT_EQ(set.Find(shown), e);
  EXPECT_EQ(e->Sketch()->ShapeType(), TGIS_ShapeType::Point);
  EXPECT_TRUE(shown->Active());
  EXPECT_EQ(label.text(), "punkter");
  // The viewer's vector layers once each, in its order; the sketches' hidden layers are none of them.
  ASSERT_EQ(combo.count(), 2);
  EXPECT_EQ(combo.itemText(0), "punkter");
  EXPECT_EQ(combo.itemText(1), "Vägar");
  // The item carries a handle to the layer in its data, so the choice does not depend on the text
  // shown.
  EXPECT_EQ(TGIS_LayerHandle::FromVariant(combo.itemData(0)).Layer(), shown);

  questions->ExpectMessage(mrOk, "Sökväg: " + dir.file("Punkter.shp"));
  QApplication::sendEvent(&label, &press);
  ASSERT_FALSE(questions->Asked().empty());
  EXPECT_EQ(questions->Asked().back().Message.DlgType, mtInformation);

  set.SetLayCurrent(nullptr);
  EXPECT_EQ(label.text(), "<>");
}
