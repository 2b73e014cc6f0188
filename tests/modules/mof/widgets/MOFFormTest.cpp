// The own-themes window over a data folder of the test's own: the first selection, the edit
// modes and their captions, the close question with its three answers, digitising ended by a
// close, the seeding of a fresh land-use folder and a map shape selecting its object.
#include "../MOFTestSupport.h"

#include "editing/widgets/zkDigit.h"
#include "editing/widgets/zkEditingHooksInstall.h"
#include "editing/zkEditingHooks.h"
#include "editing/zkEditHistory.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "modules/mof/widgets/FMOF.h"
#include "modules/mof/widgets/zkMOF.h"
#include "modules/mof/zkMOFKategori.h"
#include "modules/mof/zkMOFLayer.h"
#include "modules/mof/zkMOFPlan.h"
#include "plan/widgets/FEdit.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

const QString kGuidPunkt = QStringLiteral("{00000000-0000-0000-0000-000000000011}");
const QString kGuidBorta = QStringLiteral("{00000000-0000-0000-0000-000000000012}");

// The window of one module over a main map, with the history emptied around it and the stored
// "GUID" put back.
class MOFForm : public ::testing::Test, public MOFFixture {
protected:
  MOFForm() {
    zkEditingHooksInstall();  // the map cursor, as the program's start installs it
    viewer_.resize(400, 400);
    viewer_.SetCSByEPSG(3006);
    Defs().SetViewer(&viewer_, &viewer_);
    EditHistory()->Clear();
  }
  ~MOFForm() override {
    frm_.reset();
    Defs().SetViewer(nullptr, nullptr);
    EditHistory()->Clear();
    for (TzkMOFDefsAbstract *d : {static_cast<TzkMOFDefsAbstract *>(GetMOFDefs()), static_cast<TzkMOFDefsAbstract *>(GetMIRDefs())})
      d->DB()->Close();
    Defs().ValueSet(TzkMOFDefsAbstract::RegLayProp(), "GUID", guid_);
  }
  TfrmMOF &open(bool bMIR, bool bEdit) {
    frm_ = std::make_unique<TfrmMOF>(nullptr, [bMIR] {
      return bMIR ? static_cast<TzkMOFDefsAbstract *>(GetMIRDefs()) : static_cast<TzkMOFDefsAbstract *>(GetMOFDefs());
    });
    frm_->EditStartButtonsSet({nullptr, digit_, editFunctions_, nullptr});
    digit_->hide();
    if (bEdit)
      EXPECT_TRUE(frm_->Prepare4Edit());
    else
      frm_->Prepare4Read();
    return *frm_;
  }
  // Two categories of the own sameby ("Stängsel" with a live and a deleted point) and one of another.
  void WriteRows() {
    MOFFixture::Created();
    Write("Kategorier", {mofKategori("TA", "Stängsel", {{"Punkter", 1}}), mofKategori("TA", "Brunst", {{"Ytor", 1}}),
                         mofKategori("RG", "Annan", {{"Punkter", 1}})});
    Write("Punkter", {mofObject(TGIS_ShapeType::Point, "TA", "Stängsel", {{"GUID", kGuidPunkt}}),
                      mofObject(TGIS_ShapeType::Point, "TA", "Stängsel", {{"GUID", kGuidBorta}, {"Borttag", 2}}),
                      mofObject(TGIS_ShapeType::Point, "RG", "Annan")});
  }
  QString page() const { return frm_->pcPlan->currentWidget()->objectName(); }
  QString selected() const {
    const QTreeWidgetItem *n = frm_->tvMOF->currentItem();
    return n ? n->text(0) : QString();
  }
  QTreeWidgetItem *node(const QString &text) const {
    for (QTreeWidgetItemIterator it(frm_->tvMOF); *it; ++it)
      if ((*it)->text(0) == text) return *it;
    return nullptr;
  }
  void select(const QString &text) {
    ASSERT_NE(node(text), nullptr) << text.toStdString();
    frm_->tvMOF->setCurrentItem(node(text));
    frm_->NodeShow();
  }
  // The window's copy of a new category handed to the plan, one undo step.
  void addKategori(const QString &sName) {
    auto k = TzkFeature::Create<TzkMOFKategori>(frm_->OnMyDefsGet());
    k->SetName(sName);
    k->SetAsPoints(true);
    EditHistory()->TransactionInitialize();
    ASSERT_TRUE(frm_->Plan()->KategoriAdd(k.get())) << frm_->Plan()->Log().join(u'\n').toStdString();
    frm_->ControlsPrepare();
  }
  static QStringList storedKategorier(bool bMIR) {
    QStringList names;
    auto lay = Table(bMIR ? GetMIRDefs()->DBPath() : GetMOFDefs()->DBPath(), "Kategorier");
    for (TGIS_Shape *s : lay->Loop()) names << s->GetFieldAsString("Namn");
    return names;
  }

  ScopedRestore<TzkEditingHooks> keepEditing_{zkEditingHooks()};
  TGIS_ViewerWnd viewer_;
  std::unique_ptr<TfrmMOF> frm_;
  // The main window's tool bar, never shown.
  QWidget bar_;
  QToolButton *digit_ = new QToolButton(&bar_);
  QToolButton *editFunctions_ = new QToolButton(&bar_);
  QString guid_ = Defs().ValueGet(TzkMOFDefsAbstract::RegLayProp(), "GUID", QString());
};

}  // namespace

TEST_F(MOFForm, AnEmptyDatabaseOpensOnTheModulePageInBothInstances) {
  MOFFixture::Created();
  EXPECT_FALSE(open(false, false).Prepare4Read());
  EXPECT_EQ(page(), "tsMOF");
  EXPECT_TRUE(frm_->IsReadOnly());
  EXPECT_TRUE(frm_->panButtons->isHidden());
  EXPECT_EQ(frm_->btnImport1->text(), "Import av annan samebys omvärldsfaktorer ...");
  EXPECT_EQ(frm_->hdrMOFInfo->text(), "Mina omvärldsfaktorer");

  open(false, true);
  EXPECT_EQ(page(), "tsMOF");
  EXPECT_FALSE(frm_->IsReadOnly());
  EXPECT_EQ(frm_->btnImport1->text(), "Import av Mina omvärldsfaktorer");
  EXPECT_TRUE(frm_->btnCheckDB->isHidden());
}

TEST_F(MOFForm, TheFirstSelectionFollowsTheStoredGUIDElseTheOwnSameby) {
  WriteRows();
  struct Case {
    QString guid;
    QString page;
    QString selected;
  };
  const Case cases[] = {{kGuidPunkt, "tsFeature", "Punkt"},
                        {kGuidBorta, "tsKategori", "Muonio sameby"},
                        {QString(), "tsKategori", "Muonio sameby"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.guid.toStdString());
    Defs().ValueSet(TzkMOFDefsAbstract::RegLayProp(), "GUID", c.guid);
    ASSERT_TRUE(open(false, false).Prepare4Read());
    EXPECT_EQ(page(), c.page);
    EXPECT_EQ(selected(), c.selected);
  }
  // The point's node gives its category and sameby; read-only, nothing new can be made.
  ASSERT_TRUE(frm_->NodeSelect(frm_->Plan()->FindGUID(kGuidPunkt)));
  frm_->NodeShow();
  EXPECT_EQ(page(), "tsFeature");
  ASSERT_NE(frm_->KategoriSelected(), nullptr);
  EXPECT_EQ(frm_->KategoriSelected()->Name(), "Stängsel");
  EXPECT_EQ(frm_->SameBySelected()->ExtId(), "TA");
  EXPECT_NE(frm_->PunktSelected(), nullptr);
  EXPECT_FALSE(frm_->actPunktNy->isEnabled());

  // Closing remembers the selected object for the next opening.
  bool canClose = true;
  frm_->FormCloseQuery(canClose);
  EXPECT_TRUE(canClose);
  EXPECT_EQ(Defs().ValueGet(TzkMOFDefsAbstract::RegLayProp(), "GUID", QString()), kGuidPunkt);
}

TEST_F(MOFForm, AMapShapeSelectsItsObject) {
  WriteRows();
  ASSERT_TRUE(open(false, false).Prepare4Read());
  frm_->NodeSelect(frm_->Plan()->FindMySameBy());
  TzkMOFKategori *k = frm_->Plan()->FindMySameBy()->FindKategori("Stängsel");
  ASSERT_NE(k, nullptr);
  TzkFeature *punkt = frm_->Plan()->FindGUID(kGuidPunkt);
  frm_->SelectFromShape(k->LayerPunkter()->GetShape(punkt->UId()));
  EXPECT_EQ(frm_->FeatureSelected(), punkt);
  EXPECT_EQ(page(), "tsFeature");
  frm_->SelectFromShape(nullptr);
  EXPECT_EQ(frm_->FeatureSelected(), punkt);
}

TEST_F(MOFForm, TheEditModesSetCaptionPageAndControlsAndClosingWhileDigitisingOnlyEndsThat) {
  WriteRows();
  open(false, true);
  select("Stängsel");
  ASSERT_EQ(page(), "tsKategori");
  EXPECT_TRUE(frm_->actPunktNy->isEnabled());
  EXPECT_FALSE(frm_->actYtaNy->isEnabled());
  EXPECT_TRUE(frm_->actFeaturesCopyFrom->isEnabled());
  {
    // The object editor is not in this version: the action says so once.
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, "Ny punkt");
    frm_->actPunktNy->trigger();
    EXPECT_EQ(questions->Asked().size(), 1u);
  }

  frm_->SetEditMode(TfrmMOF::emKategoriAndra);
  EXPECT_EQ(frm_->windowTitle(), "Mina omvärldsfaktorer - kategori: ändra befintlig");
  EXPECT_FALSE(frm_->tvMOF->isEnabled());
  EXPECT_TRUE(frm_->btnKategoriAngra->isEnabled());
  frm_->btnKategoriAngra->click();
  EXPECT_EQ(frm_->EditMode(), TfrmMOF::emNone);
  EXPECT_TRUE(frm_->tvMOF->isEnabled());

  TzkMOFKategori *k = frm_->KategoriSelected();
  const auto live = [k] {
    int n = 0;
    for (TGIS_Shape *s : k->LayerPunkter()->Loop()) n += s && !s->IsDeleted() ? 1 : 0;
    return n;
  };
  const int before = live();
  frm_->SetEditMode(TfrmMOF::emPunktNy);
  EXPECT_EQ(frm_->pcMain->currentWidget(), frm_->tsDigit);
  EXPECT_EQ(frm_->windowTitle(), "Mina omvärldsfaktorer - punkt: skapa ny");
  EXPECT_EQ(frm_->MOF()->Digit()->DigitMode(), dmNewPoint);
  EXPECT_TRUE(frm_->Digitising());
  EXPECT_EQ(live(), before + 1);
  EXPECT_FALSE(frm_->actPunktNy->isEnabled());
  {
    ScopedScriptedQuestions questions;
    bool canClose = true;
    frm_->FormCloseQuery(canClose);
    EXPECT_FALSE(canClose);
    EXPECT_TRUE(questions->Asked().empty());
  }
  EXPECT_EQ(frm_->pcMain->currentWidget(), frm_->tsPlan);
  EXPECT_EQ(frm_->EditMode(), TfrmMOF::emNone);
  EXPECT_EQ(frm_->MOF()->Digit()->DigitMode(), dmNone);
  // The empty new point went with the sketch; nothing is left to save.
  EXPECT_EQ(live(), before);
  EXPECT_EQ(frm_->MOF()->Digit()->Sketch(), nullptr);
  EXPECT_FALSE(frm_->btnSave->isEnabled());
}

// Cancel keeps the edits, Don't save drops them and says so in the window's own module name,
// Save stores them; in both databases.
TEST_F(MOFForm, TheCloseQuestionCancelsRevertsOrSaves) {
  struct Case {
    bool mir;
    int answer;
    bool canClose;
    bool stored;
  };
  const Case cases[] = {{false, mrCancel, false, false}, {false, mrNo, true, false}, {true, mrNo, true, false},
                        {false, mrYes, true, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.mir) + " " + std::to_string(c.answer));
    MOFFixture::Created(c.mir);
    open(c.mir, true);
    const QStringList before = storedKategorier(c.mir);
    addKategori("Ny");
    ASSERT_TRUE(frm_->btnSave->isEnabled());
    bool canClose = true;
    {
      ScopedScriptedQuestions questions;
      questions->ExpectMessage(c.answer);
      frm_->FormCloseQuery(canClose);
      EXPECT_EQ(questions->Asked().size(), 1u);
    }
    EXPECT_EQ(canClose, c.canClose);
    EXPECT_EQ(storedKategorier(c.mir).contains("Ny"), c.stored);
    if (c.answer == mrNo) {
      EXPECT_EQ(frm_->MsgText(), frm_->NameMOF() + ": Samtliga redigeringar ångrade");
      EXPECT_EQ(storedKategorier(c.mir), before);
      EXPECT_EQ(EditHistory()->Count(), 0);
      // The read plan shows the stored rows only.
      TzkMOFPlan plan(c.mir ? mirGet() : mofGet());
      plan.Build(true);
      const TzkMOFSameBy *own = plan.FindMySameBy();
      EXPECT_TRUE(!own || !own->FindKategori("Ny"));
    }
    if (c.answer == mrCancel) EXPECT_FALSE(frm_->Plan()->FindMySameBy()->FindKategori("Ny")->Deleted());
    frm_.reset();
    EditHistory()->Clear();
    GetMOFDefs()->DB()->Close();
    GetMIRDefs()->DB()->Close();
  }
}

TEST_F(MOFForm, AFreshLandUseFolderIsSeededWithTheNineteenCategoriesWhenTheEditWindowOpens) {
  ASSERT_FALSE(QFileInfo::exists(GetMIRDefs()->DBPath()));
  // The table check empties the map around it.
  ScopedRestore<TzkEditHooks> keepHooks(zkEditHooks());
  QStringList calls;
  zkEditHooks().ProjectSaveTemp = [](QObject *, const QString &) {};
  zkEditHooks().LegendClose = [&calls](QObject *, QWidget *) { calls << "close"; };
  zkEditHooks().ProjectOpenTemp = [](QObject *, const QString &) {};
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrYes, "Vill du skapa filerna nu?");
    open(true, true);
  }
  EXPECT_TRUE(calls.contains("close"));
  const TzkMOFSameBy *own = frm_->Plan()->FindMySameBy();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->Count(), 19);
  EXPECT_EQ(storedKategorier(true).size(), 19);
  ASSERT_NE(node("Muonio sameby"), nullptr);
  EXPECT_EQ(node("Muonio sameby")->childCount(), 19);
  EXPECT_EQ(selected(), "Muonio sameby");
  EXPECT_EQ(page(), "tsKategori");
  EXPECT_EQ(frm_->windowTitle(), "Min vazaveza");
  // Nothing is left to save or undo after the seeding.
  EXPECT_FALSE(frm_->btnSave->isEnabled());
  EXPECT_FALSE(frm_->btnUnDo->isEnabled());
}
