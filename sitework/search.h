// The texts of the site-work searches: the rules by which a caller's criteria
// may enter a batch of SQL, and the batches of the maintenance-log, vendor
// and lighting-inspection searches built from them.
//
// A key enters only as the text of a whole number within 32 bits, written back
// in decimal digits; a date only as a text that reads as a date, written as
// yyyymmdd; free text only inside a quoted literal with every quote doubled.
// A key or date that fails its rule raises an error before any batch exists.
// The functions keep no state and may be called from any thread.
#pragma once

#include <cstdint>

#include "platform/automation/variant.h"

namespace zv::sitework {

using automation::Text;

// The error number of a criterion that fails its rule (invalid procedure call
// or argument); the description names the criterion, never its text.
inline constexpr std::int32_t kBadCriterion = 5;

// The decimal digits of `text` read as a whole number within 32 bits (an
// optional sign, then digits, nothing else). Throws Error kBadCriterion naming
// `criterion` for any other text, the empty text included.
Text SearchKey(const Text& text, const char* criterion);
// `text` read as a date (the forms that the automation conversions read:
// m/d/yyyy, ISO, with or without a time), written as yyyymmdd. Throws Error
// kBadCriterion naming `criterion` for a text that is no date.
Text SearchDate(const Text& text, const char* criterion);

// The three maintenance-log searches of the collection of entries.
enum class LogMaintSearch { General, Invoice, InvoiceSend };

// Their criteria, each taking part when it is not "" (status only in the
// general search).
struct LogMaintCriteria {
  Text LogMaintID{}, DateType{}, StartDate{}, EndDate{}, ClientID{}, Client{}, Property{},
      ClientSiteNumber{}, Vendor{}, Status{};
};

// The batch of one maintenance-log search. Errors as SearchKey and SearchDate.
Text LogMaintSearchSql(LogMaintSearch kind, const LogMaintCriteria& c);

// The batch of the vendor search: the client's vendors (only active ones
// unless IncludeInactive is other than "" and "0"), by part of the name, with
// their summed part costs. ClientID is required.
Text VendorSearchSql(const Text& Vendor, const Text& IncludeInactive, const Text& ClientID);

// The criteria of the lighting-inspection search; ClientID is required.
struct LightingCriteria {
  Text pkLightingInspection{}, StartDate{}, EndDate{}, ClientID{}, Property{}, ClientSiteNumber{},
      fkInspectorPersonID{};
};

// The batch of the lighting-inspection search.
Text LightingSearchSql(const LightingCriteria& c);

}  // namespace zv::sitework
