#pragma once
// The layers one editing window edits: each with its own sketch, the shape being edited and an
// optional master shape. The set saves or reverts all of them together, copies each layer's files
// into "RBPBck" beside it before saving, and keeps the plan's deletion log open for the editors
// that record deletions.
#include "editing/zkEditingHooks.h"
#include "kit/GisLayerHandle.h"
#include "kit/GisLayerVector.h"
#include "platform/Property.h"

#include <QComboBox>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TGIS_LayerVector;
class TGIS_Shape;
class TzkEditSketch;

class TzkEditLayer : public QObject {
  Q_OBJECT
public:
  // Makes the sketch and attaches it to the main viewer.
  explicit TzkEditLayer(QObject *Owner = nullptr);
  ~TzkEditLayer() override;

  TGIS_LayerVector *Layer() const { return FLayer.As<TGIS_LayerVector>(); }
  // The sketch draws the layer's default shape type.
  void SetLayer(TGIS_LayerVector *Value);
  TGIS_Shape *Shape() const { return FShape; }
  // Loads the shape into the sketch (null empties it).
  void SetShape(TGIS_Shape *Value);
  MIRVALO_PROPERTY(TGIS_Shape *, Shapemaster, FShapeMaster)
  TzkEditSketch *Sketch() const { return FSketch; }

  // A new shape of the layer's default type in the layer.
  TGIS_Shape *CreateShape();
  bool HasEdits() const;
  void RevertAll();
  // Backup, extent, the kit's save and the temporary files; only with edits. Throws what the
  // save throws.
  void SaveAll();
  // See TzkEditLayers::EditEnded.
  void EditEnded(quint64 HistoryChanges);

private:
  TGIS_LayerHandle FLayer;
  TGIS_Shape *FShape = nullptr;
  TGIS_Shape *FShapeMaster = nullptr;
  TzkEditSketch *FSketch = nullptr;  // owned as a child
  // The history's change count when the layer was last seen without unsaved changes.
  std::optional<quint64> FUnchangedAt;
};

class TzkEditLayers : public QObject {
  Q_OBJECT
public:
  explicit TzkEditLayers(QObject *Owner = nullptr);
  ~TzkEditLayers() override;

  // The edit layer of the layer (made and appended when new), now current; an inactive layer is
  // switched on, the label shows its caption and the snap combo is filled anew.
  TzkEditLayer *Add(TGIS_LayerVector *L);
  TzkEditLayer *Find(const TGIS_LayerVector *L) const;
  int Count() const { return int(FlstLayer.size()); }
  TzkEditLayer *ItemsGet(int Index) const { return FlstLayer.at(size_t(Index)).get(); }
  void Clear();

  bool HasEdits() const;
  // Every edit layer with edits reverts, then the deletion log's unsaved points are dropped.
  void RevertAll();
  // An edit ended. A layer that held no unsaved change when it was last seen, with no change in
  // the program's edit history since, gets its saved state back: what a cancelled edit put back
  // is no change to back up and save. Then notes which layers hold no unsaved change.
  void EditEnded();
  // Saves every edit layer with edits in order, then the deletion log. The first failure stops
  // the saving there (the layers saved so far stay saved, and their backups stay) and is shown
  // in one error box; the result is then false.
  bool SaveAll();

  TzkEditLayer *LayCurrent() const { return FlayCurrent; }
  void SetLayCurrent(TzkEditLayer *E);
  QLabel *LabelEditLayer() const { return FLabel; }
  // A click on the label shows the current layer's path.
  void SetLabelEditLayer(QLabel *Value);
  MIRVALO_PROPERTY(QComboBox *, ComboSnapLayer, FCombo)
  MIRVALO_PROPERTY(QObject *, Legend, FLegend)
  // The plan's deletion log, made on first read on the sameby's plan folder.
  virtual TzkRBPReplicaShpBase *Replica();

  // The snap combo's layers: the main viewer's vector layers in its order, those of L's season
  // first when L has one.
  static std::vector<TGIS_LayerVector *> SnapLayers(const TGIS_LayerVector *L);
  // The layer of a snap combo's chosen item, null when none is chosen. The items hold their layers
  // by handle: when the chosen one has been freed since the combo was filled, the items of freed
  // layers leave the combo, the result is null and sMsg says so (else sMsg is left as it is).
  static TGIS_LayerVector *SnapLayerChosen(QComboBox *Combo, QString &sMsg);

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  void labelShow(const TzkEditLayer *E);
  void comboFill(const TGIS_LayerVector *L);

  QPointer<QLabel> FLabel;
  QPointer<QComboBox> FCombo;
  std::vector<std::unique_ptr<TzkEditLayer>> FlstLayer;
  TzkEditLayer *FlayCurrent = nullptr;
  QPointer<QObject> FLegend;
  std::unique_ptr<TzkRBPReplicaShpBase> FReplica;
};
