/*
 * Holds the state of the map cursor, which construction puts to rest through ReSet.
 */
#include "editing/zkGISCursor.h"

TzkGISCursor::TzkGISCursor(QObject *Owner) : QObject(Owner) { ReSet(); }

void TzkGISCursor::ReSet() {
  FMode = cmNone;
  FLayer = nullptr;
  FShape = nullptr;
  FbCircle = false;
  FdRadius = 10;
}

void TzkGISCursor::Show(const TGIS_Point &) {
  if (!FShape) return;
}
