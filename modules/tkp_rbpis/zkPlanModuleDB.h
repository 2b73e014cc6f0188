#pragma once
// What the off-road driving plan's and the facilities' databases share: one SQLite file of
// feature tables read for one sameby or for all, dated zip backups of the database folder before
// saves, a whole sameby's rows deleted or copied in, and the table check that creates the file or
// upgrades its tables before editing.
#include "editing/zkLayerFields.h"
#include "kit/GisLayerVector.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

class QTreeWidgetItem;
class TzkFeature;
class TzkLayerSQLite;
class TzkPlanModuleLayer;
class TzkSplash;

// A field of a module table; and Head followed by the bookkeeping fields every module table ends
// with (GUID, Borttag, who made and changed the row and when).
TzkFld zkModuleFld(const char *sName, TGIS_FieldType Type, int iLength, int iDec = 0);
std::vector<TzkFld> zkModuleFldsWithTail(std::vector<TzkFld> Head);

class TzkPlanModuleDB {
public:
  // One feature table of the file.
  struct TTable {
    QString Name;
    QString Caption;
    TzkFlds Flds;
    TGIS_ShapeTypes Shapes;
    TGIS_ShapeType NewShape;
  };

  virtual ~TzkPlanModuleDB();
  Q_DISABLE_COPY(TzkPlanModuleDB)

  QString Path() const { return FsPath; }
  QString Scope() const { return FsScope; }
  // All tables are open. Setting it true opens (see Open), false closes.
  bool Active() const { return FbActive; }
  void SetActive(bool Value, TzkSplash &Progress);
  // The display layers were last prepared for editing the own sameby.
  bool InEdit() const { return FbInEdit; }
  // The open table at a position of the layout; null when it is not open.
  TzkLayerSQLite *Table(size_t i) const { return i < FlayTables.size() ? FlayTables[i].get() : nullptr; }
  size_t TableCount() const { return FTables.size(); }
  // Why the table at a position did not open the last time the tables were opened; empty when
  // it opened or no reason was given.
  QString OpenError(size_t i) const { return i < FlstOpenErrors.size() ? FlstOpenErrors[i] : QString(); }

  // Opens the tables when the file exists; Active tells whether all opened. A table missing from
  // the file is created, shown in Progress.
  void Open(TzkSplash &Progress);
  // Opens the tables and, when all opened, fills the display layers of the own sameby (for
  // editing) or of all samebyar (for reading) and hangs them below NodeParent, "Min by" when
  // null (see the module's hangLayers). Progress shows what editing first needs made.
  void Open4Edit(QTreeWidgetItem *NodeParent, TzkSplash &Progress);
  void Open4Read(QTreeWidgetItem *NodeParent, TzkSplash &Progress);
  // Frees the tables.
  void Close();
  // Opens the tables again under their scope: a table sees the rows of the file as they were
  // when it opened, and one that writes after others did would reuse their row numbers.
  void ReadAgain(TzkSplash &Progress);
  // Creates the file and its tables when the file is missing, shown in Progress; Active stays false.
  void CreateDB(TzkSplash &Progress);
  // The scope of every open table: the current sameby's rows, or all.
  void SetScopeToCurrentBy();
  void SetScopeToAllaByar();

  // Deletes every row of the sameby in the tables (under their current scope) and the documents
  // of those rows and of the sameby in sDocsDir. Inside a transaction on the file
  // (TGIS_SQLiteTransaction) the call writes only when it commits; such a caller passes
  // DocsToDelete, which then receives the documents' folders instead, to delete them with
  // DocsDelete once the transaction has committed.
  bool SameByDelete(const QString &sExtId, const QString &sDocsDir, QStringList *DocsToDelete = nullptr);
  // Deletes the folders SameByDelete listed.
  static void DocsDelete(const QStringList &Folders);
  // A sameby's documents folder sDocsDir + "/" + sExtId, only for the external id of a sameby of
  // the built-in list (an id from the rows never names another folder); else empty.
  static QString SameByDocsFolder(const QString &sDocsDir, const QString &sExtId);
  // Copies a folder's files and subfolders into sDst (made when missing), keeping files that
  // are there already; links are not followed.
  static void CopyFolder(const QString &sSrc, const QString &sDst);

  // The zip backup of the database folder when one is due today; the zip written, else empty.
  QString Backup() { return BackUp(QString()); }
  QString BackUp(const QString &sName);
  // The name for today's backup of files named sPrefix_... in sDir, or empty when none is due:
  // a yearly, monthly, weekly and daily one accumulate, and any zip of today is enough.
  static QString BackupFileName(const QString &sPrefix, const QString &sDir, const QDate &Today);
  // Today, for the backups; tests set another day and put it back.
  using TClock = std::function<QDate()>;
  static TClock &Clock();

  // A display layer of this database is being freed.
  void LayerGone(TzkPlanModuleLayer *lay);
  // Whether the layer is a live display layer of this database.
  bool Made(const TGIS_Layer *lay) const;
  // Hands a display layer this database owns (made here and not handed over yet) to the caller,
  // who owns it from then on; null for a layer it does not own.
  std::unique_ptr<TGIS_Layer> HandOut(const TGIS_Layer *lay);
  // Takes back a display layer HandOut gave that the caller did not place; any other layer is freed.
  void TakeBack(std::unique_ptr<TGIS_Layer> lay);

protected:
  TzkPlanModuleDB(const QString &sPath, std::vector<TTable> Tables, const QString &sBackupPrefix);

  // Fills the display layers under the tables' scope and hangs them below NodeParent, for
  // editing (bEdit, with Progress for what editing first needs made) or for reading.
  virtual void hangLayers(QTreeWidgetItem *NodeParent, bool bEdit, TzkSplash &Progress) = 0;
  // CreateDB made the file with all its tables (closed again); a module that starts with rows of
  // its own writes them here.
  virtual void Created(TzkSplash &Progress) { (void)Progress; }

  // One kind of display layer: how to tell it, how to make one, the table it shows.
  struct TLayerKind {
    std::function<bool(const TGIS_Layer *)> Is;
    std::function<std::unique_ptr<TzkPlanModuleLayer>()> Make;
    size_t Table;
  };
  // The kind of the display layer class L, made for MyDB and filled from table iTable.
  template <class L, class DB>
  static TLayerKind LayerKind(DB *MyDB, size_t iTable) {
    return {[](const TGIS_Layer *l) { return dynamic_cast<const L *>(l) != nullptr; },
            [MyDB]() -> std::unique_ptr<TzkPlanModuleLayer> { return std::make_unique<L>(MyDB); }, iTable};
  }
  // Per kind the last layer of its kind in the main map, its unsaved changes dropped, else a new
  // one; each filled from its table under the current scope. Needs the tables open.
  std::vector<TzkPlanModuleLayer *> OpenLayersOf(const std::vector<TLayerKind> &Kinds);
  // Hands the layers this database owns to the legend, to hang under sCaption below NodeParent
  // (see TzkDefs::OnAddModuleLayers); those it takes are the legend's, the rest stay here.
  void HandOver(QTreeWidgetItem *NodeParent, const QString &sCaption, const std::vector<TGIS_Layer *> &Layers,
                bool bActive, const QString &sSubGroup = QString());
  // Copies an object's row (its shape in its own layer) into the table with the fields of equal
  // name and, with sDocsDir, its documents; false when its shape is gone.
  bool CopyFeatureRow(TzkFeature *Feature, TzkLayerSQLite *layDst, const QString &sDocsDir);
  // Copies Parent's objects into Levels[0], each copied one's objects into Levels[1] and so on;
  // the objects below one that failed are skipped. False when any copy failed.
  bool CopyTree(TzkFeature *Parent, const std::vector<TzkLayerSQLite *> &Levels, const QString &sDocsDir);
  // Copies the sameby's own documents folder of the source plan into sDocsDir.
  void CopySameByDocs(TzkFeature *SameBySrc, const QString &sExtId, const QString &sDocsDir);
  // Saves every table when ok, else drops what the copy left in them; ok.
  bool SaveCopied(bool ok);
  // Takes a display layer a map holds on as this database's (its changes are the caller's to
  // drop); the map keeps owning it. One that another database owned is owned here from then on.
  void Adopt(TzkPlanModuleLayer &lay);
  // Takes a new display layer on, owned here until it is handed over; returns it.
  TzkPlanModuleLayer *Adopt(std::unique_ptr<TzkPlanModuleLayer> lay);
  // Whether a layer made here is still owned here, waiting for the legend or a project to take it.
  bool Waiting(const TGIS_Layer *lay) const;
  // Frees the layers this database still owns.
  void FreeWaiting();
  // Hands the layers this database owns to the legend in the nested groups Groups below
  // NodeParent, each active as paired (see TzkDefs::OnAddModuleLayersIn); those it takes are the
  // legend's, the rest stay here.
  void HandOverIn(QTreeWidgetItem *NodeParent, const QStringList &Groups,
                  const std::vector<std::pair<TGIS_Layer *, bool>> &Layers, bool bExpand);
  bool AllTablesOpen() const;
  // The scope of every open table and of those opened later.
  void SetScope(const QString &sScope);

  bool FbInEdit = false;

private:
  bool OpenTables(TzkSplash &Progress);
  std::unique_ptr<TzkLayerSQLite> makeTable(const TTable &Table);

  QString FsPath;
  QString FsScope;
  QString FsBackupPrefix;
  bool FbActive = false;
  std::vector<TTable> FTables;
  std::vector<std::unique_ptr<TzkLayerSQLite>> FlayTables;
  std::vector<QString> FlstOpenErrors;
  TzkLayerFields FFlds;
  // Takes a layer out of the list, with its ownership when it is owned here.
  std::unique_ptr<TGIS_Layer> forget(const TGIS_Layer *lay);

  // The live display layers of this database; Own holds those it owns, and is null once a layer
  // is handed over and for a layer a map owns.
  struct MadeLayer {
    TzkPlanModuleLayer *Layer;
    std::unique_ptr<TGIS_Layer> Own;
  };
  std::vector<MadeLayer> FlstMade;
};

// The check of a module's database: creates the file when it is missing and upgrades the tables
// when the stored layout stamp is not the current one.
class TzkPlanModuleLayersCheck {
public:
  QStringList Log() const { return FlstLog; }
  // The file is missing or the stamp is not the current one.
  bool Required();
  // Asks the user; true when nothing needed asking or the user said yes.
  bool Prepare();
  // Creates or upgrades the tables, shown in Progress; only when all are right is the stamp written.
  bool Execute(TzkSplash &Progress);

protected:
  // sModule names the files to the user, in double quotes where the files are named with
  // bQuoted; Words name the tables, in the layout's order.
  TzkPlanModuleLayersCheck(TzkPlanModuleDB *DB, const QString &sModule, const QString &sVersionValue,
                           const QString &sVersion, const QStringList &Words, bool bQuoted = false)
      : FDB(DB), FsModule(sModule), FsVersionValue(sVersionValue), FsVersion(sVersion), FlstWords(Words),
        FbQuoted(bQuoted) {}

private:
  TzkPlanModuleDB *FDB;
  QString FsModule;
  QString FsVersionValue;
  QString FsVersion;
  QStringList FlstWords;
  QStringList FlstLog;
  bool FbQuoted;
};
