#include "consultation/zkRBPReplica.h"

#include "consultation/zkRBPReplicaShp.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/zkMessages.h"
#include "plan/zkRBPDefs.h"
#include "kit/GisFileSet.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisShape.h"
#include "plan/zkRBPInvImgs.h"
#include "plan/zkSameByar.h"
#include "platform/DiskSync.h"
#include "platform/FolderMove.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

const QString kRecordId = QStringLiteral("ID");

QStringList seasonDocs(const QString &sDir) {
  QStringList out;
  for (const QFileInfo &fi : QDir(sDir).entryInfoList({QStringLiteral("årstid*.rtf")}, QDir::Files, QDir::Name))
    out << fi.absoluteFilePath();
  return out;
}

// The first record of the layer with the server id.
TGIS_Shape *recordOfId(TGIS_LayerVector &lay, qint64 id) {
  for (TGIS_Shape *shp : lay.Loop())
    if (TzkReplicaConflicts::RecordId(shp) == id) return shp->MakeEditable();
  return nullptr;
}

bool isPoint(const TGIS_Shape *shp) {
  return shp && (shp->ShapeType() == TGIS_ShapeType::Point || shp->ShapeType() == TGIS_ShapeType::MultiPoint);
}

bool sameBytes(const QString &a, const QString &b) { return TzkReplicaConflicts::SameContent(a, b); }

// What tells a new client record, which has no server id, from the others: its name and GUID,
// else its number in the client's file; on one line, without tabs.
QString newRecordName(const TGIS_Shape &shp) {
  const auto field = [&](const char *name) {
    return shp.FindField(QLatin1String(name)) >= 0 ? shp.GetFieldAsString(QLatin1String(name)).simplified() : QString();
  };
  const QString namn = field("Namn"), guid = field("GUID");
  QStringList parts;
  if (!namn.isEmpty()) parts << u'"' + namn + u'"';
  if (!guid.isEmpty()) parts << (namn.isEmpty() ? QStringLiteral("GUID %1") : QStringLiteral("(GUID %1)")).arg(guid);
  if (parts.isEmpty()) parts << QStringLiteral("nr %1").arg(shp.Uid());
  return parts.join(u' ');
}

// The number of the run that moved a folder aside, kept in it: the stamp in its name comes from a
// clock that may have been wrong. 0: none (moved by an earlier version, or not by a run).
const QString kAsideMark = QStringLiteral(".~undanflyttad");

qint64 asideOrder(const QString &sDir) {
  QFile f(sDir + u'/' + kAsideMark);
  return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
}

// The client's other files (photographs and the like) as it held them once refreshed, kept in
// the copy it received: "size<tab>hash<tab>path below the plan folder" a line. They are too many
// to copy; a file still of that size and hash is not the client's own.
const QString kReceivedList = QStringLiteral(".~filer");

// Size and hash of a file; empty when it cannot be read.
QString fileStamp(const QString &sPath) {
  QFile f(sPath);
  QCryptographicHash h(QCryptographicHash::Sha256);
  if (!f.open(QIODevice::ReadOnly) || !h.addData(&f)) return {};
  return QString::number(f.size()) + u'\t' + QString::fromLatin1(h.result().toHex());
}

QHash<QString, QString> receivedStamps(const QString &sBaseDir) {
  QHash<QString, QString> out;
  QFile f(sBaseDir + u'/' + kReceivedList);
  if (!f.open(QIODevice::ReadOnly)) return out;  // an older run's copy: nothing tells
  for (const QString &line : QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts))
    if (line.count(u'\t') >= 2) out.insert(line.section(u'\t', 2), line.section(u'\t', 0, 1));
  return out;
}

}  // namespace

TzkRBPReplica::TzkRBPReplica() : FConflicts(std::make_unique<TzkReplicaConflicts>()) {}
TzkRBPReplica::TzkRBPReplica(const QString &sHomeDir) : FConflicts(std::make_unique<TzkReplicaConflicts>(sHomeDir)) {}
TzkRBPReplica::~TzkRBPReplica() = default;

void TzkRBPReplica::log(const QString &sLine) {
  FlstLog << sLine;
  if (OnLog) OnLog(sLine);
}

void TzkRBPReplica::SetSrcDir(const QString &Value) {
  // A folder that is not there has no log: the log of the one before must not stand for it once
  // it is there.
  if (Value.isEmpty() || !QFileInfo(Value).isDir()) {
    FReplica.reset();
  } else if (!FReplica || Value.compare(FsSrcDir, Qt::CaseInsensitive) != 0) {
    FReplica.reset();
    FReplica = logOpen(Value);
  }
  FsSrcDir = Value;
  FsSrcDirBck = Value;
}

bool TzkRBPReplica::IsReadOnlyFile(const QString &sPath) {
  const QFileInfo fi(sPath);
  return !fi.isWritable() || !(fi.permissions() & QFileDevice::WriteOwner);
}

bool TzkRBPReplica::CheckSource(const QString &sDir, QString &sStatus) {
  sStatus.clear();
  // A run a crash stopped is finished before anything is compared.
  if (QString msg; !RecoverRun(msg)) {
    sStatus = msg;
    return false;
  } else if (!msg.isEmpty()) {
    MessageDlgLocalized(msg, mtInformation, {mbOK});
  }
  QString dir = sDir.trimmed();
  while (dir.size() > 1 && (dir.endsWith(u'/') || dir.endsWith(u'\\'))) dir.chop(1);
  SetSrcDir(dir);
  if (FsSrcDir.isEmpty() || !QFileInfo(FsSrcDir).isDir()) {
    sStatus = QStringLiteral("Befintlig källa måste anges anges ...");
    return false;
  }
  const QString path = logSearch(FsSrcDir);
  if (path.isEmpty() || !QFileInfo(path).isFile()) {
    sStatus = QStringLiteral("Källan måste innehålla en shapefil med namnet: Replica.shp");
    return false;
  }
  {
    TGIS_LayerSHP probe;
    probe.SetPath(path);
    bool opened = false;
    try {
      probe.Open();
      opened = probe.IsOpened();
    } catch (const std::exception &) {
    }
    if (!opened) {
      sStatus = QStringLiteral("Kan ej öpnna shapefilen: ") + path;
      return false;
    }
  }
  FbSrcReadOnly = IsReadOnlyFile(path);
  if (FbSrcReadOnly)
    sStatus = QStringLiteral("Shapefilen %1 är skrivskyddad. Källan kommer ej att uppdateras.").arg(QFileInfo(path).fileName());
  const QString home = QDir::cleanPath(QFileInfo(FConflicts->HomeDir()).absoluteFilePath());
  const QString logAbs = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  const QString logCanon = QFileInfo(path).canonicalFilePath(), homeCanon = QFileInfo(home).canonicalFilePath();
  const auto under = [](const QString &p, const QString &h) {
    return !h.isEmpty() && p.left(h.size()).compare(h, Qt::CaseInsensitive) == 0;
  };
  if (under(logAbs, home) || under(logCanon, homeCanon)) {
    sStatus = QStringLiteral("Källan får ej vara den samma som Min sameby.");
    return false;
  }
  SetSrcDir(sourceOfLog(path));
  return sourceLayersCheck(sStatus);
}

QString TzkRBPReplica::logSearch(const QString &sDir) const { return TzkRBPReplicaShp::Search4Path(sDir); }

// The log lies in the plan folder's "Replica" folder.
QString TzkRBPReplica::sourceOfLog(const QString &sLogPath) const {
  return QFileInfo(QFileInfo(sLogPath).absolutePath()).absolutePath();
}

std::unique_ptr<TzkRBPReplicaShpBase> TzkRBPReplica::logOpen(const QString &sDir) const {
  QString path = TzkRBPReplicaShp::LogPath(sDir), error;
  zkReplicaSetRecover(path, error);  // a log that stays broken is reported when it is read
  return std::make_unique<TzkRBPReplicaShp>(sDir);
}

// The plan's layers open on the change page; an interrupted save of either side that cannot be
// made whole stops the run here.
bool TzkRBPReplica::sourceLayersCheck(QString &sStatus) {
  const TGIS_FolderListingScope listing;  // each folder's names read once
  for (const QString &root : {FsSrcDir, FConflicts->HomeDir()})
    for (QString path : TzkReplicaConflicts::PlanFiles(root))
      if (!zkReplicaSetRecover(path, sStatus)) return false;
  return true;
}

void TzkRBPReplica::ConflictsBuild(TzkSplash &Progress) {
  TzkReplicaConflicts &list = *FConflicts;
  FsListError.clear();
  try {
    TzkReplicaConflicts::BuildLayers(FsSrcDir, list.LayersSrc());
    if (list.LayersDst().empty()) TzkReplicaConflicts::BuildLayers(list.HomeDir(), list.LayersDst());
  } catch (const std::exception &e) {
    list.Clear();
    FsListError = QString::fromUtf8(e.what());
    MessageDlgLocalized(FsListError, mtError, {mbOK});
    return;
  }
  baselineOpen();
  list.Build(FsSrcDir, FReplica.get(), Progress);
  list.Search4Docs(FsSrcDir);
}

void TzkRBPReplica::baselineOpen() {
  TzkReplicaConflicts::FreeLayers(FConflicts->LayersBase());
  try {
    if (const QString dir = TzkReplicaConflicts::BaselineDir(FsSrcDir); QFileInfo(dir).isDir())
      TzkReplicaConflicts::BuildLayers(dir, FConflicts->LayersBase());
  } catch (const std::exception &) {
    TzkReplicaConflicts::FreeLayers(FConflicts->LayersBase());  // no copy to tell by
  }
}

QStringList TzkRBPReplica::ownFiles() const {
  // A plan file of the client that does not open cannot be compared, and a photograph is no
  // record: either differing from the server's and from what the client received may be the
  // client's own work.
  QStringList out;
  const QString home = FConflicts->HomeDir();
  const QDir homeDir(home), srcDir(FsSrcDir);
  const QStringList serverMains = TzkReplicaConflicts::PlanFiles(home), clientMains = TzkReplicaConflicts::PlanFiles(FsSrcDir);
  QSet<QString> compared;  // the client's files the records stand for, relative, in lower case
  for (const QString &ext : TGIS_LayerSHP::CompanionExtensions())
    compared.insert(srcDir.relativeFilePath(GisFileWithExt(TzkRBPReplicaShp::LogPath(FsSrcDir), ext)).toLower());
  for (qsizetype i = 0; i < clientMains.size() && i < serverMains.size(); ++i) {
    const QString &main = clientMains[i];
    if (!QFileInfo(main).isFile()) continue;
    const bool opened = std::any_of(FConflicts->LayersSrc().begin(), FConflicts->LayersSrc().end(),
                                    [&](const auto &lay) { return QFileInfo(lay->Path()) == QFileInfo(main); });
    if (!opened) {
      if (QFileInfo(serverMains[i]).isFile()) out << main;
      continue;
    }
    for (const QString &ext : TGIS_LayerSHP::CompanionExtensions())
      compared.insert(srcDir.relativeFilePath(GisFileWithExt(main, ext)).toLower());
  }
  const QString base = TzkReplicaConflicts::BaselineDir(FsSrcDir) + u'/';
  const QHash<QString, QString> received = receivedStamps(base);
  for (QDirIterator it(home, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories); it.hasNext();) {
    const QString server = it.next(), rel = homeDir.relativeFilePath(server);
    const QString mine = FsSrcDir + u'/' + rel;
    if (compared.contains(rel.toLower()) || !QFileInfo(mine).isFile() || out.contains(mine) || sameBytes(mine, server))
      continue;
    // Still what the client received: the server changed it.
    if (QFileInfo(base + rel).isFile() && sameBytes(mine, base + rel)) continue;
    if (const auto at = received.constFind(rel);
        at != received.cend() && at->section(u'\t', 0, 0).toLongLong() == QFileInfo(mine).size() && *at == fileStamp(mine))
      continue;
    out << mine;
  }
  return out;
}

QStringList TzkRBPReplica::receivedOthers() const {
  QSet<QString> copied;
  for (const auto &[from, rel] : baselineFiles()) copied.insert(QFileInfo(from).absoluteFilePath());
  QStringList out;
  const QString home = FConflicts->HomeDir();
  const QDir homeDir(home);
  for (QDirIterator it(home, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories); it.hasNext();) {
    const QString server = it.next();
    if (!copied.contains(QFileInfo(server).absoluteFilePath())) out << homeDir.relativeFilePath(server);
  }
  return out;
}

std::vector<std::pair<QString, QString>> TzkRBPReplica::baselineFiles() const {
  std::vector<std::pair<QString, QString>> out;
  const QString home = FConflicts->HomeDir();
  const QDir homeDir(home);
  for (const QString &main : TzkReplicaConflicts::PlanFiles(home))
    for (const QString &ext : TGIS_LayerSHP::CompanionExtensions())
      if (const QString f = GisFileWithExt(main, ext); QFileInfo(f).isFile()) out.emplace_back(f, homeDir.relativeFilePath(f));
  // The season descriptions beside the plan, at the copy's top.
  for (const QString &doc : seasonDocs(QFileInfo(home).absolutePath())) out.emplace_back(doc, QFileInfo(doc).fileName());
  return out;
}

void TzkRBPReplica::clearStaleSet(const QString &sMain, const QString &sClientMain) {
  // The client's set under another letter case, or a file of it the server's set lacks (an index
  // of the old records), would stand beside the server's once it is copied.
  const QString found = zkPathIgnoringCase(QFileInfo(sClientMain).absolutePath(), QFileInfo(sClientMain).fileName());
  for (const QString &ext : TGIS_LayerSHP::CompanionExtensions()) {
    const QString mine = GisFileWithExt(found, ext);
    if (QFileInfo(mine).isFile() && (found != sClientMain || !QFileInfo(GisFileWithExt(sMain, ext)).isFile()))
      QFile::remove(mine);
  }
}

void TzkRBPReplica::keepBaseline() {
  const QString dir = TzkReplicaConflicts::BaselineDir(FsSrcDir);
  const QString fresh = dir + QStringLiteral(".ny"), old = dir + QStringLiteral(".gammal");
  TzkDefs::DelTree(fresh);
  QString why;
  bool ok = QDir().mkpath(fresh);
  for (const auto &[from, rel] : baselineFiles()) {
    if (!ok) break;
    const QString to = fresh + u'/' + rel;
    ok = QDir().mkpath(QFileInfo(to).absolutePath()) && QFile::copy(from, to);
  }
  if (ok) {
    QByteArray lines;
    for (const QString &rel : receivedOthers())
      if (const QString stamp = fileStamp(FsSrcDir + u'/' + rel); !stamp.isEmpty() && !rel.contains(u'\n'))
        lines += (stamp + u'\t' + rel + u'\n').toUtf8();
    QFile list(fresh + u'/' + kReceivedList);
    ok = list.open(QIODevice::WriteOnly) && list.write(lines) == lines.size() && list.flush();
    if (!ok) why = list.errorString();
  }
  zkReplicaStage(QStringLiteral("baseline"));
  // Whole on the disk before it stands for what the client received, and swapped in one step.
  if (ok) {
    TzkDefs::DelTree(old);  // what a stopped run left
    QString aside = old;
    ok = ReplaceFolder(dir, fresh, aside, why);
    if (ok && !aside.isEmpty()) TzkDefs::DelTree(aside);
  }
  if (!ok) {
    TzkDefs::DelTree(fresh);
    log(QStringLiteral("Kan inte spara en kopia av det klienten fick i %1 %2").arg(QDir::toNativeSeparators(dir), why).trimmed());
  }
}

void TzkRBPReplica::markAside() {
  if (asideOrder(FsSrcDirBck) > 0) return;  // marked before a crash stopped the run
  qint64 last = 0;
  for (const QString &d : TzkReplicaConflicts::AsideDirs(FsSrcDir)) last = std::max(last, asideOrder(d));
  QFile f(FsSrcDirBck + u'/' + kAsideMark);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(QByteArray::number(last + 1)) < 0 || !f.flush())
    log(QStringLiteral("Kan inte märka klientens undanflyttade mapp %1 %2").arg(QDir::toNativeSeparators(FsSrcDirBck), f.errorString()));
}

void TzkRBPReplica::pruneAside() {
  // This run's folder stays; the others go to the trash in the order the runs moved them aside
  // (an older folder may carry a later stamp: a clock that was ahead, a share copied from another
  // machine). Only folders a run marked count: one of the same name without the mark (an earlier
  // version's, the user's own dated copy) is never touched.
  QStringList aside = TzkReplicaConflicts::AsideDirs(FsSrcDir);
  const QString own = QDir::cleanPath(QFileInfo(FsSrcDirBck).absoluteFilePath());
  const qsizetype mine =
      aside.removeIf([&](const QString &d) { return QDir::cleanPath(QFileInfo(d).absoluteFilePath()) == own; });
  std::vector<std::pair<qint64, QString>> order;
  for (const QString &d : aside)
    if (const qint64 n = asideOrder(d); n > 0) order.emplace_back(n, d);
  std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  for (qsizetype i = 0; qsizetype(order.size()) - i + mine > kAsideKept; ++i) {
    const QString oldest = order[size_t(i)].second;
    if (TzkDefs::MoveToTrash(oldest))
      log(QStringLiteral("Flyttar klientens äldsta undanflyttade data till papperskorgen: ") + QDir::toNativeSeparators(oldest));
    else
      log(QStringLiteral("Kan inte flytta %1 till papperskorgen").arg(QDir::toNativeSeparators(oldest)));
  }
}

QString TzkRBPReplica::moveText() const { return QStringLiteral("Byter namn på klientens renbruksplanen: "); }
QString TzkRBPReplica::dataText() const { return QStringLiteral("renbruksplan"); }

void TzkRBPReplica::filesGet(QStringList &lstTrash, QStringList &lstCopy) const {
  lstTrash = FConflicts->ImgsToDelete();
  lstCopy = FConflicts->ImgsToCopy();
}

void TzkRBPReplica::filesSet(const QStringList &lstTrash, const QStringList &lstCopy) {
  FConflicts->ImgsToDelete() = lstTrash;
  FConflicts->ImgsToCopy() = lstCopy;
}

void TzkRBPReplica::logServerDeletion(const TGIS_Shape *Shp) {
  if (FServerLog) FServerLog->DoDelete(Shp);
}

bool TzkRBPReplica::sameSameBy() {
  const QString fld = QStringLiteral("Sameby_Id");
  qint64 own = 0;
  if (zkRBPDefs)
    if (TzkSameBy *by = zkRBPDefs->SameBy()) own = by->IntId();
  if (own == 0)
    for (const auto &lay : FConflicts->LayersDst()) {
      if (lay->FindField(fld) < 0) continue;
      for (TGIS_Shape *shp : lay->Loop())
        if (const QString v = shp->GetFieldAsString(fld).trimmed(); !v.isEmpty()) {
          own = qint64(v.toDouble());
          break;
        }
      if (own) break;
    }
  if (own == 0) return true;  // nothing to compare with
  for (const auto &lay : FConflicts->LayersSrc()) {
    if (lay->FindField(fld) < 0) continue;
    for (TGIS_Shape *shp : lay->Loop()) {
      const QString v = shp->GetFieldAsString(fld).trimmed();
      if (!v.isEmpty() && qint64(v.toDouble()) != own) {
        log(QStringLiteral("Klientens %1 hör till en annan sameby (Sameby_Id %2, servern har %3).")
                .arg(QFileInfo(lay->Path()).fileName(), v, QString::number(own)));
        return false;
      }
    }
  }
  return true;
}

void TzkRBPReplica::apply(TzkReplicaConflict &c, bool &bClean, const TzkReplicaConflict *&Descr) {
  const TzkReplicaConflictType t = c.ConflictType();
  if (t == rctSrcDescrDocNew || t == rctSrcDescrDocChanged) {
    Descr = &c;  // copied with the server's save, once its description is kept
    return;
  }
  TGIS_LayerVector *lay = TzkReplicaConflicts::Search4Layer(FConflicts->LayersDst(), c.Layer());
  if (!lay) {
    log(QStringLiteral("Kan ej öppna serverns %1").arg(c.Layer()));
    bClean = false;
    return;
  }
  if (t == rctSrcInserted) {
    const int id = zkRBPDefs ? zkRBPDefs->ServerIdNew(lay) : -999;
    if (id < 1) throw std::runtime_error("Serverns nya id kunde inte tas fram (är detta samebyns server?)");
    // The server's own copy of the record without a server id takes the id, rather than a
    // second copy beside it.
    TGIS_Shape *n = TzkReplicaConflicts::SameRecord(lay, *c.ShpSrc(), true);
    if (n)
      n->MakeEditable()->Assign(*c.ShpSrc());
    else
      n = lay->AddShape(*c.ShpSrc(), true);
    n->SetField(kRecordId, id);
    return;
  }
  const qint64 id = TzkReplicaConflicts::RecordId(c.ShpDst());
  TGIS_Shape *dst = c.ShpDst() ? recordOfId(*lay, id) : nullptr;
  if (!dst) {
    log(QStringLiteral("Serverns %1 saknar ID %2").arg(c.Layer(), QString::number(id)));
    bClean = false;
    return;
  }
  if (t == rctSrcDeleted) {
    logServerDeletion(dst);
    lay->Delete(dst->Uid());
  } else {
    dst->Assign(*c.ShpSrc());
    dst->SetField(kRecordId, double(id));  // the server's id stays
  }
}

void TzkRBPReplica::descrCopy(TzkReplicaJournal &j, bool &bClean) {
  log(QStringLiteral("Kopierar årstidsbeskrivning från klienten ..."));
  zkReplicaStage(QStringLiteral("descr"));
  if (!FConflicts->DescrDocSrc().isEmpty() && TzkDefs::CopyFile(FConflicts->DescrDocSrc(), j.Descr)) return;
  log(QStringLiteral("Kopiering av årstidsbeskrivning avbruten ..."));
  bClean = false;
  if (!j.RestoreFile(j.Descr)) throw Exception(QStringLiteral("Kan inte återställa %1").arg(j.Descr));
}

void TzkRBPReplica::collectFiles() {
  log(QStringLiteral("Söker efter inventeringsbilder att replikera ..."));
  QStringList &toCopy = FConflicts->ImgsToCopy(), &toDelete = FConflicts->ImgsToDelete();
  toCopy.clear();
  toDelete.clear();
  for (int i = 0; i < FConflicts->Count(); ++i) {
    const TzkReplicaConflict *c = FConflicts->ItemsGet(i);
    if (!c->Selected()) continue;
    const auto add = [](const TGIS_Shape *shp, QStringList &lst) {
      if (!isPoint(shp)) return;
      TzkRBPInvImgs imgs;
      imgs.SearchFromShape(shp);
      for (int k = 0; k < imgs.Count(); ++k)
        if (!lst.contains(imgs.ItemsGet(k)->Path())) lst << imgs.ItemsGet(k)->Path();
    };
    add(c->ShpSrc(), toCopy);
    add(c->ShpDst(), toDelete);
  }
}

QString TzkRBPReplica::asideName() const {
  QDateTime t = Now();
  QString name;
  do {
    name = FsSrcDir + t.toString(QStringLiteral(".yyyyMMdd.hhmmss"));
    t = t.addSecs(1);  // a second run within the same second gets the next name
  } while (QFileInfo::exists(name) || QFileInfo(name).isSymLink());
  return name;
}

bool TzkRBPReplica::moveAside() {
  log(moveText() + FsSrcDirBck);
  QString err;
  zkReplicaStage(QStringLiteral("move"));
  if (MoveFolder(FsSrcDir, FsSrcDirBck, err)) return true;
  FsSrcDirBck = FsSrcDir;
  log(QStringLiteral("Namnbyte avbrutet"));
  log(err);
  return false;
}

bool TzkRBPReplica::copyBack() {
  const QString home = FConflicts->HomeDir();
  bool ok = true;
  // Step 7: the server's photographs of deleted or changed points go to the trash (those already
  // there when a stopped run goes on are passed over).
  if (const QStringList &del = FConflicts->ImgsToDelete(); !del.isEmpty()) {
    log(QStringLiteral("Tar bort %1 inventeringsbilder från servern (till papperskorgen)").arg(del.size()));
    zkReplicaStage(QStringLiteral("trash"));
    for (const QString &p : del)
      if (QFileInfo::exists(p) && !TzkDefs::MoveToTrash(p)) {
        log(QStringLiteral("Kan inte flytta %1 till papperskorgen").arg(p));
        ok = false;
      }
  }
  // Step 8: the client's photographs now lie in the moved folder.
  if (const QStringList &cp = FConflicts->ImgsToCopy(); ok && !cp.isEmpty()) {
    log(QStringLiteral("Kopierar %1 inventeringsbilder från klienten").arg(cp.size()));
    zkReplicaStage(QStringLiteral("copy"));
    const QString imgDir = zkPathIgnoringCase(home, QStringLiteral("Punkter/Punkter.img"));
    QDir().mkpath(imgDir);
    for (QString p : cp) {
      if (const int at = p.indexOf(FsSrcDir); at >= 0) p.replace(at, FsSrcDir.size(), FsSrcDirBck);
      if (!TzkDefs::CopyFile(p, imgDir + u'/' + QFileInfo(p).fileName())) {
        log(QStringLiteral("Kan inte kopiera %1").arg(p));
        ok = false;
      }
    }
  }
  if (!ok || FbSrcReadOnly) return ok;
  // Step 9: the whole server plan to the client; into the client's own folder when it was not
  // moved aside, its plan files replaced set by set.
  log(QStringLiteral("Kopierar serverns hela renbruksplan till klienten"));
  zkReplicaStage(QStringLiteral("client"));
  bool copied = true;
  if (FsSrcDirBck == FsSrcDir) {
    for (const QString &main : TzkReplicaConflicts::PlanFiles(home))
      if (QFileInfo(main).isFile()) clearStaleSet(main, FsSrcDir + u'/' + QDir(home).relativeFilePath(main));
    for (const QFileInfo &fi : QDir(home).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
      copied = TzkDefs::CopyFile(fi.absoluteFilePath(), FsSrcDir) && copied;
  } else {
    copied = TzkDefs::CopyFile(home, FsSrcDir);
  }
  if (!copied || !QFileInfo(FsSrcDir).isDir()) {
    log(QStringLiteral("Kopiering avbruten"));
    return false;
  }
  // Step 10: the server's season documents.
  const QString clientParent = QFileInfo(FsSrcDir).absolutePath();
  for (const QString &doc : seasonDocs(QFileInfo(home).absolutePath())) {
    const QString name = QFileInfo(doc).fileName();
    log(QStringLiteral("Kopierar årstidsbeskrivning från servern: ") + name);
    zkReplicaStage(QStringLiteral("client descr"));
    const QString to = clientParent + u'/' + name;
    // A client's description that the server's replaces (one not carried) stays with the client's
    // moved folder; a copy kept by an earlier, stopped run is not replaced.
    if (const QString kept = FsSrcDirBck + u'/' + name;
        FsSrcDirBck != FsSrcDir && QFileInfo(to).isFile() && !sameBytes(to, doc) && !QFileInfo::exists(kept)) {
      if (!TzkDefs::CopyFile(to, kept)) {
        log(QStringLiteral("Kan inte spara klientens årstidsbeskrivning %1 i %2").arg(to, FsSrcDirBck));
        ok = false;
        continue;
      }
    }
    if (!TzkDefs::CopyFile(doc, to)) {
      log(QStringLiteral("Kopiering av årstidsbeskrivning avbruten: ") + name);
      ok = false;
    }
  }
  return ok;
}

bool TzkRBPReplica::Execute() {
  log(QString());
  if (!FsListError.isEmpty()) {
    log(FsListError);
    log(QStringLiteral("Replikering avbruten ..."));
    return false;
  }
  if (!sameSameBy()) {
    log(QStringLiteral("Replikering avbruten ..."));
    return false;
  }
  log(QStringLiteral("Överför ändringar från klienten till servern ..."));
  bool clean = true;
  const TzkReplicaConflict *descr = nullptr;
  const auto abandon = [this] {
    TzkReplicaConflicts::FreeLayers(FConflicts->LayersDst());  // nothing of it is saved
    FServerLog.reset();
    log(QStringLiteral("Replikering avbruten ..."));
    return false;
  };
  // The client's values the refresh replaces, "kind\tid\tclient file": the listed ones not
  // carried, then those the list leaves out.
  QStringList kept;
  const auto keep = [&](const char *kind, const QVariant &id, const QString &path) {
    kept << QStringLiteral("%1\t%2\t%3").arg(QLatin1String(kind), id.toString(), path);
  };
  const auto fileOf = [this](const QString &layer) {
    const TGIS_LayerVector *lay = TzkReplicaConflicts::Search4Layer(FConflicts->LayersSrc(), layer);
    return lay ? lay->Path() : FsSrcDir + u'/' + layer;
  };
  try {
    FServerLog = logOpen(FConflicts->HomeDir());
    for (int i = 0; i < FConflicts->Count(); ++i) {
      TzkReplicaConflict *c = FConflicts->ItemsGet(i);
      if (c->Selected() && c->CanCarry())
        apply(*c, clean, descr);
      else if (c->ConflictType() == rctSrcInserted && c->ShpSrc())
        keep("new", newRecordName(*c->ShpSrc()), fileOf(c->Layer()));
      else if (c->ShpSrc())
        keep("changed", TzkReplicaConflicts::RecordId(c->ShpSrc()), fileOf(c->Layer()));
      else if (c->ShpDst())
        keep("deleted", TzkReplicaConflicts::RecordId(c->ShpDst()), fileOf(c->Layer()));
    }
    for (const auto &k : FConflicts->KeptRecords()) keep(k.Gone ? "gone" : "changed", k.Id, k.Path);
    // The client's own description not carried is replaced by the server's, under its name.
    if (const QString own = FConflicts->DescrDocOwn(); !own.isEmpty() && !descr)
      keep("descr", 0, FsSrcDir + u'/' + QFileInfo(own).fileName());
    collectFiles();
    if (!FbSrcReadOnly)
      for (const QString &f : ownFiles()) keep("file", 0, f);
  } catch (const std::exception &e) {
    log(QString::fromUtf8(e.what()));
    return abandon();
  }

  // No file of the client's folder may stay open while it moves, nor of the copy it received.
  TzkReplicaConflicts::FreeLayers(FConflicts->LayersSrc());
  TzkReplicaConflicts::FreeLayers(FConflicts->LayersBase());
  FReplica.reset();
  // A client with nothing of its own that the refresh replaces is refreshed in place.
  const bool keepClient = FConflicts->Count() > 0 || FConflicts->ClientKeeps() ||
                          std::any_of(kept.begin(), kept.end(), [](const QString &k) { return k.startsWith(u"file\t"); });

  // The journal, before the first file changes: the server's files it replaces, kept in the run
  // folder, and where the client goes.
  TzkReplicaJournal j(FConflicts->HomeDir());
  try {
    j.Kind = dataText();
    j.SrcDir = FsSrcDir;
    j.SrcDirBck = FsSrcDirBck = FbSrcReadOnly || !keepClient ? FsSrcDir : asideName();
    j.SrcReadOnly = FbSrcReadOnly;
    if (FsSrcDirBck != FsSrcDir)
      for (const QString &k : kept)
        j.Kept << k.section(u'\t', 0, 1) + u'\t' + FsSrcDirBck + u'/' + QDir(FsSrcDir).relativeFilePath(k.section(u'\t', 2));
    filesGet(j.Trash, j.Copy);
    for (const auto &lay : FConflicts->LayersDst())
      if (lay->MustSave()) j.KeepSet(lay->Path());
    if (FServerLog && FServerLog->MustSave()) j.KeepSet(FServerLog->Path());
    if (descr) {
      j.Descr = QFileInfo(FConflicts->HomeDir()).absolutePath() + u'/' + QFileInfo(FConflicts->DescrDocSrc()).fileName();
      j.KeepFile(j.Descr);
    }
    zkReplicaStage(QStringLiteral("journal"));
    j.Write(TzkReplicaJournal::jsBegun);
  } catch (const std::exception &e) {
    log(QString::fromUtf8(e.what()));
    j.Remove();
    FsSrcDirBck = FsSrcDir;
    return abandon();
  }
  if (!FbSrcReadOnly && !keepClient) {
    log(QStringLiteral("Klienten har inga egna förändringar; dess data flyttas inte undan"));
  } else if (!FbSrcReadOnly && !moveAside()) {
    j.Remove();
    return abandon();
  }

  QStringList backups;
  try {
    if (descr) descrCopy(j, clean);
    TzkReplicaConflicts::SaveLayers(FConflicts->LayersDst(), &backups);
    TzkReplicaConflicts::FreeLayers(FConflicts->LayersDst());
    if (FServerLog) FServerLog->Commit();
    FServerLog.reset();
    zkReplicaStage(QStringLiteral("saved"));
    j.Write(TzkReplicaJournal::jsSaved);
    // Where the server's values the run replaced are kept.
    for (const QString &b : backups)
      log(QStringLiteral("Serverns %1 före replikeringen finns i %2")
              .arg(QFileInfo(b.section(u'\t', 0, 0)).fileName(), QDir::toNativeSeparators(b.section(u'\t', 1))));
  } catch (const std::exception &e) {
    log(QString::fromUtf8(e.what()));
    TzkReplicaConflicts::FreeLayers(FConflicts->LayersDst());
    FServerLog.reset();
    QString error;
    rollBack(j, error);
    log(QStringLiteral("Replikering avbruten ..."));
    return false;
  }
  return finish(j, clean);
}

bool TzkRBPReplica::rollBack(TzkReplicaJournal &j, QString &sError) {
  const bool serverBack = j.Restore(sError);
  bool ok = serverBack;
  if (!ok) log(sError);
  // The client must not be left without its data.
  if (FsSrcDirBck != FsSrcDir && !QFileInfo(FsSrcDirBck).isDir() && !QFileInfo::exists(FsSrcDir)) {
    // Its share is not there now: it is moved back once it is.
    sError = QStringLiteral("Klientens mapp %1 går inte att nå").arg(FsSrcDirBck);
    log(sError);
    ok = false;
  } else if (FsSrcDirBck != FsSrcDir && QFileInfo(FsSrcDirBck).isDir()) {
    QString err;
    if (QFileInfo::exists(FsSrcDir)) {
      // A move to another file system stopped half way: both stay, and the user is told.
      log(QStringLiteral("Klientens flyttade mapp finns kvar i ") + FsSrcDirBck);
    } else if (MoveFolder(FsSrcDirBck, FsSrcDir, err)) {
      log(QStringLiteral("Klientens renbruksplan är återställd: ") + FsSrcDir);
      FsSrcDirBck = FsSrcDir;
    } else {
      sError = QStringLiteral("Klientens renbruksplan kunde inte återställas, den finns i ") + FsSrcDirBck + u' ' + err;
      log(sError);
      ok = false;
    }
  }
  if (ok) {
    j.Remove();
  } else if (serverBack) {
    // The next start tries the client again, and leaves the server's files as they are by then.
    j.ForgetFiles();
    try {
      j.Write(TzkReplicaJournal::jsBegun);
    } catch (const std::exception &e) {
      log(QString::fromUtf8(e.what()));
    }
  }
  return ok;
}

bool TzkRBPReplica::finish(TzkReplicaJournal &j, bool bClean) {
  bool ok = false;
  FlstNamed.clear();
  try {
    if (!FbSrcReadOnly && FsSrcDirBck != FsSrcDir && QFileInfo(FsSrcDirBck).isDir()) markAside();
    ok = copyBack();
    if (ok && !FbSrcReadOnly) {
      keepBaseline();
      pruneAside();
    }
  } catch (const std::exception &e) {
    log(QString::fromUtf8(e.what()));
    ok = false;
  }
  // The server is merged: the description it replaced goes where replaced photographs go, under
  // its own name; where the trash cannot take it, it stays among the server's backups.
  const QString name = QFileInfo(j.Descr).fileName();
  const QString copy = j.CopyOf(j.Descr), named = j.Dir() + u'/' + name;
  if (!copy.isEmpty() && (QFileInfo::exists(copy) || QFileInfo::exists(named))) {
    zkReplicaStage(QStringLiteral("descr trash"));
    if (!(QFileInfo::exists(named) || QFile::rename(copy, named)) || !TzkDefs::MoveToTrash(named)) {
      const QString kept = FConflicts->HomeDir() + QStringLiteral("/RBPBck/") + name;
      QDir().mkpath(QFileInfo(kept).absolutePath());
      QFile::remove(kept);
      log(QStringLiteral("Kan inte flytta %1 till papperskorgen; den finns i %2")
              .arg(name, QFile::rename(QFileInfo::exists(named) ? named : copy, kept) ? kept : j.Dir()));
      ok = false;
    }
  }
  if (FsSrcDirBck != FsSrcDir) {
    // Each client value the refresh replaced, by the moved file that holds it, and as many
    // counted (an earlier version's journal counts its own without naming them).
    QStringList named;
    for (const QString &k : j.Kept) {
      const QString kind = k.section(u'\t', 0, 0), id = k.section(u'\t', 1, 1), path = k.section(u'\t', 2);
      if (!QFileInfo::exists(path)) continue;
      const QString file = QFileInfo(path).fileName(), at = QDir::toNativeSeparators(path);
      if (kind == QLatin1String("new"))
        named << QStringLiteral("Klientens nya objekt %1 i %2 fördes inte över; det finns i %3").arg(id, file, at);
      else if (kind == QLatin1String("descr"))
        named << QStringLiteral("Klientens årstidsbeskrivning %1 finns i %2").arg(file, at);
      else if (kind == QLatin1String("file"))
        named << QStringLiteral("Klientens fil %1 finns i %2").arg(file, at);
      else if (kind == QLatin1String("gone"))
        named << QStringLiteral("Klientens version av ID %1 i %2, som servern har tagit bort, finns i %3").arg(id, file, at);
      else if (kind == QLatin1String("deleted"))
        named << QStringLiteral("Klientens borttagning av ID %1 i %2 fördes inte över; klientens data utan den finns i %3")
                     .arg(id, file, at);
      else
        named << QStringLiteral("Klientens version av ID %1 i %2 finns i %3").arg(id, file, at);
    }
    if (const qsizetype n = j.Replaced + named.size(); n > 0) {
      named.prepend((n == 1 ? QStringLiteral("1 förändring på klienten ersattes av serverns version")
                            : QStringLiteral("%1 förändringar på klienten ersattes av serverns version").arg(n)) +
                    QStringLiteral("; klientens version finns kvar i ") + FsSrcDirBck);
      for (const QString &line : named) log(line);
      FlstNamed = named;
    }
  }
  zkReplicaStage(QStringLiteral("done"));
  j.Remove();
  if (!ok) {
    log(QStringLiteral("Klientens uppdatering avbruten men servern är uppdaterad ..."));
    return false;
  }
  if (!bClean) {
    log(QStringLiteral("Alla förändringar kunde inte föras över; klientens data finns kvar i ") + FsSrcDirBck);
    return false;
  }
  log(QStringLiteral("Replikering klar ..."));
  return true;
}

bool TzkRBPReplica::RecoverRun(QString &sMessage) {
  sMessage.clear();
  if (FConflicts->HomeDir().isEmpty()) return true;
  TzkReplicaJournal j(FConflicts->HomeDir());
  if (!j.Exists()) {
    if (QFileInfo(j.Dir()).isDir()) j.Remove();  // stopped before its journal: nothing changed
    return true;
  }
  if (QString error; !j.Read(error)) {
    sMessage = QStringLiteral("En avbruten replikering kunde inte slutföras: %1. Replikeringens filer finns kvar i %2.")
                   .arg(error, QDir::toNativeSeparators(j.Dir()));
    return false;
  }
  FsSrcDir = j.SrcDir;
  FsSrcDirBck = j.SrcDirBck;
  FbSrcReadOnly = j.SrcReadOnly;
  filesSet(j.Trash, j.Copy);
  const QString what = dataText(), src = QDir::toNativeSeparators(j.SrcDir), aside = QDir::toNativeSeparators(j.SrcDirBck);
  // A client refreshed in place had nothing of its own: nothing of it was moved aside.
  const bool inPlace = !j.SrcReadOnly && j.SrcDirBck == j.SrcDir;
  bool ok;
  if (j.State == TzkReplicaJournal::jsBegun) {
    QString error;
    ok = rollBack(j, error);
    if (!ok)
      sMessage = QStringLiteral("En avbruten replikering kunde inte återställas helt: %1. Replikeringens filer finns kvar "
                                "i %2 och återställningen görs om vid nästa start.")
                     .arg(error, QDir::toNativeSeparators(j.Dir()));
    else if (j.SrcReadOnly || inPlace)
      sMessage = QStringLiteral("En replikering avbröts innan serverns %1 var sparad. Servern är som före replikeringen; "
                                "klienten %2 ändrades inte.").arg(what, src);
    else
      sMessage = QStringLiteral("En replikering avbröts innan serverns %1 var sparad. Servern är som före replikeringen "
                                "och klientens data är tillbaka i %2.").arg(what, src);
  } else if (!FbSrcReadOnly && !QFileInfo(FsSrcDirBck).isDir()) {
    // The client's share is not there now: it is refreshed once it is.
    sMessage = QStringLiteral("En replikering avbröts efter att serverns %1 sparats. Servern har klientens förändringar, "
                              "men klientens mapp %2 går inte att nå; klienten uppdateras vid nästa start.")
                   .arg(what, aside);
    ok = false;
  } else {
    // A refresh the crash stopped half way starts again from the server's files.
    if (FsSrcDirBck != FsSrcDir && QFileInfo::exists(FsSrcDir)) TzkDefs::DelTree(FsSrcDir);
    ok = finish(j, true);
    if (j.SrcReadOnly)
      sMessage = QStringLiteral("En replikering avbröts efter att serverns %1 sparats. Servern har klientens förändringar; "
                                "klienten %2 ändrades inte.").arg(what, src);
    else if (ok && inPlace)
      sMessage = QStringLiteral("En replikering avbröts efter att serverns %1 sparats. Replikeringen är nu slutförd: "
                                "klienten %2 har fått serverns data; den hade inga egna förändringar, så inget "
                                "flyttades undan.").arg(what, src);
    else if (ok)
      sMessage = QStringLiteral("En replikering avbröts efter att serverns %1 sparats. Replikeringen är nu slutförd: "
                                "klienten %2 har fått serverns data och dess tidigare data finns i %3.").arg(what, src, aside);
    else if (inPlace)
      sMessage = QStringLiteral("En replikering avbröts efter att serverns %1 sparats. Klienten %2 kunde inte uppdateras; "
                                "den hade inga egna förändringar, så inget flyttades undan och nästa replikering "
                                "uppdaterar den.").arg(what, src);
    else
      sMessage = QStringLiteral("En replikering avbröts efter att serverns %1 sparats. Servern har klientens förändringar, "
                                "men klienten %2 kunde inte uppdateras; dess tidigare data finns i %3.").arg(what, src, aside);
    // The start shows no log: the message names where each replaced client value is kept.
    if (!FlstNamed.isEmpty()) {
      constexpr qsizetype shown = 20;
      QStringList lines = FlstNamed.mid(0, shown + 1);
      if (FlstNamed.size() > shown + 1)
        lines << QStringLiteral("… och %1 till, alla i %2").arg(FlstNamed.size() - shown - 1).arg(aside);
      sMessage += QStringLiteral("\n\n") + lines.join(u'\n');
    }
    ok = true;  // the server is whole either way
  }
  // What the recovery set is no part of the next run.
  FsSrcDir.clear();
  FsSrcDirBck.clear();
  FbSrcReadOnly = false;
  filesSet({}, {});
  FlstLog.clear();
  FlstNamed.clear();
  return ok;
}
