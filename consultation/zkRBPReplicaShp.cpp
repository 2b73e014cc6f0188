#include "consultation/zkRBPReplicaShp.h"

#include "consultation/zkReplicaJournal.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/zkException.h"
#include "kit/GisShape.h"
#include "plan/zkArstider.h"
#include "plan/zkLayersCheck.h"
#include "plan/zkPlanFields.h"

#include <QDir>
#include <QFileInfo>

TzkRBPReplicaShp::TzkRBPReplicaShp(const QString &sDataRoot) {
  SetPath(LogPath(sDataRoot));
  if (QFileInfo::exists(Path())) Open();
}

QString TzkRBPReplicaShp::LogPath(const QString &sDataRoot) {
  return sDataRoot + QStringLiteral("/Replica/Replica.shp");
}

namespace {

// The folders Search4Path looks in, below the chosen one, in order.
const char *const kLogFolders[] = {"", "Replica", "betesl_indeln/Replica", "proj_rbrplan/betesl_indeln/Replica",
                                   "rennaring/proj_rbrplan/betesl_indeln/Replica"};

QString firstFile(const QString &sSrcDir, const QString &sName) {
  for (const char *folder : kLogFolders) {
    const QString rel = *folder ? QString::fromLatin1(folder) + u'/' + sName : sName;
    QString path = zkPathIgnoringCase(sSrcDir, rel), error;
    zkReplicaSetRecover(path, error);  // a log that stays broken says so when it is opened
    if (QFileInfo(path).isFile()) return path;
  }
  return {};
}

// The old log's points into the new one, which the layer check has just made.
void migrate(const QString &sOld, const QString &sNew) {
  TGIS_LayerSHP old;
  old.SetPath(sOld);
  old.Open();
  TGIS_LayerSHP log;
  log.SetPath(sNew);
  log.Open();
  for (TGIS_Shape *shp : old.Loop()) {
    TGIS_Shape *pt = log.CreateShape(TGIS_ShapeType::Point);
    pt->AddPoint(shp->Centroid());
    pt->SetField(QStringLiteral("ID"), shp->GetField(QStringLiteral("ID")));
    pt->SetField(QStringLiteral("Change"), shp->GetField(QStringLiteral("Change")));
    pt->SetField(QStringLiteral("FileName"), shp->GetFieldAsString(QStringLiteral("File")));
  }
  if (log.GetLastUid() > 0)
    log.RecalcExtent();
  else
    log.SetExtent(GisNoWorld());
  log.SaveAll();
  TzkDefs::LayerDeleteTempFiles(sNew);
}

}  // namespace

QString TzkRBPReplicaShp::Search4Path(const QString &sSrcDir) {
  if (sSrcDir.isEmpty()) return {};
  if (const QString found = firstFile(sSrcDir, QStringLiteral("Replica.shp")); !found.isEmpty()) return found;
  const QString old = firstFile(sSrcDir, QStringLiteral("Polygon.shp"));
  if (old.isEmpty()) return {};
  const QString path = QFileInfo(old).absolutePath() + QStringLiteral("/Replica.shp");
  try {
    TzkLayersCheck::CheckOne(path, TGIS_ShapeType::Point, FldsReplica);
    migrate(old, path);
  } catch (const std::exception &) {
    // A new log without the old points would be found next time and the points never copied.
    TzkDefs::LayerDeleteFiles(path);
  }
  return path;
}

void TzkRBPReplicaShp::saveStage(const QString &stage) { zkReplicaStage(QFileInfo(Path()).fileName() + u' ' + stage); }

void TzkRBPReplicaShp::DoDelete(const TGIS_Shape *Shp) {
  const TGIS_LayerVector *lay = Shp ? Shp->Layer() : nullptr;
  if (!lay) return;
  TGIS_Point pos;
  if (TzkBetesLandsTyper::LayerIsBetesland(lay))
    pos = Shp->Centroid();
  else if (TzkDefs::LayerIsInvPunkt(lay))
    pos = Shp->GetFirstPoint();
  else
    return;
  if (Shp->FindField(QStringLiteral("ID")) < 0) return;
  const QVariant id = Shp->GetField(QStringLiteral("ID"));
  // An empty id is no server id; -999 marks a record the server has not numbered yet.
  if (id.isNull() || !(id.toDouble() > -1)) return;

  if (!IsOpened()) {
    // The layer check makes the log before any editing; should it be missing all the same, it is
    // made here rather than losing the deletion. A file that is there but did not open is never
    // overwritten: opening it again reports why.
    if (QFileInfo::exists(Path())) {
      Open();
    } else {
      if (!QDir().mkpath(QFileInfo(Path()).absolutePath()))
        throw Exception(QStringLiteral("Kan inte skapa mappen för %1").arg(Path()));
      const QString path = Path();
      Build(path, GisNoWorld(), TGIS_ShapeType::Point);
      AddField(QStringLiteral("ID"), TGIS_FieldType::Float, 10, 0);
      AddField(QStringLiteral("GUID"), TGIS_FieldType::String, 38, 0);
      AddField(QStringLiteral("Change"), TGIS_FieldType::Number, 4, 0);
      AddField(QStringLiteral("FileName"), TGIS_FieldType::String, 32, 0);
      AddField(QStringLiteral("AndradAv"), TGIS_FieldType::String, 50, 0);
      AddField(QStringLiteral("AndradDen"), TGIS_FieldType::String, 20, 0);
    }
  }
  TGIS_Shape *log = CreateShape(TGIS_ShapeType::Point);
  log->AddPoint(pos);
  log->SetField(QStringLiteral("ID"), id.toDouble());
  if (Shp->FindField(QStringLiteral("GUID")) >= 0)
    log->SetField(QStringLiteral("GUID"), Shp->GetFieldAsString(QStringLiteral("GUID")));
  log->SetField(QStringLiteral("Change"), 2);
  log->SetField(QStringLiteral("FileName"), QFileInfo(lay->Path()).fileName());
  log->SetField(QStringLiteral("AndradAv"), zkDefs ? zkDefs->UserName() : TzkDefs::UserLogonName());
  log->SetField(QStringLiteral("AndradDen"), TzkDefs::TimeAsString(TzkDefs::NowAsGMT()));
}
