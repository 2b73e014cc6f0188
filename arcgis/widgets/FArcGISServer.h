#pragma once
// "ArcGIS-server för Radodirovuda": the server tools window, shown modally by the main window and
// freed after: the login, the season calendar sent up, the sameby's grazing lands opened, the
// sameby's and all samebyar's server records shown, the current sameby's data deleted on the
// server, and the seasonal map service as web-tile layers in the table of contents.
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDialog>

#include <memory>

class TGIS_Layer;
class TzkArcGISDefs;
class TzkClientDataSet;

class TfrmArcGISServer : public QDialog {
  Q_OBJECT
public:
  explicit TfrmArcGISServer(QWidget *Owner = nullptr);
  ~TfrmArcGISServer() override;
  static constexpr bool Built = true;

  void btnLoginClick();
  void btnArstiderUpdateClick();
  void btnBetesTrakterOpenClick();
  void btnBetesLandDeleteMyClick();
  void btnSameByShowClick();
  void btnSameByarShowClick();
  void btnRBPWMSOpenClick();

  // The grid shows this table from its first record on (none empties it); the window owns it.
  void GridDataSetSet(std::unique_ptr<TzkClientDataSet> cds);
  const TzkClientDataSet *GridDataSet() const { return FGridDataSet.get(); }
  // A server layer under the login's server node of the table of contents, the map brought to
  // it; false (the layer freed) when there is none or it cannot be opened.
  bool LayerShow(std::unique_ptr<TGIS_Layer> Layer);

  // One dynamic layer of the seasonal map: map-service layer layerId shown half transparent as id.
  static QString DynamicLayerJSON(const QString &id, const QString &layerId);
  // The web-tile layer definition of one season, without credentials (the client's login gives
  // them to the tile requests); empty when the relay's address is not set.
  static QString SeasonWebLayerDefinition(int A, int B, int C, const QString &sName, const QString &sCaption);

  QTableWidget *DBGrid1;
  QPushButton *btnLogin, *btnArstiderUpdate, *btnBetesTrakterOpen, *btnBetesLandDeleteMy, *btnSameByShow,
      *btnSameByarShow, *btnRBPWMSOpen;
  QStatusBar *barStat;

private:
  std::unique_ptr<TzkClientDataSet> FGridDataSet;
  // After a login, the sameby layer in the grid and on the map: the current sameby's or all.
  void sameByShow(bool bMine);
  void SeasonWebLayerAdd(int A, int B, int C, const QString &sName, const QString &sCaption, QTreeWidgetItem *Node);
};
