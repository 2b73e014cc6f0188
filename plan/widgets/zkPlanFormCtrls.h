#pragma once
// The controls the plan's description windows make with a name.
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

// An editable combo box that adds nothing typed to its list.
QComboBox *zkNewCombo(QWidget *parent, const QString &name);
QLabel *zkNewLabel(QWidget *parent, const QString &name, const QString &text = {});
// A button with its hint (none when empty).
QPushButton *zkNewButton(QWidget *parent, const QString &name, const QString &text, const QString &hint = {});
// The shown text; a drop-down list selects the item of that text, or none.
void zkComboTextSet(QComboBox *cmb, const QString &text);
