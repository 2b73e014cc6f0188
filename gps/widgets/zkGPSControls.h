#pragma once
// Controls the GPS windows build in code.
#include "platform/widgets/FormBuild.h"

#include <QSpinBox>

// A named number field of a range and a step.
inline QSpinBox *GPSNumberField(QWidget *parent, const char *name, int min, int max, int step) {
  auto *sb = Named(new QSpinBox(parent), name);
  sb->setRange(min, max);
  sb->setSingleStep(step);
  return sb;
}
