#pragma once
// Collar vendor databases for tests: the reader's source replaced by tables the test describes.
//
//   FakeCollarDBs dbs;
//   auto &db = dbs.Add(dir + "/halsband.mdb");   // an empty file is made at the path
//   db.Table("ReindeerLocator", {{"CMP_PK", QMetaType::LongLong}, {"Name", QMetaType::QString}});
//   db.Row("ReindeerLocator", {{"CMP_PK", 1}, {"Name", "Alfa"}});
// Only header.
#include "collars/zkGPSCollarsDB.h"
#include "kit/GisLayerVector.h"
#include "platform/Exception.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <utility>

namespace mirvalo::test {

// The live shapes of a layer.
inline int ShapeCount(TGIS_LayerVector &lay) {
  int n = 0;
  for (TGIS_Shape *shp : lay.Loop()) {
    (void)shp;
    ++n;
  }
  return n;
}

struct FakeCollarDBFile {
  struct TTable {
    QString Name;
    std::vector<TzkCollarDBColumn> Columns;
    std::vector<QVariantMap> Rows;
  };
  std::vector<TTable> Tables;

  TTable &Table(const QString &name, std::vector<TzkCollarDBColumn> columns) {
    Tables.push_back({name, std::move(columns), {}});
    return Tables.back();
  }
  TTable &Find(const QString &name) {
    for (TTable &t : Tables)
      if (t.Name == name) return t;
    throw Exception(QStringLiteral("no table ") + name);
  }
  void Row(const QString &table, const QVariantMap &row) { Find(table).Rows.push_back(row); }

  // The vendor's two tables under the given names, keys of the given type.
  void VendorTables(bool integerKeys = true, const QString &collars = QStringLiteral("flw_reindeer_locator"),
                    const QString &positions = QStringLiteral("flw_reindeer_locator_position")) {
    const auto key = integerKeys ? QMetaType::LongLong : QMetaType::QString;
    Table(collars, {{"CMP_PK", key}, {"Name", QMetaType::QString}, {"Description", QMetaType::QString}});
    Table(positions, {{"Locator_FK", key},
                      {"TimeStamp", QMetaType::QDateTime},
                      {"Latitude", QMetaType::Double},
                      {"Longitude", QMetaType::Double},
                      {"Altitude", QMetaType::QString},
                      {"Satellites", QMetaType::LongLong},
                      {"HDOP", QMetaType::LongLong},
                      {"TEMP", QMetaType::LongLong},
                      {"CMP_Created", QMetaType::QDateTime},
                      {"SentTimeStamp", QMetaType::QDateTime}});
    CollarTable = collars;
    PositionTable = positions;
  }
  void Collar(const QVariant &key, const QString &name, const QString &description = {}) {
    Row(CollarTable, {{"CMP_PK", key}, {"Name", name}, {"Description", description}});
  }
  // A fix at "yyyy-MM-dd hh:mm:ss", degrees-and-minutes latitude and longitude.
  void Fix(const QVariant &key, const QString &time, double lat = 6412.3456, double lon = 1801.5,
           const QVariant &altitude = QStringLiteral("310")) {
    const QDateTime t = QDateTime::fromString(time, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    Row(PositionTable, {{"Locator_FK", key}, {"TimeStamp", t}, {"Latitude", lat}, {"Longitude", lon},
                        {"Altitude", altitude}, {"Satellites", 7}, {"HDOP", 2}, {"TEMP", -5},
                        {"CMP_Created", t}, {"SentTimeStamp", t.addSecs(60)}});
  }

  QString CollarTable, PositionTable;
};

class FakeCollarDBSource : public TzkCollarDBSource {
public:
  explicit FakeCollarDBSource(const FakeCollarDBFile &f) : f_(f) {}
  QStringList TableNames() const override {
    QStringList out;
    for (const auto &t : f_.Tables) out << t.Name;
    return out;
  }
  std::vector<TzkCollarDBColumn> Columns(const QString &table) const override { return find(table).Columns; }
  std::vector<QVariantMap> Rows(const QString &table) const override { return find(table).Rows; }

private:
  const FakeCollarDBFile::TTable &find(const QString &table) const {
    for (const auto &t : f_.Tables)
      if (t.Name == table) return t;
    throw Exception(QStringLiteral("no table ") + table);
  }
  FakeCollarDBFile f_;
};

// The reader's opener replaced for the scope: known paths open their fake (as it stands when
// opened), others fail as an unreadable file does.
class FakeCollarDBs {
public:
  FakeCollarDBs() : saved_(zkCollarDBOpener()) {
    zkCollarDBOpener() = [this](const QString &path) -> std::unique_ptr<TzkCollarDBSource> {
      const auto it = files_.find(QFileInfo(path).absoluteFilePath());
      if (it == files_.end()) throw Exception(QStringLiteral("Cannot open ") + path);
      return std::make_unique<FakeCollarDBSource>(it->second);
    };
  }
  ~FakeCollarDBs() { zkCollarDBOpener() = saved_; }
  FakeCollarDBs(const FakeCollarDBs &) = delete;
  FakeCollarDBs &operator=(const FakeCollarDBs &) = delete;

  FakeCollarDBFile &Add(const QString &path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.exists() && f.open(QIODevice::WriteOnly)) f.close();
    return files_[QFileInfo(path).absoluteFilePath()];
  }

private:
  TzkCollarDBOpenerFn saved_;
  std::map<QString, FakeCollarDBFile> files_;
};

}  // namespace mirvalo::test
