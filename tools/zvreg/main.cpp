// zvreg: registers or unregisters an in-process server library, so that
// CreateObject finds its classes by ProgID.
//
//   zvreg <library>      register (writes HKEY_CLASSES_ROOT\<ProgID> per class,
//                        naming the library by its absolute path)
//   zvreg -u <library>   unregister (removes those of the keys that name this
//                        library; another library's, a copy's included, stay)
//
// The hive written is the one the registry layer uses (ZV_REGISTRY, else the
// user's configuration folder). Exit status 0 on success, 1 on failure (the
// message names the file that failed and why), 2 on a malformed command line,
// 3 when -u found no class that names this library (nothing was removed);
// --help prints the usage on standard output. While another process holds the
// registry's lock a line on standard error says so. A hive it makes is
// readable by its owner only.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/com/server.h"
#include "platform/registry/registry.h"

namespace {

constexpr const char* kUsage =
    "usage: zvreg [-u] <library>\n"
    "Registers the classes of an in-process server library (-u: unregisters them)\n"
    "in the registry hive: ZV_REGISTRY, else the user's configuration folder.\n"
    "Exit status: 0 done, 1 failed, 2 bad command line, 3 nothing to unregister.\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool reg = true;
  const char* library = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "-u") == 0) {
      reg = false;
    } else if (argv[i][0] == '-' || library != nullptr) {
      return Usage();
    } else {
      library = argv[i];
    }
  }
  if (library == nullptr) return Usage();
  zv::registry::RegSetUpForProgram("zvreg");
  // A hive with a line it cannot read may have meant to hold what this run
  // would write beside it: the person who edited it mends it first.
  if (zv::registry::RegCheckHive() == zv::registry::ERROR_BADDB) {
    std::fprintf(stderr, "zvreg: %s\n", zv::registry::RegLastError().c_str());
    return 1;
  }
  std::string why;
  int classes = -1;
  const long rc = zv::com::RegisterLibrary(library, reg, &why, &classes);
  if (rc != 0) {
    std::fprintf(stderr, "zvreg: %s\n", why.c_str());
    return 1;
  }
  if (!reg && classes == 0) {
    std::fprintf(stderr, "zvreg: %s\n", why.c_str());
    return 3;
  }
  // The registry holds the library's absolute path, whatever path named it here.
  std::error_code ec;
  const std::string registered = std::filesystem::canonical(library, ec).string();
  std::printf("zvreg: %s %s in %s\n", reg ? "registered" : "unregistered",
              ec ? library : registered.c_str(), zv::registry::HivePath().c_str());
  return 0;
}
