#pragma once
// The two bar charts of the summary report, kept in a hidden window: areas and GPS positions per
// season and for the whole year, each saved as a vector picture (SVG) for the report.
#include <QColor>
#include <QObject>
#include <QString>
#include <QWidget>

#include <array>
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

  QString Title() const { return FsTitle; }
  void SetTitle(const QString &Value) { FsTitle = Value; }
  QString DesignedTitle() const { return FsDesignedTitle; }
  QString LeftAxisTitle() const { return FsLeftAxisTitle; }
  std::array<TzkChartSeries, 3> &Series() { return FSeries; }
  const std::array<TzkChartSeries, 3> &Series() const { return FSeries; }
  void ClearSeries();

  static constexpr int Width = 400;
  static constexpr int Height = 250;
  // Writes the chart as an SVG file, replacing an existing one; false when it cannot be written.
  bool SaveToSVG(const QString &sPath) const;

private:
  void paint(class QPainter &p) const;

  QString FsTitle;
  QString FsDesignedTitle;
  QString FsLeftAxisTitle;
  std::array<TzkChartSeries, 3> FSeries;
};

class TfrmRepGraphs : public QWidget {
public:
  explicit TfrmRepGraphs(QWidget *Owner = nullptr);

  TzkBarChart *chartAreal() const { return FchartAreal; }
  TzkBarChart *chartGPS() const { return FchartGPS; }

private:
  TzkBarChart *FchartAreal;
  TzkBarChart *FchartGPS;
};
