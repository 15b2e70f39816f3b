// The controls that sit on a surface: the common `Control` (name, element index,
// position and size in twips, visibility, colours, font, border, tool-tip text, tag and
// the mouse notifications), the windowless `Label` and `Line`, and the colour and font
// values they carry.
//
// Every position and size is in twips (1440 to the inch, 15 to a screen pixel), measured
// from the top-left corner of the surface the control sits on. A setter stores the value
// and tells the surface's backend which property changed, so a window backend can repaint
// and a test can see what was set; setting a property to the value it already holds tells
// nobody. Controls belong to one surface and are used on one thread (the thread that runs
// the surface); nothing here locks.
//
// Extending: a new kind of control (a text box, a button, a form) derives from `Control`,
// names itself in `TypeName()`, returns what it shows from `DisplayText()`, and overrides
// `CopyFrom()` to copy its own properties after calling the base, so that an element array
// of it can load new elements as copies of element 0. Its own setters call `Changed()`
// (or `Set()`) with the property's name. It is created with `Surface::Add<T>()`, never on
// its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/automation/variant.h"

namespace zv::forms {

using automation::Text;

class Surface;

// A colour as the system stores it: red + 256 * green + 65536 * blue, or a system colour
// with the top bit set and the system colour's number in the low byte.
using Color = std::int32_t;

constexpr Color Rgb(int r, int g, int b) noexcept {
  return r | (g << 8) | (b << 16);
}
constexpr Color SystemColor(int index) noexcept {
  return static_cast<Color>(0x80000000u | static_cast<std::uint32_t>(index & 0xFF));
}
inline constexpr Color vbScrollBars = SystemColor(0);
inline constexpr Color vbDesktop = SystemColor(1);
inline constexpr Color vbActiveTitleBar = SystemColor(2);
inline constexpr Color vbWindowBackground = SystemColor(5);
inline constexpr Color vbWindowFrame = SystemColor(6);
inline constexpr Color vbWindowText = SystemColor(8);
inline constexpr Color vbHighlight = SystemColor(13);
inline constexpr Color vbHighlightText = SystemColor(14);
inline constexpr Color vbButtonFace = SystemColor(15);
inline constexpr Color vbButtonShadow = SystemColor(16);
inline constexpr Color vbGrayText = SystemColor(17);
inline constexpr Color vbButtonText = SystemColor(18);
inline constexpr Color vb3DHighlight = SystemColor(20);
inline constexpr Color vbInfoText = SystemColor(23);
inline constexpr Color vbInfoBackground = SystemColor(24);

// The plain red + 256 * green + 65536 * blue of a colour: system colours are looked up in
// this system's fixed palette (an unknown system colour reads as black); a plain colour is
// returned as given.
Color ResolveColor(Color c) noexcept;
// "#rrggbb" of the resolved colour.
std::string HtmlColor(Color c);

// A font as a label carries it. Bold is weight 700 or more.
struct Font {
  Text name = "Sans Serif";
  double size = 8.25;  // points
  int weight = 400;
  int charset = 0;
  bool bold() const noexcept { return weight >= 700; }
  friend bool operator==(const Font&, const Font&) = default;
};

// Mouse buttons and shift keys, as the notifications report them (bit sets).
inline constexpr int vbLeftButton = 1;
inline constexpr int vbRightButton = 2;
inline constexpr int vbMiddleButton = 4;
inline constexpr int vbShiftMask = 1;
inline constexpr int vbCtrlMask = 2;
inline constexpr int vbAltMask = 4;

// Where the mouse is, in twips within the control that is notified.
struct MouseArgs {
  int button = 0;
  int shift = 0;
  float x = 0;
  float y = 0;
};

// Border styles (labels: none or fixed single; lines: the pen).
inline constexpr int vbBSNone = 0;
inline constexpr int vbFixedSingle = 1;
inline constexpr int vbBSSolid = 1;
inline constexpr int vbBSDash = 2;
inline constexpr int vbBSDot = 3;

class Control {
 public:
  using Notify = std::function<void(Control& sender)>;
  using MouseNotify = std::function<void(Control& sender, const MouseArgs& args)>;

  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  virtual ~Control() = default;

  // The kind of control ("Label", "Line", ...), for the backends and the SVG writer.
  virtual const char* TypeName() const noexcept = 0;
  // The text the control shows (a label's caption); "" for controls that show none.
  virtual Text DisplayText() const { return {}; }
  // Whether the mouse can land on it. Lines are drawn only and never receive the mouse.
  virtual bool HitTestable() const noexcept { return true; }

  // The name given at creation; the element index inside its array, or -1 when the
  // control is not an element of an array.
  const std::string& Name() const noexcept { return name_; }
  int Index() const noexcept { return index_; }
  // "Label1(3)" for an element, "ToolTip" for a single control.
  std::string QualifiedName() const;
  Surface* GetSurface() const noexcept { return surface_; }

  float Left() const noexcept { return left_; }
  float Top() const noexcept { return top_; }
  float Width() const noexcept { return width_; }
  float Height() const noexcept { return height_; }
  void SetLeft(float v) { Set(left_, v, "Left"); }
  void SetTop(float v) { Set(top_, v, "Top"); }
  virtual void SetWidth(float v) { Set(width_, v, "Width"); }
  virtual void SetHeight(float v) { Set(height_, v, "Height"); }
  // Left, Top and, where given (not negative), Width and Height at once.
  void Move(float left, float top, float width = -1, float height = -1);

  bool Visible() const noexcept { return visible_; }
  void SetVisible(bool v) { Set(visible_, v, "Visible"); }
  bool Enabled() const noexcept { return enabled_; }
  void SetEnabled(bool v) { Set(enabled_, v, "Enabled"); }

  Color BackColor() const noexcept { return back_color_; }
  void SetBackColor(Color v) { Set(back_color_, v, "BackColor"); }
  Color ForeColor() const noexcept { return fore_color_; }
  void SetForeColor(Color v) { Set(fore_color_, v, "ForeColor"); }

  const Font& GetFont() const noexcept { return font_; }
  void SetFontName(Text v);
  void SetFontSize(double points);
  void SetFontBold(bool bold);
  void SetFont(Font f);

  int BorderStyle() const noexcept { return border_style_; }
  void SetBorderStyle(int v) { Set(border_style_, v, "BorderStyle"); }

  const Text& ToolTipText() const noexcept { return tool_tip_text_; }
  void SetToolTipText(Text v) { Set(tool_tip_text_, std::move(v), "ToolTipText"); }
  const Text& Tag() const noexcept { return tag_; }
  void SetTag(Text v) { Set(tag_, std::move(v), "Tag"); }

  // Brings the control in front of every other control of its surface (position 0) or
  // behind all of them (position 1).
  void ZOrder(int position = 0);

  // What the control does when the user acts on it. Set on element 0 of an array, they
  // are copied to every element loaded from it, so one handler serves the whole array and
  // tells the elements apart by `sender.Index()`. Empty handlers ignore the input.
  Notify on_click;
  Notify on_dbl_click;
  MouseNotify on_mouse_down;
  MouseNotify on_mouse_move;
  MouseNotify on_mouse_up;

 protected:
  Control() = default;

  // Copies every property and handler of `other` except name, index and surface. Derived
  // classes copy their own properties and call the base first. No notification is sent:
  // the copy is announced as a whole when its array loads it.
  virtual void CopyFrom(const Control& other);

  // Runs after the font changed (a label that sizes itself to its caption refits).
  virtual void FontChanged() {}

  // Tells the backend that `property` changed.
  void Changed(std::string_view property);
  // Stores `value` into `field` and, when it differs, reports `property` as changed.
  template <class T>
  void Set(T& field, T value, std::string_view property) {
    if (field == value) return;
    field = std::move(value);
    Changed(property);
  }

 private:
  friend class Surface;
  friend class ControlArrayBase;

  Surface* surface_ = nullptr;
  std::string name_;
  int index_ = -1;
  float left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  Color back_color_ = vbButtonFace;
  Color fore_color_ = vbButtonText;
  Font font_;
  int border_style_ = vbBSNone;
  Text tool_tip_text_;
  Text tag_;
};

// Label alignment and background styles.
inline constexpr int vbLeftJustify = 0;
inline constexpr int vbRightJustify = 1;
inline constexpr int vbCenter = 2;
inline constexpr int vbTransparent = 0;
inline constexpr int vbOpaque = 1;

// A windowless text: a caption in a rectangle. With AutoSize on, the label takes the size
// of its caption (every line of it; CR LF or LF break lines) whenever the caption or the
// font changes, as the surface's backend measures the text.
class Label : public Control {
 public:
  Label() = default;
  const char* TypeName() const noexcept override { return "Label"; }
  Text DisplayText() const override { return caption_; }

  const Text& Caption() const noexcept { return caption_; }
  void SetCaption(Text v);
  bool AutoSize() const noexcept { return auto_size_; }
  void SetAutoSize(bool v);
  int BackStyle() const noexcept { return back_style_; }
  void SetBackStyle(int v) { Set(back_style_, v, "BackStyle"); }
  int Alignment() const noexcept { return alignment_; }
  void SetAlignment(int v) { Set(alignment_, v, "Alignment"); }
  bool WordWrap() const noexcept { return word_wrap_; }
  void SetWordWrap(bool v) { Set(word_wrap_, v, "WordWrap"); }

  // Takes the size of the caption now (what AutoSize does on every change).
  void SizeToCaption();

 protected:
  void CopyFrom(const Control& other) override;
  void FontChanged() override;

 private:
  void FitIfAutoSize();

  Text caption_;
  bool auto_size_ = false;
  int back_style_ = vbOpaque;
  int alignment_ = vbLeftJustify;
  bool word_wrap_ = false;
};

// A straight line from (X1, Y1) to (X2, Y2). Its Left/Top/Width/Height are not used.
class Line : public Control {
 public:
  Line() { SetBorderStyle(vbBSSolid); }
  const char* TypeName() const noexcept override { return "Line"; }
  bool HitTestable() const noexcept override { return false; }

  float X1() const noexcept { return x1_; }
  float Y1() const noexcept { return y1_; }
  float X2() const noexcept { return x2_; }
  float Y2() const noexcept { return y2_; }
  void SetX1(float v) { Set(x1_, v, "X1"); }
  void SetY1(float v) { Set(y1_, v, "Y1"); }
  void SetX2(float v) { Set(x2_, v, "X2"); }
  void SetY2(float v) { Set(y2_, v, "Y2"); }
  // Both ends at once.
  void SetEnds(float x1, float y1, float x2, float y2);

  Color BorderColor() const noexcept { return border_color_; }
  void SetBorderColor(Color v) { Set(border_color_, v, "BorderColor"); }
  int BorderWidth() const noexcept { return border_width_; }
  void SetBorderWidth(int v) { Set(border_width_, v, "BorderWidth"); }
  // BorderStyle is the pen: vbBSSolid (the default), vbBSDash, vbBSDot; 0 draws nothing.

 protected:
  void CopyFrom(const Control& other) override;

 private:
  float x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
  Color border_color_ = vbWindowText;
  int border_width_ = 1;
};

}  // namespace zv::forms
