#pragma once
// What the plan's description windows share: their number reading, zooming to the shape shown and
// the text of a failed save (their controls: plan/widgets/zkPlanFormCtrls.h).
#include <QString>

#include <exception>

class TGIS_Shape;

// A text as a whole number (a whole-valued decimal too); 0, and *pOk false, when it is none.
int zkWholeNumber(const QString &s, bool *pOk = nullptr);
// The main map view zooms to the shape's extent in the view's system; nothing without a view or
// when the systems cannot be converted.
void zkShapeZoomTo(const TGIS_Shape &shp);
// "Fel vid sparning: " and the exception's message.
QString zkSaveFailText(const std::exception &e);
