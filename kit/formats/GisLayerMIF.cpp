#include "kit/formats/GisLayerMIF.h"

QStringList TGIS_LayerMIF::layerCreationOptions() const {
  // UTF-8 keeps Sami letters, which no MapInfo Windows code page holds.
  return {QStringLiteral("ENCODING=UTF-8")};
}

TGIS_FieldInfo TGIS_LayerMIF::fieldForWrite(const TGIS_FieldInfo &field, int index) const {
  TGIS_FieldInfo f = field;
  const int need = neededWidth(index);
  if (f.FieldType == TGIS_FieldType::String) f.Width = std::min(254, std::max({f.Width, need, 1}));
  else if (f.FieldType == TGIS_FieldType::Number && f.Decimals > 0) f.Width = std::max(f.Width, need);
  // MapInfo has no 64-bit integers: wide whole numbers (ORIG_ID, "large int") go as decimals of
  // no fraction, which hold them exactly.
  else if (f.FieldType == TGIS_FieldType::Number && f.Width > 9) f.FieldType = TGIS_FieldType::Float;
  else if (f.FieldType == TGIS_FieldType::Float && f.Width > 0) f.Width = std::max(f.Width, need);
  return f;
}
