/*
 * Turns the map's mouse and key events into edits of a sketch: adding, inserting, moving and
 * deleting vertices, starting parts, picking a shape to edit. It also buffers sketches and
 * selections. A press records its position and the vertex it took, moves update the cursor, and
 * the release does the work according to FDigitMode. Hit tests rewrite FpntMouse and FpntWorld, so
 * positions needed later are saved in fields of their own. Handlers set by the owner replace or
 * complete built-in steps and may change the current layer or sketch.
 */
#include "editing/widgets/zkDigit.h"

#include "core/widgets/zkDefsWindows.h"
#include "core/zkSplash.h"
#include "core/zkDefs.h"
#include "core/zkException.h"
#include "editing/widgets/zkEditLayers.h"
#include "editing/widgets/zkEditSketch.h"
#include "editing/widgets/zkGISCursor.h"
#include "kit/GisCS.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/GisTopology.h"
#include "kit/widgets/GisViewer.h"
#include "platform/widgets/WaitCursor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <cmath>
#include <limits>

namespace {

// The layer of a table-of-contents node, as the legend stores it.
TGIS_Layer *nodeLayer(const QTreeWidgetItem *node) {
  return TGIS_LayerHandle::FromVariant(node->data(0, Qt::UserRole)).Layer();
}

void collectNodes(QTreeWidgetItem *node, std::vector<QTreeWidgetItem *> &out) {
  out.push_back(node);
  for (int i = 0; i < node->childCount(); ++i) collectNodes(node->child(i), out);
}


} // namespace

// Milliseconds cut to 32 bits, which wrap after about 49.7 days. Intervals must be taken as an
// unsigned 32-bit difference: from 0xFFFFFFF0 to 0x10 gives 0x20, 32 ms, across the wrap.
quint32 zkTickCount() {
  QElapsedTimer t;
  t.start();
  return quint32(t.msecsSinceReference());
}

// The box is measured in pixels and its width divided by the zoom, which gives map units again: 20
// pixels at zoom 2 is 10. Only the width of Dist counts, and a zoom that is not positive is taken
// as 1.
double zkSnapDistance(const TGIS_ViewerBase &Viewer, const TGIS_Extent &Dist) {
  const QRect px = Viewer.MapToScreenRect(Dist);
  const double z = Viewer.Zoom();
  return (px.right() - px.left()) / (z > 0 ? z : 1);
}

TzkDigit::TzkDigit(QObject *Owner)
    : QObject(Owner), SnapDistanceMap(GisExtent(0, 0, 0, 0)),
      FMouseDoubleClickTime(quint32(std::max(0, QApplication::doubleClickInterval()))), FTickClock(zkTickCount) {
  if (!zkDefs) throw Exception(QStringLiteral("Internt fel: digitaliseringen behöver programmets definitioner."));
  FViewerWnd = zkDefs->ViewerWnd();
}

TzkDigit::~TzkDigit() = default;

void TzkDigit::SetTickClock(TzkTickClock Value) { FTickClock = Value ? std::move(Value) : TzkTickClock(zkTickCount); }

double TzkDigit::zoom() const {
  const double z = FViewerWnd ? FViewerWnd->Zoom() : 0;
  return z > 0 ? z : 1;
}

void TzkDigit::Prepare() {
  FpntWorld = FpntWorldPrev = GisPoint(-1, -1);
  // With the previous tick at 0, the next press counts as a first press once the clock is past the
  // double-click time.
  FTicPntPrev = FTicPntCurrent = 0;
  if (FbtnDigit) {
    FbtnDigit->show();
    FbtnDigit->click();
  }
  if (FbtnEditFunctions) FbtnEditFunctions->hide();
  zkGISCursor(zkDefs)->Prepare();
}

void TzkDigit::ShowMsg(const QString &sMsg) {
  if (OnShowMsg) OnShowMsg(sMsg);
}

void TzkDigit::buttonDigitClick() {
  if (FbtnDigit) FbtnDigit->click();
}

// Besides giving its answer, this moves FpntMouse and FpntWorld to the given pixel and sets the
// cursor. The reach is 3 pixels, turned into map units: 6 units at zoom 0.5. An answer other than
// svtNone implies a non-null FSketch, which callers rely on.
TzkSearchVertexType TzkDigit::VertexHitTest(int X, int Y) {
  FpntMouse = QPoint(X, Y);
  if (FViewerWnd) FpntWorld = FViewerWnd->ScreenToMap(FpntMouse);
  if (!FEditLayers || !FEditLayers->LayCurrent() || !FSketch) return svtNone;
  FSketch->SetSelectDistance(3 / zoom());
  const TzkSearchVertexType h = FSketch->VertexSearch(FpntWorld);
  if (FViewerWnd) {
    switch (h) {
    case svtNone: FViewerWnd->setCursor(TGIS_ViewerWnd::EditCursor()); break;
    case svtExistant: FViewerWnd->setCursor(Qt::SizeAllCursor); break;
    case svtNew: FViewerWnd->setCursor(Qt::CrossCursor); break;
    }
  }
  return h;
}

// Run before each snap, since the box's size in pixels and the distance derived from it follow the
// current zoom.
void TzkDigit::snapDistanceSet() {
  if (!FViewerWnd || !FSketch) return;
  FSnapDistanceScreen = FViewerWnd->MapToScreenRect(SnapDistanceMap);
  FSketch->SetSnapDistance(zkSnapDistance(*FViewerWnd, SnapDistanceMap));
}

// ---- map events

void TzkDigit::MapMouseDown(const TzkMapMouse &M) {
  // Every press is where its release puts a new point, the second one of a double-click too.
  FpntMouse = M.Pixel;
  // Kept apart from FpntWorld, which the hit tests of later moves overwrite before the release.
  if (FViewerWnd) FpntWorldDown = FViewerWnd->ScreenToMap(FpntMouse);
  // The second press of a double-click: its release does the work.
  if (quint32(FTickClock() - FTicPntPrev) <= FMouseDoubleClickTime) return;
  // Part, point and position are saved now because the hit test at the release can settle on
  // another vertex. Point sketches are not dragged; a release over their vertex is handled as an
  // ordinary hit.
  if (M.Button == Qt::LeftButton && VertexHitTest(M.Pixel.x(), M.Pixel.y()) == svtExistant) {
    FbVertexIsDragged = FSketch->ShapeType() != TGIS_ShapeType::Point;
    FiVertexDragPart = FSketch->VertexCurPart();
    FiVertexDragPoint = FSketch->VertexCurPoint();
    FpntVertexPoint = FSketch->VertexCur1();
    if (FViewerWnd) FViewerWnd->setCursor(Qt::SizeAllCursor);
  }
  // The rubber band needs an anchor: the vertex being dragged, otherwise the sketch's last point.
  // An empty sketch has neither.
  if (FSketch && FSketch->PointIndex() >= 0)
    zkGISCursor(zkDefs)->Start(cmRubberBand, FbVertexIsDragged ? FpntVertexPoint : FSketch->PointLast());
}

void TzkDigit::MapMouseMove(const TzkMapMouse &M) {
  if (!FbVertexIsDragged) VertexHitTest(M.Pixel.x(), M.Pixel.y());
  zkGISCursor(zkDefs)->Show(M.Pixel);
}

void TzkDigit::MapKeyUp(int &Key, Qt::KeyboardModifiers) {
  if (Key == Qt::Key_Delete) {
    // The key event brings no position, so the last stored pixel is tested. Delete over empty map
    // removes the last point, over a vertex that vertex, and over a line between vertices nothing.
    switch (VertexHitTest(FpntMouse.x(), FpntMouse.y())) {
    case svtNone: DeleteLastPoint(this); break;
    case svtExistant:
      FSketch->VertexDelete();
      FSketch->SketchDraw();
      ShowMsg(QStringLiteral("Punkt borttagen"));
      break;
    case svtNew: break;
    }
  } else if (Key == Qt::Key_F2) {
    FinishSketch(this);
  }
}

void TzkDigit::MapMouseUp(const TzkMapMouse &M) {
  const int X = M.Pixel.x(), Y = M.Pixel.y();
  // The range test depends on the order of the modes in the enum; a mode added between dmNewPoint
  // and dmEdit becomes a drawing mode.
  if ((FDigitMode >= dmNewPoint && FDigitMode <= dmEdit) || FDigitMode == dmLineOnArc) {
    FTicPntCurrent = FTickClock();
    // Saved before the hit test replaces FpntWorld; the double-click test below compares the two.
    FpntWorldPrev = FpntWorld;
    TzkEditLayer *cur = FEditLayers ? FEditLayers->LayCurrent() : nullptr;
    QString snapMsg;
    if (cur && FSketch) {
      const TzkSearchVertexType h = VertexHitTest(X, Y);
      // A vertex pressed and let go where it was selects its part.
      bool bPartSelect = false;
      // The limit is 1 map unit. A vertex at (100, 100) released on itself gives distance 0 and
      // selects its part. Released over empty map 40 units away, the flag stays set and the vertex
      // is moved.
      if (FbVertexIsDragged && h == svtExistant && zkDistance(FpntVertexPoint, FSketch->VertexCur1()) <= 1) {
        FbVertexIsDragged = false;
        bPartSelect = true;
      }
      // A new point goes where the button went down: a small drag before the release moves nothing.
      if (!FbVertexIsDragged && h == svtNone) FpntWorld = FpntWorldDown;
      if (FDigitMode == dmLineOnArc) {
        snapDistanceSet();
        const TGIS_Shape *master = cur->Shapemaster();
        double dist = std::numeric_limits<double>::max();
        if (master) TzkDefs::SnapPoint(master, FpntWorld, FSketch->SnapDistance(), dist);
        // Off the master: this release never happened.
        if (!master || !(dist < FSketch->SnapDistance())) return;
        FpntWorld = FSketch->VertexSnap2Shape(FpntWorld, master);
      } else if (FbSnapActive) {
        snapDistanceSet();
        // The message is held back and shown last, or the text of the edit below would replace it.
        FSketch->SetSnapLayer(TzkEditLayers::SnapLayerChosen(FcmbSnapLayer, snapMsg));
        FpntWorld = FSketch->VertexSnap(FpntWorld);
      }

      bool bDraw = true;
      if (bPartSelect) {
        if (FSketch->PartOk()) FSketch->PartSelect(FpntWorld);
        ShowMsg(FSketch->Msg());
        bDraw = false;
      } else if (FbVertexIsDragged) {
        FSketch->VertexDrop(FpntWorld, h, FiVertexDragPart, FiVertexDragPoint);
        FSketch->SketchDraw();
        if (FViewerWnd) FViewerWnd->setCursor(TGIS_ViewerWnd::EditCursor());
        ShowMsg(QStringLiteral("Punkt flyttad"));
        bDraw = false;
      } else if (h == svtExistant) {
        // Reached without a drag, as by the second release of a double-click. Say a release at
        // 1000 ms adds a point: the press at 1150 is ignored, and the release at 1200 hits that
        // new vertex, so with a 400 ms limit and no movement the sketch is finished. A vertex of
        // an earlier part is instead copied as a new last point, and the first vertex of the last
        // part asks for a new part.
        if (FSketch->VertexCurPart() < FSketch->PartCount() - 1) {
          FSketch->VertexAddLast(FSketch->VertexCur1());
          ShowMsg(QStringLiteral("Punkt skapad"));
        } else if (FSketch->VertexCurPoint() == 0) {
          AddPart(this);
        } else if (quint32(FTicPntCurrent - FTicPntPrev) < FMouseDoubleClickTime &&
                   zkDistance(FpntWorldPrev, FpntWorld) < 1) {
          FinishSketch(this);
        }
      } else if (h == svtNew) {
        FSketch->VertexInsert(FpntWorld);
        ShowMsg(QStringLiteral("Punkt skapad längs befintlig linje"));
      } else if (FSketch->ShapeType() != TGIS_ShapeType::Point) {
        FSketch->VertexAddLast(FpntWorld);
        ShowMsg(QStringLiteral("Punkt skapad"));
      } else if (FDigitMode == dmNewPoint) {
        ShowMsg(Search4Point(FpntWorld));
        FinishSketch(this);
      } else if (FDigitMode == dmEdit) {
        FSketch->SketchReset();
        FSketch->PartAdd();
        FSketch->VertexAddLast(FpntWorld);
        FinishSketch(this);
      } else {
        cur->SetShape(cur->CreateShape());
        FSketch->PartAdd();
        FSketch->VertexAddLast(FpntWorld);
        FinishSketch(this);
        ShowMsg(QStringLiteral("Punkt skapad"));
      }
      // AddPart and FinishSketch may have run a handler that cleared FSketch, so it is tested
      // again; the current layer is read anew below for the same reason.
      if (bDraw && FSketch) FSketch->SketchDraw();
      if (!snapMsg.isEmpty()) ShowMsg(snapMsg);
    }
    cur = FEditLayers ? FEditLayers->LayCurrent() : nullptr;
    if (FDigitMode == dmLineOnArc && cur && FSketch) {
      if (FSketch->PointIndex() == 0) {
        ShowMsg(QStringLiteral("Startpunkt skapad. Ange slutpunkt ..."));
      } else if (FSketch->PointIndex() > 0 &&
                 FSketch->ArcFromLine(FSketch->PointFirst(), FSketch->PointLast(), cur->Shapemaster()).isEmpty()) {
        // An empty result from ArcFromLine counts as success here; only then is the end point
        // announced.
        FSketch->SketchDraw();
        ShowMsg(QStringLiteral("Slutpunkt skapad"));
      }
    }
    // Read again at the end, so time spent in handlers above does not count towards the next
    // double-click.
    FTicPntPrev = FTickClock();
    FbVertexIsDragged = false;
  } else if (FDigitMode == dmSelect && OnAfterSearchForFeature) {
    TzkSplash *splash = zkDefs->SplashForm();
    splash->show();
    splash->ShowMsg(QStringLiteral("Söker efter objekt ..."));
    TWaitCursor wait;
    FpntMouse = QPoint(X, Y);
    if (FViewerWnd) FpntWorld = FViewerWnd->ScreenToMap(FpntMouse);
    TGIS_Shape *S = SearchForFeature(FpntWorld);
    // Cleared before the result is looked at, so a search that finds nothing leaves no old sketch
    // to edit.
    if (FEditLayers) FEditLayers->SetLayCurrent(nullptr);
    FSketch = nullptr;
    if (S && FEditLayers && S->Layer()) {
      TzkEditLayer *E = FEditLayers->Add(S->Layer());
      E->SetShape(S->MakeEditable());
      FSketch = E->Sketch();
      splash->hide();
      wait.restore();
      OnAfterSearchForFeature(this);
    }
    splash->hide();
  }
  zkGISCursor(zkDefs)->Stop();
}

// ---- commands

void TzkDigit::AddPart(QObject *Sender) {
  if (OnAddPart) {
    OnAddPart(Sender);
    return;
  }
  if (!FSketch) return;
  // An unfinished part blocks a new one, and the sketch's own message says why. A sketch whose
  // first part has no points is let through.
  if (!FSketch->PartOk() && FSketch->PartPointCount(0) > 0) {
    ShowMsg(FSketch->Msg());
    return;
  }
  FSketch->PartAdd();
  FSketch->SketchDraw();
  buttonDigitClick();
  ShowMsg(QStringLiteral("Ny del skapad"));
}

void TzkDigit::DeleteLastPoint(QObject *Sender) {
  if (OnDeleteLastPoint) {
    OnDeleteLastPoint(Sender);
    return;
  }
  if (!FSketch) return;
  FSketch->VertexDeleteLast();
  FSketch->SketchDraw();
  buttonDigitClick();
  ShowMsg(QStringLiteral("Sista punkten borttagen"));
}

// There is no built-in finish: without a handler the sketch stays as it is.
void TzkDigit::FinishSketch(QObject *Sender) {
  if (OnFinishSketch) OnFinishSketch(Sender);
}

QString TzkDigit::Search4Point(const TGIS_Point &Ptg) {
  if (OnSearchForPoint) return OnSearchForPoint(FSketch, Ptg);
  TzkEditLayer *cur = FEditLayers ? FEditLayers->LayCurrent() : nullptr;
  if (!cur || !FSketch) return {};
  cur->SetShape(cur->CreateShape());
  FSketch->PartAdd();
  FSketch->VertexAddLast(Ptg);
  return QStringLiteral("Ny punkt skapad");
}

TGIS_Shape *TzkDigit::SearchForFeature(const TGIS_Point &P) {
  if (OnSearchForFeature) return OnSearchForFeature(P);
  if (!FEditLayers) return nullptr;
  TGIS_Shape *best = nullptr;
  double bestDist = std::numeric_limits<double>::max();
  for (int i = 0; i < FEditLayers->Count(); ++i) {
    TGIS_LayerVector *lay = FEditLayers->ItemsGet(i)->Layer();
    if (!lay || !lay->Active()) continue;
    try {
      // The selection is cleared in each layer searched, also where nothing is hit.
      lay->DeselectAll();
      double dist = 0;
      TGIS_Shape *shp = lay->LocateEx(P, 5 / zoom(), true, &dist);
      // The later layer wins a tie.
      if (shp && dist <= bestDist) {
        best = shp;
        bestDist = dist;
      }
    } catch (const Exception &) {
      // A layer that cannot be searched is passed over.
    }
  }
  return best;
}

// The first selected shape met decides the type, and shapes of another type are skipped: a line, a
// polygon and a line give two lines. The list gets copies, in the sketch layer's system when there
// is one, and owns them.
TGIS_ShapeType TzkDigit::GetSelectShapes(std::vector<std::unique_ptr<TGIS_Shape>> &List) const {
  TGIS_ShapeType type = TGIS_ShapeType::Unknown;
  QTreeWidget *tree = zkDefsWindows(zkDefs).Tree();
  if (!tree) return type;
  std::vector<QTreeWidgetItem *> nodes;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) collectNodes(tree->topLevelItem(i), nodes);
  const TGIS_LayerVector *target = FSketch ? FSketch->Layer() : nullptr;
  for (QTreeWidgetItem *node : nodes) {
    if (!node->isSelected()) continue;
    auto *lay = dynamic_cast<TGIS_LayerVector *>(nodeLayer(node));
    if (!lay || !lay->Active() || !lay->IsOpened()) continue;
    for (TGIS_Shape *shp : lay->Loop()) {
      if (!shp->IsSelected()) continue;
      if (type == TGIS_ShapeType::Unknown) type = shp->ShapeType();
      if (shp->ShapeType() != type) continue;
      List.push_back(target ? shp->CreateCopyCS(*target) : shp->CreateCopy());
    }
  }
  return type;
}

void TzkDigit::AddPointAlongLine() {
  std::vector<std::unique_ptr<TGIS_Shape>> list;
  GetSelectShapes(list);
  if (list.empty() || !FSketch) return;
  double d = 0;
  if (!TzkDefs::UserInPut(QStringLiteral("Avstånd längs"), QStringLiteral("Ange avstånd från start (m):"), d, true))
    return;
  // Before the start there is no line to walk.
  if (d < 0) {
    ShowMsg(QStringLiteral("Avståndet kan inte vara negativt"));
    return;
  }
  const TGIS_Shape &shp = *list.front();
  if (shp.ShapeType() != TGIS_ShapeType::Arc && shp.ShapeType() != TGIS_ShapeType::Polygon) return;
  if (shp.GetNumParts() == 0 || shp.GetPartSize(0) == 0) return;
  double sum = 0;
  // Walks the first part of the first selected shape. For (0, 0), (30, 0), (30, 40) and d = 50,
  // the first segment brings sum to 30; the second would reach 70, so the point lies 20 along it,
  // at (30, 20). Zero-length segments are passed over, and a distance at or beyond the end adds no
  // point.
  for (int i = 0; i + 1 < shp.GetPartSize(0); ++i) {
    const TGIS_Point a = shp.GetPoint(0, i);
    const TGIS_Point b = shp.GetPoint(0, i + 1);
    const double len = zkDistance(a, b);
    if (sum + len > d) {
      const double angle = std::atan2(b.Y - a.Y, b.X - a.X);
      FSketch->VertexAddLast(GisPoint(a.X + (d - sum) * std::cos(angle), a.Y + (d - sum) * std::sin(angle)));
      FSketch->SketchDraw();
      buttonDigitClick();
      ShowMsg(QStringLiteral("Punkt skapad"));
      return;
    }
    sum += len;
  }
}

namespace {

// The width the caller gave, or the one the user types; false when there is none.
bool bufferWidth(double &Width) {
  // Zero stands for no width, both as argument and as answer. A typed width is written back to the
  // caller's variable.
  if (Width == 0 &&
      !TzkDefs::UserInPut(QStringLiteral("Bufferbredd"), QStringLiteral("Ange bredd för buffer (m):"), Width))
    return false;
  return Width != 0;
}

} // namespace

QString TzkDigit::BufferSketch(double Width) {
  const TGIS_Shape *work = FSketch ? FSketch->AsArc() : nullptr;
  if (!work || work->GetNumPoints() == 0) return QStringLiteral("Buffring kräver minst en punkt");
  if (!bufferWidth(Width)) return QStringLiteral("Skiss ej buffrad");
  const int n = work->GetPartSize(0);
  bool made = true;
  // No length means a single spot. Closed ends with more than three points mean an area, as a
  // triangle takes four with the closing one; A, B, A is closed too but has only three and is
  // buffered as a line.
  if (work->Length() == 0)
    FSketch->SketchBufferAsPoint(Width);
  else if (n > 3 && zkSamePoint(work->GetPoint(0, 0), work->GetPoint(0, n - 1)))
    made = FSketch->SketchBufferAsPoly(Width);
  else
    made = FSketch->SketchBufferAsArc(Width);
  FSketch->SketchDraw();
  return made ? QStringLiteral("Skiss buffrad") : QStringLiteral("Skiss ej buffrad");
}

QString TzkDigit::BufferSelection(double Width) {
  std::vector<std::unique_ptr<TGIS_Shape>> list;
  const TGIS_ShapeType type = GetSelectShapes(list);
  if (list.empty()) return QStringLiteral("Är rätt tema markerat i innehållsförteckningen?");
  if (!bufferWidth(Width) || !FSketch) return QStringLiteral("Skiss ej buffrad");
  QString result = QStringLiteral("Skiss ej buffrad");
  TGIS_Topology &topo = FSketch->Topo();
  if (type == TGIS_ShapeType::Point || type == TGIS_ShapeType::MultiPoint) {
    // The rings are free shapes: the edited layer gets no temporary shapes.
    std::vector<std::unique_ptr<TGIS_Shape>> rings;
    for (const auto &shp : list)
      for (int p = 0; p < shp->GetNumParts(); ++p)
        for (int i = 0; i < shp->GetPartSize(p); ++i) {
          // The sketch serves as a workbench: emptied for each point, buffered, then copied into a
          // free ring.
          FSketch->SketchReset();
          FSketch->SketchBufferAsPoint(shp->GetPoint(p, i), Width);
          auto ring = std::make_unique<TGIS_Shape>(TGIS_ShapeType::Polygon);
          FSketch->AssignTo(ring.get());
          rings.push_back(std::move(ring));
        }
    std::vector<const TGIS_Shape *> parts;
    for (const auto &r : rings) parts.push_back(r.get());
    if (std::unique_ptr<TGIS_Shape> U = topo.UnionOnList(parts)) {
      FSketch->AssignFrom(U.get());
      result = QStringLiteral("Skiss buffrad");
    }
  } else {
    std::vector<const TGIS_Shape *> shapes;
    for (const auto &s : list) shapes.push_back(s.get());
    // Merged first, so the buffer is made around the selection as a whole. If either step gives
    // null, the sketch is left as it was.
    std::unique_ptr<TGIS_Shape> U = topo.UnionOnList(shapes, true);
    std::unique_ptr<TGIS_Shape> B = U ? topo.Buffer(*U, Width) : nullptr;
    if (B) {
      const TGIS_LayerVector *lay = FSketch->Layer();
      const TGIS_ViewerBase *viewer = lay ? lay->Viewer() : nullptr;
      // GetSelectShapes delivered the copies in the sketch layer's system; the sketch takes the
      // buffer in the viewer's.
      if (lay && viewer) TzkDefs::ProjectShape(B.get(), lay->CS().get(), viewer->CS().get());
      FSketch->AssignFrom(B.get());
      result = QStringLiteral("Skiss buffrad");
    }
  }
  FSketch->SketchDraw();
  return result;
}
