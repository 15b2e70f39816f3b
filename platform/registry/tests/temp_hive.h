// A private directory for one test, with ZV_REGISTRY pointing at a hive file
// inside it that does not exist yet. The directory and everything in it are
// removed, and ZV_REGISTRY restored, when the test ends.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace zv::registry::testing {

class TempHive {
 public:
  TempHive() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zv-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    dir_ = pattern;
    path_ = dir_ + "/registry.reg";
    if (const char* old = std::getenv("ZV_REGISTRY")) saved_ = old;
    ::setenv("ZV_REGISTRY", path_.c_str(), 1);
  }
  TempHive(const TempHive&) = delete;
  TempHive& operator=(const TempHive&) = delete;
  ~TempHive() {
    if (saved_) {
      ::setenv("ZV_REGISTRY", saved_->c_str(), 1);
    } else {
      ::unsetenv("ZV_REGISTRY");
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  const std::string& dir() const { return dir_; }
  const std::string& path() const { return path_; }

  // Replaces the hive file as an editor would: a new file renamed into place.
  void Write(const std::string& text) const {
    const std::string temp = path_ + ".edit";
    std::ofstream(temp, std::ios::binary) << text;
    std::filesystem::rename(temp, path_);
  }

  std::string Read() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  // The permission bits of the hive file; -1 when there is none.
  int Mode() const {
    struct stat st;
    return ::stat(path_.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
  }

 private:
  std::string dir_;
  std::string path_;
  std::optional<std::string> saved_;
};

}  // namespace zv::registry::testing
