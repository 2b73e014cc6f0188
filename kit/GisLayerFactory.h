#pragma once
// The layer factory: the layer class for a file by its extension, or for a layer definition text,
// and the dialog filters of the formats the kit reads (or writes).
#include "kit/GisLayer.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// Kinds of layer files, as flags.
enum TGIS_FileTypes : unsigned {
  GIS_FILES_VECTOR = 1,
  GIS_FILES_PIXEL = 2,
  GIS_FILES_GRID = 4,
  GIS_FILES_PROJECT = 8,
  GIS_FILES_ALL = 15,
};

struct TGIS_LayerFormat {
  QString Description;        // "ESRI Shapefile"
  QStringList Extensions;     // with the dot, lower case: ".shp"
  unsigned Kinds = GIS_FILES_VECTOR;
  bool Writable = false;
  std::function<std::unique_ptr<TGIS_Layer>()> Create;
};

// The registered formats (the kit's vector formats are registered from the start); later kinds
// (rasters, web layers) add theirs. A format registered again for an extension replaces it.
void GisRegisterLayerFormat(const TGIS_LayerFormat &format);
const std::vector<TGIS_LayerFormat> &GisLayerFormats();

// A new, unopened layer named name for a path: a file chosen by its extension, a JSON text, or a
// definition text (the one-line "...\n.ttkls" form of an SQL layer, the ".ttkwp" web-layer form).
// Null when the kind is unknown or not available.
std::unique_ptr<TGIS_Layer> GisCreateLayer(const QString &name, const QString &path);

// A dialog filter "All supported (*.shp;*.kml;...)|*.shp;*.kml;...|ESRI Shapefile (*.shp)|*.shp|..."
// of the formats of the given kinds (only the writable ones when asked).
QString GisSupportedFiles(unsigned kinds = GIS_FILES_ALL, bool writableOnly = false);
// The extensions of those formats (".shp", ...), for folder scans.
QStringList GisSupportedExtensions(unsigned kinds = GIS_FILES_ALL, bool writableOnly = false);
