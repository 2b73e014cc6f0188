#pragma once
// Vector layers held in memory with an edit buffer. Subclasses bind a storage (files, SQLite)
// through the protected hooks below; the memory layer is this class with no path.
#include "kit/GisField.h"
#include "kit/GisFilter.h"
#include "kit/GisLayer.h"
#include "kit/GisShape.h"
#include "platform/Property.h"

#include <QPoint>
#include <QRect>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QPainter;
class TGIS_LayerVector;
class TGIS_RTree;
class TGIS_ShapeHandles;

// What a layer shares with the loops over it and the copies of its shapes, which may outlive it.
struct TGIS_LayerShared {
  TGIS_LayerVector *Layer = nullptr;   // null once the layer is gone
  uint64_t Generation = 0;             // changes when the layer drops its rows
  int Loops = 0;                       // loops alive; rows are not renumbered while there are any
  // Where a loop's step reads whether the layer's rows are as they were: the rows' version and
  // the count of values rewritten in their block, both only ever counting up. Once the layer is
  // gone they read a version no loop has seen.
  static constexpr uint64_t GoneVersion = ~uint64_t(0);
  static constexpr uint64_t NoRewrites = 0;
  const uint64_t *RowsVersion = &GoneVersion;
  const uint64_t *Rewrites = &NoRewrites;
};
struct TGIS_LayerRTree;
struct TGIS_LayerRTreeDeleter {
  void operator()(TGIS_LayerRTree *p) const;
};

// A set of shape types.
class TGIS_ShapeTypes {
public:
  TGIS_ShapeTypes() = default;
  TGIS_ShapeTypes(std::initializer_list<TGIS_ShapeType> types) {
    for (auto t : types) bits_ |= bit(t);
  }
  static TGIS_ShapeTypes All() {
    return {TGIS_ShapeType::Point, TGIS_ShapeType::MultiPoint, TGIS_ShapeType::Arc, TGIS_ShapeType::Polygon};
  }
  bool Contains(TGIS_ShapeType t) const { return (bits_ & bit(t)) != 0; }
  bool IsEmpty() const { return bits_ == 0; }
  bool operator==(const TGIS_ShapeTypes &o) const { return bits_ == o.bits_; }

private:
  static uint32_t bit(TGIS_ShapeType t) { return 1u << unsigned(t); }
  uint32_t bits_ = 0;
};

// What SaveAll hands to the storage: the changes since the last open or save.
struct TGIS_LayerChanges {
  std::vector<TGIS_Uid> Added;      // new shapes (in creation order)
  std::vector<TGIS_Uid> Modified;   // stored shapes whose geometry or attributes changed
  std::vector<TGIS_Uid> Deleted;    // stored shapes deleted (still readable by GetShape)
  // The field list changed (added, renamed, redefined or deleted fields); compare each field's
  // StoredName with its Name, and see DeletedFields for stored names that are gone.
  bool StructureChanged = false;
  std::vector<QString> DeletedFields;
  bool IsEmpty() const {
    return Added.empty() && Modified.empty() && Deleted.empty() && !StructureChanged;
  }
};

// Where a loop over a layer stands; moving a loop hands it on whole.
struct TGIS_LayerVectorLoopState {
  std::shared_ptr<TGIS_LayerShared> shared_;
  TGIS_LayerVector *layer_ = nullptr;
  uint64_t generation_ = 0;
  // The layer's rows: [pos_, end_) in order, or the listed candidates.
  uint32_t pos_ = 0;
  uint32_t end_ = 0;
  bool listed_ = false;
  std::vector<uint32_t> candidates_;
  // A scan works out the rows of a stretch of the block at once: ahead_ holds those that pass
  // (rows held on their own are tested as they are handed out), aheadShapes_ the shape of each
  // of them that needs no test (null for the others), aheadFrom_ the first row of the stretch.
  // The layer's state they were worked out in: a change to it sends the scan back to the row
  // after the last one handed out.
  std::vector<uint32_t> ahead_;
  std::vector<TGIS_Shape *> aheadShapes_;
  std::vector<uint32_t> aheadHeld_;
  size_t aheadAt_ = 0;
  uint32_t aheadFrom_ = 0;
  const void *aheadBlock_ = nullptr;   // null: nothing worked out ahead
  uint64_t aheadVersion_ = 0;          // of the layer's rows
  uint64_t aheadRewrites_ = 0;   // values rewritten in the block: they count where a filter does
  // The rows' version plus, in a loop with a filter, the values rewritten: while it stays, so does
  // what was worked out ahead (a drop of the rows or of the layer changes it too).
  uint64_t aheadStamp_ = 0;
  uint64_t rewriteMask_ = 0;   // all ones in a loop with a filter
  uint32_t aheadBlockRows_ = 0;
  TGIS_Extent extent_;
  bool wholeWorld_ = true;
  TGIS_RowFilter scope_;
  TGIS_RowFilter query_;
  const TGIS_Shape *relShape_ = nullptr;
  QString relation_;
  std::shared_ptr<const TGIS_Filter> scopeFilter_;
  std::shared_ptr<const TGIS_Filter> queryFilter_;
  std::vector<TGIS_Uid> heldAtStart_;   // sorted: rows a streaming loop takes from the layer
  uint32_t heldReady_ = ~0u;
  TGIS_Shape *streamReady_ = nullptr;
  bool streamDone_ = false;
  TGIS_Shape *current_ = nullptr;
};

// A loop over the shapes of a layer in layer order: those whose extent touches the extent (the
// whole world takes every shape, empty ones included), matching the layer's scope and a query,
// optionally in a DE-9IM relation to a shape. Deleted shapes are skipped; hidden ones are not.
// The shapes are those of the layer when the loop starts, so shapes may be deleted or added while
// looping (added ones are not visited). Use as `for (TGIS_Shape *shp : layer.Loop(...))` or
// with MoveNext/GetCurrent. The shapes are the layer's own (GetShape gives the same); a layer
// that streams its rows from storage (TGIS_LayerSQLite) gives a row it does not hold as the
// loop's own shape, valid until the next MoveNext: changing it makes it the layer's own shape.
class TGIS_LayerVectorEnumerator : private TGIS_LayerVectorLoopState {
public:
  TGIS_LayerVectorEnumerator(TGIS_LayerVectorEnumerator &&other) noexcept;
  TGIS_LayerVectorEnumerator &operator=(TGIS_LayerVectorEnumerator &&other) noexcept;
  Q_DISABLE_COPY(TGIS_LayerVectorEnumerator)
  ~TGIS_LayerVectorEnumerator();

  inline bool MoveNext();
  TGIS_Shape *GetCurrent() const { return current_; }

  // Keeps where it stands in the shapes worked out ahead in itself, so that a step through them
  // does not wait on the last step's store; the loop's own state is written as it goes.
  class iterator {
  public:
    TGIS_Shape *operator*() const { return e_->current_; }
    iterator &operator++() {
      if (at_ < count_ && *shared_->RowsVersion + (*shared_->Rewrites & rewriteMask_) == stamp_) {
        if (TGIS_Shape *h = shapes_[at_]) {
          e_->aheadAt_ = ++at_;
          e_->current_ = h;
          return *this;
        }
      }
      if (e_->moveOn()) take();
      else e_ = nullptr;
      return *this;
    }
    bool operator!=(const iterator &o) const { return e_ != o.e_; }

  private:
    friend class TGIS_LayerVectorEnumerator;
    explicit iterator(TGIS_LayerVectorEnumerator *e) : e_(e) {
      if (e_) take();
    }
    void take() {
      at_ = e_->aheadAt_;
      count_ = e_->aheadShapes_.size();
      shapes_ = e_->aheadShapes_.data();
      shared_ = e_->shared_.get();
      stamp_ = e_->aheadStamp_;
      rewriteMask_ = e_->rewriteMask_;
    }
    TGIS_LayerVectorEnumerator *e_;
    size_t at_ = 0;
    size_t count_ = 0;
    TGIS_Shape *const *shapes_ = nullptr;
    // The enumerator's aheadHolds(), kept at hand.
    const TGIS_LayerShared *shared_ = nullptr;
    uint64_t stamp_ = 0;
    uint64_t rewriteMask_ = 0;
  };
  iterator begin() { return iterator(MoveNext() ? this : nullptr); }
  iterator end() { return iterator(nullptr); }

  // For storages that stream rows: where a loop takes its rows from besides the layer's own.
  class Source {
  public:
    virtual ~Source() = default;
    // The next stored row, in uid order, that passes the loop's conditions (the layer skips
    // those it holds), or null at the end. The shape is the source's, valid until the next call.
    virtual TGIS_Shape *Next() = 0;
    // Whether the layer is still there (a loop may outlive it).
    bool LayerAlive() const { return shared_ && shared_->Layer; }

  private:
    friend class TGIS_LayerVector;
    std::shared_ptr<TGIS_LayerShared> shared_;
  };

private:
  friend class TGIS_LayerVector;
  TGIS_LayerVectorEnumerator();
  void release();
  bool moveOn();
  bool nextStreamed();
  void scanAhead(uint32_t end);
  inline bool aheadStillHolds() const;
  // The layer is there as it was when the stretch ahead was worked out.
  bool aheadHolds() const { return stamp() == aheadStamp_; }
  uint64_t stamp() const { return *shared_->RowsVersion + (*shared_->Rewrites & rewriteMask_); }
  // The row after the last one handed out, where a scan goes on once what it worked out ahead
  // no longer holds.
  uint32_t resumeRow() const { return aheadAt_ ? ahead_[aheadAt_ - 1] + 1 : aheadFrom_; }
  TGIS_Shape *nextAhead();

  std::unique_ptr<Source> source_;
};

class TGIS_LayerVector : public TGIS_Layer {
public:
  TGIS_LayerVector();
  ~TGIS_LayerVector() override;

  // Makes a new, opened layer at path (empty = in memory only) over an extent (usually empty)
  // for one shape type. Drops all shapes and fields held before; storage subclasses create
  // their file through doBuild.
  void Build(const QString &path, const TGIS_Extent &extent, TGIS_ShapeType shapeType,
             TGIS_DimensionType dim = TGIS_DimensionType::XY);

  // Shape kinds (DefaultShapeType is Unknown until set or built). CreateShape refuses kinds
  // outside SupportedShapes (all four by default).
  MIRVALO_PROPERTY(TGIS_ShapeTypes, SupportedShapes, supportedShapes_)
  MIRVALO_PROPERTY(TGIS_ShapeType, DefaultShapeType, defaultShapeType_)
  MIRVALO_PROPERTY(TGIS_DimensionType, DefaultDimension, defaultDimension_)
  // Shapes draw with the layer's sections only, not their own.
  MIRVALO_PROPERTY(bool, IgnoreShapeParams, ignoreShapeParams_)
  // The current style section (GisParams.h).
  TGIS_ParamsSectionVector *Params() const;

  // Spatial index (GisRTree.cpp). While UseRTree is on, loops over an extent take their
  // candidates from the index, which follows shape edits. Switching it on without an index
  // builds one from the shapes, kept in the file Path() + ".rtree" (a cache). SetRTree hands
  // over an index filled by the caller.
  bool UseRTree() const;
  void SetUseRTree(bool on);
  bool HasRTree() const;
  TGIS_RTree *RTree() const;
  void SetRTree(std::unique_ptr<TGIS_RTree> tree);

  // Fields. Names are unique regardless of case; errors (empty or duplicate names, unknown
  // fields) throw EGIS_Exception. Every structure change counts as unsaved.
  const TGIS_FieldList &Fields() const { return *fields_; }
  int FieldCount() const { return fields_->Count(); }
  const TGIS_FieldInfo &FieldInfo(int index) const { return fields_->At(index); }
  int FindField(const QString &name) const { return fields_->Find(name); }
  // Adds a field (empty in every shape); returns its index.
  int AddField(const QString &name, TGIS_FieldType type, int width, int decimals = 0);
  // Renames a field and sets its width and decimals (also used to redefine width/decimals
  // under the same name); values are kept.
  void RenameField(const QString &oldName, const QString &newName, int width, int decimals);
  void DeleteField(const QString &name);
  // Drops every field.
  void ClearFields();
  // Adds the fields of another layer that this one lacks (by name), with type, width, decimals.
  void ImportStructure(const TGIS_LayerVector &src);

  // Shapes. Uids start at 1 and stay with their shape through an edit session.
  // A new, empty shape of the type (Unknown = DefaultShapeType) with the next uid.
  TGIS_Shape *CreateShape(TGIS_ShapeType type = TGIS_ShapeType::Unknown);
  // A new shape with the geometry of src and, when copyFields, the values of fields of the same
  // name (case-insensitive).
  TGIS_Shape *AddShape(const TGIS_Shape &src, bool copyFields = true);
  // The shape of a uid, deleted ones included (test IsDeleted); null when there is none.
  TGIS_Shape *GetShape(TGIS_Uid uid) const;
  void Delete(TGIS_Uid uid);
  // The highest uid the layer has given out since its last open or save; 0 for a layer that
  // never held shapes.
  TGIS_Uid GetLastUid() const { return lastUid_; }
  // The layer's extent grows as points are added to its shapes; RecalcExtent sets it to the
  // extent of the live shapes (empty when none).
  void RecalcExtent() override;

  // What the layer shares with those that hold it without owning it: its Layer turns null when
  // the layer is gone.
  std::shared_ptr<const TGIS_LayerShared> Shared() const { return shared_; }

  // Edit buffer.
  bool MustSave() const { return structureChanged_ || !unsaved_.empty() || newRows_ > 0; }
  // Drops every unsaved change to shapes: edited shapes get their saved state back, new shapes
  // vanish, deleted ones come back. The field structure stays as it is.
  void RevertShapes();
  // Hands the changes to the storage (doSaveAll), then forgets them and removes deleted
  // shapes. When the storage throws, every change stays unsaved. A storage may take the save
  // over to do it later (deferSave).
  void SaveAll();
  // SaveAll for a layer written for the last time: then closes it, without first making its
  // saved rows over into their compact form for later reading. A storage that takes the save over
  // (deferSave) keeps the layer open.
  void SaveAllAndClose();

  // The layer's own filter, applied to every loop; empty = all. Throws EGIS_FilterException for
  // a text that does not parse (the scope then stays as it was).
  QString Scope() const { return scopeText_; }
  void SetScope(const QString &scope);

  // Loops; a bad query throws EGIS_FilterException.
  TGIS_LayerVectorEnumerator Loop(const TGIS_Extent &extent = GisWholeWorld(),
                                  const QString &query = {}, const TGIS_Shape *relShape = nullptr,
                                  const QString &de9im = {});
  // The nearest shape within prec of a point (visibleOnly skips hidden shapes), or null; dist
  // receives its distance.
  TGIS_Shape *LocateEx(const TGIS_Point &point, double prec, bool visibleOnly, double *dist = nullptr);
  void DeselectAll();

  // Import: empties this layer (its shapes are deleted as an edit), adds the source's missing
  // fields, and copies every shape of the source within extent, of shapeType (Unknown = all),
  // matching query (under the source's scope). When both layers have reference systems that
  // differ, the copies are transformed into this layer's system (all or nothing: a point that
  // cannot be transformed throws before this layer changes); a layer without a system takes the
  // source's. With writeOriginalUid the field ORIG_ID receives
  // the source uid; the short form takes it from the metadata switch
  // "TGIS_LayerVector.WriteOriginalUid". Importing a layer into itself packs it.
  void ImportLayer(const TGIS_LayerVector &src, const TGIS_Extent &extent,
                   TGIS_ShapeType shapeType, const QString &query, bool writeOriginalUid);
  void ImportLayer(const TGIS_LayerVector &src, const TGIS_Extent &extent,
                   TGIS_ShapeType shapeType = TGIS_ShapeType::Unknown, const QString &query = {});
  // Merge: appends copies of the source's shapes as ImportLayer selects and transforms them,
  // fields matched by name; this layer's fields and shapes stay.
  void MergeLayer(const TGIS_LayerVector &src, const TGIS_Extent &extent,
                  TGIS_ShapeType shapeType = TGIS_ShapeType::Unknown, const QString &query = {});

  // Events. PaintShapeEvent replaces the default drawing of a shape (the handler may set the
  // shape's params and draw it). LabelPosEvent may move a label's top-left corner (screen
  // coordinates) before it is drawn; what it paints with the layer's painter lies under the text.
  std::function<void(TGIS_Shape &shape)> PaintShapeEvent;
  std::function<void(TGIS_Shape &shape, const QRect &labelRect, QPoint &topLeft, QPainter &painter)> LabelPosEvent;
  // PaintLayerEvent replaces the drawing of the whole layer in a frame: the handler loops and
  // draws the shapes itself (GisDrawShape; GisCurrentDrawContext gives the frame).
  std::function<void(TGIS_LayerVector &layer)> PaintLayerEvent;

protected:
  // Storage hooks for subclasses (doOpen/doClose come from TGIS_Layer).
  //  - doOpen reads the storage: AddField for the columns, then the rows, either loadShape per
  //    row or a whole block (loadBlock). The base then treats everything as saved (no unsaved
  //    changes, StoredName = Name). A storage that reads rows on demand loads none.
  //  - doBuild creates an empty storage at Path(); the base has already dropped the data and
  //    fields held before. Fields added afterwards reach the storage through doSaveAll.
  //  - doSaveAll writes the changes; the layer's shapes (GetShape, ShapeView, a whole-world Loop)
  //    already hold the new state, and deleted shapes are still there. Throw to refuse; nothing
  //    is forgotten then.
  //  - doRelate tests a DE-9IM relation for loops; the base calls TGIS_Shape::Relate.
  //  - Storages that keep their rows on disc and hold only some in memory: doFetch reads the
  //    stored row of a uid the layer does not hold (holdRow), doStream gives a loop the stored
  //    rows it does not hold, and holdsAllRows is false so that saved rows nobody needs are
  //    dropped from memory.
  virtual void doBuild(const QString &path, const TGIS_Extent &extent, TGIS_ShapeType shapeType,
                       TGIS_DimensionType dim);
  virtual void doSaveAll(const TGIS_LayerChanges &changes);
  // For storages that save several layers together: deferSave, asked first by SaveAll, true when
  // the storage takes this save over (SaveAll then does nothing); the storage then hands
  // pendingChanges to doSaveAll itself, and calls markSaved once they are kept.
  virtual bool deferSave() { return false; }
  // For storages that keep the system apart from the shapes (a shapefile's .prj): writes the
  // layer's system when it differs from the stored one. SaveAll calls it when no shape changed;
  // a save of shapes writes the system with them.
  virtual void doSaveSystem() {}
  TGIS_LayerChanges pendingChanges() const;
  void markSaved();
  virtual bool doRelate(const TGIS_Shape &shape, const TGIS_Shape &relShape, const QString &de9im) const;
  virtual TGIS_Shape *doFetch(TGIS_Uid uid) {
    (void)uid;
    return nullptr;
  }
  struct TGIS_StreamRequest {
    TGIS_Extent Extent;
    bool WholeWorld = true;
    std::shared_ptr<const TGIS_Filter> Scope;
    std::shared_ptr<const TGIS_Filter> Query;
    TGIS_Uid MaxUid = 0;   // the highest uid when the loop started
  };
  virtual std::unique_ptr<TGIS_LayerVectorEnumerator::Source> doStream(const TGIS_StreamRequest &request) {
    (void)request;
    return nullptr;
  }
  virtual bool holdsAllRows() const { return true; }
  // For drawing on another thread, by storages that stream their rows: a reader of the stored
  // rows of a request that uses nothing of the layer, made on the layer's thread. Called on
  // another thread, it reads on a connection of its own, opened for the call and closed after
  // it, and gives each row (values in the order of the layer's fields when it was made) to fn
  // in uid order until fn returns false; it throws EGIS_Exception when the storage cannot be
  // read. Empty when the storage has no such reader.
  using TGIS_DetachedRows = std::function<void(const std::function<bool(TGIS_ShapeData &row)> &fn)>;
  virtual TGIS_DetachedRows doDetachedRows(const TGIS_StreamRequest &request) const {
    (void)request;
    return {};
  }
  void doClose() override;
  void openFinished(bool succeeded) override;

  // For doOpen only: a stored shape that is not an edit; uid <= 0 takes the next uid, a given
  // uid must be unused. The uid counter follows the highest uid loaded.
  TGIS_Shape *loadShape(TGIS_ShapeType type, TGIS_Uid uid = 0);
  // For doOpen only: the stored rows at once, made with the layer's fields and dimension; the
  // uids must be unused, and the uid counter follows the highest.
  void loadBlock(std::shared_ptr<const TGIS_ShapeBlock> block);
  // For storages that hold some rows: a stored row read on demand (not an edit), and the
  // layer's own shape for it.
  TGIS_Shape *holdRow(std::shared_ptr<TGIS_ShapeData> data);
  bool holdsUid(TGIS_Uid uid) const { return uidRow_.Find(uid) != TGIS_UidIndex::None; }
  // For doOpen of storages that read rows on demand: the highest uid stored.
  void setStoredLastUid(TGIS_Uid uid) { lastUid_ = savedLastUid_ = std::max(lastUid_, uid); }
  // For storages and their streams: a loop's own shape for a stored row, whose changes make it
  // the layer's own shape; reuse gives it the next row when it is still the loop's own (else a
  // new one). releaseStreamed gives it back.
  TGIS_Shape *streamedShape(TGIS_Shape *reuse, TGIS_ShapeData &&data);
  // The same, its data to be filled in place (the buffers of the last row are reused).
  TGIS_ShapeData &streamedShape(TGIS_Shape *&reuse);
  void releaseStreamed(TGIS_Shape *shape);
  // A read-only view of the shape of a uid the layer holds (deleted ones included), for
  // storages; null when there is none. Valid until the next call.
  const TGIS_Shape *ShapeView(TGIS_Uid uid) const;
  // Calls fn with a read-only view of every shape the layer holds, in layer order (deleted ones
  // when asked); fn returns false to stop.
  void ForEachShape(const std::function<bool(const TGIS_Shape &)> &fn, bool withDeleted = false) const;

private:
  friend class TGIS_Shape;
  friend class TGIS_LayerVectorEnumerator;
  friend class TGIS_LayerSnapshot;
  friend class TGIS_PointBatch;
  // Edits through the shapes.
  // geometry false: only values change, so the spatial index has nothing to follow.
  TGIS_ShapeData &editRow(uint32_t row, bool geometry = true);
  // A value of a row (converted for its field): into the block's column where it can go there,
  // else into the row's own data.
  void setRowValue(uint32_t row, int field, QVariant &&value);
  void recordEdit(uint32_t row, bool geometry = true);
  void setRowDeleted(uint32_t row, bool deleted);
  void setRowFlag(uint32_t row, uint8_t flag, bool on);
  void adopt(TGIS_Shape &streamed);
  bool isNewUid(TGIS_Uid uid) const;
  TGIS_Shape *handle(uint32_t row);
  uint32_t appendRow(TGIS_ShapeType type, TGIS_Uid uid, uint8_t flags);
  // The rows of a point batch as new shapes from firstUid on.
  void addNewRows(std::shared_ptr<const TGIS_ShapeBlock> block, TGIS_Uid firstUid, const TGIS_Extent &extent);

  void foldRows();
  void dropAll();
  void forgetRows(bool reverted);
  void setFields(std::shared_ptr<TGIS_FieldList> fields);
  std::vector<std::unique_ptr<TGIS_Shape>> collectCopies(const TGIS_LayerVector &src,
                                                         const TGIS_Extent &extent, TGIS_ShapeType type,
                                                         const QString &query) const;
  void addCopies(const std::vector<std::unique_ptr<TGIS_Shape>> &copies, int origIdField);
  bool passes(const TGIS_LayerVectorEnumerator &e, uint32_t row) const;
  bool rtreeCandidates(const TGIS_Extent &extent, std::vector<uint32_t> &out) const;
  void rtreeSync() const;
  void rtreeTouched(TGIS_Uid uid);
  void rtreeReset();

  std::shared_ptr<TGIS_LayerShared> shared_;
  std::shared_ptr<const TGIS_FieldList> fields_;
  TGIS_ShapeRows rows_;
  TGIS_UidIndex uidRow_;
  std::shared_ptr<TGIS_ShapeHandles> handles_;
  // The saved state of rows held on their own that changed since the save.
  std::unordered_map<uint32_t, std::shared_ptr<TGIS_ShapeData>> originals_;
  std::vector<uint32_t> unsaved_;   // stored rows changed since the save, in order of their first change
  // Values written into the block's columns over ones written there before (a first change
  // since the save shows in unsaved_), counted on: what a loop's filters worked out ahead may no
  // longer hold.
  uint64_t blockRewrites_ = 0;
  uint32_t savedRows_ = 0;          // rows as of the last open or save; rows past it are new
  size_t newRows_ = 0;              // rows added since (deleted ones too)
  size_t deadRows_ = 0;
  mutable std::unique_ptr<TGIS_Shape> view_;
  std::vector<QString> deletedFields_;
  bool structureChanged_ = false;
  TGIS_Uid lastUid_ = 0;
  TGIS_Uid savedLastUid_ = 0;
  TGIS_ShapeTypes supportedShapes_ = TGIS_ShapeTypes::All();
  TGIS_ShapeType defaultShapeType_ = TGIS_ShapeType::Unknown;
  TGIS_DimensionType defaultDimension_ = TGIS_DimensionType::XY;
  bool ignoreShapeParams_ = false;
  QString scopeText_;
  std::shared_ptr<const TGIS_Filter> scope_;
  std::unique_ptr<TGIS_LayerRTree, TGIS_LayerRTreeDeleter> rtree_;
};

// New point shapes added to a layer at once, as CreateShape, AddPoint and SetFieldAt for each
// would add them, but without a shape for each: the values go straight into the layer's row
// storage. The shapes join the layer, with the next uids, at Commit; a batch dropped before adds
// nothing. The layer's fields must stay as they are until then.
class TGIS_PointBatch {
public:
  // Throws EGIS_Exception when the layer holds no point shapes.
  explicit TGIS_PointBatch(TGIS_LayerVector &layer, uint32_t rowsHint = 0);
  ~TGIS_PointBatch();
  Q_DISABLE_COPY(TGIS_PointBatch)

  // A new point shape; the values set after it are its own, each field at most once (those not
  // set stay empty). Coordinates that are not finite throw EGIS_Exception and add nothing.
  void Add(const TGIS_Point &point);
  // A value of the last point, converted for its field as SetFieldAt converts it; texts into text
  // fields and whole numbers into whole-number fields without a QVariant. A field out of range,
  // one set twice, or a value before the first point throws EGIS_Exception.
  void SetText(int field, const QString &text);
  void SetInteger(int field, qint64 value);
  void SetValue(int field, const QVariant &value);
  uint32_t Count() const;
  // The points join the layer; once.
  void Commit();

private:
  TGIS_ValueColumn &column(int field);

  TGIS_LayerVector &layer_;
  std::shared_ptr<const TGIS_FieldList> fields_;
  std::unique_ptr<TGIS_ShapeBlockBuilder> rows_;
  TGIS_Uid firstUid_ = 0;
  bool open_ = false;   // a point has been begun and not ended
};

inline bool TGIS_LayerVectorEnumerator::aheadStillHolds() const {
  return layer_->rows_.Version() == aheadVersion_ &&
         (layer_->blockRewrites_ == aheadRewrites_ || (scope_.IsEmpty() && query_.IsEmpty()));
}

inline bool TGIS_LayerVectorEnumerator::MoveNext() {
  // Most calls hand out the next shape worked out ahead; the rest goes out of line.
  if (aheadAt_ < aheadShapes_.size() && aheadHolds()) {
    if (TGIS_Shape *h = aheadShapes_[aheadAt_]) {
      ++aheadAt_;
      current_ = h;
      return true;
    }
  }
  return moveOn();
}
