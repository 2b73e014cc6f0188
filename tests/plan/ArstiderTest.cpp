#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "plan/zkArstider.h"
#include "plan/zkRBPDefsPlan.h"
#include "PlanTestSupport.h"

#include <gtest/gtest.h>

namespace {

// A memory layer that looks like a plan file at path.
std::unique_ptr<TGIS_LayerVector> planLayer(const QString &path, const QString &field = QStringLiteral("Typ_Orsak"),
                                            TGIS_ShapeType type = TGIS_ShapeType::Polygon) {
  auto lay = std::make_unique<TGIS_LayerVector>();
  lay->Build(QString(), GisNoWorld(), type);
  lay->SetPath(path);
  if (!field.isEmpty()) lay->AddField(field, TGIS_FieldType::String, 200);
  return lay;
}

}  // namespace

TEST(Arstider, TablesHoldTheirRowsInEnumerationOrder) {
  TzkArstider at;
  TzkBetesLandsTyper bt;
  ASSERT_EQ(at.Count(), 8);
  ASSERT_EQ(bt.Count(), 5);
  const char *tokens[] = {"forvinter", "vinter", "varvinter", "var", "forsommar", "sommar", "sensommar", "host"};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(int(at.ItemsGet(i)->Arstid()), i);
    EXPECT_EQ(at.ItemsGet(i)->DirNamn(), QString::fromLatin1(tokens[i]));
    EXPECT_EQ(at.ItemsGet(i)->Code(), 10 * (i + 1));
  }
  const char *dirs[] = {"nyckel", "karn", "bete", "atgard", "lagutn"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(int(bt.ItemsGet(i)->Typ()), i);
    EXPECT_EQ(bt.ItemsGet(i)->DirNamn(), QString::fromLatin1(dirs[i]));
    EXPECT_EQ(bt.ItemsGet(i)->Code(), 10 * (i + 1));
  }
  EXPECT_EQ(at.MissingCode(), 0);
  EXPECT_EQ(at.Find(0), nullptr);
  EXPECT_EQ(at.ArstidNamn(25), QStringLiteral("Ogiltigt Arstid: 25"));
  EXPECT_EQ(at.ArstidNamn(30), QString::fromUtf8("Vårvinter"));
  // Only A to Z fold: "höst" matches "Höst", "HÖST" does not.
  EXPECT_EQ(at.Find(QString::fromUtf8("höst")), at.Find(atHost));
  EXPECT_EQ(at.Find(QString::fromUtf8("HÖST")), nullptr);
  EXPECT_EQ(bt.SortOrder(bltBete), 0);
  EXPECT_EQ(bt.SortOrder(bltKarn), 1);
  EXPECT_EQ(bt.SortOrder(bltNyckel), 2);
  EXPECT_EQ(bt.SortOrder(bltAtgard), 4);
  EXPECT_EQ(bt.SortOrder(bltLagUt), 5);
  EXPECT_EQ(bt.SortOrder(99), 5);
}

TEST(Arstider, RecognisesTypeAndSeasonFromFileNames) {
  mirvalo::test::PlanDefs defs;
  TzkArstider at;
  TzkBetesLandsTyper bt;
  struct Case {
    const char *Path;
    const char *Field;
    int Typ;     // -1: none
    int Season;  // -1: none
  };
  const Case cases[] = {
      {"/p/karn/karn_varvinter.shp", "Typ_Orsak", bltKarn, atVarVinter},
      {"/p/bete/Bete_HOST.SHP", "Typ_Orsak", bltBete, atHost},
      {"/p/lagutn/lagutn_vinter.shp", "Typ_Orsak", bltLagUt, atVinter},
      {"/p/nyckel/nyckel_forvinter.shp", "Typ_Orsak", bltNyckel, atForVinter},
      {"/p/x/betesl_atgard.shp", "Typ_Orsak", bltBete, -1},       // "bete" is found first
      {"/p/x/karnhost.shp", "Typ_Orsak", bltKarn, -1},            // no "_", no season
      {"/p/karn/karn_sommar.shp", "BetlandTyp", bltKarn, -1},     // older schema: type only
      {"/p/karn/karn_sommar.shp", "Namn", -1, -1},                // not a grazing-land layer
      {"/p/karn/karn_xvinter.shp", "Typ_Orsak", bltKarn, -1},     // whole tokens only
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Path);
    auto lay = planLayer(QString::fromUtf8(c.Path), QString::fromLatin1(c.Field));
    const TzkBetesLandsTyp *t = bt.Find(lay.get());
    const TzkArstid *a = at.Find(static_cast<const TGIS_Layer *>(lay.get()));
    EXPECT_EQ(t ? int(t->Typ()) : -1, c.Typ);
    EXPECT_EQ(a ? int(a->Arstid()) : -1, c.Season);
  }
  auto karn = planLayer(QStringLiteral("/p/karn/karn_varvinter.shp"));
  EXPECT_EQ(TzkRBPDefsPlan::BetesLandsLayerCaption(karn.get()), QString::fromUtf8("Kärn/Vårvinter"));
  EXPECT_TRUE(bt.LayerIsKarnOmrade(karn.get()));
  EXPECT_FALSE(bt.LayerIsBetesTrakt(planLayer(QStringLiteral("/p/betesl_x.shp")).get()));
  EXPECT_FALSE(TzkBetesLandsTyper::LayerIsBetesland(planLayer(QStringLiteral("/p/bete_var.shp"), QStringLiteral("Orsak"),
                                                              TGIS_ShapeType::Point).get()));
  EXPECT_TRUE(TzkArstider::Equals(planLayer(QStringLiteral("/a/nyckel_sommar.shp")).get(),
                                  planLayer(QStringLiteral("/b/KARN_Sommar.SHP")).get()));
  EXPECT_FALSE(TzkArstider::Equals(planLayer(QStringLiteral("/a/nyckel_sommar.shp")).get(),
                                   planLayer(QStringLiteral("/b/karn_host.shp")).get()));
  // A season view of the legend is recognised by its filter.
  auto view = planLayer(QStringLiteral("/p/alla.shp"), QStringLiteral("ArsTid"));
  view->SetScope(QStringLiteral("(Arstid = 'Vinter')"));
  EXPECT_EQ(at.Find(static_cast<const TGIS_Layer *>(view.get())), at.Find(atVinter));
  EXPECT_EQ(TzkRBPDefsPlan::BetesLandPath(QStringLiteral("/plan/"), bltLagUt, atHost),
            QStringLiteral("/plan/lagutn/lagutn_host.shp"));
}

TEST(Arstider, IsItTakesWholeDaysAtBothEndsOfTheWindow) {
  TzkArstider at;
  for (TArsTid season : {atVar, atSommar, atForVinter}) ASSERT_NE(at.Find(season), nullptr) << season;
  struct Case {
    TArsTid Season;
    int Y, M, D, H, Mi, S, Ms;
    bool In;
  };
  const Case cases[] = {
      {atVar, 2024, 4, 15, 0, 0, 0, 0, true},          // first instant
      {atVar, 2024, 4, 14, 23, 59, 59, 999, false},
      {atVar, 2024, 5, 31, 23, 59, 59, 999, true},     // last instant
      {atVar, 2024, 6, 1, 0, 0, 0, 0, false},
      {atSommar, 2024, 7, 30, 23, 59, 59, 0, true},    // Sommar ends on 30 July
      {atSommar, 2024, 7, 31, 0, 0, 0, 0, false},
      {atForVinter, 2024, 1, 3, 12, 0, 0, 0, true},    // window of the year before
      {atForVinter, 2024, 10, 20, 12, 0, 0, 0, true},  // window into the next year
      {atForVinter, 2024, 1, 15, 23, 59, 59, 999, true},
      {atForVinter, 2024, 1, 16, 0, 0, 0, 0, false},
      {atForVinter, 2024, 10, 15, 0, 0, 0, 0, true},
      {atForVinter, 2024, 10, 14, 23, 59, 59, 999, false},
  };
  for (const Case &c : cases) {
    const QDateTime t(QDate(c.Y, c.M, c.D), QTime(c.H, c.Mi, c.S, c.Ms));
    SCOPED_TRACE(t.toString(Qt::ISODateWithMs).toStdString());
    EXPECT_EQ(at.Find(c.Season)->IsIt(t), c.In);
  }
  EXPECT_FALSE(at.Find(atVar)->IsIt(QDateTime()));
  // Through a shape's "TimeStamp" field.
  TGIS_LayerVector lay;
  lay.Build(QString(), GisNoWorld(), TGIS_ShapeType::Point);
  lay.AddField(QStringLiteral("TimeStamp"), TGIS_FieldType::String, 24);
  TGIS_Shape *shp = lay.CreateShape();
  shp->SetField(QStringLiteral("TimeStamp"), QStringLiteral("2024-05-31 23:59:59"));
  EXPECT_TRUE(at.Find(atVar)->IsIt(*shp));
  EXPECT_FALSE(at.Find(atSommar)->IsIt(*shp));
  shp->SetField(QStringLiteral("TimeStamp"), QStringLiteral("2023/10/15 00:00:00"));  // first instant, "/" dates
  EXPECT_TRUE(at.Find(atForVinter)->IsIt(*shp));
  shp->SetField(QStringLiteral("TimeStamp"), QStringLiteral("not a date"));
  EXPECT_FALSE(at.Find(atForVinter)->IsIt(*shp));
  // As the paint handler of a positions layer: only the season's positions are drawn.
  shp->SetField(QStringLiteral("TimeStamp"), QStringLiteral("2024-05-31 23:59:59"));
  int drawn = 0;
  at.Find(atVar)->MyOnPaintShape(*shp, [&](TGIS_Shape &) { ++drawn; });
  at.Find(atSommar)->MyOnPaintShape(*shp, [&](TGIS_Shape &) { ++drawn; });
  EXPECT_EQ(drawn, 1);
}

TEST(Arstider, SeasonAndLandTypeLegendStyles) {
  TzkArstider at;
  TGIS_LayerVector lay;
  lay.Build(QString(), GisNoWorld(), TGIS_ShapeType::Polygon);
  lay.ParamsList()->Add();
  at.LayerParams(at.Find(atForVinter), &lay);
  EXPECT_FALSE(lay.UseConfig());
  EXPECT_EQ(lay.ParamsList()->Count(), 1);
  EXPECT_EQ(lay.Transparency(), 30);
  EXPECT_EQ(lay.Params()->Legend, QString::fromUtf8("Förvinter"));
  EXPECT_EQ(lay.Params()->Area.OutlineWidth.Value(), 42);
  EXPECT_EQ(lay.Params()->Area.OutlineStyle, TGIS_PenStyle::Solid);
  at.LayerParams(at.Find(atVinter), &lay);
  EXPECT_EQ(lay.Params()->Area.Color, TGIS_Color(0xFF0000FFu));
  EXPECT_EQ(lay.Params()->Area.OutlineStyle, TGIS_PenStyle::Dash);
  EXPECT_EQ(lay.Params()->Area.OutlineWidth.Value(), 2);
  at.LayerParams(at.Find(atVinter), nullptr);  // no layer: nothing

  TzkBetesLandsTyper bt;
  ASSERT_NE(bt.Find(bltLagUt), nullptr);
  TzkRBPDefsPlan::AssignBetesLandProp(&lay, *bt.Find(bltLagUt));
  EXPECT_EQ(lay.Transparency(), 40);
  EXPECT_EQ(lay.Params()->Legend, QString::fromUtf8("Lågutnyttjat område"));
  EXPECT_EQ(lay.Params()->Area.Pattern, TGIS_BrushStyle::Vertical);
  EXPECT_EQ(lay.Params()->Area.Color, TGIS_Color(0xFFFFFF00u));
}
