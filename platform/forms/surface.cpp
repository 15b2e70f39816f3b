/*
 * Keeps the controls of a surface, reports their life and changes to an attached backend, and
 * routes mouse input to the control under the point or to the surface itself. The surface owns the
 * controls in one list whose order is also the stacking order, the last one being in front.
 * Control arrays hold plain pointers into that list and go through Adopt and Remove, so their own
 * index must be kept in step with it. Without a backend everything works the same, just
 * unannounced.
 */
#include "platform/forms/surface.h"

#include <algorithm>

#include "platform/forms/backend.h"

namespace zv::forms {

using automation::Error;

namespace {

Error ElementMissing(int index) {
  return Error(kControlArrayElementMissing, "",
               "Control array element '" + std::to_string(index) + "' doesn't exist");
}

}  // namespace

Surface::Surface(std::string name) : name_(std::move(name)) {}

Surface::~Surface() {
  // Told here in the body, while the controls and the name still exist; the members are destroyed
  // afterwards.
  if (backend_ != nullptr) backend_->SurfaceDetached(*this);
}

// Surface, name and index are set before the announcement, so the backend can already ask for
// them. The new control goes to the end of the list and is thus in front.
void Surface::Adopt(std::unique_ptr<Control> c, std::string name, int index) {
  c->surface_ = this;
  c->name_ = std::move(name);
  c->index_ = index;
  Control& ref = *c;
  controls_.push_back(std::move(c));
  if (backend_ != nullptr) backend_->ControlCreated(ref);
}

void Surface::Remove(Control& c) {
  auto it = std::find_if(controls_.begin(), controls_.end(),
                         [&](const std::unique_ptr<Control>& p) { return p.get() == &c; });
  if (it == controls_.end()) return;
  // Announced before the erase, because erasing destroys the control and leaves every pointer to
  // it dangling.
  if (backend_ != nullptr) backend_->ControlDestroyed(c);
  controls_.erase(it);
}

std::vector<Control*> Surface::Controls() const {
  std::vector<Control*> out;
  out.reserve(controls_.size());
  for (const auto& c : controls_) out.push_back(c.get());
  return out;
}

Control* Surface::Find(std::string_view name, int index) const noexcept {
  for (const auto& c : controls_) {
    if (c->Name() == name && c->Index() == index) return c.get();
  }
  return nullptr;
}

Control* Surface::HitTest(float x, float y) const noexcept {
  // Walks from front to back, so the topmost match wins. A hidden or disabled control lets the
  // input through to whatever lies behind it.
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    const Control& c = **it;
    if (!c.Visible() || !c.Enabled() || !c.HitTestable()) continue;
    // Right and bottom edges are excluded: a control with Left 100 and Width 50 takes x from 100
    // up to but not including 150, so neighbours that touch never share a point.
    if (x >= c.Left() && x < c.Left() + c.Width() && y >= c.Top() && y < c.Top() + c.Height()) {
      return it->get();
    }
  }
  return nullptr;
}

void Surface::ZOrder(Control& c, int position) {
  auto it = std::find_if(controls_.begin(), controls_.end(),
                         [&](const std::unique_ptr<Control>& p) { return p.get() == &c; });
  if (it == controls_.end()) return;
  // Ownership is taken out first, so the erase removes an empty slot and the control stays at its
  // address.
  std::unique_ptr<Control> owned = std::move(*it);
  controls_.erase(it);
  if (position == 0) {
    controls_.push_back(std::move(owned));
  } else {
    controls_.insert(controls_.begin(), std::move(owned));
  }
  if (backend_ != nullptr) backend_->ControlChanged(c, "ZOrder");
}

void Surface::SetSize(float width, float height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  if (backend_ != nullptr) backend_->SurfaceChanged(*this, "Size");
}

void Surface::SetBackColor(Color c) {
  if (c == back_color_) return;
  back_color_ = c;
  if (backend_ != nullptr) backend_->SurfaceChanged(*this, "BackColor");
}

void Surface::SetBackend(Backend* backend) {
  if (backend == backend_) return;
  // The old backend is let go before the new one hears of the surface. The new one then gets the
  // surface first and its controls from back to front, which gives it the stacking order. A null
  // backend just detaches.
  if (backend_ != nullptr) backend_->SurfaceDetached(*this);
  backend_ = backend;
  if (backend_ == nullptr) return;
  backend_->SurfaceAttached(*this);
  for (const auto& c : controls_) backend_->ControlCreated(*c);
}

void Surface::ControlChanged(Control& c, std::string_view property) {
  if (backend_ != nullptr) backend_->ControlChanged(c, property);
}

// The two member pointers name the same event on the control and on the surface. A control that is
// hit uses up the input even when its handler is empty; the surface's own handler runs only when
// no control is hit.
void Surface::DispatchMouse(Control::MouseNotify Control::*member,
                            std::function<void(const MouseArgs&)> Surface::*own, int button,
                            int shift, float x, float y) {
  if (Control* c = HitTest(x, y)) {
    // Copied, so a handler that unloads its own control does not run a destroyed function.
    Control::MouseNotify handler = c->*member;
    // Points are made relative to the control: with Left 100 and Top 50, the point (130, 60)
    // arrives as (30, 10). Nothing may touch `c` after this call, since the handler may have
    // unloaded it.
    if (handler) handler(*c, MouseArgs{button, shift, x - c->Left(), y - c->Top()});
    return;
  }
  auto handler = this->*own;
  if (handler) handler(MouseArgs{button, shift, x, y});
}

void Surface::DispatchNotify(Control::Notify Control::*member, std::function<void()> Surface::*own,
                             float x, float y) {
  if (Control* c = HitTest(x, y)) {
    Control::Notify handler = c->*member;
    if (handler) handler(*c);
    return;
  }
  auto handler = this->*own;
  if (handler) handler();
}

void Surface::InjectMouseDown(int button, int shift, float x, float y) {
  DispatchMouse(&Control::on_mouse_down, &Surface::on_mouse_down, button, shift, x, y);
}
void Surface::InjectMouseMove(int button, int shift, float x, float y) {
  DispatchMouse(&Control::on_mouse_move, &Surface::on_mouse_move, button, shift, x, y);
}
void Surface::InjectMouseUp(int button, int shift, float x, float y) {
  DispatchMouse(&Control::on_mouse_up, &Surface::on_mouse_up, button, shift, x, y);
}
void Surface::InjectClick(float x, float y) {
  DispatchNotify(&Control::on_click, &Surface::on_click, x, y);
}
void Surface::InjectDblClick(float x, float y) {
  DispatchNotify(&Control::on_dbl_click, &Surface::on_dbl_click, x, y);
}

// Element 0 is an existing control that the array only points to. Giving it index 0 makes it an
// array element instead of a single control.
ControlArrayBase::ControlArrayBase(Surface& surface, std::string name, Control& element0)
    : surface_(surface), name_(std::move(name)) {
  element0.index_ = 0;
  elements_.emplace(0, &element0);
}

int ControlArrayBase::LBound() const noexcept {
  return elements_.begin()->first;
}
int ControlArrayBase::UBound() const noexcept {
  // The highest loaded index, not a count: with 0, 2 and 5 loaded it is 5.
  return elements_.rbegin()->first;
}

std::vector<int> ControlArrayBase::Indexes() const {
  std::vector<int> out;
  out.reserve(elements_.size());
  for (const auto& [index, control] : elements_) out.push_back(index);
  return out;
}

Control& ControlArrayBase::LoadElement(int index) {
  if (index < 0 || index > 32767) throw ElementMissing(index);
  if (Exists(index)) {
    throw Error(kObjectAlreadyLoaded, "", "Object already loaded");
  }
  std::unique_ptr<Control> element = NewElement();
  // The copy brings element 0's visibility along, so hiding comes after it. The field is set
  // directly because the element is not on a surface yet; Adopt announces it once it is complete.
  // The caller has to show it.
  element->CopyFrom(*elements_.at(0));
  element->visible_ = false;
  Control& ref = *element;
  elements_.emplace(index, &ref);
  surface_.Adopt(std::move(element), name_, index);
  return ref;
}

void ControlArrayBase::Unload(int index) {
  Control* c = FindElement(index);
  if (c == nullptr) throw ElementMissing(index);
  if (index == 0) {
    throw Error(kCannotUnloadDesignControl, "", "Can't unload controls created at design time");
  }
  // Dropped from the array first, so the backend's destroy notice no longer finds it there. The
  // surface still owns it until Remove destroys it.
  elements_.erase(index);
  surface_.Remove(*c);
}

Control& ControlArrayBase::Element(int index) const {
  Control* c = FindElement(index);
  if (c == nullptr) throw ElementMissing(index);
  return *c;
}

Control* ControlArrayBase::FindElement(int index) const noexcept {
  auto it = elements_.find(index);
  return it == elements_.end() ? nullptr : it->second;
}

void UserControl::PropertyChanged(std::string_view property) const {
  if (site_.property_changed) site_.property_changed(property);
}

// The arguments are passed as a mutable span, so what the host's handler writes into them is seen
// by the caller. Without a handler they stay as they are.
void UserControl::RaiseEvent(std::string_view event, std::span<Variant> args) const {
  if (site_.event) site_.event(event, args);
}

}  // namespace zv::forms
