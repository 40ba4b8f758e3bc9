#pragma once
// Runs code in a child process that sees a folder on a read-only file
// system (a read-only bind mount in a mount namespace of its own), as a
// read-only medium or a folder of a read-only installation would be.

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace plxtest {

// The child's exit code: 0 when `body` gave true, 1 when false, 77 when the
// system lets no such mount be made (no privilege), 2 when it died.
inline int OnReadOnlyFileSystem(const std::string& folder, const std::function<bool()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    // Private propagation first, so the mount stays in the child.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
        mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) ||
        mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr)) {
      _exit(77);
    }
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

}  // namespace plxtest
