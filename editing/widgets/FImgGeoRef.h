#pragma once
// The wizard "Georeferens av bild": a picture of a map is placed on the map by two control
// points and saved as a georeferenced raster. Four steps: choose the image (open a file or paste
// from the clipboard), drag control point A (the whole picture moves), drag B (the picture is
// stretched and turned about A), save with world file and ".prj", optionally added to the map
// under "Georefererade bilder". The picture floats over the map in its own window
// (TfrmImgGeoRefHelper). The table of contents makes the wizard once and binds it to the main
// map; closing hides it and gives the map back to the tool of Button2Restore.
#include "core/zkMapEvents.h"
#include "editing/widgets/FImgGeoRefHelper.h"
#include "kit/GisLayerHandle.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

class TGIS_LayerVector;
class TStatusBar;
class TzkShapeForm;

class TfrmImgGeoRef : public QWidget, public TzkMapTool {
  Q_OBJECT
public:
  explicit TfrmImgGeoRef(QWidget *Owner = nullptr);
  ~TfrmImgGeoRef() override;

  // Binds the wizard to the map viewer and puts its control-point layer there (once per map).
  void SetViewer(TGIS_ViewerWnd *ViewerWnd);
  TGIS_ViewerWnd *Viewer() const;
  QString Path() const { return FsPath; }
  void SetPath(const QString &Value);
  TzkImgGeoRefStep Step() const { return FStep; }
  // A refused step keeps the current one and says why in the status line.
  void SetStep(TzkImgGeoRefStep Value);
  // Repaints the wizard and, past the first step, the picture.
  void Refresh();

  // The map's events while the georeferencing map tool is on.
  void MapMouseDown(const TzkMapMouse &M) override;
  void MapMouseMove(const TzkMapMouse &M) override;
  void MapMouseUp(const TzkMapMouse &M) override;
  void MapKeyUp(int &Key, Qt::KeyboardModifiers Shift) override;

  // The buttons' work.
  void btnOpenClick();
  void btnPasteClick();
  void btnSaveClick();
  // The first free "name(n).png" beside the last saved image, else the image's own name.
  QString ProposedSaveName() const;
  // The tool button pressed when the wizard hides (gives the map back to the zoom tool).
  QPointer<QAbstractButton> FbtnButton2Restore;
  // Set by the table of contents: a new group node, and a layer of a file added under a node
  // (active), which it takes over. Adding the saved image to the map needs them.
  std::function<QTreeWidgetItem *()> OnAddGroup;
  std::function<QTreeWidgetItem *(const QString &sPath, QTreeWidgetItem *ParentNode)> OnAddLayer2Legend;

  TfrmImgGeoRefHelper *ImgForm() const { return FfrmImgForm.data(); }
  TGIS_LayerVector *LayerGP() const { return FlayGP.As<TGIS_LayerVector>(); }
  QString StatusText() const;
  QString Path2Remember() const { return FPath2Remember; }

  QWidget *panMain = nullptr;
  QStackedWidget *pgcSteps = nullptr;
  QLabel *lblPath = nullptr;
  QPushButton *btnOpen = nullptr;
  QPushButton *btnPaste = nullptr;
  QPushButton *btnSave = nullptr;
  QCheckBox *chkAdd2Viewer = nullptr;
  QWidget *panTools = nullptr;
  QLabel *imgMap = nullptr;
  QLabel *imgImg = nullptr;
  QCheckBox *chkVisible = nullptr;
  QRadioButton *rbTransp40 = nullptr;
  QRadioButton *rbTransp70 = nullptr;
  QRadioButton *rbTransp100 = nullptr;
  QSpinBox *udTransp = nullptr;
  QPushButton *btnPrev = nullptr;
  QPushButton *btnNext = nullptr;
  QPushButton *btnRestart = nullptr;
  TStatusBar *barStat = nullptr;

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  void activate();
  void showPage();
  void visibilityApply();
  void transpChanged(int iPercent);
  void msg(const QString &sMsg);
  bool mapHasThemes() const;
  void addToLegend(const QString &sPath);

  // Without owner; where it is a child of the map window, the map window may free it first.
  QPointer<TfrmImgGeoRefHelper> FfrmImgForm;
  TzkShapeForm *FShapeForm = nullptr;
  QPointer<TGIS_ViewerWnd> FViewer;
  TGIS_LayerHandle FlayGP;  // the viewer's
  QString FsPath;
  QString FPath2Remember;
  TzkImgGeoRefStep FStep = igrStep1;
};
