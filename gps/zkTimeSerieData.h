#pragma once
// Time series of the map's time-stamped point layers: per layer the positions sorted by time, and
// one common time axis of equal steps on which every layer shows its latest position. Times are
// date-times in days (zkDateTime.h).
#include "core/zkDateTime.h"
#include "kit/GisParams.h"
#include "kit/GisTypes.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class TGIS_LayerVector;
class TGIS_Shape;
class TGIS_ViewerBase;
class TzkCanvasCopy;

// The unset bounds of a series: before any position DateFrom is the largest double and DateTo the
// smallest positive one.
constexpr double kTimeSerieUnsetFrom = 1.7976931348623157e308;
constexpr double kTimeSerieUnsetTo = 2.2250738585072014e-308;

// The readers of the time texts of positions. A text that does not read throws
// zkDateTime::EConvertError.
// Every "/", ":", "-" and "." becomes the date separator; a ten-character day-month-year date is
// turned round into year-month-day.
QString DateTextNormalize(const QString &Text);
// A date with an optional time of day; ISO 8601 in UTC ("2021-03-04T05:06:07Z") is read too.
TDateTime SerieTextToDateTime(const QString &Text);
// A time of day of its own column.
TDateTime SerieTimeTextToDateTime(const QString &Text);

// The drawing look of a series.
struct TzkMarker {
  TGIS_MarkerStyle Style = TGIS_MarkerStyle::Cross;
  QColor Color;
  int Size = -10;
  TGIS_MarkerStyle CurStyle = TGIS_MarkerStyle::Cross;
  QColor CurColor;
  int CurSize = -16;
};
// The row of the fixed table a layer takes (index modulo 8).
TzkMarker TimeSerieMarker(int Index);

// One position.
struct TTimeSerieItem {
  TDateTime DateTime = 0;
  TGIS_Point Point;  // in the layer's own reference system
  TGIS_Extent Extent() const { return {Point.X - 10, Point.Y - 10, Point.X + 10, Point.Y + 10}; }
};

// The positions of one layer, sorted by time once built, with the series' drawing state.
class TTimeSerieItems {
public:
  TTimeSerieItems();
  ~TTimeSerieItems();
  Q_DISABLE_COPY(TTimeSerieItems)

  int Count() const { return int(FItems.size()); }
  TTimeSerieItem *ItemsGet(int Index) const { return FItems.at(size_t(Index)).get(); }
  TTimeSerieItem *Add(TDateTime DateTime, const TGIS_Point &Point);
  void Clear() { FItems.clear(); }
  void Sort();
  // Index of an item of this series, or -1.
  int IndexOf(const TTimeSerieItem *Item) const;

  int ParentLayerIndex = -1;
  int Current = 0;
  TGIS_Point PntCur{-1, -1};
  TGIS_Point PntPrev{-1, -1};
  static bool IsSet(const TGIS_Point &P) { return !(P.X == -1 && P.Y == -1); }
  // The series' styles in the draw layer: connection lines and the crosses left behind.
  TGIS_ParamsSectionVector StylePrevious;
  TGIS_ParamsSectionVector StyleConnection;
  TzkCanvasCopy *CanvasCopy() const { return FCanvasCopy.get(); }

private:
  std::vector<std::unique_ptr<TTimeSerieItem>> FItems;
  std::unique_ptr<TzkCanvasCopy> FCanvasCopy;
};

// One layer of the series.
class TTimeSerieLayer {
public:
  // A layer of a map, which keeps it.
  explicit TTimeSerieLayer(TGIS_LayerVector *Layer);
  // A layer opened for this object (from a file); it goes with it.
  explicit TTimeSerieLayer(std::unique_ptr<TGIS_LayerVector> Layer);
  ~TTimeSerieLayer();
  Q_DISABLE_COPY(TTimeSerieLayer)

  bool Active = true;
  TGIS_LayerVector *Layer = nullptr;
  QString TimeField1;
  QString TimeField2;  // empty when one field carries date and time
  TDateTime DateFrom = kTimeSerieUnsetFrom;
  TDateTime DateTo = kTimeSerieUnsetTo;
  TTimeSerieItems Items;
  TzkMarker Marker;

  // The layer's name as the player lists it: its caption, else its file name.
  QString Caption() const;
  // The time column(s) as listed: one name or both joined by "/".
  QString TimeFieldText() const;
  // A position's point in the viewer's reference system.
  TGIS_Point PointInViewer(const TGIS_ViewerBase &Viewer, const TGIS_Point &Point) const;

private:
  std::unique_ptr<TGIS_LayerVector> FOwned;
};

// The series of a map, or of a list of files.
class TTimeSerieLayers {
public:
  int Count() const { return int(FLayers.size()); }
  TTimeSerieLayer *ItemsGet(int Index) const { return FLayers.at(size_t(Index)).get(); }
  void Clear() { FLayers.clear(); }

  // From the viewer's layers in their order, positions inside Ext (in the viewer's system);
  // returns the number of layers kept.
  int Build(const TGIS_ViewerBase &ViewerWnd, const TGIS_Extent &Ext);
  // From files opened for the purpose, every position counting; returns the number kept.
  int Build(const QStringList &lstPath);

  // How the time of a layer is read; false when it has no time field.
  static bool ChooseTimeFields(const TGIS_LayerVector &Layer, QString &Field1, QString &Field2);
  // The step of the axis from the gaps between consecutive positions.
  static double SampleDistFromData(const TTimeSerieLayers &Layers);

  TDateTime TimeMin = kTimeSerieUnsetFrom;
  TDateTime TimeMax = kTimeSerieUnsetTo;
  double SampleDist = 1.0 / 12;

private:
  // A map's layer, or one opened for the series (Owned).
  struct TCandidate {
    TGIS_LayerVector *Layer;
    std::unique_ptr<TGIS_LayerVector> Owned;
  };
  int BuildFrom(std::vector<TCandidate> Layers, const TGIS_ViewerBase *Viewer, const TGIS_Extent &Ext);
  std::vector<std::unique_ptr<TTimeSerieLayer>> FLayers;
};

// The common time axis: one row per step, one cell per layer holding the position that layer
// shows at that step (null before its first one).
class TzkTimeStamps {
public:
  void Initiate(const TTimeSerieLayers &Layers, TDateTime Start, TDateTime Stop, double Step);
  // The row of a date-time (halves to even), limited to the rows; -1 when there are none.
  int64_t IxOfTime(TDateTime dt) const;
  TDateTime TimeOfIx(int64_t ix) const { return double(ix) * Step + TimeStart; }
  int64_t RowCount() const { return int64_t(arrTimeStamps.size()); }

  TDateTime TimeStart = 0;
  TDateTime TimeStop = 0;
  double Step = 0;
  int FiCurrentIx = 0;
  std::vector<std::vector<const TTimeSerieItem *>> arrTimeStamps;
};
