#pragma once
// The shape the user is drawing or reshaping: one multi-part line (the work line) whose vertices
// are added, moved, inserted and deleted with the mouse, shown in the viewer with a node on every
// vertex labelled "part:vertex" ("2:3"). The sketch knows whether it draws a point, a line or an
// area and applies that kind's rules when a part is finished: an area part is closed, and a new
// area part that overlaps the earlier ones is merged into them or cut out of them. Editors copy
// the result into a layer's shape (AssignTo) or load a shape to reshape it (AssignFrom).
//
// The sketch works while the viewer is in its user-defined mode; the editors route the mouse to
// it. Its points are map points of the viewer: the edited layer and the viewer are expected to
// share one system, and only shapes of layers that no viewer shows are converted on loading.
//
// Parts may be empty (a part just opened, or one whose vertices were all deleted); the work line
// shape holds only the parts that have vertices, in order.
//
// A map emptied under the sketch (a project opened, the legend cleared) frees its layers; the
// sketch then reads as empty and its next use starts it again in new layers, in the same viewer.
#include "kit/GisLayerHandle.h"
#include "kit/GisLayerVector.h"
#include "kit/GisTopology.h"
#include "kit/GisTypes.h"
#include "kit/widgets/GisViewer.h"
#include "platform/Property.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

class TGIS_LayerVector;
class TGIS_Shape;

// Whether two vertices are one: their coordinates equal to a relative 1e-12 (1e-12 near zero).
inline bool zkSamePoint(const TGIS_Point &a, const TGIS_Point &b) {
  const auto same = [](double u, double v) {
    return std::abs(u - v) <= std::max(std::min(std::abs(u), std::abs(v)) * 1e-12, 1e-12);
  };
  return same(a.X, b.X) && same(a.Y, b.Y);
}

inline double zkDistance(const TGIS_Point &a, const TGIS_Point &b) { return std::hypot(a.X - b.X, a.Y - b.Y); }

enum TzkSearchVertexType { svtNone, svtExistant, svtNew };

class TzkEditSketch : public QObject {
  Q_OBJECT
public:
  // Takes the main viewer of the definitions object; the layers join a viewer when one is set.
  explicit TzkEditSketch(QObject *Owner = nullptr);
  ~TzkEditSketch() override;

  QString Msg() const { return FsMsg; }
  MIRVALO_PROPERTY(TGIS_ShapeType, ShapeType, FShapeType)
  TGIS_ViewerWnd *ViewerWnd() const { return FViewerWnd; }
  // Adds the sketch layers to the viewer (once), keeping its system and visible extent.
  void SetViewerWnd(TGIS_ViewerWnd *Value);
  TGIS_LayerVector *Layer() const { return FLayer.As<TGIS_LayerVector>(); }
  // A layer shown in a viewer attaches the sketch to the main viewer in the layer's system.
  void SetLayer(TGIS_LayerVector *Value);
  TGIS_LayerVector *LayerPoint() const { return FlayPoint.As<TGIS_LayerVector>(); }
  TGIS_LayerVector *LayerArc() const { return FlayArc.As<TGIS_LayerVector>(); }
  TGIS_Shape *AsArc() {
    ensureLayers();
    return FshpArc;
  }
  TGIS_Shape *Shape4BackupRestore() const { return FshpBackUpRestore.get(); }
  TGIS_Topology &Topo() { return FTopo; }

  MIRVALO_PROPERTY(int, VertexCurPart, FiVertexCurPart)
  MIRVALO_PROPERTY(int, VertexCurPoint, FiVertexCurPoint)
  TGIS_Point VertexCur1() const { return FVertexCur1; }
  TGIS_Point VertexCur2() const { return FVertexCur2; }

  MIRVALO_PROPERTY(double, SelectDistance, FdSelectDistance)
  MIRVALO_PROPERTY(double, SnapDistance, FdSnapDistance)
  TGIS_LayerVector *SnapLayer() const { return FSnapLayer.As<TGIS_LayerVector>(); }
  void SetSnapLayer(TGIS_LayerVector *Value) { FSnapLayer = TGIS_LayerHandle(Value); }
  MIRVALO_PROPERTY(bool, CheckCrossingAlways, FbCheckCrossingAlways)

  int PartIndex() const { return layersGone() ? -1 : FiPart; }
  int PointIndex() const { return layersGone() ? -1 : FiPoint; }

  // ---- parts
  // Finishes the current part and opens a new, empty one.
  void PartAdd();
  // The part rules: an area part is closed and merged into or cut out of the earlier parts.
  void PartFinish();
  void SketchFinish() { PartFinish(); }
  // Whether the sketch is acceptable for its shape type (Msg says why not).
  bool PartOk();
  // PartOk, and when it holds PartFinish.
  bool SketchOk();
  // Makes the part with a vertex at the point the current part.
  bool PartSelect(const TGIS_Point &Ptg);
  // Drops the last part (and an empty part after it).
  void PartReSet();
  int PartCount() const { return layersGone() ? 0 : int(FParts.size()); }
  int PartPointCount(int Part) const;

  // ---- vertices
  // Appends a vertex to the current part; with Check, one whose new segment crosses the line
  // drawn so far is refused.
  void VertexAddLast(const TGIS_Point &Ptg, bool Check);
  void VertexAddLast(const TGIS_Point &Ptg) { VertexAddLast(Ptg, FbCheckCrossingAlways); }
  void VertexDeleteLast();
  // Finds the vertex (first) or segment under the point and makes it current.
  TzkSearchVertexType VertexSearch(const TGIS_Point &Ptg);
  // The current vertex deleted or moved; the first and last vertex of a closed area are one
  // corner and go together.
  void VertexDelete();
  void VertexInsert(const TGIS_Point &Ptg);
  void VertexMove(const TGIS_Point &Ptg);
  // Ends the drag of vertex iPoint of part iPart at Ptg, where the drop found Hit (the vertex or
  // segment under Ptg is current): onto a vertex it takes that vertex's place; onto another part's
  // segment both parts get the corner. On its own part's segment the vertex only moves, so that no
  // part gets two vertices on one spot.
  void VertexDrop(const TGIS_Point &Ptg, TzkSearchVertexType Hit, int iPart, int iPoint);
  // The point snapped onto the nearest shape of SnapLayer (else Layer), or the point itself.
  TGIS_Point VertexSnap(const TGIS_Point &Ptg);
  TGIS_Point VertexSnap2Shape(const TGIS_Point &Ptg, const TGIS_Shape *Shp) const;
  // Points of the nodes in the order they were added since the sketch was last emptied.
  TGIS_Point Point(int i) const;
  TGIS_Point PointFirst() const;
  TGIS_Point PointLast() const;
  TGIS_Shape *PointFirstAsShape() const;
  TGIS_Shape *PointLastAsShape() const;

  // ---- whole sketch
  void SketchReset();
  // Repaints the viewer's top-most layers, where the sketch is drawn.
  void SketchDraw();
  // Empties the sketch and loads every part and vertex of the shape (nil only empties).
  void AssignFrom(const TGIS_Shape *Shp);
  // Finishes the current part and writes the work line's parts into the shape; its attributes
  // stay.
  void AssignTo(TGIS_Shape *Shp);
  void ShapeBackUp();
  void ShapeRestore();
  // Planar length of the work line in map units, and on the ground through its system (metres).
  double SketchLength() const;
  double SketchLengthCS() const;

  // ---- geometry operations
  // Pastes the program's shape clipboard into the shape (its fields, except those of the
  // ";"-separated list) and into the sketch; the shape's geometry is emptied again, the sketch
  // holds it. Gives the message for the user.
  QString AssignFromClipboard(TGIS_Shape *Shp, const QString &sFldsToSkip);
  // The line along the master from the point nearest to PntStart to the one nearest to PntEnd,
  // in the master's vertex order, the two points its ends. Empty on success; both points must be
  // near one part of the master, else the sketch stays as it was.
  QString ArcFromLine(const TGIS_Point &PntStart, const TGIS_Point &PntEnd, const TGIS_Shape *ShapeMaster);
  // Keeps the sketch inside a master area: a sketch inside one area of the layer stays and gives
  // that area's "GUID" ("True" without the field); one that sticks out is cut down to its largest
  // piece inside an area. Empty, after sMsg was shown as an error, when it meets no area.
  QString CheckOverLap2Master(TGIS_LayerVector *layMaster, const QString &sMsg);
  // The same for one master shape; a shape of a layer that no viewer shows is first brought into
  // the viewer's system.
  QString CheckOverLap2Master(const TGIS_Shape *shpMaster, const QString &sMsg);
  // Cuts the neighbour's overlap out of the sketch, unless the neighbour holds the whole sketch.
  bool CheckOverLap2Sibling(const TGIS_Shape *shpSibling);
  // Asks for every other area of the layer that the sketch overlaps whether to cut the overlap
  // away; iUId is the shape being edited.
  bool CheckOverLap2Siblings(TGIS_LayerVector *laySiblings, TGIS_Uid iUId);
  // Keeps the sketch inside the chosen sameby's border; the message for the user.
  QString ClipToSameBy();
  // A ring of 40 sides of radius Width around the first vertex (or a point), as a new part.
  void SketchBufferAsPoint(double Width);
  void SketchBufferAsPoint(const TGIS_Point &Ptg, double Width);
  // The area within Width of the line (of its last part, when there are several); false, with
  // the sketch as it was, when the kit makes none.
  bool SketchBufferAsArc(double Width);
  // The area within Width of the sketch's area; false, with the sketch as it was, when none.
  bool SketchBufferAsPoly(double Width);
  // An arrow head at the end of the line: legs a third of the last segment long at 45 degrees.
  void SketchAddArrowHead();
  // Reverses the vertex order of every part.
  void SketchSwap();

private:
  using Parts = std::vector<std::vector<TGIS_Point>>;
  // The nodes' and the work line's layers, new and empty, owned by the sketch.
  void makeLayers();
  // Whether a viewer freed either layer, and with it the shapes the sketch holds in it.
  bool layersGone() const { return !LayerPoint() || !LayerArc(); }
  // After a layer was freed: forgets the sketch and starts it in new layers, attached again to
  // the viewer that held the old ones if it still lives.
  void ensureLayers();
  // As ensureLayers without attaching: whether new layers were made for a sketch that was in a
  // viewer.
  bool renewLayers();
  // Takes those of the sketch's layers that a viewer holds out of it.
  void leaveViewer();
  void partOpen();
  void pointAppend(const TGIS_Point &Ptg);
  // Opens a part holding the vertices as they are.
  void partReAdd(const std::vector<TGIS_Point> &Part);
  // Empties the sketch and adds the parts again, each as it is.
  void rebuild(const Parts &From);
  bool closedRing(const std::vector<TGIS_Point> &Part) const;
  bool crosses(const TGIS_Point &Ptg);
  std::vector<TGIS_Point> *curPart(Parts &Copy) const;
  bool partFinish();
  TGIS_ViewerWnd *drawViewer() const;
  // The work line as a free polygon (the temporary area the overlap operations compare).
  std::unique_ptr<TGIS_Shape> workPolygon() const;

  QString FsMsg;
  TGIS_ShapeType FShapeType = TGIS_ShapeType::Unknown;
  QPointer<TGIS_ViewerWnd> FViewerWnd;
  TGIS_LayerHandle FLayer;
  TGIS_LayerHandle FlayPoint;
  TGIS_LayerHandle FlayArc;
  // The layers while no viewer holds them; a viewer that takes them owns them from then on.
  std::unique_ptr<TGIS_LayerVector> FlayPointOwn;
  std::unique_ptr<TGIS_LayerVector> FlayArcOwn;
  // Their names in the viewer that took them.
  QString FsLayerPointName;
  QString FsLayerArcName;
  TGIS_Shape *FshpPoint = nullptr;
  TGIS_Shape *FshpArc = nullptr;
  std::unique_ptr<TGIS_Shape> FshpArcWrk1;
  std::unique_ptr<TGIS_Shape> FshpArcWrk2;
  std::unique_ptr<TGIS_Shape> FshpBackUpRestore;
  int FiVertexCurPart = 0;
  int FiVertexCurPoint = 0;
  TGIS_Point FVertexCur1;
  TGIS_Point FVertexCur2;
  TGIS_Topology FTopo;
  double FdSelectDistance = 1;
  int FiPart = -1;
  int FiPoint = -1;
  bool FbCheckCrossingAlways = true;
  double FdSnapDistance = 1;
  TGIS_LayerHandle FSnapLayer;
  Parts FParts;                        // the work line's parts, empty ones included
  std::vector<TGIS_Shape *> FNodes;    // in the order they were added
};
