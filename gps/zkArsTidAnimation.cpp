/*
 * Makes one picture of the visible map per season and moves such pictures to and from a zip.
 * CreateBkgs drives the work: Search4Layers sorts the viewer's layers into per-season lists and
 * the shared FLayersPos, then the layers are switched off, one season's are switched on and the
 * map is exported, season after season. OpenZip fills the same picture files from an archive
 * without using layers. The layer pointers belong to the viewer, so the lists must be rebuilt or
 * cleared when its layers change.
 */
#include "gps/zkArsTidAnimation.h"

#include "core/zkDefs.h"
#include "core/zkZip.h"
#include "kit/GisLayerVector.h"
#include "kit/GisViewerBase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

bool zkExtentsTouch(const TGIS_Extent &a, const TGIS_Extent &b) {
  if (a.IsEmpty() || b.IsEmpty()) return false;
  return !(a.XMax < b.XMin || b.XMax < a.XMin || a.YMax < b.YMin || b.YMax < a.YMin);
}

int zkAnimationSpeed(const QString &sSecondsPerYear, int iArsTiderCount) {
  bool ok = false;
  int seconds = sSecondsPerYear.trimmed().toInt(&ok);
  if (!ok) seconds = 5;
  // Five seconds over eight seasons gives 5000 / 8 = 625 ms. The fallback to 5 is for unreadable
  // text; a typed 0 stays 0.
  const int seasons = iArsTiderCount > 0 ? iArsTiderCount : 8;
  // The default rounding mode rounds halves to the even neighbour.
  return int(std::nearbyint(double(seconds) * 1000.0 / double(seasons)));
}

QRect zkAnimationFitRect(int W, int H, int w, int h) {
  if (w <= 0 || h <= 0) return {};
  // True when the height is the limit. A 400 x 400 image in a 1000 x 500 area has ratios 2.5 and
  // 1.25, so it becomes 500 x 500 at x = 250. Equal ratios take the other way and fill the area.
  if (double(W) / w > double(H) / h) {
    const int width = int(std::lround(double(w) * H / h));
    return {(W - width) / 2, 0, width, H};
  }
  const int height = int(std::lround(double(h) * W / w));
  return {0, (H - height) / 2, W, height};
}

namespace {

// The built-in tables; their rows never change, and the layers' paint handlers point into them.
const TzkArstider &arstider() {
  static const TzkArstider table;
  return table;
}
const TzkBetesLandsTyper &betesLandsTyper() {
  static const TzkBetesLandsTyper table;
  return table;
}

// The pictures and zips go through the program's definitions object; without one it is a loud error.
TzkDefs &defs() {
  if (!zkDefs) throw Exception(QStringLiteral("The season animation needs the program's definitions object"));
  return *zkDefs;
}

}  // namespace

// --- TzkArsTidItem -------------------------------------------------------------------------------

TzkArsTidItem::TzkArsTidItem(TzkArsTidItems &Owner, const TzkArstid &ArsTid, const QString &fnBkgJPG)
    : FOwner(Owner), FArsTid(ArsTid), FfnBkgJPG(fnBkgJPG) {}

QString TzkArsTidItem::ZipName() const { return FArsTid.DirNamn() + QStringLiteral(".jpg"); }

bool TzkArsTidItem::Exists() const { return QFileInfo(FfnBkgJPG).isFile(); }

void TzkArsTidItem::DeleteBkg() {
  // The picture's world and system files go with it; the folder holds only the seasons' files.
  const QFileInfo info(FfnBkgJPG);
  QDir dir = info.absoluteDir();
  for (const QString &name : dir.entryList({info.completeBaseName() + QStringLiteral(".*")}, QDir::Files))
    dir.remove(name);
}

void TzkArsTidItem::LayersSetActive(bool bActive) {
  for (TGIS_Layer *lay : FLayersBL) lay->SetActive(bActive);
  // The handler captures the season's table row and not this item, so it does not depend on the
  // item's lifetime.
  const TzkArstid *at = &FArsTid;
  // Position layers are shared by the seasons and hold one handler at a time: activating a season
  // replaces the filter of the one before.
  for (TGIS_LayerVector *lay : FOwner.FLayersPos) {
    lay->SetActive(bActive);
    if (bActive)
      lay->PaintShapeEvent = [at](TGIS_Shape &shp) { at->MyOnPaintShape(shp); };
    else
      lay->PaintShapeEvent = nullptr;
  }
}

// Switches on this season's layers but does not switch off the others; CreateBkgs does that first.
void TzkArsTidItem::CreateBkg(const TGIS_ViewerBase &Viewer, int iWidth, int iHeight) {
  if (FOwner.ShowMsg) FOwner.ShowMsg(QStringLiteral("Förbereder ") + FArsTid.Namn());
  LayersSetActive(true);
  // Deleting before the early return below keeps an old picture from standing for a season that
  // now has no layers, since Exists looks at the file alone.
  DeleteBkg();
  if (FLayersBL.empty() && FOwner.FLayersPos.empty()) return;
  defs().ExportToImage(&Viewer, Viewer.VisibleExtent(), iWidth, iHeight, 100, 96, FfnBkgJPG);
}

// --- TzkArsTidItems ------------------------------------------------------------------------------

TzkArsTidItems::TzkArsTidItems() {
  if (!FDir.isValid()) throw Exception(QStringLiteral("cannot create a temporary folder: ") + FDir.errorString());
  // Item uses the season's enum value as an index into FItems, so this order must match the values
  // of TArsTid. Each season listed also needs a row in the table, as the result of Find is
  // dereferenced.
  for (TArsTid at : {atForVinter, atVinter, atVarVinter, atVar, atForSommar, atSommar, atSenSommar, atHost}) {
    const TzkArstid *season = arstider().Find(at);
    FItems.push_back(std::make_unique<TzkArsTidItem>(*this, *season, FDir.filePath(season->DirNamn() + QStringLiteral(".jpg"))));
  }
}

TzkArsTidItems::~TzkArsTidItems() = default;

// The layer pointers are dropped without being followed, so this works even after the layers
// themselves are gone.
void TzkArsTidItems::Clear() {
  FLayersPos.clear();
  FiArsTiderCount = 0;
  for (auto &item : FItems) {
    item->FLayersBL.clear();
    item->DeleteBkg();
  }
}

void TzkArsTidItems::Search4Layers(const TGIS_ViewerBase &Viewer) {
  Clear();
  const TGIS_Extent visible = Viewer.VisibleExtent();
  for (TGIS_Layer *lay : Viewer.Layers()) {
    const bool touches = zkExtentsTouch(Viewer.LayerProjectedExtent(*lay), visible);
    if (const TzkArstid *at = arstider().Find(lay)) {
      const TzkBetesLandsTyp *typ = betesLandsTyper().Find(lay);
      if (typ && (typ->Typ() == bltNyckel || typ->Typ() == bltKarn || typ->Typ() == bltBete) && touches)
        Item(at->Arstid()).FLayersBL.push_back(lay);
      // A layer that belongs to a season stops here even when its type or place rules it out, so
      // it cannot also be taken as a position layer.
      continue;
    }
    auto *vec = dynamic_cast<TGIS_LayerVector *>(lay);
    if (vec && vec->FindField(QStringLiteral("TimeStamp")) >= 0 && touches) FLayersPos.push_back(vec);
  }
  for (const auto &item : FItems)
    if (!item->FLayersBL.empty()) ++FiArsTiderCount;
  // A position layer can be filtered for any season, so one is enough to make all eight count,
  // even if just two seasons have grazing lands.
  if (!FLayersPos.empty()) FiArsTiderCount = Count();
}

void TzkArsTidItems::LayersSetActive(bool bActive) {
  for (auto &item : FItems) item->LayersSetActive(bActive);
}

void TzkArsTidItems::CreateBkgs(const TGIS_ViewerBase &Viewer, int iWidth, int iHeight) {
  Search4Layers(Viewer);
  {
    // One warning for all the pictures when web maps could not deliver in time.
    TzkExportImageWarnings warnings;
    try {
      for (auto &item : FItems) {
        // Without this the grazing lands of the season before would be drawn into this picture
        // too.
        LayersSetActive(false);
        item->CreateBkg(Viewer, iWidth, iHeight);
      }
    } catch (...) {
      // A failed export must not leave one season's layers and paint filter switched on in the
      // viewer.
      LayersSetActive(false);
      throw;
    }
    LayersSetActive(false);
  }
  if (ShowMsg) ShowMsg(QStringLiteral("Årstider klara"));
}

void TzkArsTidItems::SaveZip(const QString &sZipFile) const {
  // The pictures' world files lie beside them; the zip takes copies of the pictures alone.
  QTemporaryDir copies;
  if (!copies.isValid()) throw TzkZipException(QStringLiteral("cannot create a temporary folder: ") + copies.errorString());
  QStringList files;
  for (const auto &item : FItems) {
    // Seasons without a picture are left out of the zip, and OpenZip accepts such gaps.
    if (!item->Exists()) continue;
    const QString copy = copies.filePath(item->ZipName());
    if (!QFile::copy(item->FileName(), copy))
      throw TzkZipException(QStringLiteral("cannot copy %1 to %2").arg(item->FileName(), copy));
    files << copy;
  }
  defs().ZipFileList(sZipFile, files);
}

int TzkArsTidItems::OpenZip(const QString &sZipFile) {
  // Also needed for the copying below: QFile::copy refuses to overwrite, so a picture already
  // there would make it fail.
  Clear();
  QTemporaryDir unpacked;
  if (!unpacked.isValid()) throw TzkZipException(QStringLiteral("cannot create a temporary folder: ") + unpacked.errorString());
  defs().UnZip(sZipFile, unpacked.path());
  // Looking up the expected names, rather than listing the folder, keeps other entries of the
  // archive out of the picture folder.
  for (const auto &item : FItems) {
    const QString file = unpacked.filePath(item->ZipName());
    if (!QFileInfo(file).isFile()) continue;
    if (!QFile::copy(file, item->FileName())) {
      Clear();
      throw TzkZipException(QStringLiteral("cannot copy %1 to %2").arg(file, item->FileName()));
    }
    ++FiArsTiderCount;
  }
  return FiArsTiderCount;
}
