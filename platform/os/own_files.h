#pragma once
// The files a program must not write over: those it holds open now (a
// database it works on, with the -wal and -shm files beside it, a log) and
// those it names as its own while it does not hold them (its settings
// files, a database it opens when needed). A file is found by its identity,
// its device and inode, so that every name of it is caught: a symbolic
// link, a hard link, another spelling of its path.
//
// Nothing here opens the files it looks at: closing any descriptor of a
// file drops every POSIX lock the process holds on it (SQLite's locks).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plat::os {

// A file's device and inode: the same for every name the file has.
struct FileIdentity {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file a path names, following symbolic links; none
// when nothing is there.
std::optional<FileIdentity> IdentityOf(const std::string& Path);

// A file of the program: where it is and what it is to the program, as a
// message names it ("the repository", "the program settings file").
struct OwnFile {
  std::string Path;
  std::string What;
};

// The files the program names as its own, asked anew at each look (the
// settings may move them). Replaces the lister before it; an empty one
// names none.
void SetOwnFileLister(std::function<std::vector<OwnFile>()> Lister);

// The regular files the process holds open now, each under the path it was
// opened by, as "a file the program has open".
std::vector<OwnFile> OpenFiles();

// What the file at Path is to the program, when it is one of its own
// files (the lister's first, then the open ones); none when it is not, or
// when nothing is at Path.
std::optional<OwnFile> OwnFileAt(const std::string& Path);

}  // namespace plat::os
