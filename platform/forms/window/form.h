// A form: the top-level window of a program, a surface with a caption whose size is
// its client area (the inside of the window, without title bar and borders), in twips.
//
// A form shows nothing until Show() and a backend that shows windows; with the
// headless backend it records what it would show. Closing the window (by the user, or
// QueryUnload from a test) hides the form and runs on_unload. Used on the thread that
// owns it.
#pragma once

#include <functional>
#include <string>

#include "platform/forms/surface.h"

namespace zv::forms {

class Form : public Surface {
 public:
  explicit Form(std::string name);
  // Detaches the backend while the form is still a form, so the backend can take its
  // window down.
  ~Form() override;

  const Text& Caption() const noexcept { return caption_; }
  // Announces "Caption" to the backend (as a surface change) when it differs.
  void SetCaption(Text v);

  // The client area in twips (the surface's size).
  void SetClientSize(float width, float height) { SetSize(width, height); }

  bool IsShown() const noexcept { return shown_; }
  // Show and Hide announce "Visible" when the state changes.
  void Show();
  void Hide();

  // The window was closed: hides the form and runs on_unload.
  void Unload();
  std::function<void()> on_unload;

 private:
  void Announce(std::string_view property);

  Text caption_;
  bool shown_ = false;
};

}  // namespace zv::forms
