// The automation value types: Text, Date, Currency and the Variant that carries
// any of them across a late-bound call, a recordset field or a parameter.
//
// A Variant is a plain value: copying it copies the value (an object is shared,
// not cloned). It is not thread-safe beyond what a std::string is.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>

namespace zv::com {
class Object;
}

namespace zv::automation {

// Text is UTF-8. Where the system counts characters it counts code points.
using Text = std::string;

// The automation date: days since 30 December 1899, the time of day as the
// fraction. Serial 0 is the zero date, serial 2 is 1 January 1900.
struct Date {
  double serial = 0.0;
  friend auto operator<=>(const Date&, const Date&) = default;
};

// A fixed-point money value held in ten-thousandths.
struct Currency {
  std::int64_t scaled = 0;
  static constexpr std::int64_t kScale = 10000;
  friend auto operator<=>(const Currency&, const Currency&) = default;
};

enum class VarType {
  Empty,
  Null,
  Integer,  // 16-bit
  Long,     // 32-bit
  Double,
  Currency,
  Date,
  Text,
  Boolean,
  Object,
  Missing,  // an optional argument the caller left out
};

using ObjectPtr = std::shared_ptr<com::Object>;

class Variant {
 public:
  struct NullTag {
    friend bool operator==(NullTag, NullTag) = default;
  };
  struct MissingTag {
    friend bool operator==(MissingTag, MissingTag) = default;
  };
  // Alternatives in VarType order.
  using Storage = std::variant<std::monostate, NullTag, std::int16_t, std::int32_t, double,
                               Currency, Date, Text, bool, ObjectPtr, MissingTag>;

  Variant() noexcept = default;  // Empty
  Variant(std::int16_t v) : v_(v) {}
  Variant(std::int32_t v) : v_(v) {}
  Variant(double v) : v_(v) {}
  Variant(Currency v) : v_(v) {}
  Variant(Date v) : v_(v) {}
  Variant(Text v) : v_(std::move(v)) {}
  Variant(const char* v) : v_(Text(v)) {}
  Variant(std::string_view v) : v_(Text(v)) {}
  Variant(bool v) : v_(v) {}
  Variant(ObjectPtr v) : v_(std::move(v)) {}
  template <class T>
  Variant(std::shared_ptr<T> v) : v_(ObjectPtr(std::move(v))) {}
  // Wider integers would be silently narrowed; say which type is meant.
  Variant(std::int64_t) = delete;
  Variant(std::uint32_t) = delete;

  static Variant Null() { return Variant(NullTag{}); }
  static Variant Missing() { return Variant(MissingTag{}); }

  VarType type() const noexcept { return static_cast<VarType>(v_.index()); }
  bool IsEmpty() const noexcept { return type() == VarType::Empty; }
  bool IsNull() const noexcept { return type() == VarType::Null; }
  bool IsMissing() const noexcept { return type() == VarType::Missing; }
  bool IsObject() const noexcept { return type() == VarType::Object; }

  template <class T>
  bool holds() const noexcept {
    return std::holds_alternative<T>(v_);
  }
  // The stored alternative; throws std::bad_variant_access when another is held.
  // Use the conversions in conversions.h to read a value of any type.
  template <class T>
  const T& as() const {
    return std::get<T>(v_);
  }
  template <class T>
  T& as() {
    return std::get<T>(v_);
  }
  const Storage& storage() const noexcept { return v_; }

  // Same type and same value; objects compare by identity.
  friend bool operator==(const Variant&, const Variant&) = default;

 private:
  explicit Variant(NullTag t) : v_(t) {}
  explicit Variant(MissingTag t) : v_(t) {}
  Storage v_;
};

// The automation name of a type, as TypeName() gives it ("Long", "String", ...).
const char* TypeName(VarType t) noexcept;

}  // namespace zv::automation
