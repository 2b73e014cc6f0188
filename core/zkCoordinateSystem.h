#pragma once
// The map kit's reference systems for the two national grids, and the likely system of a layer
// that has none.
#include "kit/GisCS.h"

#include <QObject>

#include <functional>

class TGIS_Layer;

class TzkCoordinateSystem : public QObject {
  Q_OBJECT
public:
  explicit TzkCoordinateSystem(QObject *owner = nullptr);

  // EPSG 2400 (RT90 2.5 gon V) and EPSG 3006 (SWEREF 99 TM).
  TGIS_CSCoordinateSystemPtr CSRT90() const { return FCSRT90; }
  TGIS_CSCoordinateSystemPtr CSSweRef99TM() const { return FCSSweRef99TM; }

  // The program's working reference system (the definitions object's RefSysEPSG); 3006 until
  // the owner sets it.
  std::function<int()> OnRefSysEPSG;

  // Gives a layer without a system one: from its ".prj" file, else by the number of digits of
  // its smallest easting; then makes the RT90 variants EPSG 2400. Reports nothing.
  void LayerProjectionSet(TGIS_Layer &lay) const;
  // For those who tell the user: the ".prj" that LayerProjectionSet looks for beside a layer when
  // it exists but does not read, with why ("path: reason"); empty when none exists or one reads.
  static QString PrjNotRead(const TGIS_Layer &lay);

private:
  int refSysEPSG() const;

  TGIS_CSCoordinateSystemPtr FCSRT90;
  TGIS_CSCoordinateSystemPtr FCSSweRef99TM;
};
