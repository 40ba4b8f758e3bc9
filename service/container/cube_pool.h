#pragma once
// The cube pool of the service: cubes loaded from their cache files are kept
// after a call and lent to the next call that opens the same file, so a call
// no longer loads the file anew. A copy is lent to one call at a time (a cube
// is a single-thread object) and comes back only as it was lent: its file
// unchanged, no alert sent since (no field added, removed or regrouped), the
// same field schema and groups (display formats included), and no listener
// left on it. Anything else frees the copy when the call ends.
//
// Copies are keyed by the cube's CubeID, the absolute path of its cache file
// and the identity of the file loaded (device, inode, size, modification time
// in nanoseconds, from fstat of the very descriptor read). A newer identity
// retires the older copies: idle ones are freed at once, lent ones when they
// come back. A call that began before the file was replaced finishes on the
// content it found.
//
// Limits: a number of copies per cube and a byte budget over every copy (an
// estimate of each cube's memory). Beyond them a call waits for a copy to
// come back (up to the wait limit, 30 s), then loads a private copy that is
// freed when the call ends: a call never fails for the pool. Idle copies
// expire, and the least recently used idle copies of other cubes go first
// when the budget is reached.
//
// A computed slice can be lent with its cube: a call that asks with a key
// (the layout bytes and the filters it applies) gets the slice an earlier
// call computed under the same key, if that slice did not change since, and
// then skips the layout load and the calculation.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/cube/cube.h"
#include "engine/slice/slice/slice.h"

// Who a file is: equal identities are the same content as long as the
// desktop replaces cache files by rename.
struct TCubeFileIdentity {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  std::int64_t Size = 0;
  std::int64_t ModifiedNs = 0;
  bool operator==(const TCubeFileIdentity&) const = default;
};

// The identity of the file at the path; false when it is not a regular file
// that can be read.
bool StatCubeFile(const std::string& Path, TCubeFileIdentity& Identity);

// The SHA-256 digest of the bytes (32 bytes), for the keys of slices.
std::string Sha256Of(const std::vector<std::uint8_t>& Bytes);

// An estimate of the memory a loaded cube holds: its row store (four bytes
// per row and field) and its dictionaries.
std::uint64_t EstimateCubeBytes(const TplxCube& Cube);

struct TCubePoolLimits {
  // Copies of one cube at once, lent and idle; 0 for the number of cores.
  std::int32_t CopiesPerCube = 0;
  // The estimated bytes of every copy together; 0 for a quarter of the memory.
  std::uint64_t MaxBytes = 0;
  // An idle copy unused this long is freed.
  std::int32_t IdleSeconds = 300;
  // How long a call waits for a copy beyond the limits before it loads its own.
  std::chrono::milliseconds Wait{30000};
};

class TCubePool;
struct TCubeCopy;

// A cube lent by the pool (or a private copy), and the computed slice lent
// with it. Freeing the handle gives the cube back; the caller frees or keeps
// its slice first (KeepSlice).
class TCubeHandle {
 public:
  TCubeHandle() noexcept;
  TCubeHandle(TCubeHandle&& AOther) noexcept;
  TCubeHandle& operator=(TCubeHandle&& AOther) noexcept;
  ~TCubeHandle();

  explicit operator bool() const { return FCopy != nullptr; }
  TplxCube* Cube() const;
  // Whether the cube is kept when it comes back (false for a private copy).
  bool Pooled() const;
  // The computed slice lent with the cube under the key asked for; null when
  // there was none. The caller owns it from then on.
  TplxOwned<TplxSlice> TakeSlice();
  // Lends the call's slice with the cube to a later call that asks with the
  // same key, as long as neither changes before this handle goes (the pool
  // counts the slice's alerts through its OnChanged from now on). The slice
  // must be attached to this handle's cube; otherwise it is freed.
  void KeepSlice(TplxOwned<TplxSlice> ASlice, const std::string& AKey);
  // Gives the cube back now.
  void Release();

 private:
  friend class TCubePool;
  TCubeHandle(TCubePool* APool, std::unique_ptr<TCubeCopy> ACopy);

  TCubePool* FPool = nullptr;
  std::unique_ptr<TCubeCopy> FCopy;
};

class TCubePool {
 public:
  // Makes an empty cube and fills it from the file at the path; raises when
  // the file cannot be read.
  using TLoader = std::function<TplxOwned<TplxCube>(const std::string& Path)>;

  TCubePool();
  ~TCubePool();
  TCubePool(const TCubePool&) = delete;
  TCubePool& operator=(const TCubePool&) = delete;

  // The pool of the process (never destroyed; Clear it before the end).
  static TCubePool& Process();

  // A copy of the cube of the cache file at APath (absolute), whose identity
  // the caller has just read. An idle copy of that identity is lent at once
  // (one with the slice of ASliceKey first, when the key is not empty);
  // otherwise a copy is loaded with ALoader. Raises what the loader raises.
  TCubeHandle Borrow(const std::string& ACubeID, const std::string& APath,
                     const TCubeFileIdentity& AIdentity, const std::string& ASliceKey,
                     const TCubePoolLimits& ALimits, const TLoader& ALoader);
  // The cache file at the path is gone: its idle copies are freed, lent ones
  // when they come back.
  void Forget(const std::string& ACubeID, const std::string& APath);
  // Frees every idle copy and stops the expiry thread (lent copies are freed
  // when they come back).
  void Clear();

  struct TStats {
    std::int32_t Idle = 0;
    std::int32_t Lent = 0;
    std::uint64_t Bytes = 0;
    std::uint64_t Loads = 0;
    std::uint64_t PrivateLoads = 0;
    std::uint64_t SliceHits = 0;
  };
  TStats Stats() const;

 private:
  friend class TCubeHandle;
  struct TEntry;

  void Return(std::unique_ptr<TCubeCopy> ACopy);
  // Idle copies of other entries, least recently used first, until ABytes
  // more fit the budget; the freed copies are moved to AFree.
  bool MakeRoom(const TEntry& AKeep, std::uint64_t ABytes, std::uint64_t ABudget,
                std::vector<std::unique_ptr<TCubeCopy>>& AFree);
  void ExpiryLoop();
  void StartExpiry(std::int32_t AIdleSeconds);
  // Frees the copies outside the lock, and gives their memory back.
  static void Free(std::vector<std::unique_ptr<TCubeCopy>>& ACopies);

  mutable std::mutex FLock;
  std::condition_variable FReturned;
  std::condition_variable FExpiryWake;
  std::map<std::string, std::unique_ptr<TEntry>> FEntries;
  std::uint64_t FBytes = 0;
  TStats FCounters;
  std::int32_t FIdleSeconds = 300;
  std::thread FExpiry;
  bool FStopping = false;
};
