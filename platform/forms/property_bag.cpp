/*
 * Turns a list of named, typed values into text lines and back, and keeps that text in a file.
 * WriteProperty and Parse let in just the names and types that ToText can write as one readable
 * line, so ToText needs no error path. FormatValue and ParseValue are mirror images, with Quote
 * and Unquote as the pair for strings; a new type has to be added to both sides. SaveToFile and
 * LoadFromFile wrap ToText and Parse.
 */
#include "platform/forms/property_bag.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/automation/conversions.h"
#include "platform/automation/error.h"

namespace zv::forms {

using automation::Currency;
using automation::Date;
using automation::Error;
using automation::VarType;

namespace {

constexpr std::int32_t kInvalidPropertyValue = 380;
constexpr std::int32_t kPathFileAccess = 75;

Error Invalid(const std::string& what) {
  return Error(kInvalidPropertyValue, "PropertyBag", "Invalid property value: " + what);
}

// Refuses names that would not survive the text form. A ';' in front would make the line a
// comment, an '=' could be taken for the separator, and a line feed would split the line. Blanks
// inside a name are allowed.
bool ValidName(std::string_view name) {
  if (name.empty() || name.front() == ' ' || name.back() == ' ' || name.front() == ';') {
    return false;
  }
  return std::none_of(name.begin(), name.end(), [](char c) {
    return c == '=' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
}

std::string FormatDouble(double d) {
  char buf[64];
  // 0.1 is written as "0.1", not as a long run of digits. The 64 bytes are ample for the shortest
  // form of any double, so `ec` is not looked at.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);  // shortest text that reads back
  return std::string(buf, end);
}

// Line feeds and carriage returns must be escaped because Parse splits the text at LF and drops a
// CR at the end of a line.
std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

// The "<type> <value>" text of a storable value; false for a type the bag does not keep.
bool FormatValue(const Variant& v, std::string* out) {
  switch (v.type()) {
    case VarType::Integer:
      *out = "Integer " + std::to_string(v.as<std::int16_t>());
      return true;
    case VarType::Long:
      *out = "Long " + std::to_string(v.as<std::int32_t>());
      return true;
    case VarType::Double:
      *out = "Double " + FormatDouble(v.as<double>());
      return true;
    case VarType::Boolean:
      *out = v.as<bool>() ? "Boolean True" : "Boolean False";
      return true;
    case VarType::Date:
      *out = "Date " + FormatDouble(v.as<Date>().serial);
      return true;
    // Currency is written as its scaled integer, so nothing is rounded: 12.5 becomes "Currency
    // 125000".
    case VarType::Currency:
      *out = "Currency " + std::to_string(v.as<Currency>().scaled);
      return true;
    case VarType::Text:
      *out = "String " + Quote(v.as<std::string>());
      return true;
    default:
      return false;
  }
}

// The number must fill the whole text and fit T: "17x", " 17" and, for an Integer, "40000" are all
// refused.
template <class T>
bool ParseNumber(std::string_view text, T* out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size();
}

bool Unquote(std::string_view text, std::string* out) {
  // The size check comes first because a lone quote would otherwise pass as both the opening and
  // the closing one.
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
  out->clear();
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    char c = text[i];
    if (c == '"') return false;
    if (c != '\\') {
      *out += c;
      continue;
    }
    // Steps to the escaped character and refuses a backslash whose partner is the closing quote.
    // In the four characters "a\" the backslash is at 2, so i becomes 3 and 3 + 1 reaches the
    // size.
    if (++i + 1 >= text.size()) return false;
    switch (text[i]) {
      case '\\':
        *out += '\\';
        break;
      case '"':
        *out += '"';
        break;
      case 'n':
        *out += '\n';
        break;
      case 'r':
        *out += '\r';
        break;
      case 't':
        *out += '\t';
        break;
      default:
        return false;
    }
  }
  return true;
}

bool ParseValue(std::string_view type, std::string_view text, Variant* out) {
  if (type == "Integer") {
    std::int16_t n;
    if (!ParseNumber(text, &n)) return false;
    *out = n;
  } else if (type == "Long") {
    std::int32_t n;
    if (!ParseNumber(text, &n)) return false;
    *out = n;
  } else if (type == "Double" || type == "Date") {
    double d;
    if (!ParseNumber(text, &d)) return false;
    *out = type == "Date" ? Variant(Date{d}) : Variant(d);
  } else if (type == "Currency") {
    std::int64_t n;
    if (!ParseNumber(text, &n)) return false;
    *out = Currency{n};
  } else if (type == "Boolean") {
    if (text != "True" && text != "False") return false;
    *out = text == "True";
  } else if (type == "String") {
    std::string s;
    if (!Unquote(text, &s)) return false;
    *out = std::move(s);
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Returns a copy, so the result stays valid when the bag changes later.
Variant PropertyBag::ReadProperty(std::string_view name, const Variant& default_value) const {
  for (const auto& [n, v] : items_) {
    if (automation::EqualsNoCase(n, name)) return v;
  }
  return default_value;
}

void PropertyBag::WriteProperty(std::string_view name, const Variant& value,
                                const Variant& default_value) {
  if (!ValidName(name)) throw Invalid("the name '" + std::string(name) + "'");
  // Formats only to learn whether the type can be stored. Both checks run before the list is
  // touched, and they apply even when the value equals its default.
  std::string ignored;
  if (!FormatValue(value, &ignored)) {
    throw Invalid(std::string("a value of type ") + automation::TypeName(value.type()) + " for '" +
                  std::string(name) + "'");
  }
  auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& item) {
    return automation::EqualsNoCase(item.first, name);
  });
  if (value == default_value) {
    if (it != items_.end()) items_.erase(it);
  } else if (it != items_.end()) {
    // An overwritten value keeps its place in the list and the spelling of its first name. A name
    // that was removed and is written again goes to the end.
    it->second = value;
  } else {
    items_.emplace_back(std::string(name), value);
  }
}

std::vector<std::string> PropertyBag::Names() const {
  std::vector<std::string> out;
  for (const auto& item : items_) out.push_back(item.first);
  return out;
}

std::string PropertyBag::ToText() const {
  std::string out;
  for (const auto& [name, value] : items_) {
    std::string formatted;
    // The result can be ignored because every stored value has a type FormatValue knows.
    FormatValue(value, &formatted);
    out += name;
    out += " = ";
    out += formatted;
    out += '\n';
  }
  return out;
}

PropertyBag PropertyBag::Parse(std::string_view text) {
  PropertyBag bag;
  int line_no = 0;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    // Counted before lines are skipped, so the number in an error matches the line in the file,
    // comments and empty lines included.
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == ';') continue;
    const std::size_t eq = line.find(" = ");
    // The first blank after the type ends it, so later blanks belong to the value. For "THeight =
    // Long 400", eq is 7, the type starts at 10, blank is 14 and the value starts at 15. A missing
    // separator carries over into `blank`, and the test of `blank` has to stay first below to keep
    // substr in range.
    const std::size_t blank = eq == std::string_view::npos ? eq : line.find(' ', eq + 3);
    Variant value;
    if (blank == std::string_view::npos ||
        !ParseValue(line.substr(eq + 3, blank - eq - 3), line.substr(blank + 1), &value) ||
        !ValidName(line.substr(0, eq))) {
      throw Invalid("line " + std::to_string(line_no) + " of the property bag cannot be read");
    }
    bag.items_.emplace_back(std::string(line.substr(0, eq)), std::move(value));
  }
  return bag;
}

void PropertyBag::SaveToFile(const std::string& path) const {
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << ToText();
    // Flushed before the test, since a write error that first showed up in the destructor would go
    // unnoticed.
    out.flush();
    if (!out) {
      std::remove(temp.c_str());
      throw Error(kPathFileAccess, "PropertyBag", "Path/File access error: " + path);
    }
  }
  // The old file is replaced only here, once the new text is completely written.
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    throw Error(kPathFileAccess, "PropertyBag", "Path/File access error: " + path);
  }
}

PropertyBag PropertyBag::LoadFromFile(const std::string& path) {
  // Read in binary, so line ends arrive unchanged and Parse deals with CR LF itself. An empty file
  // gives an empty bag.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(kPathFileAccess, "PropertyBag", "Path/File access error: " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return Parse(text.str());
}

}  // namespace zv::forms
