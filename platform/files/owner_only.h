// Files that only their owner may read: the trace, the event log and the
// hive's lock name the operations and settings of the system, so a file of
// theirs that does not exist yet is made 0600 whatever the umask. An existing
// file keeps the mode its operator gave it.
//
// Header only: every layer that writes such a file includes it, and none of
// them stands on another for it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

namespace zv::files {

// Opens path with flags (O_WRONLY | O_APPEND, O_RDWR, ...; O_CLOEXEC is
// added), creating it owner-only when it is missing. Answers the descriptor,
// or -1 with errno set; a file it created but could not restrict is closed
// and removed again.
inline int OpenOwnerOnly(const char* path, int flags) {
  int fd = ::open(path, flags | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    if (::fchmod(fd, 0600) != 0) {
      const int error = errno;
      ::close(fd);
      ::unlink(path);
      errno = error;
      return -1;
    }
    return fd;
  }
  if (errno != EEXIST) return -1;
  return ::open(path, flags | O_CLOEXEC);
}

// Makes the folder path and those above it that are missing, each owner-only
// (0700) whatever the umask: whoever may write a folder may delete or replace
// the owner-only files in it. A folder that exists keeps its mode. Answers the
// folders made, innermost first, so that a caller that fails afterwards can
// remove them again; throws std::system_error when one cannot be made.
inline std::vector<std::filesystem::path> MakeOwnerOnlyFolders(std::filesystem::path path) {
  namespace fs = std::filesystem;
  path = path.lexically_normal();
  if (!path.has_filename() && path.has_parent_path()) path = path.parent_path();
  std::vector<fs::path> missing;  // innermost first
  std::error_code ec;
  for (fs::path p = path; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  std::vector<fs::path> made;
  for (auto p = missing.rbegin(); p != missing.rend(); ++p) {
    if (::mkdir(p->c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;  // made by someone else meanwhile: not ours
      throw std::system_error(errno, std::generic_category(),
                              "cannot make the folder " + p->string());
    }
    made.push_back(*p);
    if (::chmod(p->c_str(), 0700) != 0)
      throw std::system_error(errno, std::generic_category(),
                              "cannot restrict the folder " + p->string());
  }
  if (!fs::is_directory(path, ec))
    throw std::system_error(ENOTDIR, std::generic_category(),
                            "cannot make the folder " + path.string());
  std::reverse(made.begin(), made.end());
  return made;
}

}  // namespace zv::files
