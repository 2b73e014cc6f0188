#pragma once
// The window "Information om geografiskt objekt": what an information click hit, one page per
// result (at most ten): a map service's feature information, a vector shape's fields and measures,
// or a raster cell's band values. Web addresses of a page are listed under its text and open in
// the browser.
#include "kit/GisLayerHandle.h"
#include "kit/GisTypes.h"
#include "platform/Property.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <vector>

class TGIS_CSCoordinateSystem;
class TGIS_LayerPixel;
class TGIS_LayerVector;
class TGIS_Shape;
class TzkShapeForm;

class TfrmWMSFeatureInfo : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString TxtMapGridLengthCaption MEMBER TxtMapGridLengthCaption)
  Q_PROPERTY(QString TxtMapGridAreaCaption MEMBER TxtMapGridAreaCaption)
  Q_PROPERTY(QString TxtMapGridPerimeterCaption MEMBER TxtMapGridPerimeterCaption)
  Q_PROPERTY(QString TxtMapGridEastWest MEMBER TxtMapGridEastWest)
  Q_PROPERTY(QString TxtMapGridNorthSouth MEMBER TxtMapGridNorthSouth)
  Q_PROPERTY(QString TxtMapGridCoordSys MEMBER TxtMapGridCoordSys)
  Q_PROPERTY(QString TxtMapGridPartSize MEMBER TxtMapGridPartSize)
  Q_PROPERTY(QString TxtLinkNotOpened MEMBER TxtLinkNotOpened)
public:
  static constexpr int PageCount = 10;

  explicit TfrmWMSFeatureInfo(QWidget *Owner = nullptr);
  ~TfrmWMSFeatureInfo() override;

  int Feature() const { return FiFeature; }
  void SetFeature(int Value);
  MIRVALO_PROPERTY(QString, LayerCaption, FsLayerCaption)
  // A page for a map service's answer: ESRI or GML XML, or plain text. An answer that cannot be
  // read leaves its page empty.
  void SetFeatureInfo(const QString &Value);
  // A page for a vector shape (not owned; an empty page for null or a shape of no layer).
  void SetShape(TGIS_Shape *Value);
  // A page for the raster cell at Pnt (in cs; null = the layer's system); none outside the raster.
  void PixelInfoSet(TGIS_LayerPixel *layPix, const TGIS_Point &Pnt, const TGIS_CSCoordinateSystem *cs = nullptr);
  // One page per shape; starts again at page 1 when they do not fit in the pages left.
  void ShapeListSet(const std::vector<TGIS_Shape *> &Value);
  // Empties and hides all pages.
  void Clear();
  // Shows the active page again after the map changed.
  void Refresh();

  void SelectPage(int n, bool bClear);
  void SetTabStops(int w);
  void AddFieldLine(const QString &sName, const QString &sValue);

  // The shape of the page on show, null when it has none.
  TGIS_Shape *Shape4Page() const { return FShape4Page; }
  // The text and links of page n (1..10), for the caller that checks a page.
  QString PageText(int n) const;
  QStringList PageLinks(int n) const;
  bool PageTabVisible(int n) const;

  void btnCloseClick();
  void btnBlinkClick();
  void btnZoomToClick();
  void lbURLClick(int n);

  QString TxtMapGridLengthCaption = QStringLiteral("Längd");
  QString TxtMapGridAreaCaption = QStringLiteral("Areal");
  QString TxtMapGridPerimeterCaption = QStringLiteral("Omkrets");
  QString TxtMapGridEastWest = QStringLiteral("Öst/Väst");
  QString TxtMapGridNorthSouth = QStringLiteral("Nord/Syd");
  QString TxtMapGridCoordSys = QStringLiteral("Koordinatsystem");
  QString TxtMapGridPartSize = QStringLiteral("Antal punkter del %d");
  QString TxtLinkNotOpened = QStringLiteral("Länken kan inte öppnas:\n%s");

  QTabWidget *pcMain;
  QPushButton *btnClose;
  QPushButton *btnBlink;
  QPushButton *btnZoomTo;

protected:
  void hideEvent(QHideEvent *Event) override;

private:
  void pageShow(int n);
  void linkPanelShow();
  void addLine(const QString &s);
  // Writes the field lines gathered by AddFieldLine into the memo.
  void linesFlush();

  TzkShapeForm *FShapeForm = nullptr;
  QString FsFeatureInfo;
  QString FsLayerCaption;
  TGIS_Shape *FShape = nullptr;
  TGIS_Shape *FShape4Page = nullptr;
  int FiFeature = 0;
  int FiCurrent = 1;
  // Longest field name of the page being built.
  int FiNameWidth = 0;
  QStringList FlstLines;
  std::array<QWidget *, PageCount + 1> FarrtsFeature{};
  std::array<QPlainTextEdit *, PageCount + 1> FarrmemoInfo{};
  std::array<QWidget *, PageCount + 1> FarrpanURL{};
  std::array<QLabel *, PageCount + 1> FarrhdrURL{};
  std::array<QListWidget *, PageCount + 1> FarrlbURL{};
  std::array<TGIS_Uid, PageCount + 1> FarrUID{};
  std::array<TGIS_LayerHandle, PageCount + 1> FarrLayer{};
};
