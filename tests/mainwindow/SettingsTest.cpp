// The settings window: what it loads, the save cases (name, sameby and run mode, height factor,
// reference system), the colour schemes, the 3D test and the land survey's access token.
#include "core/zkRBPDefs.h"
#include "mainwindow/FSettings.h"
#include "map/zkWMSServices.h"
#include "plan/zkSameByar.h"
#include "platform/Exception.h"
#include "platform/Registry.h"
#include "platform/Secrets.h"
#include "ProgramHooksTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QWidget>

#include <optional>

#include <sys/stat.h>

using mirvalo::test::ScopedScriptedQuestions;

namespace {

const QString kSettingsKey = QStringLiteral("\\Software\\Mirvalo\\Settings");

std::optional<int> storedInt(const QString &name) {
  TRegistry reg;
  if (!reg.OpenKeyReadOnly(kSettingsKey) || !reg.ValueExists(name)) return std::nullopt;
  return reg.ReadInteger(name);
}

bool stored(const QString &name) {
  TRegistry reg;
  return reg.OpenKeyReadOnly(kSettingsKey) && reg.ValueExists(name);
}

class SettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    defs_ = std::make_unique<TzkRBPDefs>(nullptr);
    defs_->SameByar()->Add(std::make_unique<TzkSameBy>("Vilhelmina norra", "VN", 12));
  }
  void TearDown() override { defs_.reset(); }

  mirvalo::test::ScopedProgramHooks hooks_;
  std::unique_ptr<TzkRBPDefs> defs_;
};

}  // namespace

TEST_F(SettingsTest, SavingStoresTheRunModeBySamebyAndRefusesABlankNameOrAFactorThatIsNoWholeNumber) {
  struct Case {
    const char *name;
    bool sameBy;
    bool extended;
    const char *zFact;
    bool saved;
    const char *message;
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
      reg.DeleteKey(kSettingsKey);
    }
    defs_->SetRunMode(rmStandard);
    defs_->SetSameBy(nullptr);
    TfrmSettings frm;
    EXPECT_EQ(frm.cmbSameBy->itemText(0), "<Ingen vald>");
    ASSERT_EQ(frm.cmbSameBy->itemText(frm.cmbSameBy->count() - 1), "Vilhelmina norra (VN)");
    frm.edtName->setText(QString::fromUtf8(c.name));
    frm.cmbSameBy->setCurrentIndex(c.sameBy ? frm.cmbSameBy->count() - 1 : 0);
    frm.cmbRunMode->setCurrentIndex(c.extended ? 1 : 0);
    frm.edtZFact->setText(QString::fromLatin1(c.zFact));
    EXPECT_EQ(frm.SaveIfValid(), c.saved);
    EXPECT_EQ(frm.barStat->currentMessage(), QString::fromUtf8(c.message));
    if (!c.saved) {
      // Nothing of the refused window reached the settings.
      EXPECT_FALSE(stored("RunMode"));
      EXPECT_FALSE(stored("3DZFact"));
      if (QString::fromUtf8(c.name).trimmed().isEmpty()) {
        EXPECT_TRUE(frm.edtName->text().isEmpty());
      }
      continue;
    }
    EXPECT_EQ(storedInt("RunMode"), int(c.mode));
    EXPECT_EQ(defs_->RunMode(), c.mode);
    EXPECT_EQ(stored("SameBy"), c.sameBy);
    EXPECT_EQ(storedInt("3DZFact"), 650);
  }
}

TEST_F(SettingsTest, AnotherReferenceSystemShowsNoChoiceAndIsKept) {
  const int cases[][2] = {{2400, 1}, {3006, 0}, {3021, -1}};
  for (const auto &[epsg, index] : cases) {
    defs_->SetRefSysEPSG(epsg);
    TfrmSettings frm;
    EXPECT_EQ(frm.cmbRefSys->currentIndex(), index) << epsg;
    frm.edtName->setText("Anna");
    ASSERT_TRUE(frm.SaveIfValid());
    EXPECT_EQ(defs_->RefSysEPSG(), epsg);
  }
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
    frm.show();
    frm.accept();
    EXPECT_TRUE(frm.isVisible());
    EXPECT_EQ(frm.barStat->currentMessage(), "Namn måste anges.");
    frm.edtName->setText("Per");
    frm.accept();
    EXPECT_FALSE(frm.isVisible());
    EXPECT_EQ(defs_->UserName(), "Per");
  }
  TfrmSettings frm;
  frm.edtName->setText("Lisa");
  frm.show();
  frm.reject();
  EXPECT_EQ(defs_->UserName(), "Per");
}

TEST_F(SettingsTest, ColourSchemesComeFromTheStylesWithWindowsReadAsFusion) {
  EXPECT_EQ(TfrmSettings::StyleName("Windows"), "Fusion");
  EXPECT_EQ(TfrmSettings::StyleName("windows"), "Fusion");
  TfrmSettings frm;
  EXPECT_EQ(frm.cmbVclStyles->findText("Windows"), -1);
  ASSERT_GE(frm.cmbVclStyles->findText("Fusion", Qt::MatchFixedString), 0);
  frm.edtName->setText("Anna");
  frm.cmbVclStyles->setCurrentIndex(frm.cmbVclStyles->findText("Fusion", Qt::MatchFixedString));
  ASSERT_TRUE(frm.SaveIfValid());
  EXPECT_EQ(defs_->VCLStyle().toLower(), "fusion");
  // Loading again leaves the filled list as it is.
  const int count = frm.cmbVclStyles->count();
  frm.LoadSettings();
  EXPECT_EQ(frm.cmbVclStyles->count(), count);
}

TEST_F(SettingsTest, TheThreeDTestAsksForOpenGLAndStoresTheAnswerAtOnce) {
  mirvalo::test::ScopedRestore<std::function<bool()>> probe(TfrmSettings::OpenGLProbe());
  struct Case {
    bool supported;
    const char *message;
  };
  const Case cases[] = {{true, "OpenGL finns installerat på datorn."},
                        {false, "OpenGL måste installeras på datorn för att visa 3D."}};
  for (const Case &c : cases) {
    TfrmSettings::OpenGLProbe() = [&] { return c.supported; };
    TfrmSettings frm;
    EXPECT_EQ(frm.btnDirectXTest->text(), "Testa 3D-stöd: OpenGL");
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, QString::fromUtf8(c.message));
    frm.btnDirectXTestClick();
    EXPECT_EQ(frm.pan3dSupport->isEnabled(), c.supported);
    EXPECT_EQ(defs_->Is3DSupported(), c.supported);
  }
}

TEST_F(SettingsTest, TheSupportLinkIsASettingHiddenWhileEmpty) {
  {
    TfrmSettings frm;
    EXPECT_TRUE(frm.lblURLDirectX->isHidden());
  }
  defs_->ValueSet(kSettingsKey, TfrmSettings::SupportURLValueName(), QStringLiteral("https://example.org/opengl"));
  TfrmSettings frm;
  EXPECT_FALSE(frm.lblURLDirectX->isHidden());
  EXPECT_EQ(frm.lblURLDirectX->text(), "Ladda ner 3D-stöd från https://example.org/opengl");
}

TEST_F(SettingsTest, TheTerrainModelIsChosenWithTheGridFilterAndStored) {
  mirvalo::test::TempDir dir;
  const QString grid = dir.write("hojd.tif", "");
  TfrmSettings frm;
  {
    ScopedScriptedQuestions questions;
    questions->ExpectOpenFile({grid}, "Ange sökväg till en höjdmodell");
    frm.lblDTMClick();
    ASSERT_EQ(questions->Asked().size(), 1u);
    EXPECT_TRUE(questions->Asked()[0].File.Filter.contains("*.tif", Qt::CaseInsensitive));
  }
  EXPECT_EQ(frm.lblDTM->text(), grid);
  frm.edtName->setText("Anna");
  ASSERT_TRUE(frm.SaveIfValid());
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(kSettingsKey));
  EXPECT_EQ(reg.ReadString("DTM"), grid);
  frm.edtCopyRightMapsDblClick();
  EXPECT_EQ(frm.edtCopyRightMaps->text(), TzkDefs::CopyRightMapsTextDefault());
}

TEST_F(SettingsTest, TheLandSurveyTokenIsAMaskedSecretThatTheBackgroundsReadAtOnce) {
  const QString token = QStringLiteral("0a1c3e5f7a9c0e2f4a6c8e0f2a4c6e8");
  defs_->ValueSet(kSettingsKey, QStringLiteral("HostLMApi"), QStringLiteral("http://127.0.0.1:9"));
  const auto plainHolds = [](const QString &text) {
    QFile f(TRegistry::HiveFileName(TRegistryHive::CurrentUser));
    return f.open(QIODevice::ReadOnly) && f.readAll().contains(text.toUtf8());
  };
  {
    TfrmSettings frm;
    QLineEdit *edit = frm.findChild<QLineEdit *>(QStringLiteral("edtLMApiToken"));
    ASSERT_EQ(edit, frm.edtLMApiToken);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(edit->text().isEmpty());
    frm.edtName->setText("Anna");
    // An untouched field writes no secrets file.
    ASSERT_TRUE(frm.SaveIfValid());
    EXPECT_FALSE(QFileInfo::exists(SecretsFileName()));
    // A token that would change the services' addresses is refused and nothing is kept.
    edit->setText(QStringLiteral("ab/../x?y"));
    EXPECT_FALSE(frm.SaveIfValid());
    EXPECT_EQ(frm.barStat->currentMessage(), "API-nyckeln får bara innehålla bokstäver, siffror och bindestreck.");
    EXPECT_FALSE(QFileInfo::exists(SecretsFileName()));
    edit->setText(QStringLiteral(" ") + token + QStringLiteral(" "));
    ASSERT_TRUE(frm.SaveIfValid());
    EXPECT_TRUE(edit->toolTip().isEmpty());
  }
  EXPECT_EQ(SecretGet(TzkDefs::LMApiTokenName()), token);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(SecretsFileName()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(stored("LMApiToken"));
  EXPECT_FALSE(plainHolds(token));
  // The background reads the saved token without a restart.
  EXPECT_EQ(defs_->LMApiToken(), token);
  {
    TzkWMSLMHistOrto60 layer;
    layer.Open();
    EXPECT_TRUE(layer.Path().contains(QStringLiteral("/token/") + token + QStringLiteral("/"))) << layer.Path().toStdString();
  }

  TfrmSettings frm;
  EXPECT_EQ(frm.edtLMApiToken->text(), token);
  EXPECT_EQ(frm.edtLMApiToken->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(frm.edtLMApiToken->displayText().contains(token));
  // Cleared, the token is gone and the backgrounds ask for it again.
  frm.edtLMApiToken->clear();
  ASSERT_TRUE(frm.SaveIfValid());
  EXPECT_FALSE(SecretIsSet(TzkDefs::LMApiTokenName()));
  EXPECT_TRUE(defs_->LMApiToken().isEmpty());
  TzkWMSLMHistOrto60 layer;
  try {
    layer.Open();
    ADD_FAILURE() << "opened without a token";
  } catch (const Exception &e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("LMApiToken"))) << e.Message().toStdString();
  }
}
