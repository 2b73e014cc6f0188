/*
 * Makes the named controls of a form; each one made with a non-null parent is owned and deleted by
 * it, and its object name lets findChild locate it.
 */
#include "plan/widgets/zkPlanFormCtrls.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

QComboBox *zkNewCombo(QWidget *parent, const QString &name) {
  auto *cmb = new QComboBox(parent);
  cmb->setObjectName(name);
  cmb->setEditable(true);
  cmb->setInsertPolicy(QComboBox::NoInsert);
  return cmb;
}

QLabel *zkNewLabel(QWidget *parent, const QString &name, const QString &text) {
  auto *lbl = new QLabel(text, parent);
  lbl->setObjectName(name);
  return lbl;
}

// The control starts one column right of its caption: with iCol 2 and iSpan 3 it fills columns 3
// to 5.
void zkGridCaptioned(QGridLayout *g, QWidget *parent, int iRow, int iCol, const QString &sName, const QString &sCaption,
                     QWidget *control, int iSpan) {
  g->addWidget(zkNewLabel(parent, sName, sCaption), iRow, iCol);
  g->addWidget(control, iRow, iCol + 1, 1, iSpan);
}

QPushButton *zkNewButton(QWidget *parent, const QString &name, const QString &text, const QString &hint) {
  auto *b = new QPushButton(text, parent);
  b->setObjectName(name);
  if (!hint.isEmpty()) b->setToolTip(hint);
  return b;
}

// An editable box keeps its current index. In the other kind findText gives -1 for a missing text,
// which clears the selection.
void zkComboTextSet(QComboBox *cmb, const QString &text) {
  if (cmb->isEditable())
    cmb->setEditText(text);
  else
    cmb->setCurrentIndex(cmb->findText(text, Qt::MatchExactly));
}
