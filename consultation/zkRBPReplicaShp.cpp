#include "consultation/zkRBPReplicaShp.h"

#include "core/zkDefs.h"
#include "core/zkException.h"
#include "kit/GisShape.h"
#include "plan/zkArstider.h"

#include <QDir>
#include <QFileInfo>

TzkRBPReplicaShp::TzkRBPReplicaShp(const QString &sDataRoot) {
  SetPath(LogPath(sDataRoot));
  if (QFileInfo::exists(Path())) Open();
}

QString TzkRBPReplicaShp::LogPath(const QString &sDataRoot) {
  return sDataRoot + QStringLiteral("/Replica/Replica.shp");
}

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
