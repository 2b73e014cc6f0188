// The modules' SQLite feature tables: created from a field table on first use, opened without
// regard to letter case, upgraded by the field table without losing rows, and the layer bound by
// connection string that lists, drops and rebuilds layers.
#include "core/zkSplash.h"
#include "editing/zkLayerFields.h"
#include "editing/zkLayerSQLite.h"
#include "kit/GisCS.h"
#include "kit/GisShape.h"
#include "MapFixture.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Each row gives name, kind, width, decimals and a semicolon-separated list of older names. This
// is the layout an existing table has before an upgrade. Tests count on its six fields, on Namn
// holding 50 characters and on Led_Typ, which addRoute writes by that name.
const TzkFld kRouteV1[] = {
    {"SamebyId", TGIS_FieldType::String, 12, 0, ""}, {"GUID", TGIS_FieldType::String, 38, 0, ""},
    {"Namn", TGIS_FieldType::String, 50, 0, ""},     {"Syfte", TGIS_FieldType::Number, 4, 0, ""},
    {"Gammal", TGIS_FieldType::String, 20, 0, ""},   {"Led_Typ", TGIS_FieldType::Number, 4, 0, ""},
};
// Namn widened, Led_Typ renamed (listed among older names), Gammal dropped, LangdKM new.
const TzkFld kRouteV2[] = {
    {"SamebyId", TGIS_FieldType::String, 12, 0, ""},  {"GUID", TGIS_FieldType::String, 38, 0, ""},
    {"Namn", TGIS_FieldType::String, 60, 0, ""},      {"Syfte", TGIS_FieldType::Number, 6, 0, ""},
    {"LedTyp", TGIS_FieldType::Number, 4, 0, "LEDTYP_2010;LED_TYP"}, {"LangdKM", TGIS_FieldType::Float, 8, 3, ""},
};

// The field master is shared by the tables a test makes. Their callbacks capture the fixture, so a
// table must not outlive it.
struct SQLiteTables : MainMap {
  mirvalo::test::TempDir dir;
  TzkLayerFields fields;

  // A module table as the modules bind one: field table events, then CreateTable.
  std::unique_ptr<TzkLayerSQLite> table(const QString &file, const QString &name, TzkFlds flds,
                                        const QString &scope = {}) {
    auto lay = std::make_unique<TzkLayerSQLite>();
    lay->SetSupportedShapes({TGIS_ShapeType::Arc});
    lay->SetDefaultShapeType(TGIS_ShapeType::Arc);
    lay->SetPath(file);
    lay->SetLayerName(name);
    lay->SetCaption("Basleder");
    if (!scope.isEmpty()) lay->SetScope(scope);
    // Ownership moves to the caller on return, but the layer itself stays at the same address, so
    // the callbacks can keep this plain pointer.
    TzkLayerSQLite *raw = lay.get();
    lay->OnAddFields = [this, raw, flds] { fields.AddFields(raw, flds); };
    // The short circuit leaves a matching table untouched: Fix runs only after Check has returned
    // false, and a successful Fix counts as a match.
    lay->OnCheckFields = [this, raw, flds] { return fields.Check(raw, flds) || fields.Fix(raw); };
    // Must come after both handlers are set, since a new table gets its columns from OnAddFields.
    // On a table that exists already this just opens it, whatever columns it has.
    lay->CreateTable(*defs->SplashForm());
    return lay;
  }
  // Works only on tables with the V1 layout. The shape is a line of two points, and the caller
  // must call SaveAll before another layer can read it from the file.
  void addRoute(TGIS_LayerVector &lay, const QString &by, const QString &name, int typ) {
    TGIS_Shape *s = lay.CreateShape();
    s->AddPart();
    s->AddPoint(TGIS_Point{0, 0});
    s->AddPoint(TGIS_Point{100, 0});
    s->SetField("SamebyId", by);
    s->SetField("Namn", name);
    s->SetField("Led_Typ", typ);
  }
};

} // namespace

TEST_F(SQLiteTables, CreateTableMakesFolderFileAndTableInTheWorkingSystem) {
  defs->SetRefSysEPSG(2400);
  const QString file = dir.file("saknas/Aktuell/TKP.sqlite");
  TzkLayerSQLite probe;
  probe.SetPath(file);
  probe.SetLayerName("BasLed");
  // Open on a missing file neither throws nor creates anything; the layer simply stays closed.
  // Only CreateTable makes the two missing folders and the file.
  probe.Open(*defs->SplashForm());
  EXPECT_FALSE(probe.IsOpened());
  EXPECT_FALSE(QFileInfo::exists(file));

  auto lay = table(file, "BasLed", kRouteV1);
  ASSERT_TRUE(lay->IsOpened());
  EXPECT_TRUE(QFileInfo(file).isFile());
  ASSERT_TRUE(lay->CS());
  EXPECT_EQ(lay->CS()->EPSG(), 2400);
  EXPECT_EQ(lay->FieldCount(), 6);
  EXPECT_TRUE(lay->Check());
  lay->CreateTable(*defs->SplashForm());   // open already: nothing happens
  EXPECT_TRUE(lay->IsOpened());
  EXPECT_FALSE(defs->SplashForm()->isVisible());
}

TEST_F(SQLiteTables, ATableIsOpenedWhateverTheCaseOfItsName) {
  const QString file = dir.file("TKP.sqlite");
  {
    // The inner block destroys this layer, so what is read below comes from the file and not from
    // a layer still open.
    auto made = table(file, "basled", kRouteV1);
    addRoute(*made, "PA", "Norra", 1);
    made->SaveAll();
  }
  defs->SetRefSysEPSG(2400);   // an existing table keeps its own system
  TzkLayerSQLite lay;
  lay.SetPath(file);
  lay.SetLayerName("BasLed");
  // The handler fails the test if it is ever called, which shows that the name was matched and no
  // second table was made.
  lay.OnAddFields = [] { ADD_FAILURE() << "an existing table is not created again"; };
  lay.Open(*defs->SplashForm());
  ASSERT_TRUE(lay.IsOpened());
  ASSERT_NE(lay.CS(), nullptr);
  EXPECT_EQ(lay.CS()->EPSG(), 3006);
  ASSERT_NE(lay.GetShape(1), nullptr);
  EXPECT_EQ(lay.GetShape(1)->GetFieldAsString("Namn"), "Norra");
  // The table keeps the spelling it was created with, although it was opened as BasLed.
  EXPECT_EQ(lay.GetAvailableLayers(), QStringList{"basled"});
}

TEST_F(SQLiteTables, AnUnreadableFileRaisesTheModulesException) {
  const QString file = dir.write("TKP.sqlite", "this is no database, only text that is long enough to be read");
  TzkLayerSQLite lay;
  lay.SetPath(file);
  lay.SetLayerName("BasLed");
  // Unlike a missing file, which leaves the layer quietly closed, a file that exists but cannot be
  // read as a database throws.
  EXPECT_THROW(lay.Open(*defs->SplashForm()), TzkLayerSQLiteException);
  EXPECT_FALSE(lay.IsOpened());
}

TEST_F(SQLiteTables, ATableThatCannotBeCreatedStaysClosedAndHidesTheProgress) {
  // A field named like one of the storage's own columns cannot be created.
  const TzkFld bad[] = {{"GIS_UID", TGIS_FieldType::Number, 10, 0, ""}};
  // The failure does not come out as an exception: table() returns a layer as usual, so callers
  // have to look at IsOpened().
  auto lay = table(dir.file("x.sqlite"), "Fel", bad);
  EXPECT_FALSE(lay->IsOpened());
  EXPECT_FALSE(defs->SplashForm()->isVisible());
}

TEST_F(SQLiteTables, FixUpgradesAnOlderTableAndKeepsItsRows) {
  const QString file = dir.file("TKP.sqlite");
  {
    auto v1 = table(file, "BasLed", kRouteV1);
    // Fifty characters fill the V1 width exactly, so a value cut while the column is widened would
    // show below.
    addRoute(*v1, "PA", QString(50, 'n'), 7);
    addRoute(*v1, "PA", "Södra", 8);
    v1->SaveAll();
  }
  // The file still has V1 columns after this call; the V2 definitions have only been handed to the
  // callbacks.
  auto v2 = table(file, "BasLed", kRouteV2);
  ASSERT_TRUE(v2->IsOpened());
  EXPECT_FALSE(fields.Check(v2.get(), kRouteV2));
  EXPECT_TRUE(v2->Check());   // Check fails, so Fix runs, and the table then matches
  // Six again: Gammal goes, LangdKM comes, and Led_Typ is renamed rather than replaced.
  EXPECT_EQ(v2->FieldCount(), 6);
  EXPECT_LT(v2->FindField("Gammal"), 0);
  EXPECT_GE(v2->FindField("LangdKM"), 0);
  EXPECT_EQ(v2->FieldInfo(v2->FindField("Namn")).Width, 60);
  EXPECT_EQ(v2->FieldInfo(v2->FindField("Syfte")).Width, 4);   // only text widths are redefined

  // Reopened: the widths are those of the field master, and the values moved with the renames.
  auto again = table(file, "BasLed", kRouteV2);
  // v2 is still open and SaveAll was never called on it, so Fix itself must have written its
  // changes to the file. Check passes even though Syfte is 4 wide and V2 says 6.
  EXPECT_TRUE(fields.Check(again.get(), kRouteV2));
  EXPECT_EQ(again->FieldInfo(again->FindField("Namn")).Width, 60);
  ASSERT_NE(again->GetShape(1), nullptr);
  EXPECT_EQ(again->GetShape(1)->GetFieldAsString("Namn"), QString(50, 'n'));
  EXPECT_EQ(again->GetShape(1)->GetFieldAsInteger("LedTyp"), 7);
  ASSERT_NE(again->GetShape(2), nullptr);
  EXPECT_EQ(again->GetShape(2)->GetFieldAsString("Namn"), "Södra");
  EXPECT_EQ(again->GetShape(2)->GetFieldAsInteger("LedTyp"), 8);
  EXPECT_EQ(again->GetShape(2)->GetNumPoints(), 2);
}

TEST_F(SQLiteTables, CheckComparesKindsTextWidthsAndNamesWithoutCase) {
  TGIS_LayerVector lay;
  lay.Build({}, GisNoWorld(), TGIS_ShapeType::Point);
  lay.AddField("namn", TGIS_FieldType::String, 60);
  lay.AddField("SYFTE", TGIS_FieldType::Number, 10);
  const TzkFld flds[] = {{"Namn", TGIS_FieldType::String, 60, 0, ""}, {"Syfte", TGIS_FieldType::Number, 4, 0, ""}};
  EXPECT_TRUE(fields.Check(&lay, flds)) << "a number's width is not compared";
  const TzkFld floats[] = {{"Namn", TGIS_FieldType::String, 60, 0, ""}, {"Syfte", TGIS_FieldType::Float, 4, 0, ""}};
  EXPECT_FALSE(fields.Check(&lay, floats)) << "an integer where a float belongs";
  lay.AddField("Extra", TGIS_FieldType::Number, 10);
  EXPECT_FALSE(fields.Check(&lay, flds));
  lay.DeleteField("Extra");
  // Renaming a field to its own name changes just its width, here from 60 to 50.
  lay.RenameField("namn", "namn", 50, 0);
  EXPECT_FALSE(fields.Check(&lay, flds));
  // Namn is 50 here to match the narrowed field, which leaves the missing Ny as the sole reason
  // for the mismatch.
  const TzkFld more[] = {{"Namn", TGIS_FieldType::String, 50, 0, ""}, {"Syfte", TGIS_FieldType::Number, 4, 0, ""},
                         {"Ny", TGIS_FieldType::Number, 4, 0, ""}};
  EXPECT_FALSE(fields.Check(&lay, more));
}

TEST_F(SQLiteTables, FixGivesAFieldTheKindOfItsDefinitionKeepingItsValues) {
  TGIS_LayerVector lay;
  lay.Build({}, GisNoWorld(), TGIS_ShapeType::Point);
  lay.AddField("rotation", TGIS_FieldType::Number, 4);
  lay.AddField("Namn", TGIS_FieldType::String, 16);
  TGIS_Shape *s = lay.CreateShape();
  s->AddPoint(TGIS_Point{1, 1});
  s->SetField("rotation", 2);
  s->SetField("Namn", "Kvar");
  const TzkFld flds[] = {{"Rotation", TGIS_FieldType::Float, 12, 8, ""}, {"Namn", TGIS_FieldType::String, 16, 0, ""}};
  EXPECT_TRUE(fields.Fix(&lay, flds));
  const int f = lay.FindField("Rotation");
  ASSERT_GE(f, 0);
  EXPECT_EQ(lay.FieldInfo(f).FieldType, TGIS_FieldType::Float);
  // Still two fields: the integer field is not left behind beside the float one.
  EXPECT_EQ(lay.FieldCount(), 2);
  ASSERT_NE(lay.GetShape(1), nullptr);
  EXPECT_DOUBLE_EQ(lay.GetShape(1)->GetFieldAsFloat("Rotation"), 2.0);
  EXPECT_EQ(lay.GetShape(1)->GetFieldAsString("Namn"), "Kvar");
}

TEST_F(SQLiteTables, FixClaimsAFieldWhoseNameIsPartOfTheOlderNames) {
  TGIS_LayerVector lay;
  lay.Build({}, GisNoWorld(), TGIS_ShapeType::Point);
  lay.AddField("typ", TGIS_FieldType::Number, 4);
  lay.AddField("Namn", TGIS_FieldType::String, 60);   // already there: its older form goes
  lay.AddField("Benamning", TGIS_FieldType::String, 60);
  TGIS_Shape *s = lay.CreateShape();
  s->AddPoint(TGIS_Point{1, 1});
  s->SetField("typ", 5);
  s->SetField("Namn", "Kvar");
  // "typ" is contained in ANLAGGNINGSTYP when case is ignored, so AnlTyp takes it over with its
  // value 5. Kategori stands first but lists no older names, so it must not claim the field and is
  // added as new.
  const TzkFld flds[] = {{"Kategori", TGIS_FieldType::Number, 4, 0, ""},
                         {"AnlTyp", TGIS_FieldType::Number, 4, 0, "ANLAGGNINGSTYP"},
                         {"Namn", TGIS_FieldType::String, 60, 0, "BENAMNING"}};
  EXPECT_TRUE(fields.Fix(&lay, flds));
  // The claimed field keeps its position, index 0.
  EXPECT_EQ(lay.FieldInfo(0).Name, "AnlTyp");
  ASSERT_NE(lay.GetShape(1), nullptr);
  EXPECT_EQ(lay.GetShape(1)->GetFieldAsInteger("AnlTyp"), 5);
  EXPECT_EQ(lay.GetShape(1)->GetFieldAsString("Namn"), "Kvar");
  EXPECT_LT(lay.FindField("Benamning"), 0);
  EXPECT_GE(lay.FindField("Kategori"), 0);
}

TEST_F(SQLiteTables, TheScopeKeepsToOneSamebyAndIsQuotedByTheKit) {
  EXPECT_EQ(zkSamebyScope("PA"), "[SamebyId] = 'PA'");
  const QString file = dir.file("TKP.sqlite");
  {
    auto all = table(file, "BasLed", kRouteV1);
    addRoute(*all, "PA", "Egen", 1);
    addRoute(*all, "O'X", "Annan", 2);
    // Put into the condition without quoting, this value would end the literal early and match all
    // three rows.
    addRoute(*all, "PA' or '1'='1", "Tredje", 3);
    all->SaveAll();
  }
  for (const char *by : {"PA", "O'X", "PA' or '1'='1"}) {
    auto mine = table(file, "BasLed", kRouteV1, zkSamebyScope(QString::fromUtf8(by)));
    int n = 0;
    for (TGIS_Shape *s : mine->Loop()) {
      ++n;
      EXPECT_EQ(s->GetFieldAsString("SamebyId"), QString::fromUtf8(by));
    }
    // The loop alone would pass with no rows at all; the count rules out both an empty result and
    // an unfiltered one.
    EXPECT_EQ(n, 1) << by;
  }
}

TEST_F(SQLiteTables, TheLayerByConnectionStringListsDropsAndBuilds) {
  const QString file = dir.file("Pos/Positions.sqlite");
  TzkSQLiteLayer lay;
  lay.SetConnectionString(file);
  lay.SetLayerName("Positions");
  EXPECT_FALSE(lay.Exists());
  EXPECT_TRUE(lay.GetAvailableLayers().isEmpty());
  // The backslash and n are two literal characters here, not a line break. Path() therefore
  // returns a whole layer description with the file inside it, not a file name.
  EXPECT_EQ(lay.Path(), "Storage=Native\\nEngineOptions=16\\nDialect=SQLite\\nLayer=Positions\\nSQLite=" + file +
                            "\\n.ttkls");
  EXPECT_EQ(lay.Name(), "Positions");

  QDir().mkpath(dir.file("Pos"));
  lay.Build(TGIS_ShapeType::Point);
  // Build adds no fields of its own; they are added afterwards.
  EXPECT_EQ(lay.FieldCount(), 0);
  lay.AddField("Namn", TGIS_FieldType::String, 24);
  TGIS_Shape *s = lay.CreateShape();
  s->AddPoint(TGIS_Point{1, 2});
  s->SetField("Namn", "K1");
  lay.SaveAll();
  lay.Close();

  TzkSQLiteLayer other;
  other.SetConnectionString(file);
  // The spelling differs from the stored name, so Exists, Open and the later Build all have to
  // find the table without regard to case.
  other.SetLayerName("POSITIONS");
  EXPECT_TRUE(other.Exists());
  other.Open();
  ASSERT_TRUE(other.IsOpened());
  ASSERT_NE(other.GetShape(1), nullptr);
  EXPECT_EQ(other.GetShape(1)->GetFieldAsString("Namn"), "K1");
  other.Close();

  other.Build(TGIS_ShapeType::Point);   // dropped and built anew, empty
  other.SaveAll();
  other.Close();
  other.Open();
  EXPECT_EQ(other.GetShape(1), nullptr);
  // No fields are left either, so the old table was really dropped and not just emptied of rows.
  EXPECT_EQ(other.FieldCount(), 0);
}
