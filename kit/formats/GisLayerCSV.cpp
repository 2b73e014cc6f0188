#include "kit/formats/GisLayerCSV.h"

#include "kit/GisException.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

QString TGIS_LayerCSV::openName() const {
  // The driver takes other extensions than .csv only with its prefix.
  if (QFileInfo(Path()).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0) return Path();
  return QStringLiteral("CSV:") + Path();
}

QStringList TGIS_LayerCSV::openOptions() const {
  return {QStringLiteral("X_POSSIBLE_NAMES=X,Lon*,East*,Easting"), QStringLiteral("Y_POSSIBLE_NAMES=Y,Lat*,North*,Northing"),
          QStringLiteral("GEOM_POSSIBLE_NAMES=WKT"), QStringLiteral("KEEP_GEOM_COLUMNS=NO")};
}

QStringList TGIS_LayerCSV::layerCreationOptions() const {
  QStringList o{QStringLiteral("CREATE_CSVT=YES"), QStringLiteral("SEPARATOR=COMMA")};
  o << (DefaultShapeType() == TGIS_ShapeType::Point ? QStringLiteral("GEOMETRY=AS_XY") : QStringLiteral("GEOMETRY=AS_WKT"));
  return o;
}

void TGIS_LayerCSV::requireDataFiles() const {
  TGIS_LayerOGR::requireDataFiles();
  // The CSV driver takes any text for a table: markup (a VRT that names its rows' file anywhere,
  // a web page saved under the name) would open as one odd field without rows.
  QFile f(Path());
  if (!f.open(QIODevice::ReadOnly)) return;
  QByteArray head = f.read(1024);
  if (head.startsWith("\xEF\xBB\xBF")) head.remove(0, 3);
  if (head.trimmed().startsWith('<'))
    throw EGIS_Exception(GisUnreadableFileText(
        Path(), QCoreApplication::translate("GisLayerCSV", "the file holds markup (XML or HTML), not comma-separated values")));
}
