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

#include <cerrno>

namespace zv::files {

// Opens path with flags (O_WRONLY | O_APPEND, O_RDWR, ...; O_CLOEXEC is
// added), creating it owner-only when it is missing. Answers the descriptor,
// or -1 with errno set; a file it created but could not restrict is closed
// and left as it is (empty).
inline int OpenOwnerOnly(const char* path, int flags) {
  int fd = ::open(path, flags | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    if (::fchmod(fd, 0600) != 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return -1;
    }
    return fd;
  }
  if (errno != EEXIST) return -1;
  return ::open(path, flags | O_CLOEXEC);
}

}  // namespace zv::files
