#pragma once
// What the layer check's runs share: the progress window for a scope.
#include "core/zkSplash.h"
#include "core/zkDefs.h"
#include "core/zkException.h"

#include <QtGlobal>

#include <exception>

namespace zklayerscheck {

// The progress window for a scope, hidden again however the scope ends.
class SplashShown {
public:
  explicit SplashShown(const QString &sMsg) : splash_(zkDefs ? zkDefs->SplashForm() : nullptr) {
    if (!splash_) return;
    splash_->show();
    splash_->ShowMsg(sMsg);
  }
  ~SplashShown() {
    if (splash_) splash_->hide();
  }
  Q_DISABLE_COPY(SplashShown)

private:
  TzkSplash *splash_;
};

}  // namespace zklayerscheck
