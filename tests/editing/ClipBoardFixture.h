#pragma once
// The shape clipboard's tests on a main map (the editing core's or the windows'): layers of plan
// shapes and shapes filled in.
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"

#include <QString>

#include <initializer_list>
#include <memory>

template <class Map>
struct ClipBoardOn : Map {
  // A layer of areas whose shapes carry an id, a GUID and a name.
  std::unique_ptr<TGIS_LayerVector> planLayer(TGIS_ShapeType type, bool withName = true) {
    auto lay = std::make_unique<TGIS_LayerVector>();
    lay->Build({}, GisNoWorld(), type);
    lay->AddField("ID", TGIS_FieldType::Number, 10);
    lay->AddField("GUID", TGIS_FieldType::String, 38);
    if (withName) lay->AddField("Namn", TGIS_FieldType::String, 20);
    return lay;
  }
  TGIS_Shape *fill(TGIS_LayerVector &lay, std::initializer_list<TGIS_Point> pts, int id, const QString &guid,
                   const QString &namn) {
    TGIS_Shape *shp = lay.CreateShape();
    for (const TGIS_Point &p : pts) shp->AddPoint(p);
    shp->SetField("ID", id);
    shp->SetField("GUID", guid);
    if (lay.FindField("Namn") >= 0) shp->SetField("Namn", namn);
    return shp;
  }
};
