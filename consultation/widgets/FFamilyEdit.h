#pragma once
// The edit wizard of a family beside the plan (the consultation areas, the grazing history): a
// modeless window whose pages lead through one edit function (choose it, pick an object in the
// map, draw a sketch, confirm a deletion) over the main map. It takes the map's mouse and keys
// itself: a click adds a vertex, a vertex can be dragged, a release on the first vertex closes
// the part and a second release on a vertex within the double-click time finishes the sketch.
// Every change is one transaction of the family's history; nothing reaches the files before
// "&Spara".
#include "consultation/widgets/zkFamilyEdit.h"
#include "core/zkMessages.h"
#include "editing/widgets/FEditorBase.h"
#include "editing/widgets/zkDigit.h"
#include "plan/widgets/FEdit.h"
#include "plan/zkEditSteps.h"

#include <functional>

// What one family's wizard shows and says.
struct TzkFamilyEditWindowKind {
  QString ObjectName;       // "frmSamradEdit"
  QString Caption;          // "Redigera Mina samråd"
  QString Key;              // the settings key of the window
  QString PageControlName;  // "pcSamrad"
  QString MsgCreated, MsgChanged, MsgAttrChanged;
  // Whether a drawn area is checked for overlaps with the other areas of its layer.
  bool OverlapCheck = true;
  // The family's attribute window, modal and editable for the shape; true on Ok (Shape is then
  // the written shape).
  std::function<bool(QWidget *Owner, TGIS_Shape *&Shape)> Describe;
};

// The family's record window TForm, modal and editable for the shape. Ok only when the window's
// save went through; Shape is then the written shape.
template <class TForm> bool zkFamilyDescribe(QWidget *Owner, TGIS_Shape *&Shape) {
  TForm frm(Owner);
  frm.SetShape(Shape);
  frm.SetIsReadOnly(false);
  const bool ok = TfrmEdit::DescribeModal(frm) == mrOk;
  if (ok && frm.Shape()) Shape = frm.Shape();
  return ok;
}

class TfrmFamilyEdit : public TfrmStepEditor {
  Q_OBJECT
public:
  // The kinds must outlive the window. The controller (taken over; one of the kind when null).
  TfrmFamilyEdit(const TzkFamilyEditKind &Kind, const TzkFamilyEditWindowKind &WindowKind, QWidget *Owner = nullptr,
                 TzkFamilyEdit *Edit = nullptr);
  ~TfrmFamilyEdit() override;

  TzkFamilyEdit *Edit() const { return FEdit; }
  // The millisecond ticks of the mouse logic; the system's unless a test steps its own.
  void SetTickClock(TzkTickClock Value);
  quint32 MouseDoubleClickTime() const { return FMouseDoubleClickTime; }
  bool VertexIsDragged() const { return FbVertexIsDragged; }

  // Unsaved edits: the question whether to close anyway; yes reverts every layer and the log.
  void FormCloseQuery(bool &CanClose) override;

  void MapMouseDown(const TzkMapMouse &M) override;
  void MapMouseMove(const TzkMapMouse &M) override;
  void MapMouseUp(const TzkMapMouse &M) override;
  void MapKeyUp(int &Key, Qt::KeyboardModifiers Shift) override;

  // The edit under way is dropped: the sketch emptied, a recorded shape's copy put back, and
  // with bDelete a new shape that was never recorded deleted.
  void EditCancel(bool bDelete);

protected:
  // A release on the select page: the nearest object of the family within five pixels.
  virtual void selectAt(int X, int Y);
  // The family's attribute window for the shape; true on Ok.
  virtual bool describe(TGIS_Shape *&Shape);
  // No edit shape and no sketch; then the shape, made editable, as the edit shape with its sketch.
  void editShapeNone();
  void editShapeTake(TGIS_Shape *Shape);

  TzkEditLayers *editLayers() const override;
  TzkEditHistory *history() const override;
  bool prepareEdit() override;
  void editCancel(bool bCancel) override { EditCancel(bCancel); }
  bool stepDone(TzkEditStep Step) override;
  void sketchPageOpen() override { digitPageShow(); }
  TzkEditPath functionSet(int Value) override;
  QString funcName() const override;
  void digitStart() override;

  QPoint FpntMouse;
  TGIS_Point FpntWorld;

private:
  void digitPageShow();
  bool leaveFunction();
  bool leaveSelect();
  bool leaveSketch();
  bool leaveConfirm();
  void record(TGIS_Shape *Shape);
  TzkSearchVertexType vertexHover(int X, int Y);
  double zoom() const;
  void sketchRelease(int X, int Y);

  const TzkFamilyEditWindowKind &FWindowKind;
  TzkFamilyEdit *FEdit;
  TGIS_Point FpntWorldPrev;
  quint32 FTicPntCurrent = 0;
  quint32 FTicPntPrev = 0;
  quint32 FMouseDoubleClickTime = 0;
  TzkTickClock FTickClock;
  bool FbVertexIsDragged = false;
  int FiVertexDragPart = 0;
  int FiVertexDragPoint = 0;
  TGIS_Point FpntVertexPoint;
};
