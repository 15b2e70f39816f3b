// The window presenter of message boxes: a modal window with the prompt, an icon when
// one is asked for, and the box's buttons; Enter presses the focused button (at first
// the default one), Space too, and Escape or the close box answer the cancel result
// where the box has one.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/automation/error.h"
#include "platform/forms/window/msgbox.h"
#include "platform/forms/window/window_backend.h"

namespace zv::forms {
namespace {

constexpr int kFontSize = 12;
constexpr int kMargin = 14;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 76;
constexpr int kButtonHeight = 24;
constexpr int kButtonGap = 8;
// The width at which the prompt wraps; a shorter prompt makes the window narrower.
constexpr int kMaxTextWidth = 420;

// The prompt, drawn as plain text: '@' and '&' mean nothing in it.
class PromptBox final : public Fl_Box {
 public:
  PromptBox(int x, int y, int w, int h, std::string text)
      : Fl_Box(x, y, w, h), text_(std::move(text)) {}
  void draw() override {
    // Has to be the font and size that Present measured with, or the lines would wrap differently
    // from the space reserved for them.
    fl_font(FL_HELVETICA, kFontSize);
    fl_color(FL_FOREGROUND_COLOR);
    fl_draw(text_.c_str(), x(), y(), w(), h(),
            static_cast<Fl_Align>(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_WRAP | FL_ALIGN_INSIDE),
            nullptr, 0);
  }

 private:
  std::string text_;
};

// Turns a key, a button press or the close box into one result. Each way ends in Close, which
// hides the window and thereby ends the loop in Present.
class BoxWindow final : public Fl_Double_Window {
 public:
  BoxWindow(int w, int h, const MessageBoxSpec& spec) : Fl_Double_Window(w, h), spec_(spec) {
    callback(&BoxWindow::OnClose, this);
  }

  void AddButton(Fl_Button* b, int result) {
    // Entries follow the order of spec.buttons, so default_button is an index into both; it has to
    // be below the number of buttons added.
    buttons_.push_back({b, result});
    b->callback(&BoxWindow::Pressed, this);
  }
  void FocusDefault() { buttons_[spec_.default_button].button->take_focus(); }
  int result() const noexcept { return result_; }

  int handle(int event) override {
    // FLTK offers a key to the focused widget and then to its parents, and afterwards as a
    // shortcut. A plain Fl_Button leaves Enter alone, so the window gets to see it.
    if ((event == FL_KEYBOARD || event == FL_SHORTCUT) &&
        (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
      for (const auto& b : buttons_) {
        if (Fl::focus() == b.button) return Close(b.result), 1;
      }
      // Reached when the focus is on none of the buttons.
      return Close(buttons_[spec_.default_button].result), 1;
    }
    return Fl_Double_Window::handle(event);
  }

 private:
  struct Entry {
    Fl_Button* button;
    int result;
  };

  void Close(int result) {
    result_ = result;
    hide();
  }
  static void Pressed(Fl_Widget* w, void* data) {
    auto* self = static_cast<BoxWindow*>(data);
    for (const auto& b : self->buttons_) {
      if (b.button == w) self->Close(b.result);
    }
  }
  static void OnClose(Fl_Widget*, void* data) {
    auto* self = static_cast<BoxWindow*>(data);
    // With a cancel result of 0 nothing happens and the window stays open: this callback replaces
    // FLTK's default, which would hide it.
    if (self->spec_.cancel_result != 0) self->Close(self->spec_.cancel_result);
  }

  // Held by reference, so the spec must live as long as the window; in Present it is the caller's
  // argument.
  const MessageBoxSpec& spec_;
  std::vector<Entry> buttons_;
  int result_ = 0;
};

const char* IconSymbol(MsgBoxIcon icon) {
  switch (icon) {
    case MsgBoxIcon::kCritical:
      return "X";
    case MsgBoxIcon::kQuestion:
      return "?";
    case MsgBoxIcon::kExclamation:
      return "!";
    case MsgBoxIcon::kInformation:
      return "i";
    case MsgBoxIcon::kNone:
      break;
  }
  // Reached for kNone, which has no symbol.
  return "";
}
Fl_Color IconColor(MsgBoxIcon icon) {
  switch (icon) {
    case MsgBoxIcon::kCritical:
      return FL_RED;
    case MsgBoxIcon::kExclamation:
      return FL_YELLOW;
    default:
      return fl_rgb_color(0, 84, 166);
  }
}

class WindowPresenter final : public MessageBoxPresenter {
 public:
  int Present(const MessageBoxSpec& spec) override {
    // Asked here as well because a message box can come up before any WindowBackend has been made.
    if (!OpenWindowDisplay()) {
      throw automation::Error(automation::errors::kFail, "MsgBox",
                              "No display: the message box cannot be shown (is DISPLAY set?)");
    }
    const std::string prompt = WindowBackend::DisplayLineEnds(spec.prompt);
    fl_font(FL_HELVETICA, kFontSize);
    int text_w = kMaxTextWidth, text_h = 0;
    // text_w goes in as the wrap width and comes back as the width used. The final 0 keeps '@'
    // plain, as in PromptBox.
    fl_measure(prompt.c_str(), text_w, text_h, 0);
    // fl_measure answers the wrapped width; never narrower than one character.
    text_w = std::max(text_w, 8);
    // An empty prompt measures 0 high and still gets the room of one line.
    text_h = std::max(text_h, fl_height());

    const bool has_icon = spec.icon != MsgBoxIcon::kNone;
    const int icon_w = has_icon ? kIconSize + kMargin : 0;
    const int content_h = std::max(text_h, has_icon ? kIconSize : 0);
    const int n = static_cast<int>(spec.buttons.size());
    // Three buttons take 3 * 76 + 2 * 8 = 244 pixels.
    const int buttons_w = n * kButtonWidth + (n - 1) * kButtonGap;
    // The widest demand wins: with an icon and 200 pixels of text the first is 14 + 46 + 200 + 14
    // = 274, while three buttons need 272.
    const int w = std::max({kMargin + icon_w + text_w + kMargin, buttons_w + 2 * kMargin, 160});
    const int h = kMargin + content_h + kMargin + kButtonHeight + kMargin;

    Fl_Group::current(nullptr);
    // Constructing the window makes it the current group: the boxes and buttons created up to
    // end() become its children and are deleted with it.
    BoxWindow win(w, h, spec);
    win.copy_label(spec.caption.c_str());
    if (has_icon) {
      auto* icon =
          new Fl_Box(FL_OVAL_BOX, kMargin, kMargin, kIconSize, kIconSize, IconSymbol(spec.icon));
      icon->color(IconColor(spec.icon));
      icon->labelcolor(spec.icon == MsgBoxIcon::kExclamation ? FL_BLACK : FL_WHITE);
      icon->labelfont(FL_HELVETICA_BOLD);
      icon->labelsize(20);
    }
    // Centres a short prompt beside the icon: text 15 high in a content height of 32 starts (32 -
    // 15) / 2 = 8 pixels below the margin.
    new PromptBox(kMargin + icon_w, kMargin + (content_h - text_h) / 2, text_w, text_h, prompt);
    int x = (w - buttons_w) / 2;
    const int y = h - kMargin - kButtonHeight;
    for (const MsgBoxButton& b : spec.buttons) {
      auto* button = new Fl_Button(x, y, kButtonWidth, kButtonHeight);
      button->copy_label(b.caption.c_str());
      button->labelsize(kFontSize);
      win.AddButton(button, b.result);
      x += kButtonWidth + kButtonGap;
    }
    win.end();
    win.set_modal();
    // Centred on the screen; a window larger than the screen starts at 0 so that its top left
    // corner stays visible.
    win.position(std::max(0, (Fl::w() - w) / 2), std::max(0, (Fl::h() - h) / 2));
    // The loop that follows is a nested event loop: other windows go on being redrawn, while
    // modality keeps the user's input to this one.
    win.show();
    win.FocusDefault();
    while (win.shown()) Fl::wait();
    return win.result();
  }
};

}  // namespace

namespace detail {
MessageBoxPresenter& WindowMessageBoxes() {
  static WindowPresenter presenter;
  return presenter;
}
}  // namespace detail

}  // namespace zv::forms
