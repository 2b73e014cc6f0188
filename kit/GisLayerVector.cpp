#include "kit/GisLayerVector.h"

#include "kit/GisCS.h"
#include "kit/GisException.h"
#include "kit/GisMetadata.h"
#include "kit/GisParams.h"
#include "kit/GisValue.h"

#include <algorithm>

// ---- enumerator

bool TGIS_LayerVectorEnumerator::MoveNext() {
  current_ = nullptr;
  if (!layer_) return false;
  const bool stale = generation_ != layer_->generation_;
  while (pos_ < candidates_.size()) {
    TGIS_Shape *s = stale ? layer_->GetShape(uids_[pos_]) : candidates_[pos_];
    ++pos_;
    if (!s || !layer_->passes(*this, *s)) continue;
    current_ = s;
    return true;
  }
  return false;
}

bool TGIS_LayerVector::passes(TGIS_LayerVectorEnumerator &e, const TGIS_Shape &s) const {
  if (s.deleted_) return false;
  if (!e.wholeWorld_ && !GisIsCommonExtent(s.Extent(), e.extent_)) return false;
  if (e.scope_ || e.query_) {
    if (e.boundFields_ != s.fields_) {
      if (e.scope_) e.scopeBinding_ = e.scope_->Bind(s);
      if (e.query_) e.queryBinding_ = e.query_->Bind(s);
      e.boundFields_ = s.fields_;
    }
    if (e.scope_ && !e.scope_->Evaluate(s, e.scopeBinding_)) return false;
    if (e.query_ && !e.query_->Evaluate(s, e.queryBinding_)) return false;
  }
  if (e.relShape_ && !doRelate(s, *e.relShape_, e.relation_)) return false;
  return true;
}

// ---- layer

TGIS_LayerVector::TGIS_LayerVector()
    : self_(std::make_shared<TGIS_LayerVector *>(this)), fields_(std::make_shared<TGIS_FieldList>()) {}

TGIS_LayerVector::~TGIS_LayerVector() { *self_ = nullptr; }

void TGIS_LayerVector::dropAll() {
  shapes_.clear();
  byUid_.clear();
  originals_.clear();
  addedOrder_.clear();
  deletedFields_.clear();
  structureChanged_ = false;
  lastUid_ = savedLastUid_ = 0;
  fields_ = std::make_shared<TGIS_FieldList>();
  ++generation_;
}

void TGIS_LayerVector::Build(const QString &path, const TGIS_Extent &extent, TGIS_ShapeType shapeType,
                             TGIS_DimensionType dim) {
  if (IsOpened()) Close();
  dropAll();
  SetPath(path);
  SetExtent(extent);
  defaultShapeType_ = shapeType;
  defaultDimension_ = dim == TGIS_DimensionType::Unknown ? TGIS_DimensionType::XY : dim;
  doBuild(path, extent, shapeType, defaultDimension_);
  setOpened(true);
}

void TGIS_LayerVector::doBuild(const QString &, const TGIS_Extent &, TGIS_ShapeType, TGIS_DimensionType) {}
void TGIS_LayerVector::doSaveAll(const TGIS_LayerChanges &) {}

void TGIS_LayerVector::doCandidates(const TGIS_Extent &extent, std::vector<TGIS_Shape *> &out) const {
  if (rtreeCandidates(extent, out)) return;
  out.reserve(shapes_.size());
  for (const auto &s : shapes_)
    if (!s->deleted_) out.push_back(s.get());
}

bool TGIS_LayerVector::doRelate(const TGIS_Shape &shape, const TGIS_Shape &relShape, const QString &de9im) const {
  return shape.Relate(relShape, de9im);
}

void TGIS_LayerVector::doClose() { dropAll(); }

void TGIS_LayerVector::openFinished(bool succeeded) {
  if (succeeded) markSaved();
  else dropAll();
}

// ---- fields

namespace {
void checkFieldName(const QString &name) {
  if (name.trimmed().isEmpty()) throw EGIS_Exception(QStringLiteral("A field needs a name"));
}
} // namespace

void TGIS_LayerVector::setFields(std::shared_ptr<TGIS_FieldList> fields) {
  fields_ = std::move(fields);
  for (auto &s : shapes_) s->fields_ = fields_;
  for (auto &[uid, o] : originals_)
    if (o) o->fields_ = fields_;
}

int TGIS_LayerVector::AddField(const QString &name, TGIS_FieldType type, int width, int decimals) {
  checkFieldName(name);
  if (fields_->Find(name) >= 0)
    throw EGIS_Exception(QStringLiteral("The field %1 already exists in layer %2").arg(name, Name()));
  auto list = std::make_shared<TGIS_FieldList>(*fields_);
  list->Append({name, type, std::max(0, width), std::max(0, decimals), QString()});
  for (auto &s : shapes_) s->values_.emplace_back();
  for (auto &[uid, o] : originals_)
    if (o) o->values_.emplace_back();
  setFields(std::move(list));
  structureChanged_ = true;
  return fields_->Count() - 1;
}

void TGIS_LayerVector::RenameField(const QString &oldName, const QString &newName, int width, int decimals) {
  checkFieldName(newName);
  const int i = fields_->Find(oldName);
  if (i < 0) throw EGIS_Exception(QStringLiteral("The field %1 does not exist in layer %2").arg(oldName, Name()));
  const int other = fields_->Find(newName);
  if (other >= 0 && other != i)
    throw EGIS_Exception(QStringLiteral("The field %1 already exists in layer %2").arg(newName, Name()));
  auto list = std::make_shared<TGIS_FieldList>(*fields_);
  TGIS_FieldInfo &f = list->Edit(i);
  f.Name = newName;
  f.Width = std::max(0, width);
  f.Decimals = std::max(0, decimals);
  setFields(std::move(list));
  structureChanged_ = true;
}

void TGIS_LayerVector::DeleteField(const QString &name) {
  const int i = fields_->Find(name);
  if (i < 0) throw EGIS_Exception(QStringLiteral("The field %1 does not exist in layer %2").arg(name, Name()));
  if (!fields_->At(i).StoredName.isEmpty()) deletedFields_.push_back(fields_->At(i).StoredName);
  auto list = std::make_shared<TGIS_FieldList>(*fields_);
  list->Erase(i);
  for (auto &s : shapes_) s->values_.erase(s->values_.begin() + i);
  for (auto &[uid, o] : originals_)
    if (o) o->values_.erase(o->values_.begin() + i);
  setFields(std::move(list));
  structureChanged_ = true;
}

void TGIS_LayerVector::ClearFields() {
  while (FieldCount() > 0) DeleteField(FieldInfo(FieldCount() - 1).Name);
}

void TGIS_LayerVector::ImportStructure(const TGIS_LayerVector &src) {
  if (&src == this) return;
  for (int i = 0; i < src.FieldCount(); ++i) {
    const TGIS_FieldInfo &f = src.FieldInfo(i);
    if (FindField(f.Name) < 0) AddField(f.Name, f.FieldType, f.Width, f.Decimals);
  }
}

// ---- shapes

TGIS_Shape *TGIS_LayerVector::newShape(TGIS_ShapeType type, TGIS_Uid uid) {
  auto s = std::make_unique<TGIS_Shape>(type, defaultDimension_);
  s->layer_ = this;
  s->owned_ = true;
  s->uid_ = uid;
  s->fields_ = fields_;
  s->values_.resize(size_t(fields_->Count()));
  TGIS_Shape *raw = s.get();
  shapes_.push_back(std::move(s));
  byUid_[uid] = raw;
  lastUid_ = std::max(lastUid_, uid);
  return raw;
}

TGIS_Shape *TGIS_LayerVector::CreateShape(TGIS_ShapeType type) {
  if (type == TGIS_ShapeType::Unknown) type = defaultShapeType_;
  if (type == TGIS_ShapeType::Unknown)
    throw EGIS_Exception(QStringLiteral("The layer %1 has no default shape type").arg(Name()));
  if (!supportedShapes_.Contains(type))
    throw EGIS_Exception(QStringLiteral("The layer %1 does not hold shapes of this type").arg(Name()));
  TGIS_Shape *s = newShape(type, lastUid_ + 1);
  originals_[s->uid_] = nullptr;
  addedOrder_.push_back(s->uid_);
  return s;
}

TGIS_Shape *TGIS_LayerVector::loadShape(TGIS_ShapeType type, TGIS_Uid uid) {
  if (uid <= 0) uid = lastUid_ + 1;
  if (byUid_.count(uid)) throw EGIS_Exception(QStringLiteral("The uid %1 is used twice in layer %2").arg(uid).arg(Name()));
  TGIS_Shape *s = newShape(type, uid);
  originals_[uid] = nullptr;   // so filling it records no edits; the open then marks all saved
  return s;
}

TGIS_Shape *TGIS_LayerVector::AddShape(const TGIS_Shape &src, bool copyFields) {
  TGIS_Shape *s = CreateShape(src.ShapeType());
  const TGIS_DimensionType dim = s->dim_;
  s->copyFrom(src);
  s->deleted_ = false;
  // Keep the layer's dimension: Z/M values only when both carry the same kind.
  if (src.dim_ != dim) {
    s->dim_ = dim;
    s->zm_.clear();
    if (dim != TGIS_DimensionType::XY)
      for (int p = 0; p < src.GetNumParts(); ++p)
        for (int i = 0; i < src.GetPartSize(p); ++i) {
          const TGIS_Point3D q = src.GetPoint3D(p, i);
          if (dim == TGIS_DimensionType::XYZ) s->zm_.push_back(q.Z);
          else if (dim == TGIS_DimensionType::XYM) s->zm_.push_back(q.M);
          else { s->zm_.push_back(q.Z); s->zm_.push_back(q.M); }
        }
  }
  if (copyFields) {
    for (int i = 0; i < fields_->Count(); ++i) {
      const TGIS_FieldInfo &f = fields_->At(i);
      const int j = src.Fields().Find(f.Name);
      if (j < 0) continue;
      try {
        s->values_[size_t(i)] = GisValueForField(src.values_[size_t(j)], f.FieldType, f.Decimals, f.Name);
      } catch (const EGIS_Exception &) {
        s->values_[size_t(i)] = QVariant();   // a value this field cannot hold stays empty
      }
    }
  }
  return s;
}

TGIS_Shape *TGIS_LayerVector::GetShape(TGIS_Uid uid) const {
  const auto it = byUid_.find(uid);
  return it == byUid_.end() ? nullptr : it->second;
}

void TGIS_LayerVector::Delete(TGIS_Uid uid) {
  TGIS_Shape *s = GetShape(uid);
  if (!s) throw EGIS_Exception(QStringLiteral("No shape %1 in layer %2").arg(uid).arg(Name()));
  s->Delete();
}

void TGIS_LayerVector::RecalcExtent() {
  TGIS_Extent e = GisNoWorld();
  for (const auto &s : shapes_)
    if (!s->deleted_) e = GisMaxExtent(e, s->Extent());
  SetExtent(e);
}

// ---- edit buffer

void TGIS_LayerVector::recordEdit(TGIS_Shape *shape) {
  rtreeTouched(shape->uid_);
  if (originals_.count(shape->uid_)) return;
  auto copy = shape->CreateCopy();
  copy->owned_ = false;
  originals_.emplace(shape->uid_, std::move(copy));
}

void TGIS_LayerVector::removeShapes(const std::function<bool(const TGIS_Shape &)> &pred) {
  auto keep = std::stable_partition(shapes_.begin(), shapes_.end(), [&](const auto &s) { return !pred(*s); });
  if (keep == shapes_.end()) return;
  for (auto it = keep; it != shapes_.end(); ++it) byUid_.erase((*it)->uid_);
  shapes_.erase(keep, shapes_.end());
  ++generation_;
}

void TGIS_LayerVector::RevertShapes() {
  if (originals_.empty()) return;
  rtreeReset();
  std::unordered_map<TGIS_Uid, std::unique_ptr<TGIS_Shape>> originals;
  originals.swap(originals_);   // restoring must not record new edits
  for (auto &[uid, o] : originals) {
    TGIS_Shape *s = GetShape(uid);
    if (!s || !o) continue;
    const bool hidden = s->hidden_, selected = s->selected_;
    s->copyFrom(*o);
    s->values_ = std::move(o->values_);
    s->hidden_ = hidden;
    s->selected_ = selected && !s->deleted_;
  }
  removeShapes([&](const TGIS_Shape &s) {
    const auto it = originals.find(s.uid_);
    return it != originals.end() && !it->second;
  });
  addedOrder_.clear();
  lastUid_ = savedLastUid_;
}

void TGIS_LayerVector::markSaved() {
  originals_.clear();
  addedOrder_.clear();
  deletedFields_.clear();
  structureChanged_ = false;
  savedLastUid_ = lastUid_;
  bool stale = false;
  for (int i = 0; i < fields_->Count(); ++i)
    stale = stale || fields_->At(i).StoredName != fields_->At(i).Name;
  if (stale) {
    auto list = std::make_shared<TGIS_FieldList>(*fields_);
    for (int i = 0; i < list->Count(); ++i) list->Edit(i).StoredName = list->At(i).Name;
    setFields(std::move(list));
  }
}

void TGIS_LayerVector::SaveAll() {
  if (!MustSave()) return;
  TGIS_LayerChanges changes;
  for (TGIS_Uid uid : addedOrder_) {
    const TGIS_Shape *s = GetShape(uid);
    if (s && !s->deleted_) changes.Added.push_back(uid);
  }
  for (const auto &[uid, o] : originals_) {
    if (!o) continue;
    const TGIS_Shape *s = GetShape(uid);
    if (!s) continue;
    if (s->deleted_) {
      if (!o->deleted_) changes.Deleted.push_back(uid);
    } else {
      changes.Modified.push_back(uid);
    }
  }
  std::sort(changes.Modified.begin(), changes.Modified.end());
  std::sort(changes.Deleted.begin(), changes.Deleted.end());
  changes.StructureChanged = structureChanged_;
  changes.DeletedFields = deletedFields_;
  doSaveAll(changes);
  removeShapes([](const TGIS_Shape &s) { return s.deleted_; });
  markSaved();
}

// ---- scope, loops

void TGIS_LayerVector::SetScope(const QString &scope) {
  std::shared_ptr<const TGIS_Filter> f;
  if (!scope.trimmed().isEmpty()) f = TGIS_Filter::Parse(scope);
  scope_ = std::move(f);
  scopeText_ = scope;
}

TGIS_LayerVectorEnumerator TGIS_LayerVector::Loop(const TGIS_Extent &extent, const QString &query,
                                                  const TGIS_Shape *relShape, const QString &de9im) {
  TGIS_LayerVectorEnumerator e;
  if (!query.trimmed().isEmpty()) e.query_ = TGIS_Filter::Parse(query);
  e.layer_ = this;
  e.extent_ = extent;
  e.wholeWorld_ = GisIsWholeWorld(extent);
  e.scope_ = scope_;
  e.relShape_ = relShape;
  e.relation_ = de9im;
  e.generation_ = generation_;
  if (!e.wholeWorld_ && extent.IsEmpty()) return e;
  doCandidates(extent, e.candidates_);
  e.uids_.reserve(e.candidates_.size());
  for (const TGIS_Shape *s : e.candidates_) e.uids_.push_back(s->uid_);
  return e;
}

TGIS_Shape *TGIS_LayerVector::LocateEx(const TGIS_Point &point, double prec, bool visibleOnly, double *dist) {
  TGIS_Shape *best = nullptr;
  double bestDist = GIS_MAX_DOUBLE;
  for (TGIS_Shape *s : Loop(GisWidenExtent(GisExtentOfPoint(point), std::max(0.0, prec)))) {
    if (visibleOnly && s->IsHidden()) continue;
    const double d = s->Distance(point);
    if (d <= prec && d < bestDist) {
      best = s;
      bestDist = d;
    }
  }
  if (dist) *dist = best ? bestDist : GIS_MAX_DOUBLE;
  return best;
}

void TGIS_LayerVector::DeselectAll() {
  for (auto &s : shapes_) s->selected_ = false;
}

// ---- import

std::vector<std::unique_ptr<TGIS_Shape>> TGIS_LayerVector::collectCopies(const TGIS_LayerVector &src,
                                                                         const TGIS_Extent &extent,
                                                                         TGIS_ShapeType type,
                                                                         const QString &query) const {
  // Copies first: the source may be this layer.
  std::vector<std::unique_ptr<TGIS_Shape>> copies;
  for (TGIS_Shape *s : const_cast<TGIS_LayerVector &>(src).Loop(extent, query))
    if (type == TGIS_ShapeType::Unknown || s->ShapeType() == type) copies.push_back(s->CreateCopy());
  for (auto &c : copies) c->transformPoints(src.CS(), CS());
  return copies;
}

void TGIS_LayerVector::addCopies(const std::vector<std::unique_ptr<TGIS_Shape>> &copies, int origIdField) {
  for (const auto &c : copies) {
    TGIS_Shape *s = AddShape(*c, true);
    if (origIdField >= 0) {
      const TGIS_FieldInfo &f = fields_->At(origIdField);
      try {
        s->values_[size_t(origIdField)] = GisValueForField(QVariant(qlonglong(c->Uid())), f.FieldType, f.Decimals, f.Name);
      } catch (const EGIS_Exception &) {
        s->values_[size_t(origIdField)] = QVariant();   // an ORIG_ID of a kind that holds no uid
      }
    }
  }
}

void TGIS_LayerVector::ImportLayer(const TGIS_LayerVector &src, const TGIS_Extent &extent, TGIS_ShapeType shapeType,
                                   const QString &query, bool writeOriginalUid) {
  // Selected (and the query parsed) before anything changes, so a bad query leaves the layer as
  // it was and a layer can be imported into itself.
  const auto copies = collectCopies(src, extent, shapeType, query);
  if (!CS() || CS()->IsNone()) SetCS(src.CS());
  for (auto &s : shapes_)
    if (!s->deleted_) s->Delete();
  SetExtent(GisNoWorld());
  ImportStructure(src);
  int orig = -1;
  if (writeOriginalUid) {
    orig = FindField(QStringLiteral("ORIG_ID"));
    if (orig < 0) orig = AddField(QStringLiteral("ORIG_ID"), TGIS_FieldType::Number, 20, 0);
  }
  addCopies(copies, orig);
}

void TGIS_LayerVector::ImportLayer(const TGIS_LayerVector &src, const TGIS_Extent &extent, TGIS_ShapeType shapeType,
                                   const QString &query) {
  ImportLayer(src, extent, shapeType, query, GisMetadataAsBoolean(GIS_METADATA_WRITE_ORIGINAL_UID));
}

void TGIS_LayerVector::MergeLayer(const TGIS_LayerVector &src, const TGIS_Extent &extent, TGIS_ShapeType shapeType,
                                  const QString &query) {
  addCopies(collectCopies(src, extent, shapeType, query), -1);
}
