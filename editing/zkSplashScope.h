#pragma once
// The shared progress window with a message for a scope, hidden however the scope ends.
#include "core/zkDefs.h"
#include "core/zkHooks.h"
#include "editing/zkEditingHooks.h"

#include <QString>

#include <functional>

class TzkSplashScope {
public:
  explicit TzkSplashScope(const QString &sMsg) {
    if (!zkDefs) return;
    const TzkEditingHooks &h = zkEditingHooks();
    zkHook(h.SplashShow, "SplashShow");
    hide_ = zkHook(h.SplashHide, "SplashHide");
    h.SplashShow(sMsg);
  }
  ~TzkSplashScope() {
    if (hide_) hide_();
  }
  TzkSplashScope(const TzkSplashScope &) = delete;
  TzkSplashScope &operator=(const TzkSplashScope &) = delete;

private:
  std::function<void()> hide_;
};
