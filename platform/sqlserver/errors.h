// The embedded server's one error discipline: every failure it raises is an
// automation::Error with the source kErrorSource and the number kProviderError
// (or kLoginError for a refused login). Descriptions never hold a password,
// the catalogue's path or a parameter's value.
#pragma once

#include <cstdint>
#include <string>

#include "platform/automation/error.h"

namespace zv::sqlserver {

// The error source of every error this server raises.
inline constexpr const char* kErrorSource = "OLE DB Provider for SQL Server";
// Error numbers: a provider failure and a refused login (as the data layer numbers them).
inline constexpr std::int32_t kProviderError = static_cast<std::int32_t>(0x80040E14u);
inline constexpr std::int32_t kLoginError = static_cast<std::int32_t>(0x80040E4Du);

// The server's error with its source and number.
[[noreturn]] void Fail(std::string description);

}  // namespace zv::sqlserver
