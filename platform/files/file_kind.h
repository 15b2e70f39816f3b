// What kind of file a path names, for the programs that must open only
// regular files: opening a FIFO for reading waits until a writer comes, and a
// folder or a device is no file of ours. The check looks at the file's status
// only, so it never waits itself.
//
// Header only, as owner_only.h: the layers that use it stand on no common one.
// Thread-safe.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace zv::files {

// What a file of the type in `mode` (st_mode) is, for a message: "a FIFO",
// "a folder", ...; "" for a regular file.
inline const char* KindOf(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFREG:
      return "";
    case S_IFIFO:
      return "a FIFO";
    case S_IFDIR:
      return "a folder";
    case S_IFCHR:
    case S_IFBLK:
      return "a device";
    case S_IFSOCK:
      return "a socket";
    default:
      return "not a regular file";
  }
}

// Why `path` may not be opened as a regular file: "" when it names one
// (symbolic links followed), else "is a FIFO", "is a folder", ... or the
// system's text for a status that cannot be had ("No such file or directory").
inline std::string WhyNotARegularFile(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::generic_category().message(errno);
  const std::string kind = KindOf(st.st_mode);
  return kind.empty() ? kind : "is " + kind;
}

}  // namespace zv::files
