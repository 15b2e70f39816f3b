// The error that every layer raises: a number, a source and a description, as an
// automation error carries them to a late-bound caller. Error is an immutable
// value; the functions here keep no state and are safe on any thread.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "platform/automation/variant.h"

namespace zv::automation {

namespace errors {
inline constexpr std::int32_t kInvalidProcedureCall = 5;
inline constexpr std::int32_t kOverflow = 6;
inline constexpr std::int32_t kSubscriptOutOfRange = 9;
inline constexpr std::int32_t kTypeMismatch = 13;
inline constexpr std::int32_t kObjectNotSet = 91;
inline constexpr std::int32_t kInvalidUseOfNull = 94;
inline constexpr std::int32_t kCannotCreateObject = 429;
inline constexpr std::int32_t kObjectDoesNotSupport = 438;
inline constexpr std::int32_t kArgumentNotOptional = 449;
inline constexpr std::int32_t kWrongNumberOfArguments = 450;
// The component error base (0x800403E8) plus 1001's first step: what the
// business objects raise after reporting a failure.
inline constexpr std::int32_t kComponentFailure = static_cast<std::int32_t>(0x800403E9u);
// Generic failure of a platform service (E_FAIL).
inline constexpr std::int32_t kFail = static_cast<std::int32_t>(0x80004005u);
// An object used from a thread other than the one it belongs to (RPC_E_WRONG_THREAD).
inline constexpr std::int32_t kWrongThread = static_cast<std::int32_t>(0x8001010Eu);
}  // namespace errors

class Error : public std::runtime_error {
 public:
  Error(std::int32_t number, Text source, Text description)
      : std::runtime_error(description),
        number_(number),
        source_(std::move(source)),
        description_(std::move(description)) {}

  std::int32_t number() const noexcept { return number_; }
  const Text& source() const noexcept { return source_; }
  const Text& description() const noexcept { return description_; }

 private:
  std::int32_t number_;
  Text source_;
  Text description_;
};

// The standard description of a well-known number ("Type mismatch", "Overflow",
// ...), or "Automation error" for any other.
Text StandardDescription(std::int32_t number);

// An Error with the standard description and an empty source.
Error MakeError(std::int32_t number);
// The same, with a detail after the standard description ("...: detail"), for
// a message that names what failed (the ProgID that could not be created).
Error MakeError(std::int32_t number, std::string_view detail);

}  // namespace zv::automation
