// The registry of open windows: the plain registry's shared close-query flag, and the map
// program's lazily made windows, close query, editing text and release.
#include "core/widgets/zkMirvaloForms.h"
#include "core/zkHooks.h"
#include "platform/Exception.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using mirvalo::test::ScopedScriptedQuestions;

namespace {

// Scripted reply of a FakeWindow. Agree leaves the flag as it came in, Refuse sets it to false,
// and Throw raises an exception after the question has been logged.
enum class Answer { Agree, Refuse, Throw };

// A registered window that answers the close query as told and notes the flag it was asked with.
class FakeWindow : public QWidget, public TzkCloseQuery {
public:
  // The window has no parent, so no Qt parent deletes it. It is freed by the registry or by the
  // test that holds it on its stack.
  FakeWindow(QStringList &log, QString name, Answer answer = Answer::Agree)
      : QWidget(nullptr, Qt::Window), log_(log), name_(std::move(name)), answer_(answer) {}
  // Agreeing never sets CanClose back to true, so a false left by an earlier window reaches the
  // next one.
  void FormCloseQuery(bool &CanClose) override {
    // Logged before the answer is given, so the sign shows the flag as it came in: "edit+" can be
    // the entry of a window that then refuses or throws.
    log_ << name_ + (CanClose ? "+" : "-");
    if (answer_ == Answer::Throw) throw Exception("Fönstret kunde inte svara");
    if (answer_ == Answer::Refuse) CanClose = false;
  }
  // A reference, so the list must outlive the window. The tests declare their log before the
  // registry and the windows.
  QStringList &log_;
  QString name_;
  Answer answer_;
  // Raised by the Prepare4Read hook on each preparation, so a test can count them.
  int prepared_ = 0;
  // Read by the AtWork hook. It matters only for mfMIREdit and mfMOFEdit, the two kinds registered
  // with that hook.
  bool digitising_ = false;
};

// The map program's windows as its libraries register them, and its orders.
const TzkMirvaloForm mfEdit{"edit"}, mfPosDB{"posdb"}, mfSamrad{"samrad"}, mfSamradEdit{"samradedit"},
    mfBetMarHist{"bmh"}, mfBetMarHistEdit{"bmhedit"}, mfMIRShow{"mirshow"}, mfMIREdit{"miredit"},
    mfMOFShow{"mofshow"}, mfMOFEdit{"mofedit"}, mfTKPShow{"tkpshow"}, mfTKPEdit{"tkpedit"},
    mfRBPISShow{"rbpisshow"}, mfRBPISEdit{"rbpisedit"};
// The lists and maps hold addresses, so a kind is recognised by being the same object, not by
// having an equal name.
const TzkMirvaloFormList kAll = {&mfEdit,    &mfPosDB,   &mfSamrad,  &mfSamradEdit, &mfBetMarHist,
                                 &mfBetMarHistEdit, &mfMIRShow, &mfMIREdit, &mfMOFShow, &mfMOFEdit,
                                 &mfTKPShow, &mfTKPEdit, &mfRBPISShow, &mfRBPISEdit};
// mfMIREdit and mfMOFEdit are editors too but are left out here, because SetUp gives them their
// title together with their AtWork hook.
const std::map<const TzkMirvaloForm *, QString> kTitles = {
    {&mfEdit, "Min renbruksplan"},          {&mfSamradEdit, "Mina samråd"},
    {&mfBetMarHistEdit, "Min betesmarkshistorik"}, {&mfTKPEdit, "TerrängKörningsPlan (TKP)"},
    {&mfRBPISEdit, "Mina anläggningar"}};
// Each of the 14 kinds stands in exactly one of the three Close lists (7 + 5 + 2) and once in
// ReleaseAll. Missing() reports a kind that breaks this, so a new kind has to be added here as
// well as to kAll.
const TzkMirvaloFormsOrder kOrder = {
    .CloseAsk = {&mfEdit, &mfSamradEdit, &mfSamrad, &mfMOFEdit, &mfMIREdit, &mfTKPEdit, &mfRBPISEdit},
    .CloseRelease = {&mfPosDB, &mfMOFShow, &mfMIRShow, &mfTKPShow, &mfRBPISShow},
    .CloseAskLast = {&mfBetMarHistEdit, &mfBetMarHist},
    .Editing = {&mfEdit, &mfSamradEdit, &mfBetMarHistEdit, &mfMIREdit, &mfMOFEdit, &mfTKPEdit, &mfRBPISEdit},
    .ReleaseAll = {&mfEdit, &mfSamrad, &mfSamradEdit, &mfMOFEdit, &mfMIREdit, &mfTKPEdit, &mfRBPISEdit, &mfPosDB,
                   &mfMOFShow, &mfMIRShow, &mfTKPShow, &mfRBPISShow, &mfBetMarHistEdit, &mfBetMarHist}};

QString nameOf(const TzkMirvaloForm &kind) { return QString::fromLatin1(kind.Name()); }

class MirvaloFormsTest : public ::testing::Test {
protected:
  // Registers all kinds anew for each test. The hooks capture the fixture, so they read its
  // answers and switches at the time of the call and must not be called after it is gone.
  void SetUp() override {
    TzkMirvaloFormsHooks &h = zkMirvaloFormsHooks();
    // Emptied first, so that kinds registered elsewhere, such as the local one in the start check
    // test, do not show up in Missing().
    h = {};
    for (const TzkMirvaloForm *kind : kAll) {
      // The answer is looked up when the window is made. A later change to answers_ does not reach
      // a window that exists; the test must then set answer_ on the window itself. The count check
      // keeps the lookup from adding entries.
      TzkMirvaloFormKind k{.Create = [this, kind](QWidget *) -> QWidget * {
        auto *frm = new FakeWindow(log_, nameOf(*kind), answers_.count(kind) ? answers_[kind] : Answer::Agree);
        made_[kind] = frm;
        return frm;
      }};
      // Leaves the four show windows with a preparation hook; mfPosDB shares their release order
      // but is not prepared.
      if (listed(kOrder.CloseRelease, kind) && kind != &mfPosDB)
        k.Prepare4Read = [](QWidget *frm) { ++static_cast<FakeWindow *>(frm)->prepared_; };
      if (kTitles.count(kind)) k.Title = [kind] { return kTitles.at(kind); };
      // With AtWork a visible window counts as editing only while it is digitising. The titled
      // kinds without the hook count as soon as they are visible.
      if (kind == &mfMIREdit || kind == &mfMOFEdit) {
        k.Title = [kind] { return kind == &mfMIREdit ? QString("Min vazaveza") : QString("Mina omvärldsfaktorer"); };
        k.AtWork = [](QWidget *frm) { return static_cast<FakeWindow *>(frm)->digitising_; };
      }
      zkMirvaloFormRegister(*kind, std::move(k));
    }
    h.Order = kOrder;
    h.CanCloseMainForm = [this] { return !animationOpen_; };
  }
  static bool listed(const TzkMirvaloFormList &list, const TzkMirvaloForm *kind) {
    return std::find(list.begin(), list.end(), kind) != list.end();
  }

  // The window last made for a kind, without reading the property.
  FakeWindow *fake(const TzkMirvaloForm &kind) { return static_cast<FakeWindow *>(made_.at(&kind).data()); }
  // Returns a QPointer, which turns null when the registry frees the window, so a test can look at
  // it afterwards. ADD_FAILURE is used because the ASSERT macros cannot stand in a function that
  // returns a value.
  QPointer<QWidget> shown(const TzkMirvaloForm &kind) {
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

  // Declared first and therefore destroyed last: forms_, declared last, goes while the hooks, the
  // log and the maps are still in place.
  mirvalo::test::ScopedRestore<TzkMirvaloFormsHooks> saved_{zkMirvaloFormsHooks()};
  QStringList log_;
  std::map<const TzkMirvaloForm *, Answer> answers_;
  // QPointer entries turn null by themselves when a window is freed, which is how the release test
  // sees who is left.
  std::map<const TzkMirvaloForm *, QPointer<QWidget>> made_;
  bool animationOpen_ = false;
  TzkMirvaloForms forms_;
};

} // namespace

// The flag starts true and is handed from item to item in the order they were added. A refusal
// does not stop the round; it only makes the later windows see false, and those are not hidden.
TEST(Forms, CloseQuerySharesOneFlagAndHidesWindowsThatAgree) {
  QStringList log;
  TzkForms forms;
  FakeWindow first(log, "first"), refusing(log, "refusing", Answer::Refuse), later(log, "later");
  QWidget plain;  // no close-query handler: not asked
  for (QWidget *w : std::initializer_list<QWidget *>{&first, &plain, &refusing, &later}) {
    w->show();
    forms.Add(w);
  }
  // The second entry is asked as well, although the window was hidden on its first turn: this
  // registry does not skip hidden windows.
  forms.Add(&first);  // no duplicate check
  ASSERT_EQ(forms.Count(), 5);

  EXPECT_FALSE(forms.CanClose());
  // "refusing" sees true and sets false, so "later" and the second entry of "first" log a minus.
  // The plain widget leaves no entry.
  EXPECT_EQ(log, QStringList({"first+", "refusing+", "later-", "first-"}));
  EXPECT_FALSE(first.isVisible());  // agreed before the refusal
  EXPECT_TRUE(refusing.isVisible());
  EXPECT_TRUE(later.isVisible());  // asked with the flag already false
  EXPECT_TRUE(plain.isVisible());

  forms.ReleaseAll(nullptr);  // the plain registry owns nothing
  EXPECT_EQ(forms.Count(), 5);
  // Two calls remove both entries of the window and the unknown one changes nothing, so 5 items
  // become 3 and the plain widget moves to the front.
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
  // Takes the place of the user at the error box and keeps what was shown, so the test can check
  // the type and the buttons.
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, "Fönstret kunde inte svara");
  EXPECT_FALSE(forms.CanClose());
  // Unlike a refusal, which lets the round go on, the exception ends it: "after" is never asked.
  EXPECT_EQ(log, QStringList{"failing+"});  // the loop stops
  ASSERT_EQ(questions->Asked().size(), 1u);
  EXPECT_EQ(questions->Asked()[0].Message.DlgType, mtError);
  EXPECT_EQ(questions->Asked()[0].Message.Buttons, TMsgDlgButtons{mbOK});
}

TEST_F(MirvaloFormsTest, PropertiesMakeOnceAndPrepareShowWindowsOnlyWhileHidden) {
  EXPECT_FALSE(forms_.FormVisible(mfTKPShow));
  EXPECT_TRUE(made_.empty());  // the queries never make a window
  QWidget *show = forms_.Form(mfTKPShow);
  EXPECT_EQ(forms_.Form(mfTKPShow), show);
  // The first read makes the window and prepares it, the second finds it still hidden and prepares
  // it again. The third read comes after show() and leaves the count at 2.
  EXPECT_EQ(fake(mfTKPShow)->prepared_, 2);  // every read while hidden
  ASSERT_NE(show, nullptr);
  show->show();
  forms_.Form(mfTKPShow);
  EXPECT_EQ(fake(mfTKPShow)->prepared_, 2);
  EXPECT_TRUE(forms_.FormVisible(mfTKPShow));
  forms_.Form(mfTKPEdit);
  EXPECT_EQ(fake(mfTKPEdit)->prepared_, 0);  // editors are not prepared
  EXPECT_EQ(forms_.Count(), 2);

  // Writing null frees the window and empties its slot; the next read makes a new one.
  QPointer<QWidget> old = show;
  // The window is freed at once, not at a later turn of the event loop, since the QPointer is
  // checked on the next line. The count falls to 1 because the mfTKPEdit window stays.
  forms_.SetForm(mfTKPShow, nullptr);
  EXPECT_TRUE(old.isNull());
  EXPECT_EQ(forms_.Count(), 1);
  EXPECT_NE(forms_.Form(mfTKPShow), nullptr);
  EXPECT_EQ(forms_.Count(), 2);

  // Delete empties the slot without freeing; writing a window registers it.
  QPointer<QWidget> edit = forms_.Form(mfEdit);
  // From here until SetForm hands it back, the registry no longer knows the window and would not
  // free it.
  forms_.Delete(edit);
  EXPECT_FALSE(edit.isNull());
  EXPECT_FALSE(registered(edit));
  forms_.SetForm(mfEdit, edit);
  EXPECT_TRUE(registered(edit));
  // Getting the same pointer back shows that the slot was filled again; an empty slot would have
  // made a new window.
  EXPECT_EQ(forms_.Form(mfEdit), edit.data());
}

TEST_F(MirvaloFormsTest, NothingOpenClosesUnlessASeasonAnimationIsOpen) {
  EXPECT_TRUE(forms_.CanClose());
  EXPECT_EQ(forms_.IsEditing(), "");
  QPointer<QWidget> edit = shown(mfEdit);
  animationOpen_ = true;
  // CanCloseMainForm is consulted before any window, so its false leaves the log empty and the
  // editor alive.
  EXPECT_FALSE(forms_.CanClose());
  EXPECT_TRUE(log_.isEmpty());  // nothing asked or touched
  EXPECT_FALSE(edit.isNull());
  animationOpen_ = false;
  EXPECT_TRUE(forms_.CanClose());
  // An editor that agrees is freed, not just hidden as in the plain registry.
  EXPECT_TRUE(edit.isNull());
  EXPECT_EQ(forms_.Count(), 0);
}

TEST_F(MirvaloFormsTest, ARefusingPlanEditorKeepsLaterEditorsAlive) {
  // Must be set before the window is made, because Create copies the answer into it.
  answers_[&mfEdit] = Answer::Refuse;
  QPointer<QWidget> edit = shown(mfEdit);
  QPointer<QWidget> samradEdit = forms_.Form(mfSamradEdit);  // hidden: not asked
  QPointer<QWidget> tkpEdit = shown(mfTKPEdit);
  QPointer<QWidget> bmh = shown(mfBetMarHist);
  QPointer<QWidget> posDB = forms_.Form(mfPosDB), mofShow = shown(mfMOFShow);
  // Lives on the stack and has no slot of its own. It must be taken out with Delete before the
  // test ends, or the registry would be left with a pointer to a destroyed window.
  FakeWindow other(log_, "other");
  forms_.Add(&other);

  EXPECT_FALSE(forms_.CanClose());
  // The refusal of "edit" reaches "tkpedit" and "bmh" as a minus, and they stay alive though they
  // did not refuse. "other" gets a plus: added windows are asked with a flag of their own, and
  // even while hidden.
  EXPECT_EQ(log_, QStringList({"edit+", "tkpedit-", "bmh-", "other+"}));
  for (const QPointer<QWidget> &alive : {edit, samradEdit, tkpEdit, bmh}) {
    ASSERT_FALSE(alive.isNull());
    EXPECT_TRUE(registered(alive));
  }
  EXPECT_TRUE(posDB.isNull());  // show windows go unasked
  EXPECT_TRUE(mofShow.isNull());
  EXPECT_FALSE(forms_.FormVisible(mfPosDB));

  answers_.clear();
  // Clearing answers_ affects only windows made later, so the living editor has to be told
  // directly.
  static_cast<FakeWindow *>(edit.data())->answer_ = Answer::Agree;
  log_.clear();
  EXPECT_TRUE(forms_.CanClose());
  EXPECT_EQ(log_, QStringList({"edit+", "tkpedit+", "bmh+", "other+"}));
  // The hidden mfSamradEdit window is freed as well, without having been asked.
  EXPECT_TRUE(edit.isNull() && samradEdit.isNull() && tkpEdit.isNull() && bmh.isNull());
  ASSERT_EQ(forms_.Count(), 1);
  EXPECT_EQ(forms_.ItemsGet(0)->Form(), &other);
  forms_.Delete(&other);
}

TEST_F(MirvaloFormsTest, AnExceptionInAnEditorsCloseQueryRefuses) {
  answers_[&mfRBPISEdit] = Answer::Throw;
  shown(mfRBPISEdit);
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, "Fönstret kunde inte svara");
  EXPECT_FALSE(forms_.CanClose());
  EXPECT_EQ(questions->Asked().at(0).Message.DlgType, mtError);
  // The failed question counts as a refusal, so the window is neither hidden nor freed.
  EXPECT_TRUE(forms_.FormVisible(mfRBPISEdit));
}

TEST_F(MirvaloFormsTest, IsEditingNamesTheFirstEditorAtWork) {
  struct Case {
    const char *label;
    TzkMirvaloFormList visible;
    // Set on every window of the row, but of effect only for the kinds with an AtWork hook.
    bool digitising;
    QString want;
  };
  // The winner follows Order.Editing, not the order in the row. With mfMOFEdit and mfMIREdit both
  // digitising, mfMIREdit is named because it comes first in that list.
  const Case cases[] = {
      {"surrounding factors visible, not digitising", {&mfMOFEdit}, false, ""},
      {"surrounding factors digitising", {&mfMOFEdit}, true, "Redigering av Mina omvärldsfaktorer"},
      {"own land-use themes before surrounding factors", {&mfMOFEdit, &mfMIREdit}, true, "Redigering av Min vazaveza"},
      {"off-road plan editor merely visible", {&mfTKPEdit, &mfMOFEdit}, false, "Redigering av TerrängKörningsPlan (TKP)"},
      {"facilities editor", {&mfRBPISEdit, &mfTKPShow}, false, "Redigering av Mina anläggningar"},
      {"show windows are no editors", {&mfTKPShow, &mfRBPISShow, &mfSamrad, &mfPosDB}, false, ""},
      {"grazing history", {&mfBetMarHistEdit, &mfTKPEdit}, false, "Redigering av Min betesmarkshistorik"},
      {"consultations", {&mfSamradEdit, &mfBetMarHistEdit}, false, "Redigering av Mina samråd"},
      {"the plan editor first", {&mfRBPISEdit, &mfSamradEdit, &mfEdit}, false, "Redigering av Min renbruksplan"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    for (const TzkMirvaloForm *kind : c.visible) {
      shown(*kind);
      // Has to follow shown(), since fake() looks up a window that has already been made.
      fake(*kind)->digitising_ = c.digitising;
    }
    forms_.Form(mfEdit);  // a hidden plan editor is not at work
    EXPECT_EQ(forms_.IsEditing(), c.want);
    // Frees the windows of this row, or a visible editor would be named in the next one.
    forms_.ReleaseAll(nullptr);
    EXPECT_EQ(forms_.Count(), 0);
  }
}

TEST_F(MirvaloFormsTest, ReleaseAllKeepsTheWindowThatAsked) {
  for (const TzkMirvaloForm *kind : kAll) forms_.Form(*kind);
  FakeWindow other(log_, "other");
  forms_.Add(&other);
  // 14 kinds made by reading them, plus the one added by hand.
  ASSERT_EQ(forms_.Count(), 15);
  QPointer<QWidget> edit = forms_.Form(mfEdit);

  forms_.ReleaseAll(edit);
  EXPECT_TRUE(log_.isEmpty());  // no window is asked
  for (const auto &[kind, frm] : made_)
    EXPECT_EQ(frm.isNull(), kind != &mfEdit) << kind->Name();
  // Of the 15, the 13 other kinds are freed. The window that was passed in and the added one
  // remain.
  ASSERT_EQ(forms_.Count(), 2);
  EXPECT_TRUE(registered(edit));
  EXPECT_TRUE(registered(&other));  // windows of others are freed by their owners
  EXPECT_EQ(forms_.Form(mfEdit), edit.data());
  forms_.Delete(&other);
}

TEST_F(MirvaloFormsTest, AWindowNobodyRegisteredIsALoudErrorAndTheStartCheckNamesTheGaps) {
  const TzkMirvaloForm stranger{"FormStranger"};
  QWidget frm;
  const std::pair<const char *, std::function<void()>> asks[] = {
      {"read", [&] { forms_.Form(stranger); }},
      {"write", [&] { forms_.SetForm(stranger, &frm); }},
      {"free", [&] { forms_.SetForm(stranger, nullptr); }},
      {"visible", [&] { forms_.FormVisible(stranger); }},
  };
  for (const auto &[label, ask] : asks) {
    SCOPED_TRACE(label);
    try {
      ask();
      // Reached only when the call did not throw. An exception of another type is not caught here
      // and fails the test too.
      ADD_FAILURE() << "no error";
    } catch (const EzkHookMissing &e) {
      EXPECT_TRUE(e.Message().contains("FormStranger")) << e.Message().toStdString();
    }
  }
  // The calls failed before anything was registered, so the stack window was not taken over
  // either.
  EXPECT_EQ(forms_.Count(), 0);

  // The start check: every window registered and in its orders, every window an order names registered.
  EXPECT_EQ(zkMirvaloFormsHooks().Missing(), QStringList());
  const TzkMirvaloForm late{"FormLate"};
  // Registered with a title but named in no order. The title is what makes its absence from
  // Editing a gap: mfPosDB and mfSamrad have none and are not reported.
  zkMirvaloFormRegister(late, {.Create = [](QWidget *) { return new QWidget; }, .Title = [] { return QString("Sent"); }});
  zkMirvaloFormsHooks().Order.CloseAsk.push_back(&stranger);
  zkMirvaloFormsHooks().Order.CloseRelease.push_back(&mfEdit);  // asked and freed unasked
  EXPECT_EQ(zkMirvaloFormsHooks().Missing(),
            QStringList({"FormStranger", "Order.Close.edit", "Order.Close.FormLate", "Order.Editing.FormLate",
                         "Order.ReleaseAll.FormLate"}));
  // Takes out the stranger and the doubled mfEdit, so their two entries vanish. The late kind is
  // still registered, so its three gaps stay.
  zkMirvaloFormsHooks().Order = kOrder;
  zkMirvaloFormsHooks().CanCloseMainForm = nullptr;
  EXPECT_EQ(zkMirvaloFormsHooks().Missing(), QStringList({"CanCloseMainForm", "Order.Close.FormLate",
                                                          "Order.Editing.FormLate", "Order.ReleaseAll.FormLate"}));
}
