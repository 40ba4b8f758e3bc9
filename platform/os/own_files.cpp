/*
 * Finds out whether a path leads to a file this process is using. Files are compared by device and
 * inode, so a different spelling or a link still matches. OwnFileAt asks the registered lister
 * first and then scans the descriptors under /proc/self/fd. The lister is shared by all threads
 * and guarded by one mutex.
 */
#include "platform/os/own_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <utility>

namespace plat::os {

namespace {

// A function-local static is built on first use, so static initialisers elsewhere can call in
// early.
std::mutex& ListerLock() {
  static std::mutex lock;
  return lock;
}

std::function<std::vector<OwnFile>()>& Lister() {
  static std::function<std::vector<OwnFile>()> lister;
  return lister;
}

FileIdentity IdentityOfStat(const struct stat& AInfo) {
  // Inode numbers repeat across file systems, so the device is needed as well.
  return FileIdentity{static_cast<std::uint64_t>(AInfo.st_dev),
                      static_cast<std::uint64_t>(AInfo.st_ino)};
}

// Each regular file behind a descriptor of the process, with the path it
// was opened by. stat through /proc/self/fd reaches the open file itself,
// whatever its name is now; nothing is opened.
std::vector<std::pair<FileIdentity, std::string>> ScanOpenFiles() {
  std::vector<std::pair<FileIdentity, std::string>> files;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return files;
  const int own = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    // Skips "." and "..", and the descriptor opened for this very scan.
    if (end == entry->d_name || *end != '\0' || fd == own) continue;
    struct stat info {};
    if (::fstatat(own, entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode)) continue;
    std::string path(4096, '\0');
    const ssize_t length = ::readlinkat(own, entry->d_name, path.data(), path.size());
    // readlinkat adds no terminator, so its length sets the size; on failure the file stays listed
    // with an empty path.
    path.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    files.emplace_back(IdentityOfStat(info), std::move(path));
  }
  ::closedir(dir);
  return files;
}

constexpr char cOpenFile[] = "a file the program has open";

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& Path) {
  struct stat info {};
  if (Path.empty() || ::stat(Path.c_str(), &info) != 0) return std::nullopt;
  return IdentityOfStat(info);
}

void SetOwnFileLister(std::function<std::vector<OwnFile>()> AFiles) {
  const std::lock_guard<std::mutex> hold(ListerLock());
  Lister() = std::move(AFiles);
}

std::vector<OwnFile> OpenFiles() {
  std::vector<OwnFile> files;
  for (auto& [identity, path] : ScanOpenFiles()) files.push_back({std::move(path), cOpenFile});
  return files;
}

std::optional<OwnFile> OwnFileAt(const std::string& Path) {
  const std::optional<FileIdentity> target = IdentityOf(Path);
  if (!target) return std::nullopt;
  std::vector<OwnFile> named;
  {
    const std::lock_guard<std::mutex> hold(ListerLock());
    // The lister runs with the mutex held, so it must not call SetOwnFileLister or OwnFileAt
    // itself.
    if (Lister()) named = Lister()();
  }
  for (OwnFile& file : named) {
    // Listed files come first, so their own entry wins over the general cOpenFile text.
    if (IdentityOf(file.Path) == target) return std::move(file);
  }
  for (auto& [identity, path] : ScanOpenFiles()) {
    if (identity == *target) return OwnFile{std::move(path), cOpenFile};
  }
  return std::nullopt;
}

}  // namespace plat::os
