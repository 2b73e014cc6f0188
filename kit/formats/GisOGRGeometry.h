#pragma once
// Conversions between the kit's shapes and OGR geometries, shared by the OGR file layers and the
// SQLite layer (which stores geometry as WKB).
#include "kit/GisShape.h"
#include "kit/GisTypes.h"

#include <QByteArray>

#include <memory>

class OGRGeometry;

// The shape type a geometry reads as; Unknown for none or for kinds the kit does not hold.
TGIS_ShapeType GisShapeTypeOfOGR(const OGRGeometry *geometry);

// Where a geometry's points go: a shape, or a row of a block being loaded. AddPart and AddPoint
// mean what they mean for a shape.
class TGIS_PointSink {
public:
  virtual ~TGIS_PointSink() = default;
  virtual TGIS_ShapeType ShapeType() const = 0;
  virtual void AddPart() = 0;
  virtual void AddPoint(const TGIS_Point3D &point) = 0;
};

// Appends the geometry's points to an empty shape: points, the lines of (multi)lines and every
// ring of (multi)polygons as parts. Curves are straightened first.
void GisOGRToShape(const OGRGeometry *geometry, TGIS_Shape &shape);
void GisOGRToSink(const OGRGeometry *geometry, TGIS_PointSink &sink);
// The geometry of a shape; null for an empty shape. Polygon rings are grouped into polygons
// with holes by containment (even-odd), as the kit reads them.
std::unique_ptr<OGRGeometry> GisShapeToOGR(const TGIS_Shape &shape);

// WKB (ISO, little-endian) of a shape, and back; empty for an empty shape.
QByteArray GisShapeToWKB(const TGIS_Shape &shape);
// False when the bytes are not WKB of a kind the kit holds.
bool GisWKBToShape(const QByteArray &wkb, TGIS_Shape &shape);
bool GisWKBToData(const char *wkb, size_t size, TGIS_ShapeData &data);
TGIS_ShapeType GisShapeTypeOfWKB(const QByteArray &wkb);
TGIS_ShapeType GisShapeTypeOfWKB(const char *wkb, size_t size);
