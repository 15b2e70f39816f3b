// A Tplan placed on a headless host: the host records the events it meets (with the
// TerminNr it reads inside DblClick) and the properties reported changed.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/automation/conversions.h"
#include "platform/automation/error.h"
#include "platform/forms/backend.h"
#include "timeplan/tplan.h"

namespace zv::kestrune {

using automation::Variant;

// The number of the Error that `f` raised, or 0.
template <class F>
std::int32_t Caught(F&& f) {
  try {
    f();
  } catch (const automation::Error& e) {
    return e.number();
  }
  return 0;
}

// The build folder: the one above the folder this test program runs from (bin/).
inline std::string BinaryDir() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string();
}

class PlanTest : public ::testing::Test {
 protected:
  PlanTest() {
    Place(true);
    plan.SetBackend(&backend);
    plan.InitProperties();
  }
  ~PlanTest() override { plan.SetBackend(nullptr); }

  // (Re)sets the host's site in user mode or in design mode.
  void Place(bool user_mode) {
    forms::ControlSite site;
    site.user_mode = user_mode;
    site.property_changed = [this](std::string_view p) { changed.emplace_back(p); };
    site.event = [this](std::string_view e, std::span<Variant> args) {
      std::string line(e);
      if (e == "DblClick") line += " TerminNr=" + std::to_string(plan.TerminNr());
      for (const Variant& a : args) line += " " + automation::ToText(a);
      events.push_back(line);
    };
    plan.SetSite(site);
  }

  static automation::Date At(int y, int mo, int d, int h, int mi, int s = 0) {
    return automation::MakeDate(y, mo, d, h, mi, s);
  }

  Tplan plan;
  forms::HeadlessBackend backend;
  std::vector<std::string> events;
  std::vector<std::string> changed;
};

}  // namespace zv::kestrune
