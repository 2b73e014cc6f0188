/*
 * Lets the user pick, define and preview map services. Row i of a list stands for service i of its
 * collection, so the two must change together. While editing, a click on a row loads its service
 * into the edit panel, an address search fills the sub-layers, and later changes of name, format,
 * transparency or ticks are written to the own service FEditService points to. FbIsChanging must
 * be set while code fills the panel, or its signals would write half-loaded values. Ticked
 * services leave as copies in FServicesToAdd, and an unsaved own list is asked about before
 * closing.
 */
#include "map/widgets/FMapServices.h"

#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "kit/GisCS.h"
#include "kit/GisLayerFactory.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/formats/GisLayerWMS.h"
#include "kit/widgets/GisControlLegend.h"
#include "kit/widgets/GisViewer.h"
#include "map/zkLayerWMS.h"
#include "map/zkWMSServices.h"
#include "platform/Exception.h"
#include "platform/widgets/FormBuild.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <initializer_list>

namespace {

// A service row carries two marks: the tick, read by add2Viewer, and the highlight, read by
// add2Own, deleteSelected and move. Passing the list to the constructor appends the row and makes
// the list its owner, so no addItem follows.
QListWidgetItem *checkItem(QListWidget *list, const QString &text) {
  auto *it = new QListWidgetItem(text, list);
  it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
  it->setCheckState(Qt::Unchecked);
  return it;
}

// The caption goes through fromUtf8 because it may hold Swedish letters, as in "Välj". The parent
// owns the button; the layout only places it.
QPushButton *button(QWidget *parent, const char *name, const char *text, QLayout *layout) {
  auto *b = Named(new QPushButton(QString::fromUtf8(text), parent), name);
  layout->addWidget(b);
  return b;
}

// Shown again after its panels changed: as wide as they need, centred on the main window.
void recentre(QDialog *dlg) {
  // The size must be settled first, as the move uses it. A main window centred on (800,500) and a
  // dialog of 600 x 400, whose own centre is (299,199), give the corner (501,301).
  dlg->adjustSize();
  const QWidget *main = dlg->parentWidget() ? dlg->parentWidget()->window() : nullptr;
  if (main) dlg->move(main->geometry().center() - dlg->rect().center());
}

}  // namespace

// Builds the controls, then fills the lists and sets the starting state, and connects the signals
// last, so that the filling does not run the handlers.
TfrmMapServices::TfrmMapServices(QWidget *Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("frmMapServices"));
  setWindowTitle(QStringLiteral("Mina karttjänster"));
  auto *top = new QHBoxLayout(this);

  // The lists.
  auto *panLists = new QWidget(this);
  auto *lists = new QVBoxLayout(panLists);
  lists->addWidget(new QLabel(QStringLiteral("Karttjänster:"), panLists));
  lbMapServices = Named(new QListWidget(panLists), "lbMapServices");
  lbMapServices->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lists->addWidget(lbMapServices);
  btnServiceAdd2Own = button(panLists, "btnServiceAdd2Own", "Lägg till i Mina ...", lists);
  lists->addWidget(new QLabel(QStringLiteral("Mina karttjänster:"), panLists));
  lbMapServicesOwn = Named(new QListWidget(panLists), "lbMapServicesOwn");
  lbMapServicesOwn->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lists->addWidget(lbMapServicesOwn);
  auto *ownButtons = new QGridLayout();
  lists->addLayout(ownButtons);
  auto *row1 = new QHBoxLayout(), *row2 = new QHBoxLayout();
  ownButtons->addLayout(row1, 0, 0);
  ownButtons->addLayout(row2, 1, 0);
  btnSelectAll = button(panLists, "btnSelectAll", "Välj alla karttjänster", row1);
  btnSelectNone = button(panLists, "btnSelectNone", "Välj inga karttjänster", row1);
  btnDelete = button(panLists, "btnDelete", "Radera markerade karttjänster", row2);
  btnMoveUp = button(panLists, "btnMoveUp", "Flytta upp", row2);
  btnMoveDown = button(panLists, "btnMoveDown", "Flytta ned", row2);
  btnEditServiceShow = button(panLists, "btnEditServiceShow", "Redigera ...", lists);
  btnAdd2Viewer = button(panLists, "btnAdd2Viewer", "Lägg till valda i kartan", lists);
  auto *bottom = new QHBoxLayout();
  lists->addLayout(bottom);
  btnOk = button(panLists, "btnOk", "Ok", bottom);
  btnApply = button(panLists, "btnApply", "Verkställ", bottom);
  btnCancel = button(panLists, "btnCancel", "Avbryt", bottom);
  top->addWidget(panLists);

  // The edit panel.
  panEdit = Named(new QWidget(this), "panEdit");
  auto *edit = new QVBoxLayout(panEdit);
  edit->addWidget(new QLabel(QStringLiteral("Type av karttjänst:"), panEdit));
  cmbServiceType = Named(new QComboBox(panEdit), "cmbServiceType");
  // The position in this list is used as the TzkMapServiceType value, in SetURL, serviceLoad and
  // panelWrite alike, so the order must stay that of the enum.
  const char *kinds[] = {"<>", "WMS", "Web Tiles", "Vektor"};
  for (int i = 0; i < 4; ++i) cmbServiceType->addItem(QString::fromUtf8(kinds[i]), i);
  edit->addWidget(cmbServiceType);
  edtURL = Named(new QPlainTextEdit(panEdit), "edtURL");
  edit->addWidget(edtURL);
  btnURLSearch4SubLayers = button(panEdit, "btnURLSearch4SubLayers", "Sök efter teman", edit);
  edit->addWidget(new QLabel(QStringLiteral("Ange namn:"), panEdit));
  edtCaption = Named(new QLineEdit(panEdit), "edtCaption");
  edit->addWidget(edtCaption);
  edit->addWidget(new QLabel(QStringLiteral("Format:"), panEdit));
  cmbFormat = Named(new QComboBox(panEdit), "cmbFormat");
  cmbFormat->addItems({QStringLiteral("image/png"), QStringLiteral("image/jpeg"), QStringLiteral("image/gif"), QStringLiteral("image/tiff")});
  edit->addWidget(cmbFormat);
  cbTranpsarent = Named(new QCheckBox(QStringLiteral("Visa transparent"), panEdit), "cbTranpsarent");
  edit->addWidget(cbTranpsarent);
  edit->addWidget(new QLabel(QStringLiteral("Ange vilka teman som ska visas:"), panEdit));
  clbSubLayers = Named(new QListWidget(panEdit), "clbSubLayers");
  edit->addWidget(clbSubLayers);
  btnGetMap = button(panEdit, "btnGetMap", "Visa", edit);
  btnServiceAddEdit2Own = button(panEdit, "btnServiceAddEdit2Own", "Lägg till i Mina ...", edit);
  top->addWidget(panEdit);

  // The preview.
  panPreview = Named(new QWidget(this), "panPreview");
  auto *preview = new QVBoxLayout(panPreview);
  auto *tools = new QHBoxLayout();
  preview->addLayout(tools);
  btnFullExtent = button(panPreview, "btnFullExtent", "Hela kartan", tools);
  btnZoom = button(panPreview, "btnZoom", "Zooma", tools);
  btnPan = button(panPreview, "btnPan", "Panorera", tools);
  auto *maps = new QHBoxLayout();
  preview->addLayout(maps);
  legServiceViewer = Named(new TGIS_ControlLegend(panPreview), "legServiceViewer");
  gisServiceViewer = Named(new TGIS_ViewerWnd(panPreview), "gisServiceViewer");
  gisServiceViewer->setMinimumSize(300, 300);
  legServiceViewer->SetViewer(gisServiceViewer);
  maps->addWidget(legServiceViewer);
  maps->addWidget(gisServiceViewer, 1);
  top->addWidget(panPreview);
  // Hidden explicitly, because InEdit and getMap ask for the panels' hidden state rather than
  // whether they are on screen.
  panEdit->hide();
  panPreview->hide();

  // The whole plane until a viewer says better.
  FExtent = TGIS_Extent{-8.5e307, -8.5e307, 8.5e307, 8.5e307};
  // A first choice of system, replaced in SetViewerWnd when the viewer has an EPSG code of its
  // own; 0 when there are no definitions.
  FiEPSG = zkDefs ? zkDefs->RefSysEPSG() : 0;
  FServices.ReadStandard();
  FServicesOwn.ReadOwn();
  fillList(lbMapServices, FServices);
  fillList(lbMapServicesOwn, FServicesOwn);
  SetInEdit(false);
  SetHasChanged(false);

  connect(lbMapServices, &QListWidget::itemClicked, this, &TfrmMapServices::serviceClicked);
  connect(lbMapServicesOwn, &QListWidget::itemClicked, this, &TfrmMapServices::serviceOwnClicked);
  connect(btnEditServiceShow, &QPushButton::clicked, this, [this] { SetInEdit(true); });
  // Setting the flag by hand makes SetURL search even when the text is the same, for instance to
  // try again after a failed search.
  connect(btnURLSearch4SubLayers, &QPushButton::clicked, this, [this] {
    FbURLHasChanged = true;
    SetURL(edtURL->toPlainText().trimmed());
  });
  // Typing only marks the address as changed; the search waits for the button or for getMap, so no
  // request goes out for a keystroke.
  connect(edtURL, &QPlainTextEdit::textChanged, this, [this] {
    if (FbIsChanging) return;
    FbURLHasChanged = true;
    btnServiceAddEdit2Own->setEnabled(true);
  });
  // itemChanged, toggled and currentIndexChanged also fire when code sets the values, which is why
  // panelChanged tests FbIsChanging. textEdited fires for the user's typing only.
  connect(clbSubLayers, &QListWidget::itemChanged, this, [this] { panelChanged(); });
  connect(edtCaption, &QLineEdit::textEdited, this, [this] { panelChanged(); });
  connect(cbTranpsarent, &QCheckBox::toggled, this, [this] { panelChanged(); });
  connect(cmbFormat, &QComboBox::currentIndexChanged, this, [this] { panelChanged(); });
  connect(btnGetMap, &QPushButton::clicked, this, &TfrmMapServices::getMap);
  connect(btnServiceAdd2Own, &QPushButton::clicked, this, &TfrmMapServices::add2Own);
  connect(btnServiceAddEdit2Own, &QPushButton::clicked, this, &TfrmMapServices::addEdit2Own);
  connect(btnDelete, &QPushButton::clicked, this, &TfrmMapServices::deleteSelected);
  connect(btnMoveUp, &QPushButton::clicked, this, [this] { move(-1); });
  connect(btnMoveDown, &QPushButton::clicked, this, [this] { move(1); });
  // Sets the ticks, which decide what goes to the map; the highlighted rows, which the delete and
  // move buttons work on, are left alone.
  connect(btnSelectAll, &QPushButton::clicked, this, [this] {
    for (int i = 0; i < lbMapServicesOwn->count(); ++i) lbMapServicesOwn->item(i)->setCheckState(Qt::Checked);
  });
  connect(btnSelectNone, &QPushButton::clicked, this, [this] {
    for (int i = 0; i < lbMapServicesOwn->count(); ++i) lbMapServicesOwn->item(i)->setCheckState(Qt::Unchecked);
  });
  connect(btnApply, &QPushButton::clicked, this, &TfrmMapServices::apply);
  // A failed save leaves HasChanged() true, so the window stays open with the changes still in it.
  connect(btnOk, &QPushButton::clicked, this, [this] {
    apply();
    if (!HasChanged()) accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnAdd2Viewer, &QPushButton::clicked, this, &TfrmMapServices::add2Viewer);
  connect(btnFullExtent, &QPushButton::clicked, this, [this] { gisServiceViewer->FullExtent(); });
  connect(btnZoom, &QPushButton::clicked, this, [this] { gisServiceViewer->SetMode(TGIS_ViewerMode::Zoom); });
  connect(btnPan, &QPushButton::clicked, this, [this] { gisServiceViewer->SetMode(TGIS_ViewerMode::Drag); });
}

TfrmMapServices::~TfrmMapServices() = default;

// Rebuilds the rows from the collection, which drops ticks and highlights; row i is service i
// afterwards.
void TfrmMapServices::fillList(QListWidget *list, const TzkMapServices &services) {
  list->clear();
  for (int i = 0; i < services.Count(); ++i) checkItem(list, services.ItemsGet(i)->Caption());
}

// Null only clears the pointer: system, extent and backdrop keep their earlier values. Otherwise
// they are read once here, so later changes in the viewer are not followed.
void TfrmMapServices::SetViewerWnd(TGIS_ViewerWnd *Value) {
  FViewerWnd = Value;
  if (!Value) return;
  if (Value->CS() && Value->CS()->EPSG() > 0) FiEPSG = Value->CS()->EPSG();
  FExtent = Value->VisibleExtent();
  for (TGIS_Layer *layer : Value->Layers()) {
    // Any raster, a web map service or a background too: the service is tried over the user's map.
    if (!layer->Active() || !dynamic_cast<TGIS_LayerPixel *>(layer)) continue;
    if (!layer->CS() || layer->CS()->Error()) continue;
    // Remembers the layer by path, caption and system instead of by pointer, since getMap builds a
    // layer of its own for the preview. The break keeps the first match.
    FsLayerBackDropPath = layer->Path();
    FsLayerBackDropCaption = layer->Caption();
    FiLayerBackDropEPSG = layer->CS()->EPSG();
    break;
  }
}

// The enabled state of btnApply is itself the flag for unsaved changes; there is no separate
// field, so enabling the button elsewhere would change the answer.
bool TfrmMapServices::HasChanged() const { return btnApply->isEnabled(); }

void TfrmMapServices::SetHasChanged(bool Value) {
  btnApply->setEnabled(Value);
  btnOk->setEnabled(Value);
}

// isHidden() tells whether the panel was hidden explicitly, so the answer holds even before the
// dialog is shown; isVisible() would be false then.
bool TfrmMapServices::InEdit() const { return !panEdit->isHidden(); }

void TfrmMapServices::SetInEdit(bool Value) {
  // Must be taken before setVisible below, which changes what InEdit() returns. A repeated call
  // with true therefore neither moves the window nor reloads the service.
  const bool switchedOn = Value && !InEdit();
  panEdit->setVisible(Value);
  // The bottom buttons too: the own list changes only while editing.
  for (QWidget *w : std::initializer_list<QWidget *>{btnServiceAdd2Own, btnDelete, btnMoveUp, btnMoveDown, btnOk, btnApply, btnCancel})
    w->setVisible(Value);
  btnEditServiceShow->setEnabled(!Value);
  if (switchedOn) recentre(this);
  if (switchedOn) {
    // Editing starts with the current row of the own list. Without one the panel keeps what it had
    // and FEditService is unchanged.
    const int row = lbMapServicesOwn->currentRow();
    if (row >= 0 && row < FServicesOwn.Count()) {
      FbIsChanging = true;
      FEditService = FServicesOwn.ItemsGet(row);
      serviceLoad(*FEditService);
      FbIsChanging = false;
    }
  }
}

// Puts the address in the panel and asks the service for its name and sub-layers. Returns at once
// unless FbURLHasChanged is set, so callers that need a search set it first.
void TfrmMapServices::SetURL(const QString &Value) {
  if (!FbURLHasChanged) return;
  FsURL = Value;
  // The old value is put back at the end rather than false, because serviceLoad calls this with
  // the flag already set and still has controls to fill.
  const bool was = FbIsChanging;
  FbIsChanging = true;
  edtURL->setPlainText(Value);
  QTextCursor cursor = edtURL->textCursor();
  cursor.movePosition(QTextCursor::End);
  edtURL->setTextCursor(cursor);
  edtURL->ensureCursorVisible();
  // The visible rows and FlstMapServicesName are parallel: the list shows captions, while the name
  // at the same index is what a service stores. They are emptied together here and filled together
  // below.
  clbSubLayers->clear();
  FlstMapServicesName.clear();
  FMapService.SetConnectionString(Value);
  // The ending decides the type before the probe reads it from the combo box: "karta.TTKWP"
  // selects web tiles whatever was chosen before.
  if (Value.endsWith(QLatin1String(".ttkwp"), Qt::CaseInsensitive)) cmbServiceType->setCurrentIndex(mstWebTiles);
  // The search runs on a service of its own, so neither the catalogue nor the edited service is
  // touched by it.
  TzkMapService probe;
  probe.SetServiceType(TzkMapServiceType(cmbServiceType->currentIndex()));
  probe.SetConnectionString(Value);
  try {
    probe.Open(true);
    if (probe.IsOpened()) {
      // The name is taken in order: the probe's own caption, then for a web map service its title,
      // then the layer's caption.
      edtCaption->setText(probe.Caption().isEmpty() ? probe.Layer()->Caption() : probe.Caption());
      if (auto *wms = dynamic_cast<TGIS_LayerWMS *>(probe.Layer())) {
        if (probe.Caption().isEmpty() && !wms->ServiceTitle().isEmpty()) edtCaption->setText(wms->ServiceTitle());
        for (const auto &sub : wms->SubLayers()) {
          checkItem(clbSubLayers, sub->Caption());
          FlstMapServicesName << sub->Name();
        }
      }
    }
  } catch (const Exception &e) {
    MessageDlgLocalized(e.Message(), mtError, {mbOK});
  }
  FbIsChanging = was;
  // Cleared after a failed search too, so the same address is not asked for again until the text
  // changes or the search button is pressed.
  FbURLHasChanged = false;
}

void TfrmMapServices::serviceClicked(QListWidgetItem *item) {
  if (!InEdit()) return;
  const int row = lbMapServices->row(item);
  if (row < 0 || row >= FServices.Count()) return;
  // A catalogue service is loaded as a template: with no edited service, panelChanged writes
  // nothing, and addEdit2Own is the way to keep the result.
  FEditService = nullptr;
  serviceLoad(*FServices.ItemsGet(row));
  btnServiceAddEdit2Own->setEnabled(true);
}

// Makes the clicked service the edited one, so changes in the panel reach it directly. The add
// button is therefore disabled until the address is typed in.
void TfrmMapServices::serviceOwnClicked(QListWidgetItem *item) {
  if (!InEdit()) return;
  const int row = lbMapServicesOwn->row(item);
  if (row < 0 || row >= FServicesOwn.Count()) return;
  FbIsChanging = true;
  FEditService = FServicesOwn.ItemsGet(row);
  serviceLoad(*FEditService);
  FbIsChanging = false;
  btnServiceAddEdit2Own->setEnabled(false);
}

// Fills the panel in a fixed order: the type and caption before SetURL, which may replace both,
// and the ticks after it, since it builds the sub-layer rows.
void TfrmMapServices::serviceLoad(const TzkMapService &service) {
  const bool was = FbIsChanging;
  FbIsChanging = true;
  FbURLHasChanged = true;
  const int kind = int(service.ServiceType());
  // A type outside the combo box falls back to its first entry, "<>".
  cmbServiceType->setCurrentIndex(kind >= 0 && kind < cmbServiceType->count() ? kind : 0);
  edtCaption->setText(service.Caption());
  SetURL(service.ConnectionString());
  cbTranpsarent->setChecked(service.Transparent());
  // A format that is not in the list leaves the previous choice standing.
  const int format = cmbFormat->findText(service.ImageFormat());
  if (format >= 0) cmbFormat->setCurrentIndex(format);
  for (int i = 0; i < clbSubLayers->count() && i < FlstMapServicesName.size(); ++i)
    clbSubLayers->item(i)->setCheckState(service.MySubLayers().contains(FlstMapServicesName[i]) ? Qt::Checked : Qt::Unchecked);
  FbIsChanging = was;
  // The search may have named the service anew: the edited service follows.
  if (FEditService && !edtCaption->text().trimmed().isEmpty() && edtCaption->text().trimmed() != FEditService->Caption()) {
    // Must follow the ticks above: panelWrite rebuilds the service's sub-layers from them, so an
    // earlier call would lose the stored selection.
    panelWrite(*FEditService);
    SetHasChanged(true);
  }
}

// Copies the whole panel into the service, replacing its earlier values. Used both for own
// services and for the temporary one in getMap.
void TfrmMapServices::panelWrite(TzkMapService &service) {
  service.SetServiceType(TzkMapServiceType(cmbServiceType->currentIndex()));
  service.SetConnectionString(edtURL->toPlainText().trimmed());
  service.SetCaption(edtCaption->text().trimmed());
  // The list row is renamed only for a service in the own list; the temporary one in getMap is not
  // found there.
  const int row = FServicesOwn.IndexOf(&service);
  if (row >= 0 && row < lbMapServicesOwn->count()) lbMapServicesOwn->item(row)->setText(service.Caption());
  service.SetTransparent(cbTranpsarent->isChecked());
  service.SetImageFormat(cmbFormat->currentText());
  service.MySubLayers().clear();
  for (int i = 0; i < clbSubLayers->count() && i < FlstMapServicesName.size(); ++i)
    if (clbSubLayers->item(i)->checkState() == Qt::Checked) service.MySubLayers() << FlstMapServicesName[i];
}

// Without an edited service the changes stay in the panel, to be picked up by getMap or
// addEdit2Own.
void TfrmMapServices::panelChanged() {
  if (FbIsChanging || !FEditService) return;
  panelWrite(*FEditService);
  SetHasChanged(true);
}

void TfrmMapServices::getMap() {
  // Searched again only when the address was changed: the ticked sub-layers are what is shown.
  SetURL(edtURL->toPlainText().trimmed());
  if (FsURL.isEmpty()) return;
  if (panPreview->isHidden()) {
    panPreview->show();
    setSizeGripEnabled(true);
    recentre(this);
  }
  // The backdrop is added only to an empty preview map, so it is not added again each time a
  // service is shown.
  if (gisServiceViewer->IsEmpty() && !FsLayerBackDropPath.isEmpty()) {
    try {
      // The layer factory knows files and definitions; a web map service is remade by its address.
      std::unique_ptr<TGIS_Layer> backdrop;
      if (FsLayerBackDropPath.startsWith(QLatin1String("http:"), Qt::CaseInsensitive) ||
          FsLayerBackDropPath.startsWith(QLatin1String("https:"), Qt::CaseInsensitive)) {
        backdrop = std::make_unique<TzkLayerWMS>();
        backdrop->SetName(FsLayerBackDropCaption);
        backdrop->SetPath(FsLayerBackDropPath);
      } else {
        backdrop = GisCreateLayer(FsLayerBackDropCaption, FsLayerBackDropPath);
      }
      if (backdrop) {
        backdrop->SetCaption(FsLayerBackDropCaption);
        backdrop->SetCSByEPSG(FiLayerBackDropEPSG);
        gisServiceViewer->SetCSByEPSG(FiEPSG);
        gisServiceViewer->Add(std::move(backdrop));
        gisServiceViewer->SetVisibleExtent(FExtent);
      }
    } catch (const Exception &e) {
      // The backdrop may be the background behind the access token, its address in the message.
      MessageDlgLocalized(TzkWMSLMHistOrto60::TokenHidden(e.Message()), mtError, {mbOK});
    }
  }
  // Covers a preview without a backdrop, or with one that failed to load: the map still gets a
  // system before the service is added.
  if (gisServiceViewer->CS() == nullptr || gisServiceViewer->CS()->EPSG() == 0) gisServiceViewer->SetCSByEPSG(FiEPSG);
  // The preview opens a temporary service filled from the panel, so trying something out leaves
  // the own list unchanged.
  TzkMapService service;
  panelWrite(service);
  try {
    service.Open();
    if (!service.IsOpened()) return;
    // The previous preview layer goes only once the new service has opened; if opening fails, the
    // old picture stays. The handle is reset because its layer is gone.
    if (TGIS_Layer *shown = FlayMapServices.Layer()) gisServiceViewer->Remove(shown);  // freed here
    FlayMapServices = {};
    TGIS_Layer *layer = service.Layer();
    service.SetTransparent(cbTranpsarent->isChecked());
    layer->SetActive(true);
    // The preview map takes the layer over from the service.
    std::unique_ptr<TGIS_Layer> own(layer);
    service.SetServiceType(mstNone);
    // Asked before Add, after which the map is no longer empty.
    const bool first = gisServiceViewer->IsEmpty();
    gisServiceViewer->Add(std::move(own));
    // Without a viewer FExtent.XMax is still 8.5e307, which fails the test, so the map is not set
    // to the whole plane. With a backdrop the extent was set earlier and the user's zoom is kept.
    if (first && FExtent.XMax < 8e307) gisServiceViewer->SetVisibleExtent(FExtent);
    FlayMapServices = TGIS_LayerHandle(layer);
    gisServiceViewer->InvalidateWholeMap();
    legServiceViewer->update();
  } catch (const Exception &e) {
    MessageDlgLocalized(e.Message(), mtError, {mbOK});
  }
}

// Works on the highlighted rows, not the ticked ones. A service added twice gets two entries in
// the own list.
void TfrmMapServices::add2Own() {
  for (int i = 0; i < lbMapServices->count() && i < FServices.Count(); ++i) {
    if (!lbMapServices->item(i)->isSelected()) continue;
    auto copy = std::make_unique<TzkMapService>();
    // A copy, so that editing the own service leaves the catalogue entry as it was.
    copy->Assign(*FServices.ItemsGet(i));
    checkItem(lbMapServicesOwn, copy->Caption());
    FServicesOwn.Add(std::move(copy));
    SetHasChanged(true);
  }
}

void TfrmMapServices::addEdit2Own() {
  if (edtURL->toPlainText().trimmed().isEmpty()) return;
  // The new service becomes the edited one, so further changes in the panel go to it instead of
  // creating another.
  FEditService = FServicesOwn.Add(std::make_unique<TzkMapService>());
  // The row is added without text and before panelWrite, which finds it by the service's index and
  // gives it its caption.
  checkItem(lbMapServicesOwn, QString());
  panelWrite(*FEditService);
  btnServiceAddEdit2Own->setEnabled(false);
  SetHasChanged(true);
}

void TfrmMapServices::deleteSelected() {
  // Runs backwards so that the rows still to be visited keep their numbers: with 1 and 3
  // highlighted, 3 goes first and 1 is still 1.
  for (int i = lbMapServicesOwn->count() - 1; i >= 0; --i) {
    if (!lbMapServicesOwn->item(i)->isSelected() || i >= FServicesOwn.Count()) continue;
    // The pointer is cleared before the service is deleted, or the next change in the panel would
    // write through it.
    if (FServicesOwn.ItemsGet(i) == FEditService) FEditService = nullptr;
    FServicesOwn.Delete(i);
    // takeItem hands the row over to the caller, so it has to be deleted here.
    delete lbMapServicesOwn->takeItem(i);
    SetHasChanged(true);
  }
}

// Moves one highlighted service a step up (-1) or down (1). With none or several highlighted, or
// at the end of the list, nothing happens: row 2 of three plus 1 gives 3, which is refused.
void TfrmMapServices::move(int delta) {
  if (lbMapServicesOwn->count() < 2 || lbMapServicesOwn->selectedItems().size() != 1) return;
  const int row = lbMapServicesOwn->row(lbMapServicesOwn->selectedItems().first());
  const int to = row + delta;
  if (to < 0 || to >= lbMapServicesOwn->count()) return;
  FServicesOwn.Exchange(row, to);
  // The same item is taken out and put back, so its tick goes along. With A, B, C and row 0 to 1,
  // taking A leaves B, C and inserting at 1 gives B, A, C.
  QListWidgetItem *item = lbMapServicesOwn->takeItem(row);
  lbMapServicesOwn->insertItem(to, item);
  lbMapServicesOwn->clearSelection();
  item->setSelected(true);
  lbMapServicesOwn->setCurrentItem(item);
  SetHasChanged(true);
}

// The change flag is cleared only after SaveOwn returns without an exception.
void TfrmMapServices::apply() {
  try {
    FServicesOwn.SaveOwn();
    SetHasChanged(false);
  } catch (const Exception &e) {
    MessageDlgLocalized(e.Message(), mtError, {mbOK});
  }
}

void TfrmMapServices::add2Viewer() {
  // Starts afresh, because the user may refuse the closing question below, stay in the window and
  // press the button again.
  FServicesToAdd.Clear();
  const auto take = [this](QListWidget *list, const TzkMapServices &services) {
    for (int i = 0; i < services.Count(); ++i) services.ItemsGet(i)->SetSelected(false);
    for (int i = 0; i < list->count() && i < services.Count(); ++i) {
      if (list->item(i)->checkState() != Qt::Checked) continue;
      TzkMapService *service = services.ItemsGet(i);
      // The path is built for the viewer's system, so it can be compared with the paths of the web
      // map layers already in the map. A match is skipped.
      const QString path = service->PathBuild(FiEPSG);
      bool present = false;
      if (FViewerWnd)
        for (TGIS_Layer *layer : FViewerWnd->Layers())
          if (dynamic_cast<TGIS_LayerWMS *>(layer) && layer->Path().compare(path, Qt::CaseInsensitive) == 0) present = true;
      if (present) continue;
      service->SetSelected(true);
      auto copy = std::make_unique<TzkMapService>();
      copy->Assign(*service);
      FServicesToAdd.Add(std::move(copy));
    }
  };
  take(lbMapServices, FServices);
  take(lbMapServicesOwn, FServicesOwn);
  // Unsaved changes in the own list still bring up the question in done(), since adding to the map
  // does not save them.
  accept();
}

bool TfrmMapServices::closeAllowed() {
  if (!HasChanged()) return true;
  return MessageDlgLocalized(QStringLiteral("Avsluta utan att spara inställningar för %1?").arg(windowTitle()), mtConfirmation,
                             {mbYes, mbNo}) == mrYes;
}

// Both accept() and reject() end here, so one test covers the buttons and the Escape key. Refusing
// leaves the window open with nothing lost.
void TfrmMapServices::done(int r) {
  if (!closeAllowed()) return;
  QDialog::done(r);
}

void TfrmMapServices::closeEvent(QCloseEvent *event) {
  // done() asks; a window closed by its frame goes the same way.
  event->ignore();
  reject();
}
