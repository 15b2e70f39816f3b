// The message box: a modal box with a prompt, a set of buttons and an optional icon,
// whose call returns only when the user has closed it, with the button that closed it.
//
// Where a box appears is the process's message-box presenter: by default the window
// presenter (a real modal window on the X display, window_backend.h); a test installs
// `HeadlessMessageBoxes`, which records every box and closes it through a responder the
// test gives. A box without a title takes the caption of its application: each program
// or library names its own `App` (its project name), as a library's boxes carry the
// library's name and not the host's.
//
// The presenter is process-wide; install and remove it while no box is open. A box is
// shown on the calling thread, which must be the thread that runs the windows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/automation/variant.h"

namespace zv::forms {

using automation::Text;

// The buttons code: a button set, plus an icon, plus the default button.
inline constexpr int vbOKOnly = 0;
inline constexpr int vbOKCancel = 1;
inline constexpr int vbAbortRetryIgnore = 2;
inline constexpr int vbYesNoCancel = 3;
inline constexpr int vbYesNo = 4;
inline constexpr int vbRetryCancel = 5;
inline constexpr int vbCritical = 16;
inline constexpr int vbQuestion = 32;
inline constexpr int vbExclamation = 48;
inline constexpr int vbInformation = 64;
inline constexpr int vbDefaultButton1 = 0;
inline constexpr int vbDefaultButton2 = 256;
inline constexpr int vbDefaultButton3 = 512;

// What MsgBox answers: the button that closed the box.
inline constexpr int vbOK = 1;
inline constexpr int vbCancel = 2;
inline constexpr int vbAbort = 3;
inline constexpr int vbRetry = 4;
inline constexpr int vbIgnore = 5;
inline constexpr int vbYes = 6;
inline constexpr int vbNo = 7;

enum class MsgBoxIcon { kNone, kCritical, kQuestion, kExclamation, kInformation };

struct MsgBoxButton {
  Text caption;  // "OK", "Cancel", "&Yes", ...
  int result;    // vbOK, vbCancel, ...
  friend bool operator==(const MsgBoxButton&, const MsgBoxButton&) = default;
};

// A box as the user sees it.
struct MessageBoxSpec {
  Text prompt;
  Text caption;
  MsgBoxIcon icon = MsgBoxIcon::kNone;
  std::vector<MsgBoxButton> buttons;  // left to right
  std::size_t default_button = 0;     // index into buttons: Enter presses it
  // What Escape or the window's close box answers; 0 when the box cannot be dismissed
  // that way (Yes/No, Abort/Retry/Ignore), as the user must choose.
  int cancel_result = vbOK;
};

// The box that MsgBox(prompt, buttons, caption) shows. An unknown button set, icon or
// default button is error 5 (invalid procedure call); nothing is shown then.
MessageBoxSpec MakeMessageBox(Text prompt, int buttons, Text caption);

class MessageBoxPresenter {
 public:
  MessageBoxPresenter() = default;
  MessageBoxPresenter(const MessageBoxPresenter&) = delete;
  MessageBoxPresenter& operator=(const MessageBoxPresenter&) = delete;
  virtual ~MessageBoxPresenter() = default;
  // Shows the box, waits until it is closed and answers the result of the button (or
  // cancel) that closed it. A presenter that cannot show a box throws
  // automation::Error; nothing is shown then.
  virtual int Present(const MessageBoxSpec& box) = 0;
};

// Installs `p` as the process's presenter (null restores the window presenter) and
// returns the one it replaces.
MessageBoxPresenter* SetMessageBoxPresenter(MessageBoxPresenter* p) noexcept;

// A program or library as its message boxes name it.
class App {
 public:
  explicit App(Text title) : title_(std::move(title)) {}
  // The project's name: the caption of a box shown without a title.
  const Text& Title() const noexcept { return title_; }

  // Shows a modal message box and answers the button that closed it. `title` empty
  // means the application's title. Error 5 for an invalid buttons code; the
  // presenter's error when no box can be shown.
  int MsgBox(const Text& prompt, int buttons = vbOKOnly, const Text& title = {}) const;

 private:
  Text title_;
};

// The test presenter: installs itself while it lives, records every box, and closes each
// through `responder` (by default: the default button). While the responder runs, the
// box is open (OpenCount() is 1); afterwards it is closed with the responder's answer.
class HeadlessMessageBoxes final : public MessageBoxPresenter {
 public:
  struct Shown {
    MessageBoxSpec box;
    bool closed = false;
    int result = 0;
  };

  HeadlessMessageBoxes();
  ~HeadlessMessageBoxes() override;

  int Present(const MessageBoxSpec& box) override;

  std::function<int(const MessageBoxSpec& box)> responder;

  // Every box shown so far, oldest first.
  const std::vector<Shown>& Boxes() const noexcept { return boxes_; }
  // The boxes shown and not yet closed.
  int OpenCount() const noexcept;

 private:
  std::vector<Shown> boxes_;
  MessageBoxPresenter* previous_;
};

}  // namespace zv::forms
