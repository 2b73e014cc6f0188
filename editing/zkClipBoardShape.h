#pragma once
// The program's own shape clipboard: a shapefile of one shape, with its layer's fields, in the
// program's private temporary folder, and beside it a ".values" file with the field values whole
// under their own names (a DBF cuts names to 10 characters and texts to 254 bytes). Only this
// program reads the two. Being files, they outlive windows and runs of the program until the
// next copy replaces them (with two copies of the program running, the last writer wins).
//
// Also the canvas patch: a 33 x 33 pixel copy of an image that is put back later, for markers
// drawn over a picture.
#include "kit/GisTypes.h"
#include "platform/Property.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

class TGIS_Shape;

class TzkClipBoardShape : public QObject {
  Q_OBJECT
public:
  explicit TzkClipBoardShape(QObject *Owner = nullptr);

  // The type of the shape last stored or read by this instance (Unknown at first).
  TGIS_ShapeType AssignedFromShapeType() const { return FAssignedFromShapeType; }

  // Stores a copy of the shape (field values, the geometry converted from its layer's system into
  // the main viewer's, which the file names); null only empties the clipboard. The new file set
  // replaces the old one only once written whole. Throws the kit's exceptions when the file
  // cannot be written or a point cannot be converted.
  void Assign(const TGIS_Shape *Shp);
  // Copies the stored geometry, converted into the system of the shape's layer, and the values of
  // the fields both layers have into the shape, except the fields named in sFldsToSkip
  // (";"-separated, any letter case). A line stored and pasted into a polygon has its rings
  // closed. False when there is no shape to paste or a point cannot be converted.
  bool AssignTo(TGIS_Shape *Shp, const QString &sFldsToSkip);
  // The clipboard file exists and holds a shape.
  bool HasData() const;

  // The clipboard's file.
  static QString FileName();

private:
  TGIS_ShapeType FAssignedFromShapeType = TGIS_ShapeType::Unknown;
};

class TzkCanvasCopy : public QObject {
  Q_OBJECT
public:
  explicit TzkCanvasCopy(QObject *Owner = nullptr);

  MIRVALO_PROPERTY(QImage *, Canvas, FCanvas)

  // Copies the 32 x 32 pixels around P (P - 16 up to P + 15) into the patch.
  void Save(const QPoint &P);
  // Puts the patch back where the last Save took it from.
  void Restore();

private:
  QImage *FCanvas = nullptr;
  QImage FBitMap;
  QRect FRectCanvas;
  QRect FRectBitMap;
  int FiHeight = 33;
  int FiWidth = 33;
  int FiHeightDiv2 = 33 / 2;
  int FiWidthDiv2 = 33 / 2;
};
