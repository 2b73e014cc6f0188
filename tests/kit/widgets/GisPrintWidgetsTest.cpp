// Printing with the kit's windows: the scale bar and the legend control on the page, and the
// simple preview.
#include "kit/GisException.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/GisPrintManager.h"
#include "kit/GisPrintTemplate.h"
#include "kit/widgets/GisControlLegend.h"
#include "kit/widgets/GisControlPrintPreviewSimple.h"
#include "kit/widgets/GisScaleBar.h"
#include "kit/widgets/GisViewer.h"
#include "platform/widgets/ModalRun.h"
#include "KitPrintFixture.h"
#include "TestSupport.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>

#include <gtest/gtest.h>

using mirvalo::test::TempDir;

// ---- printed pages

TEST(PrintManager, PrintsThePageWithHeadersBoxesMapAndScaleBarAsVectors) {
  if (popplerMissing()) GTEST_SKIP() << "poppler tools are not installed";
  Page page;
  page.use(partTemplate(true, false));
  TGIS_ControlScaleBar bar;
  page.print.SetScale(1, &bar);
  const QString pdf = page.pdf();
  EXPECT_TRUE(page.manager.Errors().isEmpty());

  // Headers in the text box from 0.75 cm to 0.75 cm from the right, 0.35 cm to 1.75 cm down.
  const auto ws = words(pdf);
  const auto left = wordBox(ws, QStringLiteral("Renbete")), centre = wordBox(ws, QStringLiteral("Sameby")),
             right = wordBox(ws, QStringLiteral("Datum"));
  ASSERT_TRUE(left && centre && right) << run("pdftotext", {"-layout", pdf, "-"}).toStdString();
  const double width = 21.0 * kPt;
  EXPECT_NEAR(left->left(), 0.75 * kPt, 2);
  EXPECT_NEAR(centre->center().x(), width / 2, 2);
  EXPECT_NEAR(right->right(), width - 0.75 * kPt, 2);
  for (const QRectF &b : {*left, *centre, *right}) {
    EXPECT_GE(b.top(), 0.35 * kPt - 1);
    EXPECT_LE(b.bottom(), 1.10 * kPt);  // above the frame
  }
  // The map is 2 km across 20 cm: 1:10 000, so 9.5 cm of scale box hold a bar of 500 m.
  const TGIS_PrintedMap map = page.manager.PrintedMap(1, QSizeF(2480, 3508), 300);
  EXPECT_NEAR(map.Scale, 1e-4, 1e-6);
  const auto metres = wordBox(ws, QStringLiteral("500"));
  ASSERT_TRUE(metres);
  EXPECT_GT(metres->left(), width - 10 * kPt - 1);
  EXPECT_GT(metres->top(), 29.7 * kPt - 2 * kPt - 1);

  const Raster r(pdf);
  ASSERT_EQ(r.image.size(), QSize(827, 1170));
  EXPECT_TRUE(near(r.at(0.30, 15), Qt::blue));            // BOX1's frame
  EXPECT_TRUE(near(r.at(0.42, 15), Qt::yellow));          // BOX2 inside it
  EXPECT_TRUE(near(r.at(10.5, 1.20), Qt::yellow));
  EXPECT_TRUE(near(r.at(-0.42, -0.42), Qt::yellow));
  for (auto [x, y] : {std::pair{10.5, 15.0}, {0.55, 1.40}, {-0.55, -2.5}, {0.55, -0.55}})
    EXPECT_TRUE(near(r.at(x, y), Qt::red)) << x << "," << y;  // the layer fills MAP1
  // Nothing of the map outside MAP1, though the square reaches further.
  for (auto [x, y] : {std::pair{0.45, 15.0}, {10.5, 1.30}, {-0.45, 15.0}, {10.5, -0.45}, {10.5, 0.8}})
    EXPECT_FALSE(near(r.at(x, y), Qt::red)) << x << "," << y;
  EXPECT_TRUE(near(r.at(10.5, 0.2), Qt::white));

  // Drawn as vectors: the file holds no image at all.
  EXPECT_EQ(imageCount(pdf), 0);
}

// ---- the scale bar on paper

TEST(ScaleBar, PrintsTheGroundLengthOfThePrintedMapsScale) {
  TGIS_ControlScaleBar bar;  // no viewer: the printed map alone decides
  struct Case {
    double scale;      // kit scale of the printed map
    double widthCm;    // of the scale box
    double barMetres;  // expected
  } cases[] = {{1e-4, 9.5, 500}, {1e-4, 3.0, 200}, {2e-5, 9.5, 2000}, {1e-3, 9.5, 50}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.scale);
    const double dpi = 300;
    QImage img(int(c.widthCm * kCm * dpi), 200, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
      QPainter p(&img);
      bar.PrintForMap(p, QRectF(img.rect()), dpi, c.scale);
    }
    // The bar's outline runs along the row just inside its top edge.
    const int row = img.height() - int(12 * dpi / 96) + 1;
    int first = -1, last = -1;
    for (int x = 0; x < img.width(); ++x) {
      if (qGray(img.pixel(x, row)) >= 128) continue;
      if (first < 0) first = x;
      last = x;
    }
    ASSERT_GE(first, 0);
    const double paperMetres = (last - first) / dpi * 0.0254;
    EXPECT_NEAR(paperMetres / c.scale, c.barMetres, c.barMetres * 0.01);
  }
  QImage img(100, 100, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  bar.PrintTo(p, QRectF(img.rect()), 96);  // no viewer, no map: nothing
  p.end();
  EXPECT_EQ(img.pixelColor(50, 90), QColor(Qt::white));
}

// ---- the simple preview

TEST(PrintPreviewSimple, ShowsThePageAndSavesItAsPDF) {
  if (popplerMissing()) GTEST_SKIP() << "poppler tools are not installed";
  Page page;
  page.use(partTemplate(true, true));
  const QString path = page.dir.file(QStringLiteral("sparad.pdf"));
  mirvalo::test::ScopedSetting<QPageLayout::Orientation> orientation(GisPrinterOrientation, GisSetPrinterOrientation);
  GisSetPrinterOrientation(QPageLayout::Landscape);
  EXPECT_EQ(GisPrinterOrientation(), QPageLayout::Landscape);
  EXPECT_GT(GisPrinterPageLongSide(), GisPrinterPageShortSide());
  EXPECT_GT(GisPrinterPageShortSide(), 0);

  mirvalo::test::ScopedScriptedQuestions questions;
  questions->ExpectSaveFile(path, QStringLiteral("PDF"));
  TzkModalScript<QPrintPreviewDialog, void> keep;
  int pages = -1;
  keep.Set([&](QPrintPreviewDialog &dlg) {
    auto *view = dlg.findChild<QPrintPreviewWidget *>();
    ASSERT_NE(view, nullptr);
    view->updatePreview();
    pages = view->pageCount();
    auto *save = dlg.findChild<QAction *>(QStringLiteral("actSaveAsPDF"));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->text(), QStringLiteral("Spara som PDF..."));
    save->trigger();
  });
  TGIS_ViewerBmp other{QSize(10, 10)};
  TGIS_ControlPrintPreviewSimple preview;
  preview.SetGIS_Viewer(&other);  // the template's own viewer is kept
  preview.Preview(page.manager);
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(page.print.GIS_Viewer(), &page.viewer);
  ASSERT_TRUE(QFile::exists(path));
  EXPECT_TRUE(wordBox(words(path), QStringLiteral("Sameby")));
  const Raster r(path);
  EXPECT_GT(r.image.width(), r.image.height());  // the printer's orientation
  EXPECT_TRUE(near(r.at(5, 10), Qt::red));
}

TEST(PrintPreviewSimple, SavesThePDFOnThePaperAndOrientationTheUserChose) {
  if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) GTEST_SKIP() << "pdfinfo is not installed";
  mirvalo::test::ScopedSetting<QPageLayout> layout([] { return GisPrinter().pageLayout(); },
                                                   [](const QPageLayout &l) { GisPrinter().setPageLayout(l); });
  struct Case {
    QPageSize::PageSizeId paper;
    QPageLayout::Orientation orientation;
    const char *points;  // as pdfinfo gives the page
  };
  const Case cases[] = {{QPageSize::A3, QPageLayout::Landscape, "1191 x 842"},
                        {QPageSize::Letter, QPageLayout::Portrait, "612 x 792"},
                        {QPageSize::A4, QPageLayout::Portrait, "595 x 842"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.points);
    Page page;
    page.use(partTemplate(true, true));
    const QString path = page.dir.file(QStringLiteral("sparad.pdf"));
    // As the preview window's page setup leaves the printer.
    GisPrinter().setPageSize(QPageSize(c.paper));
    GisPrinter().setPageOrientation(c.orientation);
    mirvalo::test::ScopedScriptedQuestions questions;
    questions->ExpectSaveFile(path, QStringLiteral("PDF"));
    TzkModalScript<QPrintPreviewDialog, void> keep([&](QPrintPreviewDialog &dlg) {
      auto *save = dlg.findChild<QAction *>(QStringLiteral("actSaveAsPDF"));
      ASSERT_NE(save, nullptr);
      save->trigger();
    });
    TGIS_ControlPrintPreviewSimple preview;
    preview.Preview(page.manager);
    ASSERT_TRUE(QFile::exists(path));
    const QRegularExpression size(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+)"));
    const auto m = size.match(run(QStringLiteral("pdfinfo"), {path}));
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(QStringLiteral("%1 x %2").arg(std::lround(m.captured(1).toDouble())).arg(std::lround(m.captured(2).toDouble())).toStdString(),
              c.points);
    // The page is laid out on that sheet: the right-justified heading ends 0.75 cm from its edge.
    const auto datum = wordBox(words(path), QStringLiteral("Datum"));
    ASSERT_TRUE(datum);
    EXPECT_NEAR(datum->right(), m.captured(1).toDouble() - 0.75 * kPt, 2);
  }
}

TEST(PrintPreviewSimple, AMissingPictureIsAnErrorBeforeTheWindowOpens) {
  Page page;
  page.use(partTemplate(true, false, page.dir.file(QStringLiteral("saknas.png"))));
  TzkModalScript<QPrintPreviewDialog, void> keep;
  bool opened = false;
  keep.Set([&](QPrintPreviewDialog &) { opened = true; });
  TGIS_ControlPrintPreviewSimple preview;
  EXPECT_THROW(preview.Preview(page.manager), EGIS_Exception);
  EXPECT_FALSE(opened);
}

TEST(PrintManager, TheMapsLegendControlPrintsItsLayersBesideTheMap) {
  if (popplerMissing()) GTEST_SKIP() << "poppler tools are not installed";
  Page page;   // its red layer, shown in a window viewer this time
  page.layer->SetCaption(QStringLiteral("Vinterbete"));
  page.layer->Params()->Area.ShowLegend = true;
  TGIS_ViewerWnd wnd;
  wnd.resize(400, 300);
  wnd.SetCSByEPSG(3006);
  page.viewer.Remove(page.layer.get());
  wnd.Add(std::move(page.layer));
  TGIS_ControlLegend legend;
  legend.SetViewer(&wnd);
  TGIS_TemplatePrint print{&wnd};
  TGIS_PrintManager manager{&print};
  print.SetMapExtent(1, {499000, 6999000, 501000, 7001000});
  print.SetTemplatePath(page.dir.write(QStringLiteral("zkPreview.tpl"), partTemplate(false, true).toUtf8()));
  print.SetLegend(1, &legend);
  const QString pdf = page.dir.file(QStringLiteral("karta.pdf"));
  manager.ExportToPDF(pdf, QPageLayout::Landscape);

  // The caption inside LEGEND1 (6.15 cm to 0.5 cm from the right, from 0.95 cm down), and a red
  // swatch below it.
  const auto box = wordBox(words(pdf), QStringLiteral("Vinterbete"));
  ASSERT_TRUE(box);
  EXPECT_GT(box->left(), (29.7 - 6.15) * kPt - 1);
  EXPECT_GT(box->top(), 0.95 * kPt - 1);
  const Raster r(pdf);
  bool swatch = false;
  for (double x = -6.1; x < -4.5 && !swatch; x += 0.05)
    for (double y = 1; y < 3 && !swatch; y += 0.05) swatch = near(r.at(x, y), Qt::red);
  EXPECT_TRUE(swatch) << "no red swatch in the legend";
}
