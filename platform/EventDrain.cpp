#include "platform/EventDrain.h"

#include <QThread>

namespace {

// The event-loop level of the drain running on this thread, or -1.
thread_local int g_drainLevel = -1;

int currentLoopLevel() { return QThread::currentThread()->loopLevel(); }

}  // namespace

bool EventDrainRunning() { return g_drainLevel >= 0 && g_drainLevel == currentLoopLevel(); }

TEventDrainScope::TEventDrainScope() : FiOuterLevel(g_drainLevel) { g_drainLevel = currentLoopLevel(); }

TEventDrainScope::~TEventDrainScope() { g_drainLevel = FiOuterLevel; }
