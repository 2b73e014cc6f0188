#pragma once
// The home area on the map and its polygon list: puts the home-area layer of a TzkROI on the map
// through the table of contents, and, for a window that attaches one, fills a check list with its
// polygons and zooms to the checked ones.
#include "platform/Property.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QListWidget>
#include <QPointer>

class TGIS_LayerVector;
class TzkROI;

class TzkROIList {
public:
  // The home area must outlive this object.
  explicit TzkROIList(TzkROI &Roi) : FROI(Roi) {}
  // An attached list outliving this object no longer calls it.
  ~TzkROIList();
  Q_DISABLE_COPY(TzkROIList)

  TzkROI &ROI() const { return FROI; }

  // Puts the home-area layer on the map once (found again by its path), makes it active and zooms
  // to the community's polygons: by ExtIdFld, else by NameFld, else the whole layer. Fills an
  // attached polygon list. Null when there is no home-area file.
  TGIS_LayerVector *Add2Viewer(bool bUnCheckAll);
  // Saves the home area's settings (TzkROI::Save) and empties the polygon list so that the next
  // Add2Viewer fills it again.
  void Save();

  // The polygon list of a window that attaches one: the first item is "all" (object 0), then
  // one item per polygon carrying its uid. Owned by that window.
  QListWidget *PolygonsListBox() const { return FlbPolygons; }
  void SetPolygonsListBox(QListWidget *Value);
  MIRVALO_PROPERTY(QWidget *, PolygonsListBoxSplitter, FsplPolygons)
  // Zooms to the checked polygons (all of them with the "all" item checked).
  void PolygonsListBoxClick();

  // The lists of a window that edits the home area's settings, read from the home-area layer:
  // an empty item and then every field name;
  void PopulateComboWithFlds(QComboBox *cmb) const;
  // the values of the field chosen in cmbSrc, sorted, each once, with the uid of the first shape
  // that holds it;
  void PopulateComboWithFldValues(const QComboBox *cmbSrc, QComboBox *cmbDst) const;
  // the value of sFld of the shape whose uid the item chosen in cmbSrc carries.
  void PopulateComboWithSelected(const QString &sFld, const QComboBox *cmbSrc, QComboBox *cmbDst) const;

private:
  void fillPolygonList(TGIS_LayerVector *lay);

  TzkROI &FROI;
  QPointer<QListWidget> FlbPolygons;
  QPointer<QWidget> FsplPolygons;
  QMetaObject::Connection FClick;
};
