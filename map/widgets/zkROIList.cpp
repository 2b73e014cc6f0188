/*
 * Keeps the home-area layer, the check list of its polygons and the combos of a settings window in
 * step with the shapefile of a TzkROI. Add2Viewer is the centre: it finds or opens the layer,
 * gives it to the table of contents, zooms home and fills an attached list. A changed check mark
 * runs PolygonsListBoxClick, which goes through Add2Viewer again before it zooms to the chosen
 * polygons. The combo methods read a copy of the layer opened for the call, so the layer need not
 * be on the map.
 */
#include "map/widgets/zkROIList.h"

#include "core/zkControlsTexts.h"
#include "core/zkDefs.h"
#include "core/zkROI.h"
#include "kit/GisShape.h"
#include "kit/GisViewerBase.h"
#include "map/widgets/zkLegend.h"
#include "map/zkMapServices.h"

#include <QComboBox>
#include <QFileInfo>
#include <QListWidget>

#include <algorithm>
#include <vector>

// The click lambda captures this but has the list as its context object, so Qt ends the connection
// by itself only when the list dies. If this object goes first, the connection has to be cut here.
TzkROIList::~TzkROIList() { QObject::disconnect(FClick); }

TGIS_LayerVector *TzkROIList::Add2Viewer(bool bUnCheckAll) {
  if (!QFileInfo(TzkROI::FileName()).isFile()) return nullptr;
  auto *legend = zkDefs ? qobject_cast<TzkLegend *>(zkDefs->LegendObject()) : nullptr;
  TGIS_LayerVector *lay = FROI.FindInViewer();
  if (!lay && legend) {
    std::unique_ptr<TGIS_LayerVector> opened = FROI.OpenLayer();
    if (opened) {
      // Taken before the move empties opened; it becomes the result only once a node shows that
      // the table of contents took the layer in.
      TGIS_LayerVector *raw = opened.get();
      if (QTreeWidgetItem *node = legend->AddThemeSingle(std::unique_ptr<TGIS_Layer>(std::move(opened)), legend->FirstNode())) {
        lay = raw;
        if (node->parent()) node->parent()->setExpanded(true);
      }
    }
  }
  if (!lay) return nullptr;
  lay->SetActive(true);
  if (legend) legend->Refresh();
  FROI.ZoomToHome(lay);
  if (TGIS_ViewerBase *viewer = zkMainViewerBase()) viewer->InvalidateWholeMap();
  if (FlbPolygons) {
    // Unchecking and filling are no clicks of the user.
    const QSignalBlocker quiet(FlbPolygons);
    FlbPolygons->setVisible(!FROI.NameFld().isEmpty());
    if (!FROI.NameFld().isEmpty()) {
      if (bUnCheckAll)
        for (int i = 0; i < FlbPolygons->count(); ++i) FlbPolygons->item(i)->setCheckState(Qt::Unchecked);
      if (FsplPolygons) FsplPolygons->show();
      // Filled once and kept, so check marks survive later calls; Save clears the list to force a
      // refill.
      if (FlbPolygons->count() == 0) fillPolygonList(lay);
    }
  }
  return lay;
}

void TzkROIList::Save() {
  FROI.Save();
  if (FlbPolygons) FlbPolygons->clear();
}

// Must run with the list's signals blocked, as in Add2Viewer: each item joins the list before its
// check state is set, which would otherwise emit itemChanged and run PolygonsListBoxClick.
void TzkROIList::fillPolygonList(TGIS_LayerVector *lay) {
  auto add = [this](const QString &text, TGIS_Uid uid) {
    auto *item = new QListWidgetItem(text, FlbPolygons);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    item->setData(Qt::UserRole, QVariant::fromValue<qint64>(uid));
  };
  add(zkControlText(&TzkControlsTexts::TxtDlgAll, "&Alla").remove(QLatin1Char('&')), 0);
  const QString nameFld = FROI.NameFld(), extIdFld = FROI.ExtIdFld();
  const QString textFld = FROI.SubNameFld().isEmpty() ? nameFld : FROI.SubNameFld();
  for (TGIS_Shape *shp : lay->Loop()) {
    QString text = lay->FindField(textFld) >= 0 ? shp->GetFieldAsString(textFld) : QString();
    if (!extIdFld.isEmpty() && lay->FindField(extIdFld) >= 0) {
      const QString id = shp->GetFieldAsString(extIdFld);
      // A polygon named Norr with id 12 reads "Norr (12)"; without an id it keeps the bare name.
      if (!id.isEmpty()) text += QStringLiteral(" (") + id + QLatin1Char(')');
    }
    add(text, shp->Uid());
  }
}

void TzkROIList::SetPolygonsListBox(QListWidget *Value) {
  if (FlbPolygons) QObject::disconnect(FlbPolygons, &QListWidget::itemChanged, nullptr, nullptr);
  FlbPolygons = Value;
  if (FlbPolygons) FClick = QObject::connect(FlbPolygons, &QListWidget::itemChanged, FlbPolygons, [this] { PolygonsListBoxClick(); });
}

void TzkROIList::PolygonsListBoxClick() {
  if (!FlbPolygons || FlbPolygons->isHidden() || FROI.NameFld().isEmpty()) return;
  TGIS_LayerVector *lay = Add2Viewer(false);
  if (!lay) return;
  TGIS_Extent e = GisNoWorld();
  lay->DeselectAll();
  for (int i = 0; i < FlbPolygons->count(); ++i) {
    const QListWidgetItem *item = FlbPolygons->item(i);
    if (item->checkState() != Qt::Checked) continue;
    const qint64 uid = item->data(Qt::UserRole).toLongLong();
    // Uid 0 is the "all" item. Emptying e sends the code below to the whole layer and drops the
    // selections made so far.
    if (uid < 1) {
      e = GisNoWorld();
      break;
    }
    if (TGIS_Shape *shp = lay->GetShape(uid)) {
      e = GisMaxExtent(e, TzkROI::ToViewer(lay, shp->Extent()));
      shp->SetSelected(true);
    }
  }
  if (!lay->Active()) lay->SetActive(true);
  // Reached with nothing checked as well, so clearing the last check mark shows the whole layer.
  if (e.IsEmpty()) {
    lay->DeselectAll();
    lay->RecalcExtent();
    e = TzkROI::ToViewer(lay, lay->Extent());
  }
  TzkROI::ZoomTo(e);
  if (TGIS_ViewerBase *viewer = zkMainViewerBase()) viewer->InvalidateWholeMap();
}

void TzkROIList::PopulateComboWithFlds(QComboBox *cmb) const {
  if (!cmb) return;
  cmb->clear();
  const std::unique_ptr<TGIS_LayerVector> lay = FROI.OpenLayer();
  if (!lay) return;
  cmb->addItem(QString());
  for (int i = 0; i < lay->FieldCount(); ++i) cmb->addItem(lay->FieldInfo(i).Name);
}

void TzkROIList::PopulateComboWithFldValues(const QComboBox *cmbSrc, QComboBox *cmbDst) const {
  if (!cmbSrc || !cmbDst || cmbSrc->currentIndex() < 0) return;
  const QString fld = cmbSrc->currentText();
  const std::unique_ptr<TGIS_LayerVector> lay = FROI.OpenLayer();
  if (fld.isEmpty() || !lay || lay->FindField(fld) < 0) return;
  std::vector<std::pair<QString, TGIS_Uid>> values;
  for (TGIS_Shape *shp : lay->Loop()) {
    const QString v = shp->GetFieldAsString(fld);
    // Norr and NORR count as one value; the spelling and uid met first are kept.
    const bool known = std::any_of(values.begin(), values.end(),
                                   [&v](const auto &e) { return e.first.compare(v, Qt::CaseInsensitive) == 0; });
    if (!known) values.emplace_back(v, shp->Uid());
  }
  std::stable_sort(values.begin(), values.end(),
                   [](const auto &a, const auto &b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });
  cmbDst->clear();
  for (const auto &[v, uid] : values) cmbDst->addItem(v, QVariant::fromValue<qint64>(uid));
}

void TzkROIList::PopulateComboWithSelected(const QString &sFld, const QComboBox *cmbSrc, QComboBox *cmbDst) const {
  if (!cmbSrc || !cmbDst || cmbSrc->currentIndex() < 0 || sFld.isEmpty()) return;
  const qint64 uid = cmbSrc->currentData().toLongLong();
  // An item without data, such as those PopulateComboWithFlds adds, reads as 0 and leaves cmbDst
  // as it is.
  if (uid <= 0) return;
  const std::unique_ptr<TGIS_LayerVector> lay = FROI.OpenLayer();
  if (!lay || lay->FindField(sFld) < 0) return;
  if (TGIS_Shape *shp = lay->GetShape(uid)) cmbDst->setCurrentText(shp->GetFieldAsString(sFld));
}
