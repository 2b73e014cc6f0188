#pragma once
// The controls the plan's description windows make with a name.
#include "platform/widgets/QtWidgetsFwd.h"

#include <QString>

// An editable combo box that adds nothing typed to its list.
QComboBox *zkNewCombo(QWidget *parent, const QString &name);
QLabel *zkNewLabel(QWidget *parent, const QString &name, const QString &text = {});
// A caption label sName in column iCol of row iRow of g, and to its right the control it names,
// over iSpan columns.
void zkGridCaptioned(QGridLayout *g, QWidget *parent, int iRow, int iCol, const QString &sName, const QString &sCaption,
                     QWidget *control, int iSpan = 1);
// A button with its hint (none when empty).
QPushButton *zkNewButton(QWidget *parent, const QString &name, const QString &text, const QString &hint = {});
// The shown text; a drop-down list selects the item of that text, or none.
void zkComboTextSet(QComboBox *cmb, const QString &text);
