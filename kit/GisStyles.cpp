// The style module's sections as the drawer sees them.
#include "GisRenderer.h"

#include "GisLayerVector.h"
#include "GisShape.h"

std::vector<TGIS_DrawStyle> GisLayerDrawStyles(const TGIS_LayerVector &) { return {TGIS_DrawStyle()}; }

bool GisShapeDrawStyle(const TGIS_Shape &, TGIS_DrawStyle &) { return false; }
