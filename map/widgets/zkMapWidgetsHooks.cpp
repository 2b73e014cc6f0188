/*
 * Fills two hooks with lambdas: one makes the surrounding-factor object, the other runs a search
 * form in code and hands back the vector layer it finds.
 */
#include "map/widgets/zkMapWidgetsHooks.h"

#include "core/zkDefs.h"
#include "plan/zkRBPDefs.h"
#include "core/zkROI.h"
#include "kit/GisLayerVector.h"
#include "map/widgets/zkOmvarld.h"
#include "map/widgets/zkVAzaVeza.h"
#include "modules/mof/zkMOFCopyFrom.h"
#include "plan/zkSameByar.h"

#include <memory>

void zkMapWidgetsHooksInstall() {
  TzkRBPDefsHooks &r = zkRBPDefsHooks();
  r.OmvarldCreate = [](QObject *owner) { return new TzkOmvarldsfaktorer(owner, qobject_cast<TzkDefs *>(owner)); };

  // The own sameby's public land-use theme for "Kopiera ifrån ...".
  zkMOFPublicThemeHook() = [](const QString &sName, const QString &sTxt) -> std::unique_ptr<TGIS_LayerVector> {
    TfrmVAzaVeza frm;
    TzkSameBy *by = zkRBPDefs ? zkRBPDefs->SameBy() : nullptr;
    frm.SetSameById(by ? by->IntId() : 0);
    frm.SetMinBy(true);
    frm.LstGISSearch();
    std::unique_ptr<TGIS_Layer> lay = frm.Search4Layer(sName, sTxt);
    // The cast only tests the type. Until release below, lay owns the layer, so one of another
    // kind is deleted on return.
    if (!dynamic_cast<TGIS_LayerVector *>(lay.get())) return nullptr;
    return std::unique_ptr<TGIS_LayerVector>(static_cast<TGIS_LayerVector *>(lay.release()));
  };
}
