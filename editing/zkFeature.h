#pragma once
// The common base of the objects that the database-backed plan modules keep in a tree (the
// off-road driving plan, the facilities, the surrounding factors and the own land-use themes):
// identity by GUID, name, audit and description fields read from and written to shapes, a
// documents folder, and the comparison with the local copy of a feature when an exchange
// package is merged.
#include "kit/GisTypes.h"
#include "platform/Property.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <utility>
#include <vector>

class TGIS_LayerVector;
class TGIS_Shape;

// A feature's pending edit; it travels in the display shape's field Orig_Id as its ordinal.
enum TzkFeatureEditAction { eaNone, eaNew, eaEdit, eaDelete };
// The outcome of comparing an imported feature with the local one of the same GUID.
enum TzkFeatureReplicaAction { raNone, raNew, raEdit, raOrigEdit, raDelete, raOrigDelete };
enum TzkFeatureReplicaDocAction { rdaNone, rdaDocChanged };

class TzkFeature {
protected:
  // Only Create makes features, so that the subclass's Reset has run on every one of them.
  class TBuild {
    friend class TzkFeature;
    TBuild() = default;
  };

public:
  explicit TzkFeature(TBuild);
  virtual ~TzkFeature();
  Q_DISABLE_COPY(TzkFeature)

  // Builds a feature of class T (constructed from a TBuild and args), then runs its Reset.
  template <class T = TzkFeature, class... Args>
  static std::unique_ptr<T> Create(Args &&...args) {
    std::unique_ptr<T> f(new T(TBuild{}, std::forward<Args>(args)...));
    f->Reset();
    return f;
  }

  // The overridable operations, in this order.
  // Appends a child and owns it; the caller sets its Parent.
  virtual void Add(std::unique_ptr<TzkFeature> Item);
  // Copies the attributes (the GUID as stored, none made), not the children nor DocsDir.
  virtual void Assign(const TzkFeature &Src);
  virtual void AssignFromShape(TGIS_Shape *Shp);
  virtual void AssignToShape(TGIS_Shape *Shp);
  virtual QString DisplayName() const;
  virtual TzkFeature *Find(TGIS_Uid iUId) const;
  // Exact GUID match; children visited before the match get a GUID if they had none.
  virtual TzkFeature *Find(const QString &sGUID);
  // The receiver is the imported feature, Orig the local one of the same GUID (or null).
  virtual void ReplicaValidate(TzkFeature *Orig);
  virtual void Reset();

  int Count() const { return int(FlstFeatures.size()); }
  // Throws for an index outside 0 .. Count() - 1.
  TzkFeature *FeaturesGet(int i) const;
  TzkFeature *Features(int i) const { return FeaturesGet(i); }
  void Clear() { FlstFeatures.clear(); }
  // Takes a child out of the list and hands it over; null when it is not a child.
  std::unique_ptr<TzkFeature> Extract(const TzkFeature *Item);
  int IndexOf(const TzkFeature *f) const;
  int CountExistant() const;
  TzkFeature *FirstExistant() const;
  // What to select once Cand is deleted: the nearest live child before it, else after it.
  TzkFeature *SelectedPostDeletion(const TzkFeature *Cand) const;
  void SortOnName();

  // "Skapad av %s den %s" or "Ändrad av %s den %s"; the short form "(%s/%s)".
  QString ChangeString() const;
  QString ChangeStringShort() const;
  // "Längd (m): ..." or "Längd (km): ..." of the feature's shape, "<>" without one.
  QString LengthText() const;
  QString ReplicaText() const;
  QString ReplicaCompareText() const;

  MIRVALO_PROPERTY(TzkFeature *, Parent, FParent)
  TGIS_Uid UId() const { return FUId; }
  // Made on first read when empty (it stays empty if the system makes none).
  QString GUID();
  QString GUIDStored() const { return FsGUID; }
  void SetGUID(const QString &Value) { FsGUID = Value; }
  MIRVALO_PROPERTY(QString, Name, FsName)
  MIRVALO_PROPERTY(QString, AndradAv, FsAndradAv)
  MIRVALO_PROPERTY(QString, AndradDen, FsAndradDen)
  // The own documents folder, else the nearest ancestor's, else empty.
  QString DocsDir() const;
  void SetDocsDir(const QString &Value) { FsDocsDir = Value; }
  // The folder of this feature's documents: DocsDir + "/" + GUID; empty without a DocsDir or
  // when the GUID is not in the braced form (a GUID from a package never names another folder).
  QString DocsFolder();
  MIRVALO_PROPERTY(QString, Beskr, FsBeskr)
  MIRVALO_PROPERTY(int, Bredd, FiBredd)
  MIRVALO_PROPERTY(TzkFeatureEditAction, EditAction, FEditAction)
  TzkFeature *Replica() const { return FReplica; }
  TzkFeatureReplicaAction ReplicaAction() const { return FReplicaAction; }
  MIRVALO_PROPERTY(TzkFeatureReplicaDocAction, ReplicaDocAction, FReplicaDocAction)
  MIRVALO_PROPERTY(TGIS_LayerVector *, Layer, FLayer)
  MIRVALO_PROPERTY(bool, Deleted, FbDeleted)

  // Empties Orig_Id of every shape of a display layer. The kit's import leaves the source uid in
  // that field, which the modules read as the edit action: after each fill it must read as none.
  static void EditActionsClear(TGIS_LayerVector *Lay);

private:
  // The shape of the feature in its layer, or null.
  TGIS_Shape *Shape() const;
  // The change line's user and date.
  std::pair<QString, QString> ChangeBy(bool &bCreated, bool &bFound) const;

  std::vector<std::unique_ptr<TzkFeature>> FlstFeatures;
  TzkFeature *FParent = nullptr;
  TGIS_Uid FUId = -1;
  QString FsGUID;
  QString FsName;
  QString FsAndradAv;
  QString FsAndradDen;
  QString FsDocsDir;
  QString FsBeskr;
  TzkFeatureEditAction FEditAction = eaNone;
  int FiBredd = 0;
  TzkFeature *FReplica = nullptr;
  TzkFeatureReplicaAction FReplicaAction = raNone;
  TzkFeatureReplicaDocAction FReplicaDocAction = rdaNone;
  TGIS_LayerVector *FLayer = nullptr;
  bool FbDeleted = false;
};
