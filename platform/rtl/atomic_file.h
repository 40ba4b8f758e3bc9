#pragma once
// Replacing a file as a whole: the new content goes to a temporary file in
// the target's folder, which is renamed over the target only once it is
// complete. Readers see the old file or the new one, never a mix; a writer
// that fails or is abandoned leaves the old file untouched. A target that
// cannot be written (read-only, on a read-only file system, or not this
// user's to write) is not replaced: the constructor and Commit raise
// EFileError with the system's reason, as opening it would.
//
// The temporary file is ".<target name>.<10 letters or digits>.tmp", and its
// writer holds an advisory lock (flock) on it until it is renamed or removed.
// A writer that was killed leaves it behind unlocked: such files are removed
// before the next write of the same target, and by RemoveAbandonedTempFiles.

#include <functional>
#include <memory>
#include <string>

#include "platform/rtl/file_stream.h"

namespace plat {

class AtomicFile {
 public:
  // Permissions of the new file: those of the file it replaces, else the
  // usual ones for a new file (0666 less the umask).
  static constexpr int kDefaultMode = -1;

  // Creates the temporary file; raises EFileError when it cannot.
  explicit AtomicFile(const std::string& target, int mode = kDefaultMode);
  // Without Commit the temporary file is removed.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Where to write the new content.
  FileStream& GetStream();
  // Writes everything to disk and renames the temporary file over the
  // target. On failure the temporary file is removed and EFileError raised.
  void Commit();
  // Drops the new content now.
  void Abandon();

  const std::string& Target() const { return target_; }
  const std::string& TempPath() const { return temp_; }

 private:
  void ReleaseLock();

  std::string target_;
  std::string temp_;
  std::unique_ptr<FileStream> stream_;
  int lock_ = -1;  // a descriptor of the temporary file holding its lock
};

// How long ago a temporary file nobody holds must have been written to be
// taken for abandoned: a writer creates it a moment before it takes its lock.
inline constexpr int kAbandonedTempFileSeconds = 60;

// Removes the temporary files of AtomicFile in the folder that no live
// writer holds (none holds the lock) and that were last written more than
// `minAgeSeconds` ago; returns how many went. Other files are never touched.
std::size_t RemoveAbandonedTempFiles(const std::string& folder,
                                     int minAgeSeconds = kAbandonedTempFileSeconds);

// Writes the target through an AtomicFile: write fills the stream; when it
// raises, the target stays as it was and the exception passes on.
void ReplaceFile(const std::string& target, const std::function<void(Stream&)>& write,
                 int mode = AtomicFile::kDefaultMode);

}  // namespace plat
