// zvdb: creates a catalogue of the embedded database server, adds logins and
// writes the connection settings that the business objects read.
//
//   zvdb create <dir> [--catalog NAME] [--schema PATH]
//   zvdb login <dir> <uid> [--catalog NAME] [--generate]
//   zvdb configure <dir> [--key NAME]
//   zvdb init <dir> [--schema PATH]
//
// init is all or nothing: it ends with the catalogue, its login and the
// connection key "default" all in place, or fails leaving none of them, no
// temporary file and no folder it made (the key's values as they were). An
// init that is killed leaves no catalogue but at most a temporary named after
// its process (and, killed at the very end, the key written for it), which the
// next init in the folder removes or rewrites as it completes the set-up.
//
// The schema is the database/ folder installed with zvdb (share/corvane/database
// of its prefix), or the source tree's when zvdb runs from the build tree.
//
// Passwords are read from the first line of standard input (login, configure)
// or generated (login --generate, init); never from the command line, where
// other users of the machine could read them.
//
// init and configure refuse a registry hive that holds a line the registry
// cannot read (a hand edit gone wrong), naming the file and the line, and
// leave it as it is. While another process holds the registry's lock a line
// on standard error says so.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/automation/error.h"
#include "platform/files/built_or_installed.h"
#include "platform/files/owner_only.h"
#include "platform/registry/registry.h"
#include "platform/sqlserver/catalogue.h"
#include "platform/sqlserver/server.h"

namespace {

using namespace zv;

constexpr const char* kUsage =
    "usage: zvdb create <dir> [--catalog NAME] [--schema PATH]\n"
    "       zvdb login <dir> <uid> [--catalog NAME] [--generate]\n"
    "       zvdb configure <dir> [--key NAME]\n"
    "       zvdb init <dir> [--schema PATH]\n"
    "Passwords are read from standard input, never from the command line.\n";

int Usage() {
  std::cerr << kUsage;
  return 2;
}

std::string ReadPassword() {
  if (::isatty(STDIN_FILENO)) std::cerr << "password: " << std::flush;
  std::string line;
  std::getline(std::cin, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty())
    throw automation::Error(automation::errors::kFail, "zvdb", "No password was given.");
  return line;
}

std::string Absolute(const std::string& dir) {
  return std::filesystem::absolute(dir).lexically_normal().string();
}

// The schema folder when --schema names none: the source tree's when this
// program runs from the build tree, else the one installed with it, in the
// data folder of its prefix.
std::string DefaultSchema() {
  return files::BuiltOrInstalled(ZV_BUILD_BIN_DIR, ZV_SCHEMA_DIR, ZV_INSTALLED_SCHEMA_DIR).string();
}

// The folders that MakeOwnerOnlyFolders would make for dir: those missing,
// innermost first.
std::vector<std::filesystem::path> MissingFolders(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> missing;
  std::error_code ec;
  for (std::filesystem::path p = dir.lexically_normal(); !p.empty() && !std::filesystem::exists(p, ec);
       p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  return missing;
}

// Removes the folders a failed run made, innermost first, once they are
// empty again. The registry's hive and its lock file go with a folder made
// for them: nothing else could have been there before this run.
void RemoveFolders(const std::vector<std::filesystem::path>& made) {
  namespace fs = std::filesystem;
  const fs::path hive = fs::absolute(registry::HivePath()).lexically_normal();
  std::error_code ec;
  for (const auto& folder : made) {
    if (hive.parent_path() == folder) {
      fs::remove(hive, ec);
      fs::remove(hive.string() + ".lock", ec);
    }
    fs::remove(folder, ec);  // only an empty one
  }
}

// Makes the folder dir as needed (owner-only: it holds the catalogue) and
// runs create there; when that fails, or a folder cannot be made, the folders
// made for it go again.
void CreateInNewFolders(const std::string& dir, const std::function<void()>& create) {
  const std::vector<std::filesystem::path> missing = MissingFolders(dir);
  std::vector<std::filesystem::path> made;
  try {
    made = files::MakeOwnerOnlyFolders(dir);
  } catch (...) {
    // Those made before the one that failed: the folders missing before that
    // exist now, innermost first.
    std::error_code ec;
    for (const auto& folder : missing)
      if (std::filesystem::is_directory(folder, ec)) made.push_back(folder);
    RemoveFolders(made);
    throw;
  }
  try {
    create();
  } catch (...) {
    RemoveFolders(made);
    throw;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (a == "--generate") {
      options[a] = "1";
    } else if (a.rfind("--", 0) == 0) {
      if (a == "--password" || a == "--pwd") {
        std::cerr << "zvdb: passwords are read from standard input, not the command line\n";
        return 2;
      }
      if (i + 1 >= argc) return Usage();
      options[a] = argv[++i];
      if (options[a].empty()) {
        // "--catalog ''" would make a hidden ".db"; no option means nothing.
        std::cerr << "zvdb: " << a << " needs a value, not an empty one\n";
        return 2;
      }
    } else if (a.empty() || a[0] == '-') {
      return Usage();  // never taken for a folder (./-name names one)
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() < 2) return Usage();
  const std::string& verb = positional[0];
  // The options each verb takes; any other is refused before anything is made.
  const std::map<std::string, std::set<std::string>> takes = {
      {"create", {"--catalog", "--schema"}},
      {"login", {"--catalog", "--generate"}},
      {"configure", {"--key"}},
      {"init", {"--schema"}},
  };
  if (auto it = takes.find(verb); it != takes.end()) {
    for (const auto& [name, value] : options)
      if (it->second.count(name) == 0) return Usage();
  }
  const std::string dir = Absolute(positional[1]);
  auto option = [&](const std::string& name, const std::string& fallback) {
    auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
  };
  registry::RegSetUpForProgram("zvdb");
  const std::string catalog = option("--catalog", sqlserver::kDefaultCatalog);
  const std::string schema = option("--schema", DefaultSchema());
  try {
    if (verb == "create" && positional.size() == 2) {
      const sqlserver::CatalogueSources sources = sqlserver::SchemaFolder(schema);
      CreateInNewFolders(dir, [&] { sqlserver::CreateCatalogue(dir, catalog, sources); });
      std::cout << "created " << sqlserver::CataloguePath(dir, catalog) << " from " << schema
                << "\n";
    } else if (verb == "login" && positional.size() == 3) {
      const bool generate = options.count("--generate") != 0;
      std::string password = generate ? sqlserver::GeneratePassword() : ReadPassword();
      sqlserver::SetLogin(dir, catalog, positional[2], password);
      std::cout << "login " << positional[2] << " set in " << sqlserver::CataloguePath(dir, catalog)
                << "\n";
      // A generated password is shown once, to the operator who asked for it.
      if (generate) std::cout << "password: " << password << "\n";
    } else if (verb == "configure" && positional.size() == 2) {
      const std::string key = option("--key", "default");
      sqlserver::ConfigureConnection(dir, key, ReadPassword());
      std::cout << "configured HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrin\\" << key << "\n";
    } else if (verb == "init" && positional.size() == 2) {
      const sqlserver::CatalogueSources sources = sqlserver::SchemaFolder(schema);
      CreateInNewFolders(dir, [&] {
        sqlserver::SetUpDefault(dir, sources, sqlserver::WhenThere::kRefuse);
      });
      std::cout << "created " << sqlserver::CataloguePath(dir, sqlserver::kDefaultCatalog)
                << " from " << schema << "\n"
                << "login " << sqlserver::kDefaultLogin << " with a generated password\n"
                << "configured HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrin\\default (Server, Password)\n";
    } else {
      return Usage();
    }
  } catch (const automation::Error& e) {
    std::cerr << "zvdb: " << e.description() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "zvdb: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
