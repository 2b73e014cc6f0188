// The theme-properties entry of the table of contents.
#include "core/zkDefs.h"
#include "kit/GisLayer.h"
#include "map/widgets/zkLegend.h"
#include "map/widgets/FLayerProps.h"

#include <QTreeWidget>

void TzkLegend::ThemeProperties() {
  QTreeWidgetItem *node = FTree ? FTree->currentItem() : nullptr;
  TGIS_Layer *lay = node ? NodeLayer(node) : nullptr;
  if (!lay) return;
  if (lay->Caption().isEmpty()) lay->SetCaption(node->text(0));
  // The look saved as default goes beside the theme's data, as the popup's save does.
  TfrmLayerProps frm(qobject_cast<QWidget *>(parent()));
  frm.SetLayer(lay);
  frm.OnSaveAsDefault = [this, lay] { FDefs->ParamsSave(lay); };
  frm.exec();
  lay->SetHideFromLegend(!ShowLayerInLegend(lay));
  node->setText(0, lay->Caption());
  Refresh();
}
