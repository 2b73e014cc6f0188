/*
 * Builds a tool window around one list. It deletes itself on closing, so a kept pointer must not
 * be used after that.
 */
#include "plan/FSameByar.h"

#include <QListWidget>
#include <QVBoxLayout>

TfrmSameByar::TfrmSameByar(QWidget *Owner) : QWidget(Owner, Qt::Tool) {
  setObjectName(QStringLiteral("frmSameByar"));
  // Closing the window frees it.
  setAttribute(Qt::WA_DeleteOnClose);
  clbSameByar = new QListWidget(this);
  clbSameByar->setObjectName(QStringLiteral("clbSameByar"));
  (new QVBoxLayout(this))->addWidget(clbSameByar);
}

void TfrmSameByar::clbSameByarClick(QObject *) {}
