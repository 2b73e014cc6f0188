/*
 * Scans fields in order, so the first of duplicate names wins.
 */
#include "kit/GisField.h"

int TGIS_FieldList::Find(const QString &name) const {
  for (size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i].Name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}
