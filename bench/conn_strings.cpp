// conn_strings [strings] [every]: the process's memory under many distinct
// connection strings of one catalogue, as pages that each send a Workstation ID
// of their own would make them. For each string a client is created by ProgID,
// given the string, saved, and loaded again by a second object, all on one
// thread; prints the resident set size (VmRSS) after every `every` strings
// (5,000 by default) of `strings` (20,000 by default). Memory that stays flat
// from line to line is what the caches keyed by connection string should give.
//
// The catalogue is made in a fresh temporary folder, removed at the end (see
// bench/machine.h). Exits 1 on the first failure.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/machine.h"
#include "platform/automation/conversions.h"
#include "platform/automation/error.h"
#include "platform/com/object.h"
#include "platform/com/server.h"
#include "platform/sqlserver/catalogue.h"

namespace {

namespace fs = std::filesystem;
using namespace zv;
using automation::Variant;

// The resident set size in KiB, from /proc/self/status.
long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const long strings = argc > 1 ? std::atol(argv[1]) : 20000;
  const long every = argc > 2 ? std::atol(argv[2]) : 5000;
  std::string pattern = (fs::temp_directory_path() / "zv-strings-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path dir = pattern;
  int status = 0;
  try {
    const std::string password = bench::SetUpMachine(dir);
    const std::string base = sqlserver::ConnectionString(
        dir.string(), sqlserver::kDefaultCatalog, sqlserver::kDefaultLogin, password);
    std::printf("strings\tVmRSS KiB\n");
    std::printf("0\t%ld\n", ResidentKiB());
    for (long i = 1; i <= strings; ++i) {
      const Variant connection(base + ";Workstation ID=caller-" + std::to_string(i));
      automation::ObjectPtr saved = com::CreateObject("Ziveviza.cClient");
      com::PutProperty(*saved, "ConnString", connection);
      com::PutProperty(*saved, "Name", Variant("Client " + std::to_string(i)));
      const Variant key = com::CallMethod(*saved, "Save", {Variant(false)});
      automation::ObjectPtr loaded = com::CreateObject("Ziveviza.cClient");
      com::PutProperty(*loaded, "ConnString", connection);
      com::CallMethod(*loaded, "Load", {key});
      if (automation::ToText(com::GetProperty(*loaded, "Name")) != "Client " + std::to_string(i))
        throw automation::Error(automation::errors::kFail, "conn_strings", "a load lost its client");
      if (i % every == 0) std::printf("%ld\t%ld\n", i, ResidentKiB());
      std::fflush(stdout);
    }
  } catch (const automation::Error& e) {
    std::fprintf(stderr, "conn_strings: %s\n", e.description().c_str());
    status = 1;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return status;
}
