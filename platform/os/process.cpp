/*
 * Wraps signal, allocator and system queries in plain functions that report failure as 0 or an
 * empty list instead of raising. The two signal functions work as a pair over one shared set: the
 * signals are blocked first, so that they stay pending until the waiting thread takes them. The
 * memory functions look at the same heap, one handing free pages back, the other estimating how
 * much is held unused.
 */
#include "platform/os/process.h"

#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

namespace plat::os {

namespace {

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

void BlockStopSignals() {
  const sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int WaitForStopSignal() {
  const sigset_t set = StopSignals();
  int signal = 0;
  // sigwait returns an error number instead of setting errno; a failed wait is simply tried again.
  while (sigwait(&set, &signal) != 0) {
  }
  return signal;
}

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer its allocator holds the program's memory: freed
// blocks wait in its quarantine, and it gives back what is free on request.
extern "C" void __sanitizer_purge_allocator();
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

void TrimMemory() {
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_purge_allocator();
#endif
  malloc_trim(0);
}

std::uint64_t UnusedResidentBytes() {
  // statm: size, resident and shared (file-backed) pages.
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  unsigned long long size = 0, resident = 0, shared = 0;
  const int read = std::fscanf(f, "%llu %llu %llu", &size, &resident, &shared);
  std::fclose(f);
  // The counters are unsigned, so shared above resident would wrap to a huge number in the
  // subtraction below.
  if (read != 3 || shared > resident) return 0;
  const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  // With 5000 resident and 1000 shared pages of 4096 bytes this gives 16384000 bytes.
  const std::uint64_t owned = (resident - shared) * page;
#if defined(__SANITIZE_ADDRESS__)
  const std::uint64_t used = __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  // uordblks counts the bytes in use in the arenas, hblkhd those in blocks mapped on their own.
  const std::uint64_t used = info.uordblks + info.hblkhd;
#endif
  // Allocated memory that was never touched or is swapped out is not resident, so used can exceed
  // owned.
  return owned > used ? owned - used : 0;
}

std::uint64_t PhysicalMemoryBytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
}

std::vector<std::string> MachineNames() {
  // The zeroed last byte is kept out of gethostname's reach, so even a cut name ends in a null.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == 0) return {};
  std::vector<std::string> out{name};
  const std::string& full = out.front();
  // "node1.lan" gives "node1.lan" and "node1"; a leading dot adds no empty name.
  if (const std::size_t dot = full.find('.'); dot != std::string::npos && dot > 0)
    out.push_back(full.substr(0, dot));
  return out;
}

}  // namespace plat::os
