#pragma once
// The program's progress window as a long operation sees it: it shows the window, writes one line
// per step, reads the user's stop request between items and hides the window at the end. The
// widgets side makes the window (core/widgets/FInstallSplash.h); the names follow the window's own.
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
