/*
 * Helpers shared by the description windows: stamping a shape before a save, turning typed text
 * into a whole number, zooming the main view and wording an error. Stamps pass through a setter
 * that skips fields the layer lacks.
 */
#include "plan/zkPlanForm.h"

#include "core/zkDefs.h"
#include "kit/GisCS.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/GisViewerBase.h"
#include "platform/Exception.h"

#include <cmath>

void zkFieldSet(TGIS_Shape &Shp, const QString &sName, const QVariant &Value) {
  if (Shp.FindField(sName) >= 0) Shp.SetField(sName, Value);
}

void zkShapeStampsWrite(TGIS_Shape &Shp) {
  const QString user = zkDefs ? zkDefs->UserName() : QString();
  const QString nowGMT = TzkDefs::TimeAsString(TzkDefs::NowAsGMT());
  // Creation stamps go only to a new shape; the change stamps below go to both, so a new one has
  // equal times.
  if (Shp.IsNewShape()) {
    zkFieldSet(Shp, QStringLiteral("GUID"), TzkDefs::GUIDGetNew());
    zkFieldSet(Shp, QStringLiteral("SkapadAv"), user);
    zkFieldSet(Shp, QStringLiteral("SkapadDen"), nowGMT);
  }
  zkFieldSet(Shp, QStringLiteral("AndradAv"), user);
  zkFieldSet(Shp, QStringLiteral("AndradDen"), nowGMT);
}

int zkWholeNumber(const QString &s, bool *pOk) {
  bool ok = false;
  const QString t = s.trimmed();
  int v = t.toInt(&ok);
  if (!ok) {
    const double d = t.toDouble(&ok);
    // "12.0" gives 12, while "12.5" fails. The 2e9 limit keeps the cast to int within range.
    ok = ok && std::floor(d) == d && std::fabs(d) < 2e9;
    v = ok ? int(d) : 0;
  }
  if (pOk) *pOk = ok;
  return v;
}

void zkShapeZoomTo(const TGIS_Shape &shp) {
  TGIS_ViewerBase *viewer = zkMainViewerBase();
  if (!viewer) return;
  TGIS_Extent ext = shp.Extent();
  try {
    const TGIS_LayerVector *lay = shp.Layer();
    if (lay && lay->CS() && viewer->CS()) ext = lay->CS()->ExtentToCS(*viewer->CS(), ext);
  } catch (const EGIS_CSException &) {
    return;
  }
  viewer->SetVisibleExtent(ext);
}

QString zkSaveFailText(const std::exception &e) {
  return QStringLiteral("Fel vid sparning: ") + ExceptionMessage(e);
}
