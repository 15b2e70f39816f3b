#include "platform/registry/hive_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace zv::registry {
namespace {

FileId IdOf(const struct stat& st) {
  FileId id;
  id.exists = true;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = st.st_size;
  id.mtime_sec = st.st_mtim.tv_sec;
  id.mtime_nsec = st.st_mtim.tv_nsec;
  id.type = st.st_mode & S_IFMT;
  return id;
}

bool WriteAll(int fd, const std::string& contents) {
  std::size_t done = 0;
  while (done < contents.size()) {
    // A write may take only part: if 4096 of 10000 bytes go out, the next call starts at offset
    // 4096 with 5904 left.
    ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Makes the rename durable. A failure here loses nothing the reader could see,
// so it is not reported.
void SyncDirectoryOf(const std::string& path) {
  // "/a/b.reg" gives "/a", "/b.reg" gives "/" and "b.reg" gives ".".
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path.substr(0, slash);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

class PosixHiveFiles : public HiveFiles {
 public:
  bool Stat(const std::string& path, FileId* id) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
      *id = FileId{};
      return false;
    }
    *id = IdOf(st);
    return true;
  }

  bool ReadFile(const std::string& path, std::string* contents, FileId* id) override {
    // Without O_NONBLOCK a FIFO put where the hive was would hold the open
    // until some writer came; for a regular file the flag changes nothing.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
      ok = false;
      errno = EINVAL;
    }
    if (ok) {
      *id = IdOf(st);
      contents->clear();
      contents->reserve(static_cast<std::size_t>(st.st_size));
      char buffer[65536];
      for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        contents->append(buffer, static_cast<std::size_t>(n));
      }
    }
    const int error = errno;
    ::close(fd);
    errno = ok ? 0 : error;
    return ok;
  }

  bool ReplaceFile(const std::string& path, const std::string& contents, bool owner_only,
                   FileId* id) override {
    const std::string temp = path + ".tmp";
    // A temporary file left by a crash may carry a wider mode: start afresh.
    ::unlink(temp.c_str());
    struct stat old;
    const bool have_old = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    const mode_t mode = owner_only || have_old ? 0600 : 0666;
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, contents);
    if (ok && have_old && !owner_only) ok = ::fchmod(fd, old.st_mode & 0777) == 0;
    ok = ok && ::fsync(fd) == 0;
    struct stat st;
    ok = ok && ::fstat(fd, &st) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
      const int error = errno;
      ::unlink(temp.c_str());
      errno = error;
      return false;
    }
    SyncDirectoryOf(path);
    *id = IdOf(st);
    return true;
  }
};

}  // namespace

bool FileId::regular() const {
  return type == S_IFREG;
}

bool FollowLinks(const std::string& path, std::string* target) {
  std::string at = path;
  // As many links as the kernel follows in one path before it gives up.
  for (int links = 0; links <= 40; ++links) {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(at.c_str(), buffer, sizeof buffer);
    if (n < 0) {
      // Not a link (EINVAL), or nothing there yet: this is the file.
      *target = std::move(at);
      return true;
    }
    std::string next(buffer, static_cast<std::size_t>(n));
    if (!next.empty() && next.front() != '/') {
      const std::size_t slash = at.rfind('/');
      if (slash != std::string::npos) next.insert(0, at, 0, slash + 1);
    }
    at = std::move(next);
  }
  errno = ELOOP;
  return false;
}

HiveFiles* HiveFiles::Default() {
  static PosixHiveFiles* files = new PosixHiveFiles;
  return files;
}

}  // namespace zv::registry
