#pragma once
// WMTS layers from a ".ttkwp" definition (see GisLayerWebTiles.h) with the keys
//   Storage=WMTS, Caption, Layer (the layer identifier), Url (the GetCapabilities address), and
//   optionally TileMatrixSet, Style and Format.
// Open reads the capabilities (on a worker thread while paints go on); tiles come through the
// layer's REST template or KVP GetTile, in the tile matrix set's system, warped into the viewer's.
#include "kit/formats/GisLayerWeb.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class TGIS_LayerWMTS : public TGIS_LayerWeb {
public:
  TGIS_LayerWMTS();
  ~TGIS_LayerWMTS() override;

  QString LayerIdentifier() const { return layerId_; }
  QString TileMatrixSet() const { return matrixSet_; }
  const std::vector<TGIS_TileMatrix> &TileMatrices() const { return matrices_; }

  QUrl TileUrl(int matrix, qint64 col, qint64 row) const;
  QImage Render(const TGIS_Extent &extent, const TGIS_CSCoordinateSystem *cs, QSize size) override;

protected:
  void doOpen() override;
  void doClose() override;

private:
  void readCapabilities(const QByteArray &xml, const QString &wantedSet, const QString &wantedStyle,
                        const QString &wantedFormat);

  QString layerId_;
  QString matrixSet_;
  QString style_;
  QString format_;
  QString template_;   // REST template, or empty for KVP
  QUrl kvp_;
  std::vector<TGIS_TileMatrix> matrices_;
};
