/*
 * Holds the editing steps that the plan modules' windows have in common, mostly as free functions
 * over a window's digitiser and edit layers. zkPlanModulePrepare comes before a plan is shown and
 * takes the table check, the legend and the chosen sameby in that order. During editing, undo and
 * redo either cancel the current sketch or step the history, and a cancel puts back the shapes
 * parked in that same history. Objects are remembered as a layer index and a uid and looked up
 * again on use. The remaining functions keep settings, restore a window's size after digitising
 * and make the shared controls.
 */
#include "modules/tkp_rbpis/widgets/zkTKP.h"

#include "core/widgets/zkCoreWidgets.h"
#include "modules/tkp_rbpis/widgets/zkPlanModuleForm.h"

#include "core/widgets/zkDefsWindows.h"
#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "plan/zkRBPDefs.h"
#include "editing/widgets/zkDigit.h"
#include "editing/widgets/zkEditSketch.h"
#include "editing/zkEditHistory.h"
#include "editing/zkFeature.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "modules/tkp_rbpis/zkRBPISDB.h"
#include "modules/tkp_rbpis/zkTKPDB.h"
#include "modules/tkp_rbpis/zkTKPDefs.h"
#include "plan/widgets/FEdit.h"
#include "platform/Registry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolButton>
#include <QWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>

// The layer set and the digitiser are both made with this object as owner, so the destructor has
// nothing to free. The digitiser works on this very layer set, which must therefore exist first.
TzkPlanModuleEdit::TzkPlanModuleEdit(QObject *Owner)
    : QObject(Owner), FEditLayers(new TzkTKPLayers(this)), FDigit(new TzkDigit(this)) {
  FDigit->SetEditLayers(FEditLayers);
}

TzkPlanModuleEdit::~TzkPlanModuleEdit() = default;

bool TzkPlanModuleEdit::HasEdits() const { return FEditLayers->HasEdits(); }

// The user is asked before anything is touched, so a declined check leaves edit layers and map as
// they were. The sameby is tested last and on each call, also when no table check was needed.
bool zkPlanModulePrepare(TzkEditLayers *EditLayers, TzkPlanModuleLayersCheck &Check, QWidget *frmMaster,
                         bool bForceCheck, const QString &sFailed) {
  QObject *legend = zkDefs ? zkDefs->LegendObject() : nullptr;
  if (bForceCheck || Check.Required()) {
    if (!Check.Prepare()) return false;
    // The display layers leave the map with the legend's content.
    EditLayers->Clear();
    if (!zkLayersCheckWithMapEmptied(legend, frmMaster, [&Check] { return Check.Execute(zkProgress(zkDefs)); })) {
      MessageDlgLocalized(sFailed + Check.Log().join(QLatin1Char('\r')), mtInformation, {mbOK});
      return false;
    }
  }
  // Set after the check, and also when the check was skipped, so the edit layers hang on to the
  // current legend object.
  EditLayers->SetLegend(legend);
  if (!zkRBPDefs || !zkRBPDefs->SameBy()) {
    MessageDlgLocalized(QStringLiteral("Ingen sameby angiven. Detta görs via Inställningar (statuspanelen längst ned på "
                                       "programfönstret)."),
                        mtInformation, {mbOK});
    return false;
  }
  return true;
}

// Without a sketch nothing happens at all, and parked shapes stay parked. Otherwise the sketch is
// emptied, the shapes are put right, and only then are the references to shape, layer and sketch
// dropped.
void zkPlanModuleSketchCancel(TzkDigit *Digit, TzkEditLayers *EditLayers, bool bDelete, TzkEditHistory *History) {
  TzkEditSketch *sketch = Digit->Sketch();
  if (!sketch) return;
  sketch->SketchReset();
  sketch->SketchDraw();
  TzkEditHistory *hist = History ? History : EditHistory();
  TzkEditLayer *cur = EditLayers->LayCurrent();
  // A first parked shape means an existing object was being changed, so it is restored and bDelete
  // does not apply; only without one may the current empty shape be deleted.
  if (hist->ShpPrior1())
    zkShapePriorRestore(hist->ShpPrior1());
  else if (bDelete && cur && cur->Shape() && cur->Shape()->IsEmpty())
    cur->Shape()->Delete();
  if (hist->ShpPrior2()) zkShapePriorRestore(hist->ShpPrior2());
  // Cleared so that a later cancel does not restore the same shapes a second time.
  hist->SetShpPrior1(nullptr);
  hist->SetShpPrior2(nullptr);
  if (cur) {
    // The shape may just have been deleted, so the layer must not keep pointing at it.
    cur->SetShape(nullptr);
    cur->SetShapemaster(nullptr);
  }
  EditLayers->SetLayCurrent(nullptr);
  Digit->SetSketch(nullptr);
  if (TGIS_ViewerWnd *viewer = zkMainViewer()) viewer->InvalidateWholeMap();
}

void zkPlanModuleSettingsRead(TRegistry &Reg, TzkDigit *Digit, QCheckBox *cbShowHint) {
  // Each value is read on its own: a missing name is passed over and a failing one is swallowed,
  // so neither keeps the others from being read.
  auto read = [&Reg](const QString &sName, auto reader) {
    if (!Reg.ValueExists(sName)) return;
    try {
      reader(sName);
    } catch (const std::exception &) {
      // A value of another kind keeps the default.
    }
  };
  read(QStringLiteral("SnapActive"), [&](const QString &n) { Digit->SetSnapActive(Reg.ReadBool(n)); });
  read(QStringLiteral("SnapDist"), [&](const QString &n) { Digit->SnapDistanceMap.XMax = Reg.ReadFloat(n); });
  read(QStringLiteral("ShowHint"), [&](const QString &n) { cbShowHint->setChecked(Reg.ReadBool(n)); });
}

// Uses the same three names and kinds as zkPlanModuleSettingsRead; a change here must be made
// there too, or the stored value is ignored.
void zkPlanModuleSettingsWrite(TRegistry &Reg, const TzkDigit *Digit, const QCheckBox *cbShowHint) {
  Reg.WriteBool(QStringLiteral("SnapActive"), Digit->SnapActive());
  Reg.WriteFloat(QStringLiteral("SnapDist"), Digit->SnapDistanceMap.XMax);
  Reg.WriteBool(QStringLiteral("ShowHint"), cbShowHint->isChecked());
}

QStringList zkPlanModuleObjectKey(const TzkFeature *Obj, const std::vector<TGIS_LayerVector *> &Layers) {
  // An object with uid 17 in the third layer gives {"2", "17"}. A null object, a negative uid or a
  // layer outside the list ends up as Layers.end() and so as an empty key. The test of *lay keeps
  // an object without a layer from matching a null place in the list.
  const auto lay = Obj && Obj->UId() >= 0 ? std::find(Layers.begin(), Layers.end(), Obj->Layer()) : Layers.end();
  if (lay == Layers.end() || !*lay) return {};
  return {QString::number(lay - Layers.begin()), QString::number(Obj->UId())};
}

namespace {

// Searches depth first, the object itself before those below it. Uid and layer must both fit,
// since two layers can each have a shape with the same uid. f must not be null.
TzkFeature *objectMatch(TzkFeature *f, const TGIS_LayerVector *Layer, TGIS_Uid Uid) {
  if (f->UId() == Uid && f->Layer() == Layer) return f;
  for (int i = 0; i < f->Count(); ++i)
    if (TzkFeature *below = objectMatch(f->Features(i), Layer, Uid)) return below;
  return nullptr;
}

}  // namespace

TzkFeature *zkPlanModuleObjectFind(const std::vector<TzkFeature *> &Roots, const std::vector<TGIS_LayerVector *> &Layers,
                                   const QStringList &Key) {
  bool okLayer = false, okUid = false;
  const int iLayer = Key.size() == 2 ? Key[0].toInt(&okLayer) : -1;
  const TGIS_Uid uid = Key.size() == 2 ? Key[1].toLongLong(&okUid) : -1;
  // Refuses whatever zkPlanModuleObjectKey would not write: an empty key, text that is no number,
  // a negative value or a null layer. With two layers the key {"2", "17"} gives null, because
  // index 2 lies past the end.
  if (!okLayer || !okUid || iLayer < 0 || iLayer >= int(Layers.size()) || !Layers[size_t(iLayer)] || uid < 0) return nullptr;
  for (TzkFeature *root : Roots)
    if (TzkFeature *f = root ? objectMatch(root, Layers[size_t(iLayer)], uid) : nullptr) return f;
  return nullptr;
}

int zkPlanModuleLegendNodeCount() {
  QTreeWidget *tree = zkDefs ? zkDefsWindows(zkDefs).Tree() : nullptr;
  if (!tree) return 0;
  int n = 0;
  // The iterator walks nested nodes too, so the count covers the whole tree and not just its top
  // level.
  for (QTreeWidgetItemIterator it(tree); *it; ++it) ++n;
  return n;
}

void zkPlanModuleLegendRefresh() {
  if (zkDefs && zkDefs->OnLegendRefresh) zkDefs->OnLegendRefresh();
}

bool zkPlanModuleSketchHasPoints(const TzkDigit *Digit) {
  const TzkEditSketch *sketch = Digit->Sketch();
  // Only the last part counts: a sketch with a finished part and a newly begun empty one gives
  // false.
  return sketch && sketch->PartCount() > 0 && sketch->PartPointCount(sketch->PartCount() - 1) > 0;
}

bool zkPlanModuleUnDoReDo(TzkDigit *Digit, TzkEditLayers *EditLayers, bool bReDo, QString &sMsg, TzkEditHistory *History) {
  TzkEditHistory *hist = History ? History : EditHistory();
  sMsg.clear();
  // The history is asked before the sketch, so when it has no step to take the sketch is left
  // alone too.
  if (!(bReDo ? hist->ReDoPossible() : hist->UnDoPossible())) return false;
  if (zkDefs) zkDefs->SetShapeSelected(nullptr);
  if (zkPlanModuleSketchHasPoints(Digit)) {
    // Takes the place of the history step and still returns true, with sMsg left empty. bDelete is
    // false, so an empty current shape is kept.
    zkPlanModuleSketchCancel(Digit, EditLayers, false, hist);
  } else if (bReDo) {
    hist->ReDoCurrent();
    sMsg = QStringLiteral("Redigering återskapad");
  } else {
    hist->UnDoCurrent();
    sMsg = QStringLiteral("Redigering ångrad");
  }
  return true;
}

bool TzkTKP::Prepare(QWidget *frmMaster, bool bForceCheck) {
  TzkTKPLayersCheck chk(GetTKPDefs()->DB());
  return zkPlanModulePrepare(EditLayers(), chk, frmMaster, bForceCheck,
                             QStringLiteral("Fel vid kontroll av TerrängKörningsPlan (TKP):\r"));
}

bool TzkRBPIS::Prepare(QWidget *frmMaster, bool bForceCheck) {
  TzkRBPISLayersCheck chk(GetRBPISDefs()->DB());
  return zkPlanModulePrepare(EditLayers(), chk, frmMaster, bForceCheck,
                             QStringLiteral("Fel vid kontroll av Mina anläggningar:\r"));
}

TGIS_Shape *zkPlanModuleLocate(const TzkEditLayers *EditLayers, const TGIS_Point &Ptg, double Distance) {
  // The first layer with a hit wins, not the nearest shape: one 5 away in layer 0 is chosen before
  // one 1 away in layer 1. A null set gives null.
  for (int i = 0; EditLayers && i < EditLayers->Count(); ++i) {
    TGIS_LayerVector *lay = EditLayers->ItemsGet(i)->Layer();
    if (!lay || !lay->Active()) continue;
    if (TGIS_Shape *shp = lay->LocateEx(Ptg, Distance, true)) return shp;
  }
  return nullptr;
}

void TzkDigitFrame::Fix(QWidget *Window, int Width, int Height) {
  // Read before setFixedSize overwrites the minimum, and only once: a 400 x 700 window fixed to
  // 400 x 120 and then to 400 x 150 still goes back to 400 x 700.
  if (!FbSized) {
    FiWidth = Window->width();
    FiHeight = Window->height();
    FiMinWidth = Window->minimumWidth();
    FiMinHeight = Window->minimumHeight();
    FbSized = true;
  }
  Window->setMinimumSize(0, 0);
  Window->setFixedSize(Width, Height);
}

void TzkDigitFrame::Release(QWidget *Window) {
  if (!FbSized) return;
  FbSized = false;
  // The fixed limits must go before the resize, which they would otherwise clamp to the frame's
  // size. The kept minimum comes last; the maximum is left at Qt's largest.
  Window->setMinimumSize(0, 0);
  Window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  Window->resize(FiWidth, FiHeight);
  Window->setMinimumSize(FiMinWidth, FiMinHeight);
}

void zkPlanPagesMake(QWidget *Owner, QStackedWidget *&pcMain, QWidget *&tsPlan, QWidget *&tsDigit) {
  pcMain = zkMade<QStackedWidget>(Owner, QStringLiteral("pcMain"));
  tsPlan = zkMade<QWidget>(pcMain, QStringLiteral("tsPlan"));
  tsDigit = zkMade<QWidget>(pcMain, QStringLiteral("tsDigit"));
  // The order fixes the page indexes: plan 0, digitising 1. The first page added is the one the
  // stack shows at the start.
  pcMain->addWidget(tsPlan);
  pcMain->addWidget(tsDigit);
}

void zkSelectionButtonsMake(QWidget *Parent, QPushButton *&btnBlink, QPushButton *&btnZoomToSelected, QCheckBox *&cbShowHint) {
  btnBlink = zkMade<QPushButton>(Parent, QStringLiteral("btnBlink"), QStringLiteral("Blinka"),
                                 QStringLiteral("Blinka aktuell markering i kartan"));
  btnZoomToSelected = zkMade<QPushButton>(Parent, QStringLiteral("btnZoomToSelected"), QStringLiteral("Zooma"),
                                          QStringLiteral("Zooma till aktuell markering i kartan"));
  cbShowHint = zkMade<QCheckBox>(Parent, QStringLiteral("cbShowHint"), QStringLiteral("Tips"),
                                 QStringLiteral("Visa informationstexter för formulärets kontroller"));
}

void zkHistoryButtonsMake(QWidget *Parent, QToolButton *&btnUnDo, QToolButton *&btnReDo, QPushButton *&btnSave) {
  btnUnDo = zkMade<QToolButton>(Parent, QStringLiteral("btnUnDo"), QStringLiteral("Ångra"), QStringLiteral("Ångrar redigering"));
  btnReDo = zkMade<QToolButton>(Parent, QStringLiteral("btnReDo"), QStringLiteral("Gör om"),
                                QStringLiteral("Återskapar ångrad redigering"));
  btnSave = zkMade<QPushButton>(Parent, QStringLiteral("btnSave"), QStringLiteral("Spara"),
                                QStringLiteral("Sparar gjorda redigeringar"));
}

// Fills the caller's pointers; Page is the parent and so owns the controls. No layout or signal is
// set up here.
void zkSnapControlsMake(QWidget *Page, QLabel *&lblEditLayer, QComboBox *&cmbSnapLayer, QCheckBox *&cbSnap,
                        QLineEdit *&edtSnapDist, QPushButton *&btnMapEditCancel) {
  lblEditLayer = zkMade<QLabel>(Page, QStringLiteral("lblEditLayer"));
  lblEditLayer->setToolTip(QStringLiteral("Visar aktuellt tema för redigering"));
  cmbSnapLayer = zkMade<QComboBox>(Page, QStringLiteral("cmbSnapLayer"));
  cbSnap = zkMade<QCheckBox>(Page, QStringLiteral("cbSnap"), QStringLiteral("Vidhäftning"));
  edtSnapDist = zkMade<QLineEdit>(Page, QStringLiteral("edtSnapDist"));
  btnMapEditCancel = zkMade<QPushButton>(Page, QStringLiteral("btnMapEditCancel"), QStringLiteral("Avbryt"));
}

void zkPlanMsgShow(bool bReadOnly, QLabel *lblMsg, QStatusBar *barInfo, const QString &sMsg) {
  // Only the chosen target is touched, so the other pointer may be null.
  if (!bReadOnly)
    lblMsg->setText(sMsg);
  else
    barInfo->showMessage(sMsg);
}
