#pragma once
// The program's one progress window. A long operation on the user-interface thread shows it, writes
// one line per step with ShowMsg, reads QuitRequested between items (stop when true) and hides it at
// the end. The user asks to stop with Escape, or with a double-click on the logo; both are confirmed
// with a Yes in the message box.
#include "core/zkSplash.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class TfrmInstallSplash : public QWidget, public TzkSplash {
  Q_OBJECT
public:
  explicit TfrmInstallSplash(QWidget *parent = nullptr);
  ~TfrmInstallSplash() override;

  // Puts sMsg into the message line and paints that line at once; does not show the window.
  void ShowMsg(const QString &sMsg) override;

  // Shows the window when hidden and brings it to the front; true when the user has asked to stop
  // (an Escape waiting is confirmed first). The request lasts until the window is next shown.
  bool QuitRequested() override;
  void SetQuitRequested(bool Value) override { FbQuitRequested = Value; }

  // The progress front's view of the window.
  void show() override { QWidget::show(); }
  void hide() override { QWidget::hide(); }
  void raise() override { QWidget::raise(); }
  bool isVisible() const override { return QWidget::isVisible(); }

  QString AppString() const { return FsAppString; }
  // "Quenlo" (ignoring case) shows that product's logo, anything else the program's own.
  void SetAppString(const QString &Value);
  QLabel *AppLogo() const { return FimgAppLogo; }

  // Delivers the key input waiting for the program's windows; true when an Escape was among it,
  // typed into any window but a modal one opened above this one, which keeps its keys. Only here
  // is Escape taken. Nothing else runs meanwhile: no timer, no socket notifier, no worker's
  // result; the other windows' mouse input and close requests are kept and given to them when the
  // operation lets the event loop run again.
  bool EscapePressed();

  // Design components, named as the translation keys expect.
  QLabel *lblAction = nullptr;
  QTabWidget *pcMain = nullptr;
  QWidget *tsMirvalox = nullptr;
  QWidget *tsQuenlo = nullptr;
  QWidget *tsMirvalo = nullptr;
  QLabel *imgHeaderLogoMirvalox = nullptr;
  QLabel *imgHeaderLogoQuenlo = nullptr;
  QLabel *imgHeaderLogoMirvalo = nullptr;

protected:
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  struct THeldInput;
  class TInputHold;

  // The question of a double-click on the logo: Yes sets the stop request.
  void AskQuit();
  bool IsLogo(QObject *o) const;
  bool IsOwnWindow(QObject *o) const;
  // A modal window came up above this one since it was shown.
  bool ModalAbove() const;
  // During a drain: true when the event is kept for later (or refused) instead of delivered now.
  bool HoldBack(QObject *receiver, QEvent *event);
  // Gives the kept input back to the queue, in its order.
  void ReleaseHeldInput();
  // The window's texts, in the program's language.
  QString QuitProcText() const;
  QString DblClickText() const;

  QString FsCurCaption;
  QString FsAppString;
  QLabel *FimgAppLogo = nullptr;
  bool FbQuitRequested = false;
  bool FbEscapeWaiting = false;
  bool FbDblClickWaiting = false;
  bool FbAsking = false;
  bool FbDraining = false;
  // The modal window there was when this one was shown: an operation run from it.
  QPointer<QWidget> FModalBelow;
  int FiHoldDepth = 0;
  std::vector<std::shared_ptr<THeldInput>> FHeldInput;
};
