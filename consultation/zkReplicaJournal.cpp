/*
 * Rolls a replication back, or lets it go on, from copies of the server files and a small text
 * journal. FKept is the state the methods share: KeepSet and KeepFile fill it during a run, Read
 * fills it from the journal after a restart, and CopyOf, Restore and Write work from it. The
 * copies have to be taken before Write records them, and a journal has to pass Read's checks
 * before Restore moves files by it. The free functions at the top give the save steps a fault
 * point and finish a layer's interrupted save.
 */
#include "consultation/zkReplicaJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <cstdio>

#include "core/zkException.h"
#include "kit/GisFileSet.h"
#include "platform/DiskSync.h"

TzkReplicaRunHooks &zkReplicaRunHooks() {
  // Made on the first call and shared by the whole program, so a hook set through the reference
  // applies to every later step.
  static TzkReplicaRunHooks hooks;
  return hooks;
}

void zkReplicaStage(const QString &sStep) {
  // An empty std::function tests false, so without a hook the step does nothing.
  if (const auto &stage = zkReplicaRunHooks().Stage) stage(sStep);
}

void TzkReplicaLayerSHP::saveStage(const QString &stage) {
  zkReplicaStage(QFileInfo(Path()).fileName() + u' ' + stage);
}

bool zkReplicaSetRecover(QString &sPath, QString &sError) {
  const QStringList exts = TGIS_LayerSHP::CompanionExtensions();
  const QFileInfo fi(sPath);
  if (!fi.isFile()) {
    // An interrupted save may have moved the main file aside under its own letter case.
    for (const QString &ext : {QStringLiteral(".~set"), QStringLiteral(".~shp")}) {
      // With "Ytor.shp" missing and "YTOR.~shp" in the folder, sPath ends as "YTOR.shp" in that
      // same folder.
      const QString name = GisFolderEntryIgnoringCase(fi.absolutePath(), fi.completeBaseName() + ext);
      if (name.isEmpty()) continue;
      sPath = fi.absolutePath() + u'/' + QFileInfo(name).completeBaseName() + QStringLiteral(".shp");
      break;
    }
  }
  GisRecoverFileSet(sPath, exts);
  // The recovery call's result is not used; whether the set is whole is decided by asking again.
  if (!GisFileSetInterrupted(sPath, exts)) return true;
  sError = QStringLiteral("%1 har en avbruten sparning som inte går att slutföra")
               .arg(QDir::toNativeSeparators(sPath));
  return false;
}

namespace {

const QString kJournalName = QStringLiteral("journal.txt");
const QByteArray kJournalHead = "replikering 1";

// Gives paths one absolute form without "..", doubled separators or a closing slash, so they can
// be compared as plain strings. Symbolic links are not resolved.
QString clean(const QString &sPath) { return QDir::cleanPath(QFileInfo(sPath).absoluteFilePath()); }

// QFile::rename refuses a target that exists, whereas a POSIX rename replaces it in one step.
bool renameOver(const QString &sFrom, const QString &sTo) {
  return std::rename(QFile::encodeName(sFrom).constData(), QFile::encodeName(sTo).constData()) == 0;
}

}  // namespace

TzkReplicaJournal::TzkReplicaJournal(const QString &sHomeDir) : FsHomeDir(clean(sHomeDir)) {}

QString TzkReplicaJournal::DirOf(const QString &sHomeDir) { return clean(sHomeDir) + QStringLiteral(".~replikering"); }

QString TzkReplicaJournal::journalPath() const { return Dir() + u'/' + kJournalName; }

bool TzkReplicaJournal::Exists() const { return QFileInfo(journalPath()).isFile(); }

// The server's folder, or a season description beside it.
bool TzkReplicaJournal::underServer(const QString &sPath) const {
  // The added slash keeps "/data/Server2/a.shp" from passing as part of "/data/Server". The second
  // test accepts files directly beside the home folder, such as "/data/a.txt", but not
  // "/data/Other/a.txt".
  const QString p = clean(sPath);
  return p.startsWith(FsHomeDir + u'/') || QFileInfo(p).absolutePath() == QFileInfo(FsHomeDir).absolutePath();
}

void TzkReplicaJournal::KeepSet(const QString &sMainPath) {
  const QStringList exts = TGIS_LayerSHP::CompanionExtensions();
  for (int i = 0; i < exts.size(); ++i) {
    KeepFile(GisFileWithExt(sMainPath, exts[i]));
    // KeepFile adds exactly one entry or throws, so back() is the file just kept. The first
    // extension has to be the main file's, since Restore recovers and checks sets through the
    // marked entry.
    FKept.back().Set = i == 0;
  }
}

void TzkReplicaJournal::KeepFile(const QString &sPath) {
  if (!QDir().mkpath(Dir())) throw Exception(QStringLiteral("Kan inte skapa %1").arg(QDir::toNativeSeparators(Dir())));
  TKept k{clean(sPath), {}, false};
  if (QFileInfo(k.Path).isFile()) {
    // The running number keeps files of the same name from different folders apart: the fourth
    // file kept becomes "3_Ytor.shp". Read accepts only names of this form.
    k.Copy = QStringLiteral("%1_%2").arg(FKept.size()).arg(QFileInfo(k.Path).fileName());
    // QFile::copy never overwrites, so a copy left by an earlier run would make it fail.
    QFile::remove(Dir() + u'/' + k.Copy);
    if (!QFile::copy(k.Path, Dir() + u'/' + k.Copy))
      throw Exception(QStringLiteral("Kan inte säkerhetskopiera %1").arg(QDir::toNativeSeparators(k.Path)));
  }
  FKept.push_back(k);
}

QString TzkReplicaJournal::CopyOf(const QString &sPath) const {
  for (const TKept &k : FKept)
    if (k.Path == clean(sPath) && !k.Copy.isEmpty()) return Dir() + u'/' + k.Copy;
  return {};
}

// Safe to repeat: a path that was never kept, or is already back, counts as success.
bool TzkReplicaJournal::RestoreFile(const QString &sPath) {
  for (const TKept &k : FKept) {
    if (k.Path != clean(sPath)) continue;
    // An empty Copy means the file was not there before the run, so going back means deleting it.
    if (k.Copy.isEmpty()) return !QFileInfo::exists(k.Path) || QFile::remove(k.Path);
    const QString copy = Dir() + u'/' + k.Copy;
    // A copy already gone was put back by an earlier, interrupted restore.
    return !QFileInfo::exists(copy) ? QFileInfo::exists(k.Path) : renameOver(copy, k.Path);
  }
  return true;
}

bool TzkReplicaJournal::Restore(QString &sError) {
  const QStringList exts = TGIS_LayerSHP::CompanionExtensions();
  // A layer's own journal would otherwise put its new files in place at its next open.
  for (const TKept &k : FKept)
    if (k.Set) GisRecoverFileSet(k.Path, exts);
  QStringList folders;
  // Stops at the first failure; the copies not yet moved stay in the run folder for another try.
  for (const TKept &k : FKept) {
    if (!RestoreFile(k.Path)) {
      sError = QStringLiteral("Kan inte återställa %1").arg(QDir::toNativeSeparators(k.Path));
      return false;
    }
    if (!folders.contains(QFileInfo(k.Path).absolutePath())) folders << QFileInfo(k.Path).absolutePath();
  }
  // Back on the disk before the journal that would put them back again goes.
  for (const QString &d : folders)
    if (QString why; QFileInfo(d).isDir() && !SyncFolder(d, why)) {
      sError = QStringLiteral("Kan inte återställa %1: %2").arg(QDir::toNativeSeparators(d), why);
      return false;
    }
  // A set still marked as interrupted could change again at its next open, so it counts as not
  // restored.
  for (const TKept &k : FKept)
    if (k.Set && GisFileSetInterrupted(k.Path, exts)) {
      sError = QStringLiteral("Kan inte återställa %1").arg(QDir::toNativeSeparators(k.Path));
      return false;
    }
  return true;
}

void TzkReplicaJournal::Write(TState Value) {
  State = Value;
  // Each line is a key, a space and a value; file entries put a tab between the path and the
  // copy's name. A key added here needs its branch in Read, which rejects unknown keys.
  QStringList lines{QString::fromLatin1(kJournalHead),
                    QStringLiteral("state ") + (State == jsSaved ? "saved" : "begun"),
                    QStringLiteral("kind ") + Kind,
                    QStringLiteral("home ") + FsHomeDir,
                    QStringLiteral("src ") + SrcDir,
                    QStringLiteral("aside ") + SrcDirBck,
                    QStringLiteral("readonly ") + (SrcReadOnly ? u'1' : u'0'),
                    QStringLiteral("descr ") + Descr,
                    QStringLiteral("replaced %1").arg(Replaced)};
  for (const QString &t : Trash) lines << QStringLiteral("trash ") + t;
  for (const QString &c : Copy) lines << QStringLiteral("copy ") + c;
  for (const QString &k : Kept) lines << QStringLiteral("kept ") + k;
  for (const TKept &k : FKept)
    lines << (k.Set ? QStringLiteral("set ") : QStringLiteral("file ")) + k.Path + u'\t' + k.Copy;
  const QByteArray text = lines.join(u'\n').toUtf8() + '\n';
  QDir().mkpath(Dir());
  // On the disk before the journal that counts on them: the copies while the run begins, the
  // server's saved files once it says so (their folders too). Then the journal, and the run
  // folder's own name.
  QString why;
  QStringList folders;
  for (const TKept &k : FKept) {
    const QString f = State == jsSaved ? k.Path : k.Copy.isEmpty() ? QString() : Dir() + u'/' + k.Copy;
    // Skips entries without a copy and set members that do not exist, as there is nothing to flush
    // for them.
    if (f.isEmpty() || !QFileInfo(f).isFile()) continue;
    if (!SyncFile(f, why)) throw Exception(QStringLiteral("Kan inte skriva %1: %2").arg(QDir::toNativeSeparators(f), why));
    if (!folders.contains(QFileInfo(f).absolutePath())) folders << QFileInfo(f).absolutePath();
  }
  for (const QString &d : folders)
    if (!SyncFolder(d, why)) throw Exception(QStringLiteral("Kan inte skriva %1: %2").arg(QDir::toNativeSeparators(d), why));
  // QSaveFile writes to a temporary file and replaces the journal only on commit, so a failure
  // before that leaves the previous journal in place.
  QSaveFile f(journalPath());
  if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) why = f.errorString();
  else if (CommitDurably(f, why)) SyncFolder(QFileInfo(Dir()).absolutePath(), why);
  // An empty why is what counts as success for the whole chain above.
  if (!why.isEmpty())
    throw Exception(QStringLiteral("Kan inte skriva %1: %2").arg(QDir::toNativeSeparators(journalPath()), why));
}

// Fills the members while it checks them, so after a false result they may hold part of a rejected
// journal and must not be used.
bool TzkReplicaJournal::Read(QString &sError) {
  // Set in advance for every early return, and cleared only once all checks have passed.
  sError = QStringLiteral("Replikeringens journal %1 går inte att läsa").arg(QDir::toNativeSeparators(journalPath()));
  QFile f(journalPath());
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QStringList lines = QString::fromUtf8(f.read(4 * 1024 * 1024)).split(u'\n', Qt::SkipEmptyParts);
  // value(0) yields an empty string for an empty file, which then fails here instead of indexing
  // outside the list.
  if (lines.value(0).toUtf8() != kJournalHead) return false;
  // Without separators in the name, a copy's path cannot lead out of the run folder: "3_Ytor.shp"
  // passes, "../Ytor.shp" does not.
  static const QRegularExpression copyName(QStringLiteral("^[0-9]+_[^/\\\\]+$"));
  static const QRegularExpression asideStamp(QStringLiteral("^\\.[0-9]{8}\\.[0-9]{6}$"));
  // The lines below append, so a second Read would otherwise double the lists.
  FKept.clear();
  Trash.clear();
  Copy.clear();
  Kept.clear();
  QString home;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    // Only the first space separates: "src C:/My Data" gives the key "src" and the value "C:/My
    // Data".
    const QString key = lines[i].section(u' ', 0, 0), value = lines[i].section(u' ', 1);
    if (key == QLatin1String("state"))
      State = value == QLatin1String("saved") ? jsSaved : jsBegun;
    else if (key == QLatin1String("kind"))
      Kind = value;
    else if (key == QLatin1String("home"))
      home = value;
    else if (key == QLatin1String("src"))
      SrcDir = value;
    else if (key == QLatin1String("aside"))
      SrcDirBck = value;
    else if (key == QLatin1String("readonly"))
      SrcReadOnly = value == QLatin1String("1");
    else if (key == QLatin1String("descr"))
      Descr = value;
    else if (key == QLatin1String("replaced"))
      Replaced = value.toInt();
    else if (key == QLatin1String("trash"))
      Trash << value;
    else if (key == QLatin1String("copy"))
      Copy << value;
    else if (key == QLatin1String("kept"))
      Kept << value;
    else if (key == QLatin1String("set") || key == QLatin1String("file")) {
      const TKept k{value.section(u'\t', 0, 0), value.section(u'\t', 1), key == QLatin1String("set")};
      if (!underServer(k.Path) || (!k.Copy.isEmpty() && !copyName.match(k.Copy).hasMatch())) return false;
      FKept.push_back(k);
    } else {
      return false;
    }
  }
  // Only the server's own files change, and the client's folder only goes to its stamped name.
  if (clean(home) != FsHomeDir || SrcDir.isEmpty()) return false;
  // Either the folder stays, or its new name is the old one plus a stamp: "/k/Klient" may become
  // "/k/Klient.12345678.123456" and nothing else.
  if (SrcDirBck != SrcDir &&
      !(SrcDirBck.startsWith(SrcDir) && asideStamp.match(SrcDirBck.mid(SrcDir.size())).hasMatch()))
    return false;
  for (const QString &t : Trash + QStringList{Descr})
    if (!t.isEmpty() && !underServer(t)) return false;
  // Cleaning resolves ".." before the prefix is compared, so "/k/Klient/../x" is refused for
  // "/k/Klient".
  for (const QString &c : Copy)
    if (!clean(c).startsWith(clean(SrcDir) + u'/')) return false;
  // The path is the third tab-separated field, after the kind and the id.
  for (const QString &k : Kept)
    if (!clean(k.section(u'\t', 2)).startsWith(clean(SrcDirBck) + u'/')) return false;
  sError.clear();
  return true;
}

void TzkReplicaJournal::Remove() {
  QDir dir(Dir());
  // Hidden and system entries are listed too, because rmdir below removes only an empty folder.
  for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
    if (name != kJournalName) dir.remove(name);
  QFile::remove(journalPath());
  QDir().rmdir(Dir());
}
