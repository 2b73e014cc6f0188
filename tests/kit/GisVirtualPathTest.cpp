// Paths from files and users that GDAL would not read as local files are told apart from plain
// file names, in every spelling GDAL or the file system accepts.
#include "kit/GisVirtualPath.h"

#include <QString>

#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <gtest/gtest.h>

namespace {

// The check has to see through letter case, doubled or reversed slashes, leading "./", blanks at
// the ends and ".." steps, since each of these can hide a virtual prefix.
// "/data/plan/../../../vsicurl/" climbs once more than it has folders, stays at the root and so
// becomes "/vsicurl/".
TEST(GisVirtualPath, EverySpellingOfAVirtualOrRemoteSourceIsRefused) {
  const char *const refused[] = {
      "/vsicurl/http://127.0.0.1:1/x.shp",
      "/vsicurl?url=http%3A%2F%2F127.0.0.1%3A1%2Fx.shp",
      "/vsicurl?url=http%3A%2F%2F127.0.0.1%3A1%2Fx.kml",
      "/VSICURL/http://h/x.shp",
      "/VsiCurl?url=x.shp",
      "//vsicurl/http://h/x.shp",
      "///vsicurl/http://h/x.shp",
      "\\vsicurl\\http://h/x.shp",
      "/vsicurl\\http://h/x.shp",
      "./vsicurl/http://h/x.shp",
      "././/vsicurl/http://h/x.shp",
      "  /vsicurl/http://h/x.shp  ",
      "/vsicurl_streaming/http://h/x.shp",
      "/vsis3/bucket/x.shp",
      "/vsigs/bucket/x.shp",
      "/vsiaz/container/x.shp",
      "/vsizip//vsicurl/http://h/a.zip/x.shp",
      "/vsizip/vsicurl/http://h/a.zip/x.shp",
      "/vsizip//data/a.zip/x.shp",
      "/vsigzip//vsicurl/http://h/x.gz",
      "/vsitar//vsicurl/http://h/a.tar/x.shp",
      "/vsimem/x.shp",
      "/vsistdin/",
      "/tmp/../vsicurl/http://h/x.shp",
      "/data/plan/../../../vsicurl/http://h/x.shp",
      "a/../vsicurl/http://h/x.shp",
      "C:\\..\\vsicurl\\x.shp",
      "http://h/x.shp",
      "HTTPS://h/x.kml",
      "ftp://h/x.shp",
      "file:///etc/passwd",
      "vrt://x.tif",
      "WFS:http://h/wfs",
      "wms:http://h/wms?x.tif",
      "PG:dbname=x",
      "GPSBABEL:gpx:/tmp/x.gpx",
      "OAPIF:http://h/x",
      "NETCDF:x.nc:band",
      "<OGRVRTDataSource><OGRVRTLayer name='a'><SrcDataSource>/vsicurl/http://h/x.shp</SrcDataSource></OGRVRTLayer></OGRVRTDataSource>",
      "x <GDAL_WMS> y.tif",
  };
  for (const char *p : refused) EXPECT_TRUE(GisIsGdalVirtualPath(QString::fromUtf8(p))) << p;

  // Near misses that must stay usable: a virtual prefix counts at the start, not below another
  // folder, "C:" is a drive and not a connection prefix, and an empty path is plain.
  const char *const plain[] = {
      "",
      "/home/ren/kartdata/bete_vinter.shp",
      "C:\\nya\\x.mdb",
      "c:/data/vsicurl.shp",
      "/data/vsicurl/x.shp",
      "/data/a.zip/vsizip/x.shp",
      "kartdata/bete.shp",
      "./kartdata/bete.shp",
      "../bete.shp",
      "/data/ortofoto.tif?gdal",
      "/data/Björk åsen (2019).shp",
      "\\\\server\\share\\x.shp",
      "/data/vsi.shp",
  };
  for (const char *p : plain) EXPECT_FALSE(GisIsGdalVirtualPath(QString::fromUtf8(p))) << p;
}

TEST(GisVirtualPath, EveryFileSystemAndConnectionPrefixOfThisGdalIsRefused) {
  // Registers the drivers first; with none registered the second loop would pass without checking
  // a thing.
  GDALAllRegister();
  char **prefixes = VSIGetFileSystemsPrefixes();
  int count = 0;
  // A null list ends the loop at once, and the count below then fails the test.
  for (char **p = prefixes; p && *p; ++p, ++count)
    EXPECT_TRUE(GisIsGdalVirtualPath(QString::fromUtf8(*p) + QStringLiteral("x.shp"))) << *p;
  // The caller owns the list, and its strings are read up to here.
  CSLDestroy(prefixes);
  EXPECT_GT(count, 5);
  for (int i = 0; i < GDALGetDriverCount(); ++i) {
    // Null for a driver that declares no prefix; the string belongs to GDAL and is not freed.
    const char *prefix = GDALGetMetadataItem(GDALGetDriver(i), "DMD_CONNECTION_PREFIX", nullptr);
    if (prefix) {
      EXPECT_TRUE(GisIsGdalVirtualPath(QString::fromUtf8(prefix) + QStringLiteral("x.shp"))) << prefix;
    }
  }
}

}  // namespace
