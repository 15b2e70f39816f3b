/*
 * Turns a buttons code into a box description and hands it to whichever presenter is installed.
 * App::MsgBox builds the description first, then reads the process-wide pointer and blocks in
 * Present until there is an answer. HeadlessMessageBoxes swaps itself into that pointer when
 * constructed and puts the former value back when destroyed, so nested instances must end in
 * reverse order of their creation.
 */
#include "platform/forms/window/msgbox.h"

#include <atomic>

#include "platform/automation/error.h"

namespace zv::forms {

namespace detail {
// The window presenter, defined with the window backend.
MessageBoxPresenter& WindowMessageBoxes();
}  // namespace detail

namespace {

std::atomic<MessageBoxPresenter*> g_presenter{nullptr};

automation::Error InvalidCall(const char* what) {
  return automation::Error(automation::errors::kInvalidProcedureCall, "MsgBox",
                           std::string("Invalid procedure call: ") + what);
}

}  // namespace

MessageBoxSpec MakeMessageBox(Text prompt, int buttons, Text caption) {
  // Checked before the masks, which look at a few bits and would let some negatives through: -256
  // has zero in both the set and icon bits and would pass as a plain OK box.
  if (buttons < 0) throw InvalidCall("unknown buttons code");
  MessageBoxSpec box;
  box.prompt = std::move(prompt);
  box.caption = std::move(caption);
  const MsgBoxButton ok{"OK", vbOK}, cancel{"Cancel", vbCancel}, abort{"&Abort", vbAbort},
      retry{"&Retry", vbRetry}, ignore{"&Ignore", vbIgnore}, yes{"&Yes", vbYes}, no{"&No", vbNo};
  // The code splits by bits: 292 is 4 + 32 + 256, so the low four bits give Yes/No, the next three
  // the question icon, and the shift by 8 gives default index 1.
  switch (buttons & 0x0F) {
    case vbOKOnly:
      box.buttons = {ok};
      box.cancel_result = vbOK;
      break;
    case vbOKCancel:
      box.buttons = {ok, cancel};
      box.cancel_result = vbCancel;
      break;
    case vbAbortRetryIgnore:
      box.buttons = {abort, retry, ignore};
      box.cancel_result = 0;
      break;
    case vbYesNoCancel:
      box.buttons = {yes, no, cancel};
      box.cancel_result = vbCancel;
      break;
    case vbYesNo:
      box.buttons = {yes, no};
      box.cancel_result = 0;
      break;
    case vbRetryCancel:
      box.buttons = {retry, cancel};
      box.cancel_result = vbCancel;
      break;
    default:
      throw InvalidCall("unknown button set");
  }
  // Icons are values of one field and not separate flags: 48 is the exclamation icon, although its
  // bits are those of 16 and 32 together.
  switch (buttons & 0x70) {
    case 0:
      box.icon = MsgBoxIcon::kNone;
      break;
    case vbCritical:
      box.icon = MsgBoxIcon::kCritical;
      break;
    case vbQuestion:
      box.icon = MsgBoxIcon::kQuestion;
      break;
    case vbExclamation:
      box.icon = MsgBoxIcon::kExclamation;
      break;
    case vbInformation:
      box.icon = MsgBoxIcon::kInformation;
      break;
    default:
      throw InvalidCall("unknown icon");
  }
  // A default button the set lacks falls back to the first.
  const auto def = static_cast<std::size_t>((buttons >> 8) & 0x3);
  // Yes/No with vbDefaultButton3 gives index 2 in a list of two, so the first button becomes the
  // default.
  box.default_button = def < box.buttons.size() ? def : 0;
  return box;
}

MessageBoxPresenter* SetMessageBoxPresenter(MessageBoxPresenter* p) noexcept {
  return g_presenter.exchange(p);
}

int App::MsgBox(const Text& prompt, int buttons, const Text& title) const {
  const MessageBoxSpec box = MakeMessageBox(prompt, buttons, title.empty() ? title_ : title);
  MessageBoxPresenter* p = g_presenter.load();
  return (p != nullptr ? *p : detail::WindowMessageBoxes()).Present(box);
}

HeadlessMessageBoxes::HeadlessMessageBoxes() : previous_(SetMessageBoxPresenter(this)) {}

HeadlessMessageBoxes::~HeadlessMessageBoxes() {
  SetMessageBoxPresenter(previous_);
}

int HeadlessMessageBoxes::Present(const MessageBoxSpec& box) {
  boxes_.push_back(Shown{box, false, 0});
  // Kept as an index because a responder may show another box, and that push_back can move the
  // elements and leave a reference dangling.
  const std::size_t at = boxes_.size() - 1;
  const int result = responder ? responder(box) : box.buttons[box.default_button].result;
  boxes_[at].closed = true;
  boxes_[at].result = result;
  return result;
}

int HeadlessMessageBoxes::OpenCount() const noexcept {
  int open = 0;
  for (const auto& s : boxes_) open += s.closed ? 0 : 1;
  return open;
}

}  // namespace zv::forms
