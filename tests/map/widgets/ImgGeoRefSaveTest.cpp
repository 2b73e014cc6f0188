// A picture georeferenced over the main map and saved with "Lägg till i kartan": it shows as an
// active raster layer, where its control points were dropped, under "Georefererade bilder" at
// the top of the table of contents; saving it again replaces its node.
#include "editing/widgets/FImgGeoRef.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "map/widgets/zkLegend.h"
#include "MapTestSupport.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QPainter>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

class ImgGeoRefSave : public ::testing::Test {
protected:
  mirvalo::test::MapHooks hooks;
  mirvalo::test::LegendMap map;
  mirvalo::test::ScopedScriptedQuestions questions;
  mirvalo::test::TempDir dir;

  void SetUp() override {
    map.Viewer->SetCSByEPSG(3006);
    auto lay = std::make_unique<TGIS_LayerVector>();
    lay->Build({}, GisNoWorld(), TGIS_ShapeType::Point);
    lay->SetName("Tema");
    lay->SetCS(map.Viewer->CS());
    TGIS_Shape *s = lay->CreateShape(TGIS_ShapeType::Point);
    s->AddPart();
    s->AddPoint(GisPoint(600200, 7000200));
    map.Legend->AddThemeSingle(std::unique_ptr<TGIS_Layer>(std::move(lay)), map.Legend->FirstNode());
    map.Legend->Refresh();
    map.Viewer->SetVisibleExtent(GisExtent(600000, 7000000, 600400, 7000400));
  }

  // One georeferencing: A dragged from the picture's upper-left to aDrop, B from its lower
  // right to bDrop (map window pixels, given to the picture window in its own pixels).
  void georef(TfrmImgGeoRef *frm, QPoint aDrop, QPoint bDrop) {
    QImage im(100, 50, QImage::Format_RGB32);
    im.fill(Qt::darkGreen);
    const QString src = dir.file("skiss.png");
    ASSERT_TRUE(im.save(src));
    frm->SetPath(src);
    frm->SetStep(igrStep2);
    ASSERT_EQ(frm->Step(), igrStep2) << frm->StatusText().toStdString();
    TfrmImgGeoRefHelper *img = frm->ImgForm();
    const auto local = [&](QPoint onMap) { return img->pbImg->mapFromGlobal(map.Viewer->mapToGlobal(onMap)); };
    QPoint a = img->GPAScreen(), b = img->GPBScreen();
    img->pbImgMouseDown(Qt::LeftButton, a);
    img->pbImgMouseMove(local(aDrop));
    img->pbImgMouseUp(Qt::LeftButton, local(aDrop));
    frm->SetStep(igrStep3);
    b = img->GPBScreen();
    img->pbImgMouseDown(Qt::LeftButton, b);
    img->pbImgMouseMove(local(bDrop));
    img->pbImgMouseUp(Qt::LeftButton, local(bDrop));
    frm->SetStep(igrStep4);
    ASSERT_EQ(frm->Step(), igrStep4) << frm->StatusText().toStdString();
  }

  QTreeWidgetItem *group() const {
    QTreeWidgetItem *top = map.Legend->FirstNode();
    return top && top->childCount() ? top->child(0) : nullptr;
  }
};

} // namespace

TEST_F(ImgGeoRefSave, TheSavedPictureShowsUnderItsGroupWhereItWasPlaced) {
  TfrmImgGeoRef *frm = map.Legend->ImgGeoRef();
  ASSERT_NE(frm, nullptr);
  const QString out = dir.file("karta.png");
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    frm->show();
    georef(frm, {50, 60}, {350, 210});  // scaled, not turned
    frm->chkAdd2Viewer->setChecked(true);
    questions->ExpectSaveFile(out);
    frm->btnSaveClick();
    EXPECT_FALSE(frm->isVisible());

    QTreeWidgetItem *g = group();
    ASSERT_TRUE(g);
    EXPECT_EQ(g->text(0), "Georefererade bilder");
    EXPECT_TRUE(g->isExpanded());
    ASSERT_EQ(g->childCount(), 1);
    auto *layer = dynamic_cast<TGIS_LayerPixel *>(TzkLegend::NodeLayer(g->child(0)));
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->Path(), out);
    EXPECT_TRUE(layer->Active());
    EXPECT_TRUE(map.Viewer->Get(layer->Name()));
    // The raster's upper-left corner lies where A was dropped, within a pixel of the saved
    // raster (3 m: the picture is shown three times enlarged on a map of 1 m a pixel).
    const TGIS_Extent e = layer->Extent();
    const TGIS_Point a = map.Viewer->ScreenToMap(QPoint(50, 60));
    EXPECT_NEAR(e.XMin, a.X, 3);
    EXPECT_NEAR(e.YMax, a.Y, 3);
    EXPECT_NEAR(e.Width(), 300, 6);
  }
  // One group only, the theme below it.
  ASSERT_NE(map.Legend->FirstNode(), nullptr);
  EXPECT_EQ(map.Legend->FirstNode()->childCount(), 2);
}
