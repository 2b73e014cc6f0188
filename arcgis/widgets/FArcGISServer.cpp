#include "arcgis/widgets/FArcGISServer.h"

TfrmArcGISServer::TfrmArcGISServer(QWidget *Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("frmArcGISServer"));
  setWindowTitle(QStringLiteral("ArcGIS-server för Radodirovuda"));
}
