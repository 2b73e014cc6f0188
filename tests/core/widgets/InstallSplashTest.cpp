#include "core/widgets/FInstallSplash.h"
#include "core/widgets/zkCoreWidgets.h"
#include "HttpFixture.h"
#include "PathsTestSupport.h"
#include "core/zkMessages.h"
#include "platform/HttpClient.h"
#include "platform/widgets/QtQuestions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <unistd.h>

namespace {

using mirvalo::test::HttpFixture;
using mirvalo::test::PathsTestDefs;
using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::WaitUntil;


// Press and release at a receiver-local position, window position (scene) and screen position.
void postClick(QObject *receiver, QPointF local, QPointF scene, QPointF global) {
  for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QCoreApplication::postEvent(
        receiver, new QMouseEvent(type, local, scene, global, Qt::LeftButton, held, Qt::NoModifier));
  }
}

// Counts the queued calls that reach an object.
struct QueuedCallSpy : QObject {
  explicit QueuedCallSpy(QObject *target) : Target(target) { qApp->installEventFilter(this); }
  ~QueuedCallSpy() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == Target && event->type() == QEvent::MetaCall) ++Count;
    return false;
  }
  QObject *Target;
  int Count = 0;
};

void postEscapeTo(QObject *receiver) {
  for (const auto type : {QEvent::KeyPress, QEvent::KeyRelease})
    QCoreApplication::postEvent(receiver, new QKeyEvent(type, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b")));
}

// A window that counts the Escapes it is given.
struct EscapeCounter : QWidget {
  int Escapes = 0;
  void keyPressEvent(QKeyEvent *e) override {
    if (e->key() == Qt::Key_Escape) ++Escapes;
    QWidget::keyPressEvent(e);
  }
};

void typeEscapeInto(QWidget *w) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
  QCoreApplication::sendEvent(w, &press);
  QCoreApplication::sendEvent(w, &release);
}

TEST(InstallSplash, LogoPageFollowsTheProduct) {
  TfrmInstallSplash splash;
  const std::pair<const char *, QWidget *> cases[] = {
      {"quenlo", splash.tsQuenlo}, {"Mirvalo", splash.tsMirvalo}, {"", splash.tsMirvalo}, {"QUENLO", splash.tsQuenlo}};
  for (const auto &[product, page] : cases) {
    splash.SetAppString(QString::fromLatin1(product));
    EXPECT_EQ(splash.pcMain->currentWidget(), page) << product;
    EXPECT_EQ(splash.AppLogo()->parentWidget(), page);
  }
}

TEST(InstallSplash, MessageLineAndPollingShowTheWindow) {
  TfrmInstallSplash splash;
  splash.ShowMsg(QStringLiteral("Öppnar projekt ..."));
  EXPECT_EQ(splash.lblAction->text(), "Öppnar projekt ...");
  EXPECT_FALSE(splash.isVisible());
  EXPECT_FALSE(splash.QuitRequested());
  EXPECT_TRUE(splash.isVisible());
}

TEST(InstallSplash, EscapeAskedNoThenYesStopsUntilShownAgain) {
  PathsTestDefs defs;  // the question's texts come from the program's texts
  TfrmInstallSplash &splash = *zkSplashForm(&defs);
  EXPECT_EQ(&splash, defs.SplashForm());
  QLineEdit other;
  other.show();
  splash.show();

  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrNo, "Ska aktuell bearbetning avbrytas?");
  questions->ExpectMessage(mrYes, "Ska aktuell bearbetning avbrytas?");

  // Escape waiting for another window is taken by the progress window; No goes on.
  postEscapeTo(&other);
  EXPECT_FALSE(splash.QuitRequested());
  EXPECT_TRUE(splash.isVisible());
  EXPECT_FALSE(splash.QuitRequested());  // nothing waits any more

  // Other keys, also those still queued, reach their window.
  QCoreApplication::postEvent(&other, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
  QCoreApplication::postEvent(&other, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b")));
  EXPECT_TRUE(splash.QuitRequested());  // the queued Escape, answered Yes
  EXPECT_EQ(other.text(), "a");
  EXPECT_TRUE(splash.QuitRequested());
  ASSERT_EQ(questions->Asked().size(), 2u);
  EXPECT_EQ(questions->Asked()[0].Message.DlgType, mtConfirmation);
  EXPECT_TRUE(questions->Asked()[0].Message.Buttons.Contains(mbYes));

  splash.hide();
  splash.show();
  EXPECT_FALSE(splash.QuitRequested());
  // While the window is hidden, Escape belongs to the other window.
  splash.hide();
  typeEscapeInto(&other);
  EXPECT_FALSE(splash.QuitRequested());
}

// Escape is taken only from what waits for the stop poll: one given while the operation lets the
// loop run reaches its window, and a modal window above the progress window keeps its keys, a
// message box of the operation included, which then closes with Escape.
TEST(InstallSplash, EscapeOutsideThePollAndInAModalWindowAboveBelongsToThatWindow) {
  PathsTestDefs defs;
  TfrmInstallSplash &splash = *zkSplashForm(&defs);
  EscapeCounter other;
  other.show();
  splash.show();
  {
    ScopedScriptedQuestions questions;  // no question is expected
    typeEscapeInto(&other);
    EXPECT_EQ(other.Escapes, 1);
    EXPECT_FALSE(splash.QuitRequested());

    QDialog dialog;
    dialog.setModal(true);
    dialog.show();
    postEscapeTo(&dialog);
    EXPECT_FALSE(splash.QuitRequested());
    // The dialog had the Escape; its closing, like every close, waits for the end of the poll.
    EXPECT_TRUE(WaitUntil([&] { return !dialog.isVisible(); }));
    EXPECT_TRUE(questions->Asked().empty());
  }

  // A real message box opened by the operation, and the user presses Escape in it.
  std::unique_ptr<TQuestionFront> before = SetQuestionFront(std::make_unique<TQtQuestionFront>());
  struct Restore {
    std::unique_ptr<TQuestionFront> &Front;
    ~Restore() { SetQuestionFront(std::move(Front)); }
  } restore{before};
  int tries = 0;
  bool forced = false;
  QTimer press;
  QObject::connect(&press, &QTimer::timeout, [&] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box) return;
    if (++tries > 20) {  // the Escapes never reached it: close it so that the test ends
      forced = true;
      box->done(QDialog::Rejected);
      return;
    }
    QWidget *to = box->focusWidget() ? box->focusWidget() : box;
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    QCoreApplication::sendEvent(to, &down);
    QCoreApplication::sendEvent(to, &up);
  });
  press.start(5);
  MessageDlgLocalized(QStringLiteral("Filen saknas"), mtInformation, {mbOK});
  press.stop();
  EXPECT_FALSE(forced) << "the message box did not close with Escape";
  EXPECT_EQ(tries, 1);
  {
    ScopedScriptedQuestions questions;
    EXPECT_FALSE(splash.QuitRequested()) << "the message box's Escape came back as a stop request";
    EXPECT_TRUE(questions->Asked().empty());
  }
}

TEST(InstallSplash, DoubleClickOnTheLogoAsksAndHoverShowsTheHint) {
  TfrmInstallSplash splash;
  splash.show();
  splash.ShowMsg("Steg 1");
  QEvent enter(QEvent::Enter);
  QCoreApplication::sendEvent(splash.AppLogo(), &enter);
  EXPECT_EQ(splash.lblAction->text(), "<Dubbelklicka för att stänga detta fönster>");
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(splash.AppLogo(), &leave);
  EXPECT_EQ(splash.lblAction->text(), "Steg 1");

  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrYes, "avbrytas");
  const QPointF at(10, 10);
  QMouseEvent dbl(QEvent::MouseButtonDblClick, at, splash.AppLogo()->mapToGlobal(at), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(splash.AppLogo(), &dbl);
  EXPECT_TRUE(splash.QuitRequested());

  // A double-click waiting in the queue is found by the stop poll, and asked about after it.
  splash.hide();
  splash.show();
  questions->ExpectMessage(mrYes, "avbrytas");
  QCoreApplication::postEvent(splash.AppLogo(), dbl.clone());
  EXPECT_TRUE(splash.QuitRequested());
  EXPECT_EQ(questions->Asked().size(), 2u);
}

TEST(InstallSplash, StopPollRunsNoTimerNorSocketNotifier) {
  TfrmInstallSplash splash;
  bool timedOut = false;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [&] { timedOut = true; });
  timer.start(0);

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  struct Close {
    int *fds;
    ~Close() {
      ::close(fds[0]);
      ::close(fds[1]);
    }
  } closeFds{fds};
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  bool readable = false;
  QSocketNotifier notifier(fds[0], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
    readable = true;
    notifier.setEnabled(false);
  });

  EXPECT_FALSE(splash.QuitRequested());
  EXPECT_FALSE(splash.QuitRequested());
  EXPECT_FALSE(timedOut);
  EXPECT_FALSE(readable);
  EXPECT_TRUE(WaitUntil([&] { return timedOut && readable; }));
}

TEST(InstallSplash, StopPollKeepsOtherWindowsInputForLater) {
  TfrmInstallSplash splash;
  splash.show();
  QWidget other;
  auto *button = new QPushButton(QStringLiteral("OK"), &other);
  (new QVBoxLayout(&other))->addWidget(button);
  other.show();
  QWidget closing;
  ASSERT_TRUE(WaitUntil([&] { return other.windowHandle() && button->isVisible(); }));
  QCoreApplication::processEvents();
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  const QPointF local = QPointF(button->rect().center());
  const QPointF scene = button->mapTo(&other, local);
  const QPointF global = other.mapToGlobal(scene);

  // The click as the window system gives it (to the window) and as posted to the button itself.
  for (QObject *receiver : {static_cast<QObject *>(other.windowHandle()), static_cast<QObject *>(button)}) {
    SCOPED_TRACE(receiver->metaObject()->className());
    clicks = 0;
    closing.show();
    ASSERT_TRUE(WaitUntil([&] { return closing.isVisible() && closing.windowHandle(); }));
    postClick(receiver, receiver == button ? local : scene, scene, global);
    QCoreApplication::postEvent(closing.windowHandle(), new QCloseEvent);

    EXPECT_FALSE(splash.QuitRequested());
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(closing.isVisible());
    // The pointer moves on over the progress window before the kept input is given (in Qt 6.4 that
    // rewrites the position of a kept copy of the last mouse event).
    const QPointF elsewhere(3, 3);
    QMouseEvent move(QEvent::MouseMove, elsewhere, elsewhere, splash.mapToGlobal(elsewhere), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(splash.windowHandle(), &move);

    EXPECT_TRUE(WaitUntil([&] { return clicks == 1 && !closing.isVisible(); })) << clicks;
  }
}

TEST(InstallSplash, WorkerAnswerWaitsForTheEndOfTheStopPoll) {
  HttpFixture server;
  server.Route("/tile", HttpFixture::Response{200, "text/plain", "tile"});
  TfrmInstallSplash splash;
  THttpClient client;
  int answers = 0;
  QObject::connect(&client, &THttpClient::Finished, [&] { ++answers; });
  QueuedCallSpy delivery(&client);
  THttpRequest request;
  request.Url = QUrl(server.BaseUrl() + "/tile");
  client.Get(request);

  // Polls, and nothing else, until the answer's delivery has come up in a poll.
  for (int i = 0; i < mirvalo::test::kHungTestMs / 5 && delivery.Count == 0; ++i) {
    EXPECT_FALSE(splash.QuitRequested());
    QThread::msleep(5);
  }
  ASSERT_GT(delivery.Count, 0);
  EXPECT_EQ(answers, 0);
  EXPECT_TRUE(WaitUntil([&] { return answers == 1; }));
}

}  // namespace
