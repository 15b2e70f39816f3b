// The module that every business object shares: the connection string of a
// connection key, the error report of a failed operation, and the two error
// styles the objects are written in.
//
// GetConnString reads the connection settings from the registry; HandleError
// writes one event-log entry, closes the operation's recordset, aborts the
// object's transaction and raises the library's one error code. The functions
// keep no state shared between threads; the memo of ScopedConnStringMemo
// belongs to the thread that made it.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/ado/ado.h"
#include "platform/automation/error.h"
#include "platform/complus/context.h"

namespace zv::core {

using automation::Text;
using automation::Variant;

// The connection key that stands for the standard connection.
inline constexpr const char* kDefaultConnKey = "default";
// The registry key under HKEY_LOCAL_MACHINE that holds one subkey per connection key.
inline constexpr const char* kSettingsKey = "SOFTWARE\\Tavrin\\";
// The event source of the library's reports.
inline constexpr const char* kEventSource = "Ziveviza";

// The connection string configured for `key`: the key's value "ConnectionString"
// when it has one, else the standard connection built from its "Server" and
// "Password" values. A key with neither, the empty key included, takes what
// "default" has; "" when not even "default" is configured (the command then
// fails with the data layer's error). Never fails; `key` is not changed.
Text GetConnString(const Text& key);

// A connection string as the objects hold it: shared and never changed.
using ConnStringPtr = std::shared_ptr<const Text>;

// What GetConnString answers, shared: for as long as the registry stays as it
// was, a thread asking again for the same key is answered the same string, at
// the cost of one look at whether the hive changed, and the objects that
// derive their connection string from one key hold one string between them.
ConnStringPtr SharedConnString(const Text& key);

// While one of these lives on a thread, GetConnString answers a key it has
// answered before from memory, without looking at the registry at all. A
// collection holds one around its row loop, so deriving every item's
// connection string costs one registry look per load, not one per row.
class ScopedConnStringMemo {
 public:
  ScopedConnStringMemo();
  ~ScopedConnStringMemo();
  ScopedConnStringMemo(const ScopedConnStringMemo&) = delete;
  ScopedConnStringMemo& operator=(const ScopedConnStringMemo&) = delete;

 private:
  friend ConnStringPtr SharedConnString(const Text& key);
  std::unordered_map<Text, ConnStringPtr> known_;
  ScopedConnStringMemo* previous_;
};

// The report text of a failure: CR LF "Module    : " label, CR LF "Error Code: 0x"
// the number in upper-case hexadecimal, CR LF "   Desc   : " description,
// CR LF "   Source : " source.
Text ErrorReport(const Text& label, std::int32_t number, const Text& description,
                 const Text& source);

// Reports a failed operation and raises the library's error: writes the report
// to the application event log, closes `recordset` when there is one (it stays
// referenced by its owner), calls SetAbort on `context` when there is one, then
// throws Error(0x800403E9, label, report). A failing log write, close or abort
// is skipped; the error is raised in every case.
[[noreturn]] void HandleError(const Text& label, std::int32_t number, const Text& description,
                              const Text& source, const complus::ObjectContextPtr& context,
                              const ado::RecordsetPtr& recordset);

// The number, description and source of a caught exception: an Error's own, or
// 0x80004005 with the exception's text for anything else.
struct FailureInfo {
  std::int32_t number;
  Text description;
  Text source;
};
FailureInfo DescribeFailure(std::exception_ptr failure);

// The handler of an operation member: call it from the catch (...) of the one
// `try` that holds the member's body. Never returns.
[[noreturn]] void ReportFailure(const Text& label, const complus::ObjectContextPtr& context,
                                const ado::RecordsetPtr& recordset);

// Runs one statement of a member that skips failing statements: any failure
// of `step` is swallowed. Answers whether the step ran to its end.
template <class Step>
bool resume_next(Step&& step) noexcept {
  try {
    step();
    return true;
  } catch (...) {
    return false;
  }
}

// A caller's text made safe inside a quoted SQL literal: every ' doubled.
Text DoubleQuotes(const Text& text);

// A stored or caller's text made safe inside an HTML fragment: &, <, > and "
// written as entities.
Text HtmlEscape(const Text& text);

// A stored or caller's text made safe as the value of an unquoted HTML
// attribute (coords=1,2,3,4): what HtmlEscape writes as entities, and every
// other character that would end the value or start another attribute (white
// space, ', =, `) as a numeric reference (&#32;); "" as a quoted "", since an
// empty unquoted value would take what follows for its own. A parser reads the
// value back as the text.
Text HtmlUnquotedAttributeEscape(const Text& text);

// The address fragment of the address formatters: the lines joined with "<br>",
// city and state as "City, State " (or the one given, then " "), the postal
// code appended directly, the country (when given) as a last line. Every field
// is HTML-escaped; all-empty fields give "".
Text FormatAddressHtml(const Text& address1, const Text& address2, const Text& city,
                       const Text& state, const Text& postal_code, const Text& country);

}  // namespace zv::core
