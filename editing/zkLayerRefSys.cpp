#include "editing/zkLayerRefSys.h"

#include "core/zkCoordinateSystem.h"
#include "core/zkDefs.h"
#include "kit/GisCS.h"
#include "kit/GisLayerFactory.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/GisViewerBase.h"

#include <QFileInfo>

#include <cmath>
#include <vector>

namespace {

using TParts = std::vector<std::vector<TGIS_Point3D>>;

TParts partsOf(const TGIS_Shape &shp) {
  TParts parts;
  for (int part = 0; part < shp.GetNumParts(); ++part) {
    auto &points = parts.emplace_back();
    for (int i = 0; i < shp.GetPartSize(part); ++i) points.push_back(shp.GetPoint3D(part, i));
  }
  return parts;
}

// A shape's parts with every point transformed; z and m stay as they were.
struct TransformedShape {
  TGIS_Shape *Shape;
  TParts Parts;
};

TransformedShape transformed(TGIS_Shape &shp, const TGIS_CSCoordinateSystem &csIn, const TGIS_CSCoordinateSystem &csOut) {
  TransformedShape t{&shp, partsOf(shp)};
  for (auto &points : t.Parts)
    for (TGIS_Point3D &p : points) {
      const TGIS_Point xy = csIn.ToCS(csOut, TGIS_Point{p.X, p.Y});
      if (!std::isfinite(xy.X) || !std::isfinite(xy.Y))
        throw EGIS_CSException(QStringLiteral("Punkten %1 %2 kan inte föras över till %3")
                                   .arg(p.X, 0, 'f').arg(p.Y, 0, 'f').arg(csOut.Description()));
      p.X = xy.X;
      p.Y = xy.Y;
    }
  return t;
}

void setGeometry(TGIS_Shape &shp, const TParts &parts) {
  shp.Reset();
  for (const auto &points : parts) {
    shp.AddPart();
    for (const TGIS_Point3D &p : points) shp.AddPoint(p);
  }
}

// The layer's scope is set aside while every shape is visited.
class ScopeAside {
public:
  explicit ScopeAside(TGIS_LayerVector &lay) : lay_(lay), scope_(lay.Scope()) {
    if (!scope_.isEmpty()) lay_.SetScope(QString());
  }
  ~ScopeAside() {
    if (scope_.isEmpty()) return;
    try {
      lay_.SetScope(scope_);
    } catch (...) {
      // It parsed when it was set.
    }
  }

private:
  TGIS_LayerVector &lay_;
  QString scope_;
};

void layerProjectionSet(TGIS_Layer &lay) {
  if (zkDefs && zkDefs->CoordinateSystems()) {
    zkDefs->CoordinateSystems()->LayerProjectionSet(lay);
    return;
  }
  TzkCoordinateSystem own;
  own.LayerProjectionSet(lay);
}

}  // namespace

TzkLayerRefSys::TzkLayerRefSys() : FiRefSysOut(zkDefs ? zkDefs->RefSysEPSG() : 3006) {}

TzkLayerRefSys::~TzkLayerRefSys() { layerFree(); }

void TzkLayerRefSys::layerFree() {
  FLayer = nullptr;
  FLayerOwned.reset();
}

bool TzkLayerRefSys::LayerIsViewers() const { return FLayer && !FLayerOwned; }

int TzkLayerRefSys::RefSysIn() const { return FLayer && FLayer->CS() ? FLayer->CS()->EPSG() : 0; }

void TzkLayerRefSys::InPathSet(const QString &sPath) {
  FsInPath = sPath;
  layerFree();
  if (sPath.isEmpty() || !QFileInfo(sPath).isFile()) return;
  int count = 0;
  TGIS_Layer *lay = zkDefs ? zkDefs->Search4LayerFromPath(sPath, count) : nullptr;
  if (lay) {
    FLayer = dynamic_cast<TGIS_LayerVector *>(lay);
  } else {
    std::unique_ptr<TGIS_Layer> own = GisCreateLayer(QFileInfo(sPath).completeBaseName(), sPath);
    if (auto *vec = dynamic_cast<TGIS_LayerVector *>(own.get())) {
      try {
        vec->Open();
        FLayer = vec;
        FLayerOwned = std::move(own);
      } catch (const std::exception &) {
        // A file that does not open is no layer to rewrite.
      }
    }
  }
  if (!FLayer) return;
  if (!FLayer->CS() || FLayer->CS()->IsNone()) layerProjectionSet(*FLayer);
  if (RefSysIn() == 2400)
    FiRefSysOut = 3006;
  else if (RefSysIn() == 3006)
    FiRefSysOut = 2400;
}

bool TzkLayerRefSys::Execute() {
  FsStatus.clear();
  if (!FLayer) {
    FsStatus = TxtNoInPath;
    return false;
  }
  if (RefSysIn() == FiRefSysOut) {
    FsStatus = TxtSameRefSys;
    return false;
  }
  try {
    rewrite(*FLayer);
  } catch (const Exception &e) {
    FsStatus = e.Message();
    return false;
  } catch (const std::exception &e) {
    FsStatus = QString::fromLocal8Bit(e.what());
    return false;
  }
  if (TGIS_ViewerBase *viewer = FLayer->Viewer()) {
    if (zkDefs && zkDefs->OnLegendRefresh) zkDefs->OnLegendRefresh();
    viewer->InvalidateWholeMap();
  }
  FsStatus = TxtRefSysChanged;
  return true;
}

void TzkLayerRefSys::rewrite(TGIS_LayerVector &lay) {
  const TGIS_CSCoordinateSystemPtr csOut = TGIS_CSFactory::ByEPSG(FiRefSysOut);
  if (csOut->Error()) throw EGIS_CSException(csOut->ErrorMessage());
  lay.Open();
  const TGIS_CSCoordinateSystemPtr csIn = lay.CS() ? lay.CS() : TGIS_CSFactory::None();

  // Every point first: a point that cannot be transformed stops the work before any change.
  std::vector<TransformedShape> all;
  {
    ScopeAside aside(lay);
    for (TGIS_Shape *shp : lay.Loop(GisWholeWorld())) all.push_back(transformed(*shp, *csIn, *csOut));
  }

  const bool hadChanges = lay.MustSave();
  std::vector<std::unique_ptr<TGIS_Shape>> before;
  try {
    for (TransformedShape &t : all) {
      TGIS_Shape *shp = t.Shape->MakeEditable();
      if (!shp) continue;
      if (hadChanges) before.push_back(shp->CreateCopy());
      setGeometry(*shp, t.Parts);
    }
    // Set while the moved shapes are unsaved, the system reaches the file with them in the one
    // set the save replaces (a shapefile's .prj), never ahead of them.
    lay.SetCS(csOut);
    lay.SaveAll();
  } catch (...) {
    // Back to the system and shapes the layer had, the system first, while the changes are
    // unsaved and it touches no file. Changes the layer held before stay unsaved.
    try {
      lay.SetCS(csIn);
    } catch (...) {
      // A storage that keeps its system apart reports the save's error, not this one.
    }
    if (!hadChanges) {
      lay.RevertShapes();
    } else {
      for (const auto &b : before)
        if (TGIS_Shape *shp = lay.GetShape(b->Uid())) setGeometry(*shp, partsOf(*b));
    }
    lay.RecalcExtent();
    throw;
  }
}
