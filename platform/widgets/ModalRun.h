#pragma once
// Modal windows run through one service: the window's own modal loop, or, in tests, the script set
// for the window's class that plays the user's part. A script lives only as long as the
// TzkModalScript that set it, which puts back the one before it when it ends.
#include <any>
#include <functional>
#include <typeinfo>
#include <utility>

class QDialog;

namespace zkModalDetail {
// The script for windows run as W; empty: none. One for each class in the program.
template <class W> std::any &Script() {
  static std::any script;
  return script;
}
[[noreturn]] void ThrowWrongScript(const char *sClass);
}  // namespace zkModalDetail

// Runs frm modally by run (a callable taking a W&, such as &QDialog::exec), or by the script set
// for W, and gives their result.
template <class W, class Run> auto zkRunModal(W &frm, Run run) -> decltype(std::invoke(run, frm)) {
  using R = decltype(std::invoke(run, frm));
  const std::any &script = zkModalDetail::Script<W>();
  if (!script.has_value()) return std::invoke(run, frm);
  const auto *typed = std::any_cast<std::function<R(W &)>>(&script);
  if (!typed) zkModalDetail::ThrowWrongScript(typeid(W).name());
  return (*typed)(frm);
}

// A dialog's exec() as the older windows answer it: mrOk when accepted, else mrCancel.
int zkExecOkCancel(QDialog &dlg);

// Sets the script for windows run as W (with the result R the window's run gives) while it lives.
template <class W, class R = int> class TzkModalScript {
public:
  using TScript = std::function<R(W &)>;
  explicit TzkModalScript(TScript script = {}) : saved_(std::exchange(zkModalDetail::Script<W>(), std::any())) {
    Set(std::move(script));
  }
  ~TzkModalScript() { zkModalDetail::Script<W>() = std::move(saved_); }
  TzkModalScript(const TzkModalScript &) = delete;
  TzkModalScript &operator=(const TzkModalScript &) = delete;

  // Replaces the script of this scope; an empty one leaves the window its own loop.
  void Set(TScript script) {
    std::any &slot = zkModalDetail::Script<W>();
    if (script)
      slot = std::move(script);
    else
      slot.reset();
  }

private:
  std::any saved_;
};
