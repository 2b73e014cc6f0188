#include "output/zkRBPBackUp.h"

#include "core/zkConnectionObject.h"
#include "core/zkSplash.h"
#include "core/zkDateTime.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/zkMessages.h"
#include "core/zkNetFailure.h"
#include "plan/zkRBPDefs.h"
#include "core/zkROI.h"
#include "plan/zkMinaAr.h"
#include "plan/zkRBPDefsPlan.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <functional>

namespace {

bool hasWildcard(const QString &s) { return s.contains(QLatin1Char('*')) || s.contains(QLatin1Char('?')); }

// The entries of a folder that match a mask as the Windows shell matches: ignoring case, and "*.*"
// also matching names without a point.
QFileInfoList matching(const QString &sFolder, const QString &sMask, QDir::Filters kind) {
  const QString mask = sMask == QLatin1String("*.*") ? QStringLiteral("*") : sMask;
  QDir dir(sFolder, mask, QDir::Name, kind | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  return dir.entryInfoList();
}

// A mask path ("folder/*.rtf") split into folder and mask, the folder found ignoring case.
std::pair<QString, QString> splitMask(const QString &sMaskPath) {
  const QString path = zkNativePath(sMaskPath);
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  return {path.left(slash), path.mid(slash + 1)};
}

QString pathOf(const QString &sBase, const QString &sRelative) { return zkPathIgnoringCase(sBase, sRelative); }

// Why the server did not take a file although no command threw: it refused the file's folder (its
// last reply tells, worded as a refused store of that file), or the folder it made is not where the
// file belongs.
QString folderFailure(const TFtpClient &client, const QString &sServerFile) {
  if (client.LastReplyCode() >= 400)
    return zkNetFailureText(EFtpReplyError(client.LastReplyText(), client.LastReplyCode(),
                                           QStringLiteral("STOR /") + sServerFile, client.ServerName()));
  return QStringLiteral("mappen för /%1 kunde inte skapas på servern").arg(sServerFile);
}

// The copies one step makes: every file below the sources, with its destination.
struct TCopyJob {
  QString Src;
  QString Dst;
};

void addEntry(const QFileInfo &fi, const QString &sDstFolder, std::vector<TCopyJob> &jobs, QStringList &dirs) {
  const QString dst = sDstFolder + QLatin1Char('/') + fi.fileName();
  if (fi.isDir() && !fi.isSymLink()) {
    dirs << dst;
    for (const QFileInfo &child : matching(fi.absoluteFilePath(), QStringLiteral("*"), QDir::AllEntries))
      addEntry(child, dst, jobs, dirs);
  } else if (fi.isFile()) {
    jobs.push_back({fi.absoluteFilePath(), dst});
  }
}

// Copies over a file through a temporary file beside the target, keeping the source's time, so
// that a stopped copy never leaves half a file under the real name.
bool copyOneFile(const QString &sSrc, const QString &sDst) {
  const QString temp = sDst + QStringLiteral(".~mirvalo");
  QFile::remove(temp);
  if (!QFile::copy(sSrc, temp)) return false;
  {
    QFile t(temp);
    if (t.open(QIODevice::ReadWrite)) t.setFileTime(QFileInfo(sSrc).lastModified(), QFileDevice::FileModificationTime);
  }
  // One rename over the old copy, so that a stop at any moment leaves the old copy or the new one.
  if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(sDst).constData()) != 0) {
    QFile::remove(temp);
    return false;
  }
  return true;
}

enum class TCopyResult { Ok, Failed, Cancelled };

// The shell's copy: folders are made without asking, the progress window shows each file and
// lets the user stop, and replacing an existing file is asked when bAskReplace is set.
TCopyResult runCopy(const std::vector<TCopyJob> &jobs, const QStringList &dirs, bool bAskReplace, TzkSplash &splash) {
  for (const QString &d : dirs)
    if (!QDir().mkpath(d)) return TCopyResult::Failed;
  TCopyResult result = TCopyResult::Ok;
  bool replaceAll = false;
  for (size_t i = 0; i < jobs.size() && result == TCopyResult::Ok; ++i) {
    const TCopyJob &job = jobs[i];
    splash.ShowMsg(QStringLiteral("Kopierar %1/%2: %3").arg(i + 1).arg(jobs.size()).arg(QFileInfo(job.Src).fileName()));
    if (splash.QuitRequested()) {
      result = TCopyResult::Cancelled;
      break;
    }
    if (!QDir().mkpath(QFileInfo(job.Dst).absolutePath())) {
      result = TCopyResult::Failed;
      break;
    }
    if (bAskReplace && !replaceAll && QFileInfo::exists(job.Dst)) {
      const int answer = MessageDlgLocalized(
          QStringLiteral("Filen %1 finns redan. Ska den ersättas?").arg(QDir::toNativeSeparators(job.Dst)),
          mtConfirmation, {mbYes, mbNo, mbYesToAll, mbCancel});
      if (answer == mrCancel) {
        result = TCopyResult::Cancelled;
        break;
      }
      if (answer == mrNo) continue;
      if (answer == mrYesToAll) replaceAll = true;
    }
    if (!copyOneFile(job.Src, job.Dst)) result = TCopyResult::Failed;
  }
  splash.hide();
  return result;
}

QString planFolder() { return zkDefs && zkDefs->Env() ? zkDefs->Env()->DataRoot4RBRPlanMinBy() : QString(); }

QString dataRoot() { return zkDefs && zkDefs->Env() ? zkDefs->Env()->DataRoot() : QString(); }

QString samradFolder() { return pathOf(dataRoot(), QStringLiteral("RenNaring/Samrad")); }

QString betMarHistFolder() { return pathOf(dataRoot(), QStringLiteral("RenNaring/BetesmarksHistorik")); }

bool holdsAFile(const QString &sFolder) {
  return !matching(sFolder, QStringLiteral("*"), QDir::Files).isEmpty();
}

QString homeExtId() {
  if (!zkDefs) return {};
  return zkDefs->HomeROI()->ExtId();
}

// Moves a file or folder to the trash; true when it is gone from its place (or was never there).
bool toTrash(const QString &sPath) {
  const QFileInfo fi(sPath);
  if (!fi.exists() && !fi.isSymLink()) return true;
  return TzkDefs::MoveToTrash(sPath);
}

}  // namespace

TzkRBPBackUp::TzkRBPBackUp(TzkSplash &Progress, QObject *Owner) : QObject(Owner), FProgress(Progress) { SetMode(bmNone); }

void TzkRBPBackUp::SetMode(TRBPBackUpMode Value) {
  FMode = Value;
  FsModeName = Value == bmBackUp ? TxtModeBackUp() : Value == bmRestore ? TxtModeRestore() : TxtModeNone();
}

QString TzkRBPBackUp::TimeStampText() { return zkDateTime::TimeStamp(QDateTime::currentDateTime(), QLatin1Char('.')); }

QString TzkRBPBackUp::DefaultOutDirName() {
  FsTimeStamp = TimeStampText();
  return planFolder() + QLatin1Char('.') + FsTimeStamp;
}

QString TzkRBPBackUp::ServerFolder(const QString &sExtId, const QString &sUserName, const QString &sStamp) {
  return QStringLiteral("Mirvalo20.RBPBackUp/") + TzkConnectionObject::ServerPathSegment(sExtId) + QLatin1Char('/') +
         TzkConnectionObject::ServerPathSegment(sUserName) + QStringLiteral("/Betesland/") + sStamp;
}

QString TzkRBPBackUp::TxtBurnInfo() {
  return QStringLiteral("Filhanteraren kommer att öppnas i ett nytt fönster. För att filerna verkligen \r"
                        "ska skrivas över till CD/DVD måste detta utföras med ett brännprogram från det öppnade fönstret. Hur du gör detta \r"
                        "varierar mellan olika skrivbordsmiljöer och det finns olika sätt att göra det. Studera fönstret \r"
                        "som öppnas så framgår det hur du ska göra.");
}

void TzkRBPBackUp::DoLog(const QString &sMsg) {
  if (Log) Log->append(sMsg);
}

bool TzkRBPBackUp::Execute() {
  if (Log) Log->clear();
  try {
    switch (FMode) {
    case bmBackUp:
      return DoBackUp();
    case bmRestore:
      return RestoreFromDir();
    case bmNone:
      return false;
    }
  } catch (const std::exception &e) {
    DoLog(QString::fromUtf8(e.what()));
  }
  return false;
}

TzkRBPBackUp::TCopyList TzkRBPBackUp::CopyListBuild() {
  TCopyList lst;
  try {
    const QString P = planFolder();
    const QString Q = QFileInfo(P).absolutePath();
    if (!matching(Q, QStringLiteral("årstid*.rtf"), QDir::Files).isEmpty())
      lst.emplace_back(Q + QStringLiteral("/årstid*.rtf"), QString());
    if (BackUpImages) {
      lst.emplace_back(P + QStringLiteral("/*.*"), QString());
    } else {
      for (const QFileInfo &fi : matching(P, QStringLiteral("*"), QDir::AllEntries))
        if (fi.fileName().compare(QLatin1String("Punkter"), Qt::CaseInsensitive) != 0)
          lst.emplace_back(fi.absoluteFilePath(), QString());
      const QString punkter = pathOf(P, QStringLiteral("Punkter"));
      for (const QFileInfo &fi : matching(punkter, QStringLiteral("Punkter.*"), QDir::Files))
        lst.emplace_back(fi.absoluteFilePath(), QStringLiteral("/Punkter"));
    }
    if (holdsAFile(samradFolder())) lst.emplace_back(samradFolder() + QStringLiteral("/*.*"), QStringLiteral("/Samrad"));
    if (holdsAFile(betMarHistFolder()))
      lst.emplace_back(betMarHistFolder() + QStringLiteral("/*.*"), QStringLiteral("/BetesmarksHistorik"));
  } catch (const std::exception &e) {
    DoLog(QString::fromUtf8(e.what()));
  }
  return lst;
}

bool TzkRBPBackUp::CopyList(const TCopyList &lst, const QString &sTarget) {
  for (const auto &[source, suffix] : lst) {
    std::vector<TCopyJob> jobs;
    QStringList dirs{sTarget + suffix};
    const QString last = QFileInfo(source).fileName();
    if (hasWildcard(last)) {
      const auto [folder, mask] = splitMask(source);
      for (const QFileInfo &fi : matching(folder, mask, QDir::AllEntries)) addEntry(fi, sTarget + suffix, jobs, dirs);
    } else {
      addEntry(QFileInfo(source), sTarget + suffix, jobs, dirs);
    }
    if (runCopy(jobs, dirs, true, FProgress) != TCopyResult::Ok) {
      DoLog(QStringLiteral("Säkerhetskopiering avbruten: ") + QDir::toNativeSeparators(source));
      return false;
    }
  }
  return true;
}

bool TzkRBPBackUp::DoBackUp() {
  const TCopyList lst = CopyListBuild();
  DoLog(QStringLiteral("Säkerhetskopiering av min sameby"));
  // A failed backup ends its log saying so, never with the last step's line alone.
  const auto failed = [this] {
    DoLog(TxtBackUpFailed());
    return false;
  };
  bool ok = true;
  // A failed upload fails the backup too, though the copies below are still made.
  if (BackupCopy2DropBox && !BackUpToServer()) ok = false;
  if (BackupCopy2Dir) {
    DoLog(QStringLiteral("Utför kopiering:"));
    DoLog(QStringLiteral("  - källa: ") + QDir::toNativeSeparators(planFolder() + QStringLiteral("/*.*")));
    DoLog(QStringLiteral("  - destination: ") + QDir::toNativeSeparators(OutDirName));
    if (OutDirName.trimmed().isEmpty() || !QDir().mkpath(OutDirName)) {
      DoLog(QStringLiteral("Säkerhetskopiering avbruten: ") + QDir::toNativeSeparators(OutDirName));
      return failed();
    }
    if (!CopyList(lst, zkNativePath(OutDirName))) return failed();
    // The failure at the end concerns the upload only: the user's local copy is there.
    if (!ok) DoLog(TxtFolderCopyMadeUploadFailed(QDir::toNativeSeparators(OutDirName)));
  }
  if (BackUpBurn) {
    const QString staging = zkDefs ? zkDefs->CDBurnArea() : QString();
    DoLog(QStringLiteral("Skickar säkerhetskopia till CD/DVD: ") + BurnUnit);
    if (staging.isEmpty()) {
      DoLog(QStringLiteral("Säkerhetskopiering avbruten: ") + QStringLiteral("CD/DVD"));
      return failed();
    }
    if (!CopyList(lst, staging)) return failed();
    MessageDlgLocalized(TxtBurnInfo(), mtInformation, {mbOK});
    // The user's own burning program takes the files from the staging folder.
    DesktopOpenFolderOrTell(staging);
  }
  if (!ok) return failed();
  DoLog(TxtBackUpDone());
  return true;
}

bool TzkRBPBackUp::BackUpToServer() {
  bool result = false;
  TzkConnectionObjectFTP con;
  TzkSplash &splash = FProgress;
  con.CreateControls();
  con.SystemDirectorySet();
  con.SetLog(Log);
  bool bStopped = false;
  try {
    if (con.Connect()) {
      DoLog(QStringLiteral("Säkerhetskopiering av min sameby till ") + con.DisplayName());
      splash.show();
      // The progress window's stop poll runs during each transfer too: it keeps the windows
      // painted, and a stop asked in the middle of a large file ends that file's transfer.
      con.FTPClient()->CancelRequested = [&splash, &bStopped] { return bStopped = bStopped || splash.QuitRequested(); };
      const QString B = ServerFolder(homeExtId(), zkDefs ? zkDefs->UserName() : QString(), TzkDefs::OutPutTimeStamp());
      const QString P = planFolder();
      const QString Q = QFileInfo(P).absolutePath();
      std::vector<std::pair<QString, QString>> files;
      const auto add = [&files](const QString &sFolder, const QString &sMask, const QString &sServerFolder) {
        for (const QFileInfo &fi : matching(sFolder, sMask, QDir::Files))
          files.emplace_back(fi.absoluteFilePath(), sServerFolder + QLatin1Char('/') + fi.fileName());
      };
      add(Q, QStringLiteral("*.rtf"), B);
      add(P, QStringLiteral("*.rtf"), B + QStringLiteral("/betesl_indeln"));
      for (const char *sub : {"bete", "karn", "nyckel", "punkter", "atgard", "lagutn", "replica"})
        add(pathOf(P, QString::fromLatin1(sub)), QStringLiteral("*"), B + QStringLiteral("/betesl_indeln/") + QString::fromLatin1(sub));
      if (BackUpImages)
        add(pathOf(P, QStringLiteral("punkter/punkter.img")), QStringLiteral("*"), B + QStringLiteral("/betesl_indeln/punkter/punkter.img"));

      result = true;
      const int n = int(files.size());
      for (int i = 0; i < n; ++i) {
        const auto &[local, server] = files[size_t(i)];
        splash.ShowMsg(QStringLiteral("%1/%2: %3").arg(i + 1).arg(n).arg(QFileInfo(local).fileName()));
        bool bPut = false, bServerFailed = false;
        QString why;
        try {
          if (QFile f(local); !f.open(QIODevice::ReadOnly)) {
            why = QStringLiteral("filen kan inte läsas");
          } else if (!(bPut = con.FilePut(local, server))) {
            bServerFailed = true;
            why = folderFailure(*con.FTPClient(), server);
          }
        } catch (const Exception &e) {
          // A refusal or a lost connection, already worded for the user.
          if (!bStopped) {
            bServerFailed = true;
            why = zkNetFailureText(e);
          }
        } catch (const std::exception &) {
          if (!bStopped) throw;
        }
        if (!bPut && !bStopped) {
          DoLog(QStringLiteral("Fel för %1: %2").arg(QDir::toNativeSeparators(local), why));
          result = false;
          // The server fails every file after it too: the first failure, with its reason, ends the upload.
          if (bServerFailed) break;
        }
        QCoreApplication::processEvents();
        if (bStopped || splash.QuitRequested()) {
          DoLog(QStringLiteral("Säkerhetskopiering till ") + con.DisplayName() + QStringLiteral(" avbruten"));
          result = false;
          break;
        }
      }
    }
    con.ReleaseControls();
  } catch (const std::exception &e) {
    DoLog(QString::fromUtf8(e.what()));
    result = false;
  }
  con.SystemDirectoryUnSet();
  splash.hide();
  return result;
}

void TzkRBPBackUp::RestoreArsTidsBeskrivning(const QString &S, const QString &Q) {
  DoLog(QStringLiteral(" - återställer årstidsbeskrivning"));
  QString latest = zkDefs->FindLatestPath(S + QStringLiteral("Årstid*.rtf"), {});
  if (latest.isEmpty()) latest = zkDefs->FindLatestPath(QDir::cleanPath(S + QStringLiteral("..")) + QStringLiteral("/Årstid*.rtf"), {});
  if (latest.isEmpty()) return;
  const QString target = Q + QLatin1Char('/') + QFileInfo(latest).fileName();
  // The document it replaces goes to the trash, as the log promises.
  if (QFileInfo(target).absoluteFilePath() == QFileInfo(latest).absoluteFilePath()) return;
  if (!toTrash(target)) {
    DoLog(TxtRestoreAborted() + QStringLiteral(": ") + QDir::toNativeSeparators(target));
    return;
  }
  if (!copyOneFile(latest, target)) DoLog(TxtRestoreAborted() + QStringLiteral(": ") + QDir::toNativeSeparators(target));
}

void TzkRBPBackUp::RestoreMinaArstiderFile(const QString &S) {
  const QString own = TzkSameByarAr::FileName4MinBy();
  if (own.isEmpty()) return;
  const QString source = pathOf(S, QFileInfo(own).fileName());
  if (!QFileInfo(source).isFile()) return;
  DoLog(QStringLiteral(" - återställer mina årstider"));
  try {
    TzkSameByarAr *list = zkRBPDefs ? zkRBPDefs->SameByarAr() : nullptr;
    if (!list) return;
    list->Load(source, homeExtId());
    // The calendar it replaces goes to the trash first.
    if (!toTrash(own)) {
      DoLog(TxtRestoreAborted() + QStringLiteral(": ") + QDir::toNativeSeparators(own));
      return;
    }
    list->Save(own);
  } catch (const std::exception &e) {
    DoLog(QString::fromUtf8(e.what()));
  }
}

bool TzkRBPBackUp::RestoreDir(const QString &sSrc, const QString &sDst) {
  // Nothing is moved away unless there is something to put in its place.
  if (!QFileInfo(sSrc).isDir()) {
    DoLog(TxtRestoreLacks(QDir::toNativeSeparators(sSrc)));
    return false;
  }
  bool ok = toTrash(sDst);
  if (ok) {
    std::vector<TCopyJob> jobs;
    QStringList dirs{sDst};
    for (const QFileInfo &child : matching(sSrc, QStringLiteral("*"), QDir::AllEntries)) addEntry(child, sDst, jobs, dirs);
    ok = runCopy(jobs, dirs, false, FProgress) == TCopyResult::Ok;
  }
  if (!ok) DoLog(TxtRestoreAborted());
  return ok;
}

bool TzkRBPBackUp::RestoreFiles(const QString &sSrcMask, const QString &sDstDir) {
  const auto [srcFolder, mask] = splitMask(sSrcMask);
  // The mask names one shapefile set ("name.*"). Unless the backup holds its geometry, index and
  // table, the live set stays where it is: half a set put in its place would be no layer at all.
  if (mask.endsWith(QLatin1String(".*"))) {
    QStringList lacking;
    for (const char *ext : {".shp", ".shx", ".dbf"}) {
      const QString name = mask.chopped(2) + QLatin1String(ext);
      if (matching(srcFolder, name, QDir::Files).isEmpty())
        lacking << QDir::toNativeSeparators(srcFolder + QLatin1Char('/') + name);
    }
    if (!lacking.isEmpty()) {
      DoLog(TxtRestoreLacks(lacking.join(QStringLiteral(", "))));
      return false;
    }
  }
  for (const QFileInfo &fi : matching(sDstDir, mask, QDir::Files)) toTrash(fi.absoluteFilePath());
  std::vector<TCopyJob> jobs;
  for (const QFileInfo &fi : matching(srcFolder, mask, QDir::Files))
    jobs.push_back({fi.absoluteFilePath(), sDstDir + QLatin1Char('/') + fi.fileName()});
  const bool ok = runCopy(jobs, {sDstDir}, false, FProgress) == TCopyResult::Ok;
  if (!ok) DoLog(TxtRestoreAborted());
  return ok;
}

bool TzkRBPBackUp::RestoreFromDir() {
  const QString P = planFolder();
  const QString Q = QFileInfo(P).absolutePath();
  const QString S = zkNativePath(InDirName) + QLatin1Char('/');
  const QString D = P + QLatin1Char('/');
  bool ok = true;
  try {
    DoLog(QStringLiteral("Återställning från säkerhetskopia för min sameby"));
    DoLog(QStringLiteral("Källa: ") + QDir::toNativeSeparators(S));
    DoLog(QStringLiteral("Destination: ") + QDir::toNativeSeparators(D));
    DoLog(QStringLiteral("Utbytta data kan återställas från papperskorgen"));
    if (RestoreArsTidsBeskr) RestoreArsTidsBeskrivning(S, Q);
    if (RestoreMinaArstider) RestoreMinaArstiderFile(S);

    const TzkBetesLandsTyper &typer = TzkRBPDefsPlan::BetesLandsTyper();
    const auto token = [&typer](TBeteslandsTyp t) { return typer.Find(t)->DirNamn(); };
    const auto folder = [&](TBeteslandsTyp t) { return RestoreDir(pathOf(S, token(t)), pathOf(P, token(t))); };
    struct TStep {
      bool chosen;
      const char *log;
      std::function<bool()> run;
    };
    const TStep steps[] = {
        {RestoreBete, " - återställer betestrakter", [&] { return folder(bltBete); }},
        {RestoreKarn, " - återställer kärnområden", [&] { return folder(bltKarn); }},
        {RestoreNyckel, " - återställer nyckelområden", [&] { return folder(bltNyckel); }},
        {RestoreAtgard, " - återställer åtgärdsområden", [&] { return folder(bltAtgard); }},
        {RestoreLagUtn, " - återställer lågutnyttjade områden", [&] { return folder(bltLagUt); }},
        {RestoreInvPkt, " - återställer inventeringspunkter",
         [&] { return RestoreFiles(pathOf(S, QStringLiteral("Punkter")) + QStringLiteral("/Punkter.*"), pathOf(P, QStringLiteral("Punkter"))); }},
        {RestoreInvImg, " - återställer inventeringsbilder",
         [&] {
           return RestoreDir(pathOf(S, QStringLiteral("Punkter/Punkter.img")), pathOf(P, QStringLiteral("Punkter/Punkter.img")));
         }},
        {RestoreBetesLShape, " - återställer beteslandstema",
         [&] {
           const QString t = token(RestoreBetesLTyp);
           const QString season = TzkRBPDefsPlan::Arstider().Find(RestoreArstid)->DirNamn();
           return RestoreFiles(pathOf(S, t) + QLatin1Char('/') + t + QLatin1Char('_') + season + QStringLiteral(".*"), pathOf(P, t));
         }},
        {RestoreSamrad, " - återställer samrådsfiler", [&] { return RestoreDir(pathOf(S, QStringLiteral("Samrad")), samradFolder()); }},
        {RestoreBetMarHist, " - återställer betesmarkshistorik",
         [&] { return RestoreDir(pathOf(S, QStringLiteral("BetesmarksHistorik")), betMarHistFolder()); }},
    };
    for (const TStep &step : steps) {
      if (!ok) break;
      if (!step.chosen) continue;
      DoLog(QString::fromUtf8(step.log));
      ok = step.run();
    }
  } catch (const std::exception &e) {
    DoLog(QString::fromUtf8(e.what()));
    ok = false;
  }
  if (ok) {
    DoLog(TxtRestoreDone());
  } else {
    DoLog(QString());
    DoLog(TxtRestoreFailed());
    DoLog(QStringLiteral("Data kan återställas från papperskorgen."));
  }
  // The next check of the plan files examines and upgrades what came back.
  if (zkRBPDefs) zkRBPDefs->SetBetesLandDBVersion(QString());
  return ok;
}
