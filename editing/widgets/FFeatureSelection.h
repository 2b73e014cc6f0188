#pragma once
// The window "Markera objekt": selects features of the active themes of the table of contents by
// a click, a dragged rectangle, a circle or a filter, shows per theme how many are selected with
// their area and length (optionally the net area of all selected areas, overlaps counted once),
// zooms to the selection, keeps only features within selected features of the ticked themes, and
// saves every theme that has a selection as a new layer. The table of contents makes it once; the
// main window shows it and, in its selection mode, hands it the map's events.
#include "core/zkMapEvents.h"
#include "kit/GisLayerHandle.h"
#include "kit/GisTypes.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QWidget>

#include <functional>
#include <memory>

class TGIS_LayerVector;
class TStatusBar;
class TzkShapeForm;

class TGIS_CSCoordinateSystem;
class TGIS_Shape;

// The rectangle step of a selection: every shape of lay that is not hidden and lies at least
// partly inside rect (given in viewerCS; null or the layer's own system: no conversion) is
// selected and handed to taken. The layer's spatial index narrows the search first (a layer held
// in memory without one gets one).
void zkSelectInRectangle(TGIS_LayerVector &lay, const TGIS_Extent &rect,
                         const std::shared_ptr<TGIS_CSCoordinateSystem> &viewerCS,
                         const std::function<void(TGIS_Shape *)> &taken);

enum TzkFeatureSelectionMode : int { fsmPointRectangle, fsmCircle };

class TfrmFeatureSelection : public QWidget, public TzkMapTool {
  Q_OBJECT
public:
  explicit TfrmFeatureSelection(QWidget *Owner = nullptr);
  ~TfrmFeatureSelection() override;

  // Refills the theme list from the active vector layers of the tree, each once, a row selected
  // when its node is; the ticks of layers that stay listed stay. Rows hold their layers by handle:
  // a row whose layer was freed since reads as none, and the next command fills the list anew
  // and says so.
  void LayersRefresh();
  // A selection: with layWhere, the shapes of that layer matching sWhere are added; without it and
  // with sWhere, the selected shapes of the considered themes are counted again; with neither,
  // the shapes under the last mouse press and release are selected. The result is that of the
  // last theme processed (whether it has a selection); false at once for a bad search distance.
  bool DoSelection(TGIS_LayerVector *layWhere, const QString &sWhere);

  // The map's events while the window is the main window's map tool: a press and its release
  // select.
  void MapMouseDown(const TzkMapMouse &M) override;
  void MapMouseMove(const TzkMapMouse &M) override;
  void MapMouseUp(const TzkMapMouse &M) override;
  void MapKeyUp(int &Key, Qt::KeyboardModifiers Shift) override;
  // The map points of the last press and release, which a selection from the map takes.
  TGIS_Point FPntDown, FPntUp;

  TzkFeatureSelectionMode Mode() const { return FMode; }
  void SetMode(TzkFeatureSelectionMode Value);
  double SearchDistMap() const { return FdSearchDistMap; }
  // The layer of a row of the list; null when it has been freed since the list was filled.
  static TGIS_LayerVector *RowLayer(const QTreeWidgetItem *row);

  // Selects by a condition built in the filter window, on the only or first selected theme.
  void btnLayerSQLWhereClick();
  void btnSelectWithinCheckedClick();
  void btnZoomToSelectedClick();
  void btnSaveThemesWithSelectSelectionClick();
  // The folder the last save made ("" when it made none).
  QString SaveDir() const { return FsSaveDir; }
  // The folder a save of the time stamp makes in the export folder: "Markeringar " + the stamp,
  // with "_2", "_3", ... when a save of the same second has made that folder already.
  static QString SaveDirNew(const QString &sStamp);

  // Components, named as their objectName.
  QLabel *hdrSearchDistance;
  QLineEdit *edtSearchDistance;
  QLabel *hdrLayers;
  QTreeWidget *lvLayers;
  QPushButton *btnRectangle;
  QPushButton *btnCircle;
  QCheckBox *cbCalcNetArea;
  QLabel *lblCalcNetArea;
  QPushButton *btnLayerSQLWhere;
  QPushButton *btnZoomToSelected;
  QPushButton *btnSelectWithinChecked;
  QPushButton *btnSaveThemesWithSelectSelection;
  TStatusBar *barStat;
  QWidget *panMsg;
  QLabel *lblFeatSelMsgSearchDistError;
  QLabel *lblFeatSelCircleRadix;
  QLabel *lblfeatSelFmtAreaM2;
  QLabel *lblfeatSelFmtAreaHa;
  QLabel *lblfeatSelFmtAreaKM2;
  QLabel *lblfeatSelFmtLengthM;
  QLabel *lblfeatSelFmtLengthKM;
  QLabel *lblfeatSelFmtLengthMil;
  QLabel *lblFeatSelMsgThemeGone;

  QString AreaText(double a) const;
  QString LengthText(double l) const;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  bool SearchDistanceGet();
  void ShowMsg(const QString &s);
  void GridSelectionSync(TGIS_LayerVector *T);
  // The rows selected in the list, or every row when none is; their layers.
  std::vector<QTreeWidgetItem *> considered() const;
  std::vector<TGIS_LayerHandle> consideredLayers() const;
  // When a listed layer has been freed: fills the list anew, says so and gives true.
  bool listedLayersGone();

  TzkShapeForm *FFormShape = nullptr;
  TzkFeatureSelectionMode FMode = fsmPointRectangle;
  bool FbShiftSelect = false;
  double FdSearchDistMap = 0;
  QString FsSaveDir;
};
