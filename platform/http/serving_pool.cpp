/*
 * Starts jobs in order of arrival on threads that share one queue under one mutex. TrySubmit
 * counts a job in pending_, and Run counts it off once it has run, so the limit covers waiting and
 * running jobs together.
 */
#include "platform/http/serving_pool.h"

namespace plat::http {

ServingPool::ServingPool(int threads, int queueLimit)
    : queueLimit_(static_cast<std::size_t>(queueLimit < 0 ? 0 : queueLimit)) {
  if (threads < 1) threads = 1;
  threads_.reserve(static_cast<std::size_t>(threads));
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
}

ServingPool::~ServingPool() {
  Stop();
}

bool ServingPool::TrySubmit(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    // Jobs queued or running: at most one per thread plus the queue.
    if (stopping_ || pending_ >= threads_.size() + queueLimit_) return false;
    ++pending_;
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

void ServingPool::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && threads_.empty()) return;
    stopping_ = true;
    // Dropped jobs never reach the decrement in Run; running ones still do.
    pending_ -= queue_.size();
    queue_.clear();
  }
  wake_.notify_all();
  // Joined without the lock, which a thread ending its job needs to leave Run.
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
  threads_.clear();
}

void ServingPool::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    auto job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    job();
    job = nullptr;  // whatever the job holds goes before the thread counts as free
    lock.lock();
    --pending_;
  }
}

}  // namespace plat::http
