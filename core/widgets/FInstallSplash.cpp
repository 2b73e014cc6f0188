#include "core/widgets/FInstallSplash.h"

#include "core/zkControlsTexts.h"
#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "platform/EventDrain.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

namespace {

constexpr int kClientWidth = 365;
constexpr int kClientHeight = 326;
constexpr int kActionHeight = 25;

// A logo of the page's size: the product's name on white.
QPixmap logoPixmap(const QString &product, const QColor &colour) {
  QPixmap pm(kClientWidth, kClientHeight - kActionHeight);
  pm.fill(Qt::white);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colour, 6));
  p.drawEllipse(QPoint(pm.width() / 2, pm.height() / 2 - 30), 70, 70);
  QFont font(QStringLiteral("Times New Roman"));
  font.setPixelSize(40);
  font.setBold(true);
  p.setFont(font);
  p.setPen(colour);
  p.drawText(QRect(0, pm.height() - 90, pm.width(), 60), Qt::AlignCenter, product);
  return pm;
}

QLabel *makeLogo(QWidget *page, const char *name, const QPixmap &pm, bool centred) {
  auto *img = new QLabel(page);
  img->setObjectName(QString::fromLatin1(name));
  img->setPixmap(pm);
  img->setAlignment(centred ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
  img->setAttribute(Qt::WA_Hover);
  auto *layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(img);
  return img;
}

bool isKeyEvent(QEvent::Type t) {
  return t == QEvent::KeyPress || t == QEvent::KeyRelease || t == QEvent::ShortcutOverride;
}

// Pointer input that is kept during a drain and given again afterwards.
bool isSinglePointInput(QEvent::Type t) {
  switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::NativeGesture:
      return true;
    default:
      return false;
  }
}

// Touch and pen input refused during a drain: Qt then makes mouse input of it, which is kept.
bool isTouchOrTablet(QEvent::Type t) {
  switch (t) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
      return true;
    default:
      return false;
  }
}

bool isDragEvent(QEvent::Type t) {
  return t == QEvent::DragEnter || t == QEvent::DragMove || t == QEvent::Drop;
}

bool isShown(QObject *o) {
  if (auto *w = qobject_cast<QWindow *>(o)) return w->isVisible();
  if (o->isWidgetType()) return static_cast<QWidget *>(o)->isVisible();
  return true;
}

}  // namespace

// Input kept during a drain, with its receiver.
struct TfrmInstallSplash::THeldInput {
  QPointer<QObject> Receiver;
  std::unique_ptr<QEvent> Event;
  // For pointer input: where it happened. Qt 6.4 shares a pointer event's point with the device's
  // live point, so the next event of that device rewrites a kept copy's scene and global position;
  // the point is therefore made anew just before the event is given.
  bool Pointer = false;
  QPointF Position, ScenePosition, GlobalPosition;

  void Deliver() {
    QObject *to = Receiver;
    if (!to) return;
    // The window system never gives pointer input to a window that is no longer shown.
    if ((Pointer || Event->type() == QEvent::ContextMenu) && !isShown(to)) return;
    if (Pointer) {
      auto *e = static_cast<QSinglePointEvent *>(Event.get());
      const bool mouse = e->type() != QEvent::Wheel && e->type() != QEvent::NativeGesture;
      const QMouseEvent fresh(mouse ? e->type() : QEvent::MouseMove, Position, ScenePosition, GlobalPosition,
                              mouse ? e->button() : Qt::NoButton, mouse ? e->buttons() : Qt::NoButton,
                              e->modifiers(), Qt::MouseEventNotSynthesized, e->pointingDevice());
      e->point(0) = fresh.points().first();
    }
    QCoreApplication::sendEvent(to, Event.get());
  }
};

// Keeps the input held back by drains until the outermost hold ends.
class TfrmInstallSplash::TInputHold {
public:
  explicit TInputHold(TfrmInstallSplash &splash) : FSplash(splash) { ++FSplash.FiHoldDepth; }
  ~TInputHold() {
    if (--FSplash.FiHoldDepth == 0) FSplash.ReleaseHeldInput();
  }
  Q_DISABLE_COPY(TInputHold)

private:
  TfrmInstallSplash &FSplash;
};

TfrmInstallSplash::TfrmInstallSplash(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("frmInstallSplash"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  setFixedSize(kClientWidth, kClientHeight);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  pcMain = new QTabWidget(this);
  pcMain->setObjectName(QStringLiteral("pcMain"));
  pcMain->setDocumentMode(true);
  tsMirvalox = new QWidget;
  tsMirvalox->setObjectName(QStringLiteral("tsMirvalox"));
  tsQuenlo = new QWidget;
  tsQuenlo->setObjectName(QStringLiteral("tsQuenlo"));
  tsMirvalo = new QWidget;
  tsMirvalo->setObjectName(QStringLiteral("tsMirvalo"));
  imgHeaderLogoMirvalox = makeLogo(tsMirvalox, "imgHeaderLogoMirvalox",
                                   logoPixmap(QStringLiteral("Mirvalo X"), QColor(0x80, 0x20, 0x20)), false);
  imgHeaderLogoQuenlo = makeLogo(tsQuenlo, "imgHeaderLogoQuenlo",
                                 logoPixmap(QStringLiteral("Quenlo"), QColor(0x20, 0x60, 0x20)), true);
  imgHeaderLogoMirvalo = makeLogo(tsMirvalo, "imgHeaderLogoMirvalo",
                                  logoPixmap(QStringLiteral("Mirvalo"), QColor(0x20, 0x40, 0x80)), true);
  pcMain->addTab(tsMirvalox, QStringLiteral("tsMirvalox"));
  pcMain->addTab(tsQuenlo, QStringLiteral("tsQuenlo"));
  pcMain->addTab(tsMirvalo, QStringLiteral("tsMirvalo"));
  // One page shows at a time; the tabs are never seen.
  pcMain->tabBar()->hide();
  layout->addWidget(pcMain, 1);

  lblAction = new QLabel(this);
  lblAction->setObjectName(QStringLiteral("lblAction"));
  lblAction->setFixedHeight(kActionHeight);
  lblAction->setAlignment(Qt::AlignCenter);
  QFont font(QStringLiteral("Times New Roman"));
  font.setPixelSize(16);
  lblAction->setFont(font);
  QPalette lp = lblAction->palette();
  lp.setColor(QPalette::WindowText, Qt::red);
  lblAction->setPalette(lp);
  layout->addWidget(lblAction);

  // Escape waiting for a window while this one shows is a stop request (see EscapePressed); the
  // filter also sees the mouse on the logos.
  qApp->installEventFilter(this);

  SetAppString(QString());
}

TfrmInstallSplash::~TfrmInstallSplash() {
  if (qApp) qApp->removeEventFilter(this);
}

void TfrmInstallSplash::SetAppString(const QString &Value) {
  FsAppString = Value;
  if (Value.compare(QLatin1String("Quenlo"), Qt::CaseInsensitive) == 0) {
    pcMain->setCurrentWidget(tsQuenlo);
    FimgAppLogo = imgHeaderLogoQuenlo;
  } else {
    pcMain->setCurrentWidget(tsMirvalo);
    FimgAppLogo = imgHeaderLogoMirvalo;
  }
}

void TfrmInstallSplash::ShowMsg(const QString &sMsg) {
  lblAction->setText(sMsg);
  lblAction->update();
  lblAction->repaint();
}

void TfrmInstallSplash::showEvent(QShowEvent *event) {
  FModalBelow = QApplication::activeModalWidget();
  FbQuitRequested = false;
  FbEscapeWaiting = false;
  FbDblClickWaiting = false;
  if (!parentWidget()) {
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
      QRect frame = frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
  }
  QWidget::showEvent(event);
}

bool TfrmInstallSplash::QuitRequested() {
  const bool requested = FbQuitRequested;
  if (!isVisible()) show();
  raise();
  if (requested) return true;
  // What the drain keeps also waits while the question is open: given back then, a click would be
  // lost to the question's modality and a close request would run before the operation goes on.
  TInputHold hold(*this);
  const bool escape = EscapePressed();
  const bool dblClick = std::exchange(FbDblClickWaiting, false);
  if (!escape && !dblClick) return false;
  AskQuit();
  return FbQuitRequested;
}

bool TfrmInstallSplash::EscapePressed() {
  // Qt cannot take only the key input out of the queue, so the queue is processed without timers
  // and socket notifiers while the filter below keeps back the rest of the user's input: nothing
  // may start a command or change data in the middle of the operation. Keys reach their windows;
  // Escape is taken by the filter.
  if (!EventDrainRunning()) {
    TInputHold hold(*this);
    TEventDrainScope drain;
    FbDraining = true;
    struct Done {
      bool &Flag;
      ~Done() { Flag = false; }
    } done{FbDraining};
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
  }
  return std::exchange(FbEscapeWaiting, false);
}

bool TfrmInstallSplash::IsLogo(QObject *o) const {
  return o == imgHeaderLogoMirvalox || o == imgHeaderLogoQuenlo || o == imgHeaderLogoMirvalo;
}

bool TfrmInstallSplash::IsOwnWindow(QObject *o) const {
  if (o->isWindowType()) return o == windowHandle();
  if (o->isWidgetType()) return static_cast<QWidget *>(o)->window() == this;
  return false;
}

bool TfrmInstallSplash::HoldBack(QObject *receiver, QEvent *event) {
  const QEvent::Type t = event->type();
  // The glib event dispatcher runs socket notifiers despite ExcludeSocketNotifiers; the socket
  // stays ready, so the notifier fires again once the drain is over.
  if (t == QEvent::SockAct) return true;
  // A drop cannot wait (its data belongs to the dragging program): refused, as by a busy window.
  if (isDragEvent(t) || isTouchOrTablet(t)) {
    if (IsOwnWindow(receiver)) return false;
    event->ignore();
    return true;
  }
  const bool pointer = isSinglePointInput(t);
  // A close request reaches the window (QWindow); a close event sent to a widget is a close already
  // under way, which must not be cut in two.
  const bool request =
      (t == QEvent::Close && receiver->isWindowType()) || (t == QEvent::Quit && receiver == qApp);
  // A shortcut is a command, not typing: it runs after the operation.
  const bool command = t == QEvent::Shortcut || t == QEvent::ContextMenu;
  if (!pointer && !request && !command) return false;
  if (!request && IsOwnWindow(receiver)) return false;  // the logo's double-click
  if (pointer && !receiver->isWindowType() && !receiver->isWidgetType()) return false;

  auto held = std::make_shared<THeldInput>();
  held->Receiver = receiver;
  held->Event.reset(event->clone());
  if (pointer) {
    const auto *e = static_cast<const QSinglePointEvent *>(event);
    held->Pointer = true;
    held->Position = e->position();
    held->ScenePosition = e->scenePosition();
    held->GlobalPosition = e->globalPosition();
    // Of a run of moves only the last one matters.
    if (t == QEvent::MouseMove && !FHeldInput.empty()) {
      const THeldInput &last = *FHeldInput.back();
      if (last.Receiver == receiver && last.Event->type() == QEvent::MouseMove) {
        const auto *before = static_cast<const QMouseEvent *>(last.Event.get());
        if (before->buttons() == e->buttons() && before->modifiers() == e->modifiers()) FHeldInput.pop_back();
      }
    }
  }
  FHeldInput.push_back(std::move(held));
  // Whoever asked for the close learns that it did not happen now.
  if (request) event->ignore();
  return true;
}

void TfrmInstallSplash::ReleaseHeldInput() {
  std::vector<std::shared_ptr<THeldInput>> held;
  held.swap(FHeldInput);
  // Queued calls keep the order among themselves and with what was posted before; Qt drops those
  // of a receiver that is destroyed before they run.
  for (const auto &h : held) {
    if (QObject *to = h->Receiver)
      QMetaObject::invokeMethod(to, [h] { h->Deliver(); }, Qt::QueuedConnection);
  }
}

bool TfrmInstallSplash::ModalAbove() const {
  QWidget *modal = QApplication::activeModalWidget();
  return modal && modal != this && modal != FModalBelow;
}

bool TfrmInstallSplash::eventFilter(QObject *watched, QEvent *event) {
  const QEvent::Type t = event->type();
  // Escape is a stop request only as the poll finds it waiting: typed while the operation lets
  // the program's loop run, or into a window opened above this one (a message box of the
  // operation), it is that window's.
  if (isKeyEvent(t) && FbDraining && isVisible() && !FbAsking && !ModalAbove()) {
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Escape) {
      if (t == QEvent::KeyPress) FbEscapeWaiting = true;
      event->accept();  // for the shortcut override: no shortcut fires on it
      return true;
    }
  }
  if (FiHoldDepth > 0 && EventDrainRunning() && HoldBack(watched, event)) return true;
  if (IsLogo(watched)) {
    switch (t) {
      case QEvent::Enter:
        FsCurCaption = lblAction->text();
        ShowMsg(DblClickText());
        break;
      case QEvent::Leave:
        ShowMsg(FsCurCaption);
        break;
      case QEvent::MouseButtonDblClick:
        // Inside a drain the question waits until the queue has been processed.
        if (EventDrainRunning())
          FbDblClickWaiting = true;
        else
          AskQuit();
        return true;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TfrmInstallSplash::AskQuit() {
  // Behind, so that the question shows above this stay-on-top window.
  lower();
  FbAsking = true;
  int answer = mrNo;
  try {
    answer = MessageDlgLocalized(QuitProcText(), mtConfirmation, TMsgDlgButtons{mbYes, mbNo});
  } catch (...) {
    FbAsking = false;
    throw;
  }
  FbAsking = false;
  if (answer == mrYes) {
    FbQuitRequested = true;
  } else {
    raise();
    show();
  }
}

QString TfrmInstallSplash::QuitProcText() const {
  if (zkDefs && zkDefs->zkControls() && !zkDefs->zkControls()->TxtSplashQuitProc.isEmpty())
    return zkDefs->zkControls()->TxtSplashQuitProc;
  return QStringLiteral("Ska aktuell bearbetning avbrytas?");
}

QString TfrmInstallSplash::DblClickText() const {
  if (zkDefs && zkDefs->zkControls() && !zkDefs->zkControls()->TxtSplashDblClick.isEmpty())
    return zkDefs->zkControls()->TxtSplashDblClick;
  return QStringLiteral("<Dubbelklicka för att stänga detta fönster>");
}
