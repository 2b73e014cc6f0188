#include "gps/widgets/FGPS.h"

TfrmGPS::TfrmGPS(QWidget *Owner) : QWidget(Owner, Qt::Tool) { setObjectName(QStringLiteral("frmGPS")); }

bool TfrmGPS::DoSelectWP(const TGIS_Point &) { return false; }
