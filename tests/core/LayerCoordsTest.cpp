// Converting layers between the grids in place, and guessing a layer's reference system.
#include <gtest/gtest.h>

#include "core/zkCoordinateSystem.h"
#include "core/zkRT90SweRef99.h"
#include "DefsTestSupport.h"
#include "TestSupport.h"

#include "kit/GisLayerVector.h"

#include <cmath>

namespace {

// A memory layer that counts saves and can refuse them.
class CountingLayer : public TGIS_LayerVector {
public:
  int saves = 0;
  bool refuse = false;

protected:
  void doSaveAll(const TGIS_LayerChanges &) override {
    // Thrown before the counter is raised, so saves counts completed saves only.
    if (refuse) throw Exception(QStringLiteral("disk full"));
    ++saves;
  }
};

// Starts the line with one part. The returned shape lets a test add further parts or fields.
TGIS_Shape *addLine(TGIS_LayerVector &lay, std::initializer_list<TGIS_Point> pts) {
  TGIS_Shape *s = lay.CreateShape(TGIS_ShapeType::Arc);
  s->AddPart();
  for (const auto &p : pts) s->AddPoint(p);
  return s;
}

// The default tolerance is a thousandth of a unit, for converted coordinates. Tests pass 0 where a
// point must come back exactly as it was.
void expectPoint(const TGIS_Point &p, double x, double y, double tol = 1e-3) {
  EXPECT_NEAR(p.X, x, tol);
  EXPECT_NEAR(p.Y, y, tol);
}

}  // namespace

TEST(LayerConversion, ConvertsShapesInTheSourceGridAndSaves) {
  CountingLayer lay;
  lay.Build(QString(), GisNoWorld(), TGIS_ShapeType::Arc);
  lay.AddField(QStringLiteral("X"), TGIS_FieldType::Float, 12, 3);
  lay.AddField(QStringLiteral("Y"), TGIS_FieldType::Float, 12, 3);
  TGIS_Shape *a = addLine(lay, {{1500000, 6700000}, {1600000, 7200000}});
  a->AddPart();
  a->AddPoint(TGIS_Point{1350000, 6500000});
  a->SetField(QStringLiteral("X"), 1500000.0);
  a->SetField(QStringLiteral("Y"), 6700000.0);
  // Straddles the digit boundary: one end six digits, the other seven.
  TGIS_Shape *b = addLine(lay, {{900000, 6700000}, {1100000, 6700000}});
  // Geometry in the grid, its "X" outside it: the fields stay.
  TGIS_Shape *c = addLine(lay, {{1500000, 6700000}});
  // 612345 has six digits and is no easting in the source grid, although the line itself is.
  // Geometry and fields are therefore judged separately.
  c->SetField(QStringLiteral("X"), 612345.0);
  c->SetField(QStringLiteral("Y"), 7012345.0);
  // Shapes are looked up again by these ids after the conversion, so the checks do not rest on
  // pointers taken before it.
  const TGIS_Uid ua = a->Uid(), ub = b->Uid(), uc = c->Uid();
  // Clears the pending edits from the setup, so that MustSave and the counter afterwards tell
  // about the conversion alone.
  lay.SaveAll();
  lay.saves = 0;

  TRT90SW99 conv;
  // Shapes a and c are counted. Shape b runs from 900000 to 1100000 and is skipped whole, not
  // converted at one end.
  EXPECT_EQ(conv.ConvertLayerRT2SW(lay), 2);
  EXPECT_EQ(lay.saves, 1);
  EXPECT_FALSE(lay.MustSave());

  const TGIS_Shape *sa = lay.GetShape(ua);
  ASSERT_NE(sa, nullptr);
  ASSERT_EQ(sa->GetNumParts(), 2);
  // The easting 1500000 becomes 544339.331. The same numbers are expected in the X and Y fields of
  // this shape, which held its first point.
  expectPoint(sa->GetPoint(0, 0), 544339.331, 6698220.792);
  expectPoint(sa->GetPoint(0, 1), 638050.911, 7199263.430);
  expectPoint(sa->GetPoint(1, 0), 396844.374, 6496510.215);
  EXPECT_NEAR(sa->GetFieldAsFloat(QStringLiteral("X")), 544339.331, 1e-3);
  EXPECT_NEAR(sa->GetFieldAsFloat(QStringLiteral("Y")), 6698220.792, 1e-3);
  ASSERT_NE(lay.GetShape(ub), nullptr);
  expectPoint(lay.GetShape(ub)->GetPoint(0, 0), 900000, 6700000, 0);
  ASSERT_NE(lay.GetShape(uc), nullptr);
  expectPoint(lay.GetShape(uc)->GetPoint(0, 0), 544339.331, 6698220.792);
  EXPECT_EQ(lay.GetShape(uc)->GetFieldAsFloat(QStringLiteral("X")), 612345.0);
  EXPECT_EQ(lay.GetShape(uc)->GetFieldAsFloat(QStringLiteral("Y")), 7012345.0);
  // The smallest easting comes from the second part, 1350000 converted to 396844.374, so the
  // extent must follow the new geometry.
  EXPECT_NEAR(lay.Extent().XMin, 396844.374, 1e-3);

  // And back; the straddling shape still stays.
  EXPECT_EQ(conv.ConvertLayerSW2RT(lay), 2);
  ASSERT_NE(lay.GetShape(ua), nullptr);
  // The round trip has to land within a thousandth of the starting point, also for the second
  // part.
  expectPoint(lay.GetShape(ua)->GetPoint(1, 0), 1350000, 6500000);
  EXPECT_NEAR(lay.GetShape(ua)->GetFieldAsFloat(QStringLiteral("X")), 1500000, 1e-3);
  EXPECT_EQ(lay.saves, 2);
}

TEST(LayerConversion, NothingToConvertSavesNothing) {
  CountingLayer lay;
  lay.Build(QString(), GisNoWorld(), TGIS_ShapeType::Arc);
  // Six digits, so the line is already outside the seven-digit source range. The result is 0, Ok()
  // is false and no save is made.
  addLine(lay, {{612345, 7012345}});
  lay.SaveAll();
  lay.saves = 0;
  TRT90SW99 conv;
  EXPECT_EQ(conv.ConvertLayerRT2SW(lay), 0);
  EXPECT_FALSE(conv.Ok());
  EXPECT_EQ(lay.saves, 0);
}

TEST(LayerConversion, FailurePartWayLeavesTheLayerAsItWas) {
  CountingLayer lay;
  lay.Build(QString(), GisNoWorld(), TGIS_ShapeType::Arc);
  lay.SetPath(QStringLiteral("/data/Plan/Leder.shp"));
  lay.AddField(QStringLiteral("X"), TGIS_FieldType::Float, 12, 3);
  // "Y" holds dates: the converted northing of the second shape is beyond any date.
  lay.AddField(QStringLiteral("Y"), TGIS_FieldType::Date, 0);
  addLine(lay, {{544339.331, 6698220.792}});  // converted first, no "X" value
  // This second shape is the one that fails, after the first has been converted. That makes the
  // rollback cover a finished shape as well as the failing one.
  TGIS_Shape *bad = addLine(lay, {{638050.911, 7199263.430}});
  bad->SetField(QStringLiteral("X"), 612345.0);
  bad->SetField(QStringLiteral("Y"), 2999999.0);
  const TGIS_Uid badUid = bad->Uid();
  lay.SaveAll();
  lay.saves = 0;
  // Brings the extent up to date before it is kept, so the later comparison is not against a stale
  // one.
  lay.RecalcExtent();
  const TGIS_Extent extent = lay.Extent();

  TRT90SW99 conv;
  try {
    conv.ConvertLayerSW2RT(lay);
    FAIL() << "no error";
  } catch (const Exception &e) {
    // Only the beginning is compared, because the text after the last label comes from the
    // underlying error. The id names the failing shape.
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Fel vid omräkning. Sökväg: /data/Plan/Leder.shp UId: ") +
                                       QString::number(badUid) + QStringLiteral(" Meddelande: ")))
        << e.Message().toStdString();
  }
  EXPECT_EQ(lay.saves, 0);
  EXPECT_FALSE(lay.MustSave());
  ASSERT_NE(lay.GetShape(1), nullptr);
  // Tolerance 0 demands the stored coordinates themselves. Converting back would leave a small
  // rounding difference and fail here.
  expectPoint(lay.GetShape(1)->GetPoint(0, 0), 544339.331, 6698220.792, 0);
  ASSERT_NE(lay.GetShape(badUid), nullptr);
  expectPoint(lay.GetShape(badUid)->GetPoint(0, 0), 638050.911, 7199263.430, 0);
  EXPECT_EQ(lay.GetShape(badUid)->GetFieldAsFloat(QStringLiteral("X")), 612345.0);
  EXPECT_EQ(lay.Extent(), extent);

  // With edits the user has not saved yet: those stay, only the conversion is undone.
  TGIS_Shape *edited = lay.GetShape(1);
  // Replaces the geometry without saving, so the layer now holds a pending edit that the next
  // failure must not throw away.
  edited->Reset();
  edited->AddPart();
  edited->AddPoint(TGIS_Point{544400, 6698300});
  // The placeholders take path, id and message in that order, so a template in another language
  // has to keep this order.
  conv.TxtRefSysCalcError = QStringLiteral("Error calculation. Path: %s UId: %d Message: %s");
  try {
    conv.ConvertLayerSW2RT(lay);
    FAIL() << "no error";
  } catch (const Exception &e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Error calculation. Path: /data/Plan/Leder.shp UId: ")));
  }
  // Still true, unlike after the first failure: the user's edit is waiting to be saved, and
  // undoing the conversion must not clear that mark.
  EXPECT_TRUE(lay.MustSave());
  ASSERT_NE(lay.GetShape(1), nullptr);
  expectPoint(lay.GetShape(1)->GetPoint(0, 0), 544400, 6698300, 0);
  ASSERT_NE(lay.GetShape(badUid), nullptr);
  expectPoint(lay.GetShape(badUid)->GetPoint(0, 0), 638050.911, 7199263.430, 0);
  EXPECT_EQ(lay.saves, 0);

  // Without a template of its own the converter speaks the user's language.
  TestDefs defs;
  // Set before the new converter is made below. That converter gets no TxtRefSysCalcError, so its
  // English message comes from the chosen language.
  defs.UseLanguage(blEnglish);
  try {
    TRT90SW99().ConvertLayerSW2RT(lay);
    FAIL() << "no error";
  } catch (const Exception &e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Error calculation. Path: /data/Plan/Leder.shp UId: ")))
        << e.Message().toStdString();
  }
}

TEST(LayerConversion, RefusedSaveLeavesNoConvertedShapesBehind) {
  CountingLayer lay;
  lay.Build(QString(), GisNoWorld(), TGIS_ShapeType::Arc);
  addLine(lay, {{1500000, 6700000}});
  lay.SaveAll();
  // Switched on only after the setup has been saved, or that save would throw.
  lay.refuse = true;
  TRT90SW99 conv;
  // Here the conversion itself succeeds and the save fails. The converted shape must still be
  // taken back, since otherwise a later save would write it.
  EXPECT_THROW(conv.ConvertLayerRT2SW(lay), Exception);
  EXPECT_FALSE(lay.MustSave());
  ASSERT_NE(lay.GetShape(1), nullptr);
  expectPoint(lay.GetShape(1)->GetPoint(0, 0), 1500000, 6700000, 0);
}

TEST(LayerConversion, ShapeRangeTestsUseBothEndsOfTheExtent) {
  TGIS_Shape s(TGIS_ShapeType::Arc);
  s.AddPart();
  s.AddPoint(TGIS_Point{999999.5, 6700000});
  s.AddPoint(TGIS_Point{1000001, 6700000});
  // 999999.5 still counts as a seven-digit easting, as it would when rounded to 1000000.
  EXPECT_TRUE(TRT90SW99::IsRT90(s));
  EXPECT_FALSE(TRT90SW99::IsSweRef(s));
  // Moves the smallest easting to 99999 while the largest stays, which is enough to put the whole
  // shape outside the range.
  s.AddPoint(TGIS_Point{99999, 6700000});
  EXPECT_FALSE(TRT90SW99::IsRT90(s));
}

// ---- LayerProjectionSet

namespace {

// The smallest easting is xmin, and the second point lies 1000 further east. The path is only set
// on the layer, and no file is created for it.
std::unique_ptr<TGIS_LayerVector> layerStartingAt(double xmin, const QString &path = {}) {
  auto lay = std::make_unique<TGIS_LayerVector>();
  lay->Build(QString(), GisNoWorld(), TGIS_ShapeType::Point);
  lay->SetPath(path);
  TGIS_Shape *s = lay->CreateShape();
  s->AddPoint(TGIS_Point{xmin, 10});
  lay->CreateShape()->AddPoint(TGIS_Point{xmin + 1000, 20});
  lay->RecalcExtent();
  return lay;
}

// -1 stands for no system at all, so a comparison fails plainly instead of following a null
// pointer.
int epsgOf(const TGIS_Layer &lay) { return lay.CS() ? lay.CS()->EPSG() : -1; }

}  // namespace

TEST(LayerProjectionSet, DigitRuleOnTheSmallestEasting) {
  struct Case {
    double xmin;
    int epsg;
  };
  // The expected codes fit a count of characters in the rounded easting: up to three give 4326 and
  // six give 3006. The minus sign counts: -99999.4 rounds to "-99999", six characters, while
  // -99999.6 rounds to "-100000", seven, and gets the working system.
  const Case cases[] = {
      {-12.3, 4326}, {123.4, 4326}, {0.4, 4326},     {1234.4, 2400},  {12345, 2400},
      {612345.6, 3006}, {1612345.6, 2400}, {12345678, 2400}, {-99999.4, 3006}, {-99999.6, 2400},
  };
  TzkCoordinateSystem cs;
  cs.OnRefSysEPSG = [] { return 2400; };  // the working system, so that it shows
  for (const auto &c : cases) {
    SCOPED_TRACE(c.xmin);
    auto lay = layerStartingAt(c.xmin);
    cs.LayerProjectionSet(*lay);
    EXPECT_EQ(epsgOf(*lay), c.epsg);
  }
  // An empty layer tells nothing by its digits: the working system.
  TGIS_LayerVector empty;
  empty.Build(QString(), GisNoWorld(), TGIS_ShapeType::Point);
  // Changed from 2400, so the result shows that the callback is asked again for a new layer.
  cs.OnRefSysEPSG = [] { return 3006; };
  cs.LayerProjectionSet(empty);
  EXPECT_EQ(epsgOf(empty), 3006);
}

TEST(LayerProjectionSet, PrjFilesComeFirst) {
  mirvalo::test::TempDir dir;
  TzkCoordinateSystem cs;
  // "<path>.prj"
  ASSERT_TRUE(TGIS_CSFactory::ByEPSG(4326)->SaveAsWKTFile(dir.file(QStringLiteral("a.shp.prj"))));
  // The digits of 612345 alone would give 3006, so 4326 can only come from the file.
  auto a = layerStartingAt(612345, dir.file(QStringLiteral("a.shp")));
  cs.LayerProjectionSet(*a);
  EXPECT_EQ(epsgOf(*a), 4326);
  // "<path without extension>.prj"
  ASSERT_TRUE(TGIS_CSFactory::ByEPSG(3006)->SaveAsWKTFile(dir.file(QStringLiteral("b.prj"))));
  // By its digits 12 would give 4326, so 3006 proves that the file with the replaced extension was
  // read.
  auto b = layerStartingAt(12, dir.file(QStringLiteral("b.shp")));
  cs.LayerProjectionSet(*b);
  EXPECT_EQ(epsgOf(*b), 3006);
  // An unreadable .prj falls through to the digits.
  dir.write(QStringLiteral("c.prj"), "not a reference system");
  auto c = layerStartingAt(1612345, dir.file(QStringLiteral("c.shp")));
  cs.LayerProjectionSet(*c);
  EXPECT_EQ(epsgOf(*c), 2400);
  // So does a layer whose own system did not read: its .prj was refused.
  auto d = layerStartingAt(612345, dir.file(QStringLiteral("d.shp")));
  // A failed read leaves an object whose Error() is set, not a null pointer. Having a system is
  // therefore not enough to keep it, and the six digits decide: 3006.
  d->SetCS(TGIS_CSFactory::ByWKTFile(dir.write(QStringLiteral("d.prj"), QByteArray(100 * 1024, ' ') + "GEOGCS[")));
  ASSERT_TRUE(d->CS() && d->CS()->Error());
  cs.LayerProjectionSet(*d);
  EXPECT_EQ(epsgOf(*d), 3006);
}

TEST(LayerProjectionSet, RT90VariantsBecome2400AndOthersStay) {
  mirvalo::test::TempDir dir;
  TzkCoordinateSystem cs;
  EXPECT_EQ(cs.CSRT90()->EPSG(), 2400);
  EXPECT_EQ(cs.CSSweRef99TM()->EPSG(), 3006);
  // The easting has six digits and would give 3006 by itself, so 2400 shows that the layer's own
  // system was recognised.
  for (int code : {3021, 3847}) {
    auto lay = layerStartingAt(612345);
    lay->SetCS(TGIS_CSFactory::ByEPSG(code));
    cs.LayerProjectionSet(*lay);
    EXPECT_EQ(epsgOf(*lay), 2400) << code;
  }
  // The name is matched without regard to case, and text after it, as in "TmRt90_UsBess", does not
  // prevent the match.
  const char *names[] = {"TMRT90", "tmrt90", "TmRt90_UsBess"};
  for (const char *name : names) {
    const QString wkt = QStringLiteral(
        "PROJCS[\"%1\",GEOGCS[\"GCS_RT90\",DATUM[\"D_RT_1990\",SPHEROID[\"Bessel_1841\",6377397.155,"
        "299.1528128]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]],"
        "PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Easting\",1500000.0],"
        "PARAMETER[\"False_Northing\",0.0],PARAMETER[\"Central_Meridian\",15.80827777777778],"
        "PARAMETER[\"Scale_Factor\",1.0],PARAMETER[\"Latitude_Of_Origin\",0.0],UNIT[\"Meter\",1.0]]")
                            .arg(QString::fromLatin1(name));
    auto lay = layerStartingAt(612345, dir.file(QStringLiteral("t.shp")));
    dir.write(QStringLiteral("t.shp.prj"), wkt.toUtf8());
    lay->SetCS(TGIS_CSFactory::ByWKT(wkt));
    ASSERT_NE(lay->CS(), nullptr);
    // Confirms the setup: WKT() gives back the name alone, which is what tells these systems apart
    // here.
    ASSERT_EQ(lay->CS()->WKT(), QString::fromLatin1(name));
    cs.LayerProjectionSet(*lay);
    EXPECT_EQ(epsgOf(*lay), 2400) << name;
  }
  // A known other system is left alone, whatever its digits.
  auto lay = layerStartingAt(1612345);
  lay->SetCS(TGIS_CSFactory::ByEPSG(3857));
  cs.LayerProjectionSet(*lay);
  EXPECT_EQ(epsgOf(*lay), 3857);
}

TEST(LayerProjectionSet, WebTileLayersAreLeftAlone) {
  TzkCoordinateSystem cs;
  // The path is a layer definition and not a file name. Its separators are a backslash and an n,
  // two characters, not line breaks. The digits would have given 3006, so a layer still without a
  // system shows that the rule was not applied.
  auto lay = layerStartingAt(612345, QStringLiteral("[TatukGIS Layer]\\nStorage=WEBTILES\\n.ttkwp"));
  cs.LayerProjectionSet(*lay);
  EXPECT_FALSE(lay->CS() && !lay->CS()->IsNone());
}
