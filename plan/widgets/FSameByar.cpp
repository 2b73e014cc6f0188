/*
 * Shows the samebyar in two windows, both filled from the list in zkRBPDefs and both keeping their
 * placement through a TzkShapeForm. TfrmSameByar is a tool window whose ticks act at once: each
 * change restyles the border line layer in the map, zooms to the ticked samebyar and redraws.
 * TfrmSameByarRBP is a dialog listing the samebyar that have a plan folder on disk; its ticks
 * reach the shared list as selection marks when Ok is pressed. In both, FormCreate runs last or
 * nearly last in the constructor because it fills widgets built there, and FormDestroy runs from
 * the destructor while those widgets still exist.
 */
#include "plan/widgets/FSameByar.h"

#include "core/zkDefs.h"
#include "plan/zkRBPDefs.h"
#include "core/zkEnvM.h"
#include "core/widgets/zkShapeForm.h"
#include "kit/GisCS.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"
#include "platform/widgets/FormBuild.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kKeySameByar = QStringLiteral("\\Software\\Mirvalo\\Forms\\SameByarForm");
const QString kKeySameByarRBP = QStringLiteral("\\Software\\Mirvalo\\Forms\\SameByarRBP");
// Holds one character per row in list order, '1' for ticked and '0' for not, with "Alla byar" as
// the first character.
const QString kSBActive = QStringLiteral("SBActive");
// A row's polygon uid in the samebyar layer, or 0 for the "Alla byar" row.
constexpr int kUIdRole = Qt::UserRole;
// A chooser row holds its sameby's external id, looked up in the samebyar list when used.
constexpr int kByRole = Qt::UserRole + 1;

QPushButton *plainButton(QWidget *parent, const char *name, const QString &text) {
  QPushButton *b = NamedButton(parent, name, text);
  // In a dialog a focused auto-default button would take Enter for itself; switching that off
  // leaves Enter to the one button set as default.
  b->setAutoDefault(false);
  return b;
}

// An extent of the polygon layer in the map's system; as it is when either has no usable system.
TGIS_Extent extentToMap(const TGIS_LayerVector &poly, const TGIS_ViewerWnd &viewer, const TGIS_Extent &e) {
  const auto &from = poly.CS();
  const auto &to = viewer.CS();
  if (e.IsEmpty() || !from || !to || from->IsNone() || to->IsNone() || from->Error() || to->Error() || from->IsSame(*to))
    return e;
  try {
    return from->ExtentToCS(*to, e);
  } catch (const Exception &) {
    // An extent that cannot be projected becomes the same empty extent the caller starts its union
    // from, so that polygon adds nothing to the zoom.
    return GisNoWorld();
  }
}

}  // namespace

// --- TfrmSameByar --------------------------------------------------------------------------------

TfrmSameByar::TfrmSameByar(QWidget *Owner) : QWidget(Owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("frmSameByar"));
  setWindowTitle(QStringLiteral("SameByar"));
  // Closing the window frees it.
  setAttribute(Qt::WA_DeleteOnClose);
  clbSameByar = new QListWidget(this);
  clbSameByar->setObjectName(QStringLiteral("clbSameByar"));
  (new QVBoxLayout(this))->addWidget(clbSameByar);
  FormCreate();
  // Connected after FormCreate, which applies the restored ticks itself.
  connect(clbSameByar, &QListWidget::itemChanged, this, [this](QListWidgetItem *) { clbSameByarClick(clbSameByar); });
}

TfrmSameByar::~TfrmSameByar() {
  try {
    FormDestroy();
  } catch (const std::exception &) {
    // Ticks that cannot be written are not worth stopping the close for.
  }
}

void TfrmSameByar::FormCreate() {
  FFormShape = new TzkShapeForm(this);
  FFormShape->Open(kKeySameByar);
  const QString sActive = FFormShape->ValueGet(kSBActive, QString());
  FFormShape->Close();

  // Adding rows and setting their check state would emit itemChanged; the blocker keeps the list
  // silent until every row is in place.
  const QSignalBlocker block(clbSameByar);
  auto add = [this](const QString &text, int uid) {
    auto *item = new QListWidgetItem(text, clbSameByar);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    item->setData(kUIdRole, uid);
  };
  add(QStringLiteral("Alla byar"), 0);
  if (TzkSameByar *byar = zkRBPDefs ? zkRBPDefs->SameByar() : nullptr) {
    for (int i = 0; i < byar->Count(); ++i) {
      const TzkSameBy *by = byar->ItemsGet(i);
      // Samebyar without a positive uid are left out, which keeps 0 free to mean "Alla byar".
      if (by->UId() > 0) add(by->Namn() + QStringLiteral(" (") + by->ExtId() + u')', by->UId());
    }
  }
  // With no saved ticks the map is left as it is.
  if (sActive.isEmpty()) return;
  // Ticks are restored by row position, up to the shorter of the list and the saved text: "0101"
  // over three rows ticks just the second.
  for (int i = 0; i < clbSameByar->count() && i < sActive.size(); ++i)
    clbSameByar->item(i)->setCheckState(sActive.at(i) == u'1' ? Qt::Checked : Qt::Unchecked);
  // Signals are still blocked here, so the map is updated by this one call for all restored rows.
  clbSameByarClick(clbSameByar);
}

QString TfrmSameByar::CheckStates() const {
  QString s;
  for (int i = 0; i < clbSameByar->count(); ++i) s += clbSameByar->item(i)->checkState() == Qt::Checked ? u'1' : u'0';
  return s;
}

void TfrmSameByar::FormDestroy() {
  if (!FFormShape) return;
  // The ticks are written between Save and Close, and just when Save succeeded.
  if (FFormShape->Save(kKeySameByar)) FFormShape->ValueSet(kSBActive, CheckStates());
  FFormShape->Close();
}

// Rebuilds the selection from all rows on every change, so the argument is not needed. Without the
// samebyar list, a viewer or the line layer in that viewer, nothing happens.
void TfrmSameByar::clbSameByarClick(QObject *) {
  TzkSameByar *byar = zkRBPDefs ? zkRBPDefs->SameByar() : nullptr;
  TGIS_ViewerWnd *viewer = zkDefs ? zkDefs->ViewerWnd() : nullptr;
  if (!byar || !viewer) return;
  auto *layLine = dynamic_cast<TGIS_LayerVector *>(byar->Search4ViewerLayer(viewer->Layers(), nullptr));
  if (!layLine) return;
  TGIS_LayerVector *poly = byar->LayerPoly();
  // The id field goes by either name depending on the polygon layer; its value, not the shape's
  // uid, is what picks out the lines.
  const QString key =
      poly && poly->FindField(QStringLiteral("By_Id")) >= 0 ? QStringLiteral("By_Id") : QStringLiteral("Sameby_Id");
  QStringList ids;
  TGIS_Extent extent = GisNoWorld();
  for (int i = 0; i < clbSameByar->count(); ++i) {
    const QListWidgetItem *item = clbSameByar->item(i);
    if (item->checkState() != Qt::Checked) continue;
    const int uid = item->data(kUIdRole).toInt();
    if (uid == 0) {
      // "Alla byar" overrides any other ticks: an empty id list leads to the default style below.
      ids.clear();
      break;
    }
    const TGIS_Shape *shp = poly ? poly->GetShape(uid) : nullptr;
    if (!shp || shp->IsDeleted()) continue;
    extent = GisMaxExtent(extent, extentToMap(*poly, *viewer, shp->Extent()));
    ids << QString::number(shp->GetFieldAsInteger(key));
  }
  // With ids 12 and 40 the line layer gets "12,40" and the map zooms to the union of both
  // polygons. An empty list, whether from "Alla byar", no ticks or no usable polygons, gives the
  // default style and the whole line layer's extent.
  if (!ids.isEmpty()) {
    TzkSameByar::LayerLineSelectedParam(layLine, ids.join(u','));
  } else {
    TzkSameByar::LayerLineDefaultParam(layLine);
    extent = viewer->LayerProjectedExtent(*layLine);
  }
  // A tick also switches on a line layer that was hidden.
  if (!layLine->Active()) layLine->SetActive(true);
  viewer->SetVisibleExtent(extent);
  viewer->InvalidateWholeMap();
}

// --- TfrmSameByarRBP -----------------------------------------------------------------------------

TfrmSameByarRBP::TfrmSameByarRBP(QWidget *Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("frmSameByarRBP"));
  setWindowTitle(QStringLiteral("Sammanställda samebyar"));

  lvByar = new QTreeWidget(this);
  lvByar->setObjectName(QStringLiteral("lvByar"));
  lvByar->setColumnCount(2);
  lvByar->setHeaderLabels({QStringLiteral("Sameby"), QStringLiteral("Mapp")});
  lvByar->setRootIsDecorated(false);
  lvByar->setSelectionMode(QAbstractItemView::ExtendedSelection);

  panBottom = new QWidget(this);
  panBottom->setObjectName(QStringLiteral("panBottom"));
  lblMessage = NamedLabel(panBottom, "lblMessage", QString());
  btnOk = plainButton(panBottom, "btnOk", QStringLiteral("Ok"));
  btnCancel = plainButton(panBottom, "btnCancel", QStringLiteral("Avbryt"));
  btnUnSelectAll = plainButton(panBottom, "btnUnSelectAll", QStringLiteral("Välj inga"));
  btnSelectAll = plainButton(panBottom, "btnSelectAll", QStringLiteral("Vällj alla"));
  // Enter clears every tick, wherever the focus is.
  btnUnSelectAll->setDefault(true);
  // Kept as a hidden label; FormCloseQuery copies its text to lblMessage when nothing is ticked.
  lblTxtNoneChosen = HiddenText(this, "lblTxtNoneChosen", QStringLiteral("Välj åtminstone en sameby att lägga till"));

  auto *bottom = new QHBoxLayout(panBottom);
  bottom->addWidget(lblMessage, 1);
  for (QPushButton *b : {btnUnSelectAll, btnSelectAll, btnOk, btnCancel}) bottom->addWidget(b);
  auto *main = new QVBoxLayout(this);
  main->addWidget(lvByar, 1);
  main->addWidget(panBottom);

  // accept() goes through the overridden done(), which can refuse to close.
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnSelectAll, &QPushButton::clicked, this, &TfrmSameByarRBP::btnSelectAllClick);
  connect(btnUnSelectAll, &QPushButton::clicked, this, &TfrmSameByarRBP::btnUnSelectAllClick);
  FormCreate();
}

TfrmSameByarRBP::~TfrmSameByarRBP() {
  try {
    FormDestroy();
  } catch (const std::exception &) {
    // A placement that cannot be written is not worth stopping the close for.
  }
}

QString TfrmSameByarRBP::PlanFolder(const TzkSameBy &By) {
  const QString root = zkDefs && zkDefs->Env() ? zkDefs->Env()->DataRoot() : QString();
  return TzkRBPDefsPlan::ByPlanFolder(root, By.ExtId());
}

void TfrmSameByarRBP::FormCreate() {
  FFormShape = new TzkShapeForm(this);
  FFormShape->Open(kKeySameByarRBP);
  FFormShape->Close();
  lvByar->clear();
  if (TzkSameByar *byar = zkRBPDefs ? zkRBPDefs->SameByar() : nullptr) {
    // Marks from an earlier use are cleared first, so cancelling leaves none set.
    byar->SelectAll(false);
    for (int i = 0; i < byar->Count(); ++i) {
      TzkSameBy *by = byar->ItemsGet(i);
      // Without an external id the path would name the folder above every sameby's plan.
      if (by->ExtId().isEmpty()) continue;
      const QString folder = PlanFolder(*by);
      // A sameby is offered just when its plan folder exists on disk.
      if (!QFileInfo(folder).isDir()) continue;
      auto *item = new QTreeWidgetItem(lvByar, QStringList{by->Namn(), QDir::toNativeSeparators(folder)});
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(0, Qt::Unchecked);
      item->setData(0, kByRole, by->ExtId());
    }
  }
  lvByar->resizeColumnToContents(0);
  lvByar->resizeColumnToContents(1);
  showMessage(QString());
}

void TfrmSameByarRBP::FormDestroy() {
  if (!FFormShape) return;
  FFormShape->Save(kKeySameByarRBP);
  FFormShape->Close();
}

// Finds the row's sameby by its stored id at each use; a row out of range gives null.
TzkSameBy *TfrmSameByarRBP::ByOfItem(int iRow) const {
  const QTreeWidgetItem *item = lvByar->topLevelItem(iRow);
  const QString extId = item ? item->data(0, kByRole).toString() : QString();
  TzkSameByar *byar = zkRBPDefs ? zkRBPDefs->SameByar() : nullptr;
  // An empty id would name "Ej angiven", which the chooser never lists.
  return byar && !extId.isEmpty() ? byar->Find(extId) : nullptr;
}

void TfrmSameByarRBP::showMessage(const QString &sMsg) {
  lblMessage->setText(sMsg.isEmpty() ? QString() : QStringLiteral("  ") + sMsg);
}

// Works on the check boxes of all rows, whatever rows are highlighted.
void TfrmSameByarRBP::btnSelectAllClick() {
  for (int i = 0; i < lvByar->topLevelItemCount(); ++i) lvByar->topLevelItem(i)->setCheckState(0, Qt::Checked);
}

void TfrmSameByarRBP::btnUnSelectAllClick() {
  for (int i = 0; i < lvByar->topLevelItemCount(); ++i) lvByar->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
}

// Writes every row's tick to the shared list, unticked rows included, so a mark from an earlier
// attempt does not linger. Returns false, with a message shown, when no row is ticked.
bool TfrmSameByarRBP::FormCloseQuery() {
  showMessage(QString());
  bool any = false;
  for (int i = 0; i < lvByar->topLevelItemCount(); ++i) {
    const bool ticked = lvByar->topLevelItem(i)->checkState(0) == Qt::Checked;
    if (TzkSameBy *by = ByOfItem(i)) by->SetSelected(ticked);
    any = any || ticked;
  }
  if (!any) showMessage(lblTxtNoneChosen->text());
  return any;
}

// Ok, Avbryt, Esc and the title bar's close button all end here. Returning before QDialog::done
// keeps the dialog open with its ticks, so the user can choose and press Ok again; a rejection
// skips the check.
void TfrmSameByarRBP::done(int r) {
  if (r == QDialog::Accepted) {
    if (!FormCloseQuery()) return;
  } else {
    showMessage(QString());
  }
  QDialog::done(r);
}
