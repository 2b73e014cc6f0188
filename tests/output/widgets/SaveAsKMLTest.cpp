// The visible map saved as one KML document: which layers and shapes go, cut at the view's edge,
// their labels, the joined document read back by the kit and ogrinfo, and an earlier file kept
// when there is nothing to write or the run fails.
#include "../../plan/PlanTestSupport.h"
#include "kit/GisCS.h"
#include "kit/GisLayerFactory.h"
#include "kit/formats/GisLayerKML.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "output/zkSaveAsKML.h"
#include "TestSupport.h"
#include "tools/demodata/zkDemoData.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

const TGIS_Point kOrigin{500000, 7000000};

struct SaveAsKML : ::testing::Test {
  PlanDefs defs;
  TGIS_ViewerWnd viewer;
  TempDir tmp;

  void SetUp() override {
    viewer.resize(400, 200);
    viewer.SetCSByEPSG(3006);
    viewer.SetVisibleExtent(GisExtent(kOrigin.X, kOrigin.Y, kOrigin.X + 400, kOrigin.Y + 200));
  }

  // An active memory layer in SWEREF 99 TM, in the viewer: squares of a side at corners relative
  // to kOrigin (side 0: points), with the given fields filled from the shape's number.
  TGIS_LayerVector *layer(const QString &name, const std::vector<TGIS_Point> &corners, double side,
                          const QStringList &fields = {QStringLiteral("Namn")}) {
    auto lay = std::make_unique<TGIS_LayerVector>();
    lay->SetName(name);
    lay->SetCSByEPSG(3006);
    const TGIS_ShapeType type = side > 0 ? TGIS_ShapeType::Polygon : TGIS_ShapeType::Point;
    lay->Build(QString(), GisNoWorld(), type);
    for (const QString &f : fields) lay->AddField(f, TGIS_FieldType::String, 20);
    int n = 0;
    for (const TGIS_Point &c : corners) {
      TGIS_Shape *shp = lay->CreateShape(type);
      shp->AddPart();
      const double x = kOrigin.X + c.X, y = kOrigin.Y + c.Y;
      if (side > 0)
        for (const TGIS_Point &p : {GisPoint(x, y), GisPoint(x, y + side), GisPoint(x + side, y + side),
                                    GisPoint(x + side, y), GisPoint(x, y)})
          shp->AddPoint(p);
      else
        shp->AddPoint(GisPoint(x, y));
      ++n;
      for (const QString &f : fields) shp->SetField(f, QStringLiteral("%1 %2").arg(f).arg(n));
    }
    lay->SetActive(true);
    return viewer.Add(std::move(lay));
  }

  bool save(const QString &path) {
    // The first layer of an empty map showed the whole map: back to the view of the test.
    viewer.SetVisibleExtent(GisExtent(kOrigin.X, kOrigin.Y, kOrigin.X + 400, kOrigin.Y + 200));
    TzkSaveAsKML kml;
    kml.SetPath(path);
    kml.SetViewer(&viewer);
    return kml.Execute();
  }
  static QByteArray text(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // Placemark names and the extent of the shapes as the kit reads the file back, in SWEREF 99 TM.
  static std::pair<QStringList, TGIS_Extent> readBack(const QString &path) {
    TGIS_LayerKML kml;
    kml.SetPath(path);
    kml.Open();
    QStringList names;
    TGIS_Extent e = GisNoWorld();
    if (!kml.CS()) {
      ADD_FAILURE() << "the file read back has no coordinate system";
      return {names, e};
    }
    const auto sweref = TGIS_CSFactory::ByEPSG(3006);
    for (TGIS_Shape *shp : kml.Loop()) {
      names << shp->GetFieldAsString("Name");
      for (int p = 0; p < shp->GetNumParts(); ++p)
        for (int i = 0; i < shp->GetPartSize(p); ++i) {
          const TGIS_Point pt = sweref->FromCS(*kml.CS(), shp->GetPoint(p, i));
          e = GisMaxExtent(e, GisExtent(pt.X, pt.Y, pt.X, pt.Y));
        }
    }
    names.sort();
    return {names, e};
  }
  static bool wellFormed(const QByteArray &xml) {
    QXmlStreamReader r(xml);
    int documents = 0;
    while (!r.atEnd())
      if (r.readNext() == QXmlStreamReader::StartElement && r.name() == QLatin1String("Document")) ++documents;
    return !r.hasError() && documents == 1;
  }
};

}  // namespace

TEST_F(SaveAsKML, TheVisibleLayersJoinIntoOneDocumentCutAtTheEdge) {
  layer("Synliga", {{10, 10}, {350, 150}}, 100);     // the second reaches out of the view
  layer("Utanfor", {{1000, 1000}}, 50);              // wholly outside
  TGIS_LayerVector *off = layer("Avslagen", {{20, 20}}, 10);
  off->SetActive(false);
  layer("Punkter", {{50, 50}, {900, 50}}, 0, {QStringLiteral("ID"), QStringLiteral("Namn")});
  const QString path = tmp.file("karta.kml");
  ASSERT_TRUE(save(path));
  const QByteArray xml = text(path);
  EXPECT_TRUE(wellFormed(xml)) << xml.left(400).toStdString();
  EXPECT_TRUE(xml.startsWith("<?xml"));
  EXPECT_TRUE(xml.trimmed().endsWith("</Document></kml>"));
  // One folder and field schema per layer, named after it.
  EXPECT_TRUE(xml.contains("<Folder><name>Synliga</name>"));
  EXPECT_TRUE(xml.contains("<Folder><name>Punkter</name>"));
  EXPECT_EQ(xml.count("<Schema "), 2);
  const auto [names, extent] = readBack(path);
  // Points are labelled from "Namn" before "ID"; the point outside the view is left out.
  EXPECT_EQ(names, (QStringList{"Namn 1", "Namn 1", "Namn 2"}));
  EXPECT_NEAR(extent.XMin, kOrigin.X + 10, 0.01);
  EXPECT_NEAR(extent.XMax, kOrigin.X + 400, 0.01);
  EXPECT_NEAR(extent.YMax, kOrigin.Y + 200, 0.01);
  const auto info = ogrinfoSummary(path);
  if (info.Ran) {
    EXPECT_EQ(info.ExitCode, 0) << info.Err.toStdString();
  }
}

TEST_F(SaveAsKML, AnEarlierFileStaysWhenNothingIsInViewOrTheRunFails) {
  const QString path = tmp.write("karta.kml", "earlier");
  layer("Utanfor", {{1000, 1000}}, 50);
  {
    // Nothing in view: the user is told that no file was saved.
    ScopedScriptedQuestions told;
    told->ExpectMessage(mrOk, "sparades inte");
    EXPECT_FALSE(save(path));
  }
  EXPECT_EQ(text(path), "earlier");
  // A layer in view, but the kit's KML cannot be written where it goes first: the error is told
  // and the file stays.
  layer("Synliga", {{10, 10}}, 100);
  const QString blocked = defs->TempDir() + "/SaveAsKML.kml";
  QFile::remove(blocked);
  ASSERT_TRUE(QDir().mkpath(blocked + "/inside"));
  struct Back {
    QString dir;
    ~Back() { QDir(dir).removeRecursively(); }
  } back{blocked};
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk);
  EXPECT_FALSE(save(path));
  EXPECT_EQ(text(path), "earlier");
}

TEST_F(SaveAsKML, LabelFieldsAndTagSearch) {
  struct Case {
    QStringList fields;
    const char *label;
  };
  for (const Case &c : {Case{{"ID", "Namn"}, "Namn"}, Case{{"Kod", "Beskrivnin"}, "Beskrivnin"},
                        Case{{"ID"}, "ID"}, Case{{"Kod"}, "Kod"}, Case{{}, ""}}) {
    TGIS_LayerVector lay;
    lay.Build(QString(), GisNoWorld(), TGIS_ShapeType::Point);
    for (const QString &f : c.fields) lay.AddField(f, TGIS_FieldType::String, 10);
    EXPECT_EQ(TzkSaveAsKML::LabelField(lay), c.label) << c.fields.join(',').toStdString();
  }
  TGIS_LayerVector numbers;
  numbers.Build(QString(), GisNoWorld(), TGIS_ShapeType::Point);
  numbers.AddField("Antal", TGIS_FieldType::Number, 10);
  EXPECT_EQ(TzkSaveAsKML::LabelField(numbers), "");

  const QByteArray head = QByteArray(450, ' ') + "<document>";
  EXPECT_EQ(TzkSaveAsKML::DocumentStart(head + "x</DOCUMENT></kml>"), 450);
  EXPECT_EQ(TzkSaveAsKML::DocumentStart("<kml>"), -1);
  // The end tag is looked for only near the end.
  const QByteArray body = "<Document></Document>" + QByteArray(200, ' ');
  EXPECT_EQ(TzkSaveAsKML::DocumentEnd(body), -1);
  EXPECT_EQ(TzkSaveAsKML::DocumentEnd("<Document>a</document></kml>"), 11);
}

// The demonstration plan, every layer shown and the whole map in view, saves as one document that
// holds every shape.
TEST(SaveAsKMLDemo, TheDemoMapSavesAsOneValidDocument) {
  TempDir data;
  PlanDefs defs(data.path());
  TzkDemoData demo;
  ASSERT_TRUE(demo.Write(data.path())) << demo.ErrorText().toStdString();
  TGIS_ViewerWnd viewer;
  viewer.resize(800, 600);
  viewer.SetCSByEPSG(3006);
  int shapes = 0, layers = 0;
  QDirIterator it(TzkDemoData::PlanRoot(data.path()), {QStringLiteral("*.shp")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    std::unique_ptr<TGIS_Layer> lay = GisCreateLayer(QStringLiteral("demo%1").arg(layers), path);
    ASSERT_NE(lay, nullptr) << path.toStdString();
    lay->Open();
    lay->SetActive(true);
    for (TGIS_Shape *shp : static_cast<TGIS_LayerVector *>(lay.get())->Loop()) shapes += shp ? 1 : 0;
    viewer.Add(std::move(lay));
    ++layers;
  }
  ASSERT_GT(layers, 10);
  viewer.FullExtent();
  viewer.SetVisibleExtent(GisWidenExtent(viewer.Extent(), 1000));
  const QString path = data.file("demo.kml");
  TzkSaveAsKML kml;
  kml.SetPath(path);
  kml.SetViewer(&viewer);
  ASSERT_TRUE(kml.Execute());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QXmlStreamReader r(f.readAll());
  int documents = 0, placemarks = 0;
  while (!r.atEnd()) {
    if (r.readNext() != QXmlStreamReader::StartElement) continue;
    if (r.name() == QLatin1String("Document")) ++documents;
    if (r.name() == QLatin1String("Placemark")) ++placemarks;
  }
  EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
  EXPECT_EQ(documents, 1);
  EXPECT_EQ(placemarks, shapes);
  const auto info = ogrinfoSummary(path);
  if (info.Ran) {
    EXPECT_EQ(info.ExitCode, 0) << info.Err.toStdString();
  }
}
