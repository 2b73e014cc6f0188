#pragma once
// What the plan's description windows share: their number reading, controls made with a name,
// zooming to the shape shown and the text of a failed save.
#include <QString>

#include <exception>

class QComboBox;
class QLabel;
class QWidget;
class TGIS_Shape;

// A text as a whole number (a whole-valued decimal too); 0, and *pOk false, when it is none.
int zkWholeNumber(const QString &s, bool *pOk = nullptr);
// An editable combo box that adds nothing typed to its list.
QComboBox *zkNewCombo(QWidget *parent, const QString &name);
QLabel *zkNewLabel(QWidget *parent, const QString &name, const QString &text = {});
// The shown text; a drop-down list selects the item of that text, or none.
void zkComboTextSet(QComboBox *cmb, const QString &text);
// The main map view zooms to the shape's extent in the view's system; nothing without a view or
// when the systems cannot be converted.
void zkShapeZoomTo(const TGIS_Shape &shp);
// "Fel vid sparning: " and the exception's message.
QString zkSaveFailText(const std::exception &e);
