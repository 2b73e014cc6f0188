#pragma once
// The plan's attribute windows: the grazing-land description and the inventory-point description,
// each showing the fields of one shape.
#include <QWidget>

class QTableWidget;
class TGIS_Shape;

// A window that lists one shape's fields and values.
class TfrmShapeFields : public QWidget {
  Q_OBJECT
public:
  TfrmShapeFields(QWidget *Owner, Qt::WindowFlags flags, const QString &sName, const QString &sCaption);

  TGIS_Shape *Shape() const { return FShape; }
  // Shows the shape's fields; null empties the window.
  void SetShape(TGIS_Shape *Value);
  bool IsReadOnly() const { return FbReadOnly; }
  void SetIsReadOnly(bool Value);

  QTableWidget *grdFields;

private:
  void fieldsShow();

  TGIS_Shape *FShape = nullptr;
  bool FbReadOnly = true;
};

class TfrmBetesland : public TfrmShapeFields {
  Q_OBJECT
public:
  explicit TfrmBetesland(QWidget *Owner = nullptr);
};
