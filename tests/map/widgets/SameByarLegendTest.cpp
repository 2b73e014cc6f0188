// The samebyar window opened from the table of contents on the demonstration data: the borders of
// all samebyar come into the map first, and a tick draws only that sameby's border.
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "MapTestSupport.h"
#include "plan/widgets/FSameByar.h"
#include "tools/demodata/zkDemoData.h"

#include <QApplication>
#include <QListWidget>
#include <QPointer>

#include <gtest/gtest.h>

using mirvalo::test::LegendMap;
using mirvalo::test::MapHooks;
using mirvalo::test::TempDir;

namespace {

TfrmSameByar *openWindow() {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *frm = qobject_cast<TfrmSameByar *>(w)) return frm;
  return nullptr;
}

using mirvalo::test::child;

}  // namespace

TEST(SameByarLegend, TheWindowShowsTheBordersOfAllSamebyarAndMarksTheTickedOne) {
  TempDir data;
  TzkDemoData demo;
  ASSERT_TRUE(demo.Write(data.path())) << demo.ErrorText().toStdString();
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Mirvalo"), true));
    reg.WriteString(QStringLiteral("DataRoot"), data.path());
  }
  MapHooks hooks;
  LegendMap map;
  map.Legend->SetSameByarFormVisible(true);
  QPointer<TfrmSameByar> frm = openWindow();
  ASSERT_FALSE(frm.isNull());
  EXPECT_TRUE(frm->isVisible());
  QTreeWidgetItem *node = child(map.Legend->FirstNode(), QStringLiteral("Samebyar"));
  ASSERT_NE(node, nullptr);
  auto *line = dynamic_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(node));
  ASSERT_NE(line, nullptr);
  EXPECT_GE(map.Viewer->IndexOf(line), 0);
  EXPECT_TRUE(line->Active());

  int row = -1;
  for (int i = 0; i < frm->clbSameByar->count(); ++i)
    if (frm->clbSameByar->item(i)->text().endsWith(u'(' + TzkDemoData::ExtId() + u')')) row = i;
  ASSERT_GT(row, 0);
  frm->clbSameByar->item(row)->setCheckState(Qt::Checked);
  EXPECT_EQ(line->Params()->Query, QStringLiteral("SameBy_Id in (%1)").arg(TzkDemoData::IntId()));

  // Off frees the window; on again reuses the borders' node.
  map.Legend->SetSameByarFormVisible(false);
  EXPECT_TRUE(frm.isNull());
  map.Legend->SetSameByarFormVisible(true);
  ASSERT_NE(map.Legend->FirstNode(), nullptr);
  int nodes = 0;
  for (int i = 0; i < map.Legend->FirstNode()->childCount(); ++i)
    nodes += map.Legend->FirstNode()->child(i)->text(0) == QStringLiteral("Samebyar");
  EXPECT_EQ(nodes, 1);
  // The tick came back from the settings.
  ASSERT_NE(openWindow(), nullptr);
  ASSERT_GT(openWindow()->clbSameByar->count(), row);
  EXPECT_EQ(openWindow()->clbSameByar->item(row)->checkState(), Qt::Checked);
  map.Legend->SetSameByarFormVisible(false);
}
