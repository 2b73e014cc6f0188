// The own-themes window over a data folder of the test's own: the first selection, the edit
// modes and their captions, the close question with its three answers, digitising ended by a
// close, the seeding of a fresh land-use folder, a map shape selecting its object, the category
// editor with admin mode, and the tree's selection, icons, drops, blinking and zooming.
#include "../MOFTestSupport.h"
#include "MapMouseTestSupport.h"
#include "../../tkp_rbpis/widgets/ImpExpScript.h"

#include "core/widgets/zkDefsWindows.h"
#include "core/zkSplash.h"
#include "editing/widgets/zkDigit.h"
#include "editing/widgets/zkEditSketch.h"
#include "editing/widgets/zkGISCursor.h"
#include "kit/GisCS.h"
#include "editing/widgets/zkEditingHooksInstall.h"
#include "editing/zkEditingHooks.h"
#include "editing/zkEditHistory.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "modules/mof/widgets/FMOF.h"
#include "modules/mof/widgets/FMOFImpExp.h"
#include "modules/mof/widgets/zkMOF.h"
#include "modules/mof/zkMOFKategori.h"
#include "modules/mof/zkMOFLayer.h"
#include "modules/mof/zkMOFPlan.h"
#include "plan/widgets/FEdit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPlainTextEdit>

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <tuple>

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
  // The edit window in admin mode with a new category begun.
  void kategoriNewStart() {
    WriteRows();
    open(false, true);
    select("Stängsel");
    frm_->actAdminExecute();
    frm_->actKategoriNyExecute();
  }
  // The template of the name chosen in the editor's list.
  void templateChoose(const QString &sName) {
    const int i = frm_->cmbKatStd->findText(sName);
    ASSERT_GE(i, 0) << sName.toStdString();
    frm_->cmbKatStd->setCurrentIndex(i);
    frm_->cmbKatStdChange();
  }
  // The window's copy of a new category handed to the plan, one undo step.
  void addKategori(const QString &sName) {
    auto k = TzkFeature::Create<TzkMOFKategori>(frm_->OnMyDefsGet());
    k->SetName(sName);
    k->SetAsPoints(true);
    frm_->History()->TransactionInitialize();
    ASSERT_TRUE(frm_->Plan()->KategoriAdd(k.get())) << frm_->Plan()->Log().join(u'\n').toStdString();
    frm_->ControlsPrepare();
  }
  static QStringList storedKategorier(bool bMIR) {
    QStringList names;
    auto lay = Table(bMIR ? GetMIRDefs()->DBPath() : GetMOFDefs()->DBPath(), "Kategorier");
    for (TGIS_Shape *s : lay->Loop()) names << s->GetFieldAsString("Namn");
    return names;
  }

  // A category of all three kinds whose first field ("Art") offers the predators' value list.
  void WriteAllKinds() {
    MOFFixture::Created();
    Write("Kategorier", {mofKategori("TA", "Allt", {{"Punkter", 1}, {"Linjer", 1}, {"Ytor", 1}, {"UseFld1", 1}, {"StringFld1", "Art"},
                                                    {"ValuesFld1", "Rovdjur"}})});
  }
  // The edit window shown over the map, whose view is Scale map units per pixel from (500000, 7000000).
  void openShown(double Scale) {
    open(false, true);
    frm_->show();
    viewer_.SetVisibleExtent(GisExtent(500000, 7000000, 500000 + 400 * Scale, 7000000 + 400 * Scale));
    frm_->MOF()->Digit()->SetTickClock([this] { return tick_ += 10000; });
    frm_->MOF()->Digit()->Prepare();
  }
  // A press and release in the map as the main window passes them on.
  void click(QPoint Down, QPoint Up) {
    ASSERT_NE(Defs().DigitTool(), nullptr);
    Defs().DigitTool()->MapMouseDown(mirvalo::test::MapMouseAt(viewer_, Down));
    Defs().DigitTool()->MapMouseUp(mirvalo::test::MapMouseAt(viewer_, Up));
  }
  void click(QPoint At) { click(At, At); }
  TGIS_Point map(QPoint At) const { return viewer_.ScreenToMap(At); }

  quint32 tick_ = 0;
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
  const Case cases[] = {{kGuidPunkt, "tsFeature", "Stängsel (Punkt)"},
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

// The window freed while shown (as the forms' release does when the map closes) lets go of the
// main map's digitising tool; letting go never drops another window's hand-over.
TEST_F(MOFForm, AShownWindowFreedLetsGoOfTheDigitisingToolButNotOfAnothersHandOver) {
  WriteRows();
  openShown(1);
  ASSERT_EQ(Defs().DigitTool(), static_cast<TzkMapTool *>(frm_.get()));
  frm_.reset();
  EXPECT_EQ(Defs().DigitTool(), nullptr);

  openShown(1);
  ASSERT_EQ(Defs().DigitTool(), static_cast<TzkMapTool *>(frm_.get()));
  struct Other : TzkMapTool {
    void MapMouseDown(const TzkMapMouse &) override {}
    void MapMouseMove(const TzkMapMouse &) override {}
    void MapMouseUp(const TzkMapMouse &) override {}
    void MapKeyUp(int &, Qt::KeyboardModifiers) override {}
  } other;
  // No tool handed over is the state before the window, and after the test whatever happens.
  mirvalo::test::ScopedSetting<TzkMapTool *> none([] { return static_cast<TzkMapTool *>(nullptr); },
                                                  [](TzkMapTool *v) { zkDefs->SetDigitTool(v); });
  Defs().SetDigitTool(&other);
  frm_.reset();
  EXPECT_EQ(Defs().DigitTool(), &other);
}

// A snap distance that is no number says so; the next valid one is taken and clears the message.
TEST_F(MOFForm, ASnapDistanceThatIsNoNumberSaysSoUntilAValidOneIsTyped) {
  WriteRows();
  openShown(1);
  const double before = frm_->MOF()->Digit()->SnapDistanceMap.XMax;
  for (const char *text : {"x", "nan", "inf"}) {
    frm_->edtSnapDist->setText(text);
    emit frm_->edtSnapDist->textEdited(text);
    EXPECT_EQ(frm_->MsgText(), QString::fromUtf8("Felaktigt värde för vidhäftningsavstånd")) << text;
    EXPECT_EQ(frm_->MOF()->Digit()->SnapDistanceMap.XMax, before) << text;
  }
  frm_->edtSnapDist->setText("12");
  emit frm_->edtSnapDist->textEdited("12");
  EXPECT_EQ(frm_->MsgText(), QString());
  EXPECT_EQ(frm_->MOF()->Digit()->SnapDistanceMap.XMax, 12);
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
    // A new point starts digitising without a question; Avbryt of the page ends it.
    ScopedScriptedQuestions questions;
    frm_->actPunktNy->trigger();
    EXPECT_EQ(frm_->EditMode(), TfrmMOF::emPunktNy);
    EXPECT_EQ(frm_->MsgText(), "Klicka för position. Drag för definiera rotation och storlek");
    frm_->btnMapEditCancel->click();
    EXPECT_EQ(frm_->EditMode(), TfrmMOF::emNone);
    EXPECT_TRUE(questions->Asked().empty());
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
      EXPECT_EQ(frm_->History()->Count(), 0);
      // The read plan shows the stored rows only.
      TzkMOFPlan plan(zkSplashNone(), c.mir ? mirGet() : mofGet());
      plan.Build(true);
      const TzkMOFSameBy *own = plan.FindMySameBy();
      EXPECT_TRUE(!own || !own->FindKategori("Ny"));
    }
    if (c.answer == mrCancel) {
      EXPECT_FALSE(frm_->Plan()->FindMySameBy()->FindKategori("Ny")->Deleted());
    }
    frm_.reset();
    EditHistory()->Clear();
    GetMOFDefs()->DB()->Close();
    GetMIRDefs()->DB()->Close();
  }
}

// The other module's edit window may open beside one that is not digitising: its opening, its
// edits and its close with "Don't save" leave this window's undo steps alone.
TEST_F(MOFForm, AnotherEditWindowLeavesThisWindowsUndoSteps) {
  WriteRows();
  MOFFixture::Created(true);
  Write("Kategorier", {mofKategori("TA", "Flyttled", {{"Punkter", 1}})}, true);
  const auto newKategori = [](TfrmMOF &w, const QString &sName) {
    w.actAdminExecute();
    w.actKategoriNyExecute();
    w.edtKategoriName->setText(sName);
    w.cbKategoriPunkter->setChecked(true);
    w.btnKategoriOkClick();
    ASSERT_EQ(w.MsgText(), "Ny kategori skapad");
  };
  open(false, true);
  frm_->show();
  select("Stängsel");
  newKategori(*frm_, "Ny");
  ASSERT_TRUE(frm_->btnUnDo->isEnabled());
  {
    TfrmMOF other(nullptr, [] { return static_cast<TzkMOFDefsAbstract *>(GetMIRDefs()); });
    other.EditStartButtonsSet({nullptr, digit_, editFunctions_, nullptr});
    ASSERT_TRUE(other.Prepare4Edit());
    other.show();
    frm_->ControlsPrepare();
    EXPECT_TRUE(frm_->btnUnDo->isEnabled()) << "opening the other window";
    newKategori(other, "Annan");
    bool canClose = true;
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrNo);
    other.FormCloseQuery(canClose);
    EXPECT_TRUE(canClose);
    other.hide();
  }
  frm_->ControlsPrepare();
  EXPECT_TRUE(frm_->btnUnDo->isEnabled()) << "closing the other window";
  frm_->btnUnDoClick();
  EXPECT_EQ(node("Ny"), nullptr);
  EXPECT_NE(node("Stängsel"), nullptr);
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
  EXPECT_EQ(frm_->windowTitle(), "Min vazaveza - Muonio sameby");
  // Nothing is left to save or undo after the seeding.
  EXPECT_FALSE(frm_->btnSave->isEnabled());
  EXPECT_FALSE(frm_->btnUnDo->isEnabled());
}

// The editor's checks in their order, each stopping with its message and leaving the mode on;
// a live name in another case is refused, the category's own name in another case accepted.
// A stored name longer than the width (from outside) shows whole and refuses nothing while only looked at.
TEST_F(MOFForm, AStoredCategoryNameTooLongShowsWithoutARefusal) {
  MOFFixture::Created();
  Write("Kategorier", {mofKategori("TA", "Stängsel", {{"Punkter", 1}}),
                       mofKategori("TA", "Ett mycket långt kategorinamn", {{"Punkter", 1}})});
  open(false, true);
  select("Ett mycket långt kategorinamn");
  EXPECT_EQ(frm_->edtKategoriName->text(), "Ett mycket långt kategorinamn");
  EXPECT_EQ(frm_->MsgText(), QString());
}

TEST_F(MOFForm, TheCategoryEditorChecksInOrderAndStoresWhatPasses) {
  WriteRows();
  open(false, true);
  select("Stängsel");
  EXPECT_FALSE(frm_->InAdmin());
  EXPECT_TRUE(frm_->btnKategoriAndra->isHidden());
  frm_->actAdminExecute();
  ASSERT_TRUE(frm_->InAdmin());
  EXPECT_FALSE(frm_->btnKategoriAndra->isHidden());

  frm_->actKategoriNyExecute();
  ASSERT_EQ(frm_->EditMode(), TfrmMOF::emKategoriNy);
  EXPECT_FALSE(frm_->InAdmin());
  EXPECT_TRUE(frm_->edtKategoriName->isEnabled());
  EXPECT_EQ(frm_->edtKatTransparency->text(), "100");
  EXPECT_EQ(frm_->udMinScale->value(), 0);
  // Typed or pasted past the width, the change is refused whole and said; a name put in whole
  // is refused by Ok, never cut to fit.
  const QString tooLong = "Namn för kategori får vara högst 16 tecken";
  frm_->edtKategoriName->setText("Ett mycket");
  frm_->edtKategoriName->insert(" långt kategorinamn");
  EXPECT_EQ(frm_->edtKategoriName->text(), "Ett mycket");
  EXPECT_EQ(frm_->MsgText(), tooLong);
  frm_->edtKategoriName->backspace();  // a change that is taken clears the refusal
  EXPECT_EQ(frm_->MsgText(), QString());
  frm_->edtKategoriName->setText("Sexton tecken ok");
  frm_->edtKategoriName->end(false);
  frm_->edtKategoriName->insert("!");
  EXPECT_EQ(frm_->edtKategoriName->text(), "Sexton tecken ok");
  EXPECT_EQ(frm_->MsgText(), tooLong);
  frm_->edtKategoriName->setText("Ett mycket långt kategorinamn");
  EXPECT_EQ(frm_->edtKategoriName->text(), "Ett mycket långt kategorinamn");
  frm_->btnKategoriOk->click();
  EXPECT_EQ(frm_->EditMode(), TfrmMOF::emKategoriNy);
  EXPECT_EQ(frm_->MsgText(), tooLong);
  frm_->edtKategoriName->end(false);
  frm_->edtKategoriName->backspace();  // still too long: the refusal stays
  EXPECT_EQ(frm_->MsgText(), tooLong);
  struct Case {
    QString name;
    bool punkter;
    QString transparency;
    QString msg;
  };
  const Case cases[] = {
      {"   ", true, "50", "Namn för kategori måste anges"},
      {" stängsel ", true, "50", "Kategori med namnet \"stängsel\" finns redan"},
      {"Ny", false, "50", "Åtminstone en av punkter, linjer och ytor måste väljas"},
      {"Ny", true, "", "Felaktig transparens"},
      {"Ny", true, "mycket", "Felaktig transparens"},
      {"Ny", true, "-5", "Felaktig transparens"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.msg.toStdString());
    frm_->edtKategoriName->setText(c.name);
    frm_->cbKategoriPunkter->setChecked(c.punkter);
    frm_->edtKatTransparency->setText(c.transparency);
    frm_->btnKategoriOkClick();
    EXPECT_EQ(frm_->MsgText(), c.msg);
    EXPECT_EQ(frm_->EditMode(), TfrmMOF::emKategoriNy);
  }
  frm_->edtKategoriName->setText(" Ny ");
  frm_->edtKategoriTxt->setText(" Ny kategori ");
  frm_->edtKatTransparency->setText("150");
  frm_->edtKategoriFld[0]->setText(" Art ");
  frm_->cbKategoriFld[0]->setChecked(true);
  // The "-" entry is no list; a list chosen is kept by its name.
  frm_->cmbKatVal[0]->setCurrentIndex(frm_->cmbKatVal[0]->findText("-"));
  frm_->cmbKatVal[1]->setCurrentIndex(frm_->cmbKatVal[1]->findText("Rovdjur"));
  frm_->btnKategoriOkClick();
  EXPECT_EQ(frm_->MsgText(), "Ny kategori skapad");
  EXPECT_EQ(frm_->EditMode(), TfrmMOF::emNone);
  EXPECT_TRUE(frm_->InAdmin());
  TzkMOFKategori *ny = frm_->Plan()->FindMySameBy()->FindKategori("Ny");
  ASSERT_NE(ny, nullptr);
  EXPECT_EQ(frm_->KategoriSelected(), ny);
  EXPECT_EQ(ny->Transparency(), 100);
  EXPECT_EQ(ny->Txt(), "Ny kategori");
  EXPECT_TRUE(ny->AsPoints());
  EXPECT_EQ(ny->Field1()->Namn(), "Art");
  EXPECT_TRUE(ny->Field1()->Use());
  EXPECT_EQ(ny->Field1()->ValuesNameFld(), "");
  EXPECT_EQ(ny->Field2()->ValuesNameFld(), "Rovdjur");
  EXPECT_FALSE(frm_->edtKategoriName->isEnabled());

  // Renaming to its own name in another case passes the name check.
  select("Stängsel");
  frm_->actKategoriAndraExecute();
  ASSERT_EQ(frm_->EditMode(), TfrmMOF::emKategoriAndra);
  EXPECT_EQ(frm_->edtKategoriName->text(), "Stängsel");
  frm_->edtKategoriName->setText("STÄNGSEL");
  frm_->btnKategoriOkClick();
  EXPECT_EQ(frm_->MsgText(), "Befintlig kategori ändrad");
  ASSERT_NE(frm_->KategoriSelected(), nullptr);
  EXPECT_EQ(frm_->KategoriSelected()->Name(), "STÄNGSEL");

  // Without a category the editor shows the defaults; a change needs one.
  frm_->KategoriShow(nullptr);
  EXPECT_EQ(frm_->edtKatTransparency->text(), "100");
  EXPECT_EQ(frm_->udMinScale->value(), 0);
  EXPECT_EQ(frm_->udMinScaleLabels->value(), 0);
  select("Muonio sameby");
  frm_->actKategoriAndraExecute();
  EXPECT_EQ(frm_->MsgText(), "Välj en kategori i trädet");
  EXPECT_EQ(frm_->EditMode(), TfrmMOF::emNone);
}

TEST_F(MOFForm, AdminModeIsOnlyForTheEditInstanceAndAvbrytKeepsIt) {
  WriteRows();
  open(false, false);
  frm_->actAdminExecute();
  EXPECT_FALSE(frm_->InAdmin());
  EXPECT_FALSE(frm_->actAdmin->isEnabled());

  open(false, true);
  select("Brunst");
  frm_->actAdminExecute();
  frm_->actKategoriAndraExecute();
  EXPECT_FALSE(frm_->actAdmin->isEnabled());
  frm_->edtKategoriName->setText("Annat");
  frm_->btnKategoriAngraClick();
  EXPECT_EQ(frm_->EditMode(), TfrmMOF::emNone);
  EXPECT_TRUE(frm_->InAdmin());
  EXPECT_EQ(frm_->edtKategoriName->text(), "Brunst");
  EXPECT_FALSE(frm_->btnSave->isEnabled());
  frm_->actAdminExecute();
  EXPECT_FALSE(frm_->InAdmin());
}

// A template replaces what was typed; the new category is one undo step.
TEST_F(MOFForm, ANewCategoryFromTheTemplateKalvAndItsUndo) {
  kategoriNewStart();
  EXPECT_FALSE(frm_->cmbKatStd->isHidden());
  frm_->edtKategoriName->setText("Skrivet");
  frm_->cbKategoriPunkter->setChecked(true);
  frm_->edtKategoriFld[4]->setText("skrivet");
  templateChoose("Kalv");
  EXPECT_EQ(frm_->edtKategoriName->text(), "Kalv");
  EXPECT_EQ(frm_->edtKategoriTxt->text(), "Kalvningsland");
  EXPECT_FALSE(frm_->cbKategoriPunkter->isChecked());
  EXPECT_TRUE(frm_->cbKategoriYtor->isChecked());
  EXPECT_EQ(frm_->edtKategoriFld[4]->text(), "");
  EXPECT_EQ(frm_->edtKatTransparency->text(), "30");

  const int steps = frm_->History()->Count();
  frm_->btnKategoriOkClick();
  EXPECT_EQ(frm_->MsgText(), "Ny kategori skapad");
  EXPECT_EQ(frm_->History()->Count(), steps + 1);
  TzkMOFKategori *kalv = frm_->Plan()->FindMySameBy()->FindKategori("Kalv");
  ASSERT_NE(kalv, nullptr);
  EXPECT_EQ(kalv->MinScale(), 1000000);
  EXPECT_EQ(frm_->KategoriSelected(), kalv);
  EXPECT_NE(node("Kalv"), nullptr);
  EXPECT_TRUE(frm_->cmbKatStd->isHidden());

  frm_->btnUnDoClick();
  const TzkMOFKategori *gone = frm_->Plan()->FindMySameBy()->FindKategori("Kalv");
  EXPECT_TRUE(!gone || gone->Deleted());
  EXPECT_EQ(node("Kalv"), nullptr);
}

// The templates read again while the editor lists them: the item chosen names the new template.
TEST_F(MOFForm, ATemplateChosenAfterTheTemplatesWereReadAgainIsTheNewOne) {
  kategoriNewStart();
  ASSERT_GT(frm_->cmbKatStd->count(), 0);
  frm_->KatStd()->Read();
  templateChoose("Kalv");
  EXPECT_EQ(frm_->edtKategoriName->text(), "Kalv");
  EXPECT_EQ(frm_->edtKategoriTxt->text(), "Kalvningsland");
}

// Another sameby's categories brought in while the window reads: the plan is built again before
// the tree, and the tree's nodes find their objects in the new plan, never in the old one.
TEST_F(MOFForm, AnImportOfAnotherSamebyFindsTheSelectionInThePlanBuiltAgain) {
  WriteRows();
  open(false, false);
  const QString zip = Root() + "/Annan.zip";
  {
    TfrmMOFImpExp exp(nullptr, frm_->Plan());
    exp.SetExportSameBy(frm_->Plan()->Find("RG"));
    exp.SetExportPath(zip);
    exp.btnExportClick();
    ASSERT_TRUE(QFileInfo::exists(zip)) << exp.Memo().toStdString();
  }
  select("Annan");
  ASSERT_NE(frm_->KategoriSelected(), nullptr);
  QString memo;
  ImpExpAnswerNext(zip, memo);
  frm_->btnImport1->click();
  EXPECT_TRUE(memo.contains("Annan")) << memo.toStdString();
  select("Annan");
  EXPECT_EQ(frm_->KategoriSelected(), frm_->Plan()->Find("RG")->FindKategori("Annan"));
}

// The import and a sameby's export run with the window minimised, one category's export over it;
// afterwards the window is as it was.
// The theme window is never minimised under its exchange window: the desktop would take the
// exchange window, its child, away with it.
TEST_F(MOFForm, TheExchangeWindowRunsOverTheThemeWindowWhichStaysShown) {
  WriteRows();
  openShown(1);
  select("Stängsel");
  struct Case {
    QPushButton *button;
    bool bMinimised;
  };
  for (const Case c : {Case{frm_->btnImport1, false}, Case{frm_->btnExportSameby, false}, Case{frm_->btnKatExport, false}}) {
    SCOPED_TRACE(c.button->objectName().toStdString());
    bool bRan = false, bMinimised = false;
    QTimer::singleShot(0, [&] {
      auto *dlg = dynamic_cast<TfrmPlanModuleImpExp *>(QApplication::activeModalWidget());
      if (!dlg) return;
      bRan = true;
      bMinimised = frm_->isMinimized();
      dlg->reject();
    });
    select(c.button == frm_->btnExportSameby ? "Muonio sameby" : "Stängsel");
    c.button->click();
    EXPECT_TRUE(bRan);
    EXPECT_EQ(bMinimised, c.bMinimised);
    EXPECT_FALSE(frm_->isMinimized());
  }
}

TEST_F(MOFForm, DeletingACategoryAsksAndTakesItsObjectsInOneUndoStep) {
  WriteRows();
  open(false, true);
  select("Stängsel");
  frm_->actAdminExecute();
  TzkFeature *punkt = frm_->Plan()->FindGUID(kGuidPunkt);
  ASSERT_NE(punkt, nullptr);
  const int steps = frm_->History()->Count();
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrNo, "Ska aktuell kategori med ev tillhörande punkter/linjer/ytor raderas?");
    frm_->actKategoriTaBortExecute();
  }
  EXPECT_NE(node("Stängsel"), nullptr);
  EXPECT_EQ(frm_->History()->Count(), steps);
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrYes, "Ska aktuell kategori");
    frm_->actKategoriTaBortExecute();
  }
  EXPECT_EQ(node("Stängsel"), nullptr);
  EXPECT_EQ(frm_->History()->Count(), steps + 1);
  EXPECT_TRUE(punkt->Deleted());
  EXPECT_EQ(selected(), "Brunst");
  frm_->btnUnDoClick();
  EXPECT_NE(node("Stängsel"), nullptr);
}

namespace {

// A category of points and lines, one grouped by its first field, one of lines only, and one of
// ten points for blinking.
void writeTreeRows(MOFFixture &Fx) {
  Fx.Created();
  std::vector<TKPRow> punkter;
  Fx.Write("Kategorier",
                    {mofKategori("TA", "Blandad", {{"Punkter", 1}, {"Linjer", 1}}),
                     mofKategori("TA", "Grupp", {{"Punkter", 1}, {"UseFld1", 1}, {"StringFld1", "Art"}, {"KatNiv1", "1"}}),
                     mofKategori("TA", "Leder", {{"Linjer", 1}}), mofKategori("TA", "Tio", {{"Punkter", 1}})});
  TKPRow far = mofObject(TGIS_ShapeType::Point, "TA", "Blandad");
  far.Points = {{502000, 7001000}};
  punkter = {mofObject(TGIS_ShapeType::Point, "TA", "Blandad"), far,
             mofObject(TGIS_ShapeType::Point, "TA", "Grupp", {{"StringFld1", "Björn"}}),
             mofObject(TGIS_ShapeType::Point, "TA", "Grupp", {{"StringFld1", "Varg"}})};
  for (int i = 0; i < 10; ++i) punkter.push_back(mofObject(TGIS_ShapeType::Point, "TA", "Tio"));
  Fx.Write("Punkter", punkter);
  Fx.Write("Linjer", {mofObject(TGIS_ShapeType::Arc, "TA", "Blandad"), mofObject(TGIS_ShapeType::Arc, "TA", "Blandad"),
                               mofObject(TGIS_ShapeType::Arc, "TA", "Leder")});
}

}  // namespace

// A shown node names itself in the caption and, with a shape, in the status bar and the map; after
// an edit mode the caption follows the node again.
TEST_F(MOFForm, AShownNodeSetsCaptionAndStatusAndMarksItsShape) {
  WriteRows();
  open(false, true);
  TzkMOFKategori *kat = frm_->Plan()->FindMySameBy()->FindKategori("Stängsel");
  TzkFeature *punkt = frm_->Plan()->FindGUID(kGuidPunkt);
  ASSERT_NE(punkt, nullptr);
  const QString sPunkt = punkt->DisplayName() + " " + punkt->ChangeString();
  struct Case {
    QString node, caption, status;
  };
  const Case cases[] = {
      {"Mina omvärldsfaktorer", "Mina omvärldsfaktorer", ""},
      {"Muonio sameby", "Mina omvärldsfaktorer - Muonio sameby", ""},
      {"Stängsel", "Kategori: Stängsel " + kat->ChangeString(), "Kategori: Stängsel, " + kat->ChangeString()},
      {"Punkter", "Mina omvärldsfaktorer - punkter", "Kategori: Stängsel, " + kat->ChangeString()},
      {punkt->DisplayName(), sPunkt, "Punkt: " + punkt->DisplayName() + ", " + punkt->ChangeString()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.node.toStdString());
    select(c.node);
    EXPECT_EQ(frm_->windowTitle(), c.caption);
    EXPECT_EQ(frm_->barInfo->currentMessage(), c.status);
  }
  TGIS_Shape *shp = kat->LayerPunkter()->GetShape(punkt->UId());
  ASSERT_NE(shp, nullptr);
  EXPECT_TRUE(shp->IsSelected());
  select("Stängsel");
  EXPECT_FALSE(kat->LayerPunkter()->GetShape(punkt->UId())->IsSelected());
  select(punkt->DisplayName());
  frm_->actPunktNy->trigger();
  EXPECT_EQ(frm_->windowTitle(), "Mina omvärldsfaktorer - punkt: skapa ny");
  frm_->btnMapEditCancel->click();
  EXPECT_EQ(frm_->windowTitle(), sPunkt);
}

TEST_F(MOFForm, TheTreeHasTheModuleAsRootAndSeveralSelectedObjectsCount) {
  writeTreeRows(*this);
  open(false, true);
  QTreeWidgetItem *punkter = node("Blandad")->child(0);
  QTreeWidgetItem *linjer = node("Blandad")->child(1);
  ASSERT_EQ(punkter->text(0), "Punkter");
  ASSERT_EQ(linjer->text(0), "Linjer");
  frm_->tvMOF->setCurrentItem(punkter->child(0));
  punkter->child(1)->setSelected(true);
  EXPECT_EQ(frm_->SelectedFeatures().size(), 2u);
  // Only siblings of the current node stay selected; a node elsewhere taken in starts anew.
  linjer->child(0)->setSelected(true);
  EXPECT_FALSE(frm_->tvMOF->selectedItems().contains(linjer->child(0)));
  EXPECT_EQ(frm_->SelectedFeatures().size(), 2u);
  frm_->tvMOF->setCurrentItem(linjer->child(0), 0, QItemSelectionModel::Select);
  EXPECT_EQ(frm_->tvMOF->selectedItems(), QList<QTreeWidgetItem *>{linjer->child(0)});
  frm_->tvMOF->setCurrentItem(punkter->child(0));
  punkter->child(1)->setSelected(true);
  // The root carries the module's name; objects their kind.
  EXPECT_EQ(frm_->tvMOF->topLevelItem(0)->text(0), frm_->NameMOF());
  EXPECT_EQ(frm_->NodeImage(punkter->child(0)), 6);
  EXPECT_EQ(frm_->NodeImage(linjer->child(0)), 7);
}

TEST_F(MOFForm, AnIconClickShowsAllOfAPartlyShownCategoryThenHidesItAndShowsAHiddenGroupAlone) {
  writeTreeRows(*this);
  open(false, true);
  TzkMOFKategori *blandad = frm_->Plan()->FindMySameBy()->FindKategori("Blandad");
  blandad->LayerPunkter()->ActiveExtendedSet(true);
  blandad->LayerLinjer()->ActiveExtendedSet(false);
  frm_->TreeImagesRefresh(frm_->tvMOF->topLevelItem(0));
  EXPECT_EQ(frm_->NodeImage(node("Blandad")), 5);
  EXPECT_EQ(frm_->NodeImage(node("Blandad")->child(1)), 3);
  frm_->NodeVisibilityToggle(node("Blandad"));
  EXPECT_TRUE(blandad->LayerLinjer()->Active());
  EXPECT_TRUE(blandad->LayerPunkter()->Active());
  EXPECT_EQ(frm_->NodeImage(node("Blandad")), 2);
  frm_->NodeVisibilityToggle(node("Blandad"));
  EXPECT_FALSE(blandad->LayerLinjer()->Active());
  EXPECT_FALSE(blandad->LayerPunkter()->Active());
  EXPECT_EQ(frm_->NodeImage(node("Blandad")), 3);
  frm_->NodeVisibilityToggle(node("Blandad")->child(0));
  EXPECT_TRUE(blandad->LayerPunkter()->Active());
  EXPECT_EQ(frm_->NodeImage(node("Blandad")), 5);

  TzkMOFKategori *grupp = frm_->Plan()->FindMySameBy()->FindKategori("Grupp");
  grupp->LayerPunkter()->ActiveExtendedSet(false);
  frm_->TreeImagesRefresh(frm_->tvMOF->topLevelItem(0));
  ASSERT_NE(node("Björn"), nullptr);
  ASSERT_NE(node("Varg"), nullptr);
  EXPECT_EQ(frm_->NodeImage(node("Björn")), 3);
  frm_->NodeVisibilityToggle(node("Björn"));
  EXPECT_TRUE(grupp->LayerPunkter()->Active());
  EXPECT_EQ(frm_->NodeImage(node("Björn")), 2);
  EXPECT_EQ(frm_->NodeImage(node("Varg")), 3);
  // A hidden group gives nothing to blink or zoom to.
  frm_->tvMOF->setCurrentItem(node("Grupp"));
  EXPECT_EQ(frm_->SelectedFeatures().size(), 1u);
}

// A grouping node stands for its first object: that one is selected, shown and can be changed.
TEST_F(MOFForm, AGroupingNodeSelectsItsFirstObject) {
  writeTreeRows(*this);
  open(false, true);
  const TzkMOFKategori *grupp = frm_->Plan()->FindMySameBy()->FindKategori("Grupp");
  for (const char *value : {"Björn", "Varg"}) {
    SCOPED_TRACE(value);
    select(value);
    ASSERT_NE(frm_->PunktSelected(), nullptr);
    EXPECT_EQ(frm_->PunktSelected()->Fld(0), value);
    EXPECT_EQ(frm_->PunktSelected()->Parent(), grupp->Punkter());
    EXPECT_EQ(frm_->KategoriSelected(), grupp);
    EXPECT_EQ(page(), "tsFeature");
    EXPECT_TRUE(frm_->actFeatureAndra->isEnabled());
  }
}

// Each drop asks through the question front and is one undo step.
TEST_F(MOFForm, DropsAreRefusedMergedCopiedOrMovedAsAnswered) {
  writeTreeRows(*this);
  open(false, true);
  const auto kat = [this](const char *name) { return frm_->Plan()->FindMySameBy()->FindKategori(name); };
  const auto kind = [this](const char *name, int iKind) { return node(name)->child(iKind); };
  // Blandad's first two children are its points and lines.
  ASSERT_FALSE(frm_->DragResolve(kind("Blandad", 0)->child(0), kind("Blandad", 0)->child(1)));
  ASSERT_FALSE(frm_->DragResolve(node("Blandad"), kind("Blandad", 1)));
  EXPECT_TRUE(frm_->DragResolve(kind("Blandad", 1)->child(0), kind("Blandad", 1)->child(1)));

  struct Case {
    std::function<const QTreeWidgetItem *()> source, target;
    int answer;
    QString question;
    std::function<void()> check;
  };
  const Case cases[] = {
      {[&] { return kind("Blandad", 1)->child(0); }, [&] { return kind("Blandad", 1)->child(1); }, mrNo,
       "Slå samman Blandad (Linje) med Blandad (Linje)?",
       [&] { EXPECT_EQ(kat("Blandad")->Linjer()->CountExistant(), 2); }},
      {[&] { return kind("Blandad", 1)->child(0); }, [&] { return kind("Blandad", 1)->child(1); }, mrYes,
       "Slå samman Blandad (Linje) med Blandad (Linje)?",
       [&] { EXPECT_EQ(kat("Blandad")->Linjer()->CountExistant(), 1); }},
      {[&] { return kind("Blandad", 1)->child(0); }, [&] { return node("Leder"); }, mrCancel,
       "Kopiera Blandad (Linje) (Blandad) till Leder (Ja=Kopiera, Nej=Flytta, Avbryt=Inget alls)?",
       [&] { EXPECT_EQ(kat("Leder")->Linjer()->CountExistant(), 1); }},
      {[&] { return kind("Blandad", 1)->child(0); }, [&] { return kind("Leder", 0)->child(0); }, mrYes,
       "Kopiera Blandad (Linje) (Blandad) till Leder (Ja=Kopiera, Nej=Flytta, Avbryt=Inget alls)?",
       [&] {
         EXPECT_EQ(kat("Leder")->Linjer()->CountExistant(), 2);
         EXPECT_EQ(kat("Blandad")->Linjer()->CountExistant(), 1);
       }},
      {[&] { return node("Blandad"); }, [&] { return node("Leder"); }, mrNo,
       "Kopiera alla objekt (Blandad) till Leder (Ja=Kopiera, Nej=Flytta, Avbryt=Inget alls)?",
       [&] {
         EXPECT_EQ(kat("Leder")->Linjer()->CountExistant(), 3);
         EXPECT_EQ(kat("Blandad")->Linjer()->CountExistant(), 0);
         EXPECT_EQ(kat("Blandad")->Punkter()->CountExistant(), 0);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.question.toStdString() + " " + std::to_string(c.answer));
    const int steps = frm_->History()->Count();
    const QTreeWidgetItem *source = c.source();
    frm_->tvMOF->setCurrentItem(const_cast<QTreeWidgetItem *>(source));
    ASSERT_TRUE(frm_->DragResolve(source, c.target()));
    {
      ScopedScriptedQuestions questions;
      questions->ExpectMessage(c.answer, c.question);
      frm_->TreeDrop(source, c.target());
      EXPECT_EQ(questions->Asked().size(), 1u);
    }
    EXPECT_EQ(frm_->History()->Count(), steps + (c.answer == mrYes || (c.answer == mrNo && c.question.startsWith("Kopiera")) ? 1 : 0));
    c.check();
  }
}

TEST_F(MOFForm, BlinkingSlowsDownAndAsksFromTenObjects) {
  const struct {
    int count, times, delay;
  } cases[] = {{3, 4, 100}, {4, 2, 100}, {9, 2, 50}, {10, 2, 50}, {12, 2, 10}};
  for (const auto &c : cases) {
    int times = 0, delay = 0;
    TfrmMOF::BlinkTiming(c.count, times, delay);
    EXPECT_EQ(times, c.times) << c.count;
    EXPECT_EQ(delay, c.delay) << c.count;
  }
  writeTreeRows(*this);
  open(false, true);
  frm_->Plan()->FindMySameBy()->FindKategori("Tio")->LayerPunkter()->ActiveExtendedSet(true);
  frm_->tvMOF->setCurrentItem(node("Tio"));
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrNo, "Ska 10 objekt blinkas?");
  frm_->btnBlink->click();
  EXPECT_EQ(questions->Asked().size(), 1u);
}

TEST_F(MOFForm, ZoomingCentresOnOnePointAndShowsTwoWithAMargin) {
  writeTreeRows(*this);
  open(false, true);
  frm_->Plan()->FindMySameBy()->FindKategori("Blandad")->LayerPunkter()->ActiveExtendedSet(true);
  QTreeWidgetItem *punkter = node("Blandad")->child(0);
  frm_->tvMOF->setCurrentItem(punkter->child(0));
  // A map with something in it has a scale.
  auto ground = std::make_unique<TGIS_LayerVector>();
  ground->Build({}, GisNoWorld(), TGIS_ShapeType::Point);
  ground->SetName("Grund");
  ground->SetCSByEPSG(3006);
  for (const TGIS_Point &g : {TGIS_Point{490000, 6990000}, TGIS_Point{510000, 7010000}}) {
    TGIS_Shape *shp = ground->CreateShape();
    shp->AddPart();
    shp->AddPoint(g);
  }
  ground->RecalcExtent();
  viewer_.Add(std::move(ground));
  const TGIS_Point p{500000, 7000000};
  for (double scale : {1e-4, 1e-6}) {
    viewer_.SetScale(scale);
    frm_->btnZoomToSelected->click();
    EXPECT_NEAR(viewer_.Center().X, p.X, 1);
    EXPECT_NEAR(viewer_.Center().Y, p.Y, 1);
    // 1:50 000 unless the map was closer already.
    const double expected = std::max(scale, 2e-5);
    EXPECT_NEAR(viewer_.Scale() / expected, 1.0, 1e-6) << scale;
  }
  frm_->tvMOF->setCurrentItem(punkter);
  frm_->btnZoomToSelected->click();
  const TGIS_Extent e = viewer_.VisibleExtent();
  // 2000 by 1000 grown by 100 on every side; the map's shape may add to one direction.
  EXPECT_NEAR(e.Center().X, 501000, 1);
  EXPECT_NEAR(e.Center().Y, 7000500, 1);
  EXPECT_GE(e.Width(), 2200 - 1);
  EXPECT_GE(e.Height(), 1200 - 1);
  EXPECT_TRUE(std::abs(e.Width() - 2200) < 1 || std::abs(e.Height() - 1200) < 1);
}

// A plain click keeps the point's size without rotation; a drag gives the drag's length as size in
// metres (at most 20239) and its direction as rotation in radians.
TEST_F(MOFForm, APointTakesRotationAndSizeFromTheDragThatPlacesIt) {
  WriteAllKinds();
  struct Case {
    const char *what;
    double scale;
    QPoint down, up;
    int size;
    bool meter;
    double rot;
  };
  // 60 by 80 pixels is a drag of 100 pixels.
  const Case cases[] = {
      {"click", 1.006, {100, 300}, {103, 300}, 10, false, 0},
      {"drag", 1.006, {100, 300}, {160, 220}, 101, true, std::atan2(80.0, 60.0)},
      {"long drag", 300, {100, 300}, {160, 220}, 20239, true, std::atan2(80.0, 60.0)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    openShown(c.scale);
    select("Allt");
    const QSize planSize = frm_->size();
    frm_->actPunktNyExecute();
    ASSERT_EQ(frm_->pcMain->currentWidget(), frm_->tsDigit);
    EXPECT_EQ(frm_->height(), 200);
    // The moving circle shows 300 map units on the page, the snap distance once snapping is switched.
    TzkGISCursor *cursor = zkGISCursor(&Defs());
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->MovingCircleRadius(), 300);
    frm_->cbSnap->click();
    frm_->cbSnap->click();
    EXPECT_EQ(cursor->MovingCircleRadius(), frm_->MOF()->Digit()->SnapDistanceMap.XMax);
    click(c.down, c.up);
    ASSERT_EQ(page(), "tsFeature");
    EXPECT_EQ(frm_->pcMain->currentWidget(), frm_->tsPlan);
    EXPECT_EQ(frm_->MsgText(), "Fyll i uppgifter. Klicka i kartan för att placera ev etikett.");
    EXPECT_EQ(frm_->PunktEdit()->Size(), c.size);
    EXPECT_EQ(frm_->PunktEdit()->SizeIsMeter(), c.meter);
    EXPECT_NEAR(frm_->PunktEdit()->Rot(), c.rot, 1e-9);
    EXPECT_EQ(frm_->edtFeatureSize->text(), QString::number(c.size));
    frm_->btnFeatureAngraClick();
    EXPECT_EQ(frm_->EditMode(), TfrmMOF::emNone);
    // The window's own size comes back.
    EXPECT_EQ(frm_->size(), planSize);
    frm_.reset();
  }
}

// The editor's checks at their bounds, spaces in numbers, the label size without a label, and the
// line's width.
TEST_F(MOFForm, TheObjectEditorsChecksRefuseAndAcceptAtTheirBounds) {
  WriteAllKinds();
  openShown(1);
  select("Allt");
  frm_->actPunktNyExecute();
  click({100, 100});
  ASSERT_EQ(page(), "tsFeature");
  struct Case {
    int kind;  // 0 metres, 1 points
    QString size;
    QString msg;
    int stored;
  };
  const Case cases[] = {
      {1, "33", "Symboler får högst vara 32 punkter", 0},
      {1, "32", "", 32},
      {1, QString::fromUtf8("3\u00a02"), "", 32},
      {0, "20240", "Symboler får högst vara 20239 meter", 0},
      {0, "20 239", "", 20239},
      {0, "0", "Felaktig storlek angiven", 0},
      {0, "abc", "Felaktig storlek angiven", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size.toStdString());
    frm_->cmbFeatureSize->setCurrentIndex(c.kind);
    frm_->cmbFeatureSizeChange();
    frm_->edtFeatureSize->setText(c.size);
    const bool ok = frm_->FeatureCollect();
    EXPECT_EQ(ok, c.msg.isEmpty());
    EXPECT_EQ(frm_->MsgText(), c.msg);
    if (ok) {
      EXPECT_EQ(frm_->PunktEdit()->Size(), c.stored);
    }
    if (ok) {
      EXPECT_EQ(frm_->edtFeatureSize->text(), QString::number(c.stored));
    }
  }
  // No label: the size is stored as 8 whatever the input shows; with one it is read.
  frm_->edtFeatureSize->setText("500");
  frm_->edtLabelSize->setText("0");
  frm_->cmbLabel->setCurrentIndex(0);
  EXPECT_TRUE(frm_->FeatureCollect());
  EXPECT_EQ(frm_->PunktEdit()->MapLabel(), "");
  EXPECT_EQ(frm_->PunktEdit()->MapLabelSize(), 8);
  ASSERT_EQ(frm_->cmbLabel->findText("Art"), 2);
  frm_->cmbLabel->setCurrentIndex(2);
  EXPECT_FALSE(frm_->FeatureCollect());
  EXPECT_EQ(frm_->MsgText(), "Felaktig etikettstorlek angiven");
  frm_->edtLabelSize->setText("1 2");
  EXPECT_TRUE(frm_->FeatureCollect());
  EXPECT_EQ(frm_->PunktEdit()->MapLabel(), "StringFld1");
  EXPECT_EQ(frm_->PunktEdit()->MapLabelSize(), 12);
  // Only the first field offers its list while editing; a value of the list in other letter case is
  // the list's value, any other stays as typed.
  const std::vector<std::tuple<QString, QString, int>> values = {{"varg", "Varg", 1}, {"Vargen", "Vargen", -1}};
  for (const auto &[typed, shown, index] : values) {
    frm_->FedtFld[0]->setEditText(typed);
    frm_->ControlsPrepare();
    EXPECT_EQ(frm_->FedtFld[0]->currentIndex(), index) << typed.toStdString();
    EXPECT_EQ(frm_->FedtFld[0]->currentText(), shown);
  }
  EXPECT_GT(frm_->FedtFld[0]->count(), 0);
  EXPECT_TRUE(frm_->FedtFld[0]->isVisible());
  EXPECT_FALSE(frm_->FedtFld[1]->isVisible());
  frm_->btnFeatureAngraClick();
  EXPECT_EQ(frm_->FedtFld[0]->count(), 0);

  frm_->actLinjeNyExecute();
  for (QPoint p : {QPoint(100, 100), QPoint(200, 100)}) click(p);
  frm_->panFinishSketch->click();
  ASSERT_EQ(page(), "tsFeature");
  for (const auto &[text, msg] : std::vector<std::pair<QString, QString>>{
           {"-1", "Felaktig linjetjocklek angiven"}, {"x", "Felaktig linjetjocklek angiven"}, {"0", ""}}) {
    frm_->edtFeatureSize->setText(text);
    EXPECT_EQ(frm_->FeatureCollect(), msg.isEmpty()) << text.toStdString();
    EXPECT_EQ(frm_->MsgText(), msg);
  }
  EXPECT_EQ(frm_->LinjeEdit()->Width(), 0);
}

// One object of each kind drawn with a value, a label and a symbol, saved, and read back so by a new
// window; a release while the editor shows moves the label, not the point.
TEST_F(MOFForm, OneObjectOfEachKindIsDrawnWithLabelAndSymbolSavedAndReadBack) {
  WriteAllKinds();
  openShown(1);
  select("Allt");
  const auto fill = [this](const QString &sArt) {
    ASSERT_EQ(page(), "tsFeature");
    frm_->FedtFld[0]->setEditText(sArt);
    frm_->cmbLabel->setCurrentIndex(frm_->cmbLabel->findText("Art"));
    frm_->edtLabelSize->setText("10");
    ASSERT_GT(frm_->cmbFeatureSymbol->count(), 1);
    frm_->cmbFeatureSymbol->setCurrentIndex(1);
  };
  frm_->actPunktNyExecute();
  click({100, 100});
  fill("Järv");
  const TGIS_Point labelAt = map({150, 120});
  ASSERT_NE(Defs().DigitTool(), nullptr);
  Defs().DigitTool()->MapMouseUp(mirvalo::test::MapMouseAt(viewer_, {150, 120}));
  EXPECT_EQ(frm_->MsgText(), "Etikettplacering uppdaterad");
  EXPECT_TRUE(frm_->cbLabelPos->isChecked());
  frm_->btnFeatureOkClick();
  EXPECT_EQ(frm_->MsgText(), "Ny punkt skapad");
  EXPECT_EQ(frm_->EditMode(), TfrmMOF::emNone);

  frm_->actLinjeNyExecute();
  for (QPoint p : {QPoint(100, 200), QPoint(200, 200), QPoint(200, 300)}) click(p);
  frm_->panFinishSketch->click();
  fill("Lo");
  frm_->btnFeatureOkClick();
  EXPECT_EQ(frm_->MsgText(), "Ny linje skapad");

  frm_->actYtaNyExecute();
  for (QPoint p : {QPoint(250, 250), QPoint(350, 250), QPoint(350, 350)}) click(p);
  frm_->panFinishSketch->click();
  fill("Varg");
  frm_->btnFeatureOkClick();
  EXPECT_EQ(frm_->MsgText(), "Ny yta skapad");

  frm_->btnSaveClick();
  EXPECT_EQ(frm_->MsgText(), "Redigeringar sparade");
  frm_.reset();

  open(false, true);
  TzkMOFKategori *kat = frm_->Plan()->FindMySameBy()->FindKategori("Allt");
  ASSERT_NE(kat, nullptr);
  ASSERT_EQ(kat->Punkter()->Count(), 1);
  ASSERT_EQ(kat->Linjer()->Count(), 1);
  ASSERT_EQ(kat->Ytor()->Count(), 1);
  const auto *p = static_cast<TzkMOFPunkt *>(kat->Punkter()->Features(0));
  EXPECT_EQ(p->Fld(0), "Järv");
  EXPECT_EQ(p->MapLabel(), "StringFld1");
  EXPECT_EQ(p->MapLabelSize(), 10);
  EXPECT_NEAR(p->MapLabelPosX(), labelAt.X, 1e-6);
  EXPECT_NEAR(p->MapLabelPosY(), labelAt.Y, 1e-6);
  // The point stayed where it was placed.
  TGIS_Shape *ps = kat->LayerPunkter()->GetShape(p->UId());
  ASSERT_NE(ps, nullptr);
  EXPECT_NEAR(ps->GetPoint(0, 0).X, map({100, 100}).X, 1e-6);
  for (TzkFeature *f : {kat->Linjer()->Features(0), kat->Ytor()->Features(0)}) {
    const auto *o = static_cast<TzkMOFFeature *>(f);
    EXPECT_EQ(o->MapLabel(), "StringFld1");
    EXPECT_GT(o->Sym(), 0);
  }
  EXPECT_EQ(static_cast<TzkMOFFeature *>(kat->Linjer()->Features(0))->Fld(0), "Lo");
  EXPECT_EQ(static_cast<TzkMOFFeature *>(kat->Ytor()->Features(0))->Fld(0), "Varg");
}

// Three points dropped onto the colour panel take the colour in one undo step.
TEST_F(MOFForm, ThreePointsGivenAColourByADropChangeInOneUndoStep) {
  MOFFixture::Created();
  Write("Kategorier", {mofKategori("TA", "Stängsel", {{"Punkter", 1}})});
  Write("Punkter", {mofObject(TGIS_ShapeType::Point, "TA", "Stängsel"), mofObject(TGIS_ShapeType::Point, "TA", "Stängsel"),
                    mofObject(TGIS_ShapeType::Point, "TA", "Stängsel")});
  open(false, true);
  TzkMOFKategori *kat = frm_->Plan()->FindMySameBy()->FindKategori("Stängsel");
  ASSERT_EQ(kat->Punkter()->Count(), 3);
  const auto colours = [&] {
    std::vector<uint32_t> c;
    for (int i = 0; i < kat->Punkter()->Count(); ++i) c.push_back(static_cast<TzkMOFFeature *>(kat->Punkter()->Features(i))->Color().ARGB);
    return c;
  };
  const std::vector<uint32_t> before = colours();
  frm_->tvMOF->clearSelection();
  // The current node first: several are selected only among its siblings.
  frm_->tvMOF->setCurrentItem(node("Stängsel (Punkt)"));
  for (QTreeWidgetItemIterator it(frm_->tvMOF); *it; ++it)
    if ((*it)->text(0) == "Stängsel (Punkt)") (*it)->setSelected(true);
  ASSERT_EQ(frm_->tvMOF->selectedItems().size(), 3);
  {
    ScopedScriptedQuestions questions;
    // The dialog's alpha is dropped.
    questions->ExpectColor(QColor(10, 20, 30, 40));
    frm_->DropColor();
  }
  kat = frm_->Plan()->FindMySameBy()->FindKategori("Stängsel");
  EXPECT_EQ(colours(), std::vector<uint32_t>(3, 0xFF0A141Eu));
  frm_->btnUnDoClick();
  kat = frm_->Plan()->FindMySameBy()->FindKategori("Stängsel");
  EXPECT_EQ(colours(), before);
  EXPECT_FALSE(frm_->History()->UnDoPossible());

  // The size: the input lifted into a small dialog, back in its place afterwards, disabled.
  frm_->tvMOF->clearSelection();
  // The current node first: several are selected only among its siblings.
  frm_->tvMOF->setCurrentItem(node("Stängsel (Punkt)"));
  for (QTreeWidgetItemIterator it(frm_->tvMOF); *it; ++it)
    if ((*it)->text(0) == "Stängsel (Punkt)") (*it)->setSelected(true);
  QWidget *sizeParent = frm_->edtFeatureSize->parentWidget();
  frm_->cmbFeatureSize->setCurrentIndex(1);
  frm_->edtFeatureSize->setText("12");
  QTimer::singleShot(0, frm_.get(), [this] {
    auto *dlg = frm_->findChild<QDialog *>("dlgSmall");
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->windowTitle(), "Ange Pkter:");
    dlg->findChild<QPushButton *>("btnOk")->click();
  });
  frm_->DropSize();
  kat = frm_->Plan()->FindMySameBy()->FindKategori("Stängsel");
  for (int i = 0; i < 3; ++i) {
    const auto *p = static_cast<TzkMOFPunkt *>(kat->Punkter()->Features(i));
    EXPECT_EQ(p->Size(), 12);
    EXPECT_FALSE(p->SizeIsMeter());
  }
  EXPECT_EQ(frm_->edtFeatureSize->parentWidget(), sizeParent);
  EXPECT_FALSE(frm_->edtFeatureSize->isEnabled());
  frm_->btnUnDoClick();
  EXPECT_FALSE(frm_->History()->UnDoPossible());
}

// "Del klar" on an empty first part starts a new part; "Kasta om" reverses a line but asks for a
// distance along the selected line for a point; the clipping tools want a polygon of the theme table.
TEST_F(MOFForm, TheDrawingToolsReportWhatTheyDid) {
  WriteAllKinds();
  Write("Linjer", {mofObject(TGIS_ShapeType::Arc, "TA", "Allt")});
  openShown(1);
  select("Allt");
  frm_->actYtaNyExecute();
  EXPECT_TRUE(frm_->panFinishPart->isEnabled());
  EXPECT_FALSE(frm_->panPktFromGeoTag->isEnabled());
  frm_->panFinishPart->click();
  EXPECT_EQ(frm_->MsgText(), "Ny del skapad");
  frm_->panSketchClipIntersection->click();
  EXPECT_EQ(frm_->MsgText(), "Välj ett ytobjekt i tematabellen");
  frm_->btnMapEditCancel->click();

  frm_->actLinjeNyExecute();
  EXPECT_FALSE(frm_->panFinishPart->isEnabled());
  for (QPoint p : {QPoint(100, 100), QPoint(200, 100)}) click(p);
  TzkEditSketch *sketch = frm_->MOF()->Digit()->Sketch();
  ASSERT_NE(sketch, nullptr);
  const TGIS_Point first = sketch->PointFirst();
  frm_->panSketchSwap->click();
  EXPECT_NEAR(sketch->PointFirst().X, map({200, 100}).X, 1e-6);
  EXPECT_NEAR(first.X, map({100, 100}).X, 1e-6);
  frm_->btnMapEditCancel->click();

  frm_->actPunktNyExecute();
  EXPECT_TRUE(frm_->panPktFromGeoTag->isEnabled());
  {
    // Nothing reversed and nothing asked without a selected line.
    ScopedScriptedQuestions questions;
    frm_->panSketchSwap->click();
    EXPECT_TRUE(questions->Asked().empty());
    EXPECT_EQ(frm_->pcMain->currentWidget(), frm_->tsDigit);
  }
  frm_->btnMapEditCancel->click();

  // A line selected in a selected layer of the table of contents: the point goes 100 m along it.
  TzkMOFKategori *kat = frm_->KategoriSelected();
  ASSERT_EQ(kat->Linjer()->Count(), 1);
  TGIS_LayerVector *lines = kat->LayerLinjer();
  lines->SetActive(true);
  lines->GetShape(kat->Linjer()->Features(0)->UId())->MakeEditable()->SetSelected(true);
  QTreeWidget toc;
  auto *node = new QTreeWidgetItem(&toc, {"Linjer"});
  node->setData(0, Qt::UserRole, lines->Handle().ToVariant());
  node->setSelected(true);
  TzkDefsWindows &windows = zkDefsWindows(&Defs());
  QTreeWidget *const tocBefore = windows.Tree();
  const mirvalo::test::AtScopeEnd restore([&] { windows.SetTree(tocBefore); });
  windows.SetTree(&toc);
  frm_->actPunktNyExecute();
  {
    ScopedScriptedQuestions questions;
    questions->ExpectInput(true, "100", "Ange avstånd från start");
    frm_->panSketchSwap->click();
    EXPECT_EQ(questions->PendingCount(), 0);
  }
  TzkEditSketch *point = frm_->MOF()->Digit()->Sketch();
  ASSERT_NE(point, nullptr);
  ASSERT_EQ(point->PartPointCount(0), 1);
  EXPECT_NEAR(point->PointFirst().X, 500000 + 100 / std::numbers::sqrt2, 1e-6);
  EXPECT_NEAR(point->PointFirst().Y, 7000000 + 100 / std::numbers::sqrt2, 1e-6);
  frm_->btnMapEditCancel->click();
}

// A photograph tagged with a position makes a point there, in the layer's system, and joins the new
// point's documents at Ok; one without a position is refused.
TEST_F(MOFForm, AGeotaggedPhotoMakesAPointThatHoldsIt) {
  WriteAllKinds();
  TempDir tmp;
  const auto photo = [&tmp](const QString &name, bool bTagged) {
    const QString path = tmp.file(name);
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::gray);
    EXPECT_TRUE(img.save(path, "JPG"));
    if (bTagged) {
      auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
      image->readMetadata();
      image->exifData()["Exif.GPSInfo.GPSLatitude"] = std::string("65/1 30/1 0/1");
      image->exifData()["Exif.GPSInfo.GPSLatitudeRef"] = std::string("N");
      image->exifData()["Exif.GPSInfo.GPSLongitude"] = std::string("18/1 15/1 0/1");
      image->exifData()["Exif.GPSInfo.GPSLongitudeRef"] = std::string("E");
      image->writeMetadata();
    }
    return path;
  };
  const QString plain = photo("plain.jpg", false), tagged = photo("ren.jpg", true);
  openShown(1);
  select("Allt");
  frm_->actPunktNyExecute();
  {
    ScopedScriptedQuestions questions;
    questions->ExpectOpenFile({}, "geotaggad");
    frm_->panPktFromGeoTag->click();
    questions->ExpectOpenFile({plain}, "geotaggad");
    frm_->panPktFromGeoTag->click();
    EXPECT_EQ(frm_->MsgText(), "Välj en geotaggad bild");
    EXPECT_EQ(frm_->pcMain->currentWidget(), frm_->tsDigit);
    questions->ExpectOpenFile({tagged}, "geotaggad");
    frm_->panPktFromGeoTag->click();
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  ASSERT_EQ(page(), "tsFeature");
  frm_->cmbFeatureSymbol->setCurrentIndex(0);
  frm_->btnFeatureOkClick();
  ASSERT_EQ(frm_->MsgText(), "Ny punkt skapad");
  TzkMOFKategori *kat = frm_->Plan()->FindMySameBy()->FindKategori("Allt");
  ASSERT_EQ(kat->Punkter()->Count(), 1);
  TzkFeature *p = kat->Punkter()->Features(0);
  TGIS_Shape *shp = kat->LayerPunkter()->GetShape(p->UId());
  ASSERT_NE(shp, nullptr);
  constexpr double kRad = std::numbers::pi / 180;
  const TGIS_Point expected = kat->LayerPunkter()->CS()->FromWGS(GisPoint(18.25 * kRad, 65.5 * kRad));
  EXPECT_NEAR(shp->GetPoint(0, 0).X, expected.X, 1e-3);
  EXPECT_NEAR(shp->GetPoint(0, 0).Y, expected.Y, 1e-3);
  EXPECT_TRUE(QFile::exists(QDir(p->DocsFolder()).filePath("ren.jpg"))) << p->DocsFolder().toStdString();
}

// Changing the selected point moves it where the map is clicked; deleting it asks nothing, selects
// its category, and is undone in one step.
TEST_F(MOFForm, ChangingAnObjectMovesItAndDeletingAsksNothingAndIsUndone) {
  WriteRows();
  openShown(1);
  select("Stängsel (Punkt)");
  ASSERT_TRUE(frm_->actFeatureAndra->isEnabled());
  frm_->actFeatureAndra->trigger();
  EXPECT_EQ(frm_->EditMode(), TfrmMOF::emPunktAndra);
  ASSERT_EQ(frm_->pcMain->currentWidget(), frm_->tsDigit);
  click({50, 60});
  ASSERT_EQ(page(), "tsFeature");
  frm_->btnFeatureOkClick();
  EXPECT_EQ(frm_->MsgText(), "Aktuell punkt ändrad");
  TzkFeature *moved = frm_->Plan()->FindGUID(kGuidPunkt);
  ASSERT_NE(moved, nullptr);
  TGIS_Shape *shp = frm_->Plan()->FindMySameBy()->FindKategori("Stängsel")->LayerPunkter()->GetShape(moved->UId());
  ASSERT_NE(shp, nullptr);
  EXPECT_NEAR(shp->GetPoint(0, 0).X, map({50, 60}).X, 1e-6);
  frm_->btnUnDoClick();
  select("Stängsel (Punkt)");
  ASSERT_NE(frm_->PunktSelected(), nullptr);
  ASSERT_TRUE(frm_->actFeatureTaBort->isEnabled());
  const auto live = [this] {
    return frm_->Plan()->FindMySameBy()->FindKategori("Stängsel")->Punkter()->Count() -
           int(frm_->Plan()->FindGUID(kGuidPunkt) && frm_->Plan()->FindGUID(kGuidPunkt)->Deleted());
  };
  const int before = live();
  {
    ScopedScriptedQuestions questions;
    frm_->actFeatureTaBort->trigger();
    EXPECT_TRUE(questions->Asked().empty());
  }
  EXPECT_EQ(live(), before - 1);
  EXPECT_EQ(selected(), "Stängsel");
  frm_->btnUnDoClick();
  EXPECT_EQ(live(), before);
  EXPECT_FALSE(frm_->History()->UnDoPossible());
}

// After a deletion the editor selects the earlier live sibling, the later one only for the first.
TEST_F(MOFForm, ADeletedObjectHandsTheSelectionToTheEarlierSibling) {
  const QString g[] = {QStringLiteral("{00000000-0000-0000-0000-000000000021}"),
                       QStringLiteral("{00000000-0000-0000-0000-000000000022}"),
                       QStringLiteral("{00000000-0000-0000-0000-000000000023}")};
  struct Case {
    int iDelete, iSelected;
  };
  MOFFixture::Created();
  Write("Kategorier", {mofKategori("TA", "Stängsel", {{"Punkter", 1}})});
  Write("Punkter", {mofObject(TGIS_ShapeType::Point, "TA", "Stängsel", {{"GUID", g[0]}}),
                    mofObject(TGIS_ShapeType::Point, "TA", "Stängsel", {{"GUID", g[1]}}),
                    mofObject(TGIS_ShapeType::Point, "TA", "Stängsel", {{"GUID", g[2]}})});
  open(false, true);
  for (const Case c : {Case{1, 0}, Case{0, 1}, Case{2, 1}}) {
    SCOPED_TRACE(c.iDelete);
    ASSERT_TRUE(frm_->NodeSelect(frm_->Plan()->FindGUID(g[c.iDelete])));
    frm_->NodeShow();
    ASSERT_TRUE(frm_->actFeatureTaBort->isEnabled());
    frm_->actFeatureTaBort->trigger();
    ASSERT_NE(frm_->PunktSelected(), nullptr);
    EXPECT_EQ(frm_->PunktSelected()->GUID(), g[c.iSelected]);
    frm_->btnUnDoClick();
  }
}

// The editors keep their room: the category editor scrolls rather than being squeezed in the
// smallest window, and the object editor takes the page's width without scrolling sideways.
TEST_F(MOFForm, TheEditorsHaveTheirRoom) {
  WriteAllKinds();
  openShown(1);
  frm_->resize(frm_->minimumSize());
  select("Allt");
  frm_->actAdminExecute();
  frm_->actKategoriAndraExecute();
  QApplication::processEvents();
  ASSERT_EQ(page(), "tsKategori");
  const QWidget *kategori = frm_->edtKategoriName->parentWidget()->parentWidget();
  ASSERT_NE(kategori->layout(), nullptr);
  EXPECT_GE(kategori->height(), kategori->layout()->minimumSize().height());
  frm_->btnKategoriAngraClick();

  frm_->resize(frm_->sizeHint().expandedTo(QSize(700, 520)));
  frm_->actYtaNyExecute();
  for (QPoint p : {QPoint(250, 250), QPoint(350, 250), QPoint(350, 350)}) click(p);
  frm_->panFinishSketch->click();
  QApplication::processEvents();
  ASSERT_EQ(page(), "tsFeature");
  EXPECT_GE(frm_->sbFeatureData->width(), frm_->tsFeature->width() - 30);
  EXPECT_FALSE(frm_->sbFeatureData->horizontalScrollBar()->isVisible());
}

// A new object and a save draw the map again at once, not at the next zoom.
TEST_F(MOFForm, ANewAreaAndItsSaveRedrawTheMap) {
  WriteAllKinds();
  openShown(1);
  select("Allt");
  frm_->actYtaNyExecute();
  for (QPoint p : {QPoint(250, 250), QPoint(350, 250), QPoint(350, 350)}) click(p);
  frm_->panFinishSketch->click();
  viewer_.FlushPaint();
  frm_->btnFeatureOkClick();
  ASSERT_EQ(frm_->MsgText(), "Ny yta skapad");
  EXPECT_TRUE(viewer_.FramePending());
  viewer_.FlushPaint();
  frm_->btnSaveClick();
  ASSERT_EQ(frm_->MsgText(), "Redigeringar sparade");
  EXPECT_TRUE(viewer_.FramePending());
}
