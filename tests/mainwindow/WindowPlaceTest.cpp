// Where the program's windows open: the main window on the whole screen or where it was last,
// and the tool and editing windows over the main window, where they were last, or pulled back
// onto the screen.
#include "collars/widgets/FGPSCollarImport.h"
#include "core/widgets/zkMirvaloForms.h"
#include "plan/widgets/zkPlanWidgetsHooks.h"
#include "consultation/widgets/zkConsultationWidgets.h"
#include "collars/widgets/zkCollarsWidgetsHooks.h"
#include "modules/mof/widgets/zkMOFWidgets.h"
#include "modules/tkp_rbpis/widgets/zkTKPRBPISWidgets.h"
#include "plan/zkRBPDefs.h"
#include "editing/widgets/FImgGeoRef.h"
#include "editing/widgets/FFeatureSelection.h"
#include "editing/widgets/FMeasure.h"
#include "editing/widgets/FPreviewSettings.h"
#include "mainwindow/FVelmora.h"
#include "map/widgets/rbpLegend.h"
#include "map/widgets/zkWMSFeatureInfo.h"
#include "platform/widgets/WindowPlace.h"
#include "output/widgets/FRBPBackUp.h"
#include "arcgis/widgets/FArcGISRBPReplica.h"
#include "arcgis/widgets/FArcGISServer.h"
#include "consultation/widgets/FRBPReplica.h"
#include "gps/widgets/FTimeAnimation.h"
#include "platform/Registry.h"
#include "ProgramHooksTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <map>

namespace {

const QString kMainForm = QStringLiteral("\\Software\\Mirvalo\\Forms\\Mirvalo");
const QString kEditForm = QStringLiteral("\\Software\\Mirvalo\\Forms\\Edit");
const QString kMeasureForm = QStringLiteral("\\Software\\Mirvalo\\Forms\\Measure");

void storePlace(const QString &key, const std::map<QString, int> &values) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(key, true));
  for (const auto &[name, value] : values) reg.WriteInteger(name, value);
}

QRect work() { return QGuiApplication::primaryScreen()->availableGeometry(); }

class WindowPlaceTest : public ::testing::Test {
protected:
  void TearDown() override {
    frm_.reset();
    defs_.reset();
  }
  // The main window at a place of its own from the last run, smaller than the screen.
  TfrmVelmora &mainWindow() {
    storePlace(kMainForm, {{"WindowState", 0}, {"Top", work().y() + 10}, {"Left", work().x()},
                           {"Width", work().width()}, {"Height", 560}});
    frm_ = std::make_unique<TfrmVelmora>(QStringList{});
    frm_->show();
    QApplication::processEvents();
    return *frm_;
  }
  void click(const char *button) {
    auto *btn = frm_->findChild<QAbstractButton *>(QString::fromLatin1(button));
    if (!btn) ADD_FAILURE() << "no " << button;
    else btn->click();
  }
  static TzkMirvaloForms *forms() { return dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms()); }
  static QWidget *shown(QWidget *w, QSize size = {}) {
    if (size.isValid()) w->resize(size);
    w->show();
    return w;
  }
  QWidget *planEditor() { return shown(forms()->Form(mfEdit)); }

  mirvalo::test::ScopedProgramHooks hooks_;
  std::unique_ptr<TzkRBPDefs> defs_ = std::make_unique<TzkRBPDefs>(nullptr);
  std::unique_ptr<TfrmVelmora> frm_;
};

}  // namespace

TEST_F(WindowPlaceTest, TheMainWindowFirstFillsTheScreenAndThenOpensWhereItWasLast) {
  {
    TfrmVelmora frm({});
    frm.show();
    QApplication::processEvents();
    EXPECT_TRUE(frm.isMaximized());
  }
  TfrmVelmora &frm = mainWindow();
  EXPECT_FALSE(frm.isMaximized());
  EXPECT_EQ(frm.frameGeometry().topLeft(), QPoint(work().x(), work().y() + 10));
  EXPECT_EQ(frm.height(), 560);
}

// A window manager takes the maximised state off a window it withdraws: the state the user saw
// is the one kept for the next start.
TEST_F(WindowPlaceTest, TheMainWindowClosedMaximisedOpensMaximisedAgain) {
  {
    TfrmVelmora frm({});
    frm.show();
    QApplication::processEvents();
    ASSERT_TRUE(frm.isMaximized());
    frm.hide();
    frm.setWindowState(Qt::WindowNoState);  // as the window manager does on the withdrawal
  }
  TfrmVelmora frm({});
  frm.show();
  QApplication::processEvents();
  EXPECT_TRUE(frm.isMaximized());
}

TEST_F(WindowPlaceTest, ToolAndEditingWindowsOpenCentredOverTheMainWindow) {
  TfrmVelmora &frm = mainWindow();
  struct Case {
    const char *what;
    std::function<QWidget *()> open;
  };
  const Case cases[] = {
      {"plan editor", [&] { return planEditor(); }},
      {"information",
       [&] {
         auto *w = new TfrmWMSFeatureInfo(&frm);
         w->show();
         return w;
       }},
      {"measuring", [&]() -> QWidget * {
         click("tbMeasure");
         return frm.Legend()->Measure();
       }},
      {"print area", [&]() -> QWidget * {
         click("tbPreviewSettingsSelected");
         return frm.PreviewSettings();
       }},
      {"georeferencing", [&]() -> QWidget * {
         click("tbImgGeoRef");
         return frm.Legend()->ImgGeoRef();
       }},
      {"backup",
       [&] {
         auto *w = new TfrmRBPBackup(&frm);
         w->show();
         return w;
       }},
      {"feature selection", [&] { return shown(frm.Legend()->FeatureSelectionForm()); }},
      {"plan replication", [&] { return shown(new TfrmRBPReplica(&frm)); }},
      // As a wizard designed for a larger screen meets a small one.
      {"plan replication larger than the screen",
       [&] { return shown(new TfrmRBPReplica(&frm), work().size() + QSize(200, 200)); }},
      {"plan-server replication", [&] { return shown(new TfrmArcGISRBPReplica(&frm)); }},
      {"plan server", [&] { return shown(new TfrmArcGISServer(&frm)); }},
      {"animation", [&]() -> QWidget * { return TfrmTimeAnimation::CreateAndShow(&frm); }},
      {"position database", [&] { return shown(forms()->Form(mfPosDB)); }},
      {"own themes", [&] { return shown(forms()->Form(mfMOFShow)); }},
      {"collar import",
       [&]() -> QWidget * {
         mirvalo::test::ScopedScriptedQuestions questions;
         questions->ExpectOpenFile({}, "Ange databas med GPS-positioner");
         // Made to fit the small test screen.
         return shown(new TfrmGPSCollarImport(&frm), QSize(600, 400));
       }},
  };
  for (const Case &c : cases) {
    QWidget *w = c.open();
    ASSERT_NE(w, nullptr) << c.what;
    ASSERT_TRUE(w->isVisible()) << c.what;
    // Nothing its layout holds is cut, as far as the screen allows.
    const QSize room = work().size() - (w->frameGeometry().size() - w->size());
    EXPECT_TRUE(w->width() >= std::min(w->sizeHint().width(), room.width()) &&
                w->height() >= std::min(w->sizeHint().height(), room.height()))
        << c.what << ": " << w->width() << "x" << w->height() << " for " << w->sizeHint().width() << "x"
        << w->sizeHint().height();
    // Centred over the main window, as far as the screen allows, and wholly on it, also when
    // designed larger than the screen; only one whose layout needs more than the (small) test
    // screen lies from its left or top edge.
    const QRect frame = w->frameGeometry();
    const QRect want = FrameKeptOnScreen(FrameCentredOver(frame, frm.frameGeometry()));
    EXPECT_LE((frame.topLeft() - want.topLeft()).manhattanLength(), 1) << c.what;
    const QSize least = w->minimumSize() + (frame.size() - w->size());
    if (least.width() <= work().width() && least.height() <= work().height()) {
      EXPECT_TRUE(work().contains(frame)) << c.what << ": " << frame.width() << "x" << frame.height();
    }
    EXPECT_GE(frame.left(), work().left()) << c.what;
    EXPECT_GE(frame.top(), work().top()) << c.what;
    w->hide();
  }
}

TEST_F(WindowPlaceTest, AStoredPlaceIsRestoredAndOneOffTheScreenGivesWayToTheMainWindow) {
  storePlace(kEditForm, {{"WindowState", 0}, {"Top", work().y() + 20}, {"Left", work().x() + 10},
                         {"Width", 700}, {"Height", 420}});
  storePlace(kMeasureForm, {{"WindowState", 0}, {"Top", -1}, {"Left", work().right() + 500}});
  TfrmVelmora &frm = mainWindow();
  QWidget *edit = planEditor();
  EXPECT_EQ(edit->frameGeometry().topLeft(), QPoint(work().x() + 10, work().y() + 20));
  EXPECT_EQ(edit->size(), QSize(700, 420));

  click("tbMeasure");
  TfrmMeasure *measure = frm.Legend()->Measure();
  ASSERT_TRUE(measure && measure->isVisible());
  EXPECT_TRUE(work().contains(measure->frameGeometry()));
  EXPECT_LE((measure->frameGeometry().center() - frm.frameGeometry().center()).manhattanLength(), 1);
  measure->hide();  // the measuring ends with its window
}

// The map's tool and editing windows belong to the main window, so that the window manager keeps
// them above it while one works in the map.
TEST_F(WindowPlaceTest, TheMapsWindowsBelongToTheMainWindow) {
  TfrmVelmora &frm = mainWindow();
  auto *forms = dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms());
  ASSERT_NE(forms, nullptr);
  struct Case {
    const char *what;
    std::function<QWidget *()> open;
    // Worked on beside the map: of the type the window manager keeps above the main window,
    // since a plain window drops behind it at the first click in the map.
    bool keptAbove;
  };
  const Case cases[] = {
      {"plan editor", [&] { return forms->Form(mfEdit); }, true},
      {"consultation wizard", [&] { return forms->Form(mfSamradEdit); }, true},
      {"grazing-history wizard", [&] { return forms->Form(mfBetMarHistEdit); }, true},
      {"position database", [&] { return forms->Form(mfPosDB); }, false},
      {"own themes", [&] { return forms->Form(mfMOFShow); }, false},
      {"off-road driving plan", [&] { return forms->Form(mfTKPShow); }, false},
      {"measuring", [&]() -> QWidget * { return frm.Legend()->Measure(); }, true},
      {"feature selection", [&]() -> QWidget * { return frm.Legend()->FeatureSelectionForm(); }, true},
      {"georeferencing", [&]() -> QWidget * { return frm.Legend()->ImgGeoRef(); }, true},
      {"print area", [&]() -> QWidget * { return frm.PreviewSettings(); }, true},
  };
  for (const Case &c : cases) {
    QWidget *w = c.open();
    ASSERT_NE(w, nullptr) << c.what;
    EXPECT_TRUE(w->isWindow()) << c.what;
    EXPECT_EQ(w->parentWidget() ? w->parentWidget()->window() : nullptr, &frm) << c.what;
    if (c.keptAbove) {
      EXPECT_EQ(w->windowType(), Qt::Tool) << c.what;
    }
    w->show();
    ASSERT_NE(w->windowHandle(), nullptr) << c.what;
    EXPECT_EQ(w->windowHandle()->transientParent(), frm.windowHandle()) << c.what;
    w->hide();
  }
}

// Closing the program while measuring ends the measuring with the map still there.
TEST_F(WindowPlaceTest, TheMainWindowClosesWhileMeasuring) {
  TfrmVelmora &frm = mainWindow();
  click("tbMeasure");
  TfrmMeasure *measure = frm.Legend()->Measure();
  ASSERT_TRUE(measure && measure->isVisible());
  frm_.reset();
  SUCCEED();
}
