// The registry of open windows as the program fills it: the window each slot makes, the theme
// windows' binding and digitise button, editors leaving the registry when freed, and the season
// animation holding the program open.
#include "collars/widgets/FGPSCollarImport.h"
#include "collars/widgets/FPosDB.h"
#include "consultation/widgets/FSamradEdit.h"
#include "core/zkDefs.h"
#include "core/widgets/zkMirvaloForms.h"
#include "plan/widgets/zkPlanWidgetsHooks.h"
#include "consultation/widgets/zkConsultationWidgets.h"
#include "collars/widgets/zkCollarsWidgetsHooks.h"
#include "modules/mof/widgets/zkMOFWidgets.h"
#include "modules/tkp_rbpis/widgets/zkTKPRBPISWidgets.h"
#include "plan/zkRBPDefs.h"
#include "editing/widgets/FImgGeoRef.h"
#include "editing/widgets/FLayerRefSys.h"
#include "editing/widgets/FSQLiteLayer.h"
#include "gps/widgets/FTimeAnimation.h"
#include "mainwindow/zkProgram.h"
#include "modules/mof/widgets/FMOF.h"
#include "modules/mof/zkMOFDefs.h"
#include "modules/tkp_rbpis/widgets/FRBPIS.h"
#include "modules/tkp_rbpis/widgets/FTKP.h"
#include "output/widgets/FRBPExport.h"
#include "plan/widgets/FEdit.h"
#include "platform/Registry.h"
#include "ProgramHooksTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QStatusBar>
#include <QToolButton>

using mirvalo::test::ScopedScriptedQuestions;

namespace {

// Gives each test a fresh TzkRBPDefs, through which zkDefs hands out the form registry that the
// tests drive. forms_ is borrowed from there and must not be used once defs_ is gone. TearDown
// frees defs_ while hooks_, a member, is still alive, so the program's registrations outlast the
// windows made from them. A failed cast in SetUp is a fatal failure and keeps the test body from
// running.
class OpenWindowsTest : public ::testing::Test {
protected:
  void SetUp() override {
    defs_ = std::make_unique<TzkRBPDefs>(nullptr);
    forms_ = dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms());
    ASSERT_NE(forms_, nullptr);
  }
  void TearDown() override { defs_.reset(); }

  mirvalo::test::ScopedProgramHooks hooks_;
  std::unique_ptr<TzkRBPDefs> defs_;
  TzkMirvaloForms *forms_ = nullptr;
};

// A window that notes when it is asked to close and when it is freed.
class NotingWindow : public QWidget, public TzkCloseQuery {
public:
  // The log is shared, not referenced, because the destructor writes to it and a window may
  // outlive the scope that made it.
  NotingWindow(std::shared_ptr<QStringList> log, const char *name) : log_(std::move(log)), name_(name) {}
  ~NotingWindow() override { *log_ << QStringLiteral("freed ") + name_; }
  // The flag is left as the caller set it, so this window never objects to closing.
  void FormCloseQuery(bool &) override { *log_ << QStringLiteral("asked ") + name_; }

private:
  std::shared_ptr<QStringList> log_;
  QString name_;
};

} // namespace

// The program's windows are asked and freed in its fixed order, whichever library registered them.
TEST_F(OpenWindowsTest, TheCloseQuestionAsksAndFreesTheProgramsWindowsInItsOrder) {
  auto log = std::make_shared<QStringList>();
  // A copy, since the loop below registers the same forms anew while walking this list.
  const auto registered = zkMirvaloFormsHooks().Forms;
  ASSERT_EQ(registered.size(), 14u);
  for (const auto &[form, kind] : registered)
    zkMirvaloFormRegister(*form, {.Create = [log, form = form](QWidget *) -> QWidget * {
                                    // The parent is ignored, so no parent widget can free the
                                    // window and disturb the noted order. The captures are copies
                                    // because the creator runs long after the loop has ended.
                                    return new NotingWindow(log, form->Name());
                                  }});
  // Form() makes a window for a slot that is empty, so this also refills the registry after a
  // round has freed everything. Clearing the log last leaves just the notes of the closing that
  // follows.
  auto openAll = [&] {
    for (const auto &[form, kind] : registered) forms_->Form(*form)->show();
    log->clear();
  };
  openAll();
  EXPECT_TRUE(forms_->CanClose());
  // Question and freeing alternate: one window is gone before the next is asked. The position
  // database and the four Show windows are freed unasked, although NotingWindow could answer there
  // too, so 9 asked and 5 unasked windows give 23 notes.
  EXPECT_EQ(log->join(", ").toStdString(), "asked FormEdit, freed FormEdit, asked FormSamradEdit, freed FormSamradEdit, "
                             "asked FormSamrad, freed FormSamrad, asked FormMOFEdit, freed FormMOFEdit, "
                             "asked FormMIREdit, freed FormMIREdit, asked FormTKPEdit, freed FormTKPEdit, "
                             "asked FormRBPISEdit, freed FormRBPISEdit, freed FormPosDB, freed FormMOFShow, "
                             "freed FormMIRShow, freed FormTKPShow, freed FormRBPISShow, "
                             "asked FormBetMarHistEdit, freed FormBetMarHistEdit, asked FormBetMarHist, freed FormBetMarHist");
  openAll();
  forms_->ReleaseAll(nullptr);
  // ReleaseAll puts no questions, and its order is not quite that of CanClose: FormSamrad goes
  // before FormSamradEdit here, after it there.
  EXPECT_EQ(log->join(", ").toStdString(), "freed FormEdit, freed FormSamrad, freed FormSamradEdit, freed FormMOFEdit, "
                             "freed FormMIREdit, freed FormTKPEdit, freed FormRBPISEdit, freed FormPosDB, "
                             "freed FormMOFShow, freed FormMIRShow, freed FormTKPShow, freed FormRBPISShow, "
                             "freed FormBetMarHistEdit, freed FormBetMarHist");
  EXPECT_EQ(forms_->Count(), 0);
}

// Form() creates on first use and returns the same window afterwards, so the order of calls
// matters: the count is taken before the two editors are first asked for.
TEST_F(OpenWindowsTest, EachSlotMakesItsWindowAndEditorsLeaveWhenFreed) {
  EXPECT_NE(qobject_cast<TfrmPosDB *>(forms_->Form(mfPosDB)), nullptr);
  EXPECT_NE(qobject_cast<TfrmRBPIS *>(forms_->Form(mfRBPISEdit)), nullptr);
  auto *tkpShow = qobject_cast<TfrmTKP *>(forms_->Form(mfTKPShow));
  ASSERT_NE(tkpShow, nullptr);
  EXPECT_TRUE(tkpShow->IsReadOnly());  // prepared for reading
  // The edit instance stays read-only until it is prepared for editing.
  ASSERT_NE(qobject_cast<TfrmTKP *>(forms_->Form(mfTKPEdit)), nullptr);
  EXPECT_TRUE(qobject_cast<TfrmTKP *>(forms_->Form(mfTKPEdit))->IsReadOnly());

  auto *mirShow = qobject_cast<TfrmMOF *>(forms_->Form(mfMIRShow));
  auto *mofEdit = qobject_cast<TfrmMOF *>(forms_->Form(mfMOFEdit));
  ASSERT_TRUE(mirShow && mofEdit);
  // Both theme windows are of class TfrmMOF; the definitions bound to them are what tells MIR from
  // MOF.
  EXPECT_EQ(mirShow->MyDefs(), GetMIRDefs());
  EXPECT_EQ(mofEdit->MyDefs(), GetMOFDefs());
  EXPECT_TRUE(mirShow->IsReadOnly());
  EXPECT_EQ(mirShow->parentWidget(), nullptr);

  // Only a visible digitise button makes the theme editor count as editing.
  QWidget toolbar;
  // The toolbar is never shown in this test, so the change in the answer below comes from the
  // button's own hide().
  auto *tbDigit = new QToolButton(&toolbar);
  mofEdit->SetButtonDigit(tbDigit);
  mofEdit->show();
  EXPECT_EQ(forms_->IsEditing(), "Redigering av Mina omvärldsfaktorer");
  tbDigit->hide();
  EXPECT_EQ(forms_->IsEditing(), "");

  // The editors leave the registry from their own destruction.
  const int count = forms_->Count();
  // Neither editor was used earlier in this test, so each call makes a window that delete takes
  // away at once, and the count must come back to its old value.
  delete forms_->Form(mfEdit);
  delete forms_->Form(mfSamradEdit);
  EXPECT_EQ(forms_->Count(), count);
  // Checked before Form(mfEdit) below, which fills the slot again with a new window.
  EXPECT_FALSE(forms_->FormVisible(mfEdit));
  ASSERT_NE(forms_->Form(mfEdit), nullptr);
  forms_->Form(mfEdit)->show();
  EXPECT_EQ(forms_->IsEditing(), "Redigering av Min renbruksplan");
}

// A text with nothing to show yet is empty, never the bare mark "<>".
TEST_F(OpenWindowsTest, FreshWindowsShowNoEmptyMarkInTheirLabelsOrStatusBars) {
  // Clears the stored export settings before the wizard reads them and again at the end. Being
  // declared first, it is destroyed after the windows, so whatever they store while closing goes
  // too, even when an assertion leaves the test early.
  struct ForgetExport {
    ForgetExport() { TRegistry().DeleteKey(zkDefs->KeyAppExport()); }
    ~ForgetExport() { TRegistry().DeleteKey(zkDefs->KeyAppExport()); }
  } forget;
  TfrmSQLiteLayer sqlite;
  TzkLayerRefSysForm refSys;
  TfrmImgGeoRef geoRef;
  TfrmRBPExport exportWizard;
  exportWizard.ModeSet(emReport);
  TfrmPosDB posDB;
  TfrmGPSCollarImport collarImport;
  QWidget *editor = forms_->Form(mfEdit);
  ASSERT_NE(editor, nullptr);
  const std::pair<const char *, QWidget *> windows[] = {
      {"SQLite", &sqlite}, {"refsys", &refSys}, {"georef", &geoRef}, {"export", &exportWizard}, {"editor", editor},
      {"position database", &posDB}, {"collar import", &collarImport}};
  for (const auto &[name, w] : windows) {
    SCOPED_TRACE(name);
    for (const QLabel *l : w->findChildren<QLabel *>())
      EXPECT_NE(l->text(), QStringLiteral("<>")) << l->objectName().toStdString();
    for (const QStatusBar *bar : w->findChildren<QStatusBar *>())
      EXPECT_NE(bar->currentMessage(), QStringLiteral("<>")) << bar->objectName().toStdString();
    // Searches the whole list, not just the current entry; findText gives -1 when nothing matches.
    for (const QComboBox *combo : w->findChildren<QComboBox *>())
      EXPECT_EQ(combo->findText(QStringLiteral("<>")), -1) << combo->objectName().toStdString();
  }
}

TEST_F(OpenWindowsTest, AnOpenSeasonAnimationKeepsTheProgramOpen) {
  QWidget mainForm;
  // Puts one window in the registry, so that a refused close has something it could wrongly free.
  forms_->Form(mfEdit);
  {
    // The scripted answer lives in this block alone; the second CanClose further down is expected
    // to pass without a message.
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, "Stäng alla fönster med Animering av beteslandsindelning");
    TfrmTimeAnimation::CreateAndShow(&mainForm);
    EXPECT_FALSE(forms_->CanClose());
    EXPECT_EQ(questions->Asked().at(0).Message.DlgType, mtInformation);
  }
  EXPECT_EQ(forms_->Count(), 1);  // nothing touched
  // The user closes the animation: it is freed and no longer keeps the program open.
  ASSERT_NE(mainForm.findChild<TfrmTimeAnimation *>(), nullptr);
  mainForm.findChild<TfrmTimeAnimation *>()->close();
  // Closing merely schedules the deletion, and no event loop runs here to carry it out, so the
  // deferred delete is delivered by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(mainForm.findChild<TfrmTimeAnimation *>(), nullptr);
  EXPECT_TRUE(forms_->CanClose());
  EXPECT_EQ(forms_->Count(), 0);
}

// The position-database command brings its window back from the task bar, but leaves a maximised
// window maximised.
TEST_F(OpenWindowsTest, ThePositionDatabaseCommandRestoresItsWindowOnlyFromMinimised) {
  auto *posDB = qobject_cast<TfrmPosDB *>(forms_->Form(mfPosDB));
  ASSERT_NE(posDB, nullptr);
  struct Case {
    Qt::WindowStates before, after;
  };
  // The states are bit flags and just the minimised bit may go: minimised and maximised together
  // is 1 | 2 = 3, and taking away 1 leaves 2, maximised.
  const Case cases[] = {
      {Qt::WindowNoState, Qt::WindowNoState},
      {Qt::WindowMaximized, Qt::WindowMaximized},
      {Qt::WindowMinimized, Qt::WindowNoState},
      {Qt::WindowMinimized | Qt::WindowMaximized, Qt::WindowMaximized},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.before));
    // One window serves all the cases, so its state is set afresh each time, while it is hidden.
    posDB->setWindowState(c.before);
    posDB->show();
    TfrmPosDB::ShowFor(forms_, nullptr);
    EXPECT_TRUE(posDB->isVisible());
    // Whether the window becomes active depends on the platform, so that flag is masked out before
    // comparing.
    EXPECT_EQ(posDB->windowState() & ~Qt::WindowActive, c.after);
    posDB->hide();
  }
}
