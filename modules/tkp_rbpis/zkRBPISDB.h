#pragma once
// The facilities' database "Anlaggningar.sqlite": fixed facilities and the migration routes
// with their stretches and the measures on them, four feature tables read for one sameby or for
// all, copied in or deleted a whole sameby at a time, backed up before saves and checked before
// editing as the off-road driving plan's database is.
#include "modules/tkp_rbpis/zkPlanModuleDB.h"

class TzkRBPISLayer;

class TzkRBPISDB : public TzkPlanModuleDB {
public:
  // The tables' field tables, in column order.
  static TzkFlds FldsAnlaggning();
  static TzkFlds FldsFlyttLed();
  static TzkFlds FldsFlyttStracka();
  static TzkFlds FldsFlyttAtgard();
  // The caption of the module's group in the table of contents.
  static QString Caption() { return QStringLiteral("Mina anläggningar"); }

  explicit TzkRBPISDB(const QString &sPath);

  TzkLayerSQLite *LayerDBAnlaggning() const { return Table(0); }
  TzkLayerSQLite *LayerDBFlyttLed() const { return Table(1); }
  TzkLayerSQLite *LayerDBFlyttStracka() const { return Table(2); }
  TzkLayerSQLite *LayerDBFlyttAtgard() const { return Table(3); }

  // The four display layers (routes, stretches, measures, facilities), each the last one of its
  // class in the main map, its unsaved changes dropped, else a new one; all filled from their
  // tables under the current scope and linked to each other. Needs the tables open.
  std::vector<TzkRBPISLayer *> OpenLayers();
  // Hangs a set of OpenLayers under sText below NodeParent ("Min by" when null, else the tree's
  // first node): the facilities, then "Flyttleder" with measures, stretches and routes; nothing
  // when the routes layer is in a map already. The caller refreshes the legend.
  void Add2Viewer(QTreeWidgetItem *NodeParent, const QString &sText, const std::vector<TzkRBPISLayer *> &Layers);

  // Copies a sameby of another plan into the tables: its routes > stretches > measures (below
  // Routes) and its facilities (below Anlaggningar), each object referring to its shape in its
  // source layer. The tables are saved only when every copy succeeded; with sDocsDir the
  // documents come along, the sameby's own folder (in Routes' documents folder) only for a
  // sameby of the built-in list.
  bool SameByAdd(TzkFeature *Routes, TzkFeature *Anlaggningar, const QString &sExtId, const QString &sDocsDir);

  // The name for today's "Anlaggningar_..." backup in sDir, or empty when none is due.
  static QString BackupFileName(const QString &sDir, const QDate &Today) {
    return TzkPlanModuleDB::BackupFileName(QStringLiteral("Anlaggningar"), sDir, Today);
  }

protected:
  // Hangs the layers, active, as one group "Mina anläggningar".
  void hangLayers(QTreeWidgetItem *NodeParent, bool bEdit, TzkSplash &Progress) override;
};

// The check of the facilities' database.
class TzkRBPISLayersCheck : public TzkPlanModuleLayersCheck {
public:
  // The layout stamp under the program's settings key.
  static QString VersionValue() { return QStringLiteral("DBVersionRBPIS"); }
  static QString Version() { return QStringLiteral("2014-04-04"); }

  // DB is the module's database component; not owned.
  explicit TzkRBPISLayersCheck(TzkRBPISDB *DB)
      : TzkPlanModuleLayersCheck(DB, TzkRBPISDB::Caption(), VersionValue(), Version(),
                                 {QStringLiteral("fasta anläggningar"), QStringLiteral("flyttleder"),
                                  QStringLiteral("delsträckor"), QStringLiteral("åtgärder")}) {}
};
