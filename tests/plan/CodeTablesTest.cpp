// The plan's built-in code tables: look-ups by code and name, expansion of stored code lists into
// names, the checks of such lists, and the inventory tables' special rows.
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "plan/zkCodeTables.h"
#include "PlanTestSupport.h"

#include <gtest/gtest.h>

using mirvalo::test::CodeTableShape;

TEST(CodeTables, TypeAndCauseCodesExpandAndCheck) {
  TzkTypOrsaker t;
  ASSERT_EQ(t.Count(), 9);
  EXPECT_EQ(t.Expand(QStringLiteral("SAML  kalv XYZ")), QStringLiteral("Samling   Kalvningsland XYZ"));
  // The tokens as written, unknown ones too: what the export files carry as codes.
  EXPECT_EQ(t.Expanded(), (QStringList{QStringLiteral("SAML"), QStringLiteral("kalv"), QStringLiteral("XYZ")}));
  EXPECT_EQ(t.Check(QStringLiteral("SAML Samling KALV HKALV RASTBETE")), QStringLiteral("Högst 4 typer/orsaker får anges"));
  EXPECT_EQ(t.Check(QStringLiteral("SAML FOO BAR")), QStringLiteral("Ogiltig typ/orsak: FOO"));
  EXPECT_EQ(t.Check(QStringLiteral("\"Svår passage\" ANLAGG")), QString());
  EXPECT_EQ(t.ExpandLegal(QStringLiteral("SAML SAML")), 2);
  CodeTableShape older({{QStringLiteral("Typ_Orsak"), QString()}, {QStringLiteral("Orsak1"), QStringLiteral("KALV")}});
  EXPECT_EQ(t.Expand(*older.shp), QStringLiteral("Kalvningsland"));
  EXPECT_EQ(t.ExpandLegal(*older.shp), 1);
  EXPECT_EQ(t.Expanded(), QStringList{QStringLiteral("KALV")});
}

TEST(CodeTables, GrazingTypesKeepDistinctNamesAndCodes) {
  TzkBetesTyper b;
  ASSERT_EQ(b.Count(), 43);
  EXPECT_EQ(b.ItemsGet(5)->Kod(), QStringLiteral("103")) << "111 to 114 come before 103";
  EXPECT_EQ(b.ExpandLegal(QStringLiteral("111,112 111")), 2);
  EXPECT_EQ(b.Strings(), (QStringList{QStringLiteral("111"), QStringLiteral("112")}));
  EXPECT_EQ(b.Expand(QStringLiteral("111 Lavristyp 999")), QStringLiteral("Tallhedskog - Lavtyp (>50%)   Lavristyp 999"));
  EXPECT_EQ(b.Strings(), (QStringList{QStringLiteral("Tallhedskog - Lavtyp (>50%)"), QStringLiteral("Lavristyp")}));
  EXPECT_EQ(b.Check(QStringLiteral("111 12")), QStringLiteral("Ogiltig betestyp: 12"));
  EXPECT_EQ(b.Check(QStringLiteral("0 111 112 113 114")), QStringLiteral("Högst 4 betestyper får anges"));
  CodeTableShape older({{QStringLiteral("BetesTyp"), QString()},
                  {QStringLiteral("BetesTyp1"), QStringLiteral("Contortatallskog")},
                  {QStringLiteral("BetesTyp2"), QStringLiteral("601")}});
  EXPECT_EQ(b.Expand(*older.shp), QStringLiteral("Contortatallskog   Skarp/torr rished (lite lav)"));
  EXPECT_EQ(b.ExpandLegal(*older.shp), 2);
}

TEST(CodeTables, InventoryTables) {
  TzkAtgarderSkog atg;
  EXPECT_EQ(atg.Txt(QStringLiteral("15")), QStringLiteral("Dikat")) << "two rows share 15; the first wins";
  EXPECT_EQ(atg.Expand(QStringLiteral("15")), QStringLiteral("Dikat"));
  EXPECT_EQ(atg.Txt(QStringLiteral("Röjt")), QStringLiteral("Röjt")) << "looked up by code only";
  EXPECT_EQ(atg.Atgard(), nullptr);
  TzkTradslagM tsl;
  EXPECT_EQ(tsl.Txt(QStringLiteral("Gran")), QStringLiteral("Gran"));
  EXPECT_NE(tsl.TSL(), nullptr);
  EXPECT_EQ(tsl.Txt(QStringLiteral("7")), QStringLiteral("7"));
  TzkHKLer hkl;
  EXPECT_EQ(hkl.Find(QStringLiteral("R")), hkl.Find(QStringLiteral("Röjningskog")));
  EXPECT_EQ(hkl.Find(QStringLiteral("30")), hkl.Find(QStringLiteral("r")));
  ASSERT_NE(hkl.Find(QString()), nullptr);
  EXPECT_EQ(hkl.Find(QString())->Namn(), QStringLiteral("Uppgift saknas"));
  EXPECT_EQ(hkl.Find(QStringLiteral("0")), hkl.ItemsGet(0));
  TzkBeteForHM bete;
  EXPECT_EQ(bete.BeteNamn(25), QStringLiteral("Starkt begränsat"));
  EXPECT_EQ(bete.BeteNamn(5), QStringLiteral("Ogiltigt betesförhållande: 5"));
  TzkTradLavar hang({tltHang});
  ASSERT_EQ(hang.Count(), 4);
  EXPECT_EQ(hang.ItemsGet(3)->Kod(), QStringLiteral("30"));
  EXPECT_EQ(hang.Find(QStringLiteral("60")), nullptr);
  TzkTradLavar busk({tltBuskBlad});
  ASSERT_NE(busk.Find(QStringLiteral("Busklavar")), nullptr);
  EXPECT_EQ(busk.Find(QStringLiteral("Busklavar"))->Typ(), tltBuskBlad);
  EXPECT_EQ(TzkOrter().Count(), 18);
  EXPECT_EQ(TzkStorningar().ItemsGet(1)->Namn(), QStringLiteral("Ingen påverkan funnen"));
  EXPECT_EQ(TzkHangLavAndelar().ItemsGet(3)->KodNum(), 3);
}

TEST(CodeTables, ForestMeasureLinesSkipAnEmptyMeasure) {
  CodeTableShape pt({{QStringLiteral("Atg1"), QStringLiteral("10 11")},
               {QStringLiteral("Per1"), QStringLiteral("2")},
               {QStringLiteral("Atg2"), QString()},
               {QStringLiteral("Atg3"), QStringLiteral("7")}});
  TzkAtgarderSkog atg;
  TzkAtgTidpunkter tid;
  QStringList lines{QStringLiteral("Tidigare rad")};
  atg.BuildText(pt.shp, tid, lines);
  EXPECT_EQ(lines, (QStringList{QStringLiteral("Tidigare rad"), QStringLiteral(" "), QStringLiteral("Utförda skogliga åtgärder:"),
                                QStringLiteral("  Röjt för 3 - 5 år sedan"), QStringLiteral("  Gallrat för 3 - 5 år sedan"),
                                QStringLiteral("  Planterat")}));
}

TEST(CodeTables, TypeAndCauseLegendStyles) {
  TGIS_LayerVector lay;
  lay.Build(QString(), GisNoWorld(), TGIS_ShapeType::Polygon);
  TzkTypOrsaker::LayerParams(QStringLiteral("svarpass"), &lay);
  const TGIS_ParamsSectionVector *p = lay.Params();
  EXPECT_EQ(lay.Caption(), QStringLiteral("Svår passage"));
  EXPECT_EQ(p->Area.Color, TGIS_Color(0xFFFF0000u));
  EXPECT_EQ(p->Area.OutlineWidth.Value(), 20);
  EXPECT_EQ(p->Area.Pattern, TGIS_BrushStyle::DiagCross);
  EXPECT_DOUBLE_EQ(p->MinScale, 0.000001);
  EXPECT_EQ(p->Area.SmartSize.Value(), 16);
  TzkTypOrsaker::LayerParams(QStringLiteral("KALV"), &lay);
  EXPECT_EQ(lay.Params()->Area.Pattern, TGIS_BrushStyle::BDiagonal);
  EXPECT_EQ(lay.Params()->Area.SmartSize.Value(), 0);
  EXPECT_EQ(lay.Params()->MinScale, 0) << "the parameters start afresh";
  TzkTypOrsaker::LayerParams(QStringLiteral("BRA_BETE"), nullptr);
}
