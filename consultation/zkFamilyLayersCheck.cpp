/*
 * Checks, creates and upgrades one family's shapefile and its deletion log, guided by the
 * TzkFamilyFiles it was given. Required tells whether work is due, Prepare asks the user, and
 * Execute does the work and writes the stamp that makes Required answer no next time. Prepare and
 * Execute share FlstLog and each clears it first, so Log gives the question after the one and the
 * failures after the other.
 */
#include "consultation/zkFamilyLayersCheck.h"

#include "consultation/zkFamilyReplicaShp.h"
#include "core/zkDefs.h"
#include "editing/zkSplashScope.h"
#include "kit/formats/GisLayerSHP.h"
#include "plan/zkLayersCheck.h"
#include "platform/Questions.h"

#include <QDir>
#include <QFileInfo>

TzkFamilyLayersCheck::TzkFamilyLayersCheck(const QString &sHomeDir, TzkFamilyFiles Files, QObject *Owner)
    : QObject(Owner), FsHomeDir(sHomeDir), FFiles(std::move(Files)) {}

bool TzkFamilyLayersCheck::homeFilesMissing() const {
  return FsHomeDir.isEmpty() || !QFileInfo(FsHomeDir).isDir() ||
         !QFileInfo(TzkFamilyReplicaShp::LogPath(FsHomeDir)).isFile();
}

// The stored stamp; empty when it is missing or unreadable.
QString TzkFamilyLayersCheck::stamp() const {
  // Without zkDefs the stamp reads as empty, which differs from a version such as "2013-01-01", so
  // the check then counts as required.
  return zkDefs ? zkDefs->ValueGet(zkDefs->KeyAppSettings(), FFiles.VersionValue, QString()) : QString();
}

bool TzkFamilyLayersCheck::Required() {
  return homeFilesMissing() || stamp().compare(FFiles.Version, Qt::CaseInsensitive) != 0;
}

bool TzkFamilyLayersCheck::Prepare() {
  FlstLog.clear();
  const QString &w = FFiles.Word;
  const QStringList steps = {
      QStringLiteral("Detta kommer att utföras:"),
      QStringLiteral(" 1. Innehållsförteckningen rensas på sitt innehåll"),
      QStringLiteral(" 2. Filer för %1 kontrolleras/uppdateras/skapas").arg(w),
      QStringLiteral(" 3. Innehållsförteckningen återskapas"),
  };
  // Missing files are tested before the stamp, because they call for the question about creating,
  // whatever version the settings hold.
  if (homeFilesMissing()) {
    FlstLog << QStringLiteral("Filer för %1 saknas och kommer att skapas. Innan dessa skapas bör du kontrollera ").arg(w)
            << QStringLiteral("aktuella inställningar av referenssystem och sameby. Detta görs via Inställningar (statuspanelen ")
            << QStringLiteral("längst ned på programfönstret).") << QString() << steps << QString()
            << QStringLiteral("Vill du skapa filerna nu?");
  } else if (stamp().compare(FFiles.Version, Qt::CaseInsensitive) != 0) {
    FlstLog << QStringLiteral("Filer för %1 kommer att kontrolleras och vid behov uppdateras till nuvarande version.").arg(w)
            << QString() << steps << QString() << QStringLiteral("Vill du göra detta nu?");
  }
  // No lines means that neither case applied, so the user is not disturbed.
  if (FlstLog.isEmpty()) return true;
  return Questions().MessageBox({mtConfirmation, QString(), FlstLog.join(u'\n'), {mbYes, mbNo}, {}, {}}) == mrYes;
}

bool TzkFamilyLayersCheck::ShapeFileRepack(const QString &sPath) {
  // Nothing to repack counts as success.
  if (!QFileInfo(sPath).isFile()) return true;
  TGIS_LayerSHP lay;
  lay.SetPath(sPath);
  lay.Open();
  // Pack works on the open layer, so SaveAll has to follow to bring the result to disk, and the
  // temporary files go last.
  TzkLayersCheck::Pack(lay);
  lay.SaveAll();
  TzkDefs::LayerDeleteTempFiles(sPath);
  return true;
}

bool TzkFamilyLayersCheck::Execute(TzkSplash &Progress) {
  FlstLog.clear();
  const TzkSplashScope splash(Progress, QStringLiteral("Skapar/uppdaterar filer för %1 ...").arg(FFiles.Word));
  try {
    // Caught below, so the caller sees a log line and false, not an exception.
    if (FsHomeDir.isEmpty()) throw Exception(QStringLiteral("Datamappen är inte angiven"));
    bool ok = true;
    const QString path = FsHomeDir + u'/' + FFiles.FileName;
    if (TzkLayersCheck::CheckOne(path, FFiles.ShapeType, FFiles.Flds)) {
      ShapeFileRepack(path);
    } else {
      FlstLog << FFiles.FileFailText;
      ok = false;
    }
    // Checked even when the family's file failed, so that one run reports both failures.
    if (!TzkLayersCheck::CheckOne(TzkFamilyReplicaShp::LogPath(FsHomeDir), TGIS_ShapeType::Point,
                                  TzkFamilyReplicaShp::Flds())) {
      FlstLog << QStringLiteral("Kunde ej skapa/uppdatera replikeringsshape");
      ok = false;
    }
    // Left unwritten after a failure, so Required still says yes and the work is offered again.
    if (ok) zkDefs->ValueSet(zkDefs->KeyAppSettings(), FFiles.VersionValue, FFiles.Version);
    return ok;
  } catch (const std::exception &e) {
    FlstLog << ExceptionMessage(e);
    return false;
  }
}
