// Printing: print templates read from their text, pages printed to PDF and read back with the
// poppler tools (text places, colours of the page rendered to an image, images in the file),
// the renderer on a painter, the scale bar on paper and the simple preview.
#include "kit/GisException.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/GisPrintManager.h"
#include "kit/GisPrintTemplate.h"
#include "kit/GisPrintable.h"
#include "kit/GisRenderer.h"
#include "kit/GisViewerBmp.h"
#include "kit/widgets/GisControlLegend.h"
#include "kit/widgets/GisControlPrintPreviewSimple.h"
#include "kit/widgets/GisViewer.h"
#include "kit/GisLayerWebTiles.h"
#include "kit/widgets/GisScaleBar.h"
#include "kit/widgets/GisViewer.h"
#include "HttpFixture.h"
#include "TestSupport.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QBuffer>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

using mirvalo::test::TempDir;

namespace {

constexpr double kCm = 1 / 2.54;  // inches

bool popplerMissing() {
  for (const char *tool : {"pdftoppm", "pdftotext", "pdfimages"})
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) return true;
  return false;
}

QString run(const QString &program, const QStringList &args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(mirvalo::test::kHungTestMs) || p.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
    return {};
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The template the print preview writes: t is 1.10 with headers and 0.20 without; the logo
// is 5 cm wide and logoHeight cm high.
QString partTemplate(bool headers, bool legend, const QString &logo = {}, double logoHeight = 2.5) {
  const double t = headers ? 1.10 : 0.20;
  auto f = [](double v) { return QString::number(v, 'f', 2); };
  QStringList l{QStringLiteral("[TatukGIS PrintTemplate]")};
  if (headers) {
    l << "TEXT1=*0.75cm,*0.35cm,*-0.75cm, *1.75cm,LeftJUSTIFY,NAVY,,10,Normal"
      << "TEXT2=*0.75cm,*0.35cm,*-0.75cm, *1.75cm,Center,NAVY,,12,BOLD"
      << "TEXT3=*0.75cm,*0.35cm,*-0.75cm, *1.75cm,RIGHTJUSTIFY,NAVY,,10,Normal";
  }
  if (legend) {
    l << "BOX1=*0.25cm,*" + f(t) + "cm,*-6.75cm,*-0.25cm,Blue"
      << "BOX2=*0.35cm,*" + f(t + 0.1) + "cm,*-6.85cm,*-0.35cm,Yellow"
      << "MAP1=*0.50cm,*" + f(t + 0.25) + "cm,*-7.00cm,*-0.50cm"
      << "Scale1=*-10.00cm, *-2cm,*-7.00cm,*-0.50cm"
      << "BOX3=    *-6.50cm, *" + f(t) + "cm,*-0.25cm,*-0.25cm,Blue"
      << "BOX4=    *-6.40cm, *" + f(t + 0.1) + "cm,*-0.35cm,*-0.35cm,Yellow"
      << "BOX5=    *-6.25cm, *" + f(t + 0.25) + "cm,*-0.5cm,*-0.50cm,White"
      << "LEGEND1= *-6.15cm, *" + f(t + 0.75) + "cm,*-0.5cm,*-0.50cm";
    if (!logo.isEmpty())
      l << "GRAPHIC1= *-5.82cm, *-" + f(logoHeight + 0.5) + "cm, *-0.82cm, *-0.50cm,\"" + logo + "\"";
  } else {
    l << "BOX1=*0.25cm,*" + f(t) + "cm,*-0.25cm,*-0.25cm,Blue"
      << "BOX2=*0.35cm,*" + f(t + 0.1) + "cm,*-0.35cm,*-0.35cm,Yellow"
      << "MAP1=*0.50cm,*" + f(t + 0.25) + "cm,*-0.50cm,*-0.50cm"
      << "Scale1=*-10.00cm, *-2cm,*-0.50cm,*-0.50cm";
    if (!logo.isEmpty())
      l << "GRAPHIC1= *-5.50cm, *" + f(t + 0.25) + "cm, *-0.50cm, *" + f(logoHeight + t + 0.25) + "cm,\"" + logo + "\"";
  }
  return l.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// A legend stand-in: a green square filling its rectangle; remembers where it printed.
class GreenLegend : public TGIS_Printable {
public:
  void PrintTo(QPainter &painter, const QRectF &rect, double dpi) const override {
    painter.fillRect(rect, Qt::green);
    Rect = rect;
    Dpi = dpi;
  }
  mutable QRectF Rect;
  mutable double Dpi = 0;
};

// A viewer in SWEREF 99 TM with one red square of 4 x 4 km about (500 000, 7 000 000); the
// map prints the 2 x 2 km in its middle, so the square covers the whole map box.
struct Page {
  std::unique_ptr<TGIS_LayerVector> layer = [] {
    auto l = std::make_unique<TGIS_LayerVector>();
    l->SetName(QStringLiteral("Betesland"));
    l->Build({}, GisNoWorld(), TGIS_ShapeType::Polygon);
    TGIS_Shape *s = l->CreateShape();
    s->AddPart();
    for (auto p : {GisPoint(498000, 6998000), GisPoint(498000, 7002000), GisPoint(502000, 7002000),
                   GisPoint(502000, 6998000)})
      s->AddPoint(p);
    l->Params()->Area.Color = TGIS_Color(0xFFFF0000u);
    l->Params()->Area.OutlineWidth = 0;
    return l;
  }();
  TGIS_ViewerBmp viewer{QSize(400, 300)};
  TGIS_TemplatePrint print{&viewer};
  TGIS_PrintManager manager{&print};
  GreenLegend legend;
  TempDir dir;

  Page() {
    viewer.SetCSByEPSG(3006);
    viewer.Add(layer.get());
    print.SetMapExtent(1, {499000, 6999000, 501000, 7001000});
  }
  void use(const QString &text) {
    print.SetTemplatePath(dir.write(QStringLiteral("zkPreview.tpl"), text.toUtf8()));
    print.SetText(1, QStringLiteral("Renbete"));
    print.SetText(2, QStringLiteral("Sameby"));
    print.SetText(3, QStringLiteral("Datum"));
    print.SetLegend(1, &legend);
  }
  QString pdf(QPageLayout::Orientation o = QPageLayout::Portrait) {
    const QString path = dir.file(QStringLiteral("karta.pdf"));
    manager.ExportToPDF(path, o);
    return path;
  }
};

// The page rendered at 100 dpi; cm gives a pixel of a place in centimetres.
struct Raster {
  QImage image;
  explicit Raster(const QString &pdf) {
    const QString base = QFileInfo(pdf).absolutePath() + QStringLiteral("/page");
    run(QStringLiteral("pdftoppm"), {"-r", "100", "-png", "-singlefile", pdf, base});
    image = QImage(base + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
  }
  // x from the left, y from the top; negative values from the right or bottom.
  QColor at(double xCm, double yCm) const {
    const double x = (xCm < 0 ? image.width() + xCm * 100 * kCm : xCm * 100 * kCm);
    const double y = (yCm < 0 ? image.height() + yCm * 100 * kCm : yCm * 100 * kCm);
    return image.pixelColor(int(x), int(y));
  }
};

bool near(const QColor &a, const QColor &b) {
  return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

struct Word {
  QString Text;
  QRectF Box;  // points
};
std::vector<Word> words(const QString &pdf) {
  std::vector<Word> out;
  const QString html = run(QStringLiteral("pdftotext"), {"-bbox", pdf, "-"});
  static const QRegularExpression re(
      QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
  for (auto it = re.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    out.push_back({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                         QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
  }
  return out;
}
std::optional<QRectF> wordBox(const std::vector<Word> &ws, const QString &text) {
  for (const Word &w : ws)
    if (w.Text == text) return w.Box;
  return std::nullopt;
}

int imageCount(const QString &pdf) {
  // Two heading lines, then one line an image.
  return int(run(QStringLiteral("pdfimages"), {"-list", pdf}).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size()) - 2;
}

constexpr double kPt = 72 / 2.54;  // points in a centimetre

} // namespace

// ---- reading templates

TEST(PrintTemplate, ReadsTheItemsOfTheFileWithPositionsFromEitherEdge) {
  // A decimal comma locale must not change how "." is read.
  mirvalo::test::ScopedLocale swedish{QLocale(QLocale::Swedish, QLocale::Sweden)};
  const auto items = GisParsePrintTemplate(partTemplate(true, true, QStringLiteral("/tmp/a, b.png")));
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
  ASSERT_EQ(more.size(), 1u);
  const QRectF m = more[0].Rect(a4, 100);
  EXPECT_NEAR(m.left(), 0.5 * kCm * 100, 1e-9);
  EXPECT_NEAR(m.top(), 100, 1e-9);
  EXPECT_NEAR(m.right(), 827, 1e-9);
  EXPECT_NEAR(m.bottom(), 1169 - 50, 1e-9);
}

TEST(PrintTemplate, ABadLineIsAnErrorNamingItsLineAndText) {
  const QString head = QStringLiteral("[TatukGIS PrintTemplate]\n");
  const QString map = QStringLiteral("MAP1=*0.5cm,*1cm,*-0.5cm,*-0.5cm\n");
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
      GisParsePrintTemplate(c.text, QStringLiteral("zkPreview.tpl"));
      ADD_FAILURE() << "no error";
    } catch (const EGIS_Exception &e) {
      const QString msg = e.Message();
      EXPECT_TRUE(msg.contains(QStringLiteral("zkPreview.tpl, line %1:").arg(c.line))) << msg.toStdString();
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

TEST(PrintManager, PrintsTheLegendAndLogoBesideTheMapInLandscape) {
  if (popplerMissing()) GTEST_SKIP() << "poppler tools are not installed";
  Page page;
  QImage logo(200, 100, QImage::Format_RGB32);
  logo.fill(Qt::magenta);
  const QString logoPath = page.dir.file(QStringLiteral("RBPLogo.bmp"));
  ASSERT_TRUE(logo.save(logoPath));
  page.use(partTemplate(false, true, logoPath, 2.5));
  page.layer->SetTransparency(50);  // as painter opacity, still vectors
  const QString pdf = page.pdf(QPageLayout::Landscape);
  EXPECT_EQ(page.print.Graphic(1), logoPath);

  const Raster r(pdf);
  ASSERT_GT(r.image.width(), r.image.height());
  EXPECT_TRUE(near(r.at(-3.3, 4), Qt::green));               // the legend from 6.15 cm to 0.5 cm from the right
  EXPECT_EQ(page.legend.Dpi, 300);
  EXPECT_NEAR(page.legend.Rect.left(), (29.7 - 6.15) * kCm * 300, 1);
  EXPECT_TRUE(near(r.at(-6.2, 4), Qt::white));               // BOX5 around it
  EXPECT_TRUE(near(r.at(-6.32, 4), Qt::yellow));             // BOX4
  EXPECT_TRUE(near(r.at(-6.45, 4), Qt::blue));               // BOX3
  EXPECT_TRUE(near(r.at(-6.62, 4), Qt::white));              // between the two frames
  EXPECT_TRUE(near(r.at(-6.8, 4), Qt::blue));                // BOX1 of the map
  EXPECT_TRUE(near(r.at(-3.3, -1.75), Qt::magenta));         // the logo, 5 x 2.5 cm above the bottom
  EXPECT_TRUE(near(r.at(8, 5), QColor(255, 128, 128)));      // the map at half opacity
  EXPECT_FALSE(near(r.at(-6.9, 5), QColor(255, 128, 128)));  // MAP1 ends 7 cm from the right
  EXPECT_TRUE(near(r.at(8, 0.1), Qt::white));                // no header, no text
  EXPECT_TRUE(words(pdf).empty());

  EXPECT_EQ(imageCount(pdf), 1);  // the logo only
}

TEST(PrintManager, APictureThatCannotBeReadStopsThePrintBeforeAnythingIsWritten) {
  Page page;
  page.use(partTemplate(false, true, page.dir.file(QStringLiteral("saknas.bmp"))));
  const QString path = page.dir.file(QStringLiteral("karta.pdf"));
  try {
    page.manager.ExportToPDF(path);
    ADD_FAILURE() << "no error";
  } catch (const EGIS_Exception &e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("saknas.bmp"))) << e.Message().toStdString();
  }
  EXPECT_FALSE(QFile::exists(path));
  TGIS_PrintManager none;
  EXPECT_THROW(none.ExportToPDF(path), EGIS_Exception);
}

TEST(Renderer, DrawsAFrameOntoAPainterClippedToItsBoxAsIntoAnImage) {
  auto l = std::make_unique<TGIS_LayerVector>();
  l->SetName(QStringLiteral("l"));
  l->Build({}, GisNoWorld(), TGIS_ShapeType::Polygon);
  TGIS_Shape *s = l->CreateShape();
  s->AddPart();
  for (auto p : {GisPoint(-50, 20), GisPoint(-50, 150), GisPoint(60, 150), GisPoint(60, 20)}) s->AddPoint(p);
  l->Params()->Area.Color = TGIS_Color(0xFF0000FFu);
  l->Params()->Area.OutlineWidth = 0;
  l->SetTransparency(50);
  TGIS_ViewerBmp viewer{QSize(100, 100)};
  viewer.Add(l.get());
  const TGIS_Extent e{0, 0, 100, 100};

  const QImage direct = viewer.DrawExtent(e);
  QImage page(300, 200, QImage::Format_ARGB32_Premultiplied);
  page.fill(Qt::black);
  {
    QPainter p(&page);
    p.translate(40, 30);
    p.setOpacity(1);
    TGIS_Renderer r;
    r.Begin(viewer.MakeFrame(&p, QSize(100, 100), e, 96), viewer.Layers());
    r.Run();
    EXPECT_EQ(p.transform(), QTransform::fromTranslate(40, 30));  // its state comes back
  }
  for (auto [x, y] : {std::pair{10, 10}, {50, 50}, {80, 90}, {5, 95}})
    EXPECT_TRUE(near(page.pixelColor(40 + x, 30 + y), direct.pixelColor(x, y))) << x << "," << y;
  EXPECT_TRUE(near(direct.pixelColor(30, 50), QColor(128, 128, 255)));
  // Outside the box the page is as it was, though the square reaches beyond it.
  for (auto [x, y] : {std::pair{35, 60}, {40, 25}, {145, 60}, {80, 135}})
    EXPECT_EQ(page.pixelColor(x, y), QColor(Qt::black)) << x << "," << y;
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
  mirvalo::test::ScopedRestore keep(TGIS_ControlPrintPreviewSimple::ModalRunner());
  int pages = -1;
  TGIS_ControlPrintPreviewSimple::ModalRunner() = [&](QPrintPreviewDialog &dlg) {
    auto *view = dlg.findChild<QPrintPreviewWidget *>();
    ASSERT_NE(view, nullptr);
    view->updatePreview();
    pages = view->pageCount();
    auto *save = dlg.findChild<QAction *>(QStringLiteral("actSaveAsPDF"));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->text(), QStringLiteral("Spara som PDF..."));
    save->trigger();
  };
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
    mirvalo::test::ScopedRestore keep(TGIS_ControlPrintPreviewSimple::ModalRunner());
    TGIS_ControlPrintPreviewSimple::ModalRunner() = [&](QPrintPreviewDialog &dlg) {
      auto *save = dlg.findChild<QAction *>(QStringLiteral("actSaveAsPDF"));
      ASSERT_NE(save, nullptr);
      save->trigger();
    };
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
  mirvalo::test::ScopedRestore keep(TGIS_ControlPrintPreviewSimple::ModalRunner());
  bool opened = false;
  TGIS_ControlPrintPreviewSimple::ModalRunner() = [&](QPrintPreviewDialog &) { opened = true; };
  TGIS_ControlPrintPreviewSimple preview;
  EXPECT_THROW(preview.Preview(page.manager), EGIS_Exception);
  EXPECT_FALSE(opened);
}

TEST(PrintManager, AWebMapIsFetchedForThePageAndWhatIsMissingIsNamed) {
  if (popplerMissing()) GTEST_SKIP() << "poppler tools are not installed";
  mirvalo::test::HttpFixture server;
  QByteArray green;
  {
    QImage img(64, 64, QImage::Format_ARGB32);
    img.fill(Qt::green);
    QBuffer buf(&green);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
  }
  server.Route("/export", mirvalo::test::HttpFixture::Response{200, "image/png", green});
  for (const char *path : {"/export", "/gone"}) {
    SCOPED_TRACE(path);
    TempDir dir;
    TGIS_LayerWebTiles web;
    web.SetName(QStringLiteral("bg"));
    web.SetPath(QStringLiteral("Storage=WEBTILES\r\nEPSG=3006\r\nTilesColumns=0\r\nTilesRows=0\r\nUrl1=") +
                server.BaseUrl() + path + QStringLiteral("?bbox={XMIN},{YMIN},{XMAX},{YMAX}&size={WIDTH},{HEIGHT}\r\n.ttkwp"));
    TGIS_ViewerBmp viewer{QSize(400, 300)};
    viewer.SetCSByEPSG(3006);
    viewer.Add(&web);
    web.SetCaption(QStringLiteral("Terrängkarta"));
    TGIS_TemplatePrint print{&viewer};
    TGIS_PrintManager manager{&print};
    print.SetMapExtent(1, {499000, 6999000, 501000, 7001000});
    print.SetTemplatePath(dir.write(QStringLiteral("zkPreview.tpl"), "[TatukGIS PrintTemplate]\nMAP1=*1cm,*1cm,*-1cm,*-1cm\n"));
    const QString pdf = dir.file(QStringLiteral("karta.pdf"));
    manager.ExportToPDF(pdf);
    const Raster page(pdf);
    if (QString(path) == "/export") {
      EXPECT_TRUE(near(page.at(10, 14), Qt::green)) << page.at(10, 14).name().toStdString();
      EXPECT_TRUE(manager.MissingTiles().isEmpty()) << manager.MissingTiles().join('\n').toStdString();
    } else {
      EXPECT_TRUE(near(page.at(10, 14), Qt::white));
      ASSERT_EQ(manager.MissingTiles().size(), 1);
      EXPECT_TRUE(manager.MissingTiles()[0].startsWith("Terrängkarta: ")) << manager.MissingTiles()[0].toStdString();
    }
  }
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
  wnd.Add(page.layer.release());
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
