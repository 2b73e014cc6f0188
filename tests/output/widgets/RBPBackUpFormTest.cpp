// The backup window: its guard against open themes, its page sequences, the checks that keep the
// user on a page, and a backup run from the window.
#include "output/widgets/FRBPBackUp.h"

#include "../OutputTestSupport.h"
#include "TestSupport.h"
#include "core/zkCDDVD.h"
#include "core/widgets/zkShapeForm.h"
#include "kit/GisLayerVector.h"
#include "kit/widgets/GisViewer.h"
#include "platform/Registry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

// Gives each test a fresh temporary folder holding a small plan and, beside it, a backup named
// after the plan plus a date and time stamp. The tests click the window's own buttons, set folder
// paths straight on BackUp() where a user would pick a folder, and read the status bar to learn
// whether a page let them on. What the backup lacks matters as much as what it holds, because
// several refusals rest on it.
class BackUpFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    plan = defs.Home();
    for (const char *f : {"bete/bete_var.shp", "karn/karn_var.shp", "Punkter/Punkter.shp"}) data.write("root/rennaring/proj_rbrplan/betesl_indeln/" + QString::fromLatin1(f), "x");
    plan = defs.Home();
    backup = plan + ".20260301.090503";
    // The backup holds karn_host but no karn_var, and nothing of Punkter. The season check and the
    // refusal about nyckelområden depend on those gaps, so adding files here changes what these
    // tests prove.
    for (const char *f : {"bete/bete_var.shp", "karn/karn_host.shp"}) {
      // Opening a file for writing does not create missing parent folders, so the folder is made
      // first. The file itself is left empty.
      QDir().mkpath(QFileInfo(backup + "/" + f).absolutePath());
      QFile file(backup + "/" + f);
      // A fatal failure in SetUp makes the framework skip the test body, so no test runs on a
      // half-built backup.
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
  }
  // Clicks Next and gives the status text.
  static QString next(TfrmRBPBackup &frm) {
    // click() runs the connected handler before it returns, so the status bar already holds the
    // verdict of this click. An empty string means that no check objected.
    frm.btnNext->click();
    return frm.sbMain->currentMessage();
  }

  // Must stay the first member: the initialisers of dataHome and defs call data.file(), and
  // members are built in the order they are declared.
  TempDir data;
  // Points the user's data folder into the temporary one, so the staging folder for burning and
  // the trash, both looked up below under xdg-data, end up there and not in the real home folder.
  ScopedEnv dataHome{"XDG_DATA_HOME", data.file("xdg-data").toUtf8()};
  PlanDefs defs{data.file("root")};
  ScopedScriptedQuestions questions;
  QString plan, backup;
};

}  // namespace

TEST_F(BackUpFormTest, OpensOnlyWhileTheMapShowsNoTheme) {
  TGIS_ViewerWnd viewer;
  TfrmRBPBackup frm;
  EXPECT_TRUE(frm.IsOk2Run(&viewer));
  EXPECT_TRUE(frm.Log().isEmpty());

  // A layer the legend does not show (map graphics) is no theme.
  auto hidden = std::make_unique<TGIS_LayerVector>();
  hidden->SetName("grafik");
  hidden->SetHideFromLegend(true);
  viewer.Add(std::move(hidden));
  // The viewer is no longer empty here, so the guard must look at the legend flag of a layer and
  // not just count layers.
  EXPECT_TRUE(frm.IsOk2Run(&viewer));

  auto theme = std::make_unique<TGIS_LayerVector>();
  theme->SetName("tema");
  viewer.Add(std::move(theme));
  EXPECT_FALSE(frm.IsOk2Run(&viewer));
  // The whole log is compared, so this also shows that the two accepted calls before it left no
  // line behind.
  EXPECT_EQ(frm.Log(), QStringList({"För att förhindra låsningar av filer får det inte finnas några teman i innehållsförteckning.",
                                    "Ta bort alla teman (enklast är kanske att avsluta och starta om Mirvalo)."}));
}

TEST_F(BackUpFormTest, TheSingleLayerRestoreRunsThroughSixPagesAndNamesItsStep) {
  TfrmRBPBackup frm;
  frm.rbRestore->click();
  EXPECT_EQ(frm.windowTitle(), "Återställ säkerhetskopia för min sameby");
  EXPECT_EQ(next(frm), "");
  EXPECT_EQ(frm.CurrentPage(), frm.tsRestoreSelection);
  EXPECT_EQ(next(frm), "Något måste återställas ...");
  frm.cbRestoreBetesLShape->click();
  // The list has six pages, but tsResult is not counted as a step. tsRestoreBetesLShape is fourth,
  // which gives the "Sida 4/5" checked further down.
  EXPECT_EQ(frm.ActivePages(), (std::vector<QWidget *>{frm.tsBackUpMode, frm.tsRestoreSelection, frm.tsRestoreSource,
                                                       frm.tsRestoreBetesLShape, frm.tsConfirm, frm.tsResult}));
  next(frm);
  ASSERT_EQ(frm.CurrentPage(), frm.tsRestoreSource);

  // The source: never the plan folder itself, never an empty folder.
  frm.BackUp()->InDirName = plan;
  EXPECT_EQ(next(frm), "Angiven mapp får ej vara samma som originalet för min sameby");
  // The folder has to exist for this case, so that the refusal is about its being empty.
  QDir().mkpath(data.file("tom"));
  frm.BackUp()->InDirName = data.file("tom");
  EXPECT_EQ(next(frm), "Angiven mapp får ej vara tom - måste innehålla mappar");
  frm.BackUp()->InDirName = backup;
  EXPECT_EQ(next(frm), "");
  ASSERT_EQ(frm.CurrentPage(), frm.tsRestoreBetesLShape);
  EXPECT_EQ(frm.panStep->text(), "    Sida 4/5: Ange vilket beteslandstema som ska återställas");
  EXPECT_FALSE(frm.btnOk->isEnabled());

  // The page asks in a fixed order: type, then season, then whether the backup holds that pair.
  // Each message below appears only once the choice before it is made.
  EXPECT_EQ(next(frm), "Beteslandstyp måste anges");
  frm.lbBetesLTyp->setCurrentRow(frm.lbBetesLTyp->row(frm.lbBetesLTyp->findItems("Kärnområde", Qt::MatchStartsWith).value(0)));
  EXPECT_EQ(next(frm), "Årstid måste anges");
  // An exact match is needed, since a prefix search for "Vår" would also accept a longer name that
  // begins the same way.
  frm.lbArstid->setCurrentRow(frm.lbArstid->row(frm.lbArstid->findItems("Vår", Qt::MatchExactly).value(0)));
  EXPECT_EQ(next(frm), "Angiven mapp innehåller ej angivet beteslandstema") << "the backup has no karn_var";
  // Kärnområde with Höst leads to karn_host, which SetUp put in the backup, so the same page now
  // lets the user on.
  frm.lbArstid->setCurrentRow(frm.lbArstid->row(frm.lbArstid->findItems("Höst", Qt::MatchExactly).value(0)));
  EXPECT_EQ(next(frm), "");
  ASSERT_EQ(frm.CurrentPage(), frm.tsConfirm);
  EXPECT_TRUE(frm.btnOk->isEnabled());
  EXPECT_TRUE(frm.memConfirm->toPlainText().contains(" - Återställer enskilt beteslandstema: ")) << frm.memConfirm->toPlainText().toStdString();
  EXPECT_EQ(frm.BackUp()->RestoreBetesLTyp, bltKarn);
  EXPECT_EQ(frm.BackUp()->RestoreArstid, atHost);

  // Without the single-layer choice the sequence has no such page.
  frm.btnRestart->click();
  next(frm);
  // The box is still ticked from the first round, so this click unticks it. Six pages less
  // tsRestoreBetesLShape leaves five.
  frm.cbRestoreBetesLShape->click();
  frm.cbRestoreBete->click();
  EXPECT_EQ(frm.ActivePages().size(), 5u);
}

TEST_F(BackUpFormTest, TheBackupFolderMustBeEmptyAndTheRestoreSourceHoldWhatIsChosen) {
  TfrmRBPBackup frm;
  frm.rbBackUp->click();
  next(frm);
  next(frm);
  ASSERT_EQ(frm.CurrentPage(), frm.tsOutDirName);
  // The proposed folder is the plan's path followed by a dot and more, which places it beside the
  // plan and not inside it.
  EXPECT_TRUE(frm.lblOutDirName->text().startsWith(QDir::toNativeSeparators(plan) + "."));

  const QString target = data.file("mål");
  QDir().mkpath(target);
  frm.BackUp()->OutDirName = target;
  EXPECT_EQ(next(frm), "") << "an empty folder passes";
  frm.btnPrev->click();
  // The folder passed a moment ago. Giving it a file and pressing Next again shows that its
  // content is checked anew on each press.
  data.write("mål/en fil.txt", "x");
  EXPECT_EQ(next(frm), "Angiven mapp måste vara tom - får ej innehålla några filer/mappar");
  // Unticks copying while burning is not chosen either. The folder still holds its file, yet the
  // message is about the missing way to make the backup, so the emptiness rule applies only when
  // copying is asked for.
  frm.cbBackupCopy2Dir->click();
  EXPECT_EQ(next(frm), "Minst ett sätt att skapa säkerhetskopian måste anges ...");

  // The restore source must hold the folder of each chosen part.
  frm.btnRestart->click();
  frm.rbRestore->click();
  next(frm);
  frm.cbRestoreNyckel->click();
  next(frm);
  // This backup has only bete and karn, so it is not empty and is refused purely for lacking the
  // chosen part.
  frm.BackUp()->InDirName = backup;
  EXPECT_EQ(next(frm), "Angiven mapp innehåller inga nyckelområden");
}

TEST_F(BackUpFormTest, AfterARunBorjaOmAndStandardmappOfferAFreshFolderBesideTheUsedOne) {
  TfrmRBPBackup frm;
  frm.rbBackUp->click();
  next(frm);
  next(frm);
  ASSERT_EQ(frm.CurrentPage(), frm.tsOutDirName);
  // The folder of the run before, in the default place, now holding its backup.
  const QString used = frm.BackUp()->OutDirName;
  // One subfolder is enough to make the folder count as used, without running a backup.
  QDir().mkpath(used + "/bete");
  frm.btnRestart->click();
  next(frm);
  next(frm);
  ASSERT_EQ(frm.CurrentPage(), frm.tsOutDirName);
  EXPECT_EQ(next(frm), "") << "Börja om";
  ASSERT_EQ(frm.CurrentPage(), frm.tsConfirm);
  const QString fresh = frm.BackUp()->OutDirName;
  // The two proposals may be made within the same second, so a new stamp alone is not enough to
  // tell them apart. cleanPath keeps a mere difference in spelling from counting as another
  // folder.
  EXPECT_NE(QDir::cleanPath(fresh), QDir::cleanPath(used));
  EXPECT_EQ(QFileInfo(fresh).absolutePath(), QFileInfo(used).absolutePath());

  // "Standardmapp för säkerhetskopia" does not propose a folder that holds a backup either.
  frm.btnPrev->click();
  frm.BackUp()->OutDirName = used;
  // The button is looked up by its object name, which says InDirName although the click changes
  // OutDirName.
  frm.findChild<QPushButton *>("btnInDirNameDefault")->click();
  EXPECT_NE(QDir::cleanPath(frm.BackUp()->OutDirName), QDir::cleanPath(used));
  EXPECT_EQ(frm.lblOutDirName->text(), QDir::toNativeSeparators(frm.BackUp()->OutDirName));
  EXPECT_EQ(next(frm), "") << "Standardmapp";
}

TEST_F(BackUpFormTest, RestoreCompleteTogglesTheNinePlanBoxesOnly) {
  TfrmRBPBackup frm;
  // Ticked beforehand so that both clicks can be seen to leave it alone: it must survive the round
  // that ticks the nine boxes and the one that clears them.
  frm.cbRestoreSamrad->setChecked(true);
  frm.btnRestoreComplete->click();
  for (QCheckBox *box : {frm.cbRestoreBete, frm.cbRestoreKarn, frm.cbRestoreNyckel, frm.cbRestoreAtgard, frm.cbRestoreLagUtn,
                         frm.cbRestoreInvPkt, frm.cbRestoreInvImg, frm.cbRestoreArsTidsBeskr, frm.cbRestoreMinaArstider})
    EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
  // The boxes are changed by code and not by the user, and the choice must still reach the
  // BackUp() object that does the work.
  EXPECT_TRUE(frm.BackUp()->RestoreInvImg);
  EXPECT_FALSE(frm.cbRestoreBetesLShape->isChecked());
  frm.btnRestoreComplete->click();
  for (QCheckBox *box : {frm.cbRestoreBete, frm.cbRestoreKarn, frm.cbRestoreNyckel, frm.cbRestoreAtgard, frm.cbRestoreLagUtn,
                         frm.cbRestoreInvPkt, frm.cbRestoreInvImg, frm.cbRestoreArsTidsBeskr, frm.cbRestoreMinaArstider})
    EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
  EXPECT_TRUE(frm.cbRestoreSamrad->isChecked());
  EXPECT_FALSE(frm.BackUp()->RestoreBete);
}

TEST_F(BackUpFormTest, BurningNeedsAWritableDriveWithADisc) {
  ScopedRestore<TzkDriveSource> source(TzkCDDVD::Source());
  // Set before the window is built, because the drives are listed without a press on the search
  // button. The two entries differ in name and in the last flag, which decides between "ingen
  // skiva inmatad" and "skiva inmatad".
  TzkCDDVD::Source() = {[] { return std::vector<TzkDriveInfo>{{"/dev/sr0", true, true, false}, {"/media/dvd", true, true, true}}; },
                        [] { return std::vector<TzkDriveInfo>{}; }};
  TfrmRBPBackup frm;
  frm.rbBackUp->click();
  next(frm);
  next(frm);
  ASSERT_EQ(frm.cbxCDDVD->count(), 2);
  EXPECT_EQ(frm.cbxCDDVD->itemText(0), "/dev/sr0, skrivbar, ingen skiva inmatad");
  EXPECT_EQ(frm.cbxCDDVD->itemText(1), "/media/dvd, skrivbar, skiva inmatad");
  // With copying off and burning on, the drive is the choice this page has left to judge.
  frm.cbBackupCopy2Dir->click();
  frm.cbBackUpBurn->click();
  frm.cbxCDDVD->setCurrentIndex(0);
  EXPECT_EQ(next(frm), "Angiven enhet ej klar för bränning ...");
  frm.cbxCDDVD->setCurrentIndex(1);
  EXPECT_EQ(next(frm), "");
  EXPECT_EQ(frm.BackUp()->BurnUnit, "/media/dvd");
  EXPECT_TRUE(QFileInfo(data.file("xdg-data/Mirvalo/Brännmapp")).isDir());

  TzkCDDVD::Source() = {[] { return std::vector<TzkDriveInfo>{}; }, [] { return std::vector<TzkDriveInfo>{}; }};
  frm.btnPrev->click();
  frm.btnCDDVDSearch->click();
  // With no drives the list still has one row, a text saying so. Next must not take that row for a
  // chosen drive.
  EXPECT_EQ(frm.cbxCDDVD->itemText(0), TfrmRBPBackup::TxtNoDrives());
  EXPECT_EQ(next(frm), "Enhet för bränning måste anges ...");
}

TEST_F(BackUpFormTest, TheNextBackupGoesBesideTheLastOneWithAFreshStamp) {
  {
    // The block ends the registry object's life before the window is built and reads these values.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(TfrmRBPBackup::KeyForm(), true));
    reg.WriteString("OutDirName", data.file("kopior/betesl_indeln.20200101.120000"));
    reg.WriteInteger("BackUpMode", int(bmRestore));
    reg.WriteString("InDirName", "<>");
  }
  TfrmRBPBackup frm;
  // The stored folder supplies the parent and the name up to the stamp, while the stamp is
  // replaced: betesl_indeln.20200101.120000 keeps its first part and gets a new date and time.
  const QString out = frm.BackUp()->OutDirName;
  EXPECT_EQ(QFileInfo(out).absolutePath(), data.file("kopior"));
  EXPECT_TRUE(QRegularExpression("^betesl_indeln\\.\\d{8}\\.\\d{6}$").match(QFileInfo(out).fileName()).hasMatch()) << out.toStdString();
  EXPECT_NE(QFileInfo(out).fileName(), "betesl_indeln.20200101.120000");
  EXPECT_EQ(frm.BackUp()->Mode(), bmRestore);
  // The stored source "<>" is no usable path, and the window falls back to the folder that
  // contains the plan.
  EXPECT_EQ(frm.BackUp()->InDirName, QFileInfo(plan).absolutePath());
}

TEST_F(BackUpFormTest, ARestoreAskedFromTheWindowRunsOnlyAfterAYes) {
  TfrmRBPBackup frm;
  frm.rbRestore->click();
  next(frm);
  frm.cbRestoreBete->click();
  next(frm);
  frm.BackUp()->InDirName = backup;
  next(frm);
  ASSERT_EQ(frm.CurrentPage(), frm.tsConfirm);
  // The answer is queued before the click, because the question is put and answered while click()
  // is still running.
  questions->ExpectMessage(mrNo, "Är du verkligen säker på att angivna data ska återställas?");
  frm.btnOk->click();
  EXPECT_EQ(frm.CurrentPage(), frm.tsConfirm);
  EXPECT_TRUE(QFileInfo::exists(plan + "/bete/bete_var.shp"));

  questions->ExpectMessage(mrYes, "Är du verkligen säker på att angivna data ska återställas?");
  frm.btnOk->click();
  EXPECT_EQ(frm.CurrentPage(), frm.tsResult);
  EXPECT_EQ(frm.panStep->text(), "    Resultat av funktionen");
  EXPECT_TRUE(frm.memResult->toPlainText().endsWith("Återställningen klar.")) << frm.memResult->toPlainText().toStdString();
  // The plan's previous file is moved to the trash and not deleted, so a restore can be undone by
  // hand.
  EXPECT_TRUE(QFileInfo::exists(data.file("xdg-data/Trash/files/bete/bete_var.shp")));
}
