#include "platform/widgets/WindowPlace.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>

namespace {

// Places its window once, at the first show the program asks for (not a restore from minimised).
class FirstShowPlacer : public QObject {
public:
  static inline const QString Name = QStringLiteral("firstShowPlacer");

  explicit FirstShowPlacer(QWidget *Window) : QObject(Window), FWindow(Window) { setObjectName(Name); }

  bool eventFilter(QObject *Watched, QEvent *Event) override {
    if (Watched == FWindow && Event->type() == QEvent::Show && !Event->spontaneous()) {
      FWindow->removeEventFilter(this);
      place();
      deleteLater();
    }
    return false;
  }

private:
  void place() {
    if (FWindow->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) return;
    // A window not moved by its own code nor by a restored place has no place of its own yet.
    if (!FWindow->testAttribute(Qt::WA_Moved)) {
      QRect over;
      const QScreen *screen = QGuiApplication::primaryScreen();
      if (const QWidget *owner = PlacementOwner(FWindow)) {
        over = owner->frameGeometry();
        if (owner->screen()) screen = owner->screen();
      } else if (screen) {
        over = screen->availableGeometry();
      }
      growToLayout(screen);
      if (over.isValid()) {
        const QRect centred = FrameCentredOver(FWindow->frameGeometry(), over);
        FWindow->move(centred.topLeft());
      }
    }
    QRect frame = FWindow->frameGeometry();
    frame = FrameKeptOnScreen(frame);
    if (frame.topLeft() != FWindow->frameGeometry().topLeft()) FWindow->move(frame.topLeft());
  }

  // Its designed size may cut what its layout holds (labels, buttons): it gets at least the size
  // its layout asks for. Neither that nor its designed size may run past the screen's work area,
  // where its buttons would be out of reach.
  void growToLayout(const QScreen *Screen) {
    if (FWindow->minimumSize() == FWindow->maximumSize()) return;  // a fixed size is kept
    QSize want = FWindow->size().expandedTo(FWindow->sizeHint());
    if (Screen) want = want.boundedTo(Screen->availableGeometry().size() - (FWindow->frameGeometry().size() - FWindow->size()));
    if (want != FWindow->size()) FWindow->resize(want);
  }

  QWidget *FWindow;
};

// The screen that holds the larger part of Frame; null when it lies on none.
QScreen *screenHoldingMost(const QRect &Frame) {
  QScreen *best = nullptr;
  qint64 bestArea = 0;
  for (QScreen *screen : QGuiApplication::screens()) {
    const QRect common = screen->geometry().intersected(Frame);
    const qint64 area = qint64(common.width()) * common.height();
    if (area > bestArea) {
      best = screen;
      bestArea = area;
    }
  }
  return best;
}

}  // namespace

QRect FrameCentredOver(const QRect &Frame, const QRect &Over) {
  QRect r = Frame;
  r.moveTopLeft(QPoint(Over.x() + (Over.width() - Frame.width()) / 2, Over.y() + (Over.height() - Frame.height()) / 2));
  return r;
}

QRect FrameKeptOnScreen(const QRect &Frame) {
  QScreen *screen = screenHoldingMost(Frame);
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return Frame;
  const QRect work = screen->availableGeometry();
  QRect r = Frame;
  if (r.right() > work.right()) r.moveRight(work.right());
  if (r.bottom() > work.bottom()) r.moveBottom(work.bottom());
  if (r.left() < work.left()) r.moveLeft(work.left());
  if (r.top() < work.top()) r.moveTop(work.top());
  return r;
}

QWidget *PlacementOwner(const QWidget *Window) {
  if (const QWidget *parent = Window->parentWidget()) return parent->window();
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w != Window && w->isVisible() && qobject_cast<QMainWindow *>(w)) return w;
  return nullptr;
}

void PlaceWhenFirstShown(QWidget *Window) {
  if (!Window || Window->findChild<QObject *>(FirstShowPlacer::Name, Qt::FindDirectChildrenOnly)) return;
  Window->installEventFilter(new FirstShowPlacer(Window));
}
