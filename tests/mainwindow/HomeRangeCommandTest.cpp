// "Beräkna RIVO från positioner ...": from the menu, a week of a demonstration collar becomes a
// home range in the map whose statistics read back.
#include "core/zkLegendSteps.h"
#include "plan/zkRBPDefs.h"
#include "gps/widgets/FBrownianBridges.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "mainwindow/FVelmora.h"
#include "platform/Registry.h"
#include "tools/demodata/zkDemoData.h"
#include "ProgramHooksTestSupport.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

// Points the settings' data folder at a temporary one, fills it with demonstration data, puts the
// first collar file in the legend and triggers the menu action. That action opens a modal window
// and does not return until a timer callback has filled in, run and rejected it. The result is
// then found among the map's layers by the end of its path and opened again as a separate layer,
// whose fields are summed. Without Rscript on the path the test is skipped.
TEST(HomeRangeCommand, ADemoCollarGivesARivoInTheMapWhoseStatisticsReadBack) {
  if (QStandardPaths::findExecutable(QStringLiteral("Rscript")).isEmpty()) GTEST_SKIP() << "Rscript is not installed";
  mirvalo::test::ScopedProgramHooks hooks;
  mirvalo::test::TempDir data;
  std::optional<QString> dataRoot;
  {
    TRegistry reg;
    reg.OpenKey(QStringLiteral("\\Software\\Mirvalo"), true);
    if (reg.ValueExists(QStringLiteral("DataRoot"))) dataRoot = reg.ReadString(QStringLiteral("DataRoot"));
    reg.WriteString(QStringLiteral("DataRoot"), data.path());
  }
  // A failed ASSERT returns from the test, and this still runs then. It is declared before defs
  // and frm, so they are destroyed while the temporary folder is still set. An empty dataRoot
  // means there was no value before, so it is deleted.
  const mirvalo::test::AtScopeEnd restore([&dataRoot] {
    TRegistry reg;
    reg.OpenKey(QStringLiteral("\\Software\\Mirvalo"), true);
    if (dataRoot) reg.WriteString(QStringLiteral("DataRoot"), *dataRoot);
    else reg.DeleteValue(QStringLiteral("DataRoot"));
  });
  auto defs = std::make_unique<TzkRBPDefs>(nullptr);
  TzkDemoData demo;
  ASSERT_TRUE(demo.Write(data.path(), true)) << demo.ErrorText().toStdString();
  const QDir collars(TzkDemoData::CollarFolder(data.path()));
  const QStringList files = collars.entryList({QStringLiteral("*.shp")}, QDir::Files, QDir::Name);
  ASSERT_FALSE(files.isEmpty());

  TfrmVelmora frm({});
  TzkLegendSteps *legend = defs->LegendSteps();
  ASSERT_NE(legend, nullptr);
  ASSERT_NE(legend->AddThemeSingle(collars.filePath(files.first()), legend->AddGroup(QStringLiteral("Halsband")),
                                   QFileInfo(files.first()).completeBaseName()),
            nullptr);
  legend->Refresh();

  QString log;
  bool seen = false;
  QTimer drive;
  QObject::connect(&drive, &QTimer::timeout, [&] {
    auto *w = qobject_cast<TfrmBrownianBridges *>(QApplication::activeModalWidget());
    if (!w || seen) return;
    // Set before the buttons are pressed, so that a tick arriving during the calculation does not
    // start it again.
    seen = true;
    // One week at 200 m cells keeps R quick.
    w->dtpTo->setDateTime(w->dtpFrom->dateTime().addDays(7));
    w->edtCellSize->setText(QStringLiteral("200"));
    w->btnExecuteClick();
    w->btnStatClick();
    log = w->memoLog->toPlainText();
    w->reject();
  });
  drive.start(20);
  frm.findChild<QAction *>(QStringLiteral("mnuBrownianBridges"))->trigger();
  drive.stop();
  ASSERT_TRUE(seen);

  QString rivo;
  // The typed 200 returns in the file name as Cell(200,0).
  for (int i = 0; i < frm.gisMap->Count(); ++i)
    if (frm.gisMap->Items(i)->Path().endsWith(QLatin1String("Cell(200,0).shp"))) rivo = frm.gisMap->Items(i)->Path();
  ASSERT_FALSE(rivo.isEmpty()) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("Statistik ok: "))) << log.toStdString();
  TGIS_LayerSHP lay;
  lay.SetPath(rivo);
  lay.Open();
  int positions = 0;
  double km2 = 0;
  for (TGIS_Shape *s : lay.Loop()) {
    positions += s->GetFieldAsInteger(QStringLiteral("AntPos"));
    km2 += s->GetField(QStringLiteral("ArelKM2")).toDouble();
  }
  EXPECT_GT(km2, 0);
  // One position an hour for seven days, both end hours counted, gives at most 169; more than 84
  // must be used.
  EXPECT_GT(positions, 7 * 12);
  EXPECT_LE(positions, 7 * 24 + 1);
}
