// The fetcher's window: the root it starts at, the backup root, its texts by locale.
#include "FetcherTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QRadioButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QStatusBar>

using namespace fetchertest;

TEST(FetcherWindow, TheFirstParameterChoosesTheRootAndTheGreatestVersionInCharacterOrderIsSelected) {
  FtpFixture ftp;
  // A server that could not start makes the test skipped, not failed, with the fixture's own error
  // as the reason.
  if (!ftp.Started()) GTEST_SKIP() << ftp.Error().toStdString();
  programTree(ftp);
  // The window connects and fills its tree while it is constructed, so folders and settings must
  // be in place before that.
  accountSettings(ftp, QStringLiteral("XY"), QStringLiteral("herder1"));
  ScopedLocale sweden(QLocale(QLocale::Swedish, QLocale::Sweden));
  // The parameter is matched without regard to case, as "quenlo" shows. No parameter gives the
  // same as "Mirvalo", and an unknown one also starts at /Mirvalo20 but offers both products.
  const struct {
    QStringList params;
    const char *root;
    bool radioPanel;
    bool quenloButton;
    const char *selected;
  } cases[] = {{{"Mirvalo"}, "/Mirvalo20", true, false, "Mirvalo20.2.1.9"},
               {{"quenlo"}, "/Quenlo10", false, true, "Quenlo10.2.0.10"},
               {{}, "/Mirvalo20", true, false, "Mirvalo20.2.1.9"},
               {{"Annan", "x"}, "/Mirvalo20", true, true, "Mirvalo20.2.1.9"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.params.join(' ').toStdString());
    TfrmRBPFTP frm(c.params);
    // A fatal check, since the next line reads through the pointer; it ends the whole test, so the
    // remaining cases do not run either.
    ASSERT_NE(frm.FTPRoot(), nullptr);
    EXPECT_EQ(frm.FTPRoot()->ServerPath(), c.root) << frm.memoLog->toPlainText().toStdString();
    // The window is not shown here, so isVisible() would be false throughout. isHidden() tells
    // only what was hidden explicitly, which is why the Quenlo button can count as not hidden
    // inside a hidden panel.
    EXPECT_EQ(!frm.panRoot->isHidden(), c.radioPanel);
    EXPECT_EQ(!frm.rbRoot4Quenlo10->isHidden(), c.quenloButton);
    ASSERT_NE(frm.treeFTP->currentItem(), nullptr);
    EXPECT_EQ(frm.treeFTP->currentItem()->text(0), c.selected);
    EXPECT_EQ(frm.treeFTP->topLevelItem(0)->text(0), TzkConnectionObjectFTP::TxtDisplayName());
    EXPECT_EQ(frm.windowTitle(), "Mirvalo FTP - hämtning av filer från Rezuzudovad FTP-server");
    EXPECT_EQ(frm.DstRoot(), zkDefs->TempDir() + "/MirvaloFTP");
    EXPECT_TRUE(QFileInfo(frm.DstRoot()).isDir());
  }
}

TEST(FetcherWindow, TheBackupRootIsTheSamebysAndUsersFolderEachOneFolderOfThePath) {
  FtpFixture ftp;
  if (!ftp.Started()) GTEST_SKIP() << ftp.Error().toStdString();
  programTree(ftp);
  // In the second case the slash of "../x" becomes an underscore, giving the single folder ".._x".
  // Kept as it was, the name would climb out of the XY folder.
  const struct {
    const char *user;
    const char *root;
  } cases[] = {{"herder1", "/Mirvalo20.RBPBackUp/XY/herder1"}, {"../x", "/Mirvalo20.RBPBackUp/XY/.._x"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.user);
    // The backup folder is made on the server's disk with one subfolder, so that the listing has a
    // node to find after the root is changed.
    QDir().mkpath(ftp.Root() + QString::fromUtf8(c.root) + "/Betesland");
    accountSettings(ftp, QStringLiteral("XY"), QString::fromUtf8(c.user));
    TfrmRBPFTP frm({QStringLiteral("Mirvalo")});
    // The backup path is known as soon as the window is built, while the tree still stands at the
    // product's root.
    EXPECT_EQ(frm.Dir4BackUpRestore(), c.root);
    // click() runs the connected slots before it returns, so the new root and its listing can be
    // checked at once.
    frm.rbRoot4BackUps->click();
    EXPECT_EQ(frm.FTPRoot()->ServerPath(), c.root) << frm.memoLog->toPlainText().toStdString();
    EXPECT_NE(nodeNamed(frm.treeFTP, "Betesland"), nullptr);
    frm.rbRoot4Mirvalo20->click();
    EXPECT_EQ(frm.FTPRoot()->ServerPath(), "/Mirvalo20");
  }
  // Without a sameby there is no backup folder and no radio panel until the root is chosen.
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Mirvalo\\Settings"), true));
  // The value has to be deleted outright: accountSettings skips an empty sameby, so calling it
  // without one would leave the "XY" from the loop in place.
  reg.DeleteValue(QStringLiteral("SameBy"));
  TfrmRBPFTP frm({QStringLiteral("Quenlo")});
  EXPECT_EQ(frm.Dir4BackUpRestore(), "");
  EXPECT_TRUE(frm.panRoot->isHidden());
}

TEST(FetcherWindow, SpeaksSwedishInSwedenAndEnglishElsewhereButAsksToCancelInSwedish) {
  FtpFixture ftp;
  if (!ftp.Started()) GTEST_SKIP() << ftp.Error().toStdString();
  programTree(ftp);
  accountSettings(ftp);
  // Norwegian stands for elsewhere: even a neighbouring language gets the English texts, not the
  // Swedish ones.
  const struct {
    QLocale locale;
    const char *title;
    const char *unzip;
    const char *cancel;
  } cases[] = {{QLocale(QLocale::Swedish, QLocale::Sweden), "Mirvalo FTP - hämtning av filer från Rezuzudovad FTP-server",
                "Packa upp hämtade zip-filer", "Avbryt"},
               {QLocale(QLocale::NorwegianBokmal, QLocale::Norway), "Mirvalo FTP - downloading of files from FTP-server",
                "Unpack downloaded zip-files", "Cancel"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.locale.name().toStdString());
    // The locale is set before the window is built, since the captions are read straight after
    // construction.
    ScopedLocale locale(c.locale);
    TfrmRBPFTP frm({});
    EXPECT_EQ(frm.windowTitle(), c.title);
    EXPECT_EQ(frm.cbUnZip->text(), c.unzip);
    EXPECT_EQ(frm.btnCancel->text(), c.cancel);
    // Checked in both rounds against the same Swedish sentence, so the question must not follow
    // the locale as the captions do.
    EXPECT_EQ(TfrmRBPFTP::TxtCancelQuestion(), "Ska överföringen avbrytas?");
  }
}

// No settings are written here, so the test depends on no account being stored when it starts.
TEST(FetcherWindow, WithoutAnAccountTheTreeStaysEmptyAndTheLogSaysWhy) {
  TfrmRBPFTP frm({});
  EXPECT_EQ(frm.treeFTP->topLevelItemCount(), 0);
  EXPECT_TRUE(frm.memoLog->toPlainText().contains(TzkConnectionObjectFTP::TxtAccountMissing()));
}

// The window opens big enough for its texts and centred in the screen's work area.
TEST(FetcherWindow, OpensAtASizeWhereNoTextIsCutCentredOnTheScreen) {
  TfrmRBPFTP frm({});
  frm.show();
  // Lets the pending show and layout events run, so that the geometry read below is the final one.
  QApplication::processEvents();
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(work.contains(frm.frameGeometry()));
  // Centres are whole pixels, so a frame of odd width in an area of even width can end up one off.
  // The sum of both directions is compared, which leaves room for one pixel in all.
  EXPECT_LE((frm.frameGeometry().center() - work.center()).manhattanLength(), 1);
  for (QWidget *w : frm.findChildren<QWidget *>()) {
    auto *label = qobject_cast<QLabel *>(w);
    auto *button = qobject_cast<QAbstractButton *>(w);
    // Wrapped labels are left out because they can grow in height instead of width, and empty ones
    // have no text to cut. Hidden widgets are passed over too.
    if (!w->isVisible() || (!label && !button) || (label && (label->wordWrap() || label->text().isEmpty()))) continue;
    // The size hint is the width the whole text asks for; a narrower widget would cut it.
    EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString() << " "
                                                 << (label ? label->text() : button->text()).toStdString();
  }
}

TEST(FetcherWindow, TheServersGreetingAndLoginReplyGoToTheLog) {
  FtpFixture ftp;
  if (!ftp.Started()) GTEST_SKIP() << ftp.Error().toStdString();
  programTree(ftp);
  accountSettings(ftp);
  TfrmRBPFTP frm({QStringLiteral("Mirvalo")});
  // Both replies come during construction, so the log is read without waiting for events.
  const QString log = frm.memoLog->toPlainText();
  EXPECT_TRUE(log.contains("ready.")) << log.toStdString();
  EXPECT_TRUE(log.contains("Login successful.")) << log.toStdString();
}

TEST(FetcherWindow, AServerWithoutMlsdIsListedAndOneThatCannotListSaysWhatItLacksInSwedish) {
  for (const bool withList : {true, false}) {
    SCOPED_TRACE(withList ? "LIST" : "neither");
    FtpFixture::Options options;
    // The first round refuses only MLSD, so the listing has to fall back on LIST; the second
    // refuses both and leaves no way to list.
    options.refuse = withList ? QStringList{"MLSD"} : QStringList{"MLSD", "LIST"};
    options.listJunk = true;
    FtpFixture ftp(options);
    if (!ftp.Started()) GTEST_SKIP() << ftp.Error().toStdString();
    programTree(ftp);
    // Each round has its own server, so its host and port must be stored anew before the window
    // connects.
    accountSettings(ftp);
    ScopedLocale sweden(QLocale(QLocale::Swedish, QLocale::Sweden));
    TfrmRBPFTP frm({QStringLiteral("Mirvalo")});
    const QString log = frm.memoLog->toPlainText();
    if (withList) {
      EXPECT_NE(nodeNamed(frm.treeFTP, "Mirvalo20.2.1.82"), nullptr) << log.toStdString();
      ASSERT_NE(frm.treeFTP->currentItem(), nullptr) << log.toStdString();
      // The selection must come out the same as with MLSD: the last version in character order.
      EXPECT_EQ(frm.treeFTP->currentItem()->text(0), "Mirvalo20.2.1.9");
      // The lines the listing could not read are told, not silently missing.
      EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("^2 rader i serverns listning av /Mirvalo20 kunde inte läsas och visas inte$"),
                                                  QRegularExpression::MultilineOption)))
          << log.toStdString();
      // programTree makes no file of this name, so a node for it could only come from a line that
      // should have been left out.
      EXPECT_EQ(nodeNamed(frm.treeFTP, "latin1.txt"), nullptr);
    } else {
      // The Swedish sentence, then the server's own reply as the log's technical detail only.
      const QStringList lines = log.split(u'\n');
      // indexOf with a regular expression takes only an entry that matches as a whole, hence the
      // ".*" at both ends. It gives -1 when nothing matches, which the next check stops before the
      // index is used.
      const qsizetype said = lines.indexOf(QRegularExpression(QStringLiteral(".*saknar kommandona MLSD och LIST.*")));
      ASSERT_GE(said, 0) << log.toStdString();
      EXPECT_FALSE(lines[said].contains("not understood")) << log.toStdString();
      // Guards the reads of the following line, in case the sentence is the last one in the log.
      ASSERT_LT(said + 1, lines.size()) << log.toStdString();
      EXPECT_TRUE(lines[said + 1].startsWith("Teknisk detalj: ")) << log.toStdString();
      EXPECT_TRUE(lines[said + 1].contains("not understood")) << log.toStdString();
    }
  }
}

// Swedish puts Å, Ä and Ö after Z in that order and lets case matter little. Plain code point
// order would instead give Alfa, Cesium, beta, zeta, Älv, Åre, Öst.
TEST(FetcherWindow, FoldersSortAsTheUsersLanguageSortsNames) {
  FtpFixture ftp;
  if (!ftp.Started()) GTEST_SKIP() << ftp.Error().toStdString();
  for (const char *name : {"Öst", "beta", "Älv", "Cesium", "Åre", "zeta", "Alfa"})
    QDir().mkpath(ftp.Root() + "/Mirvalo20/" + QString::fromUtf8(name));
  accountSettings(ftp);
  ScopedLocale sweden(QLocale(QLocale::Swedish, QLocale::Sweden));
  TfrmRBPFTP frm({QStringLiteral("Mirvalo")});
  // Exactly one top item is required, as the loop below reads the children of item 0 without
  // checking it.
  ASSERT_EQ(frm.treeFTP->topLevelItemCount(), 1) << frm.memoLog->toPlainText().toStdString();
  QStringList names;
  for (int i = 0; i < frm.treeFTP->topLevelItem(0)->childCount(); ++i) names << frm.treeFTP->topLevelItem(0)->child(i)->text(0);
  EXPECT_EQ(names, QStringList({"Alfa", "beta", "Cesium", "zeta", "Åre", "Älv", "Öst"}));
}

TEST(FetcherWindow, ALongDownloadFolderIsShortenedInTheMiddleAndEscCancels) {
  TfrmRBPFTP frm({});
  // Qt sends a resize event at once only to a visible widget. Without show() the label would not
  // yet have been told of its new width when its text is read.
  frm.show();
  const QString path = "/home/renskotare/" + QString(40, 'x') + "/tmp/MirvaloFTP";
  frm.SetDstRoot(path);
  // The path is 72 characters long, far more than 120 pixels can hold, so the label has to shorten
  // it again for the new width.
  frm.lblDstRoot->resize(120, frm.lblDstRoot->height());
  const QString shown = frm.lblDstRoot->text();
  EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
  EXPECT_TRUE(shown.startsWith("/h") && shown.endsWith("FTP")) << shown.toStdString();
  // The tooltip keeps the full path, as the label now shows only its two ends.
  EXPECT_EQ(frm.lblDstRoot->toolTip(), path);
  frm.SetDstRoot({});
  EXPECT_EQ(frm.lblDstRoot->text(), "<>");
  // The shortcut is looked for among the button's own descendants, so it must have the button as
  // its parent and not the window.
  const auto *esc = frm.btnCancel->findChild<QShortcut *>();
  ASSERT_NE(esc, nullptr);
  EXPECT_EQ(esc->key(), QKeySequence(Qt::Key_Escape));
}

// Connecting again after browsing starts the tree where the last connect or root choice did, not
// in the folder listed last.
TEST(FetcherWindow, ConnectingAgainAfterBrowsingStartsAtTheChosenRoot) {
  FtpFixture ftp;
  if (!ftp.Started()) GTEST_SKIP() << ftp.Error().toStdString();
  programTree(ftp);
  QDir().mkpath(ftp.Root() + "/Mirvalo20.RBPBackUp/XY/herder1/Betesland/Vår");
  accountSettings(ftp, QStringLiteral("XY"), QStringLiteral("herder1"));
  // In the second case the folder browsed, .82, differs from the one expected afterwards, .9, so a
  // selection merely left over from browsing would fail.
  const struct {
    const char *param;
    bool backups;
    const char *browse;  // a folder two levels below the root, listed first
    const char *root;
    const char *selected;  // none: the backups have no versions
  } cases[] = {{"Quenlo", false, "Quenlo10.2.0.10", "/Quenlo10", "Quenlo10.2.0.10"},
               {"Mirvalo", false, "Mirvalo20.2.1.82", "/Mirvalo20", "Mirvalo20.2.1.9"},
               {"Mirvalo", true, "Vår", "/Mirvalo20.RBPBackUp/XY/herder1", nullptr}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.root);
    TfrmRBPFTP frm({QString::fromLatin1(c.param)});
    if (c.backups) {
      frm.rbRoot4BackUps->click();
      // Betesland must be listed first, since the node for "Vår" does not exist until then.
      // Version folders need no such step: they are in the tree from the start.
      frm.treeFTPMouseUp(nodeNamed(frm.treeFTP, "Betesland"));
    }
    QTreeWidgetItem *deep = nodeNamed(frm.treeFTP, QString::fromUtf8(c.browse));
    ASSERT_NE(deep, nullptr) << frm.memoLog->toPlainText().toStdString();
    frm.treeFTPMouseUp(deep);
    // Proves that the deep folder really was listed; otherwise connecting again would start from
    // the root anyway and the case would show nothing.
    ASSERT_TRUE(frm.ItemOf(deep)->BuildDone());
    frm.btnConnect->click();
    EXPECT_EQ(frm.FTPRoot()->ServerPath(), c.root) << frm.memoLog->toPlainText().toStdString();
    // A second top item would mean that the new tree was added to the old one instead of replacing
    // it.
    ASSERT_EQ(frm.treeFTP->topLevelItemCount(), 1);
    // A missing selection is compared as an empty string, so it fails the check instead of
    // crashing. For the backups, finding Betesland shows that the root itself was listed again.
    if (c.selected)
      EXPECT_EQ(frm.treeFTP->currentItem() ? frm.treeFTP->currentItem()->text(0) : QString(), c.selected);
    else
      EXPECT_NE(nodeNamed(frm.treeFTP, "Betesland"), nullptr);
  }
}

// The expand arrow (or the Right key) on a folder not listed yet lists it, as a click does.
TEST(FetcherWindow, ExpandingAFolderNotListedYetListsIt) {
  FtpFixture ftp;
  if (!ftp.Started()) GTEST_SKIP() << ftp.Error().toStdString();
  programTree(ftp);
  writeFile(ftp.Root() + "/Mirvalo20/Manualer/Handbok.pdf", "pdf");
  accountSettings(ftp);
  TfrmRBPFTP frm({QStringLiteral("Mirvalo")});
  QTreeWidgetItem *manuals = nodeNamed(frm.treeFTP, "Manualer");
  ASSERT_NE(manuals, nullptr) << frm.memoLog->toPlainText().toStdString();
  // Confirms that the folder has not been listed yet, so the child found later must come from the
  // expanding.
  ASSERT_EQ(manuals->childCount(), 0);
  ftp.ClearCommands();
  manuals->setExpanded(true);
  // The listing is complete when setExpanded returns, so the child is there without any wait.
  ASSERT_EQ(manuals->childCount(), 1) << frm.memoLog->toPlainText().toStdString();
  EXPECT_EQ(manuals->child(0)->text(0), "Handbok.pdf");
  EXPECT_TRUE(manuals->isExpanded());
  // Listed once: collapsing and expanding again asks the server nothing.
  manuals->setExpanded(false);
  // Counted after the collapse and before the second expanding, so the comparison covers that
  // expanding alone.
  const qsizetype asked = ftp.Commands().size();
  manuals->setExpanded(true);
  EXPECT_EQ(ftp.Commands().size(), asked);
  // Still one child: a repeated listing could have added Handbok.pdf a second time.
  EXPECT_EQ(manuals->childCount(), 1);
}
