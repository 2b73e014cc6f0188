#include "editing/zkClipBoardShape.h"

#include "core/zkDefs.h"
#include "core/zkException.h"
#include "kit/GisCS.h"
#include "kit/GisFileSet.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisShape.h"
#include "kit/GisViewerBase.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include <memory>

namespace {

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

} // namespace

TzkClipBoardShape::TzkClipBoardShape(QObject *Owner) : QObject(Owner) {}

QString TzkClipBoardShape::FileName() {
  if (!zkDefs) throw Exception(QStringLiteral("Internt fel: klippbordet behöver programmets definitioner."));
  return zkDefs->ClipBoardShapeFN();
}

void TzkClipBoardShape::Assign(const TGIS_Shape *Shp) {
  const QString path = FileName();
  if (!Shp) {
    TzkDefs::LayerDeleteFiles(path);
    return;
  }
  const QFileInfo fi(path);
  const QString base = fi.dir().filePath(fi.completeBaseName());
  // Written whole under a name of its own, then swapped in: another copy of the program reading
  // the clipboard meanwhile sees the old shape or the new one, never half of one.
  const QString tempBase = GisTempBesideBase(path);
  const QStringList exts = TGIS_LayerSHP::CompanionExtensions();
  try {
    TGIS_LayerSHP lay;
    lay.SetUseConfig(false);
    lay.SetSupportedShapes({Shp->ShapeType()});
    lay.Build(tempBase + QStringLiteral(".shp"), GisNoWorld(), Shp->ShapeType(), Shp->Dimension());
    if (const TGIS_LayerVector *src = Shp->Layer()) lay.ImportStructure(*src);
    const TGIS_ViewerBase *viewer = zkDefs->Viewer();
    if (viewer && viewer->CS()) lay.SetCSByEPSG(viewer->CS()->EPSG());
    lay.AddShape(*Shp, true);
    lay.SaveAll();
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
  // A line taken as an area: its rings are closed, as every area's are.
  const bool bClose = stored->ShapeType() == TGIS_ShapeType::Arc && target->ShapeType() == TGIS_ShapeType::Polygon;
  target->Reset();
  for (int p = 0; p < stored->GetNumParts(); ++p) {
    const int n = stored->GetPartSize(p);
    if (n == 0) continue;
    target->AddPart();
    for (int i = 0; i < n; ++i) target->AddPoint(stored->GetPoint(p, i));
    const TGIS_Point first = stored->GetPoint(p, 0), last = stored->GetPoint(p, n - 1);
    if (bClose && n > 1 && (first.X != last.X || first.Y != last.Y)) target->AddPoint(first);
  }
  FAssignedFromShapeType = stored->ShapeType();
  if (const TGIS_LayerVector *own = target->Layer()) {
    const QStringList skip = sFldsToSkip.split(QLatin1Char(';'));
    for (int i = 0; i < own->FieldCount(); ++i) {
      const QString name = own->FieldInfo(i).Name;
      if (lay->FindField(name) < 0 || sameName(skip, name)) continue;
      target->SetField(name, stored->GetField(name));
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
