#pragma once
// The off-road driving plan as a tree of objects over its three display layers: samebyar, their
// base routes (the driving corridor as polygons), the routes' sub-stretches (lines with a width
// "BreddM" in whole metres) and the stretches' measures (lines lying on a sub-stretch). The plan
// builds the tree from the layers, makes every addition, change and deletion on the layers inside
// an undo transaction of the program-wide edit history, and saves the layers into the database.
// The corridor and the measures' lines are computed from the sub-stretches.
#include "modules/tkp_rbpis/zkPlanModulePlan.h"
#include "modules/tkp_rbpis/zkTKPCodes.h"
#include "platform/Property.h"

#include <memory>
#include <vector>

class TGIS_LayerVector;
class TGIS_Shape;
class TzkFeatureDocs;
class TzkLayerSQLite;
class TzkSameBy;
class TzkTKPDB;
class TzkTKPPlan;

class TzkTKPBasLed;
class TzkTKPStracka;
class TzkTKPAtg;

// A sameby's part of the plan; its children are its base routes.
class TzkTKPSameBy : public TzkPlanModuleNode<TzkTKPBasLed> {
public:
  // SameBy: the built-in sameby of the rows' external id, or null when the list has none.
  TzkTKPSameBy(TBuild b, TzkTKPPlan *Plan, TzkSameBy *SameBy, const QString &sExtId);
  TzkTKPPlan *Plan() const { return FPlan; }
  TzkSameBy *SameBy() const { return FSameBy; }
  // The external id the rows carry (also without a built-in sameby).
  QString ExtId() const { return FsExtId; }
  int BasLedCount() const { return Count(); }
  TzkTKPBasLed *BaslederGet(int i) const;
  TzkTKPBasLed *FindBasLed(TGIS_Uid iUId) const;
  // The sameby's name, or "<Ingen sameby angiven>" without a built-in sameby.
  QString DisplayName() const override;
  // The latest AndradDen of the sameby's objects (deleted ones included) and its AndradAv in
  // sLastUser; both empty without objects.
  QString LastChange(QString &sLastUser) const;

private:
  TzkTKPPlan *FPlan;
  TzkSameBy *FSameBy;
  QString FsExtId;
};

class TzkTKPBasLed : public TzkPlanModuleRoute<TzkTKPStracka> {
public:
  explicit TzkTKPBasLed(TBuild b) : TzkPlanModuleRoute(b) {}
  TzkTKPSameBy *SameBy() const;
  // The code items are the module's code lists' own (never null after Reset).
  MIRVALO_PROPERTY(TzkTKPBasLedSyfte *, Syfte, FSyfte)
  MIRVALO_PROPERTY(TzkTKPSasong *, Sasong, FSasong)
  MIRVALO_PROPERTY(TzkTKPBasLedPrio *, Prio1, FPrio1)
  MIRVALO_PROPERTY(TzkTKPBasLedPrio *, Prio2, FPrio2)
  MIRVALO_PROPERTY(TzkTKPBasLedPrio *, Prio3, FPrio3)
  // The sum of the three priority codes, 0 to 9.
  int Prio() const;
  MIRVALO_PROPERTY(double, LangdKM, FdLangdKM)

  void Reset() override;
  // The base's attributes and this class's own fields.
  void Assign(const TzkTKPBasLed &Src);

private:
  TzkTKPBasLedSyfte *FSyfte = nullptr;
  TzkTKPSasong *FSasong = nullptr;
  TzkTKPBasLedPrio *FPrio1 = nullptr;
  TzkTKPBasLedPrio *FPrio2 = nullptr;
  TzkTKPBasLedPrio *FPrio3 = nullptr;
  double FdLangdKM = 0;
};

class TzkTKPStracka : public TzkPlanModuleStretch<TzkTKPAtg> {
public:
  explicit TzkTKPStracka(TBuild b) : TzkPlanModuleStretch(b) {}
  TzkTKPBasLed *BasLed() const;
  MIRVALO_PROPERTY(TzkTKPSasong *, Sasong, FSasong)
  MIRVALO_PROPERTY(TzkTKPHydrologi *, Hydrologi, FHydrologi)

  // Width 3 m.
  void Reset() override;
  void Assign(const TzkTKPStracka &Src);

private:
  TzkTKPSasong *FSasong = nullptr;
  TzkTKPHydrologi *FHydrologi = nullptr;
};

class TzkTKPAtg : public TzkPlanModuleMeasure<TzkTKPAtgDef> {
public:
  explicit TzkTKPAtg(TBuild b) : TzkPlanModuleMeasure(b) {}
  TzkTKPStracka *Stracka() const;
  void Assign(const TzkTKPAtg &Src) { assignMeasure(Src); }
};

class TzkTKPPlan : public TzkPlanModulePlanOf<TzkTKPSameBy, TzkTKPDB> {
public:
  explicit TzkTKPPlan(TzkSplash &Progress);
  // A plan over three given layers and no tree, for the geometry alone; the layers stay the
  // caller's.
  TzkTKPPlan(TzkSplash &Progress, TGIS_LayerVector *layBasLed, TGIS_LayerVector *layStracka, TGIS_LayerVector *layAtgard);
  ~TzkTKPPlan() override;

  TGIS_LayerVector *LayerBasLed() const { return FlayRoute; }
  TGIS_LayerVector *LayerStracka() const { return FlayStretch; }
  TGIS_LayerVector *LayerAtgard() const { return FlayMeasure; }

  // Builds the tree from the display-layer set of layTKP (any of its three layers); 0 and an
  // empty plan when layTKP is not a display layer of the module. The number of samebyar.
  int Build(TGIS_LayerVector *layTKP, const QString &sDocsDir);
  // Builds the tree again from the same layers, in layer order, deleted rows included.
  int ReBuild() override;

  // The window opened an undo transaction, parked the shapes as they were, and wrote the sketch
  // into the object's display shape; these take a working copy of the object, record the shapes
  // as they are after and finish the transaction. On false (reason in Log) the prior copies are
  // put back and the transaction is dropped.
  bool AddNewBasLed(TzkTKPBasLed *BasLed);
  bool AddNewStracka(TzkTKPStracka *Stracka);
  bool AddNewAtg(TzkTKPAtg *Atg);
  bool ChangeBasLed(TzkTKPBasLed *BasLed);
  bool ChangeStracka(TzkTKPStracka *Stracka);
  bool ChangeAtg(TzkTKPAtg *Atg);
  // Deletions open and finish their own transaction. An object with live children is refused
  // with a message. The object's documents (Docs, the window's list of them) stay until the save
  // that stores the deletion, so that undo brings them back with the object.
  bool DelBasLed(TzkTKPBasLed *BasLed, TzkFeatureDocs *Docs);
  bool DelStracka(TzkTKPStracka *Stracka, TzkFeatureDocs *Docs);
  bool DelAtg(TzkTKPAtg *Atg, TzkFeatureDocs *Docs);

  // The base route's polygon in the base-route layer (new when the route has no uid yet) as the
  // union of its live sub-stretches buffered by half their width, and "LangdKM" as their total
  // length in km. Without any buffer it becomes a 200 m square on the current sameby's boundary
  // polygon, so that the route can be found and edited; with no sameby or no polygon for it
  // nothing changes, the reason goes to Log and the result is null. Transformation failures
  // throw EGIS_CSException and leave the layer as it was.
  TGIS_Shape *BuildBasLedFromStrackor(TzkFeature *BasLed);
  // The measure's line laid onto the sub-stretch: its ends snapped onto the stretch, the
  // stretch's vertices between them taken over. Null, the measure unchanged, when either is null
  // or empty or the two ends lie nearest to different parts of the stretch.
  TGIS_Shape *BuildAtgFromStracka(TGIS_Shape *ShapeAtg, TGIS_Shape *ShapeStracka);

  // Any object has an edit action.
  bool MustSave() const;
  // Backs up, then writes the changed and deleted rows and inserts the new ones in one
  // transaction on the file, then deletes the documents of the deleted objects; refills the
  // layers and rebuilds. False (reason in Log, the file and the documents as they were) when a
  // shape or a stored row is missing or the database throws.
  bool Save();

private:
  // The sameby object of the external id, made (and appended) when the plan has none.
  TzkTKPSameBy *sameByOf(const QString &sExtId);
  // ReBuild's reading of the layers into the tree.
  void readTree();
};
