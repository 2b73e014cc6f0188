/*
 * Lets the user step with a slider through the positions of a collar layer, tag them and filter
 * them. SetLayCollar fills FlstUId with the uids that pass the filters, and places 1 to n on the
 * slider index it. A slider move runs Step, which updates the range, the labels and the Section
 * field that PaintLayerSections draws by. Tags go to the range between the marked start and the
 * current place, comments to the current place alone. FbStepping keeps the grid's answers to the
 * stepper's own changes from moving the slider, and ForgetGoneLayer lets go of a layer destroyed
 * elsewhere.
 */
#include "collars/widgets/FGPSCollar.h"

#include "collars/widgets/FSelOneItem.h"
#include "collars/widgets/zkGPSCollars.h"
#include "collars/zkGPSCollarStatus.h"
#include "collars/zkGPSCollarsAddFrom.h"
#include "core/zkDateTime.h"
#include "core/zkHooks.h"
#include "core/zkMessages.h"
#include "plan/zkRBPDefs.h"
#include "kit/GisCS.h"
#include "kit/GisDataSet.h"
#include "kit/GisDraw.h"
#include "kit/GisFilter.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "plan/zkCodeTables.h"
#include "plan/zkSameByar.h"
#include "platform/Questions.h"
#include "platform/Registry.h"
#include "platform/widgets/FormBuild.h"

#include <QAction>
#include <QCollator>
#include <QDateTime>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QSlider>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>

namespace {

const QString kStepSection = QStringLiteral("Section");
const QString kStepTimeStamp = QStringLiteral("TimeStamp");
const QString kStepRenId = QStringLiteral("RenId");
const QString kStepStatus = QStringLiteral("Status");
const QString kStepMissingRenId = QStringLiteral("?");
const QString kStepKommentar = QStringLiteral("Kommentar");
const QString kStepBete = QStringLiteral("Bete");

TzkRBPDefs *stepperDefs() { return dynamic_cast<TzkRBPDefs *>(zkDefs); }

// The three classes share form, size and outline and differ in colour alone.
void stepperMarker(TGIS_ParamsSectionVector &p, TGIS_Color c) {
  p.Marker.Style = TGIS_MarkerStyle::Cross;
  p.Marker.Size = -16;
  p.Marker.Pattern = TGIS_BrushStyle::Solid;
  p.Marker.OutlineWidth = -1;
  p.Marker.OutlineColor = TGIS_Color(0xFFFFFFFFu);
  p.Marker.Color = c;
}

// The position's point in the map's reference system; false for an empty shape or a point that
// does not convert (the map then stays where it is).
bool stepperViewerPoint(const TGIS_Shape &shp, const TGIS_ViewerWnd &viewer, TGIS_Point &pt) {
  if (shp.IsEmpty()) return false;
  const TGIS_Point first = shp.GetFirstPoint();
  pt = first;
  const TGIS_LayerVector *lay = shp.Layer();
  // Without a reference system on either side the point is passed on unconverted and counts as
  // usable; only a failed conversion gives false here.
  if (!lay || !lay->CS() || !viewer.CS()) return true;
  return lay->CS()->TryToCS(*viewer.CS(), first, pt);
}

// The order of the filter menus, which also groups their entries: identities that differ only in
// letter case are one entry.
QCollator stepperCollator() {
  // FilterEntries groups with this collator and FilterChoose matches spellings with it. Both must
  // use the same one, or a menu entry could stand for positions that its filter does not find.
  QCollator coll;
  coll.setCaseSensitivity(Qt::CaseInsensitive);
  return coll;
}

// Sets a flag for a stretch of work, put back however it ends.
class TStepperBusy {
public:
  // Puts back the former value instead of false, because the stretches nest: Step holds the flag
  // while it calls SectionsUpdate, which sets it too, and the inner end must leave it as Step set
  // it.
  explicit TStepperBusy(bool &flag) : flag_(flag), old_(flag) { flag_ = true; }
  ~TStepperBusy() { flag_ = old_; }
  Q_DISABLE_COPY(TStepperBusy)

private:
  bool &flag_;
  bool old_;
};

}  // namespace

// ---- TGPSCollarDataLink

TGPSCollarDataLink::TGPSCollarDataLink(TGIS_DataSet *DataSet, QObject *Owner) : QObject(Owner), FDataSet(DataSet) {
  // The link is the context object, so Qt drops the connection when the link is destroyed. With no
  // callback set the change is ignored.
  connect(DataSet, &TGIS_DataSet::CurrentChanged, this, [this](TGIS_Uid uid) {
    if (OnCollarEventSet) OnCollarEventSet(uid);
  });
}

// ---- TCollarLabelButton

TCollarLabelButton::TCollarLabelButton(QWidget *Parent) : QLabel(Parent) {
  setAlignment(Qt::AlignCenter);
  look(false);
}

void TCollarLabelButton::SetBold(bool bBold) {
  FbBold = bBold;
  look(false);
}

void TCollarLabelButton::look(bool bHover) {
  // The hover effect depends on bold: a label that is not bold looks the same under the mouse.
  // SetRenIdWhere and SetStatusWhere take the bold away while their filter is on, when a click on
  // that label does nothing.
  QFont f = font();
  f.setBold(FbBold);
  f.setUnderline(FbBold && bHover);
  setFont(f);
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, FbBold && bHover ? QColor(Qt::blue) : QColor(Qt::black));
  setPalette(pal);
}

void TCollarLabelButton::mouseReleaseEvent(QMouseEvent *e) {
  QLabel::mouseReleaseEvent(e);
  // A release counts only inside the label, so a press can be called off by dragging out. The
  // signal is sent whether the label is bold or not; the tag methods decide what it leads to.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
}

void TCollarLabelButton::enterEvent(QEnterEvent *e) {
  QLabel::enterEvent(e);
  if (FbBold) look(true);
}

void TCollarLabelButton::leaveEvent(QEvent *e) {
  QLabel::leaveEvent(e);
  if (FbBold) look(false);
}

// ---- TfrmGPSCollar

TfrmGPSCollar::TfrmGPSCollar(TGPSCollars *GPSCollars, QWidget *Parent) : QWidget(Parent), FGPSCollars(GPSCollars) {
  setObjectName(QStringLiteral("frmGPSCollar"));
  setWindowTitle(QStringLiteral("GPS-halsband"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);

  auto *main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(0);
  tbCollar = Named(new QSlider(Qt::Horizontal, this), "tbCollar");
  tbCollar->setPageStep(1);
  tbCollar->setTickPosition(QSlider::NoTicks);
  // Stays disabled until SetLayCollar finds positions to step through.
  tbCollar->setEnabled(false);
  main->addWidget(tbCollar);
  auto *times = new QHBoxLayout;
  times->setContentsMargins(16, 0, 16, 4);
  FlblStartTime = Named(new QLabel(this), "lblStartTime");
  FlblPath = Named(new QLabel(this), "lblPath");
  FlblStopTime = Named(new QLabel(this), "lblStopTime");
  times->addWidget(FlblStartTime);
  times->addStretch();
  times->addWidget(FlblPath);
  times->addStretch();
  times->addWidget(FlblStopTime);
  main->addLayout(times);

  tbButtons = Named(new QToolBar(this), "tbButtons");
  btnZero = tbButtons->addAction(QStringLiteral("Start"));
  btnZero->setObjectName(QStringLiteral("btnZero"));
  tbButtons->addSeparator();
  btnSave = tbButtons->addAction(QStringLiteral("Spara"));
  btnSave->setObjectName(QStringLiteral("btnSave"));
  tbButtons->addSeparator();
  btnQuit = tbButtons->addAction(QStringLiteral("Stäng"));
  btnQuit->setObjectName(QStringLiteral("btnQuit"));
  tbButtons->addSeparator();
  mnuFuncs = Named(new QMenu(this), "mnuFuncs");
  mnuCenter = mnuFuncs->addAction(QStringLiteral("Centrera"));
  mnuCenter->setObjectName(QStringLiteral("mnuCenter"));
  mnuAutoCenter = mnuFuncs->addAction(QStringLiteral("Automatisk centrering"));
  mnuAutoCenter->setObjectName(QStringLiteral("mnuAutoCenter"));
  mnuAutoCenter->setToolTip(QStringLiteral("Centrerar kartan runt aktuell position (om den ligger utanför)"));
  mnuAutoCenter->setCheckable(true);
  mnuFuncs->addSeparator();
  mnuAddFromOther = mnuFuncs->addAction(QStringLiteral("Läs in data från annat halsband ..."));
  mnuAddFromOther->setObjectName(QStringLiteral("mnuAddFromOther"));
  mnuRIVO = mnuFuncs->addAction(QStringLiteral("Skapa RIVO ..."));
  mnuRIVO->setObjectName(QStringLiteral("mnuRIVO"));
  tbFuncs = Named(new QToolButton(tbButtons), "tbFuncs");
  tbFuncs->setMenu(mnuFuncs);
  tbFuncs->setPopupMode(QToolButton::InstantPopup);
  tbButtons->addWidget(tbFuncs);
  main->addWidget(tbButtons);

  tbLabels = Named(new QToolBar(this), "tbLabels");
  lblTidP = Named(new QLabel(tbLabels), "lblTidP");
  btnSameBy = Named(new TCollarLabelButton(tbLabels), "btnSameBy");
  btnRenId = Named(new TCollarLabelButton(tbLabels), "btnRenId");
  btnState = Named(new TCollarLabelButton(tbLabels), "btnState");
  btnKom = Named(new TCollarLabelButton(tbLabels), "btnKom");
  btnVinterBete = Named(new TCollarLabelButton(tbLabels), "btnVinterBete");
  mnuSelectRenId = Named(new QMenu(this), "mnuSelectRenId");
  mnuSelectState = Named(new QMenu(this), "mnuSelectState");
  tbRenIdSelect = Named(new QToolButton(tbLabels), "tbRenIdSelect");
  tbRenIdSelect->setMenu(mnuSelectRenId);
  tbRenIdSelect->setPopupMode(QToolButton::InstantPopup);
  tbStateSelect = Named(new QToolButton(tbLabels), "tbStateSelect");
  tbStateSelect->setMenu(mnuSelectState);
  tbStateSelect->setPopupMode(QToolButton::InstantPopup);
  tbLabels->addWidget(lblTidP);
  tbLabels->addSeparator();
  tbLabels->addWidget(btnSameBy);
  tbLabels->addSeparator();
  tbLabels->addWidget(btnRenId);
  tbLabels->addWidget(tbRenIdSelect);
  tbLabels->addSeparator();
  tbLabels->addWidget(btnState);
  tbLabels->addWidget(tbStateSelect);
  tbLabels->addSeparator();
  tbLabels->addWidget(btnKom);
  tbLabels->addSeparator();
  tbLabels->addWidget(btnVinterBete);
  for (QWidget *w : std::initializer_list<QWidget *>{lblTidP, btnSameBy, btnRenId, btnState, btnKom, btnVinterBete})
    w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  main->addWidget(tbLabels);

  connect(tbCollar, &QSlider::valueChanged, this, [this] { Step(); });
  connect(btnZero, &QAction::triggered, this, [this] { ZeroClick(); });
  connect(btnSave, &QAction::triggered, this, [this] { Save(); });
  connect(btnQuit, &QAction::triggered, this, [this] { Quit(); });
  connect(mnuCenter, &QAction::triggered, this, [this] { Center(); });
  // Qt has already flipped the mark of the checkable action by now; SetAutoCenter sets it again
  // from the field, which keeps the two in agreement.
  connect(mnuAutoCenter, &QAction::triggered, this, [this] { SetAutoCenter(!FbAutoCenter); });
  connect(mnuAddFromOther, &QAction::triggered, this, [this] { AddFromOther(); });
  connect(mnuRIVO, &QAction::triggered, this, [this] { RIVO(); });
  connect(btnSameBy, &TCollarLabelButton::clicked, this, [this] { TagSameBy(); });
  connect(btnRenId, &TCollarLabelButton::clicked, this, [this] { TagRenId(); });
  connect(btnState, &TCollarLabelButton::clicked, this, [this] { TagState(); });
  connect(btnKom, &TCollarLabelButton::clicked, this, [this] { TagKom(); });
  connect(btnVinterBete, &TCollarLabelButton::clicked, this, [this] { TagVinterBete(); });
  // Both menus are built as they open, so their entries follow the tags written since and the
  // filters in force.
  connect(mnuSelectRenId, &QMenu::aboutToShow, this, [this] { RenIdMenuBuild(); });
  connect(mnuSelectState, &QMenu::aboutToShow, this, [this] { StateMenuBuild(); });

  SetNeedsSave(false);
  bool bAuto = false;
  if (zkDefs) {
    TRegistry reg;
    if (reg.OpenKeyReadOnly(zkDefs->KeyAppMainForm() + QStringLiteral("\\GPSCollar")) &&
        reg.ValueExists(QStringLiteral("AutoCenter")))
      bAuto = reg.ReadBool(QStringLiteral("AutoCenter"));
    // Without a data set there is no link. The methods that use FDataLink test for that and leave
    // the grid out.
    if (TGIS_DataSet *ds = zkDefs->GISDataSet()) {
      FDataLink = new TGPSCollarDataLink(ds, this);
      FDataLink->OnCollarEventSet = [this](TGIS_Uid uid) { FollowGridRecord(uid); };
    }
  }
  SetAutoCenter(bAuto);
  // The setters also give the two labels their bold look, and Step, with nothing initiated yet,
  // fills in the "***" texts.
  SetRenIdWhere({});
  SetStatusWhere({});
  Step();
}

TfrmGPSCollar::~TfrmGPSCollar() {
  ForgetGoneLayer();
  // The callback captures this window, so it has to come off a layer that lives on after it.
  // ForgetGoneLayer runs first so that a destroyed layer is not touched.
  if (LayCollar() && LayCollar()->PaintLayerEvent) LayCollar()->PaintLayerEvent = nullptr;
  if (zkDefs) {
    TRegistry reg;
    if (reg.OpenKey(zkDefs->KeyAppMainForm() + QStringLiteral("\\GPSCollar"), true))
      reg.WriteBool(QStringLiteral("AutoCenter"), FbAutoCenter);
  }
}

// Places count from 1, as on the slider: place 1 is FlstUId[0]. Place 0, a place past the end, a
// missing layer and a deleted shape all give null, so callers have one thing to test.
TGIS_Shape *TfrmGPSCollar::ShapeAt(int iPlace) const {
  if (!LayCollar() || iPlace < 1 || iPlace > int(FlstUId.size())) return nullptr;
  TGIS_Shape *shp = LayCollar()->GetShape(FlstUId[size_t(iPlace - 1)]);
  return shp && !shp->IsDeleted() ? shp : nullptr;
}

QString TfrmGPSCollar::TimeAt(int iPlace) const {
  const TGIS_Shape *shp = ShapeAt(iPlace);
  return shp ? shp->GetFieldAsString(kStepTimeStamp) : QString();
}

// The parentheses keep each part whole, because a filter may contain OR: A OR B for the identity
// and C for the status give "(A OR B) AND (C)". With no parts the text is empty, which restricts
// nothing.
QString TfrmGPSCollar::WhereText(const QString &sExtra) const {
  QStringList parts;
  for (const QString &s : {sExtra, FsRenIdWhere, FsStatusWhere})
    if (!s.isEmpty()) parts << QLatin1Char('(') + s + QLatin1Char(')');
  return parts.join(QStringLiteral(" AND "));
}

// Also makes a fresh start on the same layer: FilterChoose, AddFromOther and Save pass LayCollar()
// in again to have the list rebuilt. The filters stay in that case, while a different layer clears
// them. Either way the slider goes back to the first place and the marked start is dropped.
void TfrmGPSCollar::SetLayCollar(TGIS_LayerVector *Value) {
  ForgetGoneLayer();
  if (Value != LayCollar()) {
    // The stepper lets go of the layer it held before: it draws as the kit draws again.
    if (LayCollar() && LayCollar()->PaintLayerEvent) {
      LayCollar()->PaintLayerEvent = nullptr;
      LayCollar()->ParamsList()->Clear();
    }
    FLayCollar = TGIS_LayerHandle(Value);
    SetRenIdWhere({});
    SetStatusWhere({});
  }
  FlstUId.clear();
  // While this is false Step shows placeholders and FollowGridRecord returns at once, so neither
  // works with a half-built list.
  FbIsInitiated = false;
  if (!LayCollar()) {
    LayoutWindow();
    return;
  }
  TGIS_LayerVector *lay = LayCollar();
  // Section holds the drawing class: 1 for the current position, 2 for the rest of the range, 3
  // for the others. The field must exist before PaintLayerSections selects by it.
  if (lay->FindField(kStepSection) < 0) lay->AddField(kStepSection, TGIS_FieldType::Number, 2, 0);
  lay->PaintLayerEvent = [this](TGIS_LayerVector &l) { PaintLayerSections(l); };
  TGIS_ParamsList *params = lay->ParamsList();
  params->Clear();
  params->Add();
  params->Add();
  // These pointers lead into the layer's own parameter list. Clearing that list ends them, which
  // is why they are fetched anew here and set to null in DetachLayer.
  FParamsNormal = params->ItemsVector(0);
  FParamsSelected = params->ItemsVector(1);
  FParamsCurrent = params->ItemsVector(2);
  stepperMarker(*FParamsNormal, TGIS_Color(0xFFFFFF00u));
  stepperMarker(*FParamsSelected, TGIS_Color(0xFF008000u));
  stepperMarker(*FParamsCurrent, TGIS_Color(0xFFFF0000u));
  params->SetSelected(0);
  FlblPath->setText(lay->Path());

  TGIS_Uid uidMin = 0, uidMax = 0;
  for (TGIS_Shape *shp : lay->Loop(GisWholeWorld(), WhereText({}))) {
    const TGIS_Uid uid = shp->Uid();
    // Written only where the value differs, so that shapes already in class 3 are not made
    // editable for nothing.
    if (shp->GetField(kStepSection).isNull() || shp->GetFieldAsInteger(kStepSection) != 3)
      shp->MakeEditable()->SetField(kStepSection, 3);
    FlstUId.push_back(uid);
    // 0 in uidMin means nothing found yet. The end labels take their times from the lowest and the
    // highest uid, not from comparing times: uids 7, 4 and 9 give the times of 4 and 9.
    if (uidMin < 1 || uid < uidMin) uidMin = std::max<TGIS_Uid>(uid, 1);
    if (uid > uidMax) uidMax = uid;
  }
  {
    // setRange and setValue could emit valueChanged and run Step in the middle of the setup. The
    // signals are held back, and Step is called once below, when list and range are in place.
    const QSignalBlocker block(tbCollar);
    if (!FlstUId.empty()) {
      tbCollar->setRange(1, int(FlstUId.size()));
      tbCollar->setEnabled(true);
      const TGIS_Shape *first = lay->GetShape(uidMin);
      const TGIS_Shape *last = lay->GetShape(uidMax);
      FlblStartTime->setText(QStringLiteral("<-") + (first ? first->GetFieldAsString(kStepTimeStamp) : QString()));
      FlblStopTime->setText((last ? last->GetFieldAsString(kStepTimeStamp) : QString()) + QStringLiteral(" ->"));
    } else {
      tbCollar->setRange(0, 0);
      tbCollar->setEnabled(false);
      FlblStartTime->clear();
      FlblStopTime->clear();
    }
    // Place 0 means that no start is marked, so the range is just the current place until
    // ZeroClick.
    SetZeroPos(0);
    SetCurPos(tbCollar->minimum());
    tbCollar->setValue(tbCollar->minimum());
  }
  FbIsInitiated = true;
  Step();
  LayoutWindow();
}

void TfrmGPSCollar::SetZeroPos(int Value) {
  FiZeroPos = Value;
  // The start's time is kept as text, so RangeUpdate can show it without looking the shape up
  // again.
  if (Value > 0) FsZeroText = TimeAt(Value);
  RangeUpdate();
  SectionsUpdate();
}

void TfrmGPSCollar::SetCurPos(int Value) {
  FiCurPos = Value;
  RangeUpdate();
}

// Without a marked start the range is the current place alone. With one it spans both places in
// rising order: start 7 and current 3 give 3 to 7, five positions, just as start 3 and current 7
// do. FiStop is 0 when there is no position at all, which RIVO tests for.
void TfrmGPSCollar::RangeUpdate() {
  if (FiZeroPos <= 0) {
    FiStart = FiStop = FiCurPos;
  } else {
    FiStart = std::min(FiZeroPos, FiCurPos);
    FiStop = std::max(FiZeroPos, FiCurPos);
  }
  if (!LayCollar() || FiStop <= 0) {
    btnZero->setText(QStringLiteral("Start"));
    return;
  }
  const int n = FiStop - FiStart + 1;
  if (n == 1)
    btnZero->setText(QStringLiteral("En pos: ") + TimeAt(FiStart));
  else if (FiZeroPos < FiCurPos)
    btnZero->setText(QString::number(n) + QStringLiteral(" positioner: ") + FsZeroText + QStringLiteral(" - ") +
                     TimeAt(FiStop));
  else
    btnZero->setText(QString::number(n) + QStringLiteral(" positioner: ") + TimeAt(FiStart) + u' ' + FsZeroText);
}

// Tags and merges raise this mark, the Section writes do not, so plain stepping never leads to the
// question about unsaved changes.
void TfrmGPSCollar::SetNeedsSave(bool Value) {
  FbNeedsSave = Value;
  btnSave->setEnabled(Value);
  if (QWidget *w = tbButtons->widgetForAction(btnSave)) {
    QFont f = w->font();
    f.setBold(Value);
    w->setFont(f);
  }
}

void TfrmGPSCollar::SetAutoCenter(bool Value) {
  FbAutoCenter = Value;
  mnuAutoCenter->setChecked(Value);
}

// Taking the bold off under a filter matches TagRenId, which does nothing then. The grid gets the
// new condition here, but the slider's list is left to the caller to rebuild.
void TfrmGPSCollar::SetRenIdWhere(const QString &Value) {
  FsRenIdWhere = Value;
  btnRenId->SetBold(Value.isEmpty());
  ApplyGridFilter();
}

void TfrmGPSCollar::SetStatusWhere(const QString &Value) {
  FsStatusWhere = Value;
  btnState->SetBold(Value.isEmpty());
  ApplyGridFilter();
}

void TfrmGPSCollar::ApplyGridFilter() {
  TGIS_DataSet *ds = FDataLink ? FDataLink->DataSet() : nullptr;
  // Only a grid over the stepper's layer takes its conditions.
  if (!ds || !LayCollar() || !ds->Active() || ds->Layer() != LayCollar()) return;
  // Opening the data set can move its current record, which would come back through
  // FollowGridRecord and set the slider.
  TStepperBusy busy(FbStepping);
  try {
    ds->Open(LayCollar(), GisWholeWorld(), WhereText({}));
  } catch (const std::exception &) {
    // When opening with the conditions throws, the grid shows the whole layer instead.
    ds->Open(LayCollar());
  }
}

void TfrmGPSCollar::Step() {
  ForgetGoneLayer();
  if (!FbIsInitiated) {
    for (auto [w, s] : std::initializer_list<std::pair<QLabel *, const char *>>{
             {lblTidP, "Tidp: ***"}, {btnSameBy, "Sameby: ***"}, {btnRenId, "RenId: ***"},
             {btnState, "Status: ***"}, {btnVinterBete, "Vinterbete: ***"}})
      w->setText(QString::fromUtf8(s));
    btnKom->setText(QStringLiteral("Kom: <>"));
    return;
  }
  // Covers the whole step: selecting the shape and writing Section may make the grid report a
  // record, and that answer must not move the slider again.
  TStepperBusy busy(FbStepping);
  SetCurPos(tbCollar->value());
  TGIS_Shape *shp = ShapeAt(FiCurPos);
  // A place whose shape is gone leaves the map, the selection and the sections as they were.
  if (!shp) {
    lblTidP->setText(QStringLiteral("Tidp: ***"));
    btnSameBy->setText(QStringLiteral("Sameby: ***"));
    btnRenId->setText(QStringLiteral("RenId: ***"));
    btnState->setText(QStringLiteral("Status: ***"));
    btnVinterBete->setText(QStringLiteral("Vinterbete: ***"));
    return;
  }
  LayCollar()->DeselectAll();
  if (zkDefs) zkDefs->SetShapeSelected(shp);
  TzkRBPDefs *defs = stepperDefs();
  lblTidP->setText(QStringLiteral("Tidp: ") + shp->GetFieldAsString(kStepTimeStamp) + u' ' + QString::number(shp->Uid()));
  // The village, status and grazing codes are shown as names when their tables are at hand and as
  // the stored codes otherwise.
  const QString sSameBy = shp->GetFieldAsString(QStringLiteral("SamebyId"));
  TzkSameByar *byar = zkRBPDefs ? zkRBPDefs->SameByar() : nullptr;
  btnSameBy->setText(QStringLiteral("Sameby: ") + (byar ? byar->SameByText(sSameBy) : sSameBy));
  btnRenId->setText(QStringLiteral("RenId: ") + shp->GetFieldAsString(kStepRenId));
  const int iStatus = shp->GetFieldAsInteger(kStepStatus);
  btnState->setText(QStringLiteral("Status: ") +
                    (defs ? defs->GPSCollarStatusM()->StatusNamn(iStatus) : QString::number(iStatus)));
  const QString sKom = shp->GetFieldAsString(QStringLiteral("Kommentar"));
  if (!sKom.isEmpty()) {
    btnKom->setToolTip(sKom);
    // The label gets the first 32 characters, with line breaks turned into blanks; the tooltip
    // keeps the whole comment.
    QString shown = sKom.left(32);
    shown.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    btnKom->setText(shown);
  } else {
    btnKom->setToolTip(QString());
    btnKom->setText(QStringLiteral("Kom: <>"));
  }
  const int iBete = shp->GetFieldAsInteger(QStringLiteral("Bete"));
  btnVinterBete->setText(QStringLiteral("Vinterbete: ") +
                         (defs ? defs->BeteForHM()->BeteNamn(iBete) : QString::number(iBete)));
  TGIS_ViewerWnd *viewer = FGPSCollars ? FGPSCollars->ViewerWnd() : nullptr;
  TGIS_Point pt;
  if (FbAutoCenter && viewer && stepperViewerPoint(*shp, *viewer, pt)) {
    const TGIS_Extent ext = viewer->VisibleExtent();
    // The map moves only for a position outside the visible extent, and the edge counts as inside:
    // with XMax 200, an X of 200 leaves the map alone and 201 centres it.
    if (pt.X < ext.XMin || pt.X > ext.XMax || pt.Y < ext.YMin || pt.Y > ext.YMax) {
      viewer->Lock();
      viewer->Center(pt);
      viewer->Unlock();
      if (QWidget *top = window()) top->update();
    }
  }
  // Comes after SetCurPos, since the classes depend on the range worked out there.
  SectionsUpdate();
}

void TfrmGPSCollar::SectionsUpdate() {
  if (!LayCollar() || FlstUId.empty()) return;
  TGIS_DataSet *ds = FDataLink ? FDataLink->DataSet() : nullptr;
  const bool bGrid = ds && zkDefs && zkDefs->MapGridVisible();
  TStepperBusy busy(FbStepping);
  // Keeps the grid from following each single write of the loop. bGrid is settled once beforehand,
  // so this call and EnableControls below come as a pair.
  if (bGrid) ds->DisableControls();
  for (int k = 1; k <= int(FlstUId.size()); ++k) {
    // The current place is tested first because it also lies inside the range. Of seven positions
    // with the start at 3 and the slider at 5, place 5 gets 1, places 3 and 4 get 2, and 1, 2, 6
    // and 7 get 3.
    const int cls = k == FiCurPos ? 1 : (k >= FiStart && k <= FiStop ? 2 : 3);
    TGIS_Shape *shp = LayCollar()->GetShape(FlstUId[size_t(k - 1)]);
    // Only changed classes are written: a step from 5 to 6 without a marked start touches just
    // those two. An empty field is written whatever its integer reading would be.
    if (!shp || (!shp->GetField(kStepSection).isNull() && shp->GetFieldAsInteger(kStepSection) == cls)) continue;
    shp->MakeEditable()->SetField(kStepSection, cls);
  }
  if (bGrid) ds->EnableControls();
  if (TGIS_ViewerWnd *viewer = FGPSCollars ? FGPSCollars->ViewerWnd() : nullptr) viewer->InvalidateWholeMap();
}

void TfrmGPSCollar::PaintLayerSections(TGIS_LayerVector &Layer) {
  TGIS_DrawContext *ctx = GisCurrentDrawContext();
  if (!ctx || !FParamsNormal) return;
  // The drawing extent is turned into the layer's own coordinates before it limits the loops.
  const TGIS_Extent ext = GisViewerToLayer(Layer, *ctx, ctx->Extent);
  // The rest first, then the range, the current position on top.
  const std::pair<const char *, TGIS_ParamsSectionVector *> order[] = {
      {"[Section]=3", FParamsNormal}, {"[Section]=2", FParamsSelected}, {"[Section]=1", FParamsCurrent}};
  // The loops add the filters to the class condition, so positions that are filtered out are not
  // drawn.
  for (const auto &[cond, params] : order)
    for (TGIS_Shape *shp : Layer.Loop(ext, WhereText(QString::fromLatin1(cond))))
      if (!shp->IsHidden()) GisDrawShape(*shp, *params);
}

void TfrmGPSCollar::ZeroClick() {
  ForgetGoneLayer();
  // Marks the present place as one end of the range; later moves of the slider carry the other
  // end.
  SetZeroPos(tbCollar->value());
  tbCollar->setFocus();
}

// iFrom and iTo are places, both included, and places whose shape is gone are skipped. The caller
// must have made sure that there is a layer, as Tag does through ShapeAt. The time is taken once,
// so a whole range carries the same stamp.
void TfrmGPSCollar::WriteValue(int iFrom, int iTo, const QString &sField, const QVariant &Value) {
  const bool bStamp = LayCollar()->FindField(QStringLiteral("AndradAv")) >= 0;
  const bool bStampTime = LayCollar()->FindField(QStringLiteral("AndradDen")) >= 0;
  const QString sUser = bStamp && zkDefs ? zkDefs->UserName() : QString();
  const QString sNow = zkDateTime::TimeAsString(zkDateTime::FromQt(QDateTime::currentDateTime()));
  for (int k = iFrom; k <= iTo; ++k) {
    TGIS_Shape *shp = ShapeAt(k);
    if (!shp) continue;
    shp = shp->MakeEditable();
    shp->SetField(sField, Value);
    // The time goes in only together with the user: a layer with AndradDen but no AndradAv gets
    // neither.
    if (bStamp) {
      shp->SetField(QStringLiteral("AndradAv"), sUser);
      if (bStampTime) shp->SetField(QStringLiteral("AndradDen"), sNow);
    }
  }
}

// The type of Preset decides how the dialog is set and read: a string, even an empty one, means
// text codes, anything else integers. A cancelled dialog writes nothing. Without a marked start
// the range is the current position, so bRange then makes no difference.
bool TfrmGPSCollar::Tag(int iMode, const QString &sField, const QVariant &Preset, bool bRange) {
  ForgetGoneLayer();
  if (!ShapeAt(FiCurPos)) return false;
  TfrmSelOneItem dlg(this);
  const bool bText = Preset.typeId() == QMetaType::QString;
  if (bText)
    dlg.SetResultStrCode(Preset.toString());
  else
    dlg.SetResultIntCode(Preset.toInt());
  dlg.SetMode(TSelOneItemMode(iMode));
  if (dlg.exec() != QDialog::Accepted) return false;
  const QVariant value = bText ? QVariant(dlg.ResultStrCode()) : QVariant(dlg.ResultIntCode());
  WriteValue(bRange ? FiStart : FiCurPos, bRange ? FiStop : FiCurPos, sField, value);
  SetNeedsSave(true);
  // Steps to the same place once more, which brings the new value into the labels.
  Step();
  return true;
}

void TfrmGPSCollar::TagSameBy() {
  const TGIS_Shape *shp = ShapeAt(FiCurPos);
  if (!shp) return;
  TzkSameByar *byar = zkRBPDefs ? zkRBPDefs->SameByar() : nullptr;
  // The dialog is preset with the ExtId of the entry found for the stored code. An unknown code
  // gives an empty string, which still keeps Tag in text mode.
  const TzkSameBy *by = byar ? byar->Find(shp->GetFieldAsString(QStringLiteral("SamebyId"))) : nullptr;
  Tag(soimSameBy, QStringLiteral("SamebyId"), by ? by->ExtId() : QString(), true);
}

void TfrmGPSCollar::TagRenId() {
  const TGIS_Shape *shp = ShapeAt(FiCurPos);
  // Nothing is tagged while a RenId filter is on: a new identity could put positions outside the
  // very condition the list was built from.
  if (shp && FsRenIdWhere.isEmpty()) Tag(soimRenId, kStepRenId, shp->GetFieldAsString(kStepRenId), true);
}

void TfrmGPSCollar::TagState() {
  const TGIS_Shape *shp = ShapeAt(FiCurPos);
  // The same rule for the status under a status filter. The preset is an integer, so Tag works
  // with integer codes.
  if (shp && FsStatusWhere.isEmpty()) Tag(soimGPSCollarStatus, kStepStatus, shp->GetFieldAsInteger(kStepStatus), true);
}

void TfrmGPSCollar::TagKom() {
  // The comment, trimmed by the dialog, goes to the current position only.
  const TGIS_Shape *shp = ShapeAt(FiCurPos);
  if (shp) Tag(soimKom, kStepKommentar, shp->GetFieldAsString(kStepKommentar), false);
}

void TfrmGPSCollar::TagVinterBete() {
  const TGIS_Shape *shp = ShapeAt(FiCurPos);
  if (shp) Tag(soimVinterBeteForH, kStepBete, shp->GetFieldAsInteger(kStepBete), true);
}

// Both filters apply to the loop, so a menu offers the values left under them, and its first entry
// is the way back to all positions.
QStringList TfrmGPSCollar::FilterEntries(bool bRenId) const {
  QStringList values;
  bool bNoValue = false;
  if (LayCollar()) {
    // Reading only: a missing identity is offered, never written.
    for (TGIS_Shape *shp : LayCollar()->Loop(GisWholeWorld(), WhereText({}))) {
      const QString s = shp->GetFieldAsString(bRenId ? kStepRenId : kStepStatus);
      // An empty value and the stored mark for a missing one, "?" for an identity and "0" for a
      // status, share a single entry.
      if (s.isEmpty() || s == (bRenId ? kStepMissingRenId : QStringLiteral("0")))
        bNoValue = true;
      else
        values << s;
    }
  }
  const QCollator coll = stepperCollator();
  // The stable sort keeps spellings that compare equal in layer order, so the first one met names
  // the entry: "b1", "A2", "a2" ends up as "A2", "b1".
  std::stable_sort(values.begin(), values.end(), [&coll](const QString &a, const QString &b) { return coll.compare(a, b) < 0; });
  QStringList out{TxtAllPositions()};
  if (bNoValue) out << TxtNoValue();
  // The first value goes in without a comparison, since the entry before it is one of the fixed
  // texts. After that comparing with the last entry is enough, because equal values are neighbours
  // after the sort.
  for (const QString &s : values)
    if (out.size() == (bNoValue ? 2 : 1) || coll.compare(out.last(), s) != 0) out << s;
  return out;
}

void TfrmGPSCollar::FilterMenuFill(QMenu *Menu, bool bRenId) {
  Menu->clear();
  TzkRBPDefs *defs = stepperDefs();
  for (const QString &s : FilterEntries(bRenId)) {
    QString caption = s;
    if (!bRenId && s != TxtAllPositions() && s != TxtNoValue() && defs)
      caption = defs->GPSCollarStatusM()->StatusNamn(s.toInt());
    // A status shows its name, but the action passes on the entry itself, copied into the handler:
    // FilterChoose needs the code, and the list looped over here is gone when the user picks.
    QAction *act = Menu->addAction(caption);
    act->setToolTip(s);
    act->setStatusTip(s);
    act->setData(s);
    connect(act, &QAction::triggered, this, [this, bRenId, s] { FilterChoose(bRenId, s); });
  }
}

void TfrmGPSCollar::RenIdMenuBuild() {
  ForgetGoneLayer();
  FilterMenuFill(mnuSelectRenId, true);
}

void TfrmGPSCollar::StateMenuBuild() {
  ForgetGoneLayer();
  FilterMenuFill(mnuSelectState, false);
}

void TfrmGPSCollar::FilterChoose(bool bRenId, const QString &sEntry) {
  ForgetGoneLayer();
  const QString fld = bRenId ? kStepRenId : kStepStatus;
  // Stays empty for the entry of all positions, which lifts this filter and leaves the other one
  // in force.
  QString where;
  if (sEntry == TxtNoValue()) {
    // An empty value and the stored mark of a missing one alike.
    const QVariant mark = bRenId ? QVariant(kStepMissingRenId) : QVariant(0);
    where = TGIS_Filter::Condition(fld, TGIS_FilterCompare::Equal, mark) + QStringLiteral(" OR ") +
            TGIS_Filter::Condition(fld, TGIS_FilterCompare::Equal, QVariant());
  } else if (sEntry != TxtAllPositions() && bRenId) {
    // The entry stands for every spelling the menu grouped under it; the filter's text compare
    // is exact, so each spelling is named.
    const QCollator coll = stepperCollator();
    // The whole layer is searched, whatever filters are on: with "A2" and "a2" stored, picking
    // "A2" yields a condition that names both, joined by OR.
    QStringList spellings;
    if (LayCollar())
      for (TGIS_Shape *shp : LayCollar()->Loop(GisWholeWorld(), QString())) {
        const QString s = shp->GetFieldAsString(kStepRenId);
        if (!spellings.contains(s) && coll.compare(s, sEntry) == 0) spellings << s;
      }
    // With no match the entry itself is used, because an empty condition would mean no filter at
    // all.
    if (spellings.isEmpty()) spellings << sEntry;
    QStringList parts;
    for (const QString &s : spellings) parts << TGIS_Filter::Condition(fld, TGIS_FilterCompare::Equal, s);
    where = parts.join(QStringLiteral(" OR "));
  } else if (sEntry != TxtAllPositions()) {
    where = TGIS_Filter::Condition(fld, TGIS_FilterCompare::Equal, QVariant(sEntry.toInt()));
  }
  if (bRenId)
    SetRenIdWhere(where);
  else
    SetStatusWhere(where);
  // Rebuilds the list under the new condition; until then the places on the slider still belong to
  // the old one.
  SetLayCollar(LayCollar());
  if (TGIS_ViewerWnd *viewer = FGPSCollars ? FGPSCollars->ViewerWnd() : nullptr) viewer->InvalidateWholeMap();
}

void TfrmGPSCollar::FollowGridRecord(TGIS_Uid Uid) {
  ForgetGoneLayer();
  // A change made by the stepper itself is ignored here; only a move that comes from the grid goes
  // on to the slider.
  if (FbStepping || !FbIsInitiated || !LayCollar() || !FDataLink) return;
  const TGIS_Shape *shp = FDataLink->DataSet()->ActiveShape();
  if (!shp || shp->Layer() != LayCollar()) return;
  (void)Uid;
  const TGIS_Uid uid = shp->Uid();
  if (FiCurPos >= 1 && FiCurPos <= int(FlstUId.size()) && FlstUId[size_t(FiCurPos - 1)] == uid) return;
  const auto it = std::find(FlstUId.begin(), FlstUId.end(), uid);
  // setValue runs Step through valueChanged. A record outside the filters is not in the list and
  // leaves the slider where it is.
  if (it != FlstUId.end()) tbCollar->setValue(int(it - FlstUId.begin()) + 1);
}

void TfrmGPSCollar::Center() {
  ForgetGoneLayer();
  const TGIS_Shape *shp = ShapeAt(FiCurPos);
  TGIS_ViewerWnd *viewer = FGPSCollars ? FGPSCollars->ViewerWnd() : nullptr;
  TGIS_Point pt;
  // Unlike the automatic centring, this moves the map even when the position is already in view.
  if (shp && viewer && stepperViewerPoint(*shp, *viewer, pt)) viewer->Center(pt);
}

void TfrmGPSCollar::Message(const QString &sText, int iType) {
  TMessageQuestion q;
  q.DlgType = TMsgDlgType(iType);
  q.Text = sText;
  q.Buttons = {mbOK};
  Questions().MessageBox(q);
}

bool TfrmGPSCollar::AskUnsaved() {
  TMessageQuestion q;
  q.DlgType = mtConfirmation;
  q.Text = QStringLiteral("Det finns ej sparade ändringar.\r\rStäng i alla fall?");
  q.Buttons = {mbYes, mbNo};
  // True means that the unsaved changes may be given up.
  return Questions().MessageBox(q) == mrYes;
}

void TfrmGPSCollar::AddFromOther() {
  ForgetGoneLayer();
  if (!LayCollar()) return;
  TzkGPSCollarsAddFrom add(this);
  add.SetLayerDst(LayCollar());
  if (!add.SelectSrc()) {
    // A failure without a message has nothing to tell, so the method returns silently.
    if (!add.Msg().isEmpty()) Message(add.Msg(), mtError);
    return;
  }
  // The merge replaces the layer's shapes: nothing may keep pointing at the old ones.
  if (zkDefs) zkDefs->SetShapeSelected(nullptr);
  if (!add.Execute(true)) {
    if (!add.Msg().isEmpty()) Message(add.Msg(), mtError);
    return;
  }
  if (TGIS_DataSet *ds = FDataLink ? FDataLink->DataSet() : nullptr; ds && ds->Active() && ds->Layer() == LayCollar()) {
    TStepperBusy busy(FbStepping);
    ds->Refresh();
  }
  // The uids in FlstUId date from before the merge, so list, range and labels are built again from
  // the layer.
  SetLayCollar(LayCollar());
  SetNeedsSave(true);
  // SetLayCollar ends in Step, which selects a position again; that selection is dropped as well.
  if (zkDefs) zkDefs->SetShapeSelected(nullptr);
  Message(add.Msg(), mtInformation);
}

void TfrmGPSCollar::RIVO() {
  ForgetGoneLayer();
  if (!LayCollar() || FiStop <= 0) return;
  // The hook is given places in the stepper's list, counted from 1 with both ends included, not
  // uids.
  zkHook(zkGPSCollarHooks().RIVOShow, "RIVOShow")(this, LayCollar(), FiStart, FiStop);
}

ZK_HOOK_SET(TzkGPSCollarHooks, zkGPSCollarHooks);

QStringList TzkGPSCollarHooks::Missing() const {
  // A new hook in the struct breaks this assertion until the count is raised, which reminds you to
  // list it in the call below.
  static_assert(zkHooksCount<TzkGPSCollarHooks>(1), "name every hook below");
  return zkHooksMissing({{"RIVOShow", bool(RIVOShow)}});
}

void TfrmGPSCollar::Save() {
  ForgetGoneLayer();
  if (!LayCollar()) return;
  if (zkDefs) zkDefs->SetShapeSelected(nullptr);
  // The backup call comes before SaveAll, while the layer's files do not yet hold the new tags.
  TzkDefs::LayerBackup(LayCollar(), QStringLiteral("GPSRenBck"));
  if (LayCollar()->MustSave()) {
    try {
      LayCollar()->SaveAll();
      // Reached only when SaveAll has come through. An exception skips it and leaves the save mark
      // set, so the user can try again.
      TzkDefs::LayerDeleteTempFiles(LayCollar()->Path());
    } catch (const std::exception &e) {
      // The tags stay unsaved in the layer.
      Message(ExceptionMessage(e), mtError);
      return;
    }
  }
  SetNeedsSave(false);
  // A save that renumbered the layer's shapes is stepped afresh.
  bool bValid = true;
  // One uid that no longer leads to a live shape is enough to make the list unusable, so the
  // search stops there.
  for (TGIS_Uid uid : FlstUId) {
    const TGIS_Shape *shp = LayCollar()->GetShape(uid);
    if (!shp || shp->IsDeleted()) {
      bValid = false;
      break;
    }
  }
  // Either way Step runs, and with it the position that was deselected before the save is selected
  // again.
  if (!bValid) SetLayCollar(LayCollar());
  else Step();
  tbCollar->setFocus();
}

// Applies when the layer held was destroyed elsewhere. The uids and parameter pointers are
// worthless then and are dropped, and so is the save mark, since nothing is left to save. It has
// to run before LayCollar() is used.
void TfrmGPSCollar::ForgetGoneLayer() {
  if (!FLayCollar.Gone()) return;
  FLayCollar = {};
  FlstUId.clear();
  FbIsInitiated = false;
  FParamsNormal = FParamsSelected = FParamsCurrent = nullptr;
  SetNeedsSave(false);
}

void TfrmGPSCollar::DetachLayer() {
  if (!LayCollar()) return;
  if (zkDefs) zkDefs->SetShapeSelected(nullptr);
  // The callback goes first, because it draws with the parameter pointers that the Clear below
  // ends.
  LayCollar()->PaintLayerEvent = nullptr;
  // Gives up the edits that were not saved, Section values as well as tags.
  LayCollar()->RevertShapes();
  LayCollar()->ParamsList()->Clear();
  FParamsNormal = FParamsSelected = FParamsCurrent = nullptr;
  if (TGIS_ViewerWnd *viewer = FGPSCollars ? FGPSCollars->ViewerWnd() : nullptr) viewer->InvalidateWholeMap();
}

// False means that the user chose to stay and nothing was changed. Otherwise DetachLayer gives up
// what was not saved, and the window is hidden, not destroyed, so SetLayCollar can start it again.
bool TfrmGPSCollar::Quit() {
  ForgetGoneLayer();
  if (FbNeedsSave && !AskUnsaved()) {
    tbCollar->setFocus();
    return false;
  }
  DetachLayer();
  FbIsInitiated = false;
  SetNeedsSave(false);
  hide();
  return true;
}

void TfrmGPSCollar::FormCloseQuery(bool &CanClose) {
  ForgetGoneLayer();
  CanClose = !FbNeedsSave || AskUnsaved();
  if (!CanClose) return;
  TGIS_DataSet *ds = FDataLink ? FDataLink->DataSet() : nullptr;
  if (ds && LayCollar() && ds->Active() && ds->Layer() == LayCollar()) {
    TStepperBusy busy(FbStepping);
    // Opened without a condition, the grid shows the whole layer again once the stepper closes.
    ds->Open(LayCollar());
  }
}

// With a width of 432 and a function button of 40, v is (432 - 40 - 32) / 4 = 90, so "Start" gets
// 180 and the other two 90 each. In a narrow window v stops at 40.
void TfrmGPSCollar::LayoutWindow() {
  // "Start" twice as wide as "Spara" and "Stäng".
  const int v = std::max(40, (width() - tbFuncs->sizeHint().width() - 4 * 8) / 4);
  if (QWidget *w = tbButtons->widgetForAction(btnZero)) w->setMinimumWidth(2 * v);
  for (QAction *a : {btnSave, btnQuit})
    if (QWidget *w = tbButtons->widgetForAction(a)) w->setMinimumWidth(v);
}

void TfrmGPSCollar::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  LayoutWindow();
}
