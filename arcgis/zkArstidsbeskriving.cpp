/*
 * Finds the season description on this computer and the newest one among the server's attachments,
 * and copies one side over the other. Each direction has two steps: a Prepare call searches both
 * sides, asks the user if both have a file, and leaves the answer and the paths in the object; the
 * Do call acts on them and refuses without a yes. The server's file is a downloaded copy in a
 * temporary folder, so a check-out is a local file copy, while a check-in goes through
 * UpdateMySameby.
 */
#include "arcgis/zkArstidsbeskriving.h"

#include "arcgis/zkArcGISDataSet.h"
#include "arcgis/zkArcGISDefs.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/zkMessages.h"
#include "plan/zkRBPDefs.h"
#include "plan/zkSameByLayers.h"
#include "plan/zkSameByar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString descrPlanFolder() { return zkRBPDefs && zkRBPDefs->Env() ? zkRBPDefs->Env()->DataRoot4RBRPlanMinBy() : QString(); }

TzkSameBy *descrBy() {
  TzkSameByar *byar = zkRBPDefs ? zkRBPDefs->SameByar() : nullptr;
  return byar ? byar->CurrentBy() : nullptr;
}

TDateTime descrFileTime(const QString &sPath) { return zkDateTime::FromQt(QFileInfo(sPath).lastModified()); }

void descrInform(const QString &sMsg) { MessageDlgLocalized(sMsg, mtInformation, {mbOK}); }

void descrServerUnread() {
  MessageDlgLocalized(QStringLiteral("Årstidsbeskrivningen på servern kunde inte läsas. Inget har ändrats."), mtError,
                      {mbOK});
}

} // namespace

TzkArstidsbeskriving::TzkArstidsbeskriving(TzkArcGISDefs &Defs) : FDefs(Defs) {}

// Name and time are reset first, so an empty name afterwards means that this search found nothing.
void TzkArstidsbeskriving::SearchLocal() {
  FsFileNameLocal.clear();
  FdtLocal = 0;
  const QString plan = descrPlanFolder();
  if (plan.isEmpty()) return;
  TzkSameByLayers layers;
  if (!layers.Search4ArstidsBeskrivning(plan)) return;
  FsFileNameLocal = layers.ArsTidDoc();
  FdtLocal = descrFileTime(FsFileNameLocal);
}

// Downloads the attachments of each record with an ExtId and keeps the newest matching file of
// them all. The path found lies in a folder that the next search empties again.
void TzkArstidsbeskriving::SearchServer() {
  FsFileNameServer.clear();
  FdtServer = 0;
  FbServerUnread = false;
  if (!FDefs.Login() || !FDefs.LayerSameBy()) return;
  const std::unique_ptr<TzkClientDataSet> cds = FDefs.LayerSameBy()->OpenTable(true);
  if (!cds) {
    FbServerUnread = true;
    return;
  }
  for (int row = 0; row < cds->RecordCount(); ++row) {
    const QString extId = cds->Value(row, QStringLiteral("ExtId")).toString();
    if (extId.isEmpty()) continue;
    bool listed = false;
    const QString dir =
        FDefs.SameByFeatureDownload(extId, cds->Value(row, QStringLiteral("OBJECTID")).toLongLong(), &listed);
    if (dir.isEmpty()) continue;
    // The search goes on, but one failed listing marks the whole server side as unread, even if a
    // file turns up elsewhere.
    if (!listed) FbServerUnread = true;
    for (const QFileInfo &fi :
         QDir(dir).entryInfoList({QStringLiteral("Årstid*.rtf")}, QDir::Files, QDir::Name | QDir::IgnoreCase)) {
      const TDateTime t = zkDateTime::FromQt(fi.lastModified());
      // FdtServer starts at 0, so the first dated file is taken. With times 45000.5, 45000.75 and
      // 45000.75 the second wins, as a tie does not replace it.
      if (t > FdtServer) {
        FdtServer = t;
        FsFileNameServer = fi.filePath();
      }
    }
  }
}

QString TzkArstidsbeskriving::versionsText(const QString &sQuestion) const {
  return QStringList{QStringLiteral("Denna dator:"), QStringLiteral("  ") + FsFileNameLocal,
                     QStringLiteral("  ") + TzkDefs::TimeAsString(FdtLocal), QString(), QStringLiteral("Server:"),
                     QStringLiteral("  ") + FsFileNameServer, QStringLiteral("  ") + TzkDefs::TimeAsString(FdtServer),
                     QString(), sQuestion}
      .join(u'\n');
}

// Without a version on the server nothing can be replaced there, so the check-in is approved
// without a question.
bool TzkArstidsbeskriving::Prepare4CheckIn() {
  FbDoIt = false;
  SearchLocal();
  SearchServer();
  if (FsFileNameLocal.isEmpty()) {
    descrInform(QStringLiteral("Ingen årstidsbeskrivning på denna dator"));
    return false;
  }
  if (FbServerUnread) {
    descrServerUnread();
    return false;
  }
  if (FsFileNameServer.isEmpty())
    FbDoIt = true;
  else
    FbDoIt = MessageDlgLocalized(versionsText(QStringLiteral("Ska versionen på denna dator checkas in till server?")),
                                 mtConfirmation, {mbYes, mbNo}) == mrYes;
  return FbDoIt;
}

bool TzkArstidsbeskriving::DoCheckIn() {
  if (!FbDoIt) return false;
  if (!FDefs.UpdateMySameby(FsFileNameLocal)) {
    MessageDlgLocalized(QStringLiteral("Årstidsbeskrivningen kunde inte checkas in till server."), mtError, {mbOK});
    return false;
  }
  descrInform(QStringLiteral("Årstidsbeskrivning incheckad från denna dator."));
  return true;
}

bool TzkArstidsbeskriving::Prepare4CheckOut() {
  FbDoIt = false;
  SearchLocal();
  SearchServer();
  // This test comes before the one for an empty name: an unread server also leaves the name empty
  // and would be reported as having no description.
  if (FbServerUnread) {
    descrServerUnread();
    return false;
  }
  if (FsFileNameServer.isEmpty()) {
    descrInform(QStringLiteral("Ingen incheckad årstidsbeskrivning på server"));
    return false;
  }
  // With no local file there is nothing to overwrite and no question. The target becomes the
  // current sameby's default name in the plan folder.
  if (FsFileNameLocal.isEmpty()) {
    TzkSameBy *by = descrBy();
    const QString plan = descrPlanFolder();
    if (!by || plan.isEmpty()) return false;
    FsFileNameLocal = plan + u'/' + by->ArstidBeskrivningDefaultName();
    FbDoIt = true;
  } else {
    FbDoIt = MessageDlgLocalized(versionsText(QStringLiteral("Ska serverversionen checkas ut till denna dator?")),
                                 mtConfirmation, {mbYes, mbNo}) == mrYes;
  }
  return FbDoIt;
}

bool TzkArstidsbeskriving::DoCheckOut() {
  if (!FbDoIt || FsFileNameLocal.isEmpty()) return false;
  // The new version is written beside the old file first, so that a failed copy loses nothing.
  const QFileInfo local(FsFileNameLocal);
  // For "Årstid.rtf" this is ".Årstid.rtf.part" in the same folder, so the last step is a rename
  // within one directory.
  const QString part = local.absolutePath() + QStringLiteral("/.") + local.fileName() + QStringLiteral(".part");
  // A part file left by an interrupted run is cleared away before the copy.
  QFile::remove(part);
  if (!QDir().mkpath(local.absolutePath()) || !TzkDefs::CopyFile(FsFileNameServer, part) || !QFileInfo(part).isFile()) {
    QFile::remove(part);
    MessageDlgLocalized(QStringLiteral("Serverns årstidsbeskrivning kunde inte kopieras till %1. Filen på denna dator är oförändrad.")
                            .arg(FsFileNameLocal),
                        mtError, {mbOK});
    return false;
  }
  // The old file must be out of the way before the rename, since QFile::rename does not overwrite.
  // A first check-out skips this step.
  if (local.exists() && !TzkDefs::MoveToTrash(FsFileNameLocal)) {
    QFile::remove(part);
    MessageDlgLocalized(QStringLiteral("%1 kunde inte flyttas till papperskorgen. Filen på denna dator är oförändrad.")
                            .arg(FsFileNameLocal),
                        mtError, {mbOK});
    return false;
  }
  // Here the part file is kept, unlike in the failures above: the old file has already left its
  // place, and the message tells where the new one lies.
  if (!QFile::rename(part, FsFileNameLocal)) {
    MessageDlgLocalized(QStringLiteral("Serverns årstidsbeskrivning finns i %1 men kunde inte få namnet %2. Den tidigare filen ligger i papperskorgen.")
                            .arg(part, FsFileNameLocal),
                        mtError, {mbOK});
    return false;
  }
  descrInform(QStringLiteral("Årstidsbeskrivning utcheckad från server."));
  return true;
}
