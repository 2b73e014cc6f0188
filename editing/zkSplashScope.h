#pragma once
// The progress window with a message for a scope, hidden however the scope ends.
#include "core/zkSplash.h"

#include <QString>
#include <QtGlobal>

class TzkSplashScope {
public:
  TzkSplashScope(TzkSplash &Progress, const QString &sMsg) : splash_(Progress) {
    splash_.ShowMsg(sMsg);
    splash_.show();
  }
  ~TzkSplashScope() { splash_.hide(); }
  Q_DISABLE_COPY(TzkSplashScope)

private:
  TzkSplash &splash_;
};
