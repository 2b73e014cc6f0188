#pragma once
// The direction box of the image viewer.
#include "plan/zkImageMetaData.h"
#include "platform/widgets/QtWidgetsFwd.h"

class TzkImageMetaDataCombo {
public:
  // The six labels in ordinal order, each item carrying its ordinal; Ori selected.
  static void ComboPopulate(QComboBox *cmb, TzkImageMetaDataOrientation Ori);
};
