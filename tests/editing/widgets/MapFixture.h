#pragma once
// A main map for the editing windows' tests: the definitions object with the editing windows'
// makers, and a window viewer of 400 x 200 pixels showing map units 0..400 x 0..200 (one unit a
// pixel, y up).
#include "core/zkDefs.h"
#include "EditingDefs.h"
#include "editing/zkEditingHooks.h"
#include "editing/widgets/zkEditingHooksInstall.h"
#include "kit/widgets/GisViewer.h"
#include "TestSupport.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>

struct MainMap : ::testing::Test {
  mirvalo::test::ScopedRestore<TzkDefsHooks, TzkEditingHooks> hooks{zkDefsHooks(), zkEditingHooks()};
  std::unique_ptr<TzkRBPDefsBase> defs;
  TGIS_ViewerWnd viewer;

  void SetUp() override {
    zkEditingHooksInstall();
    defs = std::make_unique<EditingDefs>();
    defs->SetViewer(&viewer, &viewer);
    viewer.resize(400, 200);
    viewer.SetVisibleExtent(GisExtent(0, 0, 400, 200));
  }
  void TearDown() override { defs.reset(); }

  // Synthetic mouse input on the viewer.
  void mouse(QEvent::Type type, Qt::MouseButton button, QPoint pos, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(pos), QPointF(viewer.mapToGlobal(pos)), button, held, Qt::NoModifier);
    QApplication::sendEvent(&viewer, &e);
  }
  void click(QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
    mouse(QEvent::MouseButtonPress, button, pos, button);
    mouse(QEvent::MouseButtonRelease, button, pos, Qt::NoButton);
  }
  void moveTo(QPoint pos, Qt::MouseButtons held = Qt::NoButton) { mouse(QEvent::MouseMove, Qt::NoButton, pos, held); }
  void drag(QPoint from, QPoint to) {
    mouse(QEvent::MouseButtonPress, Qt::LeftButton, from, Qt::LeftButton);
    moveTo((from + to) / 2, Qt::LeftButton);
    moveTo(to, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, to, Qt::NoButton);
  }
};
