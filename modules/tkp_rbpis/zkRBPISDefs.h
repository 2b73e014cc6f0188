#pragma once
// The facilities as a tree of objects over their four display layers: per sameby its migration
// routes (polygons made from their stretches), the routes' stretches (lines with a width
// "BreddM", 600 m for a new one), the stretches' measures (lines lying on a stretch) and, beside
// the routes, the sameby's fixed facilities (points with a type and a diameter). The plan builds
// the tree from the layers, edits it inside undo transactions of the program-wide edit history
// and saves it into "Anlaggningar.sqlite", the facilities first.
#include "modules/tkp_rbpis/zkPlanModulePlan.h"
#include "modules/tkp_rbpis/zkRBPISCodes.h"
#include "platform/Property.h"

#include <QtGlobal>

#include <memory>
#include <vector>

class TGIS_LayerVector;
class TGIS_Shape;
class TzkFeatureDocs;
class TzkRBPISAnlaggning;
class TzkRBPISDB;
class TzkRBPISFlyttAtg;
class TzkRBPISFlyttLed;
class TzkRBPISFlyttStracka;
class TzkRBPISPlan;
class TzkRBPISSameBy;
class TzkSameBy;

// A container of one kind of a sameby's objects (Child), which the sameby owns.
template <class Child>
class TzkRBPISContainer : public TzkPlanModuleNode<Child> {
public:
  using TzkPlanModuleNode<Child>::TzkPlanModuleNode;
  MIRVALO_PROPERTY(TzkRBPISSameBy *, SameBy, FSameBy)
  // The latest AndradDen of its objects and everything below them, and its AndradAv in
  // sLastUser; both empty without objects.
  QString LastChange(QString &sLastUser) const { return TzkPlanModulePlan::LastChangeOf(this, sLastUser); }

private:
  TzkRBPISSameBy *FSameBy = nullptr;
};

// A sameby's migration routes.
class TzkRBPISFlyttLeder : public TzkRBPISContainer<TzkRBPISFlyttLed> {
public:
  using TzkRBPISContainer::TzkRBPISContainer;
  int FlyttLedCount() const { return Count(); }
  TzkRBPISFlyttLed *FlyttLederGet(int i) const;
  TzkRBPISFlyttLed *FindFlyttLed(TGIS_Uid iUId) const;
};

class TzkRBPISFlyttLed : public TzkPlanModuleRoute<TzkRBPISFlyttStracka> {
public:
  explicit TzkRBPISFlyttLed(TBuild b) : TzkPlanModuleRoute(b) {}
  TzkRBPISFlyttLeder *FlyttLeder() const;
  // Null without a container.
  TzkRBPISSameBy *SameBy() const;
  // The route type, an item of the module's list (never null after Reset).
  MIRVALO_PROPERTY(TzkRBPISFlyttLedTyp *, Typ, FTyp)
  MIRVALO_PROPERTY(int, AktAr, FiAktAr)
  MIRVALO_PROPERTY(double, LangdKM, FdLangdKM)

  void Reset() override;
  // The base's attributes and, from another route, this class's own fields.
  void Assign(const TzkFeature &Src) override;

private:
  TzkRBPISFlyttLedTyp *FTyp = nullptr;
  int FiAktAr = 0;
  double FdLangdKM = 0;
};

class TzkRBPISFlyttStracka : public TzkPlanModuleStretch<TzkRBPISFlyttAtg> {
public:
  explicit TzkRBPISFlyttStracka(TBuild b) : TzkPlanModuleStretch(b) {}
  TzkRBPISFlyttLed *FlyttLed() const;
  MIRVALO_PROPERTY(TzkRBPISFlyttLedStatus *, Status, FStatus)

  // Width 600 m.
  void Reset() override;
  void Assign(const TzkFeature &Src) override;

private:
  TzkRBPISFlyttLedStatus *FStatus = nullptr;
};

class TzkRBPISFlyttAtg : public TzkPlanModuleMeasure<TzkRBPISFlyttAtgDef> {
public:
  explicit TzkRBPISFlyttAtg(TBuild b) : TzkPlanModuleMeasure(b) {}
  TzkRBPISFlyttStracka *FlyttStracka() const;
  void Assign(const TzkFeature &Src) override;
};

// A sameby's fixed facilities.
class TzkRBPISAnlaggningar : public TzkRBPISContainer<TzkRBPISAnlaggning> {
public:
  using TzkRBPISContainer::TzkRBPISContainer;
  int AnlaggningCount() const { return Count(); }
  TzkRBPISAnlaggning *AnlaggningarGet(int i) const;
  TzkRBPISAnlaggning *FindAnlaggning(TGIS_Uid iUId) const;
};

class TzkRBPISAnlaggning : public TzkFeature {
public:
  explicit TzkRBPISAnlaggning(TBuild b) : TzkFeature(b) {}
  TzkRBPISAnlaggningar *Anlaggningar() const;
  TzkRBPISSameBy *SameBy() const;
  // The facility type, an item of the module's list (never null after Reset).
  MIRVALO_PROPERTY(TzkRBPISAnlaggningTyp *, Typ, FTyp)
  MIRVALO_PROPERTY(int, AktAr, FiAktAr)
  // The diameter in whole metres.
  MIRVALO_PROPERTY(int, Diam, FiDiam)

  QString DisplayName() const override { return Name(); }
  void Reset() override;
  void Assign(const TzkFeature &Src) override;

private:
  TzkRBPISAnlaggningTyp *FTyp = nullptr;
  int FiAktAr = 0;
  int FiDiam = 0;
};

// A sameby's part of the facilities: its routes and its facilities, each in a container it owns.
class TzkRBPISSameBy {
public:
  // SameBy: the built-in sameby of the rows' external id, or null when the list has none.
  TzkRBPISSameBy(TzkRBPISPlan *Plan, TzkSameBy *SameBy, const QString &sExtId);
  ~TzkRBPISSameBy();
  Q_DISABLE_COPY(TzkRBPISSameBy)

  TzkRBPISPlan *Plan() const { return FPlan; }
  TzkSameBy *SameBy() const { return FSameBy; }
  // The external id the rows carry (also without a built-in sameby).
  QString ExtId() const { return FsExtId; }
  TzkRBPISFlyttLeder *FlyttLeder() const { return FFlyttLeder.get(); }
  TzkRBPISAnlaggningar *Anlaggningar() const { return FAnlaggningar.get(); }
  // The sameby's name, or "<Ingen sameby angiven>" without a built-in sameby.
  QString DisplayName() const;
  // The last change of its routes, stretches and measures (its facilities do not count).
  QString LastChange(QString &sLastUser) const { return FFlyttLeder->LastChange(sLastUser); }

private:
  TzkRBPISPlan *FPlan;
  TzkSameBy *FSameBy;
  QString FsExtId;
  std::unique_ptr<TzkRBPISFlyttLeder> FFlyttLeder;
  std::unique_ptr<TzkRBPISAnlaggningar> FAnlaggningar;
};

class TzkRBPISPlan : public TzkPlanModulePlanOf<TzkRBPISSameBy, TzkRBPISDB> {
public:
  explicit TzkRBPISPlan(TzkSplash &Progress);
  ~TzkRBPISPlan() override;

  TGIS_LayerVector *LayerAnlaggning() const { return FlayAnlaggning; }
  TGIS_LayerVector *LayerFlyttLed() const { return FlayRoute; }
  TGIS_LayerVector *LayerFlyttStracka() const { return FlayStretch; }
  TGIS_LayerVector *LayerAtgard() const { return FlayMeasure; }

  // Builds the tree from the display-layer set of layRBPIS (any of its four layers); 0 and an
  // empty plan when layRBPIS is not a display layer of the module. The number of samebyar.
  int Build(TGIS_LayerVector *layRBPIS, const QString &sDocsDir);
  // Builds the tree again from the same layers, in layer order, deleted rows included.
  int ReBuild() override;

  // As the driving plan's: the window opened an undo transaction, parked the shapes as they were
  // and wrote the sketch into the object's display shape (a route's polygon is made here); these
  // take a working copy of the object, record the shapes as they are after and finish the
  // transaction. On false (reason in Log) the transaction is dropped. A new route or facility
  // without a container joins the current sameby's, made when the plan has none.
  bool AddNewAnlaggning(TzkRBPISAnlaggning *Anlaggning);
  bool AddNewFlyttLed(TzkRBPISFlyttLed *FlyttLed);
  bool AddNewFlyttStracka(TzkRBPISFlyttStracka *FlyttStracka);
  bool AddNewAtg(TzkRBPISFlyttAtg *Atg);
  bool ChangeAnlaggning(TzkRBPISAnlaggning *Anlaggning);
  bool ChangeFlyttLed(TzkRBPISFlyttLed *FlyttLed);
  bool ChangeFlyttStracka(TzkRBPISFlyttStracka *FlyttStracka);
  bool ChangeAtg(TzkRBPISFlyttAtg *Atg);
  // Deletions open and finish their own transaction; an object with live children is refused
  // with a message; the documents stay until the save that stores the deletion.
  bool DelAnlaggning(TzkRBPISAnlaggning *Anlaggning, TzkFeatureDocs *Docs);
  bool DelFlyttLed(TzkRBPISFlyttLed *FlyttLed, TzkFeatureDocs *Docs);
  bool DelFlyttStracka(TzkRBPISFlyttStracka *FlyttStracka, TzkFeatureDocs *Docs);
  bool DelAtg(TzkRBPISFlyttAtg *Atg, TzkFeatureDocs *Docs);

  // The route's polygon from its live stretches and its "LangdKM", a 200 m square on the
  // current sameby's polygon without any (see TzkPlanModulePlan).
  TGIS_Shape *BuildFlyttLedFromStrackor(TzkFeature *FlyttLed);
  // The measure's line laid onto its stretch (see TzkPlanModulePlan::MeasureAlongStretch).
  TGIS_Shape *BuildAtgFromFlyttStracka(TGIS_Shape *ShapeAtg, TGIS_Shape *ShapeFlyttStracka);

  // Any facility, route, stretch or measure has an edit action.
  bool MustSave() const;
  // Backs up, then writes the facilities and the routes with everything below them in one
  // transaction on the file, deletes the documents of the deleted objects, refills the layers
  // and rebuilds. False (reason in Log, the file and the documents as they were) when a shape or
  // a stored row is missing or the database throws.
  bool Save();

private:
  // The sameby object of the external id, made (and appended) when the plan has none.
  TzkRBPISSameBy *sameByOf(const QString &sExtId);
  // ReBuild's reading of the layers into the tree.
  void readTree();

  TGIS_LayerVector *FlayAnlaggning = nullptr;
};
