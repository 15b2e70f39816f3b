// frmMain, the viewer's one form: two multi-line text boxes, function names on the
// left and their texts on the right, and the button "Load" that appends the API list
// from winapi.dat to both, one line per record.
//
// The form runs on any forms backend: the window backend in the program, the headless
// backend in the tests. Used on the thread that runs the form.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/forms/window/controls.h"
#include "platform/forms/window/form.h"
#include "platform/forms/window/msgbox.h"

namespace fennick {

// The program's message boxes carry its project name.
extern const zv::forms::App kApp;

// What a line end inside a record's string shows as in the boxes: "⏎" (U+23CE).
inline constexpr std::string_view kLineEndMark = "\u23CE";

// A record's string as one line of a box: every line end in it (CR LF, or a CR
// or LF on its own) as kLineEndMark. The boxes break their lines at CR LF, and
// the text box shows a lone CR or LF as a break as well, so a line end kept
// inside a string would push the rest of its box a line down against the other.
std::string OneLine(std::string_view text);

// The folder the running program was started from (where winapi.dat lies beside it);
// empty when the system cannot tell, so the file is looked for in the working folder.
std::filesystem::path ProgramFolder();
// The folder that holds winapi.dat: the program's folder in the build tree; the
// data folder of the prefix (share/corvane) once the program is installed.
std::filesystem::path DataFolder();

class frmMain final : public zv::forms::Form {
 public:
  // `data_folder` is where cmdLoad_Click finds winapi.dat.
  explicit frmMain(std::filesystem::path data_folder = DataFolder());

  zv::forms::TextBox& txtFunctionName;
  zv::forms::TextBox& txtApiList;
  zv::forms::CommandButton& cmdLoad;

  // Appends records 1 to 1543 of winapi.dat: the name and CR LF to txtFunctionName,
  // the text and CR LF to txtApiList, record 1 first, each string as OneLine
  // makes it, so the two boxes stay line by line parallel. The file is read in full before
  // anything is appended: a missing, unreadable, short or damaged file, or one that is
  // no regular file (a FIFO is refused at once), shows a message box that says what is
  // wrong and leaves both boxes as they were.
  void cmdLoad_Click();

 private:
  std::filesystem::path data_folder_;
};

}  // namespace fennick
