// The off-road driving plan's fixed code lists: their rows, the lookup by code and by shape, and
// the texts the windows show.
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "modules/tkp_rbpis/zkRBPISCodes.h"
#include "modules/tkp_rbpis/zkTKPCodes.h"
#include "modules/tkp_rbpis/zkTKPDefs.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// One list seen through what every list offers; rows are told by their index.
struct TKPList {
  // Layer field that holds the code. Two lists may share one: both AtgKod lists read "AtgKod".
  QString Field;
  // Returns the number of rows after loading, the not-given row included.
  std::function<int()> Load;
  std::function<void()> Clear;
  // Gives the index of the row that Find returns for a code, or -1 when Find returns nothing from
  // the list.
  std::function<int(int)> FindIndex;
  std::function<int(const TGIS_Shape *)> FindShapeIndex;
  std::function<QStringList()> Combo;
};

// Hides the list type L and its item type behind plain function signatures, so lists with
// unrelated item types can share one table of cases. Item pointers stay inside the lambdas and
// callers get a row index instead.
template <class L>
TKPList tkpList() {
  // Every lambda below copies this pointer, so the list lives as long as the returned functions
  // do, and a Clear through one of them is seen by the others.
  auto l = std::make_shared<L>();
  // Takes auto because each list has its own item type. Rows are matched by address, so this works
  // only when Find hands out the list's own items and not copies.
  auto indexOf = [l](const auto *item) {
    for (int i = 0; i < l->Count(); ++i)
      if (l->ItemsGet(i) == item) return i;
    // Reached for a null item as well as for one that is not in the list, as after Clear.
    return -1;
  };
  return {l->FieldName(),
          [l] { return l->Load(); },
          [l] { l->Clear(); },
          [l, indexOf](int k) { return indexOf(l->Find(k)); },
          [l, indexOf](const TGIS_Shape *s) { return indexOf(l->Find(s)); },
          [l] { return l->ComboItems(); }};
}

// Makes a new list on each call, so clearing or reloading in one case cannot affect the next. The
// list has its rows from construction: the first test reads Combo before it calls Load.
TKPList tkpListNamed(const QString &name) {
  if (name == "Syfte") return tkpList<TzkTKPBasLedSyften>();
  if (name == "Sasong") return tkpList<TzkTKPSasonger>();
  if (name == "Prio1") return tkpList<TzkTKPBasLedPrio1s>();
  if (name == "Prio2") return tkpList<TzkTKPBasLedPrio2s>();
  if (name == "Prio3") return tkpList<TzkTKPBasLedPrio3s>();
  if (name == "AtgKod") return tkpList<TzkTKPAtgDefs>();
  if (name == "Hydrologi") return tkpList<TzkTKPHydrologier>();
  // The facilities' lists.
  if (name == "LedTyp") return tkpList<TzkRBPISFlyttLedTyper>();
  if (name == "StrStatus") return tkpList<TzkRBPISFlyttLedStatusar>();
  if (name == "RBPIS AtgKod") return tkpList<TzkRBPISFlyttAtgDefs>();
  if (name == "AnlTyp") return tkpList<TzkRBPISAnlaggningTyper>();
  // ADD_FAILURE does not stop the test. The empty TKPList returned next has no functions in it, so
  // calling one throws std::bad_function_call.
  ADD_FAILURE() << "no list " << name.toStdString();
  return {};
}

// The driving plan's own lists only. They become the columns of the layer in the by-shape test,
// where the names serve both as field and as list name.
const QStringList kTKPFields{"Syfte", "Sasong", "Prio1", "Prio2", "Prio3", "AtgKod", "Hydrologi"};

}  // namespace

TEST(TKPCodes, EachListHasItsRowsAfterTheNotGivenRowAndReadsItsOwnField) {
  const struct {
    const char *list;
    int count;
    const char *first;
    const char *last;
  } cases[] = {
      {"Syfte", 8, "0 Syfte ej angivet", "70 Övrigt (se beskrivning)"},
      {"Sasong", 4, "0 Säsong ej angiven", "30 Året runt"},
      {"Prio1", 4, "Ej angiven",
       "Hög - Nyttjas mkt intensivt under kortare perioder alt. intensivt under större delen av barmarksperioden. "
       "Nyttjas av majoriteten av samebyns medlemmar"},
      {"Prio2", 4, "Ej angiven",
       "Mycket känslig - Går i hög grad över känslig natur t.ex. nationalparker, naturreservat, våtmarker, flora, "
       "fauna. Går genom områden viktiga för friluftslivet, längs statliga leder etc."},
      {"Prio3", 4, "Ej angiven",
       "Hög - Stora skador på framförallt våtmarker och vattendrag. Skador läker inte från ett år till det andra. "
       "Skadorna blir bara värre och värre."},
      {"AtgKod", 11, "0 Åtgärd ej angiven", "60 Övrig åtgärd: se beskrivning"},
      {"Hydrologi", 8, "0 Hydrologi ej angiven", "70 Övrigt (se beskrivning)"},
      {"LedTyp", 5, "0 Flyttledstyp ej angiven",
       "40 Historisk led - Led för gemensam flytt som ej används idag, behov av restaurering"},
      {"StrStatus", 4, "0 Status ej angivet", "30 Dålig"},
      {"RBPIS AtgKod", 3, "0 Åtgärd ej angiven", "20 Gallring"},
      {"AnlTyp", 21, "0 Typ av anläggning ej angiven", "28 Båthus"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.list);
    const TKPList l = tkpListNamed(c.list);
    // The prefix "RBPIS " exists only in this test, to tell the two AtgKod lists apart. Without it
    // the name is the field: "RBPIS AtgKod" gives "AtgKod".
    EXPECT_EQ(l.Field, QString(c.list).remove("RBPIS "));
    const QStringList combo = l.Combo();
    // Must be an ASSERT, since first() and last() below may not be called on an empty list.
    ASSERT_EQ(combo.size(), c.count);
    EXPECT_EQ(combo.first(), QString::fromUtf8(c.first));
    EXPECT_EQ(combo.last(), QString::fromUtf8(c.last));
    // Loading again gives the same rows, not twice as many.
    EXPECT_EQ(l.Load(), c.count);
    EXPECT_EQ(l.Combo(), combo);
    // Falling back to the not-given row needs that row to be loaded. After Clear even code 0 finds
    // nothing.
    l.Clear();
    EXPECT_EQ(l.FindIndex(0), -1) << "an empty list has no row to give";
    EXPECT_EQ(l.Load(), c.count);
    EXPECT_EQ(l.Combo(), combo);
  }
}

TEST(TKPCodes, FindGivesTheItemOfTheCodeElseTheNotGivenRow) {
  const struct {
    const char *list;
    int kod;
    // Position of the row, not its code. Index 0 is expected both for code 0 and for a code the
    // list lacks: AtgKod 15 gives 0, while AtgKod 33 gives 8. Rows need not be sorted by code, as
    // AnlTyp has 30 at index 4 and 14 at index 5.
    int index;
  } cases[] = {
      {"AtgKod", 0, 0},  {"AtgKod", 15, 0},  {"AtgKod", 11, 1},  {"AtgKod", 33, 8},    {"AtgKod", 60, 10},
      {"Syfte", 20, 2},  {"Syfte", 70, 7},   {"Syfte", 71, 0},   {"Sasong", 30, 3},    {"Sasong", -10, 0},
      {"Prio1", 1, 1},   {"Prio1", 3, 3},    {"Prio2", 4, 0},    {"Prio3", 2, 2},      {"Hydrologi", 50, 5},
      {"Hydrologi", 5, 0},
      {"LedTyp", 25, 0}, {"LedTyp", 0, 0},   {"LedTyp", 40, 4},  {"StrStatus", 10, 1}, {"RBPIS AtgKod", 11, 0},
      {"AnlTyp", 30, 4}, {"AnlTyp", 14, 5},  {"AnlTyp", 29, 15}, {"AnlTyp", 24, 16},   {"AnlTyp", 31, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.list << " " << c.kod);
    EXPECT_EQ(tkpListNamed(c.list).FindIndex(c.kod), c.index);
  }
}

TEST(TKPCodes, FindByShapeReadsTheListsField) {
  TGIS_LayerVector lay;
  lay.Build({}, GisNoWorld(), TGIS_ShapeType::Arc);
  for (const QString &f : kTKPFields) lay.AddField(f, TGIS_FieldType::Number, 4);
  // Each field a code that is the first row of its list, so reading another field shows.
  const std::vector<std::pair<QString, int>> values{{"Syfte", 20},  {"Sasong", 10}, {"Prio1", 1},
                                                    {"Prio2", 2},   {"Prio3", 3},   {"AtgKod", 23},
                                                    {"Hydrologi", 60}};
  // Runs parallel to values, so both must be changed together: Syfte 20 is row 2 and AtgKod 23 is
  // row 5. A Prio3 list that read Prio1 by mistake would find code 1 and give row 1 instead of 3.
  const std::vector<int> indexes{2, 1, 1, 2, 3, 5, 6};
  TGIS_Shape *given = lay.CreateShape();
  for (const auto &[f, v] : values) given->SetField(f, v);
  // No field is set on this shape, so each list has to treat a missing value like code 0.
  TGIS_Shape *empty = lay.CreateShape();
  for (size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(values[i].first.toStdString());
    const TKPList l = tkpListNamed(values[i].first);
    EXPECT_EQ(l.FindShapeIndex(given), indexes[i]);
    EXPECT_EQ(l.FindShapeIndex(empty), 0) << "an empty value is not given";
  }
}

TEST(TKPCodes, PriorityTexts) {
  TzkTKPBasLedPrio3s prio;
  const TzkTKPBasLedPrio *none = prio.ItemsGet(0);
  const TzkTKPBasLedPrio *low = prio.ItemsGet(1);
  const TzkTKPBasLedPrio *mid = prio.ItemsGet(2);
  EXPECT_EQ(none->TxtCombo(), "Ej angiven") << "no explanation, no dash";
  // The combo text is the name, " - " and the explanation. Priorities leave out the code, unlike
  // the seasons below, which start with it.
  EXPECT_EQ(mid->TxtCombo(), "Medel - " + mid->Txt2());
  EXPECT_EQ(mid->Txt2(), QString::fromUtf8("Tydliga markskador, tydlig påverkan på våtmarker genom hjulspår. "
                                           "Delvis läkning av skador"));
  EXPECT_EQ(low->TxtHint(), QString::fromUtf8("Låg|Synliga spår. Skadorna blir inte värre från år till år.|0"));
  // The hint has three parts with a bar between them, and both bars stay when the explanation is
  // empty. The last part is one less than the row's index here: row 1 gives 0 and row 0 gives -1.
  EXPECT_EQ(none->TxtHint(), "Ej angiven||-1");
  EXPECT_EQ(low->TxtInfo(), QString::fromUtf8("1 Låg Synliga spår. Skadorna blir inte värre från år till år."));
  TzkTKPSasonger sasonger;
  EXPECT_EQ(sasonger.ComboItems(), QStringList({QString::fromUtf8("0 Säsong ej angiven"), "10 Barmark", "20 Vinter",
                                                QString::fromUtf8("30 Året runt")}));
  EXPECT_EQ(sasonger.Find(20)->Txt(), "Vinter");
  // Items takes a position and Find a code, so position 3 holds code 30.
  EXPECT_EQ(sasonger.Items(3)->Kod(), 30);
}

TEST(RBPISCodes, RouteColoursAndFacilitySymbols) {
  TzkRBPISFlyttLedTyper typer;
  EXPECT_EQ(typer.Find(10)->Color(), TGIS_Color::FromRGB(200, 200, 51));
  EXPECT_EQ(typer.Find(30)->Color(), TGIS_Color::FromRGB(51, 153, 153));
  EXPECT_EQ(typer.Find(0)->TxtCombo(), "0 Flyttledstyp ej angiven") << "no description, no dash";
  EXPECT_EQ(typer.Find(10)->TxtCombo(), QString::fromUtf8("10 Huvudflyttningsled (HFL) - Huvudled för gemensam flytt"));
  TzkRBPISAnlaggningTyper anl;
  const struct {
    // Neither number identifies a type: 12 and 30 share vazaveza 911, and 30 and 14 share symbol
    // 43. Only kod is unique among these cases.
    int kod, vazaveza, symbol;
    const char *txt;
  } cases[] = {{0, 0, 50, "Typ av anläggning ej angiven"}, {12, 911, 44, "Beteshage"}, {30, 911, 43, "Rasthage"},
               {14, 913, 43, "Övergångshage"},             {22, 921, 64, "Viste, läger"}, {28, 928, 38, "Båthus"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.kod);
    const TzkRBPISAnlaggningTyp *t = anl.Find(c.kod);
    EXPECT_EQ(t->Kod(), c.kod);
    EXPECT_EQ(t->Txt(), QString::fromUtf8(c.txt));
    EXPECT_EQ(t->Vazaveza(), c.vazaveza);
    EXPECT_EQ(t->Symbol(), c.symbol);
    EXPECT_EQ(t->Font(), "Olvena rensymboler");
  }
  EXPECT_NE(anl.Find(30), anl.Find(14)) << "one symbol, two types";
  TGIS_LayerVector lay;
  lay.Build({}, GisNoWorld(), TGIS_ShapeType::Point);
  lay.AddField(QStringLiteral("AnlTyp"), TGIS_FieldType::Number, 4);
  lay.AddField(QStringLiteral("LedTyp"), TGIS_FieldType::Number, 4);
  TGIS_Shape *shp = lay.CreateShape();
  shp->SetField(QStringLiteral("AnlTyp"), 30);
  // Both fields are filled on one shape, so a list that read the other's field would give a wrong
  // text: LedTyp 20 is "Sidoled" and AnlTyp 30 is "Rasthage".
  shp->SetField(QStringLiteral("LedTyp"), 20);
  EXPECT_EQ(anl.Find(shp)->Txt(), "Rasthage");
  EXPECT_EQ(typer.Find(shp)->Txt(), "Sidoled");
}

TEST(RBPISCodes, TheModuleMakesEachListOnceOnFirstUse) {
  TzkRBPISDefs defs;
  TzkRBPISAnlaggningTyper *anl = defs.AnlaggningTyper();
  // The same address shows that the list was not built again. A rebuilt list would have new items,
  // and item pointers taken earlier would no longer match.
  EXPECT_EQ(defs.AnlaggningTyper(), anl);
  EXPECT_EQ(anl->Count(), 21);
  EXPECT_EQ(defs.FlyttLedTyper()->Count(), 5);
  EXPECT_EQ(defs.FlyttLedStatusar()->Find(10)->Txt(), "Bra");
  EXPECT_EQ(defs.AtgDefs()->Find(20)->Txt(), "Gallring");
}
