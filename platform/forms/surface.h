// The container side of the controls: a `Surface` holds controls in stacking order and
// routes the user's mouse input to the control under the pointer; `ControlArray<T>` is an
// element array whose element 0 is the template; `UserControl` is a surface that a host
// places as one control, with the container services it needs (the property bag
// notifications, the ambient user mode, property-changed notification and raising events
// to the host).
//
// A surface owns its controls; a control lives until it is unloaded or the surface ends.
// A surface talks to at most one backend (backend.h), which it tells of every control
// created, changed or destroyed; a backend feeds user input back through the `Inject...`
// members. Everything runs on the thread that owns the surface; nothing locks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/error.h"
#include "platform/automation/variant.h"
#include "platform/forms/control.h"

namespace zv::forms {

using automation::Variant;

class Backend;
class PropertyBag;

// Container error numbers for element arrays.
inline constexpr std::int32_t kControlArrayElementMissing =
    340;  // "Control array element 'n' doesn't exist"
inline constexpr std::int32_t kObjectAlreadyLoaded = 360;        // "Object already loaded"
inline constexpr std::int32_t kCannotUnloadDesignControl = 362;  // element 0 stays

class Surface {
 public:
  explicit Surface(std::string name = "Surface");
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  virtual ~Surface();

  const std::string& Name() const noexcept { return name_; }

  // Creates a control of type T on top of the others, visible, and announces it to the
  // backend. The reference stays valid until the control is removed or the surface ends.
  template <class T>
  T& Add(std::string name) {
    auto owned = std::make_unique<T>();
    T& ref = *owned;
    std::unique_ptr<Control> control = std::move(owned);
    Adopt(std::move(control), std::move(name), -1);
    return ref;
  }
  // Removes a control and tells the backend; references to it dangle afterwards.
  void Remove(Control& c);

  // The controls in stacking order, bottom first.
  std::vector<Control*> Controls() const;
  // The first control of that name (and index, -1 for a single control), or null.
  Control* Find(std::string_view name, int index = -1) const noexcept;
  // The topmost visible, enabled control that the mouse can land on at (x, y), or null.
  Control* HitTest(float x, float y) const noexcept;
  // Stacking order: position 0 brings c to the front, 1 sends it to the back.
  void ZOrder(Control& c, int position);

  float Width() const noexcept { return width_; }
  float Height() const noexcept { return height_; }
  void SetSize(float width, float height);
  Color BackColor() const noexcept { return back_color_; }
  void SetBackColor(Color c);

  // Attaches a backend (null detaches). The backend is told of the surface and of every
  // control already on it, so a surface built before it has a window still shows. The
  // backend must outlive the surface or be detached first.
  void SetBackend(Backend* backend);
  Backend* GetBackend() const noexcept { return backend_; }

  // User input, in twips on this surface. The control under the point (HitTest) receives
  // the notification with the point moved into its own coordinates; where there is none,
  // the surface's own handler receives it. A handler's error reaches the caller.
  void InjectMouseDown(int button, int shift, float x, float y);
  void InjectMouseMove(int button, int shift, float x, float y);
  void InjectMouseUp(int button, int shift, float x, float y);
  void InjectClick(float x, float y);
  void InjectDblClick(float x, float y);

  // The surface's own notifications (the mouse where no control is).
  std::function<void(const MouseArgs&)> on_mouse_down;
  std::function<void(const MouseArgs&)> on_mouse_move;
  std::function<void(const MouseArgs&)> on_mouse_up;
  std::function<void()> on_click;
  std::function<void()> on_dbl_click;

  // Called by controls when a property changed; forwards to the backend.
  void ControlChanged(Control& c, std::string_view property);

 private:
  friend class ControlArrayBase;
  void Adopt(std::unique_ptr<Control> c, std::string name, int index);
  void DispatchMouse(Control::MouseNotify Control::*member,
                     std::function<void(const MouseArgs&)> Surface::*own, int button, int shift,
                     float x, float y);
  void DispatchNotify(Control::Notify Control::*member, std::function<void()> Surface::*own,
                      float x, float y);

  std::string name_;
  std::vector<std::unique_ptr<Control>> controls_;  // bottom first
  float width_ = 4800, height_ = 3600;
  Color back_color_ = vbButtonFace;
  Backend* backend_ = nullptr;
};

// The untyped part of an element array: which indexes are loaded.
class ControlArrayBase {
 public:
  ControlArrayBase(const ControlArrayBase&) = delete;
  ControlArrayBase& operator=(const ControlArrayBase&) = delete;

  const std::string& Name() const noexcept { return name_; }
  // The number of elements, element 0 included.
  int Count() const noexcept { return static_cast<int>(elements_.size()); }
  int LBound() const noexcept;
  int UBound() const noexcept;
  bool Exists(int index) const noexcept { return elements_.count(index) != 0; }
  // The loaded indexes in ascending order.
  std::vector<int> Indexes() const;

  // Adds element `index` as a copy of element 0's properties and handlers, hidden, on top
  // of the surface, and announces it. Fails with 360 ("Object already loaded") when the
  // index is in use and with 340 when it is outside 0 to 32767; nothing changes then.
  Control& LoadElement(int index);
  // Removes element `index`. Fails with 340 ("Control array element 'n' doesn't exist")
  // when there is none and with 362 for element 0, which stays; nothing changes then.
  void Unload(int index);

 protected:
  ControlArrayBase(Surface& surface, std::string name, Control& element0);
  Control& Element(int index) const;  // 340 when missing
  Control* FindElement(int index) const noexcept;

 private:
  virtual std::unique_ptr<Control> NewElement() const = 0;

  Surface& surface_;
  std::string name_;
  std::map<int, Control*> elements_;
};

// An element array of T. Element 0 is created with the array, visible, and is the
// template of every element loaded later.
template <class T>
class ControlArray final : public ControlArrayBase {
 public:
  // Creates element 0 on `surface`.
  ControlArray(Surface& surface, std::string name)
      : ControlArrayBase(surface, name, surface.Add<T>(name)) {}

  // The element at `index`; error 340 when it is not loaded.
  T& operator()(int index) const { return static_cast<T&>(Element(index)); }
  T* Find(int index) const noexcept { return static_cast<T*>(FindElement(index)); }
  // Loads element `index` (see LoadElement) and returns it.
  T& Load(int index) { return static_cast<T&>(LoadElement(index)); }

 private:
  std::unique_ptr<Control> NewElement() const override { return std::make_unique<T>(); }
};

// The host's side of a placed user control: whether the host runs (user mode) or is being
// designed, and where property changes and events go. Unset callbacks drop the news.
struct ControlSite {
  bool user_mode = true;
  std::function<void(std::string_view property)> property_changed;
  // The event's name and its arguments, by reference: a handler may write them back.
  std::function<void(std::string_view event, std::span<Variant> args)> event;
};

// A surface that a host places as one control. The host calls InitProperties for a new
// instance, ReadProperties to restore one and WriteProperties to save it; the control
// overrides them. The control reaches its host through Ambient, PropertyChanged and
// RaiseEvent.
class UserControl : public Surface {
 public:
  struct AmbientProperties {
    bool UserMode = true;
  };

  explicit UserControl(std::string name) : Surface(std::move(name)) {}

  // The host's site (copied). Without one, the user mode is true and news are dropped.
  void SetSite(ControlSite site) { site_ = std::move(site); }
  const ControlSite& Site() const noexcept { return site_; }

  virtual void InitProperties() {}
  virtual void ReadProperties(const PropertyBag& bag) { (void)bag; }
  virtual void WriteProperties(PropertyBag& bag) const { (void)bag; }

  AmbientProperties Ambient() const noexcept { return {site_.user_mode}; }
  // Tells the host that `property` changed (it marks its saved state stale).
  void PropertyChanged(std::string_view property) const;
  // Delivers an event to the host; the host's handler runs before this returns and its
  // error reaches the caller.
  void RaiseEvent(std::string_view event, std::span<Variant> args = {}) const;

 private:
  ControlSite site_;
};

}  // namespace zv::forms
