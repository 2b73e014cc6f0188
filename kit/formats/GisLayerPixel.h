#pragma once
// Raster (pixel) layers over GDAL: GeoTIFF, JPEG/PNG/BMP/GIF with world files, JPEG 2000 and the
// other rasters GDAL reads here. Drawn resampled and reprojected into a viewer image, with
// transparent colour zones, per-channel map zones, brightness and opacity; Locate and GetGrid read
// values; Build + SaveData write a georeferenced raster with a world file (GisWorldFilePath).
//
// Colour texts of the zones: "$AARRGGBB" style hex after "$"; the six low digits are read in the
// kit's colour order blue, green, red (a Windows colour value, as the transparency window writes
// them) unless the zone ends with ",rgb". The alpha digits are ignored. A zone "C1,C2[,bgr|rgb]"
// makes every colour transparent whose red, green and blue each lie between those of C1 and C2.
// A map zone "a1,a2,b1,b2" draws the channel values a1..a2 as b1..b2 (linearly).
#include "kit/GisLayer.h"
#include "kit/GisParams.h"

#include <QImage>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TGIS_CSCoordinateSystem;

// Where the pixels of a view come from in a source raster: the view's pixel centres taken into
// the source's system and through toSource into source pixel coordinates, sampled on a coarse
// grid and interpolated in between (exact for an affine mapping).
class TGIS_WarpGrid {
public:
  using ToSource = std::function<void(double x, double y, double &col, double &row)>;
  // viewCS / sourceCS may be null or none (no conversion).
  TGIS_WarpGrid(const TGIS_Extent &view, QSize size, const TGIS_CSCoordinateSystem *viewCS,
                const TGIS_CSCoordinateSystem *sourceCS, const ToSource &toSource);
  // The source position of output pixel (x, y); false where the systems cannot convert it.
  bool At(int x, int y, double &col, double &row) const;
  // The range of source positions met (empty when none): left, top, right, bottom.
  bool SourceBounds(double &c0, double &r0, double &c1, double &r1) const;
  // Source pixels per output pixel (at least 1 is not enforced).
  double SourcePerPixel() const { return perPixel_; }

private:
  static constexpr int step_ = 8;
  int w_, h_, gw_, gh_;
  std::vector<double> col_, row_;
  std::vector<char> ok_;
  double c0_ = 1e300, r0_ = 1e300, c1_ = -1e300, r1_ = -1e300;
  double perPixel_ = 1;
};

// Values of a raster over an extent: Grid[row][column], row 0 at the top.
using TGIS_GridArray = std::vector<std::vector<float>>;

// The value a grid cell gets where the raster has no data (when the file names none).
constexpr double GIS_GRID_NOVALUE = -9999;

enum class TGIS_PixelFormat { RGB };
enum class TGIS_PixelSubFormat { None, JPEG, PNG };
enum class TGIS_CompressionType { None, JPEG, PNG, LZW };

// How a built raster is written.
struct TGIS_LayerPixelSubFormat {
  TGIS_PixelFormat PixelFormat = TGIS_PixelFormat::RGB;   // three 8-bit channels, no alpha
  bool GrayScale = false;
  TGIS_PixelSubFormat SubFormat = TGIS_PixelSubFormat::None;
  TGIS_CompressionType Compression = TGIS_CompressionType::None;
  int CompressionLevel = 90;   // JPEG quality 1..100; PNG zlib level 1..9 (others: default)
};

// Per channel value, one bit per transparent zone (up to 64 zones): a colour is transparent
// when the three tables share a bit.
using TGIS_TransparencyTable = std::array<uint64_t, 256>;

class TGIS_LayerPixel : public TGIS_Layer {
public:
  TGIS_LayerPixel();
  ~TGIS_LayerPixel() override;

  // ---- what the raster holds (valid once open)
  int BitWidth() const { return width_; }      // pixels
  int BitHeight() const { return height_; }
  int BandsCount() const { return bandsCount_; }
  // Bits per pixel as stored: 8 for a palette or grey image, 24 for RGB, 32 for RGBA, ...
  int RealBitCount() const;
  // The 256-entry palette of a palette image (entries beyond the file's palette are black);
  // writable, so palette entries can be given other colours.
  std::array<TGIS_Color, 256> &Palette();
  const std::array<TGIS_Color, 256> &Palette() const;
  bool HasPalette() const;
  // The no-data value of the first band (GIS_GRID_NOVALUE when the file names none).
  double NoDataValue() const;

  // ---- look: the pixel parameters of the current style section (ParamsList holds pixel sections)
  TGIS_ParamsPixel &PixelParams();
  const TGIS_ParamsPixel &PixelParams() const;
  // Added to every channel, in percent of full scale (-100..100).
  int Brightness() const { return PixelParams().Brightness; }
  void SetBrightness(int percent);
  // Smooth (bilinear) resampling instead of nearest pixel.
  bool Antialias() const { return PixelParams().Antialias; }
  void SetAntialias(bool on) { PixelParams().Antialias = on; }
  // The transparency tables built from TransparentZones (rebuilt before every draw).
  const TGIS_TransparencyTable &RedTransp() const { return redTransp_; }
  const TGIS_TransparencyTable &GreenTransp() const { return greenTransp_; }
  const TGIS_TransparencyTable &BlueTransp() const { return blueTransp_; }
  void PrepareZones();

  // ---- drawing
  // The layer over a map extent in a system (null = the layer's own) into an image of size
  // pixels (ARGB32 premultiplied), resampled and reprojected, with zones and brightness applied
  // (the layer's opacity is the renderer's). Parts without data stay transparent. Registered as
  // the viewer's drawer of pixel layers and their subclasses.
  virtual QImage Render(const TGIS_Extent &extent, const TGIS_CSCoordinateSystem *cs, QSize size);

  // ---- values
  // The colour shown at a point and the band values there (values sized to the band count).
  // The point is in cs (null = the layer's system). False outside the raster or on no data.
  bool Locate(const TGIS_Point &pt, TGIS_Color &color, std::vector<double> &values,
              const TGIS_CSCoordinateSystem *cs = nullptr);
  // First-band values of an extent into grid (sized by the caller: rows × columns), each cell
  // from the pixel under its centre; cells without data get NoDataValue(). The extent is in cs
  // (null = the layer's system). False when the grid is empty or the extent misses the raster.
  bool GetGrid(const TGIS_Extent &extent, TGIS_GridArray &grid, const TGIS_CSCoordinateSystem *cs = nullptr);
  // The first band of the whole raster read at cols × rows cells (the pixels GDAL's nearest read
  // takes, through the file's overviews where it has them), row-major from the top; NaN where
  // there is no data.
  // False when the layer is not open or the read fails. With range, also the lowest and highest
  // value read apart from NaN (of equal ones the first, which tells for the sign of a zero),
  // both 0 when there is none.
  bool ReadDecimated(int cols, int rows, std::vector<float> &values, std::pair<float, float> *range = nullptr) const;

  // ---- writing
  // A new raster of width × height pixels over extent in cs, to be written to path by SaveData
  // (the format follows the extension: .jpg/.jpeg, .png, .tif/.tiff, .bmp, .gif). The image starts
  // white; draw into Bitmap(). The layer counts as open.
  void Build(const QString &path, std::shared_ptr<TGIS_CSCoordinateSystem> cs, const TGIS_Extent &extent,
             int width, int height, const TGIS_LayerPixelSubFormat &subFormat);
  QImage &Bitmap() { return bitmap_; }
  // Writes a built raster with its world file (and .prj when it has a system); throws
  // EGIS_Exception when it cannot be written.
  void SaveData();
  // Writes src over extent in cs (null = src's own system) as a new raster at this layer's path,
  // the format by its extension as for Build: the pixels follow src's own resolution (at most
  // 16384 a side), parts without data stay white. Opens src when needed; throws EGIS_Exception
  // when nothing can be written (the file at the path is then left as it was).
  void ImportLayer(TGIS_LayerPixel &src, const TGIS_Extent &extent, std::shared_ptr<TGIS_CSCoordinateSystem> cs,
                   const TGIS_LayerPixelSubFormat &subFormat = {});

  // Shared colour handling for subclasses that compose their own image (web layers): applies
  // map zones, transparent zones and brightness to an ARGB32 image in place.
  void ApplyLook(QImage &image);

protected:
  void doOpen() override;
  void doClose() override;

  // Colour of one pixel from band values (before zones and brightness); false = no data.
  bool pixelColor(const double *values, TGIS_Color &color) const;
  TGIS_Color lookColor(TGIS_Color c, bool &transparent) const;

private:
  // The band details of an opened file (types, colours, palette, no-data value), read on first need.
  void loadBands() const;

  struct Gdal;
  std::unique_ptr<Gdal> gdal_;
  int width_ = 0;
  int height_ = 0;
  int bandsCount_ = 0;
  mutable int realBitCount_ = 0;
  mutable bool hasPalette_ = false;
  mutable std::array<TGIS_Color, 256> palette_{};
  mutable double noData_ = GIS_GRID_NOVALUE;
  int brightness_ = 0;   // as prepared for drawing
  int contrast_ = 0;
  TGIS_TransparencyTable redTransp_{};
  TGIS_TransparencyTable greenTransp_{};
  TGIS_TransparencyTable blueTransp_{};
  std::array<uint8_t, 256> redMap_{};
  std::array<uint8_t, 256> greenMap_{};
  std::array<uint8_t, 256> blueMap_{};
  // Built rasters.
  QImage bitmap_;
  TGIS_LayerPixelSubFormat subFormat_;
  bool built_ = false;
};

// The layer kind the program uses for JPEG 2000 images (".jp2"), read through GDAL's JPEG 2000
// driver. MrSID images (".sid") cannot be read on this system and give a clear error.
class TGIS_LayerMrSID : public TGIS_LayerPixel {};

// Registers the viewer's drawer of pixel and web layers; part of GisRegisterKitFormats
// (kit/formats/GisFormats.h), which also registers the raster kinds with the layer factory.
void GisRegisterPixelDrawer();

// Whether drawing from one system into the other needs no conversion: either is null or none,
// or they are the same system.
bool GisIsSameCS(const TGIS_CSCoordinateSystem *a, const TGIS_CSCoordinateSystem *b);

// Parses a colour of a zone ("$FFBBGGRR" in kit order, or RGB order with rgbOrder); false when
// the text is no colour.
bool GisParseZoneColor(const QString &text, bool rgbOrder, TGIS_Color &color);
// The zone text of a colour as the transparency window writes it: "$FFBBGGRR,$FFBBGGRR".
QString GisTransparentZoneText(const TGIS_Color &color);
