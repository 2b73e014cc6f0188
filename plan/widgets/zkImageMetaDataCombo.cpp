/*
 * Refills a combo box in ordinal order, so an ordinal serves as an index; one past imdNadir
 * selects the first item.
 */
#include "plan/widgets/zkImageMetaDataCombo.h"

#include <QComboBox>

void TzkImageMetaDataCombo::ComboPopulate(QComboBox *cmb, TzkImageMetaDataOrientation Ori) {
  if (!cmb) return;
  cmb->clear();
  for (int i = imdNone; i <= imdNadir; ++i)
    cmb->addItem(TzkImageMetaData::OrientationLbl(TzkImageMetaDataOrientation(i)), i);
  cmb->setCurrentIndex(Ori <= imdNadir ? int(Ori) : 0);
}
