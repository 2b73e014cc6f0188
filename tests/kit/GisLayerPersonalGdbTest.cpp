// Personal geodatabases: which tables name the feature classes in the two layouts, the layer
// made of a definition text, and the file names the database driver is never handed.
#include "kit/GisCS.h"
#include "kit/GisException.h"
#include "kit/GisLayerFactory.h"
#include "kit/formats/GisLayerPersonalGdb.h"
#include "kit/GisShape.h"
#include "PersonalGdbFake.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using mirvalo::test::FakePersonalGdbs;
using mirvalo::test::TempDir;

namespace {

QVariantMap row(std::initializer_list<std::pair<const char *, QVariant>> values) {
  QVariantMap m;
  for (const auto &[k, v] : values) m.insert(QString::fromUtf8(k), v);
  return m;
}

TEST(GisPersonalGdb, FeatureClassesComeFromEitherTableLayoutInRowOrder) {
  TempDir tmp;
  FakePersonalGdbs gdbs;
  struct Case {
    const char *Name;
    std::vector<std::pair<QString, std::vector<QVariantMap>>> Tables;
    std::optional<QStringList> Classes;
  } cases[] = {
      {"newer layout: sub-type 1 only",
       {{"GDB_Items",
         {row({{"Name", "vag"}, {"DataSetSubType1", 1}}), row({{"Name", "domän"}, {"DataSetSubType1", 2}}),
          row({{"Name", "utan"}, {"DataSetSubType1", QVariant()}}), row({{"Name", "älv"}, {"DataSetSubType1", "1"}})}}},
       QStringList{"vag", "älv"}},
      {"the newer layout wins over the older tables",
       {{"GDB_ObjectClasses", {row({{"ID", 1}, {"Name", "gammal"}})}},
        {"gdb_items", {row({{"name", "ny"}, {"datasetsubtype1", 1}})}}},
       QStringList{"ny"}},
      {"older layout: object classes that are feature classes",
       {{"GDB_ObjectClasses",
         {row({{"ID", 1}, {"Name", "damm_p"}}), row({{"ID", 2}, {"Name", "tabell"}}), row({{"ID", 3}, {"Name", "vyy"}})}},
        {"GDB_FeatureClasses", {row({{"ObjectClassId", 3}}), row({{"ObjectClassId", 1}})}}},
       QStringList{"damm_p", "vyy"}},
      {"older layout without feature classes", {{"GDB_ObjectClasses", {row({{"ID", 1}, {"Name", "x"}})}}}, QStringList{}},
      {"no geodatabase", {{"Kunder", {row({{"ID", 1}})}}}, std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    auto &g = gdbs.Add(tmp.file(QStringLiteral("g.mdb")));
    g.Tables = c.Tables;
    const auto source = GisPersonalGdbOpener()(g.Path);
    EXPECT_EQ(GisPersonalGdbFeatureClasses(*source), c.Classes);
  }
}

TEST(GisPersonalGdb, ADefinitionTextMakesAReadOnlyLayerOfOneFeatureClass) {
  TempDir tmp;
  FakePersonalGdbs gdbs;
  // A folder and file name with the separators a connection text would take apart.
  const QString file = tmp.file(QStringLiteral("a;b/Omvärld; Data Source=x.mdb"));
  auto &g = gdbs.Add(file);
  g.WriteFeatureClasses({"byggda_2007", "damm_p"});

  const QString def = GisPersonalGdbDefinition(QStringLiteral("damm_p"), file);
  EXPECT_EQ(def, QStringLiteral("Storage=PersonalGdb\\nLAYER=damm_p\\nDIALECT=MSJET\\nADO=Provider=Microsoft.Jet.OLEDB.4.0;"
                                "Data Source=") + file + QStringLiteral("\\n.ttkls"));
  QString layer, path;
  ASSERT_TRUE(GisParsePersonalGdbDefinition(def, layer, path));
  EXPECT_EQ(layer, QStringLiteral("damm_p"));
  EXPECT_EQ(path, file);
  EXPECT_FALSE(GisParsePersonalGdbDefinition(QStringLiteral("Storage=Native\\nLayer=x\\n.ttkls"), layer, path));

  auto lay = GisCreateLayer(QStringLiteral("Dammar"), def);
  auto *gdb = dynamic_cast<TGIS_LayerPersonalGdb *>(lay.get());
  ASSERT_NE(gdb, nullptr);
  EXPECT_EQ(gdb->LayerNames(), (QStringList{"byggda_2007", "damm_p"}));
  gdb->Open();
  ASSERT_TRUE(gdb->IsOpened());
  ASSERT_EQ(gdb->GetLastUid(), 1);
  TGIS_Shape *shp = gdb->GetShape(1);
  ASSERT_NE(shp, nullptr);
  EXPECT_EQ(shp->GetFieldAsString(QStringLiteral("Namn")), QStringLiteral("damm_p"));
  EXPECT_DOUBLE_EQ(shp->GetPoint(0, 0).X, 501000);
  ASSERT_TRUE(gdb->CS());
  EXPECT_EQ(gdb->CS()->EPSG(), 3006);
  EXPECT_FALSE(gdb->CanWrite());
  gdb->CreateShape();  // a change that cannot be written back
  EXPECT_THROW(gdb->SaveAll(), EGIS_Exception);

  // A feature class the file lacks, and a file that is no geodatabase, do not open.
  for (const QString &bad : {GisPersonalGdbDefinition(QStringLiteral("saknas"), file),
                             GisPersonalGdbDefinition(QStringLiteral("damm_p"), tmp.file(QStringLiteral("annan.mdb")))}) {
    auto l = GisCreateLayer(QStringLiteral("x"), bad);
    ASSERT_TRUE(l);
    EXPECT_THROW(l->Open(), EGIS_Exception);
    EXPECT_FALSE(l->IsOpened());
  }
}

TEST(GisPersonalGdb, TheDriverIsNeverHandedANameThatCouldChangeItsConnectionText) {
  TempDir tmp;
  for (const char *name : {"a;DBQ=b.mdb", "a\".mdb", "a{b}.mdb"}) {
    const QString path = tmp.write(QString::fromUtf8(name), "not a database");
    try {
      GisOpenPersonalGdbOGR(path);
      ADD_FAILURE() << name;
    } catch (const EGIS_Exception &e) {
      EXPECT_TRUE(e.Message().contains(QStringLiteral("character"))) << e.Message().toStdString();
    }
  }
  // A plain file that is not a geodatabase fails as such; a missing one too.
  EXPECT_THROW(GisOpenPersonalGdbOGR(tmp.write(QStringLiteral("inte.mdb"), "not a database")), EGIS_Exception);
  EXPECT_THROW(GisOpenPersonalGdbOGR(tmp.file(QStringLiteral("saknas.mdb"))), EGIS_Exception);
}

// A real Access file read end to end through GDAL, unixODBC and the mdbtools driver. The project
// cannot make such a file itself; one is read when MIRVALO_TEST_PGEO_FILE names it.
TEST(GisPersonalGdb, ARealGeodatabaseFileReadsThroughTheDatabaseDriver) {
  const QString file = qEnvironmentVariable("MIRVALO_TEST_PGEO_FILE");
  if (file.isEmpty())
    GTEST_SKIP() << "no personal geodatabase file given: set MIRVALO_TEST_PGEO_FILE to an .mdb to read one end to end";
  const auto source = GisOpenPersonalGdbOGR(file);
  const QStringList layers = source->LayerNames();
  ASSERT_FALSE(layers.isEmpty());
  const auto classes = GisPersonalGdbFeatureClasses(*source);
  ASSERT_TRUE(classes.has_value());
  auto lay = GisCreateLayer(layers.first(), GisPersonalGdbDefinition(layers.first(), file));
  ASSERT_TRUE(lay);
  lay->Open();
  EXPECT_TRUE(lay->IsOpened());
}

}  // namespace
