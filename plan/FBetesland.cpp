/*
 * Fills a two-column grid with the field names and values of one shape. Both setters store their
 * argument and redraw the whole grid through fieldsShow, so they may be called in either order.
 * The grid holds text copies: a shape whose values change later must be set again to show them.
 */
#include "plan/FBetesland.h"

#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

TfrmShapeFields::TfrmShapeFields(QWidget *Owner, Qt::WindowFlags flags, const QString &sName, const QString &sCaption)
    : QWidget(Owner, flags) {
  setObjectName(sName);
  setWindowTitle(sCaption);
  grdFields = new QTableWidget(0, 2, this);
  grdFields->setObjectName(QStringLiteral("grdFields"));
  grdFields->horizontalHeader()->setStretchLastSection(true);
  grdFields->verticalHeader()->hide();
  grdFields->setHorizontalHeaderLabels({QStringLiteral("Fält"), QStringLiteral("Värde")});
  (new QVBoxLayout(this))->addWidget(grdFields);
  resize(420, 480);
}

void TfrmShapeFields::SetShape(TGIS_Shape *Value) {
  FShape = Value;
  fieldsShow();
}

void TfrmShapeFields::SetIsReadOnly(bool Value) {
  FbReadOnly = Value;
  fieldsShow();
}

void TfrmShapeFields::fieldsShow() {
  grdFields->setRowCount(0);
  // Set before the early return, so the mode also holds while no shape is shown.
  grdFields->setEditTriggers(FbReadOnly ? QAbstractItemView::NoEditTriggers : QAbstractItemView::AllEditTriggers);
  const TGIS_LayerVector *lay = FShape ? FShape->Layer() : nullptr;
  if (!lay) return;
  grdFields->setRowCount(lay->FieldCount());
  for (int i = 0; i < lay->FieldCount(); ++i) {
    const QString name = lay->FieldInfo(i).Name;
    auto *key = new QTableWidgetItem(name);
    // Names stay fixed in either mode; only the value cells follow the read-only switch.
    key->setFlags(key->flags() & ~Qt::ItemIsEditable);
    grdFields->setItem(i, 0, key);
    grdFields->setItem(i, 1, new QTableWidgetItem(FShape->GetFieldAsString(name)));
  }
}

TfrmBetesland::TfrmBetesland(QWidget *Owner)
    : TfrmShapeFields(Owner, Qt::Dialog | Qt::WindowStaysOnTopHint, QStringLiteral("frmBetesland"),
                      QStringLiteral("Mirvalo - beteslandsbeskrivning")) {}
