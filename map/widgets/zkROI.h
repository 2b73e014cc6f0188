#pragma once
// The home area: the region the map returns to, and the community it belongs to. A polygon
// shapefile kept with the shared data ("HomeArea/ROI.shp") and its settings ("HomeArea/Settings.ini",
// section "zkROI") that say which polygons belong to the user's community.
#include "kit/GisTypes.h"
#include "platform/Property.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QListWidget>
#include <QPointer>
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
  // Writes the non-empty fields, removes the keys of empty ones, and empties the polygon list so
  // that the next Add2Viewer fills it again. Throws Exception when the file cannot be written.
  void Save();
  // 0, or 1 when Name is empty; true for 0.
  bool Check();

  // The home-area layer, opened and captioned with Name; null when the file is missing or does
  // not open. The caller owns it.
  std::unique_ptr<TGIS_LayerVector> OpenLayer() const;
  // Puts the home-area layer on the map once (found again by its path), makes it active and zooms
  // to the community's polygons: by ExtIdFld, else by NameFld, else the whole layer. Fills an
  // attached polygon list. Null when there is no home-area file.
  TGIS_LayerVector *Add2Viewer(bool bUnCheckAll);
  // An empty home-area layer with laySrc's fields, system and look, not on the map; null when
  // laySrc is the home-area layer itself.
  std::unique_ptr<TGIS_LayerVector> BuildEmptyLayer(TGIS_LayerVector *laySrc);

  // Selects the shapes whose field holds the value and zooms to them; false when none does (or
  // the field is missing, or the value does not suit a number field).
  static bool ZoomToFieldValue(TGIS_LayerVector *lay, const QString &sFld, const QString &sValue);

  // The polygon list of a window that attaches one: the first item is "all" (object 0), then
  // one item per polygon carrying its uid. Owned by that window.
  QListWidget *PolygonsListBox() const { return FlbPolygons; }
  void SetPolygonsListBox(QListWidget *Value);
  MIRVALO_PROPERTY(QWidget *, PolygonsListBoxSplitter, FsplPolygons)
  // Zooms to the checked polygons (all of them with the "all" item checked).
  void PolygonsListBoxClick();

private:
  TGIS_LayerVector *FindInViewer() const;
  void fillPolygonList(TGIS_LayerVector *lay);

  QString FsName;
  QString FsNameFld;
  QString FsSubNameFld;
  QString FsExtId;
  QString FsExtIdFld;
  int FiCheckResult = 0;
  QPointer<QListWidget> FlbPolygons;
  QPointer<QWidget> FsplPolygons;
};
