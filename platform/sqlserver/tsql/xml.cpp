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
  // The characters between two that need escaping go in one piece.
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '&' && c != '<' && c != '>' && c != '"') continue;
    out->append(text.data() + plain, i - plain);
    plain = i + 1;
    switch (c) {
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
        // As the server spells them: &#xD; and &#xA; with one digit, the tab
        // and the other control characters with two (&#x09;).
        *out += "&#x";
        AppendHex(out, c, c == '\r' || c == '\n' ? 1 : 2);
        out->push_back(';');
    }
  }
  out->append(text.data() + plain, text.size() - plain);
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

XmlAutoWriter::XmlAutoWriter(const Statement& statement, std::string* out)
    : statement_(statement),
      shape_(statement.for_xml && !statement.for_xml->elements.empty() ? &*statement.for_xml
                                                                       : nullptr),
      out_(out) {
  if (!shape_) return;
  // Every row writes the same names: encode them once.
  for (const std::string& element : shape_->elements)
    AppendName(&elements_.emplace_back(), element);
  for (const XmlColumn& c : shape_->columns) {
    std::string& name = attributes_.emplace_back(" ");
    AppendName(&name, c.attribute);
    name += "=\"";
  }
  if (shape_->elements.size() > 1) {
    current_.resize(shape_->elements.size());
    for (const XmlColumn& c : shape_->columns)
      current_[static_cast<std::size_t>(c.element)].emplace_back();
    previous_ = current_;
  }
}

// The slot of the next column with one element: none, the value goes out at once.
XmlAutoWriter::Slot* XmlAutoWriter::Next() {
  if (column_ >= shape_->columns.size())
    internal::Fail("FOR XML AUTO got a row whose values do not match its columns.");
  const std::size_t c = column_++;
  if (current_.empty()) {
    if (c == 0) {
      *out_ += "<";
      *out_ += elements_[0];
    }
    return nullptr;
  }
  // The k-th column of its element is the k-th slot of its level.
  const std::size_t level = static_cast<std::size_t>(shape_->columns[c].element);
  std::size_t k = 0;
  for (std::size_t i = 0; i < c; ++i)
    if (static_cast<std::size_t>(shape_->columns[i].element) == level) ++k;
  return &current_[level][k];
}

void XmlAutoWriter::Null() {
  if (!shape_) return;
  if (Slot* slot = Next()) {
    slot->present = false;
    slot->text.clear();  // so that two nulls compare equal
  }
}

void XmlAutoWriter::Text(std::string_view text) {
  if (!shape_) return;
  const std::size_t c = column_;
  if (Slot* slot = Next()) {
    slot->present = true;
    slot->text.assign(text);
    return;
  }
  *out_ += attributes_[c];
  AppendEscaped(out_, text);
  *out_ += "\"";
}

void XmlAutoWriter::Value(const Variant& value) {
  if (!shape_) return;
  const SqlType type =
      column_ < statement_.result.size() ? statement_.result[column_].type : SqlType::Unknown;
  std::optional<std::string> text = Format(value, type);
  if (text) {
    Text(*text);
  } else {
    Null();
  }
}

void XmlAutoWriter::CloseTo(std::size_t depth) {
  while (open_ > depth) {
    --open_;
    if (start_pending_) {
      *out_ += "/>";
      start_pending_ = false;
    } else {
      *out_ += "</";
      *out_ += elements_[open_];
      *out_ += ">";
    }
  }
}

void XmlAutoWriter::EndRow() {
  if (!shape_) return;
  if (column_ != shape_->columns.size())
    internal::Fail("FOR XML AUTO got a row whose values do not match its columns.");
  column_ = 0;
  if (current_.empty()) {
    *out_ += "/>";
    return;
  }
  const std::size_t levels = shape_->elements.size();
  // The first level that differs from the row before starts new elements.
  std::size_t from = 0;
  if (!first_) {
    while (from + 1 < levels && current_[from] == previous_[from]) ++from;
  }
  first_ = false;
  from = std::min(from, open_);
  CloseTo(from);
  for (std::size_t level = from; level < levels; ++level) {
    bool any = false;
    for (const Slot& value : current_[level]) any = any || value.present;
    if (level > 0 && !any) break;  // an outer join that found no row: no element
    if (start_pending_) {
      *out_ += ">";
      start_pending_ = false;
    }
    *out_ += "<";
    *out_ += elements_[level];
    std::size_t k = 0;
    for (std::size_t c = 0; c < shape_->columns.size(); ++c) {
      if (static_cast<std::size_t>(shape_->columns[c].element) != level) continue;
      const Slot& value = current_[level][k++];
      if (!value.present) continue;
      *out_ += attributes_[c];
      AppendEscaped(out_, value.text);
      *out_ += "\"";
    }
    if (level + 1 == levels) {
      *out_ += "/>";
    } else {
      ++open_;
      start_pending_ = true;
    }
  }
  std::swap(previous_, current_);
}

void XmlAutoWriter::Finish() {
  if (!shape_) return;
  CloseTo(0);
  shape_ = nullptr;
}

void WriteXmlAuto(const Statement& statement, const std::vector<std::vector<Variant>>& rows,
                  std::string* out) {
  XmlAutoWriter writer(statement, out);
  const std::size_t ncols = statement.for_xml ? statement.for_xml->columns.size() : 0;
  for (const auto& row : rows) {
    if (!statement.for_xml || statement.for_xml->elements.empty()) break;
    if (row.size() != ncols)
      internal::Fail("FOR XML AUTO got a row whose values do not match its columns.");
    for (const Variant& v : row) writer.Value(v);
    writer.EndRow();
  }
  writer.Finish();
}

}  // namespace zv::sqlserver::tsql
