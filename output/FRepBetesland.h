#pragma once
// The summary report of a plan: introduction pages, the area and GPS tables with their charts,
// the season maps, the season description and the tract table in a portrait document, and the
// list of all grazing lands with its comments in a landscape one, each saved as a PDF file.
#include "output/zkRBPStat.h"
#include "output/zkRepBands.h"
#include "plan/zkArstider.h"

#include <QLocale>
#include <QObject>

#include <memory>
#include <vector>

class TGIS_Layer;
class TGIS_LayerVector;
class TGIS_Shape;
class TGIS_ViewerBmp;
class TzkRBPExportShape;

// The enlargement of a designed page for a paper size, r being its longer side over its shorter:
// r^4 for "A0", r^3 "A1", r^2 "A2", r "A3", 1/r "A5"; 1 for "A4" and any other name.
double zkRepPageFactor(const QString &sPageSize, double r);
// An area in square metres as the grazing-land list shows it: below 5000 in m2 without
// decimals, below 500000 in hectares, else in square kilometres, with one decimal.
QString zkRepArealText(double m2, const QLocale &loc = QLocale());

// One row of the grazing-land list.
struct TzkRepBLRow {
  int SamebyId = 0;
  int Order = 0;
  int Arstid = 0;     // season code
  int BLandTypS = 0;  // sort order of the land type
  const TGIS_Shape *ObjSelf = nullptr;
  const TGIS_Shape *ObjParent = nullptr;
  int ParentPart = 0;
  int ChildCount = 0;
  int BLandTyp = 0;   // land type ordinal: key 0, core 1, tract 2, measure 3, low-use 4
  QString Namn;
  int PntCount = 0;
  int PntCountI = 0;
  int SrvIdDup = 0;
};

class TfrmRepBetesland : public QObject, public TzkRBPReportIntf {
public:
  explicit TfrmRepBetesland(QObject *Owner = nullptr);
  ~TfrmRepBetesland() override;

  bool Prepare(TzkRBPStatBetesTrakt &Stat) override;
  // The landscape document holds only the grazing-land list: without it no file is written.
  bool SaveLandscape(const QString &sPath) override;
  bool SavePortrait(const QString &sPath) override { return SaveAsPDF(sPath, false); }
  // Writes one document beside sPath and puts it in its place once whole; false, after the
  // error box, when it cannot be written.
  bool SaveAsPDF(const QString &sPath, bool bLandscape);

  // The grazing-land list of the prepared statistics, in print order.
  void BeteslandListFill();
  const std::vector<TzkRepBLRow> &BeteslandList() const { return FBLRows; }
  // The comment lines of a row, in print order.
  QStringList BeteslandComments(const TzkRepBLRow &Row) const;

  // The texts of one row of a statistics table, column by column (item as Prepare gives it).
  QStringList StatRow(const QString &Item) const;
  QStringList StatGPSRow(const QString &Item) const;
  QStringList StatTraktRow(int iTrakt) const;
  // The header's info text of the statistics and map sections: the date of the latest change of a
  // single sameby's plan; none for several samebyar or a plan without any change date.
  QString InfoText() const;

private:
  struct Sections;

  void designSections();
  void designIntro(TzkRepSection &rep, bool bLeverans);
  void designStat(TzkRepSection &rep, bool bGPS);
  void designMaps();
  void designBetestrakter(TzkRepSection &rep);
  void designBetesland(TzkRepSection &rep);

  void repCompositePortaitAddReports(TzkRepComposite &comp);
  void repCompositeLandscapeAddReports(TzkRepComposite &comp);
  void PageHeaderAdd(TzkRepSection &rep, const QString &sTitle, const QString &sInfo, const QString &sSubject);
  void PageFooterAdd(TzkRepSection &rep);
  void PageSizeApply(TzkRepSection &rep, const QString &sPageSize);
  void append(TzkRepComposite &comp, TzkRepSection &rep, const QString &sSubject, const QString &sInfo);

  void bandStatHeader1BeforePrint(TzkRepBand &band, const QString &item);
  void bandStat1BeforePrint(TzkRepBand &band, const QString &item);
  void bandStatGPS1BeforePrint(TzkRepBand &band, const QString &item);
  void bandExplainGPSBeforePrint(TzkRepBand &band);
  void bandStat2BeforePrint(TzkRepBand &band, const QString &item);
  void bandArstidBeskrBeforePrint(TzkRepBand &band);
  void bandBLItemBeforePrint(TzkRepBand &band, const QString &item);
  void bandMapsBeforePrint(TzkRepBand &band, const QString &item);
  void bandMapArstidPerSidaBeforePrint(TzkRepBand &band, const QString &item);

  TGIS_LayerVector *MapBaseLayer();
  void MapArstid(TzkRepElement &pic, int iArstid, TzkRepElement *lbl);
  void MapHelaAret(TzkRepElement &pic);
  void MapAtgard(TzkRepElement &pic);
  void MapLagUtn(TzkRepElement &pic);
  // Every polygon of one land type (measure or low-use areas) of every set.
  void mapAllOfKind(TzkRepElement &pic, const QString &sSubject, TBeteslandsTyp typ);
  void mapAddPolys(TGIS_LayerVector &lay, const std::vector<std::pair<const TGIS_Shape *, int>> &polys);
  void mapRender(TzkRepElement &pic, TGIS_LayerVector *lay, bool bOnePerPage);
  void MapSaveJPG(const TzkRepElement &pic, const TGIS_Extent &ext, const QString &sName);
  void logError(const QString &sText);

  void ParentFind(TzkRepBLRow &row, const std::vector<TzkRepBLRow> &candidates, int iTyp);
  void PointsCount();
  void ListOrder();

  TzkRBPStatBetesTrakt *FStat = nullptr;
  std::unique_ptr<TGIS_ViewerBmp> FViewer;
  std::vector<std::unique_ptr<TGIS_Layer>> FMapLayers;
  QString FsSubject;
  QString FsExportDir;
  QString FsExportFileName;
  std::vector<TzkRepBLRow> FBLRows;
  bool FbBLRowsMade = false;

  // The item lists Prepare sets.
  QStringList FItemsSeasons;
  QStringList FItemsTrakter;
  QStringList FItemsMapsAlla;
  QStringList FItemsMapPerSida;
  std::unique_ptr<Sections> FSections;
};

// The maker the program sets for the statistics (zkRBPReportCreate).
std::unique_ptr<TzkRBPReportIntf> zkRBPReportCreateBetesland(QObject *Owner);
