// The seam between the surfaces and whatever shows them. A surface tells its backend when
// it or one of its controls is created, changed or destroyed; the backend shows that (a
// window backend) or records it (the headless backend here, for tests), and feeds the
// user's input back through the surface's Inject... members. The backend also measures
// text, so that a label that sizes itself to its caption fits the font it is shown in.
//
// A backend is used on the thread that runs its surfaces; nothing locks. It must outlive
// every surface attached to it, or be detached from them first.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/forms/control.h"
#include "platform/forms/surface.h"

namespace zv::forms {

// The size a text takes, in twips.
struct TextExtent {
  float width = 0;
  float height = 0;
};

// The size of `text` in `font` by this system's fixed metrics: every code point 0.6 em
// wide, every line 1.25 em high (an em being the font size in points times 20 twips);
// lines break at LF (a CR before it is ignored). Used where no backend measures.
TextExtent EstimateTextExtent(const Font& font, std::string_view text);

class Backend {
 public:
  Backend() = default;
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;
  virtual ~Backend() = default;

  // The surface was attached (or changed its size or colour); every control on it is
  // announced separately.
  virtual void SurfaceAttached(Surface& s) = 0;
  virtual void SurfaceChanged(Surface& s, std::string_view property) = 0;
  // The surface ends or is detached; its controls go with it unannounced.
  virtual void SurfaceDetached(Surface& s) = 0;
  virtual void ControlCreated(Control& c) = 0;
  virtual void ControlChanged(Control& c, std::string_view property) = 0;
  virtual void ControlDestroyed(Control& c) = 0;
  // The extent of `text` shown in `font`; by default EstimateTextExtent.
  virtual TextExtent MeasureText(const Font& font, std::string_view text);
};

// Records every announcement as one line of text ("create Label1(1) Label",
// "change Label1(1) Left", "destroy Label1(1)", "attach Tplan", ...) and offers the user's
// input as calls, so a test can drive a surface with clicks and mouse moves at points.
class HeadlessBackend : public Backend {
 public:
  HeadlessBackend() = default;
  ~HeadlessBackend() override = default;

  void SurfaceAttached(Surface& s) override;
  void SurfaceChanged(Surface& s, std::string_view property) override;
  void SurfaceDetached(Surface& s) override;
  void ControlCreated(Control& c) override;
  void ControlChanged(Control& c, std::string_view property) override;
  void ControlDestroyed(Control& c) override;

  // Everything announced so far, oldest first.
  const std::vector<std::string>& Log() const noexcept { return log_; }
  void ClearLog() noexcept { log_.clear(); }
  // How many lines of the log are exactly `line`.
  int Count(std::string_view line) const noexcept;
  // The controls alive now, as announced (created and not destroyed), in creation order.
  const std::vector<Control*>& Live() const noexcept { return live_; }

  // The user's input at a point of the surface, in twips. Each call sends exactly one
  // notification, so a test says which ones a gesture produces; a handler's error
  // reaches the caller.
  void MouseDown(Surface& s, float x, float y, int button = vbLeftButton, int shift = 0);
  void MouseMove(Surface& s, float x, float y, int button = 0, int shift = 0);
  void MouseUp(Surface& s, float x, float y, int button = vbLeftButton, int shift = 0);
  void Click(Surface& s, float x, float y);
  void DblClick(Surface& s, float x, float y);

 private:
  std::vector<std::string> log_;
  std::vector<Control*> live_;
};

}  // namespace zv::forms
