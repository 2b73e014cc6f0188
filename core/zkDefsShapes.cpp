/*
 * Moves shapes between coordinate systems, writes map pictures to image files and recognises
 * layers and shapes by their fields. CopyGeometry and ProjectShape collect converted points with
 * partsOf and put them back with refill, while ShapeCS settles which system a shape's coordinates
 * are in. ExportToImage clears the base map flags through BaseMapBackup, renders, saves, and
 * restores the flags on success and failure alike. Gaps in web maps go to the innermost
 * TzkExportImageWarnings of the thread, or straight to a dialog when none is active.
 */
#include "core/zkDefs.h"

#include "core/zkMessages.h"
#include "kit/GisCS.h"
#include "kit/GisException.h"
#include "kit/GisLayerFactory.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/GisTopology.h"
#include "kit/GisViewerBase.h"
#include "kit/GisViewerBmp.h"
#include "platform/Exception.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// A null or None system counts as unknown, so coordinates are then taken as they are instead of
// being refused.
bool needsTransform(const TGIS_CSCoordinateSystem *from, const TGIS_CSCoordinateSystem *to) {
  return from && to && !from->IsNone() && !to->IsNone() && !from->IsSame(*to);
}

using TShapeParts = std::vector<std::vector<TGIS_Point3D>>;

// The shape's parts, X and Y taken from one system into another (Z and M kept); all points are
// transformed before anything changes, so a failure leaves the shape as it was.
TShapeParts partsOf(const TGIS_Shape &shp, const TGIS_CSCoordinateSystem *from, const TGIS_CSCoordinateSystem *to) {
  const bool move = needsTransform(from, to);
  TShapeParts parts(size_t(shp.GetNumParts()));
  for (int p = 0; p < shp.GetNumParts(); ++p) {
    auto &part = parts[size_t(p)];
    part.reserve(size_t(shp.GetPartSize(p)));
    for (int i = 0; i < shp.GetPartSize(p); ++i) {
      TGIS_Point3D pt = shp.GetPoint3D(p, i);
      if (move) {
        const TGIS_Point xy = from->ToCS(*to, TGIS_Point{pt.X, pt.Y});
        pt.X = xy.X;
        pt.Y = xy.Y;
      }
      part.push_back(pt);
    }
  }
  return parts;
}

// The points come from a separate copy, so shp may be the very shape they were read from, as in
// ProjectShape. AddPart opens each part first, which keeps the borders between parts.
void refill(TGIS_Shape &shp, const TShapeParts &parts) {
  shp.Reset();
  for (const auto &part : parts) {
    shp.AddPart();
    for (const TGIS_Point3D &pt : part) shp.AddPoint(pt);
  }
}


}  // namespace

// The layer's own system wins, then that of the viewer holding the layer; FViewer's is used only
// for a shape without a layer or whose layer has no viewer. The result can be null, which
// needsTransform accepts.
std::shared_ptr<TGIS_CSCoordinateSystem> TzkDefs::ShapeCS(const TGIS_Shape *shp) const {
  const TGIS_LayerVector *l = shp ? shp->Layer() : nullptr;
  if (l && l->CS() && !l->CS()->IsNone()) return l->CS();
  if (l && l->Viewer()) return l->Viewer()->CS();
  return FViewer ? FViewer->CS() : nullptr;
}

std::unique_ptr<TGIS_Shape> TzkDefs::Clip2Viewer(const TGIS_Shape *ShpMaster, bool bDoClip) const {
  if (!ShpMaster || !FViewer) return nullptr;
  TGIS_Extent e = FViewer->VisibleExtent();
  const auto viewCS = FViewer->CS();
  const auto shapeCS = ShapeCS(ShpMaster);
  // The extent moves to the shape's system, not the shape to the view's, so the result keeps the
  // shape's own coordinates.
  if (needsTransform(viewCS.get(), shapeCS.get())) e = viewCS->ExtentToCS(*shapeCS, e);
  if (e.IsEmpty()) return nullptr;
  // The view is an area whatever the shape's kind, so that a line or point inside it counts as
  // meeting it, not only one that crosses its edge.
  TGIS_Shape view(TGIS_ShapeType::Polygon);
  for (const TGIS_Point &p : {TGIS_Point{e.XMin, e.YMin}, TGIS_Point{e.XMax, e.YMin}, TGIS_Point{e.XMax, e.YMax},
                              TGIS_Point{e.XMin, e.YMax}, TGIS_Point{e.XMin, e.YMin}})
    view.AddPoint(p);
  TGIS_Topology topology;
  if (ShpMaster->IsEmpty() || !topology.Intersect(*ShpMaster, view)) return nullptr;
  // Either way the caller owns a new shape; without clipping it is the whole shape, including what
  // lies outside the view.
  return bDoClip ? topology.Intersection(*ShpMaster, view) : ShpMaster->CreateCopy();
}

void TzkDefs::CopyGeometry(const TGIS_Shape *ShpSrc, TGIS_Shape *ShpDst) const {
  if (!ShpSrc || !ShpDst || ShpSrc == ShpDst) return;
  // The systems returned by ShapeCS live until the end of this statement, so the raw pointers stay
  // valid while partsOf runs.
  refill(*ShpDst, partsOf(*ShpSrc, ShapeCS(ShpSrc).get(), ShapeCS(ShpDst).get()));
}

// Converts Shp in place and hands back the same pointer, so no ownership changes. A shape for
// which IsLayerShape is true is returned untouched.
TGIS_Shape *TzkDefs::ProjectShape(TGIS_Shape *Shp, const TGIS_CSCoordinateSystem *csSrc,
                                  const TGIS_CSCoordinateSystem *csDst) {
  if (!Shp || Shp->IsLayerShape() || !needsTransform(csSrc, csDst)) return Shp;
  refill(*Shp, partsOf(*Shp, csSrc, csDst));
  return Shp;
}

TGIS_Point TzkDefs::SnapPoint(const TGIS_Shape *Shp, const TGIS_Point &_ptg, double _prec, double &_dist) {
  // Set before the shape is asked, so a null shape reports the largest distance together with the
  // unchanged point.
  _dist = GIS_MAX_DOUBLE;
  return Shp ? Shp->SnapPoint(_ptg, _prec, _dist) : _ptg;
}

// The leading :: picks the global function; without it the member would call itself without end.
TGIS_Extent TzkDefs::ExtentExpand(const TGIS_Extent &Ext, double dFactor) { return ::ExtentExpand(Ext, dFactor); }

TGIS_Extent TzkDefs::ExtentSpanned(const TGIS_Point &A, const TGIS_Point &B) {
  return {std::min(A.X, B.X), std::min(A.Y, B.Y), std::max(A.X, B.X), std::max(A.Y, B.Y)};
}

namespace {
thread_local TzkExportImageWarnings *tCurrentWarnings = nullptr;
}  // namespace

// Batches form a stack through FOuter, so they must end in reverse order of creation on the same
// thread, as local variables do.
TzkExportImageWarnings::TzkExportImageWarnings() : FOuter(tCurrentWarnings) { tCurrentWarnings = this; }

TzkExportImageWarnings::~TzkExportImageWarnings() {
  tCurrentWarnings = FOuter;
  if (FPictures == 0) return;
  if (FOuter) {
    // An inner batch hands its result outward and shows nothing: 3 pictures inside and 2 outside
    // make one message about 5, with each line listed once.
    FOuter->FPictures += FPictures;
    for (const QString &line : FLines)
      if (!FOuter->FLines.contains(line)) FOuter->FLines << line;
    return;
  }
  try {
    MessageDlgLocalized(QStringLiteral("%1 bilder sparades, men delar av webbkartorna saknas i dem:\n%2")
                            .arg(FPictures)
                            .arg(FLines.join(QLatin1Char('\n'))),
                        mtWarning, TMsgDlgButtons{mbOK});
  } catch (...) {
    // A warning that cannot be shown must not end the program from a destructor.
  }
}

TzkExportImageWarnings *TzkExportImageWarnings::Current() { return tCurrentWarnings; }

void TzkExportImageWarnings::Add(const QStringList &missing) {
  ++FPictures;
  for (const QString &line : missing)
    if (!FLines.contains(line)) FLines << line;
}

void TzkDefs::ExportToImage(const TGIS_ViewerBase *Viewer, const TGIS_Extent &Ext, int iWidth, int iHeight,
                            int iCompression, int iDPI, const QString &sPath) {
  // A bare name such as plan.png returns quietly here, before a null Viewer could throw.
  if (!sPath.contains(u'/')) return;
  if (!Viewer) throw Exception(QStringLiteral("No map to export into %1").arg(sPath));
  // Base maps are drawn fresh, not from what they keep for the screen.
  BaseMapBackup();
  try {
    const QFileInfo fi(sPath);
    if (!QDir().mkpath(fi.absolutePath()))
      throw Exception(QStringLiteral("Cannot create the folder of %1").arg(sPath));
    std::unique_ptr<TGIS_Layer> layer = GisCreateLayer(fi.completeBaseName(), sPath);
    auto *raster = dynamic_cast<TGIS_LayerPixel *>(layer.get());
    if (!raster) throw EGIS_Exception(QStringLiteral("Rasters cannot be written in this format: %1").arg(sPath));
    const QSize size(iWidth, iHeight);
    // Only the last extension picks the pixel format: plan.v2.PNG passes ".PNG", while the layer
    // is named plan.v2.
    raster->Build(sPath, Viewer->CS(), GisImageExtent(Ext, size), iWidth, iHeight,
                  LayerPixelSubFormat(QLatin1Char('.') + fi.suffix(), iCompression));
    // The image is written beside the target and renamed over it by SaveData, so a failure
    // up to here leaves an earlier file whole; a half-drawn raster is never saved.
    QStringList missing;
    raster->Bitmap() = GisRenderToImage(*Viewer, Ext, size, iDPI, nullptr, kGisTileWaitMs, &missing)
                           .convertToFormat(QImage::Format_RGB888);
    raster->SaveData();
    // The picture is kept, but the user must know that web maps left holes in it.
    if (!missing.isEmpty()) {
      if (TzkExportImageWarnings *batch = TzkExportImageWarnings::Current())
        batch->Add(missing);
      else
        MessageDlgLocalized(QStringLiteral("Bilden %1 sparades, men delar av webbkartorna saknas i den:\n%2")
                                .arg(QDir::toNativeSeparators(sPath), missing.join(QLatin1Char('\n'))),
                            mtWarning, TMsgDlgButtons{mbOK});
    }
  } catch (...) {
    // The flags must come back before the exception leaves, or the map would go on without its
    // base maps marked.
    BaseMapRestore();
    throw;
  }
  BaseMapRestore();
}

void TzkDefs::BaseMapBackup() {
  // Backups do not nest. A second one before BaseMapRestore would find the flags already cleared
  // and replace the list with one lacking those layers, so they would stay unmarked.
  FlstBaseMapLayers.reset();
  auto lst = std::make_unique<std::vector<TGIS_Layer *>>();
  if (FViewer)
    for (TGIS_Layer *l : FViewer->Layers())
      if (l->Basemap()) {
        lst->push_back(l);
        l->SetBasemap(false);
      }
  FlstBaseMapLayers = std::move(lst);
}

void TzkDefs::BaseMapRestore() {
  if (!FlstBaseMapLayers) return;
  // Only layers the map still holds: one removed meanwhile may be gone.
  for (TGIS_Layer *l : *FlstBaseMapLayers)
    if (FViewer && FViewer->IndexOf(l) >= 0) l->SetBasemap(true);
  FlstBaseMapLayers.reset();
}

TGIS_LayerPixelSubFormat TzkDefs::LayerPixelSubFormat(const QString &sExt, int iCompression) {
  TGIS_LayerPixelSubFormat f;
  f.PixelFormat = TGIS_PixelFormat::RGB;
  f.GrayScale = false;
  f.CompressionLevel = iCompression;
  // The dot is optional and case is ignored, so ".JPG" and "jpg" both end as "jpg".
  const QString ext = sExt.startsWith(u'.') ? sExt.mid(1).toLower() : sExt.toLower();
  if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) {
    f.SubFormat = TGIS_PixelSubFormat::JPEG;
    f.Compression = TGIS_CompressionType::JPEG;
  } else if (ext == QLatin1String("png")) {
    f.SubFormat = TGIS_PixelSubFormat::PNG;
    f.Compression = TGIS_CompressionType::PNG;
  } else if (ext == QLatin1String("tif") || ext == QLatin1String("tiff")) {
    f.SubFormat = TGIS_PixelSubFormat::None;
    f.Compression = TGIS_CompressionType::LZW;
  } else {
    f.SubFormat = TGIS_PixelSubFormat::None;
    f.Compression = TGIS_CompressionType::None;
  }
  return f;
}

// A null layer fails the cast and gives false; a point layer qualifies only if it has all three
// fields.
bool TzkDefs::LayerIsInvPunkt(const TGIS_Layer *lay) {
  const auto *lv = dynamic_cast<const TGIS_LayerVector *>(lay);
  if (!lv || lv->DefaultShapeType() != TGIS_ShapeType::Point) return false;
  for (const char *name : {"Namn", "Yta", "BetesTyp"})
    if (lv->FindField(QString::fromLatin1(name)) < 0) return false;
  return true;
}

TzkInvTyp TzkDefs::InvTyp(const TGIS_Shape *shp) {
  if (!shp) return itNone;
  const QString field = QStringLiteral("InvTyp");
  if (shp->FindField(field) < 0) return itSkog;
  const QString value = shp->GetFieldAsString(field).trimmed();
  // An empty value means undecided only while the shape is new; on an existing shape it reads as
  // itSkog, like a missing field.
  if (value.isEmpty()) return shp->IsNewShape() ? itNone : itSkog;
  bool ok = false;
  const int n = value.toInt(&ok);
  // A number that names no kind is read like a value that is no number.
  return ok && n >= itNone && n <= itLav ? TzkInvTyp(n) : itSkog;
}

