#include "plan/widgets/FEdit.h"

#include "core/widgets/zkDefsWindows.h"
#include "core/zkSplash.h"
#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "core/zkRBPDefs.h"
#include "core/widgets/zkShapeForm.h"
#include "core/widgets/zkStatusBar.h"
#include "editing/zkClipBoardShape.h"
#include "editing/zkEditHistory.h"
#include "editing/widgets/zkEditLayers.h"
#include "editing/widgets/zkEditSketch.h"
#include "editing/widgets/zkGISCursor.h"
#include "kit/GisCS.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "plan/widgets/FBetesland.h"
#include "plan/widgets/FInvPkt.h"
#include "plan/widgets/zkSameByLayersTree.h"
#include "plan/zkArstider.h"
#include "plan/zkLayersCheck.h"
#include "plan/zkLayersCheckRun.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkRBPInvImgs.h"
#include "plan/zkSameByLayers.h"
#include "plan/zkSameByar.h"
#include "platform/Exif.h"
#include "platform/Questions.h"
#include "platform/Registry.h"
#include "platform/widgets/WaitCursor.h"
#include "platform/widgets/WindowPlace.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

const QString kEditKey = QStringLiteral("\\Software\\Mirvalo\\Forms\\Edit");
constexpr int kPanMsg = 6;


double zoomOf(const TGIS_ViewerWnd *viewer) {
  const double z = viewer ? viewer->Zoom() : 0;
  return z > 0 ? z : 1;
}

bool chosen(const QPushButton *b) { return b->font().bold() && b->font().underline(); }

}  // namespace

// ---- shared by the edit wizards

QPushButton *zkCommandPanel(QWidget *parent, const char *name, const QString &caption, const QString &hint) {
  auto *b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setToolTip(hint);
  b->setFlat(true);
  return b;
}

void zkShapePriorRestore(const TGIS_Shape *prior) {
  if (!prior || !prior->Layer()) return;
  TGIS_Shape *live = prior->Layer()->GetShape(prior->Uid());
  if (!live || !(live = live->MakeEditable())) return;
  live->Assign(*prior);
  live->SetHidden(false);
}

QWidget *zkEditWizardPage(QStackedWidget *Pages, const char *name, const QString &caption) {
  auto *w = new QWidget(Pages);
  w->setObjectName(QString::fromLatin1(name));
  w->setWindowTitle(caption);
  w->setLayout(new QVBoxLayout);
  Pages->addWidget(w);
  return w;
}

TzkEditWizardFrame zkEditWizardFrameBuild(QWidget *Wnd, const QString &sPagesName) {
  TzkEditWizardFrame f;
  auto *lay = new QVBoxLayout(Wnd);
  f.Msg = new QLabel(Wnd);
  f.Msg->setObjectName(QStringLiteral("panMsg"));
  auto *top = new QHBoxLayout;
  f.First = new QPushButton(Wnd->style()->standardIcon(QStyle::SP_MediaSkipBackward), QString(), Wnd);
  f.First->setObjectName(QStringLiteral("btnFirst"));
  f.First->setToolTip(QStringLiteral("Välj funktion"));
  top->addWidget(f.First);
  top->addWidget(f.Msg, 1);
  lay->addLayout(top);
  f.Pages = new QStackedWidget(Wnd);
  f.Pages->setObjectName(sPagesName);
  lay->addWidget(f.Pages, 1);
  f.Bar = new TStatusBar(Wnd);
  f.Bar->setObjectName(QStringLiteral("barStat"));
  lay->addWidget(f.Bar);
  f.FunctionPage = zkEditWizardPage(f.Pages, "tsEditFunction", QStringLiteral("Välj redigeringsfunktion"));
  f.Functions = new QListWidget(f.FunctionPage);
  f.Functions->setObjectName(QStringLiteral("lbEditFunction"));
  f.FunctionPage->layout()->addWidget(f.Functions);
  f.SelectPage = zkEditWizardPage(f.Pages, "tsSelectShapeEdit", QStringLiteral("Välj det objekt som ska ändras"));
  f.SelectPage->layout()->addWidget(new QLabel(QStringLiteral("Välj objekt genom att klicka i kartan"), f.SelectPage));
  return f;
}

QString zkEditWizardHeader(bool bFunctionPage, const QString &sFunc, int iPage, int iCount, const QString &sCaption) {
  if (bFunctionPage) return QStringLiteral(" ") + sCaption;
  return QStringLiteral(" ") +
         FormatMessage(QStringLiteral("%s (%d/%d): %s"), {sFunc, QString::number(iPage), QString::number(iCount), sCaption});
}

void zkSnapCursorApply(bool bActive, double dDist) {
  TzkGISCursor *cursor = zkDefs ? zkDefs->GISCursor() : nullptr;
  if (!cursor || !zkMainViewer()) return;
  cursor->Prepare();
  cursor->SetMovingCircleRadius(dDist);
  cursor->SetMovingCircleActive(bActive);
}

bool zkSketchUnderWay(const TzkEditSketch *Sketch) {
  return Sketch && Sketch->PartCount() > 0 && Sketch->PartPointCount(Sketch->PartCount() - 1) > 0;
}

void zkEditWizardSave(const TzkEditWizardOps &Ops) {
  Ops.Msg(QString());
  if (!Ops.History->SavePossible()) return;
  if (zkSketchUnderWay(Ops.Sketch())) {
    Ops.Msg(QStringLiteral("Avsluta pågående först"));
    return;
  }
  // The empty shape a waiting sketch page keeps is nothing to write.
  Ops.Cancel(true);
  if (Ops.Layers->SaveAll()) {
    Ops.Msg(QStringLiteral("Redigeringar sparade"));
    Ops.History->Clear();
    Ops.Cancel(false);
    Ops.Home();
  } else {
    Ops.Msg(QStringLiteral("Fel! Redigeringar sparade?"));
  }
}

void zkEditWizardHistoryStep(const TzkEditWizardOps &Ops, bool bUnDo) {
  TzkEditHistory *hist = Ops.History;
  if (!(bUnDo ? hist->UnDoPossible() : hist->ReDoPossible())) return;
  if (zkDefs) zkDefs->SetShapeSelected(nullptr);
  // A sketch being drawn is dropped first, with the object it changes given back.
  if (zkSketchUnderWay(Ops.Sketch())) {
    Ops.Cancel(false);
    return;
  }
  if (bUnDo) {
    hist->UnDoCurrent();
    Ops.Msg(QStringLiteral("Redigering ångrad"));
  } else {
    hist->ReDoCurrent();
    Ops.Msg(QStringLiteral("Redigering återskapad"));
  }
}

TzkSketchPage zkSketchPageBuild(QWidget *Page, const std::vector<QPushButton *> &Extra) {
  TzkSketchPage p;
  p.Text = new QLabel(Page);
  Page->layout()->addWidget(p.Text);
  p.DeleteLastPoint = zkCommandPanel(Page, "panDeleteLastPoint", QStringLiteral("Radera sista punkt"),
                                     QStringLiteral("Raderar skissens sista punkt"));
  p.PartReady = zkCommandPanel(Page, "panPartReady", QStringLiteral("Del klar"),
                               QStringLiteral("Avslutar aktuell del och förebereder en ny"));
  p.SketchReady = zkCommandPanel(Page, "panSketchReady", QStringLiteral("Skiss klar (F2)"),
                                 QStringLiteral("Avslutar skissen och visar formulär för beskrivning"));
  p.DeletePart = zkCommandPanel(Page, "panDeletePart", QStringLiteral("Ta bort del"), QStringLiteral("Tar bort aktuell del"));
  p.DeleteSketch = zkCommandPanel(Page, "panDeleteSketch", QStringLiteral("Ta bort skiss"),
                                  QStringLiteral("Tar bort hela skissen - alla delar"));
  p.ClipToSameBy = zkCommandPanel(Page, "panClipToSameBy", QStringLiteral("Klipp mot samebygräns"),
                                  QStringLiteral("Klipper skissen mot samebygräns"));
  for (QPushButton *b : {p.DeleteLastPoint, p.PartReady, p.SketchReady, p.DeletePart, p.DeleteSketch, p.ClipToSameBy})
    Page->layout()->addWidget(b);
  for (QPushButton *b : Extra) Page->layout()->addWidget(b);
  auto *snap = new QHBoxLayout;
  p.Paste = new QToolButton(Page);
  p.Paste->setObjectName(QStringLiteral("btnPaste"));
  p.Paste->setIcon(Page->style()->standardIcon(QStyle::SP_DialogApplyButton));
  p.Paste->setToolTip(QStringLiteral("Klistrar in shape som kopierats till klippbordet"));
  p.Snap = new QCheckBox(QStringLiteral("Vidhäftning"), Page);
  p.Snap->setObjectName(QStringLiteral("cbSnap"));
  p.SnapDist = new QLineEdit(Page);
  p.SnapDist->setObjectName(QStringLiteral("edtSnapDist"));
  p.SnapLayer = new QComboBox(Page);
  p.SnapLayer->setObjectName(QStringLiteral("cmbSnapLayer"));
  for (QWidget *w : std::initializer_list<QWidget *>{p.Paste, p.Snap, p.SnapDist, p.SnapLayer}) snap->addWidget(w);
  static_cast<QVBoxLayout *>(Page->layout())->addLayout(snap);
  return p;
}

QPushButton *zkConfirmDeleteBuild(QWidget *Page) {
  auto *b = new QPushButton(QStringLiteral("Bekräfta att rätt objekt kommer att tas bort"), Page);
  b->setObjectName(QStringLiteral("btnConfirmDelete"));
  b->setToolTip(QStringLiteral("Bekräfta borttaget"));
  Page->layout()->addWidget(b);
  return b;
}

QString zkSketchCommand(TzkEditSketch &Sketch, TzkSketchCommand Cmd, bool &bDigit) {
  bDigit = true;
  switch (Cmd) {
    case scDeleteLastPoint:
      Sketch.VertexDeleteLast();
      Sketch.SketchDraw();
      return QStringLiteral("Sista punkten borttagen");
    case scPartReady:
      if (!Sketch.PartOk() && Sketch.PartPointCount(0) > 0) {
        bDigit = false;
        return Sketch.Msg();
      }
      Sketch.PartAdd();
      Sketch.SketchDraw();
      return QStringLiteral("Ny del skapad");
    case scDeletePart:
      Sketch.PartReSet();
      Sketch.PartAdd();
      Sketch.SketchDraw();
      return QStringLiteral("Del borttagen");
    case scDeleteSketch:
      Sketch.SketchReset();
      Sketch.PartAdd();
      return QStringLiteral("Skiss borttagen");
  }
  return {};
}

bool zkSnapDistanceRead(const QString &sText, double &Dist) {
  QString s = sText.trimmed();
  if (s.isEmpty()) return true;
  const QChar sep = QLocale().decimalPoint().at(0);
  s.replace(QLatin1Char('.'), sep).replace(QLatin1Char(','), sep);
  bool ok = false;
  const double d = QLocale().toDouble(s, &ok);
  if (!ok || !std::isfinite(d) || d < 0) return false;
  Dist = d;
  return true;
}

void zkSnapSettingsRead(const QString &sKey, bool &Active, double &Dist) {
  TRegistry reg;
  if (!reg.OpenKeyReadOnly(sKey)) return;
  if (reg.ValueExists(QStringLiteral("SnapActive"))) Active = reg.ReadBool(QStringLiteral("SnapActive"));
  if (reg.ValueExists(QStringLiteral("SnapDist"))) Dist = reg.ReadFloat(QStringLiteral("SnapDist"));
}

void zkSnapSettingsWrite(QWidget *Window, const QString &sKey, bool Active, double Dist) {
  try {
    TzkShapeForm place(Window);
    if (place.Save(sKey) && place.Reg()) {
      place.Reg()->WriteBool(QStringLiteral("SnapActive"), Active);
      place.Reg()->WriteFloat(QStringLiteral("SnapDist"), Dist);
    }
    place.Close();
  } catch (const std::exception &) {
    // A place that cannot be written is not worth stopping the program for.
  }
}

TGIS_Shape *zkNearestShape(const TGIS_Point &P, double dPrec, const std::function<bool(const TGIS_LayerVector *)> &Take) {
  TGIS_ViewerWnd *viewer = zkMainViewer();
  if (!viewer) return nullptr;
  TGIS_Shape *best = nullptr;
  double bestDist = std::numeric_limits<double>::max();
  for (TGIS_Layer *l : viewer->Layers()) {
    auto *lay = dynamic_cast<TGIS_LayerVector *>(l);
    if (!lay || !lay->Active() || !Take(lay)) continue;
    try {
      lay->DeselectAll();
      double dist = 0;
      TGIS_Shape *shp = lay->LocateEx(P, dPrec, true, &dist);
      // A later layer of the viewer wins a tie.
      if (shp && dist <= bestDist) {
        best = shp;
        bestDist = dist;
      }
    } catch (const std::exception &) {
      // A layer that cannot be searched is passed over.
    }
  }
  return best;
}

// ---- hooks

TzkEditHooks &zkEditHooks() {
  static TzkEditHooks hooks;
  return hooks;
}

QStringList TzkEditHooks::Missing() const {
  static_assert(zkHooksCount<TzkEditHooks>(4), "name every hook below");
  return zkHooksMissing({ZK_HOOK(*this, LegendClose), ZK_HOOK(*this, LegendAddByn), ZK_HOOK(*this, ProjectSaveTemp),
                         ZK_HOOK(*this, ProjectOpenTemp)});
}

bool zkLayersCheckWithMapEmptied(QObject *Legend, QWidget *frmMaster, const std::function<bool()> &Execute) {
  const TzkEditHooks &h = zkEditHooks();
  // The map must let go of the checked files while they are checked; the project of this run's
  // own folder brings the themes back afterwards.
  QString sProject;
  TGIS_ViewerWnd *viewer = zkMainViewer();
  if (viewer && viewer->Count() > 0) {
    sProject = zkDefs->TempDir4Instance() + QStringLiteral("/MVProj.mvp");
    zkHook(h.ProjectSaveTemp, "ProjectSaveTemp")(Legend, sProject);
  }
  zkHook(h.LegendClose, "LegendClose")(Legend, frmMaster);
  auto reopen = [&] {
    if (sProject.isEmpty()) return;
    zkHook(h.ProjectOpenTemp, "ProjectOpenTemp")(Legend, sProject);
    if (zkDefs->OnLegendRefresh) zkDefs->OnLegendRefresh();
    QFile::remove(sProject);
  };
  bool ok = false;
  try {
    ok = Execute();
  } catch (...) {
    reopen();
    throw;
  }
  reopen();
  return ok;
}

// ---- TzkEdit

TzkEdit::TzkEdit(QObject *Owner)
    : QObject(Owner),
      FEditLayers(new TzkEditLayers(this)),
      FFuncBLTypArstid(new TzkEditFunctionBLTypArstid(FEditLayers, this)),
      FFuncNew(new TzkEditFunctionNewBetesLand(FEditLayers, this)),
      FFuncNewFromArc(new TzkEditFunctionNewBetesLandFromArc(FEditLayers, this)),
      FFuncNewInvPkt(new TzkEditFunctionNewInvPkt(FEditLayers, this)),
      FFuncShapeEdit(new TzkEditFunctionShapeEdit(FEditLayers, this)),
      FFuncShapeEditAttr(new TzkEditFunctionShapeEditAttr(FEditLayers, this)),
      FFuncSplit(new TzkEditFunctionShapeSplit(this)),
      FFuncDelete(new TzkEditFunctionShapeDelete(this)) {}

TzkEdit::~TzkEdit() = default;

TzkEditFunction *TzkEdit::function(TEditFunction ef) const {
  switch (ef) {
    case efNone: return nullptr;
    case efNewBetesLand: return FFuncNew;
    case efNewBetesLandFromArc: return FFuncNewFromArc;
    case efNewInvPkt: return FFuncNewInvPkt;
    case efBLTypArstid: return FFuncBLTypArstid;
    case efShapeEdit: return FFuncShapeEdit;
    case efShapeEditAttr: return FFuncShapeEditAttr;
    case efShapeSplit: return FFuncSplit;
    case efShapeDelete: return FFuncDelete;
  }
  return nullptr;
}

QString TzkEdit::FuncName(TEditFunction ef) const {
  const TzkEditFunction *f = function(ef);
  return f ? f->Name() : QString();
}

void TzkEdit::SetFunction(TEditFunction ef) { FFuncCurrent = function(ef); }

void TzkEdit::PopulateStrings4Func(TzkValueList &List) const {
  List.clear();
  for (int i = efNewBetesLand; i <= efShapeDelete; ++i)
    if (i != efNewBetesLandFromArc) List.emplace_back(FuncName(TEditFunction(i)), i);
}

void TzkEdit::PopulateStrings4Arstid(TzkValueList &List) {
  List.clear();
  for (const auto &at : TzkRBPDefsPlan::Arstider().Items()) List.emplace_back(at->Namn(), int(at->Arstid()));
}

void TzkEdit::PopulateStrings4BLandTyp(TzkValueList &List) {
  List.clear();
  for (const auto &typ : TzkRBPDefsPlan::BetesLandsTyper().Items()) List.emplace_back(typ->Namn(), int(typ->Typ()));
}

bool TzkEdit::HasEdits() const { return FEditLayers->HasEdits(); }

bool TzkEdit::layersCheck(QWidget *frmMaster) {
  TzkLayersCheck chk;
  return zkLayersCheckAsked(chk, FLegend, frmMaster, QStringLiteral("Fel vid kontroll av betesland (shapefiler):\n"),
                            [this] {
                              // The map's layers go and come back as new objects: none of the old
                              // ones may be used again.
                              FLayers.reset();
                              FEditLayers->Clear();
                            });
}

bool zkLayersCheckAsked(TzkLayersCheckIntf &Check, QObject *Legend, QWidget *frmMaster, const QString &sFailText,
                        const std::function<void()> &BeforeRun) {
  if (!Check.Required()) return true;
  if (!Check.Prepare()) return false;
  if (BeforeRun) BeforeRun();
  const bool ok = zkLayersCheckWithMapEmptied(Legend, frmMaster, [&Check] { return Check.Execute(); });
  if (!ok) MessageDlgLocalized(sFailText + Check.Log().join(QLatin1Char('\n')), mtInformation, {mbOK});
  return ok;
}

bool TzkEdit::Prepare(QWidget *frmMaster, QObject *Leg) {
  FLegend = Leg;
  // Nothing is being edited before the window shows; the layers of an earlier session may have
  // left the map since.
  FEditLayers->Clear();
  if (!layersCheck(frmMaster)) return false;
  FEditLayers->SetLegend(Leg);
  return zkPlanLayersPrepare(FLayers, Leg, {});
}

bool zkPlanLayersPrepare(std::unique_ptr<TzkSameByLayers> &Layers, QObject *Leg,
                         const std::function<void(TzkSameByLayers &)> &OnFilled) {
  TzkSameBy *by = zkRBPDefs ? zkRBPDefs->SameBy() : nullptr;
  if (!by) {
    MessageDlgLocalized(QStringLiteral("Ingen sameby angiven. Detta görs via Inställningar (statuspanelen längst ned på "
                                       "programfönstret)."),
                        mtInformation, {mbOK});
    return false;
  }
  if (!Layers || !Layers->CheckIt()) {
    Layers = std::make_unique<TzkSameByLayers>();
    if (!TzkSameByLayersTree::Search4Layers(*Layers, zkDefsWindows(zkDefs).Tree())) {
      Layers.reset();
      if (MessageDlgLocalized(QStringLiteral("Ingen renbruksplan i innehållsförteckningen - ska Min sameby läggas till?"),
                              mtConfirmation, {mbYes, mbNo}) != mrYes)
        return false;
      zkHook(zkEditHooks().LegendAddByn, "LegendAddByn")(Leg);
      Layers = std::make_unique<TzkSameByLayers>();
      if (!TzkSameByLayersTree::Search4Layers(*Layers, zkDefsWindows(zkDefs).Tree())) {
        Layers.reset();
        return false;
      }
    }
    if (OnFilled) OnFilled(*Layers);
  }
  if (Layers->By() != by) {
    MessageDlgLocalized(QStringLiteral("Kontrollera att rätt sameby är angiven. Detta görs via Inställningar "
                                       "(statuspanelen längst ned på programfönstret)."),
                        mtInformation, {mbOK});
    return false;
  }
  return true;
}

TzkEditStatusBar zkEditStatusBarBuild(TStatusBar *barStat) {
  const int widths[] = {100, 32, 32, 84, 84, 84};
  for (int w : widths) barStat->AddPanel(w);
  barStat->AddPanel(200);
  barStat->Panel(kPanMsg)->setAlignment(Qt::AlignCenter);
  auto *lblEditLayer = new QLabel;
  lblEditLayer->setObjectName(QStringLiteral("lblEditLayer"));
  lblEditLayer->setToolTip(QStringLiteral("Visar aktuellt tema för redigering"));
  auto tool = [](const char *name, QStyle::StandardPixmap pic, const QString &hint) {
    auto *b = new QToolButton;
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(QApplication::style()->standardIcon(pic));
    b->setToolTip(hint);
    return b;
  };
  QToolButton *btnUnDo = tool("btnUnDo", QStyle::SP_ArrowBack, QStringLiteral("Ångrar redigering"));
  QToolButton *btnReDo = tool("btnReDo", QStyle::SP_ArrowForward, QStringLiteral("Återskapar ångrad redigering"));
  auto push = [](const char *name, const QString &caption, const QString &hint) {
    auto *b = new QPushButton(caption);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    return b;
  };
  QPushButton *btnPrev = push("btnPrev", QStringLiteral("< &Föregående"), QStringLiteral("Går till föregående sida"));
  QPushButton *btnNext = push("btnNext", QStringLiteral("&Nästa >"), QStringLiteral("Går till nästa sida"));
  QPushButton *btnSave = push("btnSave", QStringLiteral("&Spara"), QStringLiteral("Sparar gjorda redigeringar"));
  btnSave->setIcon(QApplication::style()->standardIcon(QStyle::SP_DialogSaveButton));
  btnNext->setDefault(true);
  QWidget *controls[] = {lblEditLayer, btnUnDo, btnReDo, btnPrev, btnNext, btnSave};
  for (int i = 0; i < 6; ++i) {
    auto *l = new QHBoxLayout(barStat->Panel(i));
    l->setContentsMargins(0, 0, 0, 0);
    controls[i]->setParent(barStat->Panel(i));
    l->addWidget(controls[i]);
  }
  btnUnDo->setEnabled(false);
  btnReDo->setEnabled(false);
  btnSave->setEnabled(false);
  return {lblEditLayer, btnUnDo, btnReDo, btnPrev, btnNext, btnSave};
}

// ---- TfrmEdit: building

std::function<int(QWidget &)> &TfrmEdit::ModalRunner() {
  static std::function<int(QWidget &)> runner = [](QWidget &frm) {
    if (auto *dlg = qobject_cast<QDialog *>(&frm)) return dlg->exec() == QDialog::Accepted ? int(mrOk) : int(mrCancel);
    // A window without buttons of its own: it is done when the user closes it.
    frm.setWindowModality(Qt::ApplicationModal);
    frm.show();
    QEventLoop loop;
    while (frm.isVisible()) loop.processEvents(QEventLoop::WaitForMoreEvents);
    return int(mrOk);
  };
  return runner;
}

TfrmEdit::TfrmEdit(QWidget *Owner) : QWidget(Owner, Qt::Window) {
  setObjectName(QStringLiteral("frmEdit"));
  setWindowTitle(QStringLiteral("Redigera Min renbruksplan"));
  zkSnapSettingsRead(kEditKey, FbSnapActive, FdSnapDist);
  // The designed size first, so that a size stored from the last run wins over it.
  resize(420, 360);
  auto *place = new TzkShapeForm(this);
  place->Open(kEditKey);
  place->Close();
  PlaceWhenFirstShown(this);
  FEdit = new TzkEdit(this);
  FDigit = new TzkDigit(this);
  FDigit->SetEditLayers(FEdit->EditLayers());

  const TzkEditWizardFrame frame = zkEditWizardFrameBuild(this, QStringLiteral("pcEdit"));
  btnFirst = frame.First;
  panMsg = frame.Msg;
  pcEdit = frame.Pages;
  barStat = frame.Bar;
  tsEditFunction = frame.FunctionPage;
  lbEditFunction = frame.Functions;
  tsSelectShapeEdit = frame.SelectPage;
  buildPages();
  buildStatusBar();
  connect(btnFirst, &QPushButton::clicked, this, &TfrmEdit::btnFirstClick);

  FDigit->OnShowMsg = [this](const QString &s) { msg(s); };
  FDigit->OnFinishSketch = [this](QObject *) { btnNextClick(); };
  FDigit->OnDeleteLastPoint = [this](QObject *) { panDeleteLastPointClick(); };
  FDigit->OnAddPart = [this](QObject *) { panPartReadyClick(); };
  FDigit->OnSearchForFeature = [this](const TGIS_Point &P) { return search4Feature(P); };
  FDigit->OnAfterSearchForFeature = [this](QObject *) { afterSearch4Feature(); };
  FDigit->OnSearchForPoint = [this](TzkEditSketch *S, const TGIS_Point &P) { return search4Point(S, P); };

  TzkValueList funcs;
  FEdit->PopulateStrings4Func(funcs);
  for (const auto &[text, value] : funcs) {
    auto *item = new QListWidgetItem(text, lbEditFunction);
    item->setData(Qt::UserRole, value);
  }
  lbEditFunction->setCurrentRow(0);
  cbSnap->setChecked(FbSnapActive);
  edtSnapDist->setText(QLocale().toString(FdSnapDist, 'f', 1));
  pageGo(tsEditFunction);
}

TfrmEdit::~TfrmEdit() {
  zkSnapSettingsWrite(this, kEditKey, FbSnapActive, FdSnapDist);
  if (zkDefs && zkDefs->Forms()) zkDefs->Forms()->Delete(this);
}

void TfrmEdit::buildPages() {
  auto page = [this](const char *name, const QString &caption) { return zkEditWizardPage(pcEdit, name, caption); };
  connect(lbEditFunction, &QListWidget::itemClicked, this, [this] { lbEditFunctionClick(); });
  connect(lbEditFunction, &QListWidget::itemDoubleClicked, this, [this] { lbEditFunctionDblClick(); });

  tsSelectArstid = page("tsSelectArstid", QStringLiteral("Välj årstid"));
  TzkValueList list;
  TzkEdit::PopulateStrings4Arstid(list);
  for (const auto &[text, value] : list) {
    auto *b = zkCommandPanel(tsSelectArstid, "panArstid", text, QString());
    b->setObjectName(QStringLiteral("panArstid%1").arg(value));
    b->setProperty("tag", value);
    b->installEventFilter(this);
    tsSelectArstid->layout()->addWidget(b);
    FpanArstid.push_back(b);
    connect(b, &QPushButton::clicked, this, [this, value = value] { panArstidClick(value); });
  }
  tsSelectBetesLTyp = page("tsSelectBetesLTyp", QStringLiteral("Välj beteslandstyp"));
  TzkEdit::PopulateStrings4BLandTyp(list);
  for (const auto &[text, value] : list) {
    auto *b = zkCommandPanel(tsSelectBetesLTyp, "panBLTyp", text, QString());
    b->setObjectName(QStringLiteral("panBLTyp%1").arg(value));
    b->setProperty("tag", value);
    if (const TzkBetesLandsTyp *typ = TzkRBPDefsPlan::BetesLandsTyper().Find(TBeteslandsTyp(value))) {
      const TGIS_Color c = typ->Color();
      QPalette pal = b->palette();
      pal.setColor(QPalette::ButtonText, QColor(c.R(), c.G(), c.B()));
      b->setPalette(pal);
    }
    b->installEventFilter(this);
    tsSelectBetesLTyp->layout()->addWidget(b);
    FpanBLTyp.push_back(b);
    connect(b, &QPushButton::clicked, this, [this, value = value] { panBLTypClick(value); });
  }

  tsBLTypArstidMoveCopy = page("tsBLTypArstidMoveCopy", QStringLiteral("Ange om beteslandet ska flyttas eller kopieras"));
  lblBLTyp = new QLabel(tsBLTypArstidMoveCopy);
  lblBLTyp->setObjectName(QStringLiteral("lblBLTyp"));
  lblArstid = new QLabel(tsBLTypArstidMoveCopy);
  lblArstid->setObjectName(QStringLiteral("lblArstid"));
  rbCopy = zkCommandPanel(tsBLTypArstidMoveCopy, "rbCopy", QStringLiteral("Kopiera betesland"),
                        QStringLiteral("Skapar ett nytt betesland och låter det gamla ligga kvar"));
  rbMove = zkCommandPanel(tsBLTypArstidMoveCopy, "rbMove", QStringLiteral("Flytta betesland"),
                        QStringLiteral("Skapar ett nytt betesland och raderar det gamla"));
  for (QPushButton *b : {rbCopy, rbMove}) {
    b->setCheckable(true);
    b->setAutoExclusive(true);
  }
  rbCopy->setChecked(true);
  for (QWidget *w : std::initializer_list<QWidget *>{lblBLTyp, lblArstid, rbCopy, rbMove})
    tsBLTypArstidMoveCopy->layout()->addWidget(w);

  tsDigit = page("tsDigit", QStringLiteral("Rita en skiss"));
  panPointFromGeoTag = zkCommandPanel(tsDigit, "panPointFromGeoTag", QStringLiteral("Punkt från geotag bild"),
                                      QStringLiteral("Skapar inventeringspunkt utifrån goetaggad bild"));
  const TzkSketchPage sp = zkSketchPageBuild(tsDigit, {panPointFromGeoTag});
  lblDigitText = sp.Text;
  lblDigitText->setObjectName(QStringLiteral("lblDigitText"));
  panDeleteLastPoint = sp.DeleteLastPoint;
  panPartReady = sp.PartReady;
  panSketchReady = sp.SketchReady;
  panDeletePart = sp.DeletePart;
  panDeleteSketch = sp.DeleteSketch;
  panClipToSameBy = sp.ClipToSameBy;
  btnPaste = sp.Paste;
  cbSnap = sp.Snap;
  edtSnapDist = sp.SnapDist;
  cmbSnapLayer = sp.SnapLayer;
  const std::pair<QPushButton *, void (TfrmEdit::*)()> commands[] = {
      {panDeleteLastPoint, &TfrmEdit::panDeleteLastPointClick}, {panPartReady, &TfrmEdit::panPartReadyClick},
      {panSketchReady, &TfrmEdit::panSketchReadyClick},         {panDeletePart, &TfrmEdit::panDeletePartClick},
      {panDeleteSketch, &TfrmEdit::panDeleteSketchClick},       {panClipToSameBy, &TfrmEdit::panClipToSameByClick},
      {panPointFromGeoTag, &TfrmEdit::panPointFromGeoTagClick}};
  for (const auto &[b, handler] : commands) {
    b->installEventFilter(this);
    connect(b, &QPushButton::clicked, this, handler);
  }
  connect(btnPaste, &QToolButton::clicked, this, &TfrmEdit::btnPasteClick);
  connect(cbSnap, &QCheckBox::clicked, this, &TfrmEdit::cbSnapClick);
  connect(edtSnapDist, &QLineEdit::textEdited, this, &TfrmEdit::edtSnapDistChange);
  FDigit->SetComboSnapLayer(cmbSnapLayer);

  tsConfirmDelete = page("tsConfirmDelete", QStringLiteral("Bekräfta att rätt objekt kommer att tas bort"));
  btnConfirmDelete = zkConfirmDeleteBuild(tsConfirmDelete);
  connect(btnConfirmDelete, &QPushButton::clicked, this, &TfrmEdit::btnNextClick);
}

void TfrmEdit::buildStatusBar() {
  const TzkEditStatusBar bar = zkEditStatusBarBuild(barStat);
  lblEditLayer = bar.EditLayer;
  btnUnDo = bar.UnDo;
  btnReDo = bar.ReDo;
  btnPrev = bar.Prev;
  btnNext = bar.Next;
  btnSave = bar.Save;
  connect(btnUnDo, &QToolButton::clicked, this, &TfrmEdit::btnUnDoClick);
  connect(btnReDo, &QToolButton::clicked, this, &TfrmEdit::btnReDoClick);
  connect(btnPrev, &QPushButton::clicked, this, &TfrmEdit::btnPrevClick);
  connect(btnNext, &QPushButton::clicked, this, &TfrmEdit::btnNextClick);
  connect(btnSave, &QPushButton::clicked, this, &TfrmEdit::btnSaveClick);
}

// ---- properties and start

void TfrmEdit::SetButtonDigit(QAbstractButton *Value) {
  FbtnDigit = Value;
  FDigit->SetButtonDigit(Value);
}

void TfrmEdit::SetButtonEditFunctions(QAbstractButton *Value) {
  FbtnEditFunctions = Value;
  FDigit->SetButtonEditFunctions(Value);
}

void TfrmEdit::EditStartButtonsSet(const TzkEditStartButtons &Buttons) {
  SetLegend(Buttons.Legend);
  SetButtonDigit(Buttons.Digit);
  SetButtonEditFunctions(Buttons.EditFunctions);
  SetButton2Restore(Buttons.Button2Restore);
}

bool TfrmEdit::Prepare() {
  FEdit->EditLayers()->SetLabelEditLayer(lblEditLayer);
  FEdit->EditLayers()->SetComboSnapLayer(cmbSnapLayer);
  return FEdit->Prepare(this, FLegend);
}

QString TfrmEdit::StatusText() const { return barStat->PanelText(kPanMsg); }
void TfrmEdit::msg(const QString &sMsg) { barStat->SetPanelText(kPanMsg, sMsg); }
void TfrmEdit::digitButtonClick() {
  if (FbtnDigit) FbtnDigit->click();
}
double TfrmEdit::SnapDistance() const { return FdSnapDist; }
bool TfrmEdit::SnapActive() const { return FbSnapActive; }

TzkEditLayer *TfrmEdit::layCurrent() const { return FEdit->EditLayers()->LayCurrent(); }

TGIS_Shape *TfrmEdit::shapeEdit() const {
  TzkEditLayer *cur = layCurrent();
  return cur ? cur->Shape() : nullptr;
}

void TfrmEdit::shapeShow(TGIS_Shape *Shape, bool bShow) {
  if (!Shape) return;
  Shape->SetHidden(!bShow);
  repaint(Shape);
}

void TfrmEdit::repaint(const TGIS_Shape *Shape) {
  TGIS_ViewerWnd *viewer = zkMainViewer();
  if (!viewer) return;
  if (Shape && !Shape->Extent().IsEmpty())
    viewer->InvalidateExtent(Shape->Extent());
  else
    viewer->InvalidateWholeMap();
}

// ---- pages

std::vector<QWidget *> TfrmEdit::path() const {
  switch (FEdit->Func()) {
    case efNewBetesLand:
    case efNewBetesLandFromArc: return {tsEditFunction, tsSelectArstid, tsSelectBetesLTyp, tsDigit};
    case efNewInvPkt:
    case efShapeSplit: return {tsEditFunction, tsDigit};
    case efBLTypArstid: return {tsEditFunction, tsSelectShapeEdit, tsSelectArstid, tsSelectBetesLTyp, tsBLTypArstidMoveCopy};
    case efShapeEdit: return {tsEditFunction, tsSelectShapeEdit, tsDigit};
    case efShapeEditAttr: return {tsEditFunction, tsSelectShapeEdit};
    case efShapeDelete: return {tsEditFunction, tsSelectShapeEdit, tsConfirmDelete};
    case efNone: break;
  }
  return {tsEditFunction};
}

void TfrmEdit::pageGo(QWidget *Page) {
  if (FPageCur == tsDigit && Page != tsDigit && zkDefs && zkDefs->GISCursor())
    zkDefs->GISCursor()->SetMovingCircleActive(false);
  FPageCur = Page;
  pcEdit->setCurrentWidget(Page);
  pageSetup();
  if (Page == tsDigit) digitPageOpen();
}

void TfrmEdit::pageSetup() {
  const std::vector<QWidget *> pages = path();
  FiPageCount = int(pages.size());
  FiPageNo = 1;
  for (int i = 0; i < FiPageCount; ++i)
    if (pages[size_t(i)] == FPageCur) FiPageNo = i + 1;
  const bool notFirst = FPageCur != tsEditFunction;
  btnFirst->setEnabled(notFirst);
  btnPrev->setEnabled(notFirst);
  btnNext->setEnabled(true);
  btnNext->setDefault(true);
  TzkDigitMode mode = dmNone;
  if (FPageCur == tsSelectShapeEdit) {
    mode = dmSelect;
  } else if (FPageCur == tsDigit) {
    switch (FEdit->Func()) {
      case efNewBetesLand: mode = dmNewPoly; break;
      case efNewBetesLandFromArc:
      case efShapeSplit: mode = dmNewArc; break;
      case efNewInvPkt: mode = dmNewPoint; break;
      default: mode = dmEdit; break;
    }
  }
  FDigit->SetDigitMode(mode);
  if (FPageCur == tsSelectShapeEdit || FPageCur == tsDigit) digitButtonClick();
  if (FPageCur == tsConfirmDelete) btnConfirmDelete->setFocus();
  panMsg->setText(zkEditWizardHeader(FPageCur == tsEditFunction, FEdit->FuncName(FEdit->Func()), FiPageNo, FiPageCount,
                                     FPageCur->windowTitle()));
  // Opening a choice page focuses the chosen panel.
  for (auto *panels : {&FpanArstid, &FpanBLTyp})
    if (!panels->empty() && panels->front()->parentWidget() == FPageCur)
      for (QPushButton *b : *panels)
        if (chosen(b)) b->setFocus();
}

void TfrmEdit::digitPageOpen() {
  lblDigitText->clear();
  snapApply();
  TzkEditLayers *layers = FEdit->EditLayers();
  TzkSameByLayers *plan = FEdit->Layers();
  const TEditFunction ef = FEdit->Func();
  if (ef == efNewBetesLand || ef == efNewBetesLandFromArc) {
    auto *f = ef == efNewBetesLand ? static_cast<TzkEditFunctionBetesLandBase *>(FEdit->FuncNew())
                                   : static_cast<TzkEditFunctionBetesLandBase *>(FEdit->FuncNewFromArc());
    TGIS_LayerVector *lay = plan ? f->Search4Layer(*plan) : nullptr;
    if (!lay) {
      msg(QStringLiteral("Kunde ej aktivera lager att redigera ..."));
    } else {
      TzkEditLayer *E = layers->Add(lay);
      FSketch = E->Sketch();
      E->SetShape(E->CreateShape());
      FSketch->SetShapeType(ef == efNewBetesLand ? TGIS_ShapeType::Polygon : TGIS_ShapeType::Arc);
      FSketch->PartAdd();
    }
  } else if (ef == efNewInvPkt) {
    TGIS_LayerVector *lay = plan ? FEdit->FuncNewInvPkt()->Search4Layer(*plan) : nullptr;
    if (!lay) {
      msg(QStringLiteral("Kunde ej aktivera lager att redigera ..."));
    } else {
      TzkEditLayer *E = layers->Add(lay);
      FSketch = E->Sketch();
      FSketch->SetShapeType(TGIS_ShapeType::Point);
      FSketch->SketchDraw();
      digitButtonClick();
      lblDigitText->setText(FormatMessage(QStringLiteral("Klick inom %d meter ändrar befintlig punkt, utanför ger ny punkt"),
                                          {QString::number(TzkEditFunctionNewInvPkt::kSearchDistance)}));
    }
  } else if (ef == efShapeSplit) {
    if (!FSketch) splitLineStart();
  } else if (FSketch && FSketch->ShapeType() == TGIS_ShapeType::Point &&
             (ef == efShapeEdit || ef == efShapeEditAttr)) {
    lblDigitText->setText(QStringLiteral("Klicka på den position dit punkten ska flyttas"));
  }
  FDigit->SetSketch(FSketch);
  if (!FSketch) return;
  const bool point = FSketch->ShapeType() == TGIS_ShapeType::Point;
  for (QPushButton *b : {panDeleteLastPoint, panPartReady, panSketchReady, panDeletePart, panDeleteSketch, panClipToSameBy})
    b->setVisible(!point);
  panPointFromGeoTag->setVisible(point);
}

void TfrmEdit::choose(std::vector<QPushButton *> &Panels, QPushButton *Panel) {
  for (QPushButton *b : Panels) {
    QFont f = b->font();
    f.setBold(b == Panel);
    f.setUnderline(b == Panel);
    b->setFont(f);
  }
}

int TfrmEdit::ArstidChosen() const {
  for (QPushButton *b : FpanArstid)
    if (chosen(b)) return b->property("tag").toInt();
  return -1;
}

int TfrmEdit::BLandTypChosen() const {
  for (QPushButton *b : FpanBLTyp)
    if (chosen(b)) return b->property("tag").toInt();
  return -1;
}

bool TfrmEdit::eventFilter(QObject *Watched, QEvent *Event) {
  auto *b = qobject_cast<QPushButton *>(Watched);
  if (b && (Event->type() == QEvent::Enter || Event->type() == QEvent::Leave)) {
    // The mouse over a command panel lowers it.
    b->setFlat(Event->type() == QEvent::Leave);
    if (Event->type() == QEvent::Enter) {
      if (std::find(FpanArstid.begin(), FpanArstid.end(), b) != FpanArstid.end()) choose(FpanArstid, b);
      if (std::find(FpanBLTyp.begin(), FpanBLTyp.end(), b) != FpanBLTyp.end()) choose(FpanBLTyp, b);
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

void TfrmEdit::panArstidClick(int Arstid) {
  for (QPushButton *b : FpanArstid)
    if (b->property("tag").toInt() == Arstid) choose(FpanArstid, b);
  btnNextClick();
}

void TfrmEdit::panBLTypClick(int BLandTyp) {
  for (QPushButton *b : FpanBLTyp)
    if (b->property("tag").toInt() == BLandTyp) choose(FpanBLTyp, b);
  btnNextClick();
}

// ---- navigation

void TfrmEdit::btnNextClick() {
  msg(QString());
  QWidget *page = FPageCur;
  bool ok = false;
  if (page == tsEditFunction)
    ok = stepFunction();
  else if (page == tsSelectArstid)
    ok = stepArstid();
  else if (page == tsSelectBetesLTyp)
    ok = stepBLTyp();
  else if (page == tsSelectShapeEdit)
    ok = stepObject();
  else if (page == tsBLTypArstidMoveCopy)
    ok = stepMoveCopy();
  else if (page == tsConfirmDelete)
    ok = stepConfirmDelete();
  else if (page == tsDigit)
    ok = stepSketch();
  if (!ok) return;
  const TEditFunction ef = FEdit->Func();
  if (page == tsDigit) {
    if (ef == efNewBetesLand || ef == efNewBetesLandFromArc || ef == efNewInvPkt || ef == efShapeSplit)
      pageGo(tsDigit);
    else if (ef == efShapeEdit || ef == efShapeEditAttr)
      pageGo(tsSelectShapeEdit);
    else
      pageGo(tsEditFunction);
    return;
  }
  if (page == tsConfirmDelete || page == tsBLTypArstidMoveCopy) {
    pageGo(tsSelectShapeEdit);
    return;
  }
  if (page == tsSelectShapeEdit) {
    if (ef == efShapeEditAttr) {
      pageGo(tsSelectShapeEdit);
      return;
    }
    if (ef == efShapeDelete) {
      pageGo(tsConfirmDelete);
      shapeShow(shapeEdit(), true);
      return;
    }
  }
  const std::vector<QWidget *> pages = path();
  const auto it = std::find(pages.begin(), pages.end(), page);
  if (it != pages.end() && it + 1 != pages.end()) pageGo(*(it + 1));
}

void TfrmEdit::btnPrevClick() {
  if (FPageCur == tsSelectShapeEdit || FPageCur == tsDigit || FPageCur == tsConfirmDelete) endEdit(true);
  const std::vector<QWidget *> pages = path();
  const auto it = std::find(pages.begin(), pages.end(), FPageCur);
  pageGo(it != pages.end() && it != pages.begin() ? *(it - 1) : tsEditFunction);
}

void TfrmEdit::btnFirstClick() {
  endEdit(true);
  pageGo(tsEditFunction);
}

void TfrmEdit::lbEditFunctionClick() {
  const QListWidgetItem *item = lbEditFunction->currentItem();
  FEdit->SetFunction(item ? TEditFunction(item->data(Qt::UserRole).toInt()) : efNone);
  pageSetup();
}

void TfrmEdit::lbEditFunctionDblClick() {
  lbEditFunctionClick();
  btnNextClick();
}

// ---- steps

bool TfrmEdit::stepFunction() {
  const QListWidgetItem *item = lbEditFunction->currentItem();
  if (!item) {
    msg(QStringLiteral("Redigeringsfunktion måste väljas ..."));
    return false;
  }
  FEdit->SetFunction(TEditFunction(item->data(Qt::UserRole).toInt()));
  if (FEdit->Func() == efShapeSplit) splitLineStart();
  return true;
}

void TfrmEdit::splitLineStart() {
  TzkEditLayer *E = FEdit->EditLayers()->Add(FEdit->FuncSplit()->LayArc());
  FSketch = E->Sketch();
  FSketch->SetViewerWnd(zkMainViewer());
  FSketch->SetShapeType(TGIS_ShapeType::Arc);
  E->SetShape(E->CreateShape());
  FSketch->PartAdd();
  FDigit->SetSketch(FSketch);
}

bool TfrmEdit::stepArstid() {
  const int at = ArstidChosen();
  if (at < 0) {
    msg(QStringLiteral("Årstid måste väljas ..."));
    return false;
  }
  if (FEdit->Func() == efBLTypArstid) {
    FEdit->FuncBLTypArstid()->SetArstidNew(TArsTid(at));
  } else {
    FEdit->FuncNew()->SetArstid(TArsTid(at));
    FEdit->FuncNewFromArc()->SetArstid(TArsTid(at));
  }
  return true;
}

bool TfrmEdit::stepBLTyp() {
  const int typ = BLandTypChosen();
  if (typ < 0) {
    msg(QStringLiteral("Beteslandstyp måste väljas ..."));
    return false;
  }
  if (FEdit->Func() != efBLTypArstid) {
    FEdit->FuncNew()->SetBLandTyp(TBeteslandsTyp(typ));
    FEdit->FuncNewFromArc()->SetBLandTyp(TBeteslandsTyp(typ));
    return true;
  }
  TzkEditFunctionBLTypArstid *f = FEdit->FuncBLTypArstid();
  f->SetBLandTypNew(TBeteslandsTyp(typ));
  if (f->BLandTypNew() == f->BLandTypCur() && f->ArstidNew() == f->ArstidCur()) {
    msg(QStringLiteral("Beteslandstyp/årstid måste ändras ..."));
    return false;
  }
  TGIS_LayerVector *dst = FEdit->Layers() ? FEdit->Layers()->Layer(f->BLandTypNew(), f->ArstidNew()) : nullptr;
  if (!dst) {
    msg(QStringLiteral("Hittar ej tema att uppdatera ..."));
    return false;
  }
  f->SetLayDst(dst);
  const TzkBetesLandsTyper &typer = TzkRBPDefsPlan::BetesLandsTyper();
  const TzkArstider &arstider = TzkRBPDefsPlan::Arstider();
  auto typNamn = [&](TBeteslandsTyp t) { return typer.Find(t) ? typer.Find(t)->Namn() : QString(); };
  lblBLTyp->setText(FormatMessage(QStringLiteral("Beteslandstyp: %s -> %s"), {typNamn(f->BLandTypCur()), typNamn(f->BLandTypNew())}));
  lblArstid->setText(FormatMessage(QStringLiteral("Årstid: %s -> %s"),
                                   {arstider.ArstidNamn(f->ArstidCur()), arstider.ArstidNamn(f->ArstidNew())}));
  return true;
}

bool TfrmEdit::stepObject() {
  TGIS_Shape *obj = shapeEdit();
  if (!obj) {
    msg(QStringLiteral("Inget objekt valt ..."));
    return false;
  }
  const TEditFunction ef = FEdit->Func();
  if (ef == efBLTypArstid) {
    const TzkBetesLandsTyp *typ = TzkRBPDefsPlan::BetesLandsTyper().Find(obj->Layer());
    const TzkArstid *at = TzkRBPDefsPlan::Arstider().Find(obj->Layer());
    if (!TzkBetesLandsTyper::LayerIsBetesland(obj->Layer()) || !typ || !at) {
      msg(QStringLiteral("Valt objekt är inget betesland ..."));
      return false;
    }
    FEdit->FuncBLTypArstid()->SetBLandTypCur(typ->Typ());
    FEdit->FuncBLTypArstid()->SetArstidCur(at->Arstid());
  }
  EditHistory()->SetShpPrior1(obj);
  shapeShow(obj, false);
  if (ef != efShapeEditAttr) return true;
  shapeShow(obj, true);
  bool ok = false;
  const bool invPkt = TzkDefs::LayerIsInvPunkt(obj->Layer());
  if (invPkt) {
    TGIS_Shape *shp = obj;
    ok = describeInvPkt(shp, QString());
    obj = shp;
  } else {
    TGIS_Shape *shp = obj;
    ok = describeBetesland(shp);
    obj = shp;
  }
  if (ok) {
    TzkEditHistory *hist = EditHistory();
    hist->TransactionInitialize()->ShapesPost()->Add(obj);
    hist->TransactionFinalize();
    msg(invPkt ? QStringLiteral("Inventeringspunkt ändrad ...") : QStringLiteral("Betesland ändrat ..."));
    endEdit(false);
  } else {
    msg(QStringLiteral("Ändring avbruten ..."));
    endEdit(true);
  }
  return ok;
}

// The deletion-log point of a deleted plan shape belongs to the deletion's transaction, so that
// undoing the deletion withdraws it too.
void TfrmEdit::logPointDelete(TGIS_Shape *Shape, TzkEditHistoryItem *Item) {
  TzkRBPReplicaShpBase *log = FEdit->EditLayers()->Replica();
  if (!log) return;
  const TGIS_Uid last = log->GetLastUid();
  log->DoDelete(Shape);
  if (log->GetLastUid() == last) return;
  if (TGIS_Shape *pt = log->GetShape(log->GetLastUid())) Item->ShapesPost()->Add(pt);
}

bool TfrmEdit::stepMoveCopy() {
  TGIS_Shape *obj = shapeEdit();
  TzkEditFunctionBLTypArstid *f = FEdit->FuncBLTypArstid();
  TGIS_LayerVector *dst = f->LayDst();
  if (!obj || !dst) {
    msg(QStringLiteral("Inget objekt valt ..."));
    return false;
  }
  TGIS_Shape *shp = dst->CreateShape(TGIS_ShapeType::Polygon);
  shp->Assign(*obj);
  shp->SetHidden(false);
  for (int i = 0; i < dst->FieldCount(); ++i) {
    const QString name = dst->FieldInfo(i).Name;
    if (obj->Layer()->FindField(name) >= 0) shp->SetField(name, obj->GetField(name));
  }
  // The copy is a land of its own: the server knows it by a new identity.
  if (dst->FindField(QStringLiteral("ID")) >= 0) shp->SetField(QStringLiteral("ID"), zkRBPDefs->ServerIdNew(dst));
  if (dst->FindField(QStringLiteral("GUID")) >= 0) shp->SetField(QStringLiteral("GUID"), TzkDefs::GUIDGetNew());
  if (!describeBetesland(shp)) {
    repaint(shp);
    shp->Delete();
    msg(QStringLiteral("Flytt/kopiering avbruten ..."));
    endEdit(true);
    return true;
  }
  shapeShow(obj, true);
  TzkEditHistory *hist = EditHistory();
  TzkEditHistoryItem *item = hist->TransactionInitialize();
  const bool move = rbMove->isChecked();
  if (move) {
    // A moved land leaves the server as a deleted one does.
    logPointDelete(obj, item);
    obj->Delete();
    item->ShapesPost()->Add(obj);
  } else {
    hist->SetShpPrior1(nullptr);
  }
  TzkEditLayer *E = FEdit->EditLayers()->Add(dst);
  E->SetShape(shp);
  item->ShapesPost()->Add(shp);
  hist->TransactionFinalize();
  msg(move ? QStringLiteral("Betesland flyttat ...") : QStringLiteral("Betesland kopierat ..."));
  endEdit(false);
  return true;
}

bool TfrmEdit::stepConfirmDelete() {
  TGIS_Shape *obj = shapeEdit();
  if (!obj) {
    msg(QStringLiteral("Inget objekt valt ..."));
    return false;
  }
  TzkEditHistory *hist = EditHistory();
  TzkEditHistoryItem *item = hist->TransactionInitialize();
  logPointDelete(obj, item);
  obj->Delete();
  item->ShapesPost()->Add(obj);
  hist->TransactionFinalize();
  repaint(obj);
  msg(QStringLiteral("Objekt raderat ..."));
  endEdit(false);
  return true;
}

bool TfrmEdit::nestingCheck() {
  FsParentGUID.clear();
  TzkEditLayer *cur = layCurrent();
  TGIS_LayerVector *lay = cur ? cur->Layer() : nullptr;
  if (!lay || !FSketch) return true;
  const TzkBetesLandsTyper &typer = TzkRBPDefsPlan::BetesLandsTyper();
  const TzkArstid *at = TzkRBPDefsPlan::Arstider().Find(lay);
  TGIS_LayerVector *master = nullptr;
  QString sMsg;
  if (at && FEdit->Layers()) {
    if (typer.LayerIsKarnOmrade(lay)) {
      master = FEdit->Layers()->Layer(bltBete, at->Arstid());
      sMsg = QStringLiteral("Ett kärnområde ska alltid helt ligga inom en betestrakt i samma årstid");
    } else if (typer.LayerIsNyckelOmrade(lay)) {
      master = FEdit->Layers()->Layer(bltKarn, at->Arstid());
      sMsg = QStringLiteral("Ett nyckelområde ska alltid helt ligga inom ett kärnområde i samma årstid");
    }
  }
  if (master) {
    FsParentGUID = FSketch->CheckOverLap2Master(master, sMsg);
    if (FsParentGUID.isEmpty()) return false;
  }
  const TGIS_Shape *obj = cur->Shape();
  return FSketch->CheckOverLap2Siblings(lay, obj ? obj->Uid() : TGIS_Uid(-1));
}

bool TfrmEdit::stepSketch() {
  TzkEditLayer *cur = layCurrent();
  if (!FSketch || !cur) {
    msg(QStringLiteral("Kunde ej aktivera lager att redigera ..."));
    return false;
  }
  TGIS_Shape *obj = cur->Shape();
  const TEditFunction ef = FEdit->Func();
  FSketch->ShapeBackUp();
  if (!FSketch->SketchOk()) {
    msg(FSketch->Msg());
    FSketch->ShapeRestore();
    shapeShow(obj, false);
    return false;
  }
  if (ef != efNewBetesLandFromArc && ef != efShapeSplit && ef != efNewInvPkt &&
      FSketch->ShapeType() != TGIS_ShapeType::Point && !nestingCheck()) {
    FSketch->ShapeRestore();
    shapeShow(obj, false);
    return false;
  }
  if (ef == efNewInvPkt || (ef == efShapeEdit && FSketch->ShapeType() == TGIS_ShapeType::Point)) return invPktFinish();
  if (ef == efShapeSplit) {
    TGIS_Shape *p1 = nullptr, *p2 = nullptr;
    if (!FEdit->FuncSplit()->Search4Polys(*FSketch, p1, p2)) {
      msg(QStringLiteral("Kan inte dela objekt ... %1").arg(FEdit->FuncSplit()->FailReason()).trimmed());
      FSketch->ShapeRestore();
      return false;
    }
    FEdit->EditLayers()->Add(p1->Layer());
    FSketch->SketchReset();
    endEdit(true);
    msg(QStringLiteral("Objekt delat ..."));
    return true;
  }
  if (ef == efNewBetesLandFromArc) {
    if (!obj || !FEdit->FuncNewFromArc()->Search4Poly(*FSketch, *obj)) {
      msg(QStringLiteral("Kan inte skapa betesland i anslutning till befintligt ..."));
      FSketch->ShapeRestore();
      return false;
    }
    shapeShow(obj, true);
  } else {
    FSketch->SketchFinish();
    shapeShow(obj, true);
    FSketch->AssignTo(obj);
  }
  return betesLandDescribe();
}

bool TfrmEdit::betesLandDescribe() {
  TzkEditLayer *cur = layCurrent();
  TGIS_Shape *obj = cur ? cur->Shape() : nullptr;
  if (!obj) return false;
  const TEditFunction ef = FEdit->Func();
  repaint(obj);
  bool ok = true;
  if (TzkBetesLandsTyper::LayerIsBetesland(obj->Layer())) {
    if (!FsParentGUID.isEmpty() && obj->Layer()->FindField(QStringLiteral("Parent")) >= 0)
      obj->SetField(QStringLiteral("Parent"), FsParentGUID);
    ok = describeBetesland(obj);
  }
  if (ok) {
    TzkEditHistory *hist = EditHistory();
    hist->TransactionInitialize()->ShapesPost()->Add(obj);
    hist->TransactionFinalize();
    msg(ef == efShapeEdit ? QStringLiteral("Betesland ändrat ...") : QStringLiteral("Betesland skapat ..."));
    endEdit(false);
    return true;
  }
  FSketch->ShapeRestore();
  shapeShow(obj, false);
  FSketch->VertexDeleteLast();
  if (ef == efNewBetesLandFromArc) obj->Reset();
  FSketch->SketchDraw();
  msg(QStringLiteral("Fortsatt digitalisering ..."));
  return false;
}

bool TfrmEdit::invPktFinish() {
  TzkEditLayer *cur = layCurrent();
  TGIS_Shape *pkt = cur ? cur->Shape() : nullptr;
  if (!pkt) return false;
  const TEditFunction ef = FEdit->Func();
  TzkEditFunctionNewInvPkt *f = FEdit->FuncNewInvPkt();
  FSketch->SketchFinish();
  shapeShow(pkt, true);
  FSketch->AssignTo(pkt);
  repaint(pkt);
  const bool moved = ef == efNewInvPkt && f->ShpSaved();
  const bool ok = describeInvPkt(pkt, ef == efNewInvPkt ? FsDir4GeoTag : QString());
  FsDir4GeoTag.clear();
  if (ok) {
    TzkEditHistory *hist = EditHistory();
    if (moved) {
      hist->SetShpPrior1(f->ShpSaved());
      f->SetShpSaved(nullptr);
    }
    hist->TransactionInitialize()->ShapesPost()->Add(pkt);
    hist->TransactionFinalize();
    msg(ef == efNewInvPkt && !moved ? QStringLiteral("Inventeringspunkt skapad ...") : QStringLiteral("Inventeringspunkt ändrad ..."));
    endEdit(false);
    return true;
  }
  if (ef == efNewInvPkt) {
    if (moved) {
      zkShapePriorRestore(f->ShpSaved());
      f->SetShpSaved(nullptr);
      endEdit(false);
    } else {
      endEdit(true);
    }
  } else {
    repaint(pkt);
  }
  msg(QStringLiteral("Fortsatt digitalisering ..."));
  if (ef == efNewInvPkt) pageGo(tsDigit);
  return false;
}

bool TfrmEdit::describeBetesland(TGIS_Shape *&Shape) {
  TfrmBetesland frm(this);
  frm.SetShape(Shape);
  frm.SetIsReadOnly(false);
  const bool ok = ModalRunner()(frm) == mrOk;
  if (ok && frm.Shape()) Shape = frm.Shape();
  return ok;
}

bool TfrmEdit::describeInvPkt(TGIS_Shape *&Shape, const QString &sDir4GeoTag) {
  TfrmInvPkt frm(this);
  frm.SetDir4GeoTag(sDir4GeoTag);
  frm.SetShape(Shape);
  frm.SetIsReadOnly(false);
  // OK only when the window's save went through; its point is then the written copy.
  const bool ok = ModalRunner()(frm) == mrOk;
  if (ok && frm.Shape()) Shape = frm.Shape();
  frm.SetDir4GeoTag(QString());
  return ok;
}

void TfrmEdit::endEdit(bool bCancel) {
  if (FSketch) {
    FSketch->SketchReset();
    FSketch->SketchDraw();
  }
  TzkEditHistory *hist = EditHistory();
  TzkEditLayer *cur = layCurrent();
  if (hist->ShpPrior1() || hist->ShpPrior2()) {
    zkShapePriorRestore(hist->ShpPrior1());
    zkShapePriorRestore(hist->ShpPrior2());
    hist->SetShpPrior1(nullptr);
    hist->SetShpPrior2(nullptr);
  } else if (bCancel && cur && cur->Shape() && cur->Shape()->IsNewShape()) {
    cur->Shape()->Delete();
  }
  if (cur) cur->SetShape(nullptr);
  // The cutting line is nothing to save.
  TGIS_LayerVector *arc = FEdit->FuncSplit()->LayArc();
  if (arc->MustSave()) arc->RevertShapes();
  // A cancelled edit leaves an unchanged layer without unsaved changes: nothing to back up or ask.
  FEdit->EditLayers()->EditEnded();
  FEdit->EditLayers()->SetLayCurrent(nullptr);
  FSketch = nullptr;
  FDigit->SetSketch(nullptr);
  if (TGIS_ViewerWnd *viewer = zkMainViewer()) viewer->InvalidateWholeMap();
}

// ---- save, undo, redo

TzkEditWizardOps TfrmEdit::ops() {
  TzkEditWizardOps o;
  o.History = EditHistory();
  o.Layers = FEdit->EditLayers();
  o.Sketch = [this] { return FSketch; };
  o.Cancel = [this](bool bDelete) { endEdit(bDelete); };
  o.Home = [this] { pageGo(tsEditFunction); };
  o.Msg = [this](const QString &s) { msg(s); };
  return o;
}

void TfrmEdit::btnSaveClick() { zkEditWizardSave(ops()); }
void TfrmEdit::btnUnDoClick() { zkEditWizardHistoryStep(ops(), true); }
void TfrmEdit::btnReDoClick() { zkEditWizardHistoryStep(ops(), false); }

// ---- delete from the attribute grid

void TfrmEdit::Prepare4Delete(TGIS_Shape *Shape) {
  if (!Shape || !Shape->Layer()) return;
  // Whatever was being drawn gives way.
  endEdit(true);
  TWaitCursor wait;
  const zklayerscheck::SplashShown splash(QStringLiteral("Söker efter betesland ..."));
  FEdit->SetFunction(efShapeDelete);
  for (int i = 0; i < lbEditFunction->count(); ++i)
    if (lbEditFunction->item(i)->data(Qt::UserRole).toInt() == efShapeDelete) lbEditFunction->setCurrentRow(i);
  pageGo(tsSelectShapeEdit);
  TzkEditLayer *E = FEdit->EditLayers()->Add(Shape->Layer());
  E->SetShape(Shape->MakeEditable());
  FSketch = E->Sketch();
  FDigit->SetSketch(FSketch);
  btnNextClick();
}

bool TfrmEdit::DeletesFrom(const TGIS_Layer *Layer) const {
  const TzkSameByLayers *plan = FEdit->Layers();
  if (!Layer || !plan) return false;
  if (Layer == plan->layInvPkt() || Layer == plan->laySamradYtor() || Layer == plan->layBetMarHist()) return true;
  for (const auto &row : plan->arrLay())
    if (std::find(row.begin(), row.end(), Layer) != row.end()) return true;
  return false;
}

// ---- closing

void TfrmEdit::FormCloseQuery(bool &CanClose) {
  if (!FEdit->HasEdits()) {
    endEdit(true);
    return;
  }
  switch (TzkDefs::SaveOnCancelConfirm()) {
    case mrYes:
      btnSaveClick();
      CanClose = CanClose && !btnSave->isEnabled();
      break;
    case mrNo:
      endEdit(true);
      FEdit->EditLayers()->RevertAll();
      EditHistory()->Clear();
      msg(QStringLiteral("Samtliga redigeringar ångrade"));
      if (TGIS_ViewerWnd *viewer = zkMainViewer()) viewer->InvalidateWholeMap();
      break;
    default: CanClose = false; break;
  }
}

void TfrmEdit::closeEvent(QCloseEvent *Event) {
  bool canClose = true;
  FormCloseQuery(canClose);
  if (!canClose) {
    Event->ignore();
    return;
  }
  QWidget::closeEvent(Event);
}

void TfrmEdit::showEvent(QShowEvent *Event) {
  QWidget::showEvent(Event);
  if (Event->spontaneous()) return;
  if (FbtnDigit) FbtnDigit->show();
  if (FbtnEditFunctions) FbtnEditFunctions->hide();
  if (zkMainViewer())
    FDigit->Prepare();
  else
    digitButtonClick();
  pageGo(tsEditFunction);
  TzkEditHistory *hist = EditHistory();
  hist->SetSaveButton(btnSave);
  hist->SetUnDoButton(btnUnDo);
  hist->SetReDoButton(btnReDo);
  hist->Clear();
}

void TfrmEdit::hideEvent(QHideEvent *Event) {
  QWidget::hideEvent(Event);
  if (Event->spontaneous()) return;
  if (FbtnDigit) FbtnDigit->hide();
  if (FbtnEditFunctions) FbtnEditFunctions->show();
  // The window hides when it closes, also when the program's close query hides it.
  if (zkDefs) zkDefs->SetShapeSelected(nullptr);
  if (zkMainViewer() && zkDefs->GISCursor()) zkDefs->GISCursor()->SetMovingCircleActive(false);
  if (TGIS_ViewerWnd *viewer = zkMainViewer()) viewer->InvalidateWholeMap();
  EditHistory()->Clear();
  if (FButton2Restore) FButton2Restore->click();
}

bool TfrmEdit::event(QEvent *Event) {
  if (Event->type() == QEvent::WindowActivate) btnPaste->setEnabled(TzkClipBoardShape().HasData());
  return QWidget::event(Event);
}

// ---- map input

void TfrmEdit::DigitMouseDown(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
  if (FPageCur == tsDigit) FDigit->DigitMouseDown(Sender, Button, Shift, X, Y);
}

void TfrmEdit::DigitMouseMove(QObject *Sender, Qt::KeyboardModifiers Shift, int X, int Y) {
  if (FPageCur == tsDigit) {
    FDigit->DigitMouseMove(Sender, Shift, X, Y);
  } else if (zkDefs && zkDefs->GISCursor()) {
    zkDefs->GISCursor()->Show(QPoint(X, Y));
  }
}

void TfrmEdit::DigitMouseUp(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
  if (FPageCur == tsDigit || FPageCur == tsSelectShapeEdit) FDigit->DigitMouseUp(Sender, Button, Shift, X, Y);
}

void TfrmEdit::DigitKeyUp(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift) {
  if (FPageCur == tsDigit) FDigit->DigitKeyUp(Sender, Key, Shift);
}

TGIS_Shape *TfrmEdit::search4Feature(const TGIS_Point &P) {
  TGIS_ViewerWnd *viewer = zkMainViewer();
  if (!viewer) return nullptr;
  // The map input's progress window, with the wizard's own words.
  if (TzkSplash *splash = zkDefs->SplashForm()) splash->ShowMsg(QStringLiteral("Söker efter betesland ..."));
  return zkNearestShape(P, 5 / zoomOf(viewer), [](const TGIS_LayerVector *lay) {
    return TzkBetesLandsTyper::LayerIsBetesland(lay) || TzkDefs::LayerIsInvPunkt(lay);
  });
}

void TfrmEdit::afterSearch4Feature() {
  TzkEditLayer *cur = layCurrent();
  FSketch = cur ? cur->Sketch() : nullptr;
  btnNextClick();
}

QString TfrmEdit::search4Point(TzkEditSketch *Sketch, const TGIS_Point &P) {
  TzkEditLayer *cur = layCurrent();
  if (!Sketch || !cur) return {};
  QString sMsg;
  TzkEditFunctionNewInvPkt *f = FEdit->FuncNewInvPkt();
  f->Search4Point(*Sketch, P, sMsg);
  TGIS_Shape *pkt = f->ShapeEdit();
  if (!pkt) return sMsg;
  // The layer's edited shape is the point; the sketch keeps the click.
  cur->SetShape(pkt);
  if (Sketch->PartCount() == 0 || Sketch->PartPointCount(0) == 0) Sketch->VertexAddLast(P, false);
  return sMsg;
}

// ---- sketch page commands

void TfrmEdit::panDeleteLastPointClick() {
  if (!FSketch) return;
  bool bDigit = false;
  const QString sMsg = zkSketchCommand(*FSketch, scDeleteLastPoint, bDigit);
  if (bDigit) digitButtonClick();
  msg(sMsg);
}

void TfrmEdit::panPartReadyClick() {
  if (!FSketch) return;
  bool bDigit = false;
  const QString sMsg = zkSketchCommand(*FSketch, scPartReady, bDigit);
  if (bDigit) digitButtonClick();
  msg(sMsg);
}

void TfrmEdit::panSketchReadyClick() { btnNextClick(); }

void TfrmEdit::panDeletePartClick() {
  if (!FSketch) return;
  bool bDigit = false;
  const QString sMsg = zkSketchCommand(*FSketch, scDeletePart, bDigit);
  if (bDigit) digitButtonClick();
  msg(sMsg);
}

void TfrmEdit::panDeleteSketchClick() {
  if (!FSketch) return;
  bool bDigit = false;
  const QString sMsg = zkSketchCommand(*FSketch, scDeleteSketch, bDigit);
  if (bDigit) digitButtonClick();
  msg(sMsg);
}

void TfrmEdit::panClipToSameByClick() {
  if (FSketch) msg(FSketch->ClipToSameBy());
}

void TfrmEdit::btnPasteClick() {
  if (FSketch && shapeEdit()) msg(FSketch->AssignFromClipboard(shapeEdit(), QStringLiteral("ID")));
}

void TfrmEdit::panPointFromGeoTagClick() {
  TFileQuestion q;
  q.Caption = QStringLiteral("Ange geotaggad bild");
  q.Filter = QStringLiteral("Bilder (*.jpg;*.jpeg)|*.jpg;*.jpeg|Alla filer (*.*)|*.*");
  q.MultiSelect = true;
  const TFileAnswer a = Questions().OpenFile(q);
  if (!a.Accepted || a.Files.isEmpty()) return;
  TWaitCursor wait;
  const QString sFile = a.Files.first();
  TExif exif;
  exif.ReadFromFile(sFile);
  TzkEditLayer *cur = layCurrent();
  TGIS_ViewerWnd *viewer = zkMainViewer();
  TGIS_Point3D p;
  if (!cur || !FSketch || !viewer || !viewer->CS() || !zkExifMapPoint(exif, *viewer->CS(), p)) {
    msg(QStringLiteral("Välj en geotaggad bild"));
    return;
  }
  FsDir4GeoTag = QFileInfo(sFile).absolutePath();
  msg(search4Point(FSketch, GisPoint(p.X, p.Y)));
  wait.restore();
  btnNextClick();
}

void TfrmEdit::snapApply() {
  FbSnapActive = cbSnap->isChecked();
  FDigit->SetSnapActive(FbSnapActive);
  FDigit->SnapDistanceMap = GisExtent(0, 0, FdSnapDist, 0);
  zkSnapCursorApply(FbSnapActive, FdSnapDist);
}

void TfrmEdit::cbSnapClick() { snapApply(); }

void TfrmEdit::edtSnapDistChange() {
  // A value that is no number leaves the distance as it was.
  zkSnapDistanceRead(edtSnapDist->text(), FdSnapDist);
  snapApply();
}
