#pragma once
// The GPS position of a photograph, read from its EXIF metadata.
#include <QString>

class TExif {
public:
  // Cleared: no position.
  TExif() = default;

  // Reads the GPS latitude, longitude and altitude of the file. Whatever goes wrong (no file, no
  // metadata, no GPS tags, a damaged file) leaves the cleared values; nothing is thrown. South
  // latitudes, west longitudes and altitudes below sea level come out negative.
  void ReadFromFile(const QString &FileName);

  bool ValidGeoTag() const { return FbValidGeoTag; }
  // Decimal degrees.
  double GPSLong() const { return FdGPSLong; }
  double GPSLat() const { return FdGPSLat; }
  // Metres.
  double GPSAlt() const { return FdGPSAlt; }

private:
  void Clear();

  bool FbValidGeoTag = false;
  double FdGPSLong = 0;
  double FdGPSLat = 0;
  double FdGPSAlt = 0;
};
