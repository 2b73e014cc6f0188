// The own themes' categories read from and written to their rows, their labels, and the built-in
// templates.
#include "MOFTestSupport.h"

#include "kit/GisShape.h"
#include "modules/mof/zkMOFKategori.h"

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

// A category layer of the table's fields; an older one lacks the value lists and levels.
std::unique_ptr<TzkMOFLayerKategorier> katLayer(bool bOlder = false) {
  // The fields come from TzkMOFDB's own list rather than being spelled out here, so a column added
  // to that list reaches these tests without a change.
  auto lay = std::make_unique<TzkMOFLayerKategorier>(nullptr);
  // With bOlder set, names starting with ValuesFld or KatNiv are skipped: ValuesFld1 and KatNiv2
  // are missing, while UseFld1 and StringFld1 remain.
  for (const TzkFld &f : TzkMOFDB::FldsKategorier())
    if (!bOlder || !(f.Name.startsWith(QLatin1String("ValuesFld")) || f.Name.startsWith(QLatin1String("KatNiv"))))
      lay->AddField(f.Name, f.FldType, f.Length, f.Dec);
  return lay;
}

// Fields not named in values are left as CreateShape made them, so an empty list gives a blank row
// to write into. Callers don't delete the returned shape; they keep the layer alive while they use
// it.
TGIS_Shape *katRow(TGIS_LayerVector &lay, const std::vector<std::pair<QString, QVariant>> &values) {
  TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Point);
  shp->AddPart();
  shp->AddPoint(TGIS_Point{500000, 7000000});
  for (const auto &[f, v] : values) shp->SetField(f, v);
  return shp;
}

std::unique_ptr<TzkMOFKategori> newKategori() { return TzkFeature::Create<TzkMOFKategori>(mofGet()); }

}  // namespace

TEST(MOFKategori, ARowReadsWithItsTransparencyInRangeAndItsFieldsAndLevels) {
  MOFFixture fx;
  auto lay = katLayer();
  const struct {
    int Stored;
    int Read;
  } transp[] = {{150, 100}, {-5, 0}, {100, 100}, {99, 99}, {0, 0}};
  // Values beyond either end are pulled to the nearest limit, 150 to 100 and -5 to 0. The limits
  // themselves and 99 must come through unchanged, which catches a bound that is off by one.
  for (const auto &c : transp) {
    SCOPED_TRACE(c.Stored);
    auto k = newKategori();
    k->AssignFromShape(katRow(*lay, {{"Namn", "Kalv"}, {"Transp", c.Stored}}));
    EXPECT_EQ(k->Transparency(), c.Read);
  }

  // Only the second field is filled in, so a mix-up of field numbers shows at once. KategoriT is
  // left unset to force the fallback from text to name.
  auto k = newKategori();
  k->AssignFromShape(katRow(*lay, {{"Namn", "Kalv"}, {"Linjer", 1}, {"UseFld2", 1}, {"StringFld2", "Typ"},
                                   {"ValuesFld2", "Rovdjur"}, {"KatNiv2", 1}, {"MinSkala", 50000.0}}));
  EXPECT_EQ(k->Txt(), "Kalv") << "an empty text reads as the name";
  EXPECT_TRUE(k->AsArcs());
  EXPECT_FALSE(k->AsPoints());
  EXPECT_FALSE(k->AsPolys());
  EXPECT_EQ(k->MinScale(), 50000.0);
  EXPECT_FALSE(k->Field1()->Use());
  EXPECT_TRUE(k->Field2()->Use());
  EXPECT_EQ(k->Field2()->ValuesNameFld(), "Rovdjur");
  ASSERT_NE(k->Field2()->Niva(), nullptr);
  EXPECT_EQ(k->Field2()->Niva()->Niva(), knForsta);
  // Field 2 is the only one with a level, so the list holds that level followed by the entry for
  // no grouping.
  ASSERT_EQ(k->Nivaer()->Count(), 2) << "the first level, then none";
  EXPECT_EQ(k->Nivaer()->ItemsGet(0)->Niva(), knForsta);

  // Written back into another row: the same definition, the text filled in.
  TGIS_Shape *out = katRow(*lay, {});
  // The source row had no KategoriT, so finding "Kalv" there afterwards shows that the fallback is
  // stored as real text and not only computed on reading.
  k->AssignToShape(out);
  EXPECT_EQ(out->GetFieldAsString("KategoriT"), "Kalv");
  EXPECT_EQ(out->GetFieldAsInteger("Linjer"), 1);
  EXPECT_EQ(out->GetFieldAsString("ValuesFld2"), "Rovdjur");
  EXPECT_EQ(out->GetFieldAsInteger("KatNiv2"), 1);
  EXPECT_EQ(out->GetFieldAsInteger("KatNiv1"), 0);
}

TEST(MOFKategori, AnOlderRowWithoutValueListsOrLevelsReadsAndWritesWithoutThem) {
  MOFFixture fx;
  auto lay = katLayer(true);
  auto k = newKategori();
  k->AssignFromShape(katRow(*lay, {{"Namn", "Varg"}, {"UseFld1", 1}, {"StringFld1", "Art"}}));
  EXPECT_TRUE(k->Field1()->Use());
  EXPECT_TRUE(k->Field1()->ValuesNameFld().isEmpty());
  ASSERT_NE(k->Field1()->Niva(), nullptr);
  EXPECT_EQ(k->Field1()->Niva()->Niva(), knIngen);
  // The entry for no grouping is present even when no field has a level, so the count is 1 and not
  // 0.
  EXPECT_EQ(k->Nivaer()->Count(), 1) << "no grouping";
  TGIS_Shape *out = katRow(*lay, {});
  // Setting a value list now gives the write a value with no column to hold it. The other fields
  // must still be stored, and the missing column must not be created; FindField answers with a
  // negative index for it.
  k->Field1()->SetValuesNameFld(QStringLiteral("Rovdjur"));
  k->AssignToShape(out);
  EXPECT_EQ(out->GetFieldAsString("StringFld1"), "Art");
  EXPECT_LT(out->FindField("ValuesFld1"), 0);
}

TEST(MOFKategori, TheLabelIsTheFirstFieldInUseWithAValue) {
  MOFFixture fx;
  auto k = newKategori();
  const char *captions[] = {"Art", "Antal", "Plats"};
  for (int i = 0; i < 3; ++i) {
    // Fields 1 and 3 are in use and field 2 is not. The index is zero-based, while the messages
    // below count from one.
    k->Field(i)->SetUse(i != 1);
    k->Field(i)->SetNamn(QString::fromLatin1(captions[i]));
  }
  auto p = TzkFeature::Create<TzkMOFPunkt>();
  // The values are added one by one and kept, so at the end all three are set and "Art" wins by
  // coming first, not by being alone.
  p->SetFld(1, QStringLiteral("3"));
  EXPECT_EQ(k->DisplayLabel(*p), "") << "field 2 is not in use";
  p->SetFld(2, QStringLiteral("Myren"));
  EXPECT_EQ(k->DisplayLabel(*p), "Plats: Myren") << "field 1 in use but empty is skipped";
  p->SetFld(0, QStringLiteral("Varg"));
  EXPECT_EQ(k->DisplayLabel(*p), "Art: Varg");
}

TEST(MOFKategori, AnObjectIsNamedByItsCategorysLabelElseByTheCategoryAndItsKind) {
  MOFFixture fx;
  auto k = newKategori();
  k->SetName(QStringLiteral("Kalv"));
  k->SetTxt(QStringLiteral("Kalvningsland"));
  k->Field(0)->SetUse(true);
  k->Field(0)->SetNamn(QStringLiteral("Namn"));
  // The raw pointer is taken before the move, because f is empty afterwards. The container then
  // owns the object, so the pointer is good only while k lives.
  const auto add = [&k](std::unique_ptr<TzkMOFFeature> f, TzkMOFFeaturesAbstract *c, const QString &sFld1) {
    f->SetFld(0, sFld1);
    TzkMOFFeature *obj = f.get();
    c->Add(std::move(f));
    return obj;
  };
  const struct {
    TzkMOFFeature *Object;
    QString Name;
  } cases[] = {
      {add(TzkFeature::Create<TzkMOFPunkt>(), k->Punkter(), "Stenen"), "Namn: Stenen"},
      {add(TzkFeature::Create<TzkMOFPunkt>(), k->Punkter(), ""), "Kalvningsland (Punkt)"},
      {add(TzkFeature::Create<TzkMOFLinje>(), k->Linjer(), ""), "Kalvningsland (Linje)"},
      {add(TzkFeature::Create<TzkMOFYta>(), k->Ytor(), "Myren"), "Namn: Myren"},
  };
  // With field 1 empty the name is built from the category's text, "Kalvningsland", and not from
  // its name "Kalv", with the kind of object in brackets.
  for (const auto &c : cases) EXPECT_EQ(c.Object->DisplayName(), c.Name);
  EXPECT_EQ(TzkFeature::Create<TzkMOFYta>()->DisplayName(), "Yta") << "outside a category";
}

TEST(MOFKategori, AssignCopiesTheDefinitionButNotTheTemplateData) {
  MOFFixture fx;
  // Declared before the templates so that it is destroyed after them, since their fields refer to
  // lists inside it.
  TzkMOFValuesList values;
  auto std = TzkFeature::Create<TzkMOFKategorierStandard>(mirGet(), &values);
  TzkMOFKategori *t = std->Find(QStringLiteral("Flyttleder"));
  ASSERT_NE(t, nullptr);
  auto k = newKategori();
  // The template belongs to mirGet() and the receiving category to mofGet(), so this also covers
  // copying from one to the other.
  k->Assign(*t);
  EXPECT_EQ(k->Name(), "Flyttleder");
  EXPECT_TRUE(k->AsArcs());
  EXPECT_EQ(k->Transparency(), 100);
  EXPECT_EQ(k->Field1()->Namn(), "Typ");
  EXPECT_TRUE(k->StdInMIR());
  EXPECT_EQ(k->Color().ARGB, 0xFFFF0000u) << "the template's colour stays with the template";
  EXPECT_TRUE(k->VAZAVEZAName().isEmpty());
  // The containers must still point to k after the copy; a parent taken over from the template
  // would tie new objects to the wrong category.
  EXPECT_EQ(k->Punkter()->Parent(), k.get());
  auto pt = TzkFeature::Create<TzkMOFPunkt>();
  k->Add(std::move(pt));
  EXPECT_EQ(k->Punkter()->Count(), 1) << "a point goes into the point container";
  // Add on the category takes points only. Lines and areas have to go straight to Linjer() or
  // Ytor(), as the test above does.
  k->Add(TzkFeature::Create<TzkMOFLinje>());
  EXPECT_EQ(k->Linjer()->Count(), 0) << "anything else is ignored";
}

TEST(MOFKategorierStandard, TheTwentyOneTemplatesInOrderWithTheirListsAndFlags) {
  MOFFixture fx;
  TzkMOFValuesList values;
  auto std = TzkFeature::Create<TzkMOFKategorierStandard>(mofGet(), &values);
  ASSERT_EQ(std->Count(), 21);
  // Creating the object has already filled the list, so a second reading that appended would give
  // 42.
  EXPECT_EQ(std->Read(), 21) << "reading again rebuilds the list";
  ASSERT_EQ(std->Count(), 21);
  QStringList mir;
  // 19 of the 21 carry the flag. Kulturarv, at index 0, is one of the two without it, as the first
  // flagged name is Anläggningar.
  for (int i = 0; i < std->Count(); ++i)
    if (std->KategorierGet(i)->StdInMIR()) mir << std->KategorierGet(i)->Name();
  EXPECT_EQ(mir.size(), 19);
  EXPECT_EQ(mir.first(), "Anläggningar");
  EXPECT_EQ(mir.last(), "Höst");
  EXPECT_EQ(std->KategorierGet(0)->Name(), "Kulturarv") << "the template, not the value list of that name";
  // Find ignores upper and lower case, and gives null for an unknown name.
  EXPECT_EQ(std->Find(QStringLiteral("kulturarv")), std->KategorierGet(0));
  EXPECT_EQ(std->Find(QStringLiteral("sommar")), std->KategorierGet(18));
  EXPECT_EQ(std->Find(QStringLiteral("Okänd")), nullptr);

  TzkMOFKategori *led = std->KategorierGet(3);
  EXPECT_EQ(led->Field1()->ValuesNameFld(), "FlyttLeder");
  // The field must refer to the very list held in values, not merely carry its name.
  EXPECT_EQ(led->Field1()->ValuesFld(), values.Find(QStringLiteral("FlyttLeder")));
  ASSERT_NE(led->Field1()->Niva(), nullptr);
  EXPECT_EQ(led->Field1()->Niva()->Niva(), knForsta);
  EXPECT_EQ(led->ImpAlias(2), "Aktualitet");
  TzkMOFKategori *pass = std->KategorierGet(5);
  EXPECT_EQ(pass->Nivaer()->Count(), 1) << "no grouping field";
  EXPECT_EQ(pass->Txt(), "Svåra passager");
  EXPECT_EQ(pass->Color().ARGB, 0x00FF0000u);
  EXPECT_TRUE(pass->ImpBeteslandsTyper().Contains(bltNyckel));
  EXPECT_FALSE(pass->ImpBeteslandsTyper().Contains(bltKarn));
  EXPECT_EQ(pass->ImpOrsak(), "SVARPASS");
  EXPECT_TRUE(std->KategorierGet(1)->VAZAVEZAName().isEmpty());
  EXPECT_EQ(std->KategorierGet(1)->ImpDescAlias(), "KartObjektBeskrivning");
  EXPECT_EQ(std->KategorierGet(18)->VAZAVEZAName(), "Sommar");
  EXPECT_TRUE(std->KategorierGet(19)->ImpArstider().Contains(atSenSommar)) << "Förhöst";
  // The expected text is exactly 40 characters with its closing space, so only the opening of the
  // description is pinned.
  EXPECT_EQ(std->KategorierGet(2)->Beskr().left(40), QStringLiteral("Rennäringens fasta anläggningar är till "));
  EXPECT_EQ(std->KategorierGet(10)->Beskr(), "Kärnområdet inom kalvningslandet där de flesta vajorna finns.");
}
