#pragma once
// Position intensity: the collar point layers shown on the main map laid as corridors of time into
// a sparse grid of reindeer-hours, turned into reindeer-hours per km² and year, divided into twelve
// classes of equal counts and written as a palette image with its world, reference-system,
// parameter and legend files.
#include "kit/GisTypes.h"
#include "platform/Property.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <memory>
#include <vector>

class TGIS_CSCoordinateSystem;
class TGIS_LayerVector;
class TGIS_Shape;
class TGIS_Topology;
class TGIS_ViewerBase;

// Where the computation's messages go (the window's memo).
class TzkMemo {
public:
  virtual ~TzkMemo() = default;
  virtual void Clear() = 0;
  virtual void Add(const QString &sLine) = 0;
};

// A memo that only keeps its lines.
class TzkMemoLines : public TzkMemo {
public:
  void Clear() override { Lines.clear(); }
  void Add(const QString &sLine) override { Lines << sLine; }
  QStringList Lines;
};

// One position: the point in the map's reference system and its time (days).
struct TPosRec {
  TGIS_Point Pnt;
  double DT = 0;
};
using TPosRecs = std::vector<TPosRec>;

class TSortedItemList;

// The sparse raster: row -> column -> value; only cells that received time exist.
class TGrid {
public:
  // 0 for a cell that does not exist.
  float PixelGet(int iRow, int iCol) const;
  void PixelSet(int iRow, int iCol, float Value);
  // Each cell's value plus its addition, in single precision as PixelSet stores it; the columns
  // in increasing order, so that the row is walked once rather than searched per cell.
  void RowAdd(int iRow, const std::vector<std::pair<int, double>> &Cells);
  // Every cell's value times dCorrection, stored back and appended to sl, which takes the
  // smallest, largest and mean of them.
  void Assign2SortedList(TSortedItemList &sl, double dCorrection);
  void Clear() { FRows.clear(); }
  // The number of cells that exist.
  int Count() const;
  const std::map<int, std::map<int, float>> &Rows() const { return FRows; }

private:
  std::map<int, std::map<int, float>> FRows;
};

constexpr int kLandUseClasses = 12;

// A corridor piece (a polygon, holes and several parts allowed) cut by axis-aligned cells
// exactly and without a general overlay: most cells of a piece lie wholly inside or outside it,
// and a cell the outline crosses only needs its rings clipped to a rectangle.
class TCorridorPiece {
public:
  explicit TCorridorPiece(const TGIS_Shape &Piece);
  // Whether the point lies inside the piece, not on an outline.
  bool Inside(const TGIS_Point &P) const;
  // The area of the piece inside the box.
  double AreaIn(const TGIS_Extent &Box);

  // A band from y0 to y1 (borders included) whose cells follow: where the outline runs in it,
  // where it crosses the line y = yc, and the area inside one box of it.
  void BandSet(double y0, double y1, double yc);
  // The x ranges of the outline's segments within the band.
  const std::vector<std::pair<double, double>> &BandSpans() const { return FSpans; }
  // Whether a point on the line y = yc that lies on no outline is inside.
  bool BandInside(double x) const;
  // Inside as above, for a point in the band.
  bool BandInside(const TGIS_Point &P) const;
  // The area of the piece in the band between x0 and x1.
  double BandAreaIn(double x0, double x1);

private:
  std::vector<std::vector<TGIS_Point>> FRings;
  std::vector<double> FWeights;  // per ring: +1 or -1, so that the signed areas add to the piece's
  std::vector<std::vector<TGIS_Point>> FBand;
  std::vector<std::pair<double, double>> FSpans;
  std::vector<std::pair<TGIS_Point, TGIS_Point>> FBandSegments;
  std::vector<double> FCrossings;
  std::vector<TGIS_Point> FWork, FWork2;
  double FYc = 0;
};

// The class statistics: the values of the last run, sorted descending, their bounds and colours.
class TSortedItemList {
public:
  // The default colours, and reset.
  TSortedItemList();

  // Empties the list: the smallest value the largest double, the largest the smallest positive
  // double, the mean 0. The colours stay.
  void ReSet();
  // Sorts descending and takes the twelve class bounds from equal counts.
  void Sort();
  // The first class whose bound is smaller than the value; 11 when there is none.
  int ColorIx(double Value) const;
  TGIS_Color Color(double Value) const { return FarrColors[size_t(ColorIx(Value))]; }
  // The layer parameter file: white transparent, the layer half transparent.
  static void ParamSave(const QString &sPath);
  // Hue, saturation and lightness on a 0 to 255 scale, alpha 255.
  static TGIS_Color ColorFromHSL(int iHue, int iSat, int iLight);
  // Class i's colour: darkest red for class 0 to pale blue for class 11.
  static TGIS_Color DefaultColor(int i);

  std::vector<float> Items;
  double FdMin = 0, FdMax = 0, FdMean = 0;
  std::array<TGIS_Color, kLandUseClasses> FarrColors;
  std::array<float, kLandUseClasses> FarrValues{};
};

// The computation and writing of the intensity raster; the intensity window drives it.
class TLandUse {
public:
  TLandUse();
  ~TLandUse();
  Q_DISABLE_COPY(TLandUse)

  // The defaults: cell 25 m, corridor 250 m, 10,000 m and 48 hours between positions.
  void ReSet();
  // The collar point layers of the map: active vector layers of point shapes with a field
  // "TimeStamp", opened. False, with a message, when there is none.
  bool LayersCollect();
  // The working extent (a layer not wholly in view contributes the visible extent) and the grid
  // of whole cells over it. False, with a message, when there is no area.
  bool GridPrepare();
  // The grid of hours; an error ends the run with a message, keeping what was laid so far.
  bool Execute();
  // Values per km² and year, statistics and class bounds.
  void ClassesCompute();
  // The image at Path with its legend table (.csv), parameter file (+".ini"), reference system
  // (+".prj") and world file (.bpw or .pgw). False, with a message, on failure.
  bool OutputWrite();
  // "c kolumner * r rader =  n pixlar" and its colour.
  QString GridSize() const;
  QColor GridSizeColor() const;

  // The map whose layers are used; the main map viewer unless set.
  TGIS_ViewerBase *Viewer() const;
  void SetViewer(TGIS_ViewerBase *Value) { FViewer = Value; }
  MIRVALO_PROPERTY(TzkMemo *, MyMemo, FMyMemo)

  MIRVALO_PROPERTY(double, CellSize, FdCellSize)
  MIRVALO_PROPERTY(double, WidthOfTrack, FdWidthOfTrack)
  MIRVALO_PROPERTY(double, MaxDistBetween2Points, FdMaxDistBetween2Points)
  MIRVALO_PROPERTY(double, MaxTimeBetween2Points, FdtMaxTimeBetween2Points)
  MIRVALO_PROPERTY(QString, Path, FsPath)

  const TGIS_Extent &Extent() const { return FExtent; }
  int Rows() const { return FiRows; }
  int Cols() const { return FiCols; }
  // Centre of the upper-left cell.
  TGIS_Point GridOrigin() const { return FGridOrigin; }
  const TGrid &Grid() const { return FGrid; }
  double TotalTimeSpan() const { return FdtTotalTimeSpan; }
  TSortedItemList &MyStat() { return *FMyStat; }
  // A new statistics list with the default colours.
  void MyStatRenew();
  const std::vector<TGIS_LayerVector *> &Layers() const { return FLayers; }

  // The output files that belong to an image path.
  static QString CsvPath(const QString &sPath);
  static QString WorldPath(const QString &sPath);
  static bool IsBmp(const QString &sPath);

  static QString TxtNoLayers() { return QStringLiteral("Inga synliga halsbandsfiler i innehållsförteckningen"); }
  static QString TxtNoExtent() { return QStringLiteral("Hittar inget område för beräkningar (extent)"); }

private:
  void memoAdd(const QString &s) const;
  TPosRecs positions(TGIS_LayerVector &Layer) const;
  void CorridorHalfAdd(const TPosRec &A, const TPosRec &P);

  TzkMemo *FMyMemo = nullptr;
  TGIS_ViewerBase *FViewer = nullptr;
  std::vector<TGIS_LayerVector *> FLayers;
  std::unique_ptr<TSortedItemList> FMyStat;
  TGIS_Extent FExtent;
  std::shared_ptr<TGIS_CSCoordinateSystem> FCS;
  double FdCellSize = 25;
  double FdCellSize2 = 12.5;
  int FiRows = 0, FiCols = 0;
  TGrid FGrid;
  std::unique_ptr<TGIS_Topology> FTopo;
  std::unique_ptr<TGIS_Shape> FPrevious;
  TGIS_Point FGridOrigin;
  double FdtTotalTimeSpan = 0;
  QString FsRunError;  // the error that ended the last Execute
  QString FsPath;
  double FdWidthOfTrack = 250;
  double FdMaxDistBetween2Points = 10000;
  double FdtMaxTimeBetween2Points = 48;
};
