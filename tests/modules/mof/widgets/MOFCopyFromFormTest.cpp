// "Kopiera ifrån ..." from the module window: the command opens the copy window for the selected
// category, and the window fills the category from a chosen culture inventory.
#include "../MOFTestSupport.h"

#include "editing/widgets/zkEditingHooksInstall.h"
#include "editing/zkEditingHooks.h"
#include "editing/zkEditHistory.h"
#include "kit/widgets/GisViewer.h"
#include "modules/mof/widgets/FMOF.h"
#include "modules/mof/widgets/FMOFCopyFrom.h"
#include "modules/mof/zkMOFCopyFrom.h"
#include "modules/mof/zkMOFKategori.h"
#include "modules/mof/zkMOFPlan.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

// Sets up one category in the database, opens the module window on it and selects it, so each test
// starts with a current category. The body depends on this order: the category is written before
// the window is created and prepared, and the tree is searched only after Prepare4Edit.
class MOFCopyFromForm : public ::testing::Test, public MOFFixture {
protected:
  MOFCopyFromForm() {
    zkEditingHooksInstall();
    viewer_.resize(400, 400);
    viewer_.SetCSByEPSG(3006);
    Defs().SetViewer(&viewer_, &viewer_);
    EditHistory()->Clear();
    // A category without a template, holding points with a "KartObjekt" field.
    MOFFixture::Created();
    Write("Kategorier", {mofKategori("TA", "Fornminnen", {{"Punkter", 1}, {"StringFld1", "KartObjekt"}, {"UseFld1", 1}})});
    frm_ = std::make_unique<TfrmMOF>(nullptr, [] { return static_cast<TzkMOFDefsAbstract *>(GetMOFDefs()); });
    frm_->EditStartButtonsSet({nullptr, digit_, editFunctions_, nullptr});
    digit_->hide();
    EXPECT_TRUE(frm_->Prepare4Edit());
    for (QTreeWidgetItemIterator it(frm_->tvMOF); *it; ++it)
      if ((*it)->text(0) == "Fornminnen") frm_->tvMOF->setCurrentItem(*it);
    frm_->NodeShow();
  }
  // The window is reset explicitly because as a member it would otherwise be destroyed after this
  // body, when the viewer is already detached and the database closed.
  ~MOFCopyFromForm() override {
    frm_.reset();
    Defs().SetViewer(nullptr, nullptr);
    EditHistory()->Clear();
    GetMOFDefs()->DB()->Close();
  }
  // Two rows whose KartObjekt prefixes differ: TA0001 begins with the "TA" given to mofKategori,
  // XB0002 does not, so one copy is expected. The local QFile closes on return, which flushes the
  // rows before the path is used.
  QString writeCsv() const {
    const QString path = Root() + "/kultur.csv";
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("KartObjekt,XKoord,YKoord\nTA0001,7000000,1500000\nXB0002,7000100,1500100\n");
    return path;
  }

  // Declared first, so it is initialised before the constructor body installs the editing hooks
  // and is destroyed after the members below.
  ScopedRestore<TzkEditingHooks> keepEditing_{zkEditingHooks()};
  TGIS_ViewerWnd viewer_;
  std::unique_ptr<TfrmMOF> frm_;
  QWidget bar_;
  // Both buttons are children of bar_, which deletes them; bar_ must therefore stay declared above
  // them.
  QToolButton *digit_ = new QToolButton(&bar_);
  QToolButton *editFunctions_ = new QToolButton(&bar_);
};

}  // namespace

TEST_F(MOFCopyFromForm, TheCommandOpensTheCopyWindowOfTheSelectedCategory) {
  ASSERT_TRUE(frm_->KategoriSelected());
  ASSERT_TRUE(frm_->actFeaturesCopyFrom->isEnabled());
  QString title;
  QStringList captions;
  // Queued before the trigger, since a modal window blocks there; the callback runs in its event
  // loop, reads the window and cancels it so that trigger can return.
  QTimer::singleShot(0, [&] {
    if (auto *dlg = qobject_cast<TfrmMOFCopyFrom *>(QApplication::activeModalWidget())) {
      title = dlg->windowTitle();
      // A checked button gets a leading "*", so "*<>" below means the third source is chosen and
      // its text is "<>".
      for (QRadioButton *rb : dlg->rbSource) captions << (rb->isChecked() ? "*" : "") + rb->text();
      dlg->btnCancel->click();
    }
  });
  ScopedScriptedQuestions questions;  // no "not in this version" message
  frm_->actFeaturesCopyFrom->trigger();
  EXPECT_TRUE(questions->Asked().empty());
  EXPECT_EQ(title, "Fornminnen - kopiera ifrån ...");
  EXPECT_EQ(captions, (QStringList{"", "", "*<>"})) << "without a template only source 3, empty";
}

TEST_F(MOFCopyFromForm, AChosenInventoryFillsTheCategory) {
  TzkMOFKategori *k = frm_->KategoriSelected();
  ASSERT_TRUE(k);
  TfrmMOFCopyFrom dlg(frm_.get(), frm_->Plan(), k, nullptr);
  // The window is never shown here, so isVisible would be false for every panel; isHidden tells
  // which were explicitly hidden.
  EXPECT_TRUE(dlg.panSource[0]->isHidden() && dlg.panSource[1]->isHidden());
  {
    ScopedScriptedQuestions questions;
    questions->ExpectOpenFile({writeCsv()}, "Öppna valfritt tema");
    dlg.btnOpenFree->click();
  }
  EXPECT_TRUE(dlg.rbSource[2]->isChecked());
  EXPECT_EQ(dlg.rbSource[2]->text(), "kultur.csv");
  dlg.btnCopy->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.Made(), 1) << "another sameby's object is not copied";
  // Fatal on mismatch, because the next line reads feature 0.
  ASSERT_EQ(k->Punkter()->Count(), 1);
  EXPECT_EQ(static_cast<TzkMOFFeature *>(k->Punkter()->Features(0))->Fld(0), "TA0001");
  EXPECT_TRUE(frm_->Plan()->MustSave()) << "the copies are unsaved edits";
}
