// The home area on the map: the layer put on the map once through the table of contents, made
// active and zoomed to, the polygon list and the legend's home command.
#include "core/widgets/zkDefsWindows.h"
#include "core/zkDefs.h"
#include "core/zkROI.h"
#include "map/widgets/zkLegend.h"
#include "map/widgets/zkROIList.h"
#include "HomeAreaTestSupport.h"
#include "MapTestSupport.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QFile>
#include <QListWidget>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

// Checks the home area against a real map, legend and polygon file in a temporary data root.
// SetUp() writes the file and connects viewer and legend to the definitions; a test then drives a
// TzkROIList, or the legend's command, and reads the result from the map's centre, the selected
// polygons and the legend's nodes. Settings are written before the TzkROI is made or opened.
class ROIDefs : public TzkDefs {
public:
  ROIDefs() : TzkDefs(nullptr, QStringLiteral("Mirvalo"), nullptr) {}
  QString ExeFileName() const override { return QStringLiteral("Test.exe"); }
  QString MyMainFormName() const override { return QStringLiteral("TfrmTest"); }
};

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
  // Members are destroyed in reverse order, so window_, which the viewer was given as parent, goes
  // before defs_. Clearing the pointers here keeps the definitions from holding objects already
  // gone.
  void TearDown() override {
    delete legend_;
    defs_->SetLegendObject(nullptr);
    defs_->SetViewer(nullptr, nullptr);
  }
  void settings(const QByteArray &text) { tmp_.write("HomeArea/Settings.ini", "[zkROI]\r\n" + text); }
  double centreX() const { return viewer_->VisibleExtent().Center().X; }

  // Must stay ahead of root_, which is initialised from its path.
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

TEST_F(ROITest, TheLayerIsPutOnTheMapOnceAndFoundAgainByItsPath) {
  // The apostrophe in the code must survive the lookup: O'B belongs to Gamma, whose centre lies at
  // x 503050.
  settings("ROIName=Hemma\r\nExtIdFld=Kod\r\nExtId=O'B\r\n");
  TzkROI roi;
  TzkROIList list(roi);
  TGIS_LayerVector *first = list.Add2Viewer(true);
  TGIS_LayerVector *second = list.Add2Viewer(true);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_TRUE(first->Active());
  EXPECT_NEAR(centreX(), 503050, 1);
  EXPECT_EQ(selectedNames(first), QStringList{"Gamma"});
  EXPECT_EQ(legend_->LayerNodeCount(first), 1);
  ASSERT_NE(legend_->FirstNode(), nullptr);
  EXPECT_EQ(legend_->FirstNode()->childCount(), 1);
  EXPECT_EQ(first->Caption(), "Hemma");
}

TEST_F(ROITest, WithoutTheHomeAreaFileNothingChanges) {
  QFile::remove(tmp_.file("HomeArea/ROI.shp"));
  TzkROI roi;
  EXPECT_EQ(TzkROIList(roi).Add2Viewer(true), nullptr);
  ASSERT_NE(legend_->FirstNode(), nullptr);
  EXPECT_EQ(legend_->FirstNode()->childCount(), 0);
}

TEST_F(ROITest, ThePolygonListZoomsToTheCheckedPolygonsAndTheAllItemToTheWholeLayer) {
  settings("ROINameFld=Namn\r\nExtIdFld=Kod\r\nExtId=UB\r\n");
  TzkROI roi;
  TzkROIList home(roi);
  QListWidget list;
  // The list box is handed over before Add2Viewer(), which fills it: "Alla" first, then three
  // polygons, four items in all.
  home.SetPolygonsListBox(&list);
  TGIS_LayerVector *lay = home.Add2Viewer(true);
  ASSERT_NE(lay, nullptr);
  ASSERT_EQ(list.count(), 4);
  EXPECT_EQ(list.item(0)->text(), "Alla");
  EXPECT_EQ(list.item(3)->text(), "Gamma (O'B)");
  list.item(3)->setCheckState(Qt::Checked);  // the click follows the check
  EXPECT_NEAR(centreX(), 503050, 1);
  EXPECT_EQ(selectedNames(lay), QStringList{"Gamma"});
  // The test leaves Gamma checked, so this also shows that "Alla" wins over a single polygon: the
  // selection empties and the centre moves to 501550.
  list.item(0)->setCheckState(Qt::Checked);
  EXPECT_NEAR(centreX(), 501550, 1);
  EXPECT_TRUE(selectedNames(lay).isEmpty());
  // Saved settings may name other fields: the next showing fills the list anew.
  home.Save();
  EXPECT_EQ(list.count(), 0);
  home.Add2Viewer(true);
  EXPECT_EQ(list.count(), 4);
}

TEST_F(ROITest, TheLegendsHomeCommandShowsTheHomeAreaOfTheDefinitions) {
  settings("ROIName=Hemma\r\nROINameFld=Namn\r\n");
  defs_->HomeROI()->Open();
  // Set after Open(), so Gamma is sought in the field Namn and not the Hemma of the settings.
  defs_->HomeROI()->SetName("Gamma");  // as the chosen sameby sets it
  legend_->HomeROI();
  EXPECT_NEAR(centreX(), 503050, 1);
  ASSERT_NE(legend_->FirstNode(), nullptr);
  EXPECT_EQ(legend_->FirstNode()->childCount(), 1);
}

TEST_F(ROITest, TheSettingsListsOfferTheFieldsTheirValuesOnceSortedAndTheValueOfTheChosenPolygon) {
  TzkROI roi;
  const TzkROIList home(roi);
  QComboBox fields, values, names;
  names.setEditable(true);
  home.PopulateComboWithFlds(&fields);
  ASSERT_EQ(fields.count(), 4);
  EXPECT_EQ(fields.itemText(0), QString());
  EXPECT_EQ(fields.itemText(2), "Kod");
  fields.setCurrentIndex(2);
  home.PopulateComboWithFldValues(&fields, &values);
  // Three polygons give two items, since a code shared by several is listed once.
  ASSERT_EQ(values.count(), 2);
  EXPECT_EQ(values.itemText(0), "O'B");
  EXPECT_EQ(values.itemText(1), "UB");
  // "UB" carries the first polygon that holds it.
  values.setCurrentIndex(1);
  home.PopulateComboWithSelected("Namn", &values, &names);
  EXPECT_EQ(names.currentText(), "Alfa");
  // The empty field item fills nothing; without the file the field list stays empty.
  fields.setCurrentIndex(0);
  home.PopulateComboWithFldValues(&fields, &values);
  EXPECT_EQ(values.count(), 2);
  // The layer is a set of files and all of them go. The combo still holds four items, so the zero
  // below shows that the call also clears old ones.
  for (const QString &f : TzkDefs::LayerFileSet(TzkROI::FileName())) QFile::remove(f);
  home.PopulateComboWithFlds(&fields);
  EXPECT_EQ(fields.count(), 0);
}
