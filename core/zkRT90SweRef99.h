#pragma once
// RT90 2.5 gon V <-> SWEREF 99 TM for points and for whole vector layers, and the range tests that
// tell the two grids apart by the number of digits of an easting.
#include "core/zkSweRefCalc.h"

#include "kit/GisTypes.h"

#include <QObject>
#include <QString>

class TGIS_LayerVector;
class TGIS_Shape;

class TRT90SW99 : public QObject {
  Q_OBJECT
public:
  explicit TRT90SW99(QObject *owner = nullptr);

  // Outcome of the last range test of a layer conversion.
  bool Ok() const { return FbOk; }

  // The template of a failed layer conversion's message (path, uid, the error's message); empty
  // takes the program's text in the user's language when the conversion fails.
  QString TxtRefSysCalcError;

  // Point conversions: write pntDst from pntSrc (X easting, Y northing) and return it. No range
  // test; points far outside Sweden give numbers without meaning.
  TGIS_Point &ConvertRT2SW(const TGIS_Point &pntSrc, TGIS_Point &pntDst) const;
  TGIS_Point &ConvertSW2RT(const TGIS_Point &pntSrc, TGIS_Point &pntDst) const;

  // A seven-digit easting: 999999 < X < 10000000.
  static bool IsRT90(double X) { return X > 999999.0 && X < 10000000.0; }
  // A six-digit easting: 99999 < X < 1000000.
  static bool IsSweRef(double X) { return X > 99999.0 && X < 1000000.0; }
  // -360 <= X <= 360.
  static bool IsAngle(double X) { return X >= -360.0 && X <= 360.0; }
  // Both the smallest and the largest easting of the shape's extent pass.
  static bool IsRT90(const TGIS_Shape &Shp);
  static bool IsSweRef(const TGIS_Shape &Shp);

  // Convert a whole layer in place and save it; shapes (and "X"/"Y" field pairs) outside the
  // source grid stay as they are. Returns the number of shapes converted. On an error nothing
  // is saved, the layer's shapes are as before the call, and an Exception with the text of
  // TxtRefSysCalcError is thrown.
  int ConvertLayerRT2SW(TGIS_LayerVector &lay);
  int ConvertLayerSW2RT(TGIS_LayerVector &lay);

private:
  int convertLayer(TGIS_LayerVector &lay, bool fromRT90);

  bool FbOk = false;
  TRT90SweRef99Calc *FCalc;
};
