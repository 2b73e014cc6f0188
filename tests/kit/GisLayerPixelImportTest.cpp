// A raster written over an extent into a new raster: the format by extension, the source's
// resolution, another reference system, and a failed write that leaves the earlier file.
#include "kit/GisCS.h"
#include "kit/GisException.h"
#include "kit/formats/GisLayerPixel.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using mirvalo::test::TempDir;

namespace {

const TGIS_Extent kImportExtent{500000, 7000000, 502000, 7001000};

// 200 x 100 pixels over kImportExtent in SWEREF 99 TM, left half red, right half blue.
void writeSource(const QString &path) {
  TGIS_LayerPixel out;
  out.Build(path, TGIS_CSFactory::ByEPSG(3006), kImportExtent, 200, 100, {});
  out.Bitmap().fill(Qt::blue);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) out.Bitmap().setPixelColor(x, y, Qt::red);
  out.SaveData();
}

}  // namespace

TEST(GisLayerPixelImport, WritesEachFormatAtTheSourcesResolutionAndInAnotherSystem) {
  TempDir tmp;
  TGIS_LayerPixel src;
  src.SetPath(tmp.file("src.tif"));
  writeSource(src.Path());
  src.Open();
  const auto wgs = TGIS_CSFactory::ByEPSG(4326), sweref = TGIS_CSFactory::ByEPSG(3006);
  for (const char *ext : {"jpg", "bmp", "png", "tif"}) {
    SCOPED_TRACE(ext);
    // The right half only, in the source's system: 100 x 100 pixels, all blue.
    {
      TGIS_LayerPixel out;
      out.SetPath(tmp.file(QStringLiteral("half.%1").arg(ext)));
      out.ImportLayer(src, GisExtent(501000, 7000000, 502000, 7001000), nullptr);
    }
    TGIS_LayerPixel half;
    half.SetPath(tmp.file(QStringLiteral("half.%1").arg(ext)));
    half.Open();
    EXPECT_EQ(half.BitWidth(), 100);
    EXPECT_EQ(half.BitHeight(), 100);
    TGIS_Color c;
    std::vector<double> v;
    ASSERT_TRUE(half.Locate(GisPoint(501500, 7000500), c, v));
    EXPECT_GT(c.B(), 200);
    EXPECT_LT(c.R(), 60);
  }
  // In WGS 84 over the whole source: red stays west, blue east.
  TGIS_LayerPixel out;
  out.SetPath(tmp.file("wgs.png"));
  out.ImportLayer(src, wgs->ExtentFromCS(*sweref, kImportExtent), wgs);
  TGIS_LayerPixel back;
  back.SetPath(tmp.file("wgs.png"));
  back.Open();
  ASSERT_TRUE(back.CS());
  EXPECT_EQ(back.CS()->EPSG(), 4326);
  TGIS_Color west, east;
  std::vector<double> v;
  ASSERT_TRUE(back.Locate(wgs->FromCS(*sweref, GisPoint(500500, 7000500)), west, v));
  ASSERT_TRUE(back.Locate(wgs->FromCS(*sweref, GisPoint(501500, 7000500)), east, v));
  EXPECT_GT(west.R(), 200);
  EXPECT_GT(east.B(), 200);
}

TEST(GisLayerPixelImport, AFailedWriteLeavesTheEarlierFile) {
  TempDir tmp;
  TGIS_LayerPixel src;
  src.SetPath(tmp.file("src.tif"));
  writeSource(src.Path());
  src.Open();
  const QString earlier = tmp.write("ut.xyz", "earlier");
  TGIS_LayerPixel out;
  out.SetPath(earlier);
  EXPECT_THROW(out.ImportLayer(src, kImportExtent, nullptr), EGIS_Exception);
  QFile f(earlier);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "earlier");
  // Nothing to write: an empty extent.
  TGIS_LayerPixel none;
  none.SetPath(tmp.file("none.png"));
  EXPECT_THROW(none.ImportLayer(src, GisNoWorld(), nullptr), EGIS_Exception);
  EXPECT_FALSE(QFile::exists(tmp.file("none.png")));
}
