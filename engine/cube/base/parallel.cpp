#include "engine/cube/base/parallel.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>

namespace {

// The workers of the process. A call's parts wait in a queue of calls; a
// worker takes the next part of the first call in it, the caller of a call
// the next part of its own. Started workers live until the process ends.
class TWorkers {
 public:
  static TWorkers& Instance() {
    static TWorkers workers;
    return workers;
  }

  ~TWorkers() {
    {
      const std::lock_guard<std::mutex> lock(FLock);
      FStop = true;
    }
    FWork.notify_all();
    for (std::thread& thread : FThreads) thread.join();
  }

  void Run(std::size_t AParts, const std::function<void(std::size_t)>& ARun) {
    TCall call{&ARun, AParts, 1, AParts - 1};
    {
      const std::lock_guard<std::mutex> lock(FLock);
      Start(AParts - 1);
      FCalls.push_back(&call);
    }
    FWork.notify_all();
    ARun(0);
    std::unique_lock<std::mutex> lock(FLock);
    while (call.Left > 0) {
      if (call.Next < call.Parts) {
        const std::size_t part = Take(call);
        lock.unlock();
        ARun(part);
        lock.lock();
        --call.Left;
        continue;
      }
      FDone.wait(lock);
    }
  }

 private:
  struct TCall {
    const std::function<void(std::size_t)>* Run;
    std::size_t Parts;
    std::size_t Next;  // the next part to hand out
    std::size_t Left;  // parts after the first not yet ended
  };

  // The next part of a call; a call with none left to hand out leaves the
  // queue. The lock is held.
  std::size_t Take(TCall& ACall) {
    const std::size_t part = ACall.Next++;
    if (ACall.Next == ACall.Parts) FCalls.erase(std::find(FCalls.begin(), FCalls.end(), &ACall));
    return part;
  }

  // At least AWanted workers, within the bound; where no thread can be
  // had, the callers take their parts themselves. The lock is held.
  void Start(std::size_t AWanted) {
    constexpr std::size_t cMost = 256;
    const std::size_t wanted = std::min(cMost, AWanted);
    try {
      while (FThreads.size() < wanted) FThreads.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
    }
  }

  void Work() {
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
      FWork.wait(lock, [this] { return FStop || !FCalls.empty(); });
      if (FStop) return;
      TCall& call = *FCalls.front();
      const std::size_t part = Take(call);
      lock.unlock();
      (*call.Run)(part);
      lock.lock();
      // The caller may return as soon as this is 0: the call is not touched after.
      if (--call.Left == 0) FDone.notify_all();
    }
  }

  std::mutex FLock;
  std::condition_variable FWork;
  std::condition_variable FDone;
  std::deque<TCall*> FCalls;
  std::vector<std::thread> FThreads;
  bool FStop = false;
};

}  // namespace

void plxRunOnWorkers(std::size_t AParts, const std::function<void(std::size_t)>& ARun) {
  if (AParts == 0) return;
  if (AParts == 1) {
    ARun(0);
    return;
  }
  TWorkers::Instance().Run(AParts, ARun);
}
