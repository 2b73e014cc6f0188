#pragma once
// The layer factory: the layer class for a file by its extension, or for a layer definition text,
// and the dialog filters of the formats the kit reads (or writes). The readers of outside formats
// (files, rasters, databases, map services) live in kit/formats and are registered there by one
// call, GisRegisterKitFormats, so the rest of the kit makes their layers only through here.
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
  // Formats whose layers are named by a text rather than a file's extension (a definition text,
  // data written inline) claim the paths that are theirs; claims are asked before extensions, in
  // the order the formats were registered. Extensions may be empty then.
  std::function<bool(const QString &path)> Claims;
  // Makes the layer for a claimed path or a file of one of the extensions, named and with its path
  // set; null when the path names no layer of the format. Without it: Create, then SetName/SetPath.
  std::function<std::unique_ptr<TGIS_Layer>(const QString &name, const QString &path)> CreateFor;
};

// The registered formats. A format registered again for an extension replaces it.
void GisRegisterLayerFormat(const TGIS_LayerFormat &format);
const std::vector<TGIS_LayerFormat> &GisLayerFormats();

// The kit's formats (kit/formats) register as one set through this, once; before that the factory
// makes no layer, and asking for one, or for the supported files, is an error that names it.
void GisRegisterOutsideFormats(const std::vector<TGIS_LayerFormat> &formats);
bool GisOutsideFormatsRegistered();

// A new, unopened layer named name for a path: a file chosen by its extension, a JSON text, or a
// definition text (the one-line "...\n.ttkls" form of an SQL layer, the ".ttkwp" web-layer form).
// Null when the kind is unknown or not available. Throws EGIS_Exception naming the path's kind
// when the kit's formats have not been registered.
std::unique_ptr<TGIS_Layer> GisCreateLayer(const QString &name, const QString &path);

// A dialog filter "All supported (*.shp;*.kml;...)|*.shp;*.kml;...|ESRI Shapefile (*.shp)|*.shp|..."
// of the formats of the given kinds (only the writable ones when asked).
QString GisSupportedFiles(unsigned kinds = GIS_FILES_ALL, bool writableOnly = false);
// The extensions of those formats (".shp", ...), for folder scans.
QStringList GisSupportedExtensions(unsigned kinds = GIS_FILES_ALL, bool writableOnly = false);
