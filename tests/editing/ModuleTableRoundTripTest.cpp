// A module table from its field table to features with documents and back: created, filled,
// upgraded when the field table changes, and read into features whose documents are found again.
#include "editing/zkFeature.h"
#include "core/zkSplash.h"
#include "editing/zkFeatureDocs.h"
#include "editing/zkLayerFields.h"
#include "editing/zkLayerSQLite.h"
#include "kit/GisShape.h"
#include "MapFixture.h"

#include <QFileInfo>

namespace {

// The last column is an earlier name of the field. It is empty throughout here, as this is the
// first shape of the table.
const TzkFld kV1[] = {
    {"SamebyId", TGIS_FieldType::String, 12, 0, ""}, {"GUID", TGIS_FieldType::String, 38, 0, ""},
    {"Parent", TGIS_FieldType::String, 38, 0, ""},   {"Borttag", TGIS_FieldType::Number, 4, 0, ""},
    {"SkapadAv", TGIS_FieldType::String, 60, 0, ""}, {"SkapadDen", TGIS_FieldType::String, 20, 0, ""},
    {"AndradAv", TGIS_FieldType::String, 60, 0, ""}, {"AndradDen", TGIS_FieldType::String, 20, 0, ""},
    {"Beskr", TGIS_FieldType::String, 512, 0, ""},   {"Rubrik", TGIS_FieldType::String, 60, 0, ""},
};
// Three things differ from kV1, each a different kind of upgrade: Beskr is widened from 512 to
// 1024, Rubrik is renamed to Namn by way of its last column, and BreddM is new.
const TzkFld kV2[] = {
    {"SamebyId", TGIS_FieldType::String, 12, 0, ""}, {"GUID", TGIS_FieldType::String, 38, 0, ""},
    {"Parent", TGIS_FieldType::String, 38, 0, ""},   {"Borttag", TGIS_FieldType::Number, 4, 0, ""},
    {"SkapadAv", TGIS_FieldType::String, 60, 0, ""}, {"SkapadDen", TGIS_FieldType::String, 20, 0, ""},
    {"AndradAv", TGIS_FieldType::String, 60, 0, ""}, {"AndradDen", TGIS_FieldType::String, 20, 0, ""},
    {"Beskr", TGIS_FieldType::String, 1024, 0, ""},  {"Namn", TGIS_FieldType::String, 60, 0, "RUBRIK"},
    {"BreddM", TGIS_FieldType::Number, 6, 0, ""},
};

struct ModuleTable : MainMap {
  mirvalo::test::TempDir dir;
  // The handlers set in open() use this member through the captured fixture, so no layer may
  // outlive the fixture.
  TzkLayerFields fields;

  // Each call uses the same path and layer name, so the second one meets the table the first one
  // left and not an empty file.
  std::unique_ptr<TzkLayerSQLite> open(TzkFlds flds) {
    auto lay = std::make_unique<TzkLayerSQLite>();
    lay->SetDefaultShapeType(TGIS_ShapeType::Point);
    lay->SetPath(dir.file("TKP/Aktuell/TKP.sqlite"));
    lay->SetLayerName("Anlaggning");
    lay->SetCaption("Anläggningar");
    lay->SetScope(zkSamebyScope("PA"));
    // The handlers hold a plain pointer because the layer owns them; ownership stays with the
    // returned unique_ptr.
    TzkLayerSQLite *raw = lay.get();
    lay->OnAddFields = [this, raw, flds] { fields.AddFields(raw, flds); };
    // Fix runs only when Check finds a difference, so a table that already matches is left as it
    // is.
    lay->OnCheckFields = [this, raw, flds] { return fields.Check(raw, flds) || fields.Fix(raw); };
    lay->CreateTable(zkSplashNone());
    return lay;
  }
};

} // namespace

TEST_F(ModuleTable, CreatedUpgradedAndReadBackWithDocuments) {
  const QString docsDir = dir.file("TKP/Dokument");
  const QString leaflet = dir.write("ute/stängsel.pdf", "%PDF");
  QString guid;
  {
    // The block ends the first layer's life before the file is opened again with the new fields.
    auto lay = open(kV1);
    ASSERT_TRUE(lay->IsOpened());
    ASSERT_TRUE(lay->Check());
    auto root = TzkFeature::Create();
    root->SetDocsDir(docsDir);
    auto f = TzkFeature::Create();
    // DocsFolder below finds the documents folder through this parent, as the feature has none of
    // its own.
    f->SetParent(root.get());
    f->SetBeskr("Stängsel vid sjön");
    f->SetAndradAv("anna");
    f->SetAndradDen("2024-05-01 12:00:00");
    TGIS_Shape *shp = lay->CreateShape();
    shp->AddPoint(TGIS_Point{700000, 7300000});
    shp->SetField("SamebyId", "PA");
    // The title goes straight into the shape because the first field table has no Namn; after the
    // upgrade it must be read as the feature's name.
    shp->SetField("Rubrik", "Stängsel");
    shp->SetField("Borttag", 1);
    // This writes the GUID to the row. The same GUID names the documents folder, which is how the
    // document is found again later.
    f->AssignToShape(shp);
    guid = f->GUID();
    TzkFeatureDocs docs;
    docs.SetDir(f->DocsFolder());
    // Links are not turned off, so the folder gets a link to the leaflet and not a copy; hence
    // "(länkat)" further down.
    ASSERT_TRUE(docs.AddDoc(leaflet));
    TGIS_Shape *other = lay->CreateShape();
    other->AddPoint(TGIS_Point{1, 1});
    // This row is outside the scope "PA" and must be missing when the layer is read again.
    other->SetField("SamebyId", "GI");
    // Saved while the layer still exists, since the second half reads just what is in the file.
    lay->SaveAll();
  }

  auto lay = open(kV2);
  ASSERT_TRUE(lay->IsOpened());
  ASSERT_TRUE(lay->Check());
  auto root = TzkFeature::Create();
  root->SetDocsDir(docsDir);
  int n = 0;
  for (TGIS_Shape *shp : lay->Loop()) {
    auto f = TzkFeature::Create();
    f->SetParent(root.get());
    f->AssignFromShape(shp);
    root->Add(std::move(f));
    ++n;
  }
  ASSERT_EQ(n, 1);   // the other sameby's row is not in the layer
  TzkFeature *f = root->Features(0);
  EXPECT_EQ(f->GUID(), guid);
  EXPECT_EQ(f->Name(), "Stängsel");   // the renamed field kept its value
  EXPECT_EQ(f->Beskr(), "Stängsel vid sjön");
  EXPECT_EQ(f->AndradDen(), "2024-05-01 12:00:00");
  EXPECT_EQ(f->EditAction(), eaNone);
  EXPECT_FALSE(f->Deleted());
  EXPECT_EQ(f->ChangeString(), "Ändrad av anna den 2024-05-01 12:00:00");

  TzkFeatureDocs docs;
  // The folder is worked out from the GUID read back from the table, so this also proves that row
  // and documents still belong together.
  ASSERT_EQ(docs.BuildList(f->DocsFolder()), 1);
  EXPECT_EQ(docs.Items(0)->Name(), "stängsel.pdf (länkat)");
  EXPECT_EQ(docs.Items(0)->SourceFileName(), leaflet);
  EXPECT_TRUE(QFileInfo(docs.Items(0)->SourceFileName()).isFile());
}
