/*
 * Reads time-stamped point layers into series and lays them out on a common time axis. Both Build
 * methods gather candidate layers and hand them to BuildFrom, which picks the time fields, parses
 * the texts, collects the positions, sorts them and derives SampleDist. TzkTimeStamps::Initiate
 * then turns the built series into a table of rows per step and columns per layer. The table holds
 * plain pointers to items owned by the series, so it must be initiated again after the layers are
 * rebuilt or cleared.
 */
#include "gps/zkTimeSerieData.h"

#include "editing/zkClipBoardShape.h"
#include "kit/GisCS.h"
#include "kit/GisLayerFactory.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/GisViewerBase.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// The program-wide date-time texts are "yyyy-MM-dd hh:mm:ss".
constexpr QChar kDateSeparator = QLatin1Char('-');
constexpr QChar kTimeSeparator = QLatin1Char(':');

QString withSeparator(QString Text, QChar Separator) {
  for (QChar &c : Text)
    if (c == QLatin1Char('/') || c == QLatin1Char(':') || c == QLatin1Char('-') || c == QLatin1Char('.')) c = Separator;
  return Text;
}

// The field value as text; a date-typed field in the program-wide format.
QString fieldText(const TGIS_Shape &Shp, const QString &Field) {
  // Date values are formatted here instead of by QVariant, whose own text for a date-time has a
  // "T" between date and time.
  const QVariant v = Shp.GetField(Field);
  if (v.metaType().id() == QMetaType::QDateTime) return zkDateTime::TimeAsString(zkDateTime::FromQt(v.toDateTime()));
  if (v.metaType().id() == QMetaType::QDate) return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
  return v.toString();
}

bool hasWholeDayAndTime(double v) {
  const double day = std::floor(v);
  return day > 0 && v - day > 0;
}

// Rounds to the nearest integer, halves to even.
double roundEven(double v) { return std::nearbyint(v); }

}  // namespace

QString DateTextNormalize(const QString &Text) {
  QString s = withSeparator(Text, kDateSeparator);
  if (s.length() == 10) {
    // "04.03.2021" has become "04-03-2021" here; its last four characters read as 2021, so it
    // turns into "2021-03-04". In "2021-03-04" the same place holds "3-04", which is no number, so
    // the text stays as it is.
    bool ok = false;
    const int year = s.mid(6, 4).toInt(&ok);
    if (ok && year >= 1000) s = s.mid(6, 4) + kDateSeparator + s.mid(3, 2) + kDateSeparator + s.mid(0, 2);
  }
  return s;
}

TDateTime SerieTextToDateTime(const QString &Text) {
  QString s = Text;
  // Only the exact form with whole seconds is taken. The "Z" is cut off without any shift to local
  // time, so the UTC clock time is kept as written.
  if (s.length() == 20 && s.at(10) == QLatin1Char('T') && s.at(19) == QLatin1Char('Z')) {
    s[10] = QLatin1Char(' ');
    s.truncate(19);
  }
  // Date and time are split before the separators are replaced, since each part needs its own:
  // "04/03/2021 05.06.07" becomes "2021-03-04 05:06:07".
  const int blank = s.indexOf(QLatin1Char(' '));
  const QString date = DateTextNormalize(blank < 0 ? s : s.left(blank));
  if (blank < 0) return zkDateTime::PosDBStringToDateTime(date);
  return zkDateTime::PosDBStringToDateTime(date + QLatin1Char(' ') + withSeparator(s.mid(blank + 1), kTimeSeparator));
}

TDateTime SerieTimeTextToDateTime(const QString &Text) {
  return zkDateTime::PosDBStringToTime(withSeparator(Text, kTimeSeparator));
}

TzkMarker TimeSerieMarker(int Index) {
  using S = TGIS_MarkerStyle;
  struct TRow {
    S Style;
    Qt::GlobalColor Color;
    S CurStyle;
    Qt::GlobalColor CurColor;
  };
  // Qt's dark colours are the platform's colour names: green, maroon, purple and olive are the
  // half-bright ones.
  static const TRow kRows[8] = {
      {S::Cross, Qt::red, S::Cross, Qt::blue},          {S::DiagCross, Qt::darkGreen, S::DiagCross, Qt::darkRed},
      {S::Cross, Qt::blue, S::Cross, Qt::red},          {S::DiagCross, Qt::darkMagenta, S::DiagCross, Qt::yellow},
      {S::Cross, Qt::black, S::Cross, Qt::darkYellow},  {S::DiagCross, Qt::darkYellow, S::DiagCross, Qt::black},
      {S::Cross, Qt::darkRed, S::DiagCross, Qt::darkGreen}, {S::DiagCross, Qt::yellow, S::DiagCross, Qt::darkMagenta},
  };
  // The second modulo brings negative indexes into the table too: -1 gives row 7.
  const TRow &r = kRows[((Index % 8) + 8) % 8];
  return {r.Style, QColor(r.Color), -10, r.CurStyle, QColor(r.CurColor), -16};
}

// ---- TTimeSerieItems

TTimeSerieItems::TTimeSerieItems() : FCanvasCopy(std::make_unique<TzkCanvasCopy>()) {}
// Defined here because the header only declares TzkCanvasCopy, and unique_ptr needs the complete
// type to delete it.
TTimeSerieItems::~TTimeSerieItems() = default;

// Items live on the heap, so the returned pointer stays good while the list grows or is sorted,
// until Clear or the list's end.
TTimeSerieItem *TTimeSerieItems::Add(TDateTime DateTime, const TGIS_Point &Point) {
  FItems.push_back(std::make_unique<TTimeSerieItem>(TTimeSerieItem{DateTime, Point}));
  return FItems.back().get();
}

void TTimeSerieItems::Sort() {
  // A stable sort keeps positions with equal times in the order they were read, which decides the
  // one Initiate leaves in a cell.
  std::stable_sort(FItems.begin(), FItems.end(),
                   [](const auto &a, const auto &b) { return a->DateTime < b->DateTime; });
}

int TTimeSerieItems::IndexOf(const TTimeSerieItem *Item) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == Item) return int(i);
  return -1;
}

// ---- TTimeSerieLayer

TTimeSerieLayer::TTimeSerieLayer(TGIS_LayerVector *Layer) : Layer(Layer) {}

// Members are initialised in the order of their declaration: Layer comes before FOwned, so the
// pointer is taken before the move empties the parameter. Declaring FOwned first would leave Layer
// null.
TTimeSerieLayer::TTimeSerieLayer(std::unique_ptr<TGIS_LayerVector> Layer) : Layer(Layer.get()), FOwned(std::move(Layer)) {}

TTimeSerieLayer::~TTimeSerieLayer() = default;

QString TTimeSerieLayer::Caption() const {
  if (!Layer) return {};
  return Layer->Caption().isEmpty() ? QFileInfo(Layer->Path()).fileName() : Layer->Caption();
}

QString TTimeSerieLayer::TimeFieldText() const {
  return TimeField2.isEmpty() ? TimeField1 : TimeField1 + QLatin1Char('/') + TimeField2;
}

TGIS_Point TTimeSerieLayer::PointInViewer(const TGIS_ViewerBase &Viewer, const TGIS_Point &Point) const {
  const auto vcs = Viewer.CS();
  const auto lcs = Layer ? Layer->CS() : nullptr;
  // Without two known and different systems there is nothing to convert, and the point is returned
  // unchanged, as it is when the conversion fails.
  if (!vcs || !lcs || vcs->IsNone() || lcs->IsNone() || vcs->IsSame(*lcs)) return Point;
  TGIS_Point out;
  return lcs->TryToCS(*vcs, Point, out) ? out : Point;
}

// ---- TTimeSerieLayers

bool TTimeSerieLayers::ChooseTimeFields(const TGIS_LayerVector &Layer, QString &Field1, QString &Field2) {
  Field1.clear();
  Field2.clear();
  const int n = Layer.FieldCount();
  // The layer's own field order decides, not the order of the wanted names: with "Time" ahead of
  // "TimeStamp", "Time" is taken.
  for (int i = 0; i < n; ++i) {
    const QString name = Layer.FieldInfo(i).Name;
    for (const char *wanted : {"TimeStamp", "Time", "LOC_TIME"})
      if (name.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0) {
        Field1 = name;
        return true;
      }
  }
  const int date = Layer.FindField(QStringLiteral("LMT_DATE"));
  const int time = Layer.FindField(QStringLiteral("LMT_TIME"));
  if (date >= 0 && time >= 0) {
    Field1 = Layer.FieldInfo(date).Name;
    Field2 = Layer.FieldInfo(time).Name;
    return true;
  }
  // Last resort: the first date-typed field, and a second one if present, which makes BuildFrom
  // read the layer as a two-field one.
  for (int i = 0; i < n; ++i) {
    if (Layer.FieldInfo(i).FieldType != TGIS_FieldType::Date) continue;
    if (Field1.isEmpty()) {
      Field1 = Layer.FieldInfo(i).Name;
    } else {
      Field2 = Layer.FieldInfo(i).Name;
      break;
    }
  }
  return !Field1.isEmpty();
}

int TTimeSerieLayers::Build(const TGIS_ViewerBase &ViewerWnd, const TGIS_Extent &Ext) {
  std::vector<TCandidate> layers;
  for (TGIS_Layer *lay : ViewerWnd.Layers())
    if (auto *lv = dynamic_cast<TGIS_LayerVector *>(lay)) layers.push_back({lv, nullptr});
  return BuildFrom(std::move(layers), &ViewerWnd, Ext);
}

int TTimeSerieLayers::Build(const QStringList &lstPath) {
  std::vector<TCandidate> layers;
  for (const QString &path : lstPath) {
    try {
      std::unique_ptr<TGIS_Layer> lay = GisCreateLayer(QFileInfo(path).fileName(), path);
      auto *lv = dynamic_cast<TGIS_LayerVector *>(lay.get());
      if (!lv) continue;
      lv->Open();
      // Ownership passes from lay to the candidate only after Open has succeeded; a layer that
      // throws or is no vector layer is freed by lay.
      layers.push_back({lv, std::unique_ptr<TGIS_LayerVector>(static_cast<TGIS_LayerVector *>(lay.release()))});
    } catch (const std::exception &) {
      // A file that does not open is no series.
    }
  }
  return BuildFrom(std::move(layers), nullptr, GisWholeWorld());
}

int TTimeSerieLayers::BuildFrom(std::vector<TCandidate> Layers, const TGIS_ViewerBase *Viewer, const TGIS_Extent &Ext) {
  // Frees the items of the previous build, including those a TzkTimeStamps may still point to.
  Clear();
  TimeMin = kTimeSerieUnsetFrom;
  TimeMax = kTimeSerieUnsetTo;
  for (TCandidate &c : Layers) {
    // Moving c.Owned leaves the plain pointer c.Layer valid, as the new object now owns the layer.
    // If the layer is skipped below, that object frees it.
    auto layer = c.Owned ? std::make_unique<TTimeSerieLayer>(std::move(c.Owned)) : std::make_unique<TTimeSerieLayer>(c.Layer);
    TGIS_LayerVector &lv = *c.Layer;
    if (!lv.Active() || lv.DefaultShapeType() != TGIS_ShapeType::Point ||
        !ChooseTimeFields(lv, layer->TimeField1, layer->TimeField2))
      continue;
    TGIS_Extent ext = Ext;
    if (!GisIsWholeWorld(ext) && Viewer) {
      const auto vcs = Viewer->CS();
      const auto lcs = lv.CS();
      // The search runs in the layer's coordinates, so the viewer's extent is converted into them
      // first.
      if (vcs && lcs && !vcs->IsNone() && !lcs->IsNone() && !vcs->IsSame(*lcs)) ext = lcs->ExtentFromCS(*vcs, ext);
    }
    const bool twoFields = !layer->TimeField2.isEmpty();
    try {
      for (TGIS_Shape *shp : lv.Loop(ext)) {
        try {
          const TGIS_Point pt = shp->GetFirstPoint();
          TDateTime time = 0;
          if (!twoFields) {
            // A coordinate of exactly zero on either axis is taken as a missing position.
            if (pt.X == 0 || pt.Y == 0) continue;
            const QString text = fieldText(*shp, layer->TimeField1);
            if (text.isEmpty()) continue;
            time = SerieTextToDateTime(text);
            if (time <= 1) continue;
          } else {
            // Two-field layers come from collar files, whose missing fixes carry small placeholders.
            if (pt.X <= 1000 || pt.Y <= 1000) continue;
            // The two fields are read separately, so a failed read of one leaves its text empty
            // and the other is still fetched.
            QString dateText, timeText;
            try {
              dateText = fieldText(*shp, layer->TimeField1);
            } catch (const std::exception &) {
            }
            try {
              timeText = fieldText(*shp, layer->TimeField2);
            } catch (const std::exception &) {
            }
            const TDateTime d = SerieTextToDateTime(dateText);
            const TDateTime t = SerieTimeTextToDateTime(timeText);
            // Either field may already hold the full date-time, and adding the other would then
            // count a part twice. Only a bare date and a bare time are summed: 44000 + 0.25 gives
            // 44000.25.
            time = hasWholeDayAndTime(d) ? d : hasWholeDayAndTime(t) ? t : d + t;
          }
          layer->DateFrom = std::min(layer->DateFrom, time);
          layer->DateTo = std::max(layer->DateTo, time);
          layer->Items.Add(time, pt);
        } catch (const std::exception &) {
          // A position whose time does not read is left out.
        }
      }
    } catch (const std::exception &) {
      // A layer that cannot be walked keeps what was read.
    }
    if (layer->DateFrom == kTimeSerieUnsetFrom || layer->Items.Count() == 0) continue;
    // Count() before the push is the index this layer will get, so the marker and ParentLayerIndex
    // agree with its place in FLayers and skipped layers use up no marker.
    layer->Marker = TimeSerieMarker(Count());
    TimeMin = std::min(TimeMin, layer->DateFrom);
    TimeMax = std::max(TimeMax, layer->DateTo);
    layer->Items.ParentLayerIndex = Count();
    FLayers.push_back(std::move(layer));
  }
  for (auto &layer : FLayers) layer->Items.Sort();
  // Must follow the sorting, since the step is measured between neighbouring items.
  SampleDist = SampleDistFromData(*this);
  return Count();
}

double TTimeSerieLayers::SampleDistFromData(const TTimeSerieLayers &Layers) {
  double sum = 0;
  int n = 0;
  for (const auto &layer : Layers.FLayers) {
    const TTimeSerieItems &items = layer->Items;
    for (int i = 1; i < items.Count(); ++i) {
      const double dt = items.ItemsGet(i)->DateTime - items.ItemsGet(i - 1)->DateTime;
      // Gaps of four hours or more are left out as breaks in the series, and repeated times as no
      // gap at all, so neither distorts the mean.
      if (dt > 0 && dt < 1.0 / 6) {
        sum += dt;
        ++n;
      }
    }
  }
  if (n == 0) return 1.0 / 12;
  const double m = sum / n;
  // The unit grows with the mean: one minute below 10 minutes, a quarter below an hour, an hour
  // below a day. A mean of 50 minutes is floored to three quarters, 45 minutes; a mean of 7
  // minutes ends at the 10-minute minimum.
  const double u = m < 1.0 / 144 ? 1.0 / 1440 : m < 1.0 / 24 ? 1.0 / 96 : m < 1 ? 1.0 / 24 : m;
  // A small margin so that a mean of exactly one unit is not floored into the unit below.
  const double dist = std::floor(m / u + 1e-9) * u;
  return dist <= 1.0 / 144 + 1e-12 ? 1.0 / 144 : dist;
}

// ---- TzkTimeStamps

void TzkTimeStamps::Initiate(const TTimeSerieLayers &Layers, TDateTime Start, TDateTime Stop, double Step_) {
  arrTimeStamps.clear();
  TimeStart = Start;
  TimeStop = Stop;
  Step = Step_;
  FiCurrentIx = 0;
  if (!(Step > 0)) return;
  // The two extra rows make room for the half step IxOfTime adds: a span of 3 steps gives rows 0
  // to 4, and Stop itself comes out as 3.5, rounded to 4.
  const double rows = roundEven((Stop - Start) / Step) + 2;
  // Stops on a span that runs far enough backwards, as the unset bounds of an empty build do, and
  // on NaN, before the cast to an unsigned size.
  if (!(rows > 0)) return;
  arrTimeStamps.assign(size_t(rows), std::vector<const TTimeSerieItem *>(size_t(Layers.Count()), nullptr));
  for (int l = 0; l < Layers.Count(); ++l) {
    const TTimeSerieLayer *layer = Layers.ItemsGet(l);
    if (!layer->Active) continue;
    for (int i = 0; i < layer->Items.Count(); ++i) {
      const TTimeSerieItem *item = layer->Items.ItemsGet(i);
      // Items come in ascending time, so when several fall on one row the latest overwrites the
      // others. The index cannot be -1 here, as rows and step were checked above.
      arrTimeStamps[size_t(IxOfTime(item->DateTime))][size_t(l)] = item;
    }
  }
  // Fills each gap from the row above, which must already be filled, so rows go from the top down.
  // Cells before a layer's first position stay null, as does the whole column of an inactive
  // layer.
  for (size_t r = 1; r < arrTimeStamps.size(); ++r)
    for (size_t l = 0; l < arrTimeStamps[r].size(); ++l)
      if (!arrTimeStamps[r][l]) arrTimeStamps[r][l] = arrTimeStamps[r - 1][l];
}

int64_t TzkTimeStamps::IxOfTime(TDateTime dt) const {
  const int64_t last = RowCount() - 1;
  if (last < 0 || !(Step > 0)) return -1;
  // The added half step sends a time strictly between two rows to the later one: 0.3 steps after
  // the start gives 0.8, so row 1.
  const double ix = roundEven((Step / 2 + (dt - TimeStart)) / Step);
  if (!(ix > 0)) return 0;
  // The comparison is made in double, before the cast, so a time far beyond the axis cannot
  // overflow the integer.
  return ix >= double(last) ? last : int64_t(ix);
}
