#pragma once
// The window "Spara tema <…> som ...": the user saves a theme in another format, with the choices
// of TzkLayerSaveAs. The table of contents opens it modally for the chosen theme, with every theme
// selected in the tree in Layers. The choices are kept in the window's settings.
#include "editing/zkLayerSaveAs.h"
#include "kit/GisLayerHandle.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDialog>

#include <vector>

class TGIS_Layer;
class TStatusBar;
class TzkCSSelectPanel;
class TzkShapeForm;

class TfrmLayerSaveAs : public QDialog {
  Q_OBJECT
public:
  explicit TfrmLayerSaveAs(QWidget *Owner = nullptr);
  ~TfrmLayerSaveAs() override;

  TGIS_Layer *Layer() const { return FLayer.Layer(); }
  void SetLayer(TGIS_Layer *Value);
  // The further themes (the table of contents' layers, not owned).
  std::vector<TGIS_LayerHandle> &Layers() { return FlstLayers; }
  TzkLayerSaveAs &SaveAs() { return *FSaveAs; }

  // Each reads the window's settings; writing stores at once and passes the value on.
  bool Add2Viewer() const;
  void SetAdd2Viewer(bool Value);
  bool CheckGeometry() const;
  void SetCheckGeometry(bool Value);
  bool DeleteIfExistant() const;
  void SetDeleteIfExistant(bool Value);
  TzkLayerSaveAsPixelFormat FormatPixel() const;
  void SetFormatPixel(TzkLayerSaveAsPixelFormat Value);
  TzkLayerSaveAsVectorFormat FormatVector() const;
  void SetFormatVector(TzkLayerSaveAsVectorFormat Value);
  QString PathOut() const;
  void SetPathOut(const QString &Value);
  bool SaveParams() const;
  void SetSaveParams(bool Value);
  bool SaveSelectedOnly() const;
  void SetSaveSelectedOnly(bool Value);
  bool VisibleExtent() const;
  void SetVisibleExtent(bool Value);

  void btnOkClick();
  void btnPathOutClick();
  void cmbFormatCloseUp();
  void rbAllClick(QRadioButton *Sender);

  // Components, named as their objectName.
  QLabel *hdrPathIn;
  QLabel *lblPathIn;
  QLabel *hdrCountObj;
  QLabel *hdrWholeTheme;
  QLabel *hdrCountObjSelected;
  QLabel *hdrCountObjVisibleExtent;
  QLabel *lblCountObj;
  QLabel *lblCountObjSelected;
  QLabel *lblCountObjVisibleExtent;
  QLabel *lblCountObjVisibleExtentSelected;
  QRadioButton *rbAll;
  QRadioButton *rbSelected;
  QRadioButton *rbVisibleExtent;
  QRadioButton *rbVisibleExtentSelected;
  QCheckBox *cbAdd2Viewer;
  QCheckBox *cbSaveParams;
  QCheckBox *cbCheckGeometry;
  QPushButton *btnPathOut;
  QLabel *lblPathOut;
  QLabel *hdrFormat;
  QComboBox *cmbFormat;
  QCheckBox *cbDeleteIfExistant;
  QPushButton *btnCancel;
  QPushButton *btnOk;
  TStatusBar *barStat;
  QWidget *panCSSelect;
  QObject *dlgSave;
  QLabel *lblPathDoneOk;
  QLabel *lblPathOutMissing;
  QLabel *lblPathOutExists;
  QLabel *lblPathOutSameAsSource;

private:
  QString key() const;
  bool boolGet(const char *name, bool def) const;
  void boolSet(const char *name, bool value, void (TzkLayerSaveAs::*saveAsSet)(const bool &));
  QString currentExt() const;
  void countsShow();

  TzkShapeForm *FFormShape = nullptr;
  TGIS_LayerHandle FLayer;
  std::vector<TGIS_LayerHandle> FlstLayers;
  std::unique_ptr<TzkLayerSaveAs> FSaveAs;
  TzkCSSelectPanel *FCSSelect = nullptr;
  QString FsCaption;
  int FiFilterIndex = 1;
};
