/*
 * Tests the table of samebyar, first with its built-in rows alone and then joined to boundary
 * files. The helpers write a polygon layer and an arc layer whose shapes meet at x = 410000, and a
 * TzkSameByar made on their folder answers from them: which sameby a shape lies in, where its
 * label goes and which lines bound it. A table made with an empty path has the same lookups by id
 * but no boundaries to build.
 */
#include "kit/GisCS.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "plan/zkSameByar.h"
#include "TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

using mirvalo::test::TempDir;

namespace {

// Adds a rectangle as one closed part. With x0 < x1 and y0 < y1 the points run clockwise, as a
// shapefile wants its outer rings: 0,0 then 0,1 then 1,1 then 1,0, and the first point again to
// close the ring.
void addRing(TGIS_Shape &shp, double x0, double y0, double x1, double y1) {
  shp.AddPart();
  for (TGIS_Point p : {TGIS_Point{x0, y0}, TGIS_Point{x0, y1}, TGIS_Point{x1, y1}, TGIS_Point{x1, y0}, TGIS_Point{x0, y0}})
    shp.AddPoint(p);
}

// Boundary sources with two neighbouring samebyar: Gabna (105, arcs) west of Grans (145, polygon),
// in a sub-folder of the list folder as the VAZAVEZA package has them.
QString writeSameByarSources(const TempDir &tmp) {
  const QString folder = tmp.file(QStringLiteral("LstGIS.1/sub"));
  QDir().mkpath(folder);
  TGIS_LayerSHP poly;
  poly.Build(folder + QStringLiteral("/sameby.shp"), GisNoWorld(), TGIS_ShapeType::Polygon);
  poly.SetCSByEPSG(3006);
  poly.AddField(QStringLiteral("Sameby_Id"), TGIS_FieldType::Number, 6);
  poly.AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 60);
  TGIS_Shape *a = poly.CreateShape();
  addRing(*a, 400000, 7000000, 410000, 7010000);
  a->SetField(QStringLiteral("Sameby_Id"), 105);
  TGIS_Shape *b = poly.CreateShape();
  addRing(*b, 410000, 7000000, 420000, 7010000);
  b->SetField(QStringLiteral("Sameby_Id"), 145);
  poly.SaveAll();
  TGIS_LayerSHP arcs;
  arcs.Build(folder + QStringLiteral("/bygrans.shp"), GisNoWorld(), TGIS_ShapeType::Arc);
  arcs.SetCSByEPSG(3006);
  // Six number fields let a single arc belong to several samebyar at once.
  for (int i = 1; i <= 6; ++i) arcs.AddField(QStringLiteral("ByNr%1").arg(i), TGIS_FieldType::Number, 4);
  TGIS_Shape *arc = arcs.CreateShape();
  arc->AddPart();
  for (TGIS_Point p : {TGIS_Point{410000, 7000000}, TGIS_Point{410000, 7010000}}) arc->AddPoint(p);
  // The shared border at x = 410000 names both neighbours, so it has to turn up in the boundary of
  // either.
  arc->SetField(QStringLiteral("ByNr1"), 105);
  arc->SetField(QStringLiteral("ByNr2"), 145);
  TGIS_Shape *west = arcs.CreateShape();
  west->AddPart();
  for (TGIS_Point p : {TGIS_Point{400000, 7000000}, TGIS_Point{400000, 7010000}}) west->AddPoint(p);
  // The id stands in the third field with the first two unset, so a reader that looked at ByNr1
  // alone, or stopped at an empty field, would lose this arc.
  west->SetField(QStringLiteral("ByNr3"), 105);
  arcs.SaveAll();
  // Returns the outer folder and not the one with the files, so the table has to search the
  // sub-folders to find them.
  return tmp.file(QStringLiteral("LstGIS.1"));
}

}  // namespace

TEST(SameByar, BuiltInTableAsItStands) {
  // The braces matter: with QString() in their place the line would declare a function and not an
  // object.
  TzkSameByar byar(QString{});
  ASSERT_EQ(byar.Count(), 54);
  EXPECT_EQ(byar.LayerPoly(), nullptr);
  EXPECT_EQ(byar.ItemsGet(0)->Namn(), QStringLiteral("Ej angiven"));
  EXPECT_EQ(byar.ItemsGet(0)->IntId(), 0);
  EXPECT_EQ(byar.ItemsGet(0)->GransType(), sbgtArc);
  EXPECT_EQ(byar.ItemsGet(53)->ExtId(), QStringLiteral("X2"));
  EXPECT_EQ(byar.ItemsGet(53)->IntId(), 902);
  const TzkSameBy *ph = byar.ItemsGet(8);
  EXPECT_EQ(ph->Namn(), QString::fromUtf8("Baste Čearru"));
  EXPECT_EQ(ph->NamnFD(), QStringLiteral("Mellanbyn"));
  // The file name writes Č as a plain C, yet keeps the Å of its first word.
  EXPECT_EQ(ph->ArstidBeskrivningDefaultName(), QString::fromUtf8("Årstider Baste Cearru.rtf"));
  EXPECT_EQ(byar.ItemsGet(14)->IntId(), 109);  // "PO" stands after "PN" though its id is lower
  ASSERT_NE(byar.Find("TA"), nullptr);
  EXPECT_EQ(byar.Find("TA")->SBType(), sbtKoncession);
  ASSERT_NE(byar.Find("RG"), nullptr);
  EXPECT_EQ(byar.Find("RG")->SBType(), sbtSkogs);
  EXPECT_EQ(byar.Find("RG")->GransType(), sbgtPoly);
  // Unique external and internal ids; the missing ids stay missing.
  QSet<QString> ext;
  QSet<int> ids;
  for (int i = 0; i < byar.Count(); ++i) {
    ext.insert(byar.ItemsGet(i)->ExtId());
    ids.insert(byar.ItemsGet(i)->IntId());
  }
  // A set drops duplicates, so 54 entries from 54 rows mean that no id occurs twice.
  EXPECT_EQ(ext.size(), 54);
  EXPECT_EQ(ids.size(), 54);
  for (int missing : {132, 134, 139, 147, 149}) EXPECT_FALSE(ids.contains(missing));
}

TEST(SameByar, LooksUpByExternalAndInternalId) {
  TzkSameByar byar(QString{});
  struct Case {
    const char *Id;
    const char *Namn;  // null: none
  };
  // An external id matches in either case and an internal id matches as digits. Empty text and "0"
  // both lead to the first row, while a leading blank, as in " 101", is not trimmed and finds
  // nothing.
  const Case cases[] = {
      {"", "Ej angiven"},          {"0", "Ej angiven"},     {"pa", "Könkämä sameby"}, {"PA", "Könkämä sameby"},
      {"101", "Könkämä sameby"},   {"109", "Unna Tjerusj"}, {"x1", "Härjedalen reservbetesområde"},
      {"132", nullptr},            {"ZZ", nullptr},         {" 101", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Id);
    const TzkSameBy *by = byar.Find(QString::fromUtf8(c.Id));
    // A miss is compared as an empty name, which keeps a null result from being dereferenced.
    EXPECT_EQ(by ? by->Namn() : QString(), c.Namn ? QString::fromUtf8(c.Namn) : QString());
  }
  EXPECT_EQ(byar.SameByText(QString()), QStringLiteral("Ej angiven"));
  EXPECT_EQ(byar.SameByText(QStringLiteral("PE")), QStringLiteral("Gabna sameby"));
  // Where Find gives null for an unknown id, SameByText still gives a text, with the id in it.
  EXPECT_EQ(byar.SameByText(QStringLiteral("777")), QString::fromUtf8("Okänd sameby (777)"));
  byar.SelectAll(true);
  EXPECT_TRUE(byar.ItemsGet(10)->Selected());
  // Without sources there is no boundary.
  EXPECT_EQ(byar.CreateLayerLine(), nullptr);
  EXPECT_EQ(byar.CreateLayerLine4SameBy(QStringLiteral("$SameBy=105")), nullptr);
}

TEST(SameByar, FindsTheSamebyOfAPlaceAndBuildsBoundaries) {
  TempDir tmp;
  TzkSameByar byar(writeSameByarSources(tmp));
  ASSERT_NE(byar.LayerPoly(), nullptr);
  EXPECT_TRUE(byar.PathSameBy().endsWith(QStringLiteral("sub/sameby.shp")));
  ASSERT_NE(byar.Find("PE"), nullptr);
  ASSERT_NE(byar.Find("PE")->UId(), 0);
  // The label stands midway across the square: (400000 + 410000) / 2 = 405000, and likewise 415000
  // for its neighbour.
  EXPECT_NEAR(byar.Find("PE")->PntLabel().X, 405000, 1);
  ASSERT_NE(byar.Find("RA"), nullptr);
  EXPECT_NEAR(byar.Find("RA")->PntLabel().X, 415000, 1);

  auto point = [](double x, double y) {
    auto p = std::make_unique<TGIS_Shape>(TGIS_ShapeType::Point);
    p->AddPart();
    p->AddPoint(TGIS_Point{x, y});
    return p;
  };
  EXPECT_EQ(byar.Find(*point(403000, 7005000)), byar.Find("PE"));
  EXPECT_EQ(byar.Find(*point(418000, 7005000)), byar.Find("RA"));
  // The eastern square ends at x = 420000, so this point lies outside both.
  EXPECT_EQ(byar.Find(*point(430000, 7005000)), nullptr);
  TGIS_Shape across(TGIS_ShapeType::Polygon);
  // Reaches from 408000 to 412000 and so crosses the common border at 410000.
  addRing(across, 408000, 7004000, 412000, 7006000);
  EXPECT_EQ(byar.Find(across), nullptr);  // lies in two samebyar

  struct Tag {
    const char *Text;
    const char *Name;  // null: no layer
  };
  // The prefix is matched in any case and text after the number is ignored, but the layer name
  // comes out in one fixed form. 0 is a valid id, being the first row of the table; -3, 999,
  // letters, or a missing $ sign give no layer.
  const Tag tags[] = {
      {"$SameBy=105 (Gabna sameby)", "$SameBy=105"}, {"$sameby=0", "$SameBy=0"}, {"$SAMEBY=145", "$SameBy=145"},
      {"$SameBy=abc", nullptr}, {"$SameBy=-3", nullptr}, {"$SameBy=999", nullptr}, {"SameBy=105", nullptr},
  };
  for (const Tag &t : tags) {
    SCOPED_TRACE(t.Text);
    auto lay = byar.CreateLayerLine4SameBy(QString::fromLatin1(t.Text));
    EXPECT_EQ(lay ? lay->Name() : QString(), t.Name ? QString::fromLatin1(t.Name) : QString());
    if (lay) {
      EXPECT_GE(lay->FindField(QStringLiteral("Sameby_Id")), 0);
      EXPECT_GE(lay->FindField(QStringLiteral("Label")), 0);
      ASSERT_NE(lay->CS(), nullptr);
      EXPECT_EQ(lay->CS()->EPSG(), 3006);
    }
  }
  // Gabna by its arcs: a label point and one arc of both boundary pieces.
  auto gabna = byar.Find("PE")->CreateLayerLine();
  ASSERT_NE(gabna, nullptr);
  int points = 0, arcParts = 0;
  for (TGIS_Shape *shp : gabna->Loop()) {
    if (shp->ShapeType() == TGIS_ShapeType::Point) {
      ++points;
      EXPECT_EQ(shp->GetFieldAsString(QStringLiteral("Label")), QStringLiteral("Gabna sameby"));
    }
    if (shp->ShapeType() == TGIS_ShapeType::Arc) arcParts += shp->GetNumParts();
  }
  EXPECT_EQ(points, 1);
  // The two parts are the shared border at x = 410000 and the western side at x = 400000.
  EXPECT_EQ(arcParts, 2);
  // An arc sameby without a polygon has no place for its label: no point at (0,0).
  ASSERT_NE(byar.Find("PA"), nullptr);
  auto konkama = byar.Find("PA")->CreateLayerLine();
  ASSERT_NE(konkama, nullptr);
  for (TGIS_Shape *shp : konkama->Loop()) EXPECT_NE(shp->ShapeType(), TGIS_ShapeType::Point);
  // A polygon sameby without a polygon in the file keeps UId 0.
  TzkSameBy *kalls = byar.Find("SG");
  ASSERT_NE(kalls, nullptr);
  auto kallsLine = kalls->CreateLayerLine();
  ASSERT_NE(kallsLine, nullptr);
  EXPECT_EQ(kalls->UId(), 0);

  auto all = byar.CreateLayerLine();
  ASSERT_NE(all, nullptr);
  // The list holds plain pointers; gabna and all keep ownership and must outlive it.
  std::vector<TGIS_Layer *> viewer{gabna.get(), all.get()};
  // With no layer preferred, the search passes over gabna, though it stands first, and picks the
  // layer of all boundaries. A preferred layer that is in the list is returned itself.
  EXPECT_EQ(byar.Search4ViewerLayer(viewer, nullptr), all.get());
  EXPECT_EQ(byar.Search4ViewerLayer(viewer, gabna.get()), gabna.get());
  TzkSameByar::LayerLineSelectedParam(all.get(), QStringLiteral("105,145"));
  EXPECT_EQ(all->Params()->Query, QStringLiteral("SameBy_Id in (105,145)"));
  // Whatever else the list holds stays out of the query.
  TzkSameByar::LayerLineSelectedParam(all.get(), QStringLiteral("105, 145) or (1 = 1"));
  // The 145 is lost as well, since the piece after the comma is no number as it stands; 105 alone
  // remains.
  EXPECT_EQ(all->Params()->Query, QStringLiteral("SameBy_Id in (105)"));
}
