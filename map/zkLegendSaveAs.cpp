// The table of contents' commands that save a theme in another format and the visible map as KML.
#include "core/zkControlsForm.h"
#include "core/zkDefs.h"
#include "editing/FLayerSaveAs.h"
#include "kit/GisLayer.h"
#include "kit/widgets/GisViewer.h"
#include "map/zkLegend.h"
#include "map/zkMapServices.h"
#include "output/zkSaveAsKML.h"
#include "platform/Questions.h"

#include <QApplication>

// Without a given layer the tree's current item decides, and a node that carries none ends the
// command before the dialog is made.
void TzkLegend::SaveAsLayer(TGIS_Layer *laySrc) {
  if (!laySrc) laySrc = NodeLayer(FTree ? FTree->currentItem() : nullptr);
  if (!laySrc) return;
  TfrmLayerSaveAs frm(qobject_cast<QWidget *>(parent()));
  frm.SetLayer(laySrc);
  // The dialog gets the whole selection besides the one layer set above. Nodes without a layer are
  // passed over, so the list can be empty.
  for (QTreeWidgetItem *node : FTree->selectedItems())
    if (TGIS_Layer *lay = NodeLayer(node)) frm.Layers().push_back(lay);
  frm.exec();
}

void TzkLegend::SaveAsKML() {
  TFileQuestion q;
  q.Caption = zkControlText(&TfrmControls::TxtLegendKMLSaveFN, "Ange namn på en Google kartfil (*.kml) för att spara bilden i");
  q.Filter = zkControlText(&TfrmControls::TxtLegendKMLSaveFilter, "Google kartfil (*.kml)|*.kml|Alla filer (*.*)|*.*");
  q.DefaultExt = QStringLiteral("kml");
  const TFileAnswer a = Questions().SaveFile(q);
  if (!a.Accepted || a.Files.isEmpty()) return;
  TzkSaveAsKML kml(this);
  kml.SetPath(a.Files.first());
  kml.SetViewer(FDefs ? FDefs->ViewerWnd() : nullptr);
  // The wait cursor comes after the file question, so that the user answers with the normal one.
  // Qt stacks override cursors, so each set needs its own restore.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  kml.Execute();
  QApplication::restoreOverrideCursor();
}
