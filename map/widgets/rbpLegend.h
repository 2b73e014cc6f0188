#pragma once
// The table of contents with the reindeer-husbandry plan added: the group "Min by" with the
// inventory points, the grazing lands once per type and once per season, the consultation areas,
// the grazing history by year, the module layers, the sameby's border and reference themes.
#include "map/widgets/zkLegend.h"

#include <QPointer>

class TGIS_LayerVector;
class TGPSCollars;
class TfrmBetesland;
class TfrmInvPkt;

class TrbpLegend : public TzkLegend {
  Q_OBJECT
public:
  // The plain legend with its tree reduced to the root.
  TrbpLegend(QWidget *Owner, TzkDefs *Defs);
  ~TrbpLegend() override;

  // Adds the own sameby's group "Min by"; nothing when the tree holds it already. A missing plan
  // folder is reported and adds nothing.
  virtual void AddByn();
  // The public data set: the VAZAVEZA themes, the public surrounding factors, the samebyar's
  // borders and the backgrounds, with the viewer's painting held back meanwhile; an empty map
  // then shows the VAZAVEZA group.
  virtual void AddPublicData();
  // The compiled plans of the samebyar the user picks, under "Mina byar": per sameby, per
  // grazing-land type and per season, each layer once in the map; a sameby shown already is
  // passed over. The missing "ByarData" folder is told.
  void AddByar();
  // The group "Bakgrunder" (existing or new): the blue map, the satellite mosaics and the maps
  // of Sweden whose files the data folder holds, each inactive. No refresh.
  QTreeWidgetItem *AddBakgrunder();
  // The current sameby's border, active and selected, last under the root; the border shown
  // already is selected again. Nothing without a sameby or the samebyar's polygons.
  void AddByGrans();
  // The SMHI 2018 themes from the project "SMHI.mvp" of the own files' "Projekt", once; tells
  // how to install them when the project or the data folder is missing.
  void AddSMHI2018();
  // The SMHI 2021 snow scenarios as the group "SMHI snö 2021", once; tells how to install them
  // when the snow folder holds none of their files.
  void AddSMHISnow();
  // The public surrounding-factor themes; the visible extent stays as it was.
  void OmvarldAdd(bool bRefresh);

  // The consultation areas as "Samråd, ytor" under NodeParent ("Min by" when null); null when the
  // viewer shows the file already, or there is no parent, file or layer.
  TGIS_LayerVector *AddLayerSamrad(QTreeWidgetItem *NodeParent);
  // The group "Betesmarkshistorik" under NodeParent ("Min by" when null) with the layer of all
  // records ("Alla år", returned) and one layer per year group; null when nothing was made.
  TGIS_LayerVector *AddLayerBetMarHist(QTreeWidgetItem *NodeParent);
  // One layer per year group under the history group (null: the one under "Min by"); true when
  // at least one was added.
  bool AddLayerBetMarHistAr(QTreeWidgetItem *NodeParent);
  // Deletes the year layers of the history group, keeping the group and "Alla år".
  void DeleteLayerBetMarHistAr();
  // A plan module's display layers under its group sCaption below NodeParent ("Min by", else the
  // tree's first node, when null), from the last layer to the first, each with the program's
  // stored layer properties; null entries and layers the map or the legend holds already are
  // passed over. The legend takes the layers it hangs out of Layers; those left stay the caller's.
  // No refresh. With sSubGroup only the first layer hangs in the group, the others in a new child
  // group sSubGroup after it.
  void AddModuleLayers(QTreeWidgetItem *NodeParent, const QString &sCaption,
                       std::vector<std::unique_ptr<TGIS_Layer>> &Layers, bool bActive,
                       const QString &sSubGroup = QString());
  // The same in nested groups Groups (the deeper ones direct children found by text), each layer
  // active as paired; with bExpand the groups are expanded.
  void AddModuleLayersIn(QTreeWidgetItem *NodeParent, const QStringList &Groups,
                         std::vector<std::pair<std::unique_ptr<TGIS_Layer>, bool>> &Layers, bool bExpand);

  // The attribute windows, made and registered on first read; not shown here.
  TfrmBetesland *BetesLandForm();
  TfrmInvPkt *InvPktForm();

  // Overrides of the plain legend.
  void PopUpMenuPopup() override;
  using TzkLegend::AddThemeSingle;
  // An ".SQLite" file is added as a position database (nothing when it is not one); any other
  // file as the plain legend adds it.
  QTreeWidgetItem *AddThemeSingle(const QString &sPath, QTreeWidgetItem *ParentNode) override;
  using TzkLegend::Close;
  // Both refuse while an editor is open, with a message naming it.
  void Close(QWidget *frmKeepOpen) override;
  void DeleteThemes() override;
  QTreeWidgetItem *VAZAVEZAAdd(bool bMinBy, bool bRefresh) override;
  void VAZAVEZAShowForm() override;

  // The export window for the selected samebyar; nothing while nothing is selected, the
  // export's reason when there is nothing to export.
  void DoExport();

  // "Positionsdatabas ...": the position-database window of the registry, handed this legend.
  void PosDB();
  // "Beskriv RAU ...": the selected collar layer in the position stepper at the top of Panel.
  void GPSCollar(QWidget *Panel);
  TGPSCollars *GPSCollars() const { return FGPSCollars; }
  // "Beräkna intensitet utifrån positioner ...": the intensity window, shown modally and freed.
  void LandUse();
  // "Beräkna RIVO från positioner ...": the home-range window on this legend, modal, then freed.
  void BrownianBridges();
  // "Mina årstider": the season calendar of the definitions object, edited in its window.
  void MinaArsTider();
  // The backup window, shown only while the map holds no theme; otherwise its reason is shown.
  void BackUp();
  // The plan replication from a client installation, on the server only and with an empty map.
  void Replica();
  void ReplicaArcGISServer();
  void ReplicaSamrad();
  void ReplicaBetMarHist();

  // The image catalogue of the current sameby (nothing when none is chosen), or of every sameby.
  void ImgCat4SameBy();
  void ImgCat4SameByar();

  // Opens the season description of every selected sameby group (one holding a sameby border
  // and inventory points), else of my sameby; tells when there is no sameby to look in.
  void ArstidsBeskrivning();
  // The first "Årstid*.rtf" of the plan folder or of its parent opens; without one, asks to
  // create an empty document under the current sameby's default name and opens it. False only
  // when the folder does not exist.
  bool ArstidsBeskrivningOpen(const QString &sDir);
  // Brings manuals that are missing or older here from the file fetcher's folder and from the
  // program folder's (the user's guide), then lets the user open one of the data folder's "Manualer"
  // (the program folder's when there is none). A manual that could not be copied is named, and
  // without any manual the user is told where to get them.
  void Manualer();
  // Copies the fetcher's sSubDir (and its sub-folders) into the data folder: a missing or older
  // local file is replaced and takes the fetched file's time; a local file as new or newer stays.
  // Returns the files that could not be copied.
  QStringList ManualerCopyNewer(const QString &sSubDir);
  // Copies the files of S below T where T lacks them or holds an older copy, keeping their times;
  // a file that could not be copied is added to Failed.
  static void ManualsCopyNewer(const QString &S, const QString &T, QStringList &Failed);

  // The empty season description: one line of RTF (A4, Swedish, the usual styles) and a line break.
  static QString TxtArstidsBeskrivningEmpty();
  // The captions of the table of contents' group of other samebyar and of its group per sameby.
  static QString TxtMinaByar() { return QStringLiteral("Mina byar"); }
  static QString TxtPerBy() { return QStringLiteral("Per by"); }
  static QString TxtNoSameBy() { return QStringLiteral("Inga sameby funnen. Markera en sameby och försök igen."); }
  static QString TxtArstidsBeskrivningCreate() {
    return QStringLiteral("Hittar ingen årstidsbeskrivning. Ska ett tomt dokument (%1) skapas?");
  }
  static QString TxtArstidsBeskrivningWriteFailed() { return QStringLiteral("Kunde inte skapa %1: %2"); }
  static QString TxtNoManuals() { return QStringLiteral("Det finns inga manualer. Hämta dem med Mirvalo uppdatering."); }
  static QString TxtManualNotCopied() { return QStringLiteral("Manualen %1 kunde inte kopieras till %2."); }
  static QString TxtManualsNotCopied() { return QStringLiteral("%1 manualer kunde inte kopieras till %2, bland dem %3."); }

  // Switches every grazing-land layer of the viewer between filled and hollow.
  void BetesLandFillToggleClick(QObject *Sender);
  void BetesLandFillToggle();

  // The texts the popup entry and the editing refusal use.
  static QString TxtBetesLandFillToggle() { return QStringLiteral("Genomskinliga/fyllda betesland"); }
  static QString TxtNotWhileEditing() { return QStringLiteral(": ej tillåtet att ta bort teman under pågående redigering"); }

  // A grazing land hangs once per type and once per season: the season view orders the map,
  // a land moves only within its season, a season only within its "Per årstid", and a move
  // that would not show is refused.
  bool NodeOrdersLayer(const QTreeWidgetItem *Node) const override;
  QString NodeMoveRefused(const QTreeWidgetItem *Node, const QTreeWidgetItem *NewParent) const override;
  // "%1" the group, by its path, where the nodes that set the order stand.
  static QString TxtLandsOrderedUnder() { return QStringLiteral("Betesland ritas i den ordning de har under %1: flytta dem där."); }
  static QString TxtThemesOrderedUnder() { return QStringLiteral("Teman ritas i den ordning de har under %1: flytta dem där."); }
  static QString TxtStaysInSeason() { return QStringLiteral("Betesland kan bara flyttas inom sin årstid (%1)."); }
  static QString TxtSeasonStaysInView() { return QStringLiteral("En årstid kan bara flyttas inom Per årstid."); }

private:
  // Tells the user and gives true while an editor is at work.
  bool refusedWhileEditing();
  // True when sDir is a folder; else says "Mappen <sDir>/ måste finns." and hides the progress
  // window.
  bool folderThere(const QString &sDir);
  // A module's layer that no viewer, tree node or map holds yet goes under the node that node()
  // gives (made on first need), inactive while its look is set and then active when bActive; the
  // legend takes it out of lay. False only when node() gives none.
  bool hangLayer(std::unique_ptr<TGIS_Layer> &lay, const std::function<QTreeWidgetItem *()> &node, bool bActive);
  TGIS_LayerVector *historyLayer(const QString &sPath, const TGIS_Color &color);

  QPointer<TfrmBetesland> FfrmBetesLand;
  QPointer<TfrmInvPkt> FfrmInvPkt;
  TGPSCollars *FGPSCollars = nullptr;
};
