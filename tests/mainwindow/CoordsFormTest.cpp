// The coordinate window and the reference-system chooser, driven through their controls.
#include <gtest/gtest.h>

#include "kit/GisParams.h"

#include "core/zkCoordinateSystem.h"
#include "core/zkLanguage.h"
#include "core/widgets/zkCSSelect.h"
#include "kit/widgets/GisControlCSSystem.h"
#include "mainwindow/zkCoordsForm.h"
#include "TestSupport.h"

#include "kit/GisLayerVector.h"
#include "platform/widgets/ModalRun.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QApplication>
#include <QKeyEvent>
#include <QToolButton>

#include <map>

namespace {

// A main viewer and definitions object in memory.
class FakeHost : public TzkCoordsFormHost {
public:
  // The host owns its layers, so clearing this vector destroys them, including one the form added
  // and may have handed out through Layer().
  std::vector<std::unique_ptr<TGIS_Layer>> layers;
  TGIS_CSCoordinateSystemPtr cs = TGIS_CSFactory::ByEPSG(3006);
  TGIS_Point centre{612345, 7012345};
  // Stays empty until the form asks for centring, which lets a test tell "never centred" from
  // "centred on some point".
  std::optional<TGIS_Point> centredOn;
  int invalidations = 0;
  std::vector<TGIS_Extent> invalidatedExtents;
  // Kept apart from cs: centre is a point in cs, while this code names the working system. A test
  // can set 2400 here, leave cs at 3006, and so force a conversion between the two.
  int refSys = 3006;
  TzkCoordinateSystem coordinateSystem;
  std::map<QString, bool> settings;
  // The answer SavePlacement gives. Setting it to false lets a test see what the form does with
  // its settings when the placement could not be saved.
  bool placementSaves = true;

  bool ViewerIsEmpty() const override { return layers.empty(); }
  TGIS_CSCoordinateSystemPtr ViewerCS() const override { return cs; }
  TGIS_Point ViewerCenter() const override { return centre; }
  // The pointers are borrowed from layers and are good only as long as the layers stay in that
  // vector.
  std::vector<TGIS_Layer *> ViewerLayers() const override {
    std::vector<TGIS_Layer *> out;
    for (const auto &l : layers) out.push_back(l.get());
    return out;
  }
  // New layers go last, so right after a mark has made its layer the tests find it at
  // layers.back().
  void ViewerAdd(std::unique_ptr<TGIS_LayerVector> layer) override { layers.push_back(std::move(layer)); }
  void ViewerCenterOn(const TGIS_Point &p) override { centredOn = p; }
  void ViewerInvalidate() override { ++invalidations; }
  void ViewerInvalidateExtent(const TGIS_Extent &e) override { invalidatedExtents.push_back(e); }
  void ViewerInvalidateLayer(TGIS_Layer &) override { ++invalidations; }
  int RefSysEPSG() const override { return refSys; }
  const TzkCoordinateSystem &CoordinateSystem() const override { return coordinateSystem; }
  void RestorePlacement(QWidget &) override {}
  bool SavePlacement(QWidget &) override { return placementSaves; }
  // A name that was never written gives nullopt, not false, so the form has to supply its own
  // default. Tests that leave settings empty rely on this and see both check boxes ticked.
  std::optional<bool> ReadBool(const QString &name) const override {
    auto it = settings.find(name);
    if (it == settings.end()) return std::nullopt;
    return it->second;
  }
  void WriteBool(const QString &name, bool value) override { settings[name] = value; }

  // One ordinary layer is enough to make ViewerIsEmpty false, which decides whether the form
  // starts from the map centre or with empty edits.
  void addSomeLayer() {
    auto l = std::make_unique<TGIS_LayerVector>();
    l->SetName(QStringLiteral("Betesland"));
    layers.push_back(std::move(l));
  }
};

// sendEvent delivers the key before it returns, so the caller can check the outcome on the next
// line without running an event loop.
void pressReturn(QWidget *w) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

// sr99 and rt90 each hold two labels, east-west first, joined by one blank. Two cleared labels
// therefore read as a single blank, not as an empty string.
struct Shown {
  QString msg, sr99, rt90, wgs;
};

// Goes through the edits and the button as a user would, then copies the label texts. The copies
// stay as they were when the form is used again, while the labels themselves change.
Shown enter(TfrmCoords &w, const QString &ew, const QString &ns) {
  w.edtEW->setText(ew);
  w.edtNS->setText(ns);
  w.btnDo->click();
  return {w.lblMsg->text(), w.lblSR99EW->text() + QLatin1Char(' ') + w.lblSR99NS->text(),
          w.lblRT90EW->text() + QLatin1Char(' ') + w.lblRT90NS->text(), w.lblWGS84->text()};
}

}  // namespace

TEST(CoordsForm, ComponentsCarryTheirNamesAndTexts) {
  FakeHost host;
  TfrmCoords w(host);
  EXPECT_EQ(w.objectName(), QStringLiteral("frmCoords"));
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Visa koordinat / punkt"));
  for (const char *name : {"panTop", "hdrEW", "edtEW", "hdrNS", "edtNS", "lblLongHint", "lblLatHint", "cbShowInMap",
                           "cbMapCenter", "btnResetLayer", "panClient", "hdrSR99", "lblSR99EW", "lblSR99NS", "Label1",
                           "lblRT90EW", "lblRT90NS", "hdrWGS84", "lblWGS84", "panBottom", "lblMsg", "btnDo", "panMsg",
                           "lblCoordsNSMissing", "lblCoordsEWMissing", "lblCoordsNSError", "lblCoordsEWError",
                           "lblCoordsLayer"})
    EXPECT_NE(w.findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
  EXPECT_EQ(w.hdrNS->text(), QStringLiteral("Nord/syd:"));
  EXPECT_EQ(w.btnResetLayer->toolTip(), QStringLiteral("Ta bort redan skapade punkter"));
  EXPECT_EQ(w.cbMapCenter->toolTip(), QStringLiteral("Centerar kartan runt punkten"));
  // isHidden tells whether the widget itself was hidden. The window is never shown here, so
  // isVisible would be false for every child and prove nothing.
  EXPECT_TRUE(w.panMsg->isHidden());
}

TEST(CoordsForm, EmptyMapStartsEmpty) {
  FakeHost host;
  TfrmCoords w(host);
  EXPECT_TRUE(w.edtEW->text().isEmpty());
  EXPECT_TRUE(w.edtNS->text().isEmpty());
  for (QLabel *l : {w.lblSR99EW, w.lblSR99NS, w.lblRT90EW, w.lblRT90NS, w.lblWGS84}) EXPECT_EQ(l->text(), "");
  EXPECT_TRUE(w.lblMsg->text().isEmpty());
  EXPECT_TRUE(w.cbShowInMap->isChecked());
  EXPECT_TRUE(w.cbMapCenter->isChecked());
}

TEST(CoordsForm, StartsFromTheMapCentreInTheWorkingSystem) {
  FakeHost host;
  host.addSomeLayer();
  // The centre below is in 3006 but the edits must come up in 2400: easting 544339.331 becomes
  // about 1500000, and northing 6698220.792 about 6700000.
  host.refSys = 2400;
  host.centre = TGIS_Point{544339.331, 6698220.792};
  TfrmCoords w(host);
  // The kit's RT90 route and the direct projection agree within a metre.
  EXPECT_NEAR(w.edtEW->text().toDouble(), 1500000, 1.5);
  EXPECT_NEAR(w.edtNS->text().toDouble(), 6700000, 1.5);
  // The labels round to whole metres: 544339.331 gives 544339 and 6698220.792 gives 6698221.
  EXPECT_EQ(w.lblSR99EW->text(), QStringLiteral("544339"));
  EXPECT_EQ(w.lblSR99NS->text(), QStringLiteral("6698221"));
  EXPECT_TRUE(w.lblWGS84->text().contains(QStringLiteral("   ")));
  // Longitude comes first and latitude last, with three blanks between them, so the text ends with
  // the latitude's hemisphere letter.
  EXPECT_TRUE(w.lblWGS84->text().endsWith(QLatin1Char('N')));
}

TEST(CoordsForm, InputIsReadAsAnglesOrAsGridValues) {
  FakeHost host;
  TfrmCoords w(host);
  w.cbShowInMap->setChecked(false);
  w.cbMapCenter->setChecked(false);

  // Either decimal mark is read; the edits get the program language's back.
  const TzkLang before = zkProgramLanguage();
  mirvalo::test::AtScopeEnd restore([before] { TzkLanguage().LanguageSet(before, TzkLanguage::Texts(before), true); });
  // Each row mixes a comma and a point, so both marks are read under both languages. Only the
  // rewritten text follows the language: Swedish shows 10,5 and 21,1, English 10.5 and 21.1. The
  // first row also shows that outer blanks are trimmed.
  const struct {
    TzkLang lang;
    const char *ew, *ns, *shownEW, *shownNS;
  } marks[] = {{blSwedish, " 19 18 10,5 ", "67 05 21.1", "19 18 10,5", "67 05 21,1"},
               {blEnglish, "19 18 10,5", "67 05 21.1", "19 18 10.5", "67 05 21.1"}};
  Shown r;
  for (const auto &m : marks) {
    SCOPED_TRACE(int(m.lang));
    TzkLanguage().LanguageSet(m.lang, {}, true);
    r = enter(w, QString::fromLatin1(m.ew), QString::fromLatin1(m.ns));
    EXPECT_TRUE(r.msg.isEmpty());
    EXPECT_EQ(w.edtEW->text(), QString::fromLatin1(m.shownEW));
    EXPECT_EQ(w.edtNS->text(), QString::fromLatin1(m.shownNS));
    // Angles are kept in radians. 19 18 10,5 is 19 + 18/60 + 10.5/3600, about 19.30292 degrees or
    // 0.3369 radians, and the check turns it back into degrees.
    EXPECT_NEAR(w.Pnt().X * 180 / M_PI, 19 + 18 / 60.0 + 10.5 / 3600, 1e-12);
    EXPECT_NEAR(w.Pnt().Y * 180 / M_PI, 67 + 5 / 60.0 + 21.1 / 3600, 1e-12);
    EXPECT_EQ(r.wgs, GisLongitudeToStr(w.Pnt().X) + QStringLiteral("   ") + GisLatitudeToStr(w.Pnt().Y));
    EXPECT_NE(r.sr99, QStringLiteral("<> <>"));
  }

  TzkLanguage().LanguageSet(blSwedish, {}, true);
  r = enter(w, QStringLiteral("612345.4"), QStringLiteral("7012345,6"));
  EXPECT_TRUE(r.msg.isEmpty());
  EXPECT_EQ(w.edtEW->text(), QStringLiteral("612345,4"));
  // Grid values are kept in metres as typed, decimals included, so Pnt holds radians or metres
  // depending on what was entered.
  EXPECT_DOUBLE_EQ(w.Pnt().X, 612345.4);
  EXPECT_DOUBLE_EQ(w.Pnt().Y, 7012345.6);

  // Plain degrees without minutes and seconds are angles too. 150 is accepted as a longitude, so
  // the input is not limited to Swedish longitudes, and becomes about 2.618 radians.
  r = enter(w, QStringLiteral("150"), QStringLiteral("65"));
  EXPECT_TRUE(r.msg.isEmpty());
  EXPECT_NEAR(w.Pnt().X, 150 * M_PI / 180, 1e-12);

  // A six-digit easting is taken as SWEREF 99 TM, so that pair comes back unchanged and the RT90
  // pair is the calculated one.
  r = enter(w, QStringLiteral("612345"), QStringLiteral("7012345"));
  EXPECT_TRUE(r.msg.isEmpty());
  EXPECT_EQ(r.sr99, QStringLiteral("612345 7012345"));
  EXPECT_NE(r.rt90, QStringLiteral("<> <>"));

  // A seven-digit easting such as 1612345 is taken as RT90 instead. Now the RT90 pair is the echo,
  // and the other easting must land in the SWEREF range.
  r = enter(w, QStringLiteral("1612345"), QStringLiteral("7012345"));
  EXPECT_EQ(r.rt90, QStringLiteral("1612345 7012345"));
  EXPECT_TRUE(TRT90SW99::IsSweRef(w.lblSR99EW->text().toDouble()));
}

TEST(CoordsForm, BadInputGivesItsMessageAndNoResults) {
  struct Case {
    const char *ew, *ns;
    // A member pointer to the label holding the expected message. The test compares with the
    // form's own text, so rewording a message does not break it.
    QLabel *TfrmCoords::*message;
  };
  // Blanks alone count as missing, while 0 and abc count as errors. 99999 and 10000000 are
  // eastings just outside what is accepted as a grid value, and 1234 with 5678 expects the
  // east-west message.
  const Case cases[] = {
      {"99999", "7012345", &TfrmCoords::lblCoordsEWError},  {"612345", "999999", &TfrmCoords::lblCoordsNSError},
      {"0", "7012345", &TfrmCoords::lblCoordsEWError},      {"612345", "", &TfrmCoords::lblCoordsNSMissing},
      {"  ", "7012345", &TfrmCoords::lblCoordsEWMissing},   {"612345", "abc", &TfrmCoords::lblCoordsNSError},
      {"10000000", "7012345", &TfrmCoords::lblCoordsEWError}, {"1234", "5678", &TfrmCoords::lblCoordsEWError},
  };
  FakeHost host;
  TfrmCoords w(host);
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.ew << " / " << c.ns);
    const Shown r = enter(w, QString::fromUtf8(c.ew), QString::fromUtf8(c.ns));
    EXPECT_EQ(r.msg, (w.*c.message)->text());
    // The single blank is the separator that enter puts between two empty labels.
    EXPECT_EQ(r.sr99, QStringLiteral(" "));
    EXPECT_EQ(r.wgs, QString());
  }
  // Marking is on by default here, so this shows that bad input stops before the marks' layer is
  // made.
  EXPECT_TRUE(host.layers.empty());
}

TEST(CoordsForm, MarksAndCentresTheMapAndRemovesTheMarks) {
  FakeHost host;
  host.addSomeLayer();
  {
    TfrmCoords w(host);
    // An RT90 point in a map that uses 3006: the mark and the centring must use the converted
    // point, not the typed numbers.
    enter(w, QStringLiteral("1612345"), QStringLiteral("7012345"));
    ASSERT_EQ(host.layers.size(), 2u);
    TGIS_LayerVector *lay = w.Layer();
    EXPECT_EQ(lay, host.layers.back().get());
    ASSERT_NE(lay, nullptr);
    EXPECT_EQ(lay->Name(), QStringLiteral("$CoordsLayer"));
    EXPECT_EQ(lay->Caption(), QStringLiteral("Koordinater/Punkter"));
    EXPECT_TRUE(lay->HideFromLegend());
    ASSERT_TRUE(lay->CS());
    EXPECT_EQ(lay->CS()->EPSG(), 3006);
    const TGIS_ParamsMarker &marker = lay->Params()->Marker;
    EXPECT_EQ(marker.Style, TGIS_MarkerStyle::Circle);
    EXPECT_EQ(marker.Color, TGIS_Color(0xFFFFFF00u));
    EXPECT_EQ(marker.OutlineColor, TGIS_Color(0xFF000000u));
    EXPECT_EQ(marker.OutlineWidth.AsText(), TGIS_ParamSize(-2).AsText());
    EXPECT_EQ(marker.Size.AsText(), TGIS_ParamSize(-10).AsText());
    ASSERT_TRUE(host.centredOn);
    // The label is rounded to whole metres, so it can differ from the exact point by up to half a
    // metre.
    EXPECT_NEAR(host.centredOn->X, w.lblSR99EW->text().toDouble(), 0.5);
    // Shapes are numbered from 1 in the order they were added, so the next mark is shape 2.
    const TGIS_Shape *pt = lay->GetShape(1);
    ASSERT_NE(pt, nullptr);
    EXPECT_EQ(pt->GetFirstPoint(), *host.centredOn);
    enter(w, QStringLiteral("612345"), QStringLiteral("7012345"));
    ASSERT_NE(lay->GetShape(2), nullptr);
    // This input is already in the map's system, so the point is stored exactly as typed.
    EXPECT_EQ(lay->GetShape(2)->GetFirstPoint(), (TGIS_Point{612345, 7012345}));
  }
  // The layer stays in the map and is found again by name.
  FakeHost &h = host;
  TfrmCoords again(h);
  // No mark has been made through this window yet, so the layer can only come from the host's
  // list. The count stays at 2 because it is reused, not made again.
  TGIS_LayerVector *lay = again.Layer();
  EXPECT_EQ(lay, h.layers.back().get());
  EXPECT_EQ(h.layers.size(), 2u);
  ASSERT_NE(lay, nullptr);
  again.btnResetLayer->click();
  // Only the shapes are removed; the empty layer remains in the map, so lay is still good to use
  // here.
  EXPECT_EQ(lay->Loop().MoveNext(), false);
  ASSERT_FALSE(h.invalidatedExtents.empty());
  // The area to repaint must cover where the removed marks were, or their symbols would stay on
  // the screen.
  const TGIS_Extent removed = h.invalidatedExtents.back();
  EXPECT_TRUE(GisIsPointInsideExtent(TGIS_Point{612345, 7012345}, removed));
  EXPECT_GT(removed.Width(), 0);
  // Marks are temporary, so adding and removing them must not leave the layer waiting to be saved.
  EXPECT_FALSE(lay->MustSave());
}

// The map emptied under the open window frees the marks' layer: the next mark makes it again.
TEST(CoordsForm, AMarkAfterTheMapWasEmptiedGoesToANewLayer) {
  FakeHost host;
  host.addSomeLayer();
  TfrmCoords w(host);
  enter(w, QStringLiteral("612345"), QStringLiteral("7012345"));
  ASSERT_EQ(host.layers.size(), 2u);
  // This destroys the marks' layer while the window is open. A pointer kept from before would
  // dangle, so the form has to look the layer up again, and the test fetches its own pointer
  // afterwards.
  host.layers.clear();
  enter(w, QStringLiteral("612350"), QStringLiteral("7012350"));
  ASSERT_EQ(host.layers.size(), 1u);
  auto *lay = dynamic_cast<TGIS_LayerVector *>(host.layers.front().get());
  ASSERT_NE(lay, nullptr);
  EXPECT_EQ(lay->Name(), QStringLiteral("$CoordsLayer"));
  EXPECT_EQ(w.Layer(), lay);
  // Numbering starts over in the new layer, so the mark is shape 1 although it is the second one
  // made through this window.
  ASSERT_NE(lay->GetShape(1), nullptr);
  EXPECT_EQ(lay->GetShape(1)->GetFirstPoint(), (TGIS_Point{612350, 7012350}));
}

TEST(CoordsForm, CheckBoxesComeFromAndGoToTheSettings) {
  FakeHost host;
  // Only one of the two settings is given: ShowInMap must come up unticked from here, while
  // CenterMap has no entry and falls back to ticked.
  host.settings[QStringLiteral("ShowInMap")] = false;
  {
    TfrmCoords w(host);
    EXPECT_FALSE(w.cbShowInMap->isChecked());
    EXPECT_TRUE(w.cbMapCenter->isChecked());
    w.cbMapCenter->setChecked(false);
    enter(w, QStringLiteral("612345"), QStringLiteral("7012345"));
    EXPECT_TRUE(host.layers.empty());  // nothing marked, so no layer made
    EXPECT_FALSE(host.centredOn);
  }
  EXPECT_EQ(host.settings[QStringLiteral("CenterMap")], false);
  EXPECT_EQ(host.settings[QStringLiteral("ShowInMap")], false);
  // When the placement is not saved, the check boxes are not written either. The second window
  // ticks CenterMap, yet the stored value stays false from the first.
  host.placementSaves = false;
  {
    TfrmCoords w(host);
    w.cbMapCenter->setChecked(true);
  }
  EXPECT_EQ(host.settings[QStringLiteral("CenterMap")], false);
}

TEST(CoordsForm, EnterMovesOnThenCalculates) {
  FakeHost host;
  TfrmCoords w(host);
  w.cbShowInMap->setChecked(false);
  // The window is shown so that the last check can tell that Enter did not close it.
  w.show();
  w.edtEW->setText(QStringLiteral("612345"));
  w.edtNS->setText(QStringLiteral("7012345"));
  // Both edits are already filled, so a calculation would show in the labels. Their staying empty
  // proves that Enter in the first edit only moves on.
  pressReturn(w.edtEW);
  EXPECT_EQ(w.lblSR99EW->text(), QString());
  pressReturn(w.edtNS);
  EXPECT_EQ(w.lblSR99EW->text(), QStringLiteral("612345"));
  EXPECT_TRUE(w.isVisible());
}

// ---- the chooser

TEST(CSSelect, CodesCheckTheirButtonsAndFireTheEvent) {
  // Must be declared before the panel. Locals are destroyed in reverse order, so the panel goes
  // first and leaves its parent; the other way round, home would delete a child that lives on the
  // stack.
  QWidget home;
  TzkCSSelectPanel pan(&home);
  EXPECT_EQ(pan.objectName(), QStringLiteral("panCSSelect"));
  std::vector<std::pair<int, int>> changes;
  pan.OnRefSysChange = [&](int oldCode, int newCode) { changes.emplace_back(oldCode, newCode); };

  // Setting the same code twice fires the event twice. The first call reports 0 as the old code,
  // since none had been set, and the second reports 3006 as both old and new.
  pan.SetCSSelectEPSG(3006);
  pan.SetCSSelectEPSG(3006);
  EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{0, 3006}, {3006, 3006}}));
  EXPECT_TRUE(pan.rbCSSelectSweRef99->isChecked());
  EXPECT_EQ(pan.btnCSSelect->text(), QStringLiteral("SweRef 99 TM"));
  EXPECT_FALSE(pan.btnCSSelect->isEnabled());

  pan.SetCSSelectEPSG(2400);
  EXPECT_TRUE(pan.rbCSSelectRT90->isChecked());
  EXPECT_EQ(pan.btnCSSelect->text(), QStringLiteral("RT90"));

  // A code without a radio button of its own falls under the third choice: the button then shows
  // the system's WKT and is enabled, whereas it is disabled for 3006.
  pan.SetCSSelectEPSG(4326);
  EXPECT_TRUE(pan.rbCSSelectOther->isChecked());
  EXPECT_EQ(pan.btnCSSelect->text(), TGIS_CSFactory::ByEPSG(4326)->WKT());
  EXPECT_TRUE(pan.btnCSSelect->isEnabled());
  EXPECT_EQ(pan.CSSelectEPSG(), 4326);
}

TEST(CSSelect, WritesFromInsideTheEventAreIgnored) {
  TzkCSSelectPanel pan;
  int calls = 0;
  // The handler writes back to the panel that is calling it. That write must be dropped, or it
  // would fire the event again and replace the code just set.
  pan.OnRefSysChange = [&](int, int) {
    ++calls;
    pan.SetCSSelectEPSG(2400);
  };
  pan.SetCSSelectEPSG(3006);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(pan.CSSelectEPSG(), 3006);
  // The block lasts only while the event runs: the same code is accepted from outside. The
  // handler's own write is dropped again, so calls goes up by one, to 2.
  pan.SetCSSelectEPSG(2400);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(pan.CSSelectEPSG(), 2400);
}

TEST(CSSelect, RadioClicksAndTheDialog) {
  TzkCSSelectPanel pan;
  pan.SetCSSelectEPSG(3006);
  pan.rbCSSelectRT90->click();
  EXPECT_EQ(pan.CSSelectEPSG(), 2400);
  pan.rbCSSelectOther->click();
  EXPECT_EQ(pan.CSSelectEPSG(), 2400);  // the code stays until the dialog chooses one
  EXPECT_TRUE(pan.btnCSSelect->isEnabled());
  // The code is still 2400, but the button now shows its WKT instead of RT90, because the text
  // follows the chosen radio button as well as the code.
  EXPECT_EQ(pan.btnCSSelect->text(), TGIS_CSFactory::ByEPSG(2400)->WKT());

  // The kit's picker opens preset to the code; its answer (or a cancel) decides.
  int preset = -1;
  std::optional<int> answer = 3857;
  // Answers the dialog in place of a user: true accepts, false cancels. It refers to answer rather
  // than copying it, so the reset further down turns the next click into a cancel.
  TzkModalScript<TGIS_ControlCSSystem, bool> keepRunner([&](TGIS_ControlCSSystem &dlg) {
    preset = dlg.EPSG();
    if (answer) dlg.SetEPSG(*answer);
    return answer.has_value();
  });
  pan.btnCSSelect->click();
  EXPECT_EQ(preset, 2400);
  EXPECT_EQ(pan.CSSelectEPSG(), 3857);
  answer.reset();  // cancelled
  pan.btnCSSelect->click();
  EXPECT_EQ(pan.CSSelectEPSG(), 3857);
  pan.rbCSSelectSweRef99->click();
  EXPECT_EQ(pan.CSSelectEPSG(), 3006);
}

TEST(CSSelect, LentAndGivenBack) {
  QWidget home;
  // Made with new because its parent deletes it. Whichever widget holds the panel owns it for that
  // time.
  auto *pan = new TzkCSSelectPanel(&home);
  {
    QWidget borrower;
    QWidget other;
    pan->LendTo(&borrower);
    EXPECT_EQ(pan->parentWidget(), &borrower);
    pan->GiveBack(&other);  // not the holder: nothing happens
    EXPECT_EQ(pan->parentWidget(), &borrower);
    pan->GiveBack(&borrower);
    EXPECT_EQ(pan->parentWidget(), &home);
    pan->LendTo(&borrower);
    // Without an argument the panel goes home from whoever holds it. This must happen before the
    // scope ends, since a widget deletes its children and borrower would take the panel with it.
    pan->GiveBack();
  }
  // The borrower is gone; the panel lives on at home.
  EXPECT_EQ(home.findChild<TzkCSSelectPanel *>(QStringLiteral("panCSSelect")), pan);
}
