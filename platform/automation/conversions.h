// The conversion rules of the automation types, each in one place.
//
// Every To* function either returns the converted value or throws Error: 13
// (type mismatch) for a value that cannot be read as the target type, 6
// (overflow) for one that does not fit, 94 (invalid use of Null) for Null. A
// failed conversion leaves its argument untouched. Empty converts to 0, "",
// False and the zero date. Text read as a number may carry blanks around it,
// an exponent ("1e3") or a hexadecimal ("&H1F") or octal ("&O17") prefix.
// Dates read and write in the US-English locale. The functions keep no state
// and are safe on any thread (Now() reads the local clock).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/automation/error.h"
#include "platform/automation/variant.h"

namespace zv::automation {

using errors::kInvalidUseOfNull;

std::int32_t ToLong(const Variant& v);     // halves to even; text read as a number
std::int16_t ToInteger(const Variant& v);  // 16-bit, halves to even
double ToDouble(const Variant& v);
Currency ToCurrency(const Variant& v);  // rounded to four decimals, halves to even
bool ToBoolean(const Variant& v);       // numbers: non-zero; text "True"/"False" or a number
Text ToText(const Variant& v);          // Null is an error; Empty is ""
Date ToDate(const Variant& v);          // text by ParseDate; numbers as serials

// Whether two names are equal with ASCII letters compared without case: the
// rule for member, field, parameter, procedure and property names.
bool EqualsNoCase(std::string_view a, std::string_view b) noexcept;
// The name with its ASCII letters in lower case: the key under which a name
// compared by EqualsNoCase is kept.
std::string LowerAscii(std::string_view name);
// Reads a text in quotes at text[*at], which is the opening quote (' or "):
// inside, the quote written twice stands for itself. On success *value holds
// the text and *at the position after the closing quote; false when the text
// ends before its closing quote (*at and *value are then undefined).
bool ReadQuoted(std::string_view text, std::size_t* at, std::string* value);

// Reads text as a number by the rules above; nullopt when it is none ("" is none).
std::optional<double> ParseNumber(std::string_view text);
// Whether ToDouble would succeed (Empty counts as numeric, Null does not).
bool IsNumeric(const Variant& v);

// Text forms of the numeric types, as ToText writes them: a double as the
// shortest text that reads back to the same value ("0.5", "1E+20", "1E-05");
// currency with up to four decimals and no trailing zeros.
Text FormatDouble(double d);
Text FormatCurrency(Currency c);

// Whether v converts to a date: a Date, or text that ParseDate reads. Numbers
// are no dates; "False" and "" are no dates.
bool IsDate(const Variant& v);
// Reads US month/day/year (a two-digit year is 1930..2029), ISO yyyy-mm-dd (also
// with 'T' or a blank before the time), with or without a time
// "h:mm[:ss[.fff]] [AM|PM]", or a time alone (on the zero date). A date that
// the calendar does not have (2/30/2020) is nullopt, as is anything else.
std::optional<Date> ParseDate(std::string_view text);

// General date (what ToText gives a date): "m/d/yyyy h:mm:ss AM"; the date alone
// at midnight; the time alone on the zero date, so serial 0 reads "12:00:00 AM".
Text FormatGeneralDate(Date d);
// The date of a text as the database stores it, "yyyy-mm-dd hh:mm:ss" or
// "yyyy-mm-dd": what ParseDate answers for it, read without scanning. Nothing
// for text of any other form or a date or time the calendar or the clock does
// not have (ParseDate then says what the text is).
std::optional<Date> ParseIsoDate(std::string_view iso);
Text FormatShortDate(Date d);    // "m/d/yyyy"
Text FormatHhNn(Date d);         // "hh:nn", 24-hour, two digits each
Text FormatIsoDateTime(Date d);  // "yyyy-mm-ddThh:mm:ss"
// The same into *out (its buffer reused), with `separator` for the 'T'.
void FormatIsoDateTime(Date d, char separator, Text* out);

// Upper-case hexadecimal; negative numbers as their eight-digit two's complement.
Text Hex(std::int32_t n);

// Calendar helpers on the automation date scale. Before the zero date the
// serial's whole part counts days back and its fraction still counts the time
// forward (-1.25 is 29 December 1899, 6 AM), as the automation date does.
// MakeDate throws Error 5 for a date the calendar does not have or a year
// outside 100..9999; SplitDate rounds to the nearest second.
Date MakeDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
struct DateParts {
  int year, month, day, hour, minute, second;
};
DateParts SplitDate(Date d);
Date Now();

}  // namespace zv::automation
