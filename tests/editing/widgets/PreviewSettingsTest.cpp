// The print preview of the main map: the print template it writes for the chosen page, the legend
// of grazing-land types, the frame on the map with the page's proportions and its dragging, and a
// page of the map saved as PDF from the preview.
#include "editing/widgets/FPreviewSettings.h"
#include "MapMouseTestSupport.h"
#include "editing/widgets/zkGISCursor.h"
#include "editing/zkEditingHooks.h"
#include "editing/widgets/zkPreView.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisControlPrintPreviewSimple.h"
#include "platform/widgets/ModalRun.h"
#include "MapFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <QStatusBar>

#include <cmath>

using mirvalo::test::ScopedRestore;
using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::ScopedSetting;
using mirvalo::test::TempDir;

namespace {

// The map program's print legend as the preview meets it: a section per grazing-land type, which
// takes the look of the layer whose file name begins with the type's token.
class LegendDefs : public EditingDefs {
public:
  // Adds one hidden section per type and keeps a pointer to each in the order of types_, since
  // AppDefinedParamsAssign finds a type's section by the same index. The sections belong to the
  // legend layer; the array holds bare pointers, so those of an earlier legend are cleared first.
  void AppDefinedParamsInitiate(TGIS_LayerVector *legend) override {
    AppDefinedArrParams().clear();
    for (const auto &[token, name] : types_) {
      legend->ParamsList()->Add();
      TGIS_ParamsSectionVector *p = legend->Params();
      p->Visible = true;
      p->Legend = name;
      p->Area.ShowLegend = false;
      AppDefinedArrParams().push_back(p);
    }
  }
  // Compares the file name without its folder and without regard to case: "/data/karn_2020.shp"
  // begins with "karn_" and fills section 0, while "/data/vagar.shp" matches no type and returns
  // false.
  bool AppDefinedParamsAssign(TGIS_LayerVector *lay) override {
    const QString name = QFileInfo(lay->Path()).fileName();
    for (size_t i = 0; i < types_.size(); ++i) {
      if (!name.startsWith(types_[i].first + u'_', Qt::CaseInsensitive)) continue;
      TGIS_ParamsSectionVector *kept = AppDefinedArrParams().at(i);
      kept->Assign(*lay->Params());
      // Set after the copy, so that the type's name and a visible entry win over the layer's own
      // values; a layer with its own legend entry switched off still shows its type.
      kept->Legend = types_[i].second;
      kept->Area.ShowLegend = true;
      return true;
    }
    return false;
  }

private:
  const std::vector<std::pair<QString, QString>> types_{{QStringLiteral("karn"), QStringLiteral("Kärnområde")},
                                                       {QStringLiteral("vinter"), QStringLiteral("Vinterbete")}};
};

struct Preview : MainMap {
  // Hides the base fixture's member of the same name, which still restores its own hooks. This one
  // covers the layer hooks, where SetUp stores a lambda that captures this fixture and must not
  // outlive it.
  ScopedRestore<TzkEditLayersHooks> hooks{zkEditLayersHooks()};
  QString currentBy;
  // Takes the place of the modal print preview. SetUp's script just counts the calls; the tests
  // that save a PDF set one that triggers the dialog's save action.
  TzkModalScript<QPrintPreviewDialog, void> runner;
  // The orientation is shared by the whole program, so the value from before the test is put back.
  ScopedSetting<QPageLayout::Orientation> orientation{GisPrinterOrientation, GisSetPrinterOrientation};
  std::unique_ptr<TfrmPreviewSettings> frm;
  int previews = 0;

  void SetUp() override {
    MainMap::SetUp();
    // The base's object is destroyed before its replacement is built. A plain assignment would
    // build the new one first, and for a moment two definitions objects would exist. The new one
    // has to be given the viewer again.
    defs.reset();
    defs = std::make_unique<LegendDefs>();
    defs->SetViewer(&viewer, &viewer);
    zkEditLayersHooks().CurrentByName = [this] { return currentBy; };
    runner.Set([this](QPrintPreviewDialog &) { ++previews; });
    // Set before the window is built, so each test starts from a known page format.
    GisSetPrinterOrientation(QPageLayout::Portrait);
    frm = std::make_unique<TfrmPreviewSettings>();
  }
  void TearDown() override {
    // The window is destroyed before the base drops the definitions object.
    frm.reset();
    MainMap::TearDown();
  }

  // A red square polygon layer over map units 100..300 x 50..150, shown in the legend or not.
  TGIS_LayerVector *square(const QString &path, bool legend) {
    auto l = std::make_unique<TGIS_LayerVector>();
    l->Build({}, GisNoWorld(), TGIS_ShapeType::Polygon);
    l->SetPath(path);
    l->SetName(path);
    TGIS_Shape *s = l->CreateShape();
    s->AddPart();
    for (auto p : {GisPoint(100, 50), GisPoint(100, 150), GisPoint(300, 150), GisPoint(300, 50)}) s->AddPoint(p);
    l->Params()->Area.Color = TGIS_Color(0xFFFF0000u);
    l->Params()->Area.OutlineWidth = 0;
    l->Params()->Area.ShowLegend = legend;
    TGIS_LayerVector *added = viewer.Add(std::move(l));
    // The first layer would zoom the map to itself.
    viewer.SetVisibleExtent(GisExtent(0, 0, 400, 200));
    return added;
  }

  // value() gives an empty text for a missing index, so an empty list blanks all three headers.
  void settings(bool header, bool legend, bool logo, const QStringList &texts) {
    frm->cbShowHeader->setChecked(header);
    frm->cbShowLegend->setChecked(legend);
    frm->cbShowLogo->setChecked(logo);
    frm->edtHeaderLeft->setText(texts.value(0));
    frm->edtHeaderCenter->setText(texts.value(1));
    frm->edtHeaderRight->setText(texts.value(2));
  }
  // A template that cannot be opened reads as an empty text, and lines() then returns an empty
  // list.
  QString writtenTemplate() const {
    QFile f(TzkPreView::TemplatePath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  QStringList lines(const QString &prefix) const {
    QStringList out;
    for (const QString &l : writtenTemplate().split(QLatin1Char('\n')))
      if (l.startsWith(prefix)) out << l;
    return out;
  }
};

// ---- the template

TEST_F(Preview, TheTemplateLeavesOutHeadersThatAreOffOrEmptyAndPlacesLegendAndLogo) {
  square(QStringLiteral("rutor.shp"), true);
  frm->show();
  // Blank header texts must give the same map as a cleared header box. With headers the map's top
  // edge moves from 0.45 to 1.35 cm, and with a legend its right edge moves from 0.50 to 7.00 cm
  // inside the page.
  struct Case {
    const char *Name;
    bool Header, Legend, Logo;
    QStringList Texts;
    int TextLines;
    const char *Map;
  } cases[] = {
      {"header box cleared", false, false, false, {"Vänster", "Mitten", "Höger"}, 0, "MAP1=*0.50cm,*0.45cm,*-0.50cm,*-0.50cm"},
      {"header texts blank", true, false, false, {" ", "", "  "}, 0, "MAP1=*0.50cm,*0.45cm,*-0.50cm,*-0.50cm"},
      {"headers and legend", true, true, true, {"Vänster", "Mitten", "Höger"}, 3, "MAP1=*0.50cm,*1.35cm,*-7.00cm,*-0.50cm"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    settings(c.Header, c.Legend, c.Logo, c.Texts);
    frm->btnPreviewClick();
    ASSERT_TRUE(writtenTemplate().startsWith(QStringLiteral("[TatukGIS PrintTemplate]\n")));
    EXPECT_EQ(lines(QStringLiteral("TEXT")).size(), c.TextLines);
    EXPECT_EQ(lines(QStringLiteral("MAP1=")), QStringList{QString::fromUtf8(c.Map)});
    EXPECT_EQ(frm->PreView()->Texts().size(), c.TextLines);
    EXPECT_EQ(lines(QStringLiteral("LEGEND1=")).size(), c.Legend ? 1 : 0);
    EXPECT_EQ(lines(QStringLiteral("GRAPHIC1=")).size(), c.Logo ? 1 : 0);
  }
  EXPECT_EQ(frm->PreView()->Texts(), (QStringList{"Vänster", "Mitten", "Höger"}));
  const QStringList logo = lines(QStringLiteral("GRAPHIC1="));
  ASSERT_EQ(logo.size(), 1);
  EXPECT_TRUE(logo[0].startsWith(QStringLiteral("GRAPHIC1= *-5.82cm, *-"))) << logo[0].toStdString();
  // From -5.82 to -0.82 cm the logo is 5 cm wide. Its top edge follows from the picture's
  // proportions, so the checks stop short of that number.
  EXPECT_TRUE(logo[0].endsWith(QStringLiteral(", *-0.82cm, *-0.50cm,\"") + TzkPreView::LogoPath() + '"'))
      << logo[0].toStdString();
  EXPECT_FALSE(QImage(TzkPreView::LogoPath()).isNull());
  // One preview per case.
  EXPECT_EQ(previews, 3);
  EXPECT_FALSE(frm->isVisible());
}

TEST_F(Preview, TheTemplateTextIsWrittenWithPointsWhateverTheLocale) {
  // Swedish writes a decimal comma, which would clash with the commas between the template's
  // coordinates.
  mirvalo::test::ScopedLocale swedish(QLocale(QLocale::Swedish, QLocale::Sweden));
  TzkPreView pv;
  pv.SetShowHeaderDo(false);
  pv.SetShowLegendDo(false);
  pv.SetShowLogoDo(true);
  // The first argument is the logo's height in cm: 0.45 + 1.3 gives the lower edge at 1.75. With
  // no legend the logo stands in the map's top right corner, 5 cm wide.
  EXPECT_EQ(pv.TemplateText(1.3, QStringLiteral("/tmp/logo.bmp")).toStdString(),
            std::string("[TatukGIS PrintTemplate]\n"
                           "BOX1=*0.25cm,*0.20cm,*-0.25cm,*-0.25cm,Blue\n"
                           "BOX2=*0.35cm,*0.30cm,*-0.35cm,*-0.35cm,Yellow\n"
                           "MAP1=*0.50cm,*0.45cm,*-0.50cm,*-0.50cm\n"
                           "Scale1=*-10.00cm, *-2cm,*-0.50cm,*-0.50cm\n"
                           "GRAPHIC1= *-5.50cm, *0.45cm, *-0.50cm, *1.75cm,\"/tmp/logo.bmp\"\n"));
  EXPECT_TRUE(pv.Texts().isEmpty());
}

// ---- the legend

TEST_F(Preview, TheUserIsAskedAboutALegendOnlyWhenOneIsPossibleAndNotDecided) {
  // The sole layer has its legend entry switched off, so a legend would have nothing to list.
  square(QStringLiteral("utan.shp"), false);
  {
    ScopedScriptedQuestions questions;  // nothing to show: no question, no legend
    TzkPreView pv;
    pv.SetViewerWnd(&viewer);
    pv.SetShowLogoDo(false);
    pv.PreView();
    EXPECT_FALSE(pv.ShowLegendDo());
    EXPECT_TRUE(lines(QStringLiteral("LEGEND1=")).isEmpty());
  }
  square(QStringLiteral("med.shp"), true);
  for (const int answer : {mrNo, mrYes}) {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(answer, QStringLiteral("Ska innehållsförteckning visas?"));
    // A new object each round, so the answer to the first question does not decide the second.
    TzkPreView pv;
    pv.SetViewerWnd(&viewer);
    pv.SetShowLogoDo(false);
    pv.PreView();
    EXPECT_EQ(pv.ShowLegendDo(), answer == mrYes);
    EXPECT_EQ(lines(QStringLiteral("LEGEND1=")).size(), answer == mrYes ? 1 : 0);
  }
  ScopedScriptedQuestions questions;  // the box decides: no question
  settings(true, true, false, {"a", "b", "c"});
  frm->show();
  frm->btnPreviewClick();
  EXPECT_EQ(lines(QStringLiteral("LEGEND1=")).size(), 1);
}

TEST_F(Preview, TheLegendListsOneEntryPerGrazingLandTypeOnTheMap) {
  TGIS_LayerVector *karn = square(QStringLiteral("/data/karn_2020.shp"), false);
  // Differs from the red that square() gives, so the colour check below can tell that the section
  // took this layer's look.
  karn->Params()->Area.Color = TGIS_Color(0xFF00A000u);
  square(QStringLiteral("/data/vagar.shp"), true);
  ScopedScriptedQuestions questions;
  TzkPreView pv;
  pv.SetViewerWnd(&viewer);
  pv.SetShowLegendDo(true);
  pv.SetShowLogoDo(false);
  pv.PreView();
  EXPECT_TRUE(pv.ShowLegendDo());
  QStringList captions;
  // Each caption is indented by one space per level, so the comparison covers the nesting as well
  // as the order. "Vinterbete" is missing because no layer on the map claims that type.
  for (const TGIS_LegendItem &i : GisLegendItems(pv.Legend().Layers, TGIS_LegendOptions()))
    captions << QString(i.Level, QLatin1Char(' ')) + i.Caption;
  EXPECT_EQ(captions, (QStringList{"Betesland", " Kärnområde", "/data/vagar.shp", " /data/vagar.shp"}));
  // The legend layer's own first section plus the two added for the types, so index 1 is
  // "Kärnområde".
  ASSERT_EQ(pv.LegendLayer()->ParamsList()->Count(), 3);
  EXPECT_EQ(pv.LegendLayer()->ParamsList()->ItemsVector(1)->Area.Color, TGIS_Color(0xFF00A000u));

  // The type leaves the map, and the legend with it.
  karn->SetActive(false);
  // The same object is previewed again, so it has to build the legend anew. The heading
  // "Betesland" goes together with its last entry.
  pv.PreView();
  captions.clear();
  for (const TGIS_LegendItem &i : GisLegendItems(pv.Legend().Layers, TGIS_LegendOptions())) captions << i.Caption;
  EXPECT_EQ(captions, (QStringList{"/data/vagar.shp", "/data/vagar.shp"}));
}

// ---- the frame

TEST_F(Preview, TheFrameHasThePagesProportionsAndIsRecentredOnEveryChangeOfFormat) {
  frm->show();
  const double res = GisPrinter().resolution();
  // The page sides are in printer pixels: 3508 pixels at 300 to the inch, for instance, give 3508
  // x 2.54 / 300 = 29.70 cm.
  const double longCm = GisPrinterPageLongSide() * 2.54 / res, shortCm = GisPrinterPageShortSide() * 2.54 / res;
  // Keeps the narrowest case, shortCm - 8.35, well above zero, since it is divided by below.
  ASSERT_GT(shortCm, 10);
  struct Case {
    const char *Name;
    QPageLayout::Orientation Format;
    bool Header, Legend;
    double Height, Width;  // printable map, cm
  } cases[] = {
      {"portrait", QPageLayout::Portrait, true, false, longCm - 1.85, shortCm - 1.0},
      {"portrait with legend", QPageLayout::Portrait, true, true, longCm - 1.85, shortCm - 8.35},
      {"landscape", QPageLayout::Landscape, true, false, shortCm - 1.85, longCm - 1.0},
      {"landscape without headers", QPageLayout::Landscape, false, false, shortCm - 0.75, longCm - 1.0},
  };
  double portraitWidth = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    frm->cbShowHeader->setChecked(c.Header);
    frm->cbShowLegend->setChecked(c.Legend);
    // A tiny frame in the corner, so the checks below fail unless the click on the format really
    // lays the frame out again.
    frm->FDrawRect = QRect(1, 1, 5, 5);
    (c.Format == QPageLayout::Portrait ? frm->rbPortrait : frm->rbLandscape)->click();
    EXPECT_EQ(GisPrinterOrientation(), c.Format);
    // The ratio is height over width, and MapHeight is in metres, hence the division by 100.
    EXPECT_NEAR(frm->RatioPrinter(), c.Height / c.Width, 1e-3);
    EXPECT_NEAR(frm->MapHeight(), c.Height / 100, 1e-4);
    const QRect r = frm->FDrawRect;
    // Differences between corners, which are one less than QRect's own width() and height().
    const int w = r.right() - r.left(), h = r.bottom() - r.top();
    // The visible map is 400 x 200 and wider than any of these pages: the frame is 80 % high.
    EXPECT_NEAR(h, 160, 1);
    EXPECT_NEAR(w, 160 / frm->RatioPrinter(), 1);
    EXPECT_NEAR((r.left() + r.right()) / 2.0, 200, 1);
    EXPECT_NEAR((r.top() + r.bottom()) / 2.0, 100, 1);
    // Kept from the first case for the legend case after it, so the order of the cases matters.
    if (c.Format == QPageLayout::Portrait && !c.Legend) portraitWidth = w;
    if (c.Legend) {
      EXPECT_LT(w, portraitWidth);  // the legend column narrows the map
    }
    EXPECT_EQ(frm->DragShape()->Mode(), dsRectangle);
    // One pixel is one map unit here, so the pixel height serves as the height on the ground: 160
    // over 0.2785 m of paper gives 1/575.
    EXPECT_EQ(frm->barStatus->currentMessage(), QString::asprintf("Skala 1/%.0f", h / frm->MapHeight()));
  }
}

TEST_F(Preview, TheMouseTakesTheFrameAtItsEdgesWithinEightPixels) {
  frm->show();
  frm->FDrawRect = QRect(QPoint(100, 40), QPoint(200, 160));
  // The frame spans 100..200 by 40..160. (109, 49) is nine pixels inside both edges and moves the
  // frame; (150, 33) is seven above and takes the top edge, while (150, 31) is nine above and
  // takes nothing. At (93, 40), near the top left corner, the top edge wins over the left.
  struct Case {
    QPoint At;
    TzkDragMode Mode;
    Qt::CursorShape Cursor;
  } cases[] = {
      {{150, 100}, TzkDragMode::dmMove, Qt::SizeAllCursor}, {{109, 49}, TzkDragMode::dmMove, Qt::SizeAllCursor},
      {{150, 45}, TzkDragMode::dmTop, Qt::SizeVerCursor},    {{150, 33}, TzkDragMode::dmTop, Qt::SizeVerCursor},
      {{150, 155}, TzkDragMode::dmBottom, Qt::SizeVerCursor}, {{93, 40}, TzkDragMode::dmTop, Qt::SizeVerCursor},
      {{105, 100}, TzkDragMode::dmLeft, Qt::SizeHorCursor},  {{207, 100}, TzkDragMode::dmRight, Qt::SizeHorCursor},
      {{150, 31}, TzkDragMode::dmNone, Qt::ArrowCursor},     {{90, 100}, TzkDragMode::dmNone, Qt::ArrowCursor},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.At.x() << "," << c.At.y());
    EXPECT_EQ(frm->HitTest(c.At), c.Mode);
    // HitTest also sets the viewer's cursor as it answers.
    EXPECT_EQ(viewer.cursor().shape(), c.Cursor);
  }
}

TEST_F(Preview, DraggingAnEdgeKeepsTheProportionsAndMovingShiftsTheWholeFrame) {
  frm->show();
  const double ratio = frm->RatioPrinter();
  // The starting frame already has the page's proportions, so a resized one can be compared with
  // it exactly.
  const QRect start(QPoint(100, 40), QPoint(200, 40 + int(std::lround(100 * ratio))));
  // Calls the window's handlers directly, unlike the base's drag, which sends events to the
  // viewer. Each drag starts from the same frame and goes by way of the midpoint, so two partial
  // moves must add up to the whole distance without drift.
  const auto drag = [&](QPoint from, QPoint to) {
    frm->FDrawRect = start;
    frm->MapMouseDown(mirvalo::test::MapMouseAt(viewer, from));
    const QPoint half((from.x() + to.x()) / 2, (from.y() + to.y()) / 2);
    frm->MapMouseMove(mirvalo::test::MapMouseAt(viewer, half, Qt::NoButton));
    frm->MapMouseMove(mirvalo::test::MapMouseAt(viewer, to, Qt::NoButton));
    frm->MapMouseUp(mirvalo::test::MapMouseAt(viewer, to));
    EXPECT_EQ(frm->DragMode(), TzkDragMode::dmNone);
    return frm->FDrawRect;
  };
  // Pressed well inside the edges, the frame follows the pointer by (10, -10) and keeps its size.
  EXPECT_EQ(drag({150, 80}, {160, 70}), start.translated(10, -10));
  // The top edge moves the right one.
  QRect r = drag({150, 41}, {150, 21});
  // The press is one pixel below the edge at 40, and that offset is kept: 20 pixels up puts the
  // edge at 20, not at the pointer's 21. With a ratio of 1.4 the bottom is 180, the height 160 and
  // the width 160 / 1.4 = 114, so the right edge goes to 214.
  EXPECT_EQ(r.top(), 20);
  EXPECT_EQ(r.bottom(), start.bottom());
  EXPECT_EQ(r.left(), 100);
  EXPECT_EQ(r.right(), 100 + int(std::lround((r.bottom() - 20) / ratio)));
  // The left edge moves the top one.
  r = drag({101, 80}, {81, 80});
  // The frame becomes 120 wide with its bottom fixed. With a ratio of 1.4 the height is 168, so
  // the top rises from 40 to 180 - 168 = 12.
  EXPECT_EQ(r.left(), 80);
  EXPECT_EQ(r.right(), 200);
  EXPECT_EQ(r.bottom(), start.bottom());
  EXPECT_EQ(r.top(), start.bottom() - int(std::lround(120 * ratio)));
  // Outside the frame nothing moves.
  EXPECT_EQ(drag({20, 20}, {60, 60}), start);
  // The drag shape shows the frame on the map, as map units (one a pixel, y up).
  const TGIS_Extent e = frm->DragShape()->Extent();
  // The last drag missed the frame, so the shape must still match the starting frame, with its
  // left edge at 100 and its top 40 pixels below the map's upper edge.
  EXPECT_DOUBLE_EQ(e.XMin, 100);
  EXPECT_DOUBLE_EQ(e.YMax, 200 - 40);
}

TEST_F(Preview, TheSettingsAreKeptFromOneWindowToTheNext) {
  // Mixed values, so a window that opened with all its boxes alike would fail. The first window is
  // destroyed before the second is built, so the values must be kept outside the window.
  settings(false, true, false, {});
  frm.reset();
  frm = std::make_unique<TfrmPreviewSettings>();
  EXPECT_FALSE(frm->cbShowHeader->isChecked());
  EXPECT_TRUE(frm->cbShowLegend->isChecked());
  EXPECT_FALSE(frm->cbShowLogo->isChecked());
}

// The centre header starts with the name of the samebyar list's current sameby, else the user's name.
TEST_F(Preview, TheCentreHeaderStartsWithTheCurrentSamebyElseTheUserName) {
  // Puts the user name back at the end, whichever way the test ends.
  ScopedSetting<QString> user([this] { return defs->UserName(); }, [this](const QString &v) { defs->SetUserName(v); });
  defs->SetUserName(QStringLiteral("Ánde"));
  const std::pair<const char *, const char *> cases[] = {{"Jåhkågasska", "Jåhkågasska"}, {"", "Ánde"}};
  for (const auto &[by, header] : cases) {
    currentBy = QString::fromUtf8(by);
    // The header text is filled in while the window is built, so the current name has to be set
    // first and each case needs a new window.
    frm = std::make_unique<TfrmPreviewSettings>();
    EXPECT_EQ(frm->edtHeaderCenter->text(), QString::fromUtf8(header)) << by;
  }
}

// Each header field is captioned by the label that translation names after it, with its own side.
TEST_F(Preview, EachHeaderFieldIsCaptionedWithItsOwnSide) {
  const std::pair<const char *, const char *> captions[] = {{"hdrHeaderLeft", "Rubriktext vänster:"},
                                                            {"hdrHeaderCenter", "Rubriktext mitten:"},
                                                            {"hdrHeaderRight", "Rubriktext höger:"}};
  for (const auto &[name, text] : captions) {
    const auto *label = frm->findChild<QLabel *>(QString::fromLatin1(name));
    ASSERT_NE(label, nullptr) << name;
    EXPECT_EQ(label->text(), QString::fromUtf8(text)) << name;
  }
}

// ---- a printed page

struct PreviewRaster {
  QImage image;
  // Matches the 100 dots an inch that pdftoppm is told to draw with; the two must change together.
  double pxPerCm = 100 / 2.54;
  // Takes centimetres as the template does, with negative values counted from the right or bottom
  // edge. At 39.37 pixels a cm, (0.3, 5) is pixel (11, 196).
  QColor at(double xCm, double yCm) const {
    const double x = xCm < 0 ? image.width() + xCm * pxPerCm : xCm * pxPerCm;
    const double y = yCm < 0 ? image.height() + yCm * pxPerCm : yCm * pxPerCm;
    return image.pixelColor(int(x), int(y));
  }
};

// Allows a difference of up to 39 in each channel, enough for smoothed edges and still far from
// mixing up the colours tested: yellow and white differ by 255 in blue.
bool near(const QColor &a, const QColor &b) {
  return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

// A page saved as PDF goes where the program's exports go, from a window over the settings.
TEST_F(Preview, SaveAsPDFStartsInTheExportFolder) {
  TempDir dir;
  ScopedSetting<QString> exportDir([this] { return defs->ExportDir(); }, [this](const QString &v) { defs->SetExportDir(v); });
  defs->SetExportDir(dir.file(QStringLiteral("Export")));
  square(QStringLiteral("rutor.shp"), true);
  ScopedScriptedQuestions questions;
  questions->ExpectSaveFile({}, QStringLiteral("PDF"));
  // Replaces the counting script and triggers the dialog's own save action, found by its object
  // name.
  runner.Set([](QPrintPreviewDialog &dlg) { dlg.findChild<QAction *>(QStringLiteral("actSaveAsPDF"))->trigger(); });
  frm->show();
  settings(false, false, false, {});
  frm->btnPreviewClick();
  EXPECT_EQ(questions->PendingCount(), 0);
  ASSERT_EQ(questions->Asked().size(), 1u);
  // Compared as QDir, so a difference in spelling such as a trailing slash does not matter.
  EXPECT_EQ(QDir(questions->Asked().front().File.Folder), QDir(dir.file(QStringLiteral("Export"))));
  // Above its owner only, so the preview and the file dialog are not covered by it.
  EXPECT_FALSE(frm->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(Preview, TheFramedMapPrintsAsPDFWithHeadersLegendAndLogoWhereTheTemplatePutsThem) {
  // Reading the page back needs this external program, so the test is skipped where it is not
  // installed.
  const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
  if (pdftoppm.isEmpty()) GTEST_SKIP() << "pdftoppm is not installed";
  TempDir dir;
  const QString pdf = dir.file(QStringLiteral("karta.pdf"));
  square(QStringLiteral("rutor.shp"), true);
  ScopedScriptedQuestions questions;
  questions->ExpectSaveFile(pdf, QStringLiteral("PDF"));
  runner.Set([](QPrintPreviewDialog &dlg) {
    // A failure here leaves just the lambda; the check that the PDF exists then stops the test
    // itself.
    ASSERT_NE(dlg.findChild<QAction *>(QStringLiteral("actSaveAsPDF")), nullptr);
    dlg.findChild<QAction *>(QStringLiteral("actSaveAsPDF"))->trigger();
  });
  frm->show();
  settings(true, true, true, {"Renbete", "Sameby", "Datum"});
  // Clicked before the frame is set, because a change of format centres the frame again and would
  // overwrite it.
  frm->rbLandscape->click();
  // The frame lies inside the red square, which then fills the printed map.
  frm->FDrawRect = QRect(QPoint(150, 75), QPoint(250, 125));
  frm->btnPreviewClick();
  ASSERT_TRUE(QFile::exists(pdf));
  QProcess p;
  // With -singlefile the picture gets no page number in its name, so it can be read back as
  // "sida.png".
  p.start(pdftoppm, {"-r", "100", "-png", "-singlefile", pdf, dir.file(QStringLiteral("sida"))});
  ASSERT_TRUE(p.waitForFinished(mirvalo::test::kHungTestMs));
  PreviewRaster r{QImage(dir.file(QStringLiteral("sida.png"))).convertToFormat(QImage::Format_RGB32)};
  ASSERT_FALSE(r.image.isNull());
  EXPECT_GT(r.image.width(), r.image.height());
  // At 0.3 cm the point lies between the blue box's edge at 0.25 and the yellow one's at 0.35;
  // 0.42 lies between the yellow edge and the map's at 0.50.
  EXPECT_TRUE(near(r.at(0.3, 5), Qt::blue));      // the map's frame
  EXPECT_TRUE(near(r.at(0.42, 5), Qt::yellow));
  EXPECT_TRUE(near(r.at(5, 5), Qt::red));         // the map
  EXPECT_TRUE(near(r.at(-6.45, 5), Qt::blue));    // the legend's frame
  EXPECT_TRUE(near(r.at(-6.3, 5), Qt::yellow));
  EXPECT_TRUE(near(r.at(-0.6, 1.8), Qt::white));  // the legend's ground
  EXPECT_TRUE(near(r.at(5, 0.2), Qt::white));     // above the boxes, where the headers are
  // The legend's swatch of the red square, below its caption.
  bool swatch = false;
  // The swatch's exact place depends on the height of the text, so a strip of the legend column is
  // searched in steps of about two pixels. The map ends 7 cm from the right edge, so its red
  // cannot be met here.
  for (double y = 2.0; y < 4.0 && !swatch; y += 0.05)
    for (double x = -6.1; x < -4.5 && !swatch; x += 0.05) swatch = near(r.at(x, y), Qt::red);
  EXPECT_TRUE(swatch);
  // The logo: something not white at the foot of the legend column.
  bool logo = false;
  // The searched area stays inside the logo's own sides at -5.82 and -0.82 cm and above its foot
  // at -0.50, so the coloured frames cannot be taken for the logo.
  for (double y = -3.0; y < -0.6 && !logo; y += 0.05)
    for (double x = -5.7; x < -0.9 && !logo; x += 0.05) logo = !near(r.at(x, y), Qt::white);
  EXPECT_TRUE(logo);
}

} // namespace
