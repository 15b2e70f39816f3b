// The conversion rules of the automation types, each in one place.
//
// Every function either returns the converted value or throws Error: 13 (type
// mismatch) for a value that cannot be read as the target type, 6 (overflow)
// for one that does not fit, 94 (invalid use of Null) for Null.
// Dates read and write in the US-English locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/automation/error.h"
#include "platform/automation/variant.h"

namespace zv::automation {

inline constexpr std::int32_t kInvalidUseOfNull = 94;

std::int32_t ToLong(const Variant& v);     // halves to even; text read as a number
std::int16_t ToInteger(const Variant& v);  // 16-bit, halves to even
double ToDouble(const Variant& v);
Currency ToCurrency(const Variant& v);     // rounded to four decimals, halves to even
bool ToBoolean(const Variant& v);          // numbers: non-zero; text "True"/"False" or a number
Text ToText(const Variant& v);             // Null is an error; Empty is ""
Date ToDate(const Variant& v);             // text by ParseDate; numbers as serials

// Whether v converts to a date: a Date, or text that ParseDate reads. Numbers
// are no dates; "False" and "" are no dates.
bool IsDate(const Variant& v);
// Reads US month/day/year, ISO yyyy-mm-dd (also with 'T' or a blank before the
// time), with or without a time "h:mm[:ss] [AM|PM]", or a time alone.
std::optional<Date> ParseDate(std::string_view text);

// General date (what ToText gives a date): "m/d/yyyy h:mm:ss AM"; the date alone
// at midnight; the time alone on the zero date, so serial 0 reads "12:00:00 AM".
Text FormatGeneralDate(Date d);
Text FormatShortDate(Date d);   // "m/d/yyyy"
Text FormatHhNn(Date d);        // "hh:nn", 24-hour, two digits each
Text FormatIsoDateTime(Date d); // "yyyy-mm-ddThh:mm:ss"

// Upper-case hexadecimal; negative numbers as their eight-digit two's complement.
Text Hex(std::int32_t n);

// Calendar helpers on the automation date scale.
Date MakeDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
struct DateParts {
  int year, month, day, hour, minute, second;
};
DateParts SplitDate(Date d);
Date Now();

}  // namespace zv::automation
