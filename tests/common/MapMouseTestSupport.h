#pragma once
// A map event as the main window hands it to a map tool: the viewer pixel and the map point there.
#include "core/zkMapEvents.h"
#include "kit/GisViewerBase.h"

#include <QPoint>

namespace mirvalo::test {

inline TzkMapMouse MapMouseAt(const TGIS_ViewerBase &Viewer, QPoint Pixel, Qt::MouseButton Button = Qt::LeftButton,
                              Qt::KeyboardModifiers Shift = Qt::NoModifier) {
  return {Pixel, Viewer.ScreenToMap(Pixel), Button, Shift};
}

}  // namespace mirvalo::test
