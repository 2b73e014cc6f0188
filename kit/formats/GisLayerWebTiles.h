#pragma once
// Web tile layers from a ".ttkwp" layer definition: a file of that name, or the definition text
// itself (lines ended by CR LF, the whole ending in ".ttkwp"), with a section header line and
// keys (case-insensitive):
//   Storage=WEBTILES           (Storage=WMTS: see GisLayerWMTS.h)
//   Type=CUSTOM | TMS          TMS counts rows from the bottom
//   Name, Caption, Info, Copyright
//   Url1..Url4                 tile addresses (spread over requests) with the placeholders
//                              {col} {row} {level} for tiles, or {XMIN} {YMIN} {XMAX} {YMAX}
//                              {epsg} {WIDTH} {HEIGHT} for map exports, and {ext} (the format)
//   Format=png | jpg, EPSG=3857, StartLevel=0, EndLevel=20, Space=WORLDMERCATOR
//   TilesColumns/TilesRows     0 and 0 (with a bounding-box address): one image per view, as an
//                              ArcGIS map service's export operation gives it
// Tiles are in EPSG 3857 levels (or requested in the layer's EPSG for exports) and warped into
// the viewer's system. Credentials for HTTP basic authentication come only from the HTTP client's
// credential hook (HttpSetCredentialHook), never from the definition.
#include "kit/formats/GisLayerWeb.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The keys of a layer definition.
class TGIS_WebLayerDefinition {
public:
  // Reads a definition file or inline text; false with error set when it cannot be read.
  bool Read(const QString &path, QString &error);
  // Reads it and checks its Storage; throws EGIS_Exception when either fails.
  void ReadStorage(const QString &path, const QString &storage);
  QString Value(const QString &key, const QString &def = {}) const { return keys_.value(key.toUpper(), def); }
  int IntValue(const QString &key, int def) const;
  bool Has(const QString &key) const { return keys_.contains(key.toUpper()); }

private:
  QMap<QString, QString> keys_;
};

// Whether a layer path is a web layer definition (ends in ".ttkwp", ignoring case).
bool GisIsWebLayerDefinition(const QString &path);
// The web layer of a ".ttkwp" path by its Storage (WEBTILES or WMTS); null for other paths.
// The layer is not opened.
std::unique_ptr<TGIS_Layer> GisCreateWebLayer(const QString &name, const QString &path);

class TGIS_LayerWebTiles : public TGIS_LayerWeb {
public:
  TGIS_LayerWebTiles();
  ~TGIS_LayerWebTiles() override;

  QString FileInfo() const { return info_; }
  QString FileCopyrights() const { return copyright_; }
  QImage Render(const TGIS_Extent &extent, const TGIS_CSCoordinateSystem *cs, QSize size) override;

  // The address of a tile (level, col, row as the tile grid counts them, from the top).
  QUrl TileUrl(int level, qint64 col, qint64 row) const;
  // The address of a map export over a bounding box in the layer's system.
  QUrl ExportUrl(const TGIS_Extent &bbox, QSize size) const;

protected:
  void doOpen() override;
  void doClose() override;

private:
  QStringList urls_;
  bool tms_ = false;
  bool perView_ = false;
  QString format_ = QStringLiteral("png");
  int epsg_ = 3857;
  int startLevel_ = 0;
  int endLevel_ = 20;
  QString info_;
  QString copyright_;
  std::vector<TGIS_TileMatrix> matrices_;
  TGIS_ViewImage view_;
};

// Replaces the {…} placeholders of an address (names case-insensitive).
QString GisFillUrlTemplate(const QString &templ, const QMap<QString, QString> &values);
