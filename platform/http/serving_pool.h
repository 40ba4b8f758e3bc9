#pragma once
// A fixed set of serving threads with a bounded queue. A job that finds every
// thread busy and the queue full is refused at once, so that the caller can
// answer "busy" instead of letting requests pile up.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace plat::http {

class ServingPool {
 public:
  ServingPool(int threads, int queueLimit);
  ~ServingPool();  // Stop
  ServingPool(const ServingPool&) = delete;
  ServingPool& operator=(const ServingPool&) = delete;

  // False, and the job is dropped, when `threads` jobs run and `queueLimit`
  // wait, or after Stop. A job must not throw.
  bool TrySubmit(std::function<void()> job);

  // Lets running jobs finish, drops queued ones and joins the threads.
  void Stop();

 private:
  void Run();

  const std::size_t queueLimit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::size_t pending_ = 0;  // queued and running
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace plat::http
