/*
 * Checks how TExif turns the GPS tags of a JPEG on disk into signed decimal degrees and an
 * altitude. taggedJpeg saves a small image with Qt and lets Exiv2 add the tags, so a reading goes
 * through a real file and not a prepared structure. The first test takes a table of tag sets, with
 * a new TExif for each row. The second feeds files without a position, then reuses one TExif to
 * show that an earlier position does not survive a later read.
 */
#include <gtest/gtest.h>

#include "platform/Exif.h"
#include "TestSupport.h"

#include <QFile>
#include <QImage>

#include <exiv2/exiv2.hpp>

#include <map>
#include <string>

using mirvalo::test::TempDir;

namespace {

// A small JPEG with the given EXIF tags, each written from its text form ("65/1 30/1 0/1").
QString taggedJpeg(const TempDir &dir, const QString &name, const std::map<std::string, std::string> &tags) {
  const QString path = dir.file(name);
  QImage img(16, 12, QImage::Format_RGB32);
  img.fill(Qt::darkGreen);
  EXPECT_TRUE(img.save(path, "JPG"));
  // Without tags the file stays as Qt saved it; Exiv2 does not touch it.
  if (tags.empty()) return path;
  auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
  image->readMetadata();
  Exiv2::ExifData &exif = image->exifData();
  for (const auto &[key, text] : tags) {
    const Exiv2::ExifKey k(key);
    // The key decides the type of the value, so a latitude text is parsed as three rationals and
    // "N" as plain text. add clones the value, so v still owns its own copy and frees it.
    Exiv2::Value::AutoPtr v = Exiv2::Value::create(k.defaultTypeId());
    v->read(text);
    exif.add(k, v.get());
  }
  image->writeMetadata();
  return path;
}

}  // namespace

TEST(Exif, ReadsTheGPSPositionWithItsReferences) {
  struct Case {
    const char *what;
    std::map<std::string, std::string> tags;
    bool valid;
    double lat, lon, alt;
  };
  const std::string lat = "Exif.GPSInfo.GPSLatitude", lon = "Exif.GPSInfo.GPSLongitude";
  const std::string latRef = "Exif.GPSInfo.GPSLatitudeRef", lonRef = "Exif.GPSInfo.GPSLongitudeRef";
  const std::string alt = "Exif.GPSInfo.GPSAltitude", altRef = "Exif.GPSInfo.GPSAltitudeRef";
  // Degrees, minutes and seconds add up as d + m/60 + s/3600: 18 + 15/60 + 36/3600 = 18.26. With
  // 30/0 as minutes the sum is 65 + 0 + 36/3600 = 65.01, so one bad part does not spoil the rest.
  const Case cases[] = {
      {"north and east, no references", {{lat, "65/1 30/1 0/1"}, {lon, "18/1 15/1 36/1"}}, true, 65.5, 18.26, 0},
      {"N and E with altitude",
       {{lat, "65/1 30/1 0/1"}, {latRef, "N"}, {lon, "18/1 0/1 0/1"}, {lonRef, "E"}, {alt, "4525/10"}, {altRef, "0"}},
       true, 65.5, 18, 452.5},
      {"south and west", {{lat, "33/1 52/1 0/1"}, {latRef, "S"}, {lon, "70/1 30/1 0/1"}, {lonRef, "W"}}, true,
       -(33 + 52.0 / 60), -70.5, 0},
      {"below sea level", {{lat, "1/1 0/1 0/1"}, {lon, "2/1 0/1 0/1"}, {alt, "20/1"}, {altRef, "1"}}, true, 1, 2, -20},
      {"a zero denominator counts as 0", {{lat, "65/1 30/0 36/1"}, {lon, "18/1 0/1 0/1"}}, true, 65.01, 18, 0},
      {"no GPS tags at all", {{"Exif.Image.Make", "Kamera"}}, false, 0, 0, 0},
      {"latitude without longitude", {{lat, "65/1 30/1 0/1"}}, false, 0, 0, 0},
  };
  TempDir dir;
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TExif exif;
    exif.ReadFromFile(taggedJpeg(dir, QStringLiteral("p%1.jpg").arg(++n), c.tags));
    EXPECT_EQ(exif.ValidGeoTag(), c.valid);
    EXPECT_NEAR(exif.GPSLat(), c.lat, 1e-9);
    EXPECT_NEAR(exif.GPSLong(), c.lon, 1e-9);
    EXPECT_NEAR(exif.GPSAlt(), c.alt, 1e-9);
  }
}

TEST(Exif, FilesWithoutMetadataGiveNoPositionAndNoThrow) {
  TempDir dir;
  const QString plain = taggedJpeg(dir, "plain.jpg", {});
  // The bytes open like a JPEG with an EXIF segment, so the reader gets past the signature before
  // the content turns out unreadable.
  const QString garbage = dir.write("trasig.jpg", QByteArray("\xFF\xD8\xFF\xE1 not really exif"));
  const QString text = dir.write("text.jpg", "hello");
  for (const QString &path : {plain, garbage, text, dir.file("saknas.jpg"), QString()}) {
    SCOPED_TRACE(path.toStdString());
    TExif exif;
    EXPECT_NO_THROW(exif.ReadFromFile(path));
    EXPECT_FALSE(exif.ValidGeoTag());
    EXPECT_EQ(exif.GPSLat(), 0);
    EXPECT_EQ(exif.GPSLong(), 0);
  }
  // A read that fails after a good one clears the earlier position.
  TExif exif;
  exif.ReadFromFile(taggedJpeg(dir, "ok.jpg", {{"Exif.GPSInfo.GPSLatitude", "65/1 0/1 0/1"},
                                               {"Exif.GPSInfo.GPSLongitude", "18/1 0/1 0/1"}}));
  // Without a valid first read the checks below would pass for an object that had been empty all
  // along.
  ASSERT_TRUE(exif.ValidGeoTag());
  exif.ReadFromFile(plain);
  EXPECT_FALSE(exif.ValidGeoTag());
  EXPECT_EQ(exif.GPSLat(), 0);
}
