#pragma once
// The off-road driving plan's database "TKP.sqlite": three feature tables (base routes,
// sub-stretches, measures), read for one sameby or for all, copied into the map's display layers,
// hung in the table of contents, a whole sameby's plan copied in or deleted, and dated zip backups
// of the database folder before saves. The table check creates the file or upgrades its tables.
#include "modules/tkp_rbpis/zkPlanModuleDB.h"

class QTreeWidgetItem;
class TGIS_Layer;
class TzkFeature;
class TzkTKPLayer;

class TzkTKPDB : public TzkPlanModuleDB {
public:
  // The tables' field tables, in column order.
  static TzkFlds FldsBasLed();
  static TzkFlds FldsStracka();
  static TzkFlds FldsAtgard();
  // The caption of the plan's group in the table of contents.
  static QString Caption() { return QStringLiteral("TerrängKörningsPlan (TKP)"); }

  explicit TzkTKPDB(const QString &sPath);

  TzkLayerSQLite *LayerDBBasLed() const { return Table(0); }
  TzkLayerSQLite *LayerDbStracka() const { return Table(1); }
  TzkLayerSQLite *LayerDBAtgard() const { return Table(2); }

  // The three display layers (base routes, sub-stretches, measures), each the last one of its class
  // in the main map, its unsaved changes dropped, else a new one; all filled from their tables
  // under the current scope and linked to each other. Needs the tables open.
  std::vector<TzkTKPLayer *> OpenLayers();

  // Copies the objects of a sameby of another plan (base routes > sub-stretches > measures, each
  // referring to its shape in its source layer) into the tables and saves them only when every copy
  // succeeded; with sDocsDir the objects' documents come along. sExtId names the sameby's own
  // documents folder, which is copied only for a sameby of the built-in list.
  bool SameByAdd(TzkFeature *SameBySrc, const QString &sExtId, const QString &sDocsDir);

  // The name for today's "TKP_..." backup in sDir, or empty when none is due.
  static QString BackupFileName(const QString &sDir, const QDate &Today) {
    return TzkPlanModuleDB::BackupFileName(QStringLiteral("TKP"), sDir, Today);
  }

protected:
  // Hangs the layers, inactive, under the plan's group.
  void hangLayers(QTreeWidgetItem *NodeParent, bool bEdit, TzkSplash &Progress) override;
};

// The check of the plan's database.
class TzkTKPLayersCheck : public TzkPlanModuleLayersCheck {
public:
  // The layout stamp under the program's settings key.
  static QString VersionValue() { return QStringLiteral("DBVersionTKP"); }
  static QString Version() { return QStringLiteral("2014-04-04"); }

  // DB is the module's database component; not owned.
  explicit TzkTKPLayersCheck(TzkTKPDB *DB)
      : TzkPlanModuleLayersCheck(DB, TzkTKPDB::Caption(), VersionValue(), Version(),
                                 {QStringLiteral("basleder"), QStringLiteral("delsträckor"), QStringLiteral("åtgärder")}) {}
};
