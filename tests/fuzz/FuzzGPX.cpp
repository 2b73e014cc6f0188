// GPX files, read and imported into the waypoint and track shapefiles of a GPS transfer.
#include "FuzzSupport.h"

#include "gps/zkGPX.h"
#include "output/zkOutputHooks.h"
#include "platform/Exception.h"

void FuzzTargetInit() {
  zkOutputHooks().DTMHOH = [](const TGIS_Point &) { return 0; };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString dir = mirvalo::fuzz::FreshDir(QStringLiteral("gpx"));
  TzkGPX gpx;
  gpx.SetRefSys(3006);
  gpx.SetGPXPath(mirvalo::fuzz::WriteFile(QStringLiteral("gpx/in.gpx"), mirvalo::fuzz::Bytes(data, size)));
  gpx.SetPathWP(dir + QStringLiteral("/wp.shp"));
  gpx.SetPathT(dir + QStringLiteral("/t.shp"));
  try {
    gpx.GetFromGPS();
  } catch (const Exception &) {
  }
  return 0;
}
