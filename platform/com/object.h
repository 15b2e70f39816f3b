// Component objects: an object publishes a member table in dispatch order, and
// any caller can reach a member late-bound by name, as a script host does.
//
// A member's invoker receives the argument list as the caller wrote it, left to
// right. Arguments the caller left out arrive as Variant::Missing() or are absent
// from the end of the list; by-reference arguments are written back into the
// list. A property put receives its index arguments first and the new value
// last. Names match without regard to case. Objects are shared with
// std::shared_ptr; an object is used by one thread at a time. An object bound
// to an activity (BindActivity) is used on that activity's thread only, while
// the activity lasts: a late-bound call asked of it elsewhere, or after the
// activity ended, is refused before any of it runs (RequireEntry), from any
// thread. A ClassInfo is immutable once built and may be read from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/error.h"
#include "platform/automation/name_index.h"
#include "platform/automation/variant.h"
#include "platform/complus/context.h"

namespace zv::com {

using automation::ObjectPtr;
using automation::Text;
using automation::Variant;

enum class MemberKind { Method, PropertyGet, PropertyPut };

inline constexpr std::int32_t DISPID_VALUE = 0;
inline constexpr std::int32_t DISPID_NEWENUM = -4;

class Object;

using Invoker = std::function<Variant(Object& self, std::span<Variant> args)>;

struct Member {
  std::string name;
  MemberKind kind = MemberKind::Method;
  std::int32_t dispid = 0;
  Invoker invoke;
  bool hidden = false;
  // The member checks the entry itself (Object::RequireEntry, first thing or
  // inside its own error handler, so that a refusal is reported as any other
  // failure of the member is): a late-bound call leaves the check to it.
  bool checks_entry = false;
};

// The type information of one class: its name, its dispatch interface and its
// members in dispatch order. Built once per class (a function-local static, see
// class_builder.h) and shared by every instance.
class ClassInfo {
 public:
  // Builds the lookup index once; the members keep their order.
  ClassInfo(std::string name, std::string interface_name, std::vector<Member> members);

  const std::string& name() const noexcept { return name_; }
  const std::string& interface_name() const noexcept { return interface_name_; }
  const std::vector<Member>& members() const noexcept { return members_; }

  // The member of that name and kind (case-insensitive), or null; of two
  // with one name and kind, the first in dispatch order. A lookup is one
  // NameIndex lookup and allocates nothing.
  const Member* Find(std::string_view name, MemberKind kind) const noexcept;
  const Member* FindDispid(std::int32_t dispid, MemberKind kind) const noexcept;

 private:
  // The members of one kind: their names indexed, and the member each name
  // stands for.
  struct KindIndex {
    automation::NameIndex names;
    std::vector<std::uint32_t> members;
  };
  std::string name_;
  std::string interface_name_;
  std::vector<Member> members_;
  std::array<KindIndex, 3> by_kind_;  // by MemberKind
};

class Object : public std::enable_shared_from_this<Object> {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  virtual const ClassInfo& GetClassInfo() const = 0;

  // Refuses work asked of the object on the calling thread when the object is
  // bound to an activity that cannot take it here (another thread's, or one
  // that has ended): dooms that activity when it goes on, and throws
  // kWrongThread saying why (ObjectContext::RequireItsThread). Returns at
  // once otherwise: one test for an unbound object, one compare more for a
  // bound one; no lock. Any thread may call it.
  void RequireEntry() const {
    if (activity_ != nullptr) [[unlikely]]
      activity_->RequireItsThread();
  }
  // The context of the activity the object is bound to, or null.
  complus::ObjectContext* activity() const noexcept { return activity_; }

 protected:
  // Binds the object to the activity of `context` (null: to none), what an
  // object that takes its activity's context does when activated and
  // deactivated. The object keeps the context alive for as long as it is
  // bound to it.
  void BindActivity(complus::ObjectContext* context) noexcept { activity_ = context; }

 private:
  complus::ObjectContext* activity_ = nullptr;
};

// Late-bound call: finds the member by name and kind and invokes it. As a
// script host does, a method call finds a property get of that name and a
// property get finds a method. An unknown member is error 438 (naming the
// member); a member that fails raises its own error. By-reference arguments
// the member wrote stay written in args, also when it fails afterwards. An
// object that cannot take the call on this thread (RequireEntry) refuses it
// before the member runs, unless the member checks the entry itself.
Variant Invoke(Object& obj, std::string_view name, MemberKind kind, std::span<Variant> args);
Variant InvokeDispid(Object& obj, std::int32_t dispid, MemberKind kind, std::span<Variant> args);

// Conveniences over Invoke for arguments passed by value.
Variant CallMethod(Object& obj, std::string_view name, std::vector<Variant> args = {});
Variant GetProperty(Object& obj, std::string_view name, std::vector<Variant> args = {});
void PutProperty(Object& obj, std::string_view name, Variant value, std::vector<Variant> args = {});

// The object inside a Variant; error 91 when it holds none (Empty, or an
// object reference that is Nothing), 13 when it holds something else.
ObjectPtr ToObject(const Variant& v);

// What TypeName() answers: the class name for an object, "Nothing" for a null
// object reference, else the automation name of the type.
Text TypeName(const Variant& v);

// Argument helpers for invokers. Arg answers Missing for an argument the caller
// left out (absent or Missing); ArgOr answers the fallback then; RequiredArg
// raises error 449. SetByRef writes a by-reference argument back when the
// caller passed it and does nothing otherwise.
const Variant& Arg(std::span<const Variant> args, std::size_t i) noexcept;
Variant ArgOr(std::span<const Variant> args, std::size_t i, Variant fallback);
const Variant& RequiredArg(std::span<const Variant> args, std::size_t i);
bool IsArgMissing(std::span<const Variant> args, std::size_t i) noexcept;
void SetByRef(std::span<Variant> args, std::size_t i, Variant value);

// An enumerator over a snapshot of values (the object NewEnum answers).
// Late-bound: Next(out item) As Boolean, Reset.
class Enumerator : public Object {
 public:
  explicit Enumerator(std::vector<Variant> items) : items_(std::move(items)) {}
  // Next value into *out; false at the end, leaving *out untouched.
  bool Next(Variant* out);
  void Reset() noexcept { pos_ = 0; }
  const ClassInfo& GetClassInfo() const override;

 private:
  std::vector<Variant> items_;
  std::size_t pos_ = 0;
};

// Walks what obj's enumerator member (DISPID -4) yields, as For Each does.
// An object without one is error 438; an enumerator member that answers no
// Enumerator is error 13.
void ForEach(Object& obj, const std::function<void(const Variant&)>& visit);

}  // namespace zv::com
