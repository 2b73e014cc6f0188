/*
 * Fits the plan's replication to a family with a single shapefile in a folder of its own. The
 * overrides find and open the deletion log, load the client's, server's and baseline layers into
 * FConflicts, and move the files. Two steps depend on earlier ones: ConflictsBuild opens the
 * baseline before it compares, and copyBack copies the documents that collectFiles put in
 * FlstDocsToCopy. The two families at the end differ in their Kind and home folder. At program
 * start, zkReplicaRecoverAtStart takes up interrupted runs for the plan and both families.
 */
#include "consultation/zkFamilyReplica.h"

#include "consultation/zkBetMarHistLayerCheck.h"
#include "consultation/zkFamilyPaths.h"
#include "consultation/zkFamilyReplicaShp.h"
#include "consultation/zkSamradDok.h"
#include "consultation/zkSamradLayerCheck.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/zkMessages.h"
#include "kit/GisFileSet.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisShape.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kDokument = QStringLiteral("Dokument");

// A file is newer when its last write is strictly later.
bool newerThan(const QFileInfo &a, const QFileInfo &b) { return a.lastModified() > b.lastModified(); }

}  // namespace

TzkFamilyReplica::TzkFamilyReplica(const TzkFamilyReplicaKind &Kind, const QString &sHomeDir)
    : TzkRBPReplica(sHomeDir), FKind(Kind) {
  FConflicts->SetDateField(QStringLiteral("AndrDatum"));
}

void TzkFamilyReplica::BuildLayers(const QString &sRoot, TzkReplicaLayers &lstLayer) const {
  TzkReplicaConflicts::FreeLayers(lstLayer);
  TzkReplicaConflicts::AddLayer(zkPathIgnoringCase(sRoot, FKind.FileName), lstLayer);
}

QString TzkFamilyReplica::logSearch(const QString &sDir) const {
  const QString log = QStringLiteral("Replica.shp");
  // Lets the user point at the family folder, its parent or the data root: for "Samrad" it tries
  // Replica.shp, Samrad/Replica.shp and rennaring/Samrad/Replica.shp, and the first that exists
  // wins.
  for (const QString &rel : {log, FKind.FolderName + u'/' + log, QStringLiteral("rennaring/") + FKind.FolderName + u'/' + log}) {
    QString path = zkPathIgnoringCase(sDir, rel), error;
    zkReplicaSetRecover(path, error);  // a log that stays broken says so when it is opened
    if (QFileInfo(path).isFile()) return path;
  }
  return {};
}

// The log lies in the family folder itself.
QString TzkFamilyReplica::sourceOfLog(const QString &sLogPath) const { return QFileInfo(sLogPath).absolutePath(); }

std::unique_ptr<TzkRBPReplicaShpBase> TzkFamilyReplica::logOpen(const QString &sDir) const {
  QString path = TzkFamilyReplicaShp::LogPath(sDir), error;
  // Recovery comes before the log object is made, so that the object meets the files as recovery
  // left them.
  zkReplicaSetRecover(path, error);
  return std::make_unique<TzkFamilyReplicaShp>(sDir);
}

void TzkFamilyReplica::filesGet(QStringList &lstTrash, QStringList &lstCopy) const {
  // These families remove no documents, so the trash list is handed out empty, and filesSet
  // ignores the one it receives.
  lstTrash.clear();
  lstCopy = FlstDocsToCopy;
}

void TzkFamilyReplica::filesSet(const QStringList &, const QStringList &lstCopy) { FlstDocsToCopy = lstCopy; }

void TzkFamilyReplica::logServerDeletion(const TGIS_Shape *Shp) {
  // The static_cast is valid only while FServerLog holds a log of the type that logOpen makes.
  // Without a server log the deletion is not recorded.
  if (auto *log = static_cast<TzkFamilyReplicaShp *>(FServerLog.get())) log->LogDeleted(Shp);
}

void TzkFamilyReplica::baselineOpen() {
  // Freed first, so that a missing baseline folder leaves the list empty and not filled from an
  // earlier run.
  TzkReplicaConflicts::FreeLayers(FConflicts->LayersBase());
  try {
    if (const QString dir = TzkReplicaConflicts::BaselineDir(FsSrcDir); QFileInfo(dir).isDir())
      BuildLayers(dir, FConflicts->LayersBase());
  } catch (const std::exception &) {
    TzkReplicaConflicts::FreeLayers(FConflicts->LayersBase());  // no copy to tell by
  }
}

std::vector<std::pair<QString, QString>> TzkFamilyReplica::baselineFiles() const {
  std::vector<std::pair<QString, QString>> out;
  const QString main = zkPathIgnoringCase(FConflicts->HomeDir(), FKind.FileName);
  // Each companion file is tested by itself, so one that does not exist is left out. The pairs
  // hold the full path and the bare file name.
  for (const QString &ext : TGIS_LayerSHP::CompanionExtensions())
    if (const QString f = GisFileWithExt(main, ext); QFileInfo(f).isFile()) out.emplace_back(f, QFileInfo(f).fileName());
  return out;
}

bool TzkFamilyReplica::sourceLayersCheck(QString &sStatus) {
  try {
    BuildLayers(FsSrcDir, FConflicts->LayersSrc());
    // The server's layers are opened only when none are open yet, while the client's are rebuilt
    // on each call.
    if (FConflicts->LayersDst().empty()) BuildLayers(FConflicts->HomeDir(), FConflicts->LayersDst());
  } catch (const std::exception &e) {
    sStatus = QString::fromUtf8(e.what());
    return false;
  }
  if (FConflicts->LayersSrc().empty()) {
    sStatus = QStringLiteral("Hittar inga data att replikera ifrån");
    return false;
  }
  // With one client layer and no server layer, 0 < 1 ends the check here: there is nothing to
  // receive the records.
  if (FConflicts->LayersDst().size() < FConflicts->LayersSrc().size()) {
    sStatus = QStringLiteral("Hittar inte erforderliga data att replikera till");
    return false;
  }
  return true;
}

void TzkFamilyReplica::ConflictsBuild(TzkSplash &Progress) {
  baselineOpen();
  FConflicts->Build(FsSrcDir, FReplica.get(), Progress);
}

void TzkFamilyReplica::collectFiles() {
  // Cleared before the Documents test, so a family without documents also starts with empty lists.
  FlstDocsToCopy.clear();
  FlstDocsToDelete.clear();
  if (!FKind.Documents) return;
  log(QStringLiteral("Söker efter dokument att replikera ..."));
  const QString srcDok = zkPathIgnoringCase(FsSrcDir, kDokument);
  const QString dstDok = zkPathIgnoringCase(FConflicts->HomeDir(), kDokument);
  for (int i = 0; i < FConflicts->Count(); ++i) {
    const TzkReplicaConflict *c = FConflicts->ItemsGet(i);
    // A document follows its record: it is considered only when the conflict is selected and the
    // client's shape exists and has the field.
    if (!c->Selected() || !c->ShpSrc() || c->ShpSrc()->FindField(QStringLiteral("SamradDok")) < 0) continue;
    const QString stored = c->ShpSrc()->GetFieldAsString(QStringLiteral("SamradDok")).trimmed();
    if (stored.isEmpty()) continue;
    // Only the file-name part counts: the text came from the client.
    const QString src = zkSamradDokPath(stored, srcDok);
    if (src.isEmpty()) continue;
    const QFileInfo fiSrc(src), fiDst(zkSamradDokPath(stored, dstDok));
    if (!fiSrc.isFile()) continue;
    // Several records may name the same document, which is listed once. Equal write times do not
    // count as newer, so an unchanged document is not copied again.
    if ((!fiDst.exists() || newerThan(fiSrc, fiDst)) && !FlstDocsToCopy.contains(fiSrc.absoluteFilePath()))
      FlstDocsToCopy << fiSrc.absoluteFilePath();
  }
}

bool TzkFamilyReplica::copyChecked(const QString &sSrc, const QString &sDst) {
  // The copy must report success and the target must exist afterwards; otherwise the failure is
  // logged and the caller decides whether to go on.
  if (TzkDefs::CopyFile(sSrc, sDst) && QFileInfo(sDst).isFile()) return true;
  log(QStringLiteral("Kan inte kopiera %1").arg(sSrc));
  return false;
}

// Works in three steps: the client's listed documents go to the server, the server's family files
// go to the client, and then the client's document folder is put together. A false result means
// that at least one copy failed.
bool TzkFamilyReplica::copyBack() {
  const QString home = FConflicts->HomeDir();
  const QString homeDok = zkPathIgnoringCase(home, kDokument);
  bool ok = true;
  if (FKind.Documents && !FlstDocsToCopy.isEmpty()) {
    log(QStringLiteral("Kopierar %1 dokument från klienten").arg(FlstDocsToCopy.size()));
    zkReplicaStage(QStringLiteral("copy"));
    QDir().mkpath(homeDok);
    // Taken by value because the path is rewritten: if /k/Samrad was moved to /k/Samrad1, then
    // /k/Samrad/Dokument/a.pdf is read from /k/Samrad1/Dokument/a.pdf.
    for (QString p : FlstDocsToCopy) {
      // The client's documents now lie in the moved folder.
      if (const int at = p.indexOf(FsSrcDir); at >= 0) p.replace(at, FsSrcDir.size(), FsSrcDirBck);
      // The copy stands before "&& ok" on purpose: the other way round, the first failure would
      // skip the remaining documents.
      ok = copyChecked(p, homeDok + u'/' + QFileInfo(p).fileName()) && ok;
    }
  }
  // A failed document copy ends the work before anything is written to the client's folder. A
  // read-only client ends here too, but as a success.
  if (!ok || FbSrcReadOnly) return ok;

  log(FKind.CopyText);
  zkReplicaStage(QStringLiteral("client"));
  // The family folder's files, not its folders; over the client's own when it stays in place.
  bool copied = QDir().mkpath(FsSrcDir);
  // Copying replaces only files of the same name, so a client folder that was not moved has its
  // old set handled before the new files arrive.
  if (const QString main = zkPathIgnoringCase(home, FKind.FileName); FsSrcDirBck == FsSrcDir && QFileInfo(main).isFile())
    clearStaleSet(main, FsSrcDir + u'/' + QFileInfo(main).fileName());
  // Takes the folder's files whatever their name, so the deletion log goes along with the
  // shapefile.
  for (const QFileInfo &fi : QDir(home).entryInfoList(QDir::Files | QDir::Hidden))
    copied = copyChecked(fi.absoluteFilePath(), FsSrcDir + u'/' + fi.fileName()) && copied;
  // The failure is kept in ok, but the documents are still attempted below.
  if (!copied) {
    log(QStringLiteral("Kopiering avbruten"));
    ok = false;
  }
  if (!FKind.Documents) return ok;

  // The client's own documents back from the moved folder (where they stayed in place, they are
  // there), then the server's newer or missing.
  const QString clientDok = FsSrcDir + u'/' + QFileInfo(zkPathIgnoringCase(FsSrcDirBck, kDokument)).fileName();
  // The folder name comes from the client's own folder, so a spelling such as "dokument" is kept.
  copied = QDir().mkpath(clientDok);
  if (FsSrcDirBck != FsSrcDir)
    for (const QFileInfo &fi : QDir(zkPathIgnoringCase(FsSrcDirBck, kDokument)).entryInfoList(QDir::Files | QDir::Hidden))
      copied = copyChecked(fi.absoluteFilePath(), clientDok + u'/' + fi.fileName()) && copied;
  if (!copied) {
    log(QStringLiteral("Kopiering avbruten"));
    ok = false;
  }
  // Runs after the client's documents are back, because the test compares against them; a server
  // document that is not newer leaves the client's in place.
  for (const QFileInfo &fi : QDir(homeDok).entryInfoList(QDir::Files | QDir::Hidden)) {
    const QFileInfo there(clientDok + u'/' + fi.fileName());
    if (!there.exists() || newerThan(fi, there)) ok = copyChecked(fi.absoluteFilePath(), there.absoluteFilePath()) && ok;
  }
  return ok;
}

// ---- the two families

const TzkFamilyReplicaKind &TzkSamradReplica::Kind() {
  // Static, because each replication keeps only a reference to its kind.
  static const TzkFamilyReplicaKind kind{TzkSamradLayersCheck::FileName(), QStringLiteral("Samrad"),
                                         QStringLiteral("Byter namn på klientens samrådsdata: "),
                                         QStringLiteral("Kopierar serverns alla samrådsdata till klienten"),
                                         QStringLiteral("samrådsdata"), true};
  return kind;
}
// The home folder is looked up at construction and is empty while there is no data folder.
TzkSamradReplica::TzkSamradReplica() : TzkSamradReplica(zkSamradDir()) {}
TzkSamradReplica::TzkSamradReplica(const QString &sHomeDir) : TzkFamilyReplica(Kind(), sHomeDir) {}

const TzkFamilyReplicaKind &TzkBetMarHistReplica::Kind() {
  static const TzkFamilyReplicaKind kind{TzkBetMarHistLayersCheck::FileName(), QStringLiteral("BetesmarksHistorik"),
                                         QStringLiteral("Byter namn på klientens betesmarkshistorik: "),
                                         QStringLiteral("Kopierar serverns all betesmarkshistorik till klienten"),
                                         QStringLiteral("betesmarkshistorik"), false};
  return kind;
}
TzkBetMarHistReplica::TzkBetMarHistReplica() : TzkBetMarHistReplica(zkBetMarHistDir()) {}
TzkBetMarHistReplica::TzkBetMarHistReplica(const QString &sHomeDir) : TzkFamilyReplica(Kind(), sHomeDir) {}

void zkReplicaRecoverAtStart() {
  std::unique_ptr<TzkRBPReplica> runs[] = {std::make_unique<TzkRBPReplica>(), std::make_unique<TzkSamradReplica>(),
                                           std::make_unique<TzkBetMarHistReplica>()};
  // Each run is tried whatever the one before it returned. The result only chooses between an
  // information and an error box, and an empty message shows nothing.
  for (const auto &run : runs) {
    QString msg;
    const bool ok = run->RecoverRun(msg);
    if (!msg.isEmpty()) MessageDlgLocalized(msg, ok ? mtInformation : mtError, {mbOK});
  }
}
