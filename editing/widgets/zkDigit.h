#pragma once
// The digitiser: turns the main map's mouse and key events into operations on a sketch. A click
// adds a vertex or inserts one on a segment, dragging a vertex moves it, a release on the first
// vertex of the part closes the part, a double-click on the last vertex or F2 finishes the sketch,
// Delete removes a vertex. It also builds sketches from other data: a buffer around the sketch or
// around the selected objects, and a vertex at a distance along a selected line.
//
// A new vertex or point lies where the button was pressed, snapped; the release only decides what
// the click means (a vertex or segment under it, a drag). A press that comes within the
// double-click time of the last release is the second press of a double-click and starts nothing;
// the release that follows it does the double-click's work. Times
// are the system's millisecond ticks, compared by unsigned difference so that the wrap of the
// counter does not matter.
#include "core/zkMapEvents.h"
#include "editing/widgets/zkEditSketch.h"
#include "kit/GisTypes.h"
#include "platform/Property.h"

#include <QObject>
#include <QPoint>
#include <QAbstractButton>
#include <QComboBox>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TGIS_Shape;
class TGIS_ViewerBase;
class TGIS_ViewerWnd;
class TzkEditLayers;

enum TzkDigitMode { dmNone, dmNewPoint, dmNewArc, dmNewPoly, dmEdit, dmSelect, dmLineOnArc };

using TzkOnSearchForPointEvent = std::function<QString(TzkEditSketch *Sketch, const TGIS_Point &Ptg)>;
using TzkOnSearchForFeatureEvent = std::function<TGIS_Shape *(const TGIS_Point &Ptg)>;
using TzkNotifyEvent = std::function<void(QObject *Sender)>;
// A millisecond tick count that wraps at 2^32.
using TzkTickClock = std::function<quint32()>;

// The system's millisecond tick: time since boot, wrapping at 2^32.
quint32 zkTickCount();

// The snap distance in map units for the width of Dist (map units): that width on the screen in
// whole pixels, taken back to map units, so that points snap as far as the snap circle shows.
double zkSnapDistance(const TGIS_ViewerBase &Viewer, const TGIS_Extent &Dist);

class TzkDigit : public QObject, public TzkMapTool {
  Q_OBJECT
public:
  // Takes the main viewer and the system's double-click time.
  explicit TzkDigit(QObject *Owner = nullptr);
  ~TzkDigit() override;

  MIRVALO_PROPERTY(TzkEditLayers *, EditLayers, FEditLayers)
  MIRVALO_PROPERTY(TzkEditSketch *, Sketch, FSketch)
  QPoint PntMouse() const { return FpntMouse; }
  TGIS_Point PntWorld() const { return FpntWorld; }
  TGIS_Point PntWorldPrev() const { return FpntWorldPrev; }
  TGIS_Point PntWorldDown() const { return FpntWorldDown; }
  MIRVALO_PROPERTY(QAbstractButton *, ButtonDigit, FbtnDigit)
  MIRVALO_PROPERTY(QAbstractButton *, ButtonEditFunctions, FbtnEditFunctions)
  bool VertexIsDragged() const { return FbVertexIsDragged; }
  int VertexDragPart() const { return FiVertexDragPart; }
  int VertexDragPoint() const { return FiVertexDragPoint; }
  MIRVALO_PROPERTY(QComboBox *, ComboSnapLayer, FcmbSnapLayer)
  MIRVALO_PROPERTY(TzkDigitMode, DigitMode, FDigitMode)
  quint32 TicPntPrev() const { return FTicPntPrev; }
  quint32 TicPntCurrent() const { return FTicPntCurrent; }
  quint32 MouseDoubleClickTime() const { return FMouseDoubleClickTime; }
  MIRVALO_PROPERTY(bool, SnapActive, FbSnapActive)
  // The snap distance in map units is the x maximum; the editors leave the rest 0.
  TGIS_Extent SnapDistanceMap;
  TGIS_ViewerWnd *ViewerWnd() const { return FViewerWnd; }
  // The tick source; the system's unless a test steps its own.
  void SetTickClock(TzkTickClock Value);

  TzkNotifyEvent OnAddPart;
  TzkNotifyEvent OnDeleteLastPoint;
  TzkNotifyEvent OnFinishSketch;
  std::function<void(const QString &)> OnShowMsg;
  TzkOnSearchForPointEvent OnSearchForPoint;
  TzkOnSearchForFeatureEvent OnSearchForFeature;
  TzkNotifyEvent OnAfterSearchForFeature;

  // Starts a digitising period: no positions, no release yet, the map cursor ready.
  void Prepare();

  // The map's events, as the editing window passes them on; the digitiser works in the pixels
  // of its own viewer.
  void MapMouseDown(const TzkMapMouse &M) override;
  void MapMouseMove(const TzkMapMouse &M) override;
  void MapMouseUp(const TzkMapMouse &M) override;
  void MapKeyUp(int &Key, Qt::KeyboardModifiers Shift) override;

  void AddPart(QObject *Sender);
  void DeleteLastPoint(QObject *Sender);
  void FinishSketch(QObject *Sender);
  // A new point shape of the current edit layer at the point, unless OnSearchForPoint answers.
  QString Search4Point(const TGIS_Point &Ptg);

  // Width 0 asks for it. The result is the text for the user.
  QString BufferSketch(double Width);
  QString BufferSelection(double Width);
  // Asks a distance and appends the point that far along the first selected line or area.
  void AddPointAlongLine();
  // Copies of the selected shapes of the selected, active themes of the table of contents, in
  // the sketch layer's system, all of the type of the first one found; gives that type
  // (Unknown when nothing is selected).
  TGIS_ShapeType GetSelectShapes(std::vector<std::unique_ptr<TGIS_Shape>> &List) const;

private:
  TzkSearchVertexType VertexHitTest(int X, int Y);
  void ShowMsg(const QString &sMsg);
  TGIS_Shape *SearchForFeature(const TGIS_Point &P);
  void snapDistanceSet();
  void buttonDigitClick();
  double zoom() const;

  TzkEditLayers *FEditLayers = nullptr;
  // Held weakly: the sketch goes with its edit layer when the editor empties its layer set.
  QPointer<TzkEditSketch> FSketch;
  QPoint FpntMouse;
  TGIS_Point FpntWorld;
  TGIS_Point FpntWorldPrev;
  TGIS_Point FpntWorldDown;
  QPointer<QAbstractButton> FbtnDigit;
  QPointer<QAbstractButton> FbtnEditFunctions;
  bool FbVertexIsDragged = false;
  int FiVertexDragPart = 0;
  int FiVertexDragPoint = 0;
  TGIS_Point FpntVertexPoint;
  QPointer<QComboBox> FcmbSnapLayer;
  TzkDigitMode FDigitMode = dmNone;
  quint32 FTicPntPrev = 0;
  quint32 FTicPntCurrent = 0;
  quint32 FMouseDoubleClickTime = 0;
  bool FbSnapActive = false;
  QRect FSnapDistanceScreen;
  QPointer<TGIS_ViewerWnd> FViewerWnd;
  TzkTickClock FTickClock;
};
