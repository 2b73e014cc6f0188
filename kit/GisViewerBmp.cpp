/*
 * Draws layers into an image in memory, waits if asked for layers that fetch their content, and
 * saves images together with their georeferencing. GisRenderToImage sets up a temporary viewer
 * that borrows the source's layers, and DrawExtent runs the renderer over them once or, through
 * GisDrawWaitingForTiles, until nothing awaited is lacking or time is up. Saving is separate: it
 * takes a finished image and the extent that was really drawn, and writes a set of files under a
 * temporary name before swapping them in.
 */
#include "kit/GisViewerBmp.h"

#include "kit/GisCS.h"
#include "kit/GisException.h"
#include "kit/GisFileSet.h"
#include "kit/GisLayer.h"
#include "kit/GisLayerFetching.h"
#include "kit/GisResource.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

// Size is raised to at least 1 x 1, and a dpi that is zero, negative or NaN becomes 96.
TGIS_ViewerBmp::TGIS_ViewerBmp(const QSize &size, double dpi)
    : size_(size.expandedTo(QSize(1, 1))), dpi_(dpi > 0 ? dpi : 96) {}

TGIS_ViewerBmp::TGIS_ViewerBmp(const TGIS_ViewerBase &source, const QSize &size, double dpi)
    : TGIS_ViewerBmp(size, dpi) {
  // Set while the list is still empty, so that no extent is converted and the layers' extents are
  // worked out in the right system from the start.
  SetCS(source.CS());
  // The layers are shared, not copied, so they must outlive this viewer.
  for (TGIS_Layer *l : source.Layers()) AddBorrowed(*l);
  // Has to follow the layers, because adding the first one sets the view to the full extent.
  SetVisibleExtent(source.VisibleExtent());
  SetSelectionOutlineOnly(source.SelectionLook().OutlineOnly);
  SetSelectionWidth(source.SelectionLook().Width);
  SetSelectionTransparency(source.SelectionLook().Transparency);
  SetSelectionColor(source.SelectionLook().Color);
}

// Takes effect on the next draw; bitmap_ keeps its old size until then.
void TGIS_ViewerBmp::SetSize(const QSize &size) { size_ = size.expandedTo(QSize(1, 1)); }
void TGIS_ViewerBmp::SetDPI(double dpi) {
  if (dpi > 0) dpi_ = dpi;
}

const QImage &TGIS_ViewerBmp::Draw() { return DrawExtent(VisibleExtent()); }

const QImage &TGIS_ViewerBmp::DrawExtent(const TGIS_Extent &extent) {
  // Made once for all passes of drawOnce. The reference returned below is to this member, so the
  // next draw replaces what a caller sees through it.
  bitmap_ = QImage(size_, QImage::Format_ARGB32_Premultiplied);
  const auto drawOnce = [&] {
    // Cleared in each pass, so errors_ describes the last one only, while OnPaintException is
    // called anew in every pass.
    errors_.clear();
    TGIS_Renderer r;
    r.OnPaintException = [this](TGIS_Layer &layer, const QString &message) {
      errors_ << layer.Name() + QStringLiteral(": ") + message;
      if (OnPaintException) OnPaintException(layer, message);
    };
    TGIS_Renderer::Frame f = MakeFrame(&bitmap_, extent, dpi_);
    f.Background = background_;
    r.Begin(f, Layers());
    r.Run();
  };
  if (tileWaitMs_ > 0) {
    missingTiles_ = GisDrawWaitingForTiles(Layers(), drawOnce, tileWaitMs_);
  } else {
    // Without a wait nobody asks what is lacking, so the list is empty even when parts did not
    // arrive.
    missingTiles_.clear();
    drawOnce();
  }
  return bitmap_;
}

QStringList GisDrawWaitingForTiles(const std::vector<TGIS_Layer *> &layers, const std::function<void()> &draw,
                                   int waitMs) {
  struct Fetched {
    TGIS_Layer *Layer;
    TGIS_LayerFetching *Fetch;
  };
  std::vector<Fetched> webs;
  for (TGIS_Layer *l : layers)
    if (auto *w = dynamic_cast<TGIS_LayerFetching *>(l)) webs.push_back({l, w});
  // A wait of zero or less has expired at once: one pass is drawn and the missing parts are
  // reported.
  const QDeadlineTimer deadline(std::max(0, waitMs));
  const auto lacking = [&](bool onlyPending) {
    for (const Fetched &w : webs)
      if (w.Fetch->Missed() > 0 && (!onlyPending || w.Fetch->PendingRequests() > 0)) return true;
    return false;
  };
  for (;;) {
    // Resetting before every pass makes Missed() speak for that pass alone, so the report below
    // reflects the final picture.
    for (const Fetched &w : webs) w.Fetch->ResetMissed();
    draw();
    // Parts that failed are not fetched again soon; only answers still under way are worth the wait.
    if (!lacking(true) || deadline.hasExpired()) break;
    // When this wait ends, by answers or by the deadline, the outer loop draws once more, so
    // answers that came in late still reach the image. The call can thus outlast waitMs by a
    // drawing pass.
    while (lacking(true) && !deadline.hasExpired()) {
      // Runs events in slices of 1 to 20 ms so that answers can be delivered on this thread. User
      // input is held back, but timers and other events run, and none of them may free a layer, as
      // webs holds bare pointers.
      QEventLoop loop;
      QTimer::singleShot(std::clamp<qint64>(deadline.remainingTime(), 1, 20), &loop, &QEventLoop::quit);
      loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
  }
  QStringList missing;
  for (const Fetched &w : webs) {
    if (w.Fetch->Missed() == 0) continue;
    const QString caption = w.Layer->Caption().isEmpty() ? w.Layer->Name() : w.Layer->Caption();
    QString reason;
    // Open requests outrank a stored error. The seconds are rounded up: 1500 ms is reported as 2.
    if (w.Fetch->PendingRequests() > 0)
      reason = GisRSArgs(u"GIS_RS_WEB_NO_ANSWER_WITHIN", {QString::number((waitMs + 999) / 1000)});
    else if (!w.Fetch->LastError().isEmpty())
      reason = w.Fetch->LastError();
    else
      reason = GisRS(u"GIS_RS_WEB_PARTS_MISSING");
    missing << caption + QStringLiteral(": ") + reason;
  }
  return missing;
}

TGIS_Extent GisImageExtent(const TGIS_Extent &e, const QSize &size) {
  if (e.IsEmpty() || size.width() <= 0 || size.height() <= 0) return GisNoWorld();
  // The coarser ratio wins, so the extent only grows: 200 x 100 units on 100 x 100 pixels give 2
  // units per pixel and an extent of 200 x 200. The lower-left corner stays, so the extra ground
  // is at the top or right.
  const double r = std::max(e.Width() / size.width(), e.Height() / size.height());
  return {e.XMin, e.YMin, e.XMin + size.width() * r, e.YMin + size.height() * r};
}

QImage GisRenderToImage(const TGIS_ViewerBase &viewer, const TGIS_Extent &extent, const QSize &size, double dpi,
                        TGIS_Extent *drawnExtent, int tileWaitMs, QStringList *missingTiles) {
  const TGIS_Extent e = GisImageExtent(extent, size);
  // The drawn extent can be larger than the one asked for; a world file has to be made from this
  // one.
  if (drawnExtent) *drawnExtent = e;
  if (missingTiles) missingTiles->clear();
  TGIS_ViewerBmp bmp(viewer, size, dpi);
  bmp.OnPaintException = viewer.OnPaintException;
  bmp.SetTileWaitMs(tileWaitMs);
  // An empty extent or a size without pixels gives a plain white image instead of an error.
  if (e.IsEmpty()) {
    QImage img(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    return img;
  }
  // QImage shares its pixels by reference count, so the copy outlives bmp.
  QImage img = bmp.DrawExtent(e);
  if (missingTiles) *missingTiles = bmp.MissingTiles();
  return img;
}

QString GisWorldFilePath(const QString &imagePath) {
  const QFileInfo fi(imagePath);
  const QString ext = fi.suffix();
  const QString base = imagePath.left(imagePath.size() - ext.size());
  // The first and last letters of the suffix and a w: png gives pgw, jpeg gives jgw, tiff gives
  // tfw.
  if (ext.size() >= 2) return base + ext.left(1) + ext.right(1) + QLatin1Char('w');
  return base + QStringLiteral("wld");
}

void GisSaveImageWithWorldFile(const QImage &image, const QString &path, const TGIS_Extent &extent,
                               const TGIS_CSCoordinateSystem *cs, int quality) {
  const QString ext = QFileInfo(path).suffix().toLower();
  QByteArray format;
  if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) format = "JPEG";
  else if (ext == QLatin1String("png")) format = "PNG";
  else if (ext == QLatin1String("bmp")) format = "BMP";
  else if (ext == QLatin1String("tif") || ext == QLatin1String("tiff")) format = "TIFF";
  // Knowing the suffix is not enough, since the formats Qt can write depend on its installed
  // plugins.
  if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format.toLower()))
    throw EGIS_ViewerException(QStringLiteral("Unknown image format: ") + path);
  if (extent.IsEmpty() || image.isNull()) throw EGIS_ViewerException(QStringLiteral("No image to save: ") + path);
  if (!QDir().mkpath(QFileInfo(path).absolutePath()))
    throw EGIS_ViewerException(QStringLiteral("Cannot create the folder of ") + path);

  // The image, its world file and .prj are written beside the target first and replace the old
  // ones as one set: a failed or interrupted save leaves no half image and no image with another's
  // world file.
  const QFileInfo fi(path);
  const QString tempBase = GisTempBesideBase(path);
  const QString imageExt = QStringLiteral(".") + fi.suffix();
  const QString worldExt = QStringLiteral(".") + QFileInfo(GisWorldFilePath(path)).suffix();
  const bool withPrj = cs && !cs->IsNone() && !cs->Error();
  // Both the clean-up and the final replacement go by this list, so a further companion file must
  // be added here.
  QStringList exts{imageExt, worldExt};
  if (withPrj) exts << QStringLiteral(".prj");
  try {
    // Declared inside the try, so the file is closed before the handler removes it.
    QFile file(tempBase + imageExt);
    if (!file.open(QIODevice::WriteOnly))
      throw EGIS_ViewerException(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + file.errorString());
    QImageWriter writer(&file, format);
    if (format == "JPEG") writer.setQuality(std::clamp(quality, 0, 100));
    if (format == "TIFF") writer.setCompression(1);
    // RGB888 has no alpha channel, so transparency is not saved. The flush brings out a write
    // error, such as a full disk, while it can still be reported.
    if (!writer.write(image.convertToFormat(QImage::Format_RGB888)) || !file.flush())
      throw EGIS_ViewerException(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + writer.errorString());
    file.close();

    const double rx = extent.Width() / image.width();
    const double ry = extent.Height() / image.height();
    QFile world(tempBase + worldExt);
    // World file order: x size, two rotations, negative y size, then the centre of the top-left
    // pixel. For 1000 x 500 units from (0, 0) on 500 x 250 pixels that is 2, 0, 0, -2, 1, 499.
    // Seventeen digits bring a double back exactly.
    const QString text = QStringLiteral("%1\n0\n0\n%2\n%3\n%4\n")
                             .arg(rx, 0, 'g', 17)
                             .arg(-ry, 0, 'g', 17)
                             .arg(extent.XMin + rx / 2, 0, 'g', 17)
                             .arg(extent.YMax - ry / 2, 0, 'g', 17);
    const QByteArray bytes = text.toLatin1();
    if (!world.open(QIODevice::WriteOnly) || world.write(bytes) != bytes.size() || !world.flush())
      throw EGIS_ViewerException(QStringLiteral("Cannot write ") + GisWorldFilePath(path));
    world.close();
    if (withPrj && !cs->SaveAsWKTFile(tempBase + QStringLiteral(".prj")))
      throw EGIS_ViewerException(QStringLiteral("Cannot write the .prj of ") + path);
  } catch (...) {
    GisRemoveFileSet(tempBase, exts);
    throw;
  }
  try {
    // Reached only when every file of the set was written. The complete base name keeps inner
    // dots, so a.b.png is replaced under a.b.
    GisReplaceFileSet(fi.dir().filePath(fi.completeBaseName()), tempBase, exts);
  } catch (const EGIS_Exception &e) {
    // Rethrown as the type used for the other failures here, so that callers need to catch only
    // one.
    throw EGIS_ViewerException(e.Message());
  }
}
