#include "kit/formats/GisFormats.h"

#include "kit/GisLayerFactory.h"
#include "kit/GisLegend.h"
#include "kit/formats/GisLayerCSV.h"
#include "kit/formats/GisLayerGPX.h"
#include "kit/formats/GisLayerJSON.h"
#include "kit/formats/GisLayerKML.h"
#include "kit/formats/GisLayerMIF.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/formats/GisLayerPersonalGdb.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/formats/GisLayerSQLite.h"
#include "kit/formats/GisLayerWMS.h"
#include "kit/formats/GisLayerWebTiles.h"
#include "kit/formats/GisLayerXLS.h"

#include <QMap>

#include <mutex>

namespace {

template <class T>
TGIS_LayerFormat outsideFormat(const char *description, QStringList exts, bool writable, unsigned kinds = GIS_FILES_VECTOR) {
  return {QString::fromUtf8(description), std::move(exts), kinds, writable,
          [] { return std::unique_ptr<TGIS_Layer>(new T()); }, {}, {}};
}

template <class T>
std::unique_ptr<T> namedLayer(const QString &name, const QString &path) {
  auto layer = std::make_unique<T>();
  layer->SetName(name);
  layer->SetPath(path);
  return layer;
}

// An SQL layer definition ("Storage=...\n...\n.ttkls") of the given storage.
std::function<bool(const QString &)> definitionOf(const char *storage) {
  return [storage](const QString &text) {
    if (!TGIS_LayerSQLite::IsDefinition(text)) return false;
    QMap<QString, QString> params;
    TGIS_LayerSQLite::ParseDefinition(text, params);
    return params.value(QStringLiteral("STORAGE")).compare(QLatin1String(storage), Qt::CaseInsensitive) == 0;
  };
}

std::vector<TGIS_LayerFormat> kitFormats() {
  TGIS_LayerFormat sqlite = outsideFormat<TGIS_LayerSQLite>("SQLite layers", {".sqlite", ".db", ".mirvalodb"}, true, 0);
  // Database files are opened by layer name through the program's own entries, so they are left
  // out of the file filters; a database file's layer is the one of that name inside it.
  sqlite.Claims = definitionOf("Native");
  sqlite.CreateFor = [](const QString &name, const QString &path) -> std::unique_ptr<TGIS_Layer> {
    const QString text = path.trimmed();
    auto layer = namedLayer<TGIS_LayerSQLite>(name, text);
    if (!TGIS_LayerSQLite::IsDefinition(text)) {
      layer->SetSQLParameter(QStringLiteral("Sqlite"), path);
      layer->SetSQLParameter(QStringLiteral("Layer"), name);
    }
    return layer;
  };
  TGIS_LayerFormat gdb{QStringLiteral("Personal geodatabase"), {}, 0, false, {}, definitionOf("PersonalGdb"),
                       [](const QString &name, const QString &path) {
                         return namedLayer<TGIS_LayerPersonalGdb>(name, path.trimmed());
                       }};
  TGIS_LayerFormat web{QStringLiteral("Web map layers"), {}, 0, false, {}, &GisIsWebLayerDefinition,
                       [](const QString &name, const QString &path) { return GisCreateWebLayer(name, path.trimmed()); }};
  TGIS_LayerFormat json = outsideFormat<TGIS_LayerJSON>("GeoJSON and ESRI JSON", {".geojson", ".json"}, true);
  // JSON written inline keeps its text as the path.
  json.Claims = &TGIS_LayerJSON::IsJSONText;
  json.CreateFor = [](const QString &name, const QString &path) {
    return namedLayer<TGIS_LayerJSON>(name, TGIS_LayerJSON::IsJSONText(path) ? path : path.trimmed());
  };
  // A raster through GDAL by a path that ends in "?gdal" (".pdf", a ".tif" with overviews); the
  // layer drops the suffix and reads the file with the drivers of its extension only.
  TGIS_LayerFormat gdal{QStringLiteral("GDAL rasters"), {}, 0, false, {},
                        [](const QString &path) { return path.endsWith(QLatin1String("?gdal"), Qt::CaseInsensitive); },
                        [](const QString &name, const QString &path) { return namedLayer<TGIS_LayerPixel>(name, path.trimmed()); }};
  // The definition texts are claimed first, as they always were; none of them is in a file filter.
  return {
      gdal,
      sqlite,
      gdb,
      web,
      outsideFormat<TGIS_LayerSHP>("ESRI Shapefile", {".shp"}, true),
      outsideFormat<TGIS_LayerKML>("Google Earth KML", {".kml"}, true),
      outsideFormat<TGIS_LayerGPX>("GPS Exchange Format", {".gpx"}, true),
      outsideFormat<TGIS_LayerMIF>("MapInfo Interchange Format", {".mif"}, true),
      outsideFormat<TGIS_LayerTAB>("MapInfo TAB", {".tab"}, true),
      outsideFormat<TGIS_LayerCSV>("Comma separated values", {".csv", ".txt"}, true),
      json,
      outsideFormat<TGIS_LayerXLS>("Excel sheets", {".xls", ".xlsx"}, false),
      // A GeoTIFF is also how terrain models (height grids) come.
      outsideFormat<TGIS_LayerPixel>("GeoTIFF", {".tif", ".tiff"}, true, GIS_FILES_PIXEL | GIS_FILES_GRID),
      outsideFormat<TGIS_LayerPixel>("JPEG", {".jpg", ".jpeg"}, true, GIS_FILES_PIXEL),
      outsideFormat<TGIS_LayerPixel>("Portable Network Graphics", {".png"}, true, GIS_FILES_PIXEL),
      outsideFormat<TGIS_LayerPixel>("Windows bitmap", {".bmp"}, true, GIS_FILES_PIXEL),
      outsideFormat<TGIS_LayerPixel>("Graphics Interchange Format", {".gif"}, false, GIS_FILES_PIXEL),
      outsideFormat<TGIS_LayerMrSID>("JPEG 2000", {".jp2", ".j2k"}, false, GIS_FILES_PIXEL),
      // Not readable here: kept out of the file filters, but opening one says so clearly.
      outsideFormat<TGIS_LayerPixel>("ECW", {".ecw"}, false, 0),
      outsideFormat<TGIS_LayerMrSID>("MrSID", {".sid"}, false, 0),
      outsideFormat<TGIS_LayerPixel>("Pixel store", {".ttkps"}, false, 0),
  };
}

std::vector<TGIS_LegendSubLayer> wmsLegendSubLayers(const TGIS_Layer &layer) {
  std::vector<TGIS_LegendSubLayer> out;
  if (const auto *wms = dynamic_cast<const TGIS_LayerWMS *>(&layer))
    for (const auto &sub : wms->SubLayers())
      out.push_back({sub.get(), sub->Depth(), sub->Caption().isEmpty() ? sub->Name() : sub->Caption()});
  return out;
}

} // namespace

void GisRegisterKitFormats() {
  static std::once_flag once;
  std::call_once(once, [] {
    GisRegisterLegendSubLayers(&wmsLegendSubLayers);
    GisRegisterPixelDrawer();
    GisRegisterOutsideFormats(kitFormats());
  });
}
