/*
 * Appends a point for a deleted record to a shapefile log in a family's data folder. Deletions
 * arrive through DoDelete, which drops them on a server, or directly through LogDeleted, where the
 * entry is built. The constructor opens a log that exists; otherwise the first accepted deletion
 * makes and opens it.
 */
#include "consultation/zkFamilyReplicaShp.h"

#include "consultation/zkReplicaJournal.h"
#include "core/zkException.h"
#include "plan/zkRBPDefs.h"
#include "kit/GisShape.h"
#include "plan/zkLayersCheck.h"

#include <QDateTime>
#include <QFileInfo>

TzkFamilyReplicaShp::TzkFamilyReplicaShp(const QString &sDataRoot) {
  SetPath(LogPath(sDataRoot));
  if (QFileInfo::exists(Path())) Open();
}

QString TzkFamilyReplicaShp::LogPath(const QString &sDataRoot) { return sDataRoot + QStringLiteral("/Replica.shp"); }

const std::vector<TFld> &TzkFamilyReplicaShp::Flds() {
  // Built on the first call and kept, so the returned reference stays valid.
  static const std::vector<TFld> flds = {
      {"ID", TGIS_FieldType::Float, 10, 0},
      {"Change", TGIS_FieldType::Number, 4, 0},
      {"FileName", TGIS_FieldType::String, 32, 0},
      {"Date", TGIS_FieldType::Date, 32, 0},
  };
  return flds;
}

void TzkFamilyReplicaShp::DoDelete(const TGIS_Shape *Shp) {
  if (!zkRBPDefs) throw Exception(QStringLiteral("Planens definitioner saknas"));
  // The server's own deletions need no carrying anywhere.
  if (zkRBPDefs->IsServer()) return;
  LogDeleted(Shp);
}

void TzkFamilyReplicaShp::saveStage(const QString &stage) { zkReplicaStage(QFileInfo(Path()).fileName() + u' ' + stage); }

void TzkFamilyReplicaShp::LogDeleted(const TGIS_Shape *Shp) {
  // A null shape gives a null layer, so the next test covers both.
  const TGIS_LayerVector *lay = Shp ? Shp->Layer() : nullptr;
  if (!lay || Shp->FindField(QStringLiteral("ID")) < 0) return;
  const QVariant id = Shp->GetField(QStringLiteral("ID"));
  // Negated so that NaN is refused as well: -1 and -999 stop here, 0 and 17 go on.
  if (id.isNull() || !(id.toDouble() > -1)) return;

  if (!IsOpened()) {
    // Made here rather than losing the deletion; a file that did not open is opened again, which
    // says why, and never made anew.
    if (!QFileInfo::exists(Path())) TzkLayersCheck::CheckOne(Path(), TGIS_ShapeType::Point, Flds());
    Open();
  }
  TGIS_Shape *log = CreateShape(TGIS_ShapeType::Point);
  log->AddPoint(Shp->Centroid());
  log->SetField(QStringLiteral("ID"), id.toDouble());
  log->SetField(QStringLiteral("Change"), 2);
  // The folder is dropped: "/a/b/X.shp" is logged as "X.shp".
  log->SetField(QStringLiteral("FileName"), QFileInfo(lay->Path()).fileName());
  log->SetField(QStringLiteral("Date"), QDateTime::currentDateTime());
}
