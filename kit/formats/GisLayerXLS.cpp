#include "kit/formats/GisLayerXLS.h"

#include <QByteArray>
#include <QFileInfo>

#include <cpl_conv.h>
#include <gdal.h>

#include <optional>
#include <string>

namespace {
bool isXlsx(const QString &path) { return QFileInfo(path).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0; }

// Older drivers (the XLSX driver of GDAL 3.6, the XLS driver) take the header and type choice only
// as configuration options; newer ones list them as open options.
bool takesOpenOptions(const QString &driver) {
  GDALDriverH drv = GDALGetDriverByName(driver.toLatin1().constData());
  const char *list = drv ? GDALGetMetadataItem(drv, GDAL_DMD_OPENOPTIONLIST, nullptr) : nullptr;
  return list && QByteArray(list).contains("HEADERS") && QByteArray(list).contains("FIELD_TYPES");
}

// A thread-local configuration option for one scope; the value before is put back after.
class TScopedConfig {
public:
  TScopedConfig(const QByteArray &key, const char *value) : key_(key) {
    if (const char *old = CPLGetThreadLocalConfigOption(key_.constData(), nullptr)) before_ = old;
    CPLSetThreadLocalConfigOption(key_.constData(), value);
  }
  ~TScopedConfig() { CPLSetThreadLocalConfigOption(key_.constData(), before_ ? before_->c_str() : nullptr); }
  Q_DISABLE_COPY(TScopedConfig)

private:
  QByteArray key_;
  std::optional<std::string> before_;
};
} // namespace

QString TGIS_LayerXLS::driverName() const { return isXlsx(Path()) ? QStringLiteral("XLSX") : QStringLiteral("XLS"); }

// A workbook saved under the other extension (a portal's .xls that is an .xlsx) reads as well.
QStringList TGIS_LayerXLS::allowedDrivers() const { return {QStringLiteral("XLSX"), QStringLiteral("XLS")}; }

QStringList TGIS_LayerXLS::fileExtensions() const {
  return {isXlsx(Path()) ? QStringLiteral(".xlsx") : QStringLiteral(".xls")};
}

QStringList TGIS_LayerXLS::openOptions() const {
  if (!takesOpenOptions(driverName())) return {};
  if (headerless_) return {QStringLiteral("HEADERS=DISABLE"), QStringLiteral("FIELD_TYPES=STRING")};
  return {QStringLiteral("HEADERS=FORCE"), QStringLiteral("FIELD_TYPES=AUTO")};
}

bool TGIS_LayerXLS::readLayer(const QString &ogrLayerName) const {
  if (!headerless_) return true;
  if (firstSheet_.isEmpty()) firstSheet_ = ogrLayerName;
  return ogrLayerName == firstSheet_;
}

void TGIS_LayerXLS::doOpen() {
  firstSheet_.clear();
  if (takesOpenOptions(driverName())) {
    TGIS_LayerOGR::doOpen();
    return;
  }
  const QByteArray prefix = "OGR_" + driverName().toLatin1();
  const TScopedConfig headers(prefix + "_HEADERS", headerless_ ? "DISABLE" : "FORCE");
  const TScopedConfig types(prefix + "_FIELD_TYPES", headerless_ ? "STRING" : "AUTO");
  TGIS_LayerOGR::doOpen();
}
