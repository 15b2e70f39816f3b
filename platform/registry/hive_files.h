// The file operations the registry performs on its hive, behind one small
// interface so that a test can count them or make one of them fail.
//
// The registry calls these with its own lock held, so an implementation need
// not be thread-safe for the registry's sake. ReplaceFile is called only while
// the hive's advisory lock is held, which is what makes its fixed temporary name
// safe. A call that fails leaves the system's reason in errno (0 when it has
// none to give).
#pragma once

#include <cstdint>
#include <string>

namespace zv::registry {

// What identifies one version of a file: a rename brings a new inode, an
// in-place edit a new size or modification time.
struct FileId {
  bool exists = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t mtime_sec = 0;
  std::int64_t mtime_nsec = 0;
  std::uint32_t type = 0;  // the file's type, as st_mode & S_IFMT

  // Whether the file is a regular one, which alone may be read and replaced.
  bool regular() const;

  bool operator==(const FileId&) const = default;
};

class HiveFiles {
 public:
  HiveFiles() = default;
  HiveFiles(const HiveFiles&) = delete;
  HiveFiles& operator=(const HiveFiles&) = delete;
  virtual ~HiveFiles() = default;

  // The POSIX implementation; it lives as long as the process.
  static HiveFiles* Default();

  // Describes the file at `path`. Returns false, leaving a FileId with
  // exists == false in *id, when there is no file or it cannot be examined.
  virtual bool Stat(const std::string& path, FileId* id) = 0;
  // Reads the whole file. On success *contents holds its bytes and *id names
  // the version they came from; on failure both are unspecified. A file that
  // is not a regular one fails without waiting (a FIFO is never read).
  virtual bool ReadFile(const std::string& path, std::string* contents, FileId* id) = 0;
  // Replaces the file with `contents` atomically: writes "<path>.tmp", syncs it
  // and renames it over `path`. The temporary file is created with mode 0600
  // when `owner_only` is set or a file already exists (which then lends it its
  // mode), else with 0666 less the umask. On success *id names the new file.
  // On failure the old file is untouched and the temporary file removed.
  virtual bool ReplaceFile(const std::string& path, const std::string& contents, bool owner_only,
                           FileId* id) = 0;
};

// The file that `path` leads to: `path` itself, or where its symbolic links
// lead, the last of them followed even when nothing is there yet (as an editor
// writes through a link). False, with errno set, for a loop of links.
bool FollowLinks(const std::string& path, std::string* target);

// Forwards every call to another HiveFiles, so a test can override one call.
class HiveFilesWrapper : public HiveFiles {
 public:
  explicit HiveFilesWrapper(HiveFiles* target) : target_(target) {}

  HiveFiles* target() const { return target_; }

  bool Stat(const std::string& path, FileId* id) override { return target_->Stat(path, id); }
  bool ReadFile(const std::string& path, std::string* contents, FileId* id) override {
    return target_->ReadFile(path, contents, id);
  }
  bool ReplaceFile(const std::string& path, const std::string& contents, bool owner_only,
                   FileId* id) override {
    return target_->ReplaceFile(path, contents, owner_only, id);
  }

 private:
  HiveFiles* target_;
};

// Makes the registry use `files` (null restores the default) and drops the
// cached hive, so the next access reads through the new files. Returns the
// previous one. `files` must outlive its use. For tests.
HiveFiles* SetHiveFilesForTesting(HiveFiles* files);

}  // namespace zv::registry
