#pragma once
// The background maps the user switches between with the main window's radio buttons.
#include "zkDefs.h"

class TzkLayerBackgrounds {
public:
  // Binds the radio button of a background type.
  void RadioButtonSet(TzkLayerBackgroundType Typ, QRadioButton *rb) { FRadioButtons[size_t(Typ)] = rb; }
  QRadioButton *RadioButton(TzkLayerBackgroundType Typ) const { return FRadioButtons[size_t(Typ)]; }
  // Whether the background group is to be shown.
  bool PrepareView() const { return true; }

private:
  TzkLayerBackgroundRadioButtons FRadioButtons{};
};
