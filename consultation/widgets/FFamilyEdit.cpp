/*
 * Runs a step-by-step editor for one family of map objects. The chosen function decides the path
 * of pages, map clicks pick an object or build a sketch, and stepDone does a page's work and
 * decides whether it may be left. A created or changed object is described, recorded in the
 * history and closed through EditCancel, which also serves as the undo of an unfinished edit.
 * FSketch and the current edit layer carry the state between steps and are cleared together, so a
 * null in either means that nothing is being drawn.
 */
#include "consultation/widgets/FFamilyEdit.h"

#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "editing/zkEditHistory.h"
#include "editing/widgets/zkEditLayers.h"
#include "editing/widgets/zkGISCursor.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "platform/Exception.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>

#include <cmath>

namespace {

void repaintMap() {
  if (TGIS_ViewerWnd *viewer = zkMainViewer()) viewer->InvalidateWholeMap();
}

// New objects and splits go straight to drawing, as neither needs an object picked first; the
// other functions start from a chosen object.
TzkEditPath familyPath(TzkFamilyFunc ff) {
  switch (ff) {
    case ffNew:
    case ffShapeSplit: return epSketch;
    case ffShapeEdit: return epObjectSketch;
    case ffShapeEditAttr: return epObjectDescribe;
    case ffShapeDelete: return epObjectDelete;
    default: return epNone;
  }
}

}  // namespace

// The double-click interval is held at 0 or above before it becomes unsigned, since a negative
// value would turn into an enormous one.
TfrmFamilyEdit::TfrmFamilyEdit(const TzkFamilyEditKind &Kind, const TzkFamilyEditWindowKind &WindowKind, QWidget *Owner,
                               TzkFamilyEdit *Edit)
    // Previous on the confirmation page keeps the object chosen.
    : TfrmStepEditor(false, WindowKind.ObjectName, WindowKind.Caption, WindowKind.Key, WindowKind.PageControlName, Owner),
      FWindowKind(WindowKind),
      FMouseDoubleClickTime(quint32(std::max(0, QApplication::doubleClickInterval()))),
      FTickClock(zkTickCount) {
  FEdit = Edit ? Edit : new TzkFamilyEdit(Kind);
  // The window becomes the controller's parent and so deletes it, whether it was passed in or
  // created here.
  FEdit->setParent(this);
  sketchPageBuild("panDigit", {});
  confirmPageBuild();

  TzkValueList funcs;
  FEdit->PopulateStrings4Func(funcs);
  functionsFill(funcs);
  lbEditFunctionClick();
}

TfrmFamilyEdit::~TfrmFamilyEdit() = default;

// ---- properties and start

void TfrmFamilyEdit::SetTickClock(TzkTickClock Value) {
  // An empty clock is replaced by the default one, so the mouse code can call FTickClock without
  // testing it.
  FTickClock = Value ? std::move(Value) : TzkTickClock(zkTickCount);
}

bool TfrmFamilyEdit::prepareEdit() { return FEdit->Prepare(this, Legend()); }
TzkEditLayers *TfrmFamilyEdit::editLayers() const { return FEdit->EditLayers(); }
TzkEditHistory *TfrmFamilyEdit::history() const { return FEdit->History(); }
double TfrmFamilyEdit::zoom() const {
  const TGIS_ViewerWnd *viewer = zkMainViewer();
  const double z = viewer ? viewer->Zoom() : 0;
  // Callers divide by this value, so a missing viewer or a zoom of 0 gives 1.
  return z > 0 ? z : 1;
}

// ---- pages

TzkEditPath TfrmFamilyEdit::functionSet(int Value) {
  FEdit->SetFunction(Value);
  // The path follows the function the controller holds after the call, not the number passed in.
  return familyPath(FEdit->Func());
}

QString TfrmFamilyEdit::funcName() const { return FEdit->FuncName(FEdit->Func()); }

void TfrmFamilyEdit::digitPageShow() {
  lblDigitText->clear();
  snapApply();
  if (FEdit->Func() == ffNew) {
    sketchNewShape(FEdit->Layers() ? FEdit->FuncNew()->Search4Layer(*FEdit->Layers()) : nullptr, TGIS_ShapeType::Polygon);
  } else if (FEdit->Func() == ffShapeSplit && !FSketch) {
    // leaveFunction has normally started the cutting line already; this covers arriving here
    // without one, since EditCancel clears the sketch.
    lineSketchStart(FEdit->FuncSplit()->LayArc(), true);
  }
  if (!FSketch) return;
  const bool point = FSketch->ShapeType() == TGIS_ShapeType::Point;
  for (QPushButton *b : {panDeleteLastPoint, panPartReady, panSketchReady, panDeletePart, panDeleteSketch})
    b->setVisible(!point);
}

// ---- leave checks

bool TfrmFamilyEdit::stepDone(TzkEditStep Step) {
  // False keeps the wizard on its page. Steps without a check of their own may always be left.
  switch (Step) {
    case esFunction: return leaveFunction();
    case esObject: return leaveSelect();
    case esSketch: return leaveSketch();
    case esConfirmDelete: return leaveConfirm();
    default: return true;
  }
}

bool TfrmFamilyEdit::leaveFunction() {
  if (!lbEditFunction->currentItem() || FEdit->Func() == ffNone) {
    msg(QStringLiteral("Redigeringsfunktion måste väljas ..."));
    return false;
  }
  if (FEdit->Func() == ffShapeSplit) lineSketchStart(FEdit->FuncSplit()->LayArc(), true);
  return true;
}

// Shape is a reference to the pointer, so the describing window can put another shape in its
// place; callers go on with what comes back.
bool TfrmFamilyEdit::describe(TGIS_Shape *&Shape) {
  if (!FWindowKind.Describe) throw Exception(QStringLiteral("Internt fel: redigeringen saknar sitt beskrivningsfönster."));
  return FWindowKind.Describe(this, Shape);
}

// Call this only once the object has its final geometry and values, because the transaction is
// opened and closed around this one shape.
void TfrmFamilyEdit::record(TGIS_Shape *Shape) {
  TzkEditHistory *hist = FEdit->History();
  hist->TransactionInitialize()->ShapesPost()->Add(Shape);
  hist->TransactionFinalize();
}

bool TfrmFamilyEdit::leaveSelect() {
  TGIS_Shape *obj = shapeChosen();
  if (!obj) return false;
  FEdit->History()->SetShpPrior1(obj);
  // Only the describe function finishes on this page. The others return here and do their work on
  // a later page.
  if (FEdit->Func() != ffShapeEditAttr || !FEdit->Kind().LayerIs || !FEdit->Kind().LayerIs(obj->Layer())) return true;
  if (describe(obj)) {
    record(obj);
    msg(FWindowKind.MsgAttrChanged);
    // EditCancel closes successful edits as well. False means that a new shape with content is
    // kept.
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
  // Splitting comes before the overlap and object checks, because the sketch is then a cutting
  // line and not the outline of an object.
  if (ff == ffShapeSplit) {
    if (!sketchSplit(*FEdit->FuncSplit())) {
      FSketch->SketchDraw();
      return false;
    }
    FSketch->SketchDraw();
    // The next cutting line is ready at once, so another cut can follow without choosing the
    // function again.
    lineSketchStart(FEdit->FuncSplit()->LayArc(), false);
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
  // The outline goes into the object before the description opens, so the window describes the new
  // geometry. If the description is refused, the page stays with its sketch and the object is not
  // recorded.
  FSketch->AssignTo(obj);
  repaintMap();
  if (!describe(obj)) return false;
  record(obj);
  msg(ff == ffNew ? FWindowKind.MsgCreated : FWindowKind.MsgChanged);
  EditCancel(false);
  return true;
}

bool TfrmFamilyEdit::leaveConfirm() {
  TGIS_Shape *obj = shapeChosen();
  if (!obj) return false;
  TzkEditHistory *hist = FEdit->History();
  // The log point comes first and stays when the deletion is undone: the replication skips a
  // logged record that the client still holds.
  TzkRBPReplicaShpBase *log = FEdit->EditLayers()->Replica();
  TzkEditHistoryItem *item = hist->TransactionInitialize();
  if (log) log->DoDelete(obj);
  obj->Delete();
  // The object is used again after Delete, so Delete must leave the pointer valid.
  item->ShapesPost()->Add(obj);
  hist->TransactionFinalize();
  repaintMap();
  EditCancel(false);
  return true;
}

// Does nothing without a sketch, so a repeated call is harmless. With bDelete true a new shape is
// removed whatever it holds, with false only when it is empty; this applies only when the history
// holds no first prior shape.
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

// ---- window life

void TfrmFamilyEdit::FormCloseQuery(bool &CanClose) {
  // The question comes before anything is undone, so answering no leaves the drawing as it was.
  if (FEdit->HasEdits()) {
    if (MessageDlgLocalized(QStringLiteral("Det finns redigeringar som ej är sparade. Vill du stänga redigeringen i alla "
                                           "fall?"),
                            mtConfirmation, {mbYes, mbNo}) != mrYes) {
      CanClose = false;
      return;
    }
    // The unfinished sketch is dropped before the layers are reverted, while its shape can still
    // be reached.
    EditCancel(true);
    FEdit->EditLayers()->RevertAll();
    msg(QStringLiteral("Samtliga redigeringar ångrade"));
    return;
  }
  // A sketch that has not reached the layers as an edit is dropped without a question.
  EditCancel(true);
}

void TfrmFamilyEdit::digitStart() {
  FpntWorld = FpntWorldPrev = GisPoint(-1, -1);
  // Zero ticks keep the first press on the page from being taken as the second half of a
  // double-click.
  FTicPntCurrent = FTicPntPrev = 0;
  FbVertexIsDragged = false;
  digitButtonClick();
}

// ---- map input

TzkSearchVertexType TfrmFamilyEdit::vertexHover(int X, int Y) {
  // The position is kept because a key press carries none; MapKeyUp searches again from here.
  FpntMouse = QPoint(X, Y);
  TGIS_ViewerWnd *viewer = zkMainViewer();
  if (viewer) FpntWorld = viewer->ScreenToMap(FpntMouse);
  if (!layCurrent() || !FSketch) return svtNone;
  // The catch distance is in map units and grows as the zoom falls: at zoom 0.5 it is 3 / 0.5 = 6.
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

// Starts a drag when the left button goes down on an existing vertex. The tick difference is taken
// as unsigned 32-bit, so it survives the counter starting over: from 4294967290 to 10 is 16 ticks.
void TfrmFamilyEdit::MapMouseDown(const TzkMapMouse &M) {
  if (pcPages->currentWidget() != tsDigit) return;
  // The second press of a double-click drags nothing: its release does the work.
  if (quint32(FTickClock() - FTicPntPrev) <= FMouseDoubleClickTime) return;
  if (M.Button != Qt::LeftButton || vertexHover(M.Pixel.x(), M.Pixel.y()) != svtExistant) return;
  FbVertexIsDragged = true;
  // Part and point are remembered because the search at release may find another vertex or none.
  // The position lets the release tell a click from a drag.
  FiVertexDragPart = FSketch->VertexCurPart();
  FiVertexDragPoint = FSketch->VertexCurPoint();
  FpntVertexPoint = FSketch->VertexCur1();
  if (TGIS_ViewerWnd *viewer = zkMainViewer()) viewer->setCursor(Qt::SizeAllCursor);
}

void TfrmFamilyEdit::MapMouseMove(const TzkMapMouse &M) {
  if (pcPages->currentWidget() != tsDigit) return;
  // No search during a drag, so the move cursor stays in place.
  if (!FbVertexIsDragged) vertexHover(M.Pixel.x(), M.Pixel.y());
  if (zkMainViewer() && zkGISCursor(zkDefs)) zkGISCursor(zkDefs)->Show(M.Pixel);
}

void TfrmFamilyEdit::MapKeyUp(int &Key, Qt::KeyboardModifiers) {
  if (pcPages->currentWidget() != tsDigit) return;
  if (Key == Qt::Key_Delete) {
    // Over a vertex Delete removes that vertex, over a line it does nothing, and elsewhere it
    // takes the last point. Without a sketch the search gives svtNone, so the vertex branch always
    // has one.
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

void TfrmFamilyEdit::MapMouseUp(const TzkMapMouse &M) {
  if (pcPages->currentWidget() == tsDigit)
    sketchRelease(M.Pixel.x(), M.Pixel.y());
  else if (pcPages->currentWidget() == tsSelectShapeEdit)
    selectAt(M.Pixel.x(), M.Pixel.y());
}

// What was hit is judged from the raw pointer position, and snapping then moves only the point to
// be placed. Free ground appends a point and a line gets a new vertex; a press on a vertex ends as
// a part selection, or as a move if it was dragged.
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
    if (TGIS_ViewerWnd *viewer = zkMainViewer())
      FSketch->SetSnapDistance(zkSnapDistance(*viewer, GisExtent(0, 0, FdSnapDist, 0)));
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
    // A vertex of an earlier part lends its exact position to a new last point; with three parts
    // that means parts 0 and 1. In the last part the first vertex completes the part, and a
    // double-click on another one completes the sketch.
    if (FSketch->VertexCurPart() < FSketch->PartCount() - 1) {
      FSketch->VertexAddLast(FSketch->VertexCur1(), true);
      msg(QStringLiteral("Punkt skapad"));
    } else if (FSketch->VertexCurPoint() == 0) {
      panPartReadyClick();
    } else if (quint32(FTicPntCurrent - FTicPntPrev) < FMouseDoubleClickTime &&
               zkDistance(FpntWorldPrev, FpntWorld) < 1) {
      // Tick and drag state are settled before the call, which may leave the page and clear
      // FSketch; the return skips the code below that would use it.
      FTicPntPrev = FTickClock();
      FbVertexIsDragged = false;
      panSketchReadyClick();
      return;
    }
  } else {
    FSketch->VertexInsert(FpntWorld);
    msg(QStringLiteral("Punkt skapad längs befintlig linje"));
  }
  // Shown last, so that the snap message is not replaced by the one for the point.
  if (!snapMsg.isEmpty()) msg(snapMsg);
  if (FSketch) FSketch->SketchDraw();
  // Place and time of this release are what the next one is measured against to recognise a
  // double-click.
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
  // Searches only the family's own layers, within a radius that follows the zoom: at 0.25 it is 5
  // / 0.25 = 20 map units.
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
  // The shape returned by MakeEditable is the one to work on, as it may differ from the one passed
  // in.
  E->SetShape(Shape->MakeEditable());
  FSketch = E->Sketch();
}
