/*
 * Fills a two-column table with a shape's field names and values as text, rebuilt from scratch on
 * each ShowShape call and never editable.
 */
#include "kit/widgets/GisControlAttributes.h"

#include "kit/GisShape.h"

#include <QHeaderView>

TGIS_ControlAttributes::TGIS_ControlAttributes(QWidget *parent) : QTableWidget(0, 2, parent) {
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  horizontalHeader()->setVisible(false);
  horizontalHeader()->setStretchLastSection(true);
  verticalHeader()->setVisible(false);
}

void TGIS_ControlAttributes::ShowShape(const TGIS_Shape *shape) {
  // Dropping to zero rows first deletes the previous shape's items, so a null shape leaves an
  // empty table instead of stale values.
  setRowCount(0);
  if (!shape) return;
  const TGIS_FieldList &fields = shape->Fields();
  setRowCount(fields.Count());
  for (int i = 0; i < fields.Count(); ++i) {
    const QString name = fields.At(i).Name;
    auto *n = new QTableWidgetItem(name);
    auto *v = new QTableWidgetItem(shape->GetFieldAsString(name));
    n->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    v->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    setItem(i, 0, n);
    setItem(i, 1, v);
  }
}
