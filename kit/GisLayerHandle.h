#pragma once
// A handle to a layer that cannot dangle: it gives the layer while the layer lives and null once it
// is freed, by whoever frees it (the layer's destructor clears it). Windows keep the layers of their
// lists and combo boxes through it, as item data, and read a gone layer as null.
#include <QMetaType>
#include <QVariant>

#include <memory>

class TGIS_Layer;

// The layer's side of its handles; the layer clears it when it goes.
struct TGIS_LayerAnchor {
  TGIS_Layer *layer = nullptr;
};

class TGIS_LayerHandle {
public:
  TGIS_LayerHandle() = default;
  // The handle of a layer; empty for null.
  explicit TGIS_LayerHandle(TGIS_Layer *layer);

  // The layer, or null when the handle is empty or the layer has been freed.
  TGIS_Layer *Layer() const { return anchor_ ? anchor_->layer : nullptr; }
  template <class T>
  T *As() const {
    return dynamic_cast<T *>(Layer());
  }
  // It was given a layer that has been freed since.
  bool Gone() const { return anchor_ && !anchor_->layer; }
  bool IsEmpty() const { return !anchor_; }
  bool operator==(const TGIS_LayerHandle &other) const { return anchor_ == other.anchor_; }

  // As item data of a widget, and back (an item without a handle gives an empty one).
  QVariant ToVariant() const { return QVariant::fromValue(*this); }
  static TGIS_LayerHandle FromVariant(const QVariant &value) { return value.value<TGIS_LayerHandle>(); }

private:
  std::shared_ptr<TGIS_LayerAnchor> anchor_;
};

Q_DECLARE_METATYPE(TGIS_LayerHandle)
