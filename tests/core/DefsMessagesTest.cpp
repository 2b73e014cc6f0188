// The message box, its dialogs, the rights check, the start of the file fetcher and the scrambler.
#include <gtest/gtest.h>

#include "core/zkEnvM.h"
#include "core/zkMessages.h"
#include "DefsTestSupport.h"
#include "platform/Registry.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::TempDir;

namespace {

// Points the program folder into a test folder, and the home with the temporary folder into
// another, before the definitions object reads them.
class ScopedProgramFolder {
public:
  // Members are constructed before the constructor body runs, so the isolated home is already in
  // force when AppPath is written. Create this object before the TestDefs that is to read the
  // folder.
  explicit ScopedProgramFolder(const QString &appPath) {
    TRegistry reg(TRegistryHive::CurrentUser);
    reg.OpenKey(QStringLiteral("\\Software\\Mirvalo"), true);
    reg.WriteString(QStringLiteral("AppPath"), appPath);
    reg.CloseKey();
  }

private:
  // Lives as long as the object. A TestDefs declared later in the same scope is destroyed first
  // and so never outlasts the home it was set up in.
  mirvalo::test::IsolatedHome home_;
};

// The result refers into the recorded questions, so use it only while the script object lives.
// After another dialog, call this again, since a reference taken earlier still means the earlier
// message.
const TMessageQuestion &lastMessage(const ScopedScriptedQuestions &questions) {
  static const TMessageQuestion none;
  if (questions.front().Asked().empty()) {
    // ASSERT_ macros need a function returning void, so the failure is recorded here and a static
    // empty message is returned. The caller's checks then go on without reading the back of an
    // empty list.
    ADD_FAILURE() << "no message box was shown";
    return none;
  }
  return questions.front().Asked().back().Message;
}

}  // namespace

TEST(DefsMessages, MessageBoxTakesCaptionAndButtonsFromTheLanguage) {
  TestDefs defs;
  struct Expected {
    TzkLang lang;
    const char *warning, *yes, *no, *cancel, *help, *retry, *yesToAll;
  };
  const Expected languages[] = {
      {blSwedish, "Varning", "&Ja", "&Nej", "Avbryt", "&Hjälp", "&Försök igen", "Ja till alla"},
      {blEnglish, "Warning", "&Yes", "&No", "Cancel", "&Help", "&Try again", "Yes to all"},
  };
  for (const Expected &e : languages) {
    SCOPED_TRACE(TzkLanguage::LangString(e.lang).toStdString());
    defs.UseLanguage(e.lang);
    ScopedScriptedQuestions questions;
    // The scripted answer is what the dialog call must hand back; mrNo is checked as its return
    // value on the next line.
    questions->ExpectMessage(mrNo, "Radera temat?");
    EXPECT_EQ(MessageDlgLocalized("Radera temat?", mtWarning, {mbYes, mbNo, mbCancel, mbHelp}, -1), mrNo);
    const TMessageQuestion &q = lastMessage(questions);
    EXPECT_EQ(q.Caption, QString::fromUtf8(e.warning));
    EXPECT_EQ(q.DlgType, mtWarning);
    EXPECT_EQ(q.ButtonTexts.at(mbYes), QString::fromUtf8(e.yes));
    EXPECT_EQ(q.ButtonTexts.at(mbNo), QString::fromUtf8(e.no));
    EXPECT_EQ(q.ButtonTexts.at(mbCancel), QString::fromUtf8(e.cancel));
    EXPECT_EQ(q.ButtonTexts.at(mbHelp), QString::fromUtf8(e.help));

    // A custom dialog keeps the platform's caption but still gets the button texts.
    questions->ExpectMessage(mrYesToAll);
    EXPECT_EQ(MessageDlgLocalized("x", mtCustom, {mbRetry, mbYesToAll}), mrYesToAll);
    EXPECT_TRUE(lastMessage(questions).Caption.isEmpty());
    EXPECT_EQ(lastMessage(questions).ButtonTexts.at(mbRetry), QString::fromUtf8(e.retry));
    EXPECT_EQ(lastMessage(questions).ButtonTexts.at(mbYesToAll), QString::fromUtf8(e.yesToAll));
  }
  // Every caption by dialog type, and the old "\r" line breaks become "\n".
  const TzkControlsTexts &t = *defs.zkControls();
  // The loop above ended with English, so these texts are the English ones.
  const std::pair<TMsgDlgType, QString> captions[] = {
      {mtWarning, t.TxtDlgWarning}, {mtError, t.TxtDlgError}, {mtInformation, t.TxtDlgInfo}, {mtConfirmation, t.TxtDlgConfirm}};
  for (const auto &[type, caption] : captions) {
    // Builds the question without showing it, so no script is needed. A lone "\r" becomes one "\n"
    // and the pair "\r\n" also becomes just one, which turns "a\r\rb\r\nc" into "a\n\nb\nc".
    const TMessageQuestion q = MessageQuestionLocalized(&t, "a\r\rb\r\nc", type, {mbOK});
    EXPECT_EQ(q.Caption, caption);
    // Without this, a text missing from both the table and the question would pass as equal.
    EXPECT_FALSE(caption.isEmpty());
    EXPECT_EQ(q.Text, "a\n\nb\nc");
  }
}

TEST(DefsMessages, SaveOnCancelConfirmOffersSaveDiscardAndCancel) {
  TestDefs defs;
  for (const TzkLang lang : {blSwedish, blEnglish}) {
    defs.UseLanguage(lang);
    const TzkControlsTexts &t = *defs.zkControls();
    // Each answer must come back unchanged, so a caller can tell saving, discarding and staying
    // apart.
    for (const int answer : {int(mrYes), int(mrNo), int(mrCancel)}) {
      ScopedScriptedQuestions questions;
      questions->ExpectMessage(answer);
      EXPECT_EQ(TzkDefs::SaveOnCancelConfirm(), answer);
      const TMessageQuestion &q = lastMessage(questions);
      EXPECT_EQ(q.Caption, t.TxtDlgConfirmSaveCaption);
      // The expected text swaps each "\r" on its own, so this comparison holds as long as the
      // stored text has no "\r\n" pairs, which would give two line breaks here.
      EXPECT_EQ(q.Text, QString(t.TxtDlgEditConfirmSaveMsg).replace('\r', '\n'));
      EXPECT_EQ(q.ButtonTexts.at(mbYes), t.TxtDlgSave);
      EXPECT_EQ(q.ButtonTexts.at(mbNo), t.TxtDlgNoSave);
      EXPECT_EQ(q.ButtonTexts.at(mbCancel), t.TxtDlgCancel);
      // Cancel is the preselected button, so the default choice neither saves nor discards.
      EXPECT_EQ(q.DefaultButton, mbCancel);
    }
  }
  // English was the last language set in the loop. The fixed word guards against the comparisons
  // above passing with texts from the wrong language.
  EXPECT_EQ(defs.zkControls()->TxtDlgSave, "Save");
}

TEST(DefsMessages, UserInPutReadsBothDecimalMarksAndRefusesNonNumbers) {
  struct Case {
    const char *typed;
    bool accepted;
    bool result;
    // Rows with result false hold 3.0, the value the variable starts with, because a refused or
    // cancelled input must leave it untouched.
    double value;
    const char *error;  // the message that names a text that is no number
  };
  // An empty text fails without a message, and "inf" is refused although number parsers commonly
  // read it. In the last row the text is valid but the box is cancelled, so it must not be used.
  const Case cases[] = {
      {"12,5", true, true, 12.5, nullptr},
      {"12.5", true, true, 12.5, nullptr},
      {" 7 ", true, true, 7.0, nullptr},
      {"x", true, false, 3.0, "\"x\" är inget tal."},
      {"", true, false, 3.0, nullptr},
      {"12,5 m", true, false, 3.0, "\"12,5 m\" är inget tal."},
      {"inf", true, false, 3.0, "\"inf\" är inget tal."},
      {"12,5", false, false, 3.0, nullptr},
  };
  // In the American locale the comma is a group separator, so a plain locale parse could not be
  // relied on to read "12,5" as 12.5. Both marks must work in both locales.
  for (const QLocale &locale : {QLocale(QLocale::Swedish, QLocale::Sweden), QLocale(QLocale::English, QLocale::UnitedStates)}) {
    mirvalo::test::ScopedLocale inLocale(locale);
    for (const Case &c : cases) {
      SCOPED_TRACE(c.typed);
      ScopedScriptedQuestions questions;
      questions->ExpectInput(c.accepted, QString::fromUtf8(c.typed), "Höjd");
      if (c.error) questions->ExpectMessage(mrOk, QString::fromUtf8(c.error));
      double value = 3.0;
      EXPECT_EQ(TzkDefs::UserInPut("Faktor", "Höjd", value), c.result);
      EXPECT_DOUBLE_EQ(value, c.value);
      if (c.error) {
        EXPECT_EQ(lastMessage(questions).DlgType, mtError);
      }
    }
    // The field shows a value above 0 with one decimal in the user's own form, else nothing.
    for (const double start : {0.0, -2.0, 12.5}) {
      // The box is cancelled here, as only the text it was opened with matters. 12.5 shows as
      // "12,5" in Swedish and "12.5" in English, while 0 and -2 leave the field empty.
      ScopedScriptedQuestions questions;
      questions->ExpectInput(false, QString());
      double value = start;
      TzkDefs::UserInPut("Faktor", "Höjd", value);
      EXPECT_EQ(questions.front().Asked().front().Default, start > 0 ? (locale.language() == QLocale::Swedish ? "12,5" : "12.5") : "");
    }
  }
}

TEST(DefsMessages, AdministratorMeansMayWriteTheProgramFolder) {
  EXPECT_EQ(TzkDefs::WindowsVersion(), wvUnknown);
  TempDir tmp;
  {
    // The inner block ends this folder and its definitions before the loop below sets up others of
    // its own.
    ScopedProgramFolder folder(tmp.path());
    TestDefs defs;
    ASSERT_EQ(defs.Env()->AppPath(), tmp.path());
    bool canLogIn = false;
    EXPECT_TRUE(defs.IsAdmin(canLogIn, true));  // nothing asked
    EXPECT_TRUE(canLogIn);
  }
  // A program folder the user cannot write: one that is gone (and, unless running as root, one
  // without write permission).
  QStringList folders{tmp.file("gone")};
  const QString readOnly = tmp.file("ro");
  QDir().mkpath(readOnly);
  QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  // Root passes over permission bits, so for root the read-only folder would still count as
  // writable and the checks below would fail.
  if (geteuid() != 0) folders << readOnly;
  for (const QString &appPath : folders) {
    SCOPED_TRACE(appPath.toStdString());
    ScopedProgramFolder folder(appPath);
    TestDefs defs;
    bool canLogIn = false;
    // With false as the second argument no question is scripted. The flag starts as false, so the
    // true checked next must come from the call.
    EXPECT_FALSE(defs.IsAdmin(canLogIn, false));
    EXPECT_TRUE(canLogIn);
    // The flag enters the first round as true and must be cleared whichever button is chosen. The
    // answer shows only in the return value: OK gives true, Cancel gives false.
    for (const int answer : {int(mrOk), int(mrCancel)}) {
      ScopedScriptedQuestions questions;
      questions->ExpectMessage(answer, defs.UserName());
      EXPECT_EQ(defs.IsAdmin(canLogIn, true), answer == mrOk);
      EXPECT_FALSE(canLogIn);
      EXPECT_EQ(lastMessage(questions).DlgType, mtError);
      EXPECT_EQ(lastMessage(questions).Buttons, TMsgDlgButtons({mbOK, mbCancel}));
      // Only the first 20 characters are compared, so the rest of the shown message may differ
      // from the stored text.
      EXPECT_TRUE(lastMessage(questions).Text.startsWith(defs.zkControls()->TxtRunAsAdminShort.left(20)));
    }
  }
  QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(DefsMessages, LiveUpdateStartsTheFetcherFromACopyWithTheProductString) {
  TempDir tmp;
  const QString marker = tmp.file("started.txt");
  // Written beside and renamed, so the marker is whole once it exists.
  const QString fetcher = tmp.write("app dir/MirvaloFTP", "#!/bin/sh\necho \"$# $1 $(pwd) $0\" > \"" + marker.toUtf8() +
                                                             ".part\" && mv \"" + marker.toUtf8() + ".part\" \"" + marker.toUtf8() + "\"\n");
  // A "#!" script can be started only with its execute permission set. The space in the folder
  // name also checks that the path stays in one piece.
  QFile::setPermissions(fetcher, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  ScopedProgramFolder folder(tmp.file("app dir"));
  TestDefs defs;

  int closeQueries = 0, closes = 0;
  defs.OnMainFormCloseQuery = [&] { ++closeQueries; return false; };
  defs.OnMainFormClose = [&] { ++closes; };
  defs.LiveUpdate();  // the main window refuses to close: nothing starts
  EXPECT_EQ(closeQueries, 1);
  // The refusal comes before the copying, so not even the copy of the fetcher may exist.
  EXPECT_FALSE(QFileInfo::exists(defs.TempDir() + "/MirvaloFTP"));

  defs.OnMainFormCloseQuery = [&] { ++closeQueries; return true; };
  defs.LiveUpdate();
  // The count covers both calls, so 1 also proves that the refused first call did not close the
  // window.
  EXPECT_EQ(closes, 1);
  // The fetcher runs as a process of its own, so its marker may appear some time after LiveUpdate
  // returns.
  ASSERT_TRUE(mirvalo::test::WaitUntil([&] { return QFileInfo::exists(marker); }));
  QFile started(marker);
  ASSERT_TRUE(started.open(QIODevice::ReadOnly));
  const QString line = QString::fromUtf8(started.readAll()).trimmed();
  // The script writes its argument count, first argument, working folder and own path. So it got
  // the single argument "Mirvalo", ran in the program folder and was started from the copy in the
  // temporary folder.
  EXPECT_EQ(line, "1 Mirvalo " + tmp.file("app dir") + " " + defs.TempDir() + "/MirvaloFTP");
  // Other users of the computer may neither list nor change the folder the copy is started from.
  EXPECT_EQ(QFileInfo(defs.TempDir()).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther), 0);
}

TEST(DefsMessages, LiveUpdateWithoutTheFetcherSaysSoAndKeepsTheMainWindow) {
  TempDir tmp;
  ScopedProgramFolder folder(tmp.path());
  TestDefs defs;
  bool asked = false;
  defs.OnMainFormCloseQuery = [&] { asked = true; return true; };
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, TzkDefs::TxtLiveUpdateMissing().arg(tmp.file("MirvaloFTP")));
  defs.LiveUpdate();
  // The missing fetcher is noticed before the main window is asked to close, so the user keeps the
  // window and any work in it.
  EXPECT_FALSE(asked);
  EXPECT_EQ(lastMessage(questions).DlgType, mtError);
}

TEST(DefsMessages, ScramblerRoundTripsEightBitTexts) {
  EXPECT_EQ(ScrambleText(""), "");
  EXPECT_EQ(UnscrambleText(""), "");
  for (const QString &text : {QString("a"), QString("användare@sameby.se"), QString("ÅÄÖ åäö 123 !\"#"),
                              QString(QChar(0)) + QChar(255)}) {
    const QString scrambled = ScrambleText(text);
    // Each character becomes a group of three digits, so the two characters with codes 0 and 255
    // give six digits.
    EXPECT_EQ(scrambled.size(), text.size() * 3);
    EXPECT_TRUE(QRegularExpression("^[0-9]*$").match(scrambled).hasMatch());
    // For "a", code 97, the first group must not read as 97.
    EXPECT_NE(scrambled.left(3).toInt(), int(text[0].unicode()) & 0xFF);  // not the plain codes
    EXPECT_EQ(UnscrambleText(scrambled), text);
  }
  // Only the low 8 bits of a character are kept; a group that is no number counts as code 0.
  EXPECT_EQ(UnscrambleText(ScrambleText(QString(QChar(0x0141)))), QString(QChar(0x41)));
  // Three letters form one group and so give one character. The next check ties it to the result
  // for "000" rather than to a fixed character.
  EXPECT_EQ(UnscrambleText("abc").size(), 1);
  EXPECT_EQ(UnscrambleText("abc"), UnscrambleText("000"));
}

TEST(DefsMessages, FormatMessageFillsPlaceholdersInOrder) {
  // The last argument itself contains "%s" and must come out as it is: inserted text is not
  // searched for placeholders again.
  EXPECT_EQ(FormatMessage("Fel vid packning (%s -> %s): %s", {"a", "b", "%s c"}), "Fel vid packning (a -> b): %s c");
  // "%%" gives one percent sign and uses up no argument, "%d" takes its text as given, and a
  // placeholder left without an argument becomes empty.
  EXPECT_EQ(FormatMessage("%d%% klart, %s", {"50"}), "50% klart, ");
}

TEST(DefsMessages, ACountTakesTheSingularOnlyForOne) {
  EXPECT_EQ(CountText(0, "fil", "filer"), "0 filer");
  EXPECT_EQ(CountText(1, "fil", "filer"), "1 fil");
  EXPECT_EQ(CountText(2, "position", "positioner"), "2 positioner");
  // The number itself is compared with 1, not its size, so -1 takes the plural.
  EXPECT_EQ(CountText(-1, "punkt", "punkter"), "-1 punkter");
}

TEST(DefsMessages, WhatTheDesktopCannotOpenIsNamedWithTheReasonInOneMessage) {
  TestDefs defs;
  TempDir dir;
  // The file really exists, so the failures in the loop come from the replaced opener and not from
  // the check for a missing document.
  const QString doc = dir.write(QStringLiteral("Plan.pdf"), "%PDF");
  // The opener is shared by the whole program. This puts the former one back when the test ends,
  // also after a failed check, so later tests do not call lambdas that refer to variables of this
  // one.
  mirvalo::test::ScopedRestore<TDesktopOpenFunction> keep{DesktopOpenFunction()};
  struct Case {
    TDesktopOpened answer;
    const char *reason;
  };
  const Case cases[] = {
      {TDesktopOpened(TDesktopOpenFault::NoApplication, 3), "inget program på datorn är kopplat till den här filtypen"},
      {TDesktopOpened(TDesktopOpenFault::NoOpener), "xdg-open saknas"},
      {TDesktopOpened(TDesktopOpenFault::AppFailed, 4), "kunde inte öppna den (felkod 4)"},
      {TDesktopOpened(false), "vägrade"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reason);
    DesktopOpenFunction() = [&c](const QString &) { return c.answer; };
    ScopedScriptedQuestions questions;
    // The expected text is only a part of the message; the reason is checked separately below.
    questions->ExpectMessage(mrOk, QStringLiteral("Kan inte öppna ") + QDir::toNativeSeparators(doc));
    EXPECT_FALSE(DesktopOpenOrTell(doc));
    EXPECT_EQ(lastMessage(questions).DlgType, mtError);
    EXPECT_TRUE(lastMessage(questions).Text.contains(QString::fromUtf8(c.reason))) << lastMessage(questions).Text.toStdString();
  }
  // A missing document is named too; an opened one and the explorer's folder ask nothing.
  QStringList opened;
  DesktopOpenFunction() = [&opened](const QString &p) {
    opened << p;
    return true;
  };
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, TxtDesktopOpenFailed().arg(QDir::toNativeSeparators(dir.file("saknas.pdf")),
                                                            QStringLiteral("den finns inte")));
  EXPECT_FALSE(DesktopOpenOrTell(dir.file("saknas.pdf")));
  EXPECT_TRUE(DesktopOpenOrTell(doc));
  TzkDefs::ExploreDir(dir.path());
  // The missing document is not in the list, so it was turned down before the opener was called,
  // while the folder went through the same opener as the document.
  EXPECT_EQ(opened, (QStringList{doc, dir.path()}));
  EXPECT_EQ(questions->Asked().size(), 1u);
}
