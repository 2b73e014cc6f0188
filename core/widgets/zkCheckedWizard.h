#pragma once
// A wizard that first checks whether it may run on the map: shown when it may, else its reasons are.
#include "core/zkMessages.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QLatin1Char>

class TGIS_ViewerBase;

template <class TWizard> void RunCheckedWizard(QWidget *Owner, const TGIS_ViewerBase *Viewer) {
  TWizard frm(Owner);
  if (frm.IsOk2Run(Viewer))
    frm.exec();
  else
    MessageDlgLocalized(frm.Log().join(QLatin1Char('\n')), mtError, {mbOK});
}
