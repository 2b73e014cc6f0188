#pragma once
// A demonstration data folder: the plan of a fictional herding area in SWEREF 99 TM (EPSG 3006)
// with all forty grazing-land files, inventory points with photographs, the season calendar, a
// season description, an empty deletion log and the samebyar boundary sources. Everything is
// written through the kit, so the files are what the program itself writes.
//
// Layout under the data folder:
//   rennaring/proj_rbrplan/betesl_indeln/<type>/<type>_<season>.shp   (40 files)
//   rennaring/proj_rbrplan/betesl_indeln/Punkter/Punkter.shp
//   rennaring/proj_rbrplan/betesl_indeln/Punkter/Punkter.img/<name><plot>_<n>.jpg
//   rennaring/proj_rbrplan/betesl_indeln/Replica/Replica.shp
//   rennaring/proj_rbrplan/betesl_indeln/<ExtId>.arstider
//   rennaring/proj_rbrplan/Årstider <sameby name>.rtf
//   vAzaVeza/LstGIS.demo/sameby.shp, bygrans.shp
//   TKP/TKP Aktuell/TKP.sqlite   (the off-road driving plan)
//   RenNaring/Samrad/SamradYtor.shp, Replica.shp, Dokument/<document>.pdf   (consultation areas)
//   RenNaring/BetesmarksHistorik/BetMarHist.shp, Replica.shp   (grazing history, its log empty)
//   Halsband/Demo/<collar>.shp   (three collars, a year of hourly fixes, the vendor files' record)
#include "kit/GisTypes.h"
#include "plan/zkPlanFields.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TGIS_LayerSHP;

class TzkDemoData {
public:
  // The sameby of the demonstration: the reserve grazing area of the built-in table.
  static QString ExtId() { return QStringLiteral("X1"); }
  static int IntId() { return 901; }

  // The plan root under a data folder.
  static QString PlanRoot(const QString &sDataRoot);
  static QString BoundaryFolder(const QString &sDataRoot);
  // The folder of the collar files, and their collar ids.
  static QString CollarFolder(const QString &sDataRoot);
  static QStringList CollarIds() { return {QStringLiteral("DEMO-101"), QStringLiteral("DEMO-102"), QStringLiteral("DEMO-103")}; }
  // Only the collar files, one per collar id; how many were written.
  static int WriteCollars(const QString &sDataRoot);

  // Writes the whole set under sDataRoot. Refuses (false, with a message) when the plan root
  // exists already and bOverwrite is false, so a user's plan is never replaced by accident.
  bool Write(const QString &sDataRoot, bool bOverwrite = false);
  // How many files were written, and what went wrong.
  int FilesWritten() const { return FiFiles; }
  QString ErrorText() const { return FsError; }

private:
  // The off-road driving plan's database; how many files it wrote.
  int writeTKP(const QString &sDataRoot);
  int writeRBPIS(const QString &sDataRoot);
  // The surrounding factors' or the own land-use themes' database with a few categories.
  int writeMOF(const QString &sDataRoot, bool bMIR);
  // The consultation areas with their document and both families' deletion logs; the files written.
  int writeSamrad(const QString &sDataRoot);
  // A new shapefile of a table in SWEREF 99 TM, its old files removed first.
  static std::unique_ptr<TGIS_LayerSHP> newShapefile(const QString &path, TGIS_ShapeType type,
                                                     const std::vector<TFld> &flds);

  int FiFiles = 0;
  QString FsError;
};
