#include "kit/formats/GisLayerXLS.h"

#include <QFileInfo>

namespace {
bool isXlsx(const QString &path) { return QFileInfo(path).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0; }
} // namespace

QString TGIS_LayerXLS::driverName() const { return isXlsx(Path()) ? QStringLiteral("XLSX") : QStringLiteral("XLS"); }

QStringList TGIS_LayerXLS::fileExtensions() const {
  return {isXlsx(Path()) ? QStringLiteral(".xlsx") : QStringLiteral(".xls")};
}

QStringList TGIS_LayerXLS::openOptions() const {
  if (isXlsx(Path()) && headerless_) return {QStringLiteral("HEADERS=DISABLE"), QStringLiteral("FIELD_TYPES=STRING")};
  if (isXlsx(Path())) return {QStringLiteral("HEADERS=FORCE"), QStringLiteral("FIELD_TYPES=AUTO")};
  return {};
}
