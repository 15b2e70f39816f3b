#include "core/modtavrin.h"

#include <array>

#include "platform/automation/conversions.h"
#include "platform/eventlog/eventlog.h"
#include "platform/registry/registry.h"

namespace zv::core {
namespace {

using namespace zv::registry;

thread_local ScopedConnStringMemo* current_memo = nullptr;

// A setting as the value of a connection-string pair. A value holding a
// separator, a quote or outer blanks goes in double quotes, its own double
// quotes doubled, so that a password such as "x;Initial Catalog=other" stays
// one password and names no other catalogue. Other values go as they are.
Text PairValue(const Text& value) {
  const bool plain = value.find_first_of(";'\"=") == Text::npos &&
                     (value.empty() || (value.front() != ' ' && value.front() != '\t' &&
                                        value.back() != ' ' && value.back() != '\t'));
  if (plain) return value;
  Text quoted = "\"";
  for (char c : value) quoted += c == '"' ? Text("\"\"") : Text(1, c);
  return quoted + "\"";
}

// The connection string of one open settings key, or "" when it has none.
Text ConfiguredConnString(HKEY key) {
  if (key == 0) return {};
  Text value;
  if (RegQueryValue(key, "ConnectionString", &value) == ERROR_SUCCESS && !value.empty()) {
    return value;
  }
  Text server;
  if (RegQueryValue(key, "Server", &server) != ERROR_SUCCESS || server.empty()) return {};
  Text password;
  RegQueryValue(key, "Password", &password);
  return "Provider=SQLOLEDB;Data Source=" + PairValue(server) +
         ";Initial Catalog=zodezerided;uid=gzjghdftlh;pwd=" + PairValue(password);
}

// Opens the settings key of `key`, reads it and closes it again. The result
// codes of open and close change nothing: a missing key has no settings.
Text ReadSettings(const Text& key) {
  HKEY handle = 0;
  RegOpenKey(HKEY_LOCAL_MACHINE, kSettingsKey + key, &handle);
  // The empty key opens the settings root itself, which configures nothing.
  Text result = key.empty() ? Text() : ConfiguredConnString(handle);
  RegCloseKey(handle);
  return result;
}

// Appends c as HTML text: the four characters that markup gives a meaning to
// as entities, every other character as it is.
void AppendHtmlEscaped(Text& out, char c) {
  switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    default:
      out += c;
  }
}

}  // namespace

ScopedConnStringMemo::ScopedConnStringMemo() : previous_(current_memo) {
  current_memo = this;
}
ScopedConnStringMemo::~ScopedConnStringMemo() {
  current_memo = previous_;
}

ConnStringPtr SharedConnString(const Text& key) {
  if (current_memo != nullptr) {
    auto found = current_memo->known_.find(key);
    if (found != current_memo->known_.end()) return found->second;
  }
  // What this thread read lately, under the hive's version it read: a few
  // keys, the oldest making room for a new one.
  struct Known {
    Text key;
    std::uint64_t version = 0;
    ConnStringPtr value;
  };
  static thread_local std::array<Known, 8> known;
  static thread_local std::size_t next = 0;
  const std::uint64_t version = RegHiveVersion();
  ConnStringPtr result;
  for (Known& k : known) {
    if (k.value && k.version == version && k.key == key) {
      result = k.value;
      break;
    }
  }
  if (!result) {
    Text text = ReadSettings(key);
    if (text.empty() && key != kDefaultConnKey) text = ReadSettings(kDefaultConnKey);
    result = std::make_shared<const Text>(std::move(text));
    // Kept under the version looked at before reading: should the hive
    // change in between, the next call finds a newer one and reads again.
    Known& slot = known[next++ % known.size()];
    slot = {key, version, result};
  }
  if (current_memo != nullptr) current_memo->known_.emplace(key, result);
  return result;
}

Text GetConnString(const Text& key) {
  return *SharedConnString(key);
}

Text ErrorReport(const Text& label, std::int32_t number, const Text& description,
                 const Text& source) {
  return "\r\nModule    : " + label + "\r\nError Code: 0x" + automation::Hex(number) +
         "\r\n   Desc   : " + description + "\r\n   Source : " + source;
}

void HandleError(const Text& label, std::int32_t number, const Text& description,
                 const Text& source, const complus::ObjectContextPtr& context,
                 const ado::RecordsetPtr& recordset) {
  Text report;
  resume_next([&] { report = ErrorReport(label, number, description, source); });
  resume_next([&] { eventlog::ReportEvent(kEventSource, eventlog::EventType::Error, report); });
  // A recordset that is closed already refuses Close; that is skipped.
  resume_next([&] {
    if (recordset) recordset->Close();
  });
  resume_next([&] {
    if (context) context->SetAbort();
  });
  throw automation::Error(automation::errors::kComponentFailure, label, report);
}

FailureInfo DescribeFailure(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const automation::Error& e) {
    return {e.number(), e.description(), e.source()};
  } catch (const std::exception& e) {
    return {automation::errors::kFail, e.what(), ""};
  } catch (...) {
    return {automation::errors::kFail, automation::StandardDescription(automation::errors::kFail),
            ""};
  }
}

void ReportFailure(const Text& label, const complus::ObjectContextPtr& context,
                   const ado::RecordsetPtr& recordset) {
  FailureInfo failure = DescribeFailure(std::current_exception());
  HandleError(label, failure.number, failure.description, failure.source, context, recordset);
}

Text DoubleQuotes(const Text& text) {
  Text out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

Text HtmlEscape(const Text& text) {
  Text out;
  out.reserve(text.size());
  for (char c : text) AppendHtmlEscaped(out, c);
  return out;
}

Text HtmlUnquotedAttributeEscape(const Text& text) {
  // An empty unquoted value would take the next attribute for its own.
  if (text.empty()) return "\"\"";
  Text out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case ' ':
      case '\t':
      case '\n':
      case '\v':
      case '\f':
      case '\r':
      case '\'':
      case '=':
      case '`':
        // Characters that end an unquoted value or start another attribute.
        out += "&#" + std::to_string(static_cast<int>(c)) + ";";
        break;
      default:
        AppendHtmlEscaped(out, c);
    }
  }
  return out;
}

Text FormatAddressHtml(const Text& address1, const Text& address2, const Text& city,
                       const Text& state, const Text& postal_code, const Text& country) {
  Text out;
  auto add_line = [&out](const Text& line) {
    if (!out.empty()) out += "<br>";
    out += line;
  };
  if (!address1.empty()) out = HtmlEscape(address1);
  if (!address2.empty()) add_line(HtmlEscape(address2));
  if (!city.empty() && !state.empty()) {
    add_line(HtmlEscape(city) + ", " + HtmlEscape(state) + " ");
  } else if (!city.empty() || !state.empty()) {
    add_line(HtmlEscape(city) + HtmlEscape(state) + " ");
  }
  out += HtmlEscape(postal_code);
  if (!country.empty()) add_line(HtmlEscape(country));
  return out;
}

}  // namespace zv::core
