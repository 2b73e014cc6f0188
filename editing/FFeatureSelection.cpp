/*
 * Makes an empty tool window, titled in Swedish, that floats above its owner.
 */
#include "editing/FFeatureSelection.h"

TfrmFeatureSelection::TfrmFeatureSelection(QWidget *Owner) : QWidget(Owner, Qt::Tool) {
  setObjectName(QStringLiteral("frmFeatureSelection"));
  setWindowTitle(QStringLiteral("Markera objekt"));
}
