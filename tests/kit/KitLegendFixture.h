#pragma once
// What the kit's legend tests share: an empty vector layer of a shape type.
#include "kit/GisLayerVector.h"

#include <memory>

namespace {

inline std::unique_ptr<TGIS_LayerVector> vectorLayer(const QString &name, TGIS_ShapeType type) {
  auto l = std::make_unique<TGIS_LayerVector>();
  l->SetName(name);
  l->Build({}, GisNoWorld(), type);
  return l;
}

} // namespace
