/*
 * Exercises the inventory-point window against real shape files, with each test building its own
 * plan, layers and window so that nothing saved in one reaches another. A record starts as a field
 * map, is written to a point file, opened in the viewer and handed to the window, which is then
 * edited through its widgets and saved. Results are read back from the shape, the status text and
 * the widgets' state. The stored values form a valid baseline, so a refusal can be traced to the
 * change a test makes. The fixture has to outlive the window opened on its layer, which is why it
 * is declared first.
 */
#include "core/zkLanguage.h"
#include "plan/widgets/FInvPkt.h"
#include "kit/widgets/GisViewer.h"
#include "PlanTestSupport.h"
#include "tools/demodata/zkDemoData.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using mirvalo::test::PlanDefs;
using mirvalo::test::Rec;
using mirvalo::test::ScopedLocale;
using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::TempDir;

namespace {

using Values = std::map<QString, QVariant>;

// Stored points sit here and grazing squares are centred here, so a land contains a point unless
// the point is moved away on purpose.
const TGIS_Point kFormAt{510000, 7010000};

// A stored point valid for every kind: one value per field of the inventory-point table.
Values storedPoint(int invTyp) {
  // The numbers also satisfy the sum checks. Forest and lichen shares are 30 + 30 + 40 + 0 + 0 =
  // 100, the mountain total is Tall 30 + Gran 30 + MFFjBj 40 = 100, and the crown cover of 40
  // equals 30 + 10. A -1 is the stored form of "+", which adds nothing to a total. Changing one
  // share means rebalancing the others, or unrelated tests will be refused.
  Values v = {
      {"ID", 1001}, {"Namn", "Fjället"}, {"Sameby_Id", 0}, {"Yta", "3"}, {"BetesTyp", "111"},
      {"EW", 510000}, {"NS", 7010000}, {"HanglavAnd", 20}, {"HanglavArt", 10}, {"MarklavAkt", 35},
      {"MarklavPot", 7}, {"MarklavArt", 10}, {"BalHojd", 25}, {"RisArt", 20}, {"OvrArt", 30},
      {"Tall", 30}, {"Gran", 30}, {"Lov", 40}, {"Cont", 0}, {"OvrBarr", 0}, {"HKL", "K"}, {"LagProdB", 1},
      {"GY", 12}, {"StamHa", 800}, {"Hojd", 14}, {"M3SkHa", 76}, {"Text", "Bra bete"}, {"Text1", ""},
      {"Text2", ""}, {"Text3", ""}, {"InvAv", "Inventerare"}, {"InvDatum", QDate(2024, 6, 15)},
      {"AndrAv", "Testare"}, {"AndrDatum", QDate(2024, 6, 16)}, {"SkapadAv", "demo"},
      {"SkapadDen", "2024-06-15 10:00:00"}, {"AndradAv", "Testare"}, {"AndradDen", "2024-06-16 10:00:00"},
      {"GUID", "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}"}, {"Parent", ""}, {"InvTyp", QString::number(invTyp)},
      {"MFStamPY1", 120}, {"MFStamPY2", 50}, {"MFFjBj", 40}, {"MFBjork", -1}, {"MFOLov", 0}, {"MFOBarr", 0},
      {"MFFjBjKT", 0}, {"MFBjorkKT", 0}, {"MFOLovKT", 0}, {"MFGranKT", 30}, {"MFTallKT", 10}, {"MFOBarrKT", 0},
      {"MFKronTack", 40}, {"MFDvBjBT", 5}, {"MFVidenBT", -1}, {"MFEnBT", 2}, {"MFOvBuskBT", 0}, {"MFOrmbFT", 1},
      {"MFOrterFT", 3}, {"MFStrVxtFT", 4}, {"MFVidenFT", 5}, {"MFRisFT", 6}, {"MFMineral", 7}, {"MFSten", 8},
      {"MFBlock", 9}, {"MFHall", 10}, {"MFVegFr", 11}, {"MFVitMossa", 12}, {"MFBT", 20}, {"MFFT", 30},
      {"MFSVT", 40}, {"MFMLBusk", 15}, {"MFMLRenlav", -1}, {"MFMLOBusk", 5}, {"MFMLBalH", 30}, {"MFBL", 1},
      {"MFBLBladL", 2}, {"MFBLBuskL", 3}, {"MFBLHangL", 0}, {"MFHLT", 2}, {"MFHLTGarnL", 1}, {"MFHLTManL", 3},
      {"MFHLTSkagL", 0}, {"MFBLT", 1}, {"MFBLTBladL", 0}, {"MFBLTBuskL", 2}, {"MFML", 60}, {"MFOrter", "110 120"},
      {"MFSmalBGra", "5"}, {"MFBredBGra", "-1"}, {"MFOStraVxt", "10"}, {"MFDikeTorv", "1"}, {"MFDikeMin", "0"},
      {"MFStorn", "10 15"}};
  // Gives MLArt10 a 1, MLArt20 a 0 and so on up to MLArt80, so that both states of these flags
  // pass through the round trip.
  for (int i = 1; i <= 8; ++i) v[QStringLiteral("MLArt%1").arg(i * 10)] = i % 2;
  return v;
}

// A plan of the test's own on a client installation with the demo sameby chosen, its inventory
// points and grazing lands in the map view.
struct FormPlan {
  // Order matters here: defs is built from data.path(), so the folder must be constructed before
  // it and destroyed after it.
  TempDir data;
  PlanDefs defs;
  TGIS_ViewerWnd viewer;
  TGIS_LayerVector *points = nullptr;

  // A null sameBy leaves the plan without a chosen sameby, which one test depends on. The 3006 is
  // the same value that both layer writers below pass on.
  explicit FormPlan(const QString &sameBy = TzkDemoData::ExtId()) : defs(data.path(), 3006, sameBy) {
    defs->SetUserName(QStringLiteral("Testare"));
    defs->SetViewer(&viewer, &viewer);
  }
  // The viewer is declared after defs and so is destroyed before it. Detaching it here keeps defs
  // from holding a pointer to a dead viewer.
  ~FormPlan() { defs->SetViewer(nullptr, nullptr); }

  // Gives 0 when no sameby is chosen, so callers need no null check.
  int sameById() const { return defs->SameBy() ? defs->SameBy()->IntId() : 0; }

  // The full path doubles as the layer name, and the layer is moved into the viewer. Callers get a
  // pointer to use while the plan lives, not one to free.
  TGIS_LayerVector *open(const QString &path) {
    auto lay = mirvalo::test::openShapes(path);
    lay->SetName(path);
    return viewer.Add(std::move(lay));
  }
  // Points in <plan>/Punkter/Punkter.shp.
  TGIS_LayerVector *pointLayer(const std::vector<Values> &recs) {
    const QString path = defs.Home() + QStringLiteral("/Punkter/Punkter.shp");
    std::vector<Rec> r;
    // Records keep their order, so the first becomes GetShape(1) and the second GetShape(2). An
    // empty list still gives a layer, only without points.
    for (const Values &v : recs) r.push_back(Rec{{kFormAt}, {v.begin(), v.end()}});
    mirvalo::test::writeShapes(path, TGIS_ShapeType::Point, FldsInvPunkt, 3006, r);
    return points = open(path);
  }
  // A square grazing land of the side around the point.
  void land(const QString &file, const QString &namn, double side) {
    const QString path = defs.Home() + u'/' + file;
    // Half the side goes each way from the point: a side of 1000 spans X 509500 to 510500, while a
    // side of 10 reaches only 5 units out.
    mirvalo::test::writeShapes(
        path, TGIS_ShapeType::Polygon, FldsBetesLand, 3006,
        {Rec{mirvalo::test::rect(kFormAt.X - side / 2, kFormAt.Y - side / 2, kFormAt.X + side / 2, kFormAt.Y + side / 2), {{"Namn", namn}}}});
    open(path);
  }
};

// The window on a point, editable and shown as the plan editor shows it.
struct Editing {
  // Showing the window is more than cosmetic, because save() below judges success by whether the
  // window has closed.
  explicit Editing(TGIS_Shape *shp) {
    frm.SetShape(shp);
    frm.SetIsReadOnly(false);
    frm.show();
  }
  // A successful save closes the window, while a refused one leaves it open with the reason in the
  // status text. On a window that was never shown this would return true whatever happened.
  bool save() {
    frm.btnSaveClick();
    return !frm.isVisible();
  }
  // The tests use the result without a null check, so the name has to match an existing edit
  // exactly.
  QLineEdit *edit(const char *name) { return frm.Edit(QString::fromUtf8(name)); }
  TfrmInvPkt frm;
};

}  // namespace

TEST(InvPktForm, EveryFieldOfAStoredPointOfEachKindRoundTripsThroughShowAndSave) {
  ScopedLocale c(QLocale::c());
  // The save renews these two dates, so they cannot be compared. AndrAv and AndradAv can, because
  // their stored value is already the plan's user name "Testare", while SkapadAv must stay "demo".
  const QStringList audit = {"AndradDen", "AndrDatum"};
  for (int kind : {int(itSkog), int(itMyrFjall), int(itLav)}) {
    SCOPED_TRACE(kind);
    FormPlan plan;
    Values v = storedPoint(kind);
    // The record begins with the plan's own sameby id, so the field compares equal even though the
    // save may write the chosen sameby.
    v["Sameby_Id"] = plan.sameById();
    // A field added to the table makes this fail until storedPoint gets a value for it, which
    // keeps the round trip from silently leaving fields out.
    ASSERT_EQ(v.size(), FldsInvPunkt.size()) << "the table covers the point's fields";
    TGIS_LayerVector *lay = plan.pointLayer({v});
    TGIS_Shape *shp = lay->GetShape(1);
    ASSERT_NE(shp, nullptr);
    std::map<QString, QString> before;
    // Taken before the window touches the shape, and through the same text conversion as the later
    // comparison, so formatting cannot cause a difference.
    for (const TFld &f : FldsInvPunkt) before[f.Name] = shp->GetFieldAsString(f.Name);
    Editing w(shp);
    EXPECT_EQ(int(w.frm.InvTyp()), kind);
    // The date's calendar speaks the program's language, not the system's.
    EXPECT_EQ(w.frm.dtpInvDate->locale().language(), zkLanguageLocale().language());
    ASSERT_TRUE(w.save()) << w.frm.StatusText().toStdString();
    TGIS_Shape *saved = w.frm.Shape();
    for (const TFld &f : FldsInvPunkt) {
      if (audit.contains(f.Name)) continue;
      EXPECT_EQ(saved->GetFieldAsString(f.Name), before[f.Name]) << f.Name;
    }
  }
}

TEST(InvPktForm, ANewPointOutsideEveryLandIsNamedForLichenAndRefusedForTheOtherKinds) {
  ScopedLocale c(QLocale::c());
  for (int kind : {int(itSkog), int(itMyrFjall), int(itLav)}) {
    SCOPED_TRACE(kind);
    FormPlan plan;
    Values v = storedPoint(kind);
    v["Namn"] = "";
    TGIS_LayerVector *lay = plan.pointLayer({v});
    // A square of side 10 around the stored point leaves the new one, 5000 units to the east, well
    // outside.
    plan.land("bete/bete_var.shp", "Långt bort", 10);
    // The stored point becomes the template of a new one placed far from the land.
    TGIS_Shape *shp = lay->CreateShape(TGIS_ShapeType::Point);
    // A shape needs a part before it can take a vertex, so these two calls must keep their order.
    shp->AddPart();
    shp->AddPoint(TGIS_Point{kFormAt.X + 5000, kFormAt.Y});
    // The skipped fields are the ones a first save fills in itself. Copying them would leave
    // "demo" as the creator and hide whether a GUID was made.
    for (const auto &[name, value] : v)
      if (name != "GUID" && name != "SkapadAv" && name != "SkapadDen") shp->SetField(name, value);
    // Both points have an empty name, and name plus plot must be unique. Plot 9 keeps the new
    // point from clashing with the stored plot 3.
    shp->SetField("Yta", "9");
    // The answer is scripted before the window opens, so it is ready whichever step asks. Only
    // lichen gets one: the other kinds are to be refused without a question, and the scripted
    // answer leaves Namn empty.
    ScopedScriptedQuestions questions;
    if (kind == itLav) questions->ExpectInput(false, QString(), QStringLiteral("Ange ett namn för området:"));
    Editing w(shp);
    EXPECT_EQ(w.frm.lblName->text(), "");
    if (kind == itLav) {
      ASSERT_TRUE(w.save()) << w.frm.StatusText().toStdString();
      EXPECT_EQ(shp->GetFieldAsString("Namn"), "");
      EXPECT_EQ(shp->GetFieldAsString("SkapadAv"), "Testare");
      EXPECT_FALSE(shp->GetFieldAsString("GUID").isEmpty());
      // The copied EW was 510000, so 515000 shows that the save took the coordinate from the
      // vertex.
      EXPECT_EQ(shp->GetFieldAsFloat("EW"), 515000);
    } else {
      EXPECT_FALSE(w.save());
      EXPECT_EQ(w.frm.StatusText(), "Punkten måste ligga inom ett betesland");
    }
  }
}

TEST(InvPktForm, APointWithUnsetNumbersSavesWithTheBoxesAsTheWindowFillsThem) {
  ScopedLocale c(QLocale::c());
  for (bool bNew : {true, false})
    for (int kind : {int(itSkog), int(itMyrFjall), int(itLav)}) {
      SCOPED_TRACE(testing::Message() << (bNew ? "new " : "stored ") << kind);
      FormPlan plan;
      // The land surrounds the point, so a new point gets its name from here and only kind, plot
      // and grazing type remain to be entered.
      plan.land("bete/bete_var.shp", "Myren", 1000);
      // A stored point of another program that set only what names it.
      const Values named = {{"Namn", "Myren"}, {"Yta", "3"}, {"BetesTyp", "111"}, {"InvTyp", QString::number(kind)}};
      TGIS_LayerVector *lay = plan.pointLayer(bNew ? std::vector<Values>{} : std::vector<Values>{named});
      TGIS_Shape *shp = lay->GetShape(1);
      if (bNew) {
        shp = lay->CreateShape(TGIS_ShapeType::Point);
        shp->AddPart();
        shp->AddPoint(kFormAt);
      }
      ASSERT_NE(shp, nullptr);
      Editing w(shp);
      if (bNew) {
        w.frm.SetInvTyp(TzkInvTyp(kind));
        w.frm.edtYta->setText(QStringLiteral("3"));
        w.frm.cmbBetesTyp1->setCurrentText(QStringLiteral("111"));
      }
      // An unset number appears as 0 rather than as an empty box, and an empty box would fail the
      // range checks at the save.
      EXPECT_EQ(w.edit("edtLov")->text(), "0");
      ASSERT_TRUE(w.save()) << w.frm.StatusText().toStdString();
      TGIS_Shape *saved = w.frm.Shape();
      EXPECT_EQ(saved->GetFieldAsString("InvTyp"), QString::number(kind));
      // Compared as text, so a field left unset would differ from a written zero.
      for (const char *f : {"Lov", "StamHa", "MFMLBalH", "MFBL", "Hojd"}) EXPECT_EQ(saved->GetFieldAsString(f), "0") << f;
    }
}

TEST(InvPktForm, ThePointIsNamedByTheSmallestLandAroundIt) {
  FormPlan plan;
  Values v = storedPoint(itSkog);
  // A name of blanks only counts as no name, so the window looks for a land instead of showing the
  // blanks.
  v["Namn"] = "  ";
  TGIS_LayerVector *lay = plan.pointLayer({v});
  // The areas are 1000000, 10000 and 250000. The smallest is added in the middle, so picking
  // either the first or the last layer would fail.
  plan.land("bete/bete_var.shp", "Stora trakten", 1000);
  plan.land("nyckel/nyckel_var.shp", "Lilla nyckeln", 100);
  plan.land("karn/karn_var.shp", "Mellan", 500);
  // The window is neither shown nor made editable, since SetShape alone is enough to find the
  // name.
  TfrmInvPkt frm;
  frm.SetShape(lay->GetShape(1));
  EXPECT_EQ(frm.lblName->text(), "Lilla nyckeln");
  EXPECT_EQ(frm.BetesLandNamn(), "Lilla nyckeln");
}

TEST(InvPktForm, CoordinatesAreStoredOnesReadOnlyAndTheVertexWhenEditable) {
  ScopedLocale c(QLocale::c());
  FormPlan plan;
  Values v = storedPoint(itSkog);
  // These stored coordinates differ from the vertex at 510000, 7010000 on purpose, so each label
  // reveals which source it was filled from.
  v["EW"] = 123.5;
  v["NS"] = 456;
  TGIS_LayerVector *lay = plan.pointLayer({v});
  TGIS_Shape *shp = lay->GetShape(1);
  ASSERT_NE(shp, nullptr);
  TfrmInvPkt frm;
  frm.SetShape(shp);
  frm.SetIsReadOnly(true);
  EXPECT_EQ(frm.lblEW->text(), shp->GetFieldAsString("EW"));
  EXPECT_EQ(frm.lblNS->text(), shp->GetFieldAsString("NS"));
  EXPECT_FALSE(frm.btnSave->isEnabled());
  EXPECT_TRUE(frm.btnCancel->isDefault());
  EXPECT_EQ(frm.lblUpdCreInfo->text(), "Testare/" + shp->GetFieldAsString("AndrDatum"));
  // Switching the same window to editable has to refresh the labels from the vertex, without a new
  // SetShape.
  frm.SetIsReadOnly(false);
  EXPECT_EQ(frm.lblEW->text(), "510000");
  EXPECT_EQ(frm.lblNS->text(), "7010000");
  frm.show();
  // ShapeSave reports success by its return value, so this check does not rely on the window
  // closing. The save replaces the stored 123.5 with the vertex's 510000.
  ASSERT_TRUE(frm.ShapeSave()) << frm.StatusText().toStdString();
  EXPECT_EQ(frm.Shape()->GetFieldAsFloat("EW"), 510000);
}

TEST(InvPktForm, ImageButtonsShowOnlyWhenEditableAndTheGeotagOneOnlyWithItsFolder) {
  FormPlan plan;
  TGIS_LayerVector *lay = plan.pointLayer({storedPoint(itSkog)});
  TempDir photos;
  // Each row after the first changes only the folder: none given, a path that does not exist, and
  // a real one. The first row shows that read-only wins even over a real folder.
  struct Case {
    bool bReadOnly;
    QString sDir;
    bool bAdd, bGeoTag;
  } const cases[] = {{true, photos.path(), false, false},
                     {false, QString(), true, false},
                     {false, photos.path() + QStringLiteral("/saknas"), true, false},
                     {false, photos.path(), true, true}};
  for (const Case &c : cases) {
    TfrmInvPkt frm;
    frm.SetDir4GeoTag(c.sDir);
    frm.SetShape(lay->GetShape(1));
    frm.SetIsReadOnly(c.bReadOnly);
    // The window is never shown here, so isVisible() would be false for every button. isHidden()
    // tells whether the button itself was hidden.
    EXPECT_EQ(!frm.btnAddImg->isHidden(), c.bAdd) << c.sDir.toStdString();
    EXPECT_EQ(!frm.btnSubImg->isHidden(), c.bAdd) << c.sDir.toStdString();
    EXPECT_EQ(!frm.btnAddImgGeoTag->isHidden(), c.bGeoTag) << c.sDir.toStdString();
  }
}

TEST(InvPktForm, AnUnreplicatedPointOnAClientIsSavedWithTheClientId) {
  FormPlan plan;
  Values v = storedPoint(itSkog);
  // An ID of 0 marks a point that has not been replicated. The label says so, and the save on a
  // client replaces the 0 with -999.
  v["ID"] = 0;
  TGIS_LayerVector *lay = plan.pointLayer({v});
  Editing w(lay->GetShape(1));
  EXPECT_EQ(w.frm.lblServerID->text(), "Ej replikerad");
  ASSERT_TRUE(w.save()) << w.frm.StatusText().toStdString();
  EXPECT_EQ(w.frm.Shape()->GetFieldAsInteger("ID"), -999);
}

TEST(InvPktForm, LichenTenthsShowTheStoredShareDividedByTenAndSaveItTimesTen) {
  FormPlan plan;
  Values v = storedPoint(itLav);
  // 35 is shown as 35 / 10 = 3 and saved as 3 * 10 = 30, so the odd five is lost even if the box
  // is untouched. Gran is raised to 40 so that the tenths add up to 3 + 3 + 4 = 10; with the usual
  // 30 the save would be refused at 90 %.
  v["Lov"] = 35;
  v["Gran"] = 40;
  TGIS_LayerVector *lay = plan.pointLayer({v});
  Editing w(lay->GetShape(1));
  EXPECT_EQ(w.edit("edtLavLov")->text(), "3");
  EXPECT_EQ(w.edit("edtMFBjork")->text(), "+");
  ASSERT_TRUE(w.save()) << w.frm.StatusText().toStdString();
  EXPECT_EQ(w.frm.Shape()->GetFieldAsInteger("Lov"), 30);
  // The -1 stands for "+" and is left out of the scaling, so it comes back as -1 and not as -10.
  EXPECT_EQ(w.frm.Shape()->GetFieldAsInteger("MFBjork"), -1);
}

TEST(InvPktForm, ChecksRefuseValuesOutOfRangeOrSumAndKeepTheInput) {
  struct Case {
    int kind;
    std::function<void(Editing &)> edit;
    const char *message;  // null: the save goes through
  };
  // Builds an edit step for one box. Setting the text directly skips the key filters, so it is the
  // checks at the save that meet the value.
  const auto set = [](const char *name, const char *text) {
    return [=](Editing &w) { w.edit(name)->setText(QString::fromUtf8(text)); };
  };
  // Names and texts are paired by position and the texts are not bounds-checked, so each list of
  // texts needs at least as many entries as its names.
  const auto shares = [](std::vector<const char *> names, std::vector<const char *> texts) {
    return [=](Editing &w) {
      auto t = texts.begin();
      for (const char *n : names) w.edit(n)->setText(QString::fromUtf8(*t++));
    };
  };
  // Species shares must total 0 or 100, and "+" counts as 0: "+" with 70 and the stored Tall of 30
  // gives 100, while "+" alone leaves 60. Lichen tenths are judged as percent, so 3 + 3 + 3 is
  // reported as 90. Crown parts may exceed the total, as 30 + 30 over 40, but may not fall short
  // of it, as 20 + 20 under 50, nor be present when the total is 0.
  const Case cases[] = {
      {itSkog, shares({"edtTall", "edtGran", "edtLov", "edtCont"}, {"30", "30", "40", "0"}), nullptr},
      {itSkog, shares({"edtTall", "edtGran", "edtLov", "edtCont"}, {"30", "30", "30", "0"}),
       "Trädslagsfördelningen måste antingen vara 0 eller 100 % - nuvarande är 90"},
      {itSkog, shares({"edtTall", "edtGran", "edtLov", "edtCont"}, {"0", "0", "0", "0"}), nullptr},
      {itSkog, set("edtMarkLavAkt", "101"), "Täckningsgrad  ska anges som 0 - 100 %"},
      {itSkog, set("edtHangLav", ""), "Andel hänglav  ska anges som 0 - 100 %"},
      {itSkog, set("edtM3SkHa", "801"), "Volym per hektar ska anges som 0 - 800 m3sk"},
      {itSkog, [](Editing &w) { w.frm.cmbHKL->setCurrentIndex(-1); }, nullptr},
      {itSkog, [](Editing &w) { w.frm.cmbRisTyp->setCurrentIndex(-1); }, "Ristyp måste anges"},
      {itSkog, [](Editing &w) { w.frm.edtYta->setText(" "); }, "Yta måste anges"},
      {itSkog, [](Editing &w) { w.frm.edtInvUser->setText(" "); }, "Inventerare måste anges"},
      {itSkog, [](Editing &w) { w.frm.cmbBetesTyp1->setEditText(""); }, "Renbetestyp måste anges"},
      {itSkog, [](Editing &w) { w.frm.SetInvTyp(itNone); }, "Typ av inventering måste anges"},
      {itMyrFjall, shares({"edtMFKronTackning", "edtMFGranKT", "edtMFTallKT"}, {"50", "20", "20"}),
       "Krontäckning % (diffus):  felaktig relation summa och delvärden"},
      {itMyrFjall, shares({"edtMFKronTackning", "edtMFGranKT", "edtMFTallKT"}, {"0", "10", "0"}),
       "Krontäckning % (diffus):  felaktig relation summa och delvärden"},
      {itMyrFjall, shares({"edtMFKronTackning", "edtMFGranKT", "edtMFTallKT"}, {"0", "0", "0"}), nullptr},
      {itMyrFjall, shares({"edtMFKronTackning", "edtMFGranKT", "edtMFTallKT"}, {"40", "30", "30"}), nullptr},
      {itMyrFjall, shares({"edtMFFjallBjork", "edtMFGran"}, {"+", "70"}), nullptr},
      {itMyrFjall, set("edtMFFjallBjork", "+"), "Trädslagsfördelningen måste antingen vara 0 eller 100 % - nuvarande är 60"},
      {itMyrFjall, set("edtMFHLT", "4"), "Hänglavar på träd, klass: ska anges i intervallet 0 - 3"},
      {itMyrFjall, set("edtMFVitMossaSV", "101"), "Vitmossa ska anges som 0 - 100 %"},
      {itLav, shares({"edtLavLov", "edtLavTall", "edtLavGran", "edtLavCont", "edtLavOvrBarr"}, {"3", "3", "4", "0", "0"}),
       nullptr},
      {itLav, shares({"edtLavLov", "edtLavTall", "edtLavGran", "edtLavCont", "edtLavOvrBarr"}, {"3", "3", "3", "0", "0"}),
       "Trädslagsfördelningen måste antingen vara 0 eller 100 % - nuvarande är 90"},
      {itLav, set("edtLavCont", "11"), "Contortaandel  ska anges i intervallet 0 - 10"},
      {itLav, set("edtLavStamHa", "20001"), "Antal stammar per ha ska anges i intervallet 0 - 20000"},
      {itLav, [](Editing &w) { w.frm.cmbLavHKL->setCurrentIndex(-1); }, nullptr},
      {itLav, [](Editing &w) { w.frm.cmbLavHLAManlav->setCurrentIndex(-1); }, "Hänglavandel måste anges"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message ? c.message : "passes");
    // A new plan for each case, since a passing case writes to its layer.
    FormPlan plan;
    TGIS_LayerVector *lay = plan.pointLayer({storedPoint(c.kind)});
    ASSERT_NE(lay->GetShape(1), nullptr);
    Editing w(lay->GetShape(1));
    c.edit(w);
    if (c.message) {
      EXPECT_FALSE(w.save());
      EXPECT_EQ(w.frm.StatusText(), QString::fromUtf8(c.message));
      // A save renews this timestamp, so finding the original value shows that the refusal came
      // before any write.
      EXPECT_EQ(lay->GetShape(1)->GetFieldAsString("AndradDen"), "2024-06-16 10:00:00") << "nothing written";
    } else {
      EXPECT_TRUE(w.save()) << w.frm.StatusText().toStdString();
    }
  }
}

TEST(InvPktForm, AFellingClassIsStoredByItsLetterAndReadByLetterNameOrNumber) {
  // The three spellings stand for the same class and must select the same list entry; whichever
  // was read, the save writes the letter form.
  for (const char *stored : {"K", "Kalmark", "10"}) {
    FormPlan plan;
    Values v = storedPoint(itSkog);
    v["HKL"] = stored;
    TGIS_LayerVector *lay = plan.pointLayer({v});
    Editing w(lay->GetShape(1));
    EXPECT_EQ(w.frm.cmbHKL->currentText(), "Kalmark") << stored;
    // findText gives -1 for an unknown name, and an empty felling class is accepted by the save. A
    // misspelling here would therefore surface only in the last comparison.
    w.frm.cmbHKL->setCurrentIndex(w.frm.cmbHKL->findText("Gallringsskog"));
    ASSERT_TRUE(w.save()) << w.frm.StatusText().toStdString();
    EXPECT_EQ(w.frm.Shape()->GetFieldAsString("HKL"), "G");
  }
}

TEST(InvPktForm, ADuplicateNameAndPlotInAnotherCaseIsRefused) {
  FormPlan plan;
  Values a = storedPoint(itSkog), b = storedPoint(itSkog);
  // The names differ only in case, so the plot number is all that separates the two points until
  // the edit below.
  b["Namn"] = "FJÄLLET";
  b["Yta"] = "4";
  TGIS_LayerVector *lay = plan.pointLayer({a, b});
  {
    Editing w(lay->GetShape(2));
    w.frm.edtYta->setText("3");
    EXPECT_FALSE(w.save());
    // The message spells the name as the other point has it, "Fjället", not as the edited one
    // does.
    EXPECT_EQ(w.frm.StatusText(), "Det finns redan en punkt med namnet Fjället 3");
  }
  // Saving an unchanged point must not count the point as a duplicate of itself.
  Editing self(lay->GetShape(1));
  EXPECT_TRUE(self.save()) << self.frm.StatusText().toStdString();
}

TEST(InvPktForm, APastedTextInAStrictFieldFailsInsideTheSaveAndIsKept) {
  FormPlan plan;
  TGIS_LayerVector *lay = plan.pointLayer({storedPoint(itMyrFjall)});
  Editing w(lay->GetShape(1));
  // setText bypasses input validation just as a paste might. This is a forest box on a mountain
  // point, so the range checks do not stop it and the text fails only when converted to a number
  // during the save.
  w.edit("edtLov")->setText("abc");
  EXPECT_FALSE(w.save());
  EXPECT_EQ(w.frm.StatusText(), "Fel vid sparning: 'abc' är inget giltigt heltal");
  EXPECT_EQ(w.edit("edtLov")->text(), "abc");
}

TEST(InvPktForm, TheVolumeIsGrundytaTimesHeightTimesPoint45HalvesToEven) {
  // 23 * 15 * 0.45 is 155.25 and becomes 155. The tie is the next line: 10 * 5 * 0.45 is 22.5,
  // which goes to the even 22 rather than up to 23.
  EXPECT_EQ(TfrmInvPkt::Volume(23, 15), 155);
  EXPECT_EQ(TfrmInvPkt::Volume(10, 5), 22);
  EXPECT_EQ(TfrmInvPkt::Volume(0, 50), 0);
  // A volume above the check's 800 (or wider than the edit) is refused, never cut to the edit's width.
  const char *const kTooBig = "Volym per hektar ska anges som 0 - 800 m3sk";
  struct Case {
    const char *gy, *hojd;
    bool leaveHeight;  // else "Beräkna"
    const char *volume, *status;
  };
  // 40 * 44 gives 792 and just fits, while 40 * 45 gives 810 and is refused. 45 * 50 and 50 * 50
  // give four digits, where cutting to three could pass for a valid volume. A refused result
  // empties the box, but a missing height leaves the stored 76 alone.
  const Case cases[] = {
      {"23", "15", false, "155", "Beräkning: 23 * 15 * 0.45 = 155 M3SkHa"},
      {"40", "44", false, "792", "Beräkning: 40 * 44 * 0.45 = 792 M3SkHa"},
      {"23", "", false, "76", "Beräkning ej möjlig pga ofullständiga uppgifter"},
      {"40", "45", false, "", kTooBig},
      {"45", "50", false, "", kTooBig},
      {"50", "50", false, "", kTooBig},
      {"23", "15", true, "155", "Beräkning: 23 * 15 * 0.45 = 155 M3SkHa"},
      {"50", "50", true, "", kTooBig},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.gy) + " * " + c.hojd + (c.leaveHeight ? " leaving the height" : ""));
    FormPlan plan;
    TGIS_LayerVector *lay = plan.pointLayer({storedPoint(itSkog)});
    Editing w(lay->GetShape(1));
    w.edit("edtGY")->setText(QString::fromUtf8(c.gy));
    w.edit("edtHojd")->setText(QString::fromUtf8(c.hojd));
    if (c.leaveHeight) {
      // Cleared first so that a 155 found afterwards must come from leaving the height box.
      w.edit("edtM3SkHa")->clear();
      // Sent straight to the box, so the test does not depend on the desktop giving the window
      // real keyboard focus.
      QFocusEvent out(QEvent::FocusOut);
      QApplication::sendEvent(w.edit("edtHojd"), &out);
    } else {
      w.frm.btnKubera->click();
    }
    EXPECT_EQ(w.edit("edtM3SkHa")->text(), QString::fromUtf8(c.volume));
    EXPECT_EQ(w.frm.StatusText(), QString::fromUtf8(c.status));
    if (QString::fromUtf8(c.status) == QString::fromUtf8(kTooBig)) {
      // The emptied box is itself refused at the save, so an oversized volume cannot slip through
      // as a blank.
      EXPECT_FALSE(w.save());
      EXPECT_EQ(w.frm.StatusText(), QString::fromUtf8(kTooBig));
      EXPECT_EQ(lay->GetShape(1)->GetFieldAsInteger("M3SkHa"), 76) << "nothing written";
    }
  }
}

TEST(InvPktForm, TheButtonPanelSwapsForestAndMountainMireAndTheSaveWritesTheKind) {
  FormPlan plan;
  TGIS_LayerVector *lay = plan.pointLayer({storedPoint(itSkog)});
  Editing w(lay->GetShape(1));
  EXPECT_FALSE(w.frm.panSkog->isHidden());
  EXPECT_TRUE(w.frm.panMyrFjall->isHidden());
  // The panel reacts to the release of the button, so no separate press event is needed before it.
  QMouseEvent press(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w.frm.panButtons, &press);
  EXPECT_EQ(w.frm.InvTyp(), itMyrFjall);
  EXPECT_TRUE(w.frm.panSkog->isHidden());
  EXPECT_FALSE(w.frm.panMyrFjall->isHidden());
  EXPECT_EQ(w.frm.cmbInvTyp->currentText(), TzkInvTypNames[itMyrFjall]);
  ASSERT_TRUE(w.save()) << w.frm.StatusText().toStdString();
  EXPECT_EQ(w.frm.Shape()->GetFieldAsString("InvTyp"), "2");
  // Only forest and mountain mire swap with each other; a click while the kind is lichen leaves it
  // unchanged.
  w.frm.SetInvTyp(itLav);
  w.frm.panButtonsClick();
  EXPECT_EQ(w.frm.InvTyp(), itLav);
  w.frm.SetInvTyp(itNone);
  // The save above has closed the window, but isHidden() still reports each panel's own state.
  EXPECT_FALSE(w.frm.panInvTypeInfo->isHidden());
  EXPECT_TRUE(w.frm.panMemo->isHidden());
}

TEST(InvPktForm, KeyRulesFilterClassAndPercentEditsAndTheTotalTurnsRed) {
  FormPlan plan;
  TGIS_LayerVector *lay = plan.pointLayer({storedPoint(itMyrFjall)});
  Editing w(lay->GetShape(1));
  // Sends a single key press the way a keyboard would, so the key filters run, which setText would
  // skip. The key code is counted up from Key_0, so apart from "+" only digits work.
  const auto type = [](QLineEdit *e, const QString &t) {
    QKeyEvent press(QEvent::KeyPress, t == "+" ? Qt::Key_Plus : Qt::Key_0 + (t[0].unicode() - u'0'), Qt::NoModifier, t);
    QApplication::sendEvent(e, &press);
  };
  QLineEdit *cls = w.edit("edtMFBL");
  cls->setText("3");
  // 7 is outside the class range and is swallowed, leaving the 3. The accepted 2 then replaces the
  // old class instead of making "32".
  type(cls, "7");
  EXPECT_EQ(cls->text(), "3");
  type(cls, "2");
  EXPECT_EQ(cls->text(), "2");
  QLineEdit *pct = w.edit("edtMFBT");
  pct->setText("20");
  // "+" takes the place of the whole number, and the following 5 takes the place of "+", so the
  // two never mix in one box.
  type(pct, "+");
  EXPECT_EQ(pct->text(), "+");
  type(pct, "5");
  EXPECT_EQ(pct->text(), "5");
  EXPECT_EQ(w.frm.lblMFTradslag->text(), "100 %");
  // Changing the text is enough to update the total: 40 + 30 + 10 = 80. Back at 30 it is 100 again
  // and the warning colour must go.
  w.edit("edtMFGran")->setText("10");
  EXPECT_EQ(w.frm.lblMFTradslag->text(), "80 %");
  EXPECT_TRUE(w.frm.lblMFTradslag->styleSheet().contains("background")) << "a total that is not 100 stands out";
  w.edit("edtMFGran")->setText("30");
  EXPECT_TRUE(w.frm.lblMFTradslag->styleSheet().isEmpty());
}

TEST(InvPktForm, WithoutAChosenSamebyTheStoredSamebyStays) {
  FormPlan plan{QString()};
  ASSERT_EQ(plan.defs->SameBy(), nullptr);
  Values v = storedPoint(itSkog);
  // Differs from the 0 that stands for no sameby, so a save that wrote the missing choice would
  // show up.
  v["Sameby_Id"] = 105;
  TGIS_LayerVector *lay = plan.pointLayer({v});
  Editing w(lay->GetShape(1));
  ASSERT_TRUE(w.save()) << w.frm.StatusText().toStdString();
  EXPECT_EQ(w.frm.Shape()->GetFieldAsInteger("Sameby_Id"), 105);
  EXPECT_EQ(w.frm.Shape()->GetFieldAsString("AndradAv"), "Testare");
}

TEST(InvPktForm, OpeningTheGrazingTypeListSelectsTheTypeItsTextNames) {
  FormPlan plan;
  TGIS_LayerVector *lay = plan.pointLayer({storedPoint(itSkog)});
  Editing w(lay->GetShape(1));
  QComboBox *cmb = w.frm.cmbBetesTyp1;
  // Clearing the selection first means the entry found can only come from the typed text, whose
  // surrounding blanks must be ignored.
  cmb->setCurrentIndex(-1);
  cmb->setEditText(" 111 ");
  cmb->showPopup();
  EXPECT_TRUE(cmb->currentText().startsWith("111 - ")) << cmb->currentText().toStdString();
  cmb->hidePopup();
}

// A point stored with more grazing types than the one box shows keeps them through a save that
// leaves the box alone; a type chosen in the box replaces them.
TEST(InvPktForm, StoredGrazingTypesStayUntilTheBoxIsChanged) {
  FormPlan plan;
  Values v = storedPoint(itSkog);
  // Stored with a tab between the types but written back with a space, so the save keeps the
  // types, not the exact text.
  v["BetesTyp"] = "111\t108";
  TGIS_LayerVector *lay = plan.pointLayer({v});
  {
    Editing w(lay->GetShape(1));
    ASSERT_TRUE(w.save()) << w.frm.StatusText().toStdString();
    EXPECT_EQ(w.frm.Shape()->GetFieldAsString("BetesTyp"), "111 108");
  }
  {
    // Its list opened and closed without a choice leaves the box as it was.
    Editing w(lay->GetShape(1));
    // Opening the list selects the entry that matches the text, and that automatic selection must
    // not be taken for a choice by the user.
    w.frm.cmbBetesTyp1->showPopup();
    w.frm.cmbBetesTyp1->hidePopup();
    ASSERT_TRUE(w.save()) << w.frm.StatusText().toStdString();
    EXPECT_EQ(w.frm.Shape()->GetFieldAsString("BetesTyp"), "111 108");
  }
  Editing w(lay->GetShape(1));
  // 108 was already among the stored types, so getting "108" alone shows that the box replaces the
  // list and does not add to it.
  w.frm.cmbBetesTyp1->setEditText("108");
  ASSERT_TRUE(w.save()) << w.frm.StatusText().toStdString();
  EXPECT_EQ(w.frm.Shape()->GetFieldAsString("BetesTyp"), "108");
}
