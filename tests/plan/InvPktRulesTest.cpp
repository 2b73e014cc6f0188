// The inventory-point checks over a record of the window's controls, without the window.
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/GisTypes.h"
#include "plan/zkCodeTables.h"
#include "plan/zkInvPktRules.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Owns the code tables of a test. all() hands out pointers to the members, and the rows a check
// finds are pointers into the same tables, so a Tables object must outlive the records checked
// against it.
struct Tables {
  TzkRisTyper ris;
  TzkMarkLavar mark;
  TzkTradLavar hang{tltHang};
  TzkOvrArter ovr;
  TzkHKLer hkl;
  TzkHangLavAndelar hla;
  TzkInvPktTables all() const { return {&ris, &mark, &hang, &ovr, &hkl, &hla}; }
};

// A combo holding the rows of a table as the window fills it: the rows' names, each with its index.
template <typename Table>
TzkInvPktCombo Combo(const Table &table, const QString &text) {
  // Items and Rows run in parallel: the name at position i belongs to table row i. The text is not
  // compared with the items here, which lets a case type something the table does not hold.
  TzkInvPktCombo c;
  c.Text = text;
  for (int i = 0; i < table.Count(); ++i) {
    c.Items << table.ItemsGet(i)->Namn();
    c.Rows << i;
  }
  return c;
}

using Change = std::function<void(TzkInvPktRecord &)>;

// One row of a check's table: a change made to a valid record and the message and focus expected
// after it. A null change leaves the record valid; an empty focus with a message means that no
// single control is to blame.
struct Case {
  const char *what;
  Change change;
  QString status; // empty: the check passes
  QString focus;
};

// The lambda keeps the two pointers, not copies of the texts, so the arguments must outlive it, as
// string literals do. The edit is reached by operator[], so a misspelt name adds a new entry and
// leaves the intended one as it was.
Change Set(const char *edit, const char *text) {
  return [=](TzkInvPktRecord &r) { r.Edits[QString::fromUtf8(edit)] = QString::fromUtf8(text); };
}

// Runs a before b, so b wins where both set the same edit. Both must hold a function: calling an
// empty std::function throws std::bad_function_call.
Change Both(Change a, Change b) {
  return [=](TzkInvPktRecord &r) { a(r), b(r); };
}

void Expect(const std::function<bool(TzkInvPktRecord &)> &check, const std::function<TzkInvPktRecord()> &valid,
            const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh record for each case, since the checks write into it (trimmed texts, status, focus)
    // and one case must not colour the next.
    TzkInvPktRecord r = valid();
    if (c.change) c.change(r);
    EXPECT_EQ(check(r), c.status.isEmpty());
    // The return value and the status have to agree: a check that passes leaves the status empty,
    // and one that fails leaves exactly the expected text.
    EXPECT_EQ(r.Status, c.status);
    EXPECT_EQ(r.Focus, c.focus);
    // An edit takes the focus before its message shows, a combo after it.
    if (!c.focus.isEmpty()) {
      EXPECT_EQ(r.FocusFirst, c.focus.startsWith(QLatin1String("edt")));
    }
  }
}

// A forest record that passes as it stands, so that each case changes just what it is about. The
// shares are 30 + 30 + 40 + 0 = 100, bålhöjd 300 and volume 800 sit on their upper limits, and the
// felling class is empty because it may be left out.
TzkInvPktRecord Skog(const Tables &t) {
  TzkInvPktRecord r;
  // The first element spells out std::pair because the list's type is deduced from it; the bare
  // braces that follow are converted to that type.
  for (auto [e, v] : {std::pair{"edtMarkLavAkt", "50"}, {"edtBalHojd", "300"}, {"edtHangLav", "0"}, {"edtTall", "30"},
                      {"edtGran", "30"}, {"edtLov", "40"}, {"edtCont", "0"}, {"edtStamHa", "20000"}, {"edtGY", "50"},
                      {"edtHojd", "0"}, {"edtM3SkHa", "800"}})
    r.Edits.insert(QString::fromUtf8(e), QString::fromUtf8(v));
  r.Combos.insert(QStringLiteral("cmbRisTyp"), Combo(t.ris, QStringLiteral("Ljung")));
  r.Combos.insert(QStringLiteral("cmbMarkLav"), Combo(t.mark, QStringLiteral("Gulvit renlav")));
  r.Combos.insert(QStringLiteral("cmbHangLav"), Combo(t.hang, QStringLiteral("Garnlav")));
  r.Combos.insert(QStringLiteral("cmbOvrArt"), Combo(t.ovr, QStringLiteral("Tuvull")));
  r.Combos.insert(QStringLiteral("cmbHKL"), Combo(t.hkl, QString()));
  return r;
}

// Changes the typed text alone; the items and rows of the combo stay, so the check still has the
// table to look the text up in.
Change Text(const char *combo, const char *text) {
  return [=](TzkInvPktRecord &r) { r.Combos[QString::fromUtf8(combo)].Text = QString::fromUtf8(text); };
}

} // namespace

// Changing the last share from 40 to 30 gives 30 + 30 + 30 + 0 = 90, which is reported without a
// focus. The share of 101 is reported as a range although the sum is wrong too, so ranges come
// before the sum. Combos take a full name or a code: "10" passes, while "Ljun", a mere beginning
// of Ljung, does not.
TEST(InvPktRules, ForestRangesSharesAndCodes) {
  const Tables t;
  const auto check = [&t](TzkInvPktRecord &r) { return zkInvPktCheckSkog(r, t.all()); };
  Expect(check, [&t] { return Skog(t); },
         {
             {"every value within its range, the boundaries too", {}, {}, {}},
             {"a range: one above", Set("edtBalHojd", "301"), "Bålhöjd ska anges som 0 - 300 mm", "edtBalHojd"},
             {"a range: empty", Set("edtMarkLavAkt", ""), "Täckningsgrad  ska anges som 0 - 100 %", "edtMarkLavAkt"},
             {"a range: blanks only", Set("edtM3SkHa", "  "), "Volym per hektar ska anges som 0 - 800 m3sk", "edtM3SkHa"},
             {"a range: the lower boundary with blanks", Set("edtStamHa", " 0 "), {}, {}},
             {"shares 30, 30, 30, 0", Set("edtLov", "30"),
              "Trädslagsfördelningen måste antingen vara 0 eller 100 % - nuvarande är 90", {}},
             {"shares all 0", Both(Set("edtTall", "0"), Both(Set("edtGran", "0"), Set("edtLov", "0"))), {}, {}},
             {"a share above 100", Set("edtGran", "101"), "Granandel  ska anges som 0 - 100 %", "edtGran"},
             {"no dwarf-shrub type", Text("cmbRisTyp", " "), "Ristyp måste anges", "cmbRisTyp"},
             {"a dwarf-shrub type by its code", Text("cmbRisTyp", "10"), {}, {}},
             {"an unknown dwarf-shrub type", Text("cmbRisTyp", "Ljun"), "Felaktig ristyp angiven", "cmbRisTyp"},
             {"no ground lichen", Text("cmbMarkLav", ""), "Dominerande marklav måste anges", "cmbMarkLav"},
             {"an unknown hanging lichen", Text("cmbHangLav", "x"), "Felaktig dominerande hänglav angiven", "cmbHangLav"},
             {"no other species", Text("cmbOvrArt", ""), "Övrig art måste anges", "cmbOvrArt"},
             {"a felling class by its number", Text("cmbHKL", "20"), {}, {}},
             {"an unknown felling class", Text("cmbHKL", "Q"), "Felaktig huggningsklass angiven", "cmbHKL"},
         });
}

TEST(InvPktRules, ForestLeavesTrimmedTextsAndTheRowsFound) {
  const Tables t;
  TzkInvPktRecord r = Skog(t);
  r.Edits[QStringLiteral("edtGY")] = QStringLiteral(" 23 ");
  r.Combos[QStringLiteral("cmbRisTyp")].Text = QStringLiteral(" Ljung ");
  // A code is typed here; after the check the combo must show the name of the row it stands for,
  // Kalmark.
  r.Combos[QStringLiteral("cmbHKL")].Text = QStringLiteral("K");
  ASSERT_TRUE(zkInvPktCheckSkog(r, t.all()));
  EXPECT_EQ(r.Edits[QStringLiteral("edtGY")], "23");
  EXPECT_EQ(r.Combos[QStringLiteral("cmbRisTyp")].Text, "Ljung");
  EXPECT_TRUE(r.Combos[QStringLiteral("cmbRisTyp")].Written);
  EXPECT_EQ(r.Combos[QStringLiteral("cmbHKL")].Text, "Kalmark");
  // These compare pointers, not names: Found must refer to the very rows of the tables passed in,
  // here the ones at index 1.
  EXPECT_EQ(r.Found.RisTyp, t.ris.ItemsGet(1));
  EXPECT_EQ(r.Found.OvrArt, t.ovr.ItemsGet(1));
  EXPECT_EQ(r.Found.HKL, t.hkl.ItemsGet(1));

  // An empty felling class passes and forgets the class found before; the combo is left alone.
  r.Combos[QStringLiteral("cmbHKL")] = Combo(t.hkl, QString());
  // The same record is checked again on purpose. Found.HKL still points to Kalmark from the first
  // run, so the check has to reset it; with a new record the null below would prove nothing.
  ASSERT_TRUE(zkInvPktCheckSkog(r, t.all()));
  EXPECT_EQ(r.Found.HKL, nullptr);
  EXPECT_FALSE(r.Combos[QStringLiteral("cmbHKL")].Written);

  // A text that is no number is the conversion error, with what was trimmed before kept.
  r.Edits[QStringLiteral("edtStamHa")] = QStringLiteral("12a");
  // A text that cannot be converted leaves the check by an exception, not by false with a status,
  // so a caller has to be ready for both ways out.
  EXPECT_THROW(zkInvPktCheckSkog(r, t.all()), Exception);
}

namespace {

// A mountain and mire record with 0 in its edits, which passes since a sum of 0 is allowed for the
// shares and for the crown cover. Captions are given for the edits whose messages the cases
// compare, because those messages begin with the caption.
TzkInvPktRecord MyrFjall() {
  TzkInvPktRecord r;
  const auto zero = [&r](const QStringList &edits) {
    for (const QString &e : edits) r.Edits.insert(e, QStringLiteral("0"));
  };
  zero({"edtMFHojd", "edtMFGY", "edtMFStamPY1", "edtMFStamPY2", "edtMFKronTackning", "edtMFBT", "edtMFDvargBjorkBT",
        "edtMFVidenBT", "edtMFEnBT", "edtMFOvrBuskBT", "edtMFFT", "edtMFOrmbunkFT", "edtMFOrterFT", "edtMFStraVaxtFT",
        "edtMFVidenFT", "edtMFRisFT", "edtMFSVT", "edtMFMineralSV", "edtMFStenSV", "edtMFBlockSV", "edtMFHallSV",
        "edtMFVegFrSV", "edtMFVitMossaSV", "edtMFML", "edtMFMLBlad", "edtMFMLRenlav", "edtMFMLOvrBusk", "edtMFMLBalHojd"});
  // These names come from the lists of the rules themselves, so an edit added to one of the lists
  // gets its 0 here without a change to the test.
  zero(zkInvPktMFShares);
  zero(zkInvPktMFCrown);
  zero(zkInvPktMFGrass);
  for (auto [e, f] : zkInvPktMFClassFields) r.Edits.insert(QString::fromUtf8(e), QStringLiteral("0"));
  r.Captions.insert(QStringLiteral("edtMFHojd"), QStringLiteral("Höjd (m)"));
  r.Captions.insert(QStringLiteral("edtMFTall"), QStringLiteral("Tall"));
  r.Captions.insert(QStringLiteral("edtMFHLT"), QStringLiteral("Hänglavar på träd, klass:"));
  r.Captions.insert(QStringLiteral("edtMFSmalBlGras"), QStringLiteral("Smalbladiga gräs"));
  r.KronTackningCaption = QStringLiteral("Krontäckning % (diffus):");
  return r;
}

} // namespace

TEST(InvPktRules, MountainMireRangesSharesAndCrownCover) {
  const QString crown = QStringLiteral("Krontäckning % (diffus):  felaktig relation summa och delvärden");
  // Sets the total crown cover and two of its parts, Gran and Tall; the other parts stay 0.
  const auto parts = [](const char *total, const char *a, const char *b) {
    return Both(Set("edtMFKronTackning", total), Both(Set("edtMFGranKT", a), Set("edtMFTallKT", b)));
  };
  // The total may not exceed the sum of its parts: 50 against 20 + 20 = 40 fails, while 40 against
  // 30 + 30 = 60 passes. A total of 0 with a part of 10 fails as well. A share of "+" counts as 0,
  // so "+" and 100 make 100. The grass shares are looked at when StraVaxter is set, which is why
  // 101 passes without it.
  Expect(zkInvPktCheckMyrFjall, MyrFjall,
         {
             {"everything 0", {}, {}, {}},
             {"a range: the upper boundary", Set("edtMFHojd", "50"), {}, {}},
             {"a range: above, with the label's caption", Set("edtMFHojd", "51"), "Höjd (m) ska anges i intervallet 0 - 50",
              "edtMFHojd"},
             {"a range: empty", Set("edtMFHojd", ""), "Höjd (m) ska anges i intervallet 0 - 50", "edtMFHojd"},
             {"a percent: above", Set("edtMFTall", "101"), "Tall ska anges som 0 - 100 %", "edtMFTall"},
             {"a share \"+\" passes and counts 0", Both(Set("edtMFTall", "+"), Set("edtMFGran", "100")), {}, {}},
             {"shares not adding up", Set("edtMFTall", "60"),
              "Trädslagsfördelningen måste antingen vara 0 eller 100 % - nuvarande är 60", {}},
             {"crown cover 50 of 20 and 20", parts("50", "20", "20"), crown, {}},
             {"crown cover 0 of 10", parts("0", "10", "0"), crown, {}},
             {"crown cover 40 of 30 and 30", parts("40", "30", "30"), {}, {}},
             {"a class of 4", Set("edtMFHLT", "4"), "Hänglavar på träd, klass: ska anges i intervallet 0 - 3", "edtMFHLT"},
             {"a grass share above 100, not ticked", Set("edtMFSmalBlGras", "101"), {}, {}},
             {"a grass share above 100, ticked",
              Both(Set("edtMFSmalBlGras", "101"), [](TzkInvPktRecord &r) { r.StraVaxter = true; }),
              "Smalbladiga gräs ska anges som 0 - 100 %", "edtMFSmalBlGras"},
         });
}

// A page is shown before its edits are checked, so a message appears over the page it speaks of.
// The check stops at the first failure: a wrong value on the third page leaves the fourth unshown,
// and one on the first page leaves a single entry.
TEST(InvPktRules, MountainMireShowsEachPageItChecks) {
  const auto pages = [](const Change &change) {
    TzkInvPktRecord r = MyrFjall();
    if (change) change(r);
    QStringList shown;
    // The callback holds a reference to the local list, so the record may not be used after this
    // lambda has returned; r is local to it as well.
    r.PageShow = [&shown](const QString &page) { shown << page; };
    zkInvPktCheckMyrFjall(r);
    return shown;
  };
  EXPECT_EQ(pages({}), (QStringList{"tsFjallMyrTradSkikt", "tsFjallMyrBuskSkikt", "tsFjallMyrLavar", "tsFjallMyrFrivilligt"}));
  EXPECT_EQ(pages(Set("edtMFML", "101")), (QStringList{"tsFjallMyrTradSkikt", "tsFjallMyrBuskSkikt", "tsFjallMyrLavar"}));
  EXPECT_EQ(pages(Set("edtMFHojd", "51")), QStringList{"tsFjallMyrTradSkikt"});
}

namespace {

// A lichen record that passes as it stands. Its tree shares are tenths, not percent: 3 + 3 + 4 + 0
// + 0 = 10. One ground-lichen share is "+", which is accepted here too, and the felling class is
// left empty.
TzkInvPktRecord Lav(const Tables &t) {
  TzkInvPktRecord r;
  for (auto [e, v] : {std::pair{"edtLavHojd", "50"}, {"edtLavGY", "0"}, {"edtLavStamHa", "20000"}, {"edtLavLov", "3"},
                      {"edtLavTall", "3"}, {"edtLavGran", "4"}, {"edtLavCont", "0"}, {"edtLavOvrBarr", "0"},
                      {"edtLavMarkLavAkt", "100"}, {"edtLavMLBlad", "0"}, {"edtLavMLRenlav", "+"}, {"edtLavMLOvrBusk", "0"},
                      {"edtLavBalHojd", "300"}})
    r.Edits.insert(QString::fromUtf8(e), QString::fromUtf8(v));
  r.Captions.insert(QStringLiteral("edtLavHojd"), QStringLiteral("Höjd"));
  r.Captions.insert(QStringLiteral("edtLavMLBlad"), QStringLiteral("Bladformade"));
  r.Combos.insert(QStringLiteral("cmbLavHKL"), Combo(t.hkl, QString()));
  r.Combos.insert(QStringLiteral("cmbLavRisTyp"), Combo(t.ris, QStringLiteral("Lingon")));
  // The four hanging-lichen combos start on the same row, index 2, so that a later change to one
  // of them can be told from the rest.
  for (const char *c : {"cmbLavHLATotalt", "cmbLavHLAGarnlav", "cmbLavHLAManlav", "cmbLavHLASkagglav"})
    r.Combos.insert(QString::fromUtf8(c), Combo(t.hla, t.hla.ItemsGet(2)->Namn()));
  return r;
}

} // namespace

// The sum of the tenths is multiplied by ten for its message: 3 + 3 + 3 = 9 is reported as 90. The
// hanging-lichen classes have to match an item's name, so "25-75" counts as not given and the
// focus goes to the combo concerned.
TEST(InvPktRules, LichenRangesTenthsCodesAndHangingLichenClasses) {
  const Tables t;
  const auto check = [&t](TzkInvPktRecord &r) { return zkInvPktCheckLav(r, t.all()); };
  Expect(check, [&t] { return Lav(t); },
         {
             {"tenths 3, 3, 4, 0, 0 and every boundary", {}, {}, {}},
             {"a height above, with the label's caption", Set("edtLavHojd", "51"), "Höjd ska anges i intervallet 0 - 50",
              "edtLavHojd"},
             {"a tenth of 11", Set("edtLavTall", "11"), "Tallandel  ska anges i intervallet 0 - 10", "edtLavTall"},
             {"a tenth empty", Set("edtLavOvrBarr", ""), "Övr barrandel  ska anges i intervallet 0 - 10", "edtLavOvrBarr"},
             {"tenths 3, 3, 3, 0, 0", Set("edtLavGran", "3"),
              "Trädslagsfördelningen måste antingen vara 0 eller 100 % - nuvarande är 90", {}},
             {"an unknown felling class", Text("cmbLavHKL", "Z"), "Felaktig huggningsklass angiven", "cmbLavHKL"},
             {"no dwarf-shrub type", Text("cmbLavRisTyp", ""), "Ristyp måste anges", "cmbLavRisTyp"},
             {"a percent above", Set("edtLavMLBlad", "101"), "Bladformade ska anges som 0 - 100 %", "edtLavMLBlad"},
             {"a thallus height above", Set("edtLavBalHojd", "301"), "Bålhöjd ska anges som 0 - 300 mm", "edtLavBalHojd"},
             {"a hanging-lichen class that is no item", Text("cmbLavHLAManlav", "25-75"), "Hänglavandel måste anges",
              "cmbLavHLAManlav"},
         });
  TzkInvPktRecord r = Lav(t);
  // The trailing blank shows that the text is trimmed before the row is looked up. This is the one
  // combo moved to index 3, so slot 3 of HLAKod must differ in row from slot 0, which keeps index
  // 2.
  r.Combos[QStringLiteral("cmbLavHLASkagglav")].Text = t.hla.ItemsGet(3)->Namn() + QStringLiteral(" ");
  ASSERT_TRUE(check(r));
  EXPECT_EQ(r.Found.HLAKod[0], t.hla.ItemsGet(2)->KodNum());
  EXPECT_EQ(r.Found.HLAKod[3], t.hla.ItemsGet(3)->KodNum());
  EXPECT_EQ(r.Found.RisTyp, t.ris.ItemsGet(3));
}

// A plot clashes when another point has the same name and the same plot, compared trimmed and
// without regard to case. The point being edited is left out by its uid, and -1 stands for a point
// not yet in the layer.
TEST(InvPktRules, PlotIsGivenAndUniqueByNameAndPlot) {
  TGIS_LayerVector lay;
  // Built with an empty path, so the points of this test live in memory and no file is needed.
  lay.Build(QString(), GisNoWorld(), TGIS_ShapeType::Point);
  for (const char *f : {"Namn", "Yta"}) lay.AddField(QString::fromUtf8(f), TGIS_FieldType::String, 20);
  TGIS_Uid uid[2] = {};
  for (int i = 0; i < 2; ++i) {
    TGIS_Shape *shp = lay.CreateShape();
    shp->SetField(QStringLiteral("Namn"), QStringLiteral("Björkliden"));
    shp->SetField(QStringLiteral("Yta"), i == 0 ? QStringLiteral("A1") : QStringLiteral("A2"));
    uid[i] = shp->Uid();
  }
  struct YtaCase {
    const char *what;
    const char *name, *yta;
    TGIS_Uid self;
    QString status;
  };
  // The clash is reported with the stored spelling: typing BJÖRKLIDEN and " a2 " gives "Björkliden
  // A2". A1 under another name is accepted, since the pair has to be unique and not the plot
  // alone.
  const YtaCase cases[] = {
      {"empty", "Björkliden", "  ", -1, "Yta måste anges"},
      {"a new plot", "Björkliden", "A3", -1, {}},
      {"the point itself", "Björkliden", "A1", uid[0], {}},
      {"another point's plot, letters in another case", "BJÖRKLIDEN", " a2 ", uid[0],
       "Det finns redan en punkt med namnet Björkliden A2"},
      {"the same plot in another grazing land", "Tjuonajåkk", "A1", -1, {}},
  };
  for (const YtaCase &c : cases) {
    SCOPED_TRACE(c.what);
    TzkInvPktRecord r;
    r.Name = QString::fromUtf8(c.name);
    r.Yta = QString::fromUtf8(c.yta);
    EXPECT_EQ(zkInvPktCheckYta(r, &lay, c.self), c.status.isEmpty());
    EXPECT_EQ(r.Status, c.status);
    EXPECT_EQ(r.Focus, c.status.isEmpty() ? QString() : QStringLiteral("edtYta"));
    // The plot is left trimmed whether the check passes or not; blanks alone become an empty text
    // and count as not given.
    EXPECT_EQ(r.Yta, QString::fromUtf8(c.yta).trimmed());
  }
}
