/*
 * Runs queued tasks on a fixed set of threads that sleep on wake_ until there is work. Run and
 * work share the queue under mutex_; ForEach splits numbered items between queued hand-overs and
 * its caller.
 */
#include "kit/GisWorkers.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>

TGIS_Workers &TGIS_Workers::Shared() {
  // Never destroyed: drawing may still run while statics go at exit.
  static TGIS_Workers *w = new TGIS_Workers(std::max(1, QThread::idealThreadCount()));
  return *w;
}

TGIS_Workers::TGIS_Workers(int threads) {
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

TGIS_Workers::~TGIS_Workers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto &t : threads_) t.join();
}

void TGIS_Workers::Run(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void TGIS_Workers::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      // An empty queue here means stopping_ is set, so tasks already queued still run before the
      // destructor's joins return.
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs with mutex_ released, so a task may itself call Run or ForEach.
    task();
  }
}

void TGIS_Workers::ForEach(int count, const std::function<void(int)> &task) {
  if (count <= 1) {
    if (count == 1) task(0);
    return;
  }
  // Kept by a hand-over that starts after the last item was taken: it then finds nothing to do.
  struct Share {
    std::atomic<int> Next{0};
    int Done = 0;
    std::mutex Mutex;
    std::condition_variable Finished;
  };
  auto share = std::make_shared<Share>();
  const std::function<void(int)> *work = &task;
  auto drain = [share, work, count] {
    int done = 0;
    for (int i; (i = share->Next.fetch_add(1)) < count; ++done) (*work)(i);
    if (!done) return;
    std::lock_guard<std::mutex> lock(share->Mutex);
    // Added only after the items have run, so Done reaches count when no thread still uses the
    // caller's task.
    share->Done += done;
    if (share->Done == count) share->Finished.notify_all();
  };
  // For 10 items and 4 threads this queues 3 hand-overs; the caller's own drain is the fourth.
  for (int i = 1; i < std::min(count, Size()); ++i) Run(drain);
  drain();
  std::unique_lock<std::mutex> lock(share->Mutex);
  share->Finished.wait(lock, [&] { return share->Done == count; });
}
