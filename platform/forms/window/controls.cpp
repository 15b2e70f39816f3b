/*
 * Changes to a text box store the new text, then announce it, then run on_change, so whoever is
 * told can already read the new value. The copy methods take over fields directly, after the base
 * class has copied its share.
 */
#include "platform/forms/window/controls.h"

namespace zv::forms {

TextBox::TextBox() {
  // A text box is a window-coloured field with a sunken border, not button face.
  SetBackColor(vbWindowBackground);
  SetForeColor(vbWindowText);
  SetBorderStyle(vbFixedSingle);
}

void TextBox::AppendText(std::string_view more) {
  if (more.empty()) return;
  text_.append(more);
  Changed("Text");
  if (on_change) on_change(*this);
}

void TextBox::SetText(Text v) {
  // Setting the same text again is silent.
  if (text_ == v) return;
  text_ = std::move(v);
  Changed("Text");
  if (on_change) on_change(*this);
}

void TextBox::CopyFrom(const Control& other) {
  Control::CopyFrom(other);
  // The cast is unchecked, so `other` must really be a TextBox.
  const auto& o = static_cast<const TextBox&>(other);
  text_ = o.text_;
  multi_line_ = o.multi_line_;
  scroll_bars_ = o.scroll_bars_;
  on_change = o.on_change;
}

void CommandButton::Click() {
  if (on_click) on_click(*this);
}

void CommandButton::CopyFrom(const Control& other) {
  Control::CopyFrom(other);
  caption_ = static_cast<const CommandButton&>(other).caption_;
}

}  // namespace zv::forms
