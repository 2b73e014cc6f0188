#include <gtest/gtest.h>

#include "kit/GisException.h"
#include "kit/GisFilter.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"

#include <QDateTime>

#include <algorithm>
#include <map>

namespace {

// Enough points that a save folds the layer's changed shapes into its columns.
constexpr int kShapes = 300;

void addPoints(TGIS_LayerVector &l, int count) {
  for (int i = 0; i < count; ++i) {
    TGIS_Shape *s = l.CreateShape(TGIS_ShapeType::Point);
    s->AddPoint(TGIS_Point{double(i), double(i % 7)});
    s->SetField("Nr", i);
    s->SetField("Namn", QStringLiteral("p%1").arg(i % 5));
  }
}

void pointLayer(TGIS_LayerVector &l) {
  l.Build("", GisNoWorld(), TGIS_ShapeType::Point);
  l.SetName("pts");
  l.AddField("Nr", TGIS_FieldType::Number, 10);
  l.AddField("Namn", TGIS_FieldType::String, 20);
  addPoints(l, kShapes);
}

} // namespace

// Callers keep a layer's shape (the selection, a form showing it, a flash that ends later): it
// is one object for its shape, whatever happens to the shape and to the layer's storage of it.
TEST(GisShapeStore, AShapeIsOneObjectForAsLongAsItIsInItsLayer) {
  TGIS_LayerVector l;
  pointLayer(l);
  TGIS_Shape *a = l.GetShape(10);
  ASSERT_NE(a, nullptr);
  TGIS_Shape *looped = nullptr;
  for (TGIS_Shape *s : l.Loop(GisWholeWorld(), "Nr = 9")) looped = s;
  EXPECT_EQ(looped, a);                                     // a loop gives the same object
  l.SaveAll();                                              // folds the new shapes into columns
  EXPECT_EQ(l.GetShape(10), a);
  EXPECT_EQ(a->GetFieldAsInteger("Nr"), 9);
  EXPECT_EQ(a->GetFirstPoint(), (TGIS_Point{9, 2}));

  a->SetField("Namn", "ändrad");                            // an edit of a stored shape
  a->Reset();
  a->AddPoint(TGIS_Point{90, 20});
  EXPECT_EQ(l.GetShape(10), a);
  EXPECT_EQ(a->GetFieldAsString("Namn"), "ändrad");
  l.AddField("Ny", TGIS_FieldType::Float, 8, 2);            // the structure changes underneath
  a->SetField("Ny", 2.5);
  ASSERT_NE(l.GetShape(10), nullptr);
  EXPECT_DOUBLE_EQ(l.GetShape(10)->GetFieldAsFloat("Ny"), 2.5);
  l.RevertShapes();
  EXPECT_EQ(l.GetShape(10), a);
  EXPECT_EQ(a->GetFirstPoint(), (TGIS_Point{9, 2}));
  EXPECT_TRUE(a->GetField("Ny").isNull());
  for (int i = 1; i <= kShapes; ++i) {   // every shape changed
    ASSERT_NE(l.GetShape(i), nullptr) << i;
    l.GetShape(i)->SetField("Ny", i);
  }
  l.SaveAll();
  EXPECT_EQ(l.GetShape(10), a);
  EXPECT_DOUBLE_EQ(a->GetFieldAsFloat("Ny"), 10);
  EXPECT_EQ(a->GetFieldAsString("Namn"), "p4");
}

// A shape deleted and saved, or a new one reverted, leaves its layer: the object the caller kept
// reads as deleted with its last state and refuses edits until the layer's next save or revert.
TEST(GisShapeStore, AShapeThatLeftItsLayerReadsAsDeletedAndRefusesEdits) {
  TGIS_LayerVector l;
  pointLayer(l);
  l.SaveAll();
  TGIS_Shape *gone = l.GetShape(5);
  ASSERT_NE(gone, nullptr);
  gone->SetSelected(true);
  gone->Delete();
  TGIS_Shape *fresh = l.CreateShape();
  fresh->AddPoint(TGIS_Point{1, 1});
  fresh->SetField("Namn", "ny");
  l.SaveAll();
  EXPECT_EQ(l.GetShape(5), nullptr);
  for (TGIS_Shape *kept : {gone}) {
    EXPECT_TRUE(kept->IsDeleted());
    EXPECT_FALSE(kept->IsSelected());
    EXPECT_EQ(kept->Uid(), 5);
    EXPECT_EQ(kept->GetFieldAsInteger("Nr"), 4);
    EXPECT_EQ(kept->Layer(), &l);
    EXPECT_FALSE(kept->IsLayerShape());
    EXPECT_EQ(kept->MakeEditable(), nullptr);
    EXPECT_THROW(kept->SetField("Nr", 1), EGIS_Exception);
    EXPECT_THROW(kept->AddPoint(TGIS_Point{2, 2}), EGIS_Exception);
    EXPECT_THROW(kept->Reset(), EGIS_Exception);
  }
  EXPECT_EQ(l.GetShape(fresh->Uid()), fresh);               // the saved new shape stays
  TGIS_Shape *reverted = l.CreateShape();
  reverted->AddPoint(TGIS_Point{3, 3});
  const TGIS_Uid uid = reverted->Uid();
  l.RevertShapes();
  EXPECT_TRUE(reverted->IsDeleted());
  EXPECT_EQ(reverted->Uid(), uid);
  EXPECT_THROW(reverted->SetField("Nr", 1), EGIS_Exception);
  EXPECT_EQ(l.GetShape(uid), nullptr);
  TGIS_Shape *again = l.CreateShape();                      // the uid is given again after a revert
  EXPECT_EQ(again->Uid(), uid);
  EXPECT_NE(l.GetShape(uid), nullptr);
}

// Values come back from the columns as they were stored, also when a field holds more than one
// kind (a redefined field keeps its old values).
TEST(GisShapeStore, StoredValuesReadBackAsTheyWereSet) {
  TGIS_LayerVector l;
  l.Build("", GisNoWorld(), TGIS_ShapeType::Point);
  l.AddField("Antal", TGIS_FieldType::Number, 10, 0);
  l.AddField("Namn", TGIS_FieldType::String, 20);
  l.AddField("Faktor", TGIS_FieldType::Float, 12, 4);
  l.AddField("Aktiv", TGIS_FieldType::Boolean, 1);
  l.AddField("Dag", TGIS_FieldType::Date, 8);
  const QDateTime when(QDate(2021, 3, 4), QTime(5, 6, 7));
  for (int i = 0; i < kShapes; ++i) {
    TGIS_Shape *s = l.CreateShape();
    s->AddPoint(TGIS_Point{double(i), 0});
    if (i % 3 == 0) continue;   // every third shape keeps empty values
    s->SetField("Antal", i);
    s->SetField("Namn", i % 2 ? QStringLiteral("Ánde") : QString());
    s->SetField("Faktor", i / 4.0);
    s->SetField("Aktiv", i % 2 == 0);
    s->SetField("Dag", when.addDays(i));
  }
  l.SaveAll();
  l.RenameField("Antal", "Antal", 10, 2);                   // now with decimals: new values are reals
  ASSERT_NE(l.GetShape(3), nullptr);
  l.GetShape(3)->SetField("Antal", 1.25);
  for (int i = 280; i < kShapes; ++i) {
    ASSERT_NE(l.GetShape(i + 1), nullptr) << i + 1;
    l.GetShape(i + 1)->SetField("Faktor", QVariant());
  }
  l.SaveAll();
  const TGIS_Shape *s = l.GetShape(3);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(l.GetShape(5), nullptr);
  ASSERT_NE(l.GetShape(6), nullptr);
  EXPECT_EQ(s->GetField("Antal"), QVariant(1.25));
  EXPECT_EQ(l.GetShape(5)->GetField("Antal"), QVariant(qlonglong(4)));
  EXPECT_EQ(l.GetShape(6)->GetField("Namn"), QVariant(QStringLiteral("Ánde")));
  EXPECT_EQ(l.GetShape(5)->GetField("Namn"), QVariant(QString()));
  EXPECT_FALSE(l.GetShape(5)->GetField("Namn").isNull());  // an empty text, not an empty value
  EXPECT_EQ(l.GetShape(5)->GetField("Faktor"), QVariant(1.0));
  EXPECT_EQ(l.GetShape(6)->GetField("Aktiv"), QVariant(false));
  EXPECT_EQ(l.GetShape(5)->GetField("Dag"), QVariant(when.addDays(4)));
  ASSERT_NE(l.GetShape(1), nullptr);
  ASSERT_NE(l.GetShape(kShapes), nullptr);
  EXPECT_TRUE(l.GetShape(1)->GetField("Antal").isNull());
  EXPECT_TRUE(l.GetShape(kShapes)->GetField("Faktor").isNull());
  std::vector<TGIS_Uid> got;
  for (TGIS_Shape *shp : l.Loop(GisWholeWorld(), "Antal > 1 and Antal < 5")) got.push_back(shp->Uid());
  EXPECT_EQ(got, (std::vector<TGIS_Uid>{3, 5}));           // 1.25 and the whole number 4
}

// Loops evaluate filters on the columns of stored shapes and on the shapes changed since the
// save alike: the same as the filter evaluated on each shape by itself.
TEST(GisShapeStore, FiltersOnColumnsMeanWhatTheyMeanOnShapes) {
  TGIS_LayerVector l;
  l.Build("", GisNoWorld(), TGIS_ShapeType::Point);
  l.AddField("Nr", TGIS_FieldType::Number, 6, 0);
  l.AddField("Tal", TGIS_FieldType::Float, 8, 2);
  l.AddField("Namn", TGIS_FieldType::String, 20);
  l.AddField("Dag", TGIS_FieldType::Date, 8);
  l.AddField("Ja", TGIS_FieldType::Boolean, 1);
  const char *names[] = {"Ánde", "ánde", "12", " ", "O'Neil", "", "7101", "x"};
  for (int i = 0; i < kShapes; ++i) {
    TGIS_Shape *s = l.CreateShape();
    s->AddPoint(TGIS_Point{double(i % 20), double(i / 20)});
    if (i % 11 != 0) s->SetField("Nr", i % 17 - 3);
    if (i % 13 != 0) s->SetField("Tal", (i % 9) / 2.0);
    if (i % 7 != 0) s->SetField("Namn", QString::fromUtf8(names[i % 8]));
    if (i % 5 != 0) s->SetField("Dag", QDateTime(QDate(2021, 1, 1 + i % 28), QTime(i % 24, 0)));
    if (i % 3 != 0) s->SetField("Ja", i % 2 == 0);
  }
  l.SaveAll();
  // Some shapes changed since: they are read as shapes, the rest from the columns.
  for (TGIS_Uid uid = 1; uid <= kShapes; uid += 10) {
    ASSERT_NE(l.GetShape(uid), nullptr) << uid;
    l.GetShape(uid)->SetField("Namn", "ny");
  }
  const char *filters[] = {
      "Nr = 3", "Nr <> 3", "Nr < 0", "Nr >= 10", "3 < Nr", "Nr = ''", "Nr <> ''", "Nr = '5'", "Nr > '5'",
      "Nr in (1, 2, 13)", "Nr not in (1, 2)", "Nr like '1%'", "not (Nr = 2)", "Tal > 1.5", "Tal = 2",
      "Tal = ''", "Namn = 'Ánde'", "Namn like 'ÁNDE'", "Upper(Namn) = 'ÁNDE'", "Namn > 5", "Namn = 12",
      "Namn = ''", "Namn <> ''", "Namn in ('x', '12', 'ny')", "Namn like '%e%'", "Namn = 7101",
      "Dag > 44200", "Dag < '2021-01-10'", "Dag = ''", "Ja = 1", "Ja = 0", "Ja = ''", "Saknas = ''",
      "Saknas = 1", "(Nr > 0 and Namn like 'p%') or Tal < 1", "Nr > 0 and not (Namn = 'x' or Ja = 1)",
      "Nr + 1 = 2"};
  for (const char *f : filters) {
    SCOPED_TRACE(f);
    std::shared_ptr<const TGIS_Filter> filter;
    try {
      filter = TGIS_Filter::Parse(QString::fromUtf8(f));
    } catch (const EGIS_FilterException &) {
      EXPECT_THROW(l.Loop(GisWholeWorld(), QString::fromUtf8(f)), EGIS_FilterException);
      continue;
    }
    std::vector<TGIS_Uid> byShape, byLoop;
    for (TGIS_Uid uid = 1; uid <= kShapes; ++uid) {
      ASSERT_NE(l.GetShape(uid), nullptr) << uid;
      if (filter->Evaluate(*l.GetShape(uid)->CreateCopy())) byShape.push_back(uid);
    }
    for (TGIS_Shape *s : l.Loop(GisWholeWorld(), QString::fromUtf8(f))) byLoop.push_back(s->Uid());
    EXPECT_EQ(byLoop, byShape);
  }
}

// A loop goes on over the shapes it started with while the layer is saved, reverted and
// changed in its structure meanwhile.
TEST(GisShapeStore, ALoopOutlastsSavesThatFoldTheRows) {
  TGIS_LayerVector l;
  pointLayer(l);
  l.SaveAll();
  std::vector<TGIS_Uid> seen;
  auto e = l.Loop(GisExtent(0, 0, 1000, 3), "Nr >= 0");
  ASSERT_TRUE(e.MoveNext());
  seen.push_back(e.GetCurrent()->Uid());
  for (TGIS_Uid uid = 1; uid <= kShapes; ++uid) {
    ASSERT_NE(l.GetShape(uid), nullptr) << uid;
    if (uid % 2 == 0) l.GetShape(uid)->Delete();
    else l.GetShape(uid)->SetField("Namn", "ändrad");
  }
  addPoints(l, 5);
  l.SaveAll();                                              // deleted rows leave, the rest fold
  l.AddField("Ny", TGIS_FieldType::String, 4);
  while (e.MoveNext()) seen.push_back(e.GetCurrent()->Uid());
  std::vector<TGIS_Uid> expected{1};
  for (TGIS_Uid uid = 2; uid <= kShapes; ++uid)
    if (uid % 2 == 1 && (uid - 1) % 7 <= 3) expected.push_back(uid);
  EXPECT_EQ(seen, expected);
  for (TGIS_Uid uid : seen) {
    ASSERT_NE(l.GetShape(uid), nullptr) << uid;
    EXPECT_EQ(l.GetShape(uid)->GetFieldAsString("Namn"), "ändrad");
  }
  // Once no loop runs (this one has ended), the deleted rows are freed; the uids still find
  // their shapes.
  ASSERT_NE(l.GetShape(1), nullptr);
  l.GetShape(1)->SetField("Nr", 100);
  l.SaveAll();
  ASSERT_NE(l.GetShape(1), nullptr);
  EXPECT_EQ(l.GetShape(1)->GetFieldAsInteger("Nr"), 100);
  EXPECT_EQ(l.GetShape(2), nullptr);
  ASSERT_NE(l.GetShape(kShapes - 1), nullptr);
  EXPECT_EQ(l.GetShape(kShapes - 1)->GetFieldAsInteger("Nr"), kShapes - 2);
}

namespace {

// A stored layer whose rows come as one block, as a storage loads them: a column that holds
// numbers and texts alike, nulls in every column, more rows than a loop works out at once.
class BlockLayer : public TGIS_LayerVector {
public:
  static constexpr int kRows = 9000;

protected:
  void doOpen() override {
    AddField("Nr", TGIS_FieldType::Number, 6);
    AddField("Tal", TGIS_FieldType::Float, 8, 2);
    AddField("Namn", TGIS_FieldType::String, 20);
    AddField("Blandat", TGIS_FieldType::String, 20);
    AddField("Dag", TGIS_FieldType::Date, 8);
    const char *names[] = {"Ánde", "ánde", "12", " ", "O'Neil", "", "7101", "x", "2021-01-05"};
    TGIS_ShapeBlockBuilder b(TGIS_DimensionType::XY, FieldCount(), kRows);
    for (int i = 0; i < kRows; ++i) {
      b.Begin(i + 1, TGIS_ShapeType::Point);
      b.AddPoint(TGIS_Point3D{double(i % 100), double(i / 100), 0, 0});
      b.Column(0).Append(i % 11 ? QVariant(qlonglong(i % 17 - 3)) : QVariant());
      b.Column(1).Append(i % 13 ? QVariant((i % 9) / 2.0) : QVariant());
      b.Column(2).Append(i % 7 ? QVariant(QString::fromUtf8(names[i % 9])) : QVariant());
      b.Column(3).Append(i % 3 == 0   ? QVariant(qlonglong(i % 5))
                         : i % 3 == 1 ? QVariant(QString::fromUtf8(names[i % 9]))
                                      : QVariant());
      b.Column(4).Append(i % 5 ? QVariant(QDateTime(QDate(2021, 1, 1 + i % 28), QTime(i % 24, 0))) : QVariant());
      b.End();
    }
    loadBlock(b.Finish());
  }
};

// The live shapes as free copies, for the filter's own evaluation by field name.
std::vector<std::unique_ptr<TGIS_Shape>> liveCopies(TGIS_LayerVector &l) {
  std::vector<std::unique_ptr<TGIS_Shape>> out;
  for (TGIS_Uid uid = 1; uid <= l.GetLastUid(); ++uid)
    if (TGIS_Shape *s = l.GetShape(uid); s && !s->IsDeleted()) out.push_back(s->CreateCopy());
  return out;
}

std::vector<TGIS_Uid> uidsByShape(const std::vector<std::unique_ptr<TGIS_Shape>> &copies, const QString &scopeText,
                                  const TGIS_Extent &extent, const TGIS_Filter &query) {
  std::vector<TGIS_Uid> out;
  const auto scope = TGIS_Filter::Parse(scopeText);
  for (const auto &s : copies) {
    if (!GisIsWholeWorld(extent) && !GisIsCommonExtent(s->Extent(), extent)) continue;
    if (scope->Evaluate(*s) && query.Evaluate(*s)) out.push_back(s->Uid());
  }
  return out;
}

std::vector<TGIS_Uid> uidsByLoop(TGIS_LayerVector &l, const TGIS_Extent &extent, const QString &query) {
  std::vector<TGIS_Uid> out;
  for (TGIS_Shape *s : l.Loop(extent, query)) out.push_back(s->Uid());
  return out;
}

} // namespace

// Loops run filters over whole stretches of the stored columns; the result is the filter's own
// on each shape, for every kind of column and condition, with shapes changed, deleted and added
// since the open, under a scope, with and without an extent.
TEST(GisShapeStore, FiltersOverStretchesOfColumnsMeanWhatTheyMeanOnShapes) {
  BlockLayer l;
  l.Open();
  ASSERT_EQ(l.GetLastUid(), BlockLayer::kRows);
  for (TGIS_Uid uid = 5; uid <= BlockLayer::kRows; uid += 97) l.GetShape(uid)->SetField("Namn", "ny");
  for (TGIS_Uid uid = 8; uid <= BlockLayer::kRows; uid += 89) l.GetShape(uid)->SetField("Nr", QVariant());
  // Numbers and dates written into the stored columns, some of them twice.
  for (TGIS_Uid uid = 9; uid <= BlockLayer::kRows; uid += 83) l.GetShape(uid)->SetField("Nr", 5);
  for (TGIS_Uid uid = 9; uid <= BlockLayer::kRows; uid += 166) l.GetShape(uid)->SetField("Nr", 12);
  for (TGIS_Uid uid = 10; uid <= BlockLayer::kRows; uid += 79) l.GetShape(uid)->SetField("Tal", 2);
  for (TGIS_Uid uid = 12; uid <= BlockLayer::kRows; uid += 71)
    l.GetShape(uid)->SetField("Dag", uid % 2 ? QVariant() : QVariant(QDateTime(QDate(2021, 1, 9), QTime(1, 0))));
  for (TGIS_Uid uid = 3; uid <= BlockLayer::kRows; uid += 101) l.GetShape(uid)->Delete();
  for (int i = 0; i < 30; ++i) {
    TGIS_Shape *s = l.CreateShape(TGIS_ShapeType::Point);
    s->AddPoint(TGIS_Point{double(i * 3), double(i * 2)});
    if (i % 2) s->SetField("Nr", i - 5);
    s->SetField("Namn", i % 3 ? "x" : "Ánde");
  }
  const char *queries[] = {
      "", "Nr = 3", "Nr <> 3", "Nr < 0", "Nr >= 10", "3 < Nr", "Nr > 2 and Nr <= 8", "-1 < Nr and 5 > Nr",
      "Nr >= 2 and Nr < 2",
      "Nr > 2.5 and Nr < 7.5", "Nr >= -2.5 and Nr <= 4.5 and Namn <> 'x'", "Namn <> 'x' and Nr >= 0 and Nr < 9",
      "Nr > -1e12 and Nr < 1e12", "Nr > 1e12 and Nr < 1e13", "Nr = ''", "Nr <> ''", "Nr = '5'", "Nr > '5'", "Nr in (1, 2, 13)",
      "Nr not in (1, 2)", "Nr like '1%'", "not (Nr = 2)", "Tal > 1.5 and Tal < 3.5", "Tal = 2", "Tal = ''",
      "Namn = 'Ánde'", "Namn like 'ÁNDE'", "Upper(Namn) = 'ÁNDE'", "Namn > 5", "Namn = 12", "Namn = ''",
      "Namn <> ''", "Namn in ('x', '12', 'ny')", "Namn like '%e%'", "Namn = 7101", "Namn = Tal",
      "Blandat = 2", "Blandat = '2'", "Blandat > 1", "Blandat = ''", "Blandat like '%n%'",
      "Dag > 44200", "Dag < '2021-01-10'", "Dag = ''", "Dag < Namn",
      "Nr > 0 and Namn like 'p%' or Tal < 1", "Nr > 0 and (Namn = 'x' or Tal < 1)",
      "not Nr > 0 and Tal >= 2 or Namn = 'ny'", "Nr > 0 and not (Namn = 'x' or Blandat = 1)",
      "Nr < 3 or Nr > 10 or Nr = ''", "not (Nr < 3 or Tal = 2) and Namn <> 'x'", "Saknas = ''"};
  const TGIS_Extent part = GisExtent(10, 5, 60.5, 70);
  const auto copies = liveCopies(l);
  for (const QString &scope : {QString(), QStringLiteral("Tal <> 2 or Nr = ''")}) {
    l.SetScope(scope);
    for (const char *q : queries) {
      SCOPED_TRACE(std::string(q) + " / scope " + scope.toStdString());
      const QString query = QString::fromUtf8(q);
      const auto filter = TGIS_Filter::Parse(query);
      EXPECT_EQ(uidsByLoop(l, GisWholeWorld(), query), uidsByShape(copies, scope, GisWholeWorld(), *filter));
      EXPECT_EQ(uidsByLoop(l, part, query), uidsByShape(copies, scope, part, *filter));
    }
  }
}

// A text condition that every text of the column meets still leaves out the rows without one,
// also in stretches after the texts are all known.
TEST(GisShapeStore, ATextConditionEveryTextMeetsLeavesOutEmptyRows) {
  TGIS_LayerVector l;
  l.Build("", GisNoWorld(), TGIS_ShapeType::Point);
  l.AddField("Nr", TGIS_FieldType::Number, 6);
  l.AddField("Namn", TGIS_FieldType::String, 20);
  for (int i = 0; i < 10000; ++i) {
    TGIS_Shape *s = l.CreateShape();
    s->AddPoint(TGIS_Point{double(i % 100), double(i / 100)});
    s->SetField("Nr", i);
    if (i % 1000 != 999) s->SetField("Namn", i % 2 ? "a" : "b");
  }
  l.SaveAll();
  const auto copies = liveCopies(l);
  for (const char *q : {"Namn <> ''", "Nr > 10 and Namn <> ''"}) {
    SCOPED_TRACE(q);
    const auto filter = TGIS_Filter::Parse(QString::fromUtf8(q));
    const auto byLoop = uidsByLoop(l, GisWholeWorld(), QString::fromUtf8(q));
    EXPECT_EQ(byLoop, uidsByShape(copies, QString(), GisWholeWorld(), *filter));
    EXPECT_EQ(std::count_if(byLoop.begin(), byLoop.end(), [](TGIS_Uid u) { return u % 1000 == 0; }), 0);
  }
}

// A loop works out rows ahead of the one it hands out; shapes changed or deleted meanwhile still
// count as they are when the loop reaches them.
TEST(GisShapeStore, ALoopSeesChangesAheadOfIt) {
  BlockLayer l;
  l.Open();
  auto e = l.Loop(GisWholeWorld(), "Namn = 'ny'");
  l.GetShape(2)->SetField("Namn", "ny");
  ASSERT_TRUE(e.MoveNext());
  EXPECT_EQ(e.GetCurrent()->Uid(), 2);
  l.GetShape(4000)->SetField("Namn", "ny");      // the same stretch as the shape handed out
  l.GetShape(7000)->SetField("Namn", "ny");      // a later one
  l.GetShape(7001)->SetField("Namn", "ny");
  ASSERT_TRUE(e.MoveNext());
  EXPECT_EQ(e.GetCurrent()->Uid(), 4000);
  l.GetShape(7000)->Delete();
  l.GetShape(7001)->SetField("Namn", "inte");
  l.GetShape(8000)->SetField("Namn", "ny");
  ASSERT_TRUE(e.MoveNext());
  EXPECT_EQ(e.GetCurrent()->Uid(), 8000);
  EXPECT_FALSE(e.MoveNext());
}

// A loop whose layer drops its rows (closed, opened anew) or is gone ends there, with or
// without a query, whether stepped by MoveNext or by a range-for.
TEST(GisShapeStore, ALoopEndsWhenItsLayerDropsItsRowsOrIsGone) {
  for (const char *query : {"", "Nr >= -3"}) {
    SCOPED_TRACE(query);
    for (int how = 0; how < 3; ++how) {
      auto l = std::make_unique<BlockLayer>();
      l->Open();
      auto e = l->Loop(GisWholeWorld(), query);
      ASSERT_TRUE(e.MoveNext());
      if (how == 0) l->Close();
      else if (how == 1) {
        l->Close();
        l->Open();
      }
      else l.reset();
      EXPECT_FALSE(e.MoveNext()) << how;
    }
    BlockLayer l;
    l.Open();
    int handedOut = 0;
    for (TGIS_Shape *s : l.Loop(GisWholeWorld(), query)) {
      ASSERT_NE(s, nullptr);
      if (++handedOut == 2) l.Close();
    }
    EXPECT_EQ(handedOut, 2);
  }
}

// Without a query a deletion is all that tells a loop of a shape ahead of it, also of a shape
// changed before the loop began (its deletion adds no change to the layer's list).
TEST(GisShapeStore, ALoopWithoutQuerySkipsAShapeDeletedAheadOfIt) {
  for (const TGIS_Extent &extent : {GisWholeWorld(), GisExtent(0, 0, 50, 0)}) {
    BlockLayer l;
    l.Open();
    l.GetShape(3)->SetField("Nr", 5);   // into the stored column
    auto e = l.Loop(extent);
    ASSERT_TRUE(e.MoveNext());
    EXPECT_EQ(e.GetCurrent()->Uid(), 1);
    l.GetShape(3)->Delete();
    ASSERT_TRUE(e.MoveNext());
    EXPECT_EQ(e.GetCurrent()->Uid(), 2);
    ASSERT_TRUE(e.MoveNext());
    EXPECT_EQ(e.GetCurrent()->Uid(), 4);
  }
}

// A changed value of a stored shape goes into the stored column where the column holds such
// values, else into the shape's own data; either way it reads back as it was set, and revert and
// save treat it as any other change.
TEST(GisShapeStore, AChangedValueOfAStoredShapeRevertsAndSavesAsAnyChange) {
  struct Case {
    const char *Field;
    QVariant First, Second;
  };
  const QDateTime when(QDate(2022, 5, 6), QTime(7, 8, 9));
  const Case cases[] = {
      {"Nr", 50, QVariant()},                         // whole numbers, then empty
      {"Tal", 7.25, 0.5},                             // reals
      {"Dag", when, when.addDays(3)},                 // date-times
      {"Blandat", 8, QStringLiteral("text")},         // a column of mixed values
      {"Namn", QVariant(), QStringLiteral("ny")},     // texts: empty, then a new one
      {"Nr", QStringLiteral("5"), 6.0},               // converted by the field first
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Field);
    BlockLayer l;
    l.Open();
    const TGIS_Uid uids[] = {1, 4000, BlockLayer::kRows};
    std::vector<QVariant> stored;
    for (TGIS_Uid uid : uids) stored.push_back(l.GetShape(uid)->GetField(c.Field));
    // What a free copy of the shape holds for the same value.
    auto expected = [&](TGIS_Uid uid, const QVariant &v) {
      auto copy = l.GetShape(uid)->CreateCopy();
      copy->SetField(c.Field, v);
      return copy->GetField(c.Field);
    };
    auto expectValues = [&](const std::vector<QVariant> &want) {
      for (size_t i = 0; i < std::size(uids); ++i) {
        const QVariant got = l.GetShape(uids[i])->GetField(c.Field);
        EXPECT_EQ(got, want[i]) << uids[i];
        EXPECT_EQ(got.typeId(), want[i].typeId()) << uids[i];
      }
    };
    std::vector<QVariant> first;
    for (TGIS_Uid uid : uids) {
      first.push_back(expected(uid, c.First));
      l.GetShape(uid)->SetField(c.Field, c.First);
    }
    expectValues(first);
    EXPECT_TRUE(l.MustSave());
    l.RevertShapes();
    expectValues(stored);
    EXPECT_FALSE(l.MustSave());

    for (TGIS_Uid uid : uids) l.GetShape(uid)->SetField(c.Field, c.First);
    l.SaveAll();
    expectValues(first);
    std::vector<QVariant> second;
    for (TGIS_Uid uid : uids) {
      second.push_back(expected(uid, c.Second));
      l.GetShape(uid)->SetField(c.Field, c.Second);
      l.GetShape(uid)->SetField(c.Field, c.Second);   // twice
    }
    expectValues(second);
    l.RevertShapes();
    expectValues(first);
    // Shapes nobody changed kept their stored values through all of it.
    EXPECT_EQ(l.GetShape(2)->GetFieldAsInteger("Nr"), 1 % 17 - 3);
    EXPECT_EQ(l.GetShape(4002)->GetField("Dag"), QVariant(QDateTime(QDate(2021, 1, 1 + 4001 % 28), QTime(4001 % 24, 0))));
  }
}

// A loop's filters work out stretches of stored rows ahead; a value written again into a stored
// column ahead of the loop counts as it is when the loop gets there.
TEST(GisShapeStore, ALoopSeesValuesWrittenAgainAheadOfIt) {
  BlockLayer l;
  l.Open();
  l.GetShape(3000)->SetField("Nr", 50);
  l.GetShape(3500)->SetField("Nr", 50);
  l.GetShape(3600)->SetField("Nr", 1);
  auto e = l.Loop(GisWholeWorld(), "Nr = 50");
  ASSERT_TRUE(e.MoveNext());
  EXPECT_EQ(e.GetCurrent()->Uid(), 3000);
  l.GetShape(3500)->SetField("Nr", 1);    // in the stretch worked out: now out
  l.GetShape(3600)->SetField("Nr", 50);   // now in
  ASSERT_TRUE(e.MoveNext());
  EXPECT_EQ(e.GetCurrent()->Uid(), 3600);
  EXPECT_FALSE(e.MoveNext());
}

// A snapshot (what a worker draws from) keeps the values the block had when it was made while
// the row table writes values into its own copies of the columns.
TEST(GisShapeStore, ASnapshotKeepsTheValuesOfItsBlock) {
  TGIS_ShapeBlockBuilder b(TGIS_DimensionType::XY, 1, 3);
  for (int i = 0; i < 3; ++i) {
    b.Begin(i + 1, TGIS_ShapeType::Point);
    b.AddPoint(TGIS_Point3D{double(i), 0, 0, 0});
    b.Column(0).Append(QVariant(qlonglong(i)));
    b.End();
  }
  TGIS_ShapeRows rows;
  rows.LoadBlock(b.Finish());
  const TGIS_ShapeRows before = rows.Snapshot();
  ASSERT_TRUE(rows.SetBlockValue(1, 0, QVariant(qlonglong(10))));
  const TGIS_ShapeRows between = rows.Snapshot();
  ASSERT_TRUE(rows.SetBlockValue(1, 0, QVariant(qlonglong(11))));
  ASSERT_TRUE(rows.SetBlockValue(2, 0, QVariant()));
  EXPECT_FALSE(rows.SetBlockValue(0, 0, QVariant(2.5)));   // a real in a column of whole numbers
  EXPECT_FALSE(rows.SetBlockValue(0, 0, QVariant(QStringLiteral("x"))));
  const std::vector<std::vector<QVariant>> want = {
      {qlonglong(0), qlonglong(1), qlonglong(2)}, {qlonglong(0), qlonglong(10), qlonglong(2)},
      {qlonglong(0), qlonglong(11), QVariant()}};
  const TGIS_ShapeRows *tables[] = {&before, &between, &rows};
  for (size_t t = 0; t < std::size(tables); ++t)
    for (uint32_t r = 0; r < 3; ++r) EXPECT_EQ(tables[t]->Value(r, 0), want[t][r]) << t << " " << r;
  rows.RevertBlockValues();
  for (uint32_t r = 0; r < 3; ++r) EXPECT_EQ(rows.Value(r, 0), want[0][r]) << r;
}

// A layer's shape objects sit in chunks of rows. Those handed out stay their shapes' own across
// chunks, and when a save drops rows so that the later ones are renumbered.
TEST(GisShapeStore, KeptShapesStayTheirShapesWhenRowsAreRenumbered) {
  BlockLayer l;
  l.Open();
  std::vector<TGIS_Shape *> kept;
  for (TGIS_Shape *s : l.Loop()) kept.push_back(s);
  ASSERT_EQ(kept.size(), size_t(BlockLayer::kRows));
  for (TGIS_Uid uid : {1, 1024, 1025, 4097, 9000}) EXPECT_EQ(l.GetShape(uid), kept[size_t(uid - 1)]) << uid;
  const std::vector<TGIS_Uid> deleted{2, 1025, 5000};
  for (TGIS_Uid uid : deleted) l.GetShape(uid)->Delete();
  TGIS_Shape *fresh = l.CreateShape(TGIS_ShapeType::Point);
  fresh->AddPoint(TGIS_Point{1, 2});
  l.SaveAll();
  std::vector<TGIS_Shape *> expected;
  for (TGIS_Uid uid = 1; uid <= BlockLayer::kRows; ++uid) {
    TGIS_Shape *s = kept[size_t(uid - 1)];
    EXPECT_EQ(s->Uid(), uid);
    if (std::find(deleted.begin(), deleted.end(), uid) != deleted.end()) {
      EXPECT_TRUE(s->IsDeleted()) << uid;
      EXPECT_EQ(l.GetShape(uid), nullptr) << uid;
      continue;
    }
    expected.push_back(s);
    ASSERT_EQ(l.GetShape(uid), s) << uid;
    const int i = int(uid - 1);
    ASSERT_EQ(s->GetFirstPoint(), (TGIS_Point{double(i % 100), double(i / 100)})) << uid;
  }
  expected.push_back(fresh);
  std::vector<TGIS_Shape *> looped;
  for (TGIS_Shape *s : l.Loop()) looped.push_back(s);
  EXPECT_EQ(looped, expected);
  TGIS_Shape *later = l.CreateShape(TGIS_ShapeType::Point);   // handed out after the renumbering
  EXPECT_EQ(l.GetShape(later->Uid()), later);
  EXPECT_EQ(l.GetShape(fresh->Uid()), fresh);
}

// A shape object finds the rows it reads from where it sits. Shapes made where shapes that left
// the layer sat (two saves later), and those of another layer made meanwhile, read their own
// rows; a shape that left keeps its last state.
TEST(GisShapeStore, ShapesMadeWhereOthersSatReadTheirOwnRows) {
  BlockLayer a, b;
  a.Open();
  b.Open();
  std::vector<TGIS_Shape *> kept;
  for (TGIS_Shape *s : a.Loop()) kept.push_back(s);
  TGIS_Shape *other = b.GetShape(4000);
  auto pointOf = [](TGIS_Uid uid) { return TGIS_Point{double((uid - 1) % 100), double((uid - 1) / 100)}; };
  std::vector<TGIS_Uid> gone, goneNow;   // in all rounds, in this one
  std::vector<TGIS_Shape *> made;
  for (int round = 0; round < 3; ++round) {
    goneNow.clear();
    for (TGIS_Uid uid = 1 + round; uid <= 600; uid += 7) {
      TGIS_Shape *s = a.GetShape(uid);
      if (!s || s->IsDeleted()) continue;
      s->Delete();
      goneNow.push_back(uid);
    }
    gone.insert(gone.end(), goneNow.begin(), goneNow.end());
    for (int i = 0; i < 50; ++i) {
      TGIS_Shape *s = a.CreateShape(TGIS_ShapeType::Point);
      s->AddPoint(TGIS_Point{-1.0 - round, double(i)});
      s->SetField("Nr", qlonglong(s->Uid()));
      made.push_back(s);
    }
    a.SaveAll();
    for (TGIS_Shape *s : made) {
      ASSERT_EQ(a.GetShape(s->Uid()), s) << round;
      EXPECT_EQ(s->Layer(), &a);
      EXPECT_EQ(s->GetFieldAsInteger("Nr"), s->Uid()) << round;
      EXPECT_LT(s->GetFirstPoint().X, 0) << s->Uid();
    }
    auto in = [](const std::vector<TGIS_Uid> &v, TGIS_Uid uid) { return std::find(v.begin(), v.end(), uid) != v.end(); };
    for (TGIS_Uid uid = 1; uid <= BlockLayer::kRows; ++uid) {
      TGIS_Shape *s = kept[size_t(uid - 1)];
      const bool leftNow = in(goneNow, uid);
      if (!leftNow && in(gone, uid)) continue;   // freed by this save
      if (!leftNow) {
        ASSERT_EQ(a.GetShape(uid), s) << uid;
      }
      ASSERT_EQ(s->Uid(), uid) << round;
      EXPECT_EQ(s->IsDeleted(), leftNow) << uid;
      EXPECT_EQ(s->GetFirstPoint(), pointOf(uid)) << uid;
    }
    EXPECT_EQ(b.GetShape(4000), other);
    EXPECT_EQ(other->Uid(), 4000);
    EXPECT_EQ(other->Layer(), &b);
  }
  long looped = 0;
  for (TGIS_Shape *s : a.Loop()) looped += a.GetShape(s->Uid()) == s;
  EXPECT_EQ(looped, long(BlockLayer::kRows - gone.size() + made.size()));
}

// The uid index stores nothing while uids follow the rows; whatever comes, it finds what a map
// of uids to rows would.
TEST(GisShapeStore, TheUidIndexFindsWhatAMapWould) {
  struct Step {
    bool erase;
    TGIS_Uid uid;
    uint32_t row;
  };
  const std::vector<std::vector<Step>> cases = {
      {{false, 1, 0}, {false, 2, 1}, {false, 3, 2}, {false, 4, 3}},      // a run from 1
      {{false, 1, 0}, {false, 2, 1}, {false, 9, 2}, {false, 10, 3}},     // a gap ends it
      {{false, 1, 0}, {false, 2, 1}, {false, 3, 2}, {true, 2, 0}},       // a uid in it leaves
      {{false, 1, 0}, {false, 2, 1}, {true, 7, 0}, {false, 3, 2}},       // an unknown one leaves
      {{false, 1, 0}, {false, 2, 1}, {false, 2, 1}, {false, 3, 2}},      // the same row again
      {{false, 1, 0}, {false, 2, 1}, {false, 3, 2}, {false, 2, 7}},      // a uid moves
      {{false, 5, 0}, {false, 6, 1}, {false, 4, 2}},                     // a uid below it
      {{false, 7, 3}, {false, 8, 4}},                                    // not from the first row
      {{false, -4, 0}, {false, -3, 1}, {false, 1, 2}},                   // negative uids
      {{false, 1, 0}, {false, 1000000000, 1}, {false, 2, 2}},            // too sparse for a vector
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    TGIS_UidIndex index;
    index.Set(99, 0);
    index.Clear();   // starts afresh
    std::map<TGIS_Uid, uint32_t> want;
    for (const Step &s : cases[c]) {
      if (s.erase) {
        index.Erase(s.uid);
        want.erase(s.uid);
      } else {
        index.Set(s.uid, s.row);
        want[s.uid] = s.row;
      }
      for (TGIS_Uid uid : {-5, -4, -3, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 99, 1000000000}) {
        const auto it = want.find(uid);
        EXPECT_EQ(index.Find(uid), it == want.end() ? TGIS_UidIndex::None : it->second) << "case " << c << " uid " << uid;
      }
    }
  }
}

// Whole numbers are held in 32 bits while they fit: a column that meets a larger one later, or a
// negative one, reads and filters as it was stored.
TEST(GisShapeStore, WholeNumbersBeyond32BitsReadAndFilterAsStored) {
  for (const qlonglong big : {qlonglong(5000000000LL), qlonglong(-3000000000LL), qlonglong(2147483647)}) {
    TGIS_LayerVector l;
    l.Build("", GisNoWorld(), TGIS_ShapeType::Point);
    l.AddField("Tal", TGIS_FieldType::Number, 20, 0);
    auto valueOf = [&](int i) { return i % 50 == 49 ? QVariant(big + i) : i % 7 == 0 ? QVariant() : QVariant(qlonglong(i - 150)); };
    for (int i = 0; i < kShapes; ++i) {
      TGIS_Shape *s = l.CreateShape();
      s->AddPoint(TGIS_Point{double(i), 0});
      s->SetField("Tal", valueOf(i));
    }
    l.SaveAll();   // into the columns
    std::vector<TGIS_Uid> want, got;
    for (int i = 0; i < kShapes; ++i) {
      ASSERT_EQ(l.GetShape(i + 1)->GetField("Tal"), valueOf(i)) << big << " " << i;
      if (!valueOf(i).isNull() && (valueOf(i).toLongLong() > 100 || valueOf(i).toLongLong() < -140)) want.push_back(i + 1);
    }
    for (TGIS_Shape *s : l.Loop(GisWholeWorld(), "Tal > 100 or Tal < -140")) got.push_back(s->Uid());
    EXPECT_EQ(got, want) << big;
  }
}

namespace {

// Stored rows with as many distinct texts as asked.
class TextsLayer : public TGIS_LayerVector {
public:
  TextsLayer(int rows, int distinct) : rows_(rows), distinct_(distinct) {}
  static QString textOf(int i, int distinct) { return QStringLiteral("t%1").arg(i % distinct); }

protected:
  void doOpen() override {
    AddField("Namn", TGIS_FieldType::String, 20);
    TGIS_ShapeBlockBuilder b(TGIS_DimensionType::XY, FieldCount(), uint32_t(rows_));
    for (int i = 0; i < rows_; ++i) {
      b.Begin(i + 1, TGIS_ShapeType::Point);
      b.AddPoint(TGIS_Point3D{double(i), 0, 0, 0});
      b.Column(0).Append(i % 11 == 5 ? QVariant() : QVariant(textOf(i, distinct_)));
      b.End();
    }
    loadBlock(b.Finish());
  }

private:
  int rows_, distinct_;
};

} // namespace

// Texts are kept by their id in the column's pool, in as few bytes as the pool's size needs:
// columns of few texts and of more than a byte or two bytes of ids read and filter alike.
TEST(GisShapeStore, TextColumnsOfManyDistinctTextsReadAndFilterAsStored) {
  for (const int distinct : {200, 300, 70000}) {
    TextsLayer l(70500, distinct);
    l.Open();
    const auto filter = TGIS_Filter::Parse("Namn = 't7' or Namn >= 't69990' and Namn < 't7'");
    std::vector<TGIS_Uid> want, got;
    for (TGIS_Uid uid = 1; uid <= 70500; ++uid) {
      const TGIS_Shape *s = l.GetShape(uid);
      const int i = int(uid - 1);
      ASSERT_EQ(s->GetField("Namn"), i % 11 == 5 ? QVariant() : QVariant(TextsLayer::textOf(i, distinct))) << distinct << " " << uid;
      if (filter->Evaluate(*s->CreateCopy())) want.push_back(uid);
    }
    for (TGIS_Shape *s : l.Loop(GisWholeWorld(), "Namn = 't7' or Namn >= 't69990' and Namn < 't7'")) got.push_back(s->Uid());
    EXPECT_FALSE(want.empty());
    EXPECT_EQ(got, want) << distinct;
  }
}

// Large blocks have their fresh buffers faulted in ahead of the rows: whether the room reserved
// was right, too small (the buffers move while rows are added) or made later, the block holds
// the rows as one built without reserving anything.
TEST(GisShapeStore, ABlockHoldsItsRowsWhateverRoomWasReservedForThem) {
  constexpr uint32_t kRows = 80000;
  // Row i: a single point for the first rows of every case, then polygons of one to three parts.
  auto fill = [](TGIS_ShapeBlockBuilder &b, uint32_t reserveAt, uint64_t reservePoints) {
    for (uint32_t i = 0; i < kRows; ++i) {
      if (i == reserveAt) b.ReservePoints(reservePoints);
      const double x = double(i % 1000) * 10, y = double(i / 1000) * 10;
      if (i < 100) {
        b.Begin(i + 1, TGIS_ShapeType::Point);
        b.AddPoint(TGIS_Point3D{x, y, double(i), 0});
      } else if (i % 7 == 0) {
        TGIS_ShapeData d;
        d.Uid = i + 1;
        d.Type = TGIS_ShapeType::Polygon;
        d.Dim = TGIS_DimensionType::XYZ;
        for (int k = 0; k < 5; ++k) GisDataAddPoint(d, TGIS_Point3D{x + k, y - k, double(k), 0});
        d.Values = {QVariant(qlonglong(i))};
        b.Append(d);
        continue;
      } else {
        b.Begin(i + 1, TGIS_ShapeType::Polygon);
        for (uint32_t part = 0; part <= i % 3; ++part) {
          b.AddPart();
          for (uint32_t k = 0; k < 4 + i % 4; ++k) b.AddPoint(TGIS_Point3D{x + k, y + part + k % 2, double(k), 0});
        }
      }
      b.Column(0).AppendInt(i);
      b.End();
    }
    return b.Finish();
  };
  TGIS_ShapeBlockBuilder plain(TGIS_DimensionType::XYZ, 1, 0);
  const auto want = fill(plain, ~0u, 0);
  const TGIS_ShapeGeometry &w = *want->Geometry;
  ASSERT_GT(w.Points.size(), size_t(3) * kRows);
  struct Case {
    const char *what;
    uint32_t rowsHint;
    uint64_t pointsHint, reserveAt, reservePoints;
  } cases[] = {
      {"rows and points as many as there will be", kRows, w.Points.size(), ~0u, 0},
      {"room for a third of the points", kRows, w.Points.size() / 3, ~0u, 0},
      {"room for the points made after some rows", kRows, 0, 1024, w.Points.size()},
      {"too little room made after some rows", kRows / 2, 0, 1024, w.Points.size() / 2},
  };
  for (const Case &c : cases) {
    TGIS_ShapeBlockBuilder b(TGIS_DimensionType::XYZ, 1, c.rowsHint, c.pointsHint);
    const auto got = fill(b, uint32_t(c.reserveAt), c.reservePoints);
    const TGIS_ShapeGeometry &g = *got->Geometry;
    ASSERT_EQ(g.Rows, kRows) << c.what;
    EXPECT_EQ(g.FirstUid, w.FirstUid) << c.what;
    EXPECT_TRUE(g.SequentialUids && !g.OneType && !g.SinglePoints) << c.what;
    EXPECT_TRUE(g.Types == w.Types) << c.what;
    EXPECT_TRUE(g.Points == w.Points) << c.what;
    EXPECT_TRUE(g.ZM == w.ZM) << c.what;
    EXPECT_TRUE(g.RowPoint == w.RowPoint) << c.what;
    EXPECT_TRUE(g.RowPart == w.RowPart) << c.what;
    EXPECT_TRUE(g.PartStart == w.PartStart) << c.what;
    EXPECT_TRUE(g.Bounds == w.Bounds) << c.what;
    for (uint32_t r = 0; r < kRows; r += 997) EXPECT_EQ(got->Columns[0]->Value(r), QVariant(qlonglong(r))) << c.what;
  }
}
