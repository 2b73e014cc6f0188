#pragma once
// The home area: the region the map returns to, and the community it belongs to. A polygon
// shapefile kept with the shared data ("HomeArea/ROI.shp") and its settings ("HomeArea/Settings.ini",
// section "zkROI") that say which polygons belong to the user's community. The definitions object
// owns the program's one (TzkDefs::HomeROI).
#include "kit/GisTypes.h"
#include "platform/Property.h"

#include <QString>

#include <memory>

class TGIS_LayerVector;

class TzkROI {
public:
  // Reads the settings at once.
  TzkROI();
  ~TzkROI();

  // Set from the chosen sameby; other subsystems read ExtId as the own sameby's external id.
  MIRVALO_PROPERTY(QString, Name, FsName)
  MIRVALO_PROPERTY(QString, NameFld, FsNameFld)
  MIRVALO_PROPERTY(QString, SubNameFld, FsSubNameFld)
  MIRVALO_PROPERTY(QString, ExtId, FsExtId)
  MIRVALO_PROPERTY(QString, ExtIdFld, FsExtIdFld)
  int CheckResult() const { return FiCheckResult; }

  // The folder of the home area, under the data folder, and its two files.
  static QString Dir();
  static QString FileName();
  static QString SettingsFileName();

  // Reads the five keys (a missing key reads as empty).
  void Open();
  // Writes the non-empty fields and removes the keys of empty ones. Throws Exception when the file
  // cannot be written.
  void Save();
  // 0, or 1 when Name is empty; true for 0.
  bool Check();

  // The home-area layer, opened and captioned with Name; null when the file is missing or does
  // not open. The caller owns it.
  std::unique_ptr<TGIS_LayerVector> OpenLayer() const;
  // The home-area layer among the main viewer's layers (by its path), or null.
  TGIS_LayerVector *FindInViewer() const;
  // Zooms the main viewer to the community's polygons of the layer: by ExtIdFld, else by NameFld,
  // else to the whole layer.
  void ZoomToHome(TGIS_LayerVector *lay) const;
  // An empty home-area layer with laySrc's fields, system and look, not on the map; null when
  // laySrc is the home-area layer itself.
  std::unique_ptr<TGIS_LayerVector> BuildEmptyLayer(TGIS_LayerVector *laySrc);

  // Selects the shapes whose field holds the value and zooms to them; false when none does (or
  // the field is missing, or the value does not suit a number field).
  static bool ZoomToFieldValue(TGIS_LayerVector *lay, const QString &sFld, const QString &sValue);
  // An extent of the layer in the system of the main viewer (empty when it cannot be converted).
  static TGIS_Extent ToViewer(const TGIS_LayerVector *lay, const TGIS_Extent &e);
  // Zooms the main viewer to a non-empty extent.
  static void ZoomTo(const TGIS_Extent &e);

private:
  QString FsName;
  QString FsNameFld;
  QString FsSubNameFld;
  QString FsExtId;
  QString FsExtIdFld;
  int FiCheckResult = 0;
};
