/*
 * Estimates text sizes from fixed metrics and supplies the headless backend, which turns each
 * announcement into a log line and keeps a list of the controls alive. Input runs the other way:
 * its mouse calls go straight to the surface's Inject members.
 */
#include "platform/forms/backend.h"

#include <algorithm>

namespace zv::forms {

// At 10 points an em is 200 twips, so "ab", CR LF, "c" has a widest line of 2 and 2 lines: 240 by
// 500. An empty text is 0 wide but still one line high.
TextExtent EstimateTextExtent(const Font& font, std::string_view text) {
  const float em = static_cast<float>(font.size * 20.0);
  int lines = 1;
  int widest = 0;
  int current = 0;
  for (unsigned char ch : text) {
    if (ch == '\n') {
      ++lines;
      current = 0;
    } else if (ch != '\r' && (ch & 0xC0) != 0x80) {  // continuation bytes add no character
      widest = std::max(widest, ++current);
    }
  }
  return TextExtent{0.6f * em * static_cast<float>(widest), 1.25f * em * static_cast<float>(lines)};
}

TextExtent Backend::MeasureText(const Font& font, std::string_view text) {
  return EstimateTextExtent(font, text);
}

void HeadlessBackend::SurfaceAttached(Surface& s) {
  log_.push_back("attach " + s.Name());
}

void HeadlessBackend::SurfaceChanged(Surface& s, std::string_view property) {
  log_.push_back("surface " + s.Name() + " " + std::string(property));
}

void HeadlessBackend::SurfaceDetached(Surface& s) {
  log_.push_back("detach " + s.Name());
  // The controls get no ControlDestroyed of their own here, so their pointers would stay in live_.
  // The test reads each control's surface, so the controls must still exist during this call.
  std::erase_if(live_, [&](Control* c) { return c->GetSurface() == &s; });
}

void HeadlessBackend::ControlCreated(Control& c) {
  log_.push_back("create " + c.QualifiedName() + " " + c.TypeName());
  live_.push_back(&c);
}

void HeadlessBackend::ControlChanged(Control& c, std::string_view property) {
  log_.push_back("change " + c.QualifiedName() + " " + std::string(property));
}

void HeadlessBackend::ControlDestroyed(Control& c) {
  log_.push_back("destroy " + c.QualifiedName());
  std::erase(live_, &c);
}

int HeadlessBackend::Count(std::string_view line) const noexcept {
  return static_cast<int>(std::count(log_.begin(), log_.end(), line));
}

void HeadlessBackend::MouseDown(Surface& s, float x, float y, int button, int shift) {
  s.InjectMouseDown(button, shift, x, y);
}
void HeadlessBackend::MouseMove(Surface& s, float x, float y, int button, int shift) {
  s.InjectMouseMove(button, shift, x, y);
}
void HeadlessBackend::MouseUp(Surface& s, float x, float y, int button, int shift) {
  s.InjectMouseUp(button, shift, x, y);
}
void HeadlessBackend::Click(Surface& s, float x, float y) {
  s.InjectClick(x, y);
}
void HeadlessBackend::DblClick(Surface& s, float x, float y) {
  s.InjectDblClick(x, y);
}

}  // namespace zv::forms
