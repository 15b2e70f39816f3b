// tplanhost: a host form for the time-plan control. It registers libkestrune.so, places
// a "Kestrune.Tplan" by its ProgID as a script host would, draws one week with its
// categories and appointments through the late-bound members, points the mouse at one
// appointment so its tool tip shows, and writes an SVG picture of the control.
//
//   tplanhost [--out plan.svg] [--bitmap toolbox.bmp] [--library path/libkestrune.so]
//
// Without ZV_REGISTRY in the environment the registration goes to a private hive that is
// removed however the program ends, so trying the program leaves the user's registry
// untouched; a hive it makes is readable by its owner only, while the pictures take the
// mode the umask gives. While another process holds the registry's lock a line on
// stderr says so. Every error names the file it concerns and the system's reason, on
// stderr, and ends the program with 1.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/automation/conversions.h"
#include "platform/automation/error.h"
#include "platform/com/object.h"
#include "platform/com/server.h"
#include "platform/files/built_or_installed.h"
#include "platform/forms/backend.h"
#include "platform/forms/surface.h"
#include "platform/forms/svg.h"
#include "platform/registry/registry.h"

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

std::string Quoted(const std::string& path) {
  return "\"" + path + "\"";
}

// Writes `bytes` to `path` (through a symbolic link, into an existing file as it is),
// replacing what the file held. Throws std::runtime_error naming `what`, the path and the
// system's reason. A file this call created is removed again when it cannot be written
// whole, so a failed run leaves no cut-off picture behind.
void WriteWhole(const std::string& path, std::string_view bytes, const char* what) {
  const auto fail = [&](int error) {
    return std::runtime_error(std::string("cannot write ") + what + " to " + Quoted(path) + ": " +
                              std::strerror(error));
  };
  bool created = true;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  }
  if (fd < 0) throw fail(errno);
  int error = 0;
  for (std::size_t done = 0; done < bytes.size() && error == 0;) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n >= 0) {
      done += static_cast<std::size_t>(n);
    } else if (errno != EINTR) {
      error = errno;
    }
  }
  // A file system that writes late reports its failure at the close.
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error == 0) return;
  if (created) ::unlink(path.c_str());
  throw fail(error);
}

// The temporary folder, found as the standard library finds it, so that a folder that
// cannot be used is named in the error.
fs::path TemporaryFolder() {
  for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "/tmp";
}

// The private registry folder of a run without ZV_REGISTRY, in the temporary folder:
// ZV_REGISTRY points into it while it lives, and it goes with everything in it when it
// ends, on every way out of main.
class PrivateHive {
 public:
  // Throws std::runtime_error naming the temporary folder and the reason when the folder
  // cannot be made.
  PrivateHive() {
    const fs::path base = TemporaryFolder();
    std::string pattern = (base / "tplanhost.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      const int error = errno;
      throw std::runtime_error("cannot make a private registry folder in " + Quoted(base.string()) +
                               ": " + std::strerror(error));
    }
    dir_ = pattern;
    ::setenv("ZV_REGISTRY", (dir_ / "registry.reg").c_str(), 1);
  }
  PrivateHive(const PrivateHive&) = delete;
  PrivateHive& operator=(const PrivateHive&) = delete;
  // Removes the folder; a folder that stays is reported on stderr.
  ~PrivateHive() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
    if (ec) {
      std::cerr << "tplanhost: cannot remove the private registry folder " + Quoted(dir_) + ": " +
                       ec.message() + "\n";
    }
  }

 private:
  fs::path dir_;
};

using GetResourceFn = const unsigned char* (*)(int, std::size_t*);

// The control's toolbox bitmap: the library's resource 30000, fetched the way a design
// environment does. Throws std::runtime_error naming the library and why when there is
// none.
std::string_view ToolboxBitmap(const std::string& library) {
  void* lib = ::dlopen(library.c_str(), RTLD_NOW);
  if (lib == nullptr) {
    throw std::runtime_error("cannot load " + Quoted(library) +
                             " for its toolbox bitmap: " + ::dlerror());
  }
  auto get = reinterpret_cast<GetResourceFn>(::dlsym(lib, "ZvGetResource"));
  if (get == nullptr) {
    throw std::runtime_error("no toolbox bitmap in " + Quoted(library) +
                             ": it exports no ZvGetResource");
  }
  std::size_t size = 0;
  const unsigned char* bytes = get(30000, &size);
  if (bytes == nullptr) {
    throw std::runtime_error("no toolbox bitmap in " + Quoted(library) +
                             ": it holds no resource 30000");
  }
  return {reinterpret_cast<const char*>(bytes), size};
}

// Registers the library, places the control, draws the week and writes the pictures.
void Run(const Options& options) {
  std::string why;
  if (zv::com::RegisterLibrary(options.library, true, &why) != 0) {
    throw std::runtime_error("cannot register " + Quoted(options.library) + ": " + why);
  }
  // Declared before the control, so that it outlives it: the control tells its backend
  // when it ends, whichever way this function is left.
  zv::forms::HeadlessBackend backend;
  zv::automation::ObjectPtr plan = zv::com::CreateObject("Kestrune.Tplan");
  auto* control = dynamic_cast<zv::forms::UserControl*>(plan.get());
  if (control == nullptr) throw std::runtime_error("Kestrune.Tplan is no control");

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

  WriteWhole(options.out, zv::forms::RenderSvg(*control), "the picture");
  std::cout << "wrote " << options.out << " (" << backend.Live().size() << " controls)\n";

  if (!options.bitmap.empty()) {
    WriteWhole(options.bitmap, ToolboxBitmap(options.library), "the toolbox bitmap");
    std::cout << "wrote " << options.bitmap << "\n";
  }
}

}  // namespace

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

  zv::registry::RegSetUpForProgram("tplanhost");
  // Ends after the catch clauses, so that the folder goes on every way out.
  std::optional<PrivateHive> private_hive;
  try {
    if (std::getenv("ZV_REGISTRY") == nullptr) private_hive.emplace();
    Run(options);
  } catch (const zv::automation::Error& e) {
    std::cerr << "tplanhost: error " << e.number() << ": " << e.description() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "tplanhost: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
