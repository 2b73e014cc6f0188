// The plan modules' own layer classes are found again by the class names a project file stores.
#include "core/zkProjectMyClasses.h"
#include "core/zkSplash.h"
#include "modules/mof/zkMOFLayer.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Plays a plan module that owns a few layers: their class names go into FlstClassNames and
// GetLayers lends out raw pointers, so a class name can be matched to one of the layers. The test
// registers one module with two layers and another with one, then asks for each layer by name.
class ModuleOfLayers : public TzkProjectMyClass {
public:
  explicit ModuleOfLayers(std::vector<std::unique_ptr<TGIS_Layer>> layers) : layers_(std::move(layers)) {
    // The cast to a reference throws std::bad_cast for a layer that is no TzkLayer.
    for (auto &l : layers_) FlstClassNames << dynamic_cast<TzkLayer &>(*l).ClassName();
  }
  const std::vector<TGIS_Layer *> *GetLayers(TzkSplash &) override {
    // Each call replaces the list, so a pointer returned by an earlier call dangles; the layers
    // themselves stay owned by layers_.
    FlstLayers = std::make_unique<std::vector<TGIS_Layer *>>();
    for (auto &l : layers_) FlstLayers->push_back(l.get());
    return FlstLayers.get();
  }
  std::vector<std::unique_ptr<TGIS_Layer>> layers_;
};

}  // namespace

TEST(ModuleLayers, TheRegistryFindsEachModuleLayerByItsClassName) {
  std::vector<std::unique_ptr<TGIS_Layer>> tkp;
  tkp.push_back(std::make_unique<TzkTKPLayer>());
  tkp.push_back(std::make_unique<TzkRBPISLayer>());
  std::vector<std::unique_ptr<TGIS_Layer>> mof;
  mof.push_back(std::make_unique<TzkMOFLayer>(nullptr));
  TzkProjectMyClasses reg;
  auto *tkpModule = new ModuleOfLayers(std::move(tkp));
  auto *mofModule = new ModuleOfLayers(std::move(mof));
  reg.SetTKPDefsObject(tkpModule);
  reg.SetMOFDefsObject(mofModule);
  // The second name is all lower case on purpose: letter case must not matter.
  for (const auto &[name, layer] : {std::pair{"TzkTKPLayer", tkpModule->layers_[0].get()},
                                    std::pair{"tzkrbpislayer", tkpModule->layers_[1].get()},
                                    std::pair{"TzkMOFLayer", mofModule->layers_[0].get()}})
    EXPECT_EQ(reg.FindLayer(QString::fromLatin1(name), QString(), nullptr, zkSplashNone()).Layer, layer) << name;
}
