/*
 * Runs the editing of one shapefile family, with everything specific to the family read from its
 * kind. The controller creates the edit layer set and the five functions once, and SetFunction
 * picks the current one by code. Prepare has to succeed before editing starts: it checks the
 * files, gathers the plan's layers and adds the family's own layer if it is absent. The edit layer
 * set is shared by the functions that create and change areas, while split and delete get none.
 */
#include "consultation/widgets/zkFamilyEdit.h"

#include "consultation/zkFamilyLayersCheck.h"
#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "plan/zkRBPDefs.h"
#include "editing/zkEditHistory.h"
#include "kit/GisShape.h"
#include "plan/zkSameByLayers.h"
#include "platform/Exception.h"

#include <QDateTime>

// ---- edit layers

TzkFamilyEditLayers::TzkFamilyEditLayers(const TzkFamilyEditKind &Kind, QObject *Owner)
    : TzkEditLayers(Owner), FKind(Kind) {}

TzkFamilyEditLayers::~TzkFamilyEditLayers() = default;

TzkRBPReplicaShpBase *TzkFamilyEditLayers::Replica() {
  // The deletion log is created when first asked for and then reused; this set owns it, so callers
  // must not delete the pointer.
  if (!FReplica) {
    if (!FKind.ReplicaCreate) throw Exception(QStringLiteral("Internt fel: redigeringen saknar sin borttagningslogg."));
    FReplica = FKind.ReplicaCreate();
  }
  return FReplica.get();
}

// ---- functions

TzkFamilyFunction::TzkFamilyFunction(TzkFamilyFunc Func, const QString &sName, TzkEditLayers *EditLayers, QObject *Owner)
    : QObject(Owner), FFunc(Func), FsName(sName), FEditLayers(EditLayers) {}

TzkFamilyFunctionNew::TzkFamilyFunctionNew(const TzkFamilyEditKind &Kind, TzkEditLayers *EditLayers, QObject *Owner)
    : TzkFamilyFunction(ffNew, Kind.FuncNames[ffNew], EditLayers, Owner), FKind(Kind) {}

TGIS_LayerVector *TzkFamilyFunctionNew::Search4Layer(const TzkSameByLayers &Layers) const {
  // A kind without a search callback gives null, the same answer as a layer that isn't there.
  return FKind.Search4Layer ? FKind.Search4Layer(Layers) : nullptr;
}

TzkFamilyFunctionShapeSplit::TzkFamilyFunctionShapeSplit(const TzkFamilyEditKind &Kind, QObject *Owner)
    : TzkFamilyFunction(ffShapeSplit, Kind.FuncNames[ffShapeSplit], nullptr, Owner),
      FSplit(new TzkEditFunctionShapeSplit(this)) {
  TzkSplitRule rule;
  rule.KeyField = Kind.SplitField;
  // A missing history is accepted here and passed on as null, unlike in TzkFamilyEdit::History,
  // which throws.
  rule.History = Kind.History ? Kind.History() : nullptr;
  // Writes the time and the user into the shape it is given, whichever value the flag has.
  rule.Stamp = [](TGIS_Shape &shp, bool) {
    shp.SetField(QStringLiteral("AndrDatum"), QDateTime::currentDateTime());
    shp.SetField(QStringLiteral("AndrAv"), zkDefs->UserName());
  };
  rule.NoAreaReason = QStringLiteral("Linjen korsar ingen yta i något synligt lager.");
  FSplit->SetRule(std::move(rule));
}

// ---- controller

TzkFamilyEdit::TzkFamilyEdit(const TzkFamilyEditKind &Kind, QObject *Owner)
    : QObject(Owner),
      FKind(Kind),
      FEditLayers(new TzkFamilyEditLayers(Kind, this)),
      FFuncNew(new TzkFamilyFunctionNew(Kind, FEditLayers, this)),
      FFuncShapeEdit(new TzkFamilyFunction(ffShapeEdit, Kind.FuncNames[ffShapeEdit], FEditLayers, this)),
      FFuncShapeEditAttr(new TzkFamilyFunction(ffShapeEditAttr, Kind.FuncNames[ffShapeEditAttr], FEditLayers, this)),
      FFuncSplit(new TzkFamilyFunctionShapeSplit(Kind, this)),
      FFuncDelete(new TzkFamilyFunction(ffShapeDelete, Kind.FuncNames[ffShapeDelete], nullptr, this)) {}

// Defined here because the header only declares TzkSameByLayers, and the owning pointer needs the
// full type to delete it.
TzkFamilyEdit::~TzkFamilyEdit() = default;

TzkEditHistory *TzkFamilyEdit::History() const {
  TzkEditHistory *h = FKind.History ? FKind.History() : nullptr;
  if (!h) throw Exception(QStringLiteral("Internt fel: redigeringen saknar sin ångrahistorik."));
  return h;
}

TzkFamilyFunction *TzkFamilyEdit::function(int Code) const {
  switch (Code) {
    case ffNew: return FFuncNew;
    case ffShapeEdit: return FFuncShapeEdit;
    case ffShapeEditAttr: return FFuncShapeEditAttr;
    case ffShapeSplit: return FFuncSplit;
    case ffShapeDelete: return FFuncDelete;
    default: return nullptr;
  }
}

// An unknown code clears the current function instead of keeping the previous one, and Func then
// reports ffNone.
void TzkFamilyEdit::SetFunction(int Code) { FFuncCurrent = function(Code); }

QString TzkFamilyEdit::FuncName(int Code) const {
  const TzkFamilyFunction *f = function(Code);
  return f ? f->Name() : QString();
}

void TzkFamilyEdit::PopulateStrings4Func(TzkValueList &List) const {
  List.clear();
  // Relies on the codes being consecutive, 1 to 5; a function added after ffShapeDelete would not
  // be listed.
  for (int i = ffNew; i <= ffShapeDelete; ++i) List.emplace_back(FuncName(i), i);
}

bool TzkFamilyEdit::HasEdits() const {
  // The cutting line of a split is drawn, never kept.
  const TGIS_LayerVector *arc = FFuncSplit->LayArc();
  for (int i = 0; i < FEditLayers->Count(); ++i) {
    const TzkEditLayer *E = FEditLayers->ItemsGet(i);
    // The cutting line's layer is skipped by comparing pointers, so a line drawn but not used
    // doesn't count as unsaved work.
    if (E->Layer() != arc && E->HasEdits()) return true;
  }
  return false;
}

bool TzkFamilyEdit::layersCheck(QWidget *frmMaster) {
  if (!FKind.CheckCreate) throw Exception(QStringLiteral("Internt fel: redigeringen saknar sin filkontroll."));
  std::unique_ptr<TzkFamilyLayersCheck> chk = FKind.CheckCreate();
  // The callback drops the layer set and the edit layers together, since both refer to layers of
  // the map. Prepare builds the set again afterwards, so Layers may be null in between.
  return zkLayersCheckAsked(*chk, FLegend, frmMaster, FKind.CheckFailText, [this] {
    // The map's layers go and come back as new objects: none of the old ones may be used again.
    FLayers.reset();
    FEditLayers->Clear();
  });
}

bool TzkFamilyEdit::Prepare(QWidget *frmMaster, QObject *Leg) {
  FLegend = Leg;
  // Nothing is being edited before the window shows; the layers of an earlier session may have
  // left the map since.
  FEditLayers->Clear();
  // Has to come before the layers are gathered below, because the check can replace the map's
  // layers.
  if (!layersCheck(frmMaster)) return false;
  if (FKind.FileOnce) {
    int count = 0;
    zkDefs->Search4LayerFromPath(FKind.FileOnce(), count);
    // Zero or one occurrence passes; two or more stop the edit with the family's message.
    if (count > 1) {
      MessageDlgLocalized(FKind.FileOnceText, mtInformation, {mbOK});
      return false;
    }
  }
  FEditLayers->SetLegend(Leg);
  // The family's layer is added only when the search finds none. The table of contents is
  // refreshed only if the adding returned a layer and a refresh handler is set.
  const bool ok = zkPlanLayersPrepare(FLayers, Leg, [this, Leg](TzkSameByLayers &Layers) {
    if (FKind.Search4Layer && !FKind.Search4Layer(Layers) && FKind.LayerAdd && FKind.LayerAdd(Layers, Leg) &&
        zkDefs->OnLegendRefresh)
      zkDefs->OnLegendRefresh();
  });
  // Runs last, and only on success, so a refused edit doesn't trigger the family's own changes to
  // the table of contents.
  if (ok && FKind.Prepared) FKind.Prepared(Leg);
  return ok;
}
