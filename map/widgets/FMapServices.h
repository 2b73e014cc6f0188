#pragma once
// The map services window: pick services of the built-in catalogue and of the user's own list,
// try one in a small preview map, define and edit own services and save the own list. The
// services ticked and not yet in the caller's map are handed back in ServicesToAdd.
#include "kit/GisLayerHandle.h"
#include "kit/GisTypes.h"
#include "map/zkMapServices.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDialog>
#include <QStringList>

class TGIS_ControlLegend;
class TGIS_Layer;
class TGIS_ViewerWnd;

class TfrmMapServices : public QDialog {
  Q_OBJECT
public:
  explicit TfrmMapServices(QWidget *Owner);
  ~TfrmMapServices() override;

  TGIS_ViewerWnd *ViewerWnd() const { return FViewerWnd; }
  // Requests use the viewer's system and the preview its extent, over its first active raster.
  void SetViewerWnd(TGIS_ViewerWnd *Value);
  QString URL() const { return FsURL; }
  // Only while the address has changed: the address goes to the panel and its sub-layers are
  // searched anew (an error goes to the message box).
  void SetURL(const QString &Value);
  bool HasChanged() const;
  void SetHasChanged(bool Value);
  bool InEdit() const;
  void SetInEdit(bool Value);
  const TzkMapServices &ServicesToAdd() const { return FServicesToAdd; }
  const TzkMapServices &Services() const { return FServices; }
  const TzkMapServices &ServicesOwn() const { return FServicesOwn; }
  TzkMapService *EditService() const { return FEditService; }
  TGIS_ViewerWnd *ServiceViewer() const { return gisServiceViewer; }

  // The window's controls, named as the user sees them.
  QListWidget *lbMapServices, *lbMapServicesOwn, *clbSubLayers;
  QPushButton *btnSelectAll, *btnSelectNone, *btnDelete, *btnMoveUp, *btnMoveDown, *btnServiceAdd2Own,
      *btnEditServiceShow, *btnAdd2Viewer, *btnURLSearch4SubLayers, *btnGetMap, *btnServiceAddEdit2Own, *btnOk,
      *btnApply, *btnCancel, *btnFullExtent, *btnZoom, *btnPan;
  QComboBox *cmbServiceType, *cmbFormat;
  QPlainTextEdit *edtURL;
  QLineEdit *edtCaption;
  QCheckBox *cbTranpsarent;

protected:
  void closeEvent(QCloseEvent *event) override;
  void done(int r) override;

private:
  void fillList(QListWidget *list, const TzkMapServices &services);
  void serviceClicked(QListWidgetItem *item);
  void serviceOwnClicked(QListWidgetItem *item);
  void serviceLoad(const TzkMapService &service);
  void panelWrite(TzkMapService &service);
  void panelChanged();
  void getMap();
  void add2Own();
  void addEdit2Own();
  void deleteSelected();
  void move(int delta);
  void apply();
  void add2Viewer();
  bool closeAllowed();

  TzkMapServices FServices, FServicesOwn, FServicesToAdd;
  TzkMapService FMapService;
  TzkMapService *FEditService = nullptr;
  QStringList FlstMapServicesName;
  TGIS_LayerHandle FlayMapServices;
  TGIS_ViewerWnd *FViewerWnd = nullptr;
  int FiEPSG = 0;
  TGIS_Extent FExtent;
  QString FsLayerBackDropPath, FsLayerBackDropCaption;
  int FiLayerBackDropEPSG = 0;
  bool FbURLHasChanged = false;
  bool FbIsChanging = false;
  bool FbClosingAsked = false;
  QString FsURL;
  QWidget *panEdit, *panPreview;
  TGIS_ViewerWnd *gisServiceViewer;
  TGIS_ControlLegend *legServiceViewer;
};
