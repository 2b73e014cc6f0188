#pragma once
// Position databases and source layers that the collar tests make themselves, and a worker host
// that keeps what a worker hands over.
#include "../plan/PlanTestSupport.h"
#include "collars/zkPosDB.h"
#include "collars/zkPosDBImport.h"
#include "core/zkSplash.h"
#include "kit/GisCS.h"
#include "kit/GisShape.h"

#include <QMutex>
#include <QStringList>

#include <functional>
#include <memory>

namespace mirvalo::test {

// Keeps the log lines; runs Send at once on the worker's thread (the tests own every layer).
class RecordingHost : public TzkPosDBWorkerHost {
public:
  void InfoStep(const QString &s) override { add(Steps, s); }
  void Proc(const QString &) override {}
  void ProgressMax(int) override {}
  void Progress(int iPos) override {
    if (OnProgress) OnProgress(iPos);
  }
  void Log(const QString &s) override { add(Lines, s); }
  void BringToFront() override {}
  void CloseRequest() override { add(Lines, QStringLiteral("<close>")); }
  void Send(const std::function<void()> &fn) override { fn(); }

  QStringList LogLines() {
    QMutexLocker lock(&mutex_);
    return Lines;
  }
  QStringList Steps, Lines;
  std::function<void(int)> OnProgress;

private:
  void add(QStringList &list, const QString &s) {
    QMutexLocker lock(&mutex_);
    list << s;
  }
  QMutex mutex_;
};

// One fix: collar, place and time; optional reindeer and change stamp.
struct Fix {
  QString Namn;
  double X, Y;
  QString TimeStamp;
  QString RenId = {};
  QString AndradDen = {};
};

// A new position database of its own under a data folder (SWEREF 99 TM), open.
class TestPosDB {
public:
  TestPosDB() {
    db.Dialect = TzkPosDB::LocalDefaultDialect();
    db.Path = dir.path() + QStringLiteral("/Positioner/Positions.sqlite");
    db.Open(zkSplashNone());
  }
  TGIS_LayerSQLite &Layer() { return *db.LayerPosServer(); }
  void Add(const std::vector<Fix> &fixes) {
    for (const Fix &f : fixes) {
      TGIS_Shape *shp = Layer().CreateShape(TGIS_ShapeType::Point);
      shp->AddPart();
      shp->AddPoint(GisPoint(f.X, f.Y));
      shp->SetField(QStringLiteral("Namn"), f.Namn);
      shp->SetField(QStringLiteral("TimeStamp"), f.TimeStamp);
      shp->SetField(QStringLiteral("RenId"), f.RenId);
      shp->SetField(QStringLiteral("AndradDen"), f.AndradDen);
    }
    Layer().SaveAll();
  }
  int Count(const QString &query = {}) {
    int n = 0;
    for (TGIS_Shape *shp : Layer().Loop(GisWholeWorld(), query)) {
      (void)shp;
      ++n;
    }
    return n;
  }

  TempDir dir;
  PlanDefs defs{dir.path()};
  TzkPosDB db;
};

// The layer's field names in order.
inline QStringList fieldNames(const TGIS_LayerVector &lay) {
  QStringList names;
  for (int i = 0; i < lay.FieldCount(); ++i) names << lay.FieldInfo(i).Name;
  return names;
}

// An in-memory point layer in SWEREF 99 TM with Namn and TimeStamp (and AndradAv, AndradDen
// when bChanged).
inline std::unique_ptr<TGIS_LayerVector> sourceLayer(const std::vector<Fix> &fixes, bool bChanged = false) {
  auto lay = std::make_unique<TGIS_LayerVector>();
  lay->Build(QString(), GisNoWorld(), TGIS_ShapeType::Point);
  lay->SetCSByEPSG(3006);
  lay->AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 24);
  lay->AddField(QStringLiteral("TimeStamp"), TGIS_FieldType::String, 24);
  lay->AddField(QStringLiteral("RenId"), TGIS_FieldType::String, 24);
  if (bChanged) {
    lay->AddField(QStringLiteral("AndradAv"), TGIS_FieldType::String, 60);
    lay->AddField(QStringLiteral("AndradDen"), TGIS_FieldType::String, 20);
  }
  for (const Fix &f : fixes) {
    TGIS_Shape *shp = lay->CreateShape(TGIS_ShapeType::Point);
    shp->AddPart();
    shp->AddPoint(GisPoint(f.X, f.Y));
    shp->SetField(QStringLiteral("Namn"), f.Namn);
    shp->SetField(QStringLiteral("TimeStamp"), f.TimeStamp);
    shp->SetField(QStringLiteral("RenId"), f.RenId);
    if (bChanged) {
      shp->SetField(QStringLiteral("AndradAv"), QStringLiteral("someone"));
      shp->SetField(QStringLiteral("AndradDen"), f.AndradDen);
    }
  }
  return lay;
}

// The item of a source layer as the window makes it.
inline std::unique_ptr<TzkPosDBLayerItem> itemOf(TGIS_LayerVector &lay, TzkPosDBUpdateMode mode = umCheckDate) {
  auto item = std::make_unique<TzkPosDBLayerItem>(&lay);
  TzkPosDBLayerItems::Fld4TimeStamp(lay, item->FldTimeStamp1, item->FldTimeStamp2);
  item->FldSrcCollarId = TzkPosDBLayerItems::Fld4CollarId(lay);
  item->TimeSpan();
  item->UpdateMode = mode;
  return item;
}

// One import run on the calling thread; the host keeps its log.
inline bool importInto(TGIS_LayerSQLite &db, const TzkPosDBLayerItem &item, RecordingHost &host) {
  TzkPosDBLayerImportThread worker;
  worker.MasterForm = &host;
  worker.SrcItem = &item;
  worker.layDst = &db;
  worker.Execute();
  return worker.TerminatedOk;
}

}  // namespace mirvalo::test
