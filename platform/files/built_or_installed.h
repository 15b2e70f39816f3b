// Where a program finds what it was built or installed with: the build tree's
// copy while it runs from the build tree's bin folder (or cannot tell where it
// runs), else the copy in its own prefix.
//
// Header only, as owner_only.h: the programs that use it stand on different
// layers.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace zv::files {

// `built` when this program runs from `build_bin`, else `installed`, a path
// relative to the program's folder ("../share/corvane/database").
inline std::filesystem::path BuiltOrInstalled(const std::filesystem::path& build_bin,
                                              const std::filesystem::path& built,
                                              const std::filesystem::path& installed) {
  std::error_code ec;
  const std::filesystem::path program =
      std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  if (ec || std::filesystem::equivalent(program, build_bin, ec)) return built;
  return (program / installed).lexically_normal();
}

}  // namespace zv::files
