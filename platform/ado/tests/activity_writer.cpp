// A second process for the activity tests: runs activities against the
// catalogue whose connection string is the first line of the file it is given.
//
//   zv_ado_activity_writer <connection-file> <count> <hold-ms> <prefix>
//
// Each activity reads the items, saves the item "<prefix>-<n>" and, with a
// hold, writes "holding" on standard output and keeps its transaction open
// that long before it ends. Prints "failed <n>: <description>" on standard
// error for each activity whose command or End failed, and exits 1 when any
// did, else 0.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/ado/ado.h"
#include "platform/automation/error.h"
#include "platform/complus/context.h"

namespace {

using namespace zv;

void RunCommand(const std::string& connection, const char* procedure, const char* name) {
  auto cmd = std::make_shared<ado::Command>();
  cmd->ActiveConnection(connection);
  cmd->CommandType(ado::adCmdStoredProc);
  cmd->CommandText(procedure);
  if (name != nullptr) cmd->Parameters()["@Name"].Value(automation::Variant(name));
  cmd->Execute();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: zv_ado_activity_writer <connection-file> <count> <hold-ms> <prefix>\n");
    return 2;
  }
  std::string connection;
  std::ifstream in(argv[1]);
  std::getline(in, connection);
  const int count = std::atoi(argv[2]);
  const int hold_ms = std::atoi(argv[3]);
  const std::string prefix = argv[4];
  int failures = 0;
  for (int n = 0; n < count; ++n) {
    try {
      complus::Activity activity;
      RunCommand(connection, "Test_ItemsLoad", nullptr);
      RunCommand(connection, "Test_ItemSave", (prefix + "-" + std::to_string(n)).c_str());
      if (hold_ms > 0) {
        std::printf("holding\n");
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
      }
      activity.End();
    } catch (const automation::Error& e) {
      ++failures;
      std::fprintf(stderr, "failed %d: %s\n", n, e.description().c_str());
    }
  }
  return failures == 0 ? 0 : 1;
}
