// The home area's model: its settings file, the zoom by external id, else by name, else to the
// whole layer, and the empty layer built from another.
#include "core/zkROI.h"
#include "HomeAreaTestSupport.h"
#include "ModelViewerTestSupport.h"
#include "PathsTestSupport.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

class ROIModel : public ::testing::Test {
protected:
  void SetUp() override {
    writeHomeArea(tmp_.file("HomeArea/ROI.shp"));
    viewer_.resize(400, 400);
    defs_.SetViewer(nullptr, &viewer_);
  }
  void TearDown() override { defs_.SetViewer(nullptr, nullptr); }
  void settings(const QByteArray &text) { tmp_.write("HomeArea/Settings.ini", "[zkROI]\r\n" + text); }
  double centreX() const { return viewer_.VisibleExtent().Center().X; }

  TempDir tmp_;
  ScopedDataRoot root_{tmp_.path()};
  PathsTestDefs defs_;
  TModelViewer viewer_;
};

}  // namespace

TEST_F(ROIModel, ZoomsByTheExternalIdElseByTheNameElseToTheWholeLayer) {
  struct Case {
    const char *settings;
    double centre;
    QStringList selected;
  };
  const Case cases[] = {
      {"", 501550, {}},  // no settings: the whole layer
      {"ExtIdFld=Kod\r\nExtId=UB\r\n", 500550, {"Alfa", "Beta"}},          // a text field: the quoted id
      {"ExtIdFld=Kod\r\nExtId=O'B\r\n", 503050, {"Gamma"}},               // a quote in the id stays in the value
      {"ExtIdFld=Nr\r\nExtId=2\r\n", 501050, {"Beta"}},                   // a number field: the id as a number
      {"ExtIdFld=Kod\r\nExtId=XX\r\nROINameFld=Namn\r\nROIName=Beta\r\n", 501050, {"Beta"}},
      // An id that is no number matches nothing in a number field, whatever it holds.
      {"ExtIdFld=Nr\r\nExtId=2 or Nr > 0\r\nROINameFld=Namn\r\nROIName=Gamma\r\n", 503050, {"Gamma"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.settings);
    settings(c.settings);
    TzkROI roi;
    viewer_.Close();
    std::unique_ptr<TGIS_LayerVector> opened = roi.OpenLayer();
    ASSERT_NE(opened, nullptr);
    TGIS_LayerVector *lay = opened.get();
    viewer_.Add(std::move(opened));
    EXPECT_EQ(roi.FindInViewer(), lay);
    roi.ZoomToHome(lay);
    EXPECT_NEAR(centreX(), c.centre, 1);
    EXPECT_EQ(selectedNames(lay), c.selected);
  }
}

TEST_F(ROIModel, WithoutTheHomeAreaFileThereIsNoLayer) {
  QFile::remove(tmp_.file("HomeArea/ROI.shp"));
  TzkROI roi;
  EXPECT_EQ(roi.OpenLayer(), nullptr);
  EXPECT_EQ(roi.FindInViewer(), nullptr);
}

TEST_F(ROIModel, SaveWritesTheFieldsAndRemovesTheKeysOfEmptyOnes) {
  tmp_.write("HomeArea/Settings.ini", "[Annat]\r\nA=1\r\n[zkROI]\r\nROIName=Gammalt\r\nROISubNameFld=Del\r\n");
  TzkROI roi;
  EXPECT_EQ(roi.SubNameFld(), "Del");
  roi.SetSubNameFld("");
  roi.SetName("Nytt");
  roi.SetExtId("UB");
  roi.Save();
  QFile f(TzkROI::SettingsFileName());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(f.readAll());
  EXPECT_FALSE(text.contains("ROISubNameFld"));
  EXPECT_TRUE(text.contains("[Annat]\r\nA=1"));
  TzkROI again;
  EXPECT_EQ(again.Name(), "Nytt");
  EXPECT_EQ(again.ExtId(), "UB");
  EXPECT_TRUE(again.Check());
  again.SetName("");
  EXPECT_FALSE(again.Check());
  EXPECT_EQ(again.CheckResult(), 1);
}

// An older installation wrote the file in the Windows code page; this program writes UTF-8.
TEST_F(ROIModel, TheSettingsAreReadAsUtf8ElseInTheWindowsCodePageAndSavedAsUtf8) {
  const QString name = QStringLiteral("Jåhkågasska");
  for (const QByteArray &bytes : {QByteArray("J\xe5hk\xe5gasska"), name.toUtf8()}) {
    SCOPED_TRACE(bytes.toHex().toStdString());
    settings("ROIName=" + bytes + "\r\n");
    TzkROI roi;
    EXPECT_EQ(roi.Name(), name);
    roi.Save();
    QFile f(TzkROI::SettingsFileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("ROIName=" + name.toUtf8() + "\r\n"));
    EXPECT_EQ(TzkROI().Name(), name);
  }
}

TEST_F(ROIModel, AnEmptyLayerIsBuiltFromAnotherButNeverFromTheHomeAreaItself) {
  settings("ROIName=Hemma\r\n");
  TzkROI roi;
  std::unique_ptr<TGIS_LayerVector> home = roi.OpenLayer();
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(roi.BuildEmptyLayer(home.get()), nullptr);
  home.reset();
  TGIS_LayerSHP check;
  check.SetPath(TzkROI::FileName());
  check.Open();
  int kept = 0;
  for (TGIS_Shape *s : check.Loop()) (void)s, ++kept;
  EXPECT_EQ(kept, 3);
  check.Close();

  // From another layer: its fields and system, no shapes, not on the map.
  const QString other = tmp_.file("annan/annan.shp");
  writeHomeArea(other);
  TGIS_LayerSHP src;
  src.SetPath(other);
  src.Open();
  std::unique_ptr<TGIS_LayerVector> built = roi.BuildEmptyLayer(&src);
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->Caption(), "Hemma");
  EXPECT_EQ(built->FieldCount(), 3);
  ASSERT_TRUE(built->CS());
  EXPECT_EQ(built->CS()->EPSG(), 3006);
  int shapes = 0;
  for (TGIS_Shape *s : built->Loop()) (void)s, ++shapes;
  EXPECT_EQ(shapes, 0);
  EXPECT_EQ(viewer_.Count(), 0);
}
