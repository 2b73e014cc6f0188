#pragma once
// What the kit's print tests share: the page templates, a page with one red square, and the
// printed PDF read back through the poppler tools.
#include "kit/GisLayerVector.h"
#include "kit/GisPrintManager.h"
#include "kit/GisPrintTemplate.h"
#include "kit/GisPrintable.h"
#include "kit/GisViewerBmp.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <optional>

namespace {

using mirvalo::test::TempDir;

constexpr double kCm = 1 / 2.54;  // inches

inline bool popplerMissing() {
  for (const char *tool : {"pdftoppm", "pdftotext", "pdfimages"})
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) return true;
  return false;
}

inline QString run(const QString &program, const QStringList &args) {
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
inline QString partTemplate(bool headers, bool legend, const QString &logo = {}, double logoHeight = 2.5) {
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
    viewer.AddBorrowed(*layer);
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

inline bool near(const QColor &a, const QColor &b) {
  return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

struct Word {
  QString Text;
  QRectF Box;  // points
};
inline std::vector<Word> words(const QString &pdf) {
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
inline std::optional<QRectF> wordBox(const std::vector<Word> &ws, const QString &text) {
  for (const Word &w : ws)
    if (w.Text == text) return w.Box;
  return std::nullopt;
}

inline int imageCount(const QString &pdf) {
  // Two heading lines, then one line an image.
  return int(run(QStringLiteral("pdfimages"), {"-list", pdf}).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size()) - 2;
}

constexpr double kPt = 72 / 2.54;  // points in a centimetre

} // namespace
