#include "collars/widgets/FPosDB.h"

TfrmPosDB::TfrmPosDB(QWidget *Owner) : QWidget(Owner, Qt::Window) {
  setObjectName(QStringLiteral("frmPosDB"));
}
