// The own land-use themes' edit window over the main window's map: a point placed by a drag in the
// map takes its size and direction, and a release in the map while the object editor shows moves
// the label instead of the point.
#include "core/widgets/zkMirvaloForms.h"
#include "modules/mof/widgets/zkMOFWidgets.h"
#include "plan/zkRBPDefs.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "mainwindow/FVelmora.h"
#include "modules/mof/widgets/FMOF.h"
#include "modules/mof/zkMOFFeature.h"
#include "modules/mof/zkMOFKategori.h"
#include "modules/mof/zkMOFLayer.h"
#include "modules/mof/zkMOFPlan.h"
#include "platform/Registry.h"
#include "ProgramHooksTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cmath>
#include <optional>

using mirvalo::test::ScopedScriptedQuestions;

namespace {

// The program's data folder and own sameby set for the test, the earlier settings put back.
class MOFDigitTest : public ::testing::Test {
protected:
  // A failed ASSERT in here skips the test body but TearDown still runs, which is why TearDown
  // checks the pointers before using them.
  void SetUp() override {
    TRegistry reg;
    reg.OpenKey(QStringLiteral("\\Software\\Mirvalo"), true);
    // root_ stays empty when the value did not exist, so TearDown can tell a missing value from an
    // empty one.
    if (reg.ValueExists(QStringLiteral("DataRoot"))) root_ = reg.ReadString(QStringLiteral("DataRoot"));
    // Written before the definitions and the main window are made, so that a read of the folder
    // during their construction gets the temporary one.
    reg.WriteString(QStringLiteral("DataRoot"), data_.path());
    defs_ = std::make_unique<TzkRBPDefs>(nullptr);
    sameBy_ = defs_->ValueGet(defs_->KeyAppSettings(), QStringLiteral("SameBy"), QString());
    defs_->ValueSet(defs_->KeyAppSettings(), QStringLiteral("SameBy"), QStringLiteral("TA"));
    main_ = std::make_unique<TfrmVelmora>(QStringList{});
    main_->resize(1200, 800);
    main_->show();
    QCoreApplication::processEvents();
    {
      ScopedScriptedQuestions questions;
      // The answer must be in place before the action is triggered, since the question comes up
      // during the trigger call.
      questions->ExpectMessage(mrYes, "Vill du skapa filerna nu?");
      main_->findChild<QAction *>(QStringLiteral("actEditMIR"))->trigger();
    }
    auto *forms = dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms());
    ASSERT_NE(forms, nullptr);
    mir_ = qobject_cast<TfrmMOF *>(forms->Form(mfMIREdit));
    ASSERT_NE(mir_, nullptr);
    ASSERT_TRUE(mir_->isVisible());
  }
  // Undoes SetUp backwards: the edit window closes while the main window lives, and the main
  // window goes before the definitions, which are still needed to put SameBy back.
  void TearDown() override {
    if (mir_) {
      ScopedScriptedQuestions questions;
      questions->ExpectMessage(mrNo);
      mir_->close();
    }
    main_.reset();
    if (defs_) defs_->ValueSet(defs_->KeyAppSettings(), QStringLiteral("SameBy"), sameBy_);
    defs_.reset();
    TRegistry reg;
    reg.OpenKey(QStringLiteral("\\Software\\Mirvalo"), true);
    if (root_) reg.WriteString(QStringLiteral("DataRoot"), *root_);
    else reg.DeleteValue(QStringLiteral("DataRoot"));
  }
  // The first seeded category that takes points, selected.
  TzkMOFKategori *selectPointCategory() {
    // A null set is caught by the loop condition, and the method then returns null just as when no
    // category takes points.
    TzkMOFSameBy *by = mir_->Plan()->FindMySameBy();
    for (int i = 0; by && i < by->Count(); ++i) {
      TzkMOFKategori *k = by->KategorierGet(i);
      if (!k->AsPoints()) continue;
      // The tree item is matched by its display name in the first column, and the category
      // returned is the one the window itself reports as selected.
      for (QTreeWidgetItemIterator it(mir_->tvMOF); *it; ++it)
        if ((*it)->text(0) == k->DisplayName()) {
          mir_->tvMOF->setCurrentItem(*it);
          mir_->NodeShow();
          return mir_->KategoriSelected();
        }
    }
    return nullptr;
  }
  // The changed button is the left one in each event, while held is the state after it: left on a
  // press, none on a release, as Qt reports them. sendEvent delivers at once, so the effects can
  // be checked on return.
  void mouse(QEvent::Type type, QPoint pos, Qt::MouseButtons held) {
    TGIS_ViewerWnd *v = zkDefs->ViewerWnd();
    QMouseEvent e(type, QPointF(pos), QPointF(v->mapToGlobal(pos)), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(v, &e);
  }
  // No move events are sent between press and release, so the end point comes from the release
  // alone.
  void drag(QPoint from, QPoint to) {
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
  }

  mirvalo::test::TempDir data_;
  mirvalo::test::ScopedProgramHooks hooks_;
  std::optional<QString> root_;
  QString sameBy_;
  std::unique_ptr<TzkRBPDefs> defs_;
  std::unique_ptr<TfrmVelmora> main_;
  // Not owned here; null until SetUp has found the window.
  TfrmMOF *mir_ = nullptr;
};

}  // namespace

TEST_F(MOFDigitTest, ADragInTheMapSizesAndTurnsThePointAndALaterReleaseMovesItsLabel) {
  TzkMOFKategori *kat = selectPointCategory();
  ASSERT_NE(kat, nullptr);
  TGIS_ViewerWnd *v = zkDefs->ViewerWnd();
  // Set before the positions are converted, because ScreenToMap depends on the visible extent.
  v->SetVisibleExtent(GisExtent(700000, 7300000, 701000, 7301000));
  mir_->actPunktNyExecute();
  ASSERT_EQ(mir_->pcMain->currentWidget(), mir_->tsDigit);
  EXPECT_EQ(mir_->height(), 200);
  // The drag goes 60 pixels right and 80 up, 100 pixels in length. The expected values are worked
  // out from the converted map points, so they hold at whatever scale the viewer shows the extent.
  const QPoint from(100, 300), to(160, 220);
  const TGIS_Point a = v->ScreenToMap(from), b = v->ScreenToMap(to);
  ASSERT_GT(std::hypot(b.X - a.X, b.Y - a.Y), 5);
  drag(from, to);
  ASSERT_EQ(mir_->pcPlan->currentWidget(), mir_->tsFeature);
  // The size is the drag's length rounded to a whole map unit, so 123.4 would give 123, while the
  // direction is kept unrounded in radians from the x axis.
  EXPECT_EQ(mir_->PunktEdit()->Size(), std::lround(std::hypot(b.X - a.X, b.Y - a.Y)));
  EXPECT_NEAR(mir_->PunktEdit()->Rot(), std::atan2(b.Y - a.Y, b.X - a.X), 1e-9);

  // The editor shows: the release places the label, the point stays.
  const QPoint label(300, 300);
  // Press and release at the same place, a plain click.
  drag(label, label);
  EXPECT_EQ(mir_->MsgText(), "Etikettplacering uppdaterad");
  EXPECT_NEAR(mir_->PunktEdit()->MapLabelPosX(), v->ScreenToMap(label).X, 1e-6);
  mir_->btnFeatureOkClick();
  EXPECT_EQ(mir_->MsgText(), "Ny punkt skapad");
  // The category is fetched again after the save instead of relying on the pointer from before it.
  kat = mir_->KategoriSelected();
  ASSERT_NE(kat, nullptr);
  ASSERT_EQ(kat->Punkter()->Count(), 1);
  const auto *p = static_cast<TzkMOFPunkt *>(kat->Punkter()->Features(0));
  // The same angle as after the first drag, so the click for the label did not turn the point.
  EXPECT_NEAR(p->Rot(), std::atan2(b.Y - a.Y, b.X - a.X), 1e-9);
  // The saved point and its shape in the layer share the UId.
  EXPECT_NE(kat->LayerPunkter()->GetShape(p->UId()), nullptr);
}
