// The definitions object's message-box dialogs, rights checks and the start of the file fetcher.
#include "core/zkDefs.h"

#include "core/zkControlsTexts.h"
#include "core/zkEnvM.h"
#include "core/zkMessages.h"
#include "platform/Processes.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryFile>

#include <pwd.h>
#include <unistd.h>

#include <cmath>

namespace {

const TzkControlsTexts *texts() { return zkDefs ? zkDefs->zkControls() : nullptr; }

// Whether a file can be created in the folder: the one test that also sees read-only mounts and
// access lists.
bool canWriteFolder(const QString &folder) {
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return false;
  QTemporaryFile probe(folder + QStringLiteral("/.mirvalo-write-test-XXXXXX"));
  return probe.open();
}

}  // namespace

int TzkDefs::SaveOnCancelConfirm() {
  const TzkControlsTexts *t = texts();
  TMessageQuestion q = MessageQuestionLocalized(t, t ? t->TxtDlgEditConfirmSaveMsg : QString(), mtConfirmation,
                                                {mbYes, mbNo, mbCancel});
  if (t) {
    q.Caption = t->TxtDlgConfirmSaveCaption;
    const std::pair<TMsgDlgBtn, QString> buttons[] = {
        {mbYes, t->TxtDlgSave}, {mbNo, t->TxtDlgNoSave}, {mbCancel, t->TxtDlgCancel}};
    for (const auto &[button, text] : buttons)
      if (!text.isEmpty()) q.ButtonTexts[button] = text;
  }
  q.DefaultButton = mbCancel;
  return Questions().MessageBox(q);
}

bool TzkDefs::UserInPut(const QString &sHeader, const QString &sCaption, double &dValue, bool bShowZero) {
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  const bool shown = dValue > 0 || (bShowZero && dValue == 0);
  const QString prefill = shown ? locale.toString(dValue, 'f', 1) : QString();
  const TInputAnswer answer = Questions().InputText(sHeader, sCaption, prefill);
  if (!answer.Accepted) return false;
  QString text = answer.Text.trimmed();
  if (text.isEmpty()) return false;
  text.replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  const double value = QLocale::c().toDouble(text, &ok);
  // Text that is no number is refused rather than read as 0, and the user learns why.
  if (!ok || !std::isfinite(value)) {
    MessageDlgLocalized(TxtUserInPutNoNumber().arg(answer.Text.trimmed()), mtError, {mbOK});
    return false;
  }
  dValue = value;
  return true;
}

TWinVersion TzkDefs::WindowsVersion() {
  // Not Windows: none of the Windows versions, and every rights check is still made.
  return wvUnknown;
}

bool TzkDefs::IsAdmin(bool &bCanLogInAsAdmin, bool bExplain) {
  bCanLogInAsAdmin = true;
  // Administrator rights here are the right to change the installed program.
  bool result = canWriteFolder(Env() ? Env()->AppPath() : QString());
  const TzkControlsTexts *t = texts();
  if (result) {
    if (!IsElevated()) {
      result = false;
      if (bExplain && t)
        MessageDlgLocalized(FormatMessage(t->TxtRunAsAdminLong, {UserName()}), mtInformation, {mbOK});
    }
  } else if (bExplain) {
    const QString text = t ? FormatMessage(t->TxtInstallAsStandardUser, {UserName()}) : QString();
    result = MessageDlgLocalized(text, mtError, {mbOK, mbCancel}) == mrOk;
    bCanLogInAsAdmin = false;
  }
  return result;
}

bool TzkDefs::IsElevated() {
  // No split rights here: a process holds every right of the user who runs it.
  return true;
}

bool TzkDefs::RunAsAdmin(QWidget *hWnd, const QString &FileName, const QStringList &Parameters) {
  Q_UNUSED(hWnd);
  Q_UNUSED(FileName);
  Q_UNUSED(Parameters);
  // There is no elevation prompt to ask; the request is refused as a declined elevation would be.
  return false;
}

QString TzkDefs::UserLogonName() {
  QString name;
  if (const passwd *pw = getpwuid(geteuid()); pw && pw->pw_name) name = QString::fromLocal8Bit(pw->pw_name);
  if (name.trimmed().isEmpty()) name = qEnvironmentVariable("USER");
  return name.left(100).trimmed();
}

QString TzkDefs::LiveUpdateProgram() {
  const QString appPath = Env() ? Env()->AppPath() : QString();
  const QString program = QDir(appPath).filePath(QStringLiteral("MirvaloFTP"));
  if (!appPath.isEmpty() && QFileInfo(program).isFile()) return program;
  MessageDlgLocalized(TxtLiveUpdateMissing().arg(QDir::toNativeSeparators(program)), mtError, {mbOK});
  return {};
}

void TzkDefs::LiveUpdate() {
  const QString program = LiveUpdateProgram();
  if (program.isEmpty()) return;
  if (OnMainFormCloseQuery && !OnMainFormCloseQuery()) return;

  // The copy runs from the private temporary folder so that the fetcher can replace the program
  // folder's files, and nobody else can swap the copy before it starts.
  const QString copy = TempDir() + QLatin1Char('/') + QFileInfo(program).fileName();
  DelFile(copy, false);
  TProcessOptions options;
  options.WorkingFolder = Env()->AppPath();
  // The main window stays when the fetcher did not start.
  if (!CopyFile(program, copy) || !StartDetached(copy, {AppString()}, options).Started) {
    MessageDlgLocalized(TxtLiveUpdateNotStarted().arg(QDir::toNativeSeparators(program)), mtError, {mbOK});
    return;
  }
  if (OnMainFormClose) OnMainFormClose();
}
