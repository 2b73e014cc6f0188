// Where a window appears at its first show: over its owner, on the screen, and where the user
// put it at every later show.
#include "platform/widgets/WindowPlace.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>

namespace {

QRect work() { return QGuiApplication::primaryScreen()->availableGeometry(); }

void expectOnScreen(const QRect &frame) {
  EXPECT_TRUE(work().contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
}

TEST(WindowPlace, FramesOffTheScreenArePulledBackWhole) {
  const QRect w = work();
  struct Case {
    const char *what;
    QRect frame;
    QRect kept;
  };
  const Case cases[] = {
      {"inside", QRect(w.x() + 10, w.y() + 20, 200, 100), QRect(w.x() + 10, w.y() + 20, 200, 100)},
      {"past the right and bottom", QRect(w.right() - 50, w.bottom() - 30, 200, 100),
       QRect(w.right() - 199, w.bottom() - 99, 200, 100)},
      {"left of and above", QRect(w.x() - 150, w.y() - 80, 200, 100), QRect(w.x(), w.y(), 200, 100)},
      {"off every screen", QRect(w.right() + 3000, w.bottom() + 2000, 200, 100),
       QRect(w.right() - 199, w.bottom() - 99, 200, 100)},
      {"larger than the screen", QRect(w.x() - 10, w.y() + 40, w.width() + 100, w.height() + 50),
       QRect(w.x(), w.y(), w.width() + 100, w.height() + 50)},
  };
  for (const Case &c : cases) EXPECT_EQ(FrameKeptOnScreen(c.frame), c.kept) << c.what;
  EXPECT_EQ(FrameCentredOver(QRect(0, 0, 100, 50), QRect(100, 200, 300, 150)), QRect(200, 250, 100, 50));
}

TEST(WindowPlace, FirstShowCentresOverTheOwnerAndLaterShowsKeepTheUsersPlace) {
  QMainWindow owner;
  owner.setGeometry(work().x() + 100, work().y() + 60, 500, 400);
  owner.show();

  // A child window and a window without parent (over the visible main window) alike.
  QWidget child(&owner, Qt::Tool);
  QWidget loose(nullptr, Qt::Window);
  for (QWidget *w : {&child, &loose}) {
    w->resize(200, 120);
    PlaceWhenFirstShown(w);
    PlaceWhenFirstShown(w);  // asked twice: placed once
    EXPECT_EQ(PlacementOwner(w), &owner);
    w->show();
    EXPECT_EQ(w->frameGeometry().center(), owner.frameGeometry().center());
    w->move(work().x() + 5, work().y() + 5);
    w->hide();
    w->show();
    EXPECT_EQ(w->frameGeometry().topLeft(), QPoint(work().x() + 5, work().y() + 5));
  }

  // Over an owner half off the screen the window still opens whole on it.
  owner.move(work().x() - 400, work().y() - 300);
  QWidget late(&owner, Qt::Window);
  late.resize(200, 120);
  PlaceWhenFirstShown(&late);
  late.show();
  expectOnScreen(late.frameGeometry());
}

TEST(WindowPlace, APlaceOfItsOwnIsKeptAndPulledBackOnlyWhenOffTheScreen) {
  QWidget owner;
  owner.setGeometry(work().x() + 100, work().y() + 60, 500, 400);
  owner.show();
  QWidget placed(&owner, Qt::Window);
  placed.resize(200, 120);
  placed.move(work().x() + 20, work().y() + 30);
  PlaceWhenFirstShown(&placed);
  placed.show();
  EXPECT_EQ(placed.frameGeometry().topLeft(), QPoint(work().x() + 20, work().y() + 30));

  QWidget off(&owner, Qt::Window);
  off.resize(200, 120);
  off.move(work().right() + 2000, work().bottom() + 1000);
  PlaceWhenFirstShown(&off);
  off.show();
  expectOnScreen(off.frameGeometry());

  // Without any owner: centred on the screen.
  QWidget alone(nullptr, Qt::Window);
  alone.resize(200, 120);
  PlaceWhenFirstShown(&alone);
  owner.hide();
  alone.show();
  EXPECT_EQ(PlacementOwner(&alone), nullptr);
  EXPECT_EQ(alone.frameGeometry().center(), FrameCentredOver(alone.frameGeometry(), work()).center());
}

}  // namespace
