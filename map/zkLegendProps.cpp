// The theme-properties entry of the table of contents.
#include "core/zkDefs.h"
#include "kit/GisLayer.h"
#include "map/zkLegend.h"
#include "map/zkMapHooks.h"

#include <QTreeWidget>

void TzkLegend::ThemeProperties() {
  QTreeWidgetItem *node = FTree ? FTree->currentItem() : nullptr;
  TGIS_Layer *lay = node ? NodeLayer(node) : nullptr;
  if (!lay) return;
  if (lay->Caption().isEmpty()) lay->SetCaption(node->text(0));
  // The look saved as default goes beside the theme's data, as the popup's save does.
  zkHook(zkMapHooks().LayerPropsShow, "LayerPropsShow")(qobject_cast<QWidget *>(parent()), lay,
                                                        [this, lay] { FDefs->ParamsSave(lay); });
  lay->SetHideFromLegend(!ShowLayerInLegend(lay));
  node->setText(0, lay->Caption());
  Refresh();
}
