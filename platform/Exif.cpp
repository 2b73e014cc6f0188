#include "platform/Exif.h"

#include <QFile>
#include <QFileInfo>

#include <exiv2/exiv2.hpp>

#include <optional>

namespace {

double rationalValue(const Exiv2::Value &v, long i) {
  const Exiv2::Rational r = v.toRational(i);
  return r.second == 0 ? 0.0 : double(r.first) / double(r.second);
}

const Exiv2::Exifdatum *tag(const Exiv2::ExifData &exif, const char *key) {
  const auto it = exif.findKey(Exiv2::ExifKey(key));
  return it == exif.end() ? nullptr : &*it;
}

// Degrees, minutes and seconds of a latitude or longitude tag; none when the tag is missing or
// does not hold three rationals.
std::optional<double> degrees(const Exiv2::ExifData &exif, const char *key) {
  const Exiv2::Exifdatum *d = tag(exif, key);
  if (!d || d->count() < 3) return std::nullopt;
  const Exiv2::Value &v = d->value();
  return rationalValue(v, 0) + rationalValue(v, 1) / 60.0 + rationalValue(v, 2) / 3600.0;
}

// The first letter of a reference tag ("N", "S", "E", "W"), upper case; empty when missing.
QChar reference(const Exiv2::ExifData &exif, const char *key) {
  const Exiv2::Exifdatum *d = tag(exif, key);
  if (!d) return {};
  const QString s = QString::fromStdString(d->toString()).trimmed();
  return s.isEmpty() ? QChar() : s.at(0).toUpper();
}

}  // namespace

void TExif::Clear() {
  FbValidGeoTag = false;
  FdGPSLong = FdGPSLat = FdGPSAlt = 0;
}

void TExif::ReadFromFile(const QString &FileName) {
  Clear();
  if (FileName.isEmpty() || !QFileInfo(FileName).isFile()) return;
  try {
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(FileName).toStdString());
    if (!image.get()) return;
    image->readMetadata();
    const Exiv2::ExifData &exif = image->exifData();
    if (exif.empty()) return;
    // A position needs both coordinates: a photo with only some GPS tags has none.
    const std::optional<double> lat = degrees(exif, "Exif.GPSInfo.GPSLatitude");
    const std::optional<double> lon = degrees(exif, "Exif.GPSInfo.GPSLongitude");
    if (!lat || !lon) return;
    double alt = 0;
    if (const Exiv2::Exifdatum *a = tag(exif, "Exif.GPSInfo.GPSAltitude"); a && a->count() >= 1) {
      alt = rationalValue(a->value(), 0);
      // Reference 1 means below sea level.
      if (const Exiv2::Exifdatum *ref = tag(exif, "Exif.GPSInfo.GPSAltitudeRef"); ref && ref->count() >= 1 &&
                                                                                  ref->toLong(0) == 1)
        alt = -alt;
    }
    FdGPSLat = reference(exif, "Exif.GPSInfo.GPSLatitudeRef") == u'S' ? -*lat : *lat;
    FdGPSLong = reference(exif, "Exif.GPSInfo.GPSLongitudeRef") == u'W' ? -*lon : *lon;
    FdGPSAlt = alt;
    FbValidGeoTag = true;
  } catch (...) {
    // A file the library cannot read simply has no position.
    Clear();
  }
}
