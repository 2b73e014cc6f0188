#pragma once
// The progress window with a message for a scope, hidden however the scope ends.
#include "core/zkSplash.h"
#include "core/zkDefs.h"

#include <QString>
#include <QtGlobal>

class TzkSplashScope {
public:
  TzkSplashScope(TzkSplash &Progress, const QString &sMsg) : splash_(&Progress) {
    splash_->ShowMsg(sMsg);
    splash_->show();
  }
  // The definitions' shared progress window, for work that is not yet handed its progress.
  explicit TzkSplashScope(const QString &sMsg) : splash_(zkDefs ? zkDefs->SplashForm() : nullptr) {
    if (!splash_) return;
    splash_->ShowMsg(sMsg);
    splash_->show();
  }
  ~TzkSplashScope() {
    if (splash_) splash_->hide();
  }
  Q_DISABLE_COPY(TzkSplashScope)

private:
  TzkSplash *splash_;
};
