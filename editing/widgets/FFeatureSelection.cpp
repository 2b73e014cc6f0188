/*
 * Selects shapes in the map's active vector layers by click, rectangle, circle or filter, and
 * lists count, area and length per layer. A mouse press stores the first point and the release the
 * second, after which `DoSelection` works through the listed layers; the filter dialog and the
 * narrowing to ticked layers end in the same routine, their arguments choosing another branch.
 * Rows hold layer handles, because a layer can leave the map and the list can be refilled while a
 * loop is running. Zooming and saving work on the same choice of rows: the marked ones, or the
 * whole list when none is marked.
 */
#include "editing/widgets/FFeatureSelection.h"

#include "core/widgets/zkDefsWindows.h"
#include "core/zkDefs.h"
#include "core/zkException.h"
#include "core/widgets/zkShapeForm.h"
#include "core/widgets/zkStatusBar.h"
#include "editing/widgets/FLayerSQLWhere.h"
#include "editing/zkFormatFloat.h"
#include "editing/widgets/zkGISCursor.h"
#include "editing/zkLayerSaveAs.h"
#include "kit/GisCS.h"
#include "kit/GisDataSet.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/formats/GisLayerSQLite.h"
#include "kit/GisLayerVector.h"
#include "kit/GisRTree.h"
#include "kit/GisShape.h"
#include "kit/GisTopology.h"
#include "kit/widgets/GisViewer.h"
#include "platform/Questions.h"
#include "platform/widgets/WindowPlace.h"
#include "platform/widgets/FormBuild.h"
#include "platform/widgets/WaitCursor.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Added to the program's settings key; the constructor reads and the destructor writes under the
// same key, so both must use this constant.
const QString kKeySuffix = QStringLiteral("\\Forms\\FeatureSelection");
constexpr int kRowLayerRole = Qt::UserRole;

// The layer of a table-of-contents node, as the legend stores it.
TGIS_Layer *nodeLayer(const QTreeWidgetItem *node) {
  return node ? TGIS_LayerHandle::FromVariant(node->data(0, Qt::UserRole)).Layer() : nullptr;
}

// The handle, unlike a plain pointer, can tell that its layer is gone, which `listedLayersGone`
// relies on. A null row gives an empty handle.
TGIS_LayerHandle rowHandle(const QTreeWidgetItem *row) {
  return row ? TGIS_LayerHandle::FromVariant(row->data(0, kRowLayerRole)) : TGIS_LayerHandle();
}

// The whole world and the empty extent are markers rather than real corners, so they pass through
// unconverted. `btnZoomToSelectedClick` counts on this for a layer with nothing selected.
TGIS_Extent extentInto(const TGIS_Extent &e, const TGIS_CSCoordinateSystem *from, const TGIS_CSCoordinateSystem *to) {
  if (GisIsSameCS(from, to) || GisIsWholeWorld(e) || e.IsEmpty()) return e;
  return to->ExtentFromCS(*from, e);
}

TGIS_Point pointInto(const TGIS_Point &p, const TGIS_CSCoordinateSystem *from, const TGIS_CSCoordinateSystem *to) {
  if (GisIsSameCS(from, to)) return p;
  return to->FromCS(*from, p);
}

// The ring is closed by repeating its first corner: an extent from (0, 0) to (10, 5) gives (0,0),
// (0,5), (10,5), (10,0), (0,0).
std::unique_ptr<TGIS_Shape> rectangle(const TGIS_Extent &e) {
  auto shp = std::make_unique<TGIS_Shape>(TGIS_ShapeType::Polygon);
  shp->AddPart();
  for (const TGIS_Point &p : {TGIS_Point{e.XMin, e.YMin}, TGIS_Point{e.XMin, e.YMax}, TGIS_Point{e.XMax, e.YMax},
                              TGIS_Point{e.XMax, e.YMin}, TGIS_Point{e.XMin, e.YMin}})
    shp->AddPoint(p);
  return shp;
}

// Rectangles and circles go through a spatial index: a layer held in memory without one gets an
// index in memory (it follows later edits); SQLite layers search their own.
void ensureIndex(TGIS_LayerVector *lay) {
  if (lay->HasRTree() || dynamic_cast<TGIS_LayerSQLite *>(lay)) {
    // An index that is present but switched off is switched on again; an SQLite layer without one
    // is left as it is.
    if (lay->HasRTree() && !lay->UseRTree()) lay->SetUseRTree(true);
    return;
  }
  auto tree = std::make_unique<TGIS_RTree>();
  // The index stores extents with their Uid, so each shape of the layer is entered once before the
  // layer takes ownership of the tree.
  for (TGIS_Shape *shp : lay->Loop()) tree->Insert(shp->Extent(), shp->Uid());
  lay->SetRTree(std::move(tree));
  lay->SetUseRTree(true);
}

// `exists()` follows a symbolic link and is false when its target is missing, yet the name is
// still taken; `isSymLink()` catches that case.
bool entryExists(const QString &sPath) {
  const QFileInfo fi(sPath);
  return fi.exists() || fi.isSymLink();
}

// True when at least one vertex lies strictly inside. A vertex on the border does not count: with
// X from 0 to 10, X = 10 fails and X = 9.9 passes. A shape that crosses the rectangle without a
// vertex in it gives false and is left to the exact test.
bool pointInside(const TGIS_Shape &shp, const TGIS_Extent &e) {
  for (int p = 0; p < shp.GetNumParts(); ++p)
    for (int i = 0; i < shp.GetPartSize(p); ++i) {
      const TGIS_Point pt = shp.GetPoint(p, i);
      if (pt.X > e.XMin && pt.X < e.XMax && pt.Y > e.YMin && pt.Y < e.YMax) return true;
    }
  return false;
}

// A layer whose shapes are in the viewer's system, to take shapes of other layers into it.
struct ViewerSystem {
  TGIS_LayerVector layer;
  explicit ViewerSystem(const TGIS_ViewerWnd *viewer) {
    // Without a viewer the layer keeps the system it was created with.
    if (viewer) layer.SetCS(viewer->CS());
  }
};

}  // namespace

// Adds to the selection and never clears it; the caller deselects first when a fresh selection is
// wanted. `taken` is also called for shapes that were selected before. A null `viewerCS` means
// that `rect` is already in the layer's system.
void zkSelectInRectangle(TGIS_LayerVector &lay, const TGIS_Extent &rect,
                         const std::shared_ptr<TGIS_CSCoordinateSystem> &viewerCS,
                         const std::function<void(TGIS_Shape *)> &taken) {
  const auto rectShape = rectangle(rect);
  // The rectangle is prepared once, outside the loop, because it is tested against many shapes.
  const TGIS_TopologyPrepared prepared(*rectShape);
  const TGIS_CSCoordinateSystem *layerCS = lay.CS().get();
  const bool sameCS = !viewerCS || GisIsSameCS(viewerCS.get(), layerCS);
  // Gives `CreateCopyCS` its target system. The exact test is made in the viewer's system, since a
  // rectangle drawn there need not remain one after conversion to the layer's system.
  TGIS_LayerVector inViewer;
  if (!sameCS) inViewer.SetCS(viewerCS);
  ensureIndex(&lay);
  // The extent only narrows the candidates. Converted to another system it is the box around the
  // rectangle and may take in too much, so each candidate is tested again below.
  for (TGIS_Shape *shp : lay.Loop(sameCS ? rect : extentInto(rect, viewerCS.get(), layerCS))) {
    if (shp->IsHidden()) continue;
    // A shape whose extent lies inside, or with a point strictly inside, needs no exact test.
    const bool inside = sameCS ? GisIsContainExtent(shp->Extent(), rect) || pointInside(*shp, rect) ||
                                     prepared.InteriorsMeet(*shp)
                               : prepared.InteriorsMeet(*shp->CreateCopyCS(inViewer));
    if (!inside) continue;
    shp->SetSelected(true);
    taken(shp);
  }
}

// Builds the controls, connects them and then reads the saved search distance. It throws when
// `zkDefs` is missing, as the settings key comes from there.
TfrmFeatureSelection::TfrmFeatureSelection(QWidget *Owner) : QWidget(Owner, KeptAboveOwner) {
  setObjectName(QStringLiteral("frmFeatureSelection"));
  setWindowTitle(QStringLiteral("Markera objekt"));

  hdrSearchDistance = NamedLabel(this, "hdrSearchDistance", QStringLiteral("Sökavstånd (m):"));
  edtSearchDistance = new QLineEdit(QStringLiteral("20"), this);
  edtSearchDistance->setObjectName(QStringLiteral("edtSearchDistance"));
  hdrLayers = NamedLabel(this, "hdrLayers", QStringLiteral("Välj ett eller flera teman:"));
  lvLayers = new QTreeWidget(this);
  lvLayers->setObjectName(QStringLiteral("lvLayers"));
  lvLayers->setRootIsDecorated(false);
  lvLayers->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvLayers->setHeaderLabels({QStringLiteral("Tema"), QStringLiteral("Antal"), QStringLiteral("Areal"),
                             QStringLiteral("Längd")});
  btnRectangle = NamedButton(this, "btnRectangle", QStringLiteral("Rektangel"));
  btnCircle = NamedButton(this, "btnCircle", QStringLiteral("Cirkel"));
  btnRectangle->setCheckable(true);
  btnCircle->setCheckable(true);
  // Auto-exclusive buttons with the same parent act as one group in Qt, so pressing one mode
  // releases the other.
  btnRectangle->setAutoExclusive(true);
  btnCircle->setAutoExclusive(true);
  cbCalcNetArea = new QCheckBox(QStringLiteral("Beräkna nettoareal för samtliga markerade ytor:"), this);
  cbCalcNetArea->setObjectName(QStringLiteral("cbCalcNetArea"));
  lblCalcNetArea = NamedLabel(this, "lblCalcNetArea", QStringLiteral("-"));
  btnLayerSQLWhere = NamedButton(this, "btnLayerSQLWhere", QStringLiteral("Filter ..."));
  btnZoomToSelected = NamedButton(this, "btnZoomToSelected", QStringLiteral("Zooma till markerade"));
  btnSelectWithinChecked =
      NamedButton(this, "btnSelectWithinChecked", QStringLiteral("Välj endast objekt inom markerade objekt i checkade tema"));
  btnSaveThemesWithSelectSelection =
      NamedButton(this, "btnSaveThemesWithSelectSelection", QStringLiteral("Spara teman med markerade objekt"));
  barStat = new TStatusBar(this);
  barStat->setObjectName(QStringLiteral("barStat"));
  // Never shown: its labels hold the message texts and number formats that the code reads with
  // `text()`. A changed label text must keep its single % placeholder where a number is formatted
  // into it.
  panMsg = new QWidget(this);
  panMsg->setObjectName(QStringLiteral("panMsg"));
  panMsg->hide();
  lblFeatSelMsgSearchDistError = HiddenText(panMsg, "lblFeatSelMsgSearchDistError", QStringLiteral("Felaktigt sökavstånd"));
  lblFeatSelCircleRadix = HiddenText(panMsg, "lblFeatSelCircleRadix", QStringLiteral("Radie: %.0f m"));
  lblfeatSelFmtAreaM2 = HiddenText(panMsg, "lblfeatSelFmtAreaM2", QStringLiteral("%.0f m²"));
  lblfeatSelFmtAreaHa = HiddenText(panMsg, "lblfeatSelFmtAreaHa", QStringLiteral("%.2f ha"));
  lblfeatSelFmtAreaKM2 = HiddenText(panMsg, "lblfeatSelFmtAreaKM2", QStringLiteral("%.2f km²"));
  lblfeatSelFmtLengthM = HiddenText(panMsg, "lblfeatSelFmtLengthM", QStringLiteral("%.0f m"));
  lblfeatSelFmtLengthKM = HiddenText(panMsg, "lblfeatSelFmtLengthKM", QStringLiteral("%.2f km"));
  lblfeatSelFmtLengthMil = HiddenText(panMsg, "lblfeatSelFmtLengthMil", QStringLiteral("%.2f mil"));
  lblFeatSelMsgThemeGone = HiddenText(panMsg, "lblFeatSelMsgThemeGone",
                                      QStringLiteral("Ett tema har tagits bort ur kartan, listan är uppdaterad"));

  auto *top = new QGridLayout;
  top->addWidget(hdrSearchDistance, 0, 0);
  top->addWidget(edtSearchDistance, 0, 1);
  top->addWidget(btnRectangle, 0, 2);
  top->addWidget(btnCircle, 0, 3);
  auto *net = new QHBoxLayout;
  net->addWidget(cbCalcNetArea);
  net->addWidget(lblCalcNetArea, 1);
  auto *tools = new QHBoxLayout;
  for (QPushButton *b : {btnLayerSQLWhere, btnZoomToSelected, btnSelectWithinChecked, btnSaveThemesWithSelectSelection})
    tools->addWidget(b);
  auto *column = new QVBoxLayout(this);
  column->addLayout(top);
  column->addWidget(hdrLayers);
  column->addWidget(lvLayers, 1);
  column->addLayout(net);
  column->addLayout(tools);
  column->addWidget(panMsg);
  column->addWidget(barStat);

  connect(btnRectangle, &QPushButton::clicked, this, [this] { SetMode(fsmPointRectangle); });
  connect(btnCircle, &QPushButton::clicked, this, [this] { SetMode(fsmCircle); });
  connect(btnLayerSQLWhere, &QPushButton::clicked, this, &TfrmFeatureSelection::btnLayerSQLWhereClick);
  // The `clicked` signal does not carry the keyboard modifiers, so the filter notes Shift when the
  // mouse button is released.
  btnLayerSQLWhere->installEventFilter(this);
  connect(btnZoomToSelected, &QPushButton::clicked, this, &TfrmFeatureSelection::btnZoomToSelectedClick);
  connect(btnSelectWithinChecked, &QPushButton::clicked, this, &TfrmFeatureSelection::btnSelectWithinCheckedClick);
  connect(btnSaveThemesWithSelectSelection, &QPushButton::clicked, this,
          &TfrmFeatureSelection::btnSaveThemesWithSelectSelectionClick);

  if (!zkDefs) throw Exception(QStringLiteral("Internt fel: markeringen behöver programmets definitioner."));
  FFormShape = new TzkShapeForm(this);
  // The current text is passed as the default, so the field keeps "20" when the key or the value
  // is absent.
  if (FFormShape->Open(zkDefs->KeyApp() + kKeySuffix))
    edtSearchDistance->setText(FFormShape->ValueGet(QStringLiteral("SearchDistance"), edtSearchDistance->text()));
  FFormShape->Close();
  SetMode(fsmPointRectangle);
}

// `zkDefs` may already be gone here, and then nothing is saved. Exceptions have to end inside the
// destructor, since one that escapes it terminates the program.
TfrmFeatureSelection::~TfrmFeatureSelection() {
  try {
    if (zkDefs && FFormShape->Save(zkDefs->KeyApp() + kKeySuffix))
      FFormShape->ValueSet(QStringLiteral("SearchDistance"), edtSearchDistance->text());
    FFormShape->Close();
  } catch (const std::exception &) {
    // Settings that cannot be written are not worth stopping the close for.
  }
}

// Runs the filter dialog for one layer and hands its condition to `DoSelection` together with that
// layer, which limits the selection to it.
void TfrmFeatureSelection::btnLayerSQLWhereClick() {
  if (listedLayersGone()) return;
  // A list with a single row needs no marking; otherwise the first marked row is used, and with
  // none marked `RowLayer` gets null and the click does nothing.
  QTreeWidgetItem *row = lvLayers->topLevelItemCount() == 1 ? lvLayers->topLevelItem(0) : nullptr;
  if (!row && !lvLayers->selectedItems().isEmpty()) row = lvLayers->selectedItems().first();
  TGIS_LayerVector *lay = RowLayer(row);
  if (!lay) return;
  // Taken before the dialog opens, because the layer may be removed while it is shown; `lay` is
  // used afterwards only if the handle still leads to a layer.
  const TGIS_LayerHandle handle = lay->Handle();
  TfrmLayerSQLWhere frm(this);
  frm.SetLayer(lay);
  frm.SetSelectionCommit(false);
  frm.SetSelectionOnly(true);
  if (frm.ShowModal() == mrOk && handle.Layer()) DoSelection(lay, frm.Where());
}

// Only records Shift and passes the event on, so the button still gets its release and emits
// `clicked` afterwards. `DoSelection` reads the flag and resets it.
bool TfrmFeatureSelection::eventFilter(QObject *watched, QEvent *event) {
  if (watched == btnLayerSQLWhere && event->type() == QEvent::MouseButtonRelease)
    FbShiftSelect = static_cast<QMouseEvent *>(event)->modifiers().testFlag(Qt::ShiftModifier);
  return QWidget::eventFilter(watched, event);
}

// `setChecked` does not emit `clicked`, so the buttons' handlers do not call back into this
// method.
void TfrmFeatureSelection::SetMode(TzkFeatureSelectionMode Value) {
  FMode = Value;
  btnRectangle->setChecked(Value == fsmPointRectangle);
  btnCircle->setChecked(Value == fsmCircle);
}

TGIS_LayerVector *TfrmFeatureSelection::RowLayer(const QTreeWidgetItem *row) {
  return rowHandle(row).As<TGIS_LayerVector>();
}

// Rebuilds the list from the table of contents, in its order. Clearing the list deletes the row
// items, so a caller must not keep a row pointer across this call; handles stay usable.
void TfrmFeatureSelection::LayersRefresh() {
  // The ticks of the layers that stay listed stay.
  std::vector<TGIS_LayerHandle> ticked;
  for (int i = 0; i < lvLayers->topLevelItemCount(); ++i)
    if (lvLayers->topLevelItem(i)->checkState(0) == Qt::Checked) ticked.push_back(rowHandle(lvLayers->topLevelItem(i)));
  lvLayers->clear();
  // Without the definitions or their tree the list simply stays empty.
  QTreeWidget *tree = zkDefs ? zkDefsWindows(zkDefs).Tree() : nullptr;
  if (tree) {
    std::vector<TGIS_LayerVector *> listed;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
      auto *lay = dynamic_cast<TGIS_LayerVector *>(nodeLayer(*it));
      // A layer is listed once even if several nodes refer to it; inactive layers and layers that
      // are not vector layers are left out.
      if (!lay || !lay->Active() || std::find(listed.begin(), listed.end(), lay) != listed.end()) continue;
      listed.push_back(lay);
      const TGIS_LayerHandle handle = lay->Handle();
      auto *row = new QTreeWidgetItem(lvLayers, QStringList{lay->Caption(), QStringLiteral("-")});
      row->setData(0, kRowLayerRole, handle.ToVariant());
      row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
      const bool tick = std::find(ticked.begin(), ticked.end(), handle) != ticked.end();
      row->setCheckState(0, tick ? Qt::Checked : Qt::Unchecked);
      // The marking follows the table of contents, not what was marked in this list before; only
      // the ticks are carried over.
      if ((*it)->isSelected()) row->setSelected(true);
    }
  }
  for (int c = 0; c < lvLayers->columnCount(); ++c) lvLayers->resizeColumnToContents(c);
}

// True means that the list has been refilled and the user told. It returns at once after the
// refresh, as the rows the loop was walking no longer exist. Callers that depend on the user's
// marking stop on true, the others go on with the new list.
bool TfrmFeatureSelection::listedLayersGone() {
  for (int i = 0; i < lvLayers->topLevelItemCount(); ++i)
    if (rowHandle(lvLayers->topLevelItem(i)).Gone()) {
      LayersRefresh();
      ShowMsg(lblFeatSelMsgThemeGone->text());
      return true;
    }
  return false;
}

// The rows a command applies to. With five themes listed and two marked it gives those two; with
// none marked it gives all five. Ticks play no part here.
std::vector<QTreeWidgetItem *> TfrmFeatureSelection::considered() const {
  std::vector<QTreeWidgetItem *> rows;
  for (int i = 0; i < lvLayers->topLevelItemCount(); ++i)
    if (lvLayers->topLevelItem(i)->isSelected()) rows.push_back(lvLayers->topLevelItem(i));
  if (rows.empty())
    for (int i = 0; i < lvLayers->topLevelItemCount(); ++i) rows.push_back(lvLayers->topLevelItem(i));
  return rows;
}

// For loops in which the list may be refilled: the row pointers from `considered` would then
// dangle, the handles do not.
std::vector<TGIS_LayerHandle> TfrmFeatureSelection::consideredLayers() const {
  std::vector<TGIS_LayerHandle> layers;
  for (QTreeWidgetItem *row : considered()) layers.push_back(rowHandle(row));
  return layers;
}

void TfrmFeatureSelection::ShowMsg(const QString &s) { barStat->showMessage(s); }

// Reads the distance into `FdSearchDistMap`, which keeps its old value on failure. "12,5" gives
// 12.5 and "-20" gives 20, while an empty text, "0" and "abc" are refused with a message.
bool TfrmFeatureSelection::SearchDistanceGet() {
  ShowMsg(QString());
  QString text = edtSearchDistance->text().trimmed();
  if (text.isEmpty()) {
    ShowMsg(lblFeatSelMsgSearchDistError->text());
    return false;
  }
  text.replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  double d = text.toDouble(&ok);
  if (!ok || !std::isfinite(d)) d = 0;
  d = std::fabs(d);
  if (d == 0) {
    ShowMsg(lblFeatSelMsgSearchDistError->text());
    return false;
  }
  FdSearchDistMap = d;
  return true;
}

// The limits are 1 ha and 1 km² in square metres: 9 000 stays in m², 25 000 is shown as 2.5 ha and
// 2 500 000 as 2.5 km².
QString TfrmFeatureSelection::AreaText(double a) const {
  if (a < 10000) return zkFormatFloatShown(lblfeatSelFmtAreaM2->text(), a);
  if (a < 1000000) return zkFormatFloatShown(lblfeatSelFmtAreaHa->text(), a / 10000);
  return zkFormatFloatShown(lblfeatSelFmtAreaKM2->text(), a / 1000000);
}

// A mil is 10 km: 800 stays in metres, 1 500 is shown as 1.5 km and 12 000 as 1.2 mil.
QString TfrmFeatureSelection::LengthText(double l) const {
  if (l < 1000) return zkFormatFloatShown(lblfeatSelFmtLengthM->text(), l);
  if (l < 10000) return zkFormatFloatShown(lblfeatSelFmtLengthKM->text(), l / 1000);
  return zkFormatFloatShown(lblfeatSelFmtLengthMil->text(), l / 10000);
}

// The arguments choose the work. With `layWhere`, the shapes meeting `sWhere` are selected in that
// layer. With only a non-empty `sWhere`, nothing is selected and the present selection is counted
// again. With neither, the stored mouse points and the mode decide.
bool TfrmFeatureSelection::DoSelection(TGIS_LayerVector *layWhere, const QString &sWhere) {
  // The search distance is used by a click alone, but an invalid one stops each kind of selection.
  if (!SearchDistanceGet()) return false;
  listedLayersGone();
  // Shift counts if it was down at the mouse release or is down now. The recorded flag is then
  // reset so that it applies to one selection only.
  const bool shift = FbShiftSelect || QApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
  FbShiftSelect = false;
  const TWaitCursor wait;
  lblCalcNetArea->setText(QStringLiteral("-"));
  const bool calcNet = cbCalcNetArea->isChecked();
  std::vector<std::unique_ptr<TGIS_Shape>> polygons;
  TGIS_ViewerWnd *viewer = zkMainViewer();
  const TGIS_CSCoordinateSystem *viewerCS = viewer ? viewer->CS().get() : nullptr;
  const TGIS_Point down = FPntDown, up = FPntUp;
  // The length of the drag in the viewer's map units: in rectangle mode it separates a click from
  // a drag, in circle mode it is the radius.
  const double dist = std::hypot(up.X - down.X, up.Y - down.Y);
  TGIS_Topology topo;
  ViewerSystem inViewer(viewer);
  // By handle: the list may be filled anew while pending messages are processed between themes.
  const std::vector<TGIS_LayerHandle> layers = consideredLayers();
  bool result = false;
  // Rows are fetched by index and the count is read anew on each pass, because `processEvents` at
  // the end of a pass may have refilled the list.
  for (int i = 0; i < lvLayers->topLevelItemCount(); ++i) {
    QTreeWidgetItem *row = lvLayers->topLevelItem(i);
    TGIS_LayerVector *T = RowLayer(row);
    if (!T) continue;
    // A filter applies to its own layer whether or not that row is marked; otherwise the layers
    // chosen before the loop decide.
    if (layWhere ? T != layWhere : std::find(layers.begin(), layers.end(), rowHandle(row)) == layers.end()) continue;
    for (int c = 1; c < lvLayers->columnCount(); ++c) row->setText(c, QString());
    const TGIS_CSCoordinateSystem *layerCS = T->CS().get();
    int count = 0;
    double area = 0, length = 0;
    // Only adds up; setting the selection is left to the branches.
    const auto take = [&](TGIS_Shape *shp) {
      ++count;
      area += shp->Area();
      length += shp->Length();
    };
    // A click toggles the nearest shape: its state before the selection was cleared decides.
    TGIS_Shape *clicked = nullptr;
    bool clickedWasSelected = false;
    // A press at (100, 100) and a release at (100.3, 100.4) give a distance of 0.5 and count as a
    // click; from 1 map unit it is a rectangle.
    const bool mapClick = !layWhere && sWhere.isEmpty() && FMode == fsmPointRectangle && dist < 1;
    if (mapClick) {
      clicked = T->LocateEx(pointInto(up, viewerCS, layerCS), FdSearchDistMap, true);
      if (clicked && clicked->IsHidden()) clicked = nullptr;
      clickedWasSelected = clicked && clicked->IsSelected();
    }
    // Shift keeps the earlier selection so that new shapes are added to it. The recount must not
    // deselect either, or nothing would be left to count.
    if ((layWhere || sWhere.isEmpty()) && !shift) T->DeselectAll();
    if (layWhere) {
      for (TGIS_Shape *shp : T->Loop(GisWholeWorld(), sWhere)) {
        if (shp->IsHidden()) continue;
        if (!shp->IsSelected()) shp->SetSelected(true);
        take(shp);
      }
    } else if (!sWhere.isEmpty()) {
      for (TGIS_Shape *shp : T->Loop())
        if (!shp->IsHidden() && shp->IsSelected()) take(shp);
    } else if (FMode == fsmPointRectangle && dist >= 1) {
      zkSelectInRectangle(*T, TzkDefs::ExtentSpanned(down, up), viewer ? viewer->CS() : nullptr, take);
    } else if (FMode == fsmPointRectangle) {
      if (clicked) {
        clicked->SetSelected(!clickedWasSelected);
        area += clicked->Area();
        length += clicked->Length();
        count = 1;
      }
    } else {
      ShowMsg(zkFormatFloatShown(lblFeatSelCircleRadix->text(), dist));
      // The square around the circle narrows the search: centre (100, 200) and radius 50 give 50
      // to 150 and 150 to 250. Shapes near its corners can lie outside the circle, so the distance
      // is tested for each.
      const TGIS_Extent square{down.X - dist, down.Y - dist, down.X + dist, down.Y + dist};
      const TGIS_Point centre = pointInto(down, viewerCS, layerCS);
      ensureIndex(T);
      for (TGIS_Shape *shp : T->Loop(extentInto(square, viewerCS, layerCS))) {
        if (shp->IsHidden() || shp->Distance(centre) > dist) continue;
        shp->SetSelected(true);
        take(shp);
      }
    }
    // Done after the layer's selection is final, as the grid's marks are read from the shapes.
    GridSelectionSync(T);
    // The branches above counted only what this selection took. With Shift the earlier shapes
    // belong to the total too: three selected before and two new ones must show 5, so the sums
    // start over. The net area needs the same pass to collect its polygons.
    if (shift || calcNet) {
      count = 0;
      area = length = 0;
      for (TGIS_Shape *shp : T->Loop()) {
        if (!shp->IsSelected()) continue;
        take(shp);
        // Copied into the viewer's system, since polygons from layers with different systems are
        // to be united in one list.
        if (calcNet && shp->ShapeType() == TGIS_ShapeType::Polygon) polygons.push_back(shp->CreateCopyCS(inViewer.layer));
      }
    }
    if (count > 0) {
      row->setText(1, QString::number(count));
      row->setText(2, AreaText(area));
      row->setText(3, LengthText(length));
      result = true;
    } else {
      row->setText(1, QStringLiteral("-"));
      row->setText(2, QStringLiteral("-"));
      result = false;
    }
    // Lets the row be repainted between layers, while user input is held back so that a click
    // cannot start another selection inside this one.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  for (int c = 0; c < lvLayers->columnCount(); ++c) lvLayers->resizeColumnToContents(c);
  if (calcNet && !polygons.empty()) {
    std::vector<const TGIS_Shape *> list;
    for (const auto &p : polygons) list.push_back(p.get());
    // The union counts overlapping ground once: two areas of 1 ha that share 0.5 ha give 1.5 ha,
    // where the rows add up to 2 ha. If no union comes back, the label keeps its "-".
    if (const auto net = topo.UnionOnList(list, true)) lblCalcNetArea->setText(AreaText(net->Area()));
  }
  lvLayers->viewport()->update();
  if (viewer) viewer->InvalidateWholeMap();
  return result;
}

// Carries the layer's selection over to the attribute grid. Does nothing unless the data set is
// open on this very layer, and for a hidden or missing active shape.
void TfrmFeatureSelection::GridSelectionSync(TGIS_LayerVector *T) {
  TGIS_DataSet *ds = zkDefs ? zkDefs->GISDataSet() : nullptr;
  if (!ds || !ds->Active() || ds->Layer() != T) return;
  TGIS_Shape *active = ds->ActiveShape();
  if (!active || active->IsHidden()) return;
  // Noted before the loop, because walking the data set moves its active record.
  const TGIS_Uid activeUid = active->Uid();
  const bool activeSelected = active->IsSelected();
  QTableView *grid = zkDefsWindows(zkDefs).Grid();
  // Marks are set only if the grid shows this data set directly; the indexes made from `ds` would
  // not fit another model.
  QItemSelectionModel *marks = grid && grid->model() == ds ? grid->selectionModel() : nullptr;
  // The controls stay detached while the record moves through the data set; `EnableControls` at
  // the end must match this call.
  ds->DisableControls();
  TGIS_Uid firstSelected = -1;
  if (marks) marks->clearSelection();
  for (ds->First(); !ds->Eof(); ds->Next()) {
    TGIS_Shape *shp = ds->ActiveShape();
    if (!shp || !shp->IsSelected()) continue;
    if (firstSelected < 0) firstSelected = shp->Uid();
    if (marks) marks->select(ds->index(ds->RecNo(), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  // The user's record stays active if it is selected or if nothing is; otherwise the first
  // selected record becomes active.
  ds->GotoUid(activeSelected || firstSelected < 0 ? activeUid : firstSelected);
  ds->EnableControls();
}

// The map point is kept for `DoSelection`, while the cursor's figure is drawn from the pixel
// position.
void TfrmFeatureSelection::MapMouseDown(const TzkMapMouse &M) {
  FPntDown = M.Point;
  if (TzkGISCursor *cursor = zkGISCursor(zkDefs)) cursor->Start(FMode == fsmCircle ? cmCircle : cmRectangle, M.Pixel);
}

void TfrmFeatureSelection::MapMouseMove(const TzkMapMouse &M) {
  if (TzkGISCursor *cursor = zkGISCursor(zkDefs); cursor && cursor->Active()) cursor->Show(M.Pixel);
}

// The figure is stopped before the selection starts. Shift is taken from the mouse event, so
// letting go of the key during the work makes no difference.
void TfrmFeatureSelection::MapMouseUp(const TzkMapMouse &M) {
  FPntUp = M.Point;
  if (TzkGISCursor *cursor = zkGISCursor(zkDefs); cursor && cursor->Active()) cursor->Stop();
  FbShiftSelect = M.Shift.testFlag(Qt::ShiftModifier);
  DoSelection(nullptr, QString());
}

// Selecting takes no keys from the map.
void TfrmFeatureSelection::MapKeyUp(int &, Qt::KeyboardModifiers) {}

// Narrows the selection: in the rows considered, a selected shape stays selected only if it meets
// a selected shape of a ticked layer. With no layer ticked, no shape can pass the test.
void TfrmFeatureSelection::btnSelectWithinCheckedClick() {
  // Deselecting with a container gone would not be what the user asked for: the list first.
  if (listedLayersGone()) return;
  const TWaitCursor wait;
  std::vector<TGIS_LayerVector *> containers;
  for (int i = 0; i < lvLayers->topLevelItemCount(); ++i)
    if (lvLayers->topLevelItem(i)->checkState(0) == Qt::Checked)
      if (TGIS_LayerVector *l = RowLayer(lvLayers->topLevelItem(i))) containers.push_back(l);
  TGIS_Topology topo;
  for (QTreeWidgetItem *row : considered()) {
    // A ticked layer is a container, so its own selection is left alone even when its row is
    // marked.
    if (row->checkState(0) == Qt::Checked) continue;
    TGIS_LayerVector *T = RowLayer(row);
    if (!T) continue;
    for (TGIS_Shape *shp : T->Loop()) {
      if (!shp->IsSelected() || shp->IsHidden()) continue;
      bool within = false;
      for (TGIS_LayerVector *c : containers) {
        // Each container may have its own coordinate system, so the shape is converted anew for
        // each before the extents and shapes are compared.
        const auto copy = shp->CreateCopyCS(*c);
        for (TGIS_Shape *other : c->Loop(copy->Extent())) {
          // An intersection is enough; the shape need not lie wholly inside the other.
          if (other->IsSelected() && topo.Intersect(*copy, *other)) {
            within = true;
            break;
          }
        }
        if (within) break;
      }
      if (!within) shp->SetSelected(false);
    }
  }
  // The text is not used as a condition: without a layer, any non-empty text makes `DoSelection`
  // count and show the remaining selection.
  DoSelection(nullptr, QStringLiteral("***"));
}

void TfrmFeatureSelection::btnZoomToSelectedClick() {
  TGIS_ViewerWnd *viewer = zkMainViewer();
  if (!viewer) return;
  listedLayersGone();
  const TWaitCursor wait;
  // The empty extent is the neutral start for `GisMaxExtent`, so a layer without selected shapes
  // adds nothing.
  TGIS_Extent all = GisNoWorld();
  for (const TGIS_LayerHandle &handle : consideredLayers()) {
    TGIS_LayerVector *T = handle.As<TGIS_LayerVector>();
    if (!T) continue;
    TGIS_Extent ext = GisNoWorld();
    for (TGIS_Shape *shp : T->Loop()) {
      if (!shp->IsSelected()) continue;
      TGIS_Extent e = shp->Extent();
      // A single point has no width or height to zoom to, so point extents are widened first.
      if (shp->ShapeType() == TGIS_ShapeType::Point || shp->ShapeType() == TGIS_ShapeType::MultiPoint)
        e = GisWidenExtent(e, 500);
      ext = GisMaxExtent(ext, e);
    }
    // The layer's shapes are gathered in its own system and the sum is converted once, so that
    // extents from different layers can be joined.
    all = GisMaxExtent(all, extentInto(ext, T->CS().get(), viewer->CS().get()));
  }
  // With nothing selected the map keeps its view.
  if (all.IsEmpty()) return;
  viewer->SetVisibleExtent(TzkDefs::ExtentExpand(all, 0.2));
}

// Finds a free folder name but creates nothing: if "Markeringar" with the stamp is taken, "_2" is
// tried, then "_3" and so on.
QString TfrmFeatureSelection::SaveDirNew(const QString &sStamp) {
  const QString base = zkDefs->ExportDir() + QStringLiteral("/Markeringar ") + sStamp;
  QString dir = base;
  for (int n = 2; entryExists(dir); ++n) dir = base + QStringLiteral("_%1").arg(n);
  return dir;
}

void TfrmFeatureSelection::btnSaveThemesWithSelectSelectionClick() {
  listedLayersGone();
  const TWaitCursor wait;
  // Empty means that no theme with selected shapes has been met yet. The folder is made at the
  // first such theme, so a run without a selection leaves no folder and opens none.
  FsSaveDir.clear();
  QStringList errors;
  // By handle: a save that replaces a file takes its theme out of the table of contents, which
  // fills this list anew.
  for (const TGIS_LayerHandle &handle : consideredLayers()) {
    TGIS_LayerVector *T = handle.As<TGIS_LayerVector>();
    if (!T) continue;
    bool any = false;
    for (TGIS_Shape *shp : T->Loop())
      if (shp->IsSelected()) {
        any = true;
        break;
      }
    if (!any) continue;
    if (FsSaveDir.isEmpty()) {
      FsSaveDir = SaveDirNew(TzkDefs::OutPutTimeStamp());
      const QString name = QFileInfo(FsSaveDir).fileName();
      QDir().mkpath(FsSaveDir);
      if (QTreeWidget *tree = zkDefsWindows(zkDefs).Tree(); tree && tree->topLevelItemCount() > 0) {
        QTreeWidgetItem *first = tree->topLevelItem(0);
        // A node that already bears the folder's name is used again. It is made current before the
        // first theme is saved.
        QTreeWidgetItem *group = zkDefsWindows(zkDefs).FindNode(first, name);
        if (!group) group = new QTreeWidgetItem(first, QStringList{name});
        tree->clearSelection();
        tree->setCurrentItem(group);
        group->setSelected(true);
      }
    }
    // Saved as shapefiles, so the file takes that extension whatever the theme's own format.
    const QString base = T->Path().isEmpty() ? T->Caption() : QFileInfo(T->Path()).completeBaseName();
    // Themes of one file name from different folders (the plans of two samebyar) each keep their
    // own file: the later would replace the earlier.
    QString fileName = base + QStringLiteral(".shp");
    // Two themes named "plan" become "plan.shp" and "plan_2.shp"; the check sees files already
    // written by earlier passes of this loop.
    for (int n = 2; entryExists(FsSaveDir + QLatin1Char('/') + fileName); ++n)
      fileName = base + QStringLiteral("_%1.shp").arg(n);
    TzkLayerSaveAs saveAs;
    saveAs.SetLayerVec(T);
    saveAs.SetPathOut(FsSaveDir + QLatin1Char('/') + fileName);
    saveAs.SetSaveSelectedOnly(true);
    saveAs.SetSaveParams(true);
    saveAs.SetAdd2Viewer(true);
    saveAs.SetDeleteIfExistant(true);
    // A failed theme does not stop the others; the logs are gathered and shown together after the
    // loop.
    if (!saveAs.Execute()) errors << saveAs.Log();
  }
  if (!errors.isEmpty()) ShowMsg(errors.join(QLatin1Char(' ')));
  if (!FsSaveDir.isEmpty()) TzkDefs::ExploreDir(FsSaveDir);
}
