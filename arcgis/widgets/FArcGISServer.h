#pragma once
// "ArcGIS-server för Radodirovuda": the server tools window, shown modally by the main window and
// freed after: the login, the current sameby's data deleted on the server, and the seasonal map
// service as web-tile layers in the table of contents.
#include <QDialog>

class QPushButton;
class QStatusBar;
class QTreeWidgetItem;
class TzkArcGISDefs;

class TfrmArcGISServer : public QDialog {
  Q_OBJECT
public:
  explicit TfrmArcGISServer(QWidget *Owner = nullptr);
  static constexpr bool Built = true;

  void btnLoginClick();
  void btnBetesLandDeleteMyClick();
  void btnRBPWMSOpenClick();

  // One dynamic layer of the seasonal map: map-service layer layerId shown half transparent as id.
  static QString DynamicLayerJSON(const QString &id, const QString &layerId);
  // The web-tile layer definition of one season, without credentials (the client's login gives
  // them to the tile requests); empty when the relay's address is not set.
  static QString SeasonWebLayerDefinition(int A, int B, int C, const QString &sName, const QString &sCaption);

  QPushButton *btnLogin, *btnArstiderUpdate, *btnBetesTrakterOpen, *btnBetesLandDeleteMy, *btnSameByShow,
      *btnSameByarShow, *btnRBPWMSOpen;
  QStatusBar *barStat;

private:
  void SeasonWebLayerAdd(int A, int B, int C, const QString &sName, const QString &sCaption, QTreeWidgetItem *Node);
};
