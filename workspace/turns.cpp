/*
 * Makes threads that name the same key take turns, through one process-wide table under one mutex.
 * The mutex is not kept while a turn is held, so holders of different keys run side by side.
 */
#include "workspace/turns.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "platform/rtl/call_limits.h"

struct TTurn::TEntry {
  bool Held = false;
  int Users = 0;  // holders and waiters
  std::condition_variable Free;
};

struct TTurn::TTable {
  std::mutex Mutex;
  std::map<std::string, std::unique_ptr<TEntry>> Entries;
};

TTurn::TTable& TTurn::Table() {
  static TTable table;
  return table;
}

TTurn::TTurn(std::string Key) : FKey(std::move(Key)) {
  TTable& table = Table();
  std::unique_lock lock(table.Mutex);
  std::unique_ptr<TEntry>& entry = table.Entries[FKey];
  if (!entry) entry = std::make_unique<TEntry>();
  FEntry = entry.get();
  // Counted before waiting, so the holder that leaves sees a user remaining and keeps the entry
  // FEntry points to.
  ++FEntry->Users;
  // A call told to stop gives up waiting for its turn.
  while (FEntry->Held) {
    FEntry->Free.wait_for(lock, std::chrono::milliseconds(100));
    if (!FEntry->Held) break;
    try {
      plat::CheckCancelled();
    } catch (...) {
      // No destructor runs after a throwing constructor, so the waiter takes back its count here.
      if (--FEntry->Users == 0) table.Entries.erase(FKey);
      throw;
    }
  }
  FEntry->Held = true;
}

TTurn::~TTurn() {
  TTable& table = Table();
  std::lock_guard lock(table.Mutex);
  FEntry->Held = false;
  if (--FEntry->Users == 0) {
    table.Entries.erase(FKey);
  } else {
    FEntry->Free.notify_one();
  }
}

std::size_t TTurn::Entries() {
  TTable& table = Table();
  std::lock_guard lock(table.Mutex);
  return table.Entries.size();
}
