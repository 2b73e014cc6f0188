#pragma once
// The program's web map service layer. It opens only once a viewer holds it (the viewer's own
// open of an active layer), so that a service's requests start when it is in the map; white of
// the returned maps is made transparent unless Transparent is off.
#include "kit/formats/GisLayerWMS.h"
#include "platform/Property.h"

class TzkLayerWMS : public TGIS_LayerWMS {
public:
  TzkLayerWMS() = default;

  MIRVALO_PROPERTY(bool, Transparent, FbTransparent)
  // The table of contents shows no node for the first sub-layer (the service's root layer).
  MIRVALO_PROPERTY(bool, SkipFirstSubLayer, FbSkipFirstSubLayer)

  // Nothing while the layer is open already or no viewer holds it; otherwise the kit's open.
  void Open();
  // A layer made again from a project file; it changes nothing.
  static void Fix4Version(TzkLayerWMS *MyLayer) { (void)MyLayer; }
  // "&SRS=EPSG:" with the code appended to the path unless it names one already (any case).
  void SRSAdd(int iEPSG);
  // Pure white of the layer's images becomes transparent (once).
  static void TransparentWhiteAdd(TGIS_LayerPixel &Layer);

protected:
  void doOpen() override;

private:
  bool FbTransparent = true;
  bool FbSkipFirstSubLayer = false;
};
