#pragma once
// The own themes' plan: per sameby its categories and their points, lines and polygons, built
// from the module's display layers. Every addition, change and deletion runs inside an undo
// transaction of the plan's edit history (its window's own) and keeps the tree, the display shapes
// and the history in step; the save writes all four tables in one transaction on the file.
#include "modules/mof/zkMOFKategori.h"
#include "modules/tkp_rbpis/zkPlanModulePlan.h"
#include "platform/Property.h"

class TzkEditHistory;
class TzkFeatureDocs;
class TzkMOFLayerKategorier;
class TzkMOFPlan;
class TzkSameBy;

class TzkMOFSameBy : public TzkFeature {
public:
  // By is the built-in sameby, or null for an id the list does not know.
  TzkMOFSameBy(TBuild b, TzkMOFPlan *p, TzkSameBy *By, const QString &sExtId);
  TzkMOFPlan *Plan() const { return FPlan; }
  TzkSameBy *SameBy() const { return FSameBy; }
  // The sameby's external id; empty for one the list does not know.
  QString ExtId() const;
  // The sameby's name, or "<Ingen sameby angiven>".
  QString DisplayName() const override;
  using TzkFeature::Add;
  // Appends k; a live category takes the layers layKategori names, else its trio from the
  // database (made and hung when missing). A deleted category gets no layers.
  TzkMOFKategori *Add(std::unique_ptr<TzkMOFKategori> k, TzkMOFLayerKategorier *layKategori);
  // Live or deleted, the name ignoring case; null when none.
  TzkMOFKategori *FindKategori(const QString &sName) const;
  TzkMOFKategori *KategorierGet(int iInd) const { return static_cast<TzkMOFKategori *>(Features(iInd)); }

private:
  TzkMOFPlan *FPlan;
  TzkSameBy *FSameBy;
  QString FsExtId;
};

class TzkMOFPlan : public TzkPlanModulePlan {
public:
  TzkMOFPlan(TzkSplash &Progress, TzkOnMyDefsGet dg);
  ~TzkMOFPlan() override;

  const TzkOnMyDefsGet &OnMyDefsGet() const { return FOnMyDefsGet; }
  // The module's database component; null without a module.
  TzkMOFDB *DB() const;
  // The value lists the categories' fields name.
  const TzkMOFValuesList *Values() const { return &FValues; }
  bool IsReadOnly() const { return FbIsReadOnly; }
  // While set, additions, changes and deletions join the caller's one undo transaction.
  MIRVALO_PROPERTY(bool, LongTransaction, FbLongTransaction)
  // The undo history the plan records into (not owned): the window's own, so that another
  // window's opening, edits and closing leave its steps; the program-wide one when none is set.
  TzkEditHistory *History() const;
  void SetHistory(TzkEditHistory *Value) { FHistory = Value; }

  // From the database component's category layer, with the database's folder for documents; the
  // number of samebys.
  int Build(bool bIsReadOnly);
  // From another category layer (an exchange package's).
  int Build(TzkMOFLayerKategorier *layKategori, const QString &sDocsDir, bool bIsReadOnly);
  int ReBuild() override;

  int Count() const { return FRoot->Count(); }
  TzkMOFSameBy *SameByarGet(int iInd) const { return static_cast<TzkMOFSameBy *>(FRoot->Features(iInd)); }
  // Appends, kept in order of the samebys' external ids.
  TzkMOFSameBy *Add(std::unique_ptr<TzkMOFSameBy> s);
  // The node of the id, made when missing; an editing plan makes only the own sameby's.
  TzkMOFSameBy *SameByGet(const QString &sExtId);
  TzkMOFSameBy *Find(const QString &sExtId) const;
  TzkMOFSameBy *FindMySameBy() const;
  // The first point, line or polygon of the GUID; categories are not searched.
  TzkFeature *FindGUID(const QString &sGUID) const;

  // The window's copy of a category: added (a deleted one of the name revived), changed, or
  // deleted with all its objects. The copy takes back the plan's values.
  bool KategoriAdd(TzkMOFKategori *Kategori);
  bool KategoriAndra(TzkMOFKategori *Kategori);
  bool KategoriRadera(TzkMOFKategori *Kategori);
  // An object whose shape the window made in the category's layer of its kind.
  bool PunktAdd(TzkMOFKategori *Kategori, TzkMOFPunkt *Punkt) { return objectAdd(Kategori, Punkt, 0); }
  bool LinjeAdd(TzkMOFKategori *Kategori, TzkMOFLinje *Linje) { return objectAdd(Kategori, Linje, 1); }
  bool YtaAdd(TzkMOFKategori *Kategori, TzkMOFYta *Yta) { return objectAdd(Kategori, Yta, 2); }
  bool PunktAndra(TzkMOFPunkt *Punkt) { return objectAndra(Punkt, 0); }
  // With Geometry the shape takes that geometry too, in the same undo step.
  bool LinjeAndra(TzkMOFLinje *Linje, const TGIS_Shape *Geometry = nullptr) { return objectAndra(Linje, 1, Geometry); }
  bool YtaAndra(TzkMOFYta *Yta, const TGIS_Shape *Geometry = nullptr) { return objectAndra(Yta, 2, Geometry); }
  // The documents go when the deletion is saved, so that undo brings them back with the object.
  bool PunktRadera(TzkMOFPunkt *Punkt, TzkFeatureDocs *Docs = nullptr) { return objectRadera(Punkt, 0, Docs); }
  bool LinjeRadera(TzkMOFLinje *Linje, TzkFeatureDocs *Docs = nullptr) { return objectRadera(Linje, 1, Docs); }
  bool YtaRadera(TzkMOFYta *Yta, TzkFeatureDocs *Docs = nullptr) { return objectRadera(Yta, 2, Docs); }

  bool MustSave() const { return AnyEdit(FRoot.get()); }
  // Renamed categories' objects take the new name; then every table in one transaction on the
  // file, or nothing (reason in Log). The plan is built again from the refreshed layers.
  bool Save();

private:
  int buildFrom(TzkMOFLayerKategorier *lay);
  // Every category's three containers in order, until Visit answers false; false then.
  bool eachContainer(const std::function<bool(TzkMOFKategori *, int)> &Visit) const;
  // The node's category of the uid.
  TzkMOFKategori *treeKategori(TzkMOFKategori *Kategori) const;
public:
  // A category's container or display layer of a kind: 0 points, 1 lines, 2 polygons.
  static TzkMOFFeaturesAbstract *container(TzkMOFKategori *k, int iKind);
  static TzkMOFLayer *layer(TzkMOFKategori *k, int iKind);
  // A new object of a kind.
  static std::unique_ptr<TzkMOFFeature> CreateObject(int iKind);
  // The kind of an object, -1 for anything else.
  static int kindOf(const TzkFeature *f);

private:
  // The object of the tree with the caller's uid, in the container of the caller's category.
  TzkMOFFeature *treeObject(TzkMOFFeature *Obj, int iKind) const;
  bool objectAdd(TzkMOFKategori *Kategori, TzkMOFFeature *Obj, int iKind);
  bool objectAndra(TzkMOFFeature *Obj, int iKind, const TGIS_Shape *Geometry = nullptr);
  bool objectRadera(TzkMOFFeature *Obj, int iKind, TzkFeatureDocs *Docs);
  // The window's open transaction, one made when none is open.
  TzkEditHistoryItem *current();
  // Post state of Shp, then the transaction finished unless a long one runs; true.
  bool finish(TGIS_Shape *Shp);
  bool fail(const QString &sMsg);
  // A point inside the own sameby's boundary, in the category layer's system.
  TGIS_Point carrierPoint(TGIS_LayerVector *layKategori) const;

  TzkOnMyDefsGet FOnMyDefsGet;
  TzkMOFValuesList FValues;
  std::unique_ptr<TzkFeature> FRoot;
  TzkMOFLayerKategorier *FlayKategorier = nullptr;
  bool FbIsReadOnly = true;
  bool FbLongTransaction = false;
  TzkEditHistory *FHistory = nullptr;
};
