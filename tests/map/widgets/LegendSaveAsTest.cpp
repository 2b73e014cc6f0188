// The table of contents' save commands: a theme saved in another format through its window comes
// back into the tree next to the theme, with every selected theme offered for merging; the map
// saved as KML asks for its file.
#include "plan/zkRBPDefs.h"
#include "editing/widgets/FLayerSaveAs.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisShape.h"
#include "map/widgets/zkLegend.h"
#include "MapTestSupport.h"
#include "TestSupport.h"
#include "core/widgets/zkDefsWindows.h"
#include "core/widgets/zkStatusBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

QString writeSquaresAt(const QString &path, double x) {
  TGIS_LayerSHP shp;
  shp.Build(path, GisNoWorld(), TGIS_ShapeType::Polygon);
  shp.SetCSByEPSG(3006);
  shp.AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 20);
  TGIS_Shape *a = shp.CreateShape();
  a->AddPart();
  for (TGIS_Point p : {TGIS_Point{x, 7000000}, TGIS_Point{x, 7000100}, TGIS_Point{x + 100, 7000100},
                       TGIS_Point{x + 100, 7000000}, TGIS_Point{x, 7000000}})
    a->AddPoint(p);
  a->SetField(QStringLiteral("Namn"), QStringLiteral("ruta"));
  shp.SaveAll();
  return path;
}

}  // namespace

TEST(LegendSaveAs, ASavedThemeComesBackIntoTheTreeWithTheSelectedThemesMerged) {
  TempDir tmp;
  MapHooks hooks;
  LegendMap map;
  map.Defs->SetExportDir(tmp.file("export"));
  QTreeWidget *tree = map.Legend->Tree();
  ASSERT_NE(tree, nullptr);
  QTreeWidgetItem *first = map.Legend->AddThemeSingle(writeSquaresAt(tmp.file("a.shp"), 500000), map.Legend->FirstNode());
  QTreeWidgetItem *second = map.Legend->AddThemeSingle(writeSquaresAt(tmp.file("b.shp"), 501000), map.Legend->FirstNode());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  map.Legend->Refresh();
  // The second theme is also shown by a node of its own: it is offered, and merged, once.
  QTreeWidgetItem *secondAgain = map.Legend->AddThemeSingle(TzkLegend::NodeLayer(second), map.Legend->FirstNode());
  ASSERT_NE(secondAgain, nullptr);
  tree->setCurrentItem(first);
  first->setSelected(true);
  second->setSelected(true);
  secondAgain->setSelected(true);

  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, "Sparning ok");
  size_t offered = 0;
  QString title;
  QTimer::singleShot(0, [&] {
    auto *frm = qobject_cast<TfrmLayerSaveAs *>(QApplication::activeModalWidget());
    ASSERT_NE(frm, nullptr);
    title = frm->windowTitle();
    offered = frm->Layers().size();
    frm->cbDeleteIfExistant->setChecked(true);
    frm->SetDeleteIfExistant(true);
    frm->btnOk->click();
  });
  map.Legend->SaveAsLayerClick();
  EXPECT_EQ(title, "Spara tema <a.shp> som ...");
  EXPECT_EQ(offered, 2u);
  EXPECT_TRUE(questions->Pending().isEmpty());
  // The saved file, both squares in it, is the node after the theme, selected.
  QTreeWidgetItem *saved = tree->currentItem();
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->text(0), "a");
  auto *lay = dynamic_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(saved));
  ASSERT_NE(lay, nullptr);
  EXPECT_EQ(QFileInfo(lay->Path()).absoluteFilePath(), QFileInfo(tmp.file("export/a.shp")).absoluteFilePath());
  int n = 0;
  for (TGIS_Shape *shp : lay->Loop()) n += shp ? 1 : 0;
  EXPECT_EQ(n, 2);
  EXPECT_TRUE(QFile::exists(tmp.file("export/a.zip")));
}

TEST(LegendSaveAs, SavingTheMapAsKMLAsksForTheFileAndWritesIt) {
  TempDir tmp;
  MapHooks hooks;
  LegendMap map;
  QTreeWidgetItem *node = map.Legend->AddThemeSingle(writeSquaresAt(tmp.file("a.shp"), 500000), map.Legend->FirstNode());
  ASSERT_NE(node, nullptr);
  ASSERT_NE(TzkLegend::NodeLayer(node), nullptr);
  TzkLegend::NodeLayer(node)->SetActive(true);
  map.Legend->Refresh();
  map.Viewer->SetVisibleExtent(GisExtent(499000, 6999000, 502000, 7002000));
  TStatusBar bar;
  bar.AddPanel(100);
  zkDefsWindows(map.Defs.get()).SetStatusBar(&bar);
  const struct Unset {
    TzkRBPDefs *defs;
    ~Unset() { zkDefsWindows(defs).SetStatusBar(nullptr); }
  } unset{map.Defs.get()};
  {
    ScopedScriptedQuestions questions;
    questions->ExpectSaveFile(tmp.file("karta.kml"));
    map.Legend->SaveAsKML();
  }
  QFile f(tmp.file("karta.kml"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll().count("<Placemark"), 1);
  EXPECT_EQ(bar.PanelText(0), "Kartan sparad i " + QDir::toNativeSeparators(tmp.file("karta.kml")));
  // A name with quotes, which the dialog splits into the quoted part ("Projekt "5"" gives 5.kml),
  // or several names: refused, and nothing written.
  bar.SetPanelText(0, QString());
  for (const QStringList &files : {QStringList{tmp.file("5.kml")}, QStringList{tmp.file("a.kml"), tmp.file("5.kml")}}) {
    ScopedScriptedQuestions questions;
    questions->Expect({.Kind = TQuestionKind::SaveFile, .Files = files, .NameSplit = files.size() == 1});
    questions->ExpectMessage(mrOk, QStringLiteral("Filnamnet kan inte innehålla citattecken"));
    map.Legend->SaveAsKML();
  }
  EXPECT_FALSE(QFile::exists(tmp.file("5.kml")));
  EXPECT_FALSE(QFile::exists(tmp.file("a.kml")));
  EXPECT_EQ(bar.PanelText(0), QString());
}
