#pragma once
// The attribute view of one shape: a read-only two-column table of its fields and values.
#include <QTableWidget>

class TGIS_Shape;

class TGIS_ControlAttributes : public QTableWidget {
  Q_OBJECT
public:
  explicit TGIS_ControlAttributes(QWidget *parent = nullptr);
  // Shows a shape's fields in layer order; null empties the view. The view keeps no pointer to
  // the shape, so the shape may go away afterwards.
  void ShowShape(const TGIS_Shape *shape);
  void Clear() { ShowShape(nullptr); }
};
