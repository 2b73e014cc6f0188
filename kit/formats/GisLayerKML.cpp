/*
 * Passes the chosen name field to the KML driver and, once a file is written, simplifies its
 * document tag in place.
 */
#include "kit/formats/GisLayerKML.h"

#include "kit/GisException.h"

#include <QCoreApplication>
#include <QFile>

QStringList TGIS_LayerKML::datasetCreationOptions() const {
  if (nameField_.isEmpty()) return {};
  return {QStringLiteral("NameField=") + nameField_};
}

void TGIS_LayerKML::afterWrite(const QString &tempBase) {
  // OGR names its document element (<Document id="root_doc">); readers of our files look for the
  // plain element.
  QFile f(tempBase + fileExtensions().value(0));
  if (!f.open(QIODevice::ReadOnly))
    throw EGIS_Exception(QCoreApplication::translate("GisLayerKML", "Cannot write %1").arg(Path()));
  QByteArray text = f.readAll();
  f.close();
  const int at = text.indexOf("<Document");
  // Without a complete tag the file stays as the driver wrote it.
  if (at < 0) return;
  const int close = text.indexOf('>', at);
  if (close < 0) return;
  // The + 1 takes in the closing bracket: the tag with the root_doc id is replaced as 24 bytes.
  text.replace(at, close - at + 1, "<Document>");
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
    throw EGIS_Exception(QCoreApplication::translate("GisLayerKML", "Cannot write %1").arg(Path()));
}
