#pragma once
// The layer-properties dialog: every style section of a layer, edited on a working copy. The
// section list (add, delete, order), the query (checked by the filter parser and, for vector
// layers, against the layer's fields), legend text, scale range, and the area, line, marker and
// label parameters of vector layers or the pixel parameters of rasters. The layer changes only
// when the user confirms with OK; then its viewer and the legend control repaint.
#include "kit/GisParams.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDialog>

#include <memory>
#include <vector>

class TGIS_ControlLegend;
class TGIS_Layer;

class TGIS_ControlLegendForm : public QDialog {
  Q_OBJECT
public:
  TGIS_ControlLegendForm(TGIS_Layer *layer, TGIS_ControlLegend *legend, QWidget *parent = nullptr);
  ~TGIS_ControlLegendForm() override;

  // Shows the dialog modally for the layer (nothing for null); legend may be null. True when the
  // user confirmed and the layer took the sections.
  static bool ShowLayerProperties(TGIS_Layer *layer, TGIS_ControlLegend *legend, QWidget *parent = nullptr);

  TGIS_Layer *Layer() const { return layer_; }
  TGIS_ControlLegend *Legend() const { return legend_; }

  // The working copy, current section first stored from the controls.
  int SectionCount() const { return int(sections_.size()); }
  TGIS_ParamsSection &Section(int index) const { return *sections_.at(size_t(index)); }
  int CurrentSection() const { return current_; }
  void SelectSection(int index);
  void AddSection();
  void DeleteSection();
  // Moves the current section one place up (-1) or down (+1).
  void MoveSection(int delta);
  // Checks every section and hands the copy to the layer; false (and the reason shown in
  // lblError) when a section does not check out, the layer then keeps its own.
  bool Apply();
  // OK: closes only when Apply succeeds.
  void accept() override;

  // Controls, named as their objectName.
  QListWidget *lstSections;
  QPushButton *btnAdd, *btnDelete, *btnUp, *btnDown;
  QTabWidget *tabs;
  QCheckBox *chkVisible;
  QLineEdit *edtQuery, *edtLegend;
  QSpinBox *spnMinScale, *spnMaxScale;   // scale denominators, 0 = no limit
  // Area
  QToolButton *btnAreaColor, *btnAreaOutlineColor;
  QComboBox *cmbAreaPattern, *cmbAreaOutlineStyle, *cmbAreaSymbol;
  QLineEdit *edtAreaOutlineWidth, *edtAreaSymbolSize;
  QCheckBox *chkAreaLegend;
  // Line
  QToolButton *btnLineColor, *btnLineOutlineColor;
  QComboBox *cmbLineStyle, *cmbLineSymbol;
  QLineEdit *edtLineWidth, *edtLineOutlineWidth, *edtLineSymbolGap, *edtLineSmartSize;
  QCheckBox *chkLineLegend;
  // Marker
  QComboBox *cmbMarkerStyle, *cmbMarkerPattern, *cmbMarkerSymbol;
  QToolButton *btnMarkerColor, *btnMarkerOutlineColor;
  QLineEdit *edtMarkerSize, *edtMarkerOutlineWidth;
  QCheckBox *chkMarkerLegend;
  // Labels
  QCheckBox *chkLabelsVisible, *chkLabelsAllocator, *chkLabelsDuplicates, *chkLabelsLegend;
  QComboBox *cmbLabelsField, *cmbLabelsPosition;
  QLineEdit *edtLabelsValue, *edtLabelsFont;
  QSpinBox *spnLabelsFontSize;
  QToolButton *btnLabelsFontColor;
  // Pixel
  QSpinBox *spnBrightness, *spnContrast;
  QCheckBox *chkAntialias, *chkPixelLegend;
  QLabel *lblError;

  // The colour a colour button holds, and setting it.
  static TGIS_Color ButtonColor(const QToolButton *button);
  static void SetButtonColor(QToolButton *button, TGIS_Color color);

private:
  void build();
  void fillList();
  void load(int index);
  // Reads the controls into the section; false with the reason when a size text is wrong.
  bool store(int index, QString &error);
  // The query of a section checked against the parser and the layer's fields.
  bool checkQuery(const TGIS_ParamsSection &section, QString &error) const;
  QToolButton *colorButton(const char *name);

  TGIS_Layer *layer_;
  TGIS_ControlLegend *legend_;
  bool pixel_ = false;
  std::vector<std::unique_ptr<TGIS_ParamsSection>> sections_;
  int current_ = 0;
  bool loading_ = false;
};
