#include "platform/rtl/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

#include "platform/rtl/paths.h"

namespace plat {

namespace {

// A file that exists and cannot be written (read-only, for root too, on a
// read-only file system, or not this user's to write) is not replaced, as
// opening it to write would fail; the reason is the system's.
void CheckReplaceable(const std::string& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  int err = 0;
  if (::access(target.c_str(), W_OK) != 0) {
    err = errno;
  } else if ((st.st_mode & 0222) == 0) {
    err = EACCES;
  }
  if (err != 0) throw EFileError("Cannot create file \"" + target + "\". " + std::strerror(err));
}

constexpr std::size_t kRandomLength = 10;
constexpr std::string_view kTempSuffix = ".tmp";

// ".<name>.<10 letters or digits>.tmp": the name of a temporary file of the
// target `name`, or of any target when `name` is empty.
bool IsTempName(std::string_view entry, std::string_view name) {
  const std::size_t fixed = 1 + 1 + kRandomLength + kTempSuffix.size();
  if (entry.size() <= fixed || entry.front() != '.' || !entry.ends_with(kTempSuffix)) return false;
  const std::string_view target = entry.substr(1, entry.size() - fixed);
  if (!name.empty() && target != name) return false;
  const std::size_t dot = entry.size() - kTempSuffix.size() - kRandomLength - 1;
  if (entry[dot] != '.') return false;
  for (std::size_t i = dot + 1; i < dot + 1 + kRandomLength; ++i) {
    const char c = entry[i];
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}

// Removes the temporary files in the folder whose names pass `matches`,
// unless a writer holds one or it was written within the last
// `minAgeSeconds` (a writer has it open a moment before it takes the lock).
template <class Matches>
std::size_t RemoveUnheld(const std::string& folder, int minAgeSeconds, Matches&& matches) {
  const int dirFd =
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return 0;
  std::vector<std::string> names;
  const int listFd = ::dup(dirFd);
  if (DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr) {
    while (const dirent* e = ::readdir(dir)) {
      if (matches(std::string_view(e->d_name))) names.emplace_back(e->d_name);
    }
    ::closedir(dir);  // closes listFd
  } else if (listFd >= 0) {
    ::close(listFd);
  }
  const std::time_t now = std::time(nullptr);
  std::size_t removed = 0;
  for (const std::string& name : names) {
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {};
    struct stat named {};
    // Held by a live writer: its lock is taken; gone when the writer ends.
    const bool free = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
                      now - held.st_mtime >= minAgeSeconds && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    // The name must still be that file: a finished writer renamed it away.
    if (free && ::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino &&
        ::unlinkat(dirFd, name.c_str(), 0) == 0) {
      ++removed;
    }
    ::close(fd);
  }
  ::close(dirFd);
  return removed;
}

}  // namespace

std::size_t RemoveAbandonedTempFiles(const std::string& folder, int minAgeSeconds) {
  return RemoveUnheld(folder, minAgeSeconds,
                      [](std::string_view entry) { return IsTempName(entry, {}); });
}

AtomicFile::AtomicFile(const std::string& target, int mode) : target_(target) {
  CheckReplaceable(target);
  // What a killed writer of this target left.
  const std::string name = ExtractFileName(target);
  RemoveUnheld(ExtractFilePath(target), kAbandonedTempFileSeconds,
               [&name](std::string_view entry) { return IsTempName(entry, name); });
  // Hidden name beside the target, so the rename stays in one file system.
  const std::string stem = ExtractFilePath(target) + "." + name + ".";
  const int fd =
      detail::CreateUniqueFile(stem, std::string(kTempSuffix), mode >= 0 ? mode : 0666, temp_);
  // The lock says a live writer holds the file; a second descriptor keeps it
  // after the stream closes, until the file is renamed or removed. Where the
  // file system has no such locks no remover can take one either, so the
  // file is never taken for abandoned.
  lock_ = ::dup(fd);
  if (lock_ < 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(temp_.c_str());
    throw EFileError("Cannot create file \"" + temp_ + "\". " + std::strerror(err));
  }
  ::flock(lock_, LOCK_EX | LOCK_NB);
  int want = mode;
  struct stat st {};
  if (want < 0 && ::stat(target.c_str(), &st) == 0) want = static_cast<int>(st.st_mode & 07777);
  if (want >= 0 && ::fchmod(fd, static_cast<mode_t>(want)) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(temp_.c_str());
    ReleaseLock();
    throw EFileError("Cannot create file \"" + temp_ + "\". " + std::strerror(err));
  }
  stream_ = std::make_unique<FileStream>(fd, temp_);
}

AtomicFile::~AtomicFile() {
  Abandon();
  ReleaseLock();
}

void AtomicFile::ReleaseLock() {
  if (lock_ >= 0) ::close(lock_);
  lock_ = -1;
}

FileStream& AtomicFile::GetStream() {
  if (!stream_) throw EFileError("Error writing file \"" + target_ + "\". The file is closed");
  return *stream_;
}

void AtomicFile::Abandon() {
  if (!stream_) return;
  try {
    stream_->Close();
  } catch (const Error&) {
    // The content is dropped anyway.
  }
  stream_.reset();
  ::unlink(temp_.c_str());
  ReleaseLock();
}

void AtomicFile::Commit() {
  if (!stream_) throw EFileError("Error writing file \"" + target_ + "\". The file is closed");
  try {
    stream_->Sync();
    stream_->Close();
  } catch (...) {
    Abandon();
    throw;
  }
  stream_.reset();
  try {
    CheckReplaceable(target_);  // it may have turned read-only while we wrote
  } catch (...) {
    ::unlink(temp_.c_str());
    ReleaseLock();
    throw;
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp_.c_str());
    ReleaseLock();
    throw EFileError("Cannot rename file \"" + temp_ + "\" to \"" + target_ + "\". " +
                     std::strerror(err));
  }
  // Make the rename itself durable; a failure here leaves the new file in place.
  std::string dir = ExtractFilePath(target_);
  if (dir.empty()) dir = ".";
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  ReleaseLock();
}

void ReplaceFile(const std::string& target, const std::function<void(Stream&)>& write, int mode) {
  AtomicFile file(target, mode);
  write(file.GetStream());
  file.Commit();
}

}  // namespace plat
