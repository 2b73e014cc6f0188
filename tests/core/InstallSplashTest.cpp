/*
 * Drives the progress window without a user: key and mouse events are made by hand and the answers
 * to its question are scripted in advance. The running work is expected to poll QuitRequested(),
 * which shows the window, lets queued events through and reports whether the user has agreed to
 * stop. A Yes holds until the window is hidden and shown again, so the order of events, polls and
 * showing matters in each test.
 */
#include "core/FInstallSplash.h"
#include "PathsTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

namespace {

using mirvalo::test::PathsTestDefs;
using mirvalo::test::ScopedScriptedQuestions;

// Sends the key press and release directly, so both are handled before the function returns,
// unlike a posted event.
void typeEscapeInto(QWidget *w) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
  QCoreApplication::sendEvent(w, &press);
  QCoreApplication::sendEvent(w, &release);
}

TEST(InstallSplash, LogoPageFollowsTheProduct) {
  TfrmInstallSplash splash;
  // An empty product name falls back to Mirvalo's page, and case does not matter. The last entry
  // switches back from it.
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
  // Setting the text does not show the window; the first poll below does.
  EXPECT_FALSE(splash.isVisible());
  EXPECT_FALSE(splash.QuitRequested());
  EXPECT_TRUE(splash.isVisible());
}

TEST(InstallSplash, EscapeAskedNoThenYesStopsUntilShownAgain) {
  PathsTestDefs defs;  // the question's texts come from the program's texts
  TfrmInstallSplash &splash = *defs.SplashForm();
  // Each call gives the same window, so an answer given there is seen by whoever polls.
  EXPECT_EQ(&splash, defs.SplashForm());
  QLineEdit other;
  other.show();
  splash.show();

  ScopedScriptedQuestions questions;
  // The answers are used in order, one for each question.
  questions->ExpectMessage(mrNo, "Ska aktuell bearbetning avbrytas?");
  questions->ExpectMessage(mrYes, "Ska aktuell bearbetning avbrytas?");

  // Escape typed into another window is taken by the progress window; No goes on.
  typeEscapeInto(&other);
  EXPECT_FALSE(splash.QuitRequested());
  EXPECT_TRUE(splash.isVisible());
  EXPECT_FALSE(splash.QuitRequested());  // nothing waits any more

  // Other keys, also those still queued, reach their window.
  QCoreApplication::postEvent(&other, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
  // Both keys are posted and wait in the queue until the next poll lets them through: the letter
  // reaches the edit field, while the Escape is taken.
  QCoreApplication::postEvent(&other, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b")));
  EXPECT_TRUE(splash.QuitRequested());  // the queued Escape, answered Yes
  EXPECT_EQ(other.text(), "a");
  EXPECT_TRUE(splash.QuitRequested());
  // The third poll repeated the Yes without a new question, so the count stays at two.
  ASSERT_EQ(questions->Asked().size(), 2u);
  EXPECT_EQ(questions->Asked()[0].Message.DlgType, mtConfirmation);
  EXPECT_TRUE(questions->Asked()[0].Message.Buttons.Contains(mbYes));

  splash.hide();
  splash.show();
  // Showing the window again clears the earlier Yes, so the next run does not stop at once.
  EXPECT_FALSE(splash.QuitRequested());
  // While the window is hidden, Escape belongs to the other window.
  splash.hide();
  // Both scripted answers are used up, so this Escape must not raise a question.
  typeEscapeInto(&other);
  EXPECT_FALSE(splash.QuitRequested());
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
  // The hint only covers the message, which has to be remembered and put back when the pointer
  // leaves.
  EXPECT_EQ(splash.lblAction->text(), "Steg 1");

  ScopedScriptedQuestions questions;
  // Part of the question's text is enough for a match.
  questions->ExpectMessage(mrYes, "avbrytas");
  const QPointF at(10, 10);
  QMouseEvent dbl(QEvent::MouseButtonDblClick, at, splash.AppLogo()->mapToGlobal(at), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(splash.AppLogo(), &dbl);
  EXPECT_TRUE(splash.QuitRequested());
}

}  // namespace
