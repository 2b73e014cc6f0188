/*
 * Defines the shared set of output hooks and reports the unset ones by name.
 */
#include "output/zkOutputHooks.h"

ZK_HOOK_SET(TzkOutputHooks, zkOutputHooks);

QStringList TzkOutputHooks::Missing() const {
  // Stops the build when the number of hooks changes without this list.
  static_assert(zkHooksCount<TzkOutputHooks>(6), "name every hook below");
  return zkHooksMissing({ZK_HOOK(*this, PosDBOpen), ZK_HOOK(*this, PosDBLocalDefaultPath), ZK_HOOK(*this, DTMHOH),
                         ZK_HOOK(*this, LegendSelectedNodes), ZK_HOOK(*this, LegendMinByNode),
                         ZK_HOOK(*this, LegendSearch4Layers)});
}
