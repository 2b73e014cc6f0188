#pragma once
// A progress window for model tests: it keeps the last message and never shows anything, so a
// long operation runs in a program without widgets. Install it with quietSplashCreate().
#include "core/zkDefs.h"
#include "core/zkSplash.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace mirvalo::test {

class TQuietSplash : public TzkSplash {
public:
  void ShowMsg(const QString &sMsg) override {
    Msg = sMsg;
    Msgs << sMsg;
  }
  bool QuitRequested() override { return Quit; }
  void SetQuitRequested(bool Value) override { Quit = Value; }
  void show() override { Visible = true; }
  void hide() override { Visible = false; }
  void raise() override {}
  bool isVisible() const override { return Visible; }

  QString Msg;
  // Every message, in order.
  QStringList Msgs;
  bool Quit = false;
  bool Visible = false;
};

// The definitions' splash creator for tests; one quiet window for the whole program.
inline TzkSplash *quietSplashCreate(TzkDefs *) {
  static TQuietSplash splash;
  splash.Quit = false;
  splash.Msgs.clear();
  return &splash;
}

// For a whole model test program: every definitions object gets the quiet window unless a test
// sets its own creator.
class QuietSplashEnvironment : public ::testing::Environment {
public:
  void SetUp() override { zkDefsHooks().SplashCreate = quietSplashCreate; }
  void TearDown() override { zkDefsHooks().SplashCreate = nullptr; }
};

} // namespace mirvalo::test
