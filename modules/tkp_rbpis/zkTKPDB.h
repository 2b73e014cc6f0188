#pragma once
// The off-road driving plan's database "TKP.sqlite": three feature tables (base routes,
// sub-stretches, measures), read for one sameby or for all, copied into the map's display layers,
// hung in the table of contents, a whole sameby's plan copied in or deleted, and dated zip backups
// of the database folder before saves. The table check creates the file or upgrades its tables.
#include "editing/zkLayerFields.h"
#include "kit/GisLayerVector.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QTreeWidgetItem;
class TGIS_Layer;
class TzkFeature;
class TzkLayerSQLite;
class TzkTKPLayer;

class TzkTKPDB {
public:
  // The tables' field tables, in column order.
  static TzkFlds FldsBasLed();
  static TzkFlds FldsStracka();
  static TzkFlds FldsAtgard();
  // The caption of the plan's group in the table of contents.
  static QString Caption() { return QStringLiteral("TerrängKörningsPlan (TKP)"); }

  explicit TzkTKPDB(const QString &sPath);
  ~TzkTKPDB();
  TzkTKPDB(const TzkTKPDB &) = delete;
  TzkTKPDB &operator=(const TzkTKPDB &) = delete;

  QString Path() const { return FsPath; }
  QString Scope() const { return FsScope; }
  // All three tables are open. Setting it true opens, false closes.
  bool Active() const { return FbActive; }
  void SetActive(bool Value);
  // The display layers were last prepared for editing the own sameby.
  bool InEdit() const { return FbInEdit; }
  TzkLayerSQLite *LayerDBBasLed() const { return FlayDBBasLed.get(); }
  TzkLayerSQLite *LayerDbStracka() const { return FlayDBStracka.get(); }
  TzkLayerSQLite *LayerDBAtgard() const { return FlayDBAtgard.get(); }

  // Opens the three tables when the file exists; Active tells whether all three opened.
  void Open();
  void Close();
  // Creates the file and its tables when the file is missing; Active stays false.
  void CreateDB();
  // The scope of every open table: the current sameby's rows, or all.
  void SetScopeToCurrentBy();
  void SetScopeToAllaByar();

  // Fill the display layers (own sameby / all samebyar) and hang them, inactive, under the plan's
  // group below NodeParent, else "Min by".
  void Open4Edit(QTreeWidgetItem *NodeParent);
  void Open4Read(QTreeWidgetItem *NodeParent);
  // The three display layers (base routes, sub-stretches, measures), each the last one of its class
  // in the main map, its unsaved changes dropped, else a new one; all filled from their tables
  // under the current scope and linked to each other. Needs the tables open.
  std::vector<TzkTKPLayer *> OpenLayers();

  // Copies the objects of a sameby of another plan (base routes > sub-stretches > measures, each
  // referring to its shape in its source layer) into the tables and saves them only when every copy
  // succeeded; with sDocsDir the objects' documents come along. sExtId names the sameby's own
  // documents folder, which is copied only for a sameby of the built-in list.
  bool SameByAdd(TzkFeature *SameBySrc, const QString &sExtId, const QString &sDocsDir);
  // Deletes every row of the sameby in the three tables (under their current scope) and the
  // documents of those rows and of the sameby in sDocsDir. Inside a transaction on the file
  // (TGIS_SQLiteTransaction) both calls write only when it commits, so a replacement is all or
  // nothing; such a caller passes DocsToDelete, which then receives the documents' folders instead,
  // to delete them with DocsDelete once the transaction has committed.
  bool SameByDelete(const QString &sExtId, const QString &sDocsDir, QStringList *DocsToDelete = nullptr);
  // Deletes the folders SameByDelete listed.
  static void DocsDelete(const QStringList &Folders);
  // A sameby's documents folder sDocsDir + "/" + sExtId, only for the external id of a sameby of
  // the built-in list (an id from the rows never names another folder); else empty.
  static QString SameByDocsFolder(const QString &sDocsDir, const QString &sExtId);

  // The zip backup of the database folder when one is due today; the zip written, else empty.
  QString Backup() { return BackUp(QString()); }
  QString BackUp(const QString &sName);
  // The name for today's backup in sDir, or empty when none is due (see Backup).
  static QString BackupFileName(const QString &sDir, const QDate &Today);
  // Today, for the backups; tests set another day and put it back.
  using TClock = std::function<QDate()>;
  static TClock &Clock();

  // A display layer of this database is being freed.
  void LayerGone(TzkTKPLayer *lay);
  // Whether the layer is a live display layer of this database.
  bool Made(const TGIS_Layer *lay) const;

private:
  bool OpenTables();
  void SetScope(const QString &sScope);
  void Add2Viewer(QTreeWidgetItem *NodeParent, const std::vector<TzkTKPLayer *> &Layers);
  bool CopyFeatureRow(TzkFeature *Feature, TzkLayerSQLite *layDst, const QString &sDocsDir);
  std::unique_ptr<TzkLayerSQLite> makeTable(const QString &sName, const QString &sCaption, TzkFlds Flds,
                                            const TGIS_ShapeTypes &Shapes, TGIS_ShapeType NewShape);

  QString FsPath;
  QString FsScope;
  bool FbActive = false;
  bool FbInEdit = false;
  std::unique_ptr<TzkLayerSQLite> FlayDBBasLed;
  std::unique_ptr<TzkLayerSQLite> FlayDBStracka;
  std::unique_ptr<TzkLayerSQLite> FlayDBAtgard;
  TzkLayerFields FFlds;
  // Display layers made here and still alive; those no map or legend took over are freed here.
  struct MadeLayer {
    TzkTKPLayer *Layer;
    bool HandedOver;
  };
  std::vector<MadeLayer> FlstMade;
};

// The check of the plan's database: creates the file when it is missing and upgrades the tables
// when the stored layout stamp is not the current one.
class TzkTKPLayersCheck {
public:
  // The layout stamp under the program's settings key.
  static QString VersionValue() { return QStringLiteral("DBVersionTKP"); }
  static QString Version() { return QStringLiteral("2014-04-04"); }

  // DB is the module's database component; not owned.
  explicit TzkTKPLayersCheck(TzkTKPDB *DB) : FDB(DB) {}

  QStringList Log() const { return FlstLog; }
  // The file is missing or the stamp is not the current one.
  bool Required();
  // Asks the user; true when nothing needed asking or the user said yes.
  bool Prepare();
  // Creates or upgrades the three tables; only when all three are right is the stamp written.
  bool Execute();

private:
  TzkTKPDB *FDB;
  QStringList FlstLog;
};
