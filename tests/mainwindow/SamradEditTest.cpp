// The consultation editor on the demonstration plan in the main window: its own mouse logic on
// the sketch page (clicks, double releases, closing a part, drags and part selection), new,
// split and deleted areas with undo, closing with and without reverting, saving the areas and
// the deletion log with backups, and the snap distance field.
#include "consultation/widgets/FSamradEdit.h"
#include "consultation/zkFamilyPaths.h"
#include "consultation/zkSamradHistory.h"
#include "consultation/zkSamradLayerCheck.h"
#include "core/widgets/zkMirvaloForms.h"
#include "consultation/widgets/zkConsultationWidgets.h"
#include "core/widgets/zkStatusBar.h"
#include "plan/zkRBPDefs.h"
#include "editing/zkEditHistory.h"
#include "editing/widgets/zkEditSketch.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "mainwindow/FVelmora.h"
#include "map/widgets/rbpLegend.h"
#include "plan/widgets/FEdit.h"
#include "plan/zkSameByLayers.h"
#include "platform/widgets/ModalRun.h"
#include "DemoPlanTestSupport.h"
#include "ProgramHooksTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>

using mirvalo::test::ScopedRestore;
using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::TempDir;

namespace {

// The demonstration areas' corner and a free spot east of them (the areas lie within 3 km).
constexpr double kCX = 404000, kCY = 6893000;

int areaCount(TGIS_LayerVector &lay) {
  int n = 0;
  for (TGIS_Shape *s : lay.Loop()) n += s && !s->IsEmpty() ? 1 : 0;
  return n;
}

int savedCount(const QString &path) {
  TGIS_LayerSHP lay;
  lay.SetPath(path);
  lay.Open();
  return areaCount(lay);
}

class SamradEditTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(mirvalo::test::demoPlanWrite(data_.path()));
    defs_ = mirvalo::test::demoPlanDefs();
    // The consultation files are of this version: no table check.
    defs_->ValueSet(defs_->KeyAppSettings(), TzkSamradLayersCheck::VersionValue(), TzkSamradLayersCheck::Version());
    main_ = std::make_unique<TfrmVelmora>(QStringList{});
    main_->resize(1200, 800);
    main_->show();
    static_cast<TrbpLegend *>(main_->Legend())->AddByn();
    QCoreApplication::processEvents();
    runner_.Set([this](QWidget &) {
      ++described_;
      return answerOk_ ? int(mrOk) : int(mrCancel);
    });
    SamradHistory()->Clear();
    main_->findChild<QAction *>(QStringLiteral("actEditSamradStart"))->trigger();
    auto *forms = dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms());
    ASSERT_NE(forms, nullptr);
    edit_ = qobject_cast<TfrmSamradEdit *>(forms->Form(mfSamradEdit));
    ASSERT_NE(edit_, nullptr);
    ASSERT_TRUE(edit_->isVisible());
    ASSERT_NE(edit_->Samrad()->Layers(), nullptr);
    ASSERT_NE(layer(), nullptr);
    edit_->SetTickClock([this] { return tick_; });
    edit_->cbSnap->setChecked(false);
    edit_->cbSnapClick();
    // The consultation areas are shown, so that they can be picked and split.
    layer()->SetActive(true);
    // About two map units a pixel over the first two areas.
    zkDefs->ViewerWnd()->SetVisibleExtent(GisExtent(kCX - 500, kCY - 500, kCX + 3500, kCY + 2000));
  }
  void TearDown() override {
    if (edit_) {
      edit_->Samrad()->EditLayers()->RevertAll();
      SamradHistory()->Clear();
      edit_->hide();
    }
    main_.reset();
    defs_.reset();
    SamradHistory()->Clear();
  }

  TGIS_LayerVector *layer() const { return edit_->Samrad()->Layers()->laySamradYtor(); }
  void function(int code) {
    for (int i = 0; i < edit_->lbEditFunction->count(); ++i)
      if (edit_->lbEditFunction->item(i)->data(Qt::UserRole).toInt() == code) edit_->lbEditFunction->setCurrentRow(i);
    edit_->lbEditFunctionClick();
    edit_->btnNextClick();
  }
  QPoint screen(const TGIS_Point &p) const { return zkDefs->ViewerWnd()->MapToScreen(p); }
  TGIS_Point map(const QPoint &s) const { return zkDefs->ViewerWnd()->ScreenToMap(s); }
  // Synthetic mouse input on the main map, which hands it to the editor; the clock moves on by
  // the pause before each press.
  void mouse(QEvent::Type type, QPoint pos, Qt::MouseButtons held) {
    TGIS_ViewerWnd *v = zkDefs->ViewerWnd();
    QMouseEvent e(type, QPointF(pos), QPointF(v->mapToGlobal(pos)), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(v, &e);
  }
  void press(QPoint p, quint32 pause) {
    tick_ += pause;
    mouse(QEvent::MouseButtonPress, p, Qt::LeftButton);
  }
  void release(QPoint p, quint32 pause = 10) {
    tick_ += pause;
    mouse(QEvent::MouseButtonRelease, p, Qt::NoButton);
  }
  void click(QPoint p, quint32 pause = 5000) {
    press(p, pause);
    release(p);
  }
  QPoint free(int dx, int dy) const { return screen({kCX + 1500, kCY - 300}) + QPoint(dx, dy); }
  TzkEditSketch *sketch() const { return edit_->Sketch(); }

  TempDir data_;
  mirvalo::test::ScopedProgramHooks hooks_;
  TzkModalScript<QWidget> runner_;
  std::unique_ptr<TzkRBPDefs> defs_;
  std::unique_ptr<TfrmVelmora> main_;
  TfrmSamradEdit *edit_ = nullptr;
  quint32 tick_ = 1000000;
  int described_ = 0;
  bool answerOk_ = true;
};

}  // namespace

TEST_F(SamradEditTest, TheNewFunctionMakesOneShapeAndTheMouseDrawsAndFinishesTheArea) {
  EXPECT_EQ(edit_->windowTitle(), "Redigera Mina samråd");
  EXPECT_EQ(edit_->pcPages->objectName(), "pcSamrad");
  const TGIS_Uid last = layer()->GetLastUid();
  function(sfNewSamrad);
  ASSERT_EQ(edit_->pcPages->currentWidget(), edit_->tsDigit);
  EXPECT_EQ(edit_->panMsg->text(), " Skapa nytt samråd (2/2): Rita en skiss");
  EXPECT_EQ(layer()->GetLastUid(), last + 1);
  ASSERT_NE(sketch(), nullptr);
  const int before = areaCount(*layer());

  // A click adds a point; a press within the double-click time after a release drags nothing.
  const QPoint a = free(0, 0), b = free(0, -60), c = free(60, -60);
  click(a);
  EXPECT_EQ(sketch()->PartPointCount(0), 1);
  EXPECT_EQ(edit_->StatusText(), "Punkt skapad") << edit_->StatusText().toStdString();
  click(b);
  press(a, 50);
  EXPECT_FALSE(edit_->VertexIsDragged());
  release(a, 10);
  // That quick release on the first vertex closed nothing with two points.
  click(c);
  EXPECT_EQ(sketch()->PartPointCount(0), 3);
  // A slow release on a vertex of the part other than its first adds nothing.
  tick_ += 5000;
  release(b);
  EXPECT_EQ(sketch()->PartPointCount(0), 3);
  // A press inside the part, away from its vertices, starts no drag.
  press(free(20, -40), 5000);
  EXPECT_FALSE(edit_->VertexIsDragged());
  release(free(20, -40));
  ASSERT_EQ(sketch()->PartPointCount(0), 4);
  edit_->panDeleteLastPointClick();
  // A real drag moves the vertex.
  const QPoint c2 = free(80, -70);
  press(c, 5000);
  EXPECT_TRUE(edit_->VertexIsDragged());
  mouse(QEvent::MouseMove, c2, Qt::LeftButton);
  release(c2);
  EXPECT_EQ(edit_->StatusText(), "Punkt flyttad") << edit_->StatusText().toStdString();
  EXPECT_EQ(sketch()->PartPointCount(0), 3);
  EXPECT_EQ(sketch()->VertexSearch(map(c2)), svtExistant);
  EXPECT_NE(sketch()->VertexSearch(map(c)), svtExistant);
  // A second release on the last vertex within the double-click time finishes the sketch: the
  // description window comes and the area is one change.
  click(c2, 5000);
  EXPECT_EQ(described_, 0);
  click(c2, 100);
  EXPECT_EQ(described_, 1);
  EXPECT_EQ(edit_->StatusText(), "Samrådsyta skapad ...") << edit_->StatusText().toStdString();
  EXPECT_EQ(areaCount(*layer()), before + 1);
  EXPECT_EQ(SamradHistory()->Count(), 1);
  EXPECT_EQ(EditHistory()->Count(), 0);
  // The sketch page is ready for the next area, with a fresh shape.
  EXPECT_EQ(edit_->pcPages->currentWidget(), edit_->tsDigit);
  EXPECT_EQ(layer()->GetLastUid(), last + 2);
  // Undo with a sketch under way drops only the sketch; the next Undo takes the area back.
  click(a);
  ASSERT_NE(sketch(), nullptr);
  edit_->btnUnDoClick();
  EXPECT_EQ(sketch(), nullptr);
  EXPECT_EQ(areaCount(*layer()), before + 1);
  edit_->btnUnDoClick();
  EXPECT_EQ(edit_->StatusText(), "Redigering ångrad") << edit_->StatusText().toStdString();
  EXPECT_EQ(areaCount(*layer()), before);
}

// A refusal of a sketch with too few points goes with the next point, and nothing of it is left
// once the area is made.
TEST_F(SamradEditTest, TheTooFewPointsTextGoesWithTheNextPoint) {
  function(sfNewSamrad);
  ASSERT_EQ(edit_->pcPages->currentWidget(), edit_->tsDigit);
  const QPoint a = free(0, 0), b = free(0, -60), c = free(60, -60);
  click(a);
  click(b);
  edit_->btnNextClick();
  EXPECT_EQ(edit_->StatusText(), "Yta kräver minst fyra punkter") << edit_->StatusText().toStdString();
  click(c);
  EXPECT_EQ(edit_->StatusText(), "Punkt skapad") << edit_->StatusText().toStdString();
  edit_->btnNextClick();
  EXPECT_EQ(edit_->StatusText(), "Samrådsyta skapad ...") << edit_->StatusText().toStdString();
  click(free(150, 0));
  EXPECT_EQ(edit_->StatusText(), "Punkt skapad") << edit_->StatusText().toStdString();
}

TEST_F(SamradEditTest, ReleasingOnTheFirstVertexClosesThePartAndAShortDragSelectsAPart) {
  function(sfNewSamrad);
  ASSERT_NE(sketch(), nullptr);
  const QPoint a = free(0, 0), b = free(0, -60), c = free(60, -60);
  for (QPoint p : {a, b, c}) click(p);
  // A slow click on a vertex grabs it first and is a part selection: nothing changes here.
  click(a);
  EXPECT_EQ(sketch()->PartCount(), 1);
  // A release on the first vertex that grabbed nothing closes the part.
  click(a, 100);
  EXPECT_EQ(edit_->StatusText(), "Ny del skapad") << edit_->StatusText().toStdString();
  EXPECT_EQ(sketch()->PartCount(), 2);
  // A second part beside the first.
  for (QPoint p : {free(150, 0), free(150, -60), free(210, -60)}) click(p);
  // Pressed on a vertex of the first part and let go there: no move and no new point; the part
  // is selected.
  press(b, 5000);
  EXPECT_TRUE(edit_->VertexIsDragged());
  release(b);
  EXPECT_FALSE(edit_->VertexIsDragged());
  EXPECT_NE(edit_->StatusText(), "Punkt flyttad");
  EXPECT_NE(edit_->StatusText(), "Punkt skapad");
  EXPECT_EQ(sketch()->VertexSearch(map(b)), svtExistant);
}

TEST_F(SamradEditTest, ASplitIsOneChangeWithANewHalfOfAClientAndDeletionsAreLogged) {
  TGIS_LayerVector *lay = layer();
  const int before = areaCount(*lay);
  function(sfShapeSplit);
  ASSERT_EQ(edit_->pcPages->currentWidget(), edit_->tsDigit);
  ASSERT_NE(sketch(), nullptr);
  // Across the first area (900 x 600) from south to north.
  for (const TGIS_Point &p : {TGIS_Point{kCX + 450, kCY - 100}, TGIS_Point{kCX + 450, kCY + 700}})
    sketch()->VertexAddLast(p, false);
  edit_->btnNextClick();
  EXPECT_EQ(edit_->StatusText(), "Objekt delat ...") << edit_->StatusText().toStdString();
  EXPECT_EQ(areaCount(*lay), before + 1);
  EXPECT_EQ(SamradHistory()->Count(), 1);
  TGIS_Shape *half = lay->GetShape(lay->GetLastUid());
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(half->GetFieldAsInteger(QStringLiteral("ID")), -999);
  // The next line can be drawn at once; one that misses every area splits nothing.
  ASSERT_NE(sketch(), nullptr);
  for (const TGIS_Point &p : {TGIS_Point{kCX - 400, kCY - 400}, TGIS_Point{kCX - 300, kCY - 300}})
    sketch()->VertexAddLast(p, false);
  edit_->btnNextClick();
  EXPECT_TRUE(edit_->StatusText().startsWith("Kan inte dela objekt ...")) << edit_->StatusText().toStdString();
  EXPECT_EQ(areaCount(*lay), before + 1);

  // Delete the second demo area (ID 12): chosen by a click, confirmed; the log has its point.
  edit_->btnFirstClick();
  function(sfShapeDelete);
  ASSERT_EQ(edit_->pcPages->currentWidget(), edit_->tsSelectShapeEdit);
  click(screen({kCX + 2850, kCY + 1450}));
  ASSERT_EQ(edit_->pcPages->currentWidget(), edit_->tsConfirmDelete);
  edit_->btnConfirmDelete->click();
  EXPECT_EQ(areaCount(*lay), before);
  EXPECT_EQ(edit_->pcPages->currentWidget(), edit_->tsSelectShapeEdit);
  TzkRBPReplicaShpBase *log = edit_->Samrad()->EditLayers()->Replica();
  ASSERT_NE(log, nullptr);
  ASSERT_EQ(areaCount(*log), 1);
  // Undoing the deletion brings the area back; its log point stays.
  edit_->btnUnDoClick();
  EXPECT_EQ(areaCount(*lay), before + 1);
  EXPECT_EQ(areaCount(*log), 1);
  edit_->btnReDoClick();
  EXPECT_EQ(areaCount(*lay), before);

  // Closing: No keeps everything, Yes reverts the layer and the log.
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrNo, "Det finns redigeringar som ej är sparade. Vill du stänga redigeringen i alla fall?");
    edit_->close();
    EXPECT_TRUE(edit_->isVisible());
    EXPECT_EQ(areaCount(*lay), before);
    questions->ExpectMessage(mrYes, "Det finns redigeringar som ej är sparade. Vill du stänga redigeringen i alla fall?");
    edit_->close();
    EXPECT_EQ(questions->PendingCount(), 0);
  }
  EXPECT_FALSE(edit_->isVisible());
  EXPECT_FALSE(edit_->Samrad()->HasEdits());
  EXPECT_EQ(areaCount(*lay), before);
  EXPECT_EQ(areaCount(*log), 0);
  EXPECT_EQ(SamradHistory()->Count(), 0);
}

TEST_F(SamradEditTest, SavingWritesTheAreasAndTheLogWithBackupsAsOgrReadsThem) {
  TGIS_LayerVector *lay = layer();
  const QString path = lay->Path();
  const int before = areaCount(*lay);
  function(sfShapeDelete);
  click(screen({kCX + 2850, kCY + 1450}));
  ASSERT_EQ(edit_->pcPages->currentWidget(), edit_->tsConfirmDelete);
  edit_->btnConfirmDelete->click();
  edit_->btnFirstClick();
  function(sfNewSamrad);
  for (const TGIS_Point &p : {TGIS_Point{kCX + 1500, kCY - 300}, TGIS_Point{kCX + 1500, kCY - 100},
                              TGIS_Point{kCX + 1700, kCY - 100}, TGIS_Point{kCX + 1700, kCY - 300}})
    sketch()->VertexAddLast(p, false);
  edit_->btnNextClick();
  EXPECT_EQ(edit_->StatusText(), "Samrådsyta skapad ...") << edit_->StatusText().toStdString();
  // A sketch under way is finished first.
  click(free(0, 0));
  edit_->btnSaveClick();
  EXPECT_EQ(edit_->StatusText(), "Avsluta pågående först") << edit_->StatusText().toStdString();
  edit_->btnUnDoClick();
  ASSERT_TRUE(edit_->btnSave->isEnabled());
  edit_->btnSaveClick();
  EXPECT_EQ(edit_->StatusText(), "Redigeringar sparade") << edit_->StatusText().toStdString();
  EXPECT_FALSE(edit_->Samrad()->HasEdits());
  EXPECT_EQ(edit_->pcPages->currentWidget(), edit_->tsEditFunction);
  EXPECT_EQ(savedCount(path), before);
  const QString logPath = zkSamradDir() + QStringLiteral("/Replica.shp");
  EXPECT_EQ(savedCount(logPath), 1);
  const QFileInfo fi(path);
  const QStringList backups = QDir(fi.absolutePath() + QStringLiteral("/RBPBck"))
                                  .entryList({fi.completeBaseName() + QStringLiteral("_*.shp")}, QDir::Files);
  EXPECT_EQ(backups.size(), 1) << backups.join(' ').toStdString();
  const QString ogrinfo = QStandardPaths::findExecutable(QStringLiteral("ogrinfo"));
  if (ogrinfo.isEmpty()) GTEST_SKIP() << "ogrinfo is not installed";
  for (const auto &[file, n] : {std::pair{path, before}, std::pair{logPath, 1}}) {
    QProcess p;
    p.start(ogrinfo, {QStringLiteral("-ro"), QStringLiteral("-so"), QStringLiteral("-al"), file});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(p.readAllStandardOutput().contains(QByteArray("Feature Count: ") + QByteArray::number(n)))
        << file.toStdString();
  }
}

TEST_F(SamradEditTest, TheSnapDistanceTakesACommaOrAPointAndKeepsItsValueOtherwise) {
  struct Case {
    const char *text;
    double dist;
    const char *status;
  };
  const Case cases[] = {{"12,5", 12.5, ""}, {"7.25", 7.25, ""}, {"", 7.25, ""},
                        {"abc", 7.25, "Felaktigt värde för vidhäftningsavstånd"}, {" 12.5 ", 12.5, ""}};
  for (const Case &c : cases) {
    edit_->edtSnapDist->setText(QString::fromUtf8(c.text));
    edit_->edtSnapDistChange();
    EXPECT_DOUBLE_EQ(edit_->SnapDistance(), c.dist) << c.text;
    EXPECT_EQ(edit_->StatusText(), QString::fromUtf8(c.status)) << c.text;
  }
}

// Snapping reaches as far as the snap circle shows: the distance through whole pixels, no wider.
TEST_F(SamradEditTest, SnappingReachesTheSnapDistanceThroughWholePixels) {
  function(sfNewSamrad);
  ASSERT_NE(sketch(), nullptr);
  edit_->cbSnap->setChecked(true);
  edit_->cbSnapClick();
  click(free(0, 0));
  const TGIS_ViewerWnd *v = zkDefs->ViewerWnd();
  const int px = v->MapToScreen(GisPoint(edit_->SnapDistance(), 0)).x() - v->MapToScreen(GisPoint(0, 0)).x();
  EXPECT_DOUBLE_EQ(sketch()->SnapDistance(), px / v->Zoom());
}

TEST_F(SamradEditTest, DescriptionAndGeometryChangesAreRecordedAndACancelGivesTheAreaBack) {
  TGIS_LayerVector *lay = layer();
  const TGIS_Point inside{kCX + 300, kCY + 300}, corner{kCX + 900, kCY + 600}, moved{kCX + 1000, kCY + 700};
  const int before = areaCount(*lay);
  // The description: a cancel records nothing, Ok one change; the select page stays.
  function(sfShapeEditAttr);
  answerOk_ = false;
  click(screen(inside));
  EXPECT_EQ(described_, 1);
  EXPECT_EQ(edit_->StatusText(), "Ändring avbruten ...") << edit_->StatusText().toStdString();
  EXPECT_EQ(SamradHistory()->Count(), 0);
  answerOk_ = true;
  click(screen(inside));
  EXPECT_EQ(edit_->StatusText(), "Samråd ändrat ...") << edit_->StatusText().toStdString();
  EXPECT_EQ(SamradHistory()->Count(), 1);
  EXPECT_EQ(edit_->pcPages->currentWidget(), edit_->tsSelectShapeEdit);

  // The geometry: the area's corner dragged out, then Previous gives the area back as it was.
  edit_->btnFirstClick();
  function(sfShapeEdit);
  click(screen(inside));
  ASSERT_EQ(edit_->pcPages->currentWidget(), edit_->tsDigit);
  ASSERT_NE(sketch(), nullptr);
  auto drag = [&] {
    press(screen(corner), 5000);
    ASSERT_TRUE(edit_->VertexIsDragged());
    release(screen(moved));
    EXPECT_EQ(edit_->StatusText(), "Punkt flyttad") << edit_->StatusText().toStdString();
  };
  drag();
  edit_->btnPrevClick();
  EXPECT_EQ(edit_->pcPages->currentWidget(), edit_->tsSelectShapeEdit);
  EXPECT_EQ(areaCount(*lay), before);
  TGIS_Shape *area = lay->LocateEx(inside, 1, false);
  ASSERT_NE(area, nullptr);
  EXPECT_DOUBLE_EQ(area->Extent().XMax, corner.X);
  // Again, and through: one change that Undo takes back.
  click(screen(inside));
  ASSERT_EQ(edit_->pcPages->currentWidget(), edit_->tsDigit);
  drag();
  edit_->btnNextClick();
  EXPECT_EQ(edit_->StatusText(), "Samrådsyta ändrad ...") << edit_->StatusText().toStdString();
  EXPECT_EQ(edit_->pcPages->currentWidget(), edit_->tsSelectShapeEdit);
  EXPECT_EQ(SamradHistory()->Count(), 2);
  area = lay->LocateEx(inside, 1, false);
  ASSERT_NE(area, nullptr);
  EXPECT_NEAR(area->Extent().XMax, moved.X, 5);
  edit_->btnUnDoClick();
  area = lay->LocateEx(inside, 1, false);
  ASSERT_NE(area, nullptr);
  EXPECT_DOUBLE_EQ(area->Extent().XMax, corner.X);
  EXPECT_EQ(areaCount(*lay), before);
}

TEST_F(SamradEditTest, TheEditorIsRefusedWhileTheConsultationFileIsTwiceInTheMap) {
  edit_->close();
  ASSERT_FALSE(edit_->isVisible());
  auto twice = std::make_unique<TGIS_LayerSHP>();
  twice->SetName(QStringLiteral("SamradYtor igen"));
  twice->SetPath(layer()->Path());
  twice->Open();
  zkDefs->ViewerWnd()->Add(std::move(twice));
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, "Samrådsytor får endast finnas med en gång i innehållsförteckningen");
  main_->findChild<QAction *>(QStringLiteral("actEditSamradStart"))->trigger();
  EXPECT_EQ(questions->PendingCount(), 0);
  EXPECT_FALSE(edit_->isVisible());
}
