// The direction box of the image viewer (declared with the sidecar in plan/zkImageMetaData.h).
#include "plan/zkImageMetaData.h"

#include <QComboBox>

void TzkImageMetaData::ComboPopulate(QComboBox *cmb, TzkImageMetaDataOrientation Ori) {
  if (!cmb) return;
  cmb->clear();
  for (int i = imdNone; i <= imdNadir; ++i) cmb->addItem(OrientationLbl(TzkImageMetaDataOrientation(i)), i);
  cmb->setCurrentIndex(Ori <= imdNadir ? int(Ori) : 0);
}
