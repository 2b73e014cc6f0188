/*
 * Holds back opening until a viewer is present and adds white as a transparent zone once the kit's
 * own open is done.
 */
#include "map/zkLayerWMS.h"

#include "kit/formats/GisLayerPixel.h"
#include "kit/GisParams.h"

void TzkLayerWMS::Open() {
  if (IsOpened() || !Viewer()) return;
  TGIS_Layer::Open();
}

void TzkLayerWMS::SRSAdd(int iEPSG) {
  // Code 3006 appends "&SRS=EPSG:3006"; a second call changes nothing.
  if (!Path().toUpper().contains(QLatin1String("&SRS=EPSG:")))
    SetPath(Path() + QStringLiteral("&SRS=EPSG:%1").arg(iEPSG));
}

void TzkLayerWMS::doOpen() {
  Fix4Version(this);
  TGIS_LayerWMS::doOpen();
  if (FbTransparent) TransparentWhiteAdd(*this);
}

void TzkLayerWMS::TransparentWhiteAdd(TGIS_LayerPixel &Layer) {
  const QString white = GisTransparentZoneText(TGIS_Color::FromRGB(255, 255, 255));
  QStringList &zones = Layer.PixelParams().TransparentZones;
  if (!zones.contains(white)) zones << white;
}
