#pragma once
// The window "Specialinställning av temaegenskaper" for one theme: its visibility, its
// transparency (the map follows the track bar), the theme-property files beside its data (the
// layer's base name followed by anything, ".ini"), and the ways on to the kit's full
// layer-properties dialog, the raster colours and the saving of the look as the theme's default.
// Changes reach the layer at once. The table of contents opens it modally.
#include "kit/GisLayerHandle.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDialog>
#include <QString>

#include <functional>

class TGIS_Layer;
class TzkShapeForm;

class TfrmLayerProps : public QDialog {
  Q_OBJECT
public:
  // Placement under KeyApp + this.
  static inline const QString KeySuffix = QStringLiteral("\\Forms\\LayerProps");

  explicit TfrmLayerProps(QWidget *Owner = nullptr);
  ~TfrmLayerProps() override;

  TGIS_Layer *Layer() const { return FLayer.Layer(); }
  // Fills the window for the layer (not owned); null empties it.
  void SetLayer(TGIS_Layer *Value);
  // The status line at the bottom.
  void StatusSet(const QString &sText);

  // "Spara som standard": the table of contents saves the theme's look as its default; set by
  // the opener, which knows the table of contents.
  std::function<void()> OnSaveAsDefault;

  // The theme-property files of a layer file: base name followed by anything, ".ini", by name.
  static QStringList InisOf(const QString &sLayerPath);

  // Event handlers.
  void cbActiveClick();
  void tbTranspChange();
  void btnIniActivateClick();
  void btnSaveAsDefaultClick();
  void btnLayerPropertiesClick();
  void btnRasterColorsClick();

  // Components, named as their objectName.
  QWidget *panTop;
  QLabel *lblPath;
  QCheckBox *cbActive;
  QWidget *panTransparency;
  QSlider *tbTransp;
  QWidget *panIni;
  QListWidget *lbInis;
  QPushButton *btnIniActivate;
  QPushButton *btnSaveAsDefault;
  QWidget *panBottom;
  QLabel *lblStatus;
  QToolButton *btnLayerProperties;
  QToolButton *btnRasterColors;
  QPushButton *btnOk;

private:
  void InisFill();
  void repaintLayer() const;

  TzkShapeForm *FFormShape = nullptr;
  TGIS_LayerHandle FLayer;
};
