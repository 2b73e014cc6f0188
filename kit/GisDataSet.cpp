/*
 * Keeps the uids that a layer's loop yields for an extent and filter, and presents them as table
 * rows with a current row and an end flag. Cells, Locate and ActiveShape go back to the layer by
 * uid, so no field values are held here. Moves to another row go through setCurrent, which keeps
 * row, flag and signal in step; Next on the last row raises only the flag.
 */
#include "kit/GisDataSet.h"

#include "kit/GisLayerVector.h"

#include <algorithm>

TGIS_DataSet::TGIS_DataSet(QObject *parent) : QAbstractTableModel(parent) {}

void TGIS_DataSet::load() {
  uids_.clear();
  for (TGIS_Shape *s : layer_->Loop(extent_, filter_)) uids_.push_back(s->Uid());
}

void TGIS_DataSet::Open(TGIS_LayerVector *layer, const TGIS_Extent &extent, const QString &filter) {
  beginResetModel();
  layer_ = nullptr;
  uids_.clear();
  current_ = -1;
  eof_ = true;
  if (layer) {
    lastLayer_ = layer;
    extent_ = extent;
    filter_ = filter;
    layer_ = layer;
    // The reset begun above has to end on the failing path too, or attached views would stay
    // mid-reset.
    try {
      load();
    } catch (...) {
      layer_ = nullptr;
      uids_.clear();
      endResetModel();
      throw;
    }
  }
  endResetModel();
  // Runs after the reset so that a CurrentChanged listener finds the rows in place; an empty
  // result sends no signal, as the row stays -1.
  if (layer_) First();
}

void TGIS_DataSet::Close() {
  if (!layer_) return;
  beginResetModel();
  layer_ = nullptr;
  uids_.clear();
  current_ = -1;
  eof_ = true;
  endResetModel();
}

void TGIS_DataSet::SetActive(bool active) {
  if (active == Active()) return;
  // Close leaves lastLayer_, extent_ and filter_ alone, which is what makes reopening possible.
  if (active && lastLayer_) Open(lastLayer_, extent_, filter_);
  else if (!active) Close();
}

void TGIS_DataSet::Refresh() {
  if (!layer_) return;
  // Taken before load replaces the uids, since the same row number may then mean another shape.
  const TGIS_Uid keep = ActiveUid();
  beginResetModel();
  load();
  endResetModel();
  const int row = RowOfUid(keep);
  setCurrent(row >= 0 ? row : (uids_.empty() ? -1 : 0));
}

void TGIS_DataSet::setCurrent(int row) {
  // An out-of-range row means no current record: with 3 rows, asking for 3 gives -1 and sets the
  // end flag.
  if (row < -1 || row >= int(uids_.size())) row = -1;
  const bool moved = row != current_;
  current_ = row;
  eof_ = row < 0;
  if (moved && disabled_ == 0) emit CurrentChanged(ActiveUid());
}

void TGIS_DataSet::SetRecNo(int row) { setCurrent(row); }

void TGIS_DataSet::Next() {
  if (current_ < 0) return;
  if (current_ + 1 < int(uids_.size())) {
    setCurrent(current_ + 1);
  } else {
    // The last row stays current and no signal goes out, so a loop has to test Eof, not RecNo.
    eof_ = true;
  }
}

TGIS_Uid TGIS_DataSet::UidAt(int row) const {
  return row >= 0 && row < int(uids_.size()) ? uids_[size_t(row)] : -1;
}

TGIS_Uid TGIS_DataSet::ActiveUid() const { return UidAt(current_); }

TGIS_Shape *TGIS_DataSet::ActiveShape() const {
  if (!layer_ || current_ < 0) return nullptr;
  TGIS_Shape *s = layer_->GetShape(ActiveUid());
  return s && !s->IsDeleted() ? s : nullptr;
}

int TGIS_DataSet::RowOfUid(TGIS_Uid uid) const {
  for (size_t i = 0; i < uids_.size(); ++i)
    if (uids_[i] == uid) return int(i);
  return -1;
}

bool TGIS_DataSet::GotoUid(TGIS_Uid uid) {
  const int row = RowOfUid(uid);
  if (row < 0) return false;
  setCurrent(row);
  return true;
}

bool TGIS_DataSet::Delete() {
  TGIS_Shape *s = ActiveShape();
  if (!s) return false;
  const int row = current_;
  layer_->Delete(s->Uid());
  beginRemoveRows({}, row, row);
  uids_.erase(uids_.begin() + row);
  endRemoveRows();
  // The row is gone, so the current one is new even when its number stays.
  current_ = -1;
  // Deleting row 4 of rows 0 to 4 leaves four, so min(4, 3) picks row 3; deleting row 2 keeps 2,
  // now the following shape.
  setCurrent(uids_.empty() ? -1 : std::min(row, int(uids_.size()) - 1));
  return true;
}

bool TGIS_DataSet::Locate(const QString &field, const QString &value, bool caseInsensitive, bool partialKey) {
  if (!layer_ || layer_->FindField(field) < 0) return false;
  const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
  for (size_t i = 0; i < uids_.size(); ++i) {
    const TGIS_Shape *s = layer_->GetShape(uids_[i]);
    if (!s || s->IsDeleted()) continue;
    const QString text = s->GetFieldAsString(field);
    if (partialKey ? text.startsWith(value, cs) : text.compare(value, cs) == 0) {
      setCurrent(int(i));
      return true;
    }
  }
  return false;
}

void TGIS_DataSet::EnableControls() {
  if (disabled_ == 0) return;
  // Calls nest: after two DisableControls only the second EnableControls signals.
  if (--disabled_ == 0) emit CurrentChanged(ActiveUid());
}

int TGIS_DataSet::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(uids_.size()); }

int TGIS_DataSet::columnCount(const QModelIndex &parent) const {
  return parent.isValid() || !layer_ ? 0 : layer_->FieldCount();
}

QVariant TGIS_DataSet::data(const QModelIndex &index, int role) const {
  if (!layer_ || !index.isValid() || index.row() >= int(uids_.size()) || index.column() >= layer_->FieldCount())
    return {};
  // Answered before the shape is looked up, so a deleted shape's row still gives its uid.
  if (role == Qt::UserRole) return QVariant(qlonglong(uids_[size_t(index.row())]));
  if (role != Qt::DisplayRole) return {};
  const TGIS_Shape *s = layer_->GetShape(uids_[size_t(index.row())]);
  if (!s || s->IsDeleted()) return {};
  return s->GetFieldAsString(layer_->FieldInfo(index.column()).Name);
}

QVariant TGIS_DataSet::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return QVariant(qlonglong(UidAt(section)));
  if (!layer_ || section < 0 || section >= layer_->FieldCount()) return {};
  return layer_->FieldInfo(section).Name;
}
