#pragma once
// The own-themes database of one module ("MOF.sqlite" or "MIR.sqlite"): the categories (one row
// per category and sameby with its definition) and the points, lines and polygons of all
// categories, read for one sameby or for all; a trio of display layers per category hung in the
// table of contents below module › sameby › category; whole categories copied in or deleted; dated
// backups before saves and the table check before editing, as the other plan modules have them.
#include "modules/tkp_rbpis/zkPlanModuleDB.h"

#include <functional>
#include <memory>
#include <vector>

class TzkMOFDefsAbstract;
class TzkMOFLayer;
class TzkMOFLayerKategorier;
class TzkProjectMyClass;

// Gives the module object that a database serves (the surrounding factors or the own land-use
// themes); asked each time, never kept.
using TzkOnMyDefsGet = std::function<TzkProjectMyClass *()>;

class TzkMOFDB : public TzkPlanModuleDB {
public:
  // The tables' field tables, in column order.
  static TzkFlds FldsKategorier();
  static TzkFlds FldsPunkter();
  static TzkFlds FldsLinjer();
  static TzkFlds FldsYtor();
  static QString LayerNameMOFKategorier() { return QStringLiteral("Kategorier"); }
  static QString LayerNameMOFPunkter() { return QStringLiteral("Punkter"); }
  static QString LayerNameMOFLinjer() { return QStringLiteral("Linjer"); }
  static QString LayerNameMOFYtor() { return QStringLiteral("Ytor"); }

  // The path is the module's database path at this moment.
  explicit TzkMOFDB(TzkOnMyDefsGet OnMyDefsGet);
  ~TzkMOFDB() override;

  const TzkOnMyDefsGet &OnMyDefsGet() const { return FOnMyDefsGet; }
  // The module served; null without one.
  TzkMOFDefsAbstract *MyDefs() const;

  TzkLayerSQLite *LayerDBKategorier() const { return Table(0); }
  TzkLayerSQLite *LayerDBPunkter() const { return Table(1); }
  TzkLayerSQLite *LayerDbLinjer() const { return Table(2); }
  TzkLayerSQLite *LayerDBYtor() const { return Table(3); }
  // The categories in scope, as last read; null before.
  TzkMOFLayerKategorier *LayerKategorier() const { return FlayKategorier.get(); }

  // Frees the display layers nobody took over, then the tables.
  void Close();

  // Per live category row in scope a trio, reusing trios a map holds; sorted by sameby id, then
  // category, both descending. The list is this component's; each trio stands as its point layer.
  const std::vector<TzkMOFLayer *> &OpenLayers();
  // Frees the trio layers nobody took over and forgets the trios.
  void OpenedLayersClear();
  // The trio of a category (names compared ignoring case), made and listed when missing and then,
  // with bAdd2Viewer, hung.
  TzkMOFLayer *LayerMOF(const QString &sSameBy, const QString &sKategori, bool bAdd2Viewer);
  int LayerMOFCount() const { return int(FlstLayers.size()); }
  // Fills a category's trio (lay's layers reused, the missing ones made) from the tables.
  TzkMOFLayer *LayerMOFCreate(TzkMOFLayer *lay, const QString &sSameBy, const QString &sKategori);
  // A layer made here that no map, legend or project has taken over yet.
  bool InLayers2Free(const TGIS_Layer *lay) const { return Waiting(lay); }

  // Copies a category of another plan into the tables: its own row, then the objects of its three
  // containers (points, lines, polygons, in this order), each object referring to its shape in
  // its source layer; with sDocsDir their documents too. The tables are saved only when every
  // copy succeeded, else what was copied is dropped; false then.
  bool KategoriAdd(TzkFeature *Kategori, const QString &sDocsDir);
  // Deletes the category's rows in the four tables (under their scope; the names compared
  // exactly) and the documents in sDocsDir of the deleted rows. Inside a transaction on the file
  // the call writes only when it commits; such a caller passes DocsToDelete, which then receives
  // the documents' folders, to delete them with DocsDelete after the commit. False when a table
  // failed; the others are still done.
  bool KategoriDelete(const QString &sSameById, const QString &sKategori, const QString &sDocsDir,
                      QStringList *DocsToDelete = nullptr);

  // The name for today's "MOF_..." backup in sDir, or empty when none is due.
  static QString BackupFileName(const QString &sDir, const QDate &Today) {
    return TzkPlanModuleDB::BackupFileName(QStringLiteral("MOF"), sDir, Today);
  }

protected:
  // For editing the own sameby's categories, all of them hung (empty ones too); for reading every
  // sameby's, layers without objects not hung.
  void hangLayers(QTreeWidgetItem *NodeParent, bool bEdit, TzkSplash &Progress) override;
  // A new own land-use file gets the own sameby's standard categories at once, whichever window
  // had it made.
  void Created(TzkSplash &Progress) override;

private:
  // Hangs every trio below module › sameby › category; with bEdit empty layers too.
  void Add2Viewer(QTreeWidgetItem *NodeParent, const QString &sCaption, bool bEdit);
  // Fills the own sameby's part of an own land-use database with a category of every template
  // meant for it, saved; false for the other module or without an own sameby.
  bool SeedMIR(TzkSplash &Progress);
  // The query selecting a sameby's rows of a category, by the category's folded name.
  static QString KategoriQuery(const QString &sNameField, const QString &sSameBy, const QString &sKategori);

  TzkOnMyDefsGet FOnMyDefsGet;
  std::unique_ptr<TzkMOFLayerKategorier> FlayKategorier;
  std::vector<TzkMOFLayer *> FlstLayers;
};

// The check of an own-themes database; the layout stamp is shared by both modules.
class TzkMOFLayersCheck : public TzkPlanModuleLayersCheck {
public:
  static QString VersionValue() { return QStringLiteral("DBVersionMOF"); }
  static QString Version() { return QStringLiteral("2015-12-28"); }

  // The module's database component (by OnMyDefsGet) is checked; not owned.
  explicit TzkMOFLayersCheck(const TzkOnMyDefsGet &OnMyDefsGet);
  // DB is checked, named as OnMyDefsGet's module; not owned.
  TzkMOFLayersCheck(TzkMOFDB *DB, const TzkOnMyDefsGet &OnMyDefsGet);
};
