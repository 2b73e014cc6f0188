#pragma once
// The coordinate window "Visa koordinat / punkt": one position typed as WGS 84 longitude and
// latitude (degrees, minutes, seconds) or as a SWEREF 99 TM or RT90 easting and northing, shown
// in all three systems, optionally marked in a hidden layer of the main map and centred on.
#include "core/zkRT90SweRef99.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include "kit/GisCS.h"
#include "kit/GisLayerHandle.h"
#include "kit/GisTypes.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TGIS_Layer;
class TGIS_LayerVector;
class TGIS_ViewerWnd;
class TzkCoordinateSystem;
class TzkShapeForm;

// What the window needs of the main window's viewer and of the definitions object.
class TzkCoordsFormHost {
public:
  virtual ~TzkCoordsFormHost() = default;

  // The main viewer.
  virtual bool ViewerIsEmpty() const = 0;
  // Its reference system; null or the placeholder for none.
  virtual TGIS_CSCoordinateSystemPtr ViewerCS() const = 0;
  // The centre of the map, in the viewer's system.
  virtual TGIS_Point ViewerCenter() const = 0;
  // The viewer's layers in drawing order.
  virtual std::vector<TGIS_Layer *> ViewerLayers() const = 0;
  // Adds a layer on top; the viewer owns it from then on.
  virtual void ViewerAdd(std::unique_ptr<TGIS_LayerVector> layer) = 0;
  virtual void ViewerCenterOn(const TGIS_Point &point) = 0;
  virtual void ViewerInvalidate() = 0;
  virtual void ViewerInvalidateExtent(const TGIS_Extent &extent) = 0;
  virtual void ViewerInvalidateLayer(TGIS_Layer &layer) = 0;

  // The definitions object: the working reference system and the pair of national systems.
  virtual int RefSysEPSG() const = 0;
  virtual const TzkCoordinateSystem &CoordinateSystem() const = 0;

  // Settings under KeyApp + TfrmCoords::KeySuffix: the window placement (restored after
  // creation, saved on destruction; false when it could not be saved) and Boolean values.
  virtual void RestorePlacement(QWidget &window) = 0;
  virtual bool SavePlacement(QWidget &window) = 0;
  virtual std::optional<bool> ReadBool(const QString &name) const = 0;
  virtual void WriteBool(const QString &name, bool value) = 0;
};

class TfrmCoords : public QDialog {
  Q_OBJECT
public:
  static inline const QString KeySuffix = QStringLiteral("\\Forms\\Coords");
  static inline const QString LayerName = QStringLiteral("$CoordsLayer");

  explicit TfrmCoords(TzkCoordsFormHost &host, QWidget *parent = nullptr);
  ~TfrmCoords() override;

  // Shows the window modally and returns its modal result. Tests script it.
  int ShowModal();

  // The marker layer, found in the main viewer by name or created there; never null.
  TGIS_LayerVector *Layer();
  // The parsed input: X from the east/west edit, Y from the north/south edit (radians for a
  // WGS 84 pair).
  TGIS_Point Pnt() const { return FPnt; }

  // Components, named as their objectName.
  QWidget *panTop;
  QLabel *hdrEW;
  QLineEdit *edtEW;
  QLabel *hdrNS;
  QLineEdit *edtNS;
  QLabel *lblLongHint;
  QLabel *lblLatHint;
  QCheckBox *cbShowInMap;
  QCheckBox *cbMapCenter;
  QToolButton *btnResetLayer;
  QWidget *panClient;
  QLabel *hdrSR99;
  QLabel *lblSR99EW;
  QLabel *lblSR99NS;
  QLabel *Label1;
  QLabel *lblRT90EW;
  QLabel *lblRT90NS;
  QLabel *hdrWGS84;
  QLabel *lblWGS84;
  QWidget *panBottom;
  QLabel *lblMsg;
  QPushButton *btnDo;
  QWidget *panMsg;
  QLabel *lblCoordsNSMissing;
  QLabel *lblCoordsEWMissing;
  QLabel *lblCoordsNSError;
  QLabel *lblCoordsEWError;
  QLabel *lblCoordsLayer;

private:
  void buildComponents();
  void resetResults();
  bool checkInput();
  void calculate();
  void resetLayer();
  void showResults(const std::optional<TGIS_Point> &sweref, const std::optional<TGIS_Point> &rt90,
                   const std::optional<TGIS_Point> &wgsRadians);

  TzkCoordsFormHost &host_;
  TGIS_Point FPnt;
  TGIS_LayerHandle FLayer;
  TRT90SW99 *FRT90SW99;
};

// The host of the program: the main window's viewer and the definitions object, with the window's
// settings under KeyApp + TfrmCoords::KeySuffix in the current user's settings.
class TzkCoordsFormViewerHost : public TzkCoordsFormHost {
public:
  explicit TzkCoordsFormViewerHost(TGIS_ViewerWnd &viewer) : viewer_(viewer) {}

  bool ViewerIsEmpty() const override;
  TGIS_CSCoordinateSystemPtr ViewerCS() const override;
  TGIS_Point ViewerCenter() const override;
  std::vector<TGIS_Layer *> ViewerLayers() const override;
  void ViewerAdd(std::unique_ptr<TGIS_LayerVector> layer) override;
  void ViewerCenterOn(const TGIS_Point &point) override;
  void ViewerInvalidate() override;
  void ViewerInvalidateExtent(const TGIS_Extent &extent) override;
  void ViewerInvalidateLayer(TGIS_Layer &layer) override;
  int RefSysEPSG() const override;
  const TzkCoordinateSystem &CoordinateSystem() const override;
  void RestorePlacement(QWidget &window) override;
  bool SavePlacement(QWidget &window) override;
  std::optional<bool> ReadBool(const QString &name) const override;
  void WriteBool(const QString &name, bool value) override;

private:
  static QString Key();
  TGIS_ViewerWnd &viewer_;
  // Made on the window, which owns it.
  QPointer<TzkShapeForm> shape_;
};
