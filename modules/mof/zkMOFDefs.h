#pragma once
// The module objects of the surrounding factors ("Mina omvärldsfaktorer") and of the own land-use
// themes ("Min vazaveza"): one family of classes over two databases of the same layout. A module
// object owns its database component, the symbol sets and the grouping levels, finds a saved
// project's layers again and works out how every shape of a category layer is drawn from the
// shape's own fields.
#include "core/zkProjectMyClasses.h"
#include "kit/GisTypes.h"

#include <functional>
#include <memory>

class TGIS_Shape;
class TzkLinjeFonts;
class TzkMOFDB;
class TzkMOFKategoriNivaer;
class TzkMOFLayer;
class TzkSymbolFonts;
class TzkYtaFonts;

enum TzkMOFDBType { mofMOF, mofMIR };

class TzkMOFDefsAbstract : public TzkProjectMyClass {
public:
  static constexpr bool Built = true;

  TzkMOFDefsAbstract();
  ~TzkMOFDefsAbstract() override;

  // By the database name: "DBNameMIR" in any case is the own land-use themes, all else the
  // surrounding factors.
  TzkMOFDBType MOFDBType() const;
  // The module's name as users see it.
  QString NameMOF() const;
  // The database name token; an empty one reads as "DBNameDefault".
  QString DBName() const { return FsDBName.isEmpty() ? QStringLiteral("DBNameDefault") : FsDBName; }
  // DataRoot + "/MOF/MOF Aktuell/MOF.sqlite", or for "DBNameMIR" "/MOF_MIR/MIR Aktuell/MIR.sqlite".
  QString DBPath() const { return DBPath(DBName()); }
  static QString DBPath(const QString &sDBName);

  // The database component, made on first use with the path of that moment.
  TzkMOFDB *DB();
  TzkSymbolFonts *SymbolFonts() const { return FSymbolFonts.get(); }
  TzkLinjeFonts *LinjeFonts() const { return FLinjeFonts.get(); }
  TzkYtaFonts *YtaFonts() const { return FYtaFonts.get(); }
  TzkMOFKategoriNivaer *KategoriNivaer() const { return FKategoriNivaer.get(); }
  // The settings key that keeps each category layer's visibility, shared by both modules.
  static QString RegLayProp();

  // Hangs every sameby's categories for reading; nothing while the database is open for editing
  // (the reading would drop the editor's unsaved changes).
  void Add2Viewer(QTreeWidgetItem *NodeParent, TzkSplash &Progress);
  // A saved project's layer: the class, the sameby, and the category named by the parent of the
  // layer's node.
  TzkProjectLayer FindLayer(const QString &sClassName, const QString &sSameBy, QTreeWidgetItem *Node,
                            TzkSplash &Progress) override;
  // A category layer goes back to the database that made it.
  void TakeBack(std::unique_ptr<TGIS_Layer> lay) override;
  // The text of a legend node's parent node, empty without one; set by the legend.
  using TNodeParentText = std::function<QString(const QTreeWidgetItem *Node)>;
  static TNodeParentText &OnNodeParentText();
  // Opens the database and lists every trio's point, line and polygon layer.
  const std::vector<TGIS_Layer *> *GetLayers(TzkSplash &Progress) override;

  // A shape's own drawing from its fields, for the category layers as they draw it.
  void AssignParamsPunkt(TzkMOFLayer *layMOF, TGIS_Shape *Shp) const;
  void AssignParamsLinje(TzkMOFLayer *layMOF, TGIS_Shape *Shp) const;
  void AssignParamsYta(TzkMOFLayer *layMOF, TGIS_Shape *Shp) const;
  // The stored 0x00BBGGRR colour as an opaque colour (the high byte is ignored).
  static TGIS_Color ColorFromStored(qint64 iStored);
  static qint64 ColorToStored(const TGIS_Color &Color);

  QString TxtMIRDBMissing() const;
  QString TxtMOFDBMissing() const;
  QString InfoTextKategorier() const;

protected:
  QString FsDBName;

private:
  // Sets up the shape's label; whether a point's symbol is drawn.
  bool AssignLabelParams(TzkMOFLayer *layMOF, TGIS_Shape *Shp) const;

  std::unique_ptr<TzkMOFDB> FDB;
  std::unique_ptr<TzkSymbolFonts> FSymbolFonts;
  std::unique_ptr<TzkLinjeFonts> FLinjeFonts;
  std::unique_ptr<TzkYtaFonts> FYtaFonts;
  std::unique_ptr<TzkMOFKategoriNivaer> FKategoriNivaer;
};

class TzkMOFDefs : public TzkMOFDefsAbstract {
public:
  TzkMOFDefs() { FsDBName = QStringLiteral("DBNameDefault"); }
};

class TzkMIRDefs : public TzkMOFDefsAbstract {
public:
  TzkMIRDefs() { FsDBName = QStringLiteral("DBNameMIR"); }
};

// Each made on first use and held by the definitions object's module registry.
TzkMOFDefs *GetMOFDefs();
TzkMIRDefs *GetMIRDefs();
void FreeMOFDefs();
void FreeMIRDefs();
