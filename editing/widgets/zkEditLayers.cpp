#include "editing/widgets/zkEditLayers.h"

#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/zkHooks.h"
#include "core/zkMessages.h"
#include "editing/zkEditHistory.h"
#include "editing/widgets/zkEditSketch.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"

#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>

#include <algorithm>

namespace {

const QString kBackupDir = QStringLiteral("RBPBck");

// The kit's empty extent before a save of a layer that never held a shape, else its shapes'.
void extentForSave(TGIS_LayerVector &lay) {
  if (lay.GetLastUid() > 0)
    lay.RecalcExtent();
  else
    lay.SetExtent(GisNoWorld());
}

QString captionOf(const TGIS_Layer &lay) {
  return lay.Caption().isEmpty() ? QFileInfo(lay.Path()).fileName() : lay.Caption();
}

} // namespace

// ---- TzkEditLayer

TzkEditLayer::TzkEditLayer(QObject *Owner) : QObject(Owner), FSketch(new TzkEditSketch(this)) {
  FSketch->SetViewerWnd(zkDefs->ViewerWnd());
}

TzkEditLayer::~TzkEditLayer() = default;

void TzkEditLayer::SetLayer(TGIS_LayerVector *Value) {
  FLayer = TGIS_LayerHandle(Value);
  FSketch->SetLayer(Value);
  if (Value) FSketch->SetShapeType(Value->DefaultShapeType());
}

void TzkEditLayer::SetShape(TGIS_Shape *Value) {
  FShape = Value;
  FSketch->AssignFrom(Value);
}

TGIS_Shape *TzkEditLayer::CreateShape() { return Layer() ? Layer()->CreateShape(Layer()->DefaultShapeType()) : nullptr; }

bool TzkEditLayer::HasEdits() const { return Layer() && Layer()->MustSave(); }

void TzkEditLayer::RevertAll() {
  if (HasEdits()) Layer()->RevertShapes();
}

void TzkEditLayer::SaveAll() {
  if (!HasEdits()) return;
  // A layer held only in memory has no files to copy or clean up.
  const bool bFiles = !Layer()->Path().isEmpty();
  if (bFiles) TzkDefs::LayerBackup(Layer(), kBackupDir);
  extentForSave(*Layer());
  Layer()->SaveAll();
  if (bFiles) TzkDefs::LayerDeleteTempFiles(Layer()->Path());
}

void TzkEditLayer::EditEnded(quint64 HistoryChanges) {
  if (FUnchangedAt == HistoryChanges && HasEdits()) Layer()->RevertShapes();
  if (HasEdits())
    FUnchangedAt.reset();
  else
    FUnchangedAt = HistoryChanges;
}

// ---- TzkEditLayers

TzkEditLayers::TzkEditLayers(QObject *Owner) : QObject(Owner) {}

TzkEditLayers::~TzkEditLayers() {
  // The current layer must not outlive the list it points into.
  FlayCurrent = nullptr;
  FlstLayer.clear();
}

TzkEditLayer *TzkEditLayers::Find(const TGIS_LayerVector *L) const {
  for (const auto &e : FlstLayer)
    if (e->Layer() == L) return e.get();
  return nullptr;
}

TzkEditLayer *TzkEditLayers::Add(TGIS_LayerVector *L) {
  TzkEditLayer *E = Find(L);
  if (!E) {
    auto made = std::make_unique<TzkEditLayer>();
    made->SetLayer(L);
    E = made.get();
    FlstLayer.push_back(std::move(made));
  }
  // A layer without unsaved changes as an edit takes it up is one a cancel may give back.
  if (!E->HasEdits()) E->EditEnded(EditHistory()->Changes());
  SetLayCurrent(E);
  if (L && !L->Active()) {
    L->SetActive(true);
    if (FLegend && zkDefs->OnLegendRefresh) zkDefs->OnLegendRefresh();
  }
  comboFill(L);
  return E;
}

void TzkEditLayers::EditEnded() {
  const quint64 changes = EditHistory()->Changes();
  for (const auto &e : FlstLayer) e->EditEnded(changes);
}

void TzkEditLayers::Clear() {
  FlayCurrent = nullptr;
  FlstLayer.clear();
}

bool TzkEditLayers::HasEdits() const {
  return std::any_of(FlstLayer.begin(), FlstLayer.end(), [](const auto &e) { return e->HasEdits(); });
}

void TzkEditLayers::RevertAll() {
  for (const auto &e : FlstLayer) e->RevertAll();
  Replica()->RollBack();
}

bool TzkEditLayers::SaveAll() {
  QString sMsg;
  try {
    for (const auto &e : FlstLayer)
      if (e->HasEdits()) e->SaveAll();
    Replica()->Commit();
  } catch (const Exception &e) {
    sMsg = e.Message();
  } catch (const std::exception &e) {
    sMsg = QString::fromLocal8Bit(e.what());
  }
  if (sMsg.isEmpty()) return true;
  MessageDlgLocalized(QStringLiteral("Kunde sj spara redigeringar:") + QStringLiteral("\r\r") + sMsg, mtError, {mbOK});
  return false;
}

void TzkEditLayers::labelShow(const TzkEditLayer *E) {
  if (!FLabel) return;
  // "<>" says that no layer is being edited.
  FLabel->setText(E && E->Layer() ? captionOf(*E->Layer()) : QStringLiteral("<>"));
}

void TzkEditLayers::SetLayCurrent(TzkEditLayer *E) {
  labelShow(nullptr);
  FlayCurrent = E;
  if (!E) return;
  labelShow(E);
  TGIS_LayerVector *lay = E->Layer();
  if (!lay) return;
  // The layer being edited stands out with a black outline, unless it draws no fill at all.
  if (zkHook(zkEditLayersHooks().LayerIsBetesland, "LayerIsBetesland")(lay) &&
      lay->Params()->Area.Pattern != TGIS_BrushStyle::Clear)
    lay->Params()->Area.OutlineColor = TGIS_Color(0xFF000000u);
}

void TzkEditLayers::SetLabelEditLayer(QLabel *Value) {
  if (FLabel) FLabel->removeEventFilter(this);
  FLabel = Value;
  if (Value) Value->installEventFilter(this);
}

bool TzkEditLayers::eventFilter(QObject *Watched, QEvent *Event) {
  // The event's type first: the label sends events while it is destroyed, when it is no longer a
  // QLabel for the pointer to take it as one.
  if (Event->type() == QEvent::MouseButtonRelease && Watched == FLabel && FlayCurrent && FlayCurrent->Layer())
    MessageDlgLocalized(FormatMessage(QStringLiteral("Sökväg: %s"), {FlayCurrent->Layer()->Path()}), mtInformation,
                        {mbOK});
  return QObject::eventFilter(Watched, Event);
}

TzkRBPReplicaShpBase *TzkEditLayers::Replica() {
  if (!FReplica)
    FReplica = zkHook(zkEditLayersHooks().ReplicaCreate, "ReplicaCreate")(zkDefs->Env()->DataRoot4RBRPlanMinBy());
  return FReplica.get();
}

std::vector<TGIS_LayerVector *> TzkEditLayers::SnapLayers(const TGIS_LayerVector *L) {
  std::vector<TGIS_LayerVector *> all;
  TGIS_ViewerWnd *viewer = zkDefs->ViewerWnd();
  if (!viewer) return all;
  for (TGIS_Layer *lay : viewer->Layers())
    // The sketch's and other transient graphics' hidden layers are nothing to snap to.
    if (auto *vec = dynamic_cast<TGIS_LayerVector *>(lay); vec && !vec->HideFromLegend()) all.push_back(vec);
  if (!L) return all;
  const auto &seasonOf = zkHook(zkEditLayersHooks().LayerSeason, "LayerSeason");
  const int season = seasonOf(L);
  if (season < 0) return all;
  std::stable_partition(all.begin(), all.end(), [&](const TGIS_LayerVector *lay) { return seasonOf(lay) == season; });
  return all;
}

void TzkEditLayers::comboFill(const TGIS_LayerVector *L) {
  if (!FCombo) return;
  FCombo->clear();
  for (TGIS_LayerVector *lay : SnapLayers(L)) FCombo->addItem(lay->Caption(), lay->Handle().ToVariant());
}

TGIS_LayerVector *TzkEditLayers::SnapLayerChosen(QComboBox *Combo, QString &sMsg) {
  if (!Combo || Combo->currentIndex() < 0) return nullptr;
  const TGIS_LayerHandle chosen = TGIS_LayerHandle::FromVariant(Combo->currentData());
  if (!chosen.Gone()) return chosen.As<TGIS_LayerVector>();
  for (int i = Combo->count() - 1; i >= 0; --i)
    if (TGIS_LayerHandle::FromVariant(Combo->itemData(i)).Gone()) Combo->removeItem(i);
  sMsg = QStringLiteral("Vidhäftningstemat finns inte längre i kartan");
  return nullptr;
}
