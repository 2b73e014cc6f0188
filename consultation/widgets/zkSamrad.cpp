/*
 * Describes the consultation areas to the general family editor by filling one TzkFamilyEditKind
 * with texts, a field name and function objects. The description is built once, on the first call,
 * and shared afterwards. Its functions run when the editor calls them, so folders and hooks are
 * looked up at that moment and not when the description is made.
 */
#include "consultation/widgets/zkSamrad.h"

#include "consultation/zkFamilyPaths.h"
#include "consultation/zkSamradHistory.h"
#include "consultation/zkSamradLayerCheck.h"
#include "consultation/zkSamradReplicaShp.h"
#include "core/zkHooks.h"
#include "plan/zkRBPDefs.h"
#include "plan/zkSameByLayers.h"

ZK_HOOK_SET(TzkSamradEditHooks, zkSamradEditHooks);

QStringList TzkSamradEditHooks::Missing() const {
  // Adding a hook to the struct breaks the build here until the list below and this count are
  // brought up to date.
  static_assert(zkHooksCount<TzkSamradEditHooks>(1), "name every hook below");
  return zkHooksMissing({ZK_HOOK(*this, LegendAddLayerSamrad)});
}

const TzkFamilyEditKind &zkSamradEditKind() {
  static const TzkFamilyEditKind kind = [] {
    TzkFamilyEditKind k;
    // The texts follow the order of TSamradFunction, the empty one standing for sfNone.
    k.FuncNames = {QString(),
                   QStringLiteral("Skapa nytt samråd"),
                   QStringLiteral("Ändra befintligt samråd: geometri och beskrivning"),
                   QStringLiteral("Ändra befintligt samråd: beskrivning"),
                   QStringLiteral("Dela befintligt samråd"),
                   QStringLiteral("Radera befintligt samråd")};
    k.SplitField = QStringLiteral("SamradRef");
    k.History = [] { return SamradHistory(); };
    k.ReplicaCreate = []() -> std::unique_ptr<TzkRBPReplicaShpBase> {
      return std::make_unique<TzkSamradReplicaShp>(zkSamradDir());
    };
    k.CheckCreate = [] { return std::unique_ptr<TzkFamilyLayersCheck>(std::make_unique<TzkSamradLayersCheck>()); };
    k.CheckFailText = QStringLiteral("Fel vid kontroll av samrådsfiler:\n");
    k.FileOnce = [] { return zkSamradDir() + QLatin1Char('/') + TzkSamradLayersCheck::FileName(); };
    k.FileOnceText = QStringLiteral("Samrådsytor får endast finnas med en gång i innehållsförteckningen");
    k.Search4Layer = [](const TzkSameByLayers &Layers) { return Layers.laySamradYtor(); };
    k.LayerAdd = [](TzkSameByLayers &Layers, QObject *Legend) {
      TGIS_LayerVector *lay = zkHook(zkSamradEditHooks().LegendAddLayerSamrad, "LegendAddLayerSamrad")(Legend);
      // A null layer means nothing was added, so Layers keeps what it had and the caller gets the
      // null.
      if (lay) Layers.SetlaySamradYtor(lay);
      return lay;
    };
    k.LayerIs = [](const TGIS_Layer *lay) { return LayerIsSamrad(lay); };
    return k;
  }();
  return kind;
}
