#include "platform/forms/window/window_backend.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Editor.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <map>
#include <vector>

#include "platform/automation/error.h"
#include "platform/forms/window/form.h"
#include "platform/forms/window/msgbox.h"

namespace zv::forms {

namespace {

// A twip is 1/1440 inch, so at 96 dpi one pixel is 1440 / 96 = 15 twips.
constexpr float kTwipsPerPixel = 15.0f;

// Rounds to the nearest pixel, halves away from zero: 22.5 twips become 2 pixels, 7 twips become
// 0. Window and widget sizes are therefore raised to at least 1 by the callers.
int Px(float twips) {
  return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}
float Twips(int px) {
  return static_cast<float>(px) * kTwipsPerPixel;
}

Fl_Color ToFl(Color c) {
  // Red sits in the low byte: 0x0000FF gives fl_rgb_color(255, 0, 0).
  const Color rgb = ResolveColor(c);
  return fl_rgb_color(static_cast<uchar>(rgb & 0xFF), static_cast<uchar>((rgb >> 8) & 0xFF),
                      static_cast<uchar>((rgb >> 16) & 0xFF));
}

// The nearest of the display's built-in faces; sizes in points become pixels at 96 dpi.
Fl_Font FaceOf(const Font& f) {
  std::string name = f.name;
  std::transform(name.begin(), name.end(), name.begin(), ::tolower);
  Fl_Font face = FL_HELVETICA;
  if (name.find("courier") != std::string::npos || name.find("mono") != std::string::npos) {
    // "serif" has to be the whole name, because "ms sans serif" contains it too and must stay with
    // Helvetica.
    face = FL_COURIER;
  } else if (name.find("times") != std::string::npos || name == "serif") {
    face = FL_TIMES;
  }
  // FLTK places the bold face right after the plain one in its font table, so adding FL_BOLD
  // selects it.
  return f.bold() ? face + FL_BOLD : face;
}
int PixelSize(const Font& f) {
  // One point is 96 / 72 pixels, so 9 points become 12 pixels; the lower bound keeps a tiny size
  // from rounding to 0.
  return std::max(1, static_cast<int>(std::lround(f.size * 4 / 3)));
}

// The result has at least one element: "" gives one empty line, and "a" followed by a line break
// gives "a" and "". DrawWindowless and MeasureText both split with it, so the measured height
// counts the lines that get drawn.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string shown = WindowBackend::DisplayLineEnds(text);
  std::size_t start = 0;
  for (std::size_t nl; (nl = shown.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(shown.substr(start, nl - start));
  }
  lines.push_back(shown.substr(start));
  return lines;
}

// The system's line ends (CR LF) back from what the user typed (LF).
std::string SystemLineEnds(std::string_view shown) {
  std::string out;
  out.reserve(shown.size() + shown.size() / 16);
  for (char ch : shown) {
    // Expects text without a CR, as the widget's buffer holds it; a CR LF coming in would leave as
    // CR CR LF.
    if (ch == '\n') out.push_back('\r');
    out.push_back(ch);
  }
  return out;
}

// The one button that caused the current press or release; a move has to use VbButtonsHeld, which
// combines the buttons that are down.
int VbButton() {
  switch (Fl::event_button()) {
    case FL_LEFT_MOUSE:
      return vbLeftButton;
    case FL_MIDDLE_MOUSE:
      return vbMiddleButton;
    case FL_RIGHT_MOUSE:
      return vbRightButton;
    default:
      return 0;
  }
}
int VbButtonsHeld() {
  const int s = Fl::event_state();
  return ((s & FL_BUTTON1) ? vbLeftButton : 0) | ((s & FL_BUTTON2) ? vbMiddleButton : 0) |
         ((s & FL_BUTTON3) ? vbRightButton : 0);
}
int VbShift() {
  const int s = Fl::event_state();
  return ((s & FL_SHIFT) ? vbShiftMask : 0) | ((s & FL_CTRL) ? vbCtrlMask : 0) |
         ((s & FL_ALT) ? vbAltMask : 0);
}

}  // namespace

bool OpenWindowDisplay() {
  // The static runs the lambda on the first call only, so a failure is remembered as well and
  // later calls do not try again.
  static const bool opened = [] {
    // Opened here and handed to FLTK, because FLTK ends the process when it fails to open the
    // display by itself.
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return false;
    fl_open_display(d);
    return true;
  }();
  return opened;
}

std::string WindowBackend::DisplayLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      // Skips the LF of a pair so that it counts once: CR LF CR LF becomes two breaks, not four.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

class SurfaceWindow;

struct WindowBackend::Impl {
  // What stands behind one control: for a text box the widget, its buffer and the text it shows;
  // for a button just the widget and its window.
  struct Widget {
    Fl_Widget* widget = nullptr;
    std::unique_ptr<Fl_Text_Buffer> buffer;  // text boxes: outlives its widget
    // Kept with the TextBox's own line ends, not the buffer's, so that it can be compared directly
    // with GetText.
    std::string source;                      // text boxes: the text as last shown
    SurfaceWindow* window = nullptr;
  };

  // The windows are owned through these raw pointers and deleted in SurfaceDetached or the
  // backend's destructor.
  std::map<Surface*, SurfaceWindow*> windows;
  // Has to be a container whose elements stay in place, since a TextBoxWidget keeps a pointer to
  // the source field of its entry.
  std::map<Control*, Widget> widgets;
  std::exception_ptr pending;
  // Tells TextBoxWidget::Modified that a buffer change comes from ApplyText and must not be
  // reported as typing.
  bool updating = false;  // the backend itself is changing a widget

  // Runs what the user's input triggered; an error is kept for Run or Poll.
  template <class F>
  void Guard(F&& f) {
    try {
      f();
    } catch (...) {
      // The first error wins; later ones are dropped until it has been rethrown.
      if (!pending) pending = std::current_exception();
    }
  }
  void RethrowPending() {
    // The exchange empties pending before the throw, so one error is reported once and the loop
    // can be entered again afterwards.
    if (pending) std::rethrow_exception(std::exchange(pending, nullptr));
  }

  void Apply(Control& c, Widget& w);
  void ApplyText(TextBox& box, Widget& w);
  void DeleteWidget(std::map<Control*, Widget>::iterator it);
};

// A surface's window: draws the windowless controls under the widgets and passes the
// mouse on the free area to the surface.
class SurfaceWindow final : public Fl_Double_Window {
 public:
  SurfaceWindow(WindowBackend::Impl* impl, Surface& s)
      : Fl_Double_Window(std::max(1, Px(s.Width())), std::max(1, Px(s.Height()))),
        impl_(impl),
        surface_(s) {
    // An FLTK group makes itself current when constructed; without end() widgets created later
    // would join this window unasked.
    end();
    callback(&SurfaceWindow::OnClose, this);
  }

  // When only widgets asked to be redrawn (a text box that gained or lost the
  // focus, new text), only they draw, over what the window shows already: a
  // widget redraws just the part that changed (a text box its text, not its
  // frame and scroll bars), so painting the background under it would leave
  // the rest of it blank.
  void draw() override {
    if ((damage() & ~FL_DAMAGE_CHILD) == 0) {
      draw_children();
      return;
    }
    fl_color(ToFl(surface_.BackColor()));
    fl_rectf(0, 0, w(), h());
    for (Control* c : surface_.Controls()) {
      // Painted in the order of Controls(), so a later control covers an earlier one. Those with a
      // widget are skipped here and end up above all of these.
      if (c->Visible() && impl_->widgets.count(c) == 0) DrawWindowless(*c);
    }
    draw_children();
  }

  int handle(int event) override {
    switch (event) {
      case FL_PUSH:
        // The widgets get the press first; the surface hears of it only if none of them takes it.
        if (Fl_Double_Window::handle(event)) return 1;
        impl_->Guard([&] {
          surface_.InjectMouseDown(VbButton(), VbShift(), Twips(Fl::event_x()),
                                   Twips(Fl::event_y()));
          // A second press in quick succession counts as a click number above 0. The surface then
          // sees down, up, click, down, double click, up: the second release sends no click of its
          // own.
          if (Fl::event_clicks() > 0) {
            surface_.InjectDblClick(Twips(Fl::event_x()), Twips(Fl::event_y()));
          }
        });
        // Claiming the press makes FLTK send the drags and the release that follow to this window.
        return 1;
      case FL_RELEASE:
        impl_->Guard([&] {
          surface_.InjectMouseUp(VbButton(), VbShift(), Twips(Fl::event_x()), Twips(Fl::event_y()));
          if (Fl::event_clicks() == 0) {
            surface_.InjectClick(Twips(Fl::event_x()), Twips(Fl::event_y()));
          }
        });
        return 1;
      case FL_MOVE:
      case FL_DRAG: {
        // Called for its effect on the children, which get their enter and leave events from it;
        // the answer is not used.
        Fl_Double_Window::handle(event);
        impl_->Guard([&] {
          surface_.InjectMouseMove(VbButtonsHeld(), VbShift(), Twips(Fl::event_x()),
                                   Twips(Fl::event_y()));
        });
        return 1;
      }
      case FL_ENTER:
        Fl_Double_Window::handle(event);
        return 1;  // so that the moves that follow arrive
      default:
        return Fl_Double_Window::handle(event);
    }
  }

 private:
  static void OnClose(Fl_Widget*, void* data) {
    auto* self = static_cast<SurfaceWindow*>(data);
    // Escape does not close a form; only its close box does.
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
    if (auto* form = dynamic_cast<Form*>(&self->surface_)) {
      // The window is not hidden here; that is left to what the form then reports through
      // SurfaceChanged or SurfaceDetached.
      self->impl_->Guard([&] { form->Unload(); });
    } else {
      self->hide();
    }
  }

  void DrawWindowless(const Control& c) {
    if (const auto* line = dynamic_cast<const Line*>(&c)) {
      // Border style 0 makes the line invisible.
      if (line->BorderStyle() == 0) return;
      const int style = line->BorderStyle() == vbBSDash  ? FL_DASH
                        : line->BorderStyle() == vbBSDot ? FL_DOT
                                                         : FL_SOLID;
      fl_color(ToFl(line->BorderColor()));
      fl_line_style(style, std::max(1, line->BorderWidth()));
      fl_line(Px(line->X1()), Px(line->Y1()), Px(line->X2()), Px(line->Y2()));
      // The line style stays set in the graphics state, so it is put back to solid before anything
      // else is drawn.
      fl_line_style(0);
      return;
    }
    const int x = Px(c.Left()), y = Px(c.Top()), cw = Px(c.Width()), ch = Px(c.Height());
    const auto* label = dynamic_cast<const Label*>(&c);
    // A label that is not opaque lets the background show through. A control that is neither a
    // line nor a label is drawn as a filled, framed box with its text.
    if (label == nullptr || label->BackStyle() == vbOpaque) {
      fl_color(ToFl(c.BackColor()));
      fl_rectf(x, y, cw, ch);
    }
    if (c.BorderStyle() == vbFixedSingle || label == nullptr) {
      fl_color(ToFl(vbWindowFrame));
      fl_rect(x, y, cw, ch);
    }
    const Text text = c.DisplayText();
    // Leaves before the clip is pushed, since each fl_push_clip needs its fl_pop_clip.
    if (text.empty()) return;
    fl_push_clip(x, y, cw, ch);
    fl_font(FaceOf(c.GetFont()), PixelSize(c.GetFont()));
    fl_color(ToFl(c.ForeColor()));
    const Fl_Align align = label == nullptr                       ? FL_ALIGN_LEFT
                           : label->Alignment() == vbCenter       ? FL_ALIGN_CENTER
                           : label->Alignment() == vbRightJustify ? FL_ALIGN_RIGHT
                                                                  : FL_ALIGN_LEFT;
    int line_y = y;
    for (const std::string& line : SplitLines(text)) {
      // The last argument turns FLTK's '@' symbols off, so the text appears as written. With a
      // line height of 15 and y = 20 the lines start at 20, 35 and 50.
      fl_draw(line.c_str(), x, line_y, cw, fl_height(), static_cast<Fl_Align>(align | FL_ALIGN_TOP),
              nullptr, 0);
      line_y += fl_height();
    }
    fl_pop_clip();
  }

  WindowBackend::Impl* impl_;
  Surface& surface_;
};

namespace {

// A text box's widget; reports the user's typing to its TextBox.
//
// The scroll bars the box asks for stay shown whatever its text, from the start: FLTK's
// text display lays its text out with only the bars the text needs, so each layout it
// makes (on a resize, a change of text, a scroll) is followed by one that adds the
// asked-for bars it left out and lays the text out beside them. A bar with nothing to
// scroll shows its slider over the whole of its length. The bars the text needs stay
// FLTK's: a bar the box did not ask for still comes and goes with the text.
class TextBoxWidget final : public Fl_Text_Editor {
 public:
  // The 1 by 1 size is temporary: Apply sets the real place once ControlCreated has added the
  // widget. Buffer and source belong to the Impl::Widget entry and must outlive this object.
  TextBoxWidget(WindowBackend::Impl* impl, TextBox& box, Fl_Text_Buffer* buffer,
                std::string* source)
      : Fl_Text_Editor(0, 0, 1, 1), impl_(impl), box_(box), buffer_(buffer), source_(source) {
    this->buffer(buffer_);
    buffer_->add_modify_callback(&TextBoxWidget::Modified, this);
  }
  // The buffer is destroyed after the widget and must not keep a callback into it.
  ~TextBoxWidget() override { buffer_->remove_modify_callback(&TextBoxWidget::Modified, this); }

  // The bars to keep shown (vbVertical, vbHorizontal) and whether lines wrap at the
  // right edge; lays the text out again.
  void SetLayout(int kept_bars, bool wrap) {
    kept_bars_ = kept_bars;
    wrap_mode(wrap ? WRAP_AT_BOUNDS : WRAP_NONE, 0);  // lays out again
  }

  // FLTK's layout (the text and the bars it needs), then the kept bars it left out.
  void resize(int x, int y, int w, int h) override {
    const View asked{mTopLineNumHint != mTopLineNum || mHorizOffsetHint != mHorizOffset,
                     mTopLineNumHint, mHorizOffsetHint, display_insert_position_hint != 0};
    Fl_Text_Editor::resize(x, y, w, h);
    if (buffer() != nullptr) AddKeptBars(asked);
  }

 private:
  // What a layout is asked for besides: a scroll (to a top line and an offset across)
  // and the insertion point brought into view.
  struct View {
    bool scroll;
    int top_line, offset;
    bool show_insert;
  };

  // Shows the kept bars that FLTK's layout left out and lays the text out in the room
  // they leave, where the view asked for is made again: FLTK made it in the room it
  // left the text, where the end of the longest line lies nearer, say.
  void AddKeptBars(const View& asked) {
    const int bar = scrollbar_width();
    const bool vertical = (kept_bars_ & vbVertical) != 0 && !mVScrollBar->visible();
    const bool horizontal = (kept_bars_ & vbHorizontal) != 0 && !mHScrollBar->visible();
    if (bar <= 0 || (!vertical && !horizontal)) return;
    if (horizontal) {
      mHScrollBar->set_visible();
      text_area.h -= bar;
    }
    if (vertical) {
      mVScrollBar->set_visible();
      text_area.w -= bar;
    }
    LayOutLines(vertical);
    // Fewer lines fit above the horizontal bar: when the text now overflows them, it
    // needs the vertical bar too, as FLTK gives it.
    if (!mVScrollBar->visible() && mNBufferLines >= mNVisibleLines - 1) {
      mVScrollBar->set_visible();
      text_area.w -= bar;
      LayOutLines(true);
    }
    // The bars along the right and the bottom edge inside the frame, the corner
    // between them left to neither.
    const int left = x() + Fl::box_dx(box()), top = y() + Fl::box_dy(box());
    const int width = w() - Fl::box_dw(box()), height = h() - Fl::box_dh(box());
    const int beside = mVScrollBar->visible() ? bar : 0, below = mHScrollBar->visible() ? bar : 0;
    if (beside != 0) mVScrollBar->resize(left + width - bar, top, bar, height - below);
    if (below != 0) mHScrollBar->resize(left, top + height - bar, width - beside, bar);
    if (asked.scroll) scroll_(asked.top_line, asked.offset);
    // While all the lines fit, the view stays at the top (as FLTK keeps it).
    if (mNBufferLines < mNVisibleLines) scroll_(1, mHorizOffset);
    if (asked.show_insert) display_insert();
    // The next layout starts from where this one left the view.
    mTopLineNumHint = mTopLineNum;
    mHorizOffsetHint = mHorizOffset;
    update_v_scrollbar();
    update_h_scrollbar();
    redraw();
  }

  // The visible lines again, for a text area that became narrower (`narrower`, which
  // wraps the lines anew where they wrap at the right edge) or lower.
  void LayOutLines(bool narrower) {
    if (narrower && mContinuousWrap && mWrapMarginPix == 0) {
      const int first_char = mFirstChar;
      mNBufferLines = count_lines(0, buffer()->length(), true);
      mFirstChar = line_start(mFirstChar);
      // (FLTK counts a last line without a line end even before its start: the
      // buffer's first line is line 1 whatever follows it.)
      mTopLineNum = mFirstChar == 0 ? 1 : count_lines(0, mFirstChar, true) + 1;
      absolute_top_line_number(first_char);
    }
    const int line_height = std::max(1, mMaxsize);
    const int lines = std::max(1, (text_area.h + line_height - 1) / line_height);
    if (lines != mNVisibleLines) {
      delete[] mLineStarts;
      mLineStarts = new int[lines];
      mNVisibleLines = lines;
    }
    calc_line_starts(0, mNVisibleLines - 1);
    calc_last_char();
  }

  static void Modified(int, int inserted, int deleted, int, const char*, void* data) {
    auto* self = static_cast<TextBoxWidget*>(data);
    // A change that neither inserts nor deletes only restyles text, as when the selection moves.
    if (self->impl_->updating || (inserted == 0 && deleted == 0)) return;
    char* shown = self->buffer_->text();
    std::string typed = SystemLineEnds(shown);
    // Fl_Text_Buffer::text() returns a malloc'ed copy that the caller has to release with free.
    std::free(shown);
    *self->source_ = typed;  // already shown: the change that follows needs no redraw
    // Should a handler store a different text during this call, ApplyText finds it unequal to
    // source and rewrites the buffer.
    self->impl_->Guard([&] { self->box_.SetText(std::move(typed)); });
  }

  WindowBackend::Impl* impl_;
  TextBox& box_;
  Fl_Text_Buffer* buffer_;
  std::string* source_;
  int kept_bars_ = vbSBNone;
};

// A command button's widget: a click, or Space on the focused button, clicks it.
class ButtonWidget final : public Fl_Button {
 public:
  ButtonWidget(WindowBackend::Impl* impl, CommandButton& button)
      : Fl_Button(0, 0, 1, 1), impl_(impl), button_(button) {
    callback(&ButtonWidget::Pressed, this);
  }

 private:
  static void Pressed(Fl_Widget*, void* data) {
    auto* self = static_cast<ButtonWidget*>(data);
    self->impl_->Guard([&] { self->button_.Click(); });
  }

  WindowBackend::Impl* impl_;
  CommandButton& button_;
};

}  // namespace

// Brings the buffer in line with the TextBox by the smallest edit it can recognise: nothing, an
// append or a full replacement.
void WindowBackend::Impl::ApplyText(TextBox& box, Widget& w) {
  const Text& text = box.GetText();
  if (text == w.source) return;
  // The buffer calls Modified during the edit itself, so the flag has to be up around both kinds
  // of change.
  updating = true;
  // The system appends line by line; show only what was added when it can be done
  // without splitting a CR LF.
  const bool appended = text.size() > w.source.size() &&
                        text.compare(0, w.source.size(), w.source) == 0 &&
                        (w.source.empty() || w.source.back() != '\r');
  // With "a" CR LF shown and "a" CR LF "b" to show, only "b" is appended. If the shown text ends
  // in CR and the new part starts with LF, the break is already visible and an append would double
  // it, so everything is replaced.
  if (appended) {
    w.buffer->append(DisplayLineEnds(std::string_view(text).substr(w.source.size())).c_str());
  } else {
    w.buffer->text(DisplayLineEnds(text).c_str());
  }
  updating = false;
  w.source = text;
}

void WindowBackend::Impl::Apply(Control& c, Widget& w) {
  Fl_Widget* widget = w.widget;
  widget->resize(Px(c.Left()), Px(c.Top()), std::max(1, Px(c.Width())),
                 std::max(1, Px(c.Height())));
  c.Visible() ? widget->show() : widget->hide();
  c.Enabled() ? widget->activate() : widget->deactivate();
  widget->copy_tooltip(c.ToolTipText().empty() ? nullptr : c.ToolTipText().c_str());
  widget->color(ToFl(c.BackColor()));
  if (auto* box = dynamic_cast<TextBox*>(&c)) {
    auto* editor = static_cast<TextBoxWidget*>(widget);
    editor->box(c.BorderStyle() == vbFixedSingle ? FL_DOWN_BOX : FL_FLAT_BOX);
    editor->textfont(FaceOf(c.GetFont()));
    editor->textsize(PixelSize(c.GetFont()));
    editor->textcolor(ToFl(c.ForeColor()));
    // A multi-line box keeps the scroll bars it asks for shown (a one-line box has none
    // to keep), and without a horizontal one it wraps at its right edge.
    const int bars = box->MultiLine() ? box->ScrollBars() : vbSBNone;
    editor->SetLayout(bars, box->MultiLine() && (bars & vbHorizontal) == 0);
    ApplyText(*box, w);
  } else if (auto* button = dynamic_cast<CommandButton*>(&c)) {
    widget->copy_label(button->Caption().c_str());
    widget->labelfont(FaceOf(c.GetFont()));
    widget->labelsize(PixelSize(c.GetFont()));
    widget->labelcolor(ToFl(c.ForeColor()));
  }
  widget->redraw();
}

// Needs the window to be alive still, so widgets go before their window. The erase comes last
// because w refers into the entry and the entry owns the buffer.
void WindowBackend::Impl::DeleteWidget(std::map<Control*, Widget>::iterator it) {
  Widget& w = it->second;
  w.window->remove(w.widget);
  delete w.widget;  // before its buffer, which the widget still refers to
  w.window->redraw();
  widgets.erase(it);
}

WindowBackend::WindowBackend() : impl_(std::make_unique<Impl>()) {
  if (!OpenWindowDisplay()) {
    throw automation::Error(automation::errors::kFail, "forms",
                            "No display: the windows cannot be shown (is DISPLAY set?)");
  }
}

WindowBackend::~WindowBackend() {
  while (!impl_->widgets.empty()) impl_->DeleteWidget(impl_->widgets.begin());
  // An FLTK group deletes the children it still has, so the widgets were removed first to keep
  // them from being deleted twice.
  for (auto& [surface, window] : impl_->windows) delete window;
}

void WindowBackend::SurfaceAttached(Surface& s) {
  // With another group current, the new window would become its child instead of a top-level
  // window.
  Fl_Group::current(nullptr);
  auto* window = new SurfaceWindow(impl_.get(), s);
  impl_->windows[&s] = window;
  if (auto* form = dynamic_cast<Form*>(&s)) {
    window->copy_label(form->Caption().c_str());
    // A form that is not shown yet gets its window now and appears with the later "Visible"
    // change.
    if (form->IsShown()) window->show();
  } else {
    window->copy_label(s.Name().c_str());
    window->show();
  }
}

void WindowBackend::SurfaceChanged(Surface& s, std::string_view property) {
  auto it = impl_->windows.find(&s);
  if (it == impl_->windows.end()) return;
  SurfaceWindow* window = it->second;
  // Tested before the cast to Form because a surface of any kind can change its size.
  if (property == "Size") {
    window->size(std::max(1, Px(s.Width())), std::max(1, Px(s.Height())));
  } else if (auto* form = dynamic_cast<Form*>(&s)) {
    if (property == "Caption") window->copy_label(form->Caption().c_str());
    if (property == "Visible") form->IsShown() ? window->show() : window->hide();
  }
  window->redraw();
}

void WindowBackend::SurfaceDetached(Surface& s) {
  auto it = impl_->windows.find(&s);
  if (it == impl_->windows.end()) return;
  SurfaceWindow* window = it->second;
  for (auto w = impl_->widgets.begin(); w != impl_->widgets.end();) {
    // Taken before the deletion, which invalidates the iterator to the erased entry but no other.
    auto next = std::next(w);
    if (w->second.window == window) impl_->DeleteWidget(w);
    w = next;
  }
  window->hide();
  delete window;
  impl_->windows.erase(it);
}

void WindowBackend::ControlCreated(Control& c) {
  auto it = impl_->windows.find(c.GetSurface());
  if (it == impl_->windows.end()) return;
  SurfaceWindow* window = it->second;
  Impl::Widget w;
  w.window = window;
  Fl_Group::current(nullptr);
  if (auto* box = dynamic_cast<TextBox*>(&c)) {
    w.buffer = std::make_unique<Fl_Text_Buffer>();
    // The entry is put in the map before the widget exists, because the widget stores the address
    // of entry.source; that of the local w would dangle.
    auto& entry = impl_->widgets[&c];
    entry = std::move(w);
    entry.widget = new TextBoxWidget(impl_.get(), *box, entry.buffer.get(), &entry.source);
  } else if (auto* button = dynamic_cast<CommandButton*>(&c)) {
    w.widget = new ButtonWidget(impl_.get(), *button);
    impl_->widgets[&c] = std::move(w);
  } else {
    window->redraw();  // drawn by the window itself
    return;
  }
  auto& entry = impl_->widgets[&c];
  window->add(entry.widget);
  impl_->Apply(c, entry);
}

void WindowBackend::ControlChanged(Control& c, std::string_view property) {
  auto it = impl_->widgets.find(&c);
  if (it == impl_->widgets.end()) {
    auto win = impl_->windows.find(c.GetSurface());
    // A windowless control has no area of its own to refresh, so the whole window is repainted.
    if (win != impl_->windows.end()) win->second->redraw();
    return;
  }
  if (property == "Text") {
    // Goes past Apply so that new text does not redraw the entire widget. The cast relies on
    // "Text" being reported, among controls with an entry, for text boxes only.
    impl_->ApplyText(static_cast<TextBox&>(c), it->second);
  } else {
    impl_->Apply(c, it->second);
  }
}

void WindowBackend::ControlDestroyed(Control& c) {
  auto it = impl_->widgets.find(&c);
  if (it != impl_->widgets.end()) {
    impl_->DeleteWidget(it);
    return;
  }
  auto win = impl_->windows.find(c.GetSurface());
  if (win != impl_->windows.end()) win->second->redraw();
}

TextExtent WindowBackend::MeasureText(const Font& font, std::string_view text) {
  // fl_width and fl_height below measure in the font set here.
  fl_font(FaceOf(font), PixelSize(font));
  double widest = 0;
  const auto lines = SplitLines(text);
  for (const std::string& line : lines) widest = std::max(widest, fl_width(line.c_str()));
  // Two lines of height 15 give 30 pixels, or 450 twips. The width is converted without rounding
  // to pixels first.
  return TextExtent{static_cast<float>(widest) * kTwipsPerPixel,
                    Twips(fl_height() * static_cast<int>(lines.size()))};
}

void WindowBackend::Run() {
  const auto any_shown = [&] {
    return std::any_of(impl_->windows.begin(), impl_->windows.end(),
                       [](const auto& w) { return w.second->shown() != 0; });
  };
  while (any_shown()) {
    Fl::wait();
    // Checked after every wait, so an error leaves the loop even while windows are still shown.
    impl_->RethrowPending();
  }
  // Matters when the loop body never ran, for instance for an error stored while a message box was
  // handling the events.
  impl_->RethrowPending();
}

void WindowBackend::Poll(double seconds) {
  Fl::wait(seconds);
  impl_->RethrowPending();
}

std::string WindowBackend::ShownText(const TextBox& box) const {
  // The const_cast serves only to form the map's key; the box is not changed.
  auto it = impl_->widgets.find(const_cast<TextBox*>(&box));
  if (it == impl_->widgets.end() || !it->second.buffer) return {};
  char* text = it->second.buffer->text();
  std::string out(text);
  std::free(text);
  return out;
}

}  // namespace zv::forms
