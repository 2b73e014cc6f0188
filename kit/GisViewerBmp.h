#pragma once
// Off-screen maps: a viewer without a window that draws into an image (for reports and image
// export), and saving an image with its world file.
#include "kit/GisViewerBase.h"
#include "platform/Property.h"

#include <QImage>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <vector>

class TGIS_CSCoordinateSystem;
class TGIS_Layer;

// How long an image export waits by default for web maps to fetch what it lacks.
constexpr int kGisTileWaitMs = 30000;

// A viewer that draws into a bitmap of a given size and pixel density. It usually borrows the
// layers of a window viewer (AddBorrowed), which must outlive it; those given to it it frees.
class TGIS_ViewerBmp : public TGIS_ViewerBase {
public:
  explicit TGIS_ViewerBmp(const QSize &size, double dpi = 96);
  // A bitmap viewer over the layers (borrowed) and the system of another viewer.
  TGIS_ViewerBmp(const TGIS_ViewerBase &source, const QSize &size, double dpi = 96);

  QSize ClientSize() const override { return size_; }
  double PPI() const override { return dpi_; }
  void SetSize(const QSize &size);
  void SetDPI(double dpi);
  MIRVALO_PROPERTY(QColor, Background, background_)

  // Draws the visible extent into Bitmap() and gives it.
  const QImage &Draw();
  // Draws exactly an extent into Bitmap() (the extent should have the bitmap's proportions;
  // GisImageExtent gives such an extent).
  const QImage &DrawExtent(const TGIS_Extent &extent);
  const QImage &Bitmap() const { return bitmap_; }
  // Drawing errors of the last Draw, as "layer: message" lines.
  const QStringList &Errors() const { return errors_; }
  // How long Draw waits for web maps to fetch the parts of the map they lack (0: it draws what
  // they hold at once, as the window does).
  int TileWaitMs() const { return tileWaitMs_; }
  void SetTileWaitMs(int ms) { tileWaitMs_ = std::max(0, ms); }
  // The web layers whose map was still incomplete in the last Draw, as "caption: reason" lines.
  const QStringList &MissingTiles() const { return missingTiles_; }

private:
  QSize size_;
  double dpi_;
  QColor background_ = Qt::white;
  QImage bitmap_;
  QStringList errors_;
  QStringList missingTiles_;
  int tileWaitMs_ = 0;
};

// The extent an image of a size covers when it shows an extent with square pixels: the larger
// of the two resolutions, from (XMin, YMin), growing on the right or top side.
TGIS_Extent GisImageExtent(const TGIS_Extent &extent, const QSize &size);

// Renders a viewer's map over an extent into an image of a size at a DPI; drawnExtent receives
// the extent the image covers (GisImageExtent). Web maps get up to tileWaitMs to fetch what the
// image lacks; missingTiles receives the layers still incomplete ("caption: reason" lines).
QImage GisRenderToImage(const TGIS_ViewerBase &viewer, const TGIS_Extent &extent, const QSize &size, double dpi,
                        TGIS_Extent *drawnExtent = nullptr, int tileWaitMs = kGisTileWaitMs,
                        QStringList *missingTiles = nullptr);

// Runs draw (one whole frame over layers) again until the web layers among them had every part of
// the map that frame asked for, or waitMs has passed. Events other than user input are handled
// while waiting, so that the answers arrive; a part that failed is not waited for. Gives one
// "caption: reason" line per web layer that still lacked part of its map in the last frame.
QStringList GisDrawWaitingForTiles(const std::vector<TGIS_Layer *> &layers, const std::function<void()> &draw,
                                   int waitMs);

// Saves an image as JPEG, PNG, BMP or TIFF by the path's extension (RGB, 8 bits a channel;
// quality 0-100 for JPEG) with its world file (".jgw", ".pgw", ".bpw", ".tfw") and, for a known
// system, a ".prj" beside it. Folders are created as needed. Throws EGIS_ViewerException when
// the format is unknown or a file cannot be written.
void GisSaveImageWithWorldFile(const QImage &image, const QString &path, const TGIS_Extent &extent,
                               const TGIS_CSCoordinateSystem *cs, int quality = 90);
// The world-file path of an image path.
QString GisWorldFilePath(const QString &imagePath);
