// How the own themes' objects look: colours, the label rule, sizes, the callout of a moved label,
// the objects read from and written to their rows, and the legend classes of the grouping tree.
#include "MOFTestSupport.h"

#include "core/zkSplash.h"
#include "kit/GisCS.h"
#include "kit/GisFilter.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "modules/mof/zkMOFFeature.h"
#include "modules/mof/zkMOFPlan.h"
#include "modules/mof/zkMOFValues.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

// A point layer of the module's point table's fields, not tied to a database.
std::unique_ptr<TzkMOFLayerPunkter> mofPointLayer() {
  auto lay = std::make_unique<TzkMOFLayerPunkter>(nullptr);
  for (const TzkFld &f : TzkMOFDB::FldsPunkter()) lay->AddField(f.Name, f.FldType, f.Length, f.Dec);
  lay->SetKategori(QStringLiteral("Kalv"));
  return lay;
}

// The shape belongs to the layer and is borrowed by the caller, so it is valid no longer than the
// layer. Values are set by field name, and fields not named keep what CreateShape gave them.
TGIS_Shape *mofPoint(TGIS_LayerVector &lay, const std::vector<std::pair<QString, QVariant>> &values) {
  TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Point);
  shp->AddPart();
  shp->AddPoint(TGIS_Point{500000, 7000000});
  for (const auto &[f, v] : values) shp->SetField(f, v);
  return shp;
}

}  // namespace

TEST(MOFLook, TheStoredColourHasRedInItsLowByteAndIsAlwaysOpaque) {
  // The stored number is read as 0x00BBGGRR and its top byte is ignored: 0x00FF0000 becomes blue,
  // 0xFF0000FF the same red as 0x000000FF, and 0 opaque black.
  const struct {
    qint64 Stored;
    uint32_t ARGB;
  } cases[] = {{0x000000FF, 0xFFFF0000u}, {0xFF0000FF, 0xFFFF0000u}, {0x00FF0000, 0xFF0000FFu}, {0x0000FF00, 0xFF00FF00u},
               {0, 0xFF000000u}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Stored);
    EXPECT_EQ(TzkMOFDefsAbstract::ColorFromStored(c.Stored).ARGB, c.ARGB);
  }
  EXPECT_EQ(TzkMOFDefsAbstract::ColorToStored(TGIS_Color(0x00FF0000u)), 0xFF) << "alpha is not stored";
  EXPECT_EQ(TzkMOFDefsAbstract::ColorToStored(TGIS_Color(0xFF123456u)), 0x563412);

  MOFFixture fx;
  auto lay = mofPointLayer();
  TGIS_Shape *shp = mofPoint(*lay, {{"Color", 0x000000FF}, {"Size", -12}});
  // Switched on beforehand, so the last expectation shows that AssignParamsPunkt switches it off;
  // a layer that ignores shape parameters would not draw the look just given to the shape.
  lay->SetIgnoreShapeParams(true);
  GetMOFDefs()->AssignParamsPunkt(lay.get(), shp);
  ASSERT_NE(shp->Params(), nullptr);
  EXPECT_EQ(shp->Params()->Marker.Color.ARGB, 0xFFFF0000u) << "0x000000FF draws red";
  EXPECT_FALSE(lay->IgnoreShapeParams());
}

TEST(MOFLook, TheLabelRuleDecidesTheLabelAndWhetherTheSymbolIsDrawn) {
  MOFFixture fx;
  using A = TGIS_LabelAlignment;
  using P = TGIS_LabelPosition;
  // Etikett holds the name of the field whose text becomes the label. The exact spelling "Beskr"
  // makes a filled text box that replaces the symbol; the other labels here are plain and stand
  // beside it. EtiStrl is the font size, and 0 gives 8.
  const struct {
    const char *Name;
    QString Etikett, Namn, Beskr;
    int EtiStrl;
    double MinScaleLabels;
    bool Label, Symbol;
    A Align;
    P Pos;
    TGIS_BrushStyle Pattern;
    int FontSize;
  } cases[] = {
      {"a name", "Namn", "Stenen", "", 0, 0, true, true, A::Center, P::MiddleRight, TGIS_BrushStyle::Clear, 8},
      {"a description is a note", "Beskr", "", "Obs!", 12, 0, true, false, A::LeftJustify, P::DownRight, TGIS_BrushStyle::Solid, 12},
      {"an empty description", "Beskr", "Stenen", "", 0, 0, false, true, A::Single, P::UpRight, TGIS_BrushStyle::Clear, 8},
      {"beskr in other case is a label", "beskr", "", "Obs!", 0, 0, true, true, A::Center, P::MiddleRight, TGIS_BrushStyle::Clear, 8},
      {"no label field", "", "Stenen", "", 0, 0, false, true, A::Single, P::UpRight, TGIS_BrushStyle::Clear, 8},
      {"hidden by scale", "Namn", "Stenen", "", 0, 1.0 / 1000, false, true, A::Single, P::UpRight, TGIS_BrushStyle::Clear, 8},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    auto lay = mofPointLayer();
    lay->SetMinScaleLabels(c.MinScaleLabels);
    TGIS_Shape *shp = mofPoint(*lay, {{"Etikett", c.Etikett}, {"Namn", c.Namn}, {"Beskr", c.Beskr}, {"EtiStrl", c.EtiStrl},
                                      {"Size", -12}, {"Color", 0xFF}});
    GetMOFDefs()->AssignParamsPunkt(lay.get(), shp);
    const TGIS_ParamsSectionVector &s = *shp->Params();
    EXPECT_EQ(s.Labels.Visible, c.Label);
    // A drawn symbol takes its size from the row's Size field; where the note replaces the symbol,
    // the size is not bound to a field.
    EXPECT_EQ(s.Marker.Size.IsField(), c.Symbol);
    if (!c.Label) continue;
    EXPECT_EQ(s.Labels.Alignment, c.Align);
    EXPECT_EQ(s.Labels.Position, c.Pos);
    EXPECT_EQ(s.Labels.Pattern, c.Pattern);
    EXPECT_EQ(s.Labels.FontSize, c.FontSize);
    EXPECT_FALSE(s.Labels.Allocator) << "labels never drop";
    EXPECT_TRUE(s.Labels.Duplicates);
    EXPECT_EQ(s.Labels.Width.Value(), 100000) << "labels never wrap";
  }
}

TEST(MOFLook, AMarkerIsInMetresAboveZeroInPointsBelowAndAbsentAtZero) {
  MOFFixture fx;
  const struct {
    int Size;
    bool Field;
    TGIS_SizeUnit Unit;
  } cases[] = {{250, true, TGIS_SizeUnit::Metres}, {-12, true, TGIS_SizeUnit::Points}, {0, false, TGIS_SizeUnit::Metres}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Size);
    auto lay = mofPointLayer();
    TGIS_Shape *shp = mofPoint(*lay, {{"Size", c.Size}});
    GetMOFDefs()->AssignParamsPunkt(lay.get(), shp);
    const TGIS_ParamSize &size = shp->Params()->Marker.Size;
    EXPECT_EQ(size.IsField(), c.Field);
    if (c.Field) {
      EXPECT_EQ(size.Unit(), c.Unit);
    }
    else EXPECT_EQ(size.Value(), 0) << "no marker";
    EXPECT_EQ(shp->Params()->Marker.SymbolRotate.Field(), "Rotation");
    EXPECT_EQ(shp->Params()->Marker.SymbolRotate.Unit(), TGIS_SizeUnit::Radians);
  }
}

TEST(MOFObjects, AStoredSizeIsBroughtIntoRangeAndTheRestRoundTrips) {
  MOFFixture fx;
  auto lay = mofPointLayer();
  // The sign tells the unit: below zero points, otherwise metres, and the object holds the size
  // without the sign. Points are kept within 4 to 32, so -2 becomes 4 and -40 becomes 32; metres
  // within 5 to 20239, so 0 becomes 5 and 30000 becomes 20239.
  const struct {
    int Stored, Size;
    bool Metres;
  } sizes[] = {{-2, 4, false}, {-40, 32, false}, {-12, 12, false}, {0, 5, true}, {30000, 20239, true}, {250, 250, true}};
  for (const auto &c : sizes) {
    SCOPED_TRACE(c.Stored);
    auto p = TzkFeature::Create<TzkMOFPunkt>();
    p->AssignFromShape(mofPoint(*lay, {{"Size", c.Stored}}));
    EXPECT_EQ(p->Size(), c.Size);
    EXPECT_EQ(p->SizeIsMeter(), c.Metres);
  }
  auto p = TzkFeature::Create<TzkMOFPunkt>();
  EXPECT_EQ(p->Color().ARGB, 0xFFFF0000u);
  EXPECT_EQ(p->MapLabelSize(), 8);
  EXPECT_FALSE(p->SizeIsMeter());
  // The rotation changes sign on its way to the row and again on the way back, so the row has -0.5
  // while the object reads 0.5. Changing one direction alone would turn symbols the other way
  // after a save and a reload.
  p->SetRot(0.5);
  p->SetColor(TGIS_Color(0x0000FF00u));
  p->SetMapLabelSize(0);
  p->SetKategori(QStringLiteral("Kalv"));
  p->SetFld(2, QStringLiteral("Tre"));
  TGIS_Shape *shp = mofPoint(*lay, {});
  p->AssignToShape(shp);
  EXPECT_DOUBLE_EQ(shp->GetFieldAsFloat("Rotation"), -0.5);
  EXPECT_EQ(shp->GetFieldAsInt64("Color"), 0xFF00) << "green in the second byte";
  // Points are stored as a negative number, so the default size 10 is written as -10.
  EXPECT_EQ(shp->GetFieldAsInteger("Size"), -10);
  EXPECT_DOUBLE_EQ(shp->GetFieldAsFloat("X"), 500000);
  auto back = TzkFeature::Create<TzkMOFPunkt>();
  back->AssignFromShape(shp);
  EXPECT_DOUBLE_EQ(back->Rot(), 0.5);
  EXPECT_EQ(back->Color().ARGB, 0xFF00FF00u) << "read back opaque";
  EXPECT_EQ(back->MapLabelSize(), 8) << "EtiStrl 0 reads as 8";
  EXPECT_EQ(back->Fld(2), "Tre");
  EXPECT_EQ(back->Kategori(), "Kalv");
  // The category is set before Assign, so that an overwritten one would show; the string field
  // shows that the other values were copied.
  auto other = TzkFeature::Create<TzkMOFPunkt>();
  other->SetKategori(QStringLiteral("Brunst"));
  other->Assign(*back);
  EXPECT_EQ(other->Kategori(), "Brunst") << "assigning keeps the category";
  EXPECT_EQ(other->Fld(2), "Tre");
}

TEST(MOFLook, AMovedLabelGetsItsCalloutOnlyBeyondTenPixels) {
  for (const int dx : {10, 11}) {
    SCOPED_TRACE(dx);
    QImage img(120, 80, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter painter(&img);
    // Anchor and label have the same y, so the distance is dx alone. The limit is strict: 10 draws
    // nothing and 11 draws the box.
    const QRect label(20 + dx, 40, 40, 12);
    const bool drawn = TzkMOFLayer::DrawCallout(painter, QPoint(20, 40), label);
    painter.end();
    EXPECT_EQ(drawn, dx > 10);
    const QColor centre = img.pixelColor(label.center());
    EXPECT_EQ(centre, dx > 10 ? QColor(255, 255, 0) : QColor(Qt::white));
    if (dx > 10) {
      EXPECT_EQ(img.pixelColor(label.left() - 4, label.top() + 4), QColor(0, 0, 0)) << "the box's outline";
    }
  }
  // Without a stored position the kit's placement stays and nothing is drawn.
  MOFFixture fx;
  auto lay = mofPointLayer();
  // A zero pair counts as no stored position. DoLabelPos must then leave topLeft, set beforehand
  // to the kit's placement, as it is.
  TGIS_Shape *shp = mofPoint(*lay, {{"LabelX", 0}, {"LabelY", 0}});
  QImage img(40, 40, QImage::Format_ARGB32);
  img.fill(Qt::white);
  QPainter painter(&img);
  QPoint topLeft(3, 4);
  lay->DoLabelPos(*shp, QRect(3, 4, 20, 10), topLeft, painter);
  EXPECT_EQ(topLeft, QPoint(3, 4));
}

TEST(MOFLook, EveryObjectGetsASectionOfItsOwnForSavingTheLayersLook) {
  MOFFixture fx;
  TzkMOFDB db(mofGet());
  TzkMOFLayerPunkter lay(&db);
  for (const TzkFld &f : TzkMOFDB::FldsPunkter()) lay.AddField(f.Name, f.FldType, f.Length, f.Dec);
  lay.SetKategori(QStringLiteral("Kalv"));
  // The legend takes the Namn if there is one, otherwise the text of a string field, otherwise the
  // category alone. The three points cover these in turn, and the GUID of the third has an
  // apostrophe that must be doubled in the query.
  mofPoint(lay, {{"GUID", "{A}"}, {"Namn", "Stenen"}, {"Color", 0xFF}});
  mofPoint(lay, {{"GUID", "{B}"}, {"StringFld2", "Björn"}});
  mofPoint(lay, {{"GUID", "it's"}});
  lay.LayerParamsBuild();
  // The layer's default section stays at index 0 and the objects follow in the order they were
  // made, hence 4 sections for 3 points and the i + 1 below.
  ASSERT_EQ(lay.ParamsList()->Count(), 4);
  EXPECT_TRUE(lay.ParamsList()->Items(0).Visible);
  const struct {
    const char *Query, *Legend;
  } expected[] = {{"GUID = '{A}'", "Kalv: Stenen"}, {"GUID = '{B}'", "Kalv: Björn"}, {"GUID = 'it''s'", "Kalv"}};
  for (int i = 0; i < 3; ++i) {
    const TGIS_ParamsSectionVector &s = *lay.ParamsList()->ItemsVector(i + 1);
    EXPECT_EQ(s.Query, expected[i].Query);
    EXPECT_EQ(s.Legend, expected[i].Legend);
    EXPECT_TRUE(s.Marker.ShowLegend);
  }
  EXPECT_EQ(lay.ParamsList()->ItemsVector(1)->Marker.Color.ARGB, 0xFFFF0000u);
  // The build switches the shapes' own parameters off so that the sections decide the look, the
  // reverse of what AssignParamsPunkt does.
  EXPECT_TRUE(lay.IgnoreShapeParams());
  lay.LayerParamsClear();
  EXPECT_EQ(lay.ParamsList()->Count(), 1);
}

TEST(MOFLook, ALayerOfAnotherReferenceSystemStillCarriesTheEditActions) {
  MOFFixture fx;
  TzkMOFDB *db = MOFFixture::Created();
  MOFFixture::Write("Punkter", {mofObject(TGIS_ShapeType::Point, "TA", "Kalv", {{"Namn", "Stenen"}})});
  // The reference system is changed after the rows were written, so the stored coordinates have to
  // be converted while the layer is filled. That path must add ORIG_ID too, and a difference of
  // over 1 in X shows that the conversion took place.
  fx.Defs().SetRefSysEPSG(2400);
  db->Open(zkSplashNone());
  ASSERT_TRUE(db->Active());
  TzkMOFLayer *p = db->LayerMOF("TA", "Kalv", false);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->CS(), nullptr);
  EXPECT_EQ(p->CS()->EPSG(), 2400);
  EXPECT_GE(p->FindField(QStringLiteral("ORIG_ID")), 0);
  TGIS_Shape *shp = p->GetShape(1);
  ASSERT_NE(shp, nullptr);
  EXPECT_EQ(shp->GetFieldAsString("Namn"), "Stenen");
  EXPECT_EQ(shp->GetFieldAsString("ORIG_ID"), QString()) << "no edit action after a fill";
  EXPECT_GT(std::abs(shp->GetFirstPoint().X - 500000), 1) << "in the program's reference system";
}

TEST(MOFGrouping, ObjectsAreFiledByLevelAndTwoValuesGiveTwoLegendClasses) {
  MOFFixture fx;
  TzkMOFKategoriNivaer *defs = GetMOFDefs()->KategoriNivaer();
  TzkMOFFields fields;
  // All fields start without a level; then the first gets the first level and the third the third.
  // No field has the second, so the third drops out, leaving the first level and the closing
  // knIngen.
  for (int i = 0; i < fields.Count(); ++i) fields.ItemsGet(i)->SetNiva(defs->Find(knIngen));
  fields.ItemsGet(0)->SetNamn(QStringLiteral("Art"));
  fields.ItemsGet(0)->SetNiva(defs->Find(knForsta));
  fields.ItemsGet(2)->SetNiva(defs->Find(knTredje));
  TzkMOFKategoriNivaer used(false);
  zkMOFNivaerPrepare(fields, used);
  ASSERT_EQ(used.Count(), 2) << "a third level without a second is ignored";
  EXPECT_EQ(used.ItemsGet(1)->Niva(), knIngen);
  EXPECT_EQ(defs->Find(QStringLiteral("2"))->Niva(), knAndra);
  EXPECT_EQ(defs->Find(QStringLiteral("7"))->Niva(), knIngen);
  EXPECT_EQ(defs->Find(QStringLiteral("x"))->Niva(), knIngen);

  const auto filed = [&](TzkMOFPunkter &c, TzkMOFLayer &lay, std::initializer_list<const char *> arter) {
    // Set before the first Add, so the levels are known when the objects are filed. The addresses
    // are passed on, so fields and used must outlive the container.
    c.SetGrouping(&fields, &used);
    for (const char *art : arter) {
      TGIS_Shape *shp = mofPoint(lay, {{"StringFld1", QString::fromUtf8(art)}, {"Color", 0xFF}, {"Size", -10}});
      GetMOFDefs()->AssignParamsPunkt(&lay, shp);
      auto p = TzkFeature::Create<TzkMOFPunkt>();
      p->AssignFromShape(shp);
      c.Add(std::move(p));
    }
  };
  {
    auto lay = mofPointLayer();
    auto c = TzkFeature::Create<TzkMOFPunkter>();
    // An object without a value goes into the node that is already there, here "Art: Björn",
    // beside that node's child with the Björn point. Varg gets a node of its own. In the next
    // block the empty value comes first and makes an unnamed node.
    filed(*c, *lay, {"Björn", "", "Varg"});
    TzkMOFNivaFeatures &top = *c->Nivaer();
    ASSERT_EQ(top.Count(), 2);
    EXPECT_EQ(top.ItemsGet(0)->NivaNamn(), "Art: Björn");
    EXPECT_EQ(top.ItemsGet(0)->Features().size(), 1u) << "the point without a value";
    ASSERT_NE(top.ItemsGet(0)->Children(), nullptr);
    EXPECT_EQ(top.ItemsGet(0)->Children()->ItemsGet(0)->Features().size(), 1u) << "the Björn point";
    c->NivaerParams(lay.get());
    // The first value takes over the layer's default section, so two values give 2 sections and
    // not 3, and the point without a value gets none.
    ASSERT_EQ(lay->ParamsList()->Count(), 2);
    // The query is upper-cased in a to z alone: Björn becomes BJöRN, with the ö left small.
    EXPECT_EQ(lay->ParamsList()->ItemsVector(0)->Query, "StringFld1 like 'BJöRN'");
    EXPECT_EQ(lay->ParamsList()->ItemsVector(0)->Legend, "Björn");
    EXPECT_EQ(lay->ParamsList()->ItemsVector(1)->Query, "StringFld1 like 'VARG'");
    EXPECT_EQ(lay->ParamsList()->ItemsVector(1)->Marker.Color.ARGB, 0xFFFF0000u) << "the look of the group's first object";
    EXPECT_TRUE(lay->ParamsList()->ItemsVector(1)->Marker.ShowLegend);
  }
  {
    auto lay = mofPointLayer();
    auto c = TzkFeature::Create<TzkMOFPunkter>();
    filed(*c, *lay, {"", "björn", "Björn"});
    TzkMOFNivaFeatures &top = *c->Nivaer();
    ASSERT_EQ(top.Count(), 2);
    EXPECT_EQ(top.ItemsGet(0)->NivaNamn(), QString()) << "unnamed first";
    EXPECT_EQ(top.ItemsGet(1)->Children()->ItemsGet(0)->Features().size(), 2u) << "values compared ignoring case";
  }
  {
    auto lay = mofPointLayer();
    auto c = TzkFeature::Create<TzkMOFPunkter>();
    filed(*c, *lay, {"Varg", "Varg"});
    c->NivaerParams(lay.get());
    EXPECT_EQ(lay->ParamsList()->Count(), 1) << "one value: the layer's own style";
    EXPECT_EQ(lay->ParamsList()->ItemsVector(0)->Query, QString());
  }
}

TEST(MOFValues, TheBuiltInListsAreFoundIgnoringCase) {
  MOFFixture fx;
  TzkMOFValuesList lists;
  ASSERT_EQ(lists.Count(), 6);
  EXPECT_EQ(lists.ItemsGet(0)->Name(), "-");
  ASSERT_NE(lists.Find(QStringLiteral("Flyttleder")), nullptr);
  EXPECT_EQ(lists.Find(QStringLiteral("Flyttleder"))->Name(), "FlyttLeder");
  EXPECT_EQ(lists.Find(QString()), nullptr);
  const TzkMOFValues *stg = lists.Find(QStringLiteral("Stängsel"));
  ASSERT_EQ(stg->Count(), 18);
  // The aliases are separated by semicolons; the comma belongs to the third of them and must not
  // split it.
  EXPECT_EQ(stg->ItemsGet(11)->Alias(), "Styrarm;Styrarmar;Styrarmar, fångstarmar");
  EXPECT_EQ(stg->ItemsGet(0)->LinjeSymbol(), 3);
  const TzkMOFValues *anl = lists.Find(QStringLiteral("anläggning"));
  ASSERT_NE(anl, nullptr);
  EXPECT_GT(anl->Count(), 0) << "the facility types";
}

TEST(MOFGrouping, AGroupsLegendClassShowsItsFirstObjectAsItIsDrawn) {
  MOFFixture fx;
  MOFFixture::Created();
  // The category row turns on the first string field, gives it the heading "Art" and puts it on
  // the first level, so its values become legend classes.
  MOFFixture::Write("Kategorier", {mofKategori("TA", "Rovdjur", {{"Punkter", 1}, {"UseFld1", 1}, {"StringFld1", "Art"}, {"KatNiv1", 1}})});
  MOFFixture::Write("Punkter", {mofObject(TGIS_ShapeType::Point, "TA", "Rovdjur", {{"StringFld1", "Varg"}, {"Color", 0x0000FF}, {"Size", -10}}),
                                mofObject(TGIS_ShapeType::Point, "TA", "Rovdjur", {{"StringFld1", "Lo"}, {"Color", 0x00FF00}, {"Size", -10}})});
  TzkMOFDB *db = GetMOFDefs()->DB();
  // The plan is built from the open database, so this has to come first; the true given to Build
  // goes with opening for reading.
  db->Open4Read(nullptr, zkSplashNone());
  TzkMOFPlan plan(zkSplashNone(), mofGet());
  plan.Build(true);
  ASSERT_EQ(db->LayerMOFCount(), 1);
  TzkMOFLayer *lay = db->LayerMOF("TA", "Rovdjur", false);
  ASSERT_NE(lay, nullptr);
  ASSERT_EQ(lay->ParamsList()->Count(), 2);
  // The classes come in the order of the rows, Varg before Lo, and not alphabetically. The stored
  // 0x0000FF is red and 0x00FF00 green.
  const struct {
    const char *Query;
    uint32_t ARGB;
  } sections[] = {{"StringFld1 like 'VARG'", 0xFFFF0000u}, {"StringFld1 like 'LO'", 0xFF00FF00u}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(sections[i].Query);
    EXPECT_EQ(lay->ParamsList()->ItemsVector(i)->Query, sections[i].Query);
    EXPECT_EQ(lay->ParamsList()->ItemsVector(i)->Marker.Color.ARGB, sections[i].ARGB);
  }
  db->Close();
}
