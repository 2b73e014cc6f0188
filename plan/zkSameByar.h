#pragma once
// Every Swedish sameby from the built-in table, the samebyar polygons of the VAZAVEZA data and the
// boundary line layers ("$SameBy=" + internal id) that the table of contents shows.
#include "kit/GisTypes.h"
#include "platform/Property.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

class TGIS_Layer;
class TGIS_LayerVector;
class TGIS_Shape;
class TzkSameByar;

enum TzkSameByType : int { sbtNone, sbtFjall, sbtSkogs, sbtKoncession };
// Where a sameby's boundary line comes from: its own polygons in "sameby.shp", or the boundary
// arcs of "bygrans.shp" and "gransbest.shp".
enum TzkSameByGransType : int { sbgtPoly, sbgtArc };

// The layer tag of boundary layers.
inline const QString zkSameByLayerTag = QStringLiteral("$SameBy=");

class TzkSameBy {
public:
  explicit TzkSameBy(TzkSameByar *Owner);
  // A row outside the built-in table (a list's Add takes it over).
  TzkSameBy(const QString &Namn, const QString &ExtId, int IntId);

  QString Namn() const { return FsNamn; }
  QString NamnFD() const { return FsNamnFD; }
  QString Kontakt() const { return FsKontakt; }
  QString ExtId() const { return FsExtId; }
  int IntId() const { return FiIntId; }
  int UId() const { return FiUId; }
  TzkSameByType SBType() const { return FSBType; }
  TzkSameByGransType GransType() const { return FGransType; }
  MIRVALO_PROPERTY(bool, Selected, FbSelected)
  TGIS_Point PntLabel() const { return FPntLabel; }
  TzkSameByar *Owner() const { return FOwner; }

  // "Årstider " + the name made file-safe + ".rtf".
  QString ArstidBeskrivningDefaultName() const;
  // A new boundary line layer of this sameby (the caller owns it), or null.
  std::unique_ptr<TGIS_LayerVector> CreateLayerLine();
  // Adds the label point and the boundary arc assembled from the arc sources; laySrc2 may be null.
  bool CreateLayerLineAddDataArc(TGIS_LayerVector *laySrc1, TGIS_LayerVector *laySrc2, TGIS_LayerVector *layDst);
  // Adds the sameby's polygon from the list's polygon layer.
  bool CreateLayerLineAddDataPoly(TGIS_LayerVector *layDst);

private:
  friend class TzkSameByar;
  TzkSameByar *FOwner;
  QString FsNamn;
  QString FsNamnFD;
  QString FsKontakt;
  QString FsExtId;
  int FiIntId = 0;
  int FiUId = 0;
  TzkSameByType FSBType = sbtNone;
  bool FbSelected = false;
  TGIS_Point FPntLabel{0, 0};
  TzkSameByGransType FGransType = sbgtPoly;
};

class TzkSameByar {
public:
  // The built-in table; the polygons come from "sameby.shp" under sSourceFolder (the VAZAVEZA
  // list folder; DefaultSourceFolder() when empty). A missing file leaves LayerPoly null.
  TzkSameByar();
  explicit TzkSameByar(const QString &sSourceFolder);
  ~TzkSameByar();
  Q_DISABLE_COPY(TzkSameByar)

  // Where the boundary sources lie when the list is made without a folder: the newest
  // DataRoot\vAzaVeza\LstGIS.* of the definitions object; empty without one.
  static QString DefaultSourceFolder();
  QString SourceFolder() const { return FsSourceFolder; }

  int Count() const { return int(FItems.size()); }
  TzkSameBy *ItemsGet(int iInd) const { return FItems.at(size_t(iInd)).get(); }
  void Clear();
  // Appends a row of its own, after the built-in ones.
  void Add(std::unique_ptr<TzkSameBy> by);

  // By external id ignoring case, else by internal id written in decimal; the empty text gives
  // the first row ("Ej angiven"); null when none.
  TzkSameBy *Find(const QString &sId) const;
  TzkSameBy *Find(const char *sId) const { return Find(QString::fromUtf8(sId)); }
  // The sameby whose polygon shares interior with the shape; null unless exactly one does.
  TzkSameBy *Find(const TGIS_Shape &Shape) const;
  QString SameByText(const QString &sId) const;
  void SelectAll(bool bSelect);
  // Kept for callers that re-lay the legend after a selection; it has no visible effect.
  void SelectionVisible() {}
  // The VAZAVEZA samebyar layer keeps its own style.
  void ParamsAssign(TGIS_LayerVector *layByar) { (void)layByar; }

  MIRVALO_PROPERTY(TzkSameBy *, CurrentBy, FCurrentBy)

  // The polygons of "sameby.shp" in memory; null when the file was missing or unreadable.
  TGIS_LayerVector *LayerPoly() const { return FLayerPoly; }
  // The sameby's polygon in LayerPoly; null without the layer or a polygon of the sameby there.
  TGIS_Shape *Polygon(const TzkSameBy *by) const;
  // Hands the polygon layer to a viewer; the list keeps using it but no longer frees it.
  std::unique_ptr<TGIS_LayerVector> ReleaseLayerPoly();
  QString PathSameBy() const { return FsPathSameBy; }

  // The boundary layer "$SameBy=0" of all samebyar, or null when "bygrans.shp" is missing.
  std::unique_ptr<TGIS_LayerVector> CreateLayerLine();
  // The boundary layer for a stored layer tag ("$SameBy=105 (Gabna)"), or null.
  std::unique_ptr<TGIS_LayerVector> CreateLayerLine4SameBy(const QString &sLayerTag);
  // An empty boundary layer, styled.
  static std::unique_ptr<TGIS_LayerVector> CreateLayerLineEmpty(int iIntId, int iEPSG);
  // Opens "bygrans.shp" into lay1 and "gransbest.shp" into lay2 (null when missing); false when
  // "bygrans.shp" is missing. Looks under sSourceFolder, DefaultSourceFolder() when empty.
  static bool CreateLayerLineInputLayers(std::unique_ptr<TGIS_LayerVector> &lay1,
                                         std::unique_ptr<TGIS_LayerVector> &lay2,
                                         const QString &sSourceFolder = {});
  static void LayerLineDefaultParam(TGIS_LayerVector *layLine);
  // The default style showing only the samebyar of a comma-separated list of internal ids.
  static void LayerLineSelectedParam(TGIS_LayerVector *layLine, const QString &sIntId);
  // The boundary layer of all samebyar among the main viewer's layers (in drawing order):
  // layCurrent when it is one of them, else the first named "$SameBy=0" without a scope; null
  // when none. layCurrent unchanged while there is no polygon layer.
  TGIS_Layer *Search4ViewerLayer(const std::vector<TGIS_Layer *> &ViewerLayers, TGIS_Layer *layCurrent) const;

  // The first file under a folder, depth first, whose name ends with sName (ignoring case),
  // opened as a vector layer; null when none opens.
  static std::unique_ptr<TGIS_LayerVector> OpenSource(const QString &sFolder, const QString &sName);

private:
  void fill();
  void loadLayerPoly();

  std::vector<std::unique_ptr<TzkSameBy>> FItems;
  QString FsSourceFolder;
  QString FsPathSameBy;
  TGIS_LayerVector *FLayerPoly = nullptr;
  std::unique_ptr<TGIS_LayerVector> FLayerPolyOwned;
  TzkSameBy *FCurrentBy = nullptr;
};

// The season calendars, which the definitions object reaches together with the samebyar.
#include "plan/zkMinaAr.h"
