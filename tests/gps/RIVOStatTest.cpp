/*
 * Checks the statistics computed for home range polygons from the positions inside them. The
 * helpers write small shapefiles to a temporary folder, a polygon file X.shp with its positions in
 * X_P.shp beside it; Execute goes through the folder, pairs the files and writes the results into
 * the polygon file's own fields. The tests then open that file with a fresh layer, so they see
 * what was saved and not what was held in memory. The hours rule is also tested by itself, without
 * files.
 */
#include "TestSupport.h"
#include "TimeSerieSupport.h"
#include "gps/zkLandUse.h"
#include "gps/zkRIVOStat.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/formats/GisLayerSHP.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

struct RivoPos {
  double X, Y;
  const char *Time;
};

// Writes one rectangle per extent, with fields as an older file would have them. The text "kvar"
// in StartTid is a marker: where it is still there after a run, the run did not touch that field.
void rivoPolygons(const QString &path, const std::vector<TGIS_Extent> &rects) {
  TGIS_LayerSHP lay;
  lay.Build(path, GisNoWorld(), TGIS_ShapeType::Polygon);
  lay.AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 50);
  // A run drops this field when it saves, so its presence afterwards tells whether the layer was
  // rewritten.
  lay.AddField(QStringLiteral("AntPosHa"), TGIS_FieldType::Float, 8, 2);
  // As files of earlier versions had it: too narrow for 10,000 ha.
  lay.AddField(QStringLiteral("ArelHA"), TGIS_FieldType::Float, 6, 1);
  lay.AddField(QStringLiteral("StartTid"), TGIS_FieldType::String, 24);
  for (const TGIS_Extent &r : rects) {
    TGIS_Shape *s = lay.CreateShape(TGIS_ShapeType::Polygon);
    s->AddPart();
    for (const TGIS_Point &p : {GisPoint(r.XMin, r.YMin), GisPoint(r.XMin, r.YMax), GisPoint(r.XMax, r.YMax),
                                GisPoint(r.XMax, r.YMin), GisPoint(r.XMin, r.YMin)})
      s->AddPoint(p);
    s->SetField(QStringLiteral("StartTid"), QStringLiteral("kvar"));
  }
  lay.SaveAll();
}

// The shapes are numbered from 1 in the order of the list, and those numbers decide which
// positions count as consecutive.
void rivoPoints(const QString &path, const std::vector<RivoPos> &points) {
  TGIS_LayerSHP lay;
  lay.Build(path, GisNoWorld(), TGIS_ShapeType::Point);
  lay.AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 50);
  lay.AddField(QStringLiteral("TimeStamp"), TGIS_FieldType::String, 24);
  for (const RivoPos &p : points)
    timeserie_test::point(lay, p.X, p.Y, QStringLiteral("TimeStamp"), QString::fromLatin1(p.Time));
  lay.SaveAll();
}

}  // namespace

TEST(RIVOStat, ReindeerHoursCountTwoForEveryRunOfConsecutivePositionsAndTheHoursItSpans) {
  struct Case {
    std::vector<std::pair<int, const char *>> Points;
    double Hours;
  };
  // Hours are counted whole from one position to the next: 10:00 to 13:30 gives 3 and 13:30 to
  // 15:00 gives 1, which with the 2 for the run makes 6, not the 7 that the 5 hours from end to
  // end would give. The order of adding does not matter. Ids 5 and 9 are two runs of one position
  // each, so 2 + 2, and the ten hours between them are left out.
  const Case cases[] = {
      {{}, 0},
      {{{5, "2021-01-01 10:00:00"}}, 2},
      {{{5, "2021-01-01 10:00:00"}, {6, "2021-01-01 13:30:00"}, {7, "2021-01-01 15:00:00"}}, 6},
      {{{7, "2021-01-01 15:00:00"}, {5, "2021-01-01 10:00:00"}, {6, "2021-01-01 13:30:00"}}, 6},
      {{{5, "2021-01-01 10:00:00"}, {9, "2021-01-01 20:00:00"}}, 4},
      {{{1, "2021-01-01 00:00:00"}, {2, "2021-01-02 01:00:00"}}, 27},
  };
  for (const Case &c : cases) {
    TzkRIVOPoints points;
    for (const auto &[uid, time] : c.Points) points.Add(uid, timeserie_test::at(time));
    EXPECT_DOUBLE_EQ(points.CalcRenTim(), c.Hours) << c.Points.size() << " points";
  }
}

TEST(RIVOStat, EveryPairInTheFolderGetsAreaPositionsAndReindeerHours) {
  mirvalo::test::TempDir tmp;
  // a: a 2,500 × 1,000 m home range holding ids 1, 2, 3 (ids 4 and 5 outside), and a 20,000 ha
  // one without positions. b_p has no polygon file beside it.
  rivoPolygons(tmp.file(QStringLiteral("a.shp")), {GisExtent(0, 0, 2500, 1000), GisExtent(10000, 0, 30000, 10000)});
  rivoPoints(tmp.file(QStringLiteral("a_P.shp")), {{100, 100, "2021-01-01 10:00:00"},
                                                   {200, 200, "2021-01-01 13:30:00"},
                                                   {300, 300, "2021-01-01 15:00:00"},
                                                   {5000, 5000, "2021-01-01 16:00:00"},
                                                   {5000, 5000, "2021-01-01 17:00:00"}});
  rivoPoints(tmp.file(QStringLiteral("b_p.shp")), {{100, 100, "2021-01-01 10:00:00"}});

  TzkMemoLines log;
  TzkRIVOStat stat;
  stat.Dir = tmp.path();
  stat.Log = &log;
  ASSERT_TRUE(stat.Execute()) << log.Lines.join(QLatin1Char('\n')).toStdString();
  // b_p.shp has no b.shp to go with it, so it is passed over without an error and the log counts
  // one theme.
  EXPECT_EQ(stat.PathRIVOs, QStringList{tmp.file(QStringLiteral("a.shp"))});
  EXPECT_EQ(log.Lines, (QStringList{QString(), QStringLiteral("Beräknar statistik för 1 RIVO-tema(n)"),
                                    QStringLiteral("Statistik ok: ") + tmp.file(QStringLiteral("a.shp")),
                                    QStringLiteral("Statistik klar")}));

  TGIS_LayerSHP lay;
  lay.SetPath(tmp.file(QStringLiteral("a.shp")));
  lay.Open();
  EXPECT_LT(lay.FindField(QStringLiteral("AntPosHa")), 0);
  const int ha = lay.FindField(QStringLiteral("ArelHA"));
  ASSERT_GE(ha, 0);
  EXPECT_EQ(lay.FieldInfo(ha).Width, 12);
  std::vector<TGIS_Shape *> shapes;
  for (TGIS_Shape *s : lay.Loop()) shapes.push_back(s);
  ASSERT_EQ(shapes.size(), 2u);
  const TGIS_Shape &a = *shapes[0];
  // 2,500 × 1,000 m is 2,500,000 m², that is 250 ha or 2.5 km². Three positions over 2.5 km² give
  // 1.2, and their 6 reindeer hours, counted as in the test above, give 2.4.
  EXPECT_DOUBLE_EQ(a.GetField(QStringLiteral("ArelHA")).toDouble(), 250.0);
  EXPECT_DOUBLE_EQ(a.GetField(QStringLiteral("ArelKM2")).toDouble(), 2.5);
  EXPECT_EQ(a.GetFieldAsInteger(QStringLiteral("AntPos")), 3);
  EXPECT_DOUBLE_EQ(a.GetField(QStringLiteral("AntPosKM2")).toDouble(), 1.2);
  EXPECT_DOUBLE_EQ(a.GetField(QStringLiteral("RenTimKM2")).toDouble(), 2.4);
  EXPECT_EQ(a.GetFieldAsString(QStringLiteral("StartTid")), QStringLiteral("2021-01-01 10:00:00"));
  EXPECT_EQ(a.GetFieldAsString(QStringLiteral("StoppTid")), QStringLiteral("2021-01-01 15:00:00"));
  const TGIS_Shape &big = *shapes[1];
  // 20000.0 needs more room than the old field's six characters, so this value survives only
  // because the field was widened.
  EXPECT_DOUBLE_EQ(big.GetField(QStringLiteral("ArelHA")).toDouble(), 20000.0);
  EXPECT_EQ(big.GetFieldAsInteger(QStringLiteral("AntPos")), 0);
  EXPECT_DOUBLE_EQ(big.GetField(QStringLiteral("RenTimKM2")).toDouble(), 0.0);
  // Without positions there is no first time to write, so the old text stays, while the counts are
  // set to zero.
  EXPECT_EQ(big.GetFieldAsString(QStringLiteral("StartTid")), QStringLiteral("kvar"));
  // No spatial index file may be left beside the positions after the run.
  EXPECT_FALSE(QFile::exists(tmp.file(QStringLiteral("a_P.shp.rtree"))));
}

// Midnight is the one time of day that a date and time text may leave out. Both ends are at
// midnight here, and both must be stored with 00:00:00 written out.
TEST(RIVOStat, AFirstPositionAtMidnightKeepsItsTimeOfDay) {
  mirvalo::test::TempDir tmp;
  rivoPolygons(tmp.file(QStringLiteral("m.shp")), {GisExtent(0, 0, 1000, 1000)});
  rivoPoints(tmp.file(QStringLiteral("m_P.shp")), {{100, 100, "2021-01-01 00:00:00"}, {200, 200, "2021-01-02 00:00:00"}});
  TzkMemoLines log;
  TzkRIVOStat stat;
  stat.Dir = tmp.path();
  stat.Log = &log;
  ASSERT_TRUE(stat.Execute());
  TGIS_LayerSHP lay;
  lay.SetPath(tmp.file(QStringLiteral("m.shp")));
  lay.Open();
  TGIS_Shape *s = lay.GetShape(1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetFieldAsString(QStringLiteral("StartTid")), QStringLiteral("2021-01-01 00:00:00"));
  EXPECT_EQ(s->GetFieldAsString(QStringLiteral("StoppTid")), QStringLiteral("2021-01-02 00:00:00"));
}

TEST(RIVOStat, APolygonWithoutAreaIsLoggedAndItsLayerLeftUnsaved) {
  mirvalo::test::TempDir tmp;
  // A rectangle of no width has area 0, and the figures per km² would divide by it.
  rivoPolygons(tmp.file(QStringLiteral("z.shp")), {GisExtent(0, 0, 0, 100)});
  rivoPoints(tmp.file(QStringLiteral("z_P.shp")), {{0, 50, "2021-01-01 10:00:00"}});
  TzkMemoLines log;
  TzkRIVOStat stat;
  stat.Dir = tmp.path();
  stat.Log = &log;
  // One failed layer does not make the whole run fail: Execute still returns true and the log
  // names the file.
  EXPECT_TRUE(stat.Execute());
  EXPECT_TRUE(log.Lines.contains(QStringLiteral("Fel: ") + tmp.file(QStringLiteral("z.shp"))));
  // The old field is still in the file, which shows that the layer was not saved half-done.
  EXPECT_NE(TGIS_LayerSHP::FieldNames(tmp.file(QStringLiteral("z.shp"))).indexOf(QStringLiteral("AntPosHa")), -1);

  TzkRIVOStat none;
  // This folder was never created, so there is nothing to compute and Execute returns false, yet
  // the log still ends with the closing line.
  none.Dir = tmp.file(QStringLiteral("tom"));
  none.Log = &log;
  EXPECT_FALSE(none.Execute());
  EXPECT_EQ(log.Lines.last(), QStringLiteral("Statistik klar"));
}
