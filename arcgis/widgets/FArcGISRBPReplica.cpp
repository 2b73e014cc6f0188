#include "arcgis/widgets/FArcGISRBPReplica.h"

#include "arcgis/zkArcGISDefs.h"
#include "kit/widgets/GisViewer.h"

TfrmArcGISRBPReplica::TfrmArcGISRBPReplica(QWidget *Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("frmArcGISRBPReplica"));
}

bool TfrmArcGISRBPReplica::IsOk2Run(TGIS_ViewerWnd *Viewer) {
  QStringList &log = GetArcGISDefs()->Log();
  log.clear();
  if (Viewer && !Viewer->IsEmpty()) {
    log << QStringLiteral("För att förhindra låsningar av filer får det inte finnas några teman i innehållsförteckning.")
        << QStringLiteral("Ta bort alla teman (enklast är kanske att avsluta och starta om Mirvalo).");
    return false;
  }
  if (OnFacilitiesPrepare) OnFacilitiesPrepare();
  return true;
}

QStringList TfrmArcGISRBPReplica::Log() const { return GetArcGISDefs()->Log(); }
