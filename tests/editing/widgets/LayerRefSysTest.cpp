// Moving a layer file into another reference system: the proposed target, the rewrite through
// the map's own layer, refusals, all-or-nothing on a point that cannot be moved, and the window
// with the shared chooser and its settings.
#include "core/widgets/zkCSSelect.h"
#include "core/zkControlsTexts.h"
#include "core/zkLanguage.h"
#include "EditingDefs.h"
#include "editing/widgets/FLayerRefSys.h"
#include "editing/zkLayerRefSys.h"
#include "kit/GisCS.h"
#include "kit/GisException.h"
#include "kit/formats/GisLayerCSV.h"
#include "kit/formats/GisLayerJSON.h"
#include "kit/formats/GisLayerKML.h"
#include "kit/formats/GisLayerMIF.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisLayerFactory.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>

#include <gtest/gtest.h>

using mirvalo::test::TempDir;

namespace {

// A polygon shapefile of squares of 100 m (or 0.001 degrees) at the given corners.
QString writeSquares(const QString &path, int epsg, const std::vector<TGIS_Point> &corners, bool withPrj = true) {
  TGIS_LayerSHP lay;
  lay.Build(path, GisNoWorld(), TGIS_ShapeType::Polygon);
  lay.AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 20);
  if (withPrj) lay.SetCSByEPSG(epsg);
  const double d = epsg == 4326 ? 0.001 : 100;
  int n = 0;
  for (const TGIS_Point &c : corners) {
    TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Polygon);
    shp->AddPart();
    for (const TGIS_Point &p : {c, GisPoint(c.X, c.Y + d), GisPoint(c.X + d, c.Y + d), GisPoint(c.X + d, c.Y), c})
      shp->AddPoint(p);
    shp->SetField(QStringLiteral("Namn"), QStringLiteral("ruta %1").arg(++n));
  }
  lay.SaveAll();
  return path;
}

std::unique_ptr<TGIS_LayerSHP> reopen(const QString &path) {
  auto lay = std::make_unique<TGIS_LayerSHP>();
  lay->SetPath(path);
  lay->Open();
  return lay;
}

QByteArray bytesOf(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const TGIS_Point kSweref{500000, 7000000};

// The definitions object the window and the viewer lookup need, for a test.
class Defs {
public:
  Defs() : defs_(std::make_unique<EditingDefs>()) {}
  EditingDefs *operator->() { return defs_.get(); }

private:
  std::unique_ptr<EditingDefs> defs_;
};

}  // namespace

TEST(LayerRefSys, ProposesTheOtherNationalGridAndKeepsAnyOtherTarget) {
  TempDir dir;
  struct Case {
    int epsgIn;
    bool withPrj;
    int targetBefore;
    int proposed;
  };
  for (const Case &c : {Case{3006, true, 3006, 2400}, Case{2400, true, 2400, 3006}, Case{4326, true, 3857, 3857},
                        Case{3006, false, 3006, 2400}}) {
    SCOPED_TRACE(c.epsgIn);
    const TGIS_Point corner = c.epsgIn == 4326 ? GisPoint(18, 66) : c.epsgIn == 2400 ? GisPoint(1600000, 7000000) : kSweref;
    const QString path = writeSquares(dir.file(QStringLiteral("in%1%2.shp").arg(c.epsgIn).arg(c.withPrj)), c.epsgIn,
                                      {corner}, c.withPrj);
    TzkLayerRefSys refSys;
    refSys.SetRefSysOut(c.targetBefore);
    refSys.InPathSet(path);
    ASSERT_NE(refSys.Layer(), nullptr);
    EXPECT_FALSE(refSys.LayerIsViewers());
    // A file without a stored system gets one from its coordinates (six digits: SWEREF 99 TM).
    EXPECT_EQ(refSys.RefSysIn(), c.epsgIn);
    EXPECT_EQ(refSys.RefSysOut(), c.proposed);
  }
}

TEST(LayerRefSys, RewritesEveryPointAndRefusesTheSameSystemAfterwards) {
  TempDir dir;
  const QString path = writeSquares(dir.file(QStringLiteral("karn_vinter.shp")), 3006, {kSweref, GisPoint(510000, 7010000)});
  TzkLayerRefSys refSys;
  EXPECT_FALSE(refSys.Execute());
  EXPECT_EQ(refSys.Status(), QStringLiteral("Filnamn in måste anges"));
  refSys.InPathSet(dir.file(QStringLiteral("saknas.shp")));
  EXPECT_EQ(refSys.Layer(), nullptr);
  EXPECT_FALSE(refSys.Execute());
  EXPECT_EQ(refSys.Status(), QStringLiteral("Filnamn in måste anges"));

  refSys.InPathSet(path);
  ASSERT_EQ(refSys.RefSysOut(), 2400);
  ASSERT_TRUE(refSys.Execute()) << refSys.Status().toStdString();
  EXPECT_EQ(refSys.Status(), QStringLiteral("Referenssystem ändrat"));
  EXPECT_FALSE(refSys.Execute());
  EXPECT_EQ(refSys.Status(), QStringLiteral("Referenssystem ut måste vara skillt från referenssystem in"));

  // The file is in RT90 with the points PROJ gives, its fields and the system in "x.prj".
  const auto sweref = TGIS_CSFactory::ByEPSG(3006);
  const auto rt90 = TGIS_CSFactory::ByEPSG(2400);
  auto lay = reopen(path);
  ASSERT_NE(lay->CS(), nullptr);
  ASSERT_EQ(lay->CS()->EPSG(), 2400);
  EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("karn_vinter.prj"))));
  EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("karn_vinter.shp.prj"))));
  TGIS_Shape *first = lay->GetShape(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetFieldAsString(QStringLiteral("Namn")), QStringLiteral("ruta 1"));
  const TGIS_Point want = sweref->ToCS(*rt90, kSweref);
  EXPECT_NEAR(first->GetPoint(0, 0).X, want.X, 0.01);
  EXPECT_NEAR(first->GetPoint(0, 0).Y, want.Y, 0.01);
  ASSERT_NE(lay->GetShape(2), nullptr);
  EXPECT_EQ(lay->GetShape(2)->GetNumPoints(), 5);

  const mirvalo::test::OgrinfoResult info = mirvalo::test::ogrinfoSummary(path);
  if (info.Ran) {
    EXPECT_EQ(info.ExitCode, 0) << info.Err.toStdString();
    EXPECT_TRUE(info.Out.contains(QStringLiteral("Feature Count: 2"))) << info.Out.toStdString();
    EXPECT_TRUE(info.Out.contains(QStringLiteral("RT90"))) << info.Out.toStdString();
  }
}

TEST(LayerRefSys, APointThatCannotBeMovedLeavesLayerAndFileAsTheyWere) {
  TempDir dir;
  // The second square lies beyond the pole: no projected system has a place for it.
  const QString path = writeSquares(dir.file(QStringLiteral("wgs.shp")), 4326, {GisPoint(18, 66), GisPoint(18, 95)});
  const QByteArray shp = bytesOf(path);
  const QByteArray prj = bytesOf(dir.file(QStringLiteral("wgs.prj")));
  TzkLayerRefSys refSys;
  refSys.InPathSet(path);
  refSys.SetRefSysOut(3006);
  EXPECT_FALSE(refSys.Execute());
  EXPECT_FALSE(refSys.Status().isEmpty());
  EXPECT_NE(refSys.Status(), QStringLiteral("Referenssystem ändrat"));

  TGIS_LayerVector *lay = refSys.Layer();
  ASSERT_NE(lay, nullptr);
  ASSERT_NE(lay->CS(), nullptr);
  EXPECT_EQ(lay->CS()->EPSG(), 4326);
  EXPECT_FALSE(lay->MustSave());
  ASSERT_NE(lay->GetShape(1), nullptr);
  EXPECT_DOUBLE_EQ(lay->GetShape(1)->GetPoint(0, 0).X, 18);
  EXPECT_DOUBLE_EQ(lay->GetShape(1)->GetPoint(0, 0).Y, 66);
  EXPECT_EQ(bytesOf(path), shp);
  EXPECT_EQ(bytesOf(dir.file(QStringLiteral("wgs.prj"))), prj);
}

namespace {
// An empty point layer in SWEREF 99 TM, written by a format's own writer.
template <class Layer> QString writeEmpty(const QString &path) {
  Layer lay;
  lay.Build(path, GisNoWorld(), TGIS_ShapeType::Point);
  lay.SetCSByEPSG(3006);
  lay.AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 20);
  lay.SaveAll();
  return path;
}
}  // namespace

// An empty file has no points to move: its new system is all there is to write. A format that
// holds it gets it; one that cannot is told, and the file stays as it was.
TEST(LayerRefSys, AnEmptyFileGetsTheSystemOrIsToldItsFormatCannotHoldIt) {
  TempDir dir;
  struct Case {
    QString Path;
    bool Holds;
  };
  const Case cases[] = {{writeEmpty<TGIS_LayerJSON>(dir.file(QStringLiteral("json.geojson"))), true},
                        {writeEmpty<TGIS_LayerMIF>(dir.file(QStringLiteral("mif.mif"))), true},
                        {writeEmpty<TGIS_LayerCSV>(dir.file(QStringLiteral("csv.csv"))), true},
                        {writeEmpty<TGIS_LayerTAB>(dir.file(QStringLiteral("tab.tab"))), false},   // a table without a map
                        {writeEmpty<TGIS_LayerKML>(dir.file(QStringLiteral("kml.kml"))), false}};   // degrees only
  // The files as they are (the folder's own time aside: a refused save leaves no file behind).
  const auto files = [&] {
    const std::string state = mirvalo::test::folderState(dir.path());
    return state.substr(state.find('\n') + 1);
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Path.toStdString());
    const std::string before = files();
    int in = 0;
    bool done = false;
    QString status;
    {
      TzkLayerRefSys refSys;
      refSys.InPathSet(c.Path);
      ASSERT_NE(refSys.Layer(), nullptr);
      in = refSys.RefSysIn();
      refSys.SetRefSysOut(in == 2400 ? 3006 : 2400);
      done = refSys.Execute();
      status = refSys.Status();
    }
    std::unique_ptr<TGIS_Layer> back = GisCreateLayer(QString(), c.Path);
    ASSERT_NE(back, nullptr);
    back->Open();
    if (c.Holds) {
      ASSERT_NE(back->CS(), nullptr);
      EXPECT_TRUE(done) << status.toStdString();
      EXPECT_EQ(status, QStringLiteral("Referenssystem ändrat"));
      // RT90 as the format spells it: a point of the grid lies where RT90 puts it.
      const TGIS_Point there = back->CS()->ToWGS(GisPoint(1500000, 7000000));
      const TGIS_Point want = TGIS_CSFactory::ByEPSG(2400)->ToWGS(GisPoint(1500000, 7000000));
      EXPECT_NEAR(there.X, want.X, 1e-6) << back->CS()->WKT().toStdString();
      EXPECT_NEAR(there.Y, want.Y, 1e-6) << back->CS()->WKT().toStdString();
    } else {
      EXPECT_FALSE(done);
      EXPECT_NE(status, QStringLiteral("Referenssystem ändrat"));
      EXPECT_FALSE(status.isEmpty());
      EXPECT_EQ(files(), before);
    }
  }
}

TEST(LayerRefSys, AFileTheMapHoldsIsRewrittenThroughTheMapsOwnLayer) {
  TempDir dir;
  const QString path = writeSquares(dir.file(QStringLiteral("bete_host.shp")), 3006, {kSweref});
  Defs defs;
  TGIS_ViewerWnd viewer;
  defs->SetViewer(&viewer, &viewer);
  auto own = std::make_unique<TGIS_LayerSHP>();
  own->SetName(QStringLiteral("bete_host"));
  own->SetPath(path);
  own->SetScope(QStringLiteral("Namn = 'ingen'"));  // every shape moves, whatever the map shows
  TGIS_LayerSHP *mapLayer = viewer.Add(std::move(own));
  {
    TzkLayerRefSys refSys;
    refSys.InPathSet(path);
    ASSERT_EQ(refSys.Layer(), mapLayer);
    EXPECT_TRUE(refSys.LayerIsViewers());
    ASSERT_TRUE(refSys.Execute()) << refSys.Status().toStdString();
  }
  // The engine is gone; the map's layer lives on, moved, with its filter.
  ASSERT_EQ(viewer.Count(), 1);
  ASSERT_NE(mapLayer->CS(), nullptr);
  EXPECT_EQ(mapLayer->CS()->EPSG(), 2400);
  EXPECT_EQ(mapLayer->Scope(), QStringLiteral("Namn = 'ingen'"));
  mapLayer->SetScope(QString());
  ASSERT_NE(mapLayer->GetShape(1), nullptr);
  EXPECT_GT(mapLayer->GetShape(1)->GetPoint(0, 0).X, 1000000);
  ASSERT_NE(reopen(path)->CS(), nullptr);
  EXPECT_EQ(reopen(path)->CS()->EPSG(), 2400);
  defs->SetViewer(nullptr, nullptr);
}

namespace {

// A map layer whose save stops at one step as a crash would: the folder is copied as the disk
// holds it then (a dead program's lock aside), and the save goes no further.
class StoppedSHP : public TGIS_LayerSHP {
public:
  QString StopAt, Crash;

protected:
  void saveStage(const QString &stage) override {
    if (stage != StopAt) return;
    const QDir folder = QFileInfo(Path()).dir();
    QDir().mkpath(Crash);
    for (const QString &f : folder.entryList(QDir::Files))
      if (!f.endsWith(QLatin1String(".~lock"))) QFile::copy(folder.filePath(f), Crash + u'/' + f);
    throw EGIS_Exception(QStringLiteral("stopped"));
  }
};

}  // namespace

// Stopped before its journal the rewrite leaves SWEREF 99 TM coordinates with their system;
// stopped after it, the file opens in RT90 with RT90 coordinates.
TEST(LayerRefSys, AnInterruptedRewriteLeavesCoordinatesAndSystemTogether) {
  const struct {
    const char *stopAt;
    int epsg;
  } cases[] = {{"journal", 3006}, {"aside.prj", 2400}, {"place.shp", 2400}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.stopAt);
    TempDir dir;
    const QString path = writeSquares(dir.file(QStringLiteral("karn_var.shp")), 3006, {kSweref});
    Defs defs;
    TGIS_ViewerWnd viewer;
    defs->SetViewer(&viewer, &viewer);
    auto own = std::make_unique<StoppedSHP>();
    own->SetName(QStringLiteral("karn_var"));
    own->SetPath(path);
    own->StopAt = QLatin1String(c.stopAt);
    own->Crash = dir.file(QStringLiteral("krasch"));
    viewer.Add(std::move(own));
    {
      TzkLayerRefSys refSys;
      refSys.InPathSet(path);
      ASSERT_EQ(refSys.RefSysOut(), 2400);
      EXPECT_FALSE(refSys.Execute());
    }
    // Opening the file completes a save that reached its journal.
    auto lay = reopen(dir.file(QStringLiteral("krasch/karn_var.shp")));
    ASSERT_NE(lay->CS(), nullptr);
    EXPECT_EQ(lay->CS()->EPSG(), c.epsg);
    ASSERT_NE(lay->GetShape(1), nullptr);
    EXPECT_EQ(lay->GetShape(1)->GetPoint(0, 0).X > 1000000, c.epsg == 2400);
    defs->SetViewer(nullptr, nullptr);
  }
}

TEST(LayerRefSysForm, BorrowsTheChooserRewritesAndRemembersItsChoice) {
  TempDir dir;
  const QString path = writeSquares(dir.file(QStringLiteral("nyckel_var.shp")), 3006, {kSweref});
  Defs defs;
  TzkCSSelectPanel *pan = zkCSSelectPanel(zkDefs);
  QWidget *home = pan->parentWidget();
  const QString ownHeader = pan->hdrCSSelectRefSys->text();
  const QString ownOther = pan->rbCSSelectOther->text();
  {
    TzkLayerRefSysForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Ändra referenssystem för ett skikt"));
    EXPECT_EQ(pan->parentWidget(), form.panRefSysOut);
    EXPECT_TRUE(form.lblPathIn->text().isEmpty());
    EXPECT_FALSE(pan->isEnabled()) << "no layer, no choice";
    form.btnOk->click();
    EXPECT_EQ(form.StatusBar->currentMessage(), QStringLiteral("Filnamn in måste anges"));

    form.InPathSet(path);
    EXPECT_TRUE(pan->isEnabled());
    EXPECT_FALSE(pan->rbCSSelectSweRef99->isEnabled()) << "the layer's own system";
    EXPECT_TRUE(pan->rbCSSelectRT90->isChecked());
    EXPECT_EQ(form.RefSysOut(), 2400);
    pan->rbCSSelectOther->click();
    EXPECT_EQ(form.RefSysOut(), 2400) << "other keeps the target until the list gives one";
    form.btnOk->click();
    EXPECT_EQ(form.StatusBar->currentMessage(), QStringLiteral("Referenssystem ändrat"));
    ASSERT_NE(reopen(path)->CS(), nullptr);
    EXPECT_EQ(reopen(path)->CS()->EPSG(), 2400);
  }
  EXPECT_EQ(pan->parentWidget(), home);
  EXPECT_TRUE(pan->rbCSSelectSweRef99->isEnabled());
  // Back home with its own captions, the button naming the chosen system again.
  EXPECT_EQ(pan->hdrCSSelectRefSys->text(), ownHeader);
  EXPECT_FALSE(pan->hdrCSSelectRefSys->isHidden());
  EXPECT_EQ(pan->rbCSSelectOther->text(), ownOther);
  EXPECT_EQ(pan->btnCSSelect->text(), TGIS_CSFactory::ByEPSG(2400)->WKT());

  // The next window starts on the same file, now in RT90, and proposes SWEREF 99 TM.
  TzkLayerRefSysForm again;
  EXPECT_EQ(again.lblPathIn->text(), path);
  EXPECT_FALSE(pan->rbCSSelectRT90->isEnabled());
  EXPECT_TRUE(pan->rbCSSelectSweRef99->isChecked());
  EXPECT_EQ(again.RefSysOut(), 3006);
}

// While the window holds the chooser, the chooser shows the window's captions in the program's
// language: no header of its own, and a list button that keeps its caption whatever is chosen.
TEST(LayerRefSysForm, TheChooserShowsTheWindowsCaptionsInTheProgramLanguage) {
  TempDir dir;
  const QString path = writeSquares(dir.file(QStringLiteral("bygd.shp")), 3006, {kSweref});
  Defs defs;
  TzkLanguage *lang = zkDefs->Language();
  const TzkLang before = zkProgramLanguage();
  struct Restore {
    TzkLanguage *lang;
    TzkLang id;
    ~Restore() { lang->LanguageSet(id, TzkLanguage::Texts(id), true); }
  } restore{lang, before};
  struct Case {
    TzkLang id;
    const char *sweref, *rt90, *other, *button, *title;
  };
  const Case cases[] = {
      {blSwedish, "SweRef 99 TM", "RT90", "Annat, välj från lista", "Välj från lista", "Ändra referenssystem för ett skikt"},
      {blEnglish, "SweRef 99 TM", "RT90", "Other, select from list", "Select from list", "Change reference system of a theme"},
  };
  TzkCSSelectPanel *pan = zkCSSelectPanel(zkDefs);
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.id));
    lang->LanguageSet(c.id, TzkLanguage::Texts(c.id), true);
    TzkLayerRefSysForm form;
    form.InPathSet(path);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8(c.title));
    EXPECT_TRUE(pan->hdrCSSelectRefSys->isHidden());
    EXPECT_EQ(pan->rbCSSelectSweRef99->text(), QString::fromUtf8(c.sweref));
    EXPECT_EQ(pan->rbCSSelectRT90->text(), QString::fromUtf8(c.rt90));
    EXPECT_EQ(pan->rbCSSelectOther->text(), QString::fromUtf8(c.other));
    for (QRadioButton *rb : {pan->rbCSSelectRT90, pan->rbCSSelectOther}) {
      rb->click();
      EXPECT_EQ(pan->btnCSSelect->text(), QString::fromUtf8(c.button));
    }
  }
}
