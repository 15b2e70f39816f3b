// FOR XML AUTO: the server's documented rendering of a result as elements
// without a root. One element per row named after the table alias, the columns
// as attributes in select-list order, a null column left out; with several
// tables the elements nest in the order the tables first appear, and
// consecutive rows with equal outer values share the outer element.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "platform/automation/conversions.h"
#include "platform/sqlserver/tsql/internal.h"
#include "platform/sqlserver/tsql/tsql.h"

namespace zv::sqlserver::tsql {
namespace {

void AppendHex(std::string* out, unsigned value, int width) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string digits;
  do {
    digits.insert(digits.begin(), kHex[value % 16]);
    value /= 16;
  } while (value > 0);
  if (static_cast<int>(digits.size()) < width)
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  *out += digits;
}

// Element and attribute names: a character that no XML name may hold is
// written as _xHHHH_, as the server encodes such names.
void AppendName(std::string* out, std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
    const bool later = (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (letter || (i > 0 && later)) {
      out->push_back(static_cast<char>(c));
    } else {
      *out += "_x";
      AppendHex(out, c, 4);
      out->push_back('_');
    }
  }
}

void AppendEscaped(std::string* out, std::string_view text) {
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '&':
        *out += "&amp;";
        break;
      case '<':
        *out += "&lt;";
        break;
      case '>':
        *out += "&gt;";
        break;
      case '"':
        *out += "&quot;";
        break;
      default:
        if (c < 0x20) {
          // As the server spells them: &#xD; and &#xA; with one digit, the tab
          // and the other control characters with two (&#x09;).
          *out += "&#x";
          AppendHex(out, c, c == '\r' || c == '\n' ? 1 : 2);
          out->push_back(';');
        } else {
          out->push_back(ch);
        }
    }
  }
}

std::string Shortest(double d) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// The attribute text of a value, or nothing for a null.
std::optional<std::string> Format(const Variant& v, SqlType type) {
  using automation::VarType;
  switch (v.type()) {
    case VarType::Empty:
    case VarType::Null:
    case VarType::Missing:
      return std::nullopt;
    case VarType::Integer:
      return std::to_string(v.as<std::int16_t>());
    case VarType::Long:
      return std::to_string(v.as<std::int32_t>());
    case VarType::Boolean:
      return v.as<bool>() ? "1" : "0";
    case VarType::Currency:
      return internal::FormatMoney(v.as<automation::Currency>().scaled, 4);
    case VarType::Double:
      if (type == SqlType::Money)
        return internal::FormatMoney(std::llround(v.as<double>() * 10000.0), 4);
      return Shortest(v.as<double>());
    case VarType::Date:
      return automation::FormatIsoDateTime(v.as<automation::Date>());
    case VarType::Text:
      return v.as<Text>();
    case VarType::Object:
      break;
  }
  internal::Fail("FOR XML AUTO cannot write an object value.");
}

}  // namespace

void WriteXmlAuto(const Statement& statement, const std::vector<std::vector<Variant>>& rows,
                  std::string* out) {
  if (!statement.for_xml || statement.for_xml->elements.empty()) return;
  const XmlShape& shape = *statement.for_xml;
  const std::size_t levels = shape.elements.size();
  const std::size_t ncols = shape.columns.size();

  // Per level, the formatted values of the row before; the rows share an outer
  // element while these stay equal.
  using LevelValues = std::vector<std::optional<std::string>>;
  std::vector<LevelValues> previous(levels), current(levels);
  std::size_t open = 0;        // elements open from the outermost down
  bool start_pending = false;  // the innermost open element's start tag lacks its ">"
  bool first = true;

  auto close_to = [&](std::size_t depth) {
    while (open > depth) {
      --open;
      if (start_pending) {
        *out += "/>";
        start_pending = false;
      } else {
        *out += "</";
        AppendName(out, shape.elements[open]);
        *out += ">";
      }
    }
  };

  for (const auto& row : rows) {
    if (row.size() != ncols)
      internal::Fail("FOR XML AUTO got a row whose values do not match its columns.");
    for (auto& level : current) level.clear();
    for (std::size_t c = 0; c < ncols; ++c) {
      const std::size_t level = static_cast<std::size_t>(shape.columns[c].element);
      const SqlType type =
          c < statement.result.size() ? statement.result[c].type : SqlType::Unknown;
      current[level].push_back(Format(row[c], type));
    }
    // The first level that differs from the row before starts new elements.
    std::size_t from = 0;
    if (!first) {
      while (from + 1 < levels && current[from] == previous[from]) ++from;
    }
    first = false;
    from = std::min(from, open);
    close_to(from);
    for (std::size_t level = from; level < levels; ++level) {
      bool any = false;
      for (const auto& value : current[level]) any = any || value.has_value();
      if (level > 0 && !any) break;  // an outer join that found no row: no element
      if (start_pending) {
        *out += ">";
        start_pending = false;
      }
      *out += "<";
      AppendName(out, shape.elements[level]);
      std::size_t k = 0;
      for (std::size_t c = 0; c < ncols; ++c) {
        if (static_cast<std::size_t>(shape.columns[c].element) != level) continue;
        const auto& value = current[level][k++];
        if (!value) continue;
        *out += " ";
        AppendName(out, shape.columns[c].attribute);
        *out += "=\"";
        AppendEscaped(out, *value);
        *out += "\"";
      }
      if (level + 1 == levels) {
        *out += "/>";
      } else {
        ++open;
        start_pending = true;
      }
    }
    std::swap(previous, current);
  }
  close_to(0);
}

}  // namespace zv::sqlserver::tsql
