/*
 * Drives the land description window on shapefiles written for the purpose, so that what it shows,
 * refuses and stores can be compared with known field values. Plan supplies a temporary folder,
 * the plan settings and a layer holding one land; Editing puts a window on a shape, makes it
 * editable and turns a save into true or false. Tests set the widgets directly, call the click
 * handlers and then read the status text, the shape's fields and the layer's MustSave flag. A save
 * changes the shape in memory and the file follows at SaveAll, so checks of the disk reopen the
 * layer after it.
 */
#include "plan/widgets/FBetesland.h"
#include "PlanTestSupport.h"
#include "platform/DesktopOpen.h"
#include "tools/demodata/zkDemoData.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

using mirvalo::test::PlanDefs;
using mirvalo::test::Rec;
using mirvalo::test::ScopedLocale;
using mirvalo::test::ScopedRestore;
using mirvalo::test::TempDir;

namespace {

// Anchored at both ends, so a date without a time or with trailing text fails. It tests the
// digits' layout, as in 2025-06-02 08:30:00, not whether the date exists.
const QRegularExpression kStamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));

// A plan of the test's own on a client installation with the demo sameby chosen.
struct Plan {
  // Declared before defs, whose initialiser reads data.path(). Destruction runs in reverse, so the
  // folder outlives the settings that point into it.
  TempDir data;
  PlanDefs defs{data.path(), 3006, TzkDemoData::ExtId()};
  // The name the tests expect in AndradAv, SkapadAv and Digg_Av after a save; the fixture's own
  // rows say "demo", which tells the two apart.
  Plan() { defs->SetUserName(QStringLiteral("Testare")); }

  // One land in <plan>/<type>/<type>_<season>.shp.
  std::unique_ptr<TGIS_LayerSHP> land(const QString &file, const std::vector<std::pair<QString, QVariant>> &values,
                                      double side = 100, const std::vector<TFld> &flds = FldsBetesLand) {
    // Folder and file name carry meaning: the fixture values hold neither kind nor season, yet
    // nyckel/nyckel_vinter.shp must show as "Nyckelområde" and "Vinter".
    const QString path = defs.Home() + u'/' + file;
    // The land is a square of the given side in metres: 100 gives 10,000 m² or 1.0 ha, 250 gives
    // 62,500 m² or 6.25 ha.
    mirvalo::test::writeShapes(path, TGIS_ShapeType::Polygon, flds, 3006,
                               {Rec{mirvalo::test::rect(500000, 7000000, 500000 + side, 7000000 + side), values}});
    return mirvalo::test::openShapes(path);
  }
};

// Order matters: tests replace values[0] (ID) and values[2] (Typ_Orsak) by position, so a new pair
// belongs at the end.
const std::vector<std::pair<QString, QVariant>> kKeyArea = {
    {"ID", 1001},           {"Namn", "Stora myren"}, {"Typ_Orsak", "SAML KALV"}, {"BetesTyp", "111 112"},
    {"HanglavAnd", 20},     {"Beskr_Fri", "Bra bete"}, {"SkapadAv", "demo"},      {"SkapadDen", "2025-06-01 12:00:00"},
    {"AndradAv", "demo"},   {"AndradDen", "2025-06-02 08:30:00"}};

// The window on a land, editable and shown as the plan editor shows it.
struct Editing {
  // The window must be shown before save() is called, because save() judges by visibility; on a
  // window never shown, a refused save would look like a successful one.
  explicit Editing(TGIS_Shape *shp) {
    frm.SetShape(shp);
    frm.SetIsReadOnly(false);
    frm.show();
  }
  // True when the save went through and closed the window.
  bool save() {
    frm.btnSaveClick();
    return !frm.isVisible();
  }
  TfrmBetesland frm;
};

}  // namespace

// Pins the units at their edges: whole square metres below 1000, hectares with one decimal from
// 1000 (1000 / 10,000 = 0.1), square kilometres with two decimals for the larger values (12e6 /
// 1e6 = 12.00).
TEST(BeteslandForm, AreasAreShownInSquareMetresHectaresOrSquareKilometres) {
  ScopedLocale c(QLocale::c());
  EXPECT_EQ(TfrmBetesland::AreaText(850), "850 m²");
  EXPECT_EQ(TfrmBetesland::AreaText(999.4), "999 m²");
  EXPECT_EQ(TfrmBetesland::AreaText(1000), "0.1 ha");
  EXPECT_EQ(TfrmBetesland::AreaText(2.5e6), "250.0 ha");
  EXPECT_EQ(TfrmBetesland::AreaText(12e6), "12.00 km²");
  EXPECT_EQ(TfrmBetesland::AreaText(1234.5e6), "1234.50 km²");
  {
    // Same area as above, but with a decimal comma: the text follows the default locale at the
    // time of the call. The inner scope ends the Swedish setting before the form is tested.
    ScopedLocale sv(QLocale(QLocale::Swedish, QLocale::Sweden));
    EXPECT_EQ(TfrmBetesland::AreaText(2.5e6), "250,0 ha");
  }
  Plan plan;
  // A side of sqrt(850) squares back to 850 m², which ties the label to the shape's real area and
  // not just to the static helper.
  auto lay = plan.land("nyckel/nyckel_vinter.shp", kKeyArea, std::sqrt(850.0));
  TfrmBetesland frm;
  frm.SetShape(lay->GetShape(1));
  EXPECT_EQ(frm.lblArea->text(), "850 m²");
}

TEST(BeteslandForm, AKeyAreaShowsItsTypesCausesGrazingTypesAndAudit) {
  ScopedLocale c(QLocale::c());
  Plan plan;
  auto values = kKeyArea;
  // Five words for four boxes, in mixed case and with one unknown. Lower-case "kalv" is still
  // recognised, XYZ is shown as it stands, and RASTBETE finds no box, so it appears in the header
  // alone and causes the status message.
  values[2] = {"Typ_Orsak", "SAML kalv HKALV XYZ RASTBETE"};
  auto lay = plan.land("nyckel/nyckel_vinter.shp", values);
  TfrmBetesland frm;
  frm.SetShape(lay->GetShape(1));
  EXPECT_EQ(frm.lblBlandTyp->text(), "Nyckelområde");
  EXPECT_EQ(frm.lblArsTid->text(), "Vinter");
  EXPECT_EQ(frm.lblArea->text(), "1.0 ha");
  EXPECT_EQ(frm.edtNamn->text(), "Stora myren");
  // isHidden() reports whether the panel itself was hidden, which works although this window is
  // never shown; isVisible() would be false for every child here.
  EXPECT_FALSE(frm.panTypOrsak->isHidden());
  EXPECT_FALSE(frm.panBetesTyp->isHidden());
  EXPECT_EQ(frm.hdrTypOrsak1->text(), "Typ/orsak: SAML kalv HKALV XYZ RASTBETE");
  const QStringList shown = {frm.cmbTypOrsak1->currentText(), frm.cmbTypOrsak2->currentText(),
                             frm.cmbTypOrsak3->currentText(), frm.cmbTypOrsak4->currentText()};
  EXPECT_EQ(shown, (QStringList{"Samling", "Kalvningsland", "Huvudkalvningsland", "XYZ"}));
  EXPECT_EQ(frm.StatusText(), "Högst 4 typ/orsaker (5) får anges");
  EXPECT_EQ(frm.cmbBetesTyp1->currentText(), "Tallhedskog - Lavtyp (>50%)");
  EXPECT_EQ(frm.cmbBetesTyp2->currentText(), "Tallhedskog - Lavrik typ (25-50%)");
  EXPECT_TRUE(frm.hdrBetesTyp->text().startsWith("Renbetestyp: "));
  EXPECT_EQ(frm.edtHangLav->text(), "20");
  EXPECT_EQ(frm.memoBeskr->toPlainText(), "Bra bete");
  EXPECT_EQ(frm.lblServerID->text(), "1001");
  // Read-only: the last change, no saving, and the whole history on hover.
  EXPECT_FALSE(frm.btnSave->isEnabled());
  EXPECT_TRUE(frm.btnCancel->isDefault());
  EXPECT_EQ(frm.lblUpdCreInfo->text(), "demo/2025-06-02 08:30:00");
  QEvent enter(QEvent::Enter);
  // sendEvent delivers the event before it returns, so the status text can be read at once without
  // running an event loop.
  QApplication::sendEvent(frm.lblUpdCreInfo, &enter);
  EXPECT_EQ(frm.StatusText(), "Skapad: /  Ändrad: demo/2025-06-02 08:30:00");
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(frm.lblUpdCreInfo, &leave);
  // Leaving the label empties the status line; the earlier message about too many causes does not
  // come back.
  EXPECT_EQ(frm.StatusText(), "");
  // The shape is not set again: switching the mode alone has to update the buttons and replace the
  // last change by the current date and user.
  frm.SetIsReadOnly(false);
  EXPECT_TRUE(frm.btnSave->isEnabled());
  EXPECT_FALSE(frm.btnCancel->isDefault());
  EXPECT_EQ(frm.lblUpdCreInfo->text(), TfrmBetesland::DateText() + "/Testare");
  EXPECT_EQ(frm.windowTitle(), "Mirvalo - beteslandsbeskrivning");
}

// Every case starts from a valid land and spoils one thing, so the message can come from that edit
// only. The land is compared afterwards to show that nothing was written before the check failed.
TEST(BeteslandForm, RefusedInputKeepsTheWindowOpenAndTheLandAsItWas) {
  struct Case {
    const char *message;
    std::function<void(TfrmBetesland &)> edit;
  };
  const Case cases[] = {
      {"Namn måste anges ...", [](TfrmBetesland &f) { f.edtNamn->setText("  "); }},
      {"Felaktig typ/orsak angiven: FOO", [](TfrmBetesland &f) { f.cmbTypOrsak2->setEditText("FOO"); }},
      {"Typ/orsak måste anges",
       [](TfrmBetesland &f) {
         // The land has two causes, SAML and KALV, in the first two boxes. Both must be emptied,
         // since one left over would count as a cause given.
         f.cmbTypOrsak1->setEditText("");
         f.cmbTypOrsak2->setEditText("");
       }},
      {"Felaktig betestyp angiven: 999", [](TfrmBetesland &f) { f.cmbBetesTyp3->setEditText("999"); }},
      {"Renbetestyp måste anges",
       [](TfrmBetesland &f) {
         // Likewise for grazing types 111 and 112, which fill the first two boxes.
         f.cmbBetesTyp1->setEditText("");
         f.cmbBetesTyp2->setEditText("");
       }},
      {"Hänglav anges mellan 0 - 100", [](TfrmBetesland &f) { f.edtHangLav->setText("101"); }},
      {"Andel hänglav måste anges", [](TfrmBetesland &f) { f.edtHangLav->setText(""); }},
      {"Maximalt 960 (1200 angivna) tecken kan anges som beskrivning ...",
       [](TfrmBetesland &f) { f.memoBeskr->setPlainText(QString(1200, u'x')); }},
  };
  Plan plan;
  // A core area is used because causes and grazing types are required there; a tract hides both
  // panels and saves without touching them.
  auto lay = plan.land("karn/karn_var.shp", kKeyArea);
  ASSERT_NE(lay->GetShape(1), nullptr);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    // A new window for each case on the same layer. This works because a refusal leaves the land
    // unchanged, so no case inherits the edits of the one before.
    Editing w(lay->GetShape(1));
    c.edit(w.frm);
    EXPECT_FALSE(w.save());
    EXPECT_EQ(w.frm.StatusText(), QString::fromUtf8(c.message));
    // The flag covers the whole layer and is not reset between cases, so a single field written by
    // an earlier refusal would also show here.
    EXPECT_FALSE(lay->MustSave());
    EXPECT_EQ(lay->GetShape(1)->GetFieldAsString("Namn"), "Stora myren");
  }
}

TEST(BeteslandForm, AnEditableSaveWritesTheFieldsAndTheAudit) {
  Plan plan;
  auto lay = plan.land("nyckel/nyckel_varvinter.shp", kKeyArea, 250);
  ASSERT_NE(lay->GetShape(1), nullptr);
  Editing w(lay->GetShape(1));
  // The blanks around the name are there to be trimmed; "Lilla myren" is what must be stored.
  w.frm.edtNamn->setText(" Lilla myren ");
  // A cause may be typed as its name or its code, in any case: "Rastbete" becomes RASTBETE, "kalv"
  // KALV and "Svår passage" SVARPASS. The codes are stored in box order with blanks between them.
  w.frm.cmbTypOrsak1->setEditText("Rastbete");
  w.frm.cmbTypOrsak2->setEditText("kalv");
  w.frm.cmbTypOrsak3->setEditText("Svår passage");
  // Replaces 112 in the second box while the first keeps 111, hence "111 609" below. The item is
  // looked up by its leading code, so the test does not depend on its place in the list.
  w.frm.cmbBetesTyp2->setCurrentIndex(w.frm.cmbBetesTyp2->findText("609", Qt::MatchStartsWith));
  w.frm.edtHangLav->setText("35");
  w.frm.memoBeskr->setPlainText("Ny beskrivning");
  ASSERT_TRUE(w.save()) << w.frm.StatusText().toStdString();
  TGIS_Shape *shp = lay->GetShape(1);
  EXPECT_EQ(shp->GetFieldAsString("Namn"), "Lilla myren");
  EXPECT_EQ(shp->GetFieldAsString("Typ_Orsak"), "RASTBETE KALV SVARPASS");
  EXPECT_EQ(shp->GetFieldAsString("BetesTyp"), "111 609");
  EXPECT_EQ(shp->GetFieldAsInteger("HanglavAnd"), 35);
  EXPECT_EQ(shp->GetFieldAsString("Beskr_Fri"), "Ny beskrivning");
  // The season is stored in words and comes from the layer's file name, varvinter.
  EXPECT_EQ(shp->GetFieldAsString("ArstidsL"), "Vårvinter");
  EXPECT_EQ(shp->GetFieldAsInteger("ID"), 1001);
  // The Area field is in hectares: 250 m × 250 m = 62,500 m² = 6.25.
  EXPECT_NEAR(shp->GetFieldAsFloat("Area"), 6.25, 1e-9);
  EXPECT_EQ(shp->GetFieldAsInteger("Sameby_Id"), TzkDemoData::IntId());
  EXPECT_EQ(shp->GetFieldAsString("Digg_Av"), "Testare");
  EXPECT_TRUE(shp->GetFieldAsDateTime("Datum").isValid());
  EXPECT_EQ(shp->GetFieldAsString("AndradAv"), "Testare");
  EXPECT_TRUE(kStamp.match(shp->GetFieldAsString("AndradDen")).hasMatch());
  EXPECT_NE(shp->GetFieldAsString("AndradDen"), "2025-06-02 08:30:00");
  // An existing land keeps its identity and its creation.
  EXPECT_EQ(shp->GetFieldAsString("GUID"), "");
  EXPECT_EQ(shp->GetFieldAsString("SkapadAv"), "demo");
  EXPECT_EQ(shp->GetFieldAsString("SkapadDen"), "2025-06-01 12:00:00");
  // Writing the fields does not save the layer; the plan editor does.
  EXPECT_TRUE(lay->MustSave());
  lay->SaveAll();
  // A second layer read from the same path shows what reached the disk, not what the first one
  // holds in memory.
  auto back = mirvalo::test::openShapes(lay->Path());
  ASSERT_NE(back->GetShape(1), nullptr);
  EXPECT_EQ(back->GetShape(1)->GetFieldAsString("Typ_Orsak"), "RASTBETE KALV SVARPASS");
}

// Hidden panels must be left out of the save as well as out of sight; otherwise their boxes could
// overwrite the stored codes.
TEST(BeteslandForm, ATractHidesBothPanelsAndKeepsWhatTheyWouldShow) {
  Plan plan;
  auto lay = plan.land("bete/bete_sommar.shp", kKeyArea);
  ASSERT_NE(lay->GetShape(1), nullptr);
  Editing w(lay->GetShape(1));
  EXPECT_EQ(w.frm.lblBlandTyp->text(), "Betestrakt");
  EXPECT_TRUE(w.frm.panTypOrsak->isHidden());
  EXPECT_TRUE(w.frm.panBetesTyp->isHidden());
  w.frm.edtNamn->setText("Nya namnet");
  ASSERT_TRUE(w.save()) << w.frm.StatusText().toStdString();
  // The fields the window never showed stay as they were.
  EXPECT_EQ(lay->GetShape(1)->GetFieldAsString("Typ_Orsak"), "SAML KALV");
  EXPECT_EQ(lay->GetShape(1)->GetFieldAsString("BetesTyp"), "111 112");
  EXPECT_EQ(lay->GetShape(1)->GetFieldAsString("HanglavAnd"), "20");
  EXPECT_EQ(lay->GetShape(1)->GetFieldAsString("Namn"), "Nya namnet");
  EXPECT_EQ(lay->GetShape(1)->GetFieldAsString("ArstidsL"), "Sommar");
}

TEST(BeteslandForm, ANewLandOnAClientGetsTheClientIdAGuidAndItsCreation) {
  Plan plan;
  auto lay = plan.land("atgard/atgard_host.shp", kKeyArea);
  // The new shape joins the land already in the file. A part has to be opened before points can be
  // added to it.
  TGIS_Shape *shp = lay->CreateShape(TGIS_ShapeType::Polygon);
  shp->AddPart();
  for (const TGIS_Point &p : mirvalo::test::rect(600000, 7100000, 600100, 7100100)) shp->AddPoint(p);
  // The name is required, so it is filled in before saving. Causes and grazing types stay empty,
  // and the save still goes through for this kind of land.
  shp->SetField("Namn", "Ny åtgärd");
  Editing w(shp);
  EXPECT_EQ(w.frm.lblServerID->text(), "Ej replikerad");
  ASSERT_TRUE(w.save()) << w.frm.StatusText().toStdString();
  // On a client every new land gets -999, so the GUID is what distinguishes it from other
  // unreplicated lands.
  EXPECT_EQ(shp->GetFieldAsInteger("ID"), -999);
  EXPECT_TRUE(QRegularExpression("^\\{[0-9A-F-]{36}\\}$").match(shp->GetFieldAsString("GUID")).hasMatch());
  EXPECT_EQ(shp->GetFieldAsString("SkapadAv"), "Testare");
  EXPECT_TRUE(kStamp.match(shp->GetFieldAsString("SkapadDen")).hasMatch());
  // Creation and change are stamped with the same moment on the first save.
  EXPECT_EQ(shp->GetFieldAsString("AndradDen"), shp->GetFieldAsString("SkapadDen"));
}

TEST(BeteslandForm, ALandWithAnArcGISIdShowsTheServerAndKeepsTheId) {
  Plan plan;
  std::vector<TFld> flds = FldsBetesLand;
  // The ID column becomes text, since a GUID in braces takes 38 characters and cannot be held as a
  // number. Relies on ID being first in both FldsBetesLand and kKeyArea.
  flds[0] = {"ID", TGIS_FieldType::String, 40, 0};
  auto values = kKeyArea;
  values[0] = {"ID", "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}"};
  auto lay = plan.land("lagutn/lagutn_host.shp", values, 100, flds);
  ASSERT_NE(lay->GetShape(1), nullptr);
  Editing w(lay->GetShape(1));
  EXPECT_EQ(w.frm.lblServerID->text(), "ArcGIS-server");
  ASSERT_TRUE(w.save()) << w.frm.StatusText().toStdString();
  EXPECT_EQ(lay->GetShape(1)->GetFieldAsString("ID"), "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}");
}

TEST(BeteslandForm, TheSeasonDescriptionOpensOnlyForASamebyOfTheBuiltInList) {
  struct Case {
    const char *id;
    const char *file;  // written beside the layer, relative to its folder
    bool shown;
  };
  // The file is present in all cases but the second, so those refusals are due to the id and not
  // to a missing file. An id must match the list exactly: "../X1" and "X1.rtf" contain a known id
  // but are not one.
  const Case cases[] = {{"X1", "X1.rtf", true}, {"X1", "", false}, {"QQ", "QQ.rtf", false},
                        {"../X1", "../X1.rtf", false}, {"X1.rtf", "X1.rtf.rtf", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.file);
    Plan plan;
    const std::vector<TFld> flds = {{"Namn", TGIS_FieldType::String, 80, 0}, {"Typ_Orsak", TGIS_FieldType::String, 200, 0},
                                    {"SamebyId", TGIS_FieldType::String, 12, 0}, {"SameBy", TGIS_FieldType::String, 80, 0}};
    auto lay = plan.land("indelning/bete_host.shp", {{"Namn", "Trakt"}, {"SamebyId", c.id}, {"SameBy", "Demoby"}}, 100, flds);
    const QString folder = QFileInfo(lay->Path()).absolutePath();
    // write() takes a path relative to the data folder, so the layer's folder is converted back
    // first. For "../X1" the file lands one level above the layer.
    if (*c.file) plan.data.write(QDir(plan.data.path()).relativeFilePath(folder + u'/' + c.file), "{\\rtf1 Vinter}");
    QStringList opened;
    // Puts the real open function back at the end of each round. It is declared after opened, so
    // the lambda holding a reference to that list is gone before the list is.
    ScopedRestore keep(DesktopOpenFunction());
    DesktopOpenFunction() = [&opened](const QString &p) {
      opened << p;
      return true;
    };
    TfrmBetesland frm;
    frm.SetShape(lay->GetShape(1));
    EXPECT_TRUE(frm.memoBeskr->isHidden());
    EXPECT_EQ(frm.windowTitle(), "Mirvalo - beteslandsbeskrivning: <Demoby>");
    EXPECT_EQ(!frm.btnSameByArsTidsBeskrivning->isHidden(), c.shown);
    // Called even when the button is hidden, so the handler itself has to refuse, not just the
    // display.
    frm.btnSameByArsTidsBeskrivningClick();
    if (c.shown) {
      EXPECT_EQ(frm.btnSameByArsTidsBeskrivning->text(), "Årstidsbeskrivning: Demoby");
      EXPECT_EQ(opened, QStringList{QFileInfo(folder + "/X1.rtf").absoluteFilePath()});
    } else {
      EXPECT_TRUE(opened.isEmpty());
    }
  }
}

TEST(BeteslandForm, ADemoLandIsShownReadOnlyAndAnEditableSaveReachesTheFile) {
  TempDir data;
  TzkDemoData demo;
  ASSERT_TRUE(demo.Write(data.path())) << demo.ErrorText().toStdString();
  PlanDefs defs(data.path(), 3006, TzkDemoData::ExtId());
  defs->SetUserName("Testare");
  const QString path = TzkRBPDefsPlan::BetesLandPath(TzkDemoData::PlanRoot(data.path()), bltKarn, atVinter);
  auto lay = mirvalo::test::openShapes(path);
  TGIS_Shape *shp = lay->GetShape(1);
  ASSERT_NE(shp, nullptr);
  TfrmBetesland frm;
  frm.SetShape(shp);
  frm.show();
  EXPECT_EQ(frm.lblBlandTyp->text(), "Kärnområde");
  EXPECT_EQ(frm.edtNamn->text(), shp->GetFieldAsString("Namn"));
  EXPECT_EQ(frm.lblUpdCreInfo->text(), "demo/2025-06-01 12:00:00");
  // An empty status means that the demo values all fit the window, with no surplus cause to
  // report.
  EXPECT_TRUE(frm.StatusText().isEmpty()) << frm.StatusText().toStdString();
  // Closing a read-only window writes nothing.
  frm.btnCancelClick();
  EXPECT_FALSE(frm.isVisible());
  EXPECT_FALSE(lay->MustSave());

  // The closed window is used again with its shape still set: cancelling hides it and does not let
  // go of the land.
  frm.SetIsReadOnly(false);
  frm.show();
  frm.edtNamn->setText("Omdöpt kärna");
  frm.btnSaveClick();
  ASSERT_FALSE(frm.isVisible()) << frm.StatusText().toStdString();
  lay->SaveAll();
  auto back = mirvalo::test::openShapes(path);
  ASSERT_NE(back->GetShape(1), nullptr);
  EXPECT_EQ(back->GetShape(1)->GetFieldAsString("Namn"), "Omdöpt kärna");
  EXPECT_EQ(back->GetShape(1)->GetFieldAsString("AndradAv"), "Testare");
}
