#include "map/widgets/zkMapWidgetsHooks.h"

#include "core/zkDefs.h"
#include "map/widgets/FLayerProps.h"
#include "map/widgets/FMapServices.h"
#include "map/widgets/zkVAzaVeza.h"
#include "map/zkMapHooks.h"
#include "map/zkMapServices.h"

void zkMapWidgetsHooksInstall() {
  TzkMapHooks &h = zkMapHooks();
  h.LayerPropsShow = [](QWidget *Owner, TGIS_Layer *Layer, const std::function<void()> &OnSaveAsDefault) {
    TfrmLayerProps frm(Owner);
    frm.SetLayer(Layer);
    frm.OnSaveAsDefault = OnSaveAsDefault;
    frm.exec();
  };
  h.MapServicesChoose = [](QWidget *Owner, TzkDefs *Defs,
                           const std::function<void(const QString &Caption, const TzkMapServices &Chosen)> &OnChosen) {
    TfrmMapServices frm(Owner);
    frm.setWindowTitle(QStringLiteral("Mina karttjänster"));
    frm.SetViewerWnd(Defs ? Defs->ViewerWnd() : nullptr);
    if (frm.exec() != QDialog::Accepted || frm.ServicesToAdd().Count() == 0) return;
    OnChosen(frm.windowTitle(), frm.ServicesToAdd());
  };
  h.VAZAVEZAAdd = [](QWidget *Owner, std::optional<int> SameById, bool bMinBy, bool bRefresh) {
    TfrmVAzaVeza frm(Owner);
    if (SameById) frm.SetSameById(*SameById);
    return frm.Add2Viewer(bMinBy, bRefresh);
  };
  h.VAZAVEZAShowForm = [](QWidget *Owner, std::optional<int> SameById) {
    TfrmVAzaVeza frm(Owner);
    if (SameById) {
      frm.SetSameById(*SameById);
      frm.LstGISSearch();
    }
    frm.ShowModal();
  };
}
