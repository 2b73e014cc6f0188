/*
 * Holds at most one window per registered kind in a slot, made on first request, and lists it in
 * the base registry as well. The hooks supply how to make, prepare and name a window, and the
 * orders for closing, the editing question and release; Missing reports where those orders and the
 * registered kinds disagree. Slots are guarded pointers, and a window that sits in one is left out
 * of the base class's close query, since CanClose has its own steps for it.
 */
#include "core/widgets/zkMirvaloForms.h"

#include "core/zkDefs.h"
#include "core/zkHooks.h"
#include "kit/widgets/GisViewer.h"
#include "platform/Exception.h"

#include <algorithm>
#include <exception>

ZK_HOOK_SET(TzkMirvaloFormsHooks, zkMirvaloFormsHooks);

namespace {

bool listed(const TzkMirvaloFormList &List, const TzkMirvaloForm *Form) {
  return std::find(List.begin(), List.end(), Form) != List.end();
}

} // namespace

QStringList TzkMirvaloFormsHooks::Missing() const {
  // A new member changes the size and stops the build here until the list of checked hooks is
  // looked at again.
  static_assert(sizeof(TzkMirvaloFormsHooks) == sizeof(std::function<void()>) + sizeof(Forms) + sizeof(Order),
                "name every hook below");
  QStringList missing = zkHooksMissing({ZK_HOOK(*this, CanCloseMainForm)});
  const auto registered = [this](const TzkMirvaloForm *Form) {
    return std::any_of(Forms.begin(), Forms.end(), [Form](const auto &f) { return f.first == Form; });
  };
  for (const TzkMirvaloFormList *list :
       {&Order.CloseAsk, &Order.CloseRelease, &Order.CloseAskLast, &Order.Editing, &Order.ReleaseAll})
    for (const TzkMirvaloForm *form : *list) {
      const QString name = QString::fromLatin1(form->Name());
      if (!registered(form) && !missing.contains(name)) missing << name;
    }
  for (const auto &[form, kind] : Forms) {
    const QString name = QString::fromLatin1(form->Name());
    if (!kind.Create) missing << name + QStringLiteral(".Create");
    // Every window has one place in the close question, every editor one in the editing question.
    if (listed(Order.CloseAsk, form) + listed(Order.CloseRelease, form) + listed(Order.CloseAskLast, form) != 1)
      missing << QStringLiteral("Order.Close.") + name;
    // A kind with a title must be in the editing order and one without must not; a mismatch either
    // way is reported.
    if (bool(kind.Title) != listed(Order.Editing, form)) missing << QStringLiteral("Order.Editing.") + name;
    if (!listed(Order.ReleaseAll, form)) missing << QStringLiteral("Order.ReleaseAll.") + name;
  }
  return missing;
}

const TzkMirvaloFormKind &TzkMirvaloFormsHooks::Kind(const TzkMirvaloForm &Form) const {
  for (const auto &[form, kind] : Forms)
    if (form == &Form) return kind;
  throw EzkHookMissing(QString::fromLatin1(Form.Name()));
}

void zkMirvaloFormRegister(const TzkMirvaloForm &Form, TzkMirvaloFormKind Kind) {
  auto &forms = zkMirvaloFormsHooks().Forms;
  for (auto &[form, kind] : forms)
    if (form == &Form) {
      kind = std::move(Kind);
      return;
    }
  forms.emplace_back(&Form, std::move(Kind));
}

// The base destructor frees items, not windows, so the held windows have to be freed here, while
// the slots still exist.
TzkMirvaloForms::~TzkMirvaloForms() { TzkMirvaloForms::ReleaseAll(nullptr); }

QPointer<QWidget> TzkMirvaloForms::Field(const TzkMirvaloForm &Kind) const {
  const auto it = FForms.find(&Kind);
  return it == FForms.end() ? nullptr : it->second;
}

QWidget *TzkMirvaloForms::Form(const TzkMirvaloForm &Kind) {
  // Taken by copy: if Create registers another kind, the vector that a reference would point into
  // can move.
  const TzkMirvaloFormKind kind = zkMirvaloFormsHooks().Kind(Kind);
  QPointer<QWidget> &field = FForms[&Kind];
  if (!field) {
    // The main window is their parent: the window manager keeps them above the map.
    QWidget *main = zkDefs && zkDefs->ViewerWnd() ? zkDefs->ViewerWnd()->window() : nullptr;
    QWidget *frm = zkHook(kind.Create, Kind.Name())(main);
    // The slot stays empty, so the next call tries again.
    if (!frm) return nullptr;
    field = frm;
    Add(frm);
  }
  if (kind.Prepare4Read && !field->isVisible()) kind.Prepare4Read(field);
  return field;
}

void TzkMirvaloForms::SetForm(const TzkMirvaloForm &Kind, QWidget *Value) {
  // Called for its throw on an unregistered kind; the result is not needed.
  zkMirvaloFormsHooks().Kind(Kind);
  if (!Value) {
    Release(Kind);
    return;
  }
  QPointer<QWidget> &field = FForms[&Kind];
  if (field == Value) return;  // already held and registered
  field = Value;
  Add(Value);
}

void TzkMirvaloForms::Release(const TzkMirvaloForm &Kind) {
  const auto it = FForms.find(&Kind);
  if (it == FForms.end() || !it->second) return;
  QWidget *frm = it->second;
  // Slot and item go before the window, whose destruction may call Delete itself.
  it->second = nullptr;
  TzkForms::Delete(frm);
  delete frm;
}

bool TzkMirvaloForms::FormVisible(const TzkMirvaloForm &Kind) const {
  zkMirvaloFormsHooks().Kind(Kind);
  const QPointer<QWidget> field = Field(Kind);
  return field && field->isVisible();
}

bool TzkMirvaloForms::OwnsForm(const QWidget *frm) const {
  if (!frm) return false;
  return std::any_of(FForms.begin(), FForms.end(), [frm](const auto &f) { return f.second == frm; });
}

void TzkMirvaloForms::Delete(QWidget *frm) {
  if (frm) {
    for (auto &[kind, field] : FForms)
      if (field == frm) {
        field = nullptr;
        break;
      }
  }
  TzkForms::Delete(frm);
}

bool TzkMirvaloForms::AskAndRelease(const TzkMirvaloForm &Kind, bool &CanCloseFlag) {
  // With no window there is nothing to refuse, so the answer is true even when the flag is already
  // false. A hidden window is not asked, yet it is freed only while the flag is true.
  QPointer<QWidget> frm = Field(Kind);
  if (!frm) return true;
  if (frm->isVisible())
    if (auto *q = dynamic_cast<TzkCloseQuery *>(frm.data())) q->FormCloseQuery(CanCloseFlag);
  if (!CanCloseFlag) return false;
  Release(Kind);
  return true;
}

bool TzkMirvaloForms::CanClose() {
  const TzkMirvaloFormsHooks &hooks = zkMirvaloFormsHooks();
  try {
    if (!zkHook(hooks.CanCloseMainForm, "CanCloseMainForm")()) return false;
    // Once a window refuses, the flag stays false: later editors stay alive.
    bool canCloseFlag = true;
    bool result = true;
    // If the first of three editors agrees and the second refuses, the first is already freed, the
    // second stays, and a third that leaves the flag alone stays too.
    for (const TzkMirvaloForm *kind : hooks.Order.CloseAsk)
      if (!AskAndRelease(*kind, canCloseFlag)) result = false;
    for (const TzkMirvaloForm *kind : hooks.Order.CloseRelease) Release(*kind);
    for (const TzkMirvaloForm *kind : hooks.Order.CloseAskLast)
      if (!AskAndRelease(*kind, canCloseFlag)) result = false;
    // This pass starts with a flag of its own, so the windows others registered are asked afresh
    // even after an editor refused.
    if (!TzkForms::CanClose()) result = false;
    return result;
  } catch (const Exception &e) {
    zkFormsShowError(e.Message());
  } catch (const std::exception &e) {
    zkFormsShowError(QString::fromLocal8Bit(e.what()));
  }
  return false;
}

QString TzkMirvaloForms::IsEditing() {
  const TzkMirvaloFormsHooks &hooks = zkMirvaloFormsHooks();
  for (const TzkMirvaloForm *form : hooks.Order.Editing) {
    // Reads the slot directly, so the question never makes a window.
    const QPointer<QWidget> frm = Field(*form);
    if (!frm || !frm->isVisible()) continue;
    const TzkMirvaloFormKind &kind = hooks.Kind(*form);
    if (kind.AtWork && !kind.AtWork(frm)) continue;
    return QStringLiteral("Redigering av ") + zkHook(kind.Title, "Title")();
  }
  return {};
}

// Release empties a slot but keeps its map entry, so the second loop can free windows while it
// walks the map.
void TzkMirvaloForms::ReleaseAll(QWidget *frmKeepOpen) {
  for (const TzkMirvaloForm *kind : zkMirvaloFormsHooks().Order.ReleaseAll) {
    const QPointer<QWidget> field = Field(*kind);
    if (field && field != frmKeepOpen) Release(*kind);
  }
  // A window that the order lacks (named at start) goes too, last.
  for (const auto &[kind, field] : FForms)
    if (field && field != frmKeepOpen) Release(*kind);
}
