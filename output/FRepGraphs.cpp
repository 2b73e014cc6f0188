#include "output/FRepGraphs.h"

#include <QFile>
#include <QFontMetricsF>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>

namespace {

std::array<TzkChartSeries, 3> reportSeries() {
  return {TzkChartSeries(QStringLiteral("Betestrakt"), QColor(0, 128, 0), false),
          TzkChartSeries(QString::fromUtf8("Kärnområde"), QColor(0, 0, 255), true),
          TzkChartSeries(QStringLiteral("Nyckelområde"), QColor(255, 0, 0), true)};
}

// A round step for the value axis with about five divisions.
double niceStep(double maxValue) {
  if (maxValue <= 0) return 1;
  const double raw = maxValue / 5;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  for (double f : {1.0, 2.0, 5.0, 10.0})
    if (raw <= f * mag) return f * mag;
  return 10 * mag;
}

QString axisText(double v) { return QString::number(v, 'f', v == std::floor(v) ? 0 : 1); }

}  // namespace

TzkBarChart::TzkBarChart(QObject *Owner, const QString &sName, const QString &sTitle, const QString &sLeftAxisTitle)
    : QObject(Owner), FsTitle(sTitle), FsDesignedTitle(sTitle), FsLeftAxisTitle(sLeftAxisTitle), FSeries(reportSeries()) {
  setObjectName(sName);
}

void TzkBarChart::ClearSeries() {
  for (TzkChartSeries &s : FSeries) s.Clear();
}

void TzkBarChart::Paint(QPainter &p, const QRectF &box) const {
  const double scale = std::min(box.width() / Width, box.height() / Height);
  if (scale <= 0) return;
  p.save();
  p.translate(box.left() + (box.width() - Width * scale) / 2, box.top());
  p.scale(scale, scale);
  paint(p);
  p.restore();
}

void TzkBarChart::paint(QPainter &p) const {
  p.fillRect(QRect(0, 0, Width, Height), Qt::white);
  // The chart's own font, measured on the device it is drawn on, so that what fits is what prints.
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(11);
  p.setFont(font);
  const QFontMetricsF fm(font, p.device());
  const double textH = std::ceil(fm.height());
  const double titleH = FsTitle.isEmpty() ? 6 : textH + 8;
  const double legendH = textH + 10;

  // X range: one unit either side of the bars; Y from 0 to a round value above the largest.
  double xMin = 0, xMax = 0, yMax = 0;
  bool any = false;
  for (const TzkChartSeries &s : FSeries)
    for (const TzkChartSeries::Bar &b : s.Bars()) {
      xMin = any ? std::min(xMin, b.X) : b.X;
      xMax = any ? std::max(xMax, b.X) : b.X;
      yMax = std::max(yMax, b.Y);
      any = true;
    }
  const double step = niceStep(yMax);
  const double yTop = std::max(step, std::ceil(yMax / step) * step);
  double valueW = 0;
  for (double v = 0; v <= yTop + step / 2; v += step) valueW = std::max(valueW, fm.horizontalAdvance(axisText(v)));

  const double left = std::ceil(textH + 8 + valueW + 4), right = Width - 10;
  const double xFrom = xMin - 1, xTo = xMax + 1;
  auto toX = [&](double x) { return left + (right - left) * (x - xFrom) / (xTo - xFrom); };
  const std::vector<TzkChartSeries::Bar> &groups = FSeries[0].Bars();
  const std::vector<QRectF> labels = labelBoxes(groups, fm, toX, left);
  int rows = 1;
  for (const QRectF &r : labels) rows = std::max(rows, int(std::lround(r.top() / textH)) + 1);
  const double labelH = rows * textH + 4;
  const double top = titleH, bottom = Height - legendH - labelH;
  auto toY = [&](double v) { return bottom - (bottom - top) * v / yTop; };

  p.setPen(Qt::black);
  if (!FsTitle.isEmpty()) p.drawText(QRectF(0, 2, Width, titleH - 2), Qt::AlignHCenter | Qt::AlignVCenter, FsTitle);
  // Value axis with its grid and title.
  for (double v = 0; v <= yTop + step / 2; v += step) {
    const double y = std::round(toY(v));
    p.setPen(QColor(220, 220, 220));
    p.drawLine(QPointF(left, y), QPointF(right, y));
    p.setPen(Qt::black);
    p.drawText(QRectF(left - valueW - 4, y - textH / 2, valueW, textH), Qt::AlignRight | Qt::AlignVCenter, axisText(v));
  }
  p.drawLine(QPointF(left, top), QPointF(left, bottom));
  p.drawLine(QPointF(left, bottom), QPointF(right, bottom));
  p.save();
  p.translate(4, (top + bottom) / 2.0);
  p.rotate(-90);
  p.drawText(QRectF(-(bottom - top) / 2, 0, bottom - top, textH), Qt::AlignCenter, FsLeftAxisTitle);
  p.restore();

  // The bars of the three series side by side around each X.
  const double unit = (right - left) / (xTo - xFrom);
  const double barW = unit * 0.8 / 3;
  for (size_t k = 0; k < FSeries.size(); ++k) {
    const TzkChartSeries &s = FSeries[k];
    for (const TzkChartSeries::Bar &b : s.Bars()) {
      const double x0 = toX(b.X) - 1.5 * barW + double(k) * barW;
      const QRectF r(x0, toY(b.Y), barW, bottom - toY(b.Y));
      if (s.Gradient()) {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, s.Color());
        g.setColorAt(1, Qt::white);
        p.fillRect(r, g);
      } else {
        p.fillRect(r, s.Color());
      }
      p.setPen(Qt::black);
      p.drawRect(r);
    }
  }
  // The labels below, in as many staggered rows as they need not to run into each other.
  for (size_t i = 0; i < groups.size(); ++i)
    p.drawText(labels[i].translated(0, bottom + 2), Qt::AlignHCenter | Qt::AlignTop, groups[i].Label);

  // Legend: a swatch and the title of each series, centred at the bottom.
  double legendW = 0;
  for (const TzkChartSeries &s : FSeries) legendW += 14 + fm.horizontalAdvance(s.Title()) + 12;
  double x = std::max(0.0, (Width - legendW) / 2);
  const double ly = Height - legendH + 4;
  for (const TzkChartSeries &s : FSeries) {
    const double w = fm.horizontalAdvance(s.Title());
    p.fillRect(QRectF(x, ly + 2, 10, 10), s.Color());
    p.setPen(Qt::black);
    p.drawRect(QRectF(x, ly + 2, 10, 10));
    p.drawText(QRectF(x + 14, ly, w + 2, textH), Qt::AlignLeft | Qt::AlignVCenter, s.Title());
    x += 14 + w + 12;
  }
}

std::vector<QRectF> TzkBarChart::labelBoxes(const std::vector<TzkChartSeries::Bar> &groups, const QFontMetricsF &fm,
                                            const std::function<double(double)> &toX, double left) {
  constexpr double gap = 6;
  const double textH = std::ceil(fm.height());
  std::vector<QRectF> boxes;
  for (const TzkChartSeries::Bar &b : groups) {
    const double w = fm.horizontalAdvance(b.Label) + 2;
    // Centred under its bars, kept right of the value axis' figures and inside the picture.
    const double x = std::clamp(toX(b.X) - w / 2, left, std::max(left, Width - w));
    boxes.emplace_back(x, 0, w, textH);
  }
  // The fewest rows in which each label clears the next one of its row.
  const int n = int(boxes.size());
  int rows = 1;
  for (; rows < n; ++rows) {
    bool clear = true;
    for (int i = 0; i + rows < n && clear; ++i) clear = boxes[size_t(i)].right() + gap <= boxes[size_t(i + rows)].left();
    if (clear) break;
  }
  for (int i = 0; i < n; ++i) boxes[size_t(i)].moveTop((i % rows) * textH);
  return boxes;
}

bool TzkBarChart::SaveToSVG(const QString &sPath) const {
  // Written beside the target and renamed into place, so that a failed write leaves no half file.
  const QString tmp = sPath + QStringLiteral(".part");
  QFile::remove(tmp);
  {
    QSvgGenerator svg;
    svg.setFileName(tmp);
    svg.setSize(QSize(Width, Height));
    svg.setViewBox(QRect(0, 0, Width, Height));
    svg.setTitle(FsTitle.isEmpty() ? FsDesignedTitle : FsTitle);
    QPainter p;
    if (!p.begin(&svg)) return false;
    paint(p);
    if (!p.end()) return false;
  }
  if (!QFileInfo(tmp).isFile() || QFileInfo(tmp).size() == 0) {
    QFile::remove(tmp);
    return false;
  }
  QFile::remove(sPath);
  return QFile::rename(tmp, sPath);
}

TfrmRepGraphs::TfrmRepGraphs(QObject *Owner) : QObject(Owner) {
  setObjectName(QStringLiteral("frmRepGraphs"));
  FchartAreal = new TzkBarChart(this, QStringLiteral("chartAreal"), QString::fromUtf8("Arealfördelning"),
                                QStringLiteral("Hektar"));
  FchartGPS = new TzkBarChart(this, QStringLiteral("chartGPS"), QString::fromUtf8("Fördelning GPS-positioner"),
                              QStringLiteral("Antal"));
}
