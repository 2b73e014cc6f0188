// The home area: its settings file, the layer put on the map once, the zoom by external id, else
// by name, else to the whole layer, the polygon list and the empty layer built from another.
#include "core/widgets/zkDefsWindows.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "kit/GisCS.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisShape.h"
#include "map/widgets/zkLegend.h"
#include "map/widgets/zkROI.h"
#include "platform/Registry.h"
#include "MapTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

class ROIDefs : public TzkDefs {
public:
  ROIDefs() : TzkDefs(nullptr, QStringLiteral("Mirvalo"), nullptr) {}
  QString ExeFileName() const override { return QStringLiteral("Test.exe"); }
  QString MyMainFormName() const override { return QStringLiteral("TfrmTest"); }
};

// The data folder pointed at a temporary one while the scope lasts.
class ScopedDataRoot {
public:
  explicit ScopedDataRoot(const QString &dir) {
    TRegistry reg;
    reg.OpenKey(kKey, true);
    had_ = reg.ValueExists("DataRoot");
    if (had_) old_ = reg.ReadString("DataRoot");
    reg.WriteString("DataRoot", dir);
  }
  ~ScopedDataRoot() {
    TRegistry reg;
    reg.OpenKey(kKey, true);
    if (had_)
      reg.WriteString("DataRoot", old_);
    else
      reg.DeleteValue("DataRoot");
  }

private:
  static constexpr const char *kKey = "\\Software\\Mirvalo";
  bool had_ = false;
  QString old_;
};

// Three squares of 100 m: Alfa and Beta of the community "UB", Gamma of "O'B".
void writeHomeArea(const QString &path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  TGIS_LayerSHP shp;
  shp.Build(path, GisNoWorld(), TGIS_ShapeType::Polygon);
  shp.SetCSByEPSG(3006);
  shp.AddField("Namn", TGIS_FieldType::String, 20);
  shp.AddField("Kod", TGIS_FieldType::String, 10);
  shp.AddField("Nr", TGIS_FieldType::Number, 5);
  struct P {
    const char *name;
    const char *code;
    int nr;
    double x;
  };
  for (const P &p : {P{"Alfa", "UB", 1, 500000}, P{"Beta", "UB", 2, 501000}, P{"Gamma", "O'B", 3, 503000}}) {
    TGIS_Shape *s = shp.CreateShape();
    s->AddPart();
    for (TGIS_Point q : {TGIS_Point{p.x, 7000000}, TGIS_Point{p.x, 7000100}, TGIS_Point{p.x + 100, 7000100},
                         TGIS_Point{p.x + 100, 7000000}, TGIS_Point{p.x, 7000000}})
      s->AddPoint(q);
    s->SetField("Namn", QString::fromLatin1(p.name));
    s->SetField("Kod", QString::fromLatin1(p.code));
    s->SetField("Nr", p.nr);
  }
  shp.SaveAll();
}

class ROITest : public ::testing::Test {
protected:
  void SetUp() override {
    writeHomeArea(tmp_.file("HomeArea/ROI.shp"));
    defs_ = std::make_unique<ROIDefs>();
    viewer_ = new TGIS_ViewerWnd(&window_);
    viewer_->resize(400, 400);
    defs_->SetViewer(viewer_, viewer_);
    legend_ = new TzkLegend(&panel_, defs_.get());
    defs_->SetLegendObject(legend_);
    zkDefsWindows(defs_.get()).TreeSetInitial();
  }
  void TearDown() override {
    delete legend_;
    defs_->SetLegendObject(nullptr);
    defs_->SetViewer(nullptr, nullptr);
  }
  void settings(const QByteArray &text) { tmp_.write("HomeArea/Settings.ini", "[zkROI]\r\n" + text); }
  double centreX() const { return viewer_->VisibleExtent().Center().X; }
  QStringList selected(TGIS_LayerVector *lay) const {
    QStringList out;
    for (TGIS_Shape *s : lay->Loop())
      if (s->IsSelected()) out << s->GetFieldAsString("Namn");
    return out;
  }

  TempDir tmp_;
  ScopedDataRoot root_{tmp_.path()};
  MapHooks hooks_;
  std::unique_ptr<ROIDefs> defs_;
  QWidget window_;
  QWidget panel_;
  TGIS_ViewerWnd *viewer_ = nullptr;
  TzkLegend *legend_ = nullptr;
};

}  // namespace

TEST_F(ROITest, ZoomsByTheExternalIdElseByTheNameElseToTheWholeLayer) {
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
    TGIS_LayerVector *lay = roi.Add2Viewer(true);
    ASSERT_NE(lay, nullptr);
    EXPECT_NEAR(centreX(), c.centre, 1);
    EXPECT_EQ(selected(lay), c.selected);
    EXPECT_TRUE(lay->Active());
  }
}

TEST_F(ROITest, TheLayerIsPutOnTheMapOnceAndFoundAgainByItsPath) {
  settings("ROIName=Hemma\r\n");
  TzkROI roi;
  TGIS_LayerVector *first = roi.Add2Viewer(true);
  TGIS_LayerVector *second = roi.Add2Viewer(true);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(legend_->LayerNodeCount(first), 1);
  ASSERT_NE(legend_->FirstNode(), nullptr);
  EXPECT_EQ(legend_->FirstNode()->childCount(), 1);
  EXPECT_EQ(first->Caption(), "Hemma");
}

TEST_F(ROITest, WithoutTheHomeAreaFileNothingChanges) {
  QFile::remove(tmp_.file("HomeArea/ROI.shp"));
  TzkROI roi;
  EXPECT_EQ(roi.Add2Viewer(true), nullptr);
  EXPECT_EQ(roi.OpenLayer(), nullptr);
  ASSERT_NE(legend_->FirstNode(), nullptr);
  EXPECT_EQ(legend_->FirstNode()->childCount(), 0);
}

TEST_F(ROITest, ThePolygonListZoomsToTheCheckedPolygonsAndTheAllItemToTheWholeLayer) {
  settings("ROINameFld=Namn\r\nExtIdFld=Kod\r\nExtId=UB\r\n");
  TzkROI roi;
  QListWidget list;
  roi.SetPolygonsListBox(&list);
  TGIS_LayerVector *lay = roi.Add2Viewer(true);
  ASSERT_NE(lay, nullptr);
  ASSERT_EQ(list.count(), 4);
  EXPECT_EQ(list.item(0)->text(), "Alla");
  EXPECT_EQ(list.item(3)->text(), "Gamma (O'B)");
  list.item(3)->setCheckState(Qt::Checked);  // the click follows the check
  EXPECT_NEAR(centreX(), 503050, 1);
  EXPECT_EQ(selected(lay), QStringList{"Gamma"});
  list.item(0)->setCheckState(Qt::Checked);
  EXPECT_NEAR(centreX(), 501550, 1);
  EXPECT_TRUE(selected(lay).isEmpty());
}

TEST_F(ROITest, SaveWritesTheFieldsAndRemovesTheKeysOfEmptyOnes) {
  settings("ROIName=Gammalt\r\nROISubNameFld=Del\r\n");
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

TEST_F(ROITest, AnEmptyLayerIsBuiltFromAnotherButNeverFromTheHomeAreaItself) {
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
  ASSERT_NE(legend_->FirstNode(), nullptr);
  EXPECT_EQ(legend_->FirstNode()->childCount(), 0);
}

TEST_F(ROITest, TheLegendsHomeCommandShowsTheHomeAreaOfTheDefinitions) {
  settings("ROIName=Hemma\r\nROINameFld=Namn\r\n");
  defs_->HomeROI()->Open();
  defs_->HomeROI()->SetName("Gamma");  // as the chosen sameby sets it
  legend_->HomeROI();
  EXPECT_NEAR(centreX(), 503050, 1);
  ASSERT_NE(legend_->FirstNode(), nullptr);
  EXPECT_EQ(legend_->FirstNode()->childCount(), 1);
}
