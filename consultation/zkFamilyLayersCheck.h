#pragma once
// The table check of a consultation-area or grazing-history folder: it makes the family's file
// and its deletion log "Replica.shp" when they are missing, upgrades older ones to the field
// tables, repacks the family's file and stamps the settings with the table version. The two
// families differ only in what TzkFamilyFiles says.
#include "plan/zkRBPDefs.h"
#include "kit/GisTypes.h"
#include "plan/zkPlanFields.h"

#include <QObject>
#include <QStringList>

#include <vector>

struct TzkFamilyFiles {
  QString FileName;        // "SamradYtor.shp"
  TGIS_ShapeType ShapeType;
  std::vector<TFld> Flds;  // the file's field table
  QString VersionValue;    // the stamp's settings value, "DBVersionSamrad"
  QString Version;         // "2013-01-01"
  QString Word;            // the family in the texts: "samråd"
  QString FileFailText;    // "Kunde ej skapa/uppdatera samrådsytor"
};

class TzkFamilyLayersCheck : public QObject, public TzkLayersCheckIntf {
  Q_OBJECT
public:
  TzkFamilyLayersCheck(const QString &sHomeDir, TzkFamilyFiles Files, QObject *Owner = nullptr);

  QString HomeDir() const { return FsHomeDir; }
  QStringList Log() const override { return FlstLog; }

  // The folder or its log is missing, or the stamp is missing or not this version.
  bool Required() override;
  // Asks whether to create (folder or log missing) or to upgrade (stamp outdated); true when
  // nothing needed asking or the user said yes.
  bool Prepare() override;
  // Both files made or upgraded and the family's file repacked; the stamp is written only when
  // both succeeded. Failures are lines of the log.
  bool Execute(TzkSplash &Progress) override;

  // Rewrites the file from its own shapes with its extent recomputed (the empty extent when it
  // holds none); a missing file is left alone.
  static bool ShapeFileRepack(const QString &sPath);

private:
  bool homeFilesMissing() const;
  QString stamp() const;

  QString FsHomeDir;
  TzkFamilyFiles FFiles;
  QStringList FlstLog;
};
