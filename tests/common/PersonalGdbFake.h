#pragma once
// Personal geodatabases for tests: the kit's source replaced by files the test describes. A
// geodatabase's tables are rows in memory; its feature classes are layers of a GeoPackage that
// the test writes, which the kit then reads through OGR as it reads the real files.
//
//   FakePersonalGdbs gdbs;
//   auto &g = gdbs.Add(dir + "/Omvarld.mdb");       // an empty file is made at the path
//   g.Tables.push_back({"GDB_Items", {{{"Name", "vag"}, {"DataSetSubType1", 1}}}});
//   g.WriteFeatureClasses({"vag"});
// Only header: the test executables that use it link the kit.
#include "kit/GisException.h"
#include "kit/formats/GisLayerPersonalGdb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <map>
#include <utility>

namespace mirvalo::test {

struct FakeGdbFile {
  QString Path;
  // Tables in file order with their rows.
  std::vector<std::pair<QString, std::vector<QVariantMap>>> Tables;
  // The feature classes the driver lists; set by WriteFeatureClasses.
  QStringList Layers;
  QString OgrFile;

  // A GeoPackage beside the file with one point layer per name: a field "Namn" and one feature
  // per layer at (x0 + 1000 i, 7000000), i the layer's index, named after the layer.
  void WriteFeatureClasses(const QStringList &names, double x0 = 500000) {
    OgrFile = Path + QStringLiteral(".features.gpkg");
    QFile::remove(OgrFile);
    GDALAllRegister();
    std::unique_ptr<GDALDataset> ds(GetGDALDriverManager()->GetDriverByName("GPKG")->Create(
        OgrFile.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr));
    ASSERT_TRUE(ds);
    OGRSpatialReference srs;
    srs.importFromEPSG(3006);
    for (int i = 0; i < names.size(); ++i) {
      OGRLayer *l = ds->CreateLayer(names[i].toUtf8().constData(), &srs, wkbPoint, nullptr);
      ASSERT_TRUE(l);
      OGRFieldDefn namn("Namn", OFTString);
      l->CreateField(&namn);
      OGRFeature f(l->GetLayerDefn());
      f.SetField("Namn", names[i].toUtf8().constData());
      OGRPoint p(x0 + 1000 * i, 7000000);
      f.SetGeometry(&p);
      ASSERT_EQ(l->CreateFeature(&f), OGRERR_NONE);
    }
    Layers = names;
  }
};

class FakePersonalGdbSource : public TGIS_PersonalGdbSource {
public:
  explicit FakePersonalGdbSource(const FakeGdbFile &f) : f_(f) {}
  QStringList TableNames() const override {
    QStringList out;
    for (const auto &t : f_.Tables) out << t.first;
    return out;
  }
  std::vector<QVariantMap> Rows(const QString &table) const override {
    for (const auto &t : f_.Tables)
      if (t.first == table) return t.second;
    throw EGIS_Exception(QStringLiteral("no table ") + table);
  }
  QStringList LayerNames() const override { return f_.Layers; }
  QString OgrName() const override { return f_.OgrFile; }
  QStringList OgrDrivers() const override { return {QStringLiteral("GPKG")}; }

private:
  FakeGdbFile f_;
};

// The kit's opener replaced for the scope: known paths open their fake, others fail as a file
// that is no geodatabase does.
class FakePersonalGdbs {
public:
  FakePersonalGdbs() : saved_(GisPersonalGdbOpener()) {
    GisPersonalGdbOpener() = [this](const QString &path) -> std::unique_ptr<TGIS_PersonalGdbSource> {
      ++Opened;
      const auto it = files_.find(QFileInfo(path).absoluteFilePath());
      if (it == files_.end()) throw EGIS_Exception(QStringLiteral("Cannot open ") + path);
      return std::make_unique<FakePersonalGdbSource>(it->second);
    };
  }
  ~FakePersonalGdbs() { GisPersonalGdbOpener() = saved_; }
  FakePersonalGdbs(const FakePersonalGdbs &) = delete;
  FakePersonalGdbs &operator=(const FakePersonalGdbs &) = delete;

  // A geodatabase at path; an empty file is made there so that the file exists.
  FakeGdbFile &Add(const QString &path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.exists() && f.open(QIODevice::WriteOnly)) f.close();
    FakeGdbFile &g = files_[QFileInfo(path).absoluteFilePath()];
    g.Path = path;
    return g;
  }

  int Opened = 0;

private:
  TGIS_PersonalGdbOpenerFn saved_;
  std::map<QString, FakeGdbFile> files_;
};

}  // namespace mirvalo::test
