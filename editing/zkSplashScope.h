#pragma once
// The shared progress window with a message for a scope, hidden however the scope ends.
#include "core/zkSplash.h"
#include "core/zkDefs.h"

#include <QString>

class TzkSplashScope {
public:
  explicit TzkSplashScope(const QString &sMsg) : splash_(zkDefs ? zkDefs->SplashForm() : nullptr) {
    if (!splash_) return;
    splash_->ShowMsg(sMsg);
    splash_->show();
  }
  ~TzkSplashScope() {
    if (splash_) splash_->hide();
  }
  TzkSplashScope(const TzkSplashScope &) = delete;
  TzkSplashScope &operator=(const TzkSplashScope &) = delete;

private:
  TzkSplash *splash_;
};
