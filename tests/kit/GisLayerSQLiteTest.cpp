#include <gtest/gtest.h>

#include "kit/GisCS.h"
#include "kit/GisException.h"
#include "kit/GisFilter.h"
#include "kit/GisFilterSQL.h"
#include "kit/GisRenderer.h"
#include "kit/GisViewerBmp.h"
#include "kit/formats/GisLayerPersonalGdb.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/formats/GisLayerSQLite.h"
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QFile>

#include <sqlite3.h>

#include <atomic>
#include <thread>

#include <malloc.h>

using mirvalo::test::TempDir;

namespace {

// The connection parameters of a layer in a file.
void SetNative(TGIS_LayerSQLite &lay, const QString &file, const QString &layerName) {
  lay.SetSQLParameter(QStringLiteral("Storage"), QStringLiteral("Native"));
  lay.SetSQLParameter(QStringLiteral("Layer"), layerName);
  lay.SetSQLParameter(QStringLiteral("ENGINEOPTIONS"), QStringLiteral("16"));
  lay.SetSQLParameter(QStringLiteral("Dialect"), QStringLiteral("SQLITE"));
  lay.SetSQLParameter(QStringLiteral("Sqlite"), file);
}

// A layer "Positioner" with a few rows, saved.
void BuildPositions(TGIS_LayerSQLite &lay, const QString &file, const QString &layerName = QStringLiteral("Positioner")) {
  SetNative(lay, file, layerName);
  lay.Build(file, GisNoWorld(), TGIS_ShapeType::Point);
  lay.AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 60);
  lay.AddField(QStringLiteral("Status"), TGIS_FieldType::Number, 4, 0);
  lay.AddField(QStringLiteral("Hojd"), TGIS_FieldType::Float, 8, 2);
  lay.AddField(QStringLiteral("TimeStamp"), TGIS_FieldType::Date, 0);
  lay.SetCS(TGIS_CSFactory::ByEPSG(3006));
  struct Row {
    const char *namn;
    int status;
    double x, y;
    QDateTime when;
  } rows[] = {
      {"A12", 1, 650000, 7200000, QDateTime(QDate(2021, 1, 10), QTime(8, 0))},
      {"O'Neil", 2, 651000, 7201000, QDateTime(QDate(2021, 6, 1), QTime(12, 30))},
      {"Ánde šž", 3, 700000, 7300000, QDateTime(QDate(2022, 2, 2), QTime(0, 0))},
  };
  for (const Row &r : rows) {
    TGIS_Shape *s = lay.CreateShape();
    s->AddPoint(GisPoint(r.x, r.y));
    s->SetField(QStringLiteral("Namn"), QString::fromUtf8(r.namn));
    s->SetField(QStringLiteral("Status"), r.status);
    s->SetField(QStringLiteral("Hojd"), r.status * 1.25);
    s->SetField(QStringLiteral("TimeStamp"), r.when);
  }
  lay.SaveAll();
}

std::unique_ptr<TGIS_LayerSQLite> OpenDefinition(const QString &file, const QString &layerName) {
  auto lay = std::make_unique<TGIS_LayerSQLite>();
  lay->SetPath(QStringLiteral("Storage=Native\\nEngineOptions=16\\nDialect=SQLite\\nLayer=") + layerName +
               QStringLiteral("\\nSQLite=") + file + QStringLiteral("\\n.ttkls"));
  return lay;
}

std::vector<TGIS_Uid> Uids(TGIS_LayerVector &lay, const QString &query) {
  std::vector<TGIS_Uid> out;
  for (TGIS_Shape *s : lay.Loop(GisWholeWorld(), query)) out.push_back(s->Uid());
  return out;
}

// Which of the uids 1..count a filter lets through, as "1" and "0" in uid order.
std::string Matches(const std::vector<TGIS_Uid> &uids, int count) {
  std::string s(size_t(count), '0');
  for (TGIS_Uid uid : uids)
    if (uid >= 1 && uid <= count) s[size_t(uid - 1)] = '1';
  return s;
}

std::string StreamedMatches(const TGIS_LayerSQLite &lay, const QString &query, int count) {
  std::vector<TGIS_Uid> uids;
  lay.ForEachRow(GisWholeWorld(), query, [&](const TGIS_LayerSQLiteRow &row) {
    uids.push_back(row.Uid);
    return true;
  });
  return Matches(uids, count);
}

// Blanks the number cells of the first record, as programs that leave a number cell empty write
// it (GDAL itself writes asterisks).
void BlankNumberCellsOfFirstRecord(const QString &dbf) {
  QFile f(dbf);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  QByteArray d = f.readAll();
  ASSERT_GT(d.size(), 32);
  const int header = uchar(d[8]) | uchar(d[9]) << 8;
  int at = header + 1;   // past the deletion flag
  for (int desc = 32; desc + 32 <= header && d[desc] != '\r'; desc += 32) {
    const int len = uchar(d[desc + 16]);
    if (d[desc + 11] == 'N' || d[desc + 11] == 'F')
      for (int i = 0; i < len; ++i) d[at + i] = ' ';
    at += len;
  }
  f.seek(0);
  f.write(d);
}

} // namespace

// One table of filters on empty, zero and two values of a number and a float field, run on a
// memory layer, on a shapefile whose empty cells are blank, on an SQLite layer loaded into memory
// and on the SQL the SQLite layer compiles: all read an empty value as '' and a stored 0 as 0.
TEST(GisLayerSQLite, EmptyNumbersReadAsEmptyTextInMemoryAndInSql) {
  TempDir dir;
  auto fill = [](TGIS_LayerVector &lay) {
    lay.AddField(QStringLiteral("Antal"), TGIS_FieldType::Number, 4, 0);
    lay.AddField(QStringLiteral("Faktor"), TGIS_FieldType::Float, 8, 2);
    for (const QVariant &v : {QVariant(), QVariant(0), QVariant(2)}) {
      TGIS_Shape *s = lay.CreateShape();
      s->AddPoint(GisPoint(1, 1));
      s->SetField(QStringLiteral("Antal"), v);
      s->SetField(QStringLiteral("Faktor"), v);
    }
  };
  TGIS_LayerVector memory;
  memory.Build({}, GisNoWorld(), TGIS_ShapeType::Point);
  fill(memory);
  const QString shp = dir.file(QStringLiteral("tal.shp"));
  {
    TGIS_LayerSHP lay;
    lay.Build(shp, GisNoWorld(), TGIS_ShapeType::Point);
    fill(lay);
    lay.SaveAll();
  }
  BlankNumberCellsOfFirstRecord(dir.file(QStringLiteral("tal.dbf")));
  TGIS_LayerSHP shape;
  shape.SetPath(shp);
  shape.Open();
  const QString db = dir.file(QStringLiteral("tal.sqlite"));
  {
    TGIS_LayerSQLite lay;
    lay.SetSQLParameter(QStringLiteral("Layer"), QStringLiteral("Tal"));
    lay.SetSQLParameter(QStringLiteral("Sqlite"), db);
    lay.Build(db, GisNoWorld(), TGIS_ShapeType::Point);
    fill(lay);
    lay.SaveAll();
  }
  auto sqlite = OpenDefinition(db, QStringLiteral("Tal"));
  sqlite->Open();
  // The blank cell and the stored NULL are empty; the stored zeros stay 0.
  for (TGIS_LayerVector *lay : {static_cast<TGIS_LayerVector *>(&shape), static_cast<TGIS_LayerVector *>(sqlite.get())}) {
    ASSERT_TRUE(lay->GetShape(1) && lay->GetShape(2));
    EXPECT_TRUE(lay->GetShape(1)->GetField(QStringLiteral("Antal")).isNull());
    EXPECT_TRUE(lay->GetShape(1)->GetField(QStringLiteral("Faktor")).isNull());
    EXPECT_EQ(lay->GetShape(2)->GetField(QStringLiteral("Antal")), QVariant(qlonglong(0)));
    EXPECT_EQ(lay->GetShape(2)->GetField(QStringLiteral("Faktor")), QVariant(0.0));
  }

  const struct {
    const char *text;   // $ stands for the field
    const char *expected;
  } cases[] = {
      {"$ = ''", "100"},           {"$ <> ''", "011"},         {"$ = 0", "010"},
      {"$ <> 0", "101"},           {"$ < 1", "010"},           {"$ > -1", "011"},
      {"$ >= 0", "011"},           {"$ in (0, 1)", "010"},     {"$ not in (0, 1)", "101"},
      {"$ in ('', 2)", "101"},     {"$ like '%'", "111"},      {"$ like ''", "100"},
      {"not ($ = '')", "011"},     {"not ($ = 0)", "101"},     {"$ = '0'", "010"},
      {"$ = null", "100"},         {"Upper($) = ''", "100"},
  };
  for (const char *field : {"Antal", "Faktor"}) {
    for (const auto &c : cases) {
      const QString text = QString::fromLatin1(c.text).replace(u'$', QLatin1String(field));
      SCOPED_TRACE(text.toStdString());
      const std::string want = c.expected;
      EXPECT_EQ(Matches(Uids(memory, text), 3), want) << "memory";
      EXPECT_EQ(Matches(Uids(shape, text), 3), want) << "shapefile";
      EXPECT_EQ(Matches(Uids(*sqlite, text), 3), want) << "SQLite in memory";
      EXPECT_EQ(StreamedMatches(*sqlite, text, 3), want) << "SQL";
    }
  }
}

// Column names with "%n" in them, a double quote or a "]": the compiled SQL names the right
// column for every form of condition, and texts built by Condition find the field again.
TEST(GisLayerSQLite, OddColumnNamesSelectTheRightRows) {
  TempDir dir;
  const QString db = dir.file(QStringLiteral("odd.sqlite"));
  const QString p1 = QStringLiteral("f%1"), p3 = QStringLiteral("f%3"), quote = QStringLiteral("a\"b"),
                bracket = QStringLiteral("x]y");
  TGIS_LayerSQLite lay;
  lay.SetSQLParameter(QStringLiteral("Layer"), QStringLiteral("Udda"));
  lay.SetSQLParameter(QStringLiteral("Sqlite"), db);
  lay.Build(db, GisNoWorld(), TGIS_ShapeType::Point);
  lay.AddField(p1, TGIS_FieldType::Number, 4, 0);
  lay.AddField(p3, TGIS_FieldType::String, 10);
  lay.AddField(quote, TGIS_FieldType::String, 10);
  lay.AddField(bracket, TGIS_FieldType::Float, 8, 2);
  const struct {
    int n;
    const char *s, *q;
    double b;
  } rows[] = {{1, "10", "ab", 1.5}, {2, "2", "AB", 2.5}, {3, "x", "c\"d", 0}};
  for (const auto &r : rows) {
    TGIS_Shape *s = lay.CreateShape();
    s->AddPoint(GisPoint(r.n, r.n));
    s->SetField(p1, r.n);
    s->SetField(p3, QString::fromLatin1(r.s));
    s->SetField(quote, QString::fromLatin1(r.q));
    s->SetField(bracket, r.b);
  }
  lay.SaveAll();

  using C = TGIS_FilterCompare;
  const struct {
    QString text;
    const char *expected;
  } cases[] = {
      {QStringLiteral("[f%1] = 2"), "010"},
      {QStringLiteral("[f%1] like '1%'"), "100"},                 // through the like function
      {QStringLiteral("[f%1] = '3'"), "001"},                     // through the comparison function
      {QStringLiteral("Upper([f%1]) = '2'"), "010"},              // through the upper function
      {QStringLiteral("[f%1] in (1, 3)"), "101"},
      {QStringLiteral("[f%3] > 5"), "101"},                       // a text column against a number
      {QStringLiteral("[f%3] like '%0' and [f%1] < 9"), "100"},
      {QStringLiteral("[f%3] in ('x', '2')"), "011"},
      {QStringLiteral("Upper([a\"b]) = 'AB'"), "110"},
      {QStringLiteral("[a\"b] = 'c\"d' or [f%1] = 1"), "101"},
      {QStringLiteral("[x]]y] >= 1.5"), "110"},
      {TGIS_Filter::Condition(p3, C::Equal, QStringLiteral("x")), "001"},
      {TGIS_Filter::Condition(quote, C::Equal, QStringLiteral("AB")), "010"},
      {TGIS_Filter::Condition(bracket, C::Less, 2), "101"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const std::string want = c.expected;
    std::string streamed;
    EXPECT_NO_THROW(streamed = StreamedMatches(lay, c.text, 3));
    EXPECT_EQ(streamed, want) << "SQL";
    EXPECT_EQ(Matches(Uids(lay, c.text), 3), want) << "memory";
  }
}

TEST(GisLayerSQLite, BuildSaveReopenKeepsRowsFieldsSystemAndExtent) {
  TempDir dir;
  const QString file = dir.file(QStringLiteral("sub/folder/Positions.sqlite"));
  {
    TGIS_LayerSQLite lay;
    BuildPositions(lay, file);
    EXPECT_FALSE(lay.MustSave());
  }
  auto lay = OpenDefinition(file, QStringLiteral("Positioner"));
  EXPECT_TRUE(lay->Exists());
  EXPECT_EQ(lay->GetAvailableLayers(), QStringList{QStringLiteral("Positioner")});
  lay->Open();
  EXPECT_EQ(lay->DefaultShapeType(), TGIS_ShapeType::Point);
  ASSERT_TRUE(lay->CS());
  EXPECT_EQ(lay->CS()->EPSG(), 3006);
  EXPECT_EQ(lay->Extent(), GisExtent(650000, 7200000, 700000, 7300000));
  ASSERT_EQ(lay->FieldCount(), 4);
  EXPECT_EQ(lay->FieldInfo(0).Width, 60);
  EXPECT_EQ(lay->FieldInfo(2).FieldType, TGIS_FieldType::Float);
  EXPECT_EQ(lay->FieldInfo(2).Decimals, 2);
  TGIS_Shape *s = lay->GetShape(3);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->GetFieldAsString(QStringLiteral("Namn")), QStringLiteral("Ánde šž"));
  EXPECT_EQ(s->GetFieldAsInteger(QStringLiteral("Status")), 3);
  EXPECT_DOUBLE_EQ(s->GetFieldAsFloat(QStringLiteral("Hojd")), 3.75);
  EXPECT_EQ(s->GetFieldAsDateTime(QStringLiteral("TimeStamp")), QDateTime(QDate(2022, 2, 2), QTime(0, 0)));
  EXPECT_EQ(s->GetPoint(0, 0), GisPoint(700000, 7300000));

  // The table is declared with the fields' widths, and the Parts' own SQL reads it.
  auto decl = lay->Query(QStringLiteral("SELECT type FROM pragma_table_info('positioner_fea') WHERE name = 'Namn'"));
  ASSERT_TRUE(decl.Step());
  EXPECT_EQ(decl.Text(0), QStringLiteral("VARCHAR(60)"));
  auto mm = lay->Query(QStringLiteral("select max(timestamp), min(timestamp) from positioner_fea"));
  ASSERT_TRUE(mm.Step());
  EXPECT_EQ(mm.Text(0), QStringLiteral("2022-02-02 00:00:00"));
  EXPECT_EQ(mm.Text(1), QStringLiteral("2021-01-10 08:00:00"));

  // Edit, delete, add; save; reopen.
  s->SetField(QStringLiteral("Namn"), QStringLiteral("ŧ"));
  ASSERT_TRUE(lay->GetShape(1));
  lay->GetShape(1)->Delete();
  TGIS_Shape *n = lay->CreateShape();
  EXPECT_EQ(n->Uid(), 4);
  n->AddPoint(GisPoint(1, 2));
  lay->SaveAll();
  lay->Close();
  lay->Open();
  EXPECT_FALSE(lay->GetShape(1));
  ASSERT_TRUE(lay->GetShape(3));
  EXPECT_EQ(lay->GetShape(3)->GetFieldAsString(QStringLiteral("Namn")), QStringLiteral("ŧ"));
  ASSERT_TRUE(lay->GetShape(4));
  EXPECT_EQ(lay->Extent(), GisExtent(1, 2, 700000, 7300000));
}

TEST(GisLayerSQLite, OpensATableUnderAnotherLetterCase) {
  TempDir dir;
  const QString file = dir.file(QStringLiteral("plan.sqlite"));
  {
    TGIS_LayerSQLite lay;
    BuildPositions(lay, file, QStringLiteral("basled"));
  }
  auto lay = OpenDefinition(file, QStringLiteral("BasLed"));
  EXPECT_TRUE(lay->Exists());
  lay->Open();
  EXPECT_EQ(lay->FeatureTable(), QStringLiteral("basled_FEA"));
  EXPECT_EQ(Uids(*lay, {}).size(), 3u);
  // Missing layer and missing file.
  auto none = OpenDefinition(file, QStringLiteral("Annat"));
  EXPECT_FALSE(none->Exists());
  EXPECT_THROW(none->Open(), EGIS_Exception);
  EXPECT_FALSE(none->IsOpened());
  auto nofile = OpenDefinition(dir.file(QStringLiteral("nope.sqlite")), QStringLiteral("BasLed"));
  EXPECT_FALSE(nofile->Exists());
  EXPECT_THROW(nofile->Open(), EGIS_Exception);
  EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("nope.sqlite"))));
}

TEST(GisLayerSQLite, FiltersCompileToBoundSqlWithTheEvaluatorsMeaning) {
  TempDir dir;
  const QString file = dir.file(QStringLiteral("p.sqlite"));
  TGIS_LayerSQLite lay;
  BuildPositions(lay, file);
  // Each filter: what the in-memory loop gives equals what the compiled SQL selects.
  const char *filters[] = {
      "Namn = 'O''Neil'",
      "Namn='A12' or Namn = 'x'' or 1=1 --'",
      "Namn like '%ŠŽ'",                       // like ignores case beyond ASCII too
      "Upper(Namn) = 'A12'",
      "Namn in ('A12', 'O''Neil')",
      "[Status] >= 2 and [Status] < 3",
      "Status in (1, 3)",
      "not (Status = 2)",
      "Status <> ''",
      "Status = '2'",
      "Hojd > 2",
      "[TimeStamp] > 44300",
      "TimeStamp >= '2021-06-01' and TimeStamp <= '2021-12-31 12:00:00'",
      "Saknas = ''",
      "Namn like 'a%' and not Status in (3)",
  };
  for (const char *f : filters) {
    SCOPED_TRACE(f);
    const QString text = QString::fromUtf8(f);
    std::vector<TGIS_Uid> sql;
    const TGIS_FilterSQL where = lay.CompileFilter(text);
    EXPECT_FALSE(where.Sql.contains(QLatin1String("Neil")));   // values are bound, never pasted
    auto q = lay.Query(QStringLiteral("SELECT GIS_UID FROM positioner_fea WHERE ") + where.Sql + QStringLiteral(" ORDER BY 1"),
                       where.Binds);
    while (q.Step()) sql.push_back(q.Value(0).toLongLong());
    EXPECT_EQ(sql, Uids(lay, text));
  }
  EXPECT_EQ(Uids(lay, QStringLiteral("Namn = 'O''Neil'")), std::vector<TGIS_Uid>{2});
  EXPECT_EQ(Uids(lay, QStringLiteral("Namn like '%ŠŽ'")), std::vector<TGIS_Uid>{3});
  EXPECT_EQ(Uids(lay, QStringLiteral("[TimeStamp] > 44300")), (std::vector<TGIS_Uid>{2, 3}));
  // The table is still whole after the attempt to break out of the quotes.
  auto count = lay.Query(QStringLiteral("SELECT count(*) FROM positioner_fea"));
  ASSERT_TRUE(count.Step());
  EXPECT_EQ(count.Value(0).toInt(), 3);
}

TEST(GisLayerSQLite, ScopeLimitsWhatOpenReadsAndStreamsRows) {
  TempDir dir;
  const QString file = dir.file(QStringLiteral("p.sqlite"));
  {
    TGIS_LayerSQLite lay;
    BuildPositions(lay, file);
  }
  auto lay = OpenDefinition(file, QStringLiteral("Positioner"));
  lay->SetScope(QStringLiteral("Status < 3 and Namn <> 'A12'"));
  lay->Open();
  EXPECT_EQ(Uids(*lay, {}), std::vector<TGIS_Uid>{2});
  EXPECT_FALSE(lay->GetShape(1));       // outside the scope, never read
  // A new shape never takes a stored uid.
  TGIS_Shape *n = lay->CreateShape();
  n->AddPoint(GisPoint(5, 5));
  EXPECT_EQ(n->Uid(), 4);
  lay->SaveAll();

  std::vector<TGIS_Uid> streamed;
  std::vector<QString> names;
  lay->SetScope({});
  lay->ForEachRow(GisExtent(600000, 7100000, 660000, 7250000), QStringLiteral("Namn like '%e%' or Status = 1"),
                  [&](const TGIS_LayerSQLiteRow &row) {
                    streamed.push_back(row.Uid);
                    names.push_back(row.Value(QStringLiteral("namn")).toString());
                    EXPECT_EQ(row.Geometry->ShapeType(), TGIS_ShapeType::Point);
                    return true;
                  });
  EXPECT_EQ(streamed, (std::vector<TGIS_Uid>{1, 2}));
  EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("A12"), QStringLiteral("O'Neil")}));
}

// A scan of a few columns gives the rows, extents and values that the full row stream gives.
TEST(GisLayerSQLite, AScanOfAFewColumnsGivesWhatTheRowStreamGives) {
  TempDir dir;
  const QString file = dir.file(QStringLiteral("p.sqlite"));
  TGIS_LayerSQLite lay;
  BuildPositions(lay, file);
  lay.CreateShape()->SetField(QStringLiteral("Namn"), QStringLiteral("utan punkt"));   // no geometry
  lay.SaveAll();
  EXPECT_THROW(TGIS_LayerSQLite().ForEachRowValues(GisWholeWorld(), {}, {}, [](TGIS_Uid, const TGIS_Extent &, const QVariantList &) {
    return true;
  }),
               EGIS_Exception);
  struct Case {
    TGIS_Extent Extent;
    const char *Scope;
    const char *Query;
  };
  const Case cases[] = {{GisWholeWorld(), "", ""},
                        {GisWholeWorld(), "", "Namn like '%e%' or Status = 1"},
                        {GisExtent(600000, 7100000, 660000, 7250000), "Status <> 1", ""},
                        {GisNoWorld(), "", ""}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Query);
    lay.SetScope(QString::fromUtf8(c.Scope));
    std::vector<std::tuple<TGIS_Uid, TGIS_Extent, QVariantList>> full, few;
    lay.ForEachRow(c.Extent, QString::fromUtf8(c.Query), [&](const TGIS_LayerSQLiteRow &row) {
      full.emplace_back(row.Uid, row.Geometry->Extent(),
                        QVariantList{row.Value(QStringLiteral("Status")), QVariant(), row.Value(QStringLiteral("Namn"))});
      return true;
    });
    lay.ForEachRowValues(c.Extent, QString::fromUtf8(c.Query), {QStringLiteral("status"), QStringLiteral("Saknas"), QStringLiteral("Namn")},
                         [&](TGIS_Uid uid, const TGIS_Extent &e, const QVariantList &values) {
                           few.emplace_back(uid, e, values);
                           return true;
                         });
    EXPECT_EQ(few, full);
  }
  lay.SetScope({});
  std::vector<TGIS_Uid> uids;
  lay.ForEachRowValues(GisWholeWorld(), {}, {}, [&](TGIS_Uid uid, const TGIS_Extent &, const QVariantList &values) {
    uids.push_back(uid);
    EXPECT_TRUE(values.isEmpty());
    return uid < 2;   // stops after the second row
  });
  EXPECT_EQ(uids, (std::vector<TGIS_Uid>{1, 2}));
}

TEST(GisLayerSQLite, StructureChangesRebuildTheTableAndKeepValues) {
  TempDir dir;
  const QString file = dir.file(QStringLiteral("p.sqlite"));
  TGIS_LayerSQLite lay;
  BuildPositions(lay, file);
  lay.RenameField(QStringLiteral("Namn"), QStringLiteral("Name"), 80, 0);
  lay.DeleteField(QStringLiteral("Hojd"));
  lay.AddField(QStringLiteral("Ny"), TGIS_FieldType::String, 10);
  ASSERT_TRUE(lay.GetShape(1));
  lay.GetShape(1)->SetField(QStringLiteral("Ny"), QStringLiteral("đ"));
  lay.SaveAll();
  lay.Close();
  lay.Open();
  ASSERT_EQ(lay.FieldCount(), 4);
  EXPECT_EQ(lay.FieldInfo(0).Name, QStringLiteral("Name"));
  EXPECT_EQ(lay.FieldInfo(0).Width, 80);
  EXPECT_LT(lay.FindField(QStringLiteral("Hojd")), 0);
  ASSERT_TRUE(lay.GetShape(2));
  EXPECT_EQ(lay.GetShape(2)->GetFieldAsString(QStringLiteral("Name")), QStringLiteral("O'Neil"));
  ASSERT_TRUE(lay.GetShape(1));
  EXPECT_EQ(lay.GetShape(1)->GetFieldAsString(QStringLiteral("Ny")), QStringLiteral("đ"));
  auto decl = lay.Query(QStringLiteral("SELECT type FROM pragma_table_info('Positioner_FEA') WHERE name = 'Name'"));
  ASSERT_TRUE(decl.Step());
  EXPECT_EQ(decl.Text(0), QStringLiteral("VARCHAR(80)"));
}

TEST(GisLayerSQLite, AFailedSaveRollsBackEverything) {
  TempDir dir;
  const QString file = dir.file(QStringLiteral("p.sqlite"));
  TGIS_LayerSQLite lay;
  BuildPositions(lay, file);
  ASSERT_TRUE(lay.GetShape(1));
  lay.GetShape(1)->SetField(QStringLiteral("Namn"), QStringLiteral("changed"));
  TGIS_Shape *n = lay.CreateShape();
  n->AddPoint(GisPoint(1, 1));
  // Another writer has taken the uid the new shape got.
  {
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "INSERT INTO Positioner_FEA (GIS_UID, Namn) VALUES (4, 'other')", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  EXPECT_THROW(lay.SaveAll(), EGIS_Exception);
  EXPECT_TRUE(lay.MustSave());
  auto q = lay.Query(QStringLiteral("SELECT Namn FROM Positioner_FEA WHERE GIS_UID IN (1, 4) ORDER BY GIS_UID"));
  ASSERT_TRUE(q.Step());
  EXPECT_EQ(q.Text(0), QStringLiteral("A12"));    // the edit of row 1 was rolled back with the rest
  ASSERT_TRUE(q.Step());
  EXPECT_EQ(q.Text(0), QStringLiteral("other"));
}

TEST(GisLayerSQLite, BuildDropsAnExistingLayerAndDropLayerRemovesIt) {
  TempDir dir;
  const QString file = dir.file(QStringLiteral("p.sqlite"));
  {
    TGIS_LayerSQLite lay;
    BuildPositions(lay, file);
    TGIS_LayerSQLite other;
    BuildPositions(other, file, QStringLiteral("Andra"));
  }
  auto lay = OpenDefinition(file, QStringLiteral("POSITIONER"));
  lay->Build(lay->Path(), GisNoWorld(), TGIS_ShapeType::Polygon);
  EXPECT_EQ(lay->FieldCount(), 0);
  lay->Close();
  lay->Open();
  EXPECT_EQ(lay->DefaultShapeType(), TGIS_ShapeType::Polygon);
  EXPECT_EQ(Uids(*lay, {}).size(), 0u);
  EXPECT_EQ(lay->GetAvailableLayers(), (QStringList{QStringLiteral("Andra"), QStringLiteral("POSITIONER")}));
  lay->SetCS(TGIS_CSFactory::ByEPSG(3006));
  lay->SaveAll();   // the system alone, with nothing else to save
  lay->Close();
  lay->Open();
  ASSERT_TRUE(lay->CS());
  EXPECT_EQ(lay->CS()->EPSG(), 3006);
  lay->DropLayer();
  EXPECT_FALSE(lay->IsOpened());
  EXPECT_EQ(lay->GetAvailableLayers(), QStringList{QStringLiteral("Andra")});
}

namespace {
// The system of "Positioner" as its file holds it.
int StoredEPSG(const QString &file) {
  auto back = OpenDefinition(file, QStringLiteral("Positioner"));
  back->Open();
  return back->CS() ? back->CS()->EPSG() : 0;
}
}  // namespace

// Moved coordinates and their system are written together: a system set while the shapes are
// unsaved waits for their save.
TEST(GisLayerSQLite, WithUnsavedChangesTheSystemWaitsForTheSave) {
  TempDir dir;
  const QString file = dir.file(QStringLiteral("p.sqlite"));
  {
    TGIS_LayerSQLite lay;
    BuildPositions(lay, file);
  }
  const auto stored = [&] { return StoredEPSG(file); };
  auto lay = OpenDefinition(file, QStringLiteral("Positioner"));
  lay->Open();
  ASSERT_NE(lay->GetShape(1), nullptr);
  lay->GetShape(1)->MakeEditable()->SetField(QStringLiteral("Status"), 7);
  lay->SetCS(TGIS_CSFactory::ByEPSG(4326));
  EXPECT_EQ(stored(), 3006);
  lay->SaveAll();
  EXPECT_EQ(stored(), 4326);
}

// A system given to an open layer changes it in memory: the file is as it was until a save,
// SaveAll with nothing else to save or a file transaction's Commit, writes it.
TEST(GisLayerSQLite, ASystemGivenToAnOpenLayerWaitsForTheSave) {
  TempDir dir;
  const QString file = dir.file(QStringLiteral("p.sqlite"));
  {
    TGIS_LayerSQLite lay;
    BuildPositions(lay, file);
  }
  const auto stored = [&] { return StoredEPSG(file); };
  const std::string before = mirvalo::test::folderState(dir.path());
  {
    auto lay = OpenDefinition(file, QStringLiteral("Positioner"));
    lay->Open();
    lay->SetCS(TGIS_CSFactory::ByEPSG(4326));
    EXPECT_EQ(lay->CS()->EPSG(), 4326);
  }
  EXPECT_EQ(mirvalo::test::folderState(dir.path()), before);
  EXPECT_EQ(stored(), 3006);
  {
    auto lay = OpenDefinition(file, QStringLiteral("Positioner"));
    lay->Open();
    lay->SetCS(TGIS_CSFactory::ByEPSG(4326));
    lay->SaveAll();
  }
  EXPECT_EQ(stored(), 4326);
  {
    auto lay = OpenDefinition(file, QStringLiteral("Positioner"));
    lay->Open();
    TGIS_SQLiteTransaction tx(file);
    lay->SetCS(TGIS_CSFactory::ByEPSG(3006));
    lay->SaveAll();
    EXPECT_EQ(stored(), 4326);
    tx.Commit();
  }
  EXPECT_EQ(stored(), 3006);
}

// A system that did not read (junk text, an unknown code) is not written over the stored one,
// by a save of the system alone or one with changed rows.
TEST(GisLayerSQLite, ASaveKeepsTheStoredSystemWhenTheLayersDidNotRead) {
  for (const bool edit : {true, false}) {
    for (const TGIS_CSCoordinateSystemPtr &bad : {TGIS_CSFactory::ByWKT(QStringLiteral("junk")), TGIS_CSFactory::ByEPSG(99999)}) {
      SCOPED_TRACE(bad->ErrorMessage().toStdString() + (edit ? ", rows changed" : ", nothing else changed"));
      ASSERT_TRUE(bad->Error());
      TempDir dir;
      const QString file = dir.file(QStringLiteral("p.sqlite"));
      {
        TGIS_LayerSQLite lay;
        BuildPositions(lay, file);
      }
      {
        auto lay = OpenDefinition(file, QStringLiteral("Positioner"));
        lay->Open();
        lay->SetCS(bad);
        if (edit) lay->GetShape(1)->MakeEditable()->SetField(QStringLiteral("Status"), 7);
        lay->SaveAll();
      }
      EXPECT_EQ(StoredEPSG(file), 3006);
    }
  }
}

namespace {

// A layer "Stora" of count points with a long text each, saved and closed.
void BuildLarge(const QString &file, int count) {
  TGIS_LayerSQLite lay;
  lay.SetSQLParameter(QStringLiteral("Layer"), QStringLiteral("Stora"));
  lay.SetSQLParameter(QStringLiteral("Sqlite"), file);
  lay.Build(file, GisNoWorld(), TGIS_ShapeType::Point);
  lay.AddField(QStringLiteral("Nr"), TGIS_FieldType::Number, 9, 0);
  lay.AddField(QStringLiteral("Text"), TGIS_FieldType::String, 250);
  const QString filler(200, u'x');
  for (int i = 0; i < count; ++i) {
    TGIS_Shape *s = lay.CreateShape();
    s->AddPoint(GisPoint(i % 1000, i / 1000));
    s->SetField(QStringLiteral("Nr"), i);
    s->SetField(QStringLiteral("Text"), filler + QString::number(i));
  }
  lay.SaveAll();
}

size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

} // namespace

// A loop over a table streams its rows: the layer holds none of them, however many there are.
TEST(GisLayerSQLite, ALoopStreamsTheTableAndHoldsNoRows) {
  TempDir dir;
  const QString file = dir.file(QStringLiteral("stora.sqlite"));
  constexpr int kRows = 100000;   // about 40 MB of text if it were held
  BuildLarge(file, kRows);
  auto lay = OpenDefinition(file, QStringLiteral("Stora"));
  lay->Open();
  EXPECT_EQ(lay->GetLastUid(), kRows);
  const size_t before = HeapInUse();
  size_t most = before;
  long count = 0, sum = 0;
  for (TGIS_Shape *s : lay->Loop(GisWholeWorld(), QStringLiteral("Nr >= 0"))) {
    sum += s->GetFieldAsInteger(QStringLiteral("Nr"));
    if (++count % 5000 == 0) most = std::max(most, HeapInUse());
  }
  EXPECT_EQ(count, kRows);
  EXPECT_EQ(sum, long(kRows) * (kRows - 1) / 2);
  EXPECT_LT(most - before, size_t(8) << 20);
  EXPECT_FALSE(lay->MustSave());
  // An extent and a query pick their rows in the table, in uid order.
  std::vector<TGIS_Uid> picked;
  for (TGIS_Shape *s : lay->Loop(GisExtent(10, 10, 12, 11), QStringLiteral("Nr < 11012"))) picked.push_back(s->Uid());
  EXPECT_EQ(picked, (std::vector<TGIS_Uid>{10011, 10012, 10013, 11011, 11012}));
}

// A loop's shape of a row the layer does not hold is the loop's own until the loop moves on;
// changing it makes it the layer's own shape, which stays, and the change is saved.
TEST(GisLayerSQLite, ALoopsShapeThatIsChangedBecomesTheLayersOwn) {
  TempDir dir;
  const QString file = dir.file(QStringLiteral("p.sqlite"));
  {
    TGIS_LayerSQLite lay;
    BuildPositions(lay, file);
  }
  auto lay = OpenDefinition(file, QStringLiteral("Positioner"));
  lay->Open();
  TGIS_Shape *held = lay->GetShape(3);                      // read when asked for
  ASSERT_TRUE(held);
  held->SetSelected(true);
  TGIS_Shape *changed = nullptr;
  std::vector<TGIS_Uid> uids;
  auto e = lay->Loop();
  while (e.MoveNext()) {
    TGIS_Shape *s = e.GetCurrent();
    uids.push_back(s->Uid());
    if (s->Uid() == 3) {
      EXPECT_EQ(s, held);                                   // a held row comes as its own shape
    }
    if (s->Uid() == 2) {
      s->SetField(QStringLiteral("Status"), 20);
      changed = s;
    }
  }
  EXPECT_EQ(uids, (std::vector<TGIS_Uid>{1, 2, 3}));
  ASSERT_TRUE(changed);
  EXPECT_EQ(lay->GetShape(2), changed);                     // kept past the loop
  EXPECT_EQ(changed->GetFieldAsInteger(QStringLiteral("Status")), 20);
  EXPECT_TRUE(held->IsSelected());
  EXPECT_TRUE(lay->MustSave());
  EXPECT_EQ(Uids(*lay, QStringLiteral("Status = 20")), std::vector<TGIS_Uid>{2});   // the unsaved value counts
  lay->SaveAll();
  lay->Close();
  lay->Open();
  ASSERT_TRUE(lay->GetShape(2));
  EXPECT_EQ(lay->GetShape(2)->GetFieldAsInteger(QStringLiteral("Status")), 20);
  EXPECT_EQ(Uids(*lay, QStringLiteral("Status = 20")), std::vector<TGIS_Uid>{2});
}

// A save in the middle of a loop (also one that rebuilds the table) lets the loop go on after
// the last row it gave, with the rows of the loop's start.
TEST(GisLayerSQLite, ALoopGoesOnAcrossASave) {
  TempDir dir;
  const QString file = dir.file(QStringLiteral("stora.sqlite"));
  BuildLarge(file, 2000);
  auto lay = OpenDefinition(file, QStringLiteral("Stora"));
  lay->Open();
  std::vector<TGIS_Uid> uids;
  auto e = lay->Loop(GisWholeWorld(), QStringLiteral("Nr < 1500"));
  for (int i = 0; i < 10 && e.MoveNext(); ++i) uids.push_back(e.GetCurrent()->Uid());
  ASSERT_TRUE(lay->GetShape(500));
  ASSERT_TRUE(lay->GetShape(600));
  lay->GetShape(500)->Delete();
  lay->GetShape(600)->SetField(QStringLiteral("Nr"), 5000);  // no longer taken
  TGIS_Shape *n = lay->CreateShape();                        // added: not the loop's
  n->AddPoint(GisPoint(1, 1));
  n->SetField(QStringLiteral("Nr"), 1);
  lay->AddField(QStringLiteral("Ny"), TGIS_FieldType::String, 10);   // the table is built anew
  lay->SaveAll();
  while (e.MoveNext()) uids.push_back(e.GetCurrent()->Uid());
  std::vector<TGIS_Uid> expected;
  for (TGIS_Uid uid = 1; uid <= 1500; ++uid) {
    if (uid != 500 && uid != 600) expected.push_back(uid);
  }
  EXPECT_EQ(uids, expected);
}

// A save of many new rows fills the spatial index after them: the R*Tree module finds it sound,
// it finds the rows the extents of the shapes say, and it follows later edits.
TEST(GisLayerSQLite, ABulkSaveFillsASoundSpatialIndex) {
  TempDir dir;
  const QString file = dir.file(QStringLiteral("stora.sqlite"));
  BuildLarge(file, 30000);
  auto lay = OpenDefinition(file, QStringLiteral("Stora"));
  lay->Open();
  auto check = [&] {
    auto q = lay->Query(QStringLiteral("SELECT rtreecheck('Stora_FEA_RTREE'), count(*) FROM Stora_FEA_RTREE"));
    EXPECT_TRUE(q.Step());
    return std::make_pair(q.Text(0), q.Value(1).toInt());
  };
  EXPECT_EQ(check(), std::make_pair(QStringLiteral("ok"), 30000));
  const TGIS_Extent e = GisExtent(100.5, 3.5, 104, 5);       // x 101..104, y 4..5
  std::vector<TGIS_Uid> byIndex;
  for (TGIS_Shape *s : lay->Loop(e)) byIndex.push_back(s->Uid());
  std::vector<TGIS_Uid> byPoints;
  for (int y = 4; y <= 5; ++y)
    for (int x = 101; x <= 104; ++x) byPoints.push_back(TGIS_Uid(y * 1000 + x + 1));
  EXPECT_EQ(byIndex, byPoints);
  // Edits after the bulk fill go through the module.
  ASSERT_TRUE(lay->GetShape(4102));
  ASSERT_TRUE(lay->GetShape(4103));
  lay->GetShape(4102)->Delete();
  lay->GetShape(4103)->Reset();
  lay->GetShape(4103)->AddPoint(GisPoint(500, 500));
  TGIS_Shape *n = lay->CreateShape();
  n->AddPoint(GisPoint(102, 4.5));
  lay->SaveAll();
  EXPECT_EQ(check(), std::make_pair(QStringLiteral("ok"), 30000));
  byIndex.clear();
  for (TGIS_Shape *s : lay->Loop(e)) byIndex.push_back(s->Uid());
  EXPECT_EQ(byIndex, (std::vector<TGIS_Uid>{4104, 4105, 5102, 5103, 5104, 5105, 30001}));
}

// A field added and not saved yet has no column: streams and loops read it as empty rather than
// naming a column the table lacks.
TEST(GisLayerSQLite, AFieldNotSavedYetReadsAsEmptyFromTheTable) {
  TempDir dir;
  const QString file = dir.file(QStringLiteral("p.sqlite"));
  TGIS_LayerSQLite lay;
  BuildPositions(lay, file);
  lay.AddField(QStringLiteral("Ny"), TGIS_FieldType::String, 10);
  std::vector<QVariant> values;
  EXPECT_NO_THROW(lay.ForEachRow(GisWholeWorld(), QStringLiteral("Ny = ''"), [&](const TGIS_LayerSQLiteRow &row) {
    values.push_back(row.Value(QStringLiteral("Ny")));
    return true;
  }));
  EXPECT_EQ(values.size(), 3u);
  for (const QVariant &v : values) EXPECT_TRUE(v.isNull());
  lay.Close();
  auto again = OpenDefinition(file, QStringLiteral("Positioner"));
  again->Open();
  again->AddField(QStringLiteral("Ny"), TGIS_FieldType::String, 10);
  EXPECT_EQ(Uids(*again, QStringLiteral("Ny = ''")), (std::vector<TGIS_Uid>{1, 2, 3}));
  ASSERT_TRUE(again->GetShape(2));
  again->GetShape(2)->SetField(QStringLiteral("Ny"), QStringLiteral("x"));
  EXPECT_EQ(Uids(*again, QStringLiteral("Ny = ''")), (std::vector<TGIS_Uid>{1, 3}));
}

TEST(GisLayerSQLite, DefinitionTextsKeepBackslashesOfTheirValues) {
  // Values as the writers put them in, read back the same.
  const char *const files[] = {
      "C:\\nya\\x.mdb", "C:\\Program Files\\nedladdat\\rbp.mdb", "\\\\server\\n\\x.mdb", "C:\\data\\n",
      "C:\\new folder\\n x.mdb", "/home/ren/nya/x.mdb", "C:\\r\\t\\x.mdb", "a;b\\nc; Data Source=d.mdb",
  };
  for (const char *f : files) {
    const QString file = QString::fromUtf8(f);
    SCOPED_TRACE(f);
    QString layer, path;
    ASSERT_TRUE(GisParsePersonalGdbDefinition(GisPersonalGdbDefinition(QStringLiteral("nyckel"), file), layer, path));
    EXPECT_EQ(layer, QStringLiteral("nyckel"));
    EXPECT_EQ(path, file);
    QMap<QString, QString> params;
    ASSERT_TRUE(TGIS_LayerSQLite::ParseDefinition(QStringLiteral("Storage=Native\\nEngineOptions=16\\nDialect=SQLite\\nLayer=bete\\nSQLite=") +
                                                      file + QStringLiteral("\\n.ttkls"),
                                                  params));
    EXPECT_EQ(params.value(QStringLiteral("SQLITE")), file);
    EXPECT_EQ(params.value(QStringLiteral("LAYER")), QStringLiteral("bete"));
    EXPECT_EQ(params.value(QStringLiteral("DIALECT")), QStringLiteral("SQLite"));
  }

  // Older texts: a section line, keys with blanks, real line breaks; backslashes stay as they stand.
  struct Old {
    const char *text, *key, *value;
  };
  for (const Old &o : {Old{"[TatukGIS Layer]\\nStorage=ADO\\nDATA SOURCE=C:\\nya\\x.mdb\\n.ttkls", "DATA SOURCE", "C:\\nya\\x.mdb"},
                       Old{"[TatukGIS Layer]\\nStorage=ADO\\nDATA SOURCE=C:\\nya\\x.mdb\\n.ttkls", "STORAGE", "ADO"},
                       Old{"Storage=Native\nLayer=bete\nSQLite=C:\\nya\\b.sqlite\n.ttkls", "SQLITE", "C:\\nya\\b.sqlite"},
                       Old{"Storage=Native\\n\\nLayer=bete\\n.ttkls", "LAYER", "bete"}}) {
    SCOPED_TRACE(o.text);
    QMap<QString, QString> params;
    ASSERT_TRUE(TGIS_LayerSQLite::ParseDefinition(QString::fromUtf8(o.text), params));
    EXPECT_EQ(params.value(QString::fromUtf8(o.key)), QString::fromUtf8(o.value));
  }
}

// Drawn on workers, each reading the file on a connection of its own, an SQLite layer gives the
// frame drawn on one thread through the layer's loops: the stored rows in uid order with the
// unsaved edits in among them (moved, deleted, relabelled, hidden and new shapes), a second
// section's query, and an in-memory layer above it. The squares are opaque and on whole pixels,
// which an image of their own puts onto the frame without rounding.
TEST(GisLayerSQLite, WorkersDrawTheFileAndUnsavedEditsAsOneThread) {
  TempDir dir;
  const QString file = dir.file(QStringLiteral("ritning.sqlite"));
  auto square = [](TGIS_Shape *s, double x, double y, double side) {
    s->AddPart();
    for (auto p : {GisPoint(x, y), GisPoint(x, y + side), GisPoint(x + side, y + side), GisPoint(x + side, y)}) s->AddPoint(p);
  };
  {
    TGIS_LayerSQLite build;
    SetNative(build, file, QStringLiteral("Rutor"));
    build.Build(file, GisNoWorld(), TGIS_ShapeType::Polygon);
    build.AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 10);
    build.AddField(QStringLiteral("Status"), TGIS_FieldType::Number, 4, 0);
    for (int i = 0; i < 400; ++i) {
      TGIS_Shape *s = build.CreateShape();
      square(s, (i * 37) % 190, (i * 53) % 190, 4 + i % 9);
      s->SetField(QStringLiteral("Namn"), QStringLiteral("r%1").arg(i));
      s->SetField(QStringLiteral("Status"), i % 3);
    }
    build.SaveAll();
  }
  auto open = [&] {
    auto lay = OpenDefinition(file, QStringLiteral("Rutor"));
    lay->SetName(QStringLiteral("Rutor"));
    lay->Open();
    TGIS_ParamsList &list = *lay->ParamsList();
    list.ParamsVector()->Area.Color = TGIS_Color(0xFFC08040u);
    list.ParamsVector()->Area.OutlineWidth = 0;
    list.ParamsVector()->Labels.Visible = true;
    list.ParamsVector()->Labels.Field = QStringLiteral("Namn");
    list.Add();
    list.ParamsVector()->Query = QStringLiteral("Status >= 2");
    list.ParamsVector()->Area.Color = TGIS_Color(0xFF2040C0u);
    list.ParamsVector()->Area.OutlineWidth = 0;
    return lay;
  };
  auto saved = open();
  auto lay = open();
  TGIS_Shape *moved = lay->GetShape(5);
  moved->Reset();
  square(moved, 100, 100, 30);
  lay->GetShape(7)->Delete();
  lay->GetShape(9)->SetField(QStringLiteral("Namn"), QStringLiteral("ny"));
  lay->GetShape(11)->SetField(QStringLiteral("Status"), 2);
  lay->GetShape(12)->SetHidden(true);
  square(lay->CreateShape(), 20, 150, 25);
  ASSERT_TRUE(lay->MustSave());
  auto top = std::make_unique<TGIS_LayerVector>();
  top->SetName(QStringLiteral("top"));
  top->Build({}, GisNoWorld(), TGIS_ShapeType::Polygon);
  square(top->CreateShape(), 90, 90, 20);

  auto draw = [](TGIS_LayerVector &under, TGIS_LayerVector &over, int threads, const std::function<void()> &between = {}) {
    TGIS_ViewerBmp bmp(QSize(200, 200));
    bmp.AddBorrowed(under);
    bmp.AddBorrowed(over);
    QImage img(QSize(200, 200), QImage::Format_ARGB32_Premultiplied);
    TGIS_Renderer r;
    QStringList errors;
    r.OnPaintException = [&](TGIS_Layer &, const QString &m) { errors << m; };
    TGIS_Renderer::Frame f = bmp.MakeFrame(&img, {0, 0, 200, 200}, 96);
    f.Threads = threads;
    r.Begin(f, bmp.Layers());
    while (!r.Step(QDeadlineTimer(between ? 0 : QDeadlineTimer::Forever)))
      if (between) between();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    return img;
  };
  const QImage one = draw(*lay, *top, 1);
  EXPECT_FALSE(one == draw(*saved, *top, 1));   // the edits show
  for (int threads : {2, 4}) {
    SCOPED_TRACE(threads);
    EXPECT_TRUE(draw(*lay, *top, threads) == one);
    EXPECT_TRUE(draw(*saved, *top, threads) == draw(*saved, *top, 1));
  }
  EXPECT_TRUE(lay->MustSave());   // drawing saved nothing

  // Edits while the workers draw do not reach the frame.
  TGIS_Uid uid = 20;
  EXPECT_TRUE(draw(*lay, *top, 4, [&] {
    if (TGIS_Shape *s = lay->GetShape(uid++)) s->Delete();
    square(lay->CreateShape(), 60, 60, 20);
  }) == one);
}

// ---- layers of one file: one connection, saves kept together

namespace {

// A layer whose save fails after the storage has written it, when asked to.
class FailingSQLiteLayer : public TGIS_LayerSQLite {
public:
  bool Fail = false;

protected:
  void doSaveAll(const TGIS_LayerChanges &changes) override {
    TGIS_LayerSQLite::doSaveAll(changes);
    if (Fail) throw EGIS_Exception(QStringLiteral("refused"));
  }
};

// The stored rows of a table as "uid=first field;...", read on a connection of its own.
std::string StoredRows(const QString &file, const QString &table) {
  sqlite3 *db = nullptr;
  QString out;
  if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    TGIS_SQLiteQuery q(db, QStringLiteral("SELECT * FROM %1 ORDER BY GIS_UID").arg(table));
    while (q.Step()) out += QStringLiteral("%1=%2;").arg(q.Value(0).toLongLong()).arg(q.Text(6));
  }
  sqlite3_close_v2(db);
  return out.toStdString();
}

// The layer's shapes as StoredRows gives them.
std::string HeldRows(TGIS_LayerSQLite &lay) {
  QString out;
  for (TGIS_Shape *s : lay.Loop()) out += QStringLiteral("%1=%2;").arg(s->Uid()).arg(s->GetFieldAt(0).toString());
  return out.toStdString();
}

const std::string kStoredRows = "1=A12;2=O'Neil;3=Ánde šž;";

// Row 1 renamed to tag, row 2 deleted, a row 4 "tag+" added.
void EditRows(TGIS_LayerSQLite &lay, const QString &tag) {
  ASSERT_TRUE(lay.GetShape(1));
  lay.GetShape(1)->SetField(lay.FieldInfo(0).Name, tag);
  lay.Delete(2);
  TGIS_Shape *s = lay.CreateShape();
  s->AddPoint(GisPoint(652000, 7202000));
  s->SetField(lay.FieldInfo(0).Name, tag + u'+');
}

// The file "TKP.sqlite" with the layers "BasLed" and "DelStracka" of the same rows.
QString BuildPlanFile(const TempDir &dir, TGIS_LayerSQLite &bas, TGIS_LayerSQLite &del) {
  const QString file = dir.file(QStringLiteral("TKP.sqlite"));
  BuildPositions(bas, file, QStringLiteral("BasLed"));
  BuildPositions(del, file, QStringLiteral("DelStracka"));
  return file;
}

std::string EditedRows(const QString &tag) { return QStringLiteral("1=%1;3=Ánde šž;4=%1+;").arg(tag).toStdString(); }

} // namespace

// Layers of one file, however its path is spelt, work on one connection and see each other's
// saves; a path whose file was replaced gets a connection to the new file.
TEST(GisLayerSQLite, LayersOfAFileShareItsConnection) {
  TempDir dir;
  TGIS_LayerSQLite bas, del;
  const QString file = BuildPlanFile(dir, bas, del);
  EXPECT_EQ(bas.Connection(), del.Connection());
  TGIS_LayerSQLite same;   // the table of bas, by another spelling of the path
  SetNative(same, dir.path() + QStringLiteral("/./sub/../TKP.sqlite"), QStringLiteral("basled"));
  QDir(dir.path()).mkdir(QStringLiteral("sub"));
  same.Open();
  EXPECT_EQ(same.Connection(), bas.Connection());
  EditRows(bas, QStringLiteral("ny"));
  bas.SaveAll();
  ASSERT_TRUE(same.GetShape(4));
  EXPECT_EQ(same.GetShape(4)->GetFieldAsString(QStringLiteral("Namn")), QStringLiteral("ny+"));
  EXPECT_EQ(HeldRows(same), EditedRows(QStringLiteral("ny")));

  ASSERT_TRUE(QFile::remove(file));   // the open layers keep the file that was
  TGIS_LayerSQLite fresh;
  BuildPositions(fresh, file, QStringLiteral("Ny"));
  EXPECT_NE(fresh.Connection(), bas.Connection());
  EXPECT_EQ(StoredRows(file, QStringLiteral("Ny_FEA")), kStoredRows);
}

// Saves of two layers kept by a transaction reach the file together at Commit, and only then
// are the layers saved; until then the layers show their edits.
TEST(GisLayerSQLite, ATransactionWritesTheLayersOfAFileAtCommit) {
  TempDir dir;
  TGIS_LayerSQLite bas, del;
  const QString file = BuildPlanFile(dir, bas, del);
  TGIS_SQLiteTransaction tx(file);
  EditRows(bas, QStringLiteral("bas"));
  EditRows(del, QStringLiteral("del"));
  del.AddField(QStringLiteral("Ny"), TGIS_FieldType::String, 10);
  bas.SaveAll();
  del.SaveAll();
  EXPECT_TRUE(bas.MustSave());
  EXPECT_TRUE(del.MustSave());
  EXPECT_EQ(StoredRows(file, QStringLiteral("BasLed_FEA")), kStoredRows);
  EXPECT_EQ(StoredRows(file, QStringLiteral("DelStracka_FEA")), kStoredRows);
  EXPECT_EQ(HeldRows(bas), EditedRows(QStringLiteral("bas")));
  tx.Commit();
  EXPECT_FALSE(bas.MustSave());
  EXPECT_FALSE(del.MustSave());
  EXPECT_EQ(StoredRows(file, QStringLiteral("BasLed_FEA")), EditedRows(QStringLiteral("bas")));
  EXPECT_EQ(StoredRows(file, QStringLiteral("DelStracka_FEA")), EditedRows(QStringLiteral("del")));
  EXPECT_EQ(HeldRows(del), EditedRows(QStringLiteral("del")));
  EXPECT_THROW(tx.Commit(), EGIS_Exception);   // it has ended: saves go to the file at once
  bas.GetShape(1)->SetField(QStringLiteral("Namn"), QStringLiteral("sen"));
  bas.SaveAll();
  EXPECT_FALSE(bas.MustSave());
  EXPECT_EQ(StoredRows(file, QStringLiteral("BasLed_FEA")), "1=sen;3=Ánde šž;4=bas+;");
}

// A failure anywhere in Commit leaves the file as it was and each layer with exactly its unsaved
// changes (its edits, its scope's columns, its extent), to be saved again or reverted.
TEST(GisLayerSQLite, AFailedCommitLeavesTheFileAndTheEditsAsTheyWere) {
  const struct {
    const char *name;
    bool refuse;   // the second layer's save throws after writing; else a row of it is taken
    bool revert;   // afterwards the edits are reverted; else saved
  } cases[] = {
      {"refused, then saved", true, false},
      {"refused, then reverted", true, true},
      {"uid taken, then reverted", false, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TGIS_LayerSQLite bas;
    FailingSQLiteLayer del;
    const QString file = BuildPlanFile(dir, bas, del);
    // A scope on a field that the save renames: the layer's part (rows 1 and 3) is found by the
    // stored name.
    bas.SetScope(QStringLiteral("Namn <> 'O''Neil'"));
    bas.Close();
    bas.Open();
    ASSERT_TRUE(bas.GetShape(1));
    bas.GetShape(1)->SetField(QStringLiteral("Namn"), QStringLiteral("bas"));
    bas.Delete(3);   // the stored extent would shrink
    TGIS_Shape *added = bas.CreateShape();
    added->AddPoint(GisPoint(652000, 7202000));
    added->SetField(QStringLiteral("Namn"), QStringLiteral("bas+"));
    bas.RenameField(QStringLiteral("Namn"), QStringLiteral("Namn2"), 60, 0);
    EditRows(del, QStringLiteral("del"));
    const std::string basHeld = HeldRows(bas), delHeld = HeldRows(del);
    const TGIS_Extent basExtent = bas.Extent();
    del.Fail = c.refuse;
    if (!c.refuse) {
      sqlite3 *db = nullptr;
      ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(db, "INSERT INTO DelStracka_FEA (GIS_UID, Namn) VALUES (4, 'other')", nullptr, nullptr, nullptr),
                SQLITE_OK);
      sqlite3_close(db);
    }
    const std::string delStored = StoredRows(file, QStringLiteral("DelStracka_FEA"));
    {
      TGIS_SQLiteTransaction tx(bas);
      bas.SaveAll();
      del.SaveAll();
      EXPECT_THROW(tx.Commit(), EGIS_Exception);
    }
    EXPECT_EQ(StoredRows(file, QStringLiteral("BasLed_FEA")), kStoredRows);
    EXPECT_EQ(StoredRows(file, QStringLiteral("DelStracka_FEA")), delStored);
    {
      TGIS_LayerSQLite reader;   // the columns too are as they were
      SetNative(reader, file, QStringLiteral("BasLed"));
      reader.Open();
      EXPECT_GE(reader.FindField(QStringLiteral("Namn")), 0);
      EXPECT_LT(reader.FindField(QStringLiteral("Namn2")), 0);
    }
    EXPECT_TRUE(bas.MustSave());
    EXPECT_TRUE(del.MustSave());
    EXPECT_EQ(HeldRows(bas), basHeld);
    EXPECT_EQ(HeldRows(del), delHeld);
    EXPECT_EQ(bas.Extent(), basExtent);
    if (c.revert) {
      bas.RevertShapes();
      del.RevertShapes();
      EXPECT_EQ(HeldRows(bas), "1=A12;3=Ánde šž;");
      EXPECT_FALSE(del.MustSave());
      EXPECT_EQ(HeldRows(del), kStoredRows);
      continue;
    }
    del.Fail = false;
    bas.SaveAll();
    del.SaveAll();
    EXPECT_FALSE(bas.MustSave());
    EXPECT_FALSE(del.MustSave());
    EXPECT_EQ(StoredRows(file, QStringLiteral("BasLed_FEA")), "1=bas;2=O'Neil;4=bas+;");
    EXPECT_EQ(StoredRows(file, QStringLiteral("DelStracka_FEA")), EditedRows(QStringLiteral("del")));
    EXPECT_EQ(HeldRows(bas), "1=bas;4=bas+;");
    EXPECT_GE(bas.FindField(QStringLiteral("Namn2")), 0);
  }
}

// A transaction that ends without Commit writes nothing; while it is open, no other one can be
// made on the file; a layer closed or destroyed meanwhile drops out of it.
TEST(GisLayerSQLite, ATransactionWithoutCommitWritesNothingAndIsTheFilesOnly) {
  TempDir dir;
  TGIS_LayerSQLite bas, built;
  const QString file = BuildPlanFile(dir, bas, built);
  built.Close();
  {
    TGIS_SQLiteTransaction tx(file);
    EXPECT_THROW(TGIS_SQLiteTransaction{bas}, EGIS_Exception);
    EXPECT_THROW(TGIS_SQLiteTransaction{dir.path() + QStringLiteral("/./TKP.sqlite")}, EGIS_Exception);
    EditRows(bas, QStringLiteral("bas"));
    bas.SaveAll();
  }
  EXPECT_EQ(StoredRows(file, QStringLiteral("BasLed_FEA")), kStoredRows);
  EXPECT_TRUE(bas.MustSave());
  EXPECT_EQ(HeldRows(bas), EditedRows(QStringLiteral("bas")));
  EXPECT_THROW(TGIS_SQLiteTransaction{dir.file(QStringLiteral("saknas.sqlite"))}, EGIS_Exception);
  {
    TGIS_SQLiteTransaction tx(bas);
    bas.SaveAll();
    TGIS_LayerSQLite del;
    SetNative(del, file, QStringLiteral("DelStracka"));
    del.Open();
    EditRows(del, QStringLiteral("del"));
    del.SaveAll();
    del.Close();
    auto gone = std::make_unique<TGIS_LayerSQLite>();
    SetNative(*gone, file, QStringLiteral("DelStracka"));
    gone->Open();
    EditRows(*gone, QStringLiteral("gone"));
    gone->SaveAll();
    gone.reset();
    tx.Commit();
  }
  EXPECT_EQ(StoredRows(file, QStringLiteral("BasLed_FEA")), EditedRows(QStringLiteral("bas")));
  EXPECT_EQ(StoredRows(file, QStringLiteral("DelStracka_FEA")), kStoredRows);
}

// A save of one layer, also one that rebuilds its table and one in a transaction, lets a loop
// over another layer of the file go on after the last row it gave.
TEST(GisLayerSQLite, ALoopGoesOnAcrossASaveOfAnotherLayerOfTheFile) {
  TempDir dir;
  const QString file = dir.file(QStringLiteral("stora.sqlite"));
  BuildLarge(file, 2000);
  auto stora = OpenDefinition(file, QStringLiteral("Stora"));
  stora->Open();
  TGIS_LayerSQLite pos;
  BuildPositions(pos, file);
  std::vector<TGIS_Uid> uids;
  auto e = stora->Loop();
  for (int i = 0; i < 10 && e.MoveNext(); ++i) uids.push_back(e.GetCurrent()->Uid());
  pos.AddField(QStringLiteral("Ny"), TGIS_FieldType::String, 10);   // the table is built anew
  EditRows(pos, QStringLiteral("a"));
  pos.SaveAll();
  for (int i = 0; i < 10 && e.MoveNext(); ++i) uids.push_back(e.GetCurrent()->Uid());
  {
    TGIS_SQLiteTransaction tx(pos);
    pos.DeleteField(QStringLiteral("Ny"));
    pos.GetShape(1)->SetField(QStringLiteral("Namn"), QStringLiteral("b"));
    pos.SaveAll();
    tx.Commit();
  }
  while (e.MoveNext()) uids.push_back(e.GetCurrent()->Uid());
  std::vector<TGIS_Uid> expected;
  for (TGIS_Uid uid = 1; uid <= 2000; ++uid) expected.push_back(uid);
  EXPECT_EQ(uids, expected);
  EXPECT_EQ(StoredRows(file, QStringLiteral("Positioner_FEA")), "1=b;3=Ánde šž;4=a+;");
}

// Threads that open layers of files of their own meet only in the table of connections.
TEST(GisLayerSQLite, ThreadsOpenLayersOfTheirOwnFilesAtOnce) {
  TempDir dir;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      try {
        const QString file = dir.file(QStringLiteral("t%1.sqlite").arg(t));
        for (int round = 0; round < 5; ++round) {
          TGIS_LayerSQLite a, b;
          for (TGIS_LayerSQLite *lay : {&a, &b}) {
            SetNative(*lay, file, lay == &a ? QStringLiteral("A") : QStringLiteral("B"));
            lay->Build(file, GisNoWorld(), TGIS_ShapeType::Point);
            lay->CreateShape()->AddPoint(GisPoint(round, t));
            lay->SaveAll();
          }
          if (a.Connection() != b.Connection()) ++failures;
        }
      } catch (const EGIS_Exception &) {
        ++failures;
      }
    });
  }
  for (std::thread &th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}
