#include "consultation/zkRBPReplica.h"

#include "consultation/zkRBPReplicaShp.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/zkRBPDefs.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisShape.h"
#include "plan/zkRBPInvImgs.h"
#include "plan/zkSameByar.h"
#include "platform/FolderMove.h"

#include <QDir>
#include <QFileInfo>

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

}  // namespace

TzkRBPReplica::TzkRBPReplica() : FConflicts(std::make_unique<TzkReplicaConflicts>()) {}
TzkRBPReplica::TzkRBPReplica(const QString &sHomeDir) : FConflicts(std::make_unique<TzkReplicaConflicts>(sHomeDir)) {}
TzkRBPReplica::~TzkRBPReplica() = default;

void TzkRBPReplica::log(const QString &sLine) {
  FlstLog << sLine;
  if (OnLog) OnLog(sLine);
}

void TzkRBPReplica::SetSrcDir(const QString &Value) {
  if (!Value.isEmpty() && QFileInfo(Value).isDir() && Value.compare(FsSrcDir, Qt::CaseInsensitive) != 0) {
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
  return std::make_unique<TzkRBPReplicaShp>(sDir);
}

// The plan's layers open on the change page.
bool TzkRBPReplica::sourceLayersCheck(QString &) { return true; }

void TzkRBPReplica::ConflictsBuild() {
  TzkReplicaConflicts &list = *FConflicts;
  TzkReplicaConflicts::BuildLayers(FsSrcDir, list.LayersSrc());
  if (list.LayersDst().empty()) TzkReplicaConflicts::BuildLayers(list.HomeDir(), list.LayersDst());
  list.Build(FsSrcDir, FReplica.get());
  list.Search4Docs(FsSrcDir);
}

QString TzkRBPReplica::moveText() const { return QStringLiteral("Byter namn på klientens renbruksplanen: "); }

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

void TzkRBPReplica::apply(TzkReplicaConflict &c, bool &bClean) {
  const TzkReplicaConflictType t = c.ConflictType();
  if (t == rctSrcDescrDocNew || t == rctSrcDescrDocChanged) {
    log(QStringLiteral("Kopierar årstidsbeskrivning från klienten ..."));
    const QString src = FConflicts->DescrDocSrc();
    const QString dst = QFileInfo(FConflicts->HomeDir()).absolutePath() + u'/' + QFileInfo(src).fileName();
    if (src.isEmpty() || !TzkDefs::CopyFile(src, dst)) {
      log(QStringLiteral("Kopiering av årstidsbeskrivning avbruten ..."));
      bClean = false;
    }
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
    TGIS_Shape *n = lay->AddShape(*c.ShpSrc(), true);
    n->SetField(kRecordId, id);
    return;
  }
  TGIS_Shape *dst = c.ShpDst() ? recordOfId(*lay, TzkReplicaConflicts::RecordId(c.ShpDst())) : nullptr;
  if (!dst) {
    log(QStringLiteral("Serverns %1 saknar ID %2").arg(c.Layer(), QString::number(TzkReplicaConflicts::RecordId(c.ShpDst()))));
    bClean = false;
    return;
  }
  if (t == rctSrcDeleted)
    lay->Delete(dst->Uid());
  else
    dst->Assign(*c.ShpSrc());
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

bool TzkRBPReplica::moveAside() {
  QDateTime t = Now();
  QString name;
  do {
    name = FsSrcDir + t.toString(QStringLiteral(".yyyyMMdd.hhmmss"));
    t = t.addSecs(1);  // a second run within the same second gets the next name
  } while (QFileInfo::exists(name) || QFileInfo(name).isSymLink());
  FsSrcDirBck = name;
  log(moveText() + name);
  QString err;
  if (MoveFolder(FsSrcDir, name, err)) return true;
  FsSrcDirBck = FsSrcDir;
  log(QStringLiteral("Namnbyte avbrutet"));
  log(err);
  return false;
}

bool TzkRBPReplica::copyBack() {
  const QString home = FConflicts->HomeDir();
  bool ok = true;
  // Step 7: the server's photographs of deleted or changed points go to the trash.
  if (const QStringList &del = FConflicts->ImgsToDelete(); !del.isEmpty()) {
    log(QStringLiteral("Tar bort %1 inventeringsbilder från servern (till papperskorgen)").arg(del.size()));
    for (const QString &p : del)
      if (!TzkDefs::MoveToTrash(p)) {
        log(QStringLiteral("Kan inte flytta %1 till papperskorgen").arg(p));
        ok = false;
      }
  }
  // Step 8: the client's photographs now lie in the moved folder.
  if (const QStringList &cp = FConflicts->ImgsToCopy(); ok && !cp.isEmpty()) {
    log(QStringLiteral("Kopierar %1 inventeringsbilder från klienten").arg(cp.size()));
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
  // Step 9: the whole server plan to the client.
  log(QStringLiteral("Kopierar serverns hela renbruksplan till klienten"));
  if (!TzkDefs::CopyFile(home, FsSrcDir) || !QFileInfo(FsSrcDir).isDir()) {
    log(QStringLiteral("Kopiering avbruten"));
    return false;
  }
  // Step 10: the server's season documents.
  const QString clientParent = QFileInfo(FsSrcDir).absolutePath();
  for (const QString &doc : seasonDocs(QFileInfo(home).absolutePath())) {
    const QString name = QFileInfo(doc).fileName();
    log(QStringLiteral("Kopierar årstidsbeskrivning från servern: ") + name);
    if (!TzkDefs::CopyFile(doc, clientParent + u'/' + name)) {
      log(QStringLiteral("Kopiering av årstidsbeskrivning avbruten: ") + name);
      ok = false;
    }
  }
  return ok;
}

bool TzkRBPReplica::Execute() {
  log(QString());
  if (!sameSameBy()) {
    log(QStringLiteral("Replikering avbruten ..."));
    return false;
  }
  log(QStringLiteral("Överför ändringar från klienten till servern ..."));
  bool clean = true;
  try {
    for (int i = 0; i < FConflicts->Count(); ++i)
      if (TzkReplicaConflict *c = FConflicts->ItemsGet(i); c->Selected()) apply(*c, clean);
    collectFiles();
  } catch (const std::exception &e) {
    log(QString::fromUtf8(e.what()));
    TzkReplicaConflicts::FreeLayers(FConflicts->LayersDst());  // nothing of it is saved
    log(QStringLiteral("Replikering avbruten ..."));
    return false;
  }

  // No file of the client's folder may stay open while it moves.
  TzkReplicaConflicts::FreeLayers(FConflicts->LayersSrc());
  FReplica.reset();
  if (!FbSrcReadOnly && !moveAside()) {
    TzkReplicaConflicts::FreeLayers(FConflicts->LayersDst());
    log(QStringLiteral("Replikering avbruten ..."));
    return false;
  }

  try {
    TzkReplicaConflicts::SaveLayers(FConflicts->LayersDst());
    TzkReplicaConflicts::FreeLayers(FConflicts->LayersDst());
  } catch (const std::exception &e) {
    log(QString::fromUtf8(e.what()));
    TzkReplicaConflicts::FreeLayers(FConflicts->LayersDst());
    // The client must not be left without its plan.
    if (FsSrcDirBck != FsSrcDir) {
      QString err;
      if (MoveFolder(FsSrcDirBck, FsSrcDir, err)) {
        log(QStringLiteral("Klientens renbruksplan är återställd: ") + FsSrcDir);
        FsSrcDirBck = FsSrcDir;
      } else {
        log(QStringLiteral("Klientens renbruksplan kunde inte återställas, den finns i ") + FsSrcDirBck + u' ' + err);
      }
    }
    log(QStringLiteral("Replikering avbruten ..."));
    return false;
  }

  bool ok = false;
  try {
    ok = copyBack();
  } catch (const std::exception &e) {
    log(QString::fromUtf8(e.what()));
  }
  if (!ok) {
    log(QStringLiteral("Klientens uppdatering avbruten men servern är uppdaterad ..."));
    return false;
  }
  if (!clean) {
    log(QStringLiteral("Alla förändringar kunde inte föras över; klientens data finns kvar i ") + FsSrcDirBck);
    return false;
  }
  log(QStringLiteral("Replikering klar ..."));
  return true;
}
