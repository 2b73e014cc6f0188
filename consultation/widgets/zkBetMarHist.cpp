/*
 * Describes the grazing history to the shared editing controller and filters its layer by date.
 * The kind is a table of texts and callbacks that the controller calls while it checks files,
 * finds or adds the layer and edits it. Callbacks that touch the table of contents go through
 * hooks, which must be set before an edit is prepared. The date bounds become one filter text,
 * which is set as the scope of the plan's layer.
 */
#include "consultation/widgets/zkBetMarHist.h"

#include "consultation/zkBetMarHistHistory.h"
#include "consultation/zkBetMarHistLayerCheck.h"
#include "consultation/zkBetMarHistReplicaShp.h"
#include "consultation/zkFamilyPaths.h"
#include "core/zkHooks.h"
#include "plan/zkRBPDefs.h"
#include "kit/GisFilter.h"
#include "kit/GisLayerVector.h"
#include "kit/widgets/GisViewer.h"
#include "plan/zkSameByLayers.h"

ZK_HOOK_SET(TzkBetMarHistEditHooks, zkBetMarHistEditHooks);

QStringList TzkBetMarHistEditHooks::Missing() const {
  // The build stops here when the number of hooks changes, so a new hook can't be left out of the
  // list below.
  static_assert(zkHooksCount<TzkBetMarHistEditHooks>(3), "name every hook below");
  return zkHooksMissing({ZK_HOOK(*this, LegendAddLayerBetMarHist), ZK_HOOK(*this, LegendAddLayerBetMarHistAr),
                         ZK_HOOK(*this, LegendDeleteLayerBetMarHistAr)});
}

const TzkFamilyEditKind &zkBetMarHistEditKind() {
  static const TzkFamilyEditKind kind = [] {
    TzkFamilyEditKind k;
    // The position is the function code: index 0 belongs to ffNone and stays empty, index 1 is
    // ffNew and index 5 ffShapeDelete. Reordering the texts would put them on the wrong functions.
    k.FuncNames = {QString(),
                   QStringLiteral("Skapa ny betesmarkshistorik"),
                   QStringLiteral("Ändra befintlig betesmarkshistorik: geometri och beskrivning"),
                   QStringLiteral("Ändra befintlig betesmarkshistorik: beskrivning"),
                   QStringLiteral("Dela befintligt betesmarkshistorik"),
                   QStringLiteral("Radera befintlig betesmarkshistorik")};
    k.SplitField = QStringLiteral("Beskr_Bete");
    k.History = [] { return BetMarHistHistory(); };
    k.ReplicaCreate = []() -> std::unique_ptr<TzkRBPReplicaShpBase> {
      return std::make_unique<TzkBetMarHistReplicaShp>(zkBetMarHistDir());
    };
    k.CheckCreate = [] {
      return std::unique_ptr<TzkFamilyLayersCheck>(std::make_unique<TzkBetMarHistLayersCheck>());
    };
    k.CheckFailText = QStringLiteral("Fel vid kontroll av betesmarkshistorikfiler:\n");
    k.Search4Layer = [](const TzkSameByLayers &Layers) { return Layers.layBetMarHist(); };
    k.LayerAdd = [](TzkSameByLayers &Layers, QObject *Legend) {
      TGIS_LayerVector *lay =
          zkHook(zkBetMarHistEditHooks().LegendAddLayerBetMarHist, "LegendAddLayerBetMarHist")(Legend);
      // Only a layer that was really added goes into the set; on null the set is left as it was
      // and the caller sees the null.
      if (lay) Layers.SetlayBetMarHist(lay);
      return lay;
    };
    k.LayerIs = [](const TGIS_Layer *lay) { return LayerIsBetMarHist(lay); };
    k.Prepared = [](QObject *Legend) {
      zkHook(zkBetMarHistEditHooks().LegendDeleteLayerBetMarHistAr, "LegendDeleteLayerBetMarHistAr")(Legend);
    };
    return k;
  }();
  return kind;
}

namespace {

// A bound as the filter compares it: the day alone at midnight, else the moment.
QVariant scopeBound(const QDateTime &d) { return d.time() == QTime(0, 0) ? QVariant(d.date()) : QVariant(d); }

}  // namespace

// With both bounds active a record must lie wholly inside the period. From 2020-01-01 to
// 2020-12-31, a record starting 2019-12-15 is left out even if it ends in 2020.
QString TzkBetMarHist::ScopeText() const {
  QString filter;
  if (FbScopeFromActive)
    filter = TGIS_Filter::Condition(QStringLiteral("StartDat"), TGIS_FilterCompare::GreaterEqual, scopeBound(FdtScopeFrom));
  if (FbScopeToActive) {
    // The joining word is needed only when the start bound has already written a condition; an end
    // bound alone stands by itself.
    if (!filter.isEmpty()) filter += QStringLiteral(" and ");
    filter += TGIS_Filter::Condition(QStringLiteral("SlutDat"), TGIS_FilterCompare::LessEqual, scopeBound(FdtScopeTo));
  }
  return filter;
}

void TzkBetMarHist::ScopeApply() {
  TGIS_LayerVector *lay = Layers() ? Layers()->layBetMarHist() : nullptr;
  if (!lay) return;
  // With neither bound active the text is empty, which lifts the filter just as ScopeClear does.
  lay->SetScope(ScopeText());
  if (TGIS_ViewerWnd *viewer = zkMainViewer()) viewer->InvalidateWholeMap();
}

void TzkBetMarHist::ScopeClear() {
  if (TGIS_LayerVector *lay = Layers() ? Layers()->layBetMarHist() : nullptr) lay->SetScope(QString());
}
