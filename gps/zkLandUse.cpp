/*
 * Spreads the time between successive positions over corridors in a sparse grid, scales the sums
 * to a yearly density, sorts them into classes and writes the result as a palette image with side
 * files. The steps share the members of TLandUse and build on each other: LayersCollect,
 * GridPrepare, Execute, ClassesCompute, OutputWrite. Execute hands each pair of neighbouring
 * positions to CorridorHalfAdd, which cuts the corridor into cell shares with TCorridorPiece and
 * adds them to TGrid. ClassesCompute then moves the scaled cell values into TSortedItemList, whose
 * class bounds and colours OutputWrite uses for both the image and the legend.
 */
#include "gps/zkLandUse.h"

#include "core/zkDefs.h"
#include "kit/GisCS.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/GisTopology.h"
#include "kit/GisViewerBase.h"
#include "platform/Exception.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QSaveFile>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

namespace {

// Nearest integer, a half to the even one.
long long landUseRound(double v) { return std::llround(std::nearbyint(v)); }

// The file written whole or not at all.
void saveText(const QString &sPath, const QByteArray &data) {
  QSaveFile f(sPath);
  if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
    throw Exception(QStringLiteral("Kunde inte skriva %1: %2").arg(QDir::toNativeSeparators(sPath), f.errorString()));
}

// "%.4f" with the platform's decimal mark and no digit grouping.
QString localFixed4(double v) {
  return QString::asprintf("%.4f", v).replace(QLatin1Char('.'), QLocale().decimalPoint());
}

// Only the last suffix is replaced and the folder is kept: "a.b.png" with ".csv" gives "a.b.csv".
QString withSuffix(const QString &sPath, const QString &sExt) {
  const QFileInfo fi(sPath);
  return fi.dir().filePath(fi.completeBaseName() + sExt);
}

// One segment's part in the even-odd inside test of p (a ray towards +x): false when p lies on it.
bool crossingStep(const TGIS_Point &a, const TGIS_Point &b, const TGIS_Point &p, bool &inside) {
  // Only the end b is compared with p, because in a closed ring each vertex gets its turn as b.
  if (b.X == p.X && b.Y == p.Y) return false;
  if (a.Y == p.Y && b.Y == p.Y) return !(std::min(a.X, b.X) <= p.X && p.X <= std::max(a.X, b.X));
  // One end counts as above only when strictly higher, so a ray through a shared vertex is not
  // counted once for each of its segments. A positive cross product puts p to the left of a->b;
  // for a rising segment that means the crossing lies to the right of p, for a falling one the
  // signs are reversed.
  if ((a.Y > p.Y) != (b.Y > p.Y)) {
    const double cross = (b.X - a.X) * (p.Y - a.Y) - (p.X - a.X) * (b.Y - a.Y);
    if (cross == 0) return false;
    if ((cross > 0) == (b.Y > a.Y)) inside = !inside;
  }
  return true;
}

// Where a point lies against one ring: 1 inside, 0 on its outline, -1 outside.
int ringSide(const std::vector<TGIS_Point> &ring, const TGIS_Point &p) {
  bool inside = false;
  // j trails i by one and starts at the last vertex, so the closing segment is covered without a
  // repeated first point.
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
    if (!crossingStep(ring[j], ring[i], p, inside)) return 0;
  return inside ? 1 : -1;
}

// Sutherland-Hodgman against one axis-parallel line: the part of the ring where the coordinate
// (y when onY, else x) is at least v (atLeast) or at most v. Exact for the area.
void clipRing(const std::vector<TGIS_Point> &in, std::vector<TGIS_Point> &out, bool onY, double v, bool atLeast) {
  // The output is emptied before the input is read, so in and out must be different vectors.
  out.clear();
  if (in.empty()) return;
  auto coord = [onY](const TGIS_Point &p) { return onY ? p.Y : p.X; };
  auto keep = [&](const TGIS_Point &p) { return atLeast ? coord(p) >= v : coord(p) <= v; };
  TGIS_Point a = in.back();
  bool aIn = keep(a);
  for (const TGIS_Point &b : in) {
    const bool bIn = keep(b);
    if (aIn != bIn) {
      // The two ends lie on different sides, so the divisor is not 0. With coordinates 0 and 10
      // and v = 4, t is 0.4. The cut coordinate is set to v itself rather than calculated, so that
      // it lies exactly on the line.
      const double t = (v - coord(a)) / (coord(b) - coord(a));
      out.push_back(onY ? TGIS_Point{a.X + t * (b.X - a.X), v} : TGIS_Point{v, a.Y + t * (b.Y - a.Y)});
    }
    if (bIn) out.push_back(b);
    a = b;
    aIn = bIn;
  }
}

// The signed area of a ring, taken from a point near it so that large coordinates lose nothing.
double ringArea(const std::vector<TGIS_Point> &ring, const TGIS_Point &o) {
  double a = 0;
  // The shoelace sum: positive for a counter-clockwise ring, negative for a clockwise one, 0 for
  // an empty one.
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
    a += (ring[j].X - o.X) * (ring[i].Y - o.Y) - (ring[i].X - o.X) * (ring[j].Y - o.Y);
  return a / 2;
}

}  // namespace

// ---- TGrid

float TGrid::PixelGet(int iRow, int iCol) const {
  const auto row = FRows.find(iRow);
  if (row == FRows.end()) return 0;
  const auto cell = row->second.find(iCol);
  return cell == row->second.end() ? 0.0f : cell->second;
}

void TGrid::PixelSet(int iRow, int iCol, float Value) { FRows[iRow][iCol] = Value; }

void TGrid::RowAdd(int iRow, const std::vector<std::pair<int, double>> &Cells) {
  // Returning here keeps a row without cells from being created.
  if (Cells.empty()) return;
  auto &row = FRows[iRow];
  // The row and the additions are merged in one pass: the iterator moves on to the first column
  // not below c, and a missing cell is put in there with 0 before the addition.
  auto it = row.lower_bound(Cells.front().first);
  for (const auto &[c, v] : Cells) {
    while (it != row.end() && it->first < c) ++it;
    if (it == row.end() || it->first != c) it = row.emplace_hint(it, c, 0.0f);
    it->second = float(it->second + v);
  }
}

int TGrid::Count() const {
  int n = 0;
  for (const auto &row : FRows) n += int(row.second.size());
  return n;
}

// The values are changed in place, so a second call would scale them again. The list should be
// empty on entry: the sum covers this grid's cells only, but is divided by the number of all items
// in the list.
void TGrid::Assign2SortedList(TSortedItemList &sl, double dCorrection) {
  double sum = 0;
  for (auto &row : FRows)
    for (auto &cell : row.second) {
      cell.second = float(cell.second * dCorrection);
      // The statistics use the value after rounding to single precision, so they agree with what
      // the cells hold.
      const double v = cell.second;
      sl.Items.push_back(cell.second);
      sl.FdMin = std::min(sl.FdMin, v);
      sl.FdMax = std::max(sl.FdMax, v);
      sum += v;
    }
  if (!sl.Items.empty()) sl.FdMean = sum / double(sl.Items.size());
}

// ---- TCorridorPiece

TCorridorPiece::TCorridorPiece(const TGIS_Shape &Piece) {
  const TGIS_GeometryView g = Piece.GeometryView();
  for (uint32_t p = 0; p < (g.NumPoints ? g.NumParts : 0); ++p) {
    std::vector<TGIS_Point> ring(g.Points + g.PartStart(p), g.Points + g.PartEnd(p));
    // The repeated closing point goes, since the ring functions join the last point to the first
    // themselves. What has fewer than three points left encloses nothing and is dropped.
    if (ring.size() > 1 && ring.front().X == ring.back().X && ring.front().Y == ring.back().Y) ring.pop_back();
    if (ring.size() >= 3) FRings.push_back(std::move(ring));
  }
  // Even-odd: a ring inside an odd number of others is a hole. A ring's weight also undoes its
  // orientation, so that its signed area counts positive for an outline and negative for a hole.
  for (size_t r = 0; r < FRings.size(); ++r) {
    // The first vertex of ring r that is not on the outline of ring o decides whether r lies
    // inside o; vertices on the outline say nothing.
    int depth = 0;
    for (size_t o = 0; o < FRings.size(); ++o)
      if (o != r)
        for (const TGIS_Point &p : FRings[r])
          if (const int side = ringSide(FRings[o], p); side != 0) {
            depth += side > 0;
            break;
          }
    // A clockwise outline has a negative area and depth 0, so its weight is -1 and its part
    // positive. A counter-clockwise hole has a positive area and depth 1, so its weight is also -1
    // and its part negative.
    const double w = ringArea(FRings[r], FRings[r].front()) < 0 ? -1 : 1;
    FWeights.push_back(depth % 2 == 0 ? w : -w);
  }
}

bool TCorridorPiece::Inside(const TGIS_Point &P) const {
  bool inside = false;
  for (const auto &ring : FRings) {
    const int side = ringSide(ring, P);
    if (side == 0) return false;
    // Each ring around the point flips the answer, so a point within an outline and its hole ends
    // up outside.
    inside ^= side > 0;
  }
  return inside;
}

double TCorridorPiece::AreaIn(const TGIS_Extent &Box) {
  // The box is handled as a band with a single cell, which replaces any band set before.
  BandSet(Box.YMin, Box.YMax, (Box.YMin + Box.YMax) / 2);
  return BandAreaIn(Box.XMin, Box.XMax);
}

// Prepares everything the other Band methods read, so it must come before them and again for each
// new row. FBand gets the rings cut to the band, FSpans and FBandSegments the outline in it, and
// FCrossings the outline's x values on the line yc.
void TCorridorPiece::BandSet(double y0, double y1, double yc) {
  FYc = yc;
  FBand.resize(FRings.size());
  FSpans.clear();
  FCrossings.clear();
  FBandSegments.clear();
  for (size_t r = 0; r < FRings.size(); ++r) {
    const auto &ring = FRings[r];
    // Two cuts, first below y0 and then above y1, with FWork holding the result in between.
    clipRing(ring, FWork, true, y0, true);
    clipRing(FWork, FBand[r], true, y1, false);
    TGIS_Point a = ring.back();
    for (const TGIS_Point &b : ring) {
      if (std::max(a.Y, b.Y) >= y0 && std::min(a.Y, b.Y) <= y1) {
        // The segment's part inside the band.
        double xa = a.X, xb = b.X;
        if (a.Y != b.Y) {
          // The fractions of the segment at which it meets the two borders, held to its ends. From
          // (0,0) to (10,10) with a band from 2 to 4 they are 0.2 and 0.4, which gives the span 2
          // to 4. A horizontal segment skips this, as the divisor would be 0, and keeps its full
          // width.
          const double ta = std::clamp((y0 - a.Y) / (b.Y - a.Y), 0.0, 1.0), tb = std::clamp((y1 - a.Y) / (b.Y - a.Y), 0.0, 1.0);
          xa = a.X + ta * (b.X - a.X);
          xb = a.X + tb * (b.X - a.X);
        }
        FSpans.emplace_back(std::min(xa, xb), std::max(xa, xb));
        FBandSegments.emplace_back(a, b);
      }
      if ((a.Y > yc) != (b.Y > yc)) FCrossings.push_back(a.X + (yc - a.Y) / (b.Y - a.Y) * (b.X - a.X));
      a = b;
    }
  }
  // The search in BandInside(double) needs the crossings in increasing order.
  std::sort(FCrossings.begin(), FCrossings.end());
}

bool TCorridorPiece::BandInside(const TGIS_Point &P) const {
  // Only the segments that reach into the band can pass through a point in it or cross its ray.
  bool inside = false;
  for (const auto &[a, b] : FBandSegments)
    if (!crossingStep(a, b, P, inside)) return false;
  return inside;
}

bool TCorridorPiece::BandInside(double x) const {
  // Crossings to the right of the point, counted even-odd.
  const auto right = FCrossings.end() - std::upper_bound(FCrossings.begin(), FCrossings.end(), x);
  // With crossings at 2 and 5, x = 3 has one to its right and is inside, while x = 1 has two and
  // is outside.
  return right % 2 == 1;
}

double TCorridorPiece::BandAreaIn(double x0, double x1) {
  // The middle of the cell serves as the origin for the areas, which keeps the products small when
  // map coordinates are large.
  const TGIS_Point o{(x0 + x1) / 2, FYc};
  double area = 0;
  for (size_t r = 0; r < FBand.size(); ++r) {
    // FBand is already cut to the band, so only the two x borders remain. Holes come in with a
    // negative part through their weights.
    clipRing(FBand[r], FWork, false, x0, true);
    clipRing(FWork, FWork2, false, x1, false);
    if (FWork2.size() >= 3) area += FWeights[r] * ringArea(FWork2, o);
  }
  // Rounding can leave a sum slightly below 0, which must not take time from a cell.
  return std::max(area, 0.0);
}

// ---- TSortedItemList

TSortedItemList::TSortedItemList() {
  for (int i = 0; i < kLandUseClasses; ++i) FarrColors[size_t(i)] = DefaultColor(i);
  ReSet();
}

void TSortedItemList::ReSet() {
  Items.clear();
  FdMin = DBL_MAX;
  FdMax = DBL_MIN;
  FdMean = 0;
}

void TSortedItemList::Sort() {
  // Descending order is what makes class 0 the one with the highest values.
  std::sort(Items.begin(), Items.end(), std::greater<float>());
  const long long n = static_cast<long long>(Items.size());
  if (n == 0) {
    // No cell received a value: no bounds and no statistics to show.
    FarrValues.fill(0);
    FdMin = FdMax = FdMean = 0;
    return;
  }
  for (int i = 0; i < kLandUseClasses; ++i) {
    // With 24 values, class 0 takes its bound from index 2, so that two distinct values lie above
    // it. Class 11 would reach index 24, one past the end, and is held to 23, the smallest value.
    const long long k = landUseRound(double(i + 1) * double(n) / kLandUseClasses);
    FarrValues[size_t(i)] = Items[size_t(std::min(k, n - 1))];
  }
}

int TSortedItemList::ColorIx(double Value) const {
  // The bounds fall with i, so the first one below the value names its class. The comparison is
  // strict: a value equal to a bound goes to a later class, and the smallest value, equal to the
  // last bound, is caught by the return after the loop.
  for (int i = 0; i < kLandUseClasses; ++i)
    if (FarrValues[size_t(i)] < Value) return i;
  return kLandUseClasses - 1;
}

void TSortedItemList::ParamSave(const QString &sPath) {
  saveText(sPath, QByteArrayLiteral("[TatukGIS Layer]\nPixel.TransparentZone1=$FFFFFF,$FFFFFF\nTransparency=50\nVisible=YES\n"));
}

TGIS_Color TSortedItemList::ColorFromHSL(int iHue, int iSat, int iLight) {
  const double h = iHue / 255.0, s = iSat / 255.0, l = iLight / 255.0;
  auto byte = [](double v) { return uint8_t(std::clamp(landUseRound(v * 255), 0LL, 255LL)); };
  // Without saturation all three parts equal the lightness, a grey.
  if (s == 0) return TGIS_Color::FromRGB(byte(l), byte(l), byte(l));
  const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const double p = 2 * l - q;
  // One colour part from its place on the hue circle, first brought back into 0 to 1. Red, green
  // and blue are read a third of a turn apart.
  auto hue = [p, q](double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
  };
  return TGIS_Color::FromRGB(byte(hue(h + 1.0 / 3)), byte(hue(h)), byte(hue(h - 1.0 / 3)));
}

TGIS_Color TSortedItemList::DefaultColor(int i) {
  // Red runs in lightness from 80 for class 0 to 222 for class 5, then blue from 220 for class 6
  // to 245 for class 11. Class 0 comes out as red 155, green 5, blue 5.
  if (i <= 5) return ColorFromHSL(0, 240, int(landUseRound(i * 340.0 / 12 + 80)));
  return ColorFromHSL(160, 240, int(landUseRound((i - 6) * 60.0 / 12 + 220)));
}

// ---- TLandUse

TLandUse::TLandUse() : FMyStat(std::make_unique<TSortedItemList>()), FTopo(std::make_unique<TGIS_Topology>()) {
  ReSet();
}

TLandUse::~TLandUse() = default;

void TLandUse::ReSet() {
  FdCellSize = 25;
  FdCellSize2 = FdCellSize / 2;
  FdWidthOfTrack = 250;
  FdMaxDistBetween2Points = 10000;
  FdtMaxTimeBetween2Points = 48;
}

// Replacing the list also discards changed colours, which the list's own ReSet keeps.
void TLandUse::MyStatRenew() { FMyStat = std::make_unique<TSortedItemList>(); }

TGIS_ViewerBase *TLandUse::Viewer() const { return FViewer ? FViewer : zkMainViewerBase(); }

void TLandUse::memoAdd(const QString &s) const {
  // Without a memo the messages are dropped.
  if (FMyMemo) FMyMemo->Add(s);
}

bool TLandUse::LayersCollect() {
  FLayers.clear();
  try {
    if (TGIS_ViewerBase *viewer = Viewer())
      for (TGIS_Layer *lay : viewer->Layers()) {
        auto *lv = dynamic_cast<TGIS_LayerVector *>(lay);
        if (!lv || !lv->Active() || !lv->SupportedShapes().Contains(TGIS_ShapeType::Point) ||
            lv->FindField(QStringLiteral("TimeStamp")) < 0)
          continue;
        // A layer that is still not open after the attempt is passed over without ending the
        // search.
        if (!lv->IsOpened()) lv->Open();
        if (lv->IsOpened()) FLayers.push_back(lv);
      }
  } catch (const std::exception &e) {
    // Layers collected before the error are kept, and the run can go on with them.
    memoAdd(QString::fromUtf8(e.what()));
  }
  if (FLayers.empty()) {
    memoAdd(TxtNoLayers());
    return false;
  }
  return true;
}

bool TLandUse::GridPrepare() {
  // Starts from an empty extent, so that the first layer's extent is taken over whole and a map
  // without layers is caught below.
  FExtent = GisNoWorld();
  TGIS_ViewerBase *viewer = Viewer();
  try {
    if (viewer) {
      const TGIS_Extent visible = viewer->VisibleExtent();
      const auto vcs = viewer->CS();
      for (TGIS_LayerVector *lv : FLayers) {
        TGIS_Extent ext = lv->Extent();
        const auto lcs = lv->CS();
        // Layer extents are converted to the map's reference system before they are compared or
        // joined, but only when both systems are known and differ.
        if (vcs && lcs && !vcs->IsNone() && !lcs->IsNone() && !vcs->IsSame(*lcs)) ext = lcs->ExtentToCS(*vcs, ext);
        if (!GisIsContainExtent(ext, visible)) ext = visible;
        FExtent = GisMaxExtent(FExtent, ext);
      }
      FCS = vcs;
    }
  } catch (const std::exception &e) {
    memoAdd(QString::fromUtf8(e.what()));
  }
  // The cell size test is written as a negation so that a value that is not a number is refused
  // too.
  if (FExtent.IsEmpty() || !(FdCellSize > 0)) {
    memoAdd(TxtNoExtent());
    return false;
  }
  try {
    // The added row makes up for rounding down: a height of 1010 with 25 m cells gives 40.4,
    // rounded to 40, and 41 rows cover 1025 m.
    const double rows = double(landUseRound(FExtent.Height() / FdCellSize)) + 1;
    const double cols = double(landUseRound(FExtent.Width() / FdCellSize)) + 1;
    // The product is tested as a double, before the conversions to int and before the image size
    // depends on it.
    if (rows * cols > double(INT_MAX)) throw Exception(QStringLiteral("Gridet blir för stort: minska området eller öka cellstorleken"));
    FiRows = int(rows);
    FiCols = int(cols);
    FGrid.Clear();
    FdCellSize2 = FdCellSize / 2;
    // The extent is widened to whole cells first, so that the grid and the inside test of the
    // positions cover the same area.
    FExtent.XMax = FExtent.XMin + FiCols * FdCellSize;
    FExtent.YMax = FExtent.YMin + FiRows * FdCellSize;
    // Rows are counted downwards from the top edge and columns from the left, so the centre of
    // cell (r, c) lies r cells below and c cells to the right of this point.
    FGridOrigin = GisPoint(FExtent.XMin + FdCellSize2, FExtent.YMax - FdCellSize2);
  } catch (const std::exception &e) {
    memoAdd(QString::fromUtf8(e.what()));
    return false;
  }
  return true;
}

TPosRecs TLandUse::positions(TGIS_LayerVector &Layer) const {
  TPosRecs out;
  const auto lcs = Layer.CS();
  const bool transform = FCS && lcs && !FCS->IsNone() && !lcs->IsNone() && !FCS->IsSame(*lcs);
  // One record per shape in the layer's own order. Nothing is sorted here, and Execute treats
  // neighbours in this order as consecutive positions.
  for (TGIS_Shape *shp : Layer.Loop()) {
    TPosRec rec;
    rec.Pnt = shp->GetFirstPoint();
    if (transform) {
      TGIS_Point p;
      if (lcs->TryToCS(*FCS, rec.Pnt, p)) rec.Pnt = p;
    }
    rec.DT = TzkDefs::StringToDateTime(shp->GetFieldAsString(QStringLiteral("TimeStamp")));
    out.push_back(rec);
  }
  return out;
}

bool TLandUse::Execute() {
  if (FMyMemo) FMyMemo->Clear();
  // Hours are added to what a cell holds, so each run must start from an empty grid and a total of
  // 0.
  FGrid.Clear();
  FdtTotalTimeSpan = 0;
  FsRunError.clear();
  try {
    for (TGIS_LayerVector *lv : FLayers) {
      // The piece kept from one layer must not be cut out of the first corridor of the next.
      FPrevious.reset();
      const TPosRecs pos = positions(*lv);
      // A layer needs at least one position with a neighbour on each side, and some time between
      // its first and last.
      if (pos.size() <= 2 || pos.front().DT == pos.back().DT) continue;
      // The first and last positions serve only as neighbours. Each position between them gets the
      // nearer half of the way to both: with times of 0, 2 and 6 hours the middle one receives 1 +
      // 2 = 3 hours.
      for (size_t i = 1; i + 1 < pos.size(); ++i) {
        // Only the position itself has to lie in the working extent; its neighbours may be
        // outside.
        if (!GisIsPointInsideExtent(pos[i].Pnt, FExtent)) continue;
        CorridorHalfAdd(pos[i - 1], pos[i]);
        CorridorHalfAdd(pos[i + 1], pos[i]);
      }
    }
  } catch (const std::exception &e) {
    // The run ends here; what was laid so far is used, and the user is told.
    FsRunError = QString::fromUtf8(e.what());
    memoAdd(FsRunError);
  }
  FPrevious.reset();
  return true;
}

void TLandUse::CorridorHalfAdd(const TPosRec &A, const TPosRec &P) {
  // A gap over either limit lays nothing and adds no time to the total, and FPrevious stays as it
  // was.
  if (std::hypot(P.Pnt.X - A.Pnt.X, P.Pnt.Y - A.Pnt.Y) > FdMaxDistBetween2Points) return;
  // Times are in days, and the absolute difference makes the order of the two positions
  // irrelevant.
  const double hoursBetween = std::fabs(P.DT - A.DT) * 24;
  if (hoursBetween > FdtMaxTimeBetween2Points) return;

  TGIS_Shape line(TGIS_ShapeType::Arc);
  line.AddPart();
  // The line runs from the midpoint to P, as the other half belongs to the neighbour's own turn.
  line.AddPoint(GisPoint((A.Pnt.X + P.Pnt.X) / 2, (A.Pnt.Y + P.Pnt.Y) / 2));
  line.AddPoint(P.Pnt);
  // The buffer distance is the reach to each side, hence half the width: 125 m for a 250 m
  // corridor.
  std::unique_ptr<TGIS_Shape> g = FTopo->Buffer(line, FdWidthOfTrack / 2);
  if (!g) return;
  // Ground already covered by the piece before is taken out, so that the hours of this half go to
  // the rest of its area. When no difference comes back, the whole buffer is used.
  if (FPrevious)
    if (std::unique_ptr<TGIS_Shape> d = FTopo->Difference(*g, *FPrevious)) g = std::move(d);

  const double h = hoursBetween / 2;
  FdtTotalTimeSpan += h;
  const double area = g->Area();
  if (area > 0) {
    const TGIS_Extent ge = g->Extent();
    // The origin is a cell centre, not an edge, so the range is widened by one cell on each side
    // and then held to the grid. Rows run downwards, so the top of the piece gives the first row.
    const int c0 = std::max(0, int(std::floor((ge.XMin - FGridOrigin.X) / FdCellSize)) - 1);
    const int c1 = std::min(FiCols - 1, int(std::floor((ge.XMax - FGridOrigin.X) / FdCellSize)) + 1);
    const int r0 = std::max(0, int(std::floor((FGridOrigin.Y - ge.YMax) / FdCellSize)) - 1);
    const int r1 = std::min(FiRows - 1, int(std::floor((FGridOrigin.Y - ge.YMin) / FdCellSize)) + 1);
    TCorridorPiece piece(*g);
    const auto cellX0 = [&](int c) { return FGridOrigin.X + c * FdCellSize - FdCellSize2; };
    const auto cellX1 = [&](int c) { return FGridOrigin.X + c * FdCellSize + FdCellSize2; };
    // A piece beside the grid can leave c1 below c0, and the size is then 0.
    std::vector<char> outline(size_t(std::max(0, c1 - c0 + 1)));
    std::vector<std::pair<int, double>> shares;
    for (int r = r0; r <= r1; ++r) {
      const double cy = FGridOrigin.Y - r * FdCellSize, y0 = cy - FdCellSize2, y1 = cy + FdCellSize2;
      // The band's middle line passes through the cell centres, which BandInside(cx) below relies
      // on.
      piece.BandSet(y0, y1, cy);
      // The cells (borders included) that the outline meets; the others lie wholly inside or
      // wholly outside the piece.
      std::fill(outline.begin(), outline.end(), 0);
      shares.clear();
      for (const auto &[xa, xb] : piece.BandSpans()) {
        // The division gives a first guess, and the steps after it settle the cell by its actual
        // edges. A span that starts exactly on a border also takes in the cell to the left: with
        // edges at 0, 25, 50 and so on, xa = 50 moves from column 2 to column 1.
        int lo = std::max(c0, int(std::floor((xa - cellX0(0)) / FdCellSize)));
        while (lo > c0 && cellX1(lo - 1) >= xa) --lo;
        while (lo <= c1 && cellX1(lo) < xa) ++lo;
        // The last cell is found the same way from the right end, taking in a cell whose left edge
        // the span just touches.
        int hi = std::min(c1, int(std::floor((xb - cellX0(0)) / FdCellSize)));
        while (hi < c1 && cellX0(hi + 1) <= xb) ++hi;
        while (hi >= c0 && cellX0(hi) > xb) --hi;
        for (int c = lo; c <= hi; ++c) outline[size_t(c - c0)] = 1;
      }
      for (int c = c0; c <= c1; ++c) {
        const double cx = FGridOrigin.X + c * FdCellSize;
        const double x0 = cx - FdCellSize2, x1 = cx + FdCellSize2;
        double part;
        if (!outline[size_t(c - c0)]) {
          // No outline runs through this cell, so its centre answers for all of it and it counts
          // with its full area.
          if (!piece.BandInside(cx)) continue;
          part = (x1 - x0) * (y1 - y0);
        } else {
          // Only a cell whose centre or a corner lies inside gets its share.
          const TGIS_Point probes[] = {{cx, cy}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
          if (std::none_of(std::begin(probes), std::end(probes), [&](const TGIS_Point &p) { return piece.BandInside(p); }))
            continue;
          part = piece.BandAreaIn(x0, x1);
        }
        // The hours are shared out by area: 2 hours on a piece of 50,000 m² give a full cell of
        // 625 m² 0.025 hours.
        shares.emplace_back(c, part * h / area);
      }
      FGrid.RowAdd(r, shares);
    }
  }
  // What is kept is the piece after the cut, and only this latest one is taken out of the next.
  FPrevious = std::move(g);
}

void TLandUse::ClassesCompute() {
  if (FMyMemo) FMyMemo->Clear();
  // An error that ended the run stays in view.
  if (!FsRunError.isEmpty()) memoAdd(FsRunError);
  FMyStat->ReSet();
  if (FdtTotalTimeSpan > 0) {
    // The scaling changes the grid itself, so this belongs once after each Execute. With 25 m
    // cells and 100 hours in all the factor is 350,400, which turns 0.01 hours in a cell into
    // 3,504.
    FGrid.Assign2SortedList(*FMyStat, 21900000000.0 / (FdCellSize * FdCellSize * FdtTotalTimeSpan));
    FMyStat->Sort();
  }
}

QString TLandUse::CsvPath(const QString &sPath) { return withSuffix(sPath, QStringLiteral(".csv")); }

bool TLandUse::IsBmp(const QString &sPath) {
  return QFileInfo(sPath).suffix().compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0;
}

// Anything but a bmp suffix counts as PNG, in step with the format OutputWrite saves in.
QString TLandUse::WorldPath(const QString &sPath) {
  return withSuffix(sPath, IsBmp(sPath) ? QStringLiteral(".bpw") : QStringLiteral(".pgw"));
}

bool TLandUse::OutputWrite() {
  try {
    if (FsPath.isEmpty()) throw Exception(QStringLiteral("Inget filnamn för att spara intensitet"));
    // The size is 0 until GridPrepare has succeeded.
    if (FiCols <= 0 || FiRows <= 0) throw Exception(TxtNoExtent());
    const QString dir = QFileInfo(FsPath).absolutePath();
    if (!QDir().mkpath(dir)) throw Exception(QStringLiteral("Kunde inte skapa mappen %1").arg(QDir::toNativeSeparators(dir)));

    // Each pixel holds an index into the colour table, not a colour.
    QImage img(FiCols, FiRows, QImage::Format_Indexed8);
    if (img.isNull()) throw Exception(QStringLiteral("Kunde inte skapa en bild om %1").arg(GridSize()));
    // Every entry but the classes' is white, which the parameter file makes transparent.
    QList<QRgb> table(256, qRgb(255, 255, 255));
    // Class i has palette entry i + 2, and the legend and the pixels below use the same shift.
    for (int i = 0; i < kLandUseClasses; ++i) table[i + 2] = FMyStat->FarrColors[size_t(i)].ARGB;
    img.setColorTable(table);
    // Entry 0 is white, so cells that received no time stay transparent.
    img.fill(0);

    QString csv = QStringLiteral("Value;Red;Green;Blue;RenTim/km²/årMin;RenTim/km²/årMax\n");
    for (int i = 0; i < kLandUseClasses; ++i) {
      const TGIS_Color c = FMyStat->FarrColors[size_t(i)];
      const double lower = FMyStat->FarrValues[size_t(i)];
      // A class reaches up to the bound of the class before it, and class 0 up to the largest
      // value.
      const double upper = i == 0 ? FMyStat->FdMax : FMyStat->FarrValues[size_t(i - 1)];
      csv += QString::asprintf("%d;%d;%d;%d", i + 2, c.R(), c.G(), c.B()) + QLatin1Char(';') + localFixed4(lower) +
             QLatin1Char(';') + localFixed4(upper) + QLatin1Char('\n');
    }
    // Only existing cells are visited. The column is the pixel's x and the row its y, both counted
    // from the upper left as in the grid.
    for (const auto &row : FGrid.Rows())
      for (const auto &cell : row.second)
        if (row.first >= 0 && row.first < FiRows && cell.first >= 0 && cell.first < FiCols)
          img.setPixel(cell.first, row.first, uint(2 + FMyStat->ColorIx(cell.second)));

    saveText(CsvPath(FsPath), QByteArrayLiteral("\xEF\xBB\xBF") + csv.toUtf8());
    TSortedItemList::ParamSave(FsPath + QStringLiteral(".ini"));
    // The reference system is written only when the map has a known one.
    if (FCS && !FCS->IsNone() && !FCS->SaveAsWKTFile(FsPath + QStringLiteral(".prj")))
      throw Exception(QStringLiteral("Kunde inte skriva %1").arg(QDir::toNativeSeparators(FsPath + QStringLiteral(".prj"))));

    QSaveFile f(FsPath);
    if (!f.open(QIODevice::WriteOnly) || !img.save(&f, IsBmp(FsPath) ? "BMP" : "PNG") || !f.commit())
      throw Exception(QStringLiteral("Kunde inte spara bilden %1: %2").arg(QDir::toNativeSeparators(FsPath), f.errorString()));

    // Cell width, two zeros for no rotation, cell height, then the centre of the upper-left pixel.
    // The height is negative because rows run downwards while y grows upwards.
    const QString world = QString::asprintf("%.4f\n0\n0\n-%.4f\n%.4f\n%.4f\n", FdCellSize, FdCellSize, FGridOrigin.X,
                                            FGridOrigin.Y);
    saveText(WorldPath(FsPath), world.toLatin1());
  } catch (const std::exception &e) {
    memoAdd(QString::fromUtf8(e.what()));
    return false;
  }
  return true;
}

QString TLandUse::GridSize() const {
  const QString s = QStringLiteral("%1 kolumner * %2 rader = ").arg(FiCols).arg(FiRows);
  // Multiplied in 64 bits so that the count cannot overflow int.
  const qint64 n = qint64(FiCols) * FiRows;
  if (n < 100000) return QStringLiteral("%1 %2 pixlar").arg(s).arg(n);
  // The division cuts off the remainder: 1,999,999 shows as 1999 kilopixlar, and 2,000,000 as 2
  // megapixlar.
  if (n < 2000000) return QStringLiteral("%1 %2 kilopixlar").arg(s).arg(n / 1000);
  return QStringLiteral("%1 %2 megapixlar").arg(s).arg(n / 1000000);
}

QColor TLandUse::GridSizeColor() const {
  const qint64 n = qint64(FiCols) * FiRows;
  // Green up to and including 10 million cells, yellow above.
  return n <= 10000000 ? QColor(0, 255, 0) : QColor(255, 255, 0);
}
