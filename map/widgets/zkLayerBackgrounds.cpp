/*
 * Keeps one background map at a time in the viewer and the radio buttons in step with it. AddTheme
 * does the switching: it removes the old layers, logs in where the type needs it, makes the new
 * layer, hands it to the viewer, sets the map's coordinate system, and checks the button of what
 * was really shown. Hide only deactivates layers, while Show goes back through AddTheme with the
 * remembered type. FlayLastVisible points into FItems, so the two must be reset together.
 */
#include "map/widgets/zkLayerBackgrounds.h"

#include "arcgis/zkArcGISDefs.h"
#include "core/zkMessages.h"
#include "kit/GisCS.h"
#include "kit/GisLayer.h"
#include "kit/GisViewerBase.h"
#include "map/widgets/zkLegend.h"
#include "map/zkWMSServices.h"
#include "platform/Exception.h"

#include <algorithm>

void TzkLayerBackgrounds::Add(std::unique_ptr<TzkLayerBackground> Entry) {
  if (!Entry) return;
  // Read before the move on the next line, which leaves Entry empty.
  FlayLastVisible = Entry.get();
  FItems.push_back(std::move(Entry));
}

bool TzkLayerBackgrounds::AmIBackgroundLayer(const TGIS_Layer *lay) const {
  // The null test matters because an entry has a null layer until SetLayer is called, and would
  // otherwise match a null lay.
  return lay && std::any_of(FItems.begin(), FItems.end(), [lay](const auto &e) { return e->Layer() == lay; });
}

void TzkLayerBackgrounds::Clear() {
  FlayLastVisible = nullptr;
  FItems.clear();
  // No background is checked any more; "none" is, when the main window registered it.
  for (QRadioButton *rb : FRadioButtons) {
    if (!rb) continue;
    const bool exclusive = rb->autoExclusive();
    // Qt does not let the checked button of an exclusive group be unchecked, so exclusivity is
    // lifted for the moment and then put back.
    rb->setAutoExclusive(false);
    rb->setChecked(false);
    rb->setAutoExclusive(exclusive);
  }
  if (QRadioButton *rb = RadioButton(lbtNone)) rb->setChecked(true);
}

bool zkBackgroundLoginAuto(const QString &sWhat) {
  TzkArcGISDefs *arcgis = GetArcGISDefs();
  if (arcgis->LoginAuto()) return true;
  // Without a word the switch would only jump back to "Ingen".
  const bool noLogin = !arcgis->OnLoginSaved && !arcgis->OnLoginShow;
  // With neither login handler set there is no way to log in at all; with either one set, the
  // login was possible but did not succeed.
  const QString why = noLogin ? QStringLiteral("inloggningen till planens ArcGIS-server finns inte i den här versionen")
                              : QStringLiteral("det krävs inloggning till planens ArcGIS-server och inloggningen gjordes inte");
  MessageDlgLocalized(QStringLiteral("%1 kan inte visas: %2.").arg(sWhat, why), mtInformation, {mbOK});
  return false;
}

namespace {

TGIS_ViewerBase *viewerOf(TzkLegend *legend) { return legend && legend->Defs() ? legend->Defs()->Viewer() : nullptr; }

// Needs a legend with Defs; AddTheme ensures this by calling it only when viewerOf found a viewer.
// A null result means there is nothing to show.
std::unique_ptr<TGIS_Layer> makeLayer(TzkLegend *legend, TzkLayerBackgroundType lt) {
  std::unique_ptr<TGIS_Layer> layer;
  switch (lt) {
    case lbtVidezizozaTopoWeb: layer = std::make_unique<TzkWMSVidezizozaTopoLM>(); break;
    case lbtVidezizozaOrtoFarg: layer = std::make_unique<TzkWMSVidezizozaOrtoLM>(); break;
    // Returned directly, so this layer does not pass the Open step below.
    case lbtLMTopoWeb: return legend->Defs()->LMTopoWebLayer();
    case lbtGoogleMap: layer = std::make_unique<TzkLayerGoogleMaps>(gmltMap); break;
    case lbtGoogleSatellite: layer = std::make_unique<TzkLayerGoogleMaps>(gmltSatellite); break;
    case lbtOpenStreetMap: layer = legend->AddThemeWebTilesOpenStreetMap(); break;
    case lbtLMHistOrto60: layer = std::make_unique<TzkWMSLMHistOrto60>(); break;
    case lbtNone:
    case lbtVidezizozaFastighet: return nullptr;
  }
  // A service's first open outside the viewer sets its address; the viewer's open fetches.
  if (auto *service = dynamic_cast<TzkWMSService *>(layer.get())) service->Open();
  return layer;
}

}  // namespace

void TzkLayerBackgrounds::AddTheme(TzkLayerBackgroundType lt) {
  if (FbBusy) return;
  // Reset by the destructor of Done, so the flag is also cleared when something throws.
  FbBusy = true;
  struct Done {
    bool &busy;
    ~Done() { busy = false; }
  } done{FbBusy};
  if (lt == lbtVidezizozaFastighet) lt = lbtNone;
  TGIS_ViewerBase *viewer = viewerOf(FLegend);

  FlayLastVisible = nullptr;
  // Remove hands ownership back, and the layer is freed as gone goes out of scope. This happens
  // before the login, so a refused login leaves the map without a background.
  for (const auto &e : FItems) {
    // By the layer itself, not its name: a theme of the same name must stay.
    if (viewer && e->Layer() && viewer->IndexOf(e->Layer()) >= 0) std::unique_ptr<TGIS_Layer> gone = viewer->Remove(e->Layer());
  }
  FItems.clear();

  if (lt == lbtVidezizozaTopoWeb || lt == lbtVidezizozaOrtoFarg) {
    // Named as the main window's button names it.
    const QRadioButton *rb = RadioButton(lt);
    // The ampersand marks the shortcut key in a button text: "&Karta" is told to the user as
    // "Karta".
    QString name = rb ? rb->text().remove(QLatin1Char('&'))
                      : lt == lbtVidezizozaOrtoFarg ? QStringLiteral("Flygbild (Videzizoza)") : QStringLiteral("Topowebb (Videzizoza)");
    if (!zkBackgroundLoginAuto(QStringLiteral("Bakgrunden \"%1\"").arg(name))) lt = lbtNone;
  }

  TzkLayerBackground *entry = nullptr;
  if (lt != lbtNone && viewer) {
    try {
      std::unique_ptr<TGIS_Layer> layer = makeLayer(FLegend, lt);
      // Caught below, so a layer that was not made ends like any other failure: a message and
      // "none".
      if (!layer) throw Exception(QStringLiteral("Bakgrunden kan inte skapas."));
      if (layer->Name().isEmpty()) layer->SetName(QStringLiteral("zkBackground%1").arg(int(lt)));
      layer->SetActive(true);
      // The viewer owns the layer from here on; held is only a pointer for the entry. The entry is
      // made after Add, so a refused layer leaves none behind.
      TGIS_Layer *held = viewer->Add(std::move(layer));
      auto e = std::make_unique<TzkLayerBackground>(FLegend, lt);
      e->SetLayer(held);
      entry = e.get();
      FItems.push_back(std::move(e));
    } catch (const Exception &e) {
      // The switch ends on "none" rather than on a button without its map.
      lt = lbtNone;
      MessageDlgLocalized(QStringLiteral("Bakgrunden kan inte visas: ") + e.Message(), mtError, {mbOK});
    }
  }

  if (viewer) {
    viewer->InvalidateWholeMap();
    if (entry) {
      TGIS_Layer *layer = entry->Layer();
      // Must come before the extent below, which is computed in the viewer's system.
      if (layer->CS() && layer->CS()->EPSG() > 0) viewer->SetCSByEPSG(layer->CS()->EPSG());
      layer->SetActive(true);
      layer->SetHideFromLegend(false);
      FlayLastVisible = entry;
      // Only a background alone in the map sets the extent; with other layers present the user's
      // view is not moved to the whole background.
      if (viewer->Count() == 1) viewer->SetVisibleExtent(viewer->LayerProjectedExtent(*layer));
    } else if (viewer->Count() > 0 && FLegend->Defs()) {
      const int user = FLegend->Defs()->RefSysEPSG();
      if (!viewer->CS() || viewer->CS()->EPSG() != user) viewer->SetCSByEPSG(user);
    }
    // The layers' projected extents follow the viewer's system on their own (LayerProjectedExtent).
  }

  // By now lt is "none" if the login or the making failed, so the button follows the outcome and
  // not the request.
  if (QRadioButton *rb = RadioButton(lt)) rb->setChecked(true);
  // The refresh also sorts the viewer's list. With 10 nodes in the tree a background gets tag 110
  // and the tree's layers at most 10; among layers with equal CachedPaint the higher tag is
  // painted first, thus beneath.
  if (FLegend) FLegend->Refresh();
}

void TzkLayerBackgrounds::Hide() {
  FlayLastVisible = nullptr;
  for (const auto &e : FItems) {
    TGIS_Layer *layer = e->Layer();
    if (!layer) continue;
    if (layer->Active()) {
      // Should several entries be active, the last one is remembered.
      FlayLastVisible = e.get();
      layer->SetActive(false);
    }
    layer->SetHideFromLegend(true);
  }
}

// LayerType returns a copy, so the type outlives the entry that AddTheme destroys.
void TzkLayerBackgrounds::Show() { AddTheme(FlayLastVisible ? FlayLastVisible->LayerType() : lbtNone); }

bool TzkLayerBackgrounds::PrepareView(const TzkDefs &md) {
  const auto show = [this](TzkLayerBackgroundType t, bool on) {
    if (QRadioButton *rb = RadioButton(t)) rb->setVisible(on);
  };
  show(lbtVidezizozaTopoWeb, md.UseVidezizozaWMS());
  show(lbtVidezizozaOrtoFarg, md.UseVidezizozaWMS());
  show(lbtLMTopoWeb, md.UseLMTopoWeb());
  show(lbtGoogleMap, md.UseGoogleMaps());
  show(lbtGoogleSatellite, md.UseGoogleMaps());
  show(lbtOpenStreetMap, md.UseOSM());
  show(lbtLMHistOrto60, md.UseLMHistorto60());
  // Visibility has to be settled first, since the layout skips hidden buttons.
  return PrepareView();
}

bool TzkLayerBackgrounds::PrepareView() {
  int y = 15;
  int counted = 0;
  QWidget *parent = nullptr;
  for (size_t i = 0; i < FRadioButtons.size(); ++i) {
    QRadioButton *rb = FRadioButtons[i];
    // Hidden by choice, not merely because the window is not on screen yet.
    if (!rb || rb->isHidden()) continue;
    // Leaves 10 pixels on each side, unless the text needs more: a parent 150 wide gives 130, but
    // a size hint of 160 wins.
    const int width = rb->parentWidget() ? std::max(rb->parentWidget()->width() - 20, rb->sizeHint().width()) : rb->width();
    rb->setGeometry(10, y, width, 24);
    y += 26;
    // The index is the type, as RadioButtonSet stores it. "None" takes up a row but does not count
    // as a background.
    if (TzkLayerBackgroundType(i) != lbtNone) {
      ++counted;
      parent = rb->parentWidget();
    }
  }
  // "None" and two backgrounds stand at 15, 41 and 67, which leaves y at 93 and makes the parent
  // 97 high. With no background shown the height is left alone.
  if (counted > 0 && parent) parent->setFixedHeight(y + 4);
  return counted > 0;
}
