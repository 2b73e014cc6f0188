#include "kit/formats/GisLayerXLS.h"

#include "kit/GisException.h"
#include "kit/formats/GisQuietErrors.h"

#include <QByteArray>
#include <QFileInfo>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <memory>
#include <mutex>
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

QString driverOf(const QString &path) { return isXlsx(path) ? QStringLiteral("XLSX") : QStringLiteral("XLS"); }

// A sheet read headerless (every field a text) or by its first row (types guessed): the values of
// the drivers' HEADERS and FIELD_TYPES choices.
struct TSheetChoice {
  const char *Headers;
  const char *Types;
  explicit TSheetChoice(bool headerless) : Headers(headerless ? "DISABLE" : "FORCE"), Types(headerless ? "STRING" : "AUTO") {}
};

// The choice as open options, where the driver lists them...
QStringList sheetOpenOptions(const QString &driver, bool headerless) {
  if (!takesOpenOptions(driver)) return {};
  const TSheetChoice choice(headerless);
  return {QStringLiteral("HEADERS=") + QLatin1String(choice.Headers), QStringLiteral("FIELD_TYPES=") + QLatin1String(choice.Types)};
}

// ...else as configuration options, for this thread and this scope only.
class TSheetConfig {
public:
  TSheetConfig(const QString &driver, bool headerless) {
    if (takesOpenOptions(driver)) return;
    const QByteArray prefix = "OGR_" + driver.toLatin1();
    const TSheetChoice choice(headerless);
    headers_.emplace(prefix + "_HEADERS", choice.Headers);
    types_.emplace(prefix + "_FIELD_TYPES", choice.Types);
  }

private:
  std::optional<TScopedConfig> headers_, types_;
};
} // namespace

QString TGIS_LayerXLS::driverName() const { return driverOf(Path()); }

// A workbook saved under the other extension (a portal's .xls that is an .xlsx) reads as well.
QStringList TGIS_LayerXLS::allowedDrivers() const { return {QStringLiteral("XLSX"), QStringLiteral("XLS")}; }

QStringList TGIS_LayerXLS::fileExtensions() const {
  return {isXlsx(Path()) ? QStringLiteral(".xlsx") : QStringLiteral(".xls")};
}

QStringList TGIS_LayerXLS::openOptions() const { return sheetOpenOptions(driverName(), headerless_); }

bool TGIS_LayerXLS::readLayer(const QString &ogrLayerName) const {
  if (!headerless_) return true;
  if (firstSheet_.isEmpty()) firstSheet_ = ogrLayerName;
  return ogrLayerName == firstSheet_;
}

void TGIS_LayerXLS::doOpen() {
  firstSheet_.clear();
  const TSheetConfig config(driverName(), headerless_);
  TGIS_LayerOGR::doOpen();
}

void GisReadSheetRows(const QString &path, int maxCols, const std::function<bool(const QStringList &cells)> &onRow) {
  // Registered first: what the driver takes is read off it.
  static std::once_flag once;
  std::call_once(once, [] { GDALAllRegister(); });
  const QString driver = driverOf(path);
  const TSheetConfig config(driver, true);
  CPLStringList drivers;
  drivers.AddString(driver.toLatin1().constData());
  CPLStringList open;
  for (const QString &option : sheetOpenOptions(driver, true)) open.AddString(option.toUtf8().constData());
  const QuietErrors quiet;
  CPLErrorReset();
  const QByteArray name = path.toUtf8();
  std::unique_ptr<GDALDataset, void (*)(GDALDataset *)> ds(
      GDALDataset::FromHandle(GDALOpenEx(name.constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers.List(),
                                         open.List(), nullptr)),
      [](GDALDataset *d) { GDALClose(d); });
  if (!ds || ds->GetLayerCount() < 1) throw EGIS_Exception(GisUnreadableFileText(path));
  OGRLayer *sheet = ds->GetLayer(0);
  const int nCols = std::min(sheet->GetLayerDefn()->GetFieldCount(), std::max(maxCols, 0));
  QStringList cells;
  sheet->ResetReading();
  for (auto &feature : *sheet) {
    cells.clear();
    for (int c = 0; c < nCols; ++c)
      cells << (feature->IsFieldSetAndNotNull(c) ? QString::fromUtf8(feature->GetFieldAsString(c)) : QString());
    if (!onRow(cells)) return;
  }
}
