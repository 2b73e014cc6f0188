/*
 * Checks a collar layer and hands it to one reused stepper. The stepper is held by a QPointer,
 * which turns null when the widget is destroyed, so the next Execute makes a new one.
 */
#include "collars/widgets/zkGPSCollars.h"

#include "collars/widgets/FGPSCollar.h"
#include "collars/zkGPSCollarLayerFunction.h"
#include "kit/GisLayerVector.h"

#include <QBoxLayout>
#include <QWidget>

TGPSCollars::TGPSCollars(QObject *Owner) : QObject(Owner) {}

// Deleting null does nothing, so a stepper already destroyed with its panel is no problem here.
TGPSCollars::~TGPSCollars() { delete FfrmGPSCollar.data(); }

std::vector<QWidget *> TGPSCollars::OwnedWindows() const {
  if (!FfrmGPSCollar) return {};
  return {FfrmGPSCollar.data()};
}

bool TGPSCollars::Execute(QWidget *Panel, TGIS_LayerVector *Layer) {
  FsMsg.clear();
  if (!Layer) {
    FsMsg = QStringLiteral("Välj en shapefil för ett GPS-halsband");
    return false;
  }
  TGPSCollarLayerFunction fn;
  if (!fn.Check(Layer, true)) {
    FsMsg = fn.Log().join(QLatin1Char('\n'));
    return false;
  }
  // Panel counts only while no stepper exists; later calls leave the stepper where it was docked.
  if (!FfrmGPSCollar) {
    FfrmGPSCollar = new TfrmGPSCollar(this, Panel);
    if (auto *box = Panel ? qobject_cast<QBoxLayout *>(Panel->layout()) : nullptr) box->insertWidget(0, FfrmGPSCollar);
  }
  // Another layer's unsaved tags are asked about before the stepper leaves it.
  if (FfrmGPSCollar->LayCollar() && FfrmGPSCollar->LayCollar() != Layer && FfrmGPSCollar->isVisible() &&
      !FfrmGPSCollar->Quit())
    return true;
  FfrmGPSCollar->show();
  FfrmGPSCollar->SetLayCollar(Layer);
  return true;
}
