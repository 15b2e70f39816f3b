// fennick: the API list viewer. Shows frmMain in a window and ends when it is closed.
#include <iostream>

#include "apiviewer/frm_main.h"
#include "platform/automation/error.h"
#include "platform/forms/window/window_backend.h"

int main() {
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
