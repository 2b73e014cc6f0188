// The registry of open windows: the plain registry's shared close-query flag, and the map
// program's lazily made windows, close query, editing text and release.
#include "core/widgets/zkMirvaloForms.h"
#include "platform/Exception.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>

using mirvalo::test::ScopedScriptedQuestions;

namespace {

enum class Answer { Agree, Refuse, Throw };

// A registered window that answers the close query as told and notes the flag it was asked with.
class FakeWindow : public QWidget, public TzkCloseQuery {
public:
  FakeWindow(QStringList &log, QString name, Answer answer = Answer::Agree)
      : QWidget(nullptr, Qt::Window), log_(log), name_(std::move(name)), answer_(answer) {}
  void FormCloseQuery(bool &CanClose) override {
    log_ << name_ + (CanClose ? "+" : "-");
    if (answer_ == Answer::Throw) throw Exception("Fönstret kunde inte svara");
    if (answer_ == Answer::Refuse) CanClose = false;
  }
  QStringList &log_;
  QString name_;
  Answer answer_;
  int prepared_ = 0;
  bool digitising_ = false;
};

const std::map<TzkMirvaloForm, QString> kNames = {
    {mfEdit, "edit"},       {mfPosDB, "posdb"},       {mfSamrad, "samrad"},       {mfSamradEdit, "samradedit"},
    {mfBetMarHist, "bmh"},  {mfBetMarHistEdit, "bmhedit"}, {mfMIRShow, "mirshow"}, {mfMIREdit, "miredit"},
    {mfMOFShow, "mofshow"}, {mfMOFEdit, "mofedit"},   {mfTKPShow, "tkpshow"},     {mfTKPEdit, "tkpedit"},
    {mfRBPISShow, "rbpisshow"}, {mfRBPISEdit, "rbpisedit"}};

class MirvaloFormsTest : public ::testing::Test {
protected:
  void SetUp() override {
    TzkMirvaloFormsHooks &h = zkMirvaloFormsHooks();
    h.Create = [this](TzkMirvaloForm kind) -> QWidget * {
      auto *frm = new FakeWindow(log_, kNames.at(kind), answers_.count(kind) ? answers_[kind] : Answer::Agree);
      made_[kind] = frm;
      return frm;
    };
    h.Prepare4Read = [](TzkMirvaloForm, QWidget *frm) { ++static_cast<FakeWindow *>(frm)->prepared_; };
    h.MOFDigitising = [](QWidget *frm) { return static_cast<FakeWindow *>(frm)->digitising_; };
    h.NameMOF = [](bool bMIR) { return bMIR ? QString("Min vazaveza") : QString("Mina omvärldsfaktorer"); };
    h.CanCloseMainForm = [this] { return !animationOpen_; };
  }

  // The window last made for a kind, without reading the property.
  FakeWindow *fake(TzkMirvaloForm kind) { return static_cast<FakeWindow *>(made_.at(kind).data()); }
  QPointer<QWidget> shown(TzkMirvaloForm kind) {
    QWidget *frm = forms_.Form(kind);
    if (!frm) {
      ADD_FAILURE() << "no window was made";
      return nullptr;
    }
    frm->show();
    return frm;
  }
  bool registered(const QWidget *frm) const {
    for (int i = 0; i < forms_.Count(); ++i)
      if (forms_.ItemsGet(i)->Form() == frm) return true;
    return false;
  }

  mirvalo::test::ScopedRestore<TzkMirvaloFormsHooks> saved_{zkMirvaloFormsHooks()};
  QStringList log_;
  std::map<TzkMirvaloForm, Answer> answers_;
  std::map<TzkMirvaloForm, QPointer<QWidget>> made_;
  bool animationOpen_ = false;
  TzkMirvaloForms forms_;
};

} // namespace

TEST(Forms, CloseQuerySharesOneFlagAndHidesWindowsThatAgree) {
  QStringList log;
  TzkForms forms;
  FakeWindow first(log, "first"), refusing(log, "refusing", Answer::Refuse), later(log, "later");
  QWidget plain;  // no close-query handler: not asked
  for (QWidget *w : std::initializer_list<QWidget *>{&first, &plain, &refusing, &later}) {
    w->show();
    forms.Add(w);
  }
  forms.Add(&first);  // no duplicate check
  ASSERT_EQ(forms.Count(), 5);

  EXPECT_FALSE(forms.CanClose());
  EXPECT_EQ(log, QStringList({"first+", "refusing+", "later-", "first-"}));
  EXPECT_FALSE(first.isVisible());  // agreed before the refusal
  EXPECT_TRUE(refusing.isVisible());
  EXPECT_TRUE(later.isVisible());  // asked with the flag already false
  EXPECT_TRUE(plain.isVisible());

  forms.ReleaseAll(nullptr);  // the plain registry owns nothing
  EXPECT_EQ(forms.Count(), 5);
  forms.Delete(&first);
  forms.Delete(&first);
  QWidget stranger;
  forms.Delete(&stranger);
  ASSERT_EQ(forms.Count(), 3);
  EXPECT_EQ(forms.ItemsGet(0)->Form(), &plain);
  forms.Clear();
  EXPECT_EQ(forms.Count(), 0);
  EXPECT_TRUE(later.isVisible());  // Clear frees items, not windows
}

TEST(Forms, AnExceptionInACloseQueryIsShownAsAnErrorAndRefuses) {
  QStringList log;
  TzkForms forms;
  FakeWindow failing(log, "failing", Answer::Throw), after(log, "after");
  forms.Add(&failing);
  forms.Add(&after);
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, "Fönstret kunde inte svara");
  EXPECT_FALSE(forms.CanClose());
  EXPECT_EQ(log, QStringList{"failing+"});  // the loop stops
  ASSERT_EQ(questions->Asked().size(), 1u);
  EXPECT_EQ(questions->Asked()[0].Message.DlgType, mtError);
  EXPECT_EQ(questions->Asked()[0].Message.Buttons, TMsgDlgButtons{mbOK});
}

TEST_F(MirvaloFormsTest, PropertiesMakeOnceAndPrepareShowWindowsOnlyWhileHidden) {
  EXPECT_FALSE(forms_.FormTKPShowVisible());
  EXPECT_TRUE(made_.empty());  // the queries never make a window
  QWidget *show = forms_.FormTKPShow();
  EXPECT_EQ(forms_.FormTKPShow(), show);
  EXPECT_EQ(fake(mfTKPShow)->prepared_, 2);  // every read while hidden
  ASSERT_NE(show, nullptr);
  show->show();
  forms_.FormTKPShow();
  EXPECT_EQ(fake(mfTKPShow)->prepared_, 2);
  EXPECT_TRUE(forms_.FormTKPShowVisible());
  forms_.FormTKPEdit();
  EXPECT_EQ(fake(mfTKPEdit)->prepared_, 0);  // editors are not prepared
  EXPECT_EQ(forms_.Count(), 2);

  // Writing null frees the window and empties its slot; the next read makes a new one.
  QPointer<QWidget> old = show;
  forms_.SetFormTKPShow(nullptr);
  EXPECT_TRUE(old.isNull());
  EXPECT_EQ(forms_.Count(), 1);
  EXPECT_NE(forms_.FormTKPShow(), nullptr);
  EXPECT_EQ(forms_.Count(), 2);

  // Delete empties the slot without freeing; writing a window registers it.
  QPointer<QWidget> edit = forms_.FormEdit();
  forms_.Delete(edit);
  EXPECT_FALSE(edit.isNull());
  EXPECT_FALSE(registered(edit));
  forms_.SetFormEdit(edit);
  EXPECT_TRUE(registered(edit));
  EXPECT_EQ(forms_.FormEdit(), edit.data());
}

TEST_F(MirvaloFormsTest, NothingOpenClosesUnlessASeasonAnimationIsOpen) {
  EXPECT_TRUE(forms_.CanClose());
  EXPECT_EQ(forms_.IsEditing(), "");
  QPointer<QWidget> edit = shown(mfEdit);
  animationOpen_ = true;
  EXPECT_FALSE(forms_.CanClose());
  EXPECT_TRUE(log_.isEmpty());  // nothing asked or touched
  EXPECT_FALSE(edit.isNull());
  animationOpen_ = false;
  EXPECT_TRUE(forms_.CanClose());
  EXPECT_TRUE(edit.isNull());
  EXPECT_EQ(forms_.Count(), 0);
}

TEST_F(MirvaloFormsTest, ARefusingPlanEditorKeepsLaterEditorsAlive) {
  answers_[mfEdit] = Answer::Refuse;
  QPointer<QWidget> edit = shown(mfEdit);
  QPointer<QWidget> samradEdit = forms_.FormSamradEdit();  // hidden: not asked
  QPointer<QWidget> tkpEdit = shown(mfTKPEdit);
  QPointer<QWidget> bmh = shown(mfBetMarHist);
  QPointer<QWidget> posDB = forms_.FormPosDB(), mofShow = shown(mfMOFShow);
  FakeWindow other(log_, "other");
  forms_.Add(&other);

  EXPECT_FALSE(forms_.CanClose());
  EXPECT_EQ(log_, QStringList({"edit+", "tkpedit-", "bmh-", "other+"}));
  for (const QPointer<QWidget> &alive : {edit, samradEdit, tkpEdit, bmh}) {
    ASSERT_FALSE(alive.isNull());
    EXPECT_TRUE(registered(alive));
  }
  EXPECT_TRUE(posDB.isNull());  // show windows go unasked
  EXPECT_TRUE(mofShow.isNull());
  EXPECT_FALSE(forms_.FormPosDBVisible());

  answers_.clear();
  static_cast<FakeWindow *>(edit.data())->answer_ = Answer::Agree;
  log_.clear();
  EXPECT_TRUE(forms_.CanClose());
  EXPECT_EQ(log_, QStringList({"edit+", "tkpedit+", "bmh+", "other+"}));
  EXPECT_TRUE(edit.isNull() && samradEdit.isNull() && tkpEdit.isNull() && bmh.isNull());
  ASSERT_EQ(forms_.Count(), 1);
  EXPECT_EQ(forms_.ItemsGet(0)->Form(), &other);
  forms_.Delete(&other);
}

TEST_F(MirvaloFormsTest, AnExceptionInAnEditorsCloseQueryRefuses) {
  answers_[mfRBPISEdit] = Answer::Throw;
  shown(mfRBPISEdit);
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, "Fönstret kunde inte svara");
  EXPECT_FALSE(forms_.CanClose());
  EXPECT_EQ(questions->Asked().at(0).Message.DlgType, mtError);
  EXPECT_TRUE(forms_.FormRBPISEditVisible());
}

TEST_F(MirvaloFormsTest, IsEditingNamesTheFirstEditorAtWork) {
  struct Case {
    const char *label;
    std::vector<TzkMirvaloForm> visible;
    bool digitising;
    QString want;
  };
  const Case cases[] = {
      {"surrounding factors visible, not digitising", {mfMOFEdit}, false, ""},
      {"surrounding factors digitising", {mfMOFEdit}, true, "Redigering av Mina omvärldsfaktorer"},
      {"own land-use themes before surrounding factors", {mfMOFEdit, mfMIREdit}, true, "Redigering av Min vazaveza"},
      {"off-road plan editor merely visible", {mfTKPEdit, mfMOFEdit}, false, "Redigering av TerrängKörningsPlan (TKP)"},
      {"facilities editor", {mfRBPISEdit, mfTKPShow}, false, "Redigering av Mina anläggningar"},
      {"show windows are no editors", {mfTKPShow, mfRBPISShow, mfSamrad, mfPosDB}, false, ""},
      {"grazing history", {mfBetMarHistEdit, mfTKPEdit}, false, "Redigering av Min betesmarkshistorik"},
      {"consultations", {mfSamradEdit, mfBetMarHistEdit}, false, "Redigering av Mina samråd"},
      {"the plan editor first", {mfRBPISEdit, mfSamradEdit, mfEdit}, false, "Redigering av Min renbruksplan"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    for (TzkMirvaloForm kind : c.visible) {
      shown(kind);
      fake(kind)->digitising_ = c.digitising;
    }
    forms_.FormEdit();  // a hidden plan editor is not at work
    EXPECT_EQ(forms_.IsEditing(), c.want);
    forms_.ReleaseAll(nullptr);
    EXPECT_EQ(forms_.Count(), 0);
  }
}

TEST_F(MirvaloFormsTest, ReleaseAllKeepsTheWindowThatAsked) {
  for (const auto &[kind, name] : kNames) forms_.Form(kind);
  FakeWindow other(log_, "other");
  forms_.Add(&other);
  ASSERT_EQ(forms_.Count(), 15);
  QPointer<QWidget> edit = forms_.FormEdit();

  forms_.ReleaseAll(edit);
  EXPECT_TRUE(log_.isEmpty());  // no window is asked
  for (const auto &[kind, frm] : made_)
    EXPECT_EQ(frm.isNull(), kind != mfEdit) << kNames.at(kind).toStdString();
  ASSERT_EQ(forms_.Count(), 2);
  EXPECT_TRUE(registered(edit));
  EXPECT_TRUE(registered(&other));  // windows of others are freed by their owners
  EXPECT_EQ(forms_.FormEdit(), edit.data());
  forms_.Delete(&other);
}
