#pragma once
// A window header for the layer-pointer check to read: the members marked "held" must be reported,
// the rest (parameters, return types, handles, owned layers) must not.
class TGIS_LayerVector : public TGIS_Layer {};
class TzkPlantedLayer : public TGIS_LayerVector {};
class TzkPlantedHelper {};

class TfrmPlanted {
public:
  TGIS_Layer *returnedLayer() const;
  void takesLayer(TGIS_Layer *Layer,
                  const std::vector<TGIS_Layer *> &Layers);
  static std::vector<TGIS_LayerVector *> returnedLayers(const TGIS_Layer *L);
  TzkPlantedLayer *inlineBody() const {
    TzkPlantedLayer *local = FOwned.get();
    return local;
  }

private:
  TGIS_LayerVector *FHeldRaw = nullptr;
  const TzkPlantedLayer *FHeldDerived;
  std::vector<TGIS_Layer *> FHeldList;
  std::map<const TzkPlantedLayer *, int> FHeldMap{};
  using HeldAlias = std::set<TGIS_LayerVector *>;
  TGIS_LayerHandle FHandle;
  std::unique_ptr<TzkPlantedLayer> FOwned;
  TzkPlantedHelper *FNoLayer = nullptr;
  std::function<void(TGIS_Layer *)> FOnLayer;
};
