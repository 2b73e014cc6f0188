#pragma once
// The plan editor's edit functions: each names itself, says which layer it works on and, where
// it has a geometric core of its own, computes it: splitting a grazing land along a drawn line,
// building a new land that adjoins an existing one from a drawn arc, and creating or moving an
// inventory point where the user clicked. The editor window drives them and records the results
// in the undo history; nothing here writes to disk.
#include "kit/GisLayerHandle.h"
#include "kit/GisLayerVector.h"
#include "kit/GisTypes.h"
#include "plan/zkArstider.h"
#include "platform/Property.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class TGIS_LayerVector;
class TGIS_Shape;
class TzkEditHistory;
class TzkEditLayers;
class TzkEditSketch;
class TzkSameByLayers;

// The ordinal is what the editor's function list stores with each entry.
enum TEditFunction : int {
  efNone,
  efNewBetesLand,
  efNewBetesLandFromArc,
  efNewInvPkt,
  efBLTypArstid,
  efShapeEdit,
  efShapeEditAttr,
  efShapeSplit,
  efShapeDelete
};

class TzkEditFunction : public QObject {
  Q_OBJECT
public:
  QString Name() const { return FsName; }
  TEditFunction Func() const { return FFunc; }
  // The editor's editable layers, not owned; none for the split and delete functions.
  TzkEditLayers *EditLayers() const { return FEditLayers; }

protected:
  TzkEditFunction(TEditFunction Func, const QString &sName, TzkEditLayers *EditLayers, QObject *Owner);

private:
  TEditFunction FFunc;
  QString FsName;
  TzkEditLayers *FEditLayers;
};

// A function that works on the plan layer of one land type and season.
class TzkEditFunctionBetesLandBase : public TzkEditFunction {
  Q_OBJECT
public:
  MIRVALO_PROPERTY(TBeteslandsTyp, BLandTyp, FBLandTyp)
  MIRVALO_PROPERTY(TArsTid, Arstid, FArstid)
  // The set's layer of the type and season; null when that layer is not loaded.
  TGIS_LayerVector *Search4Layer(const TzkSameByLayers &Layers) const;

protected:
  using TzkEditFunction::TzkEditFunction;

private:
  TBeteslandsTyp FBLandTyp = bltNyckel;
  TArsTid FArstid = atForVinter;
};

class TzkEditFunctionNewBetesLand : public TzkEditFunctionBetesLandBase {
  Q_OBJECT
public:
  explicit TzkEditFunctionNewBetesLand(TzkEditLayers *EditLayers, QObject *Owner = nullptr);
};

class TzkEditFunctionNewBetesLandFromArc : public TzkEditFunctionBetesLandBase {
  Q_OBJECT
public:
  explicit TzkEditFunctionNewBetesLandFromArc(TzkEditLayers *EditLayers, QObject *Owner = nullptr);
  ~TzkEditFunctionNewBetesLandFromArc() override;

  // On a line sketch drawn from inside a land of the sketch's layer out and back in: the new
  // land between the line and the existing boundary goes into Poly (its geometry only). The
  // crossings are snapped into the sketch and the line is trimmed to the stretch between them.
  // False, with the sketch as it was, when the line does not start and end inside one land (or
  // the union of the lands it touches) or does not cross its boundary exactly twice.
  bool Search4Poly(TzkEditSketch &Sketch, TGIS_Shape &Poly);

private:
  // The target land's outline, whose vertices take the crossings as the sketch does.
  std::unique_ptr<TzkEditSketch> FSketchPoly;
};

class TzkEditFunctionNewInvPkt : public TzkEditFunction {
  Q_OBJECT
public:
  // A click within this many map units of a point moves it.
  static constexpr int kSearchDistance = 50;

  explicit TzkEditFunctionNewInvPkt(TzkEditLayers *EditLayers, QObject *Owner = nullptr);
  ~TzkEditFunctionNewInvPkt() override;

  // The plan's inventory-point layer.
  TGIS_LayerVector *Search4Layer(const TzkSameByLayers &Layers) const;
  // A click at Pnt on the sketch's layer: the nearest point within the search distance (taken
  // through whole pixels at the sketch viewer's zoom) moves to Pnt, else a new point is made.
  // Either way the shape becomes ShapeEdit and the sketch holds the point; Msg says which.
  void Search4Point(TzkEditSketch &Sketch, const TGIS_Point &Pnt, QString &Msg);
  // The point the last search moved or made, a shape of the layer (not owned).
  TGIS_Shape *ShapeEdit() const { return FShapeEdit; }
  // The moved point as it was before the click; null for a new point.
  TGIS_Shape *ShpSaved() const { return FShpSaved.get(); }
  // Frees the kept copy and keeps a copy of the given one (null clears).
  void SetShpSaved(const TGIS_Shape *Value);
  // The search distance in map units at a zoom (pixels per map unit), through whole pixels.
  static double SearchDistance(double dZoom);

private:
  std::unique_ptr<TGIS_Shape> FShpSaved;
  TGIS_Shape *FShapeEdit = nullptr;
};

class TzkEditFunctionBLTypArstid : public TzkEditFunction {
  Q_OBJECT
public:
  explicit TzkEditFunctionBLTypArstid(TzkEditLayers *EditLayers, QObject *Owner = nullptr);

  MIRVALO_PROPERTY(TBeteslandsTyp, BLandTypCur, FBLandTypCur)
  MIRVALO_PROPERTY(TBeteslandsTyp, BLandTypNew, FBLandTypNew)
  MIRVALO_PROPERTY(TArsTid, ArstidCur, FArstidCur)
  MIRVALO_PROPERTY(TArsTid, ArstidNew, FArstidNew)
  // The destination layer, not owned.
  TGIS_LayerVector *LayDst() const { return FLayDst.As<TGIS_LayerVector>(); }
  void SetLayDst(TGIS_LayerVector *Value) { FLayDst = TGIS_LayerHandle(Value); }
  // The editor moves or copies the land itself.
  bool Execute() { return true; }

private:
  TBeteslandsTyp FBLandTypCur = bltNyckel;
  TBeteslandsTyp FBLandTypNew = bltNyckel;
  TArsTid FArstidCur = atForVinter;
  TArsTid FArstidNew = atForVinter;
  TGIS_LayerHandle FLayDst;
};

class TzkEditFunctionShapeEdit : public TzkEditFunction {
  Q_OBJECT
public:
  explicit TzkEditFunctionShapeEdit(TzkEditLayers *EditLayers, QObject *Owner = nullptr);
};

class TzkEditFunctionShapeEditAttr : public TzkEditFunction {
  Q_OBJECT
public:
  explicit TzkEditFunctionShapeEditAttr(TzkEditLayers *EditLayers, QObject *Owner = nullptr);
};

// What decides a split for one family of areas: which layers hold candidates, which history
// records the split and what a changed or new piece is stamped with.
struct TzkSplitRule {
  // Active line or area layers of the main map with this field hold the candidates.
  QString KeyField;
  // The history that records the split; the program's when null.
  TzkEditHistory *History = nullptr;
  // Called for both pieces of a layer with the field "ID"; bNew for the piece that is a new
  // shape, whose "ID" is a new server id by then.
  std::function<void(TGIS_Shape &Shp, bool bNew)> Stamp;
  // The new piece gets a GUID of its own when its layer has the field.
  bool NewGUID = false;
  // The reason given when the line crosses no area at all.
  QString NoAreaReason;
};

class TzkEditFunctionShapeSplit : public TzkEditFunction {
  Q_OBJECT
public:
  explicit TzkEditFunctionShapeSplit(QObject *Owner = nullptr);
  // The grazing lands' rule unless another is given.
  void SetRule(TzkSplitRule Value) { FRule = std::move(Value); }
  const TzkSplitRule &Rule() const { return FRule; }
  ~TzkEditFunctionShapeSplit() override;

  // An in-memory line layer for the cutting line, made on first read.
  TGIS_LayerVector *LayArc();
  // On a finished one-part line sketch: the one area of the rule's candidate layers that the
  // line crosses exactly twice is split in two. Poly1 is the area itself with the first piece,
  // Poly2 a new area of its layer with the second; both carry the area's values, the new one
  // with a new server id (and GUID, by the rule). The change is one transaction of the rule's
  // history. False with nothing changed for no or several candidates, a split that does not give
  // two pieces, or an area in another reference system than the line (which also shows an error
  // box).
  bool Search4Polys(TzkEditSketch &Sketch, TGIS_Shape *&Poly1, TGIS_Shape *&Poly2);
  // Why the last Search4Polys gave False, naming the layers concerned; empty after a split.
  QString FailReason() const { return FsFailReason; }

private:
  std::unique_ptr<TGIS_LayerVector> FLayArc;
  QString FsFailReason;
  TzkSplitRule FRule;
};

class TzkEditFunctionShapeDelete : public TzkEditFunction {
  Q_OBJECT
public:
  explicit TzkEditFunctionShapeDelete(QObject *Owner = nullptr);
};
