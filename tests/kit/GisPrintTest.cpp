// Printing: print templates read from their text, pages printed to PDF and read back with the
// poppler tools (text places, colours of the page rendered to an image, images in the file) and
// the renderer on a painter.
#include "kit/GisException.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/GisPrintManager.h"
#include "kit/GisPrintTemplate.h"
#include "kit/GisPrintable.h"
#include "kit/GisRenderer.h"
#include "kit/GisViewerBmp.h"
#include "kit/formats/GisLayerWebTiles.h"
#include "HttpFixture.h"
#include "KitPrintFixture.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using mirvalo::test::TempDir;

// ---- reading templates

TEST(PrintTemplate, ReadsTheItemsOfTheFileWithPositionsFromEitherEdge) {
  // A decimal comma locale must not change how "." is read.
  mirvalo::test::ScopedLocale swedish{QLocale(QLocale::Swedish, QLocale::Sweden)};
  // The path holds a comma and a blank, so splitting the GRAPHIC line at every comma would cut it
  // in two.
  const auto items = GisParsePrintTemplate(partTemplate(true, true, QStringLiteral("/tmp/a, b.png")));
  // The checks below use fixed indexes up to 11, so a wrong count has to stop the test here.
  ASSERT_EQ(items.size(), 12u);
  const TGIS_TemplateItem &left = items[0];
  EXPECT_EQ(left.Kind, TGIS_TemplateItemKind::Text);
  EXPECT_EQ(left.Line, 2);
  EXPECT_EQ(left.Align, Qt::AlignLeft);
  EXPECT_EQ(left.Color, QColor(0, 0, 128));
  EXPECT_TRUE(left.FontName.isEmpty());
  EXPECT_DOUBLE_EQ(left.FontSize, 10);
  EXPECT_FALSE(left.Bold);
  EXPECT_EQ(items[1].Align, Qt::AlignHCenter);
  EXPECT_TRUE(items[1].Bold);
  EXPECT_DOUBLE_EQ(items[1].FontSize, 12);
  EXPECT_EQ(items[2].Align, Qt::AlignRight);

  // On an A4 page at 100 dpi (827 x 1169 pixels): left, top from the near edges, right and
  // bottom from the far ones.
  const QSizeF a4(827, 1169);
  const TGIS_TemplateItem &box3 = items[7];
  EXPECT_EQ(box3.Kind, TGIS_TemplateItemKind::Box);
  EXPECT_EQ(box3.Index, 3);
  EXPECT_EQ(box3.Color, QColor(Qt::blue));
  // kCm turns centimetres into inches. 6.5 cm at 100 dpi is about 255.9 pixels, so the left edge
  // lies near 827 - 255.9 = 571.1.
  const QRectF r = box3.Rect(a4, 100);
  EXPECT_NEAR(r.left(), 827 - 6.5 * kCm * 100, 1e-9);
  EXPECT_NEAR(r.top(), 1.1 * kCm * 100, 1e-9);
  EXPECT_NEAR(r.right(), 827 - 0.25 * kCm * 100, 1e-9);
  EXPECT_NEAR(r.bottom(), 1169 - 0.25 * kCm * 100, 1e-9);
  EXPECT_EQ(items[6].Kind, TGIS_TemplateItemKind::Scale);  // "Scale1"
  EXPECT_EQ(items[10].Kind, TGIS_TemplateItemKind::Legend);
  const TGIS_TemplateItem &logo = items[11];
  EXPECT_EQ(logo.Kind, TGIS_TemplateItemKind::Graphic);
  EXPECT_EQ(logo.Path, QStringLiteral("/tmp/a, b.png"));  // a comma inside the quotes stays
  EXPECT_NEAR(logo.Rect(a4, 100).top(), 1169 - 3.0 * kCm * 100, 1e-9);

  // Other units, and "-0" counting from the far edge.
  const auto more = GisParsePrintTemplate(QStringLiteral("[tatukgis printtemplate]\n\nmap2 = 5mm , 1in, -0cm, * - 0.5 in\n"));
  // Header and item names match in any letter case, an empty line is skipped, and blanks may stand
  // around "=", the commas, the sign and the unit.
  ASSERT_EQ(more.size(), 1u);
  const QRectF m = more[0].Rect(a4, 100);
  EXPECT_NEAR(m.left(), 0.5 * kCm * 100, 1e-9);
  EXPECT_NEAR(m.top(), 100, 1e-9);
  // The sign has to be kept apart from the number: -0 equals 0, so a test for a value below zero
  // would put this edge at the left, at 0 instead of 827.
  EXPECT_NEAR(m.right(), 827, 1e-9);
  EXPECT_NEAR(m.bottom(), 1169 - 50, 1e-9);
}

TEST(PrintTemplate, ABadLineIsAnErrorNamingItsLineAndText) {
  const QString head = QStringLiteral("[TatukGIS PrintTemplate]\n");
  const QString map = QStringLiteral("MAP1=*0.5cm,*1cm,*-0.5cm,*-0.5cm\n");
  // why is a fragment the message must contain. In the "decimal comma" row "*0,5cm" splits into
  // two values, which makes five positions; the expected "too many" shows that this is reported
  // ahead of the missing unit on "*0".
  struct Case {
    const char *name;
    QString text;
    int line;
    const char *why;
  } cases[] = {
      {"missing header", map, 1, "first line"},
      {"empty file", QString(), 1, "first line"},
      {"bad unit", head + "MAP1=*0.5cm,*1cm,*-0.5px,*-0.5cm", 2, "unit"},
      {"no unit", head + "MAP1=*0.5cm,*1cm,*-0.5,*-0.5cm", 2, "unit"},
      {"decimal comma", head + "MAP1=*0,5cm,*1cm,*-0.5cm,*-0.5cm", 2, "too many"},
      {"missing value", head + map + "MAP2=*0.5cm,*1cm,*-0.5cm", 3, "four positions"},
      {"empty value", head + "MAP1=*0.5cm,,*-0.5cm,*-0.5cm", 2, "missing"},
      {"unknown colour", head + "BOX1=*0.25cm,*1cm,*-0.25cm,*-0.25cm,Bleu", 2, "colour"},
      {"box without colour", head + "BOX1=*0.25cm,*1cm,*-0.25cm,*-0.25cm", 2, "colour"},
      {"unknown justification", head + "TEXT1=*1cm,*1cm,*-1cm,*2cm,Middle,Navy,,10,Normal", 2, "justification"},
      {"bad font size", head + "TEXT1=*1cm,*1cm,*-1cm,*2cm,Center,Navy,,tio,Normal", 2, "font size"},
      {"unknown style", head + "TEXT1=*1cm,*1cm,*-1cm,*2cm,Center,Navy,,10,Fet", 2, "style"},
      {"unknown item", head + map + "FRAME1=*1cm,*1cm,*-1cm,*-1cm", 3, "unknown item"},
      {"no equals sign", head + "MAP1 *1cm,*1cm,*-1cm,*-1cm", 2, "NAME=values"},
      {"too many values", head + "MAP1=*1cm,*1cm,*-1cm,*-1cm,Blue", 2, "too many"},
      {"graphic without path", head + "GRAPHIC1=*1cm,*1cm,*-1cm,*-1cm,", 2, "path"},
      {"graphic half quoted", head + "GRAPHIC1=*1cm,*1cm,*-1cm,*-1cm,\"/tmp/logo.bmp", 2, "quotes"},
      {"given twice", head + map + map, 3, "twice"},
      {"number 0", head + "MAP0=*1cm,*1cm,*-1cm,*-1cm", 2, "from 1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // The template is passed as text; the second argument only supplies the name that the
      // message starts from.
      GisParsePrintTemplate(c.text, QStringLiteral("zkPreview.tpl"));
      // Reached only when nothing was thrown. ADD_FAILURE does not leave the loop, so the
      // remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const EGIS_Exception &e) {
      const QString msg = e.Message();
      EXPECT_TRUE(msg.contains(QStringLiteral("zkPreview.tpl, line %1:").arg(c.line))) << msg.toStdString();
      // The quoted line is worked out from the case itself, trimmed, with the line number lowered
      // by one to an index. For the empty file this gives an empty string, so the message must
      // contain a pair of quotes with nothing between them.
      const QString lineText = c.text.split(QLatin1Char('\n')).value(c.line - 1).trimmed();
      EXPECT_TRUE(msg.contains(QLatin1Char('"') + lineText + QLatin1Char('"'))) << msg.toStdString();
      EXPECT_TRUE(msg.contains(QLatin1String(c.why))) << msg.toStdString();
    }
  }
}

TEST(PrintTemplate, AFileThatFailsLeavesTheTemplateAsItWas) {
  TempDir dir;
  TGIS_TemplatePrint print;
  const QString good = dir.write(QStringLiteral("good.tpl"), partTemplate(false, false).toUtf8());
  print.SetTemplatePath(good);
  const size_t count = print.Items().size();
  // Two ways to fail: a file without the header and a file that does not exist. Both must throw
  // before the path or the items are replaced, which is why both are compared afterwards.
  EXPECT_THROW(print.SetTemplatePath(dir.write(QStringLiteral("bad.tpl"), "MAP1=*1cm,*1cm,*-1cm,*-1cm\n")), EGIS_Exception);
  EXPECT_THROW(print.SetTemplatePath(dir.file(QStringLiteral("none.tpl"))), EGIS_Exception);
  EXPECT_EQ(print.TemplatePath(), good);
  EXPECT_EQ(print.Items().size(), count);
  // Without an extent of its own the map shows what the viewer shows; without a viewer nothing.
  EXPECT_TRUE(print.MapExtent(1).IsEmpty());
  TGIS_ViewerBmp viewer{QSize(10, 10)};
  print.SetGIS_Viewer(&viewer);
  EXPECT_EQ(print.MapExtent(1), viewer.VisibleExtent());
}

// ---- printed pages


TEST(PrintManager, PrintsTheLegendAndLogoBesideTheMapInLandscape) {
  // Skipped, not failed, as the checks below can only read the PDF through those tools.
  if (popplerMissing()) GTEST_SKIP() << "poppler tools are not installed";
  Page page;
  // The picture is twice as wide as high, the same shape as the 5 x 2.5 cm it covers on the page.
  // Its magenta is not expected at any other sampled place.
  QImage logo(200, 100, QImage::Format_RGB32);
  logo.fill(Qt::magenta);
  const QString logoPath = page.dir.file(QStringLiteral("RBPLogo.bmp"));
  ASSERT_TRUE(logo.save(logoPath));
  page.use(partTemplate(false, true, logoPath, 2.5));
  page.layer->SetTransparency(50);  // as painter opacity, still vectors
  const QString pdf = page.pdf(QPageLayout::Landscape);
  EXPECT_EQ(page.print.Graphic(1), logoPath);

  const Raster r(pdf);
  // The places below are measured on a landscape page, so they would mean nothing if the
  // orientation were wrong.
  ASSERT_GT(r.image.width(), r.image.height());
  // Places are in centimetres, negative ones counted from the right or bottom edge. 3.3 cm is
  // about the middle between 6.15 and 0.5.
  EXPECT_TRUE(near(r.at(-3.3, 4), Qt::green));               // the legend from 6.15 cm to 0.5 cm from the right
  EXPECT_EQ(page.legend.Dpi, 300);
  // The legend is given its rectangle in pixels of the printed page: 23.55 cm at 300 dpi is about
  // 2781.5. The tolerance of 1 leaves room for rounding to whole pixels.
  EXPECT_NEAR(page.legend.Rect.left(), (29.7 - 6.15) * kCm * 300, 1);
  // From here the samples step to the left, out of the legend and through the nested frames, each
  // one landing inside a single narrow band of colour.
  EXPECT_TRUE(near(r.at(-6.2, 4), Qt::white));               // BOX5 around it
  EXPECT_TRUE(near(r.at(-6.32, 4), Qt::yellow));             // BOX4
  EXPECT_TRUE(near(r.at(-6.45, 4), Qt::blue));               // BOX3
  EXPECT_TRUE(near(r.at(-6.62, 4), Qt::white));              // between the two frames
  EXPECT_TRUE(near(r.at(-6.8, 4), Qt::blue));                // BOX1 of the map
  EXPECT_TRUE(near(r.at(-3.3, -1.75), Qt::magenta));         // the logo, 5 x 2.5 cm above the bottom
  // Red at half opacity over white paper: red stays 255, green and blue become 255 / 2, about 128.
  EXPECT_TRUE(near(r.at(8, 5), QColor(255, 128, 128)));      // the map at half opacity
  EXPECT_FALSE(near(r.at(-6.9, 5), QColor(255, 128, 128)));  // MAP1 ends 7 cm from the right
  EXPECT_TRUE(near(r.at(8, 0.1), Qt::white));                // no header, no text
  EXPECT_TRUE(words(pdf).empty());

  // A map turned into a bitmap because of its transparency would be counted as a second image.
  EXPECT_EQ(imageCount(pdf), 1);  // the logo only
}

TEST(PrintManager, APictureThatCannotBeReadStopsThePrintBeforeAnythingIsWritten) {
  Page page;
  // The picture is never created. This call stands outside the try, so the template must be
  // accepted and the error has to come from ExportToPDF.
  page.use(partTemplate(false, true, page.dir.file(QStringLiteral("saknas.bmp"))));
  const QString path = page.dir.file(QStringLiteral("karta.pdf"));
  try {
    page.manager.ExportToPDF(path);
    ADD_FAILURE() << "no error";
  } catch (const EGIS_Exception &e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("saknas.bmp"))) << e.Message().toStdString();
  }
  // Opening the output before the pictures were loaded would leave an empty or partial file here.
  EXPECT_FALSE(QFile::exists(path));
  // A manager that was given nothing to print throws as well.
  TGIS_PrintManager none;
  EXPECT_THROW(none.ExportToPDF(path), EGIS_Exception);
}

TEST(Renderer, DrawsAFrameOntoAPainterClippedToItsBoxAsIntoAnImage) {
  auto l = std::make_unique<TGIS_LayerVector>();
  l->SetName(QStringLiteral("l"));
  l->Build({}, GisNoWorld(), TGIS_ShapeType::Polygon);
  TGIS_Shape *s = l->CreateShape();
  s->AddPart();
  // The shape runs past the extent on the left (-50) and at the top (150), so without clipping it
  // would paint outside the box on the page.
  for (auto p : {GisPoint(-50, 20), GisPoint(-50, 150), GisPoint(60, 150), GisPoint(60, 20)}) s->AddPoint(p);
  l->Params()->Area.Color = TGIS_Color(0xFF0000FFu);
  // No outline, so samples inside the shape see its fill alone.
  l->Params()->Area.OutlineWidth = 0;
  l->SetTransparency(50);
  TGIS_ViewerBmp viewer{QSize(100, 100)};
  // The layer stays owned by l, which is declared before the viewer and therefore outlives it.
  viewer.AddBorrowed(*l);
  const TGIS_Extent e{0, 0, 100, 100};

  // The reference picture. 100 units on 100 pixels is one unit per pixel with y turned over, so
  // the shape fills columns 0 to 60 and rows 0 to 80. Of the four points compared below, (10,10)
  // and (50,50) are inside it, (80,90) and (5,95) outside.
  const QImage direct = viewer.DrawExtent(e);
  QImage page(300, 200, QImage::Format_ARGB32_Premultiplied);
  // Black differs from both the map's background and its fill, so a stray pixel outside the box
  // shows up, as does background left unpainted inside it.
  page.fill(Qt::black);
  {
    QPainter p(&page);
    // Moves the box to (40,30)-(140,130). The points tested outside it lie 5 pixels beyond each
    // side; (35,60) and (40,25) would turn blue if clipping failed, since the shape continues
    // there.
    p.translate(40, 30);
    p.setOpacity(1);
    TGIS_Renderer r;
    // The frame carries the painter, and the drawing must add to the translation already set on
    // it, not replace it.
    r.Begin(viewer.MakeFrame(&p, QSize(100, 100), e, 96), viewer.Layers());
    r.Run();
    EXPECT_EQ(p.transform(), QTransform::fromTranslate(40, 30));  // its state comes back
  }
  for (auto [x, y] : {std::pair{10, 10}, {50, 50}, {80, 90}, {5, 95}})
    EXPECT_TRUE(near(page.pixelColor(40 + x, 30 + y), direct.pixelColor(x, y))) << x << "," << y;
  // Checks the reference itself, as two pictures that are wrong in the same way would still agree.
  // Blue at half opacity over white gives (128,128,255).
  EXPECT_TRUE(near(direct.pixelColor(30, 50), QColor(128, 128, 255)));
  // Outside the box the page is as it was, though the square reaches beyond it.
  for (auto [x, y] : {std::pair{35, 60}, {40, 25}, {145, 60}, {80, 135}})
    EXPECT_EQ(page.pixelColor(x, y), QColor(Qt::black)) << x << "," << y;
}


TEST(PrintManager, AWebMapIsFetchedForThePageAndWhatIsMissingIsNamed) {
  if (popplerMissing()) GTEST_SKIP() << "poppler tools are not installed";
  mirvalo::test::HttpFixture server;
  QByteArray green;
  {
    // The block closes the buffer once the PNG bytes are in green, before the server is given
    // them.
    QImage img(64, 64, QImage::Format_ARGB32);
    img.fill(Qt::green);
    QBuffer buf(&green);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
  }
  // Only "/export" gets a route. "/gone" is left without one, so the second round of the loop asks
  // for a picture the server does not have.
  server.Route("/export", mirvalo::test::HttpFixture::Response{200, "image/png", green});
  for (const char *path : {"/export", "/gone"}) {
    SCOPED_TRACE(path);
    TempDir dir;
    TGIS_LayerWebTiles web;
    web.SetName(QStringLiteral("bg"));
    // The layer takes its whole definition as text in its path, one setting per line. The names in
    // braces are left as they stand, for the layer to replace with the extent and size it asks
    // for.
    web.SetPath(QStringLiteral("Storage=WEBTILES\r\nEPSG=3006\r\nTilesColumns=0\r\nTilesRows=0\r\nUrl1=") +
                server.BaseUrl() + path + QStringLiteral("?bbox={XMIN},{YMIN},{XMAX},{YMAX}&size={WIDTH},{HEIGHT}\r\n.ttkwp"));
    TGIS_ViewerBmp viewer{QSize(400, 300)};
    viewer.SetCSByEPSG(3006);
    viewer.AddBorrowed(web);
    // Differs from the name "bg", so the check on MissingTiles below shows that the caption is
    // what gets reported.
    web.SetCaption(QStringLiteral("Terrängkarta"));
    // print points to the viewer and manager to print. Declared in this order, each is destroyed
    // before the object it points to.
    TGIS_TemplatePrint print{&viewer};
    TGIS_PrintManager manager{&print};
    // The extent is set before a template has been loaded, and loading one must not discard it. It
    // is a square of 2000 x 2000 units.
    print.SetMapExtent(1, {499000, 6999000, 501000, 7001000});
    print.SetTemplatePath(dir.write(QStringLiteral("zkPreview.tpl"), "[TatukGIS PrintTemplate]\nMAP1=*1cm,*1cm,*-1cm,*-1cm\n"));
    const QString pdf = dir.file(QStringLiteral("karta.pdf"));
    // The page is examined right after this call, so it may not return until the pictures have
    // arrived or failed. Unlike an unreadable logo, a missing map picture does not throw: the PDF
    // is written and the gap is listed in MissingTiles.
    manager.ExportToPDF(pdf);
    const Raster page(pdf);
    if (QString(path) == "/export") {
      EXPECT_TRUE(near(page.at(10, 14), Qt::green)) << page.at(10, 14).name().toStdString();
      EXPECT_TRUE(manager.MissingTiles().isEmpty()) << manager.MissingTiles().join('\n').toStdString();
    } else {
      // Where the picture is missing the paper stays white, with no substitute drawn at this
      // place.
      EXPECT_TRUE(near(page.at(10, 14), Qt::white));
      // Asserted, because the next line reads entry 0.
      ASSERT_EQ(manager.MissingTiles().size(), 1);
      EXPECT_TRUE(manager.MissingTiles()[0].startsWith("Terrängkarta: ")) << manager.MissingTiles()[0].toStdString();
    }
  }
}
