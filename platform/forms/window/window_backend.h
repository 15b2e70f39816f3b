// The window backend: shows surfaces as real windows on the X display (FLTK underneath).
// A form becomes a top-level window of its client size with its caption, shown while
// the form is shown; any other surface (a user control on its own) gets a window as soon
// as it is attached. Text boxes and command buttons are real widgets (a multi-line text
// box shows the scroll bars it asks for from the start, whatever its text, and any its
// text needs besides; the user may type into it, and what is typed becomes its text with
// CR LF line ends); labels and lines are drawn on the window. Mouse input on the
// window's free area reaches the surface as Inject... calls; a button's click runs
// CommandButton::Click.
//
// A text box holds CR LF between lines; the widget shows each CR LF (and a CR or LF on
// its own) as one line break and never shows a CR.
//
// One window backend per process, on the thread that runs the windows; it must outlive
// the surfaces attached to it (or they detach first). An error thrown by a handler
// that the user's input ran ends the event loop and is rethrown by Run or Poll.
#pragma once

#include <memory>
#include <string>

#include "platform/forms/backend.h"
#include "platform/forms/window/controls.h"

namespace zv::forms {

// Opens the X display named by $DISPLAY for the windows, once per process. Answers
// false, and opens nothing, when there is no display to open.
bool OpenWindowDisplay();

class WindowBackend final : public Backend {
 public:
  // Error kFail ("no display...") when the display cannot be opened.
  WindowBackend();
  ~WindowBackend() override;

  void SurfaceAttached(Surface& s) override;
  void SurfaceChanged(Surface& s, std::string_view property) override;
  void SurfaceDetached(Surface& s) override;
  void ControlCreated(Control& c) override;
  void ControlChanged(Control& c, std::string_view property) override;
  void ControlDestroyed(Control& c) override;
  // Measures with the display's real font.
  TextExtent MeasureText(const Font& font, std::string_view text) override;

  // Runs the windows until none is shown any more (the user closed the last one).
  void Run();
  // Handles the events that are pending, waiting at most `seconds` for the first.
  void Poll(double seconds = 0.0);

  // The text a text box's widget holds now, as it is drawn (line breaks as LF); ""
  // for a control this backend does not show.
  std::string ShownText(const TextBox& box) const;

  // What a shown text of `text` looks like: every CR LF, lone CR and lone LF becomes
  // one LF.
  static std::string DisplayLineEnds(std::string_view text);

  struct Impl;  // the windows and widgets; defined with the backend

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zv::forms
