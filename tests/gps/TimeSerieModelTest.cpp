/*
 * Tests the model behind the time series player without a window: reading times from text,
 * choosing a layer's time fields, collecting positions, deriving the step and laying positions out
 * on a time axis. Build comes first and fills the series, their time limits and the step. Initiate
 * then spreads those series over rows of equal length, one column for each layer. Times are
 * TDateTime values in days, so an hour is 1/24 and a minute 1/1440.
 */
#include "TimeSerieSupport.h"

#include "TestSupport.h"

#include "gps/zkTimeSerieData.h"
#include "kit/GisLayerHandle.h"
#include "kit/GisViewerBmp.h"

#include <gtest/gtest.h>

using namespace timeserie_test;

namespace {

QString asText(TDateTime t) { return zkDateTime::TimeAsString(t); }

// A viewer (borrowing its layers) over the whole map.
struct Map {
  // The viewer only borrows, so the layers must outlive the Map; the tests declare them before it.
  // The order given here is the order in which Build meets them.
  explicit Map(std::initializer_list<TGIS_LayerVector *> layers) : viewer(QSize(100, 100)) {
    for (TGIS_LayerVector *l : layers) viewer.AddBorrowed(*l);
  }
  TGIS_ViewerBmp viewer;
};

}  // namespace

// Year-first and day-first dates are told apart, and dots, dashes and slashes are accepted.
// Left-out parts become zero, and the Z is dropped without shifting the hour.
TEST(TimeSerieReaders, ReadTheTextsOfPositions) {
  const struct {
    const char *text;
    const char *expected;
  } cases[] = {
      {"2021-03-04T05:06:07Z", "2021-03-04 05:06:07"},
      {"04/03/2021 05:06:07", "2021-03-04 05:06:07"},
      {"04.03.2021", "2021-03-04 00:00:00"},
      {"2021/03/04 05.06", "2021-03-04 05:06:00"},
      {"2021-03-04", "2021-03-04 00:00:00"},
  };
  for (const auto &c : cases) EXPECT_EQ(asText(SerieTextToDateTime(QString::fromLatin1(c.text))), c.expected) << c.text;
  EXPECT_EQ(DateTextNormalize(QStringLiteral("04/03/2021")), QStringLiteral("2021-03-04"));
  // A time without a date falls on day zero of TDateTime, 1899-12-30, so it can be added to a date
  // as a plain fraction.
  EXPECT_EQ(asText(SerieTimeTextToDateTime(QStringLiteral("06-05-04"))), QStringLiteral("1899-12-30 06:05:04"));
  for (const char *bad : {"", "soon", "2021-13-40", "T"})
    EXPECT_THROW(SerieTextToDateTime(QString::fromLatin1(bad)), zkDateTime::EConvertError) << bad;
  EXPECT_THROW(SerieTimeTextToDateTime(QStringLiteral("xx")), zkDateTime::EConvertError);
}

// Names match whatever their case, and the answer keeps the layer's own spelling. A date and time
// pair goes before date-typed fields, and with neither the choice fails.
TEST(TimeSerieLayers, TheTimeFieldsAreChosenByTheRules) {
  QString f1, f2;
  auto lower = pointLayer(QStringLiteral("a"), QStringLiteral("timestamp"));
  ASSERT_TRUE(TTimeSerieLayers::ChooseTimeFields(*lower, f1, f2));
  EXPECT_EQ(f1, QStringLiteral("timestamp"));
  EXPECT_TRUE(f2.isEmpty());

  // A date field without its time field is no two-field layer: the date-typed fields decide.
  auto collar = pointLayer(QStringLiteral("b"), QStringLiteral("LMT_DATE"));
  EXPECT_FALSE(TTimeSerieLayers::ChooseTimeFields(*collar, f1, f2));
  collar->AddField(QStringLiteral("Fix"), TGIS_FieldType::Date, 10);
  ASSERT_TRUE(TTimeSerieLayers::ChooseTimeFields(*collar, f1, f2));
  EXPECT_EQ(f1, QStringLiteral("Fix"));
  EXPECT_TRUE(f2.isEmpty());
  collar->AddField(QStringLiteral("Klocka"), TGIS_FieldType::Date, 10);
  collar->AddField(QStringLiteral("Tredje"), TGIS_FieldType::Date, 10);
  ASSERT_TRUE(TTimeSerieLayers::ChooseTimeFields(*collar, f1, f2));
  // Three date-typed fields exist by now; the first two are taken in the order they were added,
  // and Tredje is left out.
  EXPECT_EQ(f2, QStringLiteral("Klocka"));
  collar->AddField(QStringLiteral("lmt_time"), TGIS_FieldType::String, 10);
  ASSERT_TRUE(TTimeSerieLayers::ChooseTimeFields(*collar, f1, f2));
  EXPECT_EQ(f1 + QLatin1Char('/') + f2, QStringLiteral("LMT_DATE/lmt_time"));
}

// Of the four layers two become series: one has no time field and one is switched off. Unreadable,
// missing and 1899 dates drop the position, not the layer, so each series keeps two positions.
TEST(TimeSerieLayers, BuildReadsPositionsSkipsPlaceholdersAndSortsByTime) {
  const QString ts = QStringLiteral("TimeStamp");
  auto one = pointLayer(QStringLiteral("one"));
  point(*one, 5000, 7000, ts, QStringLiteral("2021-03-04 12:00:00"));
  point(*one, 0, 7000, ts, QStringLiteral("2021-03-04 10:00:00"));   // X of 0: no fix
  point(*one, 500, 600, ts, QStringLiteral("2021-03-04 09:00:00"));  // small but real in one field
  point(*one, 5100, 7100, ts, QStringLiteral("1899-12-31"));         // no date
  point(*one, 5100, 7100, ts, QStringLiteral("unreadable"));
  point(*one, 5100, 7100, ts, QString());
  auto two = pointLayer(QStringLiteral("two"), QStringLiteral("LMT_DATE"));
  two->AddField(QStringLiteral("LMT_TIME"), TGIS_FieldType::String, 10);
  const auto fix = [&](double x, double y, const char *d, const char *t) {
    TGIS_Shape *s = point(*two, x, y, QStringLiteral("LMT_DATE"), QString::fromLatin1(d));
    s->SetField(QStringLiteral("LMT_TIME"), QString::fromLatin1(t));
  };
  fix(6000, 8000, "05.03.2021", "06:30:00");
  fix(6000, 8000, "2021-03-05 07:15", "06:30:00");  // the date field has its own time
  fix(1000, 8000, "05.03.2021", "08:00:00");        // 1000 or less: placeholder
  auto none = pointLayer(QStringLiteral("none"), QStringLiteral("Namn"));
  point(*none, 1, 1, QStringLiteral("Namn"), QStringLiteral("x"));
  auto off = pointLayer(QStringLiteral("off"));
  point(*off, 5000, 5000, ts, QStringLiteral("2021-01-01"));
  off->SetActive(false);

  Map map{one.get(), none.get(), off.get(), two.get()};
  TTimeSerieLayers layers;
  ASSERT_EQ(layers.Build(map.viewer, GisWholeWorld()), 2);
  const TTimeSerieLayer *a = layers.ItemsGet(0);
  EXPECT_EQ(a->Layer, one.get());
  ASSERT_EQ(a->Items.Count(), 2);
  EXPECT_EQ(asText(a->Items.ItemsGet(0)->DateTime), QStringLiteral("2021-03-04 09:00:00"));
  EXPECT_EQ(a->Items.ItemsGet(1)->Point, GisPoint(5000, 7000));
  EXPECT_EQ(asText(a->DateFrom), QStringLiteral("2021-03-04 09:00:00"));
  const TTimeSerieLayer *b = layers.ItemsGet(1);
  EXPECT_EQ(b->TimeFieldText(), QStringLiteral("LMT_DATE/LMT_TIME"));
  // The index counts the series kept, not the map's layers: two is fourth on the map but second
  // here.
  EXPECT_EQ(b->Items.ParentLayerIndex, 1);
  ASSERT_EQ(b->Items.Count(), 2);
  EXPECT_EQ(asText(b->Items.ItemsGet(0)->DateTime), QStringLiteral("2021-03-05 06:30:00"));
  EXPECT_EQ(asText(b->Items.ItemsGet(1)->DateTime), QStringLiteral("2021-03-05 07:15:00"));
  EXPECT_EQ(asText(layers.TimeMin), QStringLiteral("2021-03-04 09:00:00"));
  EXPECT_EQ(asText(layers.TimeMax), QStringLiteral("2021-03-05 07:15:00"));
  EXPECT_EQ(b->Marker.Color, TimeSerieMarker(1).Color);
  EXPECT_EQ(TimeSerieMarker(9).CurStyle, TimeSerieMarker(1).CurStyle);

  // Only positions inside the extent count.
  ASSERT_EQ(layers.Build(map.viewer, GisExtent(4000, 6000, 5500, 7500)), 1);
  // Building again replaces the former result. Of all positions only (5000, 7000) lies within 4000
  // to 5500 by 6000 to 7500, and the layer left without any is dropped.
  EXPECT_EQ(layers.ItemsGet(0)->Items.Count(), 1);
}

// The expected steps are the largest of 10, 15, 30, 60 and 120 minutes that does not exceed the
// mean gap: 40 gives 30 and 25 gives 15. A gap of 3 is raised to 10, and one of 420 is held at
// 120.
TEST(TimeSerieLayers, TheStepComesFromTheMeanGap) {
  const struct {
    double gapMinutes;
    double stepMinutes;
  } cases[] = {{40, 30}, {12, 10}, {90, 60}, {7 * 60, 120}, {3, 10}, {25, 15}, {150, 120}};
  for (const auto &c : cases) {
    auto lay = pointLayer(QStringLiteral("gaps"));
    for (int i = 0; i < 4; ++i)
      point(*lay, 5000, 5000, QStringLiteral("TimeStamp"),
            zkDateTime::TimeAsString(at("2021-03-04 00:00:00") + i * c.gapMinutes / 1440));
    Map map{lay.get()};
    TTimeSerieLayers layers;
    ASSERT_EQ(layers.Build(map.viewer, GisWholeWorld()), 1);
    EXPECT_NEAR(layers.SampleDist * 1440, c.stepMinutes, 1e-6) << c.gapMinutes;
  }
}

// A position appears in the row of its step and stays in the rows below until a later one replaces
// it. Before a layer's first position its cells are null, so a reader must check before using one.
TEST(TimeSerieAxis, EveryRowHoldsEachLayersLatestPosition) {
  const QString ts = QStringLiteral("TimeStamp");
  auto early = pointLayer(QStringLiteral("early"));
  point(*early, 5000, 5000, ts, QStringLiteral("2021-03-04 00:20:00"));
  point(*early, 5001, 5000, ts, QStringLiteral("2021-03-04 01:10:00"));  // the same step as the next
  point(*early, 5002, 5000, ts, QStringLiteral("2021-03-04 01:40:00"));
  auto late = pointLayer(QStringLiteral("late"));
  point(*late, 6000, 5000, ts, QStringLiteral("2021-03-04 03:20:00"));
  Map map{early.get(), late.get()};
  TTimeSerieLayers layers;
  ASSERT_EQ(layers.Build(map.viewer, GisWholeWorld()), 2);

  TzkTimeStamps axis;
  const TDateTime start = at("2021-03-04 00:00:00");
  axis.Initiate(layers, start, at("2021-03-04 05:00:00"), 1.0 / 24);
  // Five hours in steps of one hour have six marks, 00:00 to 05:00, and the axis holds one row
  // more.
  ASSERT_EQ(axis.RowCount(), 7);
  const auto cell = [&](int row, int layer) { return axis.arrTimeStamps[size_t(row)][size_t(layer)]; };
  EXPECT_EQ(cell(0, 0), nullptr);
  EXPECT_EQ(cell(1, 0)->Point, GisPoint(5000, 5000));
  EXPECT_EQ(cell(2, 0)->Point, GisPoint(5002, 5000));  // the later of two in one step
  EXPECT_EQ(cell(6, 0)->Point, GisPoint(5002, 5000));  // stays after the last
  for (int r = 0; r < 4; ++r) EXPECT_EQ(cell(r, 1), nullptr) << r;
  EXPECT_EQ(cell(4, 1)->Point, GisPoint(6000, 5000));

  // Halves go to the even row; rows are limited to the axis.
  EXPECT_EQ(axis.IxOfTime(start), 0);
  EXPECT_EQ(axis.IxOfTime(start - 3), 0);
  EXPECT_EQ(axis.IxOfTime(start + 100), 6);
  TzkTimeStamps exact;
  exact.Initiate(layers, 0, 8, 1);
  // The expected rows fit adding half a step before rounding: 1 + 0.5 = 1.5 and 2 + 0.5 = 2.5 both
  // round to the even 2.
  EXPECT_EQ(exact.IxOfTime(1), 2);
  EXPECT_EQ(exact.IxOfTime(2), 2);
  EXPECT_EQ(exact.TimeOfIx(3), 3);

  // An inactive layer stays empty.
  layers.ItemsGet(0)->Active = false;
  axis.Initiate(layers, start, at("2021-03-04 05:00:00"), 1.0 / 24);
  EXPECT_EQ(cell(6, 0), nullptr);
  TzkTimeStamps none;
  none.Initiate(layers, start, start, 0);
  // With no step and no period there is no row to give, and -1 says so; it must not be used as an
  // index.
  EXPECT_EQ(none.IxOfTime(start), -1);
}

// A file that does not exist is skipped without failing the rest. This form of Build takes no
// extent, and the positions are sorted although the file has the later one first.
TEST(TimeSerieLayers, FilesOpenedForTheRunCountEveryPosition) {
  mirvalo::test::TempDir tmp;
  const QString path = tmp.write(QStringLiteral("ren.geojson"), R"({"type": "FeatureCollection", "features": [
    {"type": "Feature", "properties": {"TimeStamp": "2021-03-04T05:06:07Z"}, "geometry": {"type": "Point", "coordinates": [715000, 7300000]}},
    {"type": "Feature", "properties": {"TimeStamp": "2021-03-04T04:06:07Z"}, "geometry": {"type": "Point", "coordinates": [716000, 7301000]}}]})");
  TTimeSerieLayers layers;
  ASSERT_EQ(layers.Build(QStringList{tmp.file(QStringLiteral("missing.geojson")), path}), 1);
  const TTimeSerieLayer *l = layers.ItemsGet(0);
  EXPECT_EQ(l->Layer->Name(), QStringLiteral("ren.geojson"));
  ASSERT_EQ(l->Items.Count(), 2);
  EXPECT_EQ(asText(l->Items.ItemsGet(0)->DateTime), QStringLiteral("2021-03-04 04:06:07"));
}

// A layer opened from a file goes with its series; a map's layer stays the map's.
TEST(TimeSerieLayers, AFilesLayerGoesWithTheSeriesAMapsLayerStays) {
  mirvalo::test::TempDir tmp;
  const QString path = tmp.write(QStringLiteral("ren.geojson"), R"({"type": "FeatureCollection", "features": [
    {"type": "Feature", "properties": {"TimeStamp": "2021-03-04T05:06:07Z"}, "geometry": {"type": "Point", "coordinates": [715000, 7300000]}}]})");
  TTimeSerieLayers fromFile;
  ASSERT_EQ(fromFile.Build(QStringList{path}), 1);
  // The handle watches the layer without owning it, so it can still be asked after Clear, when the
  // raw pointer can not.
  const TGIS_LayerHandle file(fromFile.ItemsGet(0)->Layer);
  fromFile.Clear();
  EXPECT_TRUE(file.Gone());

  auto one = pointLayer(QStringLiteral("one"));
  point(*one, 5000, 6000, QStringLiteral("TimeStamp"), QStringLiteral("2021-03-04 09:00"));
  Map map{one.get()};
  TTimeSerieLayers fromMap;
  ASSERT_EQ(fromMap.Build(map.viewer, GisWholeWorld()), 1);
  fromMap.Clear();
  EXPECT_EQ(map.viewer.Items(0), one.get());
  EXPECT_EQ(one->Name(), QStringLiteral("one"));
}
