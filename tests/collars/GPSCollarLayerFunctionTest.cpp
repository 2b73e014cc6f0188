// Collar layers: whether a layer can be described, preparing one that cannot, and new collar layers.
#include "PosDBTestSupport.h"

#include "collars/zkGPSCollarLayerFunction.h"
#include "kit/formats/GisLayerSHP.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace mirvalo::test;

namespace {

// Keeps the order of PointFields(), which the tests rely on when they slice by position: the first
// six names leave out Bete and Kommentar, and the first eight include them. Reordering the fields
// changes what those slices mean.
QStringList pointFieldNames() {
  QStringList names;
  for (const TGPSCollarLayerFunction::TFld &f : TGPSCollarLayerFunction::PointFields()) names << f.Name;
  return names;
}

// An in-memory point layer with the given fields (the position record's types where it has them,
// else text) and one shape per row of values.
std::unique_ptr<TGIS_LayerVector> pointLayer(const QStringList &fields, const std::vector<QVariantList> &rows,
                                             TGIS_ShapeType type = TGIS_ShapeType::Point) {
  auto lay = std::make_unique<TGIS_LayerVector>();
  lay->Build(QString(), GisNoWorld(), type);
  for (const QString &f : fields) {
    TGIS_FieldType t = TGIS_FieldType::String;
    for (const TGPSCollarLayerFunction::TFld &p : TGPSCollarLayerFunction::PointFields())
      if (p.Name == f) t = p.FldType;
    // The match is case-sensitive and anchored at the start, so DATE1 becomes a real date field
    // that can hold a QDateTime, while LMT_DATE is not caught here.
    if (f.startsWith(QLatin1String("DATE"))) t = TGIS_FieldType::Date;
    lay->AddField(f, t, 24);
  }
  for (const QVariantList &row : rows) {
    TGIS_Shape *shp = lay->CreateShape(type);
    shp->AddPart();
    shp->AddPoint(GisPoint(1, 2));
    // A line needs a second point to have any length.
    if (type == TGIS_ShapeType::Arc) shp->AddPoint(GisPoint(3, 4));
    // Values go to fields by position. A row may be shorter than the field list, which leaves the
    // remaining fields unset, but a longer one would index past its end.
    for (int i = 0; i < row.size(); ++i) shp->SetField(fields[i], row[i]);
  }
  lay->SaveAll();
  return lay;
}

class CollarLayerFunction : public ::testing::Test {
protected:
  // Must stay above defs: members are initialised in declaration order, and defs takes its path
  // from dir.
  TempDir dir;
  PlanDefs defs{dir.path()};
  TGPSCollarLayerFunction fn;
};

}  // namespace

TEST_F(CollarLayerFunction, CheckRefusesNoLayerAndLineLayersAndNamesTheMissingFields) {
  EXPECT_FALSE(fn.Check(nullptr, false));
  EXPECT_EQ(fn.Log(), QStringList{"Inget GPS-tema angivet"});
  // The line layer has every point field, so only its shape type can cause the refusal.
  auto line = pointLayer(pointFieldNames(), {}, TGIS_ShapeType::Arc);
  EXPECT_FALSE(fn.Check(line.get(), true));
  EXPECT_EQ(fn.Log(), QStringList{"Ett punkttema måste väljas"});
  auto full = pointLayer(pointFieldNames().mid(0, 8), {});
  EXPECT_TRUE(fn.Check(full.get(), true));
  // The same fn has just refused two layers, so an empty log also shows that each Check starts its
  // log afresh.
  EXPECT_TRUE(fn.Log().isEmpty());

  // Declining leaves the layer as it was.
  QStringList lacking = pointFieldNames().mid(0, 6);
  auto lay = pointLayer(lacking, {{"A1", "", "2020-05-01 12:00:00"}});
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrNo, QStringLiteral("Ska temat uppdateras"));
    EXPECT_FALSE(fn.Check(lay.get(), true));
  }
  EXPECT_EQ(fn.Log(), (QStringList{"Kolumnen Bete saknas", "Kolumnen Kommentar saknas"}));
  EXPECT_EQ(fieldNames(*lay), lacking);
}

TEST_F(CollarLayerFunction, PreparingAddsTheMissingFieldsAndSavesWithoutTouchingTheTimes) {
  // Three values for six fields: the third lands in TimeStamp, and the fields after it stay unset.
  auto lay = pointLayer(pointFieldNames().mid(0, 6), {{"A1", "", "2020-05-01 12:00:00"}});
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrYes, QStringLiteral("Aktuellt tema är inte förberett för att beskrivas."));
  EXPECT_TRUE(fn.Check(lay.get(), true)) << fn.Log().join('\n').toStdString();
  EXPECT_GE(lay->FindField(QStringLiteral("Bete")), 0);
  EXPECT_GE(lay->FindField(QStringLiteral("Kommentar")), 0);
  // The test does not save after Check, so nothing pending means Check stored the added fields
  // itself.
  EXPECT_FALSE(lay->MustSave());
  for (TGIS_Shape *shp : lay->Loop())
    EXPECT_EQ(shp->GetFieldAsString(QStringLiteral("TimeStamp")), QStringLiteral("2020-05-01 12:00:00"));
}

TEST_F(CollarLayerFunction, PreparingFillsTheTimeFromTheLayersOwnTimeColumns) {
  struct Case {
    const char *Name;
    QStringList Fields;
    QVariantList Values;
    bool Ok;
    QString TimeStamp;
  };
  // The lower-case lmt_date shows that column names match regardless of case. Its text is joined
  // with LMT_TIME, "2020-05-01" and "12:00:00" giving "2020-05-01 12:00:00", whereas a single date
  // field supplies both parts. A text date with no time column is not enough.
  const Case cases[] = {
      {"LMT fields", {"Namn", "lmt_date", "LMT_TIME"}, {"A1", "2020-05-01", "12:00:00"}, true, "2020-05-01 12:00:00"},
      {"one date field", {"Namn", "DATE1"}, {"A1", QDateTime(QDate(2020, 5, 2), QTime(6, 30))}, true,
       "2020-05-02 06:30:00"},
      {"LMT_DATE alone", {"Namn", "LMT_DATE"}, {"A1", "2020-05-01"}, false, ""},
  };
  for (const Case &c : cases) {
    // The second shape gets only the name, so its time columns are unset in every case.
    auto lay = pointLayer(c.Fields, {c.Values, {c.Values[0]}});
    ScopedScriptedQuestions questions;
    // Yes is answered in the failing case too, so that refusal comes from the missing columns and
    // not from declining.
    questions->ExpectMessage(mrYes);
    EXPECT_EQ(fn.Check(lay.get(), true), c.Ok) << c.Name;
    if (!c.Ok) {
      EXPECT_EQ(fn.Log(), QStringList{"Hittar inga kolumner med datum och tid."}) << c.Name;
      continue;
    }
    std::vector<QString> stamps;
    for (TGIS_Shape *shp : lay->Loop()) stamps.push_back(shp->GetFieldAsString(QStringLiteral("TimeStamp")));
    // A shape without a date keeps an empty time.
    EXPECT_EQ(stamps, (std::vector<QString>{c.TimeStamp, QString()})) << c.Name;
  }
}

TEST_F(CollarLayerFunction, NewLayersAreShapefilesOrInMemoryWithTheCollarFields) {
  // The upper-case suffix checks that the shapefile extension is accepted in either case.
  const QString shp = dir.file(QStringLiteral("Ny.SHP"));
  {
    auto lay = fn.Create4Points(shp, false, 3006);
    ASSERT_NE(lay, nullptr);
    EXPECT_EQ(fieldNames(*lay), pointFieldNames());
    EXPECT_EQ(lay->DefaultShapeType(), TGIS_ShapeType::Point);
    TGIS_Shape *s = lay->CreateShape(TGIS_ShapeType::Point);
    s->AddPart();
    s->AddPoint(GisPoint(1, 2));
    // Leaves one shape on disk, so the next creation at this path has something to discard.
    lay->SaveAll();
  }
  EXPECT_TRUE(QFile::exists(shp));
  {
    // With true as the second argument the existing file is replaced; the count of 0 below proves
    // the old shape is gone.
    auto lay = fn.Create4Points(shp, true, 3006);
    ASSERT_NE(lay, nullptr);
  }
  // A separate layer object reads the file back, so the checks see what is on disk and not what
  // the creating layer held in memory.
  TGIS_LayerSHP again;
  again.SetPath(shp);
  again.Open();
  EXPECT_EQ(fieldNames(again), pointFieldNames());
  int n = 0;
  for (TGIS_Shape *s : again.Loop()) n += s ? 1 : 0;
  EXPECT_EQ(n, 0);

  // Another extension gives a null layer and leaves no file behind.
  EXPECT_EQ(fn.Create4Points(dir.file(QStringLiteral("Ny.tab")), true, 3006), nullptr);
  EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("Ny.tab"))));
  auto memory = fn.Create4Points(QString(), false, 3006);
  ASSERT_NE(memory, nullptr);
  EXPECT_TRUE(memory->Path().isEmpty());
  auto lines = fn.Create4Lines(QString(), false, 3006);
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(lines->DefaultShapeType(), TGIS_ShapeType::Arc);
  EXPECT_EQ(fieldNames(*lines), (QStringList{"Namn", "Year", "Beskr"}));
}

TEST_F(CollarLayerFunction, ANewPointLayerLeftUnwrittenComesToDiskWholeWithItsFirstSave) {
  const QString shp = dir.file(QStringLiteral("Senare.shp"));
  {
    // The false in fourth place holds back the file, so nothing exists at the path until the layer
    // is saved.
    auto lay = fn.Create4Points(shp, true, 3006, false);
    ASSERT_NE(lay, nullptr);
    EXPECT_FALSE(QFile::exists(shp));
    TGIS_Shape *s = lay->CreateShape(TGIS_ShapeType::Point);
    s->AddPart();
    s->AddPoint(GisPoint(600000, 7000000));
    // This one save has to write the fields, the coordinate system and the shape together, as the
    // reopened layer confirms.
    lay->SaveAllAndClose();
  }
  TGIS_LayerSHP again;
  again.SetPath(shp);
  again.Open();
  EXPECT_EQ(fieldNames(again), pointFieldNames());
  // Stops the test here on a null coordinate system, because the next check dereferences it.
  ASSERT_NE(again.CS(), nullptr);
  EXPECT_EQ(again.CS()->EPSG(), 3006);
  int n = 0;
  for (TGIS_Shape *s : again.Loop()) n += s ? 1 : 0;
  EXPECT_EQ(n, 1);
}
