#include "kit/GisWorkers.h"

#include <QThread>

#include <algorithm>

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
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}
