#pragma once
// Paths, files and folders. '/' separates path parts; folder names handed
// out end with '/'.

#include <string>

namespace plat {

// The running program's file (from /proc/self/exe) and its folder.
std::string ProgramFile();
std::string ProgramFolder();

// $TMPDIR when set and not empty, else /tmp.
std::string TempFolder();

// Creates a new empty file (mode 0600) with a unique name made of the prefix
// and random characters in the folder, and returns its path. An empty or
// missing folder means TempFolder(). Raises EFileError when none can be made.
std::string CreateUniqueTempFile(const std::string& folder, const std::string& prefix);
// The same for a folder (mode 0700); the path returned ends with '/'.
std::string CreateUniqueTempFolder(const std::string& folder, const std::string& prefix);

// A new private folder (CreateUniqueTempFolder) that is removed with
// everything in it when the object goes.
class ScopedTempFolder {
 public:
  explicit ScopedTempFolder(const std::string& prefix);
  ~ScopedTempFolder();
  ScopedTempFolder(const ScopedTempFolder&) = delete;
  ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;
  const std::string& Path() const { return path_; }  // ends with '/'
  std::string File(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// True for an existing file that is not a folder (links are followed).
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// True when the file was removed.
bool DeleteFile(const std::string& path);
// Renames (or moves within one file system), replacing an existing target;
// true on success.
bool RenameFile(const std::string& from, const std::string& to);

// "/a/b/c.txt": ExtractFilePath "/a/b/", ExtractFileName "c.txt",
// ExtractFileExt ".txt", ChangeFileExt(path, ".bak") "/a/b/c.bak".
std::string ExtractFilePath(const std::string& path);
std::string ExtractFileName(const std::string& path);
std::string ExtractFileExt(const std::string& path);
std::string ChangeFileExt(const std::string& path, const std::string& ext);
std::string IncludeTrailingPathDelimiter(const std::string& path);
// A folder and a name in it joined by exactly one '/', however many the
// folder ends with ("/srv/plx" and "/srv/plx/" both give
// "/srv/plx/Pellandrix.spn"); an empty name gives the folder with one
// trailing '/', an empty folder the name alone. Every folder setting of the
// programs is joined to its file names through this.
std::string JoinPath(const std::string& folder, const std::string& name);

// Removes the folder and everything below it, ignoring failures. Symbolic
// links are removed as links and never followed. Nothing happens when the
// folder does not exist. True when it is gone afterwards.
bool DeleteFolder(const std::string& path);

namespace detail {
// Creates a new file stem + random characters + suffix with O_EXCL and the
// given mode (less the umask); returns the open descriptor and sets path.
// Raises EFileError when no name can be made.
int CreateUniqueFile(const std::string& stem, const std::string& suffix, int mode,
                     std::string& path);
}  // namespace detail

}  // namespace plat
