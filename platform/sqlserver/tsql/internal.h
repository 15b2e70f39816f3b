// What the translator and the registered SQLite functions share: the server's
// conversions of text to its types, and its LIKE matcher. Each function is pure
// and safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sqlserver/tsql/tsql.h"

namespace zv::sqlserver::tsql::internal {

// The operations of the checked int and money arithmetic (tsql_int_ops,
// tsql_money_ops), by the codes the emitted text passes them.
enum class ArithOp { Add = 1, Sub = 2, Mul = 3, Div = 4, Mod = 5 };

// Throws Error(kCommandError, "", description).
[[noreturn]] void Fail(std::string description);

// Reads text as the server converts it to datetime: 'yyyymmdd', 'yyyy-mm-dd'
// (also with 'T' before the time) and 'm/d/yyyy' (month first, as under U.S.
// English), each optionally followed by a time "h:mm[:ss[.fff]] [AM|PM]";
// blanks around the text are ignored. Returns "yyyy-mm-dd hh:mm:ss" (the
// fraction of a second dropped), or nothing when the text is no such date.
std::optional<std::string> ParseDateTime(std::string_view text);

// Reads text as the server converts it to int: optional blanks and sign, then
// digits only. Nothing when it is no whole number or does not fit 32 bits.
std::optional<std::int32_t> ParseInt(std::string_view text);

// Reads a decimal number as money: ten-thousandths, rounded half away from
// zero past the fourth decimal. Nothing when the text is no number or too big.
std::optional<std::int64_t> ParseMoney(std::string_view text);

// Reads a number written in decimal or with an exponent.
std::optional<double> ParseFloat(std::string_view text);

// Money in ten-thousandths written with the given number of decimals (2 or 4),
// rounded half away from zero.
std::string FormatMoney(std::int64_t scaled, int decimals);

// Whether value matches a T-SQL LIKE pattern, without regard to case (ASCII
// letters), with trailing blanks of the value ignored. escape, when not zero,
// makes the character after it literal.
bool LikeMatch(std::string_view value, std::string_view pattern, char32_t escape = 0);

// The 1-based position (in characters) of the first match of a PATINDEX
// pattern in value, 0 when there is none.
std::int64_t PatIndex(std::string_view pattern, std::string_view value);

}  // namespace zv::sqlserver::tsql::internal
