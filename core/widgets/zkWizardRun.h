#pragma once
// A wizard that first checks whether it may run on the map: shown when it may, else its reasons
// are, in one message.
#include "core/zkMessages.h"

#include <QLatin1Char>

class QWidget;
class TGIS_ViewerBase;

template <class TWizard> void zkRunWizardChecked(QWidget *Owner, const TGIS_ViewerBase *Viewer) {
  TWizard frm(Owner);
  if (frm.IsOk2Run(Viewer))
    frm.exec();
  else
    MessageDlgLocalized(frm.Log().join(QLatin1Char('\n')), mtError, {mbOK});
}
