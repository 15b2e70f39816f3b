/*
 * Resolves colours and implements the control setters and copying that need more than storing a
 * value. A change is stored first and then passed by Changed to the surface, if there is one,
 * which hands it on. Label adds a second step: a new caption, font or AutoSize setting refits its
 * size, which may report Width and Height as well. The CopyFrom members write the fields directly
 * and so report nothing.
 */
#include "platform/forms/control.h"

#include "platform/forms/backend.h"
#include "platform/forms/surface.h"

namespace zv::forms {

namespace {

// The palette that system colours stand for on this system (a light desktop theme).
constexpr Color kSystemPalette[] = {
    Rgb(200, 200, 200),  // 0 scroll bars
    Rgb(58, 110, 165),   // 1 desktop
    Rgb(0, 84, 227),     // 2 active title bar
    Rgb(122, 150, 223),  // 3 inactive title bar
    Rgb(240, 240, 240),  // 4 menu bar
    Rgb(255, 255, 255),  // 5 window background
    Rgb(100, 100, 100),  // 6 window frame
    Rgb(0, 0, 0),        // 7 menu text
    Rgb(0, 0, 0),        // 8 window text
    Rgb(255, 255, 255),  // 9 title bar text
    Rgb(180, 180, 180),  // 10 active border
    Rgb(244, 247, 252),  // 11 inactive border
    Rgb(171, 171, 171),  // 12 application workspace
    Rgb(51, 153, 255),   // 13 highlight
    Rgb(255, 255, 255),  // 14 highlight text
    Rgb(240, 240, 240),  // 15 button face
    Rgb(160, 160, 160),  // 16 button shadow
    Rgb(109, 109, 109),  // 17 grey text
    Rgb(0, 0, 0),        // 18 button text
    Rgb(67, 78, 84),     // 19 inactive title bar text
    Rgb(255, 255, 255),  // 20 3D highlight
    Rgb(105, 105, 105),  // 21 3D dark shadow
    Rgb(227, 227, 227),  // 22 3D light
    Rgb(0, 0, 0),        // 23 info text
    Rgb(255, 255, 225),  // 24 info background
};

}  // namespace

// The top bit marks a system colour: 0x8000000F has index 15 and gives Rgb(240, 240, 240). A plain
// colour keeps only its low 24 bits.
Color ResolveColor(Color c) noexcept {
  const auto u = static_cast<std::uint32_t>(c);
  if ((u & 0x80000000u) == 0) return c & 0xFFFFFF;
  const std::uint32_t index = u & 0xFF;
  if (index < std::size(kSystemPalette)) return kSystemPalette[index];
  return 0;
}

std::string HtmlColor(Color c) {
  const Color rgb = ResolveColor(c);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "#";
  // Red sits in the lowest byte, so the channels are taken from the bottom up: Rgb(255, 128, 0) is
  // 0x0080FF and becomes "#ff8000".
  for (int channel : {rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF}) {
    out += kHex[channel >> 4];
    out += kHex[channel & 0xF];
  }
  return out;
}

std::string Control::QualifiedName() const {
  if (index_ < 0) return name_;
  return name_ + "(" + std::to_string(index_) + ")";
}

// Each setter reports for itself, so one move can send up to four notifications, and none for a
// value that stays the same.
void Control::Move(float left, float top, float width, float height) {
  SetLeft(left);
  SetTop(top);
  if (width >= 0) SetWidth(width);
  if (height >= 0) SetHeight(height);
}

void Control::SetFontName(Text v) {
  // The change is made on a copy so that SetFont can compare it with the font still in place and
  // skip a change that is none.
  Font f = font_;
  f.name = std::move(v);
  SetFont(std::move(f));
}

void Control::SetFontSize(double points) {
  Font f = font_;
  f.size = points;
  SetFont(std::move(f));
}

void Control::SetFontBold(bool bold) {
  Font f = font_;
  // Any earlier weight is lost: 900 becomes 700 when set bold, and 400 when bold is taken away.
  f.weight = bold ? 700 : 400;
  SetFont(std::move(f));
}

void Control::SetFont(Font f) {
  if (font_ == f) return;
  font_ = std::move(f);
  Changed("Font");
  // Comes after the new font is stored, because a label measures its caption with GetFont() here.
  FontChanged();
}

void Control::ZOrder(int position) {
  if (surface_ != nullptr) surface_->ZOrder(*this, position);
}

// A property added to Control has to be added here too, or elements loaded from element 0 start
// with its default.
void Control::CopyFrom(const Control& other) {
  left_ = other.left_;
  top_ = other.top_;
  width_ = other.width_;
  height_ = other.height_;
  visible_ = other.visible_;
  enabled_ = other.enabled_;
  back_color_ = other.back_color_;
  fore_color_ = other.fore_color_;
  font_ = other.font_;
  border_style_ = other.border_style_;
  tool_tip_text_ = other.tool_tip_text_;
  tag_ = other.tag_;
  on_click = other.on_click;
  on_dbl_click = other.on_dbl_click;
  on_mouse_down = other.on_mouse_down;
  on_mouse_move = other.on_mouse_move;
  on_mouse_up = other.on_mouse_up;
}

void Control::Changed(std::string_view property) {
  if (surface_ != nullptr) surface_->ControlChanged(*this, property);
}

void Label::SetCaption(Text v) {
  Set(caption_, std::move(v), "Caption");
  // Runs even when the caption is unchanged; the size setters then find equal values and report
  // nothing.
  FitIfAutoSize();
}

void Label::SetAutoSize(bool v) {
  Set(auto_size_, v, "AutoSize");
  FitIfAutoSize();
}

void Label::SizeToCaption() {
  Backend* backend = GetSurface() != nullptr ? GetSurface()->GetBackend() : nullptr;
  // With the default 8.25 point font an em is 165 twips, so by the estimate "abcd" takes 396 by
  // 206.25. A fixed single border adds 4 pixels of 15 twips, giving 456 by 266.25.
  const TextExtent extent = backend != nullptr ? backend->MeasureText(GetFont(), caption_)
                                               : EstimateTextExtent(GetFont(), caption_);
  // A border takes a pixel on each side, and the text keeps a pixel clear of it.
  const float frame = BorderStyle() == vbFixedSingle ? 4 * 15.0f : 0.0f;
  SetWidth(extent.width + frame);
  SetHeight(extent.height + frame);
}

void Label::FontChanged() {
  FitIfAutoSize();
}

void Label::FitIfAutoSize() {
  if (auto_size_) SizeToCaption();
}

void Label::CopyFrom(const Control& other) {
  Control::CopyFrom(other);
  // The cast is unchecked, so other must really be a Label. No refit follows, as the base has
  // already copied the width and height that go with this caption.
  const auto& o = static_cast<const Label&>(other);
  caption_ = o.caption_;
  auto_size_ = o.auto_size_;
  back_style_ = o.back_style_;
  alignment_ = o.alignment_;
  word_wrap_ = o.word_wrap_;
}

// The ends change one coordinate at a time, so a backend told of X1 still sees the old values of
// the other three.
void Line::SetEnds(float x1, float y1, float x2, float y2) {
  SetX1(x1);
  SetY1(y1);
  SetX2(x2);
  SetY2(y2);
}

void Line::CopyFrom(const Control& other) {
  Control::CopyFrom(other);
  // As with Label, other must be a Line, since nothing checks the cast.
  const auto& o = static_cast<const Line&>(other);
  x1_ = o.x1_;
  y1_ = o.y1_;
  x2_ = o.x2_;
  y2_ = o.y2_;
  border_color_ = o.border_color_;
  border_width_ = o.border_width_;
}

}  // namespace zv::forms
