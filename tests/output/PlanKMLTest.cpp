// The plan KML and its writer: well-formed text whatever the names hold, rings as KML wants them,
// the export sets' area limit and clipping, and the folder trees of the three levels.
#include "core/zkCoordsMath.h"
#include "kit/formats/GisLayerSHP.h"
#include "OutputTestSupport.h"
#include "output/zkKML.h"
#include "output/zkRBPKML.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"
#include "TestSupport.h"
#include "tools/demodata/zkDemoData.h"

#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <clocale>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

// RT90 2.5 gon V, in northern Sweden.
constexpr double E0 = 1600000, N0 = 7300000;

// Makes a polygon that belongs to no layer, so the caller owns it and it has no fields to set.
// Each inner list becomes one part; a hole is simply a further part lying inside another, and it
// is left to the KML code to tell them apart.
std::unique_ptr<TGIS_Shape> polygon(const std::vector<std::vector<TGIS_Point>> &parts) {
  auto shp = std::make_unique<TGIS_Shape>(TGIS_ShapeType::Polygon);
  for (const auto &part : parts) {
    shp->AddPart();
    for (const TGIS_Point &p : part) shp->AddPoint(p);
  }
  return shp;
}

// Takes the lower left corner and a side length: square(E0, N0, 1000) covers 1000 x 1000 m.
std::vector<TGIS_Point> square(double x, double y, double side) { return rect(x, y, x + side, y + side); }

QStringList linesOf(const TzkKMLDocument &doc) {
  QStringList lst;
  doc.AsXML(lst);
  return lst;
}

// Parses the whole text; the first error, or empty.
QString xmlError(const QString &text) {
  // The reader reports atEnd after an error too, so the loop stops at the first fault, and a text
  // that breaks off early counts as an error.
  QXmlStreamReader xml(text);
  while (!xml.atEnd()) xml.readNext();
  return xml.hasError() ? xml.errorString() : QString();
}

// A polygon layer in the working system with the fields the plan KML and clipping read.
std::unique_ptr<TGIS_LayerVector> planLayer(bool withParent) {
  // The empty path keeps the layer in memory. The caller must hold on to it for as long as its
  // shapes are in use.
  auto lay = std::make_unique<TGIS_LayerVector>();
  lay->Build(QString(), GisNoWorld(), TGIS_ShapeType::Polygon);
  lay->SetCSByEPSG(3021);
  lay->AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 80, 0);
  lay->AddField(QStringLiteral("GUID"), TGIS_FieldType::String, 38, 0);
  // Whether the field exists at all is what matters: clipping matches cores to tracts by Parent
  // when the layer has it, and by overlap when it does not.
  if (withParent) lay->AddField(QStringLiteral("Parent"), TGIS_FieldType::String, 38, 0);
  return lay;
}

// Adds a one-part polygon to the layer, which keeps ownership. Parent is written just when a value
// is given, so layers made without that field are not asked to store it.
TGIS_Shape *addPoly(TGIS_LayerVector &lay, const std::vector<TGIS_Point> &ring, const QString &namn,
                    const QString &guid = {}, const QString &parent = {}) {
  TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Polygon);
  shp->AddPart();
  for (const TGIS_Point &p : ring) shp->AddPoint(p);
  shp->SetField(QStringLiteral("Namn"), namn);
  shp->SetField(QStringLiteral("GUID"), guid);
  if (!parent.isEmpty()) shp->SetField(QStringLiteral("Parent"), parent);
  return shp;
}

// Looks the season up by its value, not by its position in the list, and gives null when the list
// lacks it.
const TzkArstid *season(TArsTid at) {
  const TzkArstider &a = TzkRBPDefsPlan::Arstider();
  for (int i = 0; i < a.Count(); ++i)
    if (a.ItemsGet(i)->Arstid() == at) return a.ItemsGet(i);
  return nullptr;
}

// The plan definitions use EPSG 3021, the same system as the layers from planLayer, so coordinates
// built from E0 and N0 fit both.
class PlanKMLTest : public ::testing::Test {
protected:
  TempDir data_;
  PlanDefs defs_{data_.path(), 3021};
};

}  // namespace

TEST_F(PlanKMLTest, RingsAreReversedAndHolesGoInsideTheirOuterRing) {
  struct Case {
    const char *name;
    std::vector<std::vector<TGIS_Point>> parts;
    int polygons, inner;
    bool multi;
  };
  // The hole must not count as a polygon of its own, and even that single polygon is expected
  // inside MultiGeometry. The last ring goes out and straight back, encloses nothing and so must
  // leave no geometry at all.
  const std::vector<Case> cases = {
      {"square with a hole", {square(E0, N0, 1000), square(E0 + 300, N0 + 300, 200)}, 1, 1, true},
      // A placemark holds one geometry: two polygons go inside MultiGeometry.
      {"two disjoint parts", {square(E0, N0, 500), square(E0 + 2000, N0, 500)}, 2, 0, true},
      {"part of three points", {{{E0, N0}, {E0, N0 + 100}, {E0, N0}}}, 0, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const auto shp = polygon(c.parts);
    TzkKMLPlaceMark pm;
    // The 4.0 comes back as the third number of each tuple, the altitude; the last check in this
    // test looks for it.
    pm.Polygon().CoordsSet(*shp, 4.0);
    QStringList lst;
    pm.AsXML(lst);
    const QString text = lst.join(u'\n');
    EXPECT_EQ(text.count(QStringLiteral("<Polygon>")), c.polygons);
    EXPECT_EQ(text.count(QStringLiteral("<innerBoundaryIs>")), c.inner);
    EXPECT_EQ(text.contains(QStringLiteral("<MultiGeometry>")), c.multi);
    if (c.inner) {
      EXPECT_LT(text.indexOf(QStringLiteral("<MultiGeometry>")), text.indexOf(QStringLiteral("<innerBoundaryIs>")));
    }
  }
  // A single ring: the tuples run against the shape's points.
  const std::vector<TGIS_Point> ring = {{E0, N0}, {E0, N0 + 100}, {E0 + 100, N0 + 100}, {E0, N0}};
  const auto tri = polygon({ring});
  TzkKMLPolygon poly;
  poly.CoordsSet(*tri, 4.0);
  // Each outer ring is one string of tuples separated by spaces, hence the split below.
  ASSERT_EQ(poly.OuterRings().size(), 1);
  const QStringList tuples = poly.OuterRings()[0].split(u' ');
  ASSERT_EQ(tuples.size(), 4);
  // The expected tuples come from the point writer, so the comparison needs no degrees worked out
  // by hand and covers the formatting as well.
  TzkKMLPoint first, third;
  TGIS_Shape p0(TGIS_ShapeType::Point), p2(TGIS_ShapeType::Point);
  p0.AddPart();
  p0.AddPoint(ring[0]);
  p2.AddPart();
  p2.AddPoint(ring[2]);
  first.CoordsSet(p0, 4.0);
  third.CoordsSet(p2, 4.0);
  EXPECT_EQ(tuples[3], first.Coords());
  // This is the check that proves the reversal. The ring is closed, so its first and last points
  // are equal and tuples[3] would match in either order. Reversed, tuples[1] is ring[2] at (E0 +
  // 100, N0 + 100); unreversed it would be ring[1] at (E0, N0 + 100).
  EXPECT_EQ(tuples[1], third.Coords());
  EXPECT_TRUE(tuples[0].endsWith(QStringLiteral(",4")));
}

TEST_F(PlanKMLTest, NamesWithMarkupAndLineBreaksStayWellFormedAndFileHasBomAndCrLf) {
  TzkKMLDocument doc;
  doc.SetName(QStringLiteral("Plan & karta"));
  TzkKMLFolder *f = doc.Folders().Add();
  f->SetName(QStringLiteral("A & B <c> \r\nd"));
  TzkKMLPlaceMark *pm = f->PlaceMarks().Add();
  pm->SetName(QStringLiteral("&<>\r\n"));
  pm->SetDescription(QStringLiteral("rad 1\r\nrad 2 <b>"));
  // A text typed on this system breaks its lines with a bare line feed.
  TzkKMLPlaceMark *typed = f->PlaceMarks().Add();
  typed->SetDescription(QStringLiteral("rad 1\nrad 2\rrad 3"));
  const QString text = linesOf(doc).join(u'\n');
  EXPECT_EQ(xmlError(text), QString());
  // CR LF counts as one break and becomes a single br. The br is itself escaped, so the XML parser
  // sees plain text and not an unknown element.
  EXPECT_TRUE(text.contains(QStringLiteral("<name>&amp;&lt;&gt;&lt;br&gt;</name>")));
  EXPECT_TRUE(text.contains(QStringLiteral("<description>rad 1&lt;br&gt;rad 2 &lt;b&gt;</description>")));
  // A bare line feed and a bare carriage return each give one br as well.
  EXPECT_TRUE(text.contains(QStringLiteral("<description>rad 1&lt;br&gt;rad 2&lt;br&gt;rad 3</description>")));

  const QString path = data_.file(QStringLiteral("a.kml"));
  doc.Save2File(path);
  QFile file(path);
  // Opened without the Text flag, so Qt does not translate line ends and the bytes are compared as
  // they lie on disk.
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF<?xml"));
  EXPECT_TRUE(bytes.endsWith("</kml>\r\n"));
  // Equal counts mean that no line feed stands without its carriage return.
  EXPECT_EQ(bytes.count("\r\n"), bytes.count("\n"));
}

TEST_F(PlanKMLTest, CoordinatesUseAPointInACommaLocaleAndSwerefMeetsRt90) {
  // Qt and the C library keep separate locales. Both are set to Swedish, with its decimal comma,
  // so a number formatted through either one would show it.
  ScopedLocale locale{QLocale(QLocale::Swedish, QLocale::Sweden)};
  struct CLocale {
    // A null argument only asks for the current setting. The answer is copied into a string
    // because a later setlocale call may overwrite the returned text, and the member is
    // initialised before the constructor body changes the locale.
    std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // Where sv_SE.UTF-8 is not installed, the call returns null and leaves the C locale as it was.
    CLocale() { std::setlocale(LC_NUMERIC, "sv_SE.UTF-8"); }
    ~CLocale() { std::setlocale(LC_NUMERIC, saved.c_str()); }
  } cLocale;
  const TGIS_Point sweref{700000, 7300000};
  TGIS_Point rt90;
  TWGS2RT90 conv;
  // The second point is calculated from the first, so the two are one place expressed in SWEREF 99
  // and in RT90.
  conv.RT90SW99().ConvertSW2RT(sweref, rt90);
  // The shape has no layer and no system is passed along, so the numbers themselves have to show
  // which system they are in.
  const auto pointAt = [](const TGIS_Point &p) {
    TGIS_Shape s(TGIS_ShapeType::Point);
    s.AddPart();
    s.AddPoint(p);
    TzkKMLPoint kml;
    kml.CoordsSet(s, 4.0);
    return kml.Coords();
  };
  const QString a = pointAt(sweref), b = pointAt(rt90);
  // The texts are compared, so the two systems must agree down to the last decimal written.
  EXPECT_EQ(a, b);
  const QStringList parts = a.split(u',');
  // Commas separate the numbers, so decimal commas would give five parts for longitude, latitude
  // and altitude instead of three.
  ASSERT_EQ(parts.size(), 3) << a.toStdString();
  // Ten decimals are expected after the point.
  EXPECT_EQ(parts[0].section(u'.', 1).size(), 10);
  // Longitude comes first in KML, then latitude. A tolerance of one degree is enough to catch
  // swapped axes or a wrong system.
  EXPECT_NEAR(parts[0].toDouble(), 18.9, 1.0);
  EXPECT_NEAR(parts[1].toDouble(), 65.8, 1.0);
  TzkKMLStyle style;
  style.LabelStyle().Scale = 0.8;
  QStringList lst;
  style.AsXML(lst);
  EXPECT_TRUE(lst.contains(QStringLiteral("<scale>0.8</scale>")));
  // The icon style was left untouched, so it must not be written out.
  EXPECT_FALSE(lst.join(QString()).contains(QStringLiteral("<IconStyle>")));
}

TEST_F(PlanKMLTest, PolygonsOfAThousandSquareMetresOrLessStayOut) {
  auto lay = planLayer(false);
  TzkRBPExportShapes shapes;
  struct Case {
    double area;
    bool kept;
  };
  // The two areas lie on either side of the limit; exactly 1000 is not tried.
  for (const Case c : {Case{999, false}, Case{1001, true}}) {
    // The width is fixed at 10 m and the height carries the area: 99.9 m for 999 and 100.1 m for
    // 1001.
    TGIS_Shape *shp = addPoly(*lay, rect(E0, N0, E0 + 10, N0 + c.area / 10), QStringLiteral("t%1").arg(c.area));
    TzkRBPExportShape *item = shapes.Add(shp, season(atVinter), nullptr);
    EXPECT_EQ(item != nullptr, c.kept) << c.area;
    if (item) {
      // The smaller polygon does not get this far, so the name can be given outright.
      EXPECT_EQ(item->Shape()->GetFieldAsString(QStringLiteral("Namn")), QStringLiteral("t1001"));
    }
  }
  EXPECT_EQ(shapes.Count(), 1);
}

TEST_F(PlanKMLTest, CoresFollowTheirParentWhenTheFieldsExistElseEveryOverlappingTract) {
  auto tracts = planLayer(false);
  const QString g1 = QStringLiteral("{11111111-1111-1111-1111-111111111111}");
  const QString g2 = QStringLiteral("{22222222-2222-2222-2222-222222222222}");
  // Both cases clip into these same two tracts. The second case expects one piece under b2, not
  // two, so Clip must replace the pieces of the earlier run and not add to them.
  TzkRBPExportShapes bete;
  bete.Add(addPoly(*tracts, square(E0, N0, 1000), QStringLiteral("b1"), g1), season(atVinter), nullptr);
  bete.Add(addPoly(*tracts, square(E0 + 1000, N0, 1000), QStringLiteral("b2"), g2), season(atVinter), nullptr);
  // The core straddles both tracts.
  const auto core = rect(E0 + 500, N0 + 100, E0 + 1500, N0 + 900);
  struct Case {
    const char *name;
    bool parentField;
    int underB1, underB2;
  };
  // The core covers as much of b1 as of b2. With Parent it still goes to b2 alone; without the
  // field it is split between both.
  for (const Case c : {Case{"with Parent naming b2", true, 0, 1}, Case{"without Parent", false, 1, 1}}) {
    SCOPED_TRACE(c.name);
    // A new core layer is made for each case, because the presence of the field is what changes
    // between them.
    auto cores = planLayer(c.parentField);
    TzkRBPExportShapes karn;
    karn.Add(addPoly(*cores, core, QStringLiteral("k"), QString(), c.parentField ? g2 : QString()), season(atVinter),
             nullptr);
    // Another season's core is never a candidate.
    karn.Add(addPoly(*cores, core, QStringLiteral("k sommar"), QString(), c.parentField ? g2 : QString()),
             season(atSommar), nullptr);
    ASSERT_TRUE(karn.Clip(&bete));
    EXPECT_EQ(bete.ShapeGet(0)->Shapes()->Count(), c.underB1);
    EXPECT_EQ(bete.ShapeGet(1)->Shapes()->Count(), c.underB2);
    // b2 receives a piece in both cases, so index 0 can be read here; b1 has none in the first
    // case.
    const TzkRBPExportShape *piece = bete.ShapeGet(1)->Shapes()->ShapeGet(0);
    ASSERT_NE(piece->Shape(), nullptr);
    // The core is 1000 x 800 m and the tract border halves it, which leaves 500 x 800 = 400000 in
    // b2.
    EXPECT_NEAR(piece->Shape()->Area(), 500.0 * 800.0, 1.0);
    EXPECT_EQ(piece->Shape()->GetFieldAsString(QStringLiteral("Namn")), QStringLiteral("k"));
  }
}

TEST_F(PlanKMLTest, AreaLineGivesHectaresAndSquareKilometres) {
  auto lay = planLayer(false);
  // The square holds 2600000 m², which is 260 ha and 2.6 km²; the text rounds the latter to 3.
  const double side = std::sqrt(2600000.0);
  TGIS_Shape *shp = addPoly(*lay, square(E0, N0, side), QStringLiteral("b"));
  TzkRBPKML kml;
  kml.SetLevel(kmlExternal);
  // The text is asked for directly, with just a level set: neither a sameby nor Execute is needed
  // for it.
  const QString text = kml.BalloonText(QStringLiteral("Betestrakt"), *shp);
  EXPECT_TRUE(text.startsWith(QStringLiteral("Betestrakt\r\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("Areal: 260 ha (3 km²)"))) << text.toStdString();
}

TEST_F(PlanKMLTest, SummaryLevelHoldsOnlyTractsCoresAndKeysWithoutDescriptions) {
  TzkSameBy by(QStringLiteral("Testby"), QStringLiteral("T1"), 77);
  auto byLay = planLayer(false);
  // The boundary runs from 1000 m below and left of the tract to 4000 m beyond its corner, so the
  // tract lies wholly inside it.
  addPoly(*byLay, square(E0 - 1000, N0 - 1000, 5000), QStringLiteral("Testby"));
  auto plan = planLayer(false);
  TzkRBPExportSameBy set;
  set.SetlayBy(byLay.get());
  set.EnumBy();
  set.SetBy(&by);
  set.ShapesBete()->Add(addPoly(*plan, square(E0, N0, 1000), QStringLiteral("b")), season(atVinter), nullptr);
  set.ShapesKarn()->Add(addPoly(*plan, square(E0 + 100, N0 + 100, 500), QStringLiteral("k")), season(atVinter), nullptr);
  // This core starts 9000 m east of the tract's left edge, while the tract is 1000 m wide.
  // Clipping finds no tract for it, and it must be missing from the KML.
  set.ShapesKarn()->Add(addPoly(*plan, square(E0 + 9000, N0, 500), QStringLiteral("k ute")), season(atVinter), nullptr);
  // The key lies inside the core, which lies inside the tract. Keys are clipped against the cores
  // under a tract, so one outside the core would be lost.
  set.ShapesNyckel()->Add(addPoly(*plan, square(E0 + 200, N0 + 200, 100), QStringLiteral("n")), season(atVinter), nullptr);
  set.ShapesLagUtn()->Add(addPoly(*plan, square(E0, N0, 800), QStringLiteral("l")), season(atSommar), nullptr);
  set.ShapesAtgard()->Add(addPoly(*plan, square(E0, N0, 800), QStringLiteral("a")), season(atSommar), nullptr);
  // Must follow the last Add, since it distributes the shapes that are in the set at that moment.
  // It also marks the set as clipped.
  clipLikeTheExport(set);

  struct Case {
    TzkKMLLevel level;
    QStringList styles;
    bool descriptions;
  };
  // The lists are compared in order, so they also fix the sequence in which the styles first
  // appear in the document.
  for (const Case &c : {Case{kmlSummary, {"#SameBy", "#BetesTrakt", "#Kärn", "#Nyckel"}, false},
                        Case{kmlExternal, {"#SameBy", "#BetesTrakt", "#Kärn", "#Nyckel", "#LågUtn", "#Åtgärd"}, true}}) {
    SCOPED_TRACE(int(c.level));
    // Each level gets its own writer, while the clipped set is shared by both.
    TzkRBPKML kml;
    kml.SetLevel(c.level);
    kml.SetSameBy(&set);
    ASSERT_TRUE(kml.Execute()) << kml.Log().join(u'\n').toStdString();
    QXmlStreamReader xml(linesOf(kml).join(u'\n'));
    QStringList folders, styles, names;
    QString style;
    // These flags carry what has been seen of the current placemark between events. They are reset
    // at its start tag and judged at its end tag.
    bool inPlacemark = false, described = false;
    int descriptions = 0;
    while (!xml.atEnd()) {
      xml.readNext();
      if (xml.isStartElement() && xml.name() == u"Placemark") {
        inPlacemark = true;
        described = false;
        style.clear();
      }
      if (xml.isEndElement() && xml.name() == u"Placemark") {
        inPlacemark = false;
        // Counted at the end tag because by then both the style and the description have been
        // read, whichever came first. The sameby's own placemark is left out, so its description
        // does not count at the summary level.
        if (described && style != u"#SameBy") ++descriptions;
      }
      if (!xml.isStartElement()) continue;
      if (xml.name() == u"styleUrl" && inPlacemark) {
        // readElementText moves on to the matching end tag of styleUrl, so the end of the
        // placemark still arrives as an event of its own.
        style = xml.readElementText();
        if (!styles.contains(style)) styles << style;
      } else if (xml.name() == u"description" && inPlacemark) {
        xml.readElementText();
        described = true;
      } else if (xml.name() == u"name" && !inPlacemark) {
        // Names outside placemarks belong to the document and its folders, which is how the folder
        // tree is checked.
        names << xml.readElementText();
      }
    }
    // The loop also ends on a parse error, so without this check the lists could come from half a
    // document.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(styles, c.styles);
    EXPECT_TRUE(names.contains(QStringLiteral("Vinter")));
    EXPECT_FALSE(names.contains(QStringLiteral("Sommar")));  // low-use and measure areas list only by type
    EXPECT_TRUE(names.contains(QStringLiteral("Kärnområden, vinter")));
    EXPECT_FALSE(names.contains(QStringLiteral("Inventeringspunkter")));
    EXPECT_EQ(descriptions > 0, c.descriptions);
    // The clipped core outside every tract is gone.
    EXPECT_FALSE(linesOf(kml).contains(QStringLiteral("<name>k ute</name>")));
  }
}

TEST_F(PlanKMLTest, DemoPlanKmlIsReadByOgrAtEveryLevel) {
  // The test depends on an external program from GDAL. Where that is not on the path, the test is
  // skipped and not failed.
  const QString ogrinfo = QStandardPaths::findExecutable(QStringLiteral("ogrinfo"));
  if (ogrinfo.isEmpty()) GTEST_SKIP() << "ogrinfo is not installed";
  TzkDemoData demo;
  ASSERT_TRUE(demo.Write(data_.path())) << demo.ErrorText().toStdString();
  TzkSameBy by(QStringLiteral("Demo sameby"), TzkDemoData::ExtId(), TzkDemoData::IntId());
  TzkRBPExportSameBy set;
  ASSERT_TRUE(set.Search4Layers(TzkDemoData::PlanRoot(data_.path())));
  // The set receives a bare pointer to this layer, so it has to stay open until the last level has
  // been written.
  auto byLay = openShapes(TzkDemoData::BoundaryFolder(data_.path()) + QStringLiteral("/sameby.shp"));
  set.SetlayBy(byLay.get());
  set.EnumBy();
  set.SetBy(&by);
  ASSERT_TRUE(set.Build(kArstiderAlla));
  // Done once, before the loop: all three levels are written from the same clipped set.
  clipLikeTheExport(set);
  for (const TzkKMLLevel level : {kmlInternal, kmlExternal, kmlSummary}) {
    SCOPED_TRACE(int(level));
    TzkRBPKML kml;
    kml.SetLevel(level);
    kml.SetSameBy(&set);
    ASSERT_TRUE(kml.Execute()) << kml.Log().join(u'\n').toStdString();
    // The level is part of the file name, so the three files stand side by side in the temporary
    // folder.
    const QString path = data_.file(QStringLiteral("demo%1.kml").arg(int(level)));
    kml.Save(path);
    QProcess p;
    // Opens the file read-only and asks for a summary of all layers, without listing the features.
    p.start(ogrinfo, {QStringLiteral("-ro"), QStringLiteral("-so"), QStringLiteral("-al"), path});
    // Waits for at most two minutes; the result is also false if the program could not be started.
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // OGR presents KML folders as layers, so the folder names can be looked for in its listing.
    EXPECT_TRUE(out.contains(QStringLiteral("Betestrakter"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Nyckelområden, vinter"))) << out.toStdString();
    // The inventory points belong to the internal level alone; this checks both that they are
    // there and that the other two levels leave them out.
    EXPECT_EQ(out.contains(QStringLiteral("Inventeringspunkter")), level == kmlInternal);
  }
}
