#include "plan/zkImgCat.h"

#include "core/zkSplash.h"
#include "core/zkCoordinateSystem.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "plan/zkRBPDefs.h"
#include "kit/GisCS.h"
#include "kit/GisFilter.h"
#include "kit/GisLayerFactory.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisShape.h"
#include "kit/GisTopology.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"
#include "platform/Questions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

// Footprints are tested and stored in the boundary's system; a raster guessed to be in the
// other national grid is brought over. A boundary of no guessed system takes extents as they are.
TGIS_Extent extentForBoundary(const TGIS_Extent &ext, int rasterEPSG, int boundaryEPSG) {
  if (rasterEPSG == boundaryEPSG || !zkDefs) return ext;
  const TzkCoordinateSystem &cs = *zkDefs->CoordinateSystems();
  if (boundaryEPSG == 2400) return cs.CSSweRef99TM()->ExtentToCS(*cs.CSRT90(), ext);
  if (boundaryEPSG == 3006) return cs.CSRT90()->ExtentToCS(*cs.CSSweRef99TM(), ext);
  return ext;
}

QString whole(double d) { return QString::asprintf("%.0f", d); }

}  // namespace

TzkImgCat::TzkImgCat(QObject *Owner) : QObject(Owner) {}

int TzkImgCat::GuessEPSG(const TGIS_Extent &Extent) {
  switch (whole(Extent.XMin).size()) {
    case 6: return 3006;
    case 7: return 2400;
    default: return 0;
  }
}

QString TzkImgCat::ImagePath(const QString &sFile, const QString &sDataRoot) {
  const QString root = zkNativePath(sDataRoot);
  const QString file = zkNativePath(sFile);
  // Only a whole folder name counts: "/data" is no prefix of "/database/x.tif".
  if (root.isEmpty() || file.size() <= root.size() || !file.startsWith(root, Qt::CaseInsensitive)) return sFile;
  const bool rootEndsInDelimiter = root.endsWith(QLatin1Char('/'));
  if (!rootEndsInDelimiter && file.at(root.size()) != QLatin1Char('/')) return sFile;
  QString rest = file.mid(root.size());
  if (rootEndsInDelimiter) rest.prepend(QLatin1Char('/'));
  return QStringLiteral("$Mirvalo") + rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

QString TzkImgCat::GetPath() {
  TFileQuestion q;
  q.Filter = GisSupportedFiles(GIS_FILES_ALL);
  q.Folder = zkDefs ? zkDefs->Env()->DataRoot() : QString();
  q.MultiSelect = true;
  const TFileAnswer a = Questions().OpenFile(q);
  if (!a.Accepted || a.Files.isEmpty()) return {};
  return a.Files.first();
}

void TzkImgCat::Build4OneBy(int iIntId) {
  (void)iIntId;
  TzkSameBy *by = zkRBPDefs ? zkRBPDefs->SameBy() : nullptr;
  if (!by) return;
  const QString file = GetPath();
  if (!file.isEmpty()) Build(by->IntId(), file);
}

void TzkImgCat::Build4AllByar(TzkSplash &Progress) {
  const QString file = GetPath();
  if (file.isEmpty()) return;
  Progress.show();
  struct Hide {
    TzkSplash &s;
    ~Hide() { s.hide(); }
  } hide{Progress};
  const TzkSameByar &byar = TzkRBPDefsPlan::SameByar();
  for (int i = 0; i < byar.Count(); ++i) {
    const TzkSameBy *by = byar.ItemsGet(i);
    Progress.ShowMsg(by->Namn());
    Build(by->IntId(), file);
  }
}

bool TzkImgCat::Build(int iIntId, const QString &sRasterFile) {
  const QString boundaryPath = TzkRBPDefsPlan::SameByar().PathSameBy();
  if (boundaryPath.isEmpty()) return false;
  std::unique_ptr<TGIS_LayerVector> boundaryLayer = TzkRBPDefsPlan::OpenVectorLayer(boundaryPath);
  if (!boundaryLayer) return false;

  std::unique_ptr<TGIS_Shape> boundary;
  QString namn;
  if (boundaryLayer->FindField(QStringLiteral("Sameby_Id")) >= 0) {
    const QString query = TGIS_Filter::Condition(QStringLiteral("Sameby_Id"), TGIS_FilterCompare::Equal, iIntId);
    for (TGIS_Shape *shp : boundaryLayer->Loop(GisWholeWorld(), query)) {
      boundary = shp->CreateCopy();
      if (shp->FindField(QStringLiteral("Namn")) >= 0) namn = shp->GetFieldAsString(QStringLiteral("Namn"));
      break;
    }
  }
  if (!boundary) return false;
  const int boundaryEPSG = GuessEPSG(boundaryLayer->Extent());

  const QFileInfo raster(sRasterFile);
  const QString folder = raster.absolutePath();
  const QString catPath = folder + QLatin1Char('/') + TzkDefs::Name2FileName(namn) + QStringLiteral(".shp");
  // Only the catalogue's own files go: a raster named like the sameby may lie in the folder.
  TGIS_LayerSHP::DeleteFiles(catPath);
  TzkDefs::LayerDeleteTempFiles(catPath);
  TGIS_LayerSHP cat;
  cat.Build(catPath, GisNoWorld(), TGIS_ShapeType::Polygon);
  cat.AddField(QStringLiteral("Image"), TGIS_FieldType::String, 128);
  for (const char *f : {"XMin", "XMax", "YMin", "YMax"})
    cat.AddField(QString::fromLatin1(f), TGIS_FieldType::Number, 12, 0);
  // The stored extents are in the boundary's system; say so in the catalogue's ".prj".
  if (boundaryEPSG) cat.SetCSByEPSG(boundaryEPSG);
  const QString ini = folder + QLatin1Char('/') + raster.completeBaseName() + QStringLiteral(".ini");
  if (QFileInfo(ini).isFile())
    TzkDefs::CopyFile(ini, folder + QLatin1Char('/') + QFileInfo(catPath).completeBaseName() + QStringLiteral(".ini"));

  const QString dataRoot = zkDefs ? zkDefs->Env()->DataRoot() : QString();
  const QString catAbs = QFileInfo(catPath).absoluteFilePath();
  TGIS_Topology topo;
  const QDir dir(folder);
  const QStringList files = dir.entryList({QStringLiteral("*.") + raster.suffix()},
                                          QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
  for (const QString &name : files) {
    const QString path = dir.absoluteFilePath(name);
    if (path == catAbs) continue;  // a catalogue of shapefiles never lists itself
    std::unique_ptr<TGIS_Layer> lay = GisCreateLayer(QFileInfo(path).completeBaseName(), path);
    if (!lay) continue;
    try {
      lay->Open();
    } catch (...) {
      continue;
    }
    const TGIS_Extent ext = extentForBoundary(lay->Extent(), GuessEPSG(lay->Extent()), boundaryEPSG);
    if (ext.IsEmpty()) continue;
    TGIS_Shape footprint(TGIS_ShapeType::Polygon);
    footprint.AddPart();
    for (const TGIS_Point &p : {TGIS_Point{ext.XMin, ext.YMin}, TGIS_Point{ext.XMax, ext.YMin}, TGIS_Point{ext.XMax, ext.YMax},
                                TGIS_Point{ext.XMin, ext.YMax}, TGIS_Point{ext.XMin, ext.YMin}})
      footprint.AddPoint(p);
    if (!topo.Intersect(footprint, *boundary)) continue;
    TGIS_Shape *shp = cat.AddShape(footprint, false);
    shp->SetField(QStringLiteral("Image"), ImagePath(path, dataRoot));
    shp->SetField(QStringLiteral("XMin"), whole(ext.XMin));
    shp->SetField(QStringLiteral("XMax"), whole(ext.XMax));
    shp->SetField(QStringLiteral("YMin"), whole(ext.YMin));
    shp->SetField(QStringLiteral("YMax"), whole(ext.YMax));
  }
  cat.SaveAll();
  cat.Close();
  TzkDefs::LayerDeleteTempFiles(catPath);
  return true;
}
