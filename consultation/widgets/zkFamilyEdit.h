#pragma once
// The editing family of a shapefile family beside the plan (the consultation areas, the grazing
// history): its edit layers with their deletion log, the five edit functions, the split of an
// area by a drawn line, and the controller that decides whether editing may start. What differs
// between the families is told by a TzkFamilyEditKind; the wizard is in FFamilyEdit.
#include "editing/widgets/zkEditLayers.h"
#include "editing/widgets/zkEditSketch.h"
#include "plan/widgets/FEdit.h"
#include "plan/widgets/zkEditFunctions.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TGIS_Layer;
class TGIS_LayerVector;
class TGIS_Shape;
class TzkEditHistory;
class TzkFamilyLayersCheck;
class TzkSameByLayers;

// The functions' codes, as the wizard's list stores them.
enum TzkFamilyFunc : int { ffNone, ffNew, ffShapeEdit, ffShapeEditAttr, ffShapeSplit, ffShapeDelete };

// The texts and the parts of the program that make one family.
struct TzkFamilyEditKind {
  // The list texts of the codes ffNew to ffShapeDelete (index 0 unused).
  std::array<QString, 6> FuncNames;
  // The field that makes a layer a candidate of the split.
  QString SplitField;
  // The family's program-wide undo history.
  std::function<TzkEditHistory *()> History;
  // The family's deletion log of this installation's data folder.
  std::function<std::unique_ptr<TzkRBPReplicaShpBase>()> ReplicaCreate;
  // The family's table check, and the first line of its failure box.
  std::function<std::unique_ptr<TzkFamilyLayersCheck>()> CheckCreate;
  QString CheckFailText;
  // The family's file, which may be in the table of contents only once (empty: no such rule),
  // and the refusal.
  std::function<QString()> FileOnce;
  QString FileOnceText;
  // The family's layer of the plan's layer set, and adding it to the table of contents under
  // "Min by" (the added layer, kept in the set; null when none was added).
  std::function<TGIS_LayerVector *(const TzkSameByLayers &)> Search4Layer;
  std::function<TGIS_LayerVector *(TzkSameByLayers &, QObject *Legend)> LayerAdd;
  // A layer of the family, as the select page searches them.
  std::function<bool(const TGIS_Layer *)> LayerIs;
  // Runs when every check of Prepare passed (none: nothing more to do).
  std::function<void(QObject *Legend)> Prepared;
};

// The family's edit layer set: the family's deletion log instead of the plan's.
class TzkFamilyEditLayers : public TzkEditLayers {
  Q_OBJECT
public:
  TzkFamilyEditLayers(const TzkFamilyEditKind &Kind, QObject *Owner = nullptr);
  ~TzkFamilyEditLayers() override;
  TzkRBPReplicaShpBase *Replica() override;

private:
  const TzkFamilyEditKind &FKind;
  std::unique_ptr<TzkRBPReplicaShpBase> FReplica;
};

class TzkFamilyFunction : public QObject {
  Q_OBJECT
public:
  TzkFamilyFunction(TzkFamilyFunc Func, const QString &sName, TzkEditLayers *EditLayers, QObject *Owner);
  QString Name() const { return FsName; }
  TzkFamilyFunc Func() const { return FFunc; }
  // The controller's edit layer set, not owned; none for the split and delete functions.
  TzkEditLayers *EditLayers() const { return FEditLayers; }

private:
  TzkFamilyFunc FFunc;
  QString FsName;
  TzkEditLayers *FEditLayers;
};

class TzkFamilyFunctionNew : public TzkFamilyFunction {
  Q_OBJECT
public:
  TzkFamilyFunctionNew(const TzkFamilyEditKind &Kind, TzkEditLayers *EditLayers, QObject *Owner);
  // The family's layer of the plan's layer set, or null.
  TGIS_LayerVector *Search4Layer(const TzkSameByLayers &Layers) const;

private:
  const TzkFamilyEditKind &FKind;
};

// The split of an area by a drawn line, by the plan's rule with the family's candidates, stamps
// and history.
class TzkFamilyFunctionShapeSplit : public TzkFamilyFunction {
  Q_OBJECT
public:
  TzkFamilyFunctionShapeSplit(const TzkFamilyEditKind &Kind, QObject *Owner);
  // The in-memory line layer of the cutting line.
  TGIS_LayerVector *LayArc() { return FSplit->LayArc(); }
  bool Search4Polys(TzkEditSketch &Sketch, TGIS_Shape *&Poly1, TGIS_Shape *&Poly2) {
    return FSplit->Search4Polys(Sketch, Poly1, Poly2);
  }
  QString FailReason() const { return FSplit->FailReason(); }

private:
  TzkEditFunctionShapeSplit *FSplit;
};

class TzkFamilyEdit : public QObject {
  Q_OBJECT
public:
  // The kind must outlive the controller.
  TzkFamilyEdit(const TzkFamilyEditKind &Kind, QObject *Owner = nullptr);
  ~TzkFamilyEdit() override;

  const TzkFamilyEditKind &Kind() const { return FKind; }
  TzkSameByLayers *Layers() const { return FLayers.get(); }
  TzkFamilyEditLayers *EditLayers() const { return FEditLayers; }
  TzkFamilyFunction *FuncCurrent() const { return FFuncCurrent; }
  TzkFamilyFunc Func() const { return FFuncCurrent ? FFuncCurrent->Func() : ffNone; }
  TzkFamilyFunctionNew *FuncNew() const { return FFuncNew; }
  TzkFamilyFunction *FuncShapeEdit() const { return FFuncShapeEdit; }
  TzkFamilyFunction *FuncShapeEditAttr() const { return FFuncShapeEditAttr; }
  TzkFamilyFunctionShapeSplit *FuncSplit() const { return FFuncSplit; }
  TzkFamilyFunction *FuncDelete() const { return FFuncDelete; }
  TzkEditHistory *History() const;

  // The current function becomes that of the code; none for ffNone or an unknown code.
  void SetFunction(int Code);
  // The list text of the code; empty for ffNone or an unknown code.
  QString FuncName(int Code) const;
  // The list texts of ffNew to ffShapeDelete in code order, each with its code.
  void PopulateStrings4Func(TzkValueList &List) const;
  // Unsaved changes in an edited layer; the cutting line of a split does not count.
  bool HasEdits() const;
  // The table check (with the map emptied while it runs), the family's file in the table of
  // contents once, the sameby and its plan layers with the family's layer; false, after the user
  // was told why, when editing cannot start.
  bool Prepare(QWidget *frmMaster, QObject *Leg);

private:
  bool layersCheck(QWidget *frmMaster);
  TzkFamilyFunction *function(int Code) const;

  const TzkFamilyEditKind &FKind;
  std::unique_ptr<TzkSameByLayers> FLayers;
  TzkFamilyEditLayers *FEditLayers;
  TzkFamilyFunctionNew *FFuncNew;
  TzkFamilyFunction *FFuncShapeEdit;
  TzkFamilyFunction *FFuncShapeEditAttr;
  TzkFamilyFunctionShapeSplit *FFuncSplit;
  TzkFamilyFunction *FFuncDelete;
  TzkFamilyFunction *FFuncCurrent = nullptr;
  QPointer<QObject> FLegend;
};
