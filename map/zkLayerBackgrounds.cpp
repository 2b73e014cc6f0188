/*
 * Owns the background entries, remembers the one added last, and on clearing returns the radio
 * buttons to "none".
 */
#include "map/zkLayerBackgrounds.h"

#include <algorithm>

void TzkLayerBackgrounds::Add(std::unique_ptr<TzkLayerBackground> Entry) {
  if (!Entry) return;
  FlayLastVisible = Entry.get();
  FItems.push_back(std::move(Entry));
}

bool TzkLayerBackgrounds::AmIBackgroundLayer(const TGIS_Layer *lay) const {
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
    // lifted for the moment and then restored.
    rb->setAutoExclusive(false);
    rb->setChecked(false);
    rb->setAutoExclusive(exclusive);
  }
  if (QRadioButton *rb = RadioButton(lbtNone)) rb->setChecked(true);
}
