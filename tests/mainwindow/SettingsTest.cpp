// The settings window: what it loads, the save cases (name, sameby and run mode, height factor,
// reference system), the colour schemes, the 3D test, the land survey's access token and the
// sameby's servers, the outside programs and the language.
#include "arcgis/widgets/FArcGISLogin.h"
#include "collars/zkWRAMIni.h"
#include "core/zkControlsTexts.h"
#include "core/zkLanguage.h"
#include "core/zkSettingsPlaces.h"
#include "gps/zkBrownianBridges.h"
#include "gps/zkG7ToWin.h"
#include "gps/widgets/zkVideoFrames.h"
#include "core/zkConnectionObject.h"
#include "plan/zkRBPDefs.h"
#include "mainwindow/FSettings.h"
#include "map/zkWMSServices.h"
#include "plan/zkSameByar.h"
#include "platform/Exception.h"
#include "platform/FtpClient.h"
#include "platform/Registry.h"
#include "platform/Secrets.h"
#include "FtpFixture.h"
#include "ProgramHooksTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QWheelEvent>
#include <QWidget>

#include <optional>

#include <sys/stat.h>

using mirvalo::test::ScopedScriptedQuestions;

namespace {

// The tests reach this key by two routes: through a TRegistry of their own when they check what a
// save wrote, and through defs_->ValueSet when they plant a value before a window is built.
const QString kSettingsKey = QStringLiteral("\\Software\\Mirvalo\\Settings");

// Reads through a registry object of its own, so the check sees what was written and not what a
// window or defs_ holds in memory. A missing key and a missing value both give nullopt, which
// equals no number, so a setting that was never written cannot pass for a stored 0.
std::optional<int> storedInt(const QString &name) {
  TRegistry reg;
  if (!reg.OpenKeyReadOnly(kSettingsKey) || !reg.ValueExists(name)) return std::nullopt;
  return reg.ReadInteger(name);
}

// Asks whether the value exists without reading it. The refusal tests need this, since they must
// show that nothing was written whatever the type of the setting.
bool stored(const QString &name) {
  TRegistry reg;
  return reg.OpenKeyReadOnly(kSettingsKey) && reg.ValueExists(name);
}

// GoogleTest builds a new fixture for each test, so defs_ starts anew. Within one test, values
// saved by one window remain for the next, and several tests rely on that.
class SettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Must exist before the first TfrmSettings: the windows are built without being handed this
    // object, yet the tests expect their saves to show in it.
    defs_ = std::make_unique<TzkRBPDefs>(nullptr);
    // Gives the sameby drop-down a known entry, which the save test expects last in the list as
    // "Vilhelmina norra (VN)".
    defs_->SameByar()->Add(std::make_unique<TzkSameBy>("Vilhelmina norra", "VN", 12));
  }
  void TearDown() override { defs_.reset(); }

  // Declared before defs_, so the hooks are in place before the settings object is made and go
  // away after it. Keep this order.
  mirvalo::test::ScopedProgramHooks hooks_;
  std::unique_ptr<TzkRBPDefs> defs_;
};

}  // namespace

// Each row fills in a window and calls SaveIfValid. The two choices combine into one stored mode:
// with a sameby and the extended entry both chosen, RunMode becomes rmExtendedWithSameBy, and with
// neither it becomes rmStandard.
TEST_F(SettingsTest, SavingStoresTheRunModeBySamebyAndRefusesABlankNameOrAFactorThatIsNoWholeNumber) {
  struct Case {
    const char *name;
    bool sameBy;
    bool extended;
    const char *zFact;
    bool saved;
    const char *message;
    // Not compared for a refused row, because the loop moves on before the mode checks.
    TzkRunMode mode;
  };
  const Case cases[] = {
      {"Anna", false, true, "650", true, "", rmExtended},
      {"Anna", true, true, "650", true, "", rmExtendedWithSameBy},
      {"Anna", true, false, "650", true, "", rmStandardWithSameBy},
      {"Anna", false, false, "650", true, "", rmStandard},
      {"   ", true, true, "650", false, "Namn måste anges.", rmStandard},
      {"Anna", true, true, "sex", false, "Höjdförstärkning måste anges som ett heltal.", rmStandard},
      {"Anna", true, true, "12.5", false, "Höjdförstärkning måste anges som ett heltal.", rmStandard},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.zFact);
    {
      TRegistry reg;
      // Without this a refused row would find the values of the row before it: the blank name in
      // row five would see the RunMode that row four saved, and the check that nothing was written
      // would fail.
      reg.DeleteKey(kSettingsKey);
    }
    // The run mode and the sameby are also put back in memory, so that the mode read after the
    // save comes from this row's choices.
    defs_->SetRunMode(rmStandard);
    defs_->SetSameBy(nullptr);
    TfrmSettings frm;
    EXPECT_EQ(frm.cmbSameBy->itemText(0), "<Ingen vald>");
    // An ASSERT, since the row below picks the sameby by its place, the last index. With another
    // entry there the mode checks would say nothing about this sameby.
    ASSERT_EQ(frm.cmbSameBy->itemText(frm.cmbSameBy->count() - 1), "Vilhelmina norra (VN)");
    frm.edtName->setText(QString::fromUtf8(c.name));
    frm.cmbSameBy->setCurrentIndex(c.sameBy ? frm.cmbSameBy->count() - 1 : 0);
    frm.cmbRunMode->setCurrentIndex(c.extended ? 1 : 0);
    frm.edtZFact->setText(QString::fromLatin1(c.zFact));
    EXPECT_EQ(frm.SaveIfValid(), c.saved);
    // A saved row has an empty message, so this also checks that a successful save leaves no
    // complaint in the status bar.
    EXPECT_EQ(frm.barStat->currentMessage(), QString::fromUtf8(c.message));
    if (!c.saved) {
      // Nothing of the refused window reached the settings.
      EXPECT_FALSE(stored("RunMode"));
      EXPECT_FALSE(stored("3DZFact"));
      // Of the refused rows only the one with three blanks comes in here. Its field is expected to
      // be emptied by the refusal, while the rows with the name "Anna" are refused for their
      // height factor.
      if (QString::fromUtf8(c.name).trimmed().isEmpty()) {
        EXPECT_TRUE(frm.edtName->text().isEmpty());
      }
      continue;
    }
    EXPECT_EQ(storedInt("RunMode"), int(c.mode));
    EXPECT_EQ(defs_->RunMode(), c.mode);
    // The first entry, "<Ingen vald>", must leave no SameBy value at all, so presence is compared
    // and not content.
    EXPECT_EQ(stored("SameBy"), c.sameBy);
    EXPECT_EQ(storedInt("3DZFact"), 650);
  }
}

// The drop-down offers 3006 at index 0 and 2400 at index 1. A system it does not offer, here 3021,
// gives index -1, and a save must then keep the code instead of replacing it with a listed one.
TEST_F(SettingsTest, AnotherReferenceSystemShowsNoChoiceAndIsKept) {
  const int cases[][2] = {{2400, 1}, {3006, 0}, {3021, -1}};
  for (const auto &[epsg, index] : cases) {
    defs_->SetRefSysEPSG(epsg);
    // A new window for every code, because the drop-down takes its choice from the settings when
    // the window is built.
    TfrmSettings frm;
    EXPECT_EQ(frm.cmbRefSys->currentIndex(), index) << epsg;
    frm.edtName->setText("Anna");
    ASSERT_TRUE(frm.SaveIfValid());
    EXPECT_EQ(defs_->RefSysEPSG(), epsg);
  }
  // The loop ended with 3021 in the settings, so this window opens with no choice. Picking index 0
  // must now replace the kept code with 3006.
  TfrmSettings frm;
  frm.edtName->setText("Anna");
  frm.cmbRefSys->setCurrentIndex(0);
  ASSERT_TRUE(frm.SaveIfValid());
  EXPECT_EQ(storedInt("RefSys"), 3006);
}

TEST_F(SettingsTest, OkClosesOnlyWhenSavedAndCancelLeavesTheSettings) {
  {
    TfrmSettings frm;
    frm.edtName->setText(" ");
    // The window has to be shown first: accept() is judged by whether the window is still visible,
    // and one never shown would look closed from the start.
    frm.show();
    frm.accept();
    EXPECT_TRUE(frm.isVisible());
    EXPECT_EQ(frm.barStat->currentMessage(), "Namn måste anges.");
    // The same window goes on after its refusal, so mending the field and pressing OK again is
    // enough.
    frm.edtName->setText("Per");
    frm.accept();
    EXPECT_FALSE(frm.isVisible());
    EXPECT_EQ(defs_->UserName(), "Per");
  }
  TfrmSettings frm;
  frm.edtName->setText("Lisa");
  frm.show();
  frm.reject();
  // "Per" comes from the save in the block above. Had reject() saved, "Lisa" would stand here.
  EXPECT_EQ(defs_->UserName(), "Per");
}

// StyleName is tried in two spellings, so the mapping of "Windows" must not depend on case. The
// list itself must not offer "Windows" either.
TEST_F(SettingsTest, ColourSchemesComeFromTheStylesWithWindowsReadAsFusion) {
  EXPECT_EQ(TfrmSettings::StyleName("Windows"), "Fusion");
  EXPECT_EQ(TfrmSettings::StyleName("windows"), "Fusion");
  TfrmSettings frm;
  EXPECT_EQ(frm.cmbVclStyles->findText("Windows"), -1);
  // MatchFixedString compares without regard to case, so the test holds whether Qt names the style
  // "Fusion" or "fusion". The index is used as the selection further down, hence the ASSERT.
  ASSERT_GE(frm.cmbVclStyles->findText("Fusion", Qt::MatchFixedString), 0);
  frm.edtName->setText("Anna");
  frm.cmbVclStyles->setCurrentIndex(frm.cmbVclStyles->findText("Fusion", Qt::MatchFixedString));
  ASSERT_TRUE(frm.SaveIfValid());
  // Lowered for the same reason: the stored spelling follows the style's own name.
  EXPECT_EQ(defs_->VCLStyle().toLower(), "fusion");
  // Loading again leaves the filled list as it is.
  const int count = frm.cmbVclStyles->count();
  // The constructor has already filled the list, so a second load that added the styles again
  // would double the count.
  frm.LoadSettings();
  EXPECT_EQ(frm.cmbVclStyles->count(), count);
}

TEST_F(SettingsTest, TheThreeDTestAsksForOpenGLAndStoresTheAnswerAtOnce) {
  // OpenGLProbe() returns a reference to a replaceable function. The guard puts the real one back
  // when the test ends, so that other tests in the same run do not get the scripted answer.
  mirvalo::test::ScopedRestore<std::function<bool()>> probe(TfrmSettings::OpenGLProbe());
  struct Case {
    bool supported;
    const char *message;
  };
  const Case cases[] = {{true, "OpenGL finns installerat på datorn."},
                        {false, "OpenGL måste installeras på datorn för att visa 3D."}};
  for (const Case &c : cases) {
    // Replaced before the window is built, so that a probe made during construction would also get
    // this row's answer.
    TfrmSettings::OpenGLProbe() = [&] { return c.supported; };
    TfrmSettings frm;
    EXPECT_EQ(frm.btnDirectXTest->text(), "Testa 3D-stöd: OpenGL");
    ScopedScriptedQuestions questions;
    // The expected message is queued before the click, because the box is answered while
    // btnDirectXTestClick runs.
    questions->ExpectMessage(mrOk, QString::fromUtf8(c.message));
    frm.btnDirectXTestClick();
    EXPECT_EQ(frm.pan3dSupport->isEnabled(), c.supported);
    // SaveIfValid is not called in this test, so the value can only have come from the click.
    EXPECT_EQ(defs_->Is3DSupported(), c.supported);
  }
}

TEST_F(SettingsTest, TheSupportLinkIsASettingHiddenWhileEmpty) {
  {
    TfrmSettings frm;
    // isHidden() and not isVisible(): this window is never shown, so isVisible() would be false
    // whether or not the link itself was hidden.
    EXPECT_TRUE(frm.lblURLDirectX->isHidden());
  }
  // Set between the two windows, since the link is read when a window is built.
  defs_->ValueSet(kSettingsKey, TfrmSettings::SupportURLValueName(), QStringLiteral("https://example.org/opengl"));
  TfrmSettings frm;
  EXPECT_FALSE(frm.lblURLDirectX->isHidden());
  EXPECT_EQ(frm.lblURLDirectX->text(), "Ladda ner 3D-stöd från https://example.org/opengl");
}

// The path goes from the scripted file dialog to the label, and from the label to the DTM value
// when the window is saved.
TEST_F(SettingsTest, TheTerrainModelIsChosenWithTheGridFilterAndStored) {
  mirvalo::test::TempDir dir;
  // An empty file will do: the test follows the path and expects nothing of the content.
  const QString grid = dir.write("hojd.tif", "");
  TfrmSettings frm;
  {
    ScopedScriptedQuestions questions;
    questions->ExpectOpenFile({grid}, "Ange sökväg till en höjdmodell");
    frm.lblDTMClick();
    // Guards the index below; with no dialog asked, reading the first entry would go outside the
    // list.
    ASSERT_EQ(questions->Asked().size(), 1u);
    EXPECT_TRUE(questions->Asked()[0].File.Filter.contains("*.tif", Qt::CaseInsensitive));
  }
  EXPECT_EQ(frm.lblDTM->text(), grid);
  frm.edtName->setText("Anna");
  ASSERT_TRUE(frm.SaveIfValid());
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(kSettingsKey));
  EXPECT_EQ(reg.ReadString("DTM"), grid);
  // The handler is called directly in place of a real double click, and must fill the field with
  // the default text.
  frm.edtCopyRightMapsDblClick();
  EXPECT_EQ(frm.edtCopyRightMaps->text(), TzkDefs::CopyRightMapsTextDefault());
}

// Follows one token through its whole life: the default shown, a bad one refused, a good one saved
// and used by a map layer, then cleared again. The order matters, since each step starts from what
// the one before left stored.
TEST_F(SettingsTest, TheLandSurveyTokenIsAMaskedSecretThatTheBackgroundsReadAtOnce) {
  const QString token = QStringLiteral("5e6f7a8b9c0d1e2f3a4b5c6d7e8f901");
  // An address on this computer, set before the layers further down are opened.
  defs_->ValueSet(kSettingsKey, QStringLiteral("HostLMApi"), QStringLiteral("http://127.0.0.1:9"));
  // Searches the raw bytes of the settings file, so the token would be found under any key or
  // name. stored() looks in one place only. A file that cannot be opened gives false.
  const auto plainHolds = [](const QString &text) {
    QFile f(TRegistry::HiveFileName(TRegistryHive::CurrentUser));
    return f.open(QIODevice::ReadOnly) && f.readAll().contains(text.toUtf8());
  };
  {
    TfrmSettings frm;
    // Looked up by object name and compared with the member, so the name is pinned as well as the
    // pointer.
    QLineEdit *edit = frm.findChild<QLineEdit *>(QStringLiteral("edtLMApiToken"));
    ASSERT_EQ(edit, frm.edtLMApiToken);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    // Without a token of the user's own the field holds the published default.
    EXPECT_EQ(edit->text(), TzkDefs::LMApiTokenDefault());
    frm.edtName->setText("Anna");
    // An untouched field writes no secrets file.
    ASSERT_TRUE(frm.SaveIfValid());
    EXPECT_FALSE(QFileInfo::exists(SecretsFileName()));
    // A token that would change the services' addresses is refused and nothing is kept.
    edit->setText(QStringLiteral("ab/../x?y"));
    EXPECT_FALSE(frm.SaveIfValid());
    EXPECT_EQ(frm.barStat->currentMessage(), "API-nyckeln får bara innehålla bokstäver, siffror och bindestreck.");
    EXPECT_FALSE(QFileInfo::exists(SecretsFileName()));
    // The blanks around the token must be dropped: further down the secret is compared with the
    // bare token.
    edit->setText(QStringLiteral(" ") + token + QStringLiteral(" "));
    ASSERT_TRUE(frm.SaveIfValid());
    EXPECT_TRUE(edit->toolTip().isEmpty());
  }
  // The window is gone by now, so this reads what was kept and not what a field still holds.
  EXPECT_EQ(SecretGet(TzkDefs::LMApiTokenName()), token);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(SecretsFileName()).constData(), &st), 0);
  // The mask 0777 removes the file type bits and leaves the permissions. 0600 lets the owner read
  // and write and gives group and others nothing.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(stored("LMApiToken"));
  EXPECT_FALSE(plainHolds(token));
  // The background reads the saved token without a restart.
  EXPECT_EQ(defs_->LMApiToken(), token);
  {
    TzkWMSLMHistOrto60 layer;
    layer.Open();
    // The slashes on both sides make the whole path segment count, so a token with blanks or other
    // characters left around it would not match.
    EXPECT_TRUE(layer.Path().contains(QStringLiteral("/token/") + token + QStringLiteral("/"))) << layer.Path().toStdString();
  }

  TfrmSettings frm;
  EXPECT_EQ(frm.edtLMApiToken->text(), token);
  EXPECT_EQ(frm.edtLMApiToken->echoMode(), QLineEdit::Password);
  // text() returns the real content even in a password field, while displayText() returns what is
  // drawn, the mask characters.
  EXPECT_FALSE(frm.edtLMApiToken->displayText().contains(token));
  // Cleared, the user's own token is gone and the backgrounds ask with the default again.
  frm.edtLMApiToken->clear();
  ASSERT_TRUE(frm.SaveIfValid());
  // The secret must be removed and not stored as an empty text, so that the default takes over
  // again.
  EXPECT_FALSE(SecretIsSet(TzkDefs::LMApiTokenName()));
  EXPECT_EQ(defs_->LMApiToken(), TzkDefs::LMApiTokenDefault());
  TzkWMSLMHistOrto60 layer;
  layer.Open();
  EXPECT_TRUE(layer.Path().contains(QStringLiteral("/token/") + TzkDefs::LMApiTokenDefault() + QStringLiteral("/")));
}

// The message belongs to the field whose check failed. It goes when an edit makes that field
// valid, without a new save, and stays through edits that do not.
TEST_F(SettingsTest, AChecksMessageGoesWhenItsFieldIsMended) {
  TfrmSettings frm;
  frm.edtName->setText(" ");
  EXPECT_FALSE(frm.SaveIfValid());
  EXPECT_EQ(frm.barStat->currentMessage(), "Namn måste anges.");
  // A refused blank name empties the field, as the save test shows, so two blanks are a real
  // change of text but still no name.
  frm.edtName->setText("  ");
  EXPECT_EQ(frm.barStat->currentMessage(), "Namn måste anges.");
  frm.edtName->setText("Per");
  EXPECT_TRUE(frm.barStat->currentMessage().isEmpty());
  // Another field's edit leaves the message of the check that failed.
  frm.edtZFact->setText("sex");
  EXPECT_FALSE(frm.SaveIfValid());
  // The name is valid before and after this edit. The message is about the height factor and has
  // to stay until that field holds a whole number, as "600" does below.
  frm.edtName->setText("Pelle");
  EXPECT_EQ(frm.barStat->currentMessage(), "Höjdförstärkning måste anges som ett heltal.");
  frm.edtZFact->setText("600");
  EXPECT_TRUE(frm.barStat->currentMessage().isEmpty());
}

// The steps build on each other: an untouched save, the refusals, a good save, a reload in a new
// window, and last a host stored together with its port.
TEST_F(SettingsTest, TheServersAreStoredAndShownAgainAndABadHostOrAMissingCAFileIsRefused) {
  mirvalo::test::TempDir dir;
  // Only the opening line of a certificate, which is enough because saving asks that the file
  // exists and does not refuse it for its content.
  const QString ca = dir.write("sameby-ca.pem", "-----BEGIN CERTIFICATE-----\n");
  const QString missing = dir.file("saknas.pem");
  const char *names[] = {"HostArcGISRelay", "FTPHost", "FTPPort", "FTPUserName", "HostCAFile"};
  {
    TfrmSettings frm;
    // Nothing is stored yet, so the box shows its default, the standard FTP control port.
    EXPECT_EQ(frm.edtFTPPort->value(), 21);
    frm.edtName->setText("Anna");
    // Untouched, the servers' settings and the secrets stay unwritten.
    ASSERT_TRUE(frm.SaveIfValid());
    for (const char *name : names) EXPECT_FALSE(stored(name)) << name;
    EXPECT_FALSE(QFileInfo::exists(SecretsFileName()));

    // The rows share one window, so each sets both the host and the CA file. The last row has a
    // valid host, which lets the check reach the missing file.
    struct Case {
      const char *host;
      QString caFile;
      QString message;
    };
    const QString hostMessage = QStringLiteral(
        "Filservern anges med sitt värdnamn, utan \"ftp://\" och utan användarnamn: användarnamnet har en egen ruta.");
    const Case cases[] = {
        {"ftp.sameby.se:0", QString(), TzkConnectionObjectFTP::TxtBadPort("ftp.sameby.se:0")},
        {"ftp://ftp.sameby.se", QString(), hostMessage},
        {"sameby@ftp.sameby.se", QString(), hostMessage},
        {"ftp.sameby.se", missing,
         QStringLiteral("CA-filen %1 finns inte. Välj en befintlig fil eller töm rutan.").arg(missing)},
    };
    for (const Case &c : cases) {
      SCOPED_TRACE(c.host);
      frm.edtFTPHost->setText(QString::fromUtf8(c.host));
      frm.edtHostCAFile->setText(c.caFile);
      EXPECT_FALSE(frm.SaveIfValid());
      EXPECT_EQ(frm.barStat->currentMessage(), c.message);
      // A refusal must be complete: in the last row the host is good, yet it may not be stored,
      // since the CA file failed.
      for (const char *name : names) EXPECT_FALSE(stored(name)) << name;
    }

    // The blanks must be gone when the value is read back further down as "gis.sameby.se".
    frm.edtHostArcGISRelay->setText(" gis.sameby.se ");
    // Typed with its port, as the backup window takes it: the port goes to its own box.
    frm.edtFTPHost->setText("ftp.sameby.se:2121");
    frm.edtFTPUserName->setText("sameby");
    frm.edtFTPPassword->setText("hemligt-1");
    {
      ScopedScriptedQuestions questions;
      questions->ExpectOpenFile({ca}, "Välj samebyns CA-fil");
      frm.btnHostCAFileClick();
      ASSERT_EQ(questions->Asked().size(), 1u);
      EXPECT_TRUE(questions->Asked()[0].File.Filter.contains("*.pem"));
    }
    EXPECT_EQ(frm.edtHostCAFile->text(), ca);
    ASSERT_TRUE(frm.SaveIfValid()) << frm.barStat->currentMessage().toStdString();
    // After the save the typed password no longer stands in the window; it is read back through
    // SecretGet below.
    EXPECT_TRUE(frm.edtFTPPassword->text().isEmpty());
  }
  EXPECT_EQ(defs_->ValueGet(kSettingsKey, "HostArcGISRelay", QString()), "gis.sameby.se");
  EXPECT_EQ(TfrmArcGISLogin::RelayBase(), "https://gis.sameby.se");
  EXPECT_EQ(defs_->ValueGet(kSettingsKey, TzkConnectionObjectFTP::ValueHost(), QString()), "ftp.sameby.se");
  EXPECT_EQ(storedInt(TzkConnectionObjectFTP::ValuePort()), 2121);
  EXPECT_EQ(defs_->ValueGet(kSettingsKey, TzkConnectionObjectFTP::ValueUserName(), QString()), "sameby");
  EXPECT_EQ(defs_->HostCAFile(), ca);
  EXPECT_EQ(SecretGet(TzkConnectionObjectFTP::SecretPassword()), "hemligt-1");
  // The same name looked up among the ordinary settings, where the password must not appear.
  EXPECT_FALSE(stored(TzkConnectionObjectFTP::SecretPassword()));

  // A new window, so the fields are filled from what was stored and not from what was typed.
  TfrmSettings frm;
  EXPECT_EQ(frm.edtHostArcGISRelay->text(), "gis.sameby.se");
  EXPECT_EQ(frm.edtFTPHost->text(), "ftp.sameby.se");
  EXPECT_EQ(frm.edtFTPPort->value(), 2121);
  EXPECT_EQ(frm.edtFTPUserName->text(), "sameby");
  EXPECT_EQ(frm.edtHostCAFile->text(), ca);
  // The password is never shown; an empty field keeps it.
  EXPECT_TRUE(frm.edtFTPPassword->text().isEmpty());
  EXPECT_EQ(frm.edtFTPPassword->placeholderText(), "(sparat)");
  // Without a desktop keyring (the tests keep it out) the window says where the passwords are.
  EXPECT_FALSE(frm.lblSecretsStore->isHidden());
  EXPECT_TRUE(frm.lblSecretsStore->text().startsWith("Lösenord sparas i en fil"));
  EXPECT_TRUE(frm.lblSecretsStore->text().contains(SecretsFileName()));
  // Shown, its wrapped lines get their height and stay clear of the rows around it.
  frm.show();
  // Lets the layout run, so that the heights and positions read below are the final ones.
  QCoreApplication::processEvents();
  const QLabel *store = frm.lblSecretsStore;
  // heightForWidth() is the height the wrapped text needs at the label's present width. A smaller
  // height would cut lines off.
  EXPECT_GE(store->height(), store->heightForWidth(store->width()));
  EXPECT_LE(frm.edtFTPPassword->geometry().bottom(), store->geometry().top());
  EXPECT_LE(store->geometry().bottom(), frm.edtHostCAFile->geometry().top());
  frm.hide();
  frm.edtName->setText("Anna");
  frm.edtHostCAFile->clear();
  // Saved with the password field empty. The last line of the test checks that the password
  // survived this save and the next.
  ASSERT_TRUE(frm.SaveIfValid());
  EXPECT_TRUE(defs_->HostCAFile().isEmpty());

  // A host stored with its port shows in the two boxes, and saving the window keeps it reachable.
  defs_->ValueSet(kSettingsKey, TzkConnectionObjectFTP::ValueHost(), QStringLiteral("ftp.sameby.se:990"));
  TfrmSettings again;
  EXPECT_EQ(again.edtFTPHost->text(), "ftp.sameby.se");
  EXPECT_EQ(again.edtFTPPort->value(), 990);
  again.edtName->setText("Anna");
  ASSERT_TRUE(again.SaveIfValid()) << again.barStat->currentMessage().toStdString();
  EXPECT_EQ(defs_->ValueGet(kSettingsKey, TzkConnectionObjectFTP::ValueHost(), QString()), "ftp.sameby.se");
  EXPECT_EQ(storedInt(TzkConnectionObjectFTP::ValuePort()), 990);
  EXPECT_EQ(SecretGet(TzkConnectionObjectFTP::SecretPassword()), "hemligt-1");
}

TEST_F(SettingsTest, AFileServerSignedByTheSamebysOwnAuthorityIsReachedOnlyWithItsCAFile) {
  mirvalo::test::FtpFixture ftp;
  // Where the test server cannot start, the test is skipped and not failed, and the reason is
  // printed.
  if (!ftp.Started()) GTEST_SKIP() << ftp.Error().toStdString();
  // Only the setting may vouch for the server's authority here.
  mirvalo::test::ScopedSetting<QString> trusted(TFtpClient::TrustedCaFile, TFtpClient::SetTrustedCaFile);
  TFtpClient::SetTrustedCaFile(QString());
  // Host, port, account and password are the same in both rounds. Only the CA file differs, so a
  // different outcome can only come from it.
  for (const bool withCA : {false, true}) {
    SCOPED_TRACE(withCA ? "with the CA file" : "without it");
    {
      TfrmSettings frm;
      frm.edtName->setText("Anna");
      frm.edtFTPHost->setText(ftp.Host());
      frm.edtFTPPort->setValue(ftp.Port());
      frm.edtFTPUserName->setText(ftp.User());
      frm.edtFTPPassword->setText(ftp.Password());
      frm.edtHostCAFile->setText(withCA ? ftp.CaFile() : QString());
      ASSERT_TRUE(frm.SaveIfValid()) << frm.barStat->currentMessage().toStdString();
    }
    // Forgets the commands of the earlier round, so that a PASS found below belongs to this
    // connection.
    ftp.ClearCommands();
    QStringList log;
    TzkConnectionObjectFTP con;
    con.CreateControls();
    // Set before Connect(), so that the reason for a refusal is caught. The log must be empty on
    // success and hold something on failure.
    con.SetLog(&log);
    EXPECT_EQ(con.Connect(), withCA) << log.join('\n').toStdString();
    EXPECT_EQ(log.isEmpty(), withCA) << log.join('\n').toStdString();
    // Refused, the account never left the computer.
    EXPECT_EQ(ftp.Commands().join('\n').contains("PASS"), withCA) << ftp.Commands().join('\n').toStdString();
    // The counterpart of CreateControls() above, called in both rounds, also when the connection
    // was refused.
    con.ReleaseControls();
  }
}

// Each outside program a message sends the user to has the field the message names, on the page
// it names, and what is typed there is what the command reads.
TEST_F(SettingsTest, EveryOutsideProgramTheMessagesNameHasItsFieldAndIsStored) {
  mirvalo::test::TempDir dir;
  const QString program = dir.write("program", "");
  // Captions and keys come from the same functions as the messages and the commands use, so a
  // renamed field or setting that breaks the link between them fails here.
  struct Case {
    QString caption;
    QString key;
    QString value;
    QString browseTitle;  // empty: no browse button
  };
  const Case cases[] = {
      {zkSettingsPlaces::GPSTransferProgram(), TG7ToWin::SettingProgram(), program, "Välj GPS-överföringsprogram"},
      {zkSettingsPlaces::GPSTransferProgramArgs(), TG7ToWin::SettingProgramArgs(), "-v --port 2", ""},
      {zkSettingsPlaces::WRAMFetchProgram(), TzkWRAMIni::SettingProgram(), program,
       "Välj program för hämtning från WRAM"},
      {zkSettingsPlaces::WRAMFetchProgramArgs(), TzkWRAMIni::SettingProgramArgs(), "--hamta", ""},
      {zkSettingsPlaces::VideoExe(), TzkVideoFrames::SettingProgram(), program, "Välj filmprogram (ffmpeg)"},
      {zkSettingsPlaces::RScriptExe(), TBrownianBridges::SettingRScript(), program, "Välj R-program (Rscript)"},
  };
  {
    TfrmSettings frm;
    ASSERT_EQ(frm.tabPages->tabText(1), zkSettingsPlaces::Programs());
    QWidget *page = frm.tabPages->widget(1);
    for (const Case &c : cases) {
      SCOPED_TRACE(c.caption.toStdString());
      // The field is the one beside the label the message names.
      QLabel *label = nullptr;
      // The messages give the caption without a colon and the label adds one, so "X" is looked for
      // as "X:".
      for (QLabel *l : page->findChildren<QLabel *>())
        if (l->text() == c.caption + u':') label = l;
      ASSERT_NE(label, nullptr);
      // The buddy is the field Qt ties to the label, so this follows the link from caption to
      // field and not a member's name.
      auto *field = qobject_cast<QLineEdit *>(label->buddy());
      ASSERT_NE(field, nullptr);
      EXPECT_TRUE(field->text().isEmpty());
      if (!c.browseTitle.isEmpty()) {
        // The browse button is found by a naming rule: the field's object name followed by
        // "Browse". A new field with a button must keep to it.
        auto *button = page->findChild<QPushButton *>(field->objectName() + "Browse");
        ASSERT_NE(button, nullptr);
        // New for every row, so exactly one question is counted for each button.
        ScopedScriptedQuestions questions;
        questions->ExpectOpenFile({c.value});
        button->click();
        // Nothing left in the queue shows that the click really opened the dialog.
        EXPECT_EQ(questions->PendingCount(), 0);
        ASSERT_EQ(questions->Asked().size(), 1u);
        EXPECT_EQ(questions->Asked()[0].File.Caption, c.browseTitle);
      } else {
        field->setText(c.value);
      }
      EXPECT_EQ(field->text(), c.value);
    }
    // Handled apart from the table, because the wait sits in a number box and not in a text field.
    QLabel *timeOut = nullptr;
    for (QLabel *l : page->findChildren<QLabel *>())
      if (l->text() == zkSettingsPlaces::GPSTransferTimeOut() + u':') timeOut = l;
    ASSERT_NE(timeOut, nullptr);
    auto *seconds = qobject_cast<QSpinBox *>(timeOut->buddy());
    ASSERT_NE(seconds, nullptr);
    EXPECT_EQ(seconds->value(), TG7ToWin::TimeOutDefault());
    seconds->setValue(45);
    frm.edtName->setText("Anna");
    ASSERT_TRUE(frm.SaveIfValid());
  }
  for (const Case &c : cases)
    EXPECT_EQ(defs_->ValueGet(defs_->KeyAppSettings(), c.key, QString()), c.value) << c.key.toStdString();
  EXPECT_EQ(storedInt(TG7ToWin::SettingTimeOut()), 45);
  // Shown again, and emptied, the setting is empty again (the program's own search).
  TfrmSettings again;
  // Two of the stored values are checked in a new window, then one is cleared and saved, which
  // must leave an empty value and not the old path.
  EXPECT_EQ(again.edtVideoExe->text(), program);
  EXPECT_EQ(again.edtGPSTransferTimeOut->value(), 45);
  again.edtVideoExe->clear();
  again.edtName->setText("Anna");
  ASSERT_TRUE(again.SaveIfValid());
  EXPECT_TRUE(defs_->ValueGet(defs_->KeyAppSettings(), TzkVideoFrames::SettingProgram(), QString()).isEmpty());
}

// A stored GPS wait the box cannot show (no limit, none, longer than a day) survives a save that
// changes something else; a wait the user sets is stored.
TEST_F(SettingsTest, AStoredGPSWaitOutsideTheBoxSurvivesASaveThatLeavesIt) {
  // Inside the loop this name hides the helper stored(), so the value is read back with
  // storedInt().
  for (const int stored : {-1, 0, 100000}) {
    SCOPED_TRACE(stored);
    defs_->ValueSet(kSettingsKey, TG7ToWin::SettingTimeOut(), stored);
    {
      TfrmSettings frm;
      // The name is the only thing changed here, so the save must write the wait back unaltered or
      // leave it alone.
      frm.edtName->setText("Anna");
      ASSERT_TRUE(frm.SaveIfValid());
    }
    EXPECT_EQ(storedInt(TG7ToWin::SettingTimeOut()), stored);
    TfrmSettings frm;
    // In a second window the wait itself is changed, and now the odd stored value must give way to
    // 90.
    frm.edtGPSTransferTimeOut->setValue(90);
    frm.edtName->setText("Anna");
    ASSERT_TRUE(frm.SaveIfValid());
    EXPECT_EQ(storedInt(TG7ToWin::SettingTimeOut()), 90);
  }
}

// The box shows a stored wait as it is, no limit as "Ingen gräns", and what it shows is what Spara
// stores; stepping never lands on a wait of nothing.
TEST_F(SettingsTest, TheGPSWaitBoxShowsNoLimitAndALongWaitAsTheyAreAndStoresWhatItShows) {
  struct Case {
    int stored;
    QString shown;
    int set;  // the user's choice, then stored
  };
  // The first row goes from no limit to the shortest wait, 1. The second goes from 100000 to
  // 86400, the seconds of a full day (24 x 3600). The third goes from an ordinary wait to no
  // limit, stored as -1.
  const Case cases[] = {{-1, "Ingen gräns", 1}, {100000, "100000", 86400}, {600, "600", -1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stored);
    defs_->ValueSet(kSettingsKey, TG7ToWin::SettingTimeOut(), c.stored);
    TfrmSettings frm;
    EXPECT_EQ(frm.edtGPSTransferTimeOut->text(), c.shown);
    frm.edtGPSTransferTimeOut->setValue(c.set);
    frm.edtName->setText("Anna");
    ASSERT_TRUE(frm.SaveIfValid());
    EXPECT_EQ(storedInt(TG7ToWin::SettingTimeOut()), c.set);
  }
  TfrmSettings frm;
  frm.edtGPSTransferTimeOut->setValue(1);
  // One step down from 1 would be 0, a wait of nothing. The box must pass over it to no limit, and
  // the step up must likewise go straight back to 1.
  frm.edtGPSTransferTimeOut->stepBy(-1);
  EXPECT_EQ(frm.edtGPSTransferTimeOut->text(), "Ingen gräns");
  frm.edtGPSTransferTimeOut->stepBy(1);
  EXPECT_EQ(frm.edtGPSTransferTimeOut->value(), 1);
}

// Scrolling the form with the wheel over a drop-down or number box the user has not entered scrolls
// the form and leaves the value that Spara would store.
TEST_F(SettingsTest, TheWheelOverAFieldNotEnteredScrollsTheFormAndLeavesItsValue) {
  TfrmSettings frm;
  // Made as low as the window allows, so that the form is taller than its view. Without something
  // to scroll, the checks on the scroll bar would mean nothing.
  frm.resize(frm.width(), frm.minimumSizeHint().height());
  frm.show();
  QCoreApplication::processEvents();
  QScrollBar *bar = frm.scrForm->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  // Sends the field one notch of the wheel downwards; 120 is Qt's unit for a notch and the minus
  // sign means down. A field that ignores the event lets it pass to its parents, which is how the
  // form comes to scroll.
  const auto wheelDown = [](QWidget *w) {
    QWheelEvent e(QPointF(w->rect().center()), QPointF(w->mapToGlobal(w->rect().center())), QPoint(), QPoint(0, -120),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
  };
  // Takes a drop-down or a number box and nothing else: whatever is not a QComboBox is read as a
  // QSpinBox without a check.
  const auto valueOf = [](QWidget *w) {
    if (auto *c = qobject_cast<QComboBox *>(w)) return c->currentIndex();
    return qobject_cast<QSpinBox *>(w)->value();
  };
  frm.tabPages->setCurrentIndex(0);
  for (QWidget *w : {static_cast<QWidget *>(frm.cmbRefSys), static_cast<QWidget *>(frm.cmbStartMode),
                     static_cast<QWidget *>(frm.cmbLanguage), static_cast<QWidget *>(frm.edtFTPPort),
                     static_cast<QWidget *>(frm.udZFact)}) {
    SCOPED_TRACE(w->objectName().toStdString());
    ASSERT_FALSE(w->hasFocus());
    // StrongFocus accepts focus by Tab and by click but not by the wheel, so scrolling across a
    // field does not enter it.
    EXPECT_EQ(w->focusPolicy(), Qt::StrongFocus);
    // Back to the top for each field, so that a value above 0 afterwards comes from this wheel
    // event.
    bar->setValue(0);
    const int before = valueOf(w);
    wheelDown(w);
    EXPECT_EQ(valueOf(w), before);
    EXPECT_GT(bar->value(), 0);
  }
  frm.hide();
}

// A refused field is brought into sight and focused: its page is shown and the form scrolled to it,
// from the other page and the other end of the form.
TEST_F(SettingsTest, ARefusedFieldIsShownOnItsPageScrolledToAndFocused) {
  mirvalo::test::TempDir dir;
  struct Case {
    // A pointer to a member, since every round builds its own window and the field has to be found
    // in that one.
    QLineEdit *TfrmSettings::*field;
    const char *text;
  };
  const Case cases[] = {{&TfrmSettings::edtName, ""},
                        {&TfrmSettings::edtLMApiToken, "nyckel med blanksteg"},
                        {&TfrmSettings::edtFTPHost, "ftp://ftp.sameby.se"},
                        {&TfrmSettings::edtHostCAFile, "/saknas/ca.pem"}};
  for (const Case &c : cases)
    for (const bool fromTop : {true, false}) {
      TfrmSettings frm;
      QLineEdit *field = frm.*c.field;
      SCOPED_TRACE(field->objectName().toStdString() + (fromTop ? " from the top" : " from the bottom"));
      frm.resize(frm.width(), frm.minimumSizeHint().height());
      frm.show();
      QCoreApplication::processEvents();
      // A valid name first, so that the row's own field is the one refused. In the row for the
      // name itself, the next line replaces it with the empty text.
      frm.edtName->setText("Anna");
      field->setText(QString::fromUtf8(c.text));
      // Leaves a page in front that does not hold the field, so for a field on a page the refusal
      // has to turn to it.
      for (int i = 0; i < frm.tabPages->count(); ++i)
        if (!frm.tabPages->widget(i)->isAncestorOf(field)) frm.tabPages->setCurrentIndex(i);
      QScrollBar *bar = frm.scrForm->verticalScrollBar();
      ASSERT_GT(bar->maximum(), 0);
      // Starting from both ends makes sure the field was scrolled to and did not just happen to be
      // in view.
      bar->setValue(fromTop ? 0 : bar->maximum());
      EXPECT_FALSE(frm.SaveIfValid());
      QCoreApplication::processEvents();
      EXPECT_FALSE(frm.barStat->currentMessage().isEmpty());
      EXPECT_TRUE(field->isVisible());
      // The field's rectangle in the coordinates of the visible part of the form. isVisible()
      // alone is not enough, as it stays true for a field scrolled out of sight.
      const QRect shown(field->mapTo(frm.scrForm->viewport(), QPoint(0, 0)), field->size());
      EXPECT_TRUE(frm.scrForm->viewport()->rect().contains(shown));
      // focusWidget() tells which child would have the focus even when the window is not the
      // active one, as can happen in a test run; hasFocus() would then be false.
      EXPECT_EQ(frm.focusWidget(), field);
      frm.hide();
    }
}

// The language is chosen here, stored for the next start (the window says so), and Swedish can be
// chosen back.
TEST_F(SettingsTest, TheLanguageIsStoredForTheNextStartAndSwedishComesBack) {
  // The language lies under another key than the rest, so storedInt() cannot read it. -1 stands
  // for nothing stored.
  const auto langStored = [] {
    TRegistry reg;
    return reg.OpenKeyReadOnly(TzkLanguage::KeyAppMainForm()) && reg.ValueExists("LangId") ? reg.ReadInteger("LangId")
                                                                                            : -1;
  };
  {
    TfrmSettings frm;
    EXPECT_EQ(frm.cmbLanguage->currentText(), "Svenska");
    EXPECT_EQ(frm.lblLanguageRestart->text(), "Språket byts helt när Mirvalo startas om; vissa fönster byter redan nu.");
    frm.edtName->setText("Anna");
    ASSERT_TRUE(frm.SaveIfValid());
    EXPECT_EQ(langStored(), -1);  // untouched, nothing written
    frm.cmbLanguage->setCurrentIndex(frm.cmbLanguage->findText("English"));
    ASSERT_TRUE(frm.SaveIfValid());
  }
  EXPECT_EQ(langStored(), int(blEnglish));
  // The next start speaks English, and its window shows the choice.
  defs_.reset();
  defs_ = std::make_unique<TzkRBPDefs>(nullptr);
  // One text known in both languages serves as the sign of which language was loaded. The Swedish
  // wording is checked at the end.
  EXPECT_EQ(defs_->zkControls()->TxtInstallPgmFiles, "Programfiles to copy:");
  {
    TfrmSettings frm;
    EXPECT_EQ(frm.cmbLanguage->currentText(), "English");
    frm.cmbLanguage->setCurrentIndex(frm.cmbLanguage->findText("Svenska"));
    frm.edtName->setText("Anna");
    ASSERT_TRUE(frm.SaveIfValid());
  }
  EXPECT_EQ(langStored(), int(blSwedish));
  defs_.reset();
  defs_ = std::make_unique<TzkRBPDefs>(nullptr);
  EXPECT_EQ(defs_->zkControls()->TxtInstallPgmFiles, "Programfiler att kopiera:");
}

// The window fits a low screen (a field laptop's 768 pixels): the form scrolls, and Spara, Avbryt
// and the status bar with the refusals stay in the window.
TEST_F(SettingsTest, OnALowScreenTheFormScrollsAndTheButtonsAndStatusBarStayInSight) {
  TfrmSettings frm;
  // Leaves 68 of the 768 pixels for a title bar and panels.
  EXPECT_LE(frm.minimumSizeHint().height(), 700);
  // The screen without the space taken by panels, so the limits below are those of the machine
  // that runs the test.
  const QRect work = frm.screen()->availableGeometry();
  frm.show();
  QCoreApplication::processEvents();
  EXPECT_LE(frm.height(), work.height());
  // The whole form is taller than this screen: it scrolls.
  if (frm.scrForm->widget()->sizeHint().height() > work.height()) {
    EXPECT_TRUE(frm.scrForm->verticalScrollBar()->isVisible());
  }
  // A window manager's title bar of 40 px above the window still leaves it on the screen.
  if (work.height() >= frm.minimumSizeHint().height() + 80) {
    EXPECT_GE(frm.y(), work.top() + 40);
    EXPECT_LE(frm.y() + 40 + frm.height(), work.top() + work.height());
  }
  EXPECT_GE(frm.width(), frm.minimumSizeHint().width());
  for (QWidget *w : {static_cast<QWidget *>(frm.btnSave), static_cast<QWidget *>(frm.btnCancel),
                     static_cast<QWidget *>(frm.barStat)}) {
    SCOPED_TRACE(w->objectName().toStdString());
    EXPECT_TRUE(w->isVisible());
    // Mapped to the window's own coordinates, since geometry() would be relative to each widget's
    // parent. The whole widget has to fit, not just a corner.
    EXPECT_TRUE(frm.rect().contains(QRect(w->mapTo(&frm, QPoint(0, 0)), w->size())));
  }
  // The rows below the fold are reached by scrolling, never cut at the side.
  QWidget *form = frm.scrForm->widget();
  ASSERT_NE(form, nullptr);
  // Narrower than its minimum, the form would have its right side cut.
  EXPECT_GE(form->width(), form->minimumSizeHint().width());
  frm.tabPages->setCurrentIndex(1);
  // After the page is changed the tabs are scrolled to. It is enough that some part of them shows,
  // since the page may be taller than the view.
  frm.scrForm->ensureWidgetVisible(frm.tabPages);
  QCoreApplication::processEvents();
  const QRect tabs(frm.tabPages->mapTo(frm.scrForm->viewport(), QPoint(0, 0)), frm.tabPages->size());
  EXPECT_GT(frm.scrForm->viewport()->rect().intersected(tabs).height(), 0);
  frm.hide();
}
