#include "editing/zkClipBoardShape.h"

#include "core/zkDefs.h"
#include "core/zkException.h"
#include "kit/GisCS.h"
#include "kit/GisException.h"
#include "kit/GisFileSet.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisShape.h"
#include "kit/GisViewerBase.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The companion file that holds the field values whole: a DBF cuts names to 10 characters and
// texts to 254 bytes.
const QString kClipValuesExt = QStringLiteral(".values");
constexpr quint32 kClipValuesMagic = 0x4d434c56;   // "MCLV"
constexpr quint32 kClipValuesVersion = 1;

using ClipValues = std::vector<std::pair<QString, QVariant>>;

// The clipboard opened, or null when there is no file or it does not open.
std::unique_ptr<TGIS_LayerSHP> openClipBoard() {
  const QString path = TzkClipBoardShape::FileName();
  if (!QFileInfo::exists(path)) return nullptr;
  auto lay = std::make_unique<TGIS_LayerSHP>();
  lay->SetPath(path);
  lay->SetUseConfig(false);
  try {
    lay->Open();
  } catch (const Exception &) {
    return nullptr;
  }
  return lay;
}

TGIS_Shape *firstShape(TGIS_LayerSHP &lay) {
  for (TGIS_Shape *shp : lay.Loop(GisWholeWorld())) return shp;
  return nullptr;
}

bool sameName(const QStringList &names, const QString &name) {
  for (const QString &n : names)
    if (n.trimmed().compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// Ties the values file to the shapefile it was written with, so that a shapefile another writer
// put in place alone (an older build of the program) is never read with stale values.
QByteArray clipSetDigest(const QString &base) {
  QCryptographicHash hash(QCryptographicHash::Sha1);
  for (const char *ext : {".shp", ".dbf"}) {
    QFile f(GisExistingFile(base + QLatin1String(ext)));
    if (!f.open(QIODevice::ReadOnly)) return {};
    if (!hash.addData(&f)) return {};
  }
  return hash.result();
}

void writeClipValues(const QString &base, const TGIS_Shape &shp) {
  const TGIS_FieldList &fields = shp.Fields();
  QFile f(base + kClipValuesExt);
  const auto failed = [&f] {
    return EGIS_Exception(QStringLiteral("Kan inte skriva %1: %2").arg(QDir::toNativeSeparators(f.fileName()), f.errorString()));
  };
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw failed();
  QDataStream out(&f);
  out.setVersion(QDataStream::Qt_6_0);
  out << kClipValuesMagic << kClipValuesVersion << clipSetDigest(base) << qint32(fields.Count());
  for (int i = 0; i < fields.Count(); ++i) out << fields.At(i).Name << shp.GetFieldAt(i);
  if (out.status() != QDataStream::Ok || !f.flush()) throw failed();
}

// The values stored beside the clipboard's shapefile; nothing when there are none or they do
// not belong to the shapefile in place.
std::optional<ClipValues> readClipValues(const QString &shpPath) {
  const QFileInfo fi(shpPath);
  const QString base = fi.dir().filePath(fi.completeBaseName());
  QFile f(GisExistingFile(base + kClipValuesExt));
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  QDataStream in(&f);
  in.setVersion(QDataStream::Qt_6_0);
  quint32 magic = 0, version = 0;
  QByteArray digest;
  qint32 count = 0;
  in >> magic >> version >> digest >> count;
  if (in.status() != QDataStream::Ok || magic != kClipValuesMagic || version != kClipValuesVersion || count < 0 ||
      digest.isEmpty() || digest != clipSetDigest(base))
    return std::nullopt;
  ClipValues values;
  for (qint32 i = 0; i < count; ++i) {
    QString name;
    QVariant value;
    in >> name >> value;
    if (in.status() != QDataStream::Ok) return std::nullopt;
    values.emplace_back(std::move(name), std::move(value));
  }
  return values;
}

const QVariant *clipValueOf(const ClipValues &values, const QString &name) {
  for (const auto &[n, v] : values)
    if (n.compare(name, Qt::CaseInsensitive) == 0) return &v;
  return nullptr;
}

} // namespace

TzkClipBoardShape::TzkClipBoardShape(QObject *Owner) : QObject(Owner) {}

QString TzkClipBoardShape::FileName() {
  if (!zkDefs) throw Exception(QStringLiteral("Internt fel: klippbordet behöver programmets definitioner."));
  return zkDefs->ClipBoardShapeFN();
}

void TzkClipBoardShape::Assign(const TGIS_Shape *Shp) {
  const QString path = FileName();
  const QFileInfo fi(path);
  const QString base = fi.dir().filePath(fi.completeBaseName());
  if (!Shp) {
    TzkDefs::LayerDeleteFiles(path);
    QFile::remove(GisExistingFile(base + kClipValuesExt));
    return;
  }
  // Written whole under a name of its own, then swapped in: another copy of the program reading
  // the clipboard meanwhile sees the old shape or the new one, never half of one.
  const QString tempBase = GisTempBesideBase(path);
  const QStringList exts = TGIS_LayerSHP::CompanionExtensions() << kClipValuesExt;
  try {
    TGIS_LayerSHP lay;
    lay.SetUseConfig(false);
    lay.SetSupportedShapes({Shp->ShapeType()});
    lay.Build(tempBase + QStringLiteral(".shp"), GisNoWorld(), Shp->ShapeType(), Shp->Dimension());
    const TGIS_LayerVector *src = Shp->Layer();
    if (src) lay.ImportStructure(*src);
    // The file is in the map's system, so the shape is converted from its layer's into it; a map
    // without a system leaves the shape in its layer's.
    const TGIS_ViewerBase *viewer = zkDefs->Viewer();
    if (viewer && viewer->CS() && !viewer->CS()->IsNone())
      lay.SetCS(viewer->CS());
    else if (src && src->CS())
      lay.SetCS(src->CS());
    lay.AddShape(*Shp->CreateCopyCS(lay), true);
    lay.SaveAll();
    writeClipValues(tempBase, *Shp);
  } catch (...) {
    GisRemoveFileSet(tempBase, exts);
    throw;
  }
  GisReplaceFileSet(base, tempBase, exts);
  TzkDefs::LayerDeleteTempFiles(path);
  FAssignedFromShapeType = Shp->ShapeType();
}

bool TzkClipBoardShape::AssignTo(TGIS_Shape *Shp, const QString &sFldsToSkip) {
  if (!Shp) return false;
  std::unique_ptr<TGIS_LayerSHP> lay = openClipBoard();
  if (!lay) return false;
  const TGIS_Shape *stored = firstShape(*lay);
  if (!stored) return false;
  TGIS_Shape *target = Shp->IsLayerShape() ? Shp->MakeEditable() : Shp;
  if (!target) return false;
  const TGIS_LayerVector *own = target->Layer();
  // Into the target layer's system, so that the shape lands where it was on the map.
  std::unique_ptr<TGIS_Shape> moved;
  try {
    if (own) moved = stored->CreateCopyCS(*own);
  } catch (const EGIS_CSException &) {
    return false;
  }
  const TGIS_Shape &geom = moved ? *moved : *stored;
  // A line taken as an area: its rings are closed, as every area's are.
  const bool bClose = geom.ShapeType() == TGIS_ShapeType::Arc && target->ShapeType() == TGIS_ShapeType::Polygon;
  target->Reset();
  for (int p = 0; p < geom.GetNumParts(); ++p) {
    const int n = geom.GetPartSize(p);
    if (n == 0) continue;
    target->AddPart();
    for (int i = 0; i < n; ++i) target->AddPoint(geom.GetPoint(p, i));
    const TGIS_Point first = geom.GetPoint(p, 0), last = geom.GetPoint(p, n - 1);
    if (bClose && n > 1 && (first.X != last.X || first.Y != last.Y)) target->AddPoint(first);
  }
  FAssignedFromShapeType = stored->ShapeType();
  if (own) {
    // The values kept whole beside the shapefile, by the source's own field names; a clipboard
    // without them has only what its DBF could hold.
    const std::optional<ClipValues> whole = readClipValues(lay->Path());
    const QStringList skip = sFldsToSkip.split(QLatin1Char(';'));
    for (int i = 0; i < own->FieldCount(); ++i) {
      const QString name = own->FieldInfo(i).Name;
      if (sameName(skip, name)) continue;
      if (whole) {
        if (const QVariant *v = clipValueOf(*whole, name)) target->SetField(name, *v);
      } else if (lay->FindField(name) >= 0) {
        target->SetField(name, stored->GetField(name));
      }
    }
  }
  return true;
}

bool TzkClipBoardShape::HasData() const {
  std::unique_ptr<TGIS_LayerSHP> lay = openClipBoard();
  return lay && firstShape(*lay);
}
// ---- TzkCanvasCopy

TzkCanvasCopy::TzkCanvasCopy(QObject *Owner)
    : QObject(Owner), FBitMap(33, 33, QImage::Format_ARGB32_Premultiplied) {
  FBitMap.fill(Qt::transparent);
}

void TzkCanvasCopy::Save(const QPoint &P) {
  // Right and bottom edges are exclusive, so 32 x 32 pixels move.
  FRectCanvas = QRect(QPoint(P.x() - FiWidthDiv2, P.y() - FiHeightDiv2), QPoint(P.x() + FiWidthDiv2 - 1, P.y() + FiHeightDiv2 - 1));
  FRectBitMap = QRect(0, 0, 2 * FiWidthDiv2, 2 * FiHeightDiv2);
  if (!FCanvas) return;
  if (FBitMap.format() != FCanvas->format()) FBitMap = QImage(FiWidth, FiHeight, FCanvas->format());
  FBitMap.fill(Qt::transparent);
  QPainter p(&FBitMap);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(FRectBitMap, *FCanvas, FRectCanvas);
}

void TzkCanvasCopy::Restore() {
  if (!FCanvas || FRectCanvas.isNull()) return;
  QPainter p(FCanvas);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(FRectCanvas, FBitMap, FRectBitMap);
}
