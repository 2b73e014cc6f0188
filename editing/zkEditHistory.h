#pragma once
// The program's one undo and redo history of shape edits. Each user action is one transaction:
// copies of the shapes as they were before it and as they are after it. Undo puts the earlier
// copies back into their layers, redo the later ones; shapes are known only by layer and uid.
//
// An editor records one action thus: optionally park the shape in ShpPrior1/ShpPrior2 before
// the action starts (when the shape changes before the transaction is opened);
// TransactionInitialize; add every shape to be changed or deleted to ShapesPrior of Current;
// change the layers; add every shape changed, created or deleted to ShapesPost (a deleted shape
// in both lists, a created one only in ShapesPost); TransactionFinalize. Undo and redo visit only
// the post copies.
#include <QObject>
#include <QPointer>
#include <QtGlobal>

#include <memory>
#include <vector>

class TGIS_Shape;

// One recorded shape: an owned copy that remembers the layer and uid of its source.
class TzkEditHistoryShape {
public:
  TzkEditHistoryShape();
  ~TzkEditHistoryShape();
  TGIS_Shape *Shape() const { return FShape.get(); }
  // Keeps a copy of the shape (nil only frees the kept one).
  void SetShape(const TGIS_Shape *Shape);

private:
  std::unique_ptr<TGIS_Shape> FShape;
};

// The recorded shapes of one side of a transaction, in the order they were added.
class TzkEditHistoryShapes {
public:
  TzkEditHistoryShapes();
  ~TzkEditHistoryShapes();
  // Records a copy of the shape; it becomes Current.
  TzkEditHistoryShape *Add(const TGIS_Shape *Shape);
  // Frees every item; nothing is Current.
  void Clear();
  int Count() const { return int(FlstShape.size()); }
  TzkEditHistoryShape *ItemsGet(int i) const { return FlstShape.at(size_t(i)).get(); }
  TzkEditHistoryShape *Items(int i) const { return ItemsGet(i); }
  TzkEditHistoryShape *Current() const { return FCurrent; }

private:
  std::vector<std::unique_ptr<TzkEditHistoryShape>> FlstShape;
  TzkEditHistoryShape *FCurrent = nullptr;
};

// One transaction.
class TzkEditHistoryItem {
public:
  TzkEditHistoryItem();
  ~TzkEditHistoryItem();
  TzkEditHistoryShapes *ShapesPrior() const { return FlstShapesPrior.get(); }
  TzkEditHistoryShapes *ShapesPost() const { return FlstShapesPost.get(); }
  void Clear();
  void UnDo();
  void ReDo();

private:
  std::unique_ptr<TzkEditHistoryShapes> FlstShapesPrior;
  std::unique_ptr<TzkEditHistoryShapes> FlstShapesPost;
};

// Which selected shape a new transaction lets go of: only one of the plan's own files (or of a
// layer of no file) shown on the map, which the coming action may change under it; or whatever
// is selected (the consultation areas' and grazing history's histories).
enum class TzkSelectionRelease { PlanShapes, Always };

class TzkEditHistory {
public:
  explicit TzkEditHistory(TzkSelectionRelease Release = TzkSelectionRelease::PlanShapes);
  TzkSelectionRelease SelectionRelease() const { return FRelease; }
  ~TzkEditHistory();
  Q_DISABLE_COPY(TzkEditHistory)

  // Drops the redo branch, appends a new transaction and makes it Current.
  TzkEditHistoryItem *TransactionInitialize();
  // Adds the parked copies to ShapesPrior of Current and frees them.
  void TransactionFinalize();
  // Ends an action that failed: the prior copies of Current (and the parked ones) go back into
  // their layers, shapes it created only are deleted, and Current is removed from the history, so
  // that the failure leaves neither a changed shape nor an empty undo step.
  void TransactionDrop();
  void UnDoCurrent();
  void ReDoCurrent();
  bool UnDoPossible() const { return FCurrent != nullptr; }
  bool ReDoPossible() const;
  bool SavePossible() const { return !FlstHistory.empty(); }
  // Frees every transaction; nothing is current.
  void Clear();
  // Counts the changes of the history: transactions begun or dropped, undo, redo and clearing.
  quint64 Changes() const { return FChanges; }
  int Count() const { return int(FlstHistory.size()); }
  TzkEditHistoryItem *ItemsGet(int i) const { return FlstHistory.at(size_t(i)).get(); }
  TzkEditHistoryItem *Items(int i) const { return ItemsGet(i); }
  // The latest transaction in effect; null before the first.
  TzkEditHistoryItem *Current() const { return FCurrent; }

  // Navigation: each sets Current and gives it.
  TzkEditHistoryItem *First();
  TzkEditHistoryItem *Last();
  TzkEditHistoryItem *Prior();
  TzkEditHistoryItem *Next();

  // Copies of shapes parked before a transaction opens (nil only frees).
  TGIS_Shape *ShpPrior1() const { return FshpPrior1.get(); }
  void SetShpPrior1(const TGIS_Shape *Shape);
  TGIS_Shape *ShpPrior2() const { return FshpPrior2.get(); }
  void SetShpPrior2(const TGIS_Shape *Shape);

  // The editing window's buttons, not owned: the history only enables and disables them, through
  // their "enabled" property, so that it needs no windows of its own.
  QObject *SaveButton() const { return FbtnSave; }
  void SetSaveButton(QObject *Button);
  QObject *UnDoButton() const { return FbtnUnDo; }
  void SetUnDoButton(QObject *Button);
  QObject *ReDoButton() const { return FbtnReDo; }
  void SetReDoButton(QObject *Button);

private:
  int indexOf(const TzkEditHistoryItem *Item) const;
  void buttonsRefresh();
  void selectionRelease();

  std::vector<std::unique_ptr<TzkEditHistoryItem>> FlstHistory;
  TzkEditHistoryItem *FCurrent = nullptr;
  // Windows go before the history does, so the buttons are held weakly.
  QPointer<QObject> FbtnSave;
  QPointer<QObject> FbtnUnDo;
  QPointer<QObject> FbtnReDo;
  std::unique_ptr<TGIS_Shape> FshpPrior1;
  std::unique_ptr<TGIS_Shape> FshpPrior2;
  quint64 FChanges = 0;
  TzkSelectionRelease FRelease;
};

// The program-wide history, made on first use.
TzkEditHistory *EditHistory();
