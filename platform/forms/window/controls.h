// The window controls a form is built from: the `TextBox` (one or more lines of text,
// optionally with scroll bars) and the `CommandButton` (a caption the user clicks).
//
// Both are ordinary controls of the forms model (platform/forms/control.h): created with
// Surface::Add<T>(), positioned in twips, and shown by whatever backend the surface has:
// recorded by the headless backend, drawn as real widgets by the window backend
// (window_backend.h). A text box keeps its text exactly as it was set, line ends
// included: the system writes CR LF between lines, and a backend that shows the text
// breaks the line there without ever showing the CR. Used on the surface's thread only.
#pragma once

#include "platform/forms/control.h"

namespace zv::forms {

// Which scroll bars a multi-line text box shows.
inline constexpr int vbSBNone = 0;
inline constexpr int vbHorizontal = 1;
inline constexpr int vbVertical = 2;
inline constexpr int vbBoth = 3;

class TextBox : public Control {
 public:
  TextBox();
  const char* TypeName() const noexcept override { return "TextBox"; }
  Text DisplayText() const override { return text_; }

  // The text, as set or typed: a program's CR LF stays CR LF.
  const Text& GetText() const noexcept { return text_; }
  // Replaces the text; when it differs, announces "Text" and runs on_change.
  void SetText(Text v);
  // Adds `more` at the end of the text (what `Text = Text & more` does) and announces
  // "Text" once.
  void AppendText(std::string_view more);

  // A multi-line box breaks lines at its line ends (and, with no horizontal scroll
  // bar, wraps long lines at its right edge); a single-line box shows one line.
  bool MultiLine() const noexcept { return multi_line_; }
  void SetMultiLine(bool v) { Set(multi_line_, v, "MultiLine"); }
  int ScrollBars() const noexcept { return scroll_bars_; }
  void SetScrollBars(int v) { Set(scroll_bars_, v, "ScrollBars"); }

  // Runs after the text changed, by the program or by the user's typing.
  Notify on_change;

 protected:
  void CopyFrom(const Control& other) override;

 private:
  Text text_;
  bool multi_line_ = false;
  int scroll_bars_ = vbSBNone;
};

class CommandButton : public Control {
 public:
  CommandButton() = default;
  const char* TypeName() const noexcept override { return "CommandButton"; }
  Text DisplayText() const override { return caption_; }

  const Text& Caption() const noexcept { return caption_; }
  void SetCaption(Text v) { Set(caption_, std::move(v), "Caption"); }

  // What a click of the button does: runs on_click (when set). The window backend calls
  // it for a mouse click and for Space or Enter on the focused button; a handler's
  // error reaches the caller.
  void Click();

 protected:
  void CopyFrom(const Control& other) override;

 private:
  Text caption_;
};

}  // namespace zv::forms
