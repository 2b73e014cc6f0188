#pragma once
// The legend control of a viewer: the viewer's layers top first with their style entries and
// sub-layers (GisLegend.h), scrollable. It follows the viewer: a change of the layer list or the
// view, and every new frame of the map (which is how style and legend-switch changes show), lay
// it out again. A click on a layer's box collapses or expands the layer; a click on a line
// selects its layer. It draws itself on a page (TGIS_Printable) and gives its whole content as
// a picture.
#include "kit/GisLegend.h"
#include "kit/GisPrintable.h"

#include <QAbstractScrollArea>
#include <QFlags>
#include <QImage>
#include <QPointer>

#include <vector>

class TGIS_Layer;
class TGIS_ViewerWnd;

enum class TGIS_ControlLegendMode { Layers = 0 };

enum class TGIS_ControlLegendOption {
  AllowExpand = 0x1,     // boxes that collapse and expand layers
  AllowParams = 0x2,     // the entries of style sections
  AllowSelect = 0x4,     // a click selects a layer
  ShowSubLayers = 0x8,   // the sub-layers of service layers
};
Q_DECLARE_FLAGS(TGIS_ControlLegendOptions, TGIS_ControlLegendOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGIS_ControlLegendOptions)

class TGIS_ControlLegend : public QAbstractScrollArea, public TGIS_Printable {
  Q_OBJECT
public:
  explicit TGIS_ControlLegend(QWidget *parent = nullptr);
  ~TGIS_ControlLegend() override;

  TGIS_ViewerWnd *Viewer() const { return viewer_; }
  void SetViewer(TGIS_ViewerWnd *viewer);
  TGIS_ControlLegendMode Mode() const { return mode_; }
  void SetMode(TGIS_ControlLegendMode mode);
  TGIS_ControlLegendOptions Options() const { return options_; }
  void SetOptions(TGIS_ControlLegendOptions options);

  // The selected layer, null when none is or it has left the viewer.
  TGIS_Layer *SelectedLayer() const;

  // The lines as they stand now, laid out in base units (GisLegend.h).
  TGIS_LegendLayout Layout() const;
  // The whole content (not only the part scrolled into view) on a white ground, at the
  // control's resolution.
  QImage Picture() const;
  void PrintTo(QPainter &painter, const QRectF &rect, double dpi) const override;

  QSize sizeHint() const override { return {200, 240}; }

signals:
  void SelectedLayerChanged(TGIS_Layer *layer);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  double dpi() const;
  // Lays the lines out again and fits the scroll bars to them.
  void refresh();
  void select(TGIS_Layer *layer);

  QPointer<TGIS_ViewerWnd> viewer_;
  std::vector<QMetaObject::Connection> connections_;
  TGIS_ControlLegendMode mode_ = TGIS_ControlLegendMode::Layers;
  TGIS_ControlLegendOptions options_ = TGIS_ControlLegendOption::AllowExpand | TGIS_ControlLegendOption::AllowParams |
                                       TGIS_ControlLegendOption::AllowSelect;
  TGIS_Layer *selected_ = nullptr;   // compared with the viewer's layers only, never followed blindly
};
