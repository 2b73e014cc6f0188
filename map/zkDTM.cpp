/*
 * Answers height queries from one raster layer that the constructor opens and keeps inactive. HOH
 * reads a single cell around the point and turns every failure or unusable value into 0, so
 * callers need no error handling. DTMObject and DTMObjectFree manage the shared instance.
 */
#include "map/zkDTM.h"

#include "core/zkCoordinateSystem.h"
#include "core/zkDefs.h"
#include "kit/GisLayerFactory.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/GisViewerBase.h"

#include <QFileInfo>

#include <cmath>

namespace {
std::unique_ptr<TzkDTM> gDTM;
}

TzkDTM::TzkDTM(QObject *Owner, TGIS_ViewerBase *Viewer)
    : QObject(Owner), FViewer(Viewer), FViewerAlive(dynamic_cast<QObject *>(Viewer)), FbViewerGuarded(!FViewerAlive.isNull()) {
  const QString sFile = zkDefs ? zkDefs->DTM() : QString();
  if (sFile.isEmpty() || !QFileInfo(sFile).isFile()) return;
  try {
    std::unique_ptr<TGIS_Layer> lay = GisCreateLayer(QString(), sFile);
    if (auto *pix = dynamic_cast<TGIS_LayerPixel *>(lay.get())) {
      // Ownership moves only after the cast succeeds; a layer of another kind stays with lay and
      // is freed there.
      lay.release();
      FlayDTM.reset(pix);
      FlayDTM->Open();
      if (!FlayDTM->CS() && zkDefs->CoordinateSystems()) zkDefs->CoordinateSystems()->LayerProjectionSet(*FlayDTM);
      FlayDTM->SetActive(false);
      FGridQuery.assign(1, std::vector<float>(1, 0.0f));
    }
  } catch (const Exception &) {
    FlayDTM.reset();  // an unreadable grid answers 0, as a missing one does
  }
}

TzkDTM::~TzkDTM() = default;

// Null once a guarded viewer is gone. A viewer that is no QObject cannot be watched and is
// returned as given.
TGIS_ViewerBase *TzkDTM::viewer() const { return FbViewerGuarded && !FViewerAlive ? nullptr : FViewer; }

int TzkDTM::HOH(const TGIS_Point &Pnt) {
  if (!FlayDTM) return 0;
  FExt = TGIS_Extent{Pnt.X - 0.1, Pnt.Y - 0.1, Pnt.X + 0.1, Pnt.Y + 0.1};
  try {
    if (!FlayDTM->GetGrid(FExt, FGridQuery, viewer() ? viewer()->CS().get() : nullptr)) return 0;
  } catch (const Exception &) {
    return 0;
  }
  const float v = FGridQuery[0][0];
  // Only heights above 0 and below 10000 pass.
  if (std::isnan(v) || v == -99999.0f || double(v) == FlayDTM->NoDataValue() || v <= 0 || v >= 10000) return 0;
  // 12.5 gives 12 and 13.5 gives 14.
  return int(std::nearbyint(v));  // halfway goes to the even one
}

TzkDTM *DTMObject() {
  if (!gDTM) gDTM = std::make_unique<TzkDTM>(nullptr, zkMainViewerBase());
  return gDTM.get();
}

void DTMObjectFree() {
  // gDTM is already empty when the model is destroyed at the end of this scope.
  std::unique_ptr<TzkDTM> dtm = std::move(gDTM);
}
