#pragma once
// The map program's registry: one lazily made window per editing or show window of the plan data,
// asked together before the program closes or all themes go. Each widgets library registers its
// own windows at start; the registry knows none of them.
#include "core/widgets/zkForms.h"

#include <QStringList>

#include <functional>
#include <map>
#include <utility>
#include <vector>

// A window of the registry: a constant declared by the library that registers it, so that a
// caller names it through that library's header. Its address is its identity; it is not copied.
class TzkMirvaloForm {
public:
  explicit constexpr TzkMirvaloForm(const char *sName) : FsName(sName) {}
  TzkMirvaloForm(const TzkMirvaloForm &) = delete;
  TzkMirvaloForm &operator=(const TzkMirvaloForm &) = delete;
  // The name in messages of a window nobody registered.
  const char *Name() const { return FsName; }
  friend bool operator==(const TzkMirvaloForm &a, const TzkMirvaloForm &b) { return &a == &b; }

private:
  const char *FsName;
};

// What the registry needs of one window.
struct TzkMirvaloFormKind {
  // Makes the window; Parent is the main window, so that the window manager keeps it above the map.
  std::function<QWidget *(QWidget *Parent)> Create{};
  // A show window: prepares it for reading on every read while it is hidden (the result is not used).
  std::function<void(QWidget *frm)> Prepare4Read{};
  // An editor: its name in "Redigering av ..." while it is visible and at work.
  std::function<QString()> Title{};
  // Whether a visible editor is at work; unset, it is.
  std::function<bool(QWidget *frm)> AtWork{};
};

using TzkMirvaloFormList = std::vector<const TzkMirvaloForm *>;

// The orders in which the registry asks, names and frees its windows, set by the program.
struct TzkMirvaloFormsOrder {
  // Before the program closes: the editors asked, the show windows freed unasked, the last asked.
  TzkMirvaloFormList CloseAsk, CloseRelease, CloseAskLast;
  // The editors, as IsEditing looks for the first at work.
  TzkMirvaloFormList Editing;
  // Every window, as ReleaseAll frees them.
  TzkMirvaloFormList ReleaseAll;
};

// What the registry needs of the windows of later folders, filled in by the program's start;
// asking for a window nobody registered throws.
struct TzkMirvaloFormsHooks {
  // False (the user already told) while a season-animation window is open.
  std::function<bool()> CanCloseMainForm;
  // The registered windows, in the order of registration.
  std::vector<std::pair<const TzkMirvaloForm *, TzkMirvaloFormKind>> Forms;
  TzkMirvaloFormsOrder Order;

  // The names of the hooks that are not set: also a window an order names that nobody
  // registered ("FormX"), and a registered one that an order lacks ("Order.ReleaseAll.FormX").
  QStringList Missing() const;
  // The registered window's kind; throws, naming it, when nobody registered it.
  const TzkMirvaloFormKind &Kind(const TzkMirvaloForm &Form) const;
};

TzkMirvaloFormsHooks &zkMirvaloFormsHooks();

// Registers a window, or replaces what was registered for it.
void zkMirvaloFormRegister(const TzkMirvaloForm &Form, TzkMirvaloFormKind Kind);

class TzkMirvaloForms : public TzkForms {
public:
  TzkMirvaloForms() = default;
  // The registry's own windows go with it.
  ~TzkMirvaloForms() override;

  // Reading makes and registers the window on first use (a hidden show window is prepared for
  // reading on every read); writing a window registers it, writing null frees the held one.
  QWidget *Form(const TzkMirvaloForm &Kind);
  void SetForm(const TzkMirvaloForm &Kind, QWidget *Value);
  // True when the window exists and is visible; never makes it.
  bool FormVisible(const TzkMirvaloForm &Kind) const;

  // Clears the window's slot when it is one of the registry's own, then removes its item.
  void Delete(QWidget *frm) override;
  // Refuses while a season animation is open; asks the visible editors with one shared flag and
  // frees those that agree, frees the show windows unasked, then asks the windows others registered.
  bool CanClose() override;
  // "Redigering av ..." for the first editor at work, else empty.
  QString IsEditing() override;
  // Frees every window of the registry's own but frmKeepOpen, unasked.
  void ReleaseAll(QWidget *frmKeepOpen) override;

protected:
  bool OwnsForm(const QWidget *frm) const override;

private:
  QPointer<QWidget> Field(const TzkMirvaloForm &Kind) const;
  // Frees the held window, if any, and empties its slot.
  void Release(const TzkMirvaloForm &Kind);
  // Asks a visible window of CanClose's editing steps and frees it when the shared flag agrees.
  bool AskAndRelease(const TzkMirvaloForm &Kind, bool &CanCloseFlag);

  std::map<const TzkMirvaloForm *, QPointer<QWidget>> FForms;
};
