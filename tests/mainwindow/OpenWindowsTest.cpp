// The registry of open windows as the program fills it: the window each slot makes, the theme
// windows' binding and digitise button, editors leaving the registry when freed, and the season
// animation holding the program open.
#include "collars/widgets/FGPSCollarImport.h"
#include "collars/widgets/FPosDB.h"
#include "consultation/widgets/FSamradEdit.h"
#include "core/zkDefs.h"
#include "core/widgets/zkMirvaloForms.h"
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

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QStatusBar>
#include <QToolButton>

using mirvalo::test::ScopedScriptedQuestions;

namespace {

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

} // namespace

TEST_F(OpenWindowsTest, EachSlotMakesItsWindowAndEditorsLeaveWhenFreed) {
  EXPECT_NE(qobject_cast<TfrmPosDB *>(forms_->FormPosDB()), nullptr);
  EXPECT_NE(qobject_cast<TfrmRBPIS *>(forms_->FormRBPISEdit()), nullptr);
  auto *tkpShow = qobject_cast<TfrmTKP *>(forms_->FormTKPShow());
  ASSERT_NE(tkpShow, nullptr);
  EXPECT_TRUE(tkpShow->IsReadOnly());  // prepared for reading
  // The edit instance stays read-only until it is prepared for editing.
  ASSERT_NE(qobject_cast<TfrmTKP *>(forms_->FormTKPEdit()), nullptr);
  EXPECT_TRUE(qobject_cast<TfrmTKP *>(forms_->FormTKPEdit())->IsReadOnly());

  auto *mirShow = qobject_cast<TfrmMOF *>(forms_->FormMIRShow());
  auto *mofEdit = qobject_cast<TfrmMOF *>(forms_->FormMOFEdit());
  ASSERT_TRUE(mirShow && mofEdit);
  EXPECT_EQ(mirShow->MyDefs(), GetMIRDefs());
  EXPECT_EQ(mofEdit->MyDefs(), GetMOFDefs());
  EXPECT_TRUE(mirShow->IsReadOnly());
  EXPECT_EQ(mirShow->parentWidget(), nullptr);

  // Only a visible digitise button makes the theme editor count as editing.
  QWidget toolbar;
  auto *tbDigit = new QToolButton(&toolbar);
  mofEdit->SetButtonDigit(tbDigit);
  mofEdit->show();
  EXPECT_EQ(forms_->IsEditing(), "Redigering av Mina omvärldsfaktorer");
  tbDigit->hide();
  EXPECT_EQ(forms_->IsEditing(), "");

  // The editors leave the registry from their own destruction.
  const int count = forms_->Count();
  delete forms_->FormEdit();
  delete forms_->FormSamradEdit();
  EXPECT_EQ(forms_->Count(), count);
  EXPECT_FALSE(forms_->FormEditVisible());
  ASSERT_NE(forms_->FormEdit(), nullptr);
  forms_->FormEdit()->show();
  EXPECT_EQ(forms_->IsEditing(), "Redigering av Min renbruksplan");
}

// A text with nothing to show yet is empty, never the bare mark "<>".
TEST_F(OpenWindowsTest, FreshWindowsShowNoEmptyMarkInTheirLabelsOrStatusBars) {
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
  QWidget *editor = forms_->FormEdit();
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
    for (const QComboBox *combo : w->findChildren<QComboBox *>())
      EXPECT_EQ(combo->findText(QStringLiteral("<>")), -1) << combo->objectName().toStdString();
  }
}

TEST_F(OpenWindowsTest, AnOpenSeasonAnimationKeepsTheProgramOpen) {
  QWidget mainForm;
  forms_->FormEdit();
  {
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
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(mainForm.findChild<TfrmTimeAnimation *>(), nullptr);
  EXPECT_TRUE(forms_->CanClose());
  EXPECT_EQ(forms_->Count(), 0);
}
