// Building a class's member table from C++ callables, so that a class states
// its dispatch interface in one place and in dispatch order:
//
//   const ClassInfo& cThing::GetClassInfo() const {
//     static const ClassInfo info = ClassBuilder<cThing>("cThing")
//         .Method("Load", [](cThing& self, std::span<Variant> a) { self.Load(ToLong(Arg(a, 0))); })
//         .Get("Item", &cThing::Item).Default()
//         .Property("ConnKey", &cThing::conn_key_)
//         .Get("NewEnum", [](cThing& self) { return self.NewEnum(); }).NewEnum()
//         .Build();
//     return info;
//   }
//
// A callable takes the object (T&) and, optionally, the argument span; it may
// return void, a Variant or anything a Variant is built from. A put callable
// takes (T&, std::span<Variant>) with the value last, or (T&, const Variant&)
// for the value alone. Member function pointers work in the same shapes.
// Dispatch ids follow the order in which names first appear, from 1; a get and
// a put of one name share theirs; Default() and NewEnum() give the last named
// member the ids 0 and -4. The builder is a plain value used by one thread;
// the ClassInfo it builds is immutable.
#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/automation/conversions.h"
#include "platform/com/object.h"

namespace zv::com {

// Converts a Variant to a field's C++ type by the automation rules (Long,
// Integer, Double, Currency, Date, Text, Boolean, an object reference, or the
// Variant itself). Throws the conversion's Error and leaves nothing changed.
template <class M>
M VariantTo(const Variant& v) {
  using automation::Currency;
  using automation::Date;
  if constexpr (std::is_same_v<M, Variant>) {
    return v;
  } else if constexpr (std::is_same_v<M, bool>) {
    return automation::ToBoolean(v);
  } else if constexpr (std::is_same_v<M, std::int16_t>) {
    return automation::ToInteger(v);
  } else if constexpr (std::is_same_v<M, std::int32_t>) {
    return automation::ToLong(v);
  } else if constexpr (std::is_same_v<M, double>) {
    return automation::ToDouble(v);
  } else if constexpr (std::is_same_v<M, Currency>) {
    return automation::ToCurrency(v);
  } else if constexpr (std::is_same_v<M, Date>) {
    return automation::ToDate(v);
  } else if constexpr (std::is_same_v<M, Text>) {
    return automation::ToText(v);
  } else if constexpr (std::is_same_v<M, ObjectPtr>) {
    // Nothing is a valid value for an object reference.
    if (v.IsObject()) return v.as<ObjectPtr>();
    return ToObject(v);
  } else {
    // std::shared_ptr<SomeClass>
    using Pointee = typename M::element_type;
    static_assert(std::is_base_of_v<Object, Pointee>, "no Variant conversion to this type");
    if (v.IsObject() && !v.as<ObjectPtr>()) return nullptr;
    M typed = std::dynamic_pointer_cast<Pointee>(ToObject(v));
    if (!typed) throw automation::MakeError(automation::errors::kTypeMismatch);
    return typed;
  }
}

namespace internal {

template <class R>
Variant ToResult(R&& r) {
  if constexpr (std::is_same_v<std::decay_t<R>, Variant>) {
    return std::forward<R>(r);
  } else {
    return Variant(std::forward<R>(r));
  }
}

// Calls f with the object and, when it takes them, the arguments.
template <class T, class F>
Variant Call(F& f, T& self, std::span<Variant> args) {
  if constexpr (std::is_invocable_v<F&, T&, std::span<Variant>>) {
    using R = std::invoke_result_t<F&, T&, std::span<Variant>>;
    if constexpr (std::is_void_v<R>) {
      std::invoke(f, self, args);
      return Variant();
    } else {
      return ToResult(std::invoke(f, self, args));
    }
  } else {
    static_assert(std::is_invocable_v<F&, T&>,
                  "a member callable takes (T&) or (T&, std::span<Variant>)");
    using R = std::invoke_result_t<F&, T&>;
    if constexpr (std::is_void_v<R>) {
      std::invoke(f, self);
      return Variant();
    } else {
      return ToResult(std::invoke(f, self));
    }
  }
}

inline std::string LowerName(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return out;
}

}  // namespace internal

template <class T>
class ClassBuilder {
  static_assert(std::is_base_of_v<Object, T>, "ClassBuilder builds tables of com::Object classes");

 public:
  // interface_name defaults to "_" + name, the dual interface's name.
  explicit ClassBuilder(std::string name, std::string interface_name = {})
      : name_(std::move(name)),
        interface_name_(interface_name.empty() ? "_" + name_ : std::move(interface_name)) {}

  template <class F>
  ClassBuilder& Method(std::string name, F f) {
    return Add(std::move(name), MemberKind::Method,
               [f = std::move(f)](Object& self, std::span<Variant> args) mutable {
                 return internal::Call(f, static_cast<T&>(self), args);
               });
  }

  template <class F>
  ClassBuilder& Get(std::string name, F f) {
    return Add(std::move(name), MemberKind::PropertyGet,
               [f = std::move(f)](Object& self, std::span<Variant> args) mutable {
                 return internal::Call(f, static_cast<T&>(self), args);
               });
  }

  template <class F>
  ClassBuilder& Put(std::string name, F f) {
    if constexpr (std::is_invocable_v<F&, T&, std::span<Variant>>) {
      return Add(std::move(name), MemberKind::PropertyPut,
                 [f = std::move(f)](Object& self, std::span<Variant> args) mutable {
                   if (args.empty()) {
                     throw automation::MakeError(automation::errors::kArgumentNotOptional);
                   }
                   std::invoke(f, static_cast<T&>(self), args);
                   return Variant();
                 });
    } else {
      static_assert(std::is_invocable_v<F&, T&, const Variant&>,
                    "a put callable takes (T&, std::span<Variant>) or (T&, const Variant&)");
      return Add(std::move(name), MemberKind::PropertyPut,
                 [f = std::move(f)](Object& self, std::span<Variant> args) mutable {
                   if (args.empty()) {
                     throw automation::MakeError(automation::errors::kArgumentNotOptional);
                   }
                   std::invoke(f, static_cast<T&>(self), std::as_const(args.back()));
                   return Variant();
                 });
    }
  }

  // A read/write property over a field, converting by VariantTo on put.
  template <class M>
  ClassBuilder& Property(std::string name, M T::*field) {
    ReadOnly(name, field);
    return Put(std::move(name),
               [field](T& self, const Variant& v) { self.*field = VariantTo<M>(v); });
  }
  template <class M>
  ClassBuilder& ReadOnly(std::string name, M T::*field) {
    return Get(std::move(name), [field](T& self) { return Variant(self.*field); });
  }

  // The last named member (every kind of it) becomes the default member.
  ClassBuilder& Default() { return Renumber(DISPID_VALUE, false); }
  // The last named member becomes the hidden enumerator member.
  ClassBuilder& NewEnum() { return Renumber(DISPID_NEWENUM, true); }
  // The last named member is hidden from object browsers.
  ClassBuilder& Hidden() {
    for (Member& m : members_) {
      if (internal::LowerName(m.name) == last_lower_) m.hidden = true;
    }
    return *this;
  }

  ClassInfo Build() { return ClassInfo(std::move(name_), std::move(interface_name_), members_); }

 private:
  ClassBuilder& Add(std::string name, MemberKind kind, Invoker invoke) {
    std::string lower = internal::LowerName(name);
    std::int32_t dispid = 0;
    bool known = false;
    for (const Member& m : members_) {
      if (internal::LowerName(m.name) == lower) {
        dispid = m.dispid;
        known = true;
        break;
      }
    }
    if (!known) dispid = next_dispid_++;
    members_.push_back(Member{std::move(name), kind, dispid, std::move(invoke), false});
    last_lower_ = std::move(lower);
    return *this;
  }

  ClassBuilder& Renumber(std::int32_t dispid, bool hidden) {
    for (Member& m : members_) {
      if (internal::LowerName(m.name) == last_lower_) {
        m.dispid = dispid;
        m.hidden = m.hidden || hidden;
      }
    }
    return *this;
  }

  std::string name_;
  std::string interface_name_;
  std::vector<Member> members_;
  std::string last_lower_;
  std::int32_t next_dispid_ = 1;
};

}  // namespace zv::com
