// Saving a theme in another format: which features go (selected, within the map, both), merging
// further themes, the zip beside the output, the fixed WGS 84 of KML and GPX, every format read
// back by the kit and by ogrinfo, rasters in four formats, and the viewer's system after a raster
// save that fails.
#include "core/widgets/zkCSSelect.h"
#include "core/zkControlsTexts.h"
#include "core/widgets/zkStatusBar.h"
#include "editing/widgets/FLayerSaveAs.h"
#include "core/widgets/zkControlsForm.h"
#include "editing/zkLayerSaveAs.h"
#include "kit/GisCS.h"
#include "kit/GisLayerFactory.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisShape.h"
#include "MapFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

using mirvalo::test::TempDir;

namespace {

const TGIS_Point kOrigin{500000, 7000000};

struct SaveAs : MainMap {
  TempDir tmp;
  std::unique_ptr<TGIS_LayerSHP> theme;
  std::vector<std::unique_ptr<TGIS_Layer>> added;

  void SetUp() override {
    MainMap::SetUp();
    viewer.SetCSByEPSG(3006);
    viewer.SetVisibleExtent(GisExtent(kOrigin.X, kOrigin.Y, kOrigin.X + 400, kOrigin.Y + 200));
    defs->OnAddThemeMiscLayer = [this](std::unique_ptr<TGIS_Layer> lay) { added.push_back(std::move(lay)); };
    defs->OnLegendRefresh = [] {};
    // Squares of 20 m: A and D inside the map, B across its right edge, C outside; A and C selected.
    theme = squares(tmp.file("theme/rutor.shp"), {{10, 10}, {390, 50}, {600, 50}, {100, 100}});
    ASSERT_NE(theme->GetShape(1), nullptr);
    theme->GetShape(1)->SetSelected(true);
    ASSERT_NE(theme->GetShape(3), nullptr);
    theme->GetShape(3)->SetSelected(true);
  }
  void TearDown() override {
    defs->OnAddThemeMiscLayer = nullptr;
    defs->OnLegendRefresh = nullptr;
    MainMap::TearDown();
  }

  // A polygon shapefile in SWEREF 99 TM of 20 m squares at corners relative to kOrigin, opened.
  static std::unique_ptr<TGIS_LayerSHP> squares(const QString &path, const std::vector<TGIS_Point> &corners,
                                                const QString &field = QStringLiteral("Namn")) {
    QDir().mkpath(QFileInfo(path).path());
    {
      TGIS_LayerSHP lay;
      lay.Build(path, GisNoWorld(), TGIS_ShapeType::Polygon);
      lay.SetCSByEPSG(3006);
      lay.AddField(field, TGIS_FieldType::String, 20);
      lay.AddField(QStringLiteral("Yta"), TGIS_FieldType::Float, 12, 2);
      int n = 0;
      for (const TGIS_Point &c : corners) {
        TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Polygon);
        shp->AddPart();
        const double x = kOrigin.X + c.X, y = kOrigin.Y + c.Y;
        for (const TGIS_Point &p : {GisPoint(x, y), GisPoint(x, y + 20), GisPoint(x + 20, y + 20), GisPoint(x + 20, y),
                                    GisPoint(x, y)})
          shp->AddPoint(p);
        shp->SetField(field, QStringLiteral("ruta %1").arg(++n));
        shp->SetField(QStringLiteral("Yta"), 400.0);
      }
      lay.SaveAll();
    }
    auto lay = std::make_unique<TGIS_LayerSHP>();
    lay->SetPath(path);
    lay->Open();
    return lay;
  }

  static std::unique_ptr<TGIS_Layer> reopen(const QString &path) {
    std::unique_ptr<TGIS_Layer> lay = GisCreateLayer(QFileInfo(path).completeBaseName(), path);
    if (lay) lay->Open();
    return lay;
  }
  static int countOf(const QString &path) {
    auto lay = reopen(path);
    auto *vec = dynamic_cast<TGIS_LayerVector *>(lay.get());
    if (!vec) return -1;
    int n = 0;
    for (TGIS_Shape *shp : vec->Loop()) n += shp ? 1 : 0;
    return n;
  }
  // The names inside a zip archive, sorted.
  QStringList zipEntries(const QString &zip) {
    const QString out = tmp.file("unzipped-" + QFileInfo(zip).completeBaseName());
    QDir(out).removeRecursively();
    EXPECT_TRUE(defs->UnZip(zip, out));
    QStringList names = QDir(out).entryList(QDir::Files);
    names.sort();
    return names;
  }
};

}  // namespace

TEST_F(SaveAs, CountsAndWhichFeaturesGo) {
  TzkLayerSaveAs engine;
  engine.SetLayerVec(theme.get());
  EXPECT_EQ(engine.CountObj(), 4);
  EXPECT_EQ(engine.CountSelected(), 2);
  // B lies partly inside the map and counts.
  EXPECT_EQ(engine.CountVisibleExtent(), 3);
  EXPECT_EQ(engine.CountVisibleExtentSelected(), 1);
  EXPECT_EQ(zkCSSelectPanel(zkDefs)->CSSelectEPSG(), 3006);

  struct Case {
    const char *name;
    bool selected, visible;
    QStringList names;
  };
  for (const Case &c : {Case{"whole", false, false, {"ruta 1", "ruta 2", "ruta 3", "ruta 4"}},
                        Case{"selected", true, false, {"ruta 1", "ruta 3"}},
                        Case{"visible", false, true, {"ruta 1", "ruta 2", "ruta 4"}},
                        Case{"both", true, true, {"ruta 1"}}}) {
    SCOPED_TRACE(c.name);
    const QString out = tmp.file(QStringLiteral("out/%1.shp").arg(c.name));
    TzkLayerSaveAs saveAs;
    saveAs.SetLayerVec(theme.get());
    saveAs.SetPathOut(out);
    saveAs.SetSaveSelectedOnly(c.selected);
    saveAs.SetVisibleExtent(c.visible);
    saveAs.SetAdd2Viewer(false);
    ASSERT_TRUE(saveAs.Execute()) << saveAs.Log().join('\n').toStdString();
    auto back = reopen(out);
    ASSERT_TRUE(back);
    QStringList names;
    for (TGIS_Shape *shp : static_cast<TGIS_LayerVector *>(back.get())->Loop()) names << shp->GetFieldAsString("Namn");
    names.sort();
    EXPECT_EQ(names, c.names);
    const auto info = mirvalo::test::ogrinfoSummary(out);
    if (info.Ran) {
      EXPECT_EQ(info.ExitCode, 0) << info.Err.toStdString();
    }
  }
}

TEST_F(SaveAs, FurtherThemesAreMergedWithTheirOwnFieldsAndTheResultGoesToTheLegend) {
  auto other = squares(tmp.file("theme/andra.shp"), {{200, 20}, {250, 20}}, QStringLiteral("Typ"));
  const QString out = tmp.file("out/merged.shp");
  TzkLayerSaveAs saveAs;
  saveAs.SetLayerVec(theme.get());
  saveAs.SetPathOut(out);
  saveAs.SetSaveSelectedOnly(true);
  saveAs.LayersIn() = {theme.get(), other.get()};
  ASSERT_TRUE(saveAs.Execute()) << saveAs.Log().join('\n').toStdString();
  // The selection applies to the saved theme only: its two selected and both of the other.
  ASSERT_EQ(added.size(), 1u);
  auto *lay = dynamic_cast<TGIS_LayerVector *>(added[0].get());
  ASSERT_NE(lay, nullptr);
  EXPECT_EQ(lay->Caption(), "merged");
  EXPECT_EQ(countOf(out), 4);
  auto back = reopen(out);
  ASSERT_TRUE(back);
  QStringList typ;
  for (TGIS_Shape *shp : static_cast<TGIS_LayerVector *>(back.get())->Loop())
    if (!shp->GetFieldAsString("Typ").isEmpty()) typ << shp->GetFieldAsString("Typ");
  EXPECT_EQ(typ, (QStringList{"ruta 1", "ruta 2"}));
}

// The zip holds the format's own files; the settings file "name.shp.ini" is written but not zipped.
TEST_F(SaveAs, TheZipHoldsTheFormatsFilesButNotTheSettingsFile) {
  const QString out = tmp.file("out/med ini.shp");
  TzkLayerSaveAs saveAs;
  saveAs.SetLayerVec(theme.get());
  saveAs.SetPathOut(out);
  saveAs.SetSaveParams(true);
  saveAs.SetAdd2Viewer(false);
  ASSERT_TRUE(saveAs.Execute()) << saveAs.Log().join('\n').toStdString();
  EXPECT_TRUE(QFileInfo::exists(out + ".ini"));
  EXPECT_EQ(zipEntries(tmp.file("out/med ini.zip")),
            (QStringList{"med ini.dbf", "med ini.prj", "med ini.shp", "med ini.shx"}));
}

// Every vector format reads back through the kit and ogrinfo; KML and GPX are in WGS 84 whatever
// the chooser says, the others in the chosen system.
TEST_F(SaveAs, EveryVectorFormatReadsBack) {
  struct Case {
    TzkLayerSaveAsVectorFormat format;
    const char *ext;
    int epsg;
  };
  for (const Case &c : {Case{lsaShape, "shp", 3006}, Case{lsaKML, "kml", 4326}, Case{lsaGPX, "gpx", 4326},
                        Case{lsaMIF, "mif", 3006}, Case{lsaTAB, "tab", 3006}}) {
    SCOPED_TRACE(c.ext);
    // GPX holds points and lines, not areas: its theme is the squares' corners.
    std::unique_ptr<TGIS_LayerVector> points;
    TGIS_LayerVector *src = theme.get();
    if (c.format == lsaGPX) {
      points = std::make_unique<TGIS_LayerVector>();
      points->SetCSByEPSG(3006);
      points->Build(QString(), GisNoWorld(), TGIS_ShapeType::Point);
      points->AddField("Namn", TGIS_FieldType::String, 20);
      points->AddField("Beskrivning", TGIS_FieldType::String, 40);
      for (TGIS_Shape *s : theme->Loop()) {
        TGIS_Shape *p = points->CreateShape(TGIS_ShapeType::Point);
        p->AddPart();
        p->AddPoint(s->GetFirstPoint());
        p->SetField("Namn", s->GetFieldAsString("Namn"));
        p->SetField("Beskrivning", QStringLiteral("hörn"));
      }
      src = points.get();
    }
    const QString out = tmp.file(QStringLiteral("formats/ut.%1").arg(c.ext));
    TzkLayerSaveAs saveAs;
    saveAs.SetLayerVec(src);
    saveAs.SetFormatVector(c.format);
    saveAs.SetPathOut(out);
    saveAs.SetAdd2Viewer(false);
    ASSERT_TRUE(saveAs.Execute()) << saveAs.Log().join('\n').toStdString();
    auto back = reopen(out);
    auto *vec = dynamic_cast<TGIS_LayerVector *>(back.get());
    ASSERT_NE(vec, nullptr);
    ASSERT_TRUE(vec->CS());
    // MapInfo keeps the system as its own parameters (no code, no datum name): its points are
    // those of the chosen system all the same.
    const auto chosen = TGIS_CSFactory::ByEPSG(c.epsg);
    const TGIS_Point probe = c.epsg == 4326 ? GisPoint(15, 63) : kOrigin;
    const TGIS_Point moved = vec->CS()->ToCS(*chosen, probe);
    EXPECT_NEAR(moved.X, probe.X, c.epsg == 4326 ? 1e-7 : 0.01) << vec->CS()->Description().toStdString();
    EXPECT_NEAR(moved.Y, probe.Y, c.epsg == 4326 ? 1e-7 : 0.01);
    int n = 0;
    QStringList names;
    for (TGIS_Shape *shp : vec->Loop()) {
      ++n;
      const TGIS_Point p = shp->GetFirstPoint();
      if (c.epsg == 4326) {
        EXPECT_NEAR(p.X, 15.0, 0.1);
        EXPECT_NEAR(p.Y, 63.1, 0.1);
      } else {
        EXPECT_NEAR(p.X, kOrigin.X, 1000);
      }
      // KML keeps the label field as each placemark's name only.
      const QString label = c.format == lsaKML ? QStringLiteral("Name") : QStringLiteral("Namn");
      if (vec->FindField(label) >= 0) names << shp->GetFieldAsString(label);
    }
    EXPECT_EQ(n, 4);
    // The label of KML placemarks is the first field; GPX keeps both fields by their names.
    EXPECT_EQ(names, (QStringList{"ruta 1", "ruta 2", "ruta 3", "ruta 4"}));
    if (c.format == lsaGPX) {
      EXPECT_GE(vec->FindField("Beskrivning"), 0);
    }
    const auto info = mirvalo::test::ogrinfoSummary(out);
    if (info.Ran) {
      EXPECT_EQ(info.ExitCode, 0) << info.Err.toStdString();
    }
  }
}

TEST_F(SaveAs, TheOutputNeverReplacesTheTheme) {
  TzkLayerSaveAs saveAs;
  saveAs.SetLayerVec(theme.get());
  saveAs.SetPathOut(theme->Path());
  saveAs.SetAdd2Viewer(false);
  EXPECT_FALSE(saveAs.Execute());
  EXPECT_EQ(saveAs.Log(), QStringList{"Källa och destinationen kan ej vara samma"});
  EXPECT_EQ(countOf(theme->Path()), 4);
}

namespace {

// A 40 x 20 pixel GeoTIFF over the viewer's map, left half red, right half blue.
QString writeRaster(const QString &path) {
  TGIS_LayerPixel out;
  QDir().mkpath(QFileInfo(path).path());
  out.Build(path, TGIS_CSFactory::ByEPSG(3006), GisExtent(kOrigin.X, kOrigin.Y, kOrigin.X + 400, kOrigin.Y + 200), 40,
            20, {});
  out.Bitmap().fill(Qt::blue);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) out.Bitmap().setPixelColor(x, y, Qt::red);
  out.SaveData();
  return path;
}

}  // namespace

TEST_F(SaveAs, EveryRasterFormatReadsBackGeoreferenced) {
  TGIS_LayerPixel src;
  src.SetPath(writeRaster(tmp.file("raster/kalla.tif")));
  src.Open();
  struct Case {
    TzkLayerSaveAsPixelFormat format;
    const char *ext;
    const char *world;
  };
  for (const Case &c : {Case{lsaJPG, "jpg", "jgw"}, Case{lsaBMP, "bmp", "bpw"}, Case{lsaPNG, "png", "pgw"},
                        Case{lsaTIF, "tif", "tfw"}}) {
    SCOPED_TRACE(c.ext);
    const QString out = tmp.file(QStringLiteral("raster/ut.%1").arg(c.ext));
    TzkLayerSaveAs saveAs;
    saveAs.SetLayerPix(&src);
    saveAs.SetFormatPixel(c.format);
    saveAs.SetPathOut(out);
    ASSERT_TRUE(saveAs.Execute()) << saveAs.Log().join('\n').toStdString();
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added.back()->Caption(), "ut");
    EXPECT_EQ(added.back()->Path(), out);
    added.clear();
    auto back = reopen(out);
    auto *pix = dynamic_cast<TGIS_LayerPixel *>(back.get());
    ASSERT_NE(pix, nullptr);
    EXPECT_NEAR(pix->Extent().XMin, kOrigin.X, 1e-6);
    EXPECT_NEAR(pix->Extent().YMax, kOrigin.Y + 200, 1e-6);
    TGIS_Color left, right;
    std::vector<double> values;
    ASSERT_TRUE(pix->Locate(GisPoint(kOrigin.X + 50, kOrigin.Y + 100), left, values));
    ASSERT_TRUE(pix->Locate(GisPoint(kOrigin.X + 350, kOrigin.Y + 100), right, values));
    EXPECT_GT(left.R(), 200);
    EXPECT_GT(right.B(), 200);
    const QStringList zipped = zipEntries(tmp.file(QStringLiteral("raster/ut.zip")));
    EXPECT_TRUE(zipped.contains(QStringLiteral("ut.%1").arg(c.world))) << zipped.join(',').toStdString();
    EXPECT_TRUE(zipped.contains(QStringLiteral("ut.prj"))) << zipped.join(',').toStdString();
  }
}

// The viewer keeps its own system whatever the raster save does, also when it fails.
TEST_F(SaveAs, ARasterSaveGivesTheViewerItsSystemBack) {
  TGIS_LayerPixel src;
  src.SetPath(writeRaster(tmp.file("raster/kalla.tif")));
  src.Open();
  defs->SetRefSysEPSG(3021);
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    TzkLayerSaveAs saveAs;
    saveAs.SetLayerPix(&src);
    zkCSSelectPanel(zkDefs)->SetCSSelectEPSG(3006);
    saveAs.SetFormatPixel(lsaPNG);
    // A folder that cannot be made: a file stands where it should be.
    const QString blocker = tmp.write("blocker", "x");
    saveAs.SetPathOut(fails ? blocker + "/ut.png" : tmp.file("raster/ok.png"));
    saveAs.SetAdd2Viewer(false);
    viewer.SetCSByEPSG(4326);
    EXPECT_EQ(saveAs.Execute(), !fails) << saveAs.Log().join('\n').toStdString();
    ASSERT_NE(viewer.CS(), nullptr);
    EXPECT_EQ(viewer.CS()->EPSG(), 4326);
    EXPECT_EQ(saveAs.Log().isEmpty(), !fails);
  }
}

// The window: a theme without path or caption proposes "_"; choosing a format changes the
// extension; the refusals come before anything is written.
TEST_F(SaveAs, TheWindowProposesNamesAndRefusesBadChoices) {
  TGIS_LayerVector unnamed;
  unnamed.Build(QString(), GisNoWorld(), TGIS_ShapeType::Point);
  {
    TfrmLayerSaveAs frm;
    frm.SetLayer(&unnamed);
    EXPECT_EQ(QFileInfo(frm.SaveAs().PathOut()).fileName(), "_.shp");
    EXPECT_FALSE(frm.rbSelected->isEnabled());
  }
  theme->SetCaption("rutor.shp");
  TfrmLayerSaveAs frm;
  frm.SetLayer(theme.get());
  EXPECT_EQ(frm.windowTitle(), "Spara tema <rutor.shp> som ...");
  EXPECT_EQ(QFileInfo(frm.SaveAs().PathOut()).fileName(), "rutor.shp");
  EXPECT_EQ(frm.lblCountObjVisibleExtent->text(), "3");
  frm.cmbFormat->setCurrentIndex(lsaKML);
  frm.cmbFormatCloseUp();
  EXPECT_EQ(QFileInfo(frm.SaveAs().PathOut()).fileName(), "rutor.kml");
  EXPECT_EQ(frm.FormatVector(), lsaKML);

  frm.cmbFormat->setCurrentIndex(lsaShape);
  frm.cmbFormatCloseUp();
  frm.SetPathOut(theme->Path());
  frm.cbDeleteIfExistant->setChecked(true);
  frm.btnOkClick();
  EXPECT_EQ(frm.barStat->currentMessage(), "Källa och destinationen kan ej vara samma");

  const QString existing = tmp.write("out/finns.shp", "x");
  frm.SetPathOut(existing);
  frm.cbDeleteIfExistant->setChecked(false);
  frm.btnOkClick();
  EXPECT_EQ(frm.barStat->currentMessage(), "Destinationen finns redan");
  QFile f(existing);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "x");
  f.close();

  // The theme freed while the window is open: Ok refuses and writes nothing.
  const QString out = tmp.file("out/ny.shp");
  frm.SetPathOut(out);
  theme.reset();
  frm.btnOkClick();
  EXPECT_EQ(frm.barStat->currentMessage(), "Temat finns inte längre i kartan");
  EXPECT_FALSE(QFileInfo::exists(out));
}
