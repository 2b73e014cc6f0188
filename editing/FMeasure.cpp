/*
 * Makes a bare tool window that floats above its owner.
 */
#include "editing/FMeasure.h"

TfrmMeasure::TfrmMeasure(QWidget *Owner) : QWidget(Owner, Qt::Tool) { setObjectName(QStringLiteral("frmMeasure")); }
