// "Kopiera ifrån ...": the sources a template offers, culture inventories read from Access and CSV
// files, and the run that makes new objects of a category from them.
#include "MOFTestSupport.h"

#include "../../common/PersonalGdbFake.h"
#include "core/zkHooks.h"
#include "core/zkSplash.h"
#include "editing/zkEditHistory.h"
#include "kit/GisCS.h"
#include "kit/GisShape.h"
#include "kit/GisSymbolSets.h"
#include "kit/formats/GisLayerSHP.h"
#include "modules/mof/zkMOFCopyFrom.h"
#include "modules/mof/zkMOFPlan.h"
#include "modules/tkp_rbpis/zkRBPISCodes.h"
#include "modules/tkp_rbpis/zkRBPISDB.h"
#include "modules/tkp_rbpis/zkTKPDefs.h"
#include "plan/zkRBPDefsPlan.h"

#include <QDir>
#include <QFile>

#include "tools/demodata/zkDemoData.h"

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

// An editing plan of the own sameby ("TA") over a fresh surrounding-factors database.
class MOFCopyFromFixture : public MOFFixture {
public:
  // Order matters here: the history is emptied, the database is created and opened for editing,
  // and after that the plan is built from it. bMIR picks the definitions for the plan and for
  // defs_ alike, so both refer to the same kind of database.
  explicit MOFCopyFromFixture(bool bMIR = false) : plan(zkSplashNone(), bMIR ? mirGet() : mofGet()), defs_(bMIR ? static_cast<TzkMOFDefsAbstract *>(GetMIRDefs()) : GetMOFDefs()) {
    EditHistory()->Clear();
    MOFFixture::Created(bMIR);
    defs_->DB()->Open4Edit(nullptr, zkSplashNone());
    plan.Build(false);
  }
  // The body runs before the members and the base are destroyed, so the history is emptied while
  // plan still exists, and the database is closed before MOFFixture is torn down.
  ~MOFCopyFromFixture() {
    EditHistory()->Clear();
    defs_->DB()->Close();
  }
  // A new category of the kinds with fields captioned as given.
  TzkMOFKategori *AddKategori(const QString &sName, bool bPoints, bool bLines, bool bPolys, const QStringList &lstFields = {}) {
    auto k = TzkFeature::Create<TzkMOFKategori>(plan.OnMyDefsGet());
    k->SetName(sName);
    k->SetAsPoints(bPoints);
    k->SetAsArcs(bLines);
    k->SetAsPolys(bPolys);
    // The position in lstFields becomes the field number: the caption at index 0 is read back by
    // the tests as Fld(0). Fields beyond the list are left as Create made them.
    for (int i = 0; i < lstFields.size(); ++i) {
      k->Field(i)->SetNamn(lstFields[i]);
      k->Field(i)->SetUse(true);
    }
    EditHistory()->TransactionInitialize();
    EXPECT_TRUE(plan.KategoriAdd(k.get())) << plan.Log().join(u'\n').toStdString();
    // The caller gets the category that the plan itself finds under the name, not the local k. It
    // may be null if the add failed, so the tests assert on it before use.
    return plan.FindMySameBy()->FindKategori(sName);
  }
  TzkMOFPlan plan;

private:
  // Not owned. It is declared after plan and therefore initialised after it, so plan's initialiser
  // must not use it.
  TzkMOFDefsAbstract *defs_;
};

int shapeCount(TGIS_LayerVector &lay) {
  int n = 0;
  for (TGIS_Shape *shp : lay.Loop()) n += shp ? 1 : 0;
  return n;
}

// The public-theme hook for a scope, put back whatever happens.
class PublicThemeHook {
public:
  // saved_ is filled in the initialiser list, before the body overwrites the hook. Passing nullptr
  // leaves the hook unset, which is a different case from a function that returns no layer.
  explicit PublicThemeHook(TzkMOFPublicThemeFn fn) : saved_(zkMOFPublicThemeHook()) { zkMOFPublicThemeHook() = std::move(fn); }
  // Restoring in the destructor also covers a failed ASSERT, which returns early from the test.
  // Nested or successive scopes each put back what they found.
  ~PublicThemeHook() { zkMOFPublicThemeHook() = saved_; }

private:
  TzkMOFPublicThemeFn saved_;
};

// Culture rows: KartObjekt, XKoord (north), YKoord (east).
const std::vector<std::array<const char *, 3>> kCulture = {
    {"TA0001", "7000000", "1500000"}, {"TA0001", "7000100", "1500100"},  // the same object twice
    {"XB0002", "7000200", "1500200"},                                    // another sameby's
    {"TA0003", "okänd", "1500300"},                                      // no coordinates
    {"TA0004", "7000400", "1500400"}};

// The file of the rows: an Access table through the fake geodatabase source, or a CSV file.
QString writeCulture(const QString &sDir, bool bAccess, FakePersonalGdbs &gdbs) {
  // The Access rows carry two trailing blanks after KartObjekt and the CSV rows carry none. Both
  // runs of the test expect the same "TA0001", so the padding has to be trimmed on the way.
  if (bAccess) {
    const QString path = sDir + "/kultur.mdb";
    std::vector<QVariantMap> rows;
    for (const auto &r : kCulture)
      rows.push_back({{"KartObjekt", QString(r[0]) + "  "}, {"KartObjektTyp", "Boplats"}, {"XKoord", r[1]}, {"YKoord", r[2]}});
    // The rows are registered with gdbs under this path, so the caller keeps gdbs alive for as
    // long as the path is to be read.
    gdbs.Add(path).Tables.push_back({"KartObjektLista", rows});
    return path;
  }
  const QString path = sDir + "/kultur.csv";
  // f is closed by its destructor on return, which flushes the rows before the caller opens the
  // path.
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("KartObjekt,KartObjektTyp,XKoord,YKoord\n");
  for (const auto &r : kCulture) f.write(QStringLiteral("%1,Boplats,%2,%3\n").arg(r[0], r[1], r[2]).toUtf8());
  return path;
}

// The parameter is writeCulture's bAccess: true runs the test on the Access table, false on the
// CSV file.
class MOFCopyFromCulture : public testing::TestWithParam<bool> {};

TEST_P(MOFCopyFromCulture, OwnObjectsAreCopiedOnceAtTheirRT90Place) {
  MOFCopyFromFixture fx;
  FakePersonalGdbs gdbs;
  const QString file = writeCulture(fx.Root(), GetParam(), gdbs);
  // The captions stand in another order than the file's columns, where KartObjektTyp comes second.
  // Getting "Boplats" in Fld(3) thus shows that values are matched by name and not by position.
  TzkMOFKategori *k = fx.AddKategori("Kultur", true, false, false, {"KartObjekt", "XKoord", "YKoord", "KartObjektTyp"});
  ASSERT_TRUE(k);

  TzkMOFCopyFrom cf(&fx.plan, k, nullptr);
  // Freely chosen files end up in source 2. One file that opens is enough for a true result, and
  // the one that does not open is left out of the caption too.
  ASSERT_TRUE(cf.OpenFree({file, fx.Root() + "/saknas.mdb"}));
  ASSERT_EQ(cf.Source(2).Layers.size(), 1u) << "a missing file opens nothing";
  EXPECT_EQ(cf.Source(2).Caption, QFileInfo(file).fileName());
  // Of five rows only TA0003 is gone at this stage. The repeated TA0001 and the foreign XB0002 are
  // still in the layer and are sorted out by Copy.
  EXPECT_EQ(shapeCount(*cf.Source(2).Layers[0]), 4) << "the row without coordinates is skipped";

  // Four shapes become two objects: the second TA0001 is a repeat and XB0002 lacks the own prefix
  // "TA", which leaves TA0001 and TA0004.
  EXPECT_EQ(cf.Copy(2, zkSplashNone()), 2) << cf.Log().join(u'\n').toStdString();
  ASSERT_EQ(k->Punkter()->Count(), 2);
  auto *p = static_cast<TzkMOFPunkt *>(k->Punkter()->Features(0));
  EXPECT_EQ(p->Fld(0), "TA0001");
  EXPECT_EQ(p->Fld(1), "7000000");
  EXPECT_EQ(p->Fld(2), "1500000");
  EXPECT_EQ(p->Fld(3), "Boplats");
  // The label refers to the field by its FldName; it does not hold the field's text "Boplats".
  EXPECT_EQ(p->MapLabel(), k->Field(3)->FldName());
  EXPECT_EQ(p->MapLabelSize(), 10);
  EXPECT_FALSE(p->SizeIsMeter());
  EXPECT_EQ(p->Size(), 10);
  EXPECT_EQ(p->Rot(), 0);
  // The fourth point set and its eighth symbol, as the window's lists order them.
  TzkSymbolFonts *sets = GetMOFDefs()->SymbolFonts();
  ASSERT_GE(sets->Count(), 4);
  // The sets may not have been read yet. Without this the fourth set could be empty and
  // ItemsGet(7) below would have no symbol to return.
  if (sets->ItemsGet(3)->Count() == 0) sets->Read();
  ASSERT_GE(sets->ItemsGet(3)->Count(), 8);
  EXPECT_EQ(p->Font(), sets->ItemsGet(3)->FontName());
  EXPECT_EQ(p->Sym(), sets->ItemsGet(3)->ItemsGet(7)->FiCode);
  TGIS_Shape *shp = k->LayerPunkter()->GetShape(p->UId());
  ASSERT_TRUE(shp);
  // The point is stored in the layer's own coordinate system, so it is taken back to RT 90 for
  // comparison. The axes swap names: XKoord is north and is compared with rt90.Y, YKoord is east
  // and is compared with rt90.X.
  const TGIS_Point rt90 = k->LayerPunkter()->CS()->ToCS(*TGIS_CSFactory::ByEPSG(2400), shp->GetPoint(0, 0));
  EXPECT_NEAR(rt90.X, 1500000, 0.01);
  EXPECT_NEAR(rt90.Y, 7000000, 0.01);

  // A second run over the file copies nothing new.
  TzkMOFCopyFrom again(&fx.plan, k, nullptr);
  ASSERT_TRUE(again.OpenFree({file}));
  EXPECT_EQ(again.Copy(2, zkSplashNone()), 0);
  EXPECT_EQ(k->Punkter()->Count(), 2);
}

INSTANTIATE_TEST_SUITE_P(AccessAndCsv, MOFCopyFromCulture, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &i) { return i.param ? "Access" : "Csv"; });

// Four ways to be refused: an Access file without the expected table, a CSV file with other column
// names, a file with another extension, and a path where nothing exists.
TEST(MOFCopyFromCultureReader, FilesThatAreNoInventoryGiveNoLayer) {
  TempDir tmp;
  FakePersonalGdbs gdbs;
  gdbs.Add(tmp.path() + "/annan.mdb").Tables.push_back({"Annat", {}});
  QFile csv(tmp.path() + "/annan.csv");
  ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
  csv.write("Namn,X,Y\nA,1,2\n");
  // Closed by hand because the file object lives to the end of the test, and the header would
  // otherwise possibly still be in its buffer when the reader opens the path.
  csv.close();
  QFile txt(tmp.path() + "/kultur.txt");
  ASSERT_TRUE(txt.open(QIODevice::WriteOnly));
  txt.close();
  // One reader serves all names, so each refusal must also leave MyLayer null for the next one.
  TzkMOFCopyFromGaaltijeKultur reader;
  for (const char *name : {"annan.mdb", "annan.csv", "kultur.txt", "saknas.mdb"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(reader.Open(tmp.path() + "/" + name));
    EXPECT_FALSE(reader.MyLayer());
  }
}

// A polygon shapefile with "Namn" and "Typ_Orsak": one polygon of the cause, one of "ANNAT".
QString writeTheme(const QString &sPath, const QString &sOrsak, double dx = 0) {
  // The target may lie several folders deep, as the grazing-land paths do, and none of them need
  // exist yet.
  QDir().mkpath(QFileInfo(sPath).path());
  TGIS_LayerSHP shp;
  shp.Build(sPath, GisNoWorld(), TGIS_ShapeType::Polygon);
  shp.SetCS(TGIS_CSFactory::ByEPSG(3006));
  shp.AddField("Namn", TGIS_FieldType::String, 20);
  shp.AddField("Typ_Orsak", TGIS_FieldType::String, 20);
  // The given cause is written first, so "Yta X" comes before "Yta ANNAT" when the tests read
  // objects by index.
  for (const QString &orsak : {sOrsak, QStringLiteral("ANNAT")}) {
    TGIS_Shape *s = shp.CreateShape(TGIS_ShapeType::Polygon);
    s->AddPart();
    // A closed triangle whose last point repeats the first. dx moves it east: with 5000 it spans
    // 705000 to 706000 and stays apart from the unshifted one. Both polygons of one file have the
    // same outline and differ only in their fields.
    for (const TGIS_Point &pt : {TGIS_Point{700000 + dx, 7200000}, TGIS_Point{700000 + dx, 7201000},
                                 TGIS_Point{701000 + dx, 7201000}, TGIS_Point{700000 + dx, 7200000}})
      s->AddPoint(pt);
    s->SetField("Namn", "Yta " + orsak);
    s->SetField("Typ_Orsak", orsak);
  }
  // The shapes must be on disk before the path is returned, since the callers open the file anew.
  shp.SaveAll();
  return sPath;
}

// A line shapefile of one line.
QString writeLines(const QString &sPath, const QString &sNamn = QStringLiteral("Linje")) {
  QDir().mkpath(QFileInfo(sPath).path());
  TGIS_LayerSHP shp;
  shp.Build(sPath, GisNoWorld(), TGIS_ShapeType::Arc);
  shp.SetCS(TGIS_CSFactory::ByEPSG(3006));
  shp.AddField("Namn", TGIS_FieldType::String, 20);
  TGIS_Shape *a = shp.CreateShape(TGIS_ShapeType::Arc);
  a->AddPart();
  a->AddPoint(TGIS_Point{700000, 7200000});
  a->AddPoint(TGIS_Point{701000, 7201000});
  a->SetField("Namn", sNamn);
  shp.SaveAll();
  return sPath;
}

TEST(MOFCopyFromRun, OnlyKindsTheCategoryHoldsAreMadeAndAStopSparesTheNextLayer) {
  MOFCopyFromFixture fx;
  TzkMOFKategori *k = fx.AddKategori("Ytor", false, false, true, {"Namn"});
  ASSERT_TRUE(k);
  const QString lines = writeLines(fx.Root() + "/teman/linjer.shp");
  const QString t1 = writeTheme(fx.Root() + "/teman/ett.shp", "X");
  const QString t2 = writeTheme(fx.Root() + "/teman/tva.shp", "Y", 5000);

  // With a null template there is no cause to select by, so the "ANNAT" polygon is copied as well:
  // one line and two polygons are offered, and two objects are made.
  TzkMOFCopyFrom all(&fx.plan, k, nullptr);
  ASSERT_TRUE(all.OpenFree({lines, t1}));
  // Several opened themes are captioned by their number, a single one by its base name, as "tva"
  // below.
  EXPECT_EQ(all.Source(2).Caption, "2 valda teman");
  EXPECT_EQ(all.Copy(2, zkSplashNone()), 2) << "the line makes nothing in a category of polygons";
  ASSERT_EQ(k->Ytor()->Count(), 2);
  EXPECT_EQ(static_cast<TzkMOFFeature *>(k->Ytor()->Features(0))->Fld(0), "Yta X");

  TzkMOFCopyFrom stopped(&fx.plan, k, nullptr);
  ASSERT_TRUE(stopped.OpenFree({t1, t2}));
  TRecordingSplash splash;
  splash.Quit = true;  // stops at the first step it is asked
  // Quit is set from the start, yet one polygon is made: the stop takes effect after an object,
  // and what is done is kept. The polygon was already copied above and is made again, so repeats
  // are not held back here as they are for culture objects. The count goes from 2 to 3.
  EXPECT_EQ(stopped.Copy(2, splash), 1);
  EXPECT_EQ(splash.Msgs, QStringList{"ett 1/2"});
  EXPECT_EQ(k->Ytor()->Count(), 3) << "nothing of the second layer";

  TzkMOFCopyFrom one(&fx.plan, k, nullptr);
  ASSERT_TRUE(one.OpenFree({t2}));
  EXPECT_EQ(one.Source(2).Caption, "tva");
}

TEST(MOFCopyFromRun, AValueKnownOnlyByAnAliasTakesTheListsText) {
  MOFCopyFromFixture fx;
  TzkMOFKategori *k = fx.AddKategori("Stängsel", false, true, false, {"Namn"});
  ASSERT_TRUE(k);
  // Ties the field to a named value list. Without that link there would be nothing to look
  // "Byskiljande" up in.
  k->Field(0)->SetValuesNameFld("Stängsel");
  // Pairs of file value and expected text: an alias is replaced by the list's text, a text of the
  // list stays, and a value the list does not know is passed on unchanged.
  const std::vector<std::pair<QString, QString>> cases = {
      {"Byskiljande", "Byskiljande stängsel"}, {"Bystängsel", "Bystängsel"}, {"Okänt", "Okänt"}};
  QStringList files;
  // One file per case, opened in this order, so object i below belongs to case i.
  for (size_t i = 0; i < cases.size(); ++i) files << writeLines(fx.Root() + QStringLiteral("/l%1.shp").arg(i), cases[i].first);
  TzkMOFCopyFrom cf(&fx.plan, k, nullptr);
  ASSERT_TRUE(cf.OpenFree(files));
  ASSERT_EQ(cf.Copy(2, zkSplashNone()), 3);
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(static_cast<TzkMOFFeature *>(k->Linjer()->Features(int(i)))->Fld(0), cases[i].second) << cases[i].first.toStdString();
}

TEST(MOFCopyFromSources, KalvOffersThePublicThemeAndTheSpringKeyAndCoreAreas) {
  MOFCopyFromFixture fx;
  TzkMOFKategori *k = fx.AddKategori("Kalv", false, false, true, {"Namn"});
  ASSERT_TRUE(k);
  auto templates = TzkFeature::Create<TzkMOFKategorierStandard>(mofGet(), fx.plan.Values());
  templates->Read();
  // tmpl points into templates, which must stay alive while cf uses it. k is the plan's category
  // to be filled, tmpl the standard one that decides which sources are offered.
  const TzkMOFKategori *tmpl = templates->Find("Kalv");
  ASSERT_TRUE(tmpl);
  const QString root = fx.Root() + "/plan";
  // Four files, of which two should be offered. The last two also carry the cause "KALV", so only
  // their area type or season can keep them out.
  writeTheme(TzkRBPDefsPlan::BetesLandPath(root, bltNyckel, atVar), "KALV");
  writeTheme(TzkRBPDefsPlan::BetesLandPath(root, bltKarn, atVar), "HKALV", 3000);
  writeTheme(TzkRBPDefsPlan::BetesLandPath(root, bltBete, atVar), "KALV");    // another type
  writeTheme(TzkRBPDefsPlan::BetesLandPath(root, bltNyckel, atHost), "KALV");  // another season

  TzkMOFCopyFrom cf(&fx.plan, k, tmpl);
  {
    // The program sets the hook; a template with a public theme needs it.
    PublicThemeHook unset(nullptr);
    // The same cf is built again below, so a throw here must leave it usable.
    EXPECT_THROW(cf.BuildSources(root, zkSplashNone()), EzkHookMissing);
  }
  QStringList asked;
  {
    // The hook is given a theme name and a text, recorded here in call order, and hands the layer
    // over to the caller. Only the path is set on the layer; opening it is left to the receiver.
    PublicThemeHook hook([&](const QString &sName, const QString &sTxt) {
      asked << sName << sTxt;
      auto lay = std::make_unique<TGIS_LayerSHP>();
      lay->SetPath(writeTheme(fx.Root() + "/vazaveza/KALV.shp", "X"));
      return std::unique_ptr<TGIS_LayerVector>(std::move(lay));
    });
    cf.BuildSources(root, zkSplashNone());
  }
  EXPECT_EQ(asked, (QStringList{"KALV", "Kalv"}));
  EXPECT_EQ(cf.Source(0).Caption, "Kalv från Rezuzudovad vazaveza");
  EXPECT_EQ(cf.Source(0).Layers.size(), 1u);
  EXPECT_EQ(cf.Source(1).Caption, "Kalv från samebyns beteslandsindelning");
  ASSERT_EQ(cf.Source(1).Layers.size(), 2u) << "key and core areas of the spring";
  EXPECT_EQ(cf.Source(2).Caption, "<>");
  // The lowest source that has layers is chosen. With no layers in 0 and 1 the answer is 2, even
  // when source 2 is empty itself.
  EXPECT_EQ(cf.FirstSource(), 0);

  // The cause scope lets "KALV" and "HKALV" through and nothing else.
  EXPECT_EQ(cf.Copy(1, zkSplashNone()), 2);
  QStringList names;
  for (int i = 0; i < k->Ytor()->Count(); ++i) names << static_cast<TzkMOFFeature *>(k->Ytor()->Features(i))->Fld(0);
  // The key areas come before the core areas, in the order of the source's layers.
  EXPECT_EQ(names, (QStringList{"Yta KALV", "Yta HKALV"}));
  // As a new polygon of the window, each takes the template's colour.
  for (int i = 0; i < k->Ytor()->Count(); ++i)
    EXPECT_EQ(static_cast<TzkMOFFeature *>(k->Ytor()->Features(i))->Color().ARGB, tmpl->Color().ARGB) << i;

  // Without public data and grazing-land files only source 3 is offered.
  PublicThemeHook empty([](const QString &, const QString &) { return std::unique_ptr<TGIS_LayerVector>(); });
  TzkMOFCopyFrom none(&fx.plan, k, tmpl);
  // The hook is set here but returns no layer, which simply means no public data. Nothing is
  // thrown, unlike with the unset hook above.
  none.BuildSources(fx.Root() + "/tom", zkSplashNone());
  EXPECT_EQ(none.FirstSource(), 2);
  EXPECT_TRUE(none.Source(0).Layers.empty() && none.Source(1).Layers.empty());
}


// The demonstration's spring key and core areas are calving land: "Kalv" is filled from them.
TEST(MOFCopyFromSources, KalvIsFilledFromTheDemoGrazingLands) {
  MOFCopyFromFixture fx;
  TzkMOFKategori *k = fx.AddKategori("Kalv", false, false, true, {"Namn"});
  ASSERT_TRUE(k);
  auto templates = TzkFeature::Create<TzkMOFKategorierStandard>(mofGet(), fx.plan.Values());
  templates->Read();
  TzkDemoData demo;
  ASSERT_TRUE(demo.Write(fx.Root() + "/demo")) << demo.ErrorText().toStdString();
  PublicThemeHook none([](const QString &, const QString &) { return std::unique_ptr<TGIS_LayerVector>(); });
  TzkMOFCopyFrom cf(&fx.plan, k, templates->Find("Kalv"));
  cf.BuildSources(TzkDemoData::PlanRoot(fx.Root() + "/demo"), zkSplashNone());
  ASSERT_EQ(cf.Source(1).Layers.size(), 2u);
  // The number of areas depends on the demonstration data, so it is not fixed here. The category
  // starts empty, and its count must therefore equal the number Copy reports.
  const int n = cf.Copy(1, zkSplashNone());
  EXPECT_GT(n, 0);
  EXPECT_EQ(k->Ytor()->Count(), n);
}

TEST(MOFCopyFromSources, FixedFacilitiesComeFromTheSamebysFacilitiesWithTypeTextAndYear) {
  MOFCopyFromFixture fx;
  TKPFixture::Created<TzkRBPISDB, TzkRBPISLayersCheck>(TzkRBPISDefs::DBPath());
  // Closes the database on every way out of the test, a failed ASSERT included. Being declared
  // after fx, it is destroyed before it.
  struct CloseAtEnd {
    ~CloseAtEnd() { GetRBPISDefs()->DB()->Close(); }
  } closeAtEnd;
  // The type is taken from the program's list, its code written to the table and its text expected
  // in the object, so the test does not depend on what either one says.
  const TzkRBPISAnlaggningTyp *typ = GetRBPISDefs()->AnlaggningTyper()->ItemsGet(1);
  {
    // The inner scope releases the table before the sources are built from the same database.
    auto lay = TKPFixture::Table(TzkRBPISDefs::DBPath(), "Anlaggning");
    TKPFixture::Write(*lay, {{TGIS_ShapeType::Point, {{600000, 7100000}}, {{"SamebyId", "TA"}, {"Namn", "Hage"}, {"AnlTyp", typ->Kod()}, {"AktAr", 2020}}},
                             {TGIS_ShapeType::Point, {{600100, 7100100}}, {{"SamebyId", "RG"}, {"Namn", "Annans"}, {"AnlTyp", typ->Kod()}}}});
  }
  TzkMOFKategori *k = fx.AddKategori("Anläggningar", true, false, false, {"Typ", "Aktualitetsår", "Namn"});
  ASSERT_TRUE(k);
  k->Field(0)->SetValuesNameFld("Anläggning");
  auto templates = TzkFeature::Create<TzkMOFKategorierStandard>(mofGet(), fx.plan.Values());
  templates->Read();
  PublicThemeHook none([](const QString &, const QString &) { return std::unique_ptr<TGIS_LayerVector>(); });
  TzkMOFCopyFrom cf(&fx.plan, k, templates->Find("Anläggningar"));
  cf.BuildSources(QString(), zkSplashNone());
  EXPECT_EQ(cf.Source(1).Caption, "Anläggningar från \"Mina anläggningar\"");
  // The hook gives no public theme, so source 0 is empty and the facilities in source 1 come
  // first.
  EXPECT_EQ(cf.FirstSource(), 1);
  EXPECT_EQ(cf.Copy(1, zkSplashNone()), 1) << "only the own sameby's facility";
  ASSERT_EQ(k->Punkter()->Count(), 1);
  const auto *p = static_cast<TzkMOFFeature *>(k->Punkter()->Features(0));
  // Three columns meet three captions: AnlTyp gives "Typ" as text instead of code, AktAr gives
  // "Aktualitetsår" and Namn keeps its name.
  EXPECT_EQ(p->Fld(0), typ->Txt());
  EXPECT_EQ(p->Fld(1), "2020");
  EXPECT_EQ(p->Fld(2), "Hage");
}

TEST(MOFCopyFromSources, TheOwnLandUseThemesTakeTheSurroundingFactorsOfTheCategory) {
  MOFCopyFromFixture fx(true);
  // The plan works on the MIR definitions made by fx(true). This second call makes the
  // surrounding-factors database that the objects are copied from.
  MOFFixture::Created(false);
  // One point of four qualifies. The others fail on one condition each: Borttag is set, the sameby
  // is "RG", or the category is "Annat". The blanks around "Hage" check that the text is trimmed.
  MOFFixture::Write("Punkter", {mofObject(TGIS_ShapeType::Point, "TA", "Anläggningar", {{"StringFld1", " Hage "}}),
                                mofObject(TGIS_ShapeType::Point, "TA", "Anläggningar", {{"StringFld1", "Borta"}, {"Borttag", 2}}),
                                mofObject(TGIS_ShapeType::Point, "RG", "Anläggningar", {{"StringFld1", "Annans"}}),
                                mofObject(TGIS_ShapeType::Point, "TA", "Annat", {{"StringFld1", "Annat"}})});
  TzkMOFKategori *k = fx.AddKategori("Anläggningar", true, false, false, {"Typ"});
  ASSERT_TRUE(k);
  auto templates = TzkFeature::Create<TzkMOFKategorierStandard>(mirGet(), fx.plan.Values());
  templates->Read();
  PublicThemeHook none([](const QString &, const QString &) { return std::unique_ptr<TGIS_LayerVector>(); });
  TzkMOFCopyFrom cf(&fx.plan, k, templates->Find("Anläggningar"));
  cf.BuildSources(QString(), zkSplashNone());
  // For a MIR plan BuildSources fills source 2 itself, while for a surrounding-factors plan it
  // stays "<>" until files are opened.
  EXPECT_EQ(cf.Source(2).Caption, "Anläggningar från \"Mina omvärldsfaktorer\"");
  ASSERT_EQ(cf.Source(2).Layers.size(), 1u);
  EXPECT_EQ(cf.Copy(2, zkSplashNone()), 1) << "the own sameby's live point of the category only";
  ASSERT_EQ(k->Punkter()->Count(), 1);
  EXPECT_EQ(static_cast<TzkMOFFeature *>(k->Punkter()->Features(0))->Fld(0), "Hage");
}

TEST(MOFCopyFromSources, RouteStretchesTakeTheirRoutesTypeAndYear) {
  MOFCopyFromFixture fx;
  TKPFixture::Created<TzkRBPISDB, TzkRBPISLayersCheck>(TzkRBPISDefs::DBPath());
  struct CloseAtEnd {
    ~CloseAtEnd() { GetRBPISDefs()->DB()->Close(); }
  } closeAtEnd;
  const TzkRBPISFlyttLedTyp *typ = GetRBPISDefs()->FlyttLedTyper()->ItemsGet(1);
  // The key that joins the tables: the route has it as GUID and the stretch as Parent.
  const QString g = QStringLiteral("{00000000-0000-0000-0000-0000000000D1}");
  {
    // Type and year are stored on the route, whereas the line to copy is the stretch. The second
    // stretch has a Parent that matches no route.
    auto led = TKPFixture::Table(TzkRBPISDefs::DBPath(), "FlyttLed");
    TKPFixture::Write(*led, {{TGIS_ShapeType::Point, {{600000, 7100000}}, {{"SamebyId", "TA"}, {"GUID", g}, {"LedTyp", typ->Kod()}, {"AktAr", 2019}}}});
    auto str = TKPFixture::Table(TzkRBPISDefs::DBPath(), "FlyttStracka");
    TKPFixture::Write(*str, {{TGIS_ShapeType::Arc, {{600000, 7100000}, {601000, 7101000}}, {{"SamebyId", "TA"}, {"Parent", g}}},
                             {TGIS_ShapeType::Arc, {{600000, 7100000}, {601000, 7102000}}, {{"SamebyId", "TA"}, {"Parent", "{okänd}"}}}});
  }
  TzkMOFKategori *k = fx.AddKategori("Flyttleder", false, true, false, {"Typ", "Aktualitetsår"});
  ASSERT_TRUE(k);
  k->Field(0)->SetValuesNameFld("Flyttleder");
  auto templates = TzkFeature::Create<TzkMOFKategorierStandard>(mofGet(), fx.plan.Values());
  templates->Read();
  PublicThemeHook none([](const QString &, const QString &) { return std::unique_ptr<TGIS_LayerVector>(); });
  TzkMOFCopyFrom cf(&fx.plan, k, templates->Find("Flyttleder"));
  cf.BuildSources(QString(), zkSplashNone());
  EXPECT_EQ(cf.Source(1).Caption, "Flyttleder från \"Mina anläggningar\"");
  // Both stretches are copied; a failed route lookup costs the type, not the object.
  EXPECT_EQ(cf.Copy(1, zkSplashNone()), 2);
  ASSERT_EQ(k->Linjer()->Count(), 2);
  const auto *known = static_cast<TzkMOFFeature *>(k->Linjer()->Features(0));
  const auto *unknown = static_cast<TzkMOFFeature *>(k->Linjer()->Features(1));
  EXPECT_EQ(known->Fld(0), typ->Txt());
  EXPECT_EQ(known->Fld(1), "2019");
  EXPECT_EQ(unknown->Fld(0), "") << "a stretch without its route has no type";
}

// A real culture inventory through GDAL, unixODBC and mdbtools, when one is given.
TEST(MOFCopyFromCultureReader, ARealAccessFileGivesItsObjects) {
  // The path comes from the environment, so the test is skipped on machines where no such file is
  // set up.
  const QString path = qEnvironmentVariable("MIRVALO_TEST_KULTUR_MDB");
  if (path.isEmpty()) GTEST_SKIP() << "set MIRVALO_TEST_KULTUR_MDB to an Access file with the table KartObjektLista";
  TzkMOFCopyFromGaaltijeKultur reader;
  std::unique_ptr<TGIS_LayerVector> lay = reader.Open(path);
  ASSERT_TRUE(lay);
  // Open hands the layer over to the caller, and the reader keeps a plain pointer to the same
  // object, valid only as long as lay lives.
  EXPECT_EQ(reader.MyLayer(), lay.get());
  EXPECT_GE(lay->FindField("KartObjekt"), 0);
}

}  // namespace
