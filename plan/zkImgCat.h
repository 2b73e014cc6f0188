#pragma once
// The image catalogue of a sameby: a polygon shapefile with one footprint rectangle for every raster
// of a folder that overlaps the sameby's boundary, with the raster's path and extent as fields.
#include "kit/GisTypes.h"

#include <QObject>
#include <QString>

class TzkSplash;

class TzkImgCat : public QObject {
  Q_OBJECT
public:
  explicit TzkImgCat(QObject *Owner = nullptr);

  // Asks for one existing layer file, starting in the data folder; empty on cancel.
  QString GetPath();
  // The catalogue of the current sameby for a chosen raster; nothing without a current sameby.
  // iIntId is not used.
  void Build4OneBy(int iIntId);
  // One catalogue per sameby of the built-in list, all for the one chosen raster; Progress names
  // each sameby.
  void Build4AllByar(TzkSplash &Progress);
  // Writes the catalogue of the sameby with that internal id for the folder of sRasterFile (its
  // extension chooses the rasters); false when no catalogue was made (no boundary layer, or no
  // boundary polygon of that sameby).
  bool Build(int iIntId, const QString &sRasterFile);

  // The reference system an extent is likely in, by the number of digits of its smallest X:
  // 6 gives SWEREF 99 TM (3006), 7 RT90 (2400), else 0 (none).
  static int GuessEPSG(const TGIS_Extent &Extent);
  // The catalogue's name of a raster: "$Mirvalo" + the rest of the path when it lies under the
  // data folder (ignoring case), with "\" between the folders as catalogues store them; else
  // the path as it is.
  static QString ImagePath(const QString &sFile, const QString &sDataRoot);
};
