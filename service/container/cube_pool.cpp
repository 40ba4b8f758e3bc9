#include "service/container/cube_pool.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "engine/cube/base/xml.h"
#include "engine/cube/fields/field_schema.h"
#include "engine/cube/fields/fields.h"
#include "platform/os/process.h"
#include "platform/rtl/error.h"
#include "platform/rtl/stream.h"

namespace {

using TClock = std::chrono::steady_clock;

void AddFormats(TplxCube& ACube, const TplxCubeField* AParent, TplxXMLItem& AItem) {
  const std::int32_t count = AParent ? ACube.SubFieldCount(AParent) : ACube.CubeFieldCount();
  for (std::int32_t i = 0; i < count; ++i) {
    const TplxCubeField* field = AParent ? ACube.SubField(AParent, i) : ACube.CubeField(i);
    const TplxCommonField* common = plxCommonFieldOf(field);
    TplxXMLItem& item = *AItem.Add();
    item.SetName("Field");
    item.SetProp("Name", ACube.FieldName(field));
    item.SetBoolProp("CanGroup", common->CanGroup());
    if (const TplxFormat* format = common->GetDisplayFormat()) format->ToXML(*item.Add());
    AddFormats(ACube, field, item);
  }
}

// SHA-256 of what the call could change of a cube's fields without an alert:
// the field schema (captions, display formats, parts and attributes) and the
// groups document.
std::string FieldsFingerprint(TplxCube& ACube) {
  plat::MemoryStream bytes;
  {
    TplxXMLDocument schema;
    plxSaveFieldSchema(*ACube.Fields(), schema, 0.0);
    schema.SaveToStream(bytes);
  }
  {
    TplxXMLDocument groups;
    ACube.SaveGroupsToXML(groups);
    groups.Root()->SetProp("timestamp", "");  // the time it was written
    groups.SaveToStream(bytes);
  }
  {
    // What neither document holds: the display format and the grouping
    // switch of every field.
    TplxXMLDocument formats;
    formats.Root()->SetName("Formats");
    AddFormats(ACube, nullptr, *formats.Root());
    formats.SaveToStream(bytes);
  }
  return Sha256Of(bytes.Bytes());
}

std::int32_t Cores() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<std::int32_t>(n);
}

std::uint64_t QuarterOfMemory() {
  const std::uint64_t memory = plat::os::PhysicalMemoryBytes();
  return memory == 0 ? std::uint64_t{1} << 30 : memory / 4;
}

std::uint64_t FieldBytes(const TplxCube& ACube, const TplxCubeField* AField) {
  // A dictionary entry: the value, its sort place and index, about 48 bytes.
  std::uint64_t bytes = static_cast<std::uint64_t>(std::max(0, ACube.FieldUVCount(AField))) * 48;
  for (std::int32_t i = 0; i < ACube.SubFieldCount(AField); ++i)
    bytes += FieldBytes(ACube, ACube.SubField(AField, i));
  return bytes;
}

}  // namespace

// One loaded cube, in the pool or lent.
struct TCubeCopy {
  TCubeCopy() = default;
  TCubeCopy(const TCubeCopy&) = delete;
  TCubeCopy& operator=(const TCubeCopy&) = delete;
  ~TCubeCopy() {
    // The slice goes before the cube it listens to; neither counts into
    // this copy while it goes.
    if (Slice) Slice->SetOnChanged(nullptr);
    Slice.reset();
    if (Cube) Cube->SetOnChanged(nullptr);
  }

  std::string Key;
  TCubeFileIdentity Identity;
  TplxOwned<TplxCube> Cube;
  std::uint64_t Bytes = 0;
  bool Private = false;
  // What the cube was when it was loaded; it comes back only as it was: no
  // alert sent since (counted by its OnChanged), the same fields.
  std::uint64_t Alerts = 0;
  std::string Fingerprint;
  std::int32_t Listeners = 0;
  // The fields differ from the file's (a layout set a display format): the
  // copy is lent only with its kept slice, to a call of the same key.
  bool Dirty = false;
  // The computed slice kept with the cube, attached to it, and the alerts it
  // sent since it was kept.
  TplxOwned<TplxSlice> Slice;
  std::string SliceKey;
  std::uint64_t SliceAlerts = 0;
  std::int32_t SliceListeners = 0;
  TClock::time_point LastUsed;
};

struct TCubePool::TEntry {
  TCubeFileIdentity Current;
  std::vector<std::unique_ptr<TCubeCopy>> Idle;  // least recently used first
  std::int32_t Lent = 0;
  std::int32_t Loading = 0;
  std::int32_t Waiting = 0;     // calls waiting for a copy
  std::uint64_t LastBytes = 0;  // the estimate of the last copy loaded
  std::int32_t Copies() const { return static_cast<std::int32_t>(Idle.size()) + Lent + Loading; }
  bool Unused() const { return Idle.empty() && Lent == 0 && Loading == 0 && Waiting == 0; }
};

std::string Sha256Of(const std::vector<std::uint8_t>& ABytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(ABytes.data(), ABytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    throw plat::Error("SHA-256 failed");
  return std::string(reinterpret_cast<const char*>(digest), length);
}

bool StatCubeFile(const std::string& APath, TCubeFileIdentity& AIdentity) {
  struct stat st {};
  if (::stat(APath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  AIdentity.Device = static_cast<std::uint64_t>(st.st_dev);
  AIdentity.Inode = static_cast<std::uint64_t>(st.st_ino);
  AIdentity.Size = static_cast<std::int64_t>(st.st_size);
  AIdentity.ModifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                         static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  return true;
}

std::uint64_t EstimateCubeBytes(const TplxCube& ACube) {
  const std::uint64_t rows = static_cast<std::uint64_t>(std::max(0, ACube.CubeRecordsCount()));
  std::uint64_t bytes = std::uint64_t{1} << 20;
  for (std::int32_t i = 0; i < ACube.CubeFieldCount(); ++i) {
    bytes += rows * 4;
    bytes += FieldBytes(ACube, ACube.CubeField(i));
  }
  return bytes;
}

// ---------------------------------------------------------------- the handle

TCubeHandle::TCubeHandle(TCubePool* APool, std::unique_ptr<TCubeCopy> ACopy)
    : FPool(APool), FCopy(std::move(ACopy)) {}

TCubeHandle::TCubeHandle(TCubeHandle&& AOther) noexcept
    : FPool(std::exchange(AOther.FPool, nullptr)), FCopy(std::move(AOther.FCopy)) {}

TCubeHandle::TCubeHandle() noexcept = default;

TCubeHandle::~TCubeHandle() {
  Release();
}

TCubeHandle& TCubeHandle::operator=(TCubeHandle&& AOther) noexcept {
  if (this != &AOther) {
    Release();
    FPool = std::exchange(AOther.FPool, nullptr);
    FCopy = std::move(AOther.FCopy);
  }
  return *this;
}

TplxCube* TCubeHandle::Cube() const {
  return FCopy ? FCopy->Cube.get() : nullptr;
}

bool TCubeHandle::Pooled() const {
  return FCopy && !FCopy->Private;
}

TplxOwned<TplxSlice> TCubeHandle::TakeSlice() {
  if (!FCopy || !FCopy->Slice) return {};
  FCopy->SliceKey.clear();
  FCopy->Slice->SetOnChanged(nullptr);
  return std::move(FCopy->Slice);
}

void TCubeHandle::KeepSlice(TplxOwned<TplxSlice> ASlice, const std::string& AKey) {
  if (!FCopy || FCopy->Private || !ASlice || ASlice->Cube() != FCopy->Cube.get() ||
      ASlice->ChangeCount() != 0)
    return;
  FCopy->Slice = std::move(ASlice);
  FCopy->SliceKey = AKey;
  FCopy->SliceAlerts = 0;
  TCubeCopy* copy = FCopy.get();
  FCopy->Slice->SetOnChanged([copy](TplxComponent*, TplxChangeAlert*) { ++copy->SliceAlerts; });
  FCopy->SliceListeners = FCopy->Cube->ListnersManager()->Count();
}

void TCubeHandle::Release() {
  if (!FCopy) return;
  TCubePool* pool = std::exchange(FPool, nullptr);
  std::unique_ptr<TCubeCopy> copy = std::move(FCopy);
  if (pool != nullptr) {
    pool->Return(std::move(copy));
  } else {
    copy->Slice.reset();
    copy.reset();
  }
}

// ---------------------------------------------------------------- the pool

TCubePool::TCubePool() = default;

TCubePool::~TCubePool() {
  Clear();
}

TCubePool& TCubePool::Process() {
  // Never destroyed: a cube freed while the statics of the engine go would
  // meet them half gone. The daemon clears the pool before it ends.
  static TCubePool* const pool = new TCubePool();
  return *pool;
}

TCubeHandle TCubePool::Borrow(const std::string& ACubeID, const std::string& APath,
                              const TCubeFileIdentity& AIdentity, const std::string& ASliceKey,
                              const TCubePoolLimits& ALimits, const TLoader& ALoader) {
  const std::string key = ACubeID + '\0' + APath;
  const std::int32_t cap = ALimits.CopiesPerCube > 0 ? ALimits.CopiesPerCube : Cores();
  const std::uint64_t budget = ALimits.MaxBytes > 0 ? ALimits.MaxBytes : QuarterOfMemory();
  std::vector<std::unique_ptr<TCubeCopy>> free;
  std::unique_ptr<TCubeCopy> lent;
  bool load = false;
  {
    std::unique_lock lock(FLock);
    StartExpiry(ALimits.IdleSeconds);
    std::unique_ptr<TEntry>& slot = FEntries[key];
    if (!slot) slot = std::make_unique<TEntry>();
    TEntry& entry = *slot;
    if (!(entry.Current == AIdentity)) {
      // A newer file: the copies of the older one are never lent again.
      entry.Current = AIdentity;
      for (auto& copy : entry.Idle) {
        FBytes -= copy->Bytes;
        free.push_back(std::move(copy));
      }
      entry.Idle.clear();
    }
    const TClock::time_point deadline = TClock::now() + ALimits.Wait;
    for (;;) {
      if (!(entry.Current == AIdentity)) break;  // replaced again meanwhile: a private copy
      // A clean copy (the one with the slice asked for first, else the most
      // recently used), or a changed one whose slice was asked for.
      auto pick = entry.Idle.end();
      for (auto it = entry.Idle.begin(); it != entry.Idle.end(); ++it) {
        const bool sliceMatch = !ASliceKey.empty() && (*it)->Slice && (*it)->SliceKey == ASliceKey;
        if (sliceMatch || (!(*it)->Dirty && (pick == entry.Idle.end() || !(*pick)->Slice ||
                                             (*pick)->SliceKey != ASliceKey)))
          pick = it;
      }
      if (pick != entry.Idle.end()) {
        lent = std::move(*pick);
        entry.Idle.erase(pick);
        ++entry.Lent;
        if (lent->Slice && !ASliceKey.empty() && lent->SliceKey == ASliceKey) ++FCounters.SliceHits;
        break;
      }
      if (!entry.Idle.empty() && entry.Copies() >= cap) {
        // Only copies that serve other slices: the oldest makes room.
        FBytes -= entry.Idle.front()->Bytes;
        free.push_back(std::move(entry.Idle.front()));
        entry.Idle.erase(entry.Idle.begin());
        continue;
      }
      if (entry.Copies() < cap && (entry.LastBytes == 0 || FBytes + entry.LastBytes <= budget ||
                                   MakeRoom(entry, entry.LastBytes, budget, free))) {
        ++entry.Loading;
        load = true;
        break;
      }
      ++entry.Waiting;
      const bool timeout = FReturned.wait_until(lock, deadline) == std::cv_status::timeout;
      --entry.Waiting;
      if (timeout) break;
    }
  }
  Free(free);
  if (lent) {
    // An idle slice under another key goes: the call builds its own.
    if (lent->Slice && (ASliceKey.empty() || lent->SliceKey != ASliceKey)) {
      lent->Slice.reset();
      lent->SliceKey.clear();
    }
    return TCubeHandle(this, std::move(lent));
  }

  auto copy = std::make_unique<TCubeCopy>();
  copy->Key = key;
  copy->Private = !load;
  try {
    // The identity is that of the descriptor read, not of the name: a file
    // renamed over the name meanwhile is not taken for the one loaded.
    const int fd = ::open(APath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw plat::Error("The cache file " + APath + " cannot be opened");
    struct TClose {
      int Fd;
      ~TClose() { ::close(Fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw plat::Error("The cache file " + APath + " cannot be read");
    copy->Identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      static_cast<std::int64_t>(st.st_size),
                      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                          static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
    copy->Cube = ALoader("/proc/self/fd/" + std::to_string(fd));
    copy->Bytes = EstimateCubeBytes(*copy->Cube);
    TCubeCopy* counted = copy.get();
    copy->Cube->SetOnChanged([counted](TplxComponent*, TplxChangeAlert*) { ++counted->Alerts; });
    copy->Fingerprint = FieldsFingerprint(*copy->Cube);
    copy->Listeners = copy->Cube->ListnersManager()->Count();
  } catch (...) {
    if (load) {
      std::lock_guard lock(FLock);
      --FEntries[key]->Loading;
      FReturned.notify_all();
    }
    throw;
  }
  std::lock_guard lock(FLock);
  if (load) {
    TEntry& entry = *FEntries[key];
    --entry.Loading;
    ++entry.Lent;
    entry.LastBytes = copy->Bytes;
    FBytes += copy->Bytes;
    ++FCounters.Loads;
  } else {
    ++FCounters.PrivateLoads;
  }
  return TCubeHandle(this, std::move(copy));
}

void TCubePool::Return(std::unique_ptr<TCubeCopy> ACopy) {
  if (ACopy->Private) {
    ACopy->Slice.reset();
    ACopy.reset();
    return;
  }
  // The checks that read the cube run before the lock: the copy is still
  // this thread's alone.
  if (ACopy->Slice && (ACopy->SliceAlerts != 0 || ACopy->Slice->ChangeCount() != 0)) {
    ACopy->Slice.reset();
    ACopy->SliceKey.clear();
  }
  const std::int32_t listeners = ACopy->Cube->ListnersManager()->Count();
  bool keep = ACopy->Cube->Active() && ACopy->Alerts == 0 && ACopy->Cube->ChangeCount() == 0 &&
              listeners == (ACopy->Slice ? ACopy->SliceListeners : ACopy->Listeners);
  if (keep) {
    try {
      ACopy->Dirty = FieldsFingerprint(*ACopy->Cube) != ACopy->Fingerprint;
    } catch (const std::exception&) {
      keep = false;
    }
    // A copy whose fields a layout changed serves only that layout's slice.
    if (ACopy->Dirty && !ACopy->Slice) keep = false;
  }
  std::vector<std::unique_ptr<TCubeCopy>> free;
  {
    std::lock_guard lock(FLock);
    auto found = FEntries.find(ACopy->Key);
    TEntry* entry = found == FEntries.end() ? nullptr : found->second.get();
    if (entry) --entry->Lent;
    if (keep && entry && entry->Current == ACopy->Identity) {
      ACopy->LastUsed = TClock::now();
      entry->Idle.push_back(std::move(ACopy));
    } else {
      FBytes -= ACopy->Bytes;
      free.push_back(std::move(ACopy));
    }
    FReturned.notify_all();
  }
  Free(free);
}

bool TCubePool::MakeRoom(const TEntry& AKeep, std::uint64_t ABytes, std::uint64_t ABudget,
                         std::vector<std::unique_ptr<TCubeCopy>>& AFree) {
  while (FBytes + ABytes > ABudget) {
    TEntry* oldest = nullptr;
    for (auto& [key, entry] : FEntries) {
      if (entry.get() == &AKeep || entry->Idle.empty()) continue;
      if (!oldest || entry->Idle.front()->LastUsed < oldest->Idle.front()->LastUsed)
        oldest = entry.get();
    }
    if (!oldest) return false;
    FBytes -= oldest->Idle.front()->Bytes;
    AFree.push_back(std::move(oldest->Idle.front()));
    oldest->Idle.erase(oldest->Idle.begin());
  }
  return true;
}

void TCubePool::Forget(const std::string& ACubeID, const std::string& APath) {
  std::vector<std::unique_ptr<TCubeCopy>> free;
  {
    std::lock_guard lock(FLock);
    auto found = FEntries.find(ACubeID + '\0' + APath);
    if (found == FEntries.end()) return;
    TEntry& entry = *found->second;
    entry.Current = {};
    for (auto& copy : entry.Idle) {
      FBytes -= copy->Bytes;
      free.push_back(std::move(copy));
    }
    entry.Idle.clear();
    if (entry.Unused()) FEntries.erase(found);
    FReturned.notify_all();
  }
  Free(free);
}

void TCubePool::Clear() {
  std::vector<std::unique_ptr<TCubeCopy>> free;
  std::thread expiry;
  {
    std::lock_guard lock(FLock);
    FStopping = true;
    expiry = std::move(FExpiry);
    for (auto& [key, entry] : FEntries) {
      for (auto& copy : entry->Idle) {
        FBytes -= copy->Bytes;
        free.push_back(std::move(copy));
      }
      entry->Idle.clear();
    }
    FExpiryWake.notify_all();
  }
  if (expiry.joinable()) expiry.join();
  Free(free);
  std::lock_guard lock(FLock);
  FStopping = false;
}

TCubePool::TStats TCubePool::Stats() const {
  std::lock_guard lock(FLock);
  TStats out = FCounters;
  out.Bytes = FBytes;
  for (const auto& [key, entry] : FEntries) {
    out.Idle += static_cast<std::int32_t>(entry->Idle.size());
    out.Lent += entry->Lent;
  }
  return out;
}

void TCubePool::StartExpiry(std::int32_t AIdleSeconds) {
  FIdleSeconds = AIdleSeconds > 0 ? AIdleSeconds : 1;
  if (!FExpiry.joinable() && !FStopping) FExpiry = std::thread([this] { ExpiryLoop(); });
}

void TCubePool::ExpiryLoop() {
  std::unique_lock lock(FLock);
  while (!FStopping) {
    FExpiryWake.wait_for(lock, std::chrono::seconds(1));
    if (FStopping) break;
    const TClock::time_point limit = TClock::now() - std::chrono::seconds(FIdleSeconds);
    std::vector<std::unique_ptr<TCubeCopy>> free;
    for (auto it = FEntries.begin(); it != FEntries.end();) {
      TEntry& entry = *it->second;
      while (!entry.Idle.empty() && entry.Idle.front()->LastUsed < limit) {
        FBytes -= entry.Idle.front()->Bytes;
        free.push_back(std::move(entry.Idle.front()));
        entry.Idle.erase(entry.Idle.begin());
      }
      if (entry.Unused())
        it = FEntries.erase(it);
      else
        ++it;
    }
    if (!free.empty()) {
      lock.unlock();
      Free(free);
      lock.lock();
    }
  }
}

void TCubePool::Free(std::vector<std::unique_ptr<TCubeCopy>>& ACopies) {
  if (ACopies.empty()) return;
  for (auto& copy : ACopies) {
    // The slice goes before the cube it listens to.
    copy->Slice.reset();
    copy.reset();
  }
  ACopies.clear();
  // An eviction gives the memory back at once.
  plat::os::TrimMemory();
}
