// The collar search of the SQLite theme window over 1,000,000 positions of 250 collars (the kit's
// row stream of every stored position, grouped by collar id without regard to case) against a
// bare sqlite3 SELECT of the same ids and extents grouped the same way, and prints both times and
// their ratio. The database is built first, in a temporary folder.
#include "editing/widgets/FSQLiteLayer.h"
#include "kit/formats/GisFormats.h"
#include "kit/formats/GisLayerSQLite.h"
#include "kit/GisShape.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

namespace {

constexpr int kPositions = 1000000;
constexpr int kCollars = 250;

template <typename F> double seconds(F &&f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
  GisRegisterKitFormats();
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("Positions.sqlite"));
  {
    TGIS_LayerSQLite lay;
    lay.SetSQLParameter(QStringLiteral("Layer"), QStringLiteral("Positions"));
    lay.SetSQLParameter(QStringLiteral("Sqlite"), file);
    lay.Build(QString(), GisNoWorld(), TGIS_ShapeType::Point);
    lay.SetCSByEPSG(4326);
    lay.AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 40);
    lay.AddField(QStringLiteral("Tid"), TGIS_FieldType::Date, 20);
    lay.AddField(QStringLiteral("Hdop"), TGIS_FieldType::Float, 6, 1);
    lay.AddField(QStringLiteral("Temp"), TGIS_FieldType::Number, 4);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> collar(0, kCollars - 1);
    std::uniform_real_distribution<double> lon(14, 24), lat(62, 69);
    const QDateTime t0(QDate(2025, 1, 1), QTime(0, 0));
    for (int i = 0; i < kPositions; ++i) {
      TGIS_Shape *s = lay.CreateShape(TGIS_ShapeType::Point);
      s->AddPart();
      s->AddPoint(TGIS_Point{lon(rng), lat(rng)});
      const int c = collar(rng);
      // Some collars are written in two spellings.
      s->SetField(QStringLiteral("Namn"), (c % 10 == 0 && i % 2 ? QStringLiteral("REN ") : QStringLiteral("Ren ")) + QString::number(c));
      s->SetField(QStringLiteral("Tid"), t0.addSecs(i * 60LL));
      s->SetField(QStringLiteral("Hdop"), 1.0 + i % 30 / 10.0);
      s->SetField(QStringLiteral("Temp"), i % 40 - 20);
    }
    lay.SaveAll();
  }

  TGIS_LayerSQLite lay;
  lay.SetSQLParameter(QStringLiteral("Layer"), QStringLiteral("Positions"));
  lay.SetSQLParameter(QStringLiteral("Sqlite"), file);
  lay.Open();
  TSQLiteCollars collars;
  collars.Search(lay);   // warms the file cache for both runs
  const double kit = seconds([&] { collars.Search(lay); });

  // sqlite3 alone: the ids and the stored extents, folded into one extent per id.
  struct Box {
    double XMin, YMin, XMax, YMax;
  };
  QHash<QString, Box> boxes;
  sqlite3 *db = nullptr;
  sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  const double bare = seconds([&] {
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT \"Namn\", GIS_XMIN, GIS_YMIN, GIS_XMAX, GIS_YMAX FROM Positions_FEA ORDER BY GIS_UID", -1,
                       &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
      const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)),
                                             sqlite3_column_bytes(st, 0))
                               .toCaseFolded();
      const Box b{sqlite3_column_double(st, 1), sqlite3_column_double(st, 2), sqlite3_column_double(st, 3),
                  sqlite3_column_double(st, 4)};
      auto it = boxes.find(name);
      if (it == boxes.end()) {
        boxes.insert(name, b);
      } else {
        it->XMin = std::min(it->XMin, b.XMin);
        it->YMin = std::min(it->YMin, b.YMin);
        it->XMax = std::max(it->XMax, b.XMax);
        it->YMax = std::max(it->YMax, b.YMax);
      }
    }
    sqlite3_finalize(st);
  });
  sqlite3_close_v2(db);

  std::printf("collar search over %d positions: %d collars, kit %.3f s, bare sqlite3 SELECT %.3f s (%lld ids), ratio %.2f\n",
              kPositions, collars.Count(), kit, bare, static_cast<long long>(boxes.size()), kit / bare);
  return qsizetype(collars.Count()) == boxes.size() ? 0 : 1;
}
