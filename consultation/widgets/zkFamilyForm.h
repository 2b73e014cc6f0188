#pragma once
// What the record windows of the families beside the plan share: the stamps a save writes and
// the change labels.
#include "platform/widgets/QtWidgetsFwd.h"
class TGIS_Shape;

// SkapDatum and SkapAv when SkapAv is empty, AndrDatum now and AndrAv the user, and the current
// sameby's internal id; fields the layer lacks are passed over.
void zkFamilyStampsWrite(TGIS_Shape &Shp);
// Read-only the stored change, editing what a save will write.
void zkFamilyChangeInfoShow(const TGIS_Shape &Shp, bool bReadOnly, QLabel *lblDate, QLabel *lblUser);
