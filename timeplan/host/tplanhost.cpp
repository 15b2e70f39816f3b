// tplanhost: a host form for the time-plan control. It registers libkestrune.so, places
// a "Kestrune.Tplan" by its ProgID as a script host would, draws one week with its
// categories and appointments through the late-bound members, points the mouse at one
// appointment so its tool tip shows, and writes an SVG picture of the control.
//
//   tplanhost [--out plan.svg] [--bitmap toolbox.bmp] [--library path/libkestrune.so]
//
// Without ZV_REGISTRY in the environment the registration goes to a private hive that is
// removed at the end, so trying the program leaves the user's registry untouched.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/conversions.h"
#include "platform/automation/error.h"
#include "platform/com/object.h"
#include "platform/com/server.h"
#include "platform/files/built_or_installed.h"
#include "platform/forms/backend.h"
#include "platform/forms/surface.h"
#include "platform/forms/svg.h"

namespace {

using zv::automation::Date;
using zv::automation::MakeDate;
using zv::automation::Variant;
namespace fs = std::filesystem;

struct Options {
  std::string out = "tplan.svg";
  std::string bitmap;
  std::string library;
};

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return false;
    if (arg == "--out") {
      o->out = argv[++i];
    } else if (arg == "--bitmap") {
      o->bitmap = argv[++i];
    } else if (arg == "--library") {
      o->library = argv[++i];
    } else {
      return false;
    }
  }
  return true;
}

// The build tree's libkestrune.so, or the one in the library folder of this
// program's prefix once installed (which may be lib/<arch> rather than lib).
std::string DefaultLibrary() {
  return zv::files::BuiltOrInstalled(ZV_BUILD_BIN_DIR, ZV_KESTRUNE_LIBRARY,
                                     ZV_INSTALLED_KESTRUNE_LIBRARY)
      .string();
}

struct Category {
  const char* caption;
  std::int32_t color;
  std::int16_t cat;
};

struct Appointment {
  int day;  // of March 2024; the 4th is a Monday
  int start_hour, start_minute, end_day, end_hour, end_minute;
  std::int32_t color;
  std::int16_t row;
  const char* caption;
};

void DrawWeek(zv::com::Object& plan) {
  using zv::com::CallMethod;
  const auto theight = zv::automation::ToLong(zv::com::GetProperty(plan, "THeight"));
  CallMethod(plan, "DrawScale", {std::int16_t{1}});

  const Category categories[] = {
      {"Besprechung", 0x000080, 11}, {"Kunden", 0x008000, 12}, {"Werkstatt", 0x800000, 13},
      {"Schulung", 0x008080, 14},    {"Urlaub", 0x000000, 15},
  };
  std::int16_t nr = 0;
  for (const Category& c : categories) {
    CallMethod(plan, "DrawCat",
               {nr, Variant(c.caption), c.color, std::int32_t{theight * (nr + 1)}, c.cat});
    ++nr;
  }

  const Appointment appointments[] = {
      {4, 8, 30, 4, 12, 0, 0x8080FF, 0, "Wochenplanung\\101\\Team"},
      {5, 13, 0, 5, 17, 30, 0x80FFFF, 0, "Budget\\102\\Leitung"},
      {4, 14, 0, 4, 16, 0, 0x80FF80, 1, "Meier & Söhne\\103\\Angebot"},
      {6, 9, 0, 6, 11, 0, 0x80FF80, 1, "Kunde <Nord>\\104\\Besuch"},
      {7, 7, 30, 7, 15, 0, 0xFFC080, 2, "Inspektion\\105\\Halle 2"},
      {5, 20, 0, 6, 9, 0, 0xC0C0C0, 2, "Nachtschicht\\106\\Halle 1"},
      {8, 10, 0, 8, 16, 0, 0xFF80FF, 3, "Erste Hilfe\\107\\Kurs"},
      {9, 8, 0, 10, 17, 0, 0x80C0FF, 4, "Wochenende\\108\\frei"},
  };
  std::int16_t term = 1;
  for (const Appointment& a : appointments) {
    const Date start = MakeDate(2024, 3, a.day, a.start_hour, a.start_minute);
    const Date end = MakeDate(2024, 3, a.end_day, a.end_hour, a.end_minute);
    CallMethod(plan, "DrawTerm",
               {term, start, end, std::int16_t{1}, a.color, std::int32_t{theight * (a.row + 1)},
                Variant(a.caption)});
    ++term;
  }
}

bool WriteBytes(const std::string& path, const unsigned char* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out.flush());
}

}  // namespace

// The bitmap is the library's resource 30000, fetched the way a design environment does.
using GetResourceFn = const unsigned char* (*)(int, std::size_t*);

constexpr char kUsage[] =
    "usage: tplanhost [--out plan.svg] [--bitmap toolbox.bmp] [--library libkestrune.so]\n"
    "Places a time-plan control by its ProgID, draws a week of appointments and\n"
    "writes an SVG picture of it (--out, default tplan.svg) and, on request, the\n"
    "control's toolbox bitmap (--bitmap).\n";

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
      std::cout << kUsage;
      return 0;
    }
  }
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::cerr << kUsage;
    return 2;
  }
  if (options.library.empty()) options.library = DefaultLibrary();

  std::string private_hive_dir;
  if (std::getenv("ZV_REGISTRY") == nullptr) {
    std::string pattern = (fs::temp_directory_path() / "tplanhost.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("tplanhost: temporary folder");
      return 1;
    }
    private_hive_dir = pattern;
    setenv("ZV_REGISTRY", (fs::path(pattern) / "registry.reg").c_str(), 1);
  }

  int rc = 0;
  try {
    if (zv::com::RegisterLibrary(options.library, true) != 0) {
      throw std::runtime_error("cannot register " + options.library);
    }
    zv::automation::ObjectPtr plan = zv::com::CreateObject("Kestrune.Tplan");
    auto* control = dynamic_cast<zv::forms::UserControl*>(plan.get());
    if (control == nullptr) throw std::runtime_error("Kestrune.Tplan is no control");

    zv::forms::HeadlessBackend backend;
    zv::forms::ControlSite site;
    site.user_mode = true;
    site.event = [](std::string_view event, std::span<Variant>) {
      std::cout << "event " << event << "\n";
    };
    control->SetSite(site);
    control->SetBackend(&backend);
    control->InitProperties();

    DrawWeek(*plan);
    // Point at the first appointment, so the picture shows its tool tip.
    backend.MouseMove(*control, 1400, 800);

    zv::forms::WriteSvg(*control, options.out);
    std::cout << "wrote " << options.out << " (" << backend.Live().size() << " controls)\n";

    if (!options.bitmap.empty()) {
      void* lib = dlopen(options.library.c_str(), RTLD_NOW);
      auto get = lib ? reinterpret_cast<GetResourceFn>(dlsym(lib, "ZvGetResource")) : nullptr;
      std::size_t size = 0;
      const unsigned char* bytes = get ? get(30000, &size) : nullptr;
      if (bytes == nullptr || !WriteBytes(options.bitmap, bytes, size)) {
        throw std::runtime_error("cannot write the toolbox bitmap to " + options.bitmap);
      }
      std::cout << "wrote " << options.bitmap << "\n";
    }
    control->SetBackend(nullptr);
  } catch (const zv::automation::Error& e) {
    std::cerr << "tplanhost: error " << e.number() << ": " << e.description() << "\n";
    rc = 1;
  } catch (const std::exception& e) {
    std::cerr << "tplanhost: " << e.what() << "\n";
    rc = 1;
  }
  if (!private_hive_dir.empty()) {
    std::error_code ec;
    fs::remove_all(private_hive_dir, ec);
  }
  return rc;
}
