#include "consultation/widgets/FFamilyEdit.h"

#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "core/widgets/zkShapeForm.h"
#include "core/widgets/zkStatusBar.h"
#include "editing/zkClipBoardShape.h"
#include "editing/zkEditHistory.h"
#include "editing/widgets/zkEditLayers.h"
#include "editing/widgets/zkGISCursor.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "platform/Exception.h"
#include "platform/widgets/WindowPlace.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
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

constexpr int kPanMsg = 6;

void repaintMap() {
  if (TGIS_ViewerWnd *viewer = zkMainViewer()) viewer->InvalidateWholeMap();
}

}  // namespace

TfrmFamilyEdit::TfrmFamilyEdit(const TzkFamilyEditKind &Kind, const TzkFamilyEditWindowKind &WindowKind, QWidget *Owner,
                               TzkFamilyEdit *Edit)
    : QWidget(Owner, Qt::Window),
      FWindowKind(WindowKind),
      FMouseDoubleClickTime(quint32(std::max(0, QApplication::doubleClickInterval()))),
      FTickClock(zkTickCount) {
  setObjectName(WindowKind.ObjectName);
  setWindowTitle(WindowKind.Caption);
  zkSnapSettingsRead(WindowKind.Key, FbSnapActive, FdSnapDist);
  // The designed size first, so that a size stored from the last run wins over it.
  resize(420, 360);
  auto *place = new TzkShapeForm(this);
  place->Open(WindowKind.Key);
  place->Close();
  PlaceWhenFirstShown(this);
  FEdit = Edit ? Edit : new TzkFamilyEdit(Kind);
  FEdit->setParent(this);

  const TzkEditWizardFrame frame = zkEditWizardFrameBuild(this, WindowKind.PageControlName);
  btnFirst = frame.First;
  panMsg = frame.Msg;
  pcPages = frame.Pages;
  barStat = frame.Bar;
  tsEditFunction = frame.FunctionPage;
  lbEditFunction = frame.Functions;
  tsSelectShapeEdit = frame.SelectPage;
  buildPages();
  const TzkEditStatusBar bar = zkEditStatusBarBuild(barStat);
  lblEditLayer = bar.EditLayer;
  btnUnDo = bar.UnDo;
  btnReDo = bar.ReDo;
  btnPrev = bar.Prev;
  btnNext = bar.Next;
  btnSave = bar.Save;
  connect(btnUnDo, &QToolButton::clicked, this, &TfrmFamilyEdit::btnUnDoClick);
  connect(btnReDo, &QToolButton::clicked, this, &TfrmFamilyEdit::btnReDoClick);
  connect(btnPrev, &QPushButton::clicked, this, &TfrmFamilyEdit::btnPrevClick);
  connect(btnNext, &QPushButton::clicked, this, &TfrmFamilyEdit::btnNextClick);
  connect(btnSave, &QPushButton::clicked, this, &TfrmFamilyEdit::btnSaveClick);
  connect(btnFirst, &QPushButton::clicked, this, &TfrmFamilyEdit::btnFirstClick);

  TzkValueList funcs;
  FEdit->PopulateStrings4Func(funcs);
  for (const auto &[text, value] : funcs) {
    auto *item = new QListWidgetItem(text, lbEditFunction);
    item->setData(Qt::UserRole, value);
  }
  cbSnap->setChecked(FbSnapActive);
  edtSnapDist->setText(QLocale().toString(FdSnapDist, 'f', 1));
  lbEditFunction->setCurrentRow(0);
  pcPages->setCurrentWidget(tsEditFunction);
  lbEditFunctionClick();
}

TfrmFamilyEdit::~TfrmFamilyEdit() {
  zkSnapSettingsWrite(this, FWindowKind.Key, FbSnapActive, FdSnapDist);
  if (zkDefs && zkDefs->Forms()) zkDefs->Forms()->Delete(this);
}

void TfrmFamilyEdit::buildPages() {
  auto page = [this](const char *name, const QString &caption) { return zkEditWizardPage(pcPages, name, caption); };
  connect(lbEditFunction, &QListWidget::itemClicked, this, [this] { lbEditFunctionClick(); });
  connect(lbEditFunction, &QListWidget::itemDoubleClicked, this, [this] { lbEditFunctionDblClick(); });

  tsDigit = page("tsDigit", QStringLiteral("Rita en skiss"));
  const TzkSketchPage sp = zkSketchPageBuild(tsDigit, {});
  panDigit = sp.Text;
  panDigit->setObjectName(QStringLiteral("panDigit"));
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
  const std::pair<QPushButton *, void (TfrmFamilyEdit::*)()> commands[] = {
      {panDeleteLastPoint, &TfrmFamilyEdit::panDeleteLastPointClick}, {panPartReady, &TfrmFamilyEdit::panPartReadyClick},
      {panSketchReady, &TfrmFamilyEdit::panSketchReadyClick},         {panDeletePart, &TfrmFamilyEdit::panDeletePartClick},
      {panDeleteSketch, &TfrmFamilyEdit::panDeleteSketchClick},       {panClipToSameBy, &TfrmFamilyEdit::panClipToSameByClick}};
  for (const auto &[b, handler] : commands) connect(b, &QPushButton::clicked, this, handler);
  connect(btnPaste, &QToolButton::clicked, this, &TfrmFamilyEdit::btnPasteClick);
  connect(cbSnap, &QCheckBox::clicked, this, &TfrmFamilyEdit::cbSnapClick);
  connect(edtSnapDist, &QLineEdit::textEdited, this, &TfrmFamilyEdit::edtSnapDistChange);

  tsConfirmDelete = page("tsConfirmDelete", QStringLiteral("Bekräfta att rätt objekt kommer att tas bort"));
  btnConfirmDelete = zkConfirmDeleteBuild(tsConfirmDelete);
  connect(btnConfirmDelete, &QPushButton::clicked, this, &TfrmFamilyEdit::btnNextClick);
}

// ---- properties and start

void TfrmFamilyEdit::SetTickClock(TzkTickClock Value) {
  FTickClock = Value ? std::move(Value) : TzkTickClock(zkTickCount);
}

void TfrmFamilyEdit::EditStartButtonsSet(const TzkEditStartButtons &Buttons) {
  SetLegend(Buttons.Legend);
  SetButtonDigit(Buttons.Digit);
  SetButtonEditFunctions(Buttons.EditFunctions);
  SetButton2Restore(Buttons.Button2Restore);
}

bool TfrmFamilyEdit::Prepare() {
  FEdit->EditLayers()->SetLabelEditLayer(lblEditLayer);
  FEdit->EditLayers()->SetComboSnapLayer(cmbSnapLayer);
  return FEdit->Prepare(this, FLegend);
}

QString TfrmFamilyEdit::StatusText() const { return barStat->PanelText(kPanMsg); }
void TfrmFamilyEdit::msg(const QString &sMsg) { barStat->SetPanelText(kPanMsg, sMsg); }
void TfrmFamilyEdit::digitButtonClick() {
  if (FbtnDigit) FbtnDigit->click();
}
TzkEditLayer *TfrmFamilyEdit::layCurrent() const { return FEdit->EditLayers()->LayCurrent(); }
TGIS_Shape *TfrmFamilyEdit::shapeEdit() const {
  TzkEditLayer *cur = layCurrent();
  return cur ? cur->Shape() : nullptr;
}
double TfrmFamilyEdit::zoom() const {
  const TGIS_ViewerWnd *viewer = zkMainViewer();
  const double z = viewer ? viewer->Zoom() : 0;
  return z > 0 ? z : 1;
}

// ---- pages

std::vector<QWidget *> TfrmFamilyEdit::path() const {
  switch (FEdit->Func()) {
    case ffNew:
    case ffShapeSplit: return {tsEditFunction, tsDigit};
    case ffShapeEdit: return {tsEditFunction, tsSelectShapeEdit, tsDigit};
    case ffShapeEditAttr: return {tsEditFunction, tsSelectShapeEdit};
    case ffShapeDelete: return {tsEditFunction, tsSelectShapeEdit, tsConfirmDelete};
    default: return {tsEditFunction};
  }
}

void TfrmFamilyEdit::pageSetup(QWidget *Page) {
  const std::vector<QWidget *> pages = path();
  FiPageCount = int(pages.size());
  FiPageCur = 0;
  for (int i = 0; i < FiPageCount; ++i)
    if (pages[size_t(i)] == Page) FiPageCur = i;
  btnFirst->setEnabled(FiPageCur > 0);
  btnPrev->setEnabled(FiPageCur != 0);
  btnNext->setEnabled(true);
  btnNext->setDefault(true);
  if (pcPages->currentWidget() == tsDigit && Page != tsDigit && zkMainViewer() && zkDefs->GISCursor())
    zkDefs->GISCursor()->SetMovingCircleActive(false);
  pcPages->setCurrentWidget(Page);
  if (Page == tsSelectShapeEdit || Page == tsDigit) digitButtonClick();
  if (Page == tsConfirmDelete) btnConfirmDelete->setFocus();
  panMsg->setText(
      zkEditWizardHeader(Page == tsEditFunction, FEdit->FuncName(FEdit->Func()), FiPageCur + 1, FiPageCount, Page->windowTitle()));
  pageShown(Page);
}

void TfrmFamilyEdit::digitPageShow() {
  panDigit->clear();
  snapApply();
  if (FEdit->Func() == ffNew) {
    TGIS_LayerVector *lay = FEdit->Layers() ? FEdit->FuncNew()->Search4Layer(*FEdit->Layers()) : nullptr;
    if (!lay) {
      msg(QStringLiteral("Kunde ej aktivera lager att redigera ..."));
    } else {
      TzkEditLayer *E = FEdit->EditLayers()->Add(lay);
      FSketch = E->Sketch();
      E->SetShape(E->CreateShape());
      FSketch->SetShapeType(TGIS_ShapeType::Polygon);
      FSketch->PartAdd();
    }
  } else if (FEdit->Func() == ffShapeSplit && !FSketch) {
    splitLineStart(true);
  }
  if (!FSketch) return;
  const bool point = FSketch->ShapeType() == TGIS_ShapeType::Point;
  for (QPushButton *b : {panDeleteLastPoint, panPartReady, panSketchReady, panDeletePart, panDeleteSketch})
    b->setVisible(!point);
}

void TfrmFamilyEdit::splitLineStart(bool bNewShape) {
  TzkEditLayer *E = FEdit->EditLayers()->Add(FEdit->FuncSplit()->LayArc());
  FSketch = E->Sketch();
  FSketch->SetViewerWnd(zkMainViewer());
  if (bNewShape) E->SetShape(E->CreateShape());
  FSketch->SetShapeType(TGIS_ShapeType::Arc);
  FSketch->PartAdd();
}

// ---- navigation

void TfrmFamilyEdit::btnNextClick() {
  QWidget *page = pcPages->currentWidget();
  if (!pageLeaveOk()) return;
  const TzkFamilyFunc ff = FEdit->Func();
  QWidget *to = nullptr;
  if (page == tsDigit) {
    if (ff == ffNew || ff == ffShapeSplit) {
      pageSetup(tsDigit);
      digitPageShow();
      return;
    }
    to = ff == ffShapeEdit || ff == ffShapeEditAttr ? tsSelectShapeEdit : tsEditFunction;
  } else if (page == tsConfirmDelete) {
    to = tsSelectShapeEdit;
  } else if (page == tsSelectShapeEdit && ff == ffShapeEditAttr) {
    to = tsSelectShapeEdit;
  } else {
    const std::vector<QWidget *> pages = path();
    const auto it = std::find(pages.begin(), pages.end(), page);
    to = it != pages.end() && it + 1 != pages.end() ? *(it + 1) : page;
  }
  pageSetup(to);
  if (to == tsDigit) digitPageShow();
}

void TfrmFamilyEdit::btnPrevClick() {
  QWidget *page = pcPages->currentWidget();
  if (page == tsSelectShapeEdit || page == tsDigit) EditCancel(true);
  const std::vector<QWidget *> pages = path();
  const auto it = std::find(pages.begin(), pages.end(), page);
  QWidget *to = it != pages.end() && it != pages.begin() ? *(it - 1) : tsEditFunction;
  pageSetup(to);
  if (to == tsDigit) digitPageShow();
}

void TfrmFamilyEdit::btnFirstClick() {
  EditCancel(true);
  pageSetup(tsEditFunction);
}

void TfrmFamilyEdit::lbEditFunctionClick() {
  const QListWidgetItem *item = lbEditFunction->currentItem();
  if (!item) return;
  FEdit->SetFunction(item->data(Qt::UserRole).toInt());
  pageSetup(pcPages->currentWidget());
}

void TfrmFamilyEdit::lbEditFunctionDblClick() {
  lbEditFunctionClick();
  btnNextClick();
}

// ---- leave checks

bool TfrmFamilyEdit::pageLeaveOk() {
  msg(QString());
  QWidget *page = pcPages->currentWidget();
  if (page == tsEditFunction) return leaveFunction();
  if (page == tsSelectShapeEdit) return leaveSelect();
  if (page == tsDigit) return leaveSketch();
  if (page == tsConfirmDelete) return leaveConfirm();
  return true;
}

bool TfrmFamilyEdit::leaveFunction() {
  if (!lbEditFunction->currentItem() || FEdit->Func() == ffNone) {
    msg(QStringLiteral("Redigeringsfunktion måste väljas ..."));
    return false;
  }
  if (FEdit->Func() == ffShapeSplit) splitLineStart(true);
  return true;
}

bool TfrmFamilyEdit::describe(TGIS_Shape *&Shape) {
  if (!FWindowKind.Describe) throw Exception(QStringLiteral("Internt fel: redigeringen saknar sitt beskrivningsfönster."));
  return FWindowKind.Describe(this, Shape);
}

void TfrmFamilyEdit::record(TGIS_Shape *Shape) {
  TzkEditHistory *hist = FEdit->History();
  hist->TransactionInitialize()->ShapesPost()->Add(Shape);
  hist->TransactionFinalize();
}

bool TfrmFamilyEdit::leaveSelect() {
  TGIS_Shape *obj = shapeEdit();
  if (!obj) {
    msg(QStringLiteral("Inget objekt valt ..."));
    return false;
  }
  FEdit->History()->SetShpPrior1(obj);
  if (FEdit->Func() != ffShapeEditAttr || !FEdit->Kind().LayerIs || !FEdit->Kind().LayerIs(obj->Layer())) return true;
  if (describe(obj)) {
    record(obj);
    msg(FWindowKind.MsgAttrChanged);
    EditCancel(false);
    return true;
  }
  msg(QStringLiteral("Ändring avbruten ..."));
  EditCancel(true);
  return false;
}

bool TfrmFamilyEdit::leaveSketch() {
  TzkEditLayer *cur = layCurrent();
  if (!FSketch || !cur) {
    msg(QStringLiteral("Kunde ej aktivera lager att redigera ..."));
    return false;
  }
  if (!FSketch->SketchOk()) {
    msg(FSketch->Msg());
    FSketch->SketchDraw();
    return false;
  }
  const TzkFamilyFunc ff = FEdit->Func();
  TGIS_Shape *obj = cur->Shape();
  if (ff == ffShapeSplit) {
    TGIS_Shape *p1 = nullptr, *p2 = nullptr;
    if (!FEdit->FuncSplit()->Search4Polys(*FSketch, p1, p2)) {
      msg(QStringLiteral("Kan inte dela objekt ... %1").arg(FEdit->FuncSplit()->FailReason()).trimmed());
      FSketch->SketchDraw();
      return false;
    }
    // The split layer's changes are saved with the others.
    FEdit->EditLayers()->Add(p1->Layer());
    FSketch->SketchReset();
    FSketch->SketchDraw();
    splitLineStart(false);
    msg(QStringLiteral("Objekt delat ..."));
    repaintMap();
    return true;
  }
  if (FWindowKind.OverlapCheck && !FSketch->CheckOverLap2Siblings(cur->Layer(), obj ? obj->Uid() : TGIS_Uid(-1))) {
    FSketch->SketchDraw();
    return false;
  }
  if (!obj) {
    msg(QStringLiteral("Kunde ej aktivera lager att redigera ..."));
    return false;
  }
  FSketch->AssignTo(obj);
  repaintMap();
  if (!describe(obj)) return false;
  record(obj);
  msg(ff == ffNew ? FWindowKind.MsgCreated : FWindowKind.MsgChanged);
  EditCancel(false);
  return true;
}

bool TfrmFamilyEdit::leaveConfirm() {
  TGIS_Shape *obj = shapeEdit();
  if (!obj) {
    msg(QStringLiteral("Inget objekt valt ..."));
    return false;
  }
  TzkEditHistory *hist = FEdit->History();
  // The log point comes first and stays when the deletion is undone: the replication skips a
  // logged record that the client still holds.
  TzkRBPReplicaShpBase *log = FEdit->EditLayers()->Replica();
  TzkEditHistoryItem *item = hist->TransactionInitialize();
  if (log) log->DoDelete(obj);
  obj->Delete();
  item->ShapesPost()->Add(obj);
  hist->TransactionFinalize();
  repaintMap();
  EditCancel(false);
  return true;
}

void TfrmFamilyEdit::EditCancel(bool bDelete) {
  if (!FSketch) return;
  FSketch->SketchReset();
  FSketch->SketchDraw();
  TzkEditHistory *hist = FEdit->History();
  TzkEditLayer *cur = layCurrent();
  if (hist->ShpPrior1()) {
    zkShapePriorRestore(hist->ShpPrior1());
  } else if (cur && cur->Shape() && cur->Shape()->IsNewShape() && (bDelete || cur->Shape()->IsEmpty())) {
    // Only a new shape goes, never an existing one; an empty one is never worth keeping.
    cur->Shape()->Delete();
  }
  zkShapePriorRestore(hist->ShpPrior2());
  hist->SetShpPrior1(nullptr);
  hist->SetShpPrior2(nullptr);
  if (cur) cur->SetShape(nullptr);
  // The cutting line is nothing to save.
  TGIS_LayerVector *arc = FEdit->FuncSplit()->LayArc();
  if (arc->MustSave()) arc->RevertShapes();
  FEdit->EditLayers()->SetLayCurrent(nullptr);
  FSketch = nullptr;
  repaintMap();
}

// ---- save, undo, redo

TzkEditWizardOps TfrmFamilyEdit::ops() {
  TzkEditWizardOps o;
  o.History = FEdit->History();
  o.Layers = FEdit->EditLayers();
  o.Sketch = [this] { return FSketch; };
  o.Cancel = [this](bool bDelete) { EditCancel(bDelete); };
  o.Home = [this] { pageSetup(tsEditFunction); };
  o.Msg = [this](const QString &s) { msg(s); };
  return o;
}

void TfrmFamilyEdit::btnSaveClick() { zkEditWizardSave(ops()); }
void TfrmFamilyEdit::btnUnDoClick() { zkEditWizardHistoryStep(ops(), true); }
void TfrmFamilyEdit::btnReDoClick() { zkEditWizardHistoryStep(ops(), false); }

// ---- window life

void TfrmFamilyEdit::FormCloseQuery(bool &CanClose) {
  if (FEdit->HasEdits()) {
    if (MessageDlgLocalized(QStringLiteral("Det finns redigeringar som ej är sparade. Vill du stänga redigeringen i alla "
                                           "fall?"),
                            mtConfirmation, {mbYes, mbNo}) != mrYes) {
      CanClose = false;
      return;
    }
    EditCancel(true);
    FEdit->EditLayers()->RevertAll();
    msg(QStringLiteral("Samtliga redigeringar ångrade"));
    return;
  }
  EditCancel(true);
}

void TfrmFamilyEdit::closeEvent(QCloseEvent *Event) {
  bool canClose = true;
  FormCloseQuery(canClose);
  if (!canClose) {
    Event->ignore();
    return;
  }
  QWidget::closeEvent(Event);
}

void TfrmFamilyEdit::showEvent(QShowEvent *Event) {
  QWidget::showEvent(Event);
  if (Event->spontaneous()) return;
  if (FbtnDigit) FbtnDigit->show();
  if (FbtnEditFunctions) FbtnEditFunctions->hide();
  FpntWorld = FpntWorldPrev = GisPoint(-1, -1);
  FTicPntCurrent = FTicPntPrev = 0;
  FbVertexIsDragged = false;
  digitButtonClick();
  pageSetup(tsEditFunction);
  TzkEditHistory *hist = FEdit->History();
  hist->SetSaveButton(btnSave);
  hist->SetUnDoButton(btnUnDo);
  hist->SetReDoButton(btnReDo);
  hist->Clear();
}

void TfrmFamilyEdit::hideEvent(QHideEvent *Event) {
  QWidget::hideEvent(Event);
  if (Event->spontaneous()) return;
  // The window hides when it closes, also when the program's close query hides it.
  if (zkDefs) zkDefs->SetShapeSelected(nullptr);
  repaintMap();
  FEdit->History()->Clear();
  if (FbtnDigit) FbtnDigit->hide();
  if (FbtnEditFunctions) FbtnEditFunctions->show();
  if (zkMainViewer() && zkDefs->GISCursor()) zkDefs->GISCursor()->SetMovingCircleActive(false);
  if (FbtnButton2Restore) FbtnButton2Restore->click();
}

bool TfrmFamilyEdit::event(QEvent *Event) {
  if (Event->type() == QEvent::WindowActivate) btnPaste->setEnabled(TzkClipBoardShape().HasData());
  return QWidget::event(Event);
}

// ---- map input

TzkSearchVertexType TfrmFamilyEdit::vertexHover(int X, int Y) {
  FpntMouse = QPoint(X, Y);
  TGIS_ViewerWnd *viewer = zkMainViewer();
  if (viewer) FpntWorld = viewer->ScreenToMap(FpntMouse);
  if (!layCurrent() || !FSketch) return svtNone;
  FSketch->SetSelectDistance(3 / zoom());
  const TzkSearchVertexType h = FSketch->VertexSearch(FpntWorld);
  if (viewer) {
    switch (h) {
      case svtNone: viewer->setCursor(TGIS_ViewerWnd::EditCursor()); break;
      case svtExistant: viewer->setCursor(Qt::SizeAllCursor); break;
      case svtNew: viewer->setCursor(Qt::CrossCursor); break;
    }
  }
  return h;
}

void TfrmFamilyEdit::DigitMouseDown(QObject *, Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y) {
  if (pcPages->currentWidget() != tsDigit) return;
  // The second press of a double-click drags nothing: its release does the work.
  if (quint32(FTickClock() - FTicPntPrev) <= FMouseDoubleClickTime) return;
  if (Button != Qt::LeftButton || vertexHover(X, Y) != svtExistant) return;
  FbVertexIsDragged = true;
  FiVertexDragPart = FSketch->VertexCurPart();
  FiVertexDragPoint = FSketch->VertexCurPoint();
  FpntVertexPoint = FSketch->VertexCur1();
  if (TGIS_ViewerWnd *viewer = zkMainViewer()) viewer->setCursor(Qt::SizeAllCursor);
}

void TfrmFamilyEdit::DigitMouseMove(QObject *, Qt::KeyboardModifiers, int X, int Y) {
  if (pcPages->currentWidget() != tsDigit) return;
  if (!FbVertexIsDragged) vertexHover(X, Y);
  if (zkMainViewer() && zkDefs->GISCursor()) zkDefs->GISCursor()->Show(QPoint(X, Y));
}

void TfrmFamilyEdit::DigitKeyUp(QObject *, int &Key, Qt::KeyboardModifiers) {
  if (pcPages->currentWidget() != tsDigit) return;
  if (Key == Qt::Key_Delete) {
    switch (vertexHover(FpntMouse.x(), FpntMouse.y())) {
      case svtNone: panDeleteLastPointClick(); break;
      case svtExistant:
        FSketch->VertexDelete();
        FSketch->SketchDraw();
        msg(QStringLiteral("Punkt borttagen"));
        break;
      case svtNew: break;
    }
  } else if (Key == Qt::Key_F2) {
    panSketchReadyClick();
  }
}

void TfrmFamilyEdit::DigitMouseUp(QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
  if (pcPages->currentWidget() == tsDigit)
    sketchRelease(X, Y);
  else if (pcPages->currentWidget() == tsSelectShapeEdit)
    selectAt(X, Y);
}

void TfrmFamilyEdit::sketchRelease(int X, int Y) {
  if (!layCurrent() || !FSketch) return;
  FTicPntCurrent = FTickClock();
  const TzkSearchVertexType h = vertexHover(X, Y);
  bool bPartSelect = false;
  // A vertex pressed and let go where it was is a click on it, not a drag.
  if (FbVertexIsDragged && h == svtExistant && zkDistance(FpntVertexPoint, FSketch->VertexCur1()) <= 1) {
    FbVertexIsDragged = false;
    bPartSelect = true;
  }
  QString snapMsg;
  if (FbSnapActive) {
    if (TGIS_ViewerWnd *viewer = zkMainViewer()) {
      const QRect px = viewer->MapToScreenRect(GisExtent(0, 0, FdSnapDist, 0));
      FSketch->SetSnapDistance((px.right() + 1 - px.left()) / zoom());
    }
    FSketch->SetSnapLayer(TzkEditLayers::SnapLayerChosen(cmbSnapLayer, snapMsg));
    FpntWorld = FSketch->VertexSnap(FpntWorld);
  }
  if (bPartSelect) {
    if (FSketch->PartOk()) FSketch->PartSelect(FpntWorld);
    msg(FSketch->Msg());
  } else if (FbVertexIsDragged) {
    FSketch->VertexDrop(FpntWorld, h, FiVertexDragPart, FiVertexDragPoint);
    if (TGIS_ViewerWnd *viewer = zkMainViewer()) viewer->setCursor(TGIS_ViewerWnd::EditCursor());
    msg(QStringLiteral("Punkt flyttad"));
  } else if (h == svtNone) {
    FSketch->VertexAddLast(FpntWorld, true);
    msg(FSketch->Msg().isEmpty() ? QStringLiteral("Punkt skapad") : FSketch->Msg());
  } else if (h == svtExistant) {
    if (FSketch->VertexCurPart() < FSketch->PartCount() - 1) {
      FSketch->VertexAddLast(FSketch->VertexCur1(), true);
      msg(QStringLiteral("Punkt skapad"));
    } else if (FSketch->VertexCurPoint() == 0) {
      panPartReadyClick();
    } else if (quint32(FTicPntCurrent - FTicPntPrev) < FMouseDoubleClickTime &&
               zkDistance(FpntWorldPrev, FpntWorld) < 1) {
      FTicPntPrev = FTickClock();
      FbVertexIsDragged = false;
      panSketchReadyClick();
      return;
    }
  } else {
    FSketch->VertexInsert(FpntWorld);
    msg(QStringLiteral("Punkt skapad längs befintlig linje"));
  }
  if (!snapMsg.isEmpty()) msg(snapMsg);
  if (FSketch) FSketch->SketchDraw();
  FpntWorldPrev = FpntWorld;
  FTicPntPrev = FTickClock();
  FbVertexIsDragged = false;
}

void TfrmFamilyEdit::selectAt(int X, int Y) {
  TGIS_ViewerWnd *viewer = zkMainViewer();
  if (!viewer) return;
  FpntMouse = QPoint(X, Y);
  FpntWorld = viewer->ScreenToMap(FpntMouse);
  const TzkFamilyEditKind &kind = FEdit->Kind();
  TGIS_Shape *best =
      zkNearestShape(FpntWorld, 5 / zoom(), [&kind](const TGIS_LayerVector *lay) { return kind.LayerIs && kind.LayerIs(lay); });
  editShapeNone();
  if (!best || !best->Layer()) return;
  editShapeTake(best);
  btnNextClick();
}

void TfrmFamilyEdit::editShapeNone() {
  FEdit->EditLayers()->SetLayCurrent(nullptr);
  FSketch = nullptr;
}

void TfrmFamilyEdit::editShapeTake(TGIS_Shape *Shape) {
  TzkEditLayer *E = FEdit->EditLayers()->Add(Shape->Layer());
  E->SetShape(Shape->MakeEditable());
  FSketch = E->Sketch();
}

// ---- sketch page commands

void TfrmFamilyEdit::panDeleteLastPointClick() { sketchCommand(scDeleteLastPoint); }

void TfrmFamilyEdit::panPartReadyClick() { sketchCommand(scPartReady); }

void TfrmFamilyEdit::sketchCommand(int Cmd) {
  if (!FSketch) return;
  bool bDigit = false;
  const QString sMsg = zkSketchCommand(*FSketch, TzkSketchCommand(Cmd), bDigit);
  if (bDigit) digitButtonClick();
  msg(sMsg);
}

void TfrmFamilyEdit::panSketchReadyClick() { btnNextClick(); }

void TfrmFamilyEdit::panDeletePartClick() { sketchCommand(scDeletePart); }

void TfrmFamilyEdit::panDeleteSketchClick() { sketchCommand(scDeleteSketch); }

void TfrmFamilyEdit::panClipToSameByClick() {
  if (FSketch) msg(FSketch->ClipToSameBy());
}

void TfrmFamilyEdit::btnPasteClick() {
  if (FSketch && shapeEdit()) msg(FSketch->AssignFromClipboard(shapeEdit(), QStringLiteral("ID")));
}

void TfrmFamilyEdit::snapApply() {
  FbSnapActive = cbSnap->isChecked();
  zkSnapCursorApply(FbSnapActive, FdSnapDist);
}

void TfrmFamilyEdit::cbSnapClick() { snapApply(); }

void TfrmFamilyEdit::edtSnapDistChange() {
  msg(QString());
  if (!zkSnapDistanceRead(edtSnapDist->text(), FdSnapDist)) msg(QStringLiteral("Felaktigt värde för vidhäftningsavstånd"));
  snapApply();
}
