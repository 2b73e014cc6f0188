// A saved project's module layers found again by class name and, for the modules that keep one
// layer per sameby, by the sameby.
#include "core/zkDefs.h"
#include "core/zkProjectMyClasses.h"
#include "core/zkSplash.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// ClassName gives back whatever name the layer was made with, so this one class can stand for the
// layers of several modules.
class NamedLayer : public TzkLayer {
public:
  NamedLayer(QString cls, QString sameBy) : cls_(std::move(cls)), sameBy_(std::move(sameBy)) {}
  QString ClassName() const override { return cls_; }
  const QString &SameBy() const { return sameBy_; }

private:
  QString cls_, sameBy_;
};

// A module whose live layers are the ones it holds.
class HoldingModule : public TzkProjectMyClass {
public:
  // Each call makes a new list and frees the one before, so a pointer from an earlier call is dead
  // after the next. The layers themselves stay in layers_. FlstLayers is null until a first call,
  // which shows whether a list was made.
  const std::vector<TGIS_Layer *> *GetLayers(TzkSplash &) override {
    FlstLayers = std::make_unique<std::vector<TGIS_Layer *>>();
    for (auto &l : layers_) FlstLayers->push_back(l.get());
    return FlstLayers.get();
  }
  std::vector<std::unique_ptr<NamedLayer>> layers_;
};

// Off-road driving plan style: one layer per class, found by the base.
class PlainModule : public HoldingModule {
public:
  PlainModule() {
    FlstClassNames = {"TzkTKPLayer", "TzkTKPLineLayer"};
    layers_.push_back(std::make_unique<NamedLayer>("TzkTKPLayer", ""));
    layers_.push_back(std::make_unique<NamedLayer>("TzkTKPLineLayer", ""));
  }
};

// Surrounding-factor style: one layer per sameby and class.
class PerSameByModule : public HoldingModule {
public:
  PerSameByModule() {
    FlstClassNames = {"TzkMOFLayer"};
    layers_.push_back(std::make_unique<NamedLayer>("TzkMOFLayer", "2401"));
    layers_.push_back(std::make_unique<NamedLayer>("TzkMOFLayer", "2402"));
  }
  // Replaces the base's search, which looks at the class alone. The module has just one class
  // name, so it is checked once and the sameby then picks the layer: "2402" gives the second,
  // "9999" an empty result with a null Layer.
  TzkProjectLayer FindLayer(const QString &sClassName, const QString &sSameBy, QTreeWidgetItem *, TzkSplash &) override {
    if (!ClassNameExists(sClassName)) return {};
    for (auto &l : layers_)
      if (l->SameBy() == sSameBy) return {l.get(), nullptr};
    return {};
  }
};

} // namespace

TEST(ProjectMyClasses, FindsModuleLayersByClassNameAndSameBy) {
  TzkProjectMyClasses reg;
  // The registry takes over the modules and frees them, so they are made with new, and these plain
  // pointers are good only while the registry holds the module.
  auto *tkp = new PlainModule;
  auto *mof = new PerSameByModule;
  reg.SetTKPDefsObject(tkp);
  reg.SetMOFDefsObject(mof);

  // Class names are matched without regard to case.
  EXPECT_EQ(reg.FindClassName("tzkmoflayer"), mof);
  EXPECT_EQ(reg.FindClassName("TzkTKPLineLayer"), tkp);
  EXPECT_EQ(reg.FindClassName("TzkRBPISLayer"), nullptr);

  EXPECT_EQ(reg.FindLayer("TZKTKPLINELAYER", "", nullptr, zkSplashNone()).Layer, tkp->layers_[1].get());
  EXPECT_EQ(reg.FindLayer("TzkTKPLayer", "2401", nullptr, zkSplashNone()).Layer, tkp->layers_[0].get()) << "the base ignores the sameby";
  EXPECT_EQ(reg.FindLayer("TzkMOFLayer", "2402", nullptr, zkSplashNone()).Layer, mof->layers_[1].get());
  EXPECT_EQ(reg.FindLayer("TzkMOFLayer", "9999", nullptr, zkSplashNone()).Layer, nullptr);
  EXPECT_EQ(reg.FindLayer("TzkUnknown", "2401", nullptr, zkSplashNone()).Layer, nullptr);
  EXPECT_EQ(tkp->FindSameBy(tkp->layers_[0].get()), QString());
}

TEST(ProjectMyClasses, TheFirstRegisteredModuleWinsAClassName) {
  TzkProjectMyClasses reg;
  auto *first = new PlainModule;
  auto *second = new PlainModule;
  reg.SetRBPISDefsObject(first);
  reg.SetTKPDefsObject(second);
  EXPECT_EQ(reg.FindClassName("TzkTKPLayer"), first);
  EXPECT_EQ(reg.FindLayer("TzkTKPLayer", "", nullptr, zkSplashNone()).Layer, first->layers_[0].get());
  // Writing null frees this module, so first must not be used from here on; its class names then
  // lead to second.
  reg.SetRBPISDefsObject(nullptr);
  EXPECT_EQ(reg.Count(), 1);
  EXPECT_EQ(reg.FindClassName("TzkTKPLayer"), second);
}

namespace {

// Counts its own ends, so that the registry's freeing shows.
class CountedModule : public PlainModule {
public:
  // Holds a reference, so the counter must outlive the module: the test declares it outside the
  // registry's block.
  explicit CountedModule(int &ends) : ends_(ends) {}
  ~CountedModule() override { ++ends_; }
  int &ends_;
};

} // namespace

TEST(ProjectMyClasses, TheRegistryFreesWhatItReplacesAndMakesLayerListsOnlyWhenAsked) {
  int ends = 0;
  auto *tkp = new CountedModule(ends);
  {
    TzkProjectMyClasses reg;
    reg.SetTKPDefsObject(tkp);
    // Freeing the old object without comparing it first would leave the registry with a dead
    // pointer here.
    reg.SetTKPDefsObject(tkp);
    EXPECT_EQ(reg.Count(), 1);
    EXPECT_EQ(ends, 0) << "writing the same object again keeps it";

    auto *mof = new CountedModule(ends);
    reg.SetMOFDefsObject(mof);
    reg.SetMOFDefsObject(new CountedModule(ends));
    EXPECT_EQ(ends, 1) << "the replaced object is freed";
    EXPECT_EQ(reg.Count(), 2);
    reg.SetMOFDefsObject(nullptr);
    EXPECT_EQ(ends, 2) << "writing null frees";
    EXPECT_EQ(reg.Count(), 1);

    // This must come before the search that succeeds: once a list is made, Layers() is no longer
    // null and could not show that the unknown class made none.
    EXPECT_EQ(reg.FindLayer("TzkUnknown", "", nullptr, zkSplashNone()).Layer, nullptr);
    EXPECT_EQ(tkp->Layers(), nullptr) << "an unknown class makes no layer list";
    EXPECT_NE(reg.FindLayer("tzktkplayer", "", nullptr, zkSplashNone()).Layer, nullptr);
    EXPECT_NE(tkp->Layers(), nullptr);

    reg.SetMIRDefsObject(new CountedModule(ends));
  }
  // Two were freed by the writes above; tkp and the module set last are still held when the block
  // ends, which makes four.
  EXPECT_EQ(ends, 4) << "the registry frees its modules when it goes";
}
