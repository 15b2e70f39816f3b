// fennick: the API list viewer. Shows frmMain in a window and ends when it is closed.
#include <iostream>
#include <string_view>

#include "apiviewer/frm_main.h"
#include "platform/automation/error.h"
#include "platform/forms/window/window_backend.h"

namespace {

constexpr char kUsage[] =
    "usage: fennick\n"
    "Shows the API list viewer in a window of the X display; ends when it is closed.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  if (argc != 1) {
    std::cerr << kUsage;
    return 2;
  }
  try {
    zv::forms::WindowBackend backend;  // outlives the form
    fennick::frmMain form;
    form.SetBackend(&backend);
    form.Show();
    backend.Run();
  } catch (const zv::automation::Error& e) {
    std::cerr << "fennick: " << e.description() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "fennick: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
