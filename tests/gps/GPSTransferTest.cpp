// Waypoints and tracks of GPS transfers: their shapefiles, GPX files in and out.
#include "TestSupport.h"

#include "gps/zkGPSGetSet.h"
#include "gps/zkGPX.h"
#include "kit/GisShape.h"
#include "output/zkOutputHooks.h"
#include "platform/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

using mirvalo::test::ScopedRestore;
using mirvalo::test::TempDir;

namespace {

std::unique_ptr<TGIS_LayerSHP> openShapes(const QString &path) {
  auto lay = std::make_unique<TGIS_LayerSHP>();
  lay->SetPath(path);
  lay->Open();
  return lay;
}

// Collects the shapes in file order so that tests can index them. The pointers do not own the
// shapes, so the layer must be kept as long as they are used.
std::vector<TGIS_Shape *> shapes(TGIS_LayerVector &lay) {
  std::vector<TGIS_Shape *> out;
  for (TGIS_Shape *shp : lay.Loop()) out.push_back(shp);
  return out;
}

// A point of a transfer at a grid position.
std::unique_ptr<TWP> wp(const char *name, double e, double n, double h = 0) {
  auto p = std::make_unique<TWP>();
  p->Pnt().SetName(QString::fromUtf8(name));
  // Easting comes first, then northing, then height. A height of 0, the default, counts as none,
  // and the terrain height is used in its place when shapes are written.
  p->Pnt().RT90() = TEN(e, n, h);
  // The parts of the time are texts without leading zeros, as a unit may give them; "3" has to
  // come out as "03" in the Datum field.
  p->Pnt().SetYear(QStringLiteral("2021"));
  p->Pnt().SetMonth(QStringLiteral("3"));
  p->Pnt().SetDay(QStringLiteral("4"));
  p->Pnt().SetHour(QStringLiteral("5"));
  p->Pnt().SetMin(QStringLiteral("6"));
  p->Pnt().SetSec(QStringLiteral("7"));
  return p;
}

// Gives each test its own folder and a terrain height of 312 everywhere, so a height of 312 in a
// result tells that the point had none of its own. The hooks are copied before SetUp changes them
// and restored afterwards.
class GPSTransfer : public ::testing::Test {
protected:
  void SetUp() override {
    zkOutputHooks().DTMHOH = [](const TGIS_Point &) { return 312; };
  }
  ScopedRestore<TzkOutputHooks> keep_{zkOutputHooks()};
  TempDir dir_;
};

} // namespace

TEST(GPSSplitText, KeepsEmptyFieldsButNoneAfterTheLastSeparator) {
  const struct {
    const char *text;
    QStringList expected;
  } cases[] = {
      {"a,b,c", {"a", "b", "c"}},
      {"a,b,c,", {"a", "b", "c"}},
      {"a,,b", {"a", "", "b"}},
      {",a", {"", "a"}},
      {"", {}},
  };
  // Starts with old content and is used again for each case, so the test also shows that SplitText
  // empties the list first. For the empty text no field at all is expected, where QString::split
  // would give one empty field.
  QStringList out{QStringLiteral("old")};
  for (const auto &c : cases) {
    TzkGPSGetSet::SplitText(QString::fromLatin1(c.text), out, QLatin1Char(','));
    EXPECT_EQ(out, c.expected) << c.text;
  }
}

TEST_F(GPSTransfer, WaypointsGivePointsWithTheirFieldsAndHeights) {
  const QString path = dir_.file(QStringLiteral("wp.shp"));
  {
    // Committing without points must still make a shapefile with all its fields, and that file is
    // then the old one that the next writing replaces.
    TShapeWP empty(path);
    empty.Commit();
  }
  {
    auto lay = openShapes(path);
    EXPECT_EQ(TGIS_LayerSHP::FieldNames(path),
              (QStringList{"Namn", "Datum", "OstVast", "NordSyd", "Hojd"}));
    EXPECT_TRUE(shapes(*lay).empty());
  }
  // A stale index of another program beside the old file goes with it.
  dir_.write(QStringLiteral("wp.sbn"), "stale");
  TTrack track;
  track.AddWP(wp("Stuga", 1650000, 7500000, 420.5));
  track.AddWP(wp("Kåta", 1650100, 7500100, 0));
  {
    // The inner scope ends the writer before the file is opened for reading.
    TShapeWP lay(path);
    // Add returns the number of points it made, here both, though the second has no height.
    EXPECT_EQ(lay.Add(track), 2);
    lay.Commit();
  }
  EXPECT_FALSE(QFile::exists(dir_.file(QStringLiteral("wp.sbn"))));
  auto lay = openShapes(path);
  const auto s = shapes(*lay);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0]->GetFieldAsString(QStringLiteral("Namn")), QStringLiteral("Stuga"));
  EXPECT_EQ(s[0]->GetFieldAsString(QStringLiteral("Datum")), QStringLiteral("2021-03-04 05:06:07"));
  EXPECT_DOUBLE_EQ(s[0]->GetFieldAsFloat(QStringLiteral("OstVast")), 1650000);
  EXPECT_DOUBLE_EQ(s[0]->GetFieldAsFloat(QStringLiteral("NordSyd")), 7500000);
  EXPECT_DOUBLE_EQ(s[0]->GetFieldAsFloat(QStringLiteral("Hojd")), 420.5);
  // Without a height of its own a point takes the terrain's.
  EXPECT_DOUBLE_EQ(s[1]->GetFieldAsFloat(QStringLiteral("Hojd")), 312);
  EXPECT_EQ(s[1]->GetFieldAsString(QStringLiteral("Namn")), QStringLiteral("Kåta"));
}

// Four tracks go in and two lines come out: the one with a single point and the one with no length
// are left out. The names and numbers of the remaining lines must not be affected by that.
TEST_F(GPSTransfer, TracksOfTwoPointsOrMoreBecomeLinesNumberedByPosition) {
  TTracks tracks;
  TTrack *first = tracks.AddTrack();
  first->AddWP(wp("*", 1650000, 7500000));
  first->AddWP(wp("Fjäll", 1650300, 7500400));
  tracks.AddTrack()->AddWP(wp("*", 1650000, 7500000));  // one point: no line
  TTrack *third = tracks.AddTrack();
  third->AddWP(wp("*", 1651000, 7501000));
  third->AddWP(wp("*", 1651000, 7501500));
  TTrack *still = tracks.AddTrack();  // all points in one place: no length
  still->AddWP(wp("*", 1652000, 7502000));
  still->AddWP(wp("*", 1652000, 7502000));
  // A first point named "*" leaves the track unnamed until another name comes.
  EXPECT_EQ(first->Name(), QStringLiteral("Fjäll"));
  EXPECT_TRUE(third->Name().isEmpty());

  const QString path = dir_.file(QStringLiteral("t.shp"));
  {
    TShapeTracks lay(path);
    EXPECT_EQ(lay.Add(tracks), 2);
    lay.Commit();
  }
  auto lay = openShapes(path);
  EXPECT_EQ(TGIS_LayerSHP::FieldNames(path), (QStringList{"Namn", "Datum", "Hojd", "Langd"}));
  const auto s = shapes(*lay);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0]->GetFieldAsString(QStringLiteral("Namn")), QStringLiteral("Fjäll"));
  // The points lie 300 m apart in easting and 400 m in northing, which gives a length of 500 m.
  EXPECT_EQ(s[0]->GetFieldAsInteger(QStringLiteral("Langd")), 500);
  EXPECT_EQ(s[0]->GetFieldAsString(QStringLiteral("Datum")), QStringLiteral("2021-03-04 05:06:07"));
  EXPECT_DOUBLE_EQ(s[0]->GetFieldAsFloat(QStringLiteral("Hojd")), 312);
  // An unnamed track is numbered by its place in the list, not among the lines written: it is the
  // third track but the second line.
  EXPECT_EQ(s[1]->GetFieldAsString(QStringLiteral("Namn")), QStringLiteral("Spår3"));
}

namespace {

// Eight waypoints, of which three are valid: those with latitude or longitude exactly 0, a
// latitude of 95, none at all or an unreadable one are passed over. The tracks hold six points, of
// which the 0/0 and the 999 are passed over. The mixed case in tags and attributes, the decimal
// comma in the first height and the foreign extension must not hinder reading, and the route is
// not read.
const char *const kGPX = R"(<?xml version="1.0" encoding="UTF-8"?>
<GPX version="1.1" creator="x" xmlns="http://www.topografix.com/GPX/1/1">
 <metadata><name>m</name></metadata>
 <wpt lat="-33.5" lon="-70.25"><ele>12,5</ele><name>Söder &amp; väster</name><time>2021-06-07T08:09:10.123Z</time>
  <extensions><x:a xmlns:x="urn:x">ignored<x:b/></x:a></extensions></wpt>
 <wpt lat="0.5" lon="-0.5"><name>Nära noll</name><time>2021-06-07 08:09:10</time></wpt>
 <wpt lat="0" lon="20.5"><name>Ingen fix</name></wpt>
 <wpt lat="67.5" lon="0.0"><name>Ingen fix heller</name></wpt>
 <wpt lat="95" lon="10"><name>Utanför</name></wpt>
 <wpt lon="10"><name>Ingen lat</name></wpt>
 <wpt lat="abc" lon="10"><name>Oläslig</name></wpt>
 <Wpt LAT="67.85" Lon="20.2"><Ele>400.5</Ele><NAME>Stor</NAME></Wpt>
 <trk><name>Led</name>
  <trkseg><trkpt lat="67.85" lon="20.22"><time>2021-06-07T08:00:00Z</time></trkpt><trkpt lat="0" lon="0"/><trkpt lat="67.86" lon="20.22"/></trkseg>
  <trkseg></trkseg>
  <trkseg><trkpt lat="67.87" lon="20.23"/><trkpt lat="67.88" lon="20.23"/></trkseg>
 </trk>
 <trk><trkseg><trkpt lat="999" lon="20"/></trkseg></trk>
 <rte><rtept lat="67" lon="20"/></rte>
</GPX>
)";

} // namespace

TEST_F(GPSTransfer, GPXReadingKeepsValidPointsOfEveryQuarterOfTheWorld) {
  const QString path = dir_.write(QStringLiteral("in.gpx"), kGPX);
  TzkGPX gpx;
  // A second is allowed on either side, so the times of reading below can be compared without
  // regard to rounding.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  ASSERT_TRUE(gpx.LoadFromFile(path));
  const QDateTime after = QDateTime::currentDateTime().addSecs(1);
  // The file itself keeps its extensions.
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Passing over the extensions must happen in memory only; the user's file has to stay the same
  // byte for byte.
  EXPECT_EQ(f.readAll(), QByteArray(kGPX));

  ASSERT_EQ(gpx.WPs().Count(), 3);
  const TzkGPXWP &south = *gpx.WPs().ItemsGet(0);
  EXPECT_EQ(south.FsName, QStringLiteral("Söder & väster"));
  EXPECT_DOUBLE_EQ(south.FdLat, -33.5);
  EXPECT_DOUBLE_EQ(south.FdLong, -70.25);
  EXPECT_DOUBLE_EQ(south.FdElevation, 12.5);
  // The fraction of a second, .123, is dropped.
  EXPECT_EQ(south.FTime, QDateTime(QDate(2021, 6, 7), QTime(8, 9, 10)));
  EXPECT_TRUE(south.FbTimeRead);
  // Near the zero meridian and the equator is read; on either of them is a unit without a fix.
  const TzkGPXWP &zero = *gpx.WPs().ItemsGet(1);
  EXPECT_EQ(zero.FsName, QStringLiteral("Nära noll"));
  EXPECT_DOUBLE_EQ(zero.FdLat, 0.5);
  EXPECT_DOUBLE_EQ(zero.FdLong, -0.5);
  // A blank in place of the "T": the time of reading.
  EXPECT_FALSE(zero.FbTimeRead);
  EXPECT_TRUE(zero.FTime >= before && zero.FTime <= after);
  EXPECT_EQ(gpx.WPs().ItemsGet(2)->FsName, QStringLiteral("Stor"));
  EXPECT_DOUBLE_EQ(gpx.WPs().ItemsGet(2)->FdElevation, 400.5);

  // The second track has no valid point and is not kept.
  ASSERT_EQ(gpx.Tracks().Count(), 1);
  const TzkGPXTrack &trk = *gpx.Tracks().ItemsGet(0);
  EXPECT_EQ(trk.FsName, QStringLiteral("Led"));
  // The empty segment between the two others is dropped.
  ASSERT_EQ(trk.Count(), 2);
  // The segment had three points; the 0/0 in the middle is gone and its neighbours stay in the
  // same segment.
  EXPECT_EQ(trk.ItemsGet(0)->Count(), 2);
  EXPECT_EQ(trk.ItemsGet(1)->Count(), 2);
  // Every point passed over is counted: five waypoints and two track points.
  EXPECT_EQ(gpx.PointsRead(), 7);
  EXPECT_EQ(gpx.PointsSkipped(), 7);
}

// Two kinds of refusal are kept apart: well-formed XML with another root gives false and a line in
// the log, while XML that cannot be read throws.
TEST_F(GPSTransfer, GPXReadingRefusesWhatIsNoGPX) {
  TzkGPX gpx;
  EXPECT_FALSE(gpx.LoadFromData("<?xml version=\"1.0\"?><kml><wpt lat=\"1\" lon=\"1\"/></kml>"));
  EXPECT_EQ(gpx.Log(), QStringList{TzkGPX::TxtNoGPX()});
  EXPECT_EQ(gpx.WPs().Count(), 0);
  // The three are an element that is never closed, a document type that declares an entity, and an
  // entity that is not declared. The same object is used for all of them, and no waypoint may
  // remain after a failure.
  for (const char *bad : {"<gpx><wpt lat=\"1\" lon=\"1\">", "<!DOCTYPE gpx [<!ENTITY a \"aaaa\">]><gpx><wpt lat=\"1\" lon=\"1\"><name>&a;</name></wpt></gpx>",
                          "<gpx><wpt lat=\"1\" lon=\"1\"><name>&a;</name></wpt></gpx>"}) {
    EXPECT_THROW(gpx.LoadFromData(bad), Exception) << bad;
    EXPECT_EQ(gpx.WPs().Count(), 0) << bad;
  }
  EXPECT_THROW(gpx.LoadFromFile(dir_.file(QStringLiteral("missing.gpx"))), Exception);
}

// Runs the whole import from a GPX file to shapefiles. Which files are written depends on what the
// source holds, and FilesWritten lists them with the waypoints first.
TEST_F(GPSTransfer, GPXImportWritesTheKindsTheFileHolds) {
  TzkGPX gpx;
  gpx.SetRefSys(3006);
  gpx.SetGPXPath(dir_.write(QStringLiteral("in.gpx"), kGPX));
  gpx.SetPathWP(dir_.file(QStringLiteral("wp.shp")));
  gpx.SetPathT(dir_.file(QStringLiteral("t.shp")));
  ASSERT_TRUE(gpx.GetFromGPS());
  EXPECT_EQ(gpx.FilesWritten(), (QStringList{gpx.PathWP(), gpx.PathT()}));
  {
    auto wps = openShapes(gpx.PathWP());
    const auto s = shapes(*wps);
    ASSERT_EQ(s.size(), 3u);
    // A waypoint's date is its own time.
    EXPECT_EQ(s[0]->GetFieldAsString(QStringLiteral("Datum")), QStringLiteral("2021-06-07 08:09:10"));
    EXPECT_DOUBLE_EQ(s[0]->GetFieldAsFloat(QStringLiteral("Hojd")), 12.5);
    // This waypoint has no height in the file, so it gets the terrain's.
    EXPECT_DOUBLE_EQ(s[1]->GetFieldAsFloat(QStringLiteral("Hojd")), 312);
    // Northern Sweden in SWEREF 99 TM: a six-digit easting.
    const TGIS_Point p = s[2]->GetPoint(0, 0);
    EXPECT_GT(p.X, 600000);
    EXPECT_LT(p.X, 800000);
    EXPECT_GT(p.Y, 7500000);
    EXPECT_LT(p.Y, 7600000);
    // The attribute must repeat the easting of the geometry, not the longitude that was read.
    EXPECT_NEAR(s[2]->GetFieldAsFloat(QStringLiteral("OstVast")), p.X, 0.001);
  }
  auto trk = openShapes(gpx.PathT());
  const auto t = shapes(*trk);
  // The track without a valid point gives no line.
  ASSERT_EQ(t.size(), 1u);
  // Each segment with points becomes a part of the same line, so a break in the recording is not
  // drawn as a stretch walked.
  EXPECT_EQ(t[0]->GetNumParts(), 2);
  EXPECT_EQ(t[0]->GetFieldAsString(QStringLiteral("Namn")), QStringLiteral("Led"));
  EXPECT_EQ(t[0]->GetFieldAsString(QStringLiteral("Datum")), QStringLiteral("2021-06-07 08:00:00"));
  // Both parts count: twice about 1.1 km.
  EXPECT_NEAR(t[0]->GetFieldAsInteger(QStringLiteral("Langd")), 2231, 5);

  // Only waypoints: no track file.
  TzkGPX only;
  only.SetGPXPath(dir_.write(QStringLiteral("wp.gpx"), "<gpx><wpt lat=\"67\" lon=\"20\"/></gpx>"));
  only.SetPathWP(dir_.file(QStringLiteral("wp2.shp")));
  only.SetPathT(dir_.file(QStringLiteral("t2.shp")));
  ASSERT_TRUE(only.GetFromGPS());
  EXPECT_TRUE(QFile::exists(only.PathWP()));
  // The path was set all the same, so it is the content of the file that decides.
  EXPECT_FALSE(QFile::exists(only.PathT()));
  EXPECT_EQ(only.FilesWritten(), QStringList{only.PathWP()});
}

// Writes two of three points, checks the file line by line and reads it back. The names try the
// characters that XML must escape and an empty name.
TEST_F(GPSTransfer, GPXExportWritesTheChosenPointsAsWaypoints) {
  TGIS_LayerVector lay;
  lay.Build(QString(), GisNoWorld(), TGIS_ShapeType::Point);
  lay.AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 20);
  std::vector<TGIS_Uid> uids;
  for (const char *name : {"A & <B>", "", "Skippad"}) {
    TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Point);
    shp->AddPart();
    shp->AddPoint(GisPoint(720000, 7540000));
    shp->SetField(QStringLiteral("Namn"), QString::fromUtf8(name));
    uids.push_back(shp->Uid());
  }
  // The third point stays in the layer but is not chosen, so it must not appear in the file.
  uids.pop_back();
  TzkGPX gpx;
  gpx.SetExportLayer(&lay);
  gpx.SetExportFld(QStringLiteral("Namn"));
  // Hands over the address of the list, so uids has to live until SetToGPS is done.
  gpx.SetExportUId(&uids);
  gpx.SetGPXPath(dir_.file(QStringLiteral("out.gpx")));
  ASSERT_TRUE(gpx.SetToGPS());
  QFile f(gpx.GPXPath());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray data = f.readAll();
  // The file starts with the three bytes of the UTF-8 byte order mark, which are cut off below
  // before the lines are split.
  ASSERT_TRUE(data.startsWith("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" creator=\"Mirvalo\""));
  const QList<QByteArray> lines = data.mid(3).split('\n');
  // The XML declaration, the root's opening tag, four lines for each of the two waypoints and the
  // closing tag make eleven. A line break after the closing tag would give a twelfth, empty piece.
  ASSERT_EQ(lines.size(), 11);
  for (int i = 0; i + 1 < lines.size(); ++i) EXPECT_TRUE(lines[i].endsWith('\r')) << i;
  EXPECT_TRUE(lines[2].startsWith("<wpt lat=\"67.")) << lines[2].constData();
  // Eight decimals for both values, with a point as separator.
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^<wpt lat="\d+\.\d{8}" lon="\d+\.\d{8}">\r$)")).match(QString::fromLatin1(lines[2])).hasMatch());
  // The height is written as 0 although the terrain hook would give 312: a GPX export does not
  // fill in missing heights, unlike the records for the transfer program.
  EXPECT_EQ(lines[3], "<ele>0</ele>\r");
  EXPECT_EQ(lines[4], "<name>A &amp; &lt;B&gt;</name>\r");
  // A point without a name still gets its element, so the number of lines for each waypoint stays
  // the same.
  EXPECT_EQ(lines[8], "<name></name>\r");
  EXPECT_EQ(lines[10], "</gpx>");

  // What was written reads back to the same places.
  TzkGPX back;
  ASSERT_TRUE(back.LoadFromFile(gpx.GPXPath()));
  ASSERT_EQ(back.WPs().Count(), 2);
  EXPECT_EQ(back.WPs().ItemsGet(0)->FsName, QStringLiteral("A & <B>"));
  // Rounding to eight decimals moves a value by at most 5e-9, which lies within the tolerance.
  EXPECT_NEAR(back.WPs().ItemsGet(0)->FdLat, gpx.WPs().ItemsGet(0)->FdLat, 1e-8);
}
