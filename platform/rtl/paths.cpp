/*
 * Handles paths as text and reaches files and folders through POSIX calls. Temporary names are
 * random, and creation itself shows whether a name is free, so there is no gap between a test and
 * its use. DeleteFolder looks at the entry without following links, then lets RemoveTree work down
 * through open folder descriptors. Creating a temporary file or folder raises EFileError on
 * failure, while the tests and removals return false.
 */
#include "platform/rtl/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "platform/rtl/error.h"

namespace plat {

namespace {

constexpr int kAttempts = 100;

std::string RandomPart() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // One generator per thread, seeded on first use, so threads need no lock.
  thread_local std::mt19937_64 rng{std::random_device{}()};
  // The range includes its upper end and sizeof counts the closing zero byte: 62 characters give
  // sizeof 63 and a last index of 61.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
  std::string s(10, ' ');
  for (char& c : s) c = kChars[pick(rng)];
  return s;
}

std::string TempBase(const std::string& folder) {
  if (folder.empty() || !DirectoryExists(folder)) return TempFolder();
  return IncludeTrailingPathDelimiter(folder);
}

// Removes the folder entry name below parent and all it holds; never follows links.
void RemoveTree(int parent, const char* name) {
  // A link or a plain file fails to open here and is left to the final unlinkat, which removes
  // empty folders only. Opening relative to the parent's descriptor keeps the walk in the same
  // folder even if a path above it is renamed.
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    // On success the DIR owns fd, which stays valid for the calls below until closedir. Each level
    // of depth keeps one descriptor open.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
      ::close(fd);
    } else {
      // Names first, removal after: readdir need not cope with a changing folder.
      std::vector<std::string> names;
      while (const dirent* e = ::readdir(dir)) {
        // Following these two entries would lead the recursion back into this folder and up to its
        // parent.
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
      }
      for (const std::string& n : names) {
        struct stat st {};
        // A link to a folder is seen as a link here, so it is unlinked and its target is not
        // entered.
        if (::fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
          RemoveTree(fd, n.c_str());
        } else {
          ::unlinkat(fd, n.c_str(), 0);
        }
      }
      ::closedir(dir);  // closes fd
    }
  }
  ::unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

std::string ProgramFile() {
  // Worked out once per process; a failed readlink leaves the empty string for later calls too.
  static const std::string file = [] {
    std::vector<char> buf(4096);
    for (;;) {
      const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
      if (n < 0) return std::string();
      // readlink cuts a long path without an error, so a completely filled buffer may hold only
      // part of it: 4096 bytes read means another try with 8192.
      if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), n);
      buf.resize(buf.size() * 2);
    }
  }();
  return file;
}

std::string ProgramFolder() {
  return ExtractFilePath(ProgramFile());
}

std::string TempFolder() {
  const char* dir = std::getenv("TMPDIR");
  if (dir && *dir) return IncludeTrailingPathDelimiter(dir);
  return "/tmp/";
}

namespace detail {

int CreateUniqueFile(const std::string& stem, const std::string& suffix, int mode,
                     std::string& path) {
  int err = EEXIST;
  for (int i = 0; i < kAttempts; ++i) {
    std::string candidate = stem + RandomPart() + suffix;
    const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          static_cast<mode_t>(mode));
    if (fd >= 0) {
      path = std::move(candidate);
      return fd;
    }
    err = errno;
    // Only a taken name or an interrupted call is worth another try; an error such as a missing
    // folder or a denied permission would come back for each name.
    if (err != EEXIST && err != EINTR) break;
  }
  throw EFileError("Cannot create a temporary file \"" + stem + "*" + suffix + "\". " +
                   std::strerror(err));
}

}  // namespace detail

std::string CreateUniqueTempFile(const std::string& folder, const std::string& prefix) {
  std::string path;
  // The empty file stays behind after the close and keeps the name taken until the caller opens it
  // by path.
  const int fd = detail::CreateUniqueFile(TempBase(folder) + prefix, "", 0600, path);
  ::close(fd);
  return path;
}

std::string CreateUniqueTempFolder(const std::string& folder, const std::string& prefix) {
  const std::string stem = TempBase(folder) + prefix;
  int err = EEXIST;
  for (int i = 0; i < kAttempts; ++i) {
    const std::string candidate = stem + RandomPart();
    // mkdir fails with EEXIST when anything has the name, even a dangling link, so success means
    // the folder is new.
    if (::mkdir(candidate.c_str(), 0700) == 0) return candidate + '/';
    err = errno;
    if (err != EEXIST && err != EINTR) break;
  }
  throw EFileError("Cannot create a temporary folder \"" + stem + "*\". " + std::strerror(err));
}

ScopedTempFolder::ScopedTempFolder(const std::string& prefix)
    : path_(CreateUniqueTempFolder("", prefix)) {}

ScopedTempFolder::~ScopedTempFolder() {
  DeleteFolder(path_);
}

bool FileExists(const std::string& path) {
  struct stat st {};
  // Devices and sockets count as files too. A dangling link, or a path that cannot be reached,
  // gives false.
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

std::string ExtractFilePath(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {
std::string::size_type ExtPos(const std::string& path) {
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  // A dot before the last '/' belongs to a folder: "/a.b/c" has its dot at 2 and its slash at 4,
  // so it has no extension. A name like ".profile" is all extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return std::string::npos;
  }
  return dot;
}
}  // namespace

std::string ExtractFileExt(const std::string& path) {
  const auto dot = ExtPos(path);
  return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
  const auto dot = ExtPos(path);
  return (dot == std::string::npos ? path : path.substr(0, dot)) + ext;
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
  // An empty path gives "/", the root, so callers that may have an empty folder must test for it
  // first, as TempBase does.
  if (!path.empty() && path.back() == '/') return path;
  return path + '/';
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  // Stops at one character so that the root "/" survives; "/" and "x" give "/x". Slashes leading
  // the name are dropped as well.
  std::size_t end = folder.size();
  while (end > 1 && folder[end - 1] == '/') --end;
  std::string path = folder.substr(0, end);
  if (path != "/") path += '/';
  std::size_t start = 0;
  while (start < name.size() && name[start] == '/') ++start;
  return path + name.substr(start);
}

bool DeleteFolder(const std::string& path) {
  std::string p = path;
  // A trailing '/' would make the system follow a link at the end.
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty()) return false;
  struct stat st {};
  // A folder that is already absent counts as success.
  if (::lstat(p.c_str(), &st) != 0) return errno == ENOENT;
  if (S_ISLNK(st.st_mode)) return ::unlink(p.c_str()) == 0;
  if (!S_ISDIR(st.st_mode)) return false;
  RemoveTree(AT_FDCWD, p.c_str());
  // RemoveTree reports nothing, so the result comes from looking again; an error other than ENOENT
  // does not prove the folder gone.
  return ::lstat(p.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace plat
