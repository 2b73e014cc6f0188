#pragma once
// The background maps the user switches between with the main window's radio buttons. Background
// layers go straight into the map viewer, not into the tree; the viewer owns them, the entries
// here only point at them.
#include "core/zkDefs.h"
#include "kit/GisLayerHandle.h"
#include "platform/Property.h"

#include <QRadioButton>

#include <array>

#include <memory>
#include <vector>

class TGIS_Layer;
class TzkLegend;

using TzkLayerBackgroundRadioButtons = std::array<QRadioButton *, lbtLMHistOrto60 + 1>;

// The automatic login to the plan's ArcGIS server that the authority's backgrounds and the
// property-map overlay need. When it fails, the user is told that sWhat is not shown and why.
bool zkBackgroundLoginAuto(const QString &sWhat);

// One shown background.
class TzkLayerBackground {
public:
  TzkLayerBackground(TzkLegend *Owner, TzkLayerBackgroundType lt) : FLegend(Owner), FLayerType(lt) {}

  TzkLegend *Legend() const { return FLegend; }
  TzkLayerBackgroundType LayerType() const { return FLayerType; }
  // Null until made; owned by the viewer once added.
  TGIS_Layer *Layer() const { return FLayer.Layer(); }
  void SetLayer(TGIS_Layer *Value) { FLayer = TGIS_LayerHandle(Value); }

private:
  TzkLegend *FLegend;
  TzkLayerBackgroundType FLayerType;
  TGIS_LayerHandle FLayer;
};

class TzkLayerBackgrounds {
public:
  explicit TzkLayerBackgrounds(TzkLegend *l = nullptr) : FLegend(l) {}
  TzkLegend *Legend() const { return FLegend; }

  int Count() const { return int(FItems.size()); }
  TzkLayerBackground *Items(int Index) const { return FItems.at(size_t(Index)).get(); }
  // Takes an entry over; it becomes the one last shown.
  void Add(std::unique_ptr<TzkLayerBackground> Entry);
  // The entry whose layer was visible before the last hide, or the one last shown.
  TzkLayerBackground *LayerLastVisible() const { return FlayLastVisible; }
  // Whether an entry holds the layer.
  bool AmIBackgroundLayer(const TGIS_Layer *lay) const;
  // Forgets every entry (their layers go with the viewer's closing) and checks "none".
  void Clear();
  // Replaces the background by one of the type (never lbtVidezizozaFastighet): the viewer takes
  // the background's system, or the user's again with none. A switch asked for while one runs
  // (from a login window's event loop) is ignored. A background that cannot be made is told and
  // leaves "none".
  void AddTheme(TzkLayerBackgroundType lt);
  bool Busy() const { return FbBusy; }
  // Switches the background off, remembering the one that was shown; Show makes it anew.
  void Hide();
  void Show();
  // Shows the radio buttons the settings of md allow, then lays them out.

  // Binds the radio button of a background type.
  void RadioButtonSet(TzkLayerBackgroundType Typ, QRadioButton *rb) { FRadioButtons[size_t(Typ)] = rb; }
  QRadioButton *RadioButton(TzkLayerBackgroundType Typ) const { return FRadioButtons[size_t(Typ)]; }
  bool PrepareView(const TzkDefs &md);
  // Lays the shown radio buttons out one under the other; whether any but "none" is shown.
  bool PrepareView();

private:
  TzkLegend *FLegend;
  std::vector<std::unique_ptr<TzkLayerBackground>> FItems;
  TzkLayerBackground *FlayLastVisible = nullptr;
  TzkLayerBackgroundRadioButtons FRadioButtons{};
  bool FbBusy = false;
};
