#pragma once
// A table model over the shapes of a vector layer, for the attribute grid: one row per shape
// within an extent that matches a filter (under the layer's scope), one column per field.
// Rows are held by uid and read from the layer when shown, so edits show at once; a shape
// deleted since opening shows empty until Refresh. The layer must stay alive while the data set
// is open on it (Close it before freeing the layer).
#include "kit/GisTypes.h"

#include <QAbstractTableModel>

#include <vector>

class TGIS_LayerVector;
class TGIS_Shape;

class TGIS_DataSet : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit TGIS_DataSet(QObject *parent = nullptr);

  // Opens on a layer; a filter that does not parse throws EGIS_FilterException and leaves the
  // data set closed. The first record becomes current.
  void Open(TGIS_LayerVector *layer, const TGIS_Extent &extent = GisWholeWorld(), const QString &filter = {});
  void Close();
  bool Active() const { return layer_ != nullptr; }
  // False closes; true reopens on the last layer, extent and filter.
  void SetActive(bool active);
  TGIS_LayerVector *Layer() const { return layer_; }
  // Re-reads which shapes belong, keeping the current uid when it is still there.
  void Refresh();

  int RecordCount() const { return int(uids_.size()); }
  // The current row, -1 when there is none.
  int RecNo() const { return current_; }
  void SetRecNo(int row);
  void First() { SetRecNo(uids_.empty() ? -1 : 0); }
  void Next();
  bool Eof() const { return eof_; }
  // The current record's shape (the layer's own) and uid; null and -1 when there is none.
  TGIS_Shape *ActiveShape() const;
  TGIS_Uid ActiveUid() const;
  TGIS_Uid UidAt(int row) const;
  int RowOfUid(TGIS_Uid uid) const;
  // Makes the record of a uid current; false when it is not in the data set.
  bool GotoUid(TGIS_Uid uid);
  // Deletes the current record: its shape is deleted in the layer (a change the layer keeps
  // until it is saved) and its row goes; the row after it becomes current, else the one before.
  // False without a current record.
  bool Delete();
  // Makes the first record whose field value as text starts with value (letter case ignored
  // when asked) current; false (the current record unchanged) when none does.
  bool Locate(const QString &field, const QString &value, bool caseInsensitive = true, bool partialKey = true);

  // While disabled, moving the current record sends no CurrentChanged (as grids are frozen
  // during long loops); EnableControls sends one for the record current then.
  void DisableControls() { ++disabled_; }
  void EnableControls();

  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
  void CurrentChanged(TGIS_Uid uid);

private:
  void load();
  void setCurrent(int row);

  TGIS_LayerVector *layer_ = nullptr;
  TGIS_LayerVector *lastLayer_ = nullptr;
  TGIS_Extent extent_ = GisWholeWorld();
  QString filter_;
  std::vector<TGIS_Uid> uids_;
  int current_ = -1;
  bool eof_ = true;
  int disabled_ = 0;
};
