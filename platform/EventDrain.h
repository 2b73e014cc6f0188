#pragma once
// A drain: the user-interface thread processing its queue in the middle of a long operation, as
// the progress window's stop poll does. Results that workers hand to that thread by queued calls
// must not be handled there (they could change the data the operation is walking); such a
// delivery asks EventDrainRunning() and, while it is true, posts itself again.
#include <QtGlobal>

// True while a drain runs on the calling thread at the current event-loop level; a modal loop
// opened from inside the drain is ordinary event handling again.
bool EventDrainRunning();

// Marks a drain on the calling thread for the scope's lifetime.
class TEventDrainScope {
public:
  TEventDrainScope();
  ~TEventDrainScope();
  Q_DISABLE_COPY(TEventDrainScope)

private:
  int FiOuterLevel;
};
