#pragma once
// The program's progress window as a long operation sees it: it shows the window, writes one line
// per step, reads the user's stop request between items and hides the window at the end. The
// widgets side makes the window (core/widgets/FInstallSplash.h); the names follow the window's own.
// Long model work takes one as an argument from the window or caller that starts it.
#include <QString>

class TzkSplash {
public:
  virtual ~TzkSplash() = default;

  // Puts sMsg into the message line and paints that line at once; does not show the window.
  virtual void ShowMsg(const QString &sMsg) = 0;
  // Shows the window when hidden and brings it to the front; true when the user has asked to stop.
  virtual bool QuitRequested() = 0;
  virtual void SetQuitRequested(bool Value) = 0;

  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void raise() = 0;
  virtual bool isVisible() const = 0;
};

// The progress of work run without a window (no definitions object): shows nothing and is never
// asked to stop.
class TzkSplashNone final : public TzkSplash {
public:
  void ShowMsg(const QString &) override {}
  bool QuitRequested() override { return false; }
  void SetQuitRequested(bool) override {}
  void show() override {}
  void hide() override {}
  void raise() override {}
  bool isVisible() const override { return false; }
};

inline TzkSplash &zkSplashNone() {
  static TzkSplashNone none;
  return none;
}
