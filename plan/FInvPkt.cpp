/*
 * Sets up the shared field list as a window of its own.
 */
#include "plan/FInvPkt.h"

TfrmInvPkt::TfrmInvPkt(QWidget *Owner)
    : TfrmShapeFields(Owner, Qt::Window, QStringLiteral("frmInvPkt"),
                      QStringLiteral("Mirvalo - beskrivning inventeringspunkt")) {}
