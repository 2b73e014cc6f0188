#pragma once
// What the plan's description windows share: their number reading, zooming to the shape shown and
// the text of a failed save (their controls: plan/widgets/zkPlanFormCtrls.h).
#include <QString>
#include <QVariant>

#include <exception>

class TGIS_Shape;

// The field of the shape set to Value when its layer has it.
void zkFieldSet(TGIS_Shape &Shp, const QString &sName, const QVariant &Value);
// The stamps of a save: a new shape gets its GUID and who made it when, every one who changed it
// when (GMT).
void zkShapeStampsWrite(TGIS_Shape &Shp);
// A text as a whole number (a whole-valued decimal too); 0, and *pOk false, when it is none.
int zkWholeNumber(const QString &s, bool *pOk = nullptr);
// The main map view zooms to the shape's extent in the view's system; nothing without a view or
// when the systems cannot be converted.
void zkShapeZoomTo(const TGIS_Shape &shp);
// "Fel vid sparning: " and the exception's message.
QString zkSaveFailText(const std::exception &e);
