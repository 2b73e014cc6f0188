#pragma once
// Layers and user actions for the undo and redo history's tests.
#include "editing/zkEditHistory.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

std::unique_ptr<TGIS_LayerVector> pointLayer(int shapes, double x0 = 0) {
  auto lay = std::make_unique<TGIS_LayerVector>();
  lay->Build({}, GisNoWorld(), TGIS_ShapeType::Point);
  lay->AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 10);
  for (int i = 0; i < shapes; ++i) {
    TGIS_Shape *shp = lay->CreateShape();
    shp->AddPoint(GisPoint(x0, i));
    shp->SetField(QStringLiteral("Namn"), QStringLiteral("start"));
  }
  lay->SaveAll();
  return lay;
}

// One user action: the shape moves to x and is renamed, recorded as an editor records it.
void move(TzkEditHistory &h, TGIS_LayerVector &lay, TGIS_Uid uid, double x, const QString &name) {
  TGIS_Shape *shp = lay.GetShape(uid);
  ASSERT_NE(shp, nullptr);
  TzkEditHistoryItem *item = h.TransactionInitialize();
  item->ShapesPrior()->Add(shp);
  const double y = shp->GetFirstPoint().Y;
  shp->Reset();
  shp->AddPoint(GisPoint(x, y));
  shp->SetField(QStringLiteral("Namn"), name);
  item->ShapesPost()->Add(shp);
  h.TransactionFinalize();
}

} // namespace
