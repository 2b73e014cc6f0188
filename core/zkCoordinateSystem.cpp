#include "core/zkCoordinateSystem.h"

#include "kit/GisLayer.h"

#include <QFileInfo>

namespace {

// A system that did not read (an unreadable or refused .prj) is none: the digits give one.
bool hasNoSystem(const TGIS_Layer &lay) { return !lay.CS() || lay.CS()->IsNone() || lay.CS()->Error(); }

// Web-tile layers are made from definition texts that end ".ttkwp".
bool isWebTiles(const TGIS_Layer &lay) {
  return lay.Path().trimmed().endsWith(QLatin1String(".ttkwp"), Qt::CaseInsensitive);
}

// The two names a layer's .prj may have: its path with ".prj" appended, then with its extension
// changed.
QStringList prjCandidates(const QString &path) {
  const QFileInfo fi(path);
  return {path + QStringLiteral(".prj"), fi.suffix().isEmpty()
                                             ? path + QStringLiteral(".prj")
                                             : path.left(path.size() - fi.suffix().size()) + QStringLiteral("prj")};
}

bool setFromPrj(TGIS_Layer &lay, const QString &prj) {
  if (!QFileInfo(prj).isFile()) return false;
  TGIS_CSCoordinateSystemPtr cs = TGIS_CSFactory::ByWKTFile(prj);
  if (!cs || cs->Error() || cs->IsNone()) return false;
  lay.SetCS(cs);
  return true;
}

}  // namespace

TzkCoordinateSystem::TzkCoordinateSystem(QObject *owner)
    : QObject(owner), FCSRT90(TGIS_CSFactory::ByEPSG(2400)), FCSSweRef99TM(TGIS_CSFactory::ByEPSG(3006)) {}

int TzkCoordinateSystem::refSysEPSG() const { return OnRefSysEPSG ? OnRefSysEPSG() : 3006; }

void TzkCoordinateSystem::LayerProjectionSet(TGIS_Layer &lay) const {
  const QString path = lay.Path();
  if (hasNoSystem(lay) && !path.isEmpty()) {
    const QStringList prjs = prjCandidates(path);
    if (!setFromPrj(lay, prjs[0])) setFromPrj(lay, prjs[1]);
  }
  if (hasNoSystem(lay)) {
    if (!lay.IsOpened()) {
      try {
        lay.Open();
      } catch (const std::exception &) {
        return;  // a layer that does not open keeps no system; nothing to report here
      }
    }
    if (isWebTiles(lay)) return;
    const TGIS_Extent ext = lay.Extent();
    int epsg = refSysEPSG();
    // A layer without data tells nothing by its digits: it takes the working system.
    if (!ext.IsEmpty()) {
      const qsizetype len = QString::asprintf("%.0f", ext.XMin).size();
      if (len >= 1 && len <= 3)
        epsg = 4326;
      else if (len == 6)
        epsg = FCSSweRef99TM->EPSG();
      else if (len == 7)
        epsg = FCSRT90->EPSG();
    }
    lay.SetCS(TGIS_CSFactory::ByEPSG(epsg));
  }
  const TGIS_CSCoordinateSystemPtr cs = lay.CS();
  if (!cs) return;
  if (cs->WKT().compare(QLatin1String("TMRT90"), Qt::CaseInsensitive) == 0 ||
      cs->WKT().compare(QLatin1String("TMRT90_USBESS"), Qt::CaseInsensitive) == 0 ||
      cs->EPSG() == 3021 || cs->EPSG() == 3847)
    lay.SetCS(FCSRT90);
}

QString TzkCoordinateSystem::PrjNotRead(const TGIS_Layer &lay) {
  const QString path = lay.Path();
  if (path.isEmpty() || isWebTiles(lay)) return {};
  QString first;
  for (const QString &prj : prjCandidates(path)) {
    if (!QFileInfo(prj).isFile()) continue;
    const TGIS_CSCoordinateSystemPtr cs = TGIS_CSFactory::ByWKTFile(prj);
    if (!cs->Error()) return {};
    if (first.isEmpty())
      first = cs->ErrorMessage().contains(prj) ? cs->ErrorMessage() : prj + QStringLiteral(": ") + cs->ErrorMessage();
  }
  return first;
}
