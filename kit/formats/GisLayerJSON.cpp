/*
 * Opens JSON through the OGR base layer, from a file or from text held in the path itself;
 * IsJSONText decides which, and the open, check and write methods all ask it.
 */
#include "kit/formats/GisLayerJSON.h"

#include <QFile>

bool TGIS_LayerJSON::IsJSONText(const QString &path) {
  for (const QChar c : path) {
    if (c.isSpace()) continue;
    return c == u'{' || c == u'[';
  }
  return false;
}

bool TGIS_LayerJSON::CanWrite() const { return !esri_ && !IsJSONText(Path()); }

QString TGIS_LayerJSON::openName() const { return IsJSONText(Path()) ? Path().trimmed() : Path(); }

QStringList TGIS_LayerJSON::allowedDrivers() const {
  return {QStringLiteral("GeoJSON"), QStringLiteral("GeoJSONSeq"), QStringLiteral("ESRIJSON"), QStringLiteral("TopoJSON")};
}

void TGIS_LayerJSON::requireDataFiles() const {
  // A JSON text is read as it stands.
  if (!IsJSONText(Path())) TGIS_LayerOGR::requireDataFiles();
}

void TGIS_LayerJSON::doOpen() {
  QByteArray head;
  if (IsJSONText(Path())) {
    head = Path().left(4096).toUtf8();
  } else {
    QFile f(Path());
    if (f.open(QIODevice::ReadOnly)) head = f.read(4096);
  }
  // Only the first 4096 characters or bytes are searched for these marks; CanWrite answers from
  // the result.
  esri_ = head.contains("\"geometryType\"") || head.contains("esriGeometry") || head.contains("\"spatialReference\"");
  TGIS_LayerOGR::doOpen();
}
