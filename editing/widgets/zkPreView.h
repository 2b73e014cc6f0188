#pragma once
// The print preview of the main map: writes a print template for the chosen page (header texts,
// legend, logo) into the temporary folder and runs the map kit's preview on it, from which the
// user prints or saves a PDF file.
#include "kit/GisLegend.h"
#include "kit/GisTypes.h"
#include "platform/Property.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class TGIS_LayerVector;
class TGIS_ViewerWnd;

class TzkPreView : public QObject {
  Q_OBJECT
public:
  explicit TzkPreView(QObject *Owner = nullptr);
  ~TzkPreView() override;

  // Asks about the legend when it is possible and not decided, writes the template and the logo
  // and runs the preview. Throws when the page cannot be made.
  void PreView();

  // The template's text for the present settings; the logo line (when the logo is on) takes
  // a picture of a height in cm at 5 cm width and its path. Also fills the text boxes' texts.
  QString TemplateText(double dLogoHeightCm, const QString &sLogoPath);
  // The files PreView writes.
  static QString TemplatePath();
  static QString LogoPath();

  MIRVALO_PROPERTY(TGIS_ViewerWnd *, ViewerWnd, FViewerWnd)
  bool ShowLegendDo() const { return FbShowLegendDo; }
  // The caller decides, so the user is not asked.
  void SetShowLegendDo(bool Value) {
    FbShowLegendDo = Value;
    FbShowLegendRequested = true;
  }
  MIRVALO_PROPERTY(bool, ShowHeaderDo, FbShowHeaderDo)
  MIRVALO_PROPERTY(bool, ShowLogoDo, FbShowLogoDo)
  MIRVALO_PROPERTY(TGIS_Extent, Extent, FExtent)
  MIRVALO_PROPERTY(QString, HeaderLeft, FsHeaderLeft)
  MIRVALO_PROPERTY(QString, HeaderCenter, FsHeaderCenter)
  MIRVALO_PROPERTY(QString, HeaderRight, FsHeaderRight)

  // The texts of the template's text boxes, in box order.
  const QStringList &Texts() const { return FlstTexts; }
  // The layer whose sections stand in the legend for the grazing-land types on the map; not
  // drawn.
  TGIS_LayerVector *LegendLayer() const { return FlayRBPLegend.get(); }
  // What the printed legend lists, as of the last PreView.
  const TGIS_LegendPrint &Legend() const { return FLegend; }

private:
  // Decides whether a legend can be printed and fills the legend's layers.
  bool legendPrepare();

  QStringList FlstTexts;
  TGIS_ViewerWnd *FViewerWnd = nullptr;
  TGIS_LegendPrint FLegend;
  bool FbShowLegendPossible = false;
  bool FbShowLegendDo = false;
  bool FbShowLegendRequested = false;
  bool FbShowHeaderDo = true;
  bool FbShowLogoDo = true;
  std::unique_ptr<TGIS_LayerVector> FlayRBPLegend;
  TGIS_Extent FExtent;
  QString FsHeaderLeft, FsHeaderCenter, FsHeaderRight;
};
