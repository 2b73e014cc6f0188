#pragma once
// What the layer check's runs share: the progress window for a scope.
#include "core/zkSplash.h"
#include "core/zkException.h"

#include <QtGlobal>

#include <exception>

namespace zklayerscheck {

// The progress window for a scope, hidden again however the scope ends.
class SplashShown {
public:
  SplashShown(TzkSplash &Progress, const QString &sMsg) : splash_(Progress) {
    splash_.show();
    splash_.ShowMsg(sMsg);
  }
  ~SplashShown() { splash_.hide(); }
  Q_DISABLE_COPY(SplashShown)

private:
  TzkSplash &splash_;
};

}  // namespace zklayerscheck
