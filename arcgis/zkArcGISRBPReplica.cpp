/*
 * Carries the selected differences between the local map layers and the ArcGIS server across, one
 * conflict entry at a time and in either direction. Execute needs a conflict list that is already
 * built; it checks the login before each entry, lets apply choose the check-out or check-in method
 * by the entry's type, and sums the outcomes in FCounts and the client's log. CheckOutAll builds
 * the list itself, selects from it and then goes through Execute. Files follow their objects:
 * uploads meet in uploadFiles, while downloads are first staged in a temporary folder and then
 * swapped in.
 */
#include "arcgis/zkArcGISRBPReplica.h"

#include "arcgis/zkArcGISDefs.h"
#include "consultation/zkRBPReplicaShp.h"
#include "core/zkDefs.h"
#include "core/zkSplash.h"
#include "editing/zkFeatureDocs.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/formats/GisLayerJSON.h"
#include "modules/tkp_rbpis/zkTKPDefs.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkRBPInvImgs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

QString nowText() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); }

// The server feature's shape, or null (Layer keeps it alive).
TGIS_Shape *firstShape(TGIS_LayerJSON &lay) {
  for (TGIS_Shape *shp : lay.Loop()) return shp;
  return nullptr;
}

// How the run's log names an object: an unnamed one (an action, say) by its GUID, else by its
// number on the server, so that each failure says which object it was.
QString logName(const TzkArcGISReplicaConflict &e) {
  if (!e.Namn.isEmpty()) return e.Namn;
  // A negative UId means the entry has no local shape to ask, so the name falls through to the
  // server number.
  const TGIS_Shape *shp = e.layClient && e.UId >= 0 ? e.layClient->GetShape(e.UId) : nullptr;
  const QString guid = shp && shp->FindField(QStringLiteral("GUID")) >= 0 ? shp->GetFieldAsString(QStringLiteral("GUID")) : QString();
  if (!guid.isEmpty()) return guid;
  return e.ObjectId >= 0 ? QStringLiteral("OBJECTID %1").arg(e.ObjectId) : QString();
}

} // namespace

// Defs is kept by reference, not copied, so it must outlive this object.
TzkArcGISRBPReplica::TzkArcGISRBPReplica(TzkArcGISDefs &Defs, const QString &sHomeDir)
    : FDefs(Defs), FConflicts(std::make_unique<TzkArcGISReplicaConflicts>(Defs, sHomeDir)) {}

TzkArcGISRBPReplica::~TzkArcGISRBPReplica() = default;

// The documents of an object lie in a folder beside the database file, named by its GUID. The GUID
// goes into the path unchanged, which is why DownloadFeatureDocs checks its form before calling
// this.
QString TzkArcGISRBPReplica::docsDir(const QString &sGUID) const {
  return QFileInfo(TzkRBPISDefs::DBPath()).absolutePath() + u'/' + sGUID;
}

// Saves counts attempts, so a save that fails is included.
bool TzkArcGISRBPReplica::save(TzkSplash &Progress) {
  Progress.ShowMsg(QStringLiteral("Sparar förändringar på klienten"));
  ++FCounts.Saves;
  return FConflicts->SaveLayers(FConflicts->LayersClient());
}

// Runs every selected entry and returns false only when an exception ended the loop or the last
// save failed. Single failures, a refused login and the user's quitting leave it true; a caller
// who needs to know that everything went across must compare the counts, as CheckOutAll does.
bool TzkArcGISRBPReplica::Execute(TzkSplash &Progress) {
  Progress.show();
  FDefs.Log().clear();
  FDefs.Log() << QStringLiteral("Överför förändringar mellan klienten och servern ...")
              << QStringLiteral("Tid start: ") + nowText() << FlstBuildLog;
  // The build log has now been copied into the run's log; emptying it keeps it out of the next
  // run's.
  FlstBuildLog.clear();
  FCounts = TCounts();
  FCounts.Selected = FConflicts->CountSelected();
  bool result = true;
  // A server that fails halfway would otherwise stop the run with a box for every object left:
  // each message goes into the log beside its object, and the caller tells the run's once.
  TzkArcGISErrorsGathered gathered;
  // Number of gathered lines already written to the log. If the first object gives three lines,
  // told becomes 3 and the next object's log starts from the fourth.
  int told = 0;
  const auto logGathered = [this, &gathered, &told](const QString &sPrefix) {
    const QStringList lines = gathered.Lines(told);
    for (const QString &line : lines) FDefs.Log() << sPrefix + line;
    told += int(lines.size());
  };
  try {
    for (int i = 0; i < FConflicts->Count(); ++i) {
      TzkArcGISReplicaConflict &e = *FConflicts->Items(i);
      if (!e.Selected) continue;
      bool login = false;
      {
        // The login window, should the login have run out, speaks for itself.
        TzkArcGISErrorsShown shown;
        login = FDefs.Login();
      }
      // Without a login no later entry could reach the server either, so the loop ends; the save
      // and the summary below still run.
      if (!login) break;
      // Counted before the quit check and the client layer check, so an entry stopped by either is
      // in Processed but in none of the outcome counts.
      ++FCounts.Processed;
      const QString name = logName(e);
      Progress.ShowMsg(QStringLiteral("%1/%2: %3 (%4)").arg(FCounts.Processed).arg(FCounts.Selected).arg(name, e.LayerName()));
      QCoreApplication::processEvents();
      if (Progress.QuitRequested()) break;
      if (!e.layClient) continue;
      try {
        // Only Ok is counted here. Failed has already been counted by logFailure, and None shows
        // only as the gap between processed and the other sums.
        if (apply(e) == TOutcome::Ok) ++FCounts.Ok;
      } catch (const std::exception &ex) {
        // An exception costs only this object; the loop goes on with the next.
        FDefs.Log() << QStringLiteral("%1 (%2): %3").arg(name, e.LayerName(), QString::fromUtf8(ex.what()));
        ++FCounts.Other;
      }
      logGathered(QStringLiteral("%1 (%2): ").arg(name, e.LayerName()));
      // Closes the object after its lines are logged, so that several messages about it count as
      // one failure.
      gathered.ObjectEnd();
      // Saving along the way limits how much local work is lost if the program stops. The result
      // is not used here; the save after the loop decides what Execute returns.
      if (FCounts.Ok > 0 && FCounts.Ok % 10 == 0) save(Progress);
    }
  } catch (const std::exception &ex) {
    FDefs.Log() << QString::fromUtf8(ex.what());
    result = false;
  }
  // Messages that no object has claimed, such as those gathered before an exception left the loop,
  // are logged without a prefix.
  logGathered(QString());
  // What the server already holds must also be kept here; a failed save is said plainly.
  if (!save(Progress)) {
    FDefs.Log() << QStringLiteral("Förändringarna på klienten kunde inte sparas.");
    result = false;
  }
  FDefs.Log() << QStringLiteral("Tid klar: ") + nowText() << QString()
              << QStringLiteral("Antal markerade objekt: %1 av %2").arg(FCounts.Selected).arg(FConflicts->Count())
              << QStringLiteral("  - antal bearbetade: %1").arg(FCounts.Processed)
              << QStringLiteral("  - antal ok: %1").arg(FCounts.Ok)
              << QStringLiteral("  - antal ej behörig: %1").arg(FCounts.UnAuth)
              << QStringLiteral("  - antal övriga fel: %1").arg(FCounts.Other);
  Progress.hide();
  return result;
}

// Fetches what is new on the server for the kinds that are not RBPIS. True only when each selected
// object arrived; with nothing selected the counts are 0 and 0, which also passes.
bool TzkArcGISRBPReplica::CheckOutAll(TzkSplash &Progress) {
  QStringList built;
  {
    // Execute clears the log, so the lines added from this position on are copied out and handed
    // back to it through FlstBuildLog.
    const qsizetype from = FDefs.Log().size();
    TzkArcGISErrorsGathered gathered;
    FConflicts->BuildLayers(Progress);
    FConflicts->Build(Progress);
    FDefs.Log() << gathered.Lines();
    built = FDefs.Log().mid(from);
  }
  // A kind that could not be compared would be missing objects without notice, so the run is
  // refused. Failed RBPIS kinds do not matter, as none of their objects are selected below.
  for (TzkArcGISPlanKind k : FConflicts->KindsFailed())
    if (!zkArcGISPlanKindIsRBPIS(k)) return false;
  for (int i = 0; i < FConflicts->Count(); ++i) {
    TzkArcGISReplicaConflict &e = *FConflicts->Items(i);
    // Overwrites any earlier selection, both ways.
    e.Selected = e.Type == rctSrvInserted && !zkArcGISPlanKindIsRBPIS(e.Kind);
  }
  FlstBuildLog = built;
  const bool ran = Execute(Progress);
  // If the user quits at the fifth of 12, Execute returns true but Processed is 5 against 12, so
  // the answer here is false.
  return ran && FCounts.Processed == FCounts.Selected && FCounts.Ok == FCounts.Selected;
}

TzkArcGISRBPReplica::TOutcome TzkArcGISRBPReplica::apply(TzkArcGISReplicaConflict &e) {
  // A login made in the window during the run binds new server layer objects: take the current one.
  TzkArcGISLayer *srv = FConflicts->ServerLayer(e.Kind);
  // DownloadFeatureDocs reads the server layer back from the entry, so this must be set before
  // checkOut runs.
  e.ServerDataSet = srv;
  if (!srv) return TOutcome::None;
  switch (e.Type) {
    case rctSrvInserted:
    case rctSrvUpdated: return checkOut(e, *srv);
    case rctSrvDeleted: return checkOutDeletion(e, *srv);
    case rctClientInserted:
    case rctClientUpdated: return checkIn(e, *srv);
    case rctClientDeleted: return checkInDeletion(e, *srv);
    case rctNone: break;
  }
  return TOutcome::None;
}

// Brings one server object into the client layer. The feature is read twice, as a shape for its
// geometry and as a table for its values, and both must succeed before anything local is created
// or changed.
TzkArcGISRBPReplica::TOutcome TzkArcGISRBPReplica::checkOut(TzkArcGISReplicaConflict &e, TzkArcGISLayer &srv) {
  const std::unique_ptr<TGIS_LayerJSON> feature = srv.OpenLayer(e.ObjectId, true);
  TGIS_Shape *src = feature ? firstShape(*feature) : nullptr;
  if (!src) return TOutcome::None;
  const std::unique_ptr<TzkClientDataSet> ds = srv.OpenTable(e.ObjectId);
  if (!ds) return TOutcome::None;
  TGIS_Shape *dst = nullptr;
  const bool created = e.Type == rctSrvInserted;
  if (created) {
    // The client layer's own shape type decides; the server shape's type is used only when the
    // layer has none set.
    const TGIS_ShapeType t = e.layClient->DefaultShapeType() != TGIS_ShapeType::Unknown ? e.layClient->DefaultShapeType() : src->ShapeType();
    dst = e.layClient->CreateShape(t);
  } else {
    TGIS_Shape *shp = e.layClient->GetShape(e.UId);
    dst = shp ? shp->MakeEditable() : nullptr;
  }
  if (!dst) return TOutcome::None;
  bool ok = false;
  try {
    if (zkArcGISPlanKindIsRBPIS(e.Kind)) {
      const QString guid = ds->RecordCount() > 0 ? ds->Value(0, srv.FldGUID()).toString() : QString();
      // The documents come first: if they fail, the update is never called and the object's fields
      // stay as they were.
      ok = DownloadFeatureDocs(*dst, e, guid) && srv.ClientFeatureUpdate(e.Kind, *src, *dst, e.ArsTid, *ds);
    } else if (e.Kind != TzkArcGISPlanKind::InvPkt) {
      ok = srv.ClientFeatureUpdate(e.Kind, *src, *dst, e.ArsTid, *ds);
    } else {
      // The photographs are all fetched before the point changes: a list that cannot be read, or
      // one that does not arrive, leaves the point and its photographs as they are.
      TzkStagedFiles staged;
      TzkArcGISLayer *inv = FDefs.LayerInvPkt();
      const QString dir = TzkRBPDefsPlan::InvPktDir(*e.layClient);
      if (inv && stage(*inv, e.ObjectId, dir, staged)) {
        // Read before the update, which replaces both stamps.
        const QVariant den = dst->GetField(QStringLiteral("AndradDen")), av = dst->GetField(QStringLiteral("AndradAv"));
        ok = srv.ClientFeatureUpdate(e.Kind, *src, *dst, e.ArsTid, *ds);
        if (ok && !DownloadInvPktImages(*dst, staged)) {
          // The point keeps its old stamp, so that the next comparison lists it again for its photos.
          ok = false;
          dst->SetField(QStringLiteral("AndradDen"), den);
          dst->SetField(QStringLiteral("AndradAv"), av);
        }
      }
    }
  } catch (...) {
    // A half-written new object is not kept.
    if (created) dst->Delete();
    // Passed on to Execute, which logs it and counts it under other errors.
    throw;
  }
  if (!ok && created) dst->Delete();
  // From here on the entry points at the new local shape; on failure it keeps its old UId, since
  // that shape is deleted.
  if (ok && created) e.UId = dst->Uid();
  return ok ? TOutcome::Ok : TOutcome::None;
}

// Carries a deletion on the server into the client layer. The server feature must still be
// readable; otherwise the local object is left alone.
TzkArcGISRBPReplica::TOutcome TzkArcGISRBPReplica::checkOutDeletion(TzkArcGISReplicaConflict &e, TzkArcGISLayer &srv) {
  const std::unique_ptr<TGIS_LayerJSON> feature = srv.OpenLayer(e.ObjectId, true);
  if (!feature || !firstShape(*feature)) return TOutcome::None;
  TGIS_Shape *shp = e.layClient->GetShape(e.UId);
  if (!shp) return TOutcome::None;
  shp = shp->MakeEditable();
  // Layers with this field keep the object and mark it deleted, stamped with the server's user and
  // time. In the others the object is really removed.
  if (shp->FindField(QStringLiteral("Borttag")) >= 0) {
    shp->SetField(QStringLiteral("Borttag"), 2);
    shp->SetField(QStringLiteral("AndradAv"), e.SrvUser);
    shp->SetField(QStringLiteral("AndradDen"), TzkDefs::TimeAsString(e.SrvDate));
  } else {
    // Must come before Delete, while the shape still exists to be read.
    FConflicts->ReplicaShp().DoDelete(shp);
    shp->Delete();
  }
  return TOutcome::Ok;
}

// Quotes and classifies the client's last answer, so it must be called before another request
// replaces that. A code of 403 counts as not authorised, 500 as another error.
void TzkArcGISRBPReplica::logFailure(const TzkArcGISReplicaConflict &e) {
  FDefs.Log() << QStringLiteral("  Fel: %1 %2 %3 %4")
                     .arg(logName(e), QString::number(e.UId), QFileInfo(e.layClient->Path()).fileName(), FDefs.RestMessage());
  if (FDefs.JSONIsUnAuth()) ++FCounts.UnAuth;
  else ++FCounts.Other;
}

// Sends one local object up, and then its files for the kinds that have them. The pending note is
// removed only when both steps succeed; a failure in either leaves it set.
TzkArcGISRBPReplica::TOutcome TzkArcGISRBPReplica::checkIn(TzkArcGISReplicaConflict &e, TzkArcGISLayer &srv) {
  if (!srv.OpenLayer(e.ObjectId, true)) return TOutcome::None;
  TGIS_Shape *shp = e.layClient->GetShape(e.UId);
  if (!shp) return TOutcome::None;
  const QString guid = shp->GetFieldAsString(QStringLiteral("GUID"));
  const bool files = e.Kind == TzkArcGISPlanKind::InvPkt || zkArcGISPlanKindIsRBPIS(e.Kind);
  // Noted before the object goes up: once it is there with this computer's stamps only the note
  // lists it again, should its files not all follow (or the run be cut short).
  if (files) TzkArcGISReplicaConflicts::UploadPendingSet(guid, true);
  bool ok = srv.ServerFeatureAddUpdate(e.Kind, *shp, guid, e.ArsTid, e.ObjectId);
  if (ok && files) {
    // Both uploads return the object's server number, or -1 on failure. For a newly added object
    // that number may first be found here, so it is stored in the entry.
    const qint64 id = e.Kind == TzkArcGISPlanKind::InvPkt ? UploadInvPktImages(*shp, guid, e.ObjectId)
                                                         : UploadFeatureDocs(*shp, guid, srv, e.ObjectId);
    if (id > -1) e.ObjectId = id;
    ok = id > -1;
    if (ok) TzkArcGISReplicaConflicts::UploadPendingSet(guid, false);
  }
  if (ok) return TOutcome::Ok;
  logFailure(e);
  return TOutcome::Failed;
}

TzkArcGISRBPReplica::TOutcome TzkArcGISRBPReplica::checkInDeletion(TzkArcGISReplicaConflict &e, TzkArcGISLayer &srv) {
  // An object without a server number has nothing to delete there; this counts as no outcome, not
  // as a failure.
  if (e.ObjectId < 0) return TOutcome::None;
  if (srv.DeleteMyFeature(e.ObjectId, e.ClientUser, e.TimeStampClient())) return TOutcome::Ok;
  // A deletion that did not reach the server is said and counted like any other failure.
  logFailure(e);
  return TOutcome::Failed;
}

// --- Attachments ---

qint64 TzkArcGISRBPReplica::uploadFiles(TzkArcGISLayer &Layer, const QString &sGUID, qint64 iObjectId,
                                        const QStringList &Paths) {
  // A new object may not have its number yet, so the server is asked for it by GUID.
  if (iObjectId < 0) iObjectId = Layer.GUID2ObjectId(sGUID);
  if (iObjectId < 0) {
    FDefs.Log() << QStringLiteral("  Objektet %1 hittades inte på servern; dess filer skickas nästa gång.").arg(sGUID);
    return -1;
  }
  // With no local files the attachments on the server are not looked at, and the step counts as
  // done.
  if (Paths.isEmpty()) return iObjectId;
  const QString url = Layer.URL() + QStringLiteral("/%1").arg(iObjectId);
  TzkArcGISAttachments &att = Layer.Attachments();
  // The attachment object belongs to the layer and is reused for feature after feature; paths left
  // from the previous one would otherwise be sent to this one.
  att.Clear();
  att.Paths2UploadClear();
  for (const QString &p : Paths) att.Paths2UploadAdd(p);
  att.Load(url);
  // Without the server's list every file would go up once more.
  if (!att.Listed()) return -1;
  return att.AttachmentsUpdate(url) ? iObjectId : -1;
}

qint64 TzkArcGISRBPReplica::UploadInvPktImages(const TGIS_Shape &Shp, const QString &sGUID, qint64 iObjectId) {
  TzkRBPInvImgs imgs;
  imgs.SearchFromShape(&Shp);
  QStringList paths;
  for (int i = 0; i < imgs.Count(); ++i) paths << imgs.ItemsGet(i)->Path();
  TzkArcGISLayer *lay = FDefs.LayerInvPkt();
  return lay ? uploadFiles(*lay, sGUID, iObjectId, paths) : -1;
}

qint64 TzkArcGISRBPReplica::UploadFeatureDocs(const TGIS_Shape &, const QString &sGUID, TzkArcGISLayer &Layer,
                                              qint64 iObjectId) {
  QStringList paths;
  if (!sGUID.isEmpty()) {
    TzkFeatureDocs docs;
    docs.SetDir(docsDir(sGUID));
    docs.BuildList(docs.Dir());
    // Documents without a source file name have nothing to send and are left out.
    for (int i = 0; i < docs.Count(); ++i)
      if (const QString src = docs.Items(i)->SourceFileName(); !src.isEmpty()) paths << src;
  }
  return uploadFiles(Layer, sGUID, iObjectId, paths);
}

// Downloads all attachments of a feature into a temporary folder, all or nothing: the first one
// that fails makes the whole call fail, and the files in sDir are not touched.
bool TzkArcGISRBPReplica::stage(TzkArcGISLayer &Layer, qint64 iObjectId, const QString &sDir, TzkStagedFiles &Staged) {
  Staged = TzkStagedFiles();
  TzkArcGISAttachments &att = Layer.Attachments();
  att.Load(Layer.URL() + QStringLiteral("/%1").arg(iObjectId));
  if (!att.Listed()) {
    FDefs.Log() << QStringLiteral("  Listan över bilagorna kunde inte läsas; de gamla filerna behålls.");
    return false;
  }
  // No attachments is a valid result. Staged then has no folder and no names, and swapIn only
  // moves the old files away.
  if (att.Count() == 0) return true;
  if (!QDir().mkpath(sDir)) {
    FDefs.Log() << QStringLiteral("  Kan inte skapa mappen %1").arg(sDir);
    return false;
  }
  // Beside the target, so that the swap is a rename on the same disk.
  Staged.Dir = std::make_unique<QTemporaryDir>(sDir + QStringLiteral("/.hamtning-XXXXXX"));
  if (!Staged.Dir->isValid()) return false;
  for (int i = 0; i < att.Count(); ++i) {
    const TzkArcGISAttachment &a = att.ItemsGet(i);
    const QString name = TzkArcGISAttachments::LocalName(a.Name, a.Id);
    const QString tmp = att.DownLoad(a.Id);
    // Names are compared without regard to case, because A.jpg and a.jpg are one file on many
    // disks. A second attachment with the same name fails the whole staging instead of replacing
    // the first.
    const bool copied = !tmp.isEmpty() && !Staged.Names.contains(name, Qt::CaseInsensitive) &&
                        QFile::copy(tmp, Staged.Dir->path() + u'/' + name);
    // The downloaded file is only an intermediate copy and is removed whether or not the copying
    // worked.
    if (!tmp.isEmpty()) QFile::remove(tmp);
    if (!copied) {
      FDefs.Log() << QStringLiteral("  Bilagan %1 kunde inte hämtas; de gamla filerna behålls.").arg(name);
      return false;
    }
    Staged.Names << name;
  }
  return true;
}

// Replaces the old files with the staged ones. Old files go to the trash first, and if one cannot
// be moved the method stops before any new file is put in place.
bool TzkArcGISRBPReplica::swapIn(const TzkStagedFiles &Staged, const QString &sDir, const QStringList &Old) {
  for (const QString &old : Old)
    if (QFileInfo::exists(old) && !TzkDefs::MoveToTrash(old)) {
      FDefs.Log() << QStringLiteral("  Kan inte flytta %1 till papperskorgen").arg(old);
      return false;
    }
  bool ok = true;
  for (const QString &name : Staged.Names) {
    const QString target = sDir + u'/' + name;
    // A file can have the target name without being in Old, and QFile::rename does not overwrite
    // an existing file.
    if (QFileInfo::exists(target)) TzkDefs::MoveToTrash(target);
    if (!QFile::rename(Staged.Dir->path() + u'/' + name, target)) {
      FDefs.Log() << QStringLiteral("  Kan inte spara %1").arg(target);
      // The remaining files are still moved in, but the caller learns that the set is incomplete.
      ok = false;
    }
  }
  return ok;
}

// The photographs to replace are those that the search finds for the point now, after its fields
// have been updated.
bool TzkArcGISRBPReplica::DownloadInvPktImages(const TGIS_Shape &Shp, const TzkStagedFiles &Staged) {
  const TGIS_LayerVector *lay = Shp.Layer();
  if (!lay) return false;
  TzkRBPInvImgs imgs;
  imgs.SearchFromShape(&Shp);
  QStringList old;
  for (int i = 0; i < imgs.Count(); ++i) old << imgs.ItemsGet(i)->Path();
  return swapIn(Staged, TzkRBPDefsPlan::InvPktDir(*lay), old);
}

bool TzkArcGISRBPReplica::DownloadFeatureDocs(const TGIS_Shape &, const TzkArcGISReplicaConflict &Entry,
                                              const QString &sGUID) {
  // Without a GUID there is no folder to fill; true lets checkOut go on to update the object.
  if (sGUID.isEmpty()) return true;
  // The server's GUID names a folder here: only the braced form may.
  if (!zkIsBracedGUID(sGUID)) {
    FDefs.Log() << QStringLiteral("  Ogiltigt GUID från servern: %1").arg(sGUID);
    return false;
  }
  auto *srv = dynamic_cast<TzkArcGISLayer *>(Entry.ServerDataSet);
  if (!srv) return false;
  try {
    TzkFeatureDocs docs;
    docs.SetDir(docsDir(sGUID));
    QStringList old;
    // An object new to this computer has no folder yet, and so no old files to move away.
    if (QFileInfo::exists(docs.Dir())) {
      docs.BuildList(docs.Dir());
      for (int i = 0; i < docs.Count(); ++i) old << docs.Items(i)->Path();
    }
    TzkStagedFiles staged;
    // swapIn runs only after complete staging, so a failed download keeps the old documents.
    return stage(*srv, Entry.ObjectId, docs.Dir(), staged) && swapIn(staged, docs.Dir(), old);
  } catch (const std::exception &e) {
    FDefs.Log() << QString::fromUtf8(e.what());
    // The exception becomes a plain failure, so checkOut ends with no outcome and Execute does not
    // count it under other errors.
    return false;
  }
}
