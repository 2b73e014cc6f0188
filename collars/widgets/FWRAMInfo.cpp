/*
 * Guides the user through connecting to WRAM, opens the addresses this needs and starts the
 * configured fetch program. The program runs detached and reports nothing back, so the outcome is
 * judged by the destination folder: btnWRAMStartClick prepares it through TzkWRAMIni, and
 * CloseResult looks for data in it when the window closes. FetchedDir wraps the whole course and
 * returns the folder. The account name and the two display choices are read in the constructor and
 * written back in the destructor.
 */
#include "collars/widgets/FWRAMInfo.h"

#include "collars/zkWRAMIni.h"
#include "core/widgets/zkShapeForm.h"
#include "core/zkDefs.h"
#include "core/zkSettingsPlaces.h"
#include "core/zkMessages.h"
#include "platform/DesktopOpen.h"
#include "platform/Processes.h"
#include "platform/Questions.h"
#include "platform/widgets/FormBuild.h"
#include "platform/widgets/ModalRun.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Trimmed, so a setting of blanks alone counts as unset. Without a definitions object the result
// is empty too, and callers need to test just for that.
QString wramSetting(const QString &sName) {
  return zkDefs ? zkDefs->ValueGet(zkDefs->KeyAppSettings(), sName, QString()).trimmed() : QString();
}

// The page has no parent yet; the tab widget it is added to takes ownership of it.
QWidget *wramTextPage(const QString &sText) {
  auto *page = new QWidget;
  auto *l = new QVBoxLayout(page);
  auto *label = new QLabel(sText, page);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  l->addWidget(label, 1);
  return page;
}

}  // namespace

TfrmWRAMInfo::TfrmWRAMInfo(QWidget *Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("frmWRAMInfo"));
  setWindowTitle(QStringLiteral("Mirvalo uppkoppling mot WRAM"));
  auto *top = new QVBoxLayout(this);
  pcMain = Named(new QTabWidget(this), "pcMain");
  top->addWidget(pcMain, 1);

  pcMain->addTab(wramTextPage(QStringLiteral(
                     "Du behöver ett konto med lösenord från SLU. Kontonamnet är ett konto i universitetets katalog, "
                     "av en bestämd form med en del som är unik för dig. Det första lösenordet byter du genom "
                     "universitetets egen rutin.")),
                 QStringLiteral("1 - SLU-konto med lösenord"));

  QWidget *ts2 = wramTextPage(QStringLiteral(
      "För att nå databasen behövs en VPN-klient, \"AnyConnect Secure Mobility Client\" från Cisco. Länken nedan "
      "öppnar VPN-portalens inloggningssida i webbläsaren. Logga in med ditt universitetskonto och följ stegen. "
      "Klienten installeras en gång och startas sedan varje gång datorn startar."));
  const QString vpnUrl = wramSetting(SettingVPNUrl());
  // The button shows the address itself when one is set. The click reads the setting again, so the
  // caption can lag behind a change made while the window is open.
  btnVPNDownLoad = Named(new QPushButton(vpnUrl.isEmpty() ? QStringLiteral("VPN-portalens inloggningssida") : vpnUrl, ts2),
                         "btnVPNDownLoad");
  btnVPNDownLoad->setFlat(true);
  ts2->layout()->addWidget(btnVPNDownLoad);
  pcMain->addTab(ts2, QStringLiteral("2 - installation av VPN"));

  pc3 = Named(new QTabWidget, "pc3");
  pc3->addTab(wramTextPage(QStringLiteral("Starta VPN-klienten från startmenyn.")), QStringLiteral("3.1 - Länk att starta"));
  pc3->addTab(wramTextPage(QStringLiteral("Ange VPN-portalens adress i klienten.")), QStringLiteral("3.2 - Ange rätt adress"));
  pc3->addTab(wramTextPage(QStringLiteral("Logga in med ditt SLU-konto och lösenord.")), QStringLiteral("3.3 - Ange dina uppgifter"));
  pc3->addTab(wramTextPage(QStringLiteral("Klienten visar att du är uppkopplad.")), QStringLiteral("3.4 - Lyckad uppkoppling"));
  pcMain->addTab(pc3, QStringLiteral("3 - Starta VPN"));

  pc6 = Named(new QTabWidget, "pc6");
  pc6->addTab(wramTextPage(QStringLiteral("Skriv ditt kontonamn i fältet nedan, så finns det kvar till nästa gång.")),
              QStringLiteral("6.1 - Ange ditt kontonamn"));
  pc6->addTab(wramTextPage(QStringLiteral(
                  "Tryck på \"Gå till WRAM ...\". En inloggningsdialog frågar efter ditt WRAM-konto. Lösenordet måste "
                  "alltid skrivas in.")),
              QStringLiteral("6.2 - Starta Mirvalo WRAM"));
  pc6->addTab(wramTextPage(QStringLiteral("Ange dina uppgifter i inloggningsdialogen.")), QStringLiteral("6.3 - Ange dina uppgifter"));
  pc6->addTab(wramTextPage(QStringLiteral("När hämtningen är klar stänger du det här fönstret; de hämtade filerna listas då.")),
              QStringLiteral("6.4 - Uppkopplad mot WRAM"));
  pcMain->addTab(pc6, QStringLiteral("6 - Gå till WRAM"));

  auto *bottom = new QHBoxLayout;
  bottom->addWidget(new QLabel(QStringLiteral("Mitt kontonamn:"), this));
  edUserName = Named(new QLineEdit(this), "edUserName");
  edUserName->setToolTip(
      QStringLiteral("Om du skriver ditt kontonamn kan du klistra in det i inloggningsdialogen som visas."));
  bottom->addWidget(edUserName, 1);
  btnWRAMStart = Named(new QPushButton(QStringLiteral("Gå till WRAM ..."), this), "btnWRAMStart");
  btnPassWord = Named(new QPushButton(QStringLiteral("Hantera mitt lösenord"), this), "btnPassWord");
  bottom->addWidget(btnWRAMStart);
  bottom->addWidget(btnPassWord);
  top->addLayout(bottom);
  auto *checks = new QHBoxLayout;
  cbWRAMStart = Named(new QCheckBox(QStringLiteral("Visa startknapp"), this), "cbWRAMStart");
  cbInfo = Named(new QCheckBox(QStringLiteral("Visa information"), this), "cbInfo");
  checks->addWidget(cbWRAMStart);
  checks->addWidget(cbInfo);
  checks->addStretch();
  top->addLayout(checks);

  connect(btnWRAMStart, &QPushButton::clicked, this, [this] { btnWRAMStartClick(); });
  connect(btnVPNDownLoad, &QPushButton::clicked, this, [this] { btnVPNDownLoadClick(); });
  connect(btnPassWord, &QPushButton::clicked, this, [this] { btnPassWordClick(); });
  connect(cbInfo, &QCheckBox::toggled, this, [this](bool on) { SetShowInfo(on); });
  // The box sets the field and the button directly. When SetShowWRAMStart ticks the box, this runs
  // with the same value and changes nothing more.
  connect(cbWRAMStart, &QCheckBox::toggled, this, [this](bool on) {
    FbShowWRAMStart = on;
    btnWRAMStart->setVisible(on);
  });
  // The page at index 1 tells the user to press the start button, so opening it makes the button
  // visible even if it was switched off.
  connect(pc6, &QTabWidget::currentChanged, this, [this](int i) {
    if (i == 1) SetShowWRAMStart(true);
  });

  // FormCreate
  pcMain->setCurrentIndex(0);
  pc3->setCurrentIndex(0);
  pc6->setCurrentIndex(0);
  resize(760, 420);
  // The height with the pages visible, 420 unless the layout's minimum is larger. SetShowInfo
  // works out both window sizes from it, so it must be taken before the first call.
  FiDesignHeight = height();
  FFormShape = new TzkShapeForm(this);
  FFormShape->Open();
  // With nothing stored, the information pages are shown and the start button is hidden. The names
  // must match those the destructor writes.
  SetShowInfo(FFormShape->ValueGet(QStringLiteral("ShowInfo"), true));
  SetShowWRAMStart(FFormShape->ValueGet(QStringLiteral("WRAMStart"), false));
  edUserName->setText(FFormShape->ValueGet(QStringLiteral("UserName"), QString()));
}

TfrmWRAMInfo::~TfrmWRAMInfo() {
  FFormShape->ValueSet(QStringLiteral("UserName"), edUserName->text());
  FFormShape->ValueSet(QStringLiteral("ShowInfo"), FbShowInfo);
  FFormShape->ValueSet(QStringLiteral("WRAMStart"), FbShowWRAMStart);
  FFormShape->Save();
}

void TfrmWRAMInfo::SetShowInfo(bool Value) {
  // setChecked below emits toggled, which calls this method again; the flag turns that inner call
  // into a no-op.
  if (FbInEvent) return;
  FbInEvent = true;
  FbShowInfo = Value;
  // Before the window is first shown its pages are not laid out yet: lay them out to know their height.
  if (layout()) layout()->activate();
  // Measured before the pages are hidden, since it is the height the window is to lose. With a
  // design height of 420 and pages 300 high, the window without them becomes 480 by 120.
  const int iPagesHeight = pcMain->height();
  pcMain->setVisible(Value);
  if (layout()) layout()->activate();  // the smallest size follows the pages
  cbInfo->setChecked(Value);
  if (Value) resize(760, FiDesignHeight);
  else resize(480, std::max(1, FiDesignHeight - iPagesHeight));
  FbInEvent = false;
}

void TfrmWRAMInfo::SetShowWRAMStart(bool Value) {
  if (FbInEvent) return;
  FbInEvent = true;
  FbShowWRAMStart = Value;
  // Set here as well as in the box's handler, because toggled is not emitted when the box already
  // has this value, as with false at the first call.
  btnWRAMStart->setVisible(Value);
  cbWRAMStart->setChecked(Value);
  FbInEvent = false;
}

void TfrmWRAMInfo::btnWRAMStartClick() {
  const QString program = wramSetting(TzkWRAMIni::SettingProgram());
  // An unset program and a missing file get separate messages, both naming the place of the
  // setting. Either one returns before the destination folder is touched.
  if (program.isEmpty()) {
    MessageDlgLocalized(QStringLiteral("Inget program för hämtning från WRAM är angivet. Ange det i %1.")
                            .arg(zkSettingsPlaces::Path(zkSettingsPlaces::WRAMFetchProgram())),
                        mtInformation, {mbOK});
    return;
  }
  if (!QFileInfo(program).isFile()) {
    MessageDlgLocalized(QStringLiteral("Programfil saknas: %1. Ange programmet i %2.")
                            .arg(program, zkSettingsPlaces::Path(zkSettingsPlaces::WRAMFetchProgram())),
                        mtInformation, {mbOK});
    return;
  }
  {
    // The block ends the life of ini before the program starts, so whatever its destructor does is
    // done by then.
    TzkWRAMIni ini;
    ini.DestDirSet4RBP();
  }
  TProcessOptions options;
  // The program runs in its own folder, whatever the current folder of this process is.
  options.WorkingFolder = QFileInfo(program).absolutePath();
  // splitCommand honours double quotes: the setting -a "b c" gives the two arguments -a and b c.
  // The call does not wait for the program to finish, so the window stays usable during the fetch.
  const TDetachedResult started =
      StartDetached(program, QProcess::splitCommand(wramSetting(TzkWRAMIni::SettingProgramArgs())), options);
  if (!started.Started)
    MessageDlgLocalized(QStringLiteral("Kunde inte starta %1: %2").arg(program, started.ErrorText), mtInformation, {mbOK});
}

namespace {

// An address left unset says so and names its setting rather than doing nothing.
void openWRAMAddress(const QString &sSetting, const QString &sWhat) {
  const QString url = wramSetting(sSetting);
  if (url.isEmpty()) {
    MessageDlgLocalized(QStringLiteral("Adressen till %1 är inte angiven (inställningen \"%2\").").arg(sWhat, sSetting),
                        mtInformation, {mbOK});
    return;
  }
  DesktopOpenUrl(QUrl(url));
}

}  // namespace

void TfrmWRAMInfo::btnVPNDownLoadClick() { openWRAMAddress(SettingVPNUrl(), QStringLiteral("VPN-portalens inloggningssida")); }

void TfrmWRAMInfo::btnPassWordClick() { openWRAMAddress(SettingPasswordUrl(), QStringLiteral("sidan för lösenordsbyte")); }

// Data in the destination folder means OK, whichever way the window was closed. Data already there
// before the window opened counts as well.
int TfrmWRAMInfo::CloseResult() { return TzkWRAMIni::HasDirectoryData(TzkWRAMIni().DestDir()) ? mrOk : mrCancel; }

// The code passed in is ignored: Escape too gives Accepted when the folder holds data. Since
// accept and reject both end here, exec agrees with CloseResult.
void TfrmWRAMInfo::done(int) { QDialog::done(CloseResult() == mrOk ? QDialog::Accepted : QDialog::Rejected); }

// The result is worked out afresh from the folder after the modal run, so it does not depend on
// what exec returned.
int TfrmWRAMInfo::ShowModal() {
  zkRunModal(*this, [](TfrmWRAMInfo &frm) { frm.exec(); });
  return CloseResult();
}

// Returns the folder with the fetched files, or an empty string when the window did not end with
// OK or the folder does not exist. The inner block destroys the window, which saves its fields,
// before the folder is looked up.
QString TfrmWRAMInfo::FetchedDir(QWidget *Owner) {
  {
    TfrmWRAMInfo frm(Owner);
    if (frm.ShowModal() != mrOk) return {};
  }
  const QString sDir = TzkWRAMIni().DestDir();
  return QFileInfo(sDir).isDir() ? sDir : QString();
}
