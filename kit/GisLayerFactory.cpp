#include "kit/GisLayerFactory.h"

#include "kit/GisLayerCSV.h"
#include "kit/GisLayerGPX.h"
#include "kit/GisLayerJSON.h"
#include "kit/GisLayerKML.h"
#include "kit/GisLayerMIF.h"
#include "kit/GisLayerPersonalGdb.h"
#include "kit/GisLayerPixel.h"
#include "kit/GisLayerSHP.h"
#include "kit/GisLayerSQLite.h"
#include "kit/GisLayerWebTiles.h"
#include "kit/GisLayerXLS.h"
#include "kit/GisResource.h"

#include <QFileInfo>
#include <QMutex>

namespace {

template <class T>
TGIS_LayerFormat format(const char *description, QStringList exts, bool writable, unsigned kinds = GIS_FILES_VECTOR) {
  return {QString::fromUtf8(description), std::move(exts), kinds, writable,
          [] { return std::unique_ptr<TGIS_Layer>(new T()); }};
}

std::vector<TGIS_LayerFormat> &registry() {
  static std::vector<TGIS_LayerFormat> formats{
      format<TGIS_LayerSHP>("ESRI Shapefile", {".shp"}, true),
      format<TGIS_LayerKML>("Google Earth KML", {".kml"}, true),
      format<TGIS_LayerGPX>("GPS Exchange Format", {".gpx"}, true),
      format<TGIS_LayerMIF>("MapInfo Interchange Format", {".mif"}, true),
      format<TGIS_LayerTAB>("MapInfo TAB", {".tab"}, true),
      format<TGIS_LayerCSV>("Comma separated values", {".csv", ".txt"}, true),
      format<TGIS_LayerJSON>("GeoJSON and ESRI JSON", {".geojson", ".json"}, true),
      format<TGIS_LayerXLS>("Excel sheets", {".xls", ".xlsx"}, false),
      format<TGIS_LayerSQLite>("SQLite layers", {".sqlite", ".db", ".mirvalodb"}, true, 0),
      // Database files are opened by layer name through the program's own entries, so they are
      // left out of the file filters.
  };
  return formats;
}

QMutex &registryLock() {
  static QMutex m;
  return m;
}

} // namespace

void GisRegisterLayerFormat(const TGIS_LayerFormat &f) {
  QMutexLocker lock(&registryLock());
  auto &r = registry();
  for (auto &existing : r)
    for (const QString &ext : f.Extensions) existing.Extensions.removeAll(ext.toLower());
  r.erase(std::remove_if(r.begin(), r.end(), [](const TGIS_LayerFormat &x) { return x.Extensions.isEmpty(); }), r.end());
  r.push_back(f);
  for (QString &ext : r.back().Extensions) ext = ext.toLower();
}

const std::vector<TGIS_LayerFormat> &GisLayerFormats() {
  GisRegisterPixelLayers();
  return registry();
}

std::unique_ptr<TGIS_Layer> GisCreateLayer(const QString &name, const QString &path) {
  GisRegisterPixelLayers();
  std::unique_ptr<TGIS_Layer> layer;
  const QString text = path.trimmed();
  if (text.isEmpty()) return nullptr;
  if (TGIS_LayerSQLite::IsDefinition(text)) {
    QMap<QString, QString> params;
    TGIS_LayerSQLite::ParseDefinition(text, params);
    const QString storage = params.value(QStringLiteral("STORAGE"));
    if (storage.compare(QLatin1String("Native"), Qt::CaseInsensitive) == 0)
      layer = std::make_unique<TGIS_LayerSQLite>();
    else if (storage.compare(QLatin1String("PersonalGdb"), Qt::CaseInsensitive) == 0)
      layer = std::make_unique<TGIS_LayerPersonalGdb>();
    else
      return nullptr;
  } else if (text.endsWith(QLatin1String(".ttkwp"), Qt::CaseInsensitive)) {
    return GisCreateWebLayer(name, text);
  } else if (text.endsWith(QLatin1String("?gdal"), Qt::CaseInsensitive)) {
    layer = std::make_unique<TGIS_LayerPixel>();  // it drops the suffix itself
  } else if (TGIS_LayerJSON::IsJSONText(text)) {
    layer = std::make_unique<TGIS_LayerJSON>();
  } else {
    const QString ext = QStringLiteral(".") + QFileInfo(text).suffix().toLower();
    QMutexLocker lock(&registryLock());
    for (const auto &f : registry())
      if (f.Extensions.contains(ext) && f.Create) {
        layer = f.Create();
        break;
      }
    if (!layer) return nullptr;
    if (auto *sql = dynamic_cast<TGIS_LayerSQLite *>(layer.get())) {
      // A database file: the layer of that name inside it.
      sql->SetSQLParameter(QStringLiteral("Sqlite"), path);
      sql->SetSQLParameter(QStringLiteral("Layer"), name);
    }
  }
  layer->SetName(name);
  layer->SetPath(TGIS_LayerJSON::IsJSONText(text) ? path : text);
  return layer;
}

QStringList GisSupportedExtensions(unsigned kinds, bool writableOnly) {
  GisRegisterPixelLayers();
  QMutexLocker lock(&registryLock());
  QStringList out;
  for (const auto &f : registry())
    if ((f.Kinds & kinds) && (!writableOnly || f.Writable))
      for (const QString &e : f.Extensions)
        if (!out.contains(e)) out << e;
  return out;
}

QString GisSupportedFiles(unsigned kinds, bool writableOnly) {
  QStringList all;
  for (const QString &e : GisSupportedExtensions(kinds, writableOnly)) all << QStringLiteral("*") + e;
  QStringList parts;
  if (all.isEmpty()) return {};
  parts << QStringLiteral("%1 (%2)").arg(GisRS(u"GIS_RS_GENERAL_FILE_ALLSUPPORTED"), all.join(u';')) << all.join(u';');
  QMutexLocker lock(&registryLock());
  for (const auto &f : registry()) {
    if (!(f.Kinds & kinds) || (writableOnly && !f.Writable)) continue;
    QStringList pats;
    for (const QString &e : f.Extensions) pats << QStringLiteral("*") + e;
    parts << QStringLiteral("%1 (%2)").arg(f.Description, pats.join(u';')) << pats.join(u';');
  }
  return parts.join(u'|');
}
