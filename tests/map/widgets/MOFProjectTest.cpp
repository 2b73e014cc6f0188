// The own themes in a saved project: the layers of both modules come back after a new map, and a
// layer whose category is gone is named to the user.
#include "editing/zkLayerSQLite.h"
#include "core/zkSplash.h"
#include "map/widgets/zkProject.h"
#include "modules/mof/zkMOFDB.h"
#include "modules/mof/zkMOFDefs.h"
#include "modules/mof/zkMOFLayer.h"
#include "RbpLegendFixture.h"
#include "tools/demodata/zkDemoData.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

// Saves own-theme layers to a project file, empties the map, opens the file again and compares
// what the map held before and after. inMap takes the snapshot from the viewer and the legend tree
// together, and reopen is the step between two snapshots. SetUp writes the demo data and registers
// both modules' objects first, because the tests add their layers through those objects.
class MOFProjectTest : public RbpLegendFixture {
protected:
  void SetUp() override {
    start(3006, TzkDemoData::ExtId());
    TzkDemoData demo;
    ASSERT_TRUE(demo.Write(data_.path(), true)) << demo.ErrorText().toStdString();
    // As the main window registers the modules.
    TzkProjectMyClasses *classes = defs_->MyClasses();
    classes->SetMIRDefsObject(GetMIRDefs());
    classes->SetMOFDefsObject(GetMOFDefs());
  }
  void TearDown() override {
    // The check's version is an application setting, so it is blanked here to keep it from
    // carrying over into a later test.
    defs_->ValueSet(defs_->KeyAppSettings(), TzkMOFLayersCheck::VersionValue(), QString());
    stop();
  }
  // The captions of the own-theme layers in the map, each with whether its node holds it.
  std::map<std::string, bool> inMap() const {
    std::map<std::string, bool> out;
    // A viewer layer starts as false and turns true only when a tree node holds it, so a layer
    // lost from the tree alters the value, not the key.
    for (int i = 0; i < viewer_->Count(); ++i)
      if (auto *lay = dynamic_cast<TzkMOFLayer *>(viewer_->Items(i))) out[lay->Caption().toStdString()] = false;
    for (QTreeWidgetItemIterator it(legend_->Tree()); *it; ++it)
      if (auto *lay = dynamic_cast<TzkMOFLayer *>(TzkLegend::NodeLayer(*it)); lay && out.count(lay->Caption().toStdString()))
        out[lay->Caption().toStdString()] = viewer_->IndexOf(lay) >= 0;
    return out;
  }
  void reopen(const QString &file) {
    legend_->Close();
    // Layers left over here would pass for restored ones.
    ASSERT_EQ(viewer_->Count(), 0);
    legend_->Project()->Open(legend_->Tree(), viewer_, file);
    legend_->Refresh();
  }
};

}  // namespace

TEST_F(MOFProjectTest, BothModulesLayersComeBackAfterANewMap) {
  GetMOFDefs()->Add2Viewer(nullptr, zkSplashNone());
  GetMIRDefs()->Add2Viewer(nullptr, zkSplashNone());
  legend_->Refresh();
  const std::map<std::string, bool> saved = inMap();
  // The next test gets three captions from the MOF object alone; the other three come from the MIR
  // object.
  ASSERT_EQ(saved.size(), 6u);
  const QString file = data_.file(QStringLiteral("teman.mvp"));
  legend_->Project()->SaveAs(legend_->Tree(), file);
  // The second round opens the file that the first one saved from restored layers.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ScopedScriptedQuestions questions;
    reopen(file);
    EXPECT_EQ(inMap(), saved);
    EXPECT_TRUE(questions->Asked().empty());
    // Ticking a restored node shows its layer.
    for (QTreeWidgetItemIterator it(legend_->Tree()); *it; ++it)
      if (auto *lay = dynamic_cast<TzkMOFLayer *>(TzkLegend::NodeLayer(*it))) {
        lay->SetActive(true);
        EXPECT_TRUE(lay->Active()) << lay->Caption().toStdString();
      }
    legend_->Project()->SaveAs(legend_->Tree(), file);
  }
}

TEST_F(MOFProjectTest, LayersThatCannotComeBackAreNamedInOneMessage) {
  GetMOFDefs()->Add2Viewer(nullptr, zkSplashNone());
  legend_->Refresh();
  ASSERT_EQ(inMap().size(), 3u);
  const QString file = data_.file(QStringLiteral("teman.mvp"));
  legend_->Project()->SaveAs(legend_->Tree(), file);
  legend_->Close();
  // With the database gone after saving, the project still lists three layers that nothing can
  // fill.
  ASSERT_TRUE(QFile::remove(GetMOFDefs()->DBPath()));
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, QStringLiteral("Projektet öppnades"));
  reopen(file);
  // Three lost layers must share one message, so its text is searched for each caption.
  ASSERT_EQ(questions->Asked().size(), 1u);
  const QString told = questions->Asked().front().Text;
  for (const char *name : {"Rovdjur (P)", "Skoterled (L)", "Vindkraft (Y)"})
    EXPECT_TRUE(told.contains(QString::fromUtf8(name))) << name << "\n" << told.toStdString();
  EXPECT_TRUE(inMap().empty());
}
