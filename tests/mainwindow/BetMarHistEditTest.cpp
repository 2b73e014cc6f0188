// The grazing-history editor on the demonstration plan in the main window: the year layers leave
// the table of contents while it is open, a click offers every record under it, a new record
// starts the day after the last one entered ended, and the date filter narrows what is shown.
#include "consultation/widgets/FBetMarHist.h"
#include "consultation/widgets/FBetMarHistEdit.h"
#include "consultation/zkBetMarHistHistory.h"
#include "consultation/zkBetMarHistLayerCheck.h"
#include "core/widgets/zkMirvaloForms.h"
#include "consultation/widgets/zkConsultationWidgets.h"
#include "plan/zkRBPDefs.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "mainwindow/FVelmora.h"
#include "map/widgets/rbpLegend.h"
#include "plan/widgets/FEdit.h"
#include "plan/zkSameByLayers.h"
#include "platform/widgets/ModalRun.h"
#include "DemoPlanTestSupport.h"
#include "ProgramHooksTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>

using mirvalo::test::ScopedRestore;
using mirvalo::test::TempDir;

namespace {

// The demonstration records lie around this corner: two share ground west of it, the summer
// record and the unreplicated winter east of it.
constexpr double kCX = 404000, kCY = 6893000;

// Each test opens the main window on a demonstration plan, starts the history editor through its
// menu action and works it with list choices and synthetic map clicks. Modal dialogs are answered
// by a script that also records what they showed, and time between clicks comes from a clock the
// test advances itself. Results are read from the editor's pages and status text, the table of
// contents and the history layer.
class BetMarHistEditTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(mirvalo::test::demoPlanWrite(data_.path()));
    defs_ = mirvalo::test::demoPlanDefs();
    defs_->ValueSet(defs_->KeyAppSettings(), TzkBetMarHistLayersCheck::VersionValue(), TzkBetMarHistLayersCheck::Version());
    main_ = std::make_unique<TfrmVelmora>(QStringList{});
    main_->resize(1200, 800);
    main_->show();
    static_cast<TrbpLegend *>(main_->Legend())->AddByn();
    QCoreApplication::processEvents();
    // The script must be in place before anything opens a dialog. It answers OK and counts every
    // modal window it is given, whatever its class; the from-date is recorded just for the history
    // form.
    runner_.Set([this](QWidget &w) {
      if (auto *frm = qobject_cast<TfrmBetMarHist *>(&w)) shownFrom_ = frm->dtpFrom->date();
      ++described_;
      return int(mrOk);
    });
    BetMarHistHistory()->Clear();
    main_->findChild<QAction *>(QStringLiteral("actEditBetMarHistStart"))->trigger();
    auto *forms = dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms());
    ASSERT_NE(forms, nullptr);
    edit_ = qobject_cast<TfrmBetMarHistEdit *>(forms->Form(mfBetMarHistEdit));
    ASSERT_NE(edit_, nullptr);
    ASSERT_TRUE(edit_->isVisible());
    ASSERT_NE(edit_->BetMarHist()->Layers(), nullptr);
    ASSERT_NE(layer(), nullptr);
    edit_->SetTickClock([this] { return tick_; });
    edit_->cbSnap->setChecked(false);
    // setChecked does not emit clicked, so the handler is called directly. With snapping off, the
    // digitised points stay where the test clicks.
    edit_->cbSnapClick();
    layer()->SetActive(true);
    // The view covers x offsets -3500 to 6000 and y offsets -3000 to 4000 from the corner. Points
    // clicked in the tests must lie inside it.
    zkDefs->ViewerWnd()->SetVisibleExtent(GisExtent(kCX - 3500, kCY - 3000, kCX + 6000, kCY + 4000));
  }
  void TearDown() override {
    // A test that closes the editor itself sets edit_ to null, which skips this part. Otherwise
    // edits are reverted while the layers still exist; the window then goes before the
    // definitions.
    if (edit_) {
      edit_->BetMarHist()->EditLayers()->RevertAll();
      BetMarHistHistory()->Clear();
      edit_->hide();
    }
    main_.reset();
    defs_.reset();
    BetMarHistHistory()->Clear();
  }

  TGIS_LayerVector *layer() const { return edit_->BetMarHist()->Layers()->layBetMarHist(); }
  QStringList historyNodes() const {
    QStringList out;
    const auto *tree = static_cast<TrbpLegend *>(main_->Legend())->Tree();
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(tree)); *it; ++it)
      if ((*it)->parent() && (*it)->parent()->text(0) == QStringLiteral("Betesmarkshistorik")) out << (*it)->text(0);
    return out;
  }
  // Rows are found by the code stored in them, not by position or text. Selecting a row in code
  // sends no click, so the handlers are called as a user would trigger them.
  void function(int code) {
    for (int i = 0; i < edit_->lbEditFunction->count(); ++i)
      if (edit_->lbEditFunction->item(i)->data(Qt::UserRole).toInt() == code) edit_->lbEditFunction->setCurrentRow(i);
    edit_->lbEditFunctionClick();
    edit_->btnNextClick();
  }
  // Takes offsets from the corner in map units. The pixel depends on the current view, so compute
  // it after any change of extent.
  QPoint screen(double x, double y) const { return zkDefs->ViewerWnd()->MapToScreen({kCX + x, kCY + y}); }
  void mouse(QEvent::Type type, QPoint pos, Qt::MouseButtons held) {
    TGIS_ViewerWnd *v = zkDefs->ViewerWnd();
    QMouseEvent e(type, QPointF(pos), QPointF(v->mapToGlobal(pos)), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(v, &e);
  }
  // The pause passes before the press, and 10 more ticks before the release. The default of 5000
  // keeps successive clicks apart; a short pause such as 100 makes a double click with the one
  // before.
  void click(QPoint p, quint32 pause = 5000) {
    tick_ += pause;
    mouse(QEvent::MouseButtonPress, p, Qt::LeftButton);
    tick_ += 10;
    mouse(QEvent::MouseButtonRelease, p, Qt::NoButton);
  }

  // Members are destroyed in reverse order, so the folder with the plan's files outlasts the
  // definitions and the window.
  TempDir data_;
  mirvalo::test::ScopedProgramHooks hooks_;
  TzkModalScript<QWidget> runner_;
  std::unique_ptr<TzkRBPDefs> defs_;
  std::unique_ptr<TfrmVelmora> main_;
  TfrmBetMarHistEdit *edit_ = nullptr;
  quint32 tick_ = 1000000;
  int described_ = 0;
  QDate shownFrom_;
};

}  // namespace

TEST_F(BetMarHistEditTest, OverlapsGiveAHitListAndTheYearLayersComeBackOnClose) {
  EXPECT_EQ(edit_->windowTitle(), "Redigera Min betesmarkshistorik");
  EXPECT_EQ(historyNodes(), QStringList{"Alla år"}) << historyNodes().join(',').toStdString();

  function(bmhfShapeEditAttr);
  ASSERT_EQ(edit_->pcPages->currentWidget(), edit_->tsSelectShapeEdit);
  EXPECT_EQ(edit_->panMsg->text(), QString::fromUtf8(" Ändra befintlig betesmarkshistorik: beskrivning (2/2): Välj objekt"));
  click(screen(-2000, -1800));
  ASSERT_EQ(edit_->lbSelectShapeEdit->count(), 2);
  EXPECT_EQ(edit_->StatusText(), QString::fromUtf8("Flera träffar, välj från listan ..."));
  QStringList lines;
  for (int i = 0; i < 2; ++i) lines << edit_->lbSelectShapeEdit->item(i)->text();
  // Sorting keeps the check independent of the order in which the hits are listed.
  lines.sort();
  EXPECT_EQ(lines, (QStringList{"2020-11-15 <-> 2021-03-10", "2021-05-20 <-> 2021-06-30"}));
  // With two hits no dialog opens yet; choosing a row in the list is what brings up the
  // description.
  EXPECT_EQ(described_, 0);
  edit_->lbSelectShapeEdit->setCurrentRow(0);
  edit_->lbSelectShapeEditClick();
  EXPECT_EQ(described_, 1);
  EXPECT_EQ(edit_->StatusText(), QString::fromUtf8("Betesmarkshistorik ändrat ..."));

  click(screen(1500, -2800));
  EXPECT_EQ(edit_->lbSelectShapeEdit->count(), 0);
  EXPECT_EQ(edit_->StatusText(), QString::fromUtf8("Ingen träff"));

  edit_->close();
  EXPECT_FALSE(edit_->isVisible());
  EXPECT_GT(historyNodes().size(), 1) << "the single years are back";
  // Tells TearDown to leave the closed editor alone.
  edit_ = nullptr;
}

TEST_F(BetMarHistEditTest, ANewRecordStartsTheDayAfterTheLastOneEnded) {
  // Describing the summer record makes it the last one entered.
  function(bmhfShapeEditAttr);
  click(screen(4500, -2000));
  ASSERT_EQ(described_, 1) << edit_->StatusText().toStdString();
  EXPECT_EQ(edit_->LastSlutDat().date(), QDate(2021, 9, 30));

  edit_->btnFirstClick();
  function(bmhfNewBetMarHist);
  ASSERT_EQ(edit_->pcPages->currentWidget(), edit_->tsDigit);
  // Three corners of a right triangle with sides of 600 and 800 units, on ground east of the
  // corner.
  const QPoint a = screen(1000, -2600), b = screen(1000, -2000), c = screen(1800, -2000);
  click(a);
  click(b);
  click(c);
  click(c, 5000);
  // Only 100 ticks after the previous click at the same point, this one completes a double click
  // and ends the outline, which opens the description dialog.
  click(c, 100);
  ASSERT_EQ(described_, 2) << edit_->StatusText().toStdString();
  // The summer record ended on 2021-09-30, so the proposed start rolls over into October.
  EXPECT_EQ(shownFrom_, QDate(2021, 10, 1));
  EXPECT_EQ(edit_->StatusText(), QString::fromUtf8("Betesmarkshistorik skapad ..."));
}

TEST_F(BetMarHistEditTest, TheFilterShowsOnlyRecordsInsideItUntilTheEditorCloses) {
  edit_->cbFromScope->setChecked(true);
  edit_->dtFromScope->setDate({2021, 7, 1});
  edit_->cbToScope->setChecked(false);
  edit_->panScopeFilterApply->click();
  // The upper limit is switched off, so the condition has a single part.
  EXPECT_EQ(layer()->Scope(), "[StartDat] >= '2021-07-01'");
  int shown = 0;
  for (TGIS_Shape *shp : layer()->Loop()) shown += shp ? 1 : 0;
  EXPECT_EQ(shown, 2);
  // layer() goes through the editor, so the pointer is fetched before closing; the layer itself
  // lives on and shows that its filter was cleared.
  TGIS_LayerVector *lay = layer();
  edit_->close();
  EXPECT_EQ(lay->Scope(), "");
  edit_ = nullptr;
}
