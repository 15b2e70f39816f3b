/*
 * Lays out the form and fills its two boxes when "Load" is clicked. The click handler reads the
 * list from the folder given to the constructor, turns each string into a single line with OneLine
 * and gathers the lines for each box before appending them. The boxes are touched only after the
 * whole read has succeeded.
 */
#include "apiviewer/frm_main.h"

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "apiviewer/api_file.h"
#include "platform/files/built_or_installed.h"

namespace fennick {

using zv::forms::App;
using zv::forms::CommandButton;
using zv::forms::Control;
using zv::forms::TextBox;
using zv::forms::vbBoth;
using zv::forms::vbExclamation;
using zv::forms::vbVertical;

const App kApp("Fennick");

std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      out += kLineEndMark;
      // Skips the LF of a CR LF pair so that the pair leaves one mark: "c\nd\r\ne" gets two marks,
      // not three. The bound covers a CR that ends the text.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::filesystem::path ProgramFolder() {
  std::error_code ec;
  // The error_code overload reports a failure through ec instead of throwing, which allows the
  // empty path below.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

std::filesystem::path DataFolder() {
  return zv::files::BuiltOrInstalled(FENNICK_BUILD_BIN_DIR, FENNICK_BUILD_BIN_DIR,
                                     FENNICK_INSTALLED_DATA_DIR);
}

frmMain::frmMain(std::filesystem::path data_folder)
    : Form("frmMain"),
      // Creation order is the tab order: names, texts, then the button.
      txtFunctionName(Add<TextBox>("txtFunctionName")),
      txtApiList(Add<TextBox>("txtApiList")),
      cmdLoad(Add<CommandButton>("cmdLoad")),
      data_folder_(std::move(data_folder)) {
  SetCaption("Form1");
  // Sizes are in twips, 15 to a pixel in the window tests: 4680 by 3195 is 312 by 213 pixels.
  SetClientSize(4680, 3195);

  txtFunctionName.Move(120, 720, 1575, 1335);
  txtFunctionName.SetMultiLine(true);
  txtFunctionName.SetScrollBars(vbVertical);

  txtApiList.Move(1800, 720, 2775, 1335);
  txtApiList.SetMultiLine(true);
  txtApiList.SetScrollBars(vbBoth);

  cmdLoad.Move(3120, 2520, 1095, 495);
  cmdLoad.SetCaption("Load");
  cmdLoad.on_click = [this](Control&) { cmdLoad_Click(); };
}

void frmMain::cmdLoad_Click() {
  std::vector<ApiRecord> records;
  try {
    // Only ApiFileError becomes a message box; other exceptions leave the handler.
    records = ReadApiFile(data_folder_ / "winapi.dat");
  } catch (const ApiFileError& e) {
    kApp.MsgBox(e.what(), vbExclamation);
    return;
  }
  std::string names, texts;
  for (const ApiRecord& r : records) {
    names.append(OneLine(r.name)).append("\r\n");
    texts.append(OneLine(r.text)).append("\r\n");
  }
  // Appending keeps what the boxes already hold, so a second click adds the list again below the
  // first.
  txtFunctionName.AppendText(names);
  txtApiList.AppendText(texts);
}

}  // namespace fennick
