// The own-themes databases: the table check and its layout, the trios of category layers, their
// hanging in the table of contents, a saved project's lookup, and the deletion of a category.
#include "MOFTestSupport.h"

#include "core/zkSplash.h"
#include "kit/GisShape.h"

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

const QString kTA = QStringLiteral("TA");

// Keeps the order of the trios it is given and writes them as sameby/category, so that one list
// comparison checks both which trios are open and in what order.
QStringList mofNames(const std::vector<TzkMOFLayer *> &trios) {
  QStringList out;
  for (const TzkMOFLayer *p : trios) out << p->SameBy() + QLatin1Char('/') + p->Kategori();
  return out;
}

}  // namespace

TEST(MOFDatabase, AFreshMIRHasExactlyTheLayoutAndStampsIt) {
  MOFFixture fx;
  EXPECT_EQ(GetMIRDefs()->DBPath(), fx.Root() + "/MOF_MIR/MIR Aktuell/MIR.sqlite");
  EXPECT_EQ(GetMIRDefs()->DBPath(QStringLiteral("DBNameDefault")), fx.Root() + "/MOF/MOF Aktuell/MOF.sqlite");
  EXPECT_EQ(GetMIRDefs()->DBPath(QStringLiteral("dbnamemir")), GetMIRDefs()->DBPath()) << "the name ignores case";
  const QString key = fx.Defs().KeyAppSettings();
  // An empty stamp must make the check ask to run. After Execute has written the version, the same
  // object is asked again and must answer no, so Required has to see the new stamp and not repeat
  // its first answer.
  fx.Defs().ValueSet(key, TzkMOFLayersCheck::VersionValue(), QString());
  TzkMOFLayersCheck mir(mirGet());
  EXPECT_TRUE(mir.Required());
  ASSERT_TRUE(mir.Execute(zkSplashNone())) << mir.Log().join(u'\n').toStdString();
  EXPECT_EQ(fx.Defs().ValueGet(key, QStringLiteral("DBVersionMOF"), QString()), "2015-12-28");
  EXPECT_FALSE(mir.Required());
  const std::pair<QString, TzkFlds> tables[] = {{"Kategorier", TzkMOFDB::FldsKategorier()},
                                                {"Punkter", TzkMOFDB::FldsPunkter()},
                                                {"Linjer", TzkMOFDB::FldsLinjer()},
                                                {"Ytor", TzkMOFDB::FldsYtor()}};
  // The tables are compared with the field lists position by position, so a reordered field fails
  // as well as a renamed one. The counts are written out here so that a field added to or dropped
  // from the lists is noticed too.
  const int counts[] = {36, 26, 23, 23};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(tables[i].first.toStdString());
    auto lay = TKPFixture::Table(GetMIRDefs()->DBPath(), tables[i].first);
    ASSERT_EQ(lay->FieldCount(), counts[i]);
    for (int f = 0; f < lay->FieldCount(); ++f) {
      EXPECT_EQ(lay->FieldInfo(f).Name, tables[i].second[size_t(f)].Name);
      EXPECT_EQ(lay->FieldInfo(f).FieldType, tables[i].second[size_t(f)].FldType) << lay->FieldInfo(f).Name.toStdString();
      if (lay->FieldInfo(f).FieldType == TGIS_FieldType::String) {
        EXPECT_EQ(lay->FieldInfo(f).Width, tables[i].second[size_t(f)].Length) << lay->FieldInfo(f).Name.toStdString();
      }
    }
  }
  EXPECT_EQ(TzkMOFDB::FldsPunkter()[7].Name, "Rotation");
  EXPECT_EQ(TzkMOFDB::FldsPunkter()[7].FldType, TGIS_FieldType::Float) << "radians";
  EXPECT_EQ(TzkMOFDB::FldsYtor()[11].Name, "LabelX");
  EXPECT_EQ(TzkMOFDB::FldsYtor()[11].Dec, 3) << "LabelX of the polygons";

  // The stamp is current, yet the other module's file is missing: it is made, empty.
  TzkMOFLayersCheck mof(mofGet());
  EXPECT_TRUE(mof.Required());
  ASSERT_TRUE(mof.Execute(zkSplashNone())) << mof.Log().join(u'\n').toStdString();
  EXPECT_TRUE(QFileInfo(fx.Root() + "/MOF/MOF Aktuell/MOF.sqlite").isFile());
  const std::vector<TGIS_Layer *> *layers = GetMOFDefs()->GetLayers(zkSplashNone());
  ASSERT_NE(layers, nullptr);
  EXPECT_TRUE(layers->empty());
  EXPECT_EQ(GetMOFDefs()->DB()->LayerMOFCount(), 0);
}

TEST(MOFDatabase, AnOlderIntegerRotationIsUpgradedToRadiansKeepingItsValues) {
  MOFFixture fx;
  MOFFixture::Created();
  {
    auto lay = TKPFixture::Table(GetMOFDefs()->DBPath(), QStringLiteral("Punkter"));
    // A newly made database already has the float field, so it is replaced by an integer one to
    // give the state the upgrade has to handle. The value 2 has an exact floating-point form and
    // can be compared without a tolerance afterwards.
    lay->DeleteField(QStringLiteral("Rotation"));
    lay->AddField(QStringLiteral("Rotation"), TGIS_FieldType::Number, 4);
    TKPFixture::Write(*lay, {mofObject(TGIS_ShapeType::Point, kTA, "Kalv", {{"Rotation", 2}})});
  }
  // A stamp earlier than the version the check writes. The file exists in this test, so a missing
  // file can't be the reason to run.
  fx.Defs().ValueSet(fx.Defs().KeyAppSettings(), TzkMOFLayersCheck::VersionValue(), QStringLiteral("2013-01-01"));
  TzkMOFLayersCheck check(mofGet());
  ASSERT_TRUE(check.Required());
  ASSERT_TRUE(check.Execute(zkSplashNone())) << check.Log().join(u'\n').toStdString();
  auto lay = TKPFixture::Table(GetMOFDefs()->DBPath(), QStringLiteral("Punkter"));
  const int f = lay->FindField(QStringLiteral("Rotation"));
  ASSERT_GE(f, 0);
  EXPECT_EQ(lay->FieldInfo(f).FieldType, TGIS_FieldType::Float);
  // The count is still that of the layout: the upgrade must replace the integer field and leave no
  // second or helper field behind.
  EXPECT_EQ(lay->FieldCount(), 26);
  for (TGIS_Shape *shp : lay->Loop()) {
    EXPECT_DOUBLE_EQ(shp->GetFieldAsFloat(QStringLiteral("Rotation")), 2.0);
  }
}

TEST(MOFDatabase, ACategoryIsFoundByItsNameWhateverTheCaseOfAToZ) {
  MOFFixture fx;
  TzkMOFDB *db = MOFFixture::Created();
  MOFFixture::Write("Kategorier", {mofKategori(kTA, "Höst", {{"Transp", 40}, {"MinSkala", 100.5}, {"MinSkalaEt", 1000}}),
                                   mofKategori(kTA, "Vår"), mofKategori("XX", "Höst")});
  // Of these six rows the trio for "höst" takes three: "Höst", "HöST" and the "Höst" with Borttag
  // 2. With a to z folded they become "HöST", while "HÖST" keeps its capital Ö and stays
  // different. "Vår" and the row of XX fall outside.
  MOFFixture::Write("Punkter", {mofObject(TGIS_ShapeType::Point, kTA, "Höst"), mofObject(TGIS_ShapeType::Point, kTA, "HöST"),
                                mofObject(TGIS_ShapeType::Point, kTA, "HÖST"),
                                mofObject(TGIS_ShapeType::Point, kTA, "Vår"), mofObject(TGIS_ShapeType::Point, "XX", "Höst"),
                                mofObject(TGIS_ShapeType::Point, kTA, "Höst", {{"Borttag", 2}})});
  MOFFixture::Write("Ytor", {mofObject(TGIS_ShapeType::Polygon, kTA, "höst")});
  db->Open(zkSplashNone());
  ASSERT_TRUE(db->Active());
  TzkMOFLayer *p = db->LayerMOF(kTA, QStringLiteral("höst"), false);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->layPunkter(), p);
  int live = 0, hidden = 0;
  // The loop also visits hidden shapes, so live and deleted rows have to be counted apart.
  for (TGIS_Shape *shp : p->Loop()) (shp->IsHidden() ? hidden : live)++;
  EXPECT_EQ(live, 2) << "\"Höst\" and \"HöST\" of the own sameby; Upper folds a-z only, as SQLite's does";
  EXPECT_EQ(hidden, 1) << "the deleted row is kept hidden";
  EXPECT_GE(p->FindField(QStringLiteral("ORIG_ID")), 0);
  ASSERT_NE(p->layYtor(), nullptr);
  EXPECT_NE(p->layYtor()->GetShape(1), nullptr);
  EXPECT_EQ(p->layYtor()->Transparency(), 40);
  EXPECT_EQ(p->layLinjer()->Transparency(), 40);
  // The stored value is a scale denominator and the layer's limit is its inverse, so 100.5 becomes
  // 1/100.5.
  EXPECT_DOUBLE_EQ(p->ParamsList()->Items(0).MinScale, 1 / 100.5);
  EXPECT_DOUBLE_EQ(p->MinScaleLabels(), 0) << "MinSkalaEt 1000: labels at every scale";
  // The captions carry the name as it was asked for, "höst", and not the stored "Höst"; the letter
  // in brackets tells the three layers apart.
  EXPECT_EQ(p->Caption(), "höst (P)");
  EXPECT_EQ(p->layLinjer()->Caption(), "höst (L)");
  EXPECT_EQ(p->layYtor()->Caption(), "höst (Y)");
  // This lookup among trios already open also folds Ö, unlike the selection of rows above. It must
  // find the first trio, since a second one for the same category would raise the count below to
  // 2.
  EXPECT_EQ(db->LayerMOF(kTA, QStringLiteral("HÖST"), false), p) << "the listed trio, ignoring case";
  EXPECT_EQ(db->LayerMOFCount(), 1);
  EXPECT_TRUE(db->InLayers2Free(p->layYtor()));
}

TEST(MOFDatabase, ReadingHangsEverySamebysCategoriesWithTheirStoredVisibility) {
  MOFFixture fx;
  MOFFixture::Created();
  MOFFixture::Write("Kategorier", {mofKategori(kTA, "Kalv"), mofKategori(kTA, "Brunst"), mofKategori("XX", "Kalv")});
  MOFFixture::Write("Punkter", {mofObject(TGIS_ShapeType::Point, kTA, "Kalv"), mofObject(TGIS_ShapeType::Point, "XX", "Kalv")});
  MOFFixture::Write("Ytor", {mofObject(TGIS_ShapeType::Polygon, kTA, "Kalv"), mofObject(TGIS_ShapeType::Polygon, kTA, "Brunst")});
  fx.SetVisibility(QStringLiteral("TzkMOFLayerYtor.Kalv"), true);
  fx.SetVisibility(QStringLiteral("TzkMOFLayerPunkter.Kalv"), false);
  GetMOFDefs()->Add2Viewer(nullptr, zkSplashNone());
  TzkMOFDB *db = GetMOFDefs()->DB();
  EXPECT_FALSE(db->InEdit());
  EXPECT_EQ(mofNames(db->OpenLayers()), QStringList({"XX/Kalv", "TA/Kalv", "TA/Brunst"})) << "descending";
  // The first call has opened the database. The record of hung groups is emptied so that the sizes
  // and positions below describe the second call alone, which meets a database already open.
  fx.ClearHung();
  GetMOFDefs()->Add2Viewer(nullptr, zkSplashNone());
  const std::vector<MOFHung> &hung = fx.HungIn();
  ASSERT_EQ(hung.size(), 3u);
  const QString by = fx.Defs().SameByar()->Find(kTA)->Namn();
  EXPECT_EQ(hung[0].Groups, QStringList({"Mina omvärldsfaktorer", by, "Brunst"})) << "ascending";
  EXPECT_EQ(hung[1].Groups, QStringList({"Mina omvärldsfaktorer", by, "Kalv"}));
  EXPECT_TRUE(hung[1].Expand) << "the own sameby";
  EXPECT_EQ(hung[2].Groups.value(2), "Kalv");
  // Reading hangs only layers with objects: Brunst its polygons, Kalv its points and polygons.
  ASSERT_EQ(hung[0].Layers.size(), 1u);
  EXPECT_EQ(hung[0].Layers[0].first->Caption(), "Brunst (Y)");
  EXPECT_FALSE(hung[0].Layers[0].second) << "no stored visibility: hidden";
  ASSERT_EQ(hung[1].Layers.size(), 2u);
  EXPECT_EQ(hung[1].Layers[0].first->Caption(), "Kalv (P)");
  EXPECT_FALSE(hung[1].Layers[0].second);
  EXPECT_EQ(hung[1].Layers[1].first->Caption(), "Kalv (Y)");
  EXPECT_TRUE(hung[1].Layers[1].second) << "TzkMOFLayerYtor.Kalv";
  EXPECT_FALSE(hung[2].Expand);
  // Switching a layer on outside a map is not the user's choice.
  fx.KeepVisibility(QStringLiteral("TzkMOFLayerYtor.Brunst"));
  // No map is involved here, so the change must not reach the stored settings. The default false
  // is also what a missing key reads as.
  hung[0].Layers[0].first->SetActive(true);
  EXPECT_FALSE(fx.Defs().ValueGet(TzkMOFDefsAbstract::RegLayProp(), QStringLiteral("TzkMOFLayerYtor.Brunst"), false));
}

TEST(MOFDatabase, ReadingLeavesAnOpenEditorAlone) {
  MOFFixture fx;
  MOFFixture::Created();
  MOFFixture::Write("Kategorier", {mofKategori(kTA, "Kalv")});
  TzkMOFDB *db = GetMOFDefs()->DB();
  db->Open4Edit(nullptr, zkSplashNone());
  ASSERT_TRUE(db->InEdit());
  ASSERT_EQ(fx.HungIn().size(), 1u);
  EXPECT_EQ(fx.HungIn()[0].Layers.size(), 3u) << "editing hangs the empty layers too";
  TzkMOFLayer *p = db->OpenLayers().empty() ? nullptr : db->OpenLayers().front();
  ASSERT_NE(p, nullptr);
  // What editing hung is cleared, so that anything found afterwards would come from the read call,
  // which must neither hang groups nor end the editing.
  fx.ClearHung();
  GetMOFDefs()->Add2Viewer(nullptr, zkSplashNone());
  EXPECT_TRUE(fx.HungIn().empty());
  EXPECT_TRUE(db->InEdit());
}

TEST(MOFDatabase, ASavedProjectFindsItsLayerByClassSamebyAndCategoryNode) {
  MOFFixture fx;
  MOFFixture::Created(true);
  MOFFixture::Write("Kategorier", {mofKategori(kTA, "Kalv"), mofKategori(kTA, "Höst")}, true);
  // The node "höst" differs in case from the stored "Höst" and must still find it, "Kulturarv"
  // matches no category, and the unnamed node gives no category to look for.
  QTreeWidgetItem *nKalv = fx.Node("Kalv"), *nHost = fx.Node("höst"), *nOther = fx.Node("Kulturarv");
  QTreeWidgetItem *orphan = fx.Node(QString());
  TzkMIRDefs *mir = GetMIRDefs();
  EXPECT_EQ(mir->FindLayer("TzkMOFLayerYtor", kTA, orphan, zkSplashNone()).Layer, nullptr);
  // The class name is also matched without regard to case, and the layer found reports the proper
  // spelling. lay is a borrowed pointer, so the result object has to live as long as it is used.
  const TzkProjectLayer kalv = mir->FindLayer("tzkmoflayerytor", kTA, nKalv, zkSplashNone());
  auto *lay = dynamic_cast<TzkMOFLayer *>(kalv.Layer);
  ASSERT_NE(lay, nullptr);
  EXPECT_EQ(lay->Kategori(), "Kalv");
  EXPECT_EQ(lay->ClassName(), "TzkMOFLayerYtor");
  EXPECT_FALSE(mir->DB()->InLayers2Free(lay)) << "the project holds it";
  const TzkProjectLayer host = mir->FindLayer("TzkMOFLayerYtor", kTA, nHost, zkSplashNone());
  auto *host2 = dynamic_cast<TzkMOFLayer *>(host.Layer);
  ASSERT_NE(host2, nullptr);
  EXPECT_EQ(host2->Kategori(), "Höst");
  EXPECT_EQ(mir->FindLayer("TzkMOFLayerYtor", kTA, nOther, zkSplashNone()).Layer, nullptr);
  EXPECT_EQ(mir->FindLayer("TzkMOFLayerYtor", "XX", nKalv, zkSplashNone()).Layer, nullptr);
  EXPECT_EQ(lay->ModuleLayerKind(), mlkMIR);
  // The project writer learns the layer's sameby from the layer itself.
  EXPECT_EQ(static_cast<const TzkLayer *>(lay)->ProjectSameBy(), kTA);
  // The layers the project took are the project's: kalv and host free them.
  EXPECT_NE(kalv.Own, nullptr);
  EXPECT_NE(host.Own, nullptr);
}

TEST(MOFDatabase, DeletingACategorySparesTheSameNameOfAnotherSameby) {
  MOFFixture fx;
  TzkMOFDB *db = MOFFixture::Created();
  const QString gTA = QStringLiteral("{11111111-1111-1111-1111-111111111111}");
  const QString gXX = QStringLiteral("{22222222-2222-2222-2222-222222222222}");
  // The apostrophe would end a quoted SQL text early if it were not doubled, so the deletion is
  // tried with a name that needs it. The third row differs from the first in case alone.
  MOFFixture::Write("Kategorier", {mofKategori(kTA, "Kalv's"), mofKategori("XX", "Kalv's"), mofKategori(kTA, "kalv's")});
  MOFFixture::Write("Punkter", {mofObject(TGIS_ShapeType::Point, kTA, "Kalv's", {{"GUID", gTA}}),
                                mofObject(TGIS_ShapeType::Point, "XX", "Kalv's", {{"GUID", gXX}})});
  MOFFixture::Write("Linjer", {mofObject(TGIS_ShapeType::Arc, kTA, "Kalv's"), mofObject(TGIS_ShapeType::Arc, kTA, "Kalv's")});
  MOFFixture::Write("Ytor", {mofObject(TGIS_ShapeType::Polygon, kTA, "Kalv's")});
  TempDir docs;
  // An object's documents lie in a folder named after its GUID. Both points get one, so the test
  // sees that the folder of the deleted object goes and the other stays.
  for (const QString &g : {gTA, gXX}) docs.write(g + "/bild.txt", "x");
  db->Open(zkSplashNone());
  ASSERT_TRUE(db->Active());
  EXPECT_TRUE(db->KategoriDelete(kTA, QStringLiteral("Kalv's"), docs.path()));
  // Opens the table afresh at each call, so the lists show what is stored in the file and not what
  // db holds in memory. A category row has its name in Namn, an object row in Kategori.
  const auto rows = [](const QString &table) {
    QStringList out;
    auto lay = TKPFixture::Table(GetMOFDefs()->DBPath(), table);
    for (TGIS_Shape *shp : lay->Loop()) out << shp->GetFieldAsString("SamebyId") + "/" + shp->GetFieldAsString(table == "Kategorier" ? "Namn" : "Kategori");
    return out;
  };
  EXPECT_EQ(rows("Kategorier"), QStringList({"XX/Kalv's", "TA/kalv's"})) << "the name compares exactly";
  EXPECT_EQ(rows("Punkter"), QStringList({"XX/Kalv's"}));
  EXPECT_TRUE(rows("Linjer").isEmpty());
  EXPECT_TRUE(rows("Ytor").isEmpty());
  EXPECT_FALSE(QFileInfo::exists(docs.file(gTA)));
  EXPECT_TRUE(QFileInfo::exists(docs.file(gXX + "/bild.txt")));
  EXPECT_TRUE(db->KategoriDelete(kTA, QString(), docs.path())) << "no category: nothing to do";
}

TEST(MOFDatabase, TheFirstSaveOfTheDayBacksUpEachModuleInItsOwnFolder) {
  MOFFixture fx;
  TzkMOFDB *mof = MOFFixture::Created();
  TzkMOFDB *mir = MOFFixture::Created(true);
  const QDate day(2021, 10, 11);
  // The clock is shared by the whole program, so the previous one is kept here and put back when
  // the scope ends, also when an assertion leaves the test early. With a fixed day, midnight can't
  // fall between the two backups of the same module.
  ScopedRestore<TzkPlanModuleDB::TClock> clock(TzkPlanModuleDB::Clock());
  TzkPlanModuleDB::Clock() = [day] { return day; };
  EXPECT_EQ(mof->Backup(), fx.Root() + "/MOF/MOF_Year2021_2021-10-11.zip");
  EXPECT_EQ(mir->Backup(), fx.Root() + "/MOF_MIR/MOF_Year2021_2021-10-11.zip");
  EXPECT_EQ(mof->Backup(), QString()) << "one a day";
}
