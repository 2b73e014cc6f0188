#pragma once
// What the off-road driving plan's and the facilities' object trees share. Both keep per sameby
// routes (polygons made from their stretches), the routes' stretches (lines with a width
// "BreddM" in whole metres) and the stretches' measures (lines lying on a stretch) in display
// layers; the facilities add fixed facilities beside the routes. The plans make every addition,
// change and deletion on those layers inside an undo transaction of the program-wide edit
// history, and save the layers into their database in one transaction on the file.
#include "editing/zkFeature.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "platform/Exception.h"
#include "platform/Property.h"

#include <QDateTime>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

class TzkEditHistoryItem;
class TzkFeatureDocs;
class TzkLayerSQLite;
class TzkPlanModuleDB;
class TzkSameBy;
class TzkSplash;

// The objects both modules' trees are made of, typed by their children (and a measure by its
// module's code list item Def, which has a Txt).
//
// An object whose children are all of the kind Child.
template <class Child>
class TzkPlanModuleNode : public TzkFeature {
public:
  explicit TzkPlanModuleNode(TBuild b) : TzkFeature(b) {}

protected:
  Child *child(int i) const { return static_cast<Child *>(FeaturesGet(i)); }
  Child *findChild(TGIS_Uid iUId) const { return static_cast<Child *>(Find(iUId)); }
};

// A route: its children are its stretches.
template <class Stretch>
class TzkPlanModuleRoute : public TzkPlanModuleNode<Stretch> {
public:
  using TzkPlanModuleNode<Stretch>::TzkPlanModuleNode;
  int StrackaCount() const { return this->Count(); }
  Stretch *StrackorGet(int i) const { return this->child(i); }
  Stretch *FindStracka(TGIS_Uid iUId) const { return this->findChild(iUId); }
  QString DisplayName() const override { return this->Name(); }
};

// A stretch: its children are the measures on it.
template <class Measure>
class TzkPlanModuleStretch : public TzkPlanModuleNode<Measure> {
public:
  using TzkPlanModuleNode<Measure>::TzkPlanModuleNode;
  int AtgCount() const { return this->Count(); }
  Measure *AtgarderGet(int i) const { return this->child(i); }
  Measure *FindAtg(TGIS_Uid iUId) const { return this->findChild(iUId); }
};

// A measure on a stretch: its code, and whether and when it was done.
template <class Def>
class TzkPlanModuleMeasure : public TzkFeature {
public:
  explicit TzkPlanModuleMeasure(TBuild b) : TzkFeature(b) {}
  // Null until a measure code is chosen.
  MIRVALO_PROPERTY(Def *, AtgDef, FAtgDef)
  MIRVALO_PROPERTY(bool, Utford, FbUtford)
  MIRVALO_PROPERTY(QDateTime, UtfordDen, FUtfordDen)

  // The measure code's text, empty without one.
  QString DisplayName() const override { return FAtgDef ? FAtgDef->Txt() : QString(); }
  void Reset() override {
    TzkFeature::Reset();
    FAtgDef = nullptr;
    FbUtford = false;
    FUtfordDen = QDateTime::currentDateTime();
  }

protected:
  // The base's attributes and the measure's own fields.
  void assignMeasure(const TzkPlanModuleMeasure &Src) {
    TzkFeature::Assign(Src);
    FAtgDef = Src.FAtgDef;
    FbUtford = Src.FbUtford;
    FUtfordDen = Src.FUtfordDen;
  }

private:
  Def *FAtgDef = nullptr;
  bool FbUtford = false;
  QDateTime FUtfordDen;
};

class TzkPlanModulePlan {
public:
  virtual ~TzkPlanModulePlan();
  Q_DISABLE_COPY(TzkPlanModulePlan)

  // The messages of the last operation, one line each.
  QStringList &Log() { return FLog; }
  QString DocsDir() const { return FsDocsDir; }
  // Builds the tree again from the same layers, in layer order, deleted rows included; the
  // number of samebyar.
  virtual int ReBuild() = 0;
  // Rebuilds, so that the tree follows the shapes undo or redo gave back; true.
  bool RevertShapes();

  // The measure's line laid onto the stretch: its ends snapped onto the stretch, the stretch's
  // vertices between them taken over. Null, the measure unchanged, when either is null or empty
  // or the two ends lie nearest to different parts of the stretch.
  static TGIS_Shape *MeasureAlongStretch(TGIS_Shape *ShapeAtg, TGIS_Shape *ShapeStracka);
  // The latest AndradDen (as text, ignoring case; the first of equal ones) of Container's
  // descendants, deleted ones included, and its AndradAv in sLastUser; both empty without any.
  static QString LastChangeOf(const TzkFeature *Container, QString &sLastUser);
  // Any descendant of Container has an edit action.
  static bool AnyEdit(const TzkFeature *Container);

protected:
  // sNoRouteShape: the message for a route whose uid names no shape, with %1 for the uid.
  // Progress shows the building of the tree.
  TzkPlanModulePlan(TzkSplash &Progress, TGIS_LayerVector *layRoute, TGIS_LayerVector *layStretch,
                    TGIS_LayerVector *layMeasure, const QString &sNoRouteShape);

  // The route's polygon in the route layer (new when the route has no uid yet) as the union of
  // its live stretches buffered by half their width, and "LangdKM" as their total length in km.
  // Without any buffer it becomes a 200 m square on the current sameby's boundary polygon; with
  // no sameby or no polygon for it nothing changes, the reason goes to Log and the result is
  // null. Transformation failures throw EGIS_CSException and leave the layer as it was.
  TGIS_Shape *routeFromStretches(TzkFeature *Route);
  // The route's polygon rebuilt into the current transaction (its old copy first with bPrior),
  // its length handed to SetLangdKM and its common fields written as changed; false (reason in
  // Log) and the route untouched when no polygon results.
  bool rebuildRoute(TzkFeature *Route, bool bPrior, const std::function<void(double)> &SetLangdKM);

  // The audit, description, sameby and edit-action fields of an object's display shape, for an
  // action eaNew, eaEdit or eaDelete.
  void writeCommonFields(TzkFeature *Obj, int iAction, TGIS_Shape *Shp);
  // Logs the reason (unless empty) and drops the window's transaction; false.
  bool failEdit(const QString &sMsg);
  // Records the edited shape as it is after and finishes the window's transaction; true.
  static bool finishEdit(TGIS_Shape *Shp);
  // A new stretch (its shape Shp already written) joins its route and the route's polygon is made
  // again; when that fails the stretch leaves the tree and the transaction is dropped.
  bool addStretch(TzkFeature *Route, std::unique_ptr<TzkFeature> Copy, TGIS_Shape *Shp,
                  const std::function<void(double)> &SetLangdKM);
  // A changed stretch's shape (already written) goes into the transaction, RebuildRoute makes its
  // route's polygon again, and its live measures are laid onto it again and take its width; the
  // transaction is finished. False, with the transaction open, when RebuildRoute fails.
  bool stretchChanged(TzkFeature *Stretch, TGIS_Shape *Shp, const std::function<bool()> &RebuildRoute);
  // The recording transaction the window opened; one is opened when it did not.
  static TzkEditHistoryItem *transaction();

  // The operations of the window's working copies whose procedure the two modules share, with
  // their own fields written by WriteCodes. The objects are found below their typed parents.
  //
  // A new route: its polygon made from its stretches, joining the container ContainerOf gives.
  template <class Route>
  bool addRoute(Route *Led, const std::function<void(const Route &, TGIS_Shape *)> &WriteCodes,
                const std::function<TzkFeature *()> &ContainerOf) {
    FLog.clear();
    TGIS_Shape *poly = nullptr;
    try {
      poly = routeFromStretches(Led);
    } catch (const Exception &e) {
      return failEdit(e.Message());
    }
    if (!poly) return failEdit(QString());
    WriteCodes(*Led, poly);
    Led->SetLangdKM(poly->GetFieldAsFloat(QStringLiteral("LangdKM")));
    Led->AssignToShape(poly);
    writeCommonFields(Led, eaNew, poly);
    TzkFeature *container = ContainerOf();
    Led->SetParent(container);
    auto copy = TzkFeature::Create<Route>();
    copy->Assign(*Led);
    container->Add(std::move(copy));
    return finishEdit(poly);
  }
  // A changed route: its polygon made again from its stretches; the tree's route as it was when
  // that fails.
  template <class Route, class Container>
  bool changeRoute(Route *Led, const QString &sMissing, const std::function<void(const Route &, TGIS_Shape *)> &WriteCodes) {
    FLog.clear();
    auto *container = dynamic_cast<Container *>(Led->Parent());
    auto *tree = container ? static_cast<Route *>(container->Find(Led->UId())) : nullptr;
    if (!tree || !FlayRoute || !FlayRoute->GetShape(tree->UId())) return failEdit(sMissing);
    auto before = TzkFeature::Create<Route>();
    before->Assign(*tree);
    tree->Assign(*Led);
    TGIS_Shape *poly = nullptr;
    try {
      poly = routeFromStretches(tree);
    } catch (const Exception &e) {
      FLog << e.Message();
    }
    if (!poly) {
      tree->Assign(*before);
      return failEdit(QString());
    }
    tree->SetLangdKM(poly->GetFieldAsFloat(QStringLiteral("LangdKM")));
    poly->SetField(QStringLiteral("SamebyId"), currentExtId());
    WriteCodes(*tree, poly);
    tree->AssignToShape(poly);
    writeCommonFields(tree, eaEdit, poly);
    Led->Assign(*tree);
    return finishEdit(poly);
  }
  // A new stretch in the stretch layer below its route, whose polygon is made again.
  template <class Stretch, class Route>
  bool addStretchOf(Stretch *Str, const std::function<void(const Stretch &, TGIS_Shape *)> &WriteCodes) {
    FLog.clear();
    auto *led = dynamic_cast<Route *>(Str->Parent());
    TGIS_Shape *shp = FlayStretch ? FlayStretch->GetShape(Str->UId()) : nullptr;
    if (!shp || !led) return failEdit(QStringLiteral("Hittar ej shape för ny delsträcka"));
    shp = shp->MakeEditable();
    shp->SetField(QStringLiteral("Parent"), led->GUID());
    WriteCodes(*Str, shp);
    Str->AssignToShape(shp);
    writeCommonFields(Str, eaNew, shp);
    auto copy = TzkFeature::Create<Stretch>();
    copy->Assign(*Str);
    return addStretch(led, std::move(copy), shp, [led](double dKM) { led->SetLangdKM(dKM); });
  }
  // A changed stretch: its route's polygon made again and its measures laid onto it; the tree's
  // stretch and route as they were when the polygon fails.
  template <class Stretch, class Route>
  bool changeStretch(Stretch *Str, const std::function<void(const Stretch &, TGIS_Shape *)> &WriteCodes) {
    FLog.clear();
    auto *led = dynamic_cast<Route *>(Str->Parent());
    auto *tree = led ? static_cast<Stretch *>(led->Find(Str->UId())) : nullptr;
    TGIS_Shape *shp = tree && FlayStretch ? FlayStretch->GetShape(tree->UId()) : nullptr;
    if (!shp) return failEdit(QStringLiteral("Hittar ej shape för delsträcka att uppdatera"));
    auto beforeStracka = TzkFeature::Create<Stretch>();
    beforeStracka->Assign(*tree);
    auto beforeLed = TzkFeature::Create<Route>();
    beforeLed->Assign(*led);
    tree->Assign(*Str);
    shp = shp->MakeEditable();
    shp->SetField(QStringLiteral("Parent"), led->GUID());
    WriteCodes(*tree, shp);
    writeCommonFields(tree, eaEdit, shp);
    tree->AssignToShape(shp);
    Str->Assign(*tree);
    if (!stretchChanged(tree, shp, [this, led] { return rebuildRouteOf(led, true); })) {
      tree->Assign(*beforeStracka);
      led->Assign(*beforeLed);
      return failEdit(QString());
    }
    return true;
  }
  // A new measure in the measure layer below its stretch, of the stretch's width.
  template <class Measure, class Stretch>
  bool addMeasure(Measure *Atg) {
    FLog.clear();
    auto *stracka = dynamic_cast<Stretch *>(Atg->Parent());
    TGIS_Shape *shp = FlayMeasure ? FlayMeasure->GetShape(Atg->UId()) : nullptr;
    if (!shp || !stracka) return failEdit(QStringLiteral("Hittar ej shape för ny åtgärd"));
    shp = shp->MakeEditable();
    writeMeasureFields(shp, stracka->GUID(), Atg->AtgDef() ? Atg->AtgDef()->Kod() : 0, Atg->Utford(), Atg->UtfordDen());
    Atg->SetBredd(stracka->Bredd());
    Atg->AssignToShape(shp);
    writeCommonFields(Atg, eaNew, shp);
    auto copy = TzkFeature::Create<Measure>();
    copy->Assign(*Atg);
    stracka->Add(std::move(copy));
    return finishEdit(shp);
  }
  template <class Measure, class Stretch>
  bool changeMeasure(Measure *Atg) {
    FLog.clear();
    auto *stracka = dynamic_cast<Stretch *>(Atg->Parent());
    auto *tree = stracka ? static_cast<Measure *>(stracka->Find(Atg->UId())) : nullptr;
    TGIS_Shape *shp = tree && FlayMeasure ? FlayMeasure->GetShape(tree->UId()) : nullptr;
    if (!shp) return failEdit(QStringLiteral("Hittar ej shape för åtgärd att uppdatera"));
    tree->Assign(*Atg);
    shp = shp->MakeEditable();
    shp->SetField(QStringLiteral("SamebyId"), currentExtId());
    writeMeasureFields(shp, stracka->GUID(), tree->AtgDef() ? tree->AtgDef()->Kod() : 0, tree->Utford(),
                       tree->UtfordDen());
    tree->AssignToShape(shp);
    writeCommonFields(tree, eaEdit, shp);
    Atg->Assign(*tree);
    return finishEdit(shp);
  }
  // Deletes the tree's object of the window's copy (found below its typed parent), which then
  // takes the deleted state; a stretch's route gets its polygon again.
  template <class T, class ParentT>
  bool delChild(T *Caller, TzkFeatureDocs *Docs, const QString &sLive, const QString &sMissing) {
    auto *parent = Caller ? dynamic_cast<ParentT *>(Caller->Parent()) : nullptr;
    auto *tree = parent ? static_cast<T *>(parent->Find(Caller->UId())) : nullptr;
    std::function<bool()> rebuild;
    if constexpr (requires(ParentT *p) { p->SetLangdKM(0.0); })
      rebuild = [this, parent] { return rebuildRouteOf(parent, true); };
    const bool ok = delObject(tree, Docs, sLive, sMissing, rebuild);
    if (ok && Caller != tree) Caller->Assign(*tree);
    return ok;
  }
  template <class Route>
  bool rebuildRouteOf(Route *Led, bool bPrior) {
    return rebuildRoute(Led, bPrior, [Led](double dKM) { Led->SetLangdKM(dKM); });
  }
  // A measure's Parent, AtgKod and UtfordDen.
  static void writeMeasureFields(TGIS_Shape *Shp, const QString &sParent, int iAtgKod, bool bUtford,
                                 const QDateTime &UtfordDen);

  // Marks the tree's object deleted in a transaction of its own; refused with the message sLive
  // while it has live children. RebuildRoute (for a stretch) makes its route's polygon again
  // inside the transaction; when it fails nothing of the deletion stays. The documents (Docs,
  // the window's list of them) stay until the save that stores the deletion, so that undo
  // brings them back with the object.
  bool delObject(TzkFeature *Tree, TzkFeatureDocs *Docs, const QString &sLive, const QString &sMissing,
                 const std::function<bool()> &RebuildRoute = {});

  // One level of saving: a display layer and the table it is stored in.
  struct TSaveLevel {
    TGIS_LayerVector *Show;
    TzkLayerSQLite *Table;
  };
  // A container whose children are objects of Levels[0] (indexes into the save order), theirs of
  // Levels[1], and so on.
  struct TSaveBranch {
    TzkFeature *Container;
    std::vector<size_t> Levels;
  };
  // Backs up, then writes the changed and deleted rows and inserts the new ones, walking the
  // branches in order, in one transaction on the file, saving the tables in the order given;
  // then deletes the documents of the deleted objects and fills the display layers again from
  // their tables. False (reason in Log, the file and the documents as they were) when a table is
  // not open, a shape or a stored row is missing or the database throws. The caller rebuilds.
  // Without bRefill the display layers are left for the caller to fill (layers scoped finer than
  // their table).
  bool saveAll(TzkPlanModuleDB *DB, const std::vector<TSaveLevel> &Order, const std::vector<TSaveBranch> &Branches,
               bool bRefill = true);

  // A feature read from its shape, the shape's display state following its Borttag (undo and
  // redo give a shape its Borttag back but not its display state).
  static void readFromShape(TzkFeature &F, TGIS_Shape *Shp);
  // The condition for the rows whose field Parent holds the GUID, the value bound as a literal.
  static QString parentIs(const QString &sGUID);
  // How one kind of object is read: made (its Reset run), then, once the common fields are read
  // from its shape, its own fields filled from it.
  struct TReadKind {
    std::function<std::unique_ptr<TzkFeature>()> Make;
    std::function<void(TzkFeature &, TGIS_Shape *)> Fill;
  };
  // The object of a shape, below Parent (not yet added to it).
  static std::unique_ptr<TzkFeature> readObject(TzkFeature *Parent, TGIS_Shape *Shp, const TReadKind &Kind);
  // Every shape of the route layer, in layer order, as a route added below the container that
  // ContainerOf gives for it, with its stretches (Parent = the route's GUID) and their measures
  // (Parent = the stretch's GUID). Stretches and measures of no route are not read.
  void readRoutes(const std::function<TzkFeature *(TGIS_Shape *)> &ContainerOf, const TReadKind &Route,
                  const TReadKind &Stretch, const TReadKind &Measure);
  // A measure's done flag and date from its UtfordDen text; an unreadable date is logged and the
  // measure shown as not done (the stored text stays until the measure is changed).
  void readUtford(TGIS_Shape *Shp, const QString &sGUID, bool &bUtford, QDateTime &Den);
  template <class Measure>
  void readUtford(Measure &Atg, TGIS_Shape *Shp) {
    bool bUtford = false;
    QDateTime den = Atg.UtfordDen();
    readUtford(Shp, Atg.GUIDStored(), bUtford, den);
    Atg.SetUtford(bUtford);
    Atg.SetUtfordDen(den);
  }
  // The UtfordDen text of a measure: the date when done, else empty.
  static QString utfordText(bool bUtford, const QDateTime &Den);
  // The current sameby's external id; empty without one.
  static QString currentExtId();
  // The built-in sameby whose external id this is; an internal id or the empty text names none.
  static TzkSameBy *builtInSameBy(const QString &sExtId);
  TzkSplash &splash() const { return FProgress; }
  // The progress window's text sMsg (and the window shown with bShow); hidden again.
  void showProgress(const QString &sMsg, bool bShow);
  void hideProgress();
  // Save's procedure: nothing to write without edits (bMustSave false); else saveAll over the
  // levels and branches and, when that succeeded, the tree built again.
  bool saveTree(bool bMustSave, TzkPlanModuleDB *DB, const std::vector<TSaveLevel> &Order,
                const std::vector<TSaveBranch> &Branches);

  TGIS_LayerVector *FlayRoute = nullptr;
  TGIS_LayerVector *FlayStretch = nullptr;
  TGIS_LayerVector *FlayMeasure = nullptr;
  QStringList FLog;
  QString FsDocsDir;

private:
  // One object in save pass 1 (changed and deleted rows) or 2 (new rows); false when its display
  // shape or its stored row is missing. Deleted objects' document folders go to Docs.
  bool saveObject(TzkFeature *Obj, TGIS_LayerVector *layShow, TzkLayerSQLite *layDB, int iPass, QStringList &Docs);
  bool saveChildren(TzkFeature *Parent, const std::vector<TSaveLevel> &Order, const std::vector<size_t> &Levels,
                    size_t iDepth, int iPass, QStringList &Docs);

  QString FsNoRouteShape;
  TzkSplash &FProgress;
};

// A module's plan whose tree is a list of sameby objects (SameBy, with an ExtId) over the tables
// of its database (Db).
template <class SameBy, class Db>
class TzkPlanModulePlanOf : public TzkPlanModulePlan {
public:
  Db *DB() const { return FDB; }
  void Clear() { FlstSameByar.clear(); }
  int Count() const { return int(FlstSameByar.size()); }
  SameBy *SameByarGet(int iInd) const { return FlstSameByar.at(size_t(iInd)).get(); }
  SameBy *SameByar(int iInd) const { return SameByarGet(iInd); }
  // The sameby object of an external id, ignoring case; null when none.
  SameBy *Find(const QString &sExtId) const {
    for (const auto &by : FlstSameByar)
      if (by->ExtId().compare(sExtId, Qt::CaseInsensitive) == 0) return by.get();
    return nullptr;
  }

protected:
  using TzkPlanModulePlan::TzkPlanModulePlan;

  // Build's first steps: the tree emptied and the documents folder taken; when the module's
  // display layers are there (bLayers) the progress window shows sMsg and true results.
  bool buildStart(const QString &sDocsDir, bool bLayers, const QString &sMsg) {
    Clear();
    FsDocsDir = sDocsDir;
    if (bLayers) showProgress(sMsg, true);
    return bLayers;
  }
  // ReBuild's procedure: the tree emptied and, when the layers are there, read (Read) while the
  // progress window shows sMsg; the number of samebyar.
  int rebuildWith(const QString &sMsg, bool bLayers, const std::function<void()> &Read) {
    showProgress(sMsg, false);
    Clear();
    if (bLayers) Read();
    hideProgress();
    return Count();
  }
  // A route deleted (see delChild), the tree then built again.
  template <class Route, class Container>
  bool delRoute(Route *Led, TzkFeatureDocs *Docs, const QString &sMissing) {
    const bool ok = this->template delChild<Route, Container>(
        Led, Docs, QStringLiteral("Alla tillhörande delsträckor måste raderas först"), sMissing);
    if (ok) ReBuild();
    return ok;
  }

  Db *FDB = nullptr;
  std::vector<std::unique_ptr<SameBy>> FlstSameByar;
};
