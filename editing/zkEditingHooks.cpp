#include "editing/zkEditingHooks.h"

#include "core/zkDefs.h"
#include "editing/zkGISCursor.h"

void zkEditingHooksInstall() {
  zkDefsHooks().GISCursorCreate = [](QObject *owner) { return new TzkGISCursor(owner); };
}
