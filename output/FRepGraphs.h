#pragma once
// The two bar charts of the summary report: areas and GPS positions per season and for the whole
// year, each drawn with a painter and saved as a vector picture (SVG) for the report. No window
// holds them; a window that shows them paints them with Paint.
#include "platform/Property.h"

#include <QColor>
#include <QFontMetricsF>
#include <QObject>
#include <QPainter>
#include <QRectF>
#include <QString>

#include <array>
#include <functional>
#include <vector>

// One bar series: its title, colour and bars (each at an X position with its label).
class TzkChartSeries {
public:
  struct Bar {
    double X;
    double Y;
    QString Label;
  };
  TzkChartSeries(const QString &Title, const QColor &Color, bool Gradient)
      : FsTitle(Title), FColor(Color), FbGradient(Gradient) {}

  QString Title() const { return FsTitle; }
  QColor Color() const { return FColor; }
  bool Gradient() const { return FbGradient; }
  const std::vector<Bar> &Bars() const { return FBars; }
  void AddXY(double X, double Y, const QString &Label) { FBars.push_back({X, Y, Label}); }
  void Clear() { FBars.clear(); }

private:
  QString FsTitle;
  QColor FColor;
  bool FbGradient;
  std::vector<Bar> FBars;
};

// A bar chart of three series side by side at each X position: a white 400 x 250 picture with
// its title on top, the left axis titled, the X labels below and the series' legend at the bottom.
class TzkBarChart : public QObject {
public:
  TzkBarChart(QObject *Owner, const QString &sName, const QString &sTitle, const QString &sLeftAxisTitle);

  MIRVALO_PROPERTY(QString, Title, FsTitle)
  QString DesignedTitle() const { return FsDesignedTitle; }
  QString LeftAxisTitle() const { return FsLeftAxisTitle; }
  std::array<TzkChartSeries, 3> &Series() { return FSeries; }
  const std::array<TzkChartSeries, 3> &Series() const { return FSeries; }
  void ClearSeries();

  static constexpr int Width = 400;
  static constexpr int Height = 250;
  // Writes the chart as an SVG file, replacing an existing one; false when it cannot be written.
  bool SaveToSVG(const QString &sPath) const;
  // Draws the chart into a box, keeping its proportions, centred at the box's top.
  void Paint(QPainter &p, const QRectF &box) const;

private:
  void paint(QPainter &p) const;
  // Where the X labels go below the axis (top 0 for the first row): centred under their bars
  // but not left of the axis at left, in as many rows as they need for none to touch the next
  // one of its row.
  static std::vector<QRectF> labelBoxes(const std::vector<TzkChartSeries::Bar> &groups, const QFontMetricsF &fm,
                                        const std::function<double(double)> &toX, double left);

  QString FsTitle;
  QString FsDesignedTitle;
  QString FsLeftAxisTitle;
  std::array<TzkChartSeries, 3> FSeries;
};

// The report's two charts, owned together.
class TfrmRepGraphs : public QObject {
public:
  explicit TfrmRepGraphs(QObject *Owner = nullptr);

  TzkBarChart *chartAreal() const { return FchartAreal; }
  TzkBarChart *chartGPS() const { return FchartGPS; }

private:
  TzkBarChart *FchartAreal;
  TzkBarChart *FchartGPS;
};
