/*
 * Shows a borderless window with a logo and a status line during a long operation, and lets the
 * user stop it. The operation reports through ShowMsg and polls QuitRequested, which processes the
 * waiting events. During that, the application-wide event filter notes Escape, and the poll then
 * puts the question to the user. A double-click on a logo asks directly from the filter. Both ways
 * end in AskQuit, whose yes is kept in FbQuitRequested until the window is next shown.
 */
#include "core/FInstallSplash.h"

#include "core/zkControlsForm.h"
#include "core/zkDefs.h"
#include "core/zkMessages.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int kClientWidth = 365;
constexpr int kClientHeight = 326;
constexpr int kActionHeight = 25;

// A logo of the page's size: the product's name on white.
QPixmap logoPixmap(const QString &product, const QColor &colour) {
  // 326 - 25 = 301 pixels high, leaving the bottom strip to the status line.
  QPixmap pm(kClientWidth, kClientHeight - kActionHeight);
  pm.fill(Qt::white);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colour, 6));
  // The circle spans y 50 to 190 (centre 120, radius 70), clear of the text box that starts at 301
  // - 90 = 211.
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

// Qt sends ShortcutOverride ahead of the key press, so it must be caught as well or a shortcut
// could take the key.
bool isKeyEvent(QEvent::Type t) {
  return t == QEvent::KeyPress || t == QEvent::KeyRelease || t == QEvent::ShortcutOverride;
}

bool isMouseInput(QEvent::Type t) {
  return t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease ||
         t == QEvent::MouseButtonDblClick || t == QEvent::Wheel;
}

}  // namespace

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
  // Created without a parent; addTab below hands the pages over to the tab widget.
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

  // Escape typed into any window while this one shows is a stop request; the filter also sees
  // the mouse on the logos.
  qApp->installEventFilter(this);

  // An empty name selects the default page, so FimgAppLogo is set from the start.
  SetAppString(QString());
}

TfrmInstallSplash::~TfrmInstallSplash() {
  // qApp is null once the application object is gone.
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
  // Paints at once, because a busy operation may not return to the event loop that would carry out
  // the queued update.
  lblAction->repaint();
}

void TfrmInstallSplash::showEvent(QShowEvent *event) {
  // A new showing starts without the stop request or Escape of the previous one.
  FbQuitRequested = false;
  FbEscapeWaiting = false;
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
  // Read before show(), whose show event clears the flag; a yes already given would otherwise be
  // lost.
  const bool requested = FbQuitRequested;
  if (!isVisible()) show();
  raise();
  if (requested) return true;
  if (!EscapePressed()) return false;
  AskQuit();
  return FbQuitRequested;
}

bool TfrmInstallSplash::EscapePressed() {
  // Qt cannot take only the key input out of the queue, so the queue is processed with the mouse
  // input for other windows held back (dropped): a click must not start a command in the middle of
  // the operation. Keys reach their windows; Escape is taken by the filter below.
  if (!FbDraining) {
    // An event handled here may poll again. The inner call then skips the queue and only looks at
    // the flag.
    FbDraining = true;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    FbDraining = false;
  }
  const bool escape = FbEscapeWaiting;
  // Cleared as it is read, so one Escape leads to one question.
  FbEscapeWaiting = false;
  return escape;
}

bool TfrmInstallSplash::IsLogo(QObject *o) const {
  return o == imgHeaderLogoMirvalox || o == imgHeaderLogoQuenlo || o == imgHeaderLogoMirvalo;
}

bool TfrmInstallSplash::eventFilter(QObject *watched, QEvent *event) {
  const QEvent::Type t = event->type();
  // While the question is open its keys pass through, so Escape can answer the dialog.
  if (isKeyEvent(t) && isVisible() && !FbAsking) {
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Escape) {
      // Only the press counts; the override and the release are swallowed without making a further
      // request.
      if (t == QEvent::KeyPress) FbEscapeWaiting = true;
      event->accept();  // for the shortcut override: no shortcut fires on it
      return true;
    }
  }
  // Returning true drops the input. The widget test must come before the cast, since the filter
  // also sees objects that are not widgets.
  if (FbDraining && isMouseInput(t) && watched->isWidgetType() &&
      static_cast<QWidget *>(watched)->window() != this)
    return true;
  if (IsLogo(watched)) {
    switch (t) {
      case QEvent::Enter:
        // Remembers the status text so that leaving the logo can put it back in place of the hint.
        FsCurCaption = lblAction->text();
        ShowMsg(DblClickText());
        break;
      case QEvent::Leave:
        ShowMsg(FsCurCaption);
        break;
      case QEvent::MouseButtonDblClick:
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
  // If the dialog throws, FbAsking must still be reset, or the filter would ignore Escape from
  // then on.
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
  // The configured text is used only when the settings objects exist and it is not empty, so the
  // question also works before they are loaded.
  if (zkDefs && zkDefs->zkControls() && !zkDefs->zkControls()->TxtSplashQuitProc.isEmpty())
    return zkDefs->zkControls()->TxtSplashQuitProc;
  return QStringLiteral("Ska aktuell bearbetning avbrytas?");
}

QString TfrmInstallSplash::DblClickText() const {
  if (zkDefs && zkDefs->zkControls() && !zkDefs->zkControls()->TxtSplashDblClick.isEmpty())
    return zkDefs->zkControls()->TxtSplashDblClick;
  return QStringLiteral("<Dubbelklicka för att stänga detta fönster>");
}
