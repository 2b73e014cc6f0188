/*
 * Runs a step-by-step dialog that backs up reindeer-husbandry plan data or restores it from a
 * backup folder. The constructor builds the pages and FormCreate loads the remembered choices into
 * FBackUp, the object that both holds the choices and does the work. FPages fixes the order of the
 * steps, PageActive drops those that do not fit the mode, and PageShow displays one of the rest.
 * Next and OK pass through PageIsOk, which checks the page and also stores some of its input. OK
 * then calls Execute and shows the lines gathered in FLog, and the destructor saves the choices
 * for next time.
 */
#include "output/widgets/FRBPBackUp.h"

#include "core/widgets/zkCoreWidgets.h"
#include "core/zkCDDVD.h"
#include "core/zkConnectionObject.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/zkMessages.h"
#include "core/widgets/zkShapeForm.h"
#include "kit/GisLayer.h"
#include "kit/GisViewerBase.h"
#include "plan/zkRBPDefsPlan.h"
#include "platform/Questions.h"
#include "platform/Secrets.h"
#include "platform/widgets/FormBuild.h"
#include "platform/widgets/WindowPlace.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The tab caption is needed even though the tab bar is hidden: PageShow reads it back with tabText
// as the name of the step.
QWidget *page(QTabWidget *tabs, const char *name, const QString &caption) {
  auto *w = Named(new QWidget(tabs), name);
  tabs->addTab(w, caption);
  return w;
}

// Gives an empty path while zkDefs or its environment is not there, so callers need no null test
// of their own.
QString backupPlanFolder() { return zkDefs && zkDefs->Env() ? zkDefs->Env()->DataRoot4RBRPlanMinBy() : QString(); }
// The folder that contains the plan folder: a plan in /data/plan gives /data. Restoring starts
// from here when no other folder is known.
QString planParent() { return QFileInfo(backupPlanFolder()).absolutePath(); }

// Works on the path text alone, so the folder need not exist: /k/copy1 gives /k.
QString parentOf(const QString &sPath) { return QFileInfo(zkNativePath(sPath)).absolutePath(); }

// Decides whether a folder is taken. A missing folder, or a path that is a file, counts as holding
// nothing, while a single hidden or system entry is enough to make it taken.
bool holdsEntries(const QString &sDir) {
  return QFileInfo(sDir).isDir() &&
         !QDir(sDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}

// A new default folder in sParent that holds nothing yet; a run in the same second as the last one
// takes a number after its stamp.
QString freshOutDirName(TzkRBPBackUp &BackUp, const QString &sParent) {
  // Only the last part of the default name is used; the folder in front of it is replaced by
  // sParent.
  const QString base = sParent + QLatin1Char('/') + QFileInfo(BackUp.DefaultOutDirName()).fileName();
  QString name = base;
  // Numbers start at 2: if base holds entries, base_2 is tried, then base_3, until one is missing
  // or empty. The name is only worked out here; no folder is created.
  for (int n = 2; holdsEntries(zkNativePath(name)); ++n) name = base + QStringLiteral("_%1").arg(n);
  return name;
}

// Canonical paths come first because they see through links and relative parts, but Qt returns
// them empty for a path that does not exist. If either is empty the cleaned absolute texts are
// compared instead, so /a/./b still equals /a/b.
bool sameFile(const QString &a, const QString &b) {
  const QFileInfo fa(zkNativePath(a)), fb(zkNativePath(b));
  const QString ca = fa.canonicalFilePath(), cb = fb.canonicalFilePath();
  if (!ca.isEmpty() && !cb.isEmpty()) return ca == cb;
  return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

// A choice of the restore page: its box, its hint and where its data lives in a backup.
struct TChoice {
  // Pointers to members let one table row name both a field of the dialog and a field of the
  // backup object; the constructor applies them to the actual objects.
  QCheckBox *TfrmRBPBackup::*Box;
  // The box writes this flag when toggled, and ConfirmFill and PageIsOk read it, so the flag and
  // not the box decides what is restored.
  bool TzkRBPBackUp::*Flag;
  // Plain UTF-8 text, so the Swedish letters need fromUtf8 wherever Caption and Hint are shown.
  const char *Name, *Caption, *Hint;
};

// The row order is the order of the boxes on the page and of the lines in the confirmation. A new
// row gets its box, flag and confirmation line by itself, but the folder check in PageIsOk and the
// list in btnRestoreCompleteClick are kept separately.
const TChoice kChoices[] = {
    {&TfrmRBPBackup::cbRestoreBete, &TzkRBPBackUp::RestoreBete, "cbRestoreBete", "Återställ samtliga betestrakter",
     "Återställer samtliga betestrakter"},
    {&TfrmRBPBackup::cbRestoreKarn, &TzkRBPBackUp::RestoreKarn, "cbRestoreKarn", "Återställ samtliga kärnområden",
     "Återställer samtliga kärnområden"},
    {&TfrmRBPBackup::cbRestoreNyckel, &TzkRBPBackUp::RestoreNyckel, "cbRestoreNyckel", "Återställ samtliga nyckelområden",
     "Återställer samtliga nyckelområden"},
    {&TfrmRBPBackup::cbRestoreAtgard, &TzkRBPBackUp::RestoreAtgard, "cbRestoreAtgard", "Återställ samtliga åtgärdsområden",
     "Återställer samtliga åtgärdsområden"},
    {&TfrmRBPBackup::cbRestoreLagUtn, &TzkRBPBackUp::RestoreLagUtn, "cbRestoreLagUtn",
     "Återställ samtliga lågutnyttjade områden", "Återställer samtliga lågutnyttjade områden"},
    {&TfrmRBPBackup::cbRestoreInvPkt, &TzkRBPBackUp::RestoreInvPkt, "cbRestoreInvPkt",
     "Återställ samtliga inventeringspunkter", "Återställer samtliga inventeringspunkter"},
    {&TfrmRBPBackup::cbRestoreInvImg, &TzkRBPBackUp::RestoreInvImg, "cbRestoreInvImg",
     "Återställ samtliga inventeringsbilder", "Återställer samtliga inventeringsbilder"},
    {&TfrmRBPBackup::cbRestoreArsTidsBeskr, &TzkRBPBackUp::RestoreArsTidsBeskr, "cbRestoreArsTidsBeskr",
     "Återställ årstidsbeskrivning", "Återställer årstidsbeskrivning"},
    {&TfrmRBPBackup::cbRestoreMinaArstider, &TzkRBPBackUp::RestoreMinaArstider, "cbRestoreMinaArstider",
     "Återställ mina årstider", "Återställer mina årstider"},
    {&TfrmRBPBackup::cbRestoreBetesLShape, &TzkRBPBackUp::RestoreBetesLShape, "cbRestoreBetesLShape",
     "Återställ enskilt beteslandstema", "Återställer enskilt beteslandstema"},
    {&TfrmRBPBackup::cbRestoreSamrad, &TzkRBPBackUp::RestoreSamrad, "cbRestoreSamrad", "Återställ samtliga samrådsfiler",
     "Återställer samtliga samrådsfiler"},
    {&TfrmRBPBackup::cbRestoreBetMarHist, &TzkRBPBackUp::RestoreBetMarHist, "cbRestoreBetMarHist",
     "Återställ all betesmarkshistorik", "Återställer all betesmarkshistorik"},
};

}  // namespace

// Builds every page and wires the signals before anything is loaded. The fields filled here are
// used by FormCreate, PageShow and PageIsOk without null tests, so a new widget must be created
// before the call to FormCreate at the end.
TfrmRBPBackup::TfrmRBPBackup(QWidget *Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("frmRBPBackup"));
  setWindowTitle(QStringLiteral("Säkerhetskopiering av renbruksplaner"));
  // Owned by the dialog as a Qt child, so it lives until after the destructor body has run.
  FBackUp = new TzkRBPBackUp(zkProgress(zkDefs), this);

  pcMain = Named(new QTabWidget(this), "pcMain");
  // With the tabs hidden the user can change page only through the buttons, and so cannot skip the
  // checks in PageIsOk.
  pcMain->tabBar()->hide();
  tsBackUpMode = page(pcMain, "tsBackUpMode", QStringLiteral("Välj funktion"));
  tsBackUpSettings = page(pcMain, "tsBackUpSettings", QStringLiteral("Ange inställningar för säkerhetskopian"));
  tsOutDirName = page(pcMain, "tsOutDirName", QStringLiteral("Ange destination för säkerhetskopian"));
  tsRestoreSelection = page(pcMain, "tsRestoreSelection", QStringLiteral("Ange vad som ska återställas"));
  tsRestoreSource = page(pcMain, "tsRestoreSource", QStringLiteral("Ange källan för återställningen"));
  tsRestoreBetesLShape =
      page(pcMain, "tsRestoreBetesLShape", QStringLiteral("Ange vilket beteslandstema som ska återställas"));
  tsConfirm = page(pcMain, "tsConfirm", QStringLiteral("Bekräfta att begärd funktion kan starta"));
  tsResult = page(pcMain, "tsResult", QStringLiteral("Resultat av funktionen"));

  // Mode.
  rbBackUp = Named(new QRadioButton(tsBackUpMode), "rbBackUp");
  rbBackUp->setToolTip(QStringLiteral("Skapar säkerhetskopia för min sameby"));
  rbRestore = Named(new QRadioButton(tsBackUpMode), "rbRestore");
  rbRestore->setToolTip(QStringLiteral("Återställer data för min sameby från en säkerhetskopia"));
  auto *modeLayout = new QVBoxLayout(tsBackUpMode);
  modeLayout->addWidget(rbBackUp);
  modeLayout->addWidget(rbRestore);
  modeLayout->addStretch();
  // The clicked signal comes from the user only. ModeSet ticks these buttons with setChecked,
  // which does not emit it, so ModeSet is not called again from within itself.
  connect(rbBackUp, &QRadioButton::clicked, this, &TfrmRBPBackup::actBackUpExecute);
  connect(rbRestore, &QRadioButton::clicked, this, &TfrmRBPBackup::actRestoreExecute);

  // Backup settings.
  cbBackUpImages = Named(new QCheckBox(QStringLiteral("Inkludera inventeringsbilder i säkerhetskopian"), tsBackUpSettings),
                         "cbBackUpImages");
  auto *settingsLayout = new QVBoxLayout(tsBackUpSettings);
  settingsLayout->addWidget(cbBackUpImages);
  settingsLayout->addStretch();
  // Only a user's click writes the flag; the setChecked in FormCreate copies the other way, from
  // flag to box.
  connect(cbBackUpImages, &QCheckBox::clicked, this, [this](bool on) { FBackUp->BackUpImages = on; });

  // Destination.
  cbBackupCopy2Dir = Named(new QCheckBox(QStringLiteral("Kopiera säkerhetskopian till en mapp"), tsOutDirName), "cbBackupCopy2Dir");
  lblOutDirName = Named(new QLabel(tsOutDirName), "lblOutDirName");
  btnOutDirName = Named(new QPushButton(QStringLiteral("..."), tsOutDirName), "btnOutDirName");
  btnInDirNameDefault =
      Named(new QPushButton(QStringLiteral("Standardmapp för säkerhetskopia"), tsOutDirName), "btnInDirNameDefault");
  cbBackupCopy2DropBox = Named(new QCheckBox(QStringLiteral("Kopiera säkerhetskopian till Videzizoza FTP för Mirvalo"), tsOutDirName),
                               "cbBackupCopy2DropBox");
  auto *account = Named(new QGroupBox(QStringLiteral("Konto för Videzizoza FTP för Mirvalo"), tsOutDirName), "gbFTPAccount");
  edtFTPHost = Named(new QLineEdit(account), "edtFTPHost");
  edtFTPUserName = Named(new QLineEdit(account), "edtFTPUserName");
  edtFTPPassword = Named(new QLineEdit(account), "edtFTPPassword");
  edtFTPPassword->setEchoMode(QLineEdit::Password);
  auto *accountLayout = new QFormLayout(account);
  accountLayout->addRow(QStringLiteral("Server"), edtFTPHost);
  accountLayout->addRow(QStringLiteral("Användarnamn"), edtFTPUserName);
  accountLayout->addRow(QStringLiteral("Lösenord"), edtFTPPassword);
  cbBackUpBurn = Named(new QCheckBox(QStringLiteral("Skicka säkerhetskopian till CD/DVD för bränning"), tsOutDirName), "cbBackUpBurn");
  auto *lblCDDVD = Named(new QLabel(QStringLiteral("Ange enhet för CD/DVD"), tsOutDirName), "lblCDDVD");
  cbxCDDVD = Named(new QComboBox(tsOutDirName), "cbxCDDVD");
  btnCDDVDSearch = Named(new QPushButton(QStringLiteral("Uppdatera lista med enheter"), tsOutDirName), "btnCDDVDSearch");
  auto *outLayout = new QVBoxLayout(tsOutDirName);
  outLayout->addWidget(cbBackupCopy2Dir);
  auto *dirRow = new QHBoxLayout;
  dirRow->addWidget(lblOutDirName, 1);
  dirRow->addWidget(btnOutDirName);
  outLayout->addLayout(dirRow);
  outLayout->addWidget(btnInDirNameDefault);
  outLayout->addWidget(cbBackupCopy2DropBox);
  outLayout->addWidget(account);
  outLayout->addWidget(cbBackUpBurn);
  auto *driveRow = new QHBoxLayout;
  driveRow->addWidget(lblCDDVD);
  driveRow->addWidget(cbxCDDVD, 1);
  driveRow->addWidget(btnCDDVDSearch);
  outLayout->addLayout(driveRow);
  outLayout->addStretch();
  connect(cbBackupCopy2Dir, &QCheckBox::clicked, this, [this](bool on) { FBackUp->BackupCopy2Dir = on; });
  connect(cbBackupCopy2DropBox, &QCheckBox::clicked, this, [this](bool on) { FBackUp->BackupCopy2DropBox = on; });
  connect(cbBackUpBurn, &QCheckBox::clicked, this, [this](bool on) { FBackUp->BackUpBurn = on; });
  connect(btnOutDirName, &QPushButton::clicked, this, &TfrmRBPBackup::actOutDirNameExecute);
  connect(btnInDirNameDefault, &QPushButton::clicked, this, &TfrmRBPBackup::btnInDirNameDefaultClick);
  connect(btnCDDVDSearch, &QPushButton::clicked, this, &TfrmRBPBackup::btnCDDVDSearchClick);

  // Restore selection.
  auto *selLayout = new QVBoxLayout(tsRestoreSelection);
  for (const TChoice &c : kChoices) {
    QCheckBox *box = Named(new QCheckBox(QString::fromUtf8(c.Caption), tsRestoreSelection), c.Name);
    box->setToolTip(QString::fromUtf8(c.Hint));
    // Fills the dialog's own field for this box, for example cbRestoreBete, which
    // btnRestoreCompleteClick later uses by name.
    this->*c.Box = box;
    selLayout->addWidget(box);
    // Copied out of the row so that the lambda, which outlives the loop, holds the member pointer
    // itself.
    const auto flag = c.Flag;
    // Uses toggled where the backup boxes use clicked, because btnRestoreCompleteClick changes
    // these boxes with setChecked. With clicked, the boxes would change but the flags would not.
    connect(box, &QCheckBox::toggled, this, [this, flag](bool on) { FBackUp->*flag = on; });
  }
  btnRestoreComplete = Named(new QPushButton(QStringLiteral("Återställ komplett plan"), tsRestoreSelection), "btnRestoreComplete");
  selLayout->addWidget(btnRestoreComplete);
  selLayout->addStretch();
  connect(btnRestoreComplete, &QPushButton::clicked, this, &TfrmRBPBackup::btnRestoreCompleteClick);

  // Restore source.
  auto *lblInDirCaption = Named(new QLabel(QStringLiteral("Ange mapp att återställa från"), tsRestoreSource), "lblInDirNameCaption");
  lblInDirName = Named(new QLabel(tsRestoreSource), "lblInDirName");
  btnInDirName = Named(new QPushButton(QStringLiteral("..."), tsRestoreSource), "btnInDirName");
  auto *rgStart = Named(new QGroupBox(QStringLiteral(" Starta i mapp"), tsRestoreSource), "rgStartDir");
  rbStartLatest = Named(new QRadioButton(QStringLiteral("Senaste"), rgStart), "rbStartLatest");
  rbStartStandard = Named(new QRadioButton(QStringLiteral("Standard"), rgStart), "rbStartStandard");
  // The folder chooser opens in the last used folder unless the user picks the standard one;
  // actInDirNameExecute reads this button.
  rbStartLatest->setChecked(true);
  auto *rgLayout = new QVBoxLayout(rgStart);
  rgLayout->addWidget(rbStartLatest);
  rgLayout->addWidget(rbStartStandard);
  auto *srcLayout = new QVBoxLayout(tsRestoreSource);
  srcLayout->addWidget(lblInDirCaption);
  auto *srcRow = new QHBoxLayout;
  srcRow->addWidget(lblInDirName, 1);
  srcRow->addWidget(btnInDirName);
  srcLayout->addLayout(srcRow);
  srcLayout->addWidget(rgStart);
  srcLayout->addStretch();
  connect(btnInDirName, &QPushButton::clicked, this, &TfrmRBPBackup::actInDirNameExecute);

  // Single layer.
  auto *lblTyp = Named(new QLabel(QStringLiteral("Ange beteslandstyp"), tsRestoreBetesLShape), "lblBetesLTyp");
  lbBetesLTyp = Named(new QListWidget(tsRestoreBetesLShape), "lbBetesLTyp");
  auto *lblArstid = Named(new QLabel(QStringLiteral("Ange årstid"), tsRestoreBetesLShape), "lblArstid");
  lbArstid = Named(new QListWidget(tsRestoreBetesLShape), "lbArstid");
  auto *shapeLayout = new QGridLayout(tsRestoreBetesLShape);
  shapeLayout->addWidget(lblTyp, 0, 0);
  shapeLayout->addWidget(lbBetesLTyp, 1, 0);
  shapeLayout->addWidget(lblArstid, 0, 1);
  shapeLayout->addWidget(lbArstid, 1, 1);

  memConfirm = Named(new QPlainTextEdit(tsConfirm), "memConfirm");
  memConfirm->setReadOnly(true);
  (new QVBoxLayout(tsConfirm))->addWidget(memConfirm);
  memResult = Named(new QPlainTextEdit(tsResult), "memResult");
  memResult->setReadOnly(true);
  (new QVBoxLayout(tsResult))->addWidget(memResult);

  panStep = Named(new QLabel(this), "panStep");
  // The buttons share one handler: btnClick receives the pressed button and tells them apart by
  // comparing it with the fields filled here.
  QHBoxLayout *buttons =
      WizardButtons(this, "btnRestart", "btnOk", [this](QPushButton *b) { btnClick(b); })
          .Into(btnCancel, btnRestart, btnPrev, btnNext, btnOk);
  sbMain = Named(new QStatusBar(this), "sbMain");
  sbMain->setSizeGripEnabled(false);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(panStep);
  layout->addWidget(pcMain, 1);
  layout->addLayout(buttons);
  layout->addWidget(sbMain);
  resize(640, 520);

  // Must stay last, since it sets texts and ticks on the widgets and shows the first page.
  FormCreate();
}

// Saving happens in the destructor body, while FBackUp and FFormShape still exist; Qt deletes a
// widget's children later, in the base class destructor.
TfrmRBPBackup::~TfrmRBPBackup() { FormDestroy(); }

// Sets defaults first, then lays the stored values over them, and only then copies the result to
// the widgets. Reversing the last two would show boxes that disagree with FBackUp.
void TfrmRBPBackup::FormCreate() {
  FBackUp->SetMode(bmBackUp);
  FBackUp->OutDirName = FBackUp->DefaultOutDirName();
  FFormShape = new TzkShapeForm(this);
  FFormShape->Open(KeyForm());
  const int mode = FFormShape->ValueGet(QStringLiteral("BackUpMode"), 0);
  // A stored number outside 1 to bmRestore, including the 0 used when nothing is stored, leaves
  // the backup mode set above.
  if (mode > 0 && mode <= int(bmRestore)) FBackUp->SetMode(TRBPBackUpMode(mode));
  // The present value is handed over as the fallback, so a choice that was not stored before keeps
  // what FBackUp started with.
  FBackUp->BackUpImages = FFormShape->ValueGet(QStringLiteral("BackUpImages"), FBackUp->BackUpImages);
  FBackUp->BackupCopy2Dir = FFormShape->ValueGet(QStringLiteral("BackupCopy2Dir"), FBackUp->BackupCopy2Dir);
  FBackUp->BackupCopy2DropBox = FFormShape->ValueGet(QStringLiteral("BackupCopy2DropBox"), FBackUp->BackupCopy2DropBox);
  FBackUp->BackUpBurn = FFormShape->ValueGet(QStringLiteral("BackUpBurn"), FBackUp->BackUpBurn);
  // Only the parent of the stored folder is reused: with /k/old stored and a default name ending
  // in new, the result is /k/new.
  const QString outDir = FFormShape->ValueGet(QStringLiteral("OutDirName"), QString());
  // The new backup goes beside the last one, with a fresh stamp.
  if (!outDir.isEmpty())
    FBackUp->OutDirName = parentOf(outDir) + QLatin1Char('/') + QFileInfo(FBackUp->DefaultOutDirName()).fileName();
  const QString inDir = FFormShape->ValueGet(QStringLiteral("InDirName"), QString());
  // The text <> is what PageShow displays when no folder is set, so a stored <> is treated like an
  // empty value and replaced by the plan's parent folder.
  FBackUp->InDirName = inDir.isEmpty() || inDir == QLatin1String("<>") ? planParent() : inDir;
  FFormShape->Close();
  PlaceWhenFirstShown(this);

  rbBackUp->setText(TzkRBPBackUp::TxtModeBackUp());
  rbRestore->setText(TzkRBPBackUp::TxtModeRestore());
  // FBackUp gets a pointer to the dialog's own list, the same one btnClick shows after the run.
  FBackUp->Log = &FLog;
  // The order here is the order of the steps. It must be filled before the first PageShow, which
  // does nothing while the list is empty.
  FPages = {tsBackUpMode, tsBackUpSettings, tsOutDirName, tsRestoreSelection, tsRestoreSource,
            tsRestoreBetesLShape, tsConfirm, tsResult};
  FCurrent = tsBackUpMode;
  // Goes through ModeSet even though the mode is already in FBackUp, because the radio button and
  // the window title have to follow it.
  ModeSet(FBackUp->Mode());
  PageShow(tsBackUpMode);
  btnNext->setFocus();
  cbBackUpImages->setChecked(FBackUp->BackUpImages);
  cbBackupCopy2Dir->setChecked(FBackUp->BackupCopy2Dir);
  cbBackupCopy2DropBox->setChecked(FBackUp->BackupCopy2DropBox);
  cbBackUpBurn->setChecked(FBackUp->BackUpBurn);
  // Host and user name come from the shared application settings, not from this window's own
  // stored values, and AccountIsOk writes them back there.
  if (zkDefs) {
    edtFTPHost->setText(zkDefs->ValueGet(zkDefs->KeyAppSettings(), TzkConnectionObjectFTP::ValueHost(), QString()));
    edtFTPUserName->setText(zkDefs->ValueGet(zkDefs->KeyAppSettings(), TzkConnectionObjectFTP::ValueUserName(), QString()));
  }
  // The stored password is never shown; an empty field keeps it.
  if (SecretIsSet(TzkConnectionObjectFTP::SecretPassword())) edtFTPPassword->setPlaceholderText(QStringLiteral("(sparat)"));
}

// Runs from the destructor, where an escaping exception would end the program, so standard
// exceptions stop here.
void TfrmRBPBackup::FormDestroy() {
  try {
    // The values are written only if Save succeeds. The names must match those read in FormCreate;
    // the restore ticks are not among them, so they are not carried over to the next time.
    if (FFormShape->Save(KeyForm())) {
      FFormShape->ValueSet(QStringLiteral("BackUpMode"), int(FBackUp->Mode()));
      FFormShape->ValueSet(QStringLiteral("BackUpImages"), FBackUp->BackUpImages);
      FFormShape->ValueSet(QStringLiteral("BackupCopy2Dir"), FBackUp->BackupCopy2Dir);
      FFormShape->ValueSet(QStringLiteral("BackupCopy2DropBox"), FBackUp->BackupCopy2DropBox);
      FFormShape->ValueSet(QStringLiteral("BackUpBurn"), FBackUp->BackUpBurn);
      FFormShape->ValueSet(QStringLiteral("OutDirName"), FBackUp->OutDirName);
      FFormShape->ValueSet(QStringLiteral("InDirName"), FBackUp->InDirName);
    }
    FFormShape->Close();
  } catch (const std::exception &) {
    // Remembered choices that cannot be written are not worth stopping the close for.
  }
}

// Reads page, buttons and title from FBackUp again whenever the window is shown, so they match its
// state even if that changed while the window was hidden.
void TfrmRBPBackup::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  PageShow(FCurrent);
  ModeSet(FBackUp->Mode());
}

// Says whether the viewer is free of themes, to be asked before the dialog is used. A null viewer
// passes, and so do layers that are hidden from the legend. On refusal the reason is left in FLog,
// which is emptied at the start of each call.
bool TfrmRBPBackup::IsOk2Run(const TGIS_ViewerBase *ViewerWnd) {
  FLog.clear();
  bool themes = false;
  if (ViewerWnd)
    for (const TGIS_Layer *lay : ViewerWnd->Layers())
      if (!lay->HideFromLegend()) themes = true;
  if (!themes) return true;
  FLog << QStringLiteral("För att förhindra låsningar av filer får det inte finnas några teman i innehållsförteckning.")
       << QStringLiteral("Ta bort alla teman (enklast är kanske att avsluta och starta om Mirvalo).");
  return false;
}

void TfrmRBPBackup::actBackUpExecute() { ModeSet(bmBackUp); }
void TfrmRBPBackup::actRestoreExecute() { ModeSet(bmRestore); }

// Makes the mode, the page list, the title and the radio button agree. bmNone is turned into
// backup, so one of the two radio buttons is always ticked.
void TfrmRBPBackup::ModeSet(TRBPBackUpMode Mode) {
  if (Mode == bmNone) Mode = bmBackUp;
  FBackUp->SetMode(Mode);
  // A new mode means other active pages, so the step count and the buttons are worked out again; a
  // page that does not belong to the new mode gives way to the first one.
  PageShow(FCurrent);
  setWindowTitle(FBackUp->ModeName());
  (Mode == bmBackUp ? rbBackUp : rbRestore)->setChecked(true);
}

// Decides which steps exist right now. Backup has five: mode, settings, destination, confirmation
// and result. Restore also has five, with selection and source in the middle, and six when a
// single layer is to be restored. The mode, confirmation and result pages belong to both.
bool TfrmRBPBackup::PageActive(QWidget *Page) const {
  const bool backup = FBackUp->Mode() != bmRestore;
  if (Page == tsBackUpSettings || Page == tsOutDirName) return backup;
  if (Page == tsRestoreSelection || Page == tsRestoreSource) return !backup;
  if (Page == tsRestoreBetesLShape) return !backup && FBackUp->RestoreBetesLShape;
  return true;
}

// Worked out afresh on each call because the mode and the single-layer tick can change between two
// button presses. The order of FPages is kept.
std::vector<QWidget *> TfrmRBPBackup::ActivePages() const {
  std::vector<QWidget *> out;
  for (QWidget *p : FPages)
    if (PageActive(p)) out.push_back(p);
  return out;
}

QWidget *TfrmRBPBackup::CurrentPage() const { return FCurrent; }

// The one place that changes FCurrent once the dialog is set up. It also updates the buttons and
// the step text and fills the page with current values, so calling it with the page already shown
// acts as a refresh.
void TfrmRBPBackup::PageShow(QWidget *Page) {
  if (FPages.empty()) return;
  const std::vector<QWidget *> active = ActivePages();
  auto it = std::find(active.begin(), active.end(), Page);
  // A page that is not active is replaced by the first one. There is always a first one, since the
  // mode page is active in both modes.
  if (it == active.end()) it = active.begin();
  FCurrent = *it;
  // Counted from 0 among the active pages only: the source page of a five-step restore has cur 2
  // and count 5.
  const int cur = int(it - active.begin());
  const int count = int(active.size());
  pcMain->setCurrentWidget(FCurrent);

  WizardButtonsEnable(cur, count, btnRestart, btnPrev, btnOk, btnNext);

  // The caption is found by the page's place in pcMain, which holds all eight pages, and not by
  // cur: in a backup the confirmation page is cur 3 but tab 6.
  panStep->setText(WizardStepText(pcMain->tabText(pcMain->indexOf(FCurrent)), cur, count));

  if (FCurrent == tsOutDirName) {
    lblOutDirName->setText(QDir::toNativeSeparators(FBackUp->OutDirName));
    tsOutDirNameShow();
  } else if (FCurrent == tsRestoreSource) {
    lblInDirName->setText(FBackUp->InDirName.isEmpty() ? QStringLiteral("<>") : QDir::toNativeSeparators(FBackUp->InDirName));
  } else if (FCurrent == tsRestoreBetesLShape) {
    tsRestoreBetesLShapeShow();
  } else if (FCurrent == tsConfirm) {
    // Written anew at each visit, so going back and changing a choice is reflected in the summary.
    ConfirmFill();
  }
}

// Builds the summary from the flags in FBackUp, not from the widgets, so it shows what Execute
// will find there. The first line is the window title, which ModeSet has set to the name of the
// mode.
void TfrmRBPBackup::ConfirmFill() {
  QStringList lines{windowTitle()};
  if (FBackUp->Mode() != bmRestore) {
    lines << (FBackUp->BackUpImages ? QStringLiteral("Inventeringsbilder ska säkerhetskopieras")
                                    : QStringLiteral("Inventeringsbilder ska ej säkerhetskopieras"));
    if (FBackUp->BackupCopy2Dir)
      lines << QStringLiteral("Säkerhetskopian ska kopieras till mappen: %1").arg(QDir::toNativeSeparators(FBackUp->OutDirName));
    if (FBackUp->BackupCopy2DropBox)
      lines << QStringLiteral("Säkerhetskopian ska kopieras till ") + TzkConnectionObjectFTP::TxtDisplayName();
    if (FBackUp->BackUpBurn) lines << QStringLiteral("Säkerhetskopian ska skickas till CD/DVD för bränning");
  } else {
    for (const TChoice &c : kChoices) {
      if (!(FBackUp->*c.Flag)) continue;
      QString line = QStringLiteral(" - ") + QString::fromUtf8(c.Hint);
      // Only the single-layer choice carries details. Its type and season were stored by PageIsOk
      // when the user left the layer page, which comes before this one.
      if (c.Flag == &TzkRBPBackUp::RestoreBetesLShape) {
        const TzkBetesLandsTyp *t = TzkRBPDefsPlan::BetesLandsTyper().Find(FBackUp->RestoreBetesLTyp);
        const TzkArstid *a = TzkRBPDefsPlan::Arstider().Find(FBackUp->RestoreArstid);
        // A type or season that is not found gives an empty text instead of stopping the summary.
        line += QStringLiteral(": ") + (t ? t->LongNamn() : QString()) + QLatin1Char(' ') + (a ? a->Namn() : QString());
      }
      lines << line;
    }
    lines << QStringLiteral("Återställningen ska ske från: ") + QDir::toNativeSeparators(FBackUp->InDirName);
  }
  memConfirm->setPlainText(lines.join(QLatin1Char('\n')));
}

void TfrmRBPBackup::Status(const QString &sMsg) {
  if (sMsg.isEmpty()) sbMain->clearMessage();
  else sbMain->showMessage(sMsg);
}

// Checks the whole account before storing any of it, so a missing field or a bad port leaves the
// saved settings as they were. Each refusal puts its own message in the status bar.
bool TfrmRBPBackup::AccountIsOk() {
  const QString host = edtFTPHost->text().trimmed(), user = edtFTPUserName->text().trimmed();
  // Not trimmed like the host and user name, because spaces can be part of a password.
  const QString password = edtFTPPassword->text();
  // An empty password field is accepted when one is already stored, since the field starts out
  // empty even then.
  if (host.isEmpty() || user.isEmpty() || (password.isEmpty() && !SecretIsSet(TzkConnectionObjectFTP::SecretPassword()))) {
    Status(QStringLiteral("Server, användarnamn och lösenord för Videzizoza FTP för Mirvalo måste anges ..."));
    return false;
  }
  QString hostOnly;
  // 21 is the standard FTP port, the starting value before the split looks for a port in the text.
  int port = 21;
  if (!TzkConnectionObjectFTP::HostPortSplit(host, hostOnly, port)) {
    Status(TzkConnectionObjectFTP::TxtBadPort(host));
    return false;
  }
  if (zkDefs) {
    // Stored as the settings window stores it: the host alone, a port typed with it in its own setting.
    zkDefs->ValueSet(zkDefs->KeyAppSettings(), TzkConnectionObjectFTP::ValueHost(), hostOnly);
    // The two texts differ when the split took something off the typed host. If they are equal no
    // port is written, and a port set elsewhere is kept.
    if (hostOnly != host) zkDefs->ValueSet(zkDefs->KeyAppSettings(), TzkConnectionObjectFTP::ValuePort(), port);
    zkDefs->ValueSet(zkDefs->KeyAppSettings(), TzkConnectionObjectFTP::ValueUserName(), user);
  }
  // A typed password goes to the secret store and not to the settings, and is then removed from
  // the field. The placeholder shows that it is kept, and the now empty field passes the check
  // above on the next run.
  if (!password.isEmpty()) {
    SecretSet(TzkConnectionObjectFTP::SecretPassword(), password);
    edtFTPPassword->clear();
    edtFTPPassword->setPlaceholderText(QStringLiteral("(sparat)"));
  }
  return true;
}

// Called before leaving a page with Next and before a run with OK; Prev skips it. Besides
// checking, it stores the account, the burn unit and the chosen layer, so a page that is left
// forwards has its input in place. The first rule that fails ends the check with a message.
bool TfrmRBPBackup::PageIsOk(QWidget *Page) {
  // Returns false so that a rule can report and refuse in one statement.
  const auto fail = [this](const char *msg) {
    Status(QString::fromUtf8(msg));
    return false;
  };
  if (Page == tsOutDirName) {
    // The three ways can be combined, and the rules below apply only to those that are ticked.
    if (!FBackUp->BackupCopy2Dir && !FBackUp->BackupCopy2DropBox && !FBackUp->BackUpBurn)
      return fail("Minst ett sätt att skapa säkerhetskopian måste anges ...");
    if (FBackUp->BackupCopy2Dir) {
      if (lblOutDirName->text().trimmed().isEmpty()) return fail("Mappnamn måste anges ...");
      // A folder that does not exist yet passes, as holdsEntries is false for it.
      if (holdsEntries(zkNativePath(FBackUp->OutDirName)))
        return fail("Angiven mapp måste vara tom - får ej innehålla några filer/mappar");
    }
    // AccountIsOk has already shown its message, so nothing is added here.
    if (FBackUp->BackupCopy2DropBox && !AccountIsOk()) return false;
    if (FBackUp->BackUpBurn) {
      if (!zkDefs || zkDefs->CDBurnArea().isEmpty()) return fail("Hittar ingen mapp att skicka filer för bränning till ...");
      // When no drive is found DrivesFill adds a text line in place of one, so that line has to be
      // refused as well as an empty selection.
      if (cbxCDDVD->currentIndex() < 0 || cbxCDDVD->currentText() == TxtNoDrives())
        return fail("Enhet för bränning måste anges ...");
      // The item's data is 1 or 2 for a writable drive with a disc in it and 0 for others, as set
      // in DrivesFill.
      if (cbxCDDVD->currentData().toInt() < 1) return fail("Angiven enhet ej klar för bränning ...");
      // Takes the part before the first comma: from "E:, skrivbar, skiva inmatad" it keeps "E:".
      // The texts made in DrivesFill must therefore begin with the drive and a comma.
      FBackUp->BurnUnit = cbxCDDVD->currentText().section(QLatin1Char(','), 0, 0);
    }
    return true;
  }
  if (Page == tsRestoreSelection) {
    for (const TChoice &c : kChoices)
      if (FBackUp->*c.Flag) return true;
    return fail("Något måste återställas ...");
  }
  if (Page == tsRestoreSource) {
    const QString src = zkNativePath(FBackUp->InDirName);
    if (src.trimmed().isEmpty()) return fail("Mappnamn måste anges ...");
    // A folder that does not exist also lists no entries, so it is refused here with the same
    // message.
    if (QDir(src).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty())
      return fail("Angiven mapp får ej vara tom - måste innehålla mappar");
    // Keeps the plan from being restored from itself, also when the chosen path reaches it through
    // a link.
    if (sameFile(src, backupPlanFolder())) return fail("Angiven mapp får ej vara samma som originalet för min sameby");
    const TzkBetesLandsTyper &typer = TzkRBPDefsPlan::BetesLandsTyper();
    // The folder name comes from the catalogue of land types, which must know each type asked for
    // below, as the result of Find is used directly.
    const auto token = [&typer](TBeteslandsTyp t) { return typer.Find(t)->DirNamn(); };
    // Pairs a restore flag with the folder it needs in the backup. Nine of the twelve choices are
    // listed. The single layer is checked on its own page, and the season description and own
    // seasons have no folder check here.
    const struct {
      bool chosen;
      QString folder;
      const char *msg;
    } checks[] = {
        {FBackUp->RestoreBete, token(bltBete), "Angiven mapp innehåller inga betestrakter"},
        {FBackUp->RestoreKarn, token(bltKarn), "Angiven mapp innehåller inga kärnområden"},
        {FBackUp->RestoreNyckel, token(bltNyckel), "Angiven mapp innehåller inga nyckelområden"},
        {FBackUp->RestoreAtgard, token(bltAtgard), "Angiven mapp innehåller inga åtgärdsområden"},
        {FBackUp->RestoreLagUtn, token(bltLagUt), "Angiven mapp innehåller inga lågutnyttjade områden"},
        {FBackUp->RestoreInvPkt, QStringLiteral("Punkter"), "Angiven mapp innehåller inga inventeringspunkter"},
        {FBackUp->RestoreInvImg, QStringLiteral("Punkter/Punkter.img"), "Angiven mapp innehåller inga inventeringsbilder"},
        {FBackUp->RestoreSamrad, QStringLiteral("Samrad"), "Angiven mapp innehåller inga samrådsfiler"},
        {FBackUp->RestoreBetMarHist, QStringLiteral("BetesmarksHistorik"), "Angiven mapp innehåller ingen betesmarkshistorik"},
    };
    // Only ticked choices are looked up, and the search ends at the first missing folder, so the
    // user sees one message at a time.
    for (const auto &c : checks)
      if (c.chosen && !QFileInfo(zkPathIgnoringCase(src, c.folder)).isDir()) return fail(c.msg);
    return true;
  }
  if (Page == tsRestoreBetesLShape) {
    if (!lbBetesLTyp->currentItem()) return fail("Beteslandstyp måste anges");
    if (!lbArstid->currentItem()) return fail("Årstid måste anges");
    // The item's data holds the enum value put there by tsRestoreBetesLShapeShow. Both values are
    // stored before the file is checked, because the path is built from them.
    FBackUp->RestoreBetesLTyp = TBeteslandsTyp(lbBetesLTyp->currentItem()->data(Qt::UserRole).toInt());
    FBackUp->RestoreArstid = TArsTid(lbArstid->currentItem()->data(Qt::UserRole).toInt());
    // Built with an empty root, as the file is then looked for under the chosen backup folder.
    const QString file = TzkRBPDefsPlan::BetesLandPath(QString(), FBackUp->RestoreBetesLTyp, FBackUp->RestoreArstid);
    if (!QFileInfo(zkPathIgnoringCase(zkNativePath(FBackUp->InDirName), file)).isFile())
      return fail("Angiven mapp innehåller ej angivet beteslandstema");
    return true;
  }
  // The other pages hold nothing that could be wrong.
  return true;
}

// Handles all the wizard buttons. The neighbours of the current page are taken from the active
// list, so steps that do not fit the mode are jumped over in both directions.
void TfrmRBPBackup::btnClick(QPushButton *Sender) {
  // Clears the message of the previous press, so what stands there afterwards concerns this one.
  Status(QString());
  const std::vector<QWidget *> active = ActivePages();
  const auto at = std::find(active.begin(), active.end(), FCurrent);
  if (Sender == btnCancel) {
    reject();
  } else if (Sender == btnRestart) {
    // The folder of the run before holds its backup now: the next one goes beside it.
    if (holdsEntries(zkNativePath(FBackUp->OutDirName)))
      FBackUp->OutDirName = freshOutDirName(*FBackUp, parentOf(FBackUp->OutDirName));
    PageShow(tsBackUpMode);
  } else if (Sender == btnNext) {
    // Moves on only if the page passes its checks and another step follows.
    if (PageIsOk(FCurrent) && at != active.end() && at + 1 != active.end()) PageShow(*(at + 1));
  } else if (Sender == btnPrev) {
    // Goes back without checking, so the user can leave a page that is not filled in correctly.
    if (at != active.end() && at != active.begin()) PageShow(*(at - 1));
  } else if (Sender == btnOk) {
    if (!PageIsOk(FCurrent)) {
      // Shows the same page again to refresh it; the reason for the refusal stays in the status
      // bar.
      PageShow(FCurrent);
      return;
    }
    // Only a restore asks again, and an answer other than yes leaves the user on the page with
    // nothing done.
    if (FBackUp->Mode() == bmRestore &&
        MessageDlgLocalized(QStringLiteral("Är du verkligen säker på att angivna data ska återställas?"), mtWarning,
                            {mbYes, mbNo}) != mrYes)
      return;
    // The result page is put up before the work begins, and its text is filled in from FLog once
    // Execute has returned.
    PageShow(tsResult);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FBackUp->Execute();
    QApplication::restoreOverrideCursor();
    memResult->setPlainText(FLog.join(QLatin1Char('\n')));
  }
}

// Lets the user choose the destination. The chooser needs an existing folder to open in, so the
// proposed one is created first.
void TfrmRBPBackup::actOutDirNameExecute() {
  if (FBackUp->Mode() == bmRestore) return;
  QString start = zkNativePath(FBackUp->OutDirName);
  if (!QFileInfo(start).isDir()) QDir().mkpath(start);
  if (!QFileInfo(start).isDir()) {
    // Used when the proposed folder could not be created, for instance on a drive that is no
    // longer there.
    start = FBackUp->DefaultOutDirName();
    QDir().mkpath(start);
  }
  const QString chosen = Questions().ChooseFolder(QStringLiteral("Ange destination för säkerhetskopian"), start);
  // An empty answer means that no folder was chosen, and the destination stays as it was.
  if (chosen.isEmpty()) return;
  FBackUp->OutDirName = chosen;
  lblOutDirName->setText(QDir::toNativeSeparators(chosen));
}

// Moves the destination to the default place under a free name. A destination already there is
// left alone if it holds nothing, so repeated presses do not keep changing the name; the parent
// folders are compared without regard to case.
void TfrmRBPBackup::btnInDirNameDefaultClick() {
  const QString def = FBackUp->DefaultOutDirName();
  // A folder in the default place is kept while it can still take the backup.
  if (parentOf(def).compare(parentOf(FBackUp->OutDirName), Qt::CaseInsensitive) == 0 &&
      !holdsEntries(zkNativePath(FBackUp->OutDirName)))
    return;
  FBackUp->OutDirName = freshOutDirName(*FBackUp, parentOf(def));
  lblOutDirName->setText(QDir::toNativeSeparators(FBackUp->OutDirName));
}

// Chooses the folder to restore from. Its contents are not looked at until PageIsOk does so on
// leaving the page.
void TfrmRBPBackup::actInDirNameExecute() {
  if (FBackUp->Mode() != bmRestore) return;
  QString start = rbStartLatest->isChecked() ? zkNativePath(FBackUp->InDirName) : planParent();
  // The last used folder may have been removed or be on a drive that is not connected; the plan's
  // parent folder is used then.
  if (start.isEmpty() || !QFileInfo(start).isDir()) start = planParent();
  const QString chosen = Questions().ChooseFolder(QStringLiteral("Ange mapp att återställa från"), start);
  if (chosen.isEmpty()) return;
  FBackUp->InDirName = chosen;
  lblInDirName->setText(QDir::toNativeSeparators(chosen));
}

// Lists up to two drives, each with a text for the user and a number for PageIsOk. Starting from
// an empty list lets it be called again after a disc has been inserted.
void TfrmRBPBackup::DrivesFill() {
  cbxCDDVD->clear();
  TzkCDDVD cd;
  if (cd.DriveGet()) {
    const auto add = [this](const QString &drive, bool readWrite, bool ready, int mark) {
      // An empty drive name means there is nothing to list in that place.
      if (drive.isEmpty()) return;
      const QString text = readWrite ? drive + QStringLiteral(", skrivbar") +
                                           (ready ? QStringLiteral(", skiva inmatad") : QStringLiteral(", ingen skiva inmatad"))
                                     : drive + QStringLiteral(", ej skrivbar");
      // The mark is kept only if the drive can write and has a disc in it. A writable second drive
      // without a disc gets 0 instead of 2, and PageIsOk then refuses it.
      cbxCDDVD->addItem(text, readWrite && ready ? mark : 0);
    };
    add(cd.Drive1(), cd.ReadWrite1(), cd.Ready1(), 1);
    add(cd.Drive2(), cd.ReadWrite2(), cd.Ready2(), 2);
  }
  // Besides informing the user, this line keeps the list from being empty, so tsOutDirNameShow
  // does not search for drives at every visit.
  if (cbxCDDVD->count() == 0) cbxCDDVD->addItem(TxtNoDrives(), 0);
}

void TfrmRBPBackup::btnCDDVDSearchClick() { DrivesFill(); }

// Searches on the first visit only, which also keeps the chosen drive when the user returns to the
// page. A disc inserted later is seen after a press on the update button.
void TfrmRBPBackup::tsOutDirNameShow() {
  if (cbxCDDVD->count() == 0) DrivesFill();
}

// Each list is filled once, on the first visit, so a selection survives moving back and forth
// between the steps.
void TfrmRBPBackup::tsRestoreBetesLShapeShow() {
  if (lbBetesLTyp->count() == 0)
    for (const auto &t : TzkRBPDefsPlan::BetesLandsTyper().Items()) {
      // Giving the list as parent both adds the item and hands over its ownership.
      auto *item = new QListWidgetItem(t->LongNamn(), lbBetesLTyp);
      // The enum value travels with the item, so PageIsOk does not depend on the row order or the
      // displayed name.
      item->setData(Qt::UserRole, int(t->Typ()));
    }
  if (lbArstid->count() == 0)
    for (const auto &a : TzkRBPDefsPlan::Arstider().Items()) {
      auto *item = new QListWidgetItem(a->Namn(), lbArstid);
      item->setData(Qt::UserRole, int(a->Arstid()));
    }
}

// Turns nine boxes on or off together, led by the first: if cbRestoreBete is unticked all nine are
// ticked, otherwise all nine are cleared, whatever the other eight were. The boxes for the single
// layer, the consultation files and the pasture history are left as they are. The flags follow
// through the toggled signal.
void TfrmRBPBackup::btnRestoreCompleteClick() {
  const bool on = !cbRestoreBete->isChecked();
  for (QCheckBox *box : {cbRestoreBete, cbRestoreKarn, cbRestoreNyckel, cbRestoreAtgard, cbRestoreLagUtn, cbRestoreInvPkt,
                         cbRestoreInvImg, cbRestoreArsTidsBeskr, cbRestoreMinaArstider})
    box->setChecked(on);
}
