#include "output/FRepGraphs.h"

#include <QFile>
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

void TzkBarChart::paint(QPainter &p) const {
  p.fillRect(QRect(0, 0, Width, Height), Qt::white);
  QFont font = p.font();
  font.setPixelSize(11);
  p.setFont(font);
  const QFontMetrics fm(font);
  const int titleH = FsTitle.isEmpty() ? 6 : fm.height() + 8;
  const int legendH = fm.height() + 10;
  const int labelH = fm.height() + 4;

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
  int valueW = 0;
  for (double v = 0; v <= yTop + step / 2; v += step) valueW = std::max(valueW, fm.horizontalAdvance(axisText(v)));

  const int left = fm.height() + 8 + valueW + 4, top = titleH, right = Width - 10, bottom = Height - legendH - labelH;
  auto toY = [&](double v) { return bottom - (bottom - top) * v / yTop; };
  const double xFrom = xMin - 1, xTo = xMax + 1;
  auto toX = [&](double x) { return left + (right - left) * (x - xFrom) / (xTo - xFrom); };

  p.setPen(Qt::black);
  if (!FsTitle.isEmpty()) p.drawText(QRect(0, 2, Width, titleH - 2), Qt::AlignHCenter | Qt::AlignVCenter, FsTitle);
  // Value axis with its grid and title.
  for (double v = 0; v <= yTop + step / 2; v += step) {
    const int y = int(std::lround(toY(v)));
    p.setPen(QColor(220, 220, 220));
    p.drawLine(left, y, right, y);
    p.setPen(Qt::black);
    p.drawText(QRect(left - valueW - 4, y - fm.height() / 2, valueW, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
               axisText(v));
  }
  p.drawLine(left, top, left, bottom);
  p.drawLine(left, bottom, right, bottom);
  p.save();
  p.translate(4, (top + bottom) / 2.0);
  p.rotate(-90);
  p.drawText(QRect(-(bottom - top) / 2, 0, bottom - top, fm.height()), Qt::AlignCenter, FsLeftAxisTitle);
  p.restore();

  // The bars of the three series side by side around each X, with the label below.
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
      if (k == 0)
        p.drawText(QRectF(toX(b.X) - unit, bottom + 2, 2 * unit, labelH), Qt::AlignHCenter | Qt::AlignTop, b.Label);
    }
  }

  // Legend: a swatch and the title of each series, centred at the bottom.
  int legendW = 0;
  for (const TzkChartSeries &s : FSeries) legendW += 14 + fm.horizontalAdvance(s.Title()) + 12;
  int x = (Width - legendW) / 2;
  const int ly = Height - legendH + 4;
  for (const TzkChartSeries &s : FSeries) {
    p.fillRect(QRect(x, ly + 2, 10, 10), s.Color());
    p.setPen(Qt::black);
    p.drawRect(QRect(x, ly + 2, 10, 10));
    p.drawText(QRect(x + 14, ly, fm.horizontalAdvance(s.Title()) + 2, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               s.Title());
    x += 14 + fm.horizontalAdvance(s.Title()) + 12;
  }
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

TfrmRepGraphs::TfrmRepGraphs(QWidget *Owner) : QWidget(Owner) {
  setObjectName(QStringLiteral("frmRepGraphs"));
  FchartAreal = new TzkBarChart(this, QStringLiteral("chartAreal"), QString::fromUtf8("Arealfördelning"),
                                QStringLiteral("Hektar"));
  FchartGPS = new TzkBarChart(this, QStringLiteral("chartGPS"), QString::fromUtf8("Fördelning GPS-positioner"),
                              QStringLiteral("Antal"));
}
