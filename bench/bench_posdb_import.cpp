// The position database's import with the time zone unset (as on many installations): 1,000,000
// fixes of 20 collars into an empty database, then 200,000 fixes of which half match stored ones,
// against bare prepared sqlite3 inserts with an R*Tree query per fix over the same rows; prints
// the times and their ratios. Everything is built in a temporary folder.
#include "collars/zkPosDB.h"
#include "collars/zkPosDBImport.h"
#include "kit/formats/GisFormats.h"
#include "core/zkSplash.h"
#include "kit/GisShape.h"
#include "kit/formats/GisLayerSQLite.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kCollars = 20;

template <typename F> double seconds(F &&f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A host that hands nothing on.
class QuietHost : public TzkPosDBWorkerHost {
public:
  void InfoStep(const QString &) override {}
  void Proc(const QString &) override {}
  void ProgressMax(int) override {}
  void Progress(int) override {}
  void Log(const QString &s) override { Last = s; }
  void BringToFront() override {}
  void CloseRequest() override {}
  void Send(const std::function<void()> &fn) override { fn(); }
  QString Last;
};

struct Fix {
  QString Namn;
  double X, Y;
  QString Time;
};

// Hourly fixes of the collars from hour first on, each collar on its own track; with bShifted
// every second fix moves 100 m away so that it matches nothing.
std::vector<Fix> fixes(int count, int first, bool bShifted) {
  std::vector<Fix> out;
  out.reserve(size_t(count));
  const TDateTime t0 = zkDateTime::FromQt(QDate(2021, 1, 1), QTime(0, 0));
  for (int i = 0; i < count; ++i) {
    const int h = first + i / kCollars, c = i % kCollars;
    const double x = 400000 + c * 5000 + (h % 1000) * 3.0, y = 6800000 + (h / 1000) * 50.0;
    out.push_back({QStringLiteral("C%1").arg(c), x + (bShifted && i % 2 ? 100 : 0), y, zkDateTime::TimeAsString(t0 + h / 24.0)});
  }
  return out;
}

std::unique_ptr<TGIS_LayerVector> sourceOf(const std::vector<Fix> &fx) {
  auto lay = std::make_unique<TGIS_LayerVector>();
  lay->Build(QString(), GisNoWorld(), TGIS_ShapeType::Point);
  lay->SetCSByEPSG(3006);
  TzkPosDB::AddPosFields14(*lay);
  for (const Fix &f : fx) {
    TGIS_Shape *shp = lay->CreateShape(TGIS_ShapeType::Point);
    shp->AddPart();
    shp->AddPoint(GisPoint(f.X, f.Y));
    shp->SetField(QStringLiteral("Namn"), f.Namn);
    shp->SetField(QStringLiteral("TimeStamp"), f.Time);
  }
  return lay;
}

double kitImport(TzkPosDB &db, const std::vector<Fix> &fx) {
  auto src = sourceOf(fx);
  TzkPosDBLayerItem item(src.get());
  item.FldSrcCollarId = QStringLiteral("Namn");
  item.FldTimeStamp1 = QStringLiteral("TimeStamp");
  item.UpdateMode = umNever;
  QuietHost host;
  return seconds([&] {
    item.TimeSpan();
    TzkPosDBLayerImportThread worker;
    worker.MasterForm = &host;
    worker.SrcItem = &item;
    worker.layDst = db.LayerPosServer();
    worker.Execute();
    if (!worker.TerminatedOk) std::fprintf(stderr, "import failed: %s\n", qPrintable(host.Last));
  });
}

void exec(sqlite3 *db, const char *sql) {
  char *msg = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) std::fprintf(stderr, "%s\n", msg);
  sqlite3_free(msg);
}

// sqlite3 alone: per fix an R*Tree query of the stored rows around it (same collar, 10 minutes),
// and an insert of the fixes that matched nothing, all in one transaction.
double bareImport(sqlite3 *db, const std::vector<Fix> &fx) {
  return seconds([&] {
    exec(db, "BEGIN");
    sqlite3_stmt *near = nullptr, *row = nullptr, *box = nullptr;
    sqlite3_prepare_v2(db,
                       "select f.TimeStamp from fea_rtree r join fea f on f.id = r.id where r.xmin <= ?1 and "
                       "r.xmax >= ?1 and r.ymin <= ?2 and r.ymax >= ?2 and f.Namn = ?3",
                       -1, &near, nullptr);
    sqlite3_prepare_v2(db, "insert into fea (geom, Namn, TimeStamp) values (?, ?, ?)", -1, &row, nullptr);
    sqlite3_prepare_v2(db, "insert into fea_rtree values (?, ?, ?, ?, ?)", -1, &box, nullptr);
    for (const Fix &f : fx) {
      const QByteArray namn = f.Namn.toUtf8(), time = f.Time.toUtf8();
      const TDateTime t = zkDateTime::PosDBStringToDateTime(f.Time);
      sqlite3_bind_double(near, 1, f.X);
      sqlite3_bind_double(near, 2, f.Y);
      sqlite3_bind_text(near, 3, namn.constData(), int(namn.size()), SQLITE_STATIC);
      bool match = false;
      while (sqlite3_step(near) == SQLITE_ROW) {
        const QString ts = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(near, 0)));
        match = match || std::fabs(zkDateTime::PosDBStringToDateTime(ts) - t) * 1440 < 10;
      }
      sqlite3_reset(near);
      if (match) continue;
      const double pt[2] = {f.X, f.Y};
      sqlite3_bind_blob(row, 1, pt, sizeof pt, SQLITE_STATIC);
      sqlite3_bind_text(row, 2, namn.constData(), int(namn.size()), SQLITE_STATIC);
      sqlite3_bind_text(row, 3, time.constData(), int(time.size()), SQLITE_STATIC);
      sqlite3_step(row);
      sqlite3_reset(row);
      sqlite3_bind_int64(box, 1, sqlite3_last_insert_rowid(db));
      sqlite3_bind_double(box, 2, f.X - 10);
      sqlite3_bind_double(box, 3, f.X + 10);
      sqlite3_bind_double(box, 4, f.Y - 10);
      sqlite3_bind_double(box, 5, f.Y + 10);
      sqlite3_step(box);
      sqlite3_reset(box);
    }
    sqlite3_finalize(near);
    sqlite3_finalize(row);
    sqlite3_finalize(box);
    exec(db, "COMMIT");
  });
}

}  // namespace

int main(int argc, char **argv) {
  GisRegisterKitFormats();
  // The installations this guards against have no TZ: every local date-time asks the system.
  unsetenv("TZ");
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;

  TzkPosDB db;
  db.Dialect = TzkPosDB::LocalDefaultDialect();
  db.Path = dir.filePath(QStringLiteral("Positioner/Positions.sqlite"));
  db.Open(zkSplashNone());
  db.LayerPosServer()->SetCSByEPSG(3006);

  sqlite3 *bare = nullptr;
  sqlite3_open_v2(QFile::encodeName(dir.filePath(QStringLiteral("bare.sqlite"))).constData(), &bare,
                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  exec(bare, "create table fea (id integer primary key, geom blob, Namn varchar(24), TimeStamp varchar(24))");
  exec(bare, "create virtual table fea_rtree using rtree(id, xmin, xmax, ymin, ymax)");

  const std::vector<Fix> first = fixes(1000000, 0, false);
  const double kit1 = kitImport(db, first);
  const double bare1 = bareImport(bare, first);
  std::printf("1,000,000 fixes into an empty database: kit %.2f s, bare sqlite3 %.2f s, ratio %.2f\n", kit1, bare1,
              kit1 / bare1);

  // 200,000 fixes from the middle of the stored hours, half of them 100 m off.
  const std::vector<Fix> second = fixes(200000, 20000, true);
  const double kit2 = kitImport(db, second);
  const double bare2 = bareImport(bare, second);
  std::printf("200,000 fixes, half matching:           kit %.2f s, bare sqlite3 %.2f s, ratio %.2f\n", kit2, bare2,
              kit2 / bare2);
  sqlite3_close(bare);
  return 0;
}
