// The progress windows of the position database's import and export, with their workers on
// threads, and the road of a demo collar file into a new database and back into the map.
#include "MapTestSupport.h"
#include "PosDBWindowsTestSupport.h"

#include "collars/widgets/FPosDBLayerExport.h"
#include "collars/widgets/FPosDBLayerImport.h"
#include "collars/zkPosDB.h"
#include "collars/zkPosDBImport.h"
#include "core/zkSplash.h"
#include "kit/GisShape.h"
#include "kit/formats/GisLayerSHP.h"
#include "platform/Registry.h"
#include "platform/widgets/ModalRun.h"
#include "tools/demodata/zkDemoData.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>

using namespace mirvalo::test;

namespace {

// Runs the import and export windows of the position database with their workers on threads. One
// demo file makes the whole round, from file to item, database, exported file and legend, and is
// compared field by field at the end. The other tests take the ways out: an import refused before
// a worker exists, and a window closed while its worker runs. There the worker's CanTerminate
// decides whether the close query may stop it, and an interrupted run leaves its line in the log.
std::unique_ptr<TGIS_LayerSHP> openFile(const QString &path) {
  auto lay = std::make_unique<TGIS_LayerSHP>();
  lay->SetPath(path);
  lay->Open();
  return lay;
}

class PosDBWindows : public ::testing::Test {
protected:
  TempDir dir;
  DataRootOf root{dir};
  MapHooks hooks;
  LegendMap map;
};

}  // namespace

TEST_F(PosDBWindows, ADemoCollarFileGoesIntoANewDatabaseAndBackPerCollarFieldByField) {
  map.Defs->SetRefSysEPSG(3006);
  ASSERT_EQ(TzkDemoData::WriteCollars(dir.path()), 3);
  auto src = openFile(TzkDemoData::CollarFolder(dir.path()) + QStringLiteral("/DEMO-101.shp"));
  TzkPosDBLayerItem item(src.get());
  // Finds the time columns and writes them into the item. These and the collar id column are set
  // before the item is asked for its time span.
  TzkPosDBLayerItems::Fld4TimeStamp(*src, item.FldTimeStamp1, item.FldTimeStamp2);
  item.FldSrcCollarId = TzkPosDBLayerItems::Fld4CollarId(*src);
  ASSERT_EQ(item.TimeSpan(), 365 * 24);

  TzkPosDB db;
  db.Dialect = TzkPosDB::LocalDefaultDialect();
  db.Path = TzkPosDB::LocalDefaultPath();
  // Checked before Open creates anything: a default path outside the temporary folder would put
  // test data in the user's own database.
  ASSERT_TRUE(db.Path.startsWith(dir.path()));
  db.Open(zkSplashNone());
  ASSERT_TRUE(db.Active());
  QStringList log;
  {
    TzkPosDBLayerImportForm frm;
    // The form only borrows the log, which is declared outside and can be read after the form is
    // gone.
    frm.FLog = &log;
    // The worker closes the window when it is done.
    ASSERT_TRUE(frm.Execute(item, *db.LayerPosServer(), QStringLiteral("DEMO-101.shp"))) << log.join('\n').toStdString();
    EXPECT_EQ(frm.lblInfoStep->text(), QStringLiteral("Sparar nya positioner i databasen ..."));
  }
  EXPECT_EQ(log.last(), QStringLiteral("DEMO-101.shp: Antal nya positioner: 8760")) << log.join(QLatin1Char('\n')).toStdString();

  // The import above ended by itself. For the export a script runs the window until its worker has
  // ended.
  TzkModalScript<TzkPosDBProgressForm> keepRunner(runUntilWorkerEnds);
  TzkPosDBLayerExportForm frm;
  // Groups the export by collar. The database holds one collar, so one file is expected.
  frm.Options.GroupBy = QStringLiteral("Namn");
  frm.Options.SaveToDir = dir.file(QStringLiteral("Export"));
  // The export folder is made here, before the window is told to write in it.
  QDir().mkpath(frm.Options.SaveToDir);
  ASSERT_TRUE(frm.Execute(*db.LayerPosServer(), QStringLiteral("Alla positioner")))
      << frm.memoExport->toPlainText().toStdString();
  EXPECT_TRUE(frm.memoExport->toPlainText().endsWith(QStringLiteral("Hämtning klar ...")));
  ASSERT_EQ(frm.Written().size(), 1);

  QTreeWidgetItem *group = nullptr;
  for (QTreeWidgetItem *node : map.Legend->Nodes())
    if (node->text(0) == QStringLiteral("Positioner från DB")) group = node;
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(texts(group), QStringList{"DEMO-101, 2021-01-01 - 2021-12-31 23:00:00"});

  auto out = openFile(frm.Written()[0]);
  std::vector<TGIS_Shape *> a, b;
  // Shapes are fetched by Uid, so both lists can be walked side by side after the loops are over.
  for (TGIS_Shape *shp : src->Loop()) a.push_back(src->GetShape(shp->Uid()));
  for (TGIS_Shape *shp : out->Loop()) b.push_back(out->GetShape(shp->Uid()));
  // Fatal on purpose: the loop below indexes b by the length of a.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    // Coordinates must come back exactly, with no tolerance.
    ASSERT_EQ(a[i]->GetFirstPoint().X, b[i]->GetFirstPoint().X) << i;
    ASSERT_EQ(a[i]->GetFirstPoint().Y, b[i]->GetFirstPoint().Y) << i;
    // Goes by the source's fields; further columns in the exported file are not looked at.
    for (int f = 0; f < src->FieldCount(); ++f) {
      const QString name = src->FieldInfo(f).Name;
      // A number the file leaves empty is stored, and so fetched, as 0.
      const bool empty = src->FieldInfo(f).FieldType == TGIS_FieldType::Number && a[i]->GetField(name).isNull();
      ASSERT_EQ(empty ? QStringLiteral("0") : a[i]->GetFieldAsString(name), b[i]->GetFieldAsString(name))
          << i << " " << name.toStdString();
    }
  }
}

TEST_F(PosDBWindows, ALayerWithoutCollarIdsIsRefusedBeforeAnyWorker) {
  TGIS_LayerVector lay;
  lay.Build(QString(), GisNoWorld(), TGIS_ShapeType::Point);
  TzkPosDBLayerItem item(&lay);
  TzkPosDB db;
  db.Dialect = TzkPosDB::LocalDefaultDialect();
  db.Path = dir.file(QStringLiteral("Positions.sqlite"));
  db.Open(zkSplashNone());
  QStringList log;
  TzkPosDBLayerImportForm frm;
  frm.FLog = &log;
  EXPECT_FALSE(frm.Execute(item, *db.LayerPosServer(), QStringLiteral("lager")));
  // A column name is now given, but the layer has no such field, so the refusal changes from no
  // column to no positions with an id.
  item.FldSrcCollarId = QStringLiteral("Namn");
  EXPECT_FALSE(frm.Execute(item, *db.LayerPosServer(), QStringLiteral("lager")));
  EXPECT_EQ(log, (QStringList{"lager: Hittar ingen kolumn för halsbandsid", "lager: Hittar inga positioner med halsbandsid angivna"}));
  // Both calls stopped before a worker was created.
  EXPECT_EQ(frm.Worker(), nullptr);
}

namespace {

// A worker that holds in a phase that cannot be stopped until released, then waits to be stopped.
class HeldWorker : public TzkPosDBWorker {
public:
  // Atomic, because the test's thread and the worker's thread both use them.
  std::atomic<bool> Holding{false}, Release{false};
  void Execute() override {
    // Tells the test that the thread has reached the phase in which closing must be refused.
    Holding = true;
    while (!Release) QThread::msleep(1);
    // From here a close is accepted, and the loop below ends once the stop has been asked for.
    CanTerminate = true;
    while (!Terminated()) QThread::msleep(1);
  }
};

// Makes RunWorker callable from the test, so that a worker of its own can be put in.
struct ImportForm : TzkPosDBLayerImportForm {
  using TzkPosDBProgressForm::RunWorker;
};

}  // namespace

TEST_F(PosDBWindows, ClosingIsRefusedWhileTheWorkerCannotStopAndOtherwiseStopsIt) {
  QStringList log;
  ImportForm frm;
  frm.FLog = &log;
  frm.lblInfo->setText(QStringLiteral("lager"));
  auto owned = std::make_unique<HeldWorker>();
  // Ownership moves into RunWorker below, so a plain pointer is kept for the script, which runs
  // during that call.
  HeldWorker *worker = owned.get();
  TzkModalScript<TzkPosDBProgressForm> script([worker](TzkPosDBProgressForm &f) {
    // Waits until the worker is in its held phase, so the refusal is tested against a running
    // thread.
    EXPECT_TRUE(WaitUntil([worker] { return bool(worker->Holding); }));
    EXPECT_FALSE(f.FormCloseQuery()) << "refused while the worker cannot stop";
    // A refused close must not leave a stop request behind.
    EXPECT_FALSE(worker->Terminated());
    worker->Release = true;
    EXPECT_TRUE(WaitUntil([worker] { return bool(worker->CanTerminate); }));
    EXPECT_TRUE(f.FormCloseQuery());
    // An accepted close has also waited for the thread, which is finished by the time the query
    // returns.
    EXPECT_TRUE(worker->isFinished());
    return 0;
  });
  // False, because the run was interrupted. The log line takes its first word from lblInfo.
  EXPECT_FALSE(frm.RunWorker(std::move(owned)));
  EXPECT_EQ(log, QStringList{"lager: Inläsning avbruten"});
}
