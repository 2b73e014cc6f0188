#pragma once
// The check of a sameby's own plan files under the home folder (DataRoot + "/rennaring/
// proj_rbrplan/betesl_indeln"): it creates the forty grazing-land files, the inventory points
// with their image folder and the deletion log when they are missing, upgrades older files to the
// field tables, fills the common columns older files lack, moves the files into the working
// reference system, sets the nesting links (Parent) and stores the table version. Every failure
// is a line of the log; the caller shows it.
#include "plan/zkRBPDefs.h"
#include "kit/GisTypes.h"
#include "plan/zkArstider.h"
#include "plan/zkPlanFields.h"

#include <QObject>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

class TGIS_LayerVector;
class TGIS_Shape;

class TzkLayersCheck : public QObject, public TzkLayersCheckIntf {
  Q_OBJECT
public:
  // Needs the plan definitions object; the home folder is that of its data folder.
  explicit TzkLayersCheck(QObject *Owner = nullptr);

  QString HomeDir() const { return FsHomeDir; }
  // Another plan folder to check (a plan being put together beside the home folder's).
  void SetHomeDir(const QString &sDir) { FsHomeDir = sDir; }
  // The lines of the last operation.
  QStringList Log() const override { return FlstLog; }

  // The home folder or its inventory points are missing, or the stored stamp is not this table
  // version's.
  bool Required() override;
  // Asks whether to create or upgrade; true when nothing needed asking or the user said yes.
  bool Prepare() override;
  // Creates, upgrades and links every file of the home folder; true when every step succeeded,
  // and only then is the stamp stored. The home folder's layers are taken out of the map first.
  bool Execute(TzkSplash &Progress) override;
  // Creates the file with the table when it is missing, else upgrades it: fields the table does
  // not name go, missing ones are added after the others, fields of another type or width stay.
  // Failures throw; a failed upgrade leaves the old files as they were. New files get the working
  // reference system. The other families' checks and the log migration make their files with it.
  static bool CheckOne(const QString &sPath, TGIS_ShapeType ShapeType, const std::vector<TFld> &arrFlds);
  // Rewrites a layer from its own shapes, with its extent recomputed (the empty extent for a
  // layer that never held one).
  static void Pack(TGIS_LayerVector &lay);
  // The nesting update alone: inventory points, then key, core and low-use areas.
  bool CheckParents(TzkSplash &Progress);

  // A child's share of a parent, in whole per cent with halves to even.
  static int SharePercent(double dIntersection, double dChild);

  // ---- repairs of the files on disk (zkLayersCheckFix.cpp). The three commands refuse while the
  // map holds layers, ask first (No is success with nothing done) and write the log to
  // "LayerCheck.log" in the export folder.
  // Geometry, image names, duplicate rows and GUIDs of the home folder's plan.
  bool FixShapes(TzkSplash &Progress);
  // Every compiled plan under DataRoot/ByarData, their backup folders deleted first: its grazing
  // lands' geometry and GUIDs, and with each the home plan's image names, duplicate rows and points.
  bool FixShapes4All(TzkSplash &Progress);
  // Server ids for the home plan's objects without one (ID empty or less than 1).
  bool FixServerId(TzkSplash &Progress);
  // Gives every shape of a plan's forty grazing-land files, then of the home plan's inventory
  // points, whose GUID an earlier one holds a new GUID.
  bool FixGUIDs(const QString &sDir);
  // Photo names garbled by an unpacker (decomposed accents read in code page 437) in a plan's
  // image folder; the home plan's without a folder.
  bool FixImgNames() { return FixImgNames(FsHomeDir); }
  bool FixImgNames(const QString &sDir);
  // The uids of the rows that repeat an earlier row (smaller uid) in every attribute but ID and
  // GUID and in their geometry (parts and coordinates).
  static std::vector<TGIS_Uid> Duplicates(TGIS_LayerVector &lay);
  // An image name with the garbled sequences mended.
  static QString ImgNameFixed(const QString &sName);

private:
  void logAdd(const QString &sLine) { FlstLog << sLine; }
  void logException(const std::exception &e);
  // Takes the home folder's layers out of the map; false (with a log line) when one stays.
  bool mapRelease(bool &bReleased);
  std::vector<QString> homeFiles() const;
  QString betesLandPath(const TzkBetesLandsTyp &typ, const TzkArstid &at) const;
  QString invPktPath() const;
  QString replicaPath() const;

  // The table upgrade of an open layer (no save).
  static void upgrade(TGIS_LayerVector &lay, const std::vector<TFld> &arrFlds);
  // The common columns of a file's shapes, from the old audit fields given.
  void commonColumnsFill(TGIS_LayerVector &lay, const QString &sOldBy, const QString &sOldAt);
  // The old forest-measure fields into the description, the old tree species into shares.
  void invPktAtgMigrate(TGIS_LayerVector &lay);
  void invPktTradslagMigrate(TGIS_LayerVector &lay);

  bool betesLandStep(const TzkBetesLandsTyp &typ, const TzkArstid &at);
  bool invPktStep();
  bool replicaStep();
  // Step 6 of Execute: the parents of key, core and low-use areas of every season.
  bool parentsOfBetesLand();
  bool parentsSet(const QString &sChildPath, const QString &sMasterPath);
  void parentsSet(TGIS_LayerVector &layChild, TGIS_LayerVector &layMaster);
  bool invPktParentsSet();
  void invPktParentsSet(TGIS_LayerVector &layPkt);

  // The file's system: true when it is SWEREF 99 TM or RT90; otherwise it is set or converted to
  // the working system (bRepaired) and the result is false.
  bool refSysFix(const QString &sPath, bool &bRepaired);
  bool refSysFixDir(const QString &sDir);

  // The repairs' guard: false (with the two log lines) while the map holds any layer.
  bool mapEmpty();
  // The geometry, image-name, duplicate and GUID repair of one plan folder, its log written.
  bool fixDir(const QString &sDir, TzkSplash &Progress);
  bool duplicatesRemove(const QString &sDir, TzkSplash &Progress);
  void logWrite();

  // The layer of a file for the rest of a run, opened on first use (null when it is missing or
  // does not open), so that the steps after the upgrade read each file once.
  TGIS_LayerVector *layerOf(const QString &sPath);

  // What one plan folder's repair looked at and mended, for its summary in the log.
  struct TFixTally {
    QStringList Files;
    int Shapes = 0, Geometries = 0, Duplicates = 0, GUIDs = 0, ImgNames = 0, RefSys = 0;
  };
  void fixSummaryAdd(const QString &sDir);

  QString FsHomeDir;
  QStringList FlstLog;
  TFixTally FTally;
  std::map<QString, std::unique_ptr<TGIS_LayerVector>> FLayers;
};
