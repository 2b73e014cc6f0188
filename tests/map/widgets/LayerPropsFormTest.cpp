// The special theme-properties window: the theme-property files it lists, visibility and
// transparency reaching the layer (and the map only on a real change), a file activated in place
// of every section, and the window opened from the table of contents for the selected theme.
#include "kit/formats/GisLayerPixel.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisControlLegend.h"
#include "kit/widgets/GisControlLegendForm.h"
#include "map/widgets/FLayerProps.h"
#include "map/widgets/zkLegend.h"
#include "MapTestSupport.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

// Writes one closed 100 m square in EPSG:3006, its corners running clockwise as a shapefile's
// outer ring does, with the first point repeated last. The path comes back, so a call can stand
// directly as the argument of AddThemeSingle.
QString writeSquare(const QString &path) {
  TGIS_LayerSHP shp;
  shp.Build(path, GisNoWorld(), TGIS_ShapeType::Polygon);
  shp.SetCSByEPSG(3006);
  TGIS_Shape *a = shp.CreateShape();
  a->AddPart();
  for (TGIS_Point p : {TGIS_Point{500000, 7000000}, TGIS_Point{500000, 7000100}, TGIS_Point{500100, 7000100},
                       TGIS_Point{500100, 7000000}, TGIS_Point{500000, 7000000}})
    a->AddPoint(p);
  shp.SaveAll();
  return path;
}

// Leaves an empty file behind. The ASSERT needs a function returning void and on failure leaves
// only this helper; the calling test goes on.
void touch(const QString &path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

QStringList listed(const QListWidget *list) {
  QStringList names;
  for (int i = 0; i < list->count(); ++i) names << list->item(i)->text();
  return names;
}

// The shapefile vag.shp as a shown theme of the table of contents.
class LayerPropsForm : public ::testing::Test {
protected:
  // A failed ASSERT here makes GoogleTest skip the test body, so the tests can use node and lay
  // without checking them.
  void SetUp() override {
    node = map.Legend->AddThemeSingle(writeSquare(tmp.file("vag.shp")), map.Legend->FirstNode());
    ASSERT_NE(node, nullptr);
    lay = dynamic_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(node));
    ASSERT_NE(lay, nullptr);
    lay->SetActive(true);
    map.Legend->Refresh();
  }
  // Members are destroyed in reverse order: the map with its layers goes first, then the hooks,
  // and the folder holding the shapefile last.
  TempDir tmp;
  MapHooks hooks;
  LegendMap map;
  QTreeWidgetItem *node = nullptr;
  TGIS_LayerVector *lay = nullptr;
};

}  // namespace

TEST(LayerPropsFiles, ListsTheFilesWhoseNameBeginsWithTheLayersBaseName) {
  TempDir tmp;
  for (const char *name : {"vag.ini", "vag_vinter.ini", "vagar.ini", "VAG.shp.INI", "annan.ini", "vag.txt", "xvag.ini"})
    touch(tmp.file(QString::fromUtf8(name)));
  // Matching is by prefix and ignores case: "vagar.ini" counts though it belongs to another word,
  // while "xvag.ini" does not begin with "vag" and "vag.txt" has the wrong extension. The list is
  // sorted before the comparison, so the order InisOf returns is not part of what is checked.
  QStringList found = TfrmLayerProps::InisOf(tmp.file("vag.shp"));
  found.sort();
  EXPECT_EQ(found, (QStringList{"VAG.shp.INI", "vag.ini", "vag_vinter.ini", "vagar.ini"}));
  // A name with wildcard characters is taken literally.
  touch(tmp.file("v[a]g.ini"));
  // Read as a wildcard, "v[a]g" would match the "vag" files that are still in this folder and miss
  // the one file really named so.
  EXPECT_EQ(TfrmLayerProps::InisOf(tmp.file("v[a]g.tif")), QStringList{"v[a]g.ini"});
  EXPECT_TRUE(TfrmLayerProps::InisOf(QString()).isEmpty());
}

TEST_F(LayerPropsForm, ShowsTheThemeAndChangesItsVisibilityAndTransparency) {
  touch(tmp.file("vag_vinter.ini"));

  TfrmLayerProps frm;
  EXPECT_EQ(frm.windowTitle(), QStringLiteral("Specialinställning av temaegenskaper"));
  EXPECT_EQ(frm.lblStatus->text(), QStringLiteral("  "));
  frm.SetLayer(lay);
  EXPECT_TRUE(frm.lblPath->text().startsWith(lay->Caption() + QStringLiteral(" (")));
  EXPECT_TRUE(frm.cbActive->isChecked());
  EXPECT_EQ(frm.tbTransp->value(), 100);
  EXPECT_EQ(listed(frm.lbInis), QStringList{"vag_vinter.ini"});
  EXPECT_FALSE(frm.btnRasterColors->isEnabled());

  // Moving the bar to where it is draws nothing; a change reaches the layer and the map.
  map.Viewer->FlushPaint();
  // The frame left pending by the setup has to be painted first; otherwise the check after
  // tbTranspChange could not tell an old request from a new one.
  ASSERT_FALSE(map.Viewer->FramePending());
  // The handler is called directly while bar and layer both stand at 100. Setting the slider to 40
  // below is a real change of value and reaches the same handler through its signal.
  frm.tbTranspChange();
  EXPECT_FALSE(map.Viewer->FramePending());
  frm.tbTransp->setValue(40);
  EXPECT_EQ(lay->Transparency(), 40);
  EXPECT_TRUE(map.Viewer->FramePending());

  frm.cbActive->click();
  EXPECT_FALSE(lay->Active());

  // A theme without a file: its caption only, nothing listed.
  TGIS_LayerVector memory;
  memory.SetCaption(QStringLiteral("Minne"));
  frm.SetLayer(&memory);
  EXPECT_EQ(frm.lblPath->text(), QStringLiteral("Minne"));
  EXPECT_EQ(frm.lbInis->count(), 0);
  frm.btnIniActivate->click();   // nothing selected, nothing happens

  TGIS_LayerPixel raster;
  frm.SetLayer(&raster);
  EXPECT_TRUE(frm.btnRasterColors->isEnabled());
  // The two stack layers are declared after the window and are destroyed before it, so the window
  // is handed no layer while both still exist.
  frm.SetLayer(nullptr);
  EXPECT_TRUE(frm.lblPath->text().isEmpty());
}

TEST_F(LayerPropsForm, ActivatingAFileReplacesEverySection) {
  lay->Params()->Area.Color = TGIS_Color(0xFF00FF00u);
  ASSERT_TRUE(map.Defs->ParamsSave(lay));   // vag.shp.ini: one green section
  // From here the layer in memory differs from its saved file by a second section, a red colour
  // and a query. Activation has to undo all three, so merging the file into the existing sections
  // would fail the checks below.
  lay->ParamsList()->Add();
  lay->Params()->Area.Color = TGIS_Color(0xFFFF0000u);
  lay->Params()->Query = QStringLiteral("[X] = 1");
  ASSERT_EQ(lay->ParamsList()->Count(), 2);

  TfrmLayerProps frm;
  frm.SetLayer(lay);
  ASSERT_EQ(listed(frm.lbInis), QStringList{"vag.shp.ini"});
  frm.lbInis->setCurrentRow(0);
  frm.btnIniActivate->click();
  ASSERT_EQ(lay->ParamsList()->Count(), 1);
  EXPECT_EQ(lay->ParamsList()->ItemsVector(0)->Area.Color, TGIS_Color(0xFF00FF00u));
  EXPECT_TRUE(lay->ParamsList()->Items(0).Query.isEmpty());
}

// A PDF or an overviewed TIFF is read through GDAL, its path then ending in "?gdal": its files are
// still those beside the file itself, and its look is saved to and read from "<file>.ini".
TEST_F(LayerPropsForm, ARasterReadThroughGdalHasTheFilesOfItsFile) {
  for (const char *name : {"ortofoto.tif", "ortofoto.tif?gdal", "karta.pdf?gdal"}) {
    SCOPED_TRACE(name);
    // Each case has its own folder, because the listing further down must hold exactly that case's
    // files.
    TempDir dir;
    const QString path = dir.file(QString::fromUtf8(name));
    const QString file = QString(path).remove(QStringLiteral("?gdal"));
    // For "karta.pdf?gdal" the file is "karta.pdf" and the settings file "karta_vinter.ini"; the
    // plain "ortofoto.tif" passes through the same steps unchanged.
    const QString vinter = QFileInfo(file).completeBaseName() + QStringLiteral("_vinter.ini");
    touch(file);
    touch(dir.file(vinter));
    TGIS_LayerPixel raster;
    raster.SetCaption(QStringLiteral("Bild"));
    raster.SetPath(path);

    TfrmLayerProps frm;
    frm.SetLayer(&raster);
    EXPECT_TRUE(frm.lblPath->text().startsWith(QStringLiteral("Bild (")));
    EXPECT_EQ(frm.lblPath->toolTip(), file);
    EXPECT_EQ(listed(frm.lbInis), QStringList{vinter});

    raster.SetTransparency(55);
    ASSERT_TRUE(map.Defs->ParamsSave(&raster));
    QStringList written = QDir(dir.path()).entryList(QDir::Files);
    written.sort();
    // Exactly three files may exist, for example karta.pdf, karta.pdf.ini and karta_vinter.ini. A
    // settings file that kept the "?gdal" ending in its name would show up here.
    QStringList wanted{QFileInfo(file).fileName(), QFileInfo(file).fileName() + QStringLiteral(".ini"), vinter};
    wanted.sort();
    EXPECT_EQ(written, wanted);
    // A fresh layer on the same path has never been given 55, so that value can only come from the
    // file.
    TGIS_LayerPixel again;
    again.SetPath(path);
    EXPECT_TRUE(map.Defs->AssignLayerProp(QString(), &again));
    EXPECT_EQ(again.Transparency(), 55);
  }
}

TEST_F(LayerPropsForm, OpensFromTheTableOfContentsAndSavesTheDefaultThere) {
  lay->SetCaption(QStringLiteral("Vägar"));

  // A group does nothing.
  map.Legend->Tree()->setCurrentItem(map.Legend->FirstNode());
  // No timer is armed for this call, so a window opened for a group would wait for input and hang
  // the test.
  map.Legend->ThemeProperties();

  map.Legend->Tree()->setCurrentItem(node);
  TGIS_Layer *shown = nullptr;
  // ThemeProperties blocks in the window's own event loop. The zero timer has to be set before the
  // call; it fires inside that loop, where the window is the active modal widget, and closes it.
  QTimer::singleShot(0, [&] {
    auto *frm = qobject_cast<TfrmLayerProps *>(QApplication::activeModalWidget());
    ASSERT_NE(frm, nullptr);
    shown = frm->Layer();
    frm->btnSaveAsDefault->click();
    frm->btnOk->click();
  });
  map.Legend->ThemeProperties();
  EXPECT_EQ(shown, lay);
  EXPECT_TRUE(QFile::exists(tmp.file("vag.shp.ini")));
  EXPECT_EQ(node->text(0), QStringLiteral("Vägar"));
}

TEST_F(LayerPropsForm, ADoubleClickOnALayerNodeOpensIt) {
  map.Legend->Tree()->setCurrentItem(node);
  TGIS_Layer *shown = nullptr;
  QTimer::singleShot(0, [&] {
    auto *frm = qobject_cast<TfrmLayerProps *>(QApplication::activeModalWidget());
    ASSERT_NE(frm, nullptr);
    shown = frm->Layer();
    frm->btnOk->click();
  });
  // Emitting the signal stands in for the mouse. It returns once the modal window is closed, and
  // by then the timer has filled in shown.
  emit map.Legend->Tree()->itemDoubleClicked(node, 0);
  EXPECT_EQ(shown, lay);
}

TEST_F(LayerPropsForm, TheKitsDialogOpensWithTheMainWindowsLegendAndChangesTheThemeOnOk) {
  // The legend is a child of the viewer's top-level window and is handed to nobody else. That the
  // dialog reports this very pointer shows that it was found there.
  auto *legend = new TGIS_ControlLegend(map.Viewer->window());
  legend->SetViewer(map.Viewer);
  TfrmLayerProps frm;
  frm.SetLayer(lay);
  // Cancel has to come first: it must leave the legend text empty, and after an accepted round the
  // text would already be set.
  for (bool ok : {false, true}) {
    TGIS_ControlLegend *given = nullptr;
    QTimer::singleShot(0, [&] {
      auto *dlg = qobject_cast<TGIS_ControlLegendForm *>(QApplication::activeModalWidget());
      ASSERT_NE(dlg, nullptr);
      given = dlg->Legend();
      dlg->edtLegend->setText(QStringLiteral("Vägnät"));
      if (ok) dlg->accept();
      else dlg->reject();
    });
    frm.btnLayerProperties->click();
    EXPECT_EQ(given, legend);
    EXPECT_EQ(lay->Params()->Legend, ok ? QStringLiteral("Vägnät") : QString());
  }
}
