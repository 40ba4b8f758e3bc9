#include "platform/rtl/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/rtl/paths.h"

namespace plat {

namespace {

// A file that exists and cannot be written (read-only, for root too, or not
// this user's to write) is not replaced, as opening it to write would fail.
void CheckReplaceable(const std::string& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) {
    throw EFileError("Cannot create file \"" + target + "\". " + std::strerror(EACCES));
  }
}

}  // namespace

AtomicFile::AtomicFile(const std::string& target, int mode) : target_(target) {
  CheckReplaceable(target);
  // Hidden name beside the target, so the rename stays in one file system.
  const std::string stem = ExtractFilePath(target) + "." + ExtractFileName(target) + ".";
  const int fd = detail::CreateUniqueFile(stem, ".tmp", mode >= 0 ? mode : 0666, temp_);
  int want = mode;
  struct stat st {};
  if (want < 0 && ::stat(target.c_str(), &st) == 0) want = static_cast<int>(st.st_mode & 07777);
  if (want >= 0 && ::fchmod(fd, static_cast<mode_t>(want)) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(temp_.c_str());
    throw EFileError("Cannot create file \"" + temp_ + "\". " + std::strerror(err));
  }
  stream_ = std::make_unique<FileStream>(fd, temp_);
}

AtomicFile::~AtomicFile() {
  Abandon();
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
    throw;
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp_.c_str());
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
}

void ReplaceFile(const std::string& target, const std::function<void(Stream&)>& write, int mode) {
  AtomicFile file(target, mode);
  write(file.GetStream());
  file.Commit();
}

}  // namespace plat
