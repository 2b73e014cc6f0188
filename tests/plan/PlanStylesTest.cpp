// The plan's fixed layer looks through the plan definitions object: which layers get which
// sections, what the sections select and draw, and the print legend's sections per land type.
#include "plan/zkRBPDefs.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/GisViewerBmp.h"
#include "plan/zkArstider.h"
#include "plan/zkPlanHooks.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"
#include "PlanTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

using StyledDefs = mirvalo::test::PlanDefs;

// Build gets an empty path, so the layer lives in memory, and the path set afterwards is only a
// name for the styling to go by: the tests can use paths where no file exists. All fields are
// texts, also those the style queries compare with numbers.
std::unique_ptr<TGIS_LayerVector> layerAt(const QString &path, TGIS_ShapeType type, const QStringList &fields) {
  auto lay = std::make_unique<TGIS_LayerVector>();
  lay->Build(QString(), GisNoWorld(), type);
  lay->SetPath(path);
  for (const QString &f : fields) lay->AddField(f, TGIS_FieldType::String, 100);
  return lay;
}

// Namn tells the points apart in the tests, Yta is the label field, and BetesTyp and InvTyp are
// what the section queries read.
std::unique_ptr<TGIS_LayerVector> invPktLayer(const QString &path) {
  return layerAt(path, TGIS_ShapeType::Point, {"Namn", "Yta", "BetesTyp", "InvTyp"});
}

// Typ_Orsak is what lets a polygon layer pass as a land type layer; with the same path but only a
// Namn field it is refused.
std::unique_ptr<TGIS_LayerVector> betesLayer(const QString &path) {
  return layerAt(path, TGIS_ShapeType::Polygon, {"Typ_Orsak"});
}

// Gives the layer's own section, not a copy. The pointer is not checked, so tests that go past
// index 0 assert the count first.
TGIS_ParamsSectionVector &section(TGIS_LayerVector &lay, int i) { return *lay.ParamsList()->ItemsVector(i); }

// The values of a field of the shapes a query selects, in order.
QStringList selected(TGIS_LayerVector &lay, const QString &query, const QString &field) {
  QStringList out;
  // The extent is the whole world, so the query alone decides what is found. The tests compare
  // whole lists, so the order of the shapes counts too.
  for (TGIS_Shape *shp : lay.Loop(GisWholeWorld(), query)) out << shp->GetFieldAsString(field);
  return out;
}

// The name goes into both Namn and Yta. An empty invTyp is stored as an empty text, which the
// forest query has to accept.
void addPoint(TGIS_LayerVector &lay, double x, double y, const QString &namn, const QString &betesTyp,
              const QString &invTyp) {
  TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Point);
  shp->AddPart();
  shp->AddPoint(GisPoint(x, y));
  shp->SetField(QStringLiteral("Namn"), namn);
  shp->SetField(QStringLiteral("Yta"), namn);
  shp->SetField(QStringLiteral("BetesTyp"), betesTyp);
  shp->SetField(QStringLiteral("InvTyp"), invTyp);
}

void addSquare(TGIS_LayerVector &lay, double x0, double y0, double x1, double y1, const QString &orsak) {
  TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Polygon);
  shp->AddPart();
  // The four corners are given without repeating the first one; the drawing test still expects a
  // filled square.
  for (auto p : {GisPoint(x0, y0), GisPoint(x0, y1), GisPoint(x1, y1), GisPoint(x1, y0)}) shp->AddPoint(p);
  shp->SetField(QStringLiteral("Typ_Orsak"), orsak);
}

}  // namespace

// Each row checks the answer together with the state of the layer. A refused layer must be left as
// built, with one section and an empty legend, so a false result goes with 1 and "" in the table.
TEST(PlanStyles, EachKindOfPlanLayerGetsItsLookAndOthersKeepTheirs) {
  StyledDefs defs;
  struct Case {
    const char *Path;
    const char *Arg;  // sPath
    int Kind;         // 0: plain polygon with Typ_Orsak, 1: inventory points, 2: polygon without plan fields
    bool Result;
    int Sections;
    const char *Legend;  // of the first section
  };
  // The second row has a layer path that says nothing, so the look must come from sPath. KARN_host
  // and LAGUTN show that case does not count. The last row repeats the path of the third without
  // Typ_Orsak, so it is refused for its fields alone.
  const Case cases[] = {
      {"/data/any/where/PUNKTER.SHP", "", 1, true, 4, "Skog"},
      {"/data/x/lager.shp", "punkter.SHP", 1, true, 4, "Skog"},
      {"/p/nyckel/nyckel_vinter.shp", "", 0, true, 4, "Nyckelområde"},
      {"/p/karn/KARN_host.shp", "", 0, true, 4, "Kärnområde"},
      {"/p/bete/bete_vinter.shp", "", 0, true, 1, "Betestrakt"},
      {"/p/Betesland nyckel.shp", "", 0, true, 4, "Nyckelområde"},
      {"/p/Gamla LAGUTN.shp", "", 0, true, 1, "Lågutnyttjat område"},
      {"/p/lagutn gamla.shp", "", 0, false, 1, ""},  // the token needs a blank before it
      // With "_" only the part before it counts.
      {"/p/betesland_karn.shp", "", 0, false, 1, ""},
      {"/p/Betesland karnhost.shp", "", 0, true, 4, "Kärnområde"},
      {"/p/okand.shp", "", 0, false, 1, ""},
      {"/p/nyckel/nyckel_vinter.shp", "", 2, false, 1, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Path);
    const QString path = QString::fromUtf8(c.Path);
    // A new layer for each case, since styling changes the sections that the next case would
    // count.
    std::unique_ptr<TGIS_LayerVector> lay =
        c.Kind == 1   ? invPktLayer(path)
        : c.Kind == 0 ? betesLayer(path)
                      : layerAt(path, TGIS_ShapeType::Polygon, {"Namn"});
    EXPECT_EQ(defs->AssignLayerProp(QString::fromUtf8(c.Arg), lay.get()), c.Result);
    EXPECT_EQ(lay->ParamsList()->Count(), c.Sections);
    EXPECT_EQ(section(*lay, 0).Legend, QString::fromUtf8(c.Legend));
  }

  // An inventory layer: only its current marker changes.
  auto inv = layerAt(QStringLiteral("/p/Vinter invpkt 2024.shp"), TGIS_ShapeType::Point, {"Namn"});
  // Blue to begin with, so that the red expected below can only come from the styling.
  inv->Params()->Marker.Color = TGIS_Color(0xFF0000FFu);
  EXPECT_TRUE(defs->AssignLayerProp(QString(), inv.get()));
  EXPECT_EQ(inv->ParamsList()->Count(), 1);
  EXPECT_EQ(inv->Params()->Marker.Style, TGIS_MarkerStyle::Circle);
  EXPECT_EQ(inv->Params()->Marker.Size, TGIS_ParamSize(-10));
  EXPECT_EQ(inv->Params()->Marker.Color, TGIS_Color(0xFFFF0000u));
  EXPECT_EQ(inv->Params()->Marker.OutlineWidth, TGIS_ParamSize(-2));

  // No layer: nothing.
  EXPECT_FALSE(defs->AssignLayerProp(QString(), nullptr));
}

// The styling answers true, since it knows the layer, yet adds nothing of its own: one section, no
// legend, and the transparency from the settings file.
TEST(PlanStyles, ALayerWithItsOwnSettingsFileKeepsIt) {
  StyledDefs defs;
  mirvalo::test::TempDir dir;
  // One land type layer and one points layer, because the two get their looks in different ways
  // and both must respect the file.
  for (const char *name : {"nyckel_vinter.shp", "Punkter.shp"}) {
    SCOPED_TRACE(name);
    const QString shp = dir.write(QString::fromLatin1(name), "x");
    // The settings file has .ini added to the whole name, as in nyckel_vinter.shp.ini. Its value
    // 70 differs from the 40 of the plan's key area look, so the check tells which of the two won.
    dir.write(QString::fromLatin1(name) + ".ini", "[TatukGIS Layer]\nTransparency=70\n");
    auto lay = QString::fromLatin1(name).startsWith(u'P') ? invPktLayer(shp) : betesLayer(shp);
    EXPECT_TRUE(defs->AssignLayerProp(QString(), lay.get()));
    EXPECT_EQ(lay->Transparency(), 70);
    EXPECT_EQ(lay->ParamsList()->Count(), 1);
    EXPECT_TRUE(lay->Params()->Legend.isEmpty());
  }
}

TEST(PlanStyles, InventoryPointsGetFourSectionsThatSplitThePointsByKind) {
  StyledDefs defs;
  auto lay = invPktLayer(QStringLiteral("/plan/Punkter/Punkter.shp"));
  // The configuration flag and an extra section are set first to show that styling turns the flag
  // off and replaces the sections. If it only added its four, there would be more than four
  // afterwards.
  lay->SetUseConfig(true);
  lay->ParamsList()->Add();
  ASSERT_TRUE(defs->AssignLayerProp(QString(), lay.get()));
  EXPECT_FALSE(lay->UseConfig());
  ASSERT_EQ(lay->ParamsList()->Count(), 4);
  struct Want {
    const char *Query, *Legend;
    int Size;
    uint32_t Color, Font;
  };
  // The order matters, as row i is compared with section i. BetesTyp parts the preliminary points
  // from the others, and InvTyp then parts the others by kind.
  const Want want[] = {
      {"(BetesTyp > 0) and ((InvTyp = 1) or (InvTyp = ''))", "Skog", 200, 0xFF00FF00u, 0xFF000000u},
      {"(BetesTyp > 0) and (InvTyp = 2)", "Fjäll/myr", 200, 0xFFFDBE85u, 0xFF000000u},
      {"(BetesTyp > 0) and (InvTyp = 3)", "Lav", 200, 0xFFD3D3D3u, 0xFF000000u},
      {"BetesTyp = 0", "Preliminär", 160, 0xFFFF0000u, 0xFFFF0000u},
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const TGIS_ParamsSectionVector &p = section(*lay, i);
    EXPECT_EQ(p.Query, QString::fromUtf8(want[i].Query));
    EXPECT_EQ(p.Legend, QString::fromUtf8(want[i].Legend));
    EXPECT_TRUE(p.Visible);
    EXPECT_DOUBLE_EQ(p.MinScale, 1e-6);
    EXPECT_EQ(p.Marker.Style, TGIS_MarkerStyle::Circle);
    EXPECT_EQ(p.Marker.Size, TGIS_ParamSize(want[i].Size));
    EXPECT_EQ(p.Marker.Color, TGIS_Color(want[i].Color));
    EXPECT_EQ(p.Marker.OutlineWidth, TGIS_ParamSize(-2));
    EXPECT_TRUE(p.Marker.ShowLegend);
    EXPECT_TRUE(p.Labels.Visible);
    EXPECT_EQ(p.Labels.Field, QStringLiteral("Yta"));
    EXPECT_EQ(p.Labels.FontColor, TGIS_Color(want[i].Font));
    EXPECT_FALSE(p.Labels.Allocator);
    EXPECT_FALSE(p.Labels.Duplicates);
    EXPECT_EQ(p.Labels.Position, TGIS_LabelPosition::MiddleRight);
    EXPECT_FALSE(p.Labels.ShowLegend);
  }

  // The plan stores BetesTyp and InvTyp as texts; a point without InvTyp counts as forest.
  addPoint(*lay, 1, 1, "skog", "111", "1");
  // Two codes in one text must still count as more than 0, and the empty InvTyp must lead to the
  // forest section.
  addPoint(*lay, 2, 2, "utan", "112 602", "");
  addPoint(*lay, 3, 3, "fjall", "201", "2");
  addPoint(*lay, 4, 4, "lav", "505", "3");
  // InvTyp 1 would make this a forest point, but BetesTyp 0 keeps it out of the first three
  // sections, so it is found by the last one only.
  addPoint(*lay, 5, 5, "prel", "0", "1");
  // The lists share no point and together hold all five, so no point is selected twice or left
  // out.
  const QStringList expected[] = {{"skog", "utan"}, {"fjall"}, {"lav"}, {"prel"}};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(selected(*lay, section(*lay, i).Query, QStringLiteral("Namn")), expected[i]) << i;
}

// Calls the styling directly with a land type, so neither the file name nor the plan definitions
// object has a part in what is tested here.
TEST(PlanStyles, KeyAndCoreAreasGetTheCauseCodeSections) {
  TzkBetesLandsTyper typer;
  auto lay = betesLayer(QStringLiteral("/p/nyckel/nyckel_vinter.shp"));
  ASSERT_NE(typer.Find(bltNyckel), nullptr);
  TzkRBPDefsPlan::AssignBetesLandProp(lay.get(), *typer.Find(bltNyckel));
  ASSERT_EQ(lay->ParamsList()->Count(), 4);
  // Params() works on the selected section, so the selection has to be back at the first one, the
  // type's own look, when styling is done.
  EXPECT_EQ(lay->ParamsList()->Selected(), 0);
  EXPECT_EQ(lay->Transparency(), 40);
  const TGIS_Color red(0xFFFF0000u), black(0xFF000000u);
  const TGIS_ParamsSectionVector &own = section(*lay, 0);
  // No query means that the type's own look holds for areas with any cause code or none.
  EXPECT_TRUE(own.Query.isEmpty());
  EXPECT_EQ(own.Legend, QString::fromUtf8("Nyckelområde"));
  EXPECT_TRUE(own.Area.ShowLegend);
  EXPECT_EQ(own.Area.Color, red);
  EXPECT_EQ(own.Area.OutlineColor, red);
  EXPECT_EQ(own.Area.Pattern, TGIS_BrushStyle::Solid);

  struct Want {
    const char *Query, *Legend;
    TGIS_BrushStyle Pattern;
    TGIS_Color Color;
    int Width;
  };
  const Want want[] = {
      {"Typ_Orsak like '%rastbete%'", "Rastbete", TGIS_BrushStyle::BDiagonal, red, 40},
      {"Typ_Orsak like '%svarpass%'", "Svår passage", TGIS_BrushStyle::DiagCross, red, 40},
      {"Typ_Orsak like '%anlagg%'", "Anläggning", TGIS_BrushStyle::Clear, black, 80},
  };
  for (int i = 1; i < 4; ++i) {
    SCOPED_TRACE(i);
    const TGIS_ParamsSectionVector &p = section(*lay, i);
    // The table leaves out the type's own section, so section 1 is compared with row 0 and section
    // 3 with row 2.
    const Want &w = want[i - 1];
    EXPECT_EQ(p.Query, QString::fromUtf8(w.Query));
    EXPECT_EQ(p.Legend, QString::fromUtf8(w.Legend));
    EXPECT_TRUE(p.Area.ShowLegend);
    EXPECT_EQ(p.Area.Pattern, w.Pattern);
    EXPECT_EQ(p.Area.Color, w.Color);
    EXPECT_EQ(p.Area.OutlineColor, w.Color);
    EXPECT_EQ(p.Area.OutlineWidth, TGIS_ParamSize(w.Width));
  }
  const TGIS_ParamsSectionVector &facility = section(*lay, 3);
  EXPECT_EQ(facility.Area.OutlineStyle, TGIS_PenStyle::DashDot);
  EXPECT_EQ(facility.Area.Symbol, QStringLiteral("Olvena ren symbols:37"));
  EXPECT_EQ(facility.Area.SymbolSize, TGIS_ParamSize(240));
  EXPECT_EQ(facility.Area.SymbolGap, TGIS_ParamSize(0));
  EXPECT_DOUBLE_EQ(facility.MinScale, 1e-5);
  // The scale limit belongs to the facility section; the grazing section is checked to have none
  // set.
  EXPECT_DOUBLE_EQ(section(*lay, 1).MinScale, 0);

  // A cause field may hold several codes.
  addSquare(*lay, 0, 0, 1, 1, QStringLiteral("rastbete"));
  // Holds two codes, so both the passage query and the facility query must find it. The squares
  // may lie on top of each other, as only the field values count here.
  addSquare(*lay, 0, 0, 1, 1, QStringLiteral("svarpass anlagg"));
  // An area without a cause must turn up in none of the three lists below.
  addSquare(*lay, 0, 0, 1, 1, QString());
  EXPECT_EQ(selected(*lay, section(*lay, 1).Query, QStringLiteral("Typ_Orsak")), QStringList{"rastbete"});
  EXPECT_EQ(selected(*lay, section(*lay, 2).Query, QStringLiteral("Typ_Orsak")), QStringList{"svarpass anlagg"});
  EXPECT_EQ(selected(*lay, section(*lay, 3).Query, QStringLiteral("Typ_Orsak")), QStringList{"svarpass anlagg"});

  // Styling again starts from scratch; the other types have one section.
  for (TBeteslandsTyp t : {bltNyckel, bltKarn, bltBete, bltAtgard, bltLagUt}) {
    ASSERT_NE(typer.Find(t), nullptr) << t;
    // The same layer is styled five times. Were sections added instead of replaced, the first
    // round would already give 8 instead of 4.
    TzkRBPDefsPlan::AssignBetesLandProp(lay.get(), *typer.Find(t));
    EXPECT_EQ(lay->ParamsList()->Count(), t == bltNyckel || t == bltKarn ? 4 : 1) << t;
    EXPECT_EQ(lay->Params()->Legend, typer.Find(t)->LongNamn()) << t;
  }
}

// AppDefinedParamsInitiate gives the legend layer its sections and keeps a pointer to the one of
// each land type; AppDefinedParamsAssign then copies the look of a map layer into the section of
// its type. Before the first call there is nowhere to copy to, so the second answers false.
TEST(PlanStyles, PrintLegendSectionsPerTypeTakeTheLookOfTheLastLayerOfTheirType) {
  StyledDefs defs;
  TzkBetesLandsTyper &typer = TzkRBPDefsPlan::BetesLandsTyper();
  auto karn = betesLayer(QStringLiteral("/p/karn/karn_host.shp"));
  // Styled first, because the legend takes its look from the layer as it is at that moment.
  ASSERT_TRUE(defs->AssignLayerProp(QString(), karn.get()));
  // Nothing to fill before the legend layer has its sections.
  EXPECT_FALSE(defs->AppDefinedParamsAssign(karn.get()));

  auto legend = std::make_unique<TGIS_LayerVector>();
  legend->Build(QString(), GisNoWorld(), TGIS_ShapeType::Polygon);
  defs->AppDefinedParamsInitiate(legend.get());
  defs->AppDefinedParamsInitiate(legend.get());  // again: the second set replaces the first
  ASSERT_EQ(legend->ParamsList()->Count(), 11);
  TzkAppDefinedArrParams &kept = defs->AppDefinedArrParams();
  ASSERT_EQ(int(kept.size()), typer.Count());
  for (int i = 0; i < typer.Count(); ++i) {
    SCOPED_TRACE(i);
    // The kept pointers lead into the legend layer's own list, where the land types start at index
    // 6 in the typer's order. They are not copies, so they are good only while that layer and its
    // sections live.
    EXPECT_EQ(kept[size_t(i)], legend->ParamsList()->ItemsVector(6 + i));
    // The comparison above would also hold for two null pointers, so this must stop the test
    // before the section is used.
    ASSERT_NE(kept[size_t(i)], nullptr);
    EXPECT_EQ(kept[size_t(i)]->Legend, typer.ItemsGet(i)->Namn());
    EXPECT_TRUE(kept[size_t(i)]->Visible);
    // A type stays out of the printed legend until a layer of that type has been assigned.
    EXPECT_FALSE(kept[size_t(i)]->Area.ShowLegend);
  }

  EXPECT_TRUE(defs->AppDefinedParamsAssign(karn.get()));
  // The enum value is used as index, so the typer's order must follow the enum. The reference is
  // used again after the later assignment, which has to write into this same section.
  const TGIS_ParamsSectionVector &k = *kept[size_t(bltKarn)];
  // The layer's own legend is "Kärnområde", but the section keeps the short name it was given at
  // the start: the look is copied, the text is not.
  EXPECT_EQ(k.Legend, QString::fromUtf8("Kärn"));
  EXPECT_TRUE(k.Area.ShowLegend);
  EXPECT_EQ(k.Area.Color, TGIS_Color(0xFF8080FFu));  // the type's own look, not a cause code's
  EXPECT_EQ(k.Area.Pattern, TGIS_BrushStyle::Solid);
  EXPECT_FALSE(kept[size_t(bltNyckel)]->Area.ShowLegend);

  // A later layer of the type overwrites the section.
  auto other = betesLayer(QStringLiteral("/q/KARN_VINTER.SHP"));
  // This layer was never styled. Its type is known from the file name in spite of the capitals,
  // and whatever colour it has is taken over.
  other->Params()->Area.Color = TGIS_Color(0xFF123456u);
  EXPECT_TRUE(defs->AppDefinedParamsAssign(other.get()));
  EXPECT_EQ(k.Area.Color, TGIS_Color(0xFF123456u));
  EXPECT_EQ(k.Legend, QString::fromUtf8("Kärn"));

  // All three have the Typ_Orsak field, so it is the name that fails. AssignLayerProp accepts
  // "Betesland nyckel", but the legend does not.
  for (const char *path : {"/p/Punkter/punkter.shp", "/p/karnhost.shp", "/p/Betesland nyckel.shp"}) {
    auto lay = betesLayer(QString::fromUtf8(path));
    EXPECT_FALSE(defs->AppDefinedParamsAssign(lay.get())) << path;
  }
  EXPECT_FALSE(defs->AppDefinedParamsAssign(nullptr));
}

TEST(PlanStyles, TheStylesDraw) {
  StyledDefs defs;
  auto land = betesLayer(QStringLiteral("/p/nyckel/nyckel_vinter.shp"));
  // Leaves a margin of 10 on every side, so that pixel 5,5 shows the bare background.
  addSquare(*land, 10, 10, 90, 90, QString());
  auto pkt = invPktLayer(QStringLiteral("/p/Punkter/Punkter.shp"));
  addPoint(*pkt, 30, 70, "skog", "111", "1");
  addPoint(*pkt, 70, 30, "prel", "0", "");
  ASSERT_TRUE(defs->AssignLayerProp(QString(), land.get()));
  ASSERT_TRUE(defs->AssignLayerProp(QString(), pkt.get()));

  land->SetName(QStringLiteral("land"));
  pkt->SetName(QStringLiteral("pkt"));
  TGIS_ViewerBmp bmp(QSize(100, 100));
  // The viewer only borrows the layers, so they must outlive it. The points are added after the
  // area and are expected on top of it.
  bmp.AddBorrowed(*land);
  bmp.AddBorrowed(*pkt);
  // An extent of 100 by 100 on as many pixels gives one unit a pixel. Map y goes up and image y
  // down, so the point at 30,70 is looked for at pixel 30,30 and the one at 70,30 at pixel 70,70.
  const QImage &img = bmp.DrawExtent({0, 0, 100, 100});
  EXPECT_TRUE(bmp.Errors().isEmpty()) << bmp.Errors().join(u'\n').toStdString();
  // Red at 40 % opacity over white.
  const QColor area = img.pixelColor(50, 50);
  // Red has no green or blue, so white shines through with 0.6 * 255 = 153 in both, while red
  // stays at 255. The margin of 3 allows for rounding.
  EXPECT_EQ(area.red(), 255);
  EXPECT_NEAR(area.green(), 153, 3);
  EXPECT_NEAR(area.blue(), 153, 3);
  EXPECT_EQ(img.pixelColor(5, 5), QColor(Qt::white));
  EXPECT_EQ(img.pixelColor(30, 30), QColor(0x00, 0xFF, 0x00));  // forest point
  EXPECT_EQ(img.pixelColor(70, 70), QColor(0xFF, 0x00, 0x00));  // preliminary point
}
