#pragma once
// The threads that draw layers off the UI thread: one per core, made on first use and kept for
// the life of the process. Tasks are handed over under a standard mutex, so that a race checker
// sees each hand-over.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TGIS_Workers {
public:
  static TGIS_Workers &Shared();
  int Size() const { return int(threads_.size()); }
  // Runs a task on one of the threads; tasks start in the order they were given.
  void Run(std::function<void()> task);
  // Runs task(0) … task(count - 1) on the threads and the calling thread and returns when all
  // are done, on at most Size() threads in all. The caller takes what no thread has started, so a
  // call from a worker cannot hang.
  void ForEach(int count, const std::function<void(int)> &task);
  ~TGIS_Workers();

private:
  explicit TGIS_Workers(int threads);
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};
