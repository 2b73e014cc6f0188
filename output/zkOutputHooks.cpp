#include "output/zkOutputHooks.h"

TzkOutputHooks &zkOutputHooks() {
  static TzkOutputHooks hooks;
  return hooks;
}

QStringList TzkOutputHooks::Missing() const {
  static_assert(zkHooksCount<TzkOutputHooks>(1), "name every hook below");
  return zkHooksMissing({ZK_HOOK(*this, PosDBOpen)});
}
