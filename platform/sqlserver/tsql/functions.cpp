// The server's conversions, its LIKE and PATINDEX, and the SQLite functions
// and collation through which translated statements and stored procedures use
// them.
#include <sqlite3.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/sqlserver/tsql/internal.h"
#include "platform/sqlserver/tsql/tsql.h"

namespace zv::sqlserver::tsql {
namespace internal {

void Fail(std::string description) {
  throw automation::Error(kCommandError, "", std::move(description));
}

namespace {

std::string_view Trim(std::string_view t) {
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
  return t;
}

// Reads 1 to max digits at t[*i] into *out.
bool Digits(std::string_view t, std::size_t* i, int min, int max, int* out) {
  int value = 0, count = 0;
  while (*i < t.size() && count < max && t[*i] >= '0' && t[*i] <= '9') {
    value = value * 10 + (t[*i] - '0');
    ++*i;
    ++count;
  }
  *out = value;
  return count >= min;
}

bool ValidDate(int y, int m, int d) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1753 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

// Reads " h:mm[:ss[.fff]] [AM|PM]" at t[i..]; the whole rest must be read.
bool ReadTime(std::string_view t, std::size_t i, int* h, int* mi, int* s) {
  *h = *mi = *s = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  if (i == t.size()) return true;
  if (!Digits(t, &i, 1, 2, h) || i >= t.size() || t[i] != ':') return false;
  ++i;
  if (!Digits(t, &i, 2, 2, mi)) return false;
  if (i < t.size() && t[i] == ':') {
    ++i;
    if (!Digits(t, &i, 2, 2, s)) return false;
    if (i < t.size() && t[i] == '.') {
      ++i;
      int fraction;
      if (!Digits(t, &i, 1, 7, &fraction)) return false;
    }
  }
  while (i < t.size() && t[i] == ' ') ++i;
  if (i + 2 == t.size()) {
    const char a = static_cast<char>(std::toupper(static_cast<unsigned char>(t[i])));
    const char b = static_cast<char>(std::toupper(static_cast<unsigned char>(t[i + 1])));
    if ((a != 'A' && a != 'P') || b != 'M' || *h < 1 || *h > 12) return false;
    *h = *h % 12 + (a == 'P' ? 12 : 0);
    i += 2;
  }
  return i == t.size() && *h < 24 && *mi < 60 && *s < 60;
}

}  // namespace

std::optional<std::string> ParseDateTime(std::string_view text) {
  const std::string_view t = Trim(text);
  int y = 0, m = 0, d = 0;
  std::size_t i = 0;
  const std::size_t digits =
      std::find_if(t.begin(), t.end(), [](char c) { return c < '0' || c > '9'; }) - t.begin();
  if (digits == 8) {  // yyyymmdd
    Digits(t, &i, 4, 4, &y);
    Digits(t, &i, 2, 2, &m);
    Digits(t, &i, 2, 2, &d);
    if (i < t.size() && t[i] != ' ') return std::nullopt;
  } else if (digits == 4 && i + 4 < t.size() && t[4] == '-') {  // yyyy-mm-dd
    Digits(t, &i, 4, 4, &y);
    ++i;
    if (!Digits(t, &i, 1, 2, &m) || i >= t.size() || t[i] != '-') return std::nullopt;
    ++i;
    if (!Digits(t, &i, 1, 2, &d)) return std::nullopt;
    if (i < t.size() && t[i] != ' ' && t[i] != 'T') return std::nullopt;
    if (i < t.size() && t[i] == 'T') ++i;
  } else if (digits == 1 || digits == 2) {  // m/d/yyyy
    if (!Digits(t, &i, 1, 2, &m) || i >= t.size() || t[i] != '/') return std::nullopt;
    ++i;
    if (!Digits(t, &i, 1, 2, &d) || i >= t.size() || t[i] != '/') return std::nullopt;
    ++i;
    if (!Digits(t, &i, 4, 4, &y)) return std::nullopt;
    if (i < t.size() && t[i] != ' ') return std::nullopt;
  } else {
    return std::nullopt;
  }
  int h, mi, s;
  if (!ValidDate(y, m, d) || !ReadTime(t, i, &h, &mi, &s)) return std::nullopt;
  char out[64];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, h, mi, s);
  return std::string(out);
}

std::optional<std::int32_t> ParseInt(std::string_view text) {
  std::string_view t = Trim(text);
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  if (t.empty() || t.size() > 12) return std::nullopt;
  std::int64_t value = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::optional<std::int64_t> ParseMoney(std::string_view text) {
  std::string_view t = Trim(text);
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  std::int64_t whole = 0, fraction = 0;
  int places = 0;
  bool any = false, point = false, round_up = false;
  for (char c : t) {
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    any = true;
    if (!point) {
      if (whole > 922337203685476) return std::nullopt;  // past money's range
      whole = whole * 10 + (c - '0');
    } else if (places < 4) {
      fraction = fraction * 10 + (c - '0');
      ++places;
    } else if (places == 4) {
      round_up = c >= '5';
      ++places;
    }
  }
  if (!any) return std::nullopt;
  for (; places < 4; ++places) fraction *= 10;
  std::int64_t scaled = whole * 10000 + fraction + (round_up ? 1 : 0);
  return negative ? -scaled : scaled;
}

std::optional<double> ParseFloat(std::string_view text) {
  std::string_view t = Trim(text);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (ec != std::errc() || end != t.data() + t.size() || t.empty()) return std::nullopt;
  return value;
}

std::string FormatMoney(std::int64_t scaled, int decimals) {
  const bool negative = scaled < 0;
  std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
  if (decimals == 2) magnitude = (magnitude + 50) / 100;
  const std::uint64_t unit = decimals == 2 ? 100 : 10000;
  std::string fraction = std::to_string(magnitude % unit);
  fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
  return (negative ? "-" : "") + std::to_string(magnitude / unit) + "." + fraction;
}

namespace {

// Decodes UTF-8 to code points. A byte sequence that is no UTF-8 counts as one
// character that stands for its first byte and matches nothing but itself (a
// lone surrogate, which no valid text decodes to).
std::vector<char32_t> Decode(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto n = static_cast<std::int32_t>(s.size());
  for (std::int32_t i = 0; i < n;) {
    const std::uint8_t first = p[i];
    UChar32 c;
    U8_NEXT(p, i, n, c);
    out.push_back(c < 0 ? 0xDC00 | first : static_cast<char32_t>(c));
  }
  return out;
}

// The server compares without regard to case: simple Unicode case folding,
// one character to one, so that "_" still takes exactly one character.
// Accents stay: "e" and "é" differ.
char32_t Fold(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

// One element of a compiled pattern.
struct PatternItem {
  enum Kind { Any, One, Literal, Set } kind;
  char32_t literal = 0;
  bool negated = false;
  std::vector<std::pair<char32_t, char32_t>> ranges = {};
};

PatternItem Item(PatternItem::Kind kind, char32_t literal = 0) {
  PatternItem item;
  item.kind = kind;
  item.literal = literal;
  return item;
}

std::vector<PatternItem> Compile(const std::vector<char32_t>& p, char32_t escape) {
  std::vector<PatternItem> items;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char32_t c = p[i];
    if (escape != 0 && c == escape && i + 1 < p.size()) {
      items.push_back(Item(PatternItem::Literal, Fold(p[++i])));
    } else if (c == '%') {
      if (items.empty() || items.back().kind != PatternItem::Any)
        items.push_back(Item(PatternItem::Any));
    } else if (c == '_') {
      items.push_back(Item(PatternItem::One));
    } else if (c == '[' && std::find(p.begin() + static_cast<std::ptrdiff_t>(i) + 1, p.end(),
                                     U']') != p.end()) {
      PatternItem set = Item(PatternItem::Set);
      std::size_t j = i + 1;
      if (p[j] == '^') {
        set.negated = true;
        ++j;
      }
      for (; p[j] != ']'; ++j) {
        char32_t lo = Fold(p[j]), hi = lo;
        if (p[j + 1] == '-' && j + 2 < p.size() && p[j + 2] != ']') {
          hi = Fold(p[j + 2]);
          j += 2;
        }
        set.ranges.emplace_back(lo, hi);
      }
      i = j;
      items.push_back(std::move(set));
    } else {
      items.push_back(Item(PatternItem::Literal, Fold(c)));
    }
  }
  return items;
}

bool MatchOne(const PatternItem& item, char32_t c) {
  c = Fold(c);
  switch (item.kind) {
    case PatternItem::One:
      return true;
    case PatternItem::Literal:
      return item.literal == c;
    case PatternItem::Set: {
      bool in = false;
      for (auto [lo, hi] : item.ranges) in = in || (c >= lo && c <= hi);
      return in != item.negated;
    }
    case PatternItem::Any:
      break;
  }
  return false;
}

// Matches items against value[from..to) from its start; with anchored_end false
// the pattern need only match a prefix. The classic one-star backtracking walk:
// every item other than % takes exactly one character, so going back to the
// last % is enough.
bool Match(const std::vector<PatternItem>& items, const std::vector<char32_t>& value,
           std::size_t from, std::size_t to) {
  std::size_t p = 0, v = from, star = std::string::npos, mark = 0;
  while (v < to) {
    if (p < items.size() && items[p].kind == PatternItem::Any) {
      star = p++;
      mark = v;
    } else if (p < items.size() && MatchOne(items[p], value[v])) {
      ++p;
      ++v;
    } else if (star != std::string::npos) {
      p = star + 1;
      v = ++mark;
    } else {
      return false;
    }
  }
  while (p < items.size() && items[p].kind == PatternItem::Any) ++p;
  return p == items.size();
}

std::size_t WithoutTrailingBlanks(const std::vector<char32_t>& v) {
  std::size_t n = v.size();
  while (n > 0 && v[n - 1] == ' ') --n;
  return n;
}

}  // namespace

bool LikeMatch(std::string_view value, std::string_view pattern, char32_t escape) {
  const std::vector<PatternItem> items = Compile(Decode(pattern), escape);
  const std::vector<char32_t> v = Decode(value);
  return Match(items, v, 0, v.size()) || Match(items, v, 0, WithoutTrailingBlanks(v));
}

std::int64_t PatIndex(std::string_view pattern, std::string_view value) {
  std::vector<char32_t> p = Decode(pattern);
  const std::vector<char32_t> v = Decode(value);
  const bool floating = !p.empty() && p.front() == '%';
  if (floating) p.erase(p.begin());
  // A match at a start: the rest of the pattern matches the rest of the value
  // (which a trailing % lets be anything).
  const std::vector<PatternItem> items = Compile(p, 0);
  const std::size_t last = floating ? v.size() : 0;
  for (std::size_t start = 0; start <= last; ++start) {
    if (Match(items, v, start, v.size()) || Match(items, v, start, WithoutTrailingBlanks(v)))
      return static_cast<std::int64_t>(start) + 1;
    if (start == v.size()) break;
  }
  return 0;
}

}  // namespace internal

SqlType ParseDeclaredType(std::string_view declared) {
  std::string t;
  for (char c : declared) {
    if (c == '(' || c == ' ') break;
    t += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (t == "INT" || t == "INTEGER") return SqlType::Int;
  if (t == "SMALLINT" || t == "TINYINT") return SqlType::SmallInt;
  if (t == "BIT") return SqlType::Bit;
  if (t == "MONEY" || t == "SMALLMONEY") return SqlType::Money;
  if (t == "DATETIME" || t == "SMALLDATETIME") return SqlType::DateTime;
  if (t == "VARCHAR" || t == "NVARCHAR" || t == "CHAR" || t == "NCHAR" || t == "TEXT" ||
      t == "NTEXT")
    return SqlType::VarChar;
  if (t == "FLOAT" || t == "REAL") return SqlType::Float;
  return SqlType::Unknown;
}

namespace {

using internal::ArithOp;
using internal::Fail;

// The server's default collation: dictionary order, case-insensitive and
// accent-sensitive (a collator at secondary strength), trailing blanks
// ignored. A UCollator may not be used by two threads at once, so every
// connection has its own; a connection is used by one thread at a time.
int CompareTsql(void* collator, int n1, const void* p1, int n2, const void* p2) {
  auto a = static_cast<const char*>(p1);
  auto b = static_cast<const char*>(p2);
  while (n1 > 0 && a[n1 - 1] == ' ') --n1;
  while (n2 > 0 && b[n2 - 1] == ' ') --n2;
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r =
      ucol_strcollUTF8(static_cast<UCollator*>(collator), a, n1, b, n2, &status);
  if (U_SUCCESS(status)) return r;
  // ICU does not fail on a valid collator; should it, an order is still needed.
  const int c = std::memcmp(a, b, static_cast<std::size_t>(std::min(n1, n2)));
  return c != 0 ? c : n1 - n2;
}

void CloseCollator(void* collator) {
  ucol_close(static_cast<UCollator*>(collator));
}

UCollator* OpenCollator() {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* collator = ucol_open("", &status);  // the root order, as for English
  if (U_FAILURE(status)) return nullptr;
  ucol_setStrength(collator, UCOL_SECONDARY);
  return collator;
}

// The catalogue's indexes on TSQL columns are in the order of the collation
// that built them. A catalogue records the version of the collation it was
// last indexed under, and one indexed under another order (an older build, or
// another ICU) is reindexed once when it is opened. A catalogue that cannot be
// written is left as it is; the next writable open reindexes it.
void ReindexWhenTheOrderChanged(sqlite3* db, const UCollator* collator) {
  UVersionInfo version;
  ucol_getVersion(collator, version);
  char text[U_MAX_VERSION_STRING_LENGTH];
  u_versionToString(version, text);
  const std::string wanted = std::string("icu ") + text;

  auto one_text = [db](const char* sql, const std::string* bind) -> std::optional<std::string> {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) return std::nullopt;
    if (bind)
      sqlite3_bind_text(stmt, 1, bind->data(), static_cast<int>(bind->size()), SQLITE_TRANSIENT);
    std::optional<std::string> out;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
      const auto* t = sqlite3_column_text(stmt, 0);
      out = t ? reinterpret_cast<const char*>(t) : "";
    }
    sqlite3_finalize(stmt);
    return out;
  };
  constexpr const char* kIndexed =
      "SELECT 1 FROM sqlite_schema AS s, pragma_index_xinfo(s.name) AS x "
      "WHERE s.type = 'index' AND x.coll = 'TSQL' LIMIT 1";
  constexpr const char* kRecorded = "SELECT version FROM sys_collations WHERE name = 'TSQL'";
  if (one_text(kRecorded, nullptr) == wanted) return;  // the common case: one read
  if (!one_text(kIndexed, nullptr)) return;            // no index depends on the order
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return;
  const bool done =
      sqlite3_exec(db,
                   "CREATE TABLE IF NOT EXISTS sys_collations(name TEXT PRIMARY KEY, "
                   "version TEXT NOT NULL)",
                   nullptr, nullptr, nullptr) == SQLITE_OK &&
      (one_text(kRecorded, nullptr) == wanted ||  // another connection was first
       (sqlite3_exec(db, "REINDEX TSQL", nullptr, nullptr, nullptr) == SQLITE_OK &&
        one_text("INSERT OR REPLACE INTO sys_collations VALUES ('TSQL', ?1) RETURNING name",
                 &wanted)));
  if (!done || sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

std::string_view TextArg(sqlite3_value* v) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(v))) : "";
}

void ResultText(sqlite3_context* ctx, const std::string& s) {
  sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// like(pattern, value [, escape]): what SQLite calls for "value LIKE pattern".
void LikeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i)
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  char32_t escape = 0;
  if (argc == 3) {
    const std::string_view e = TextArg(argv[2]);
    if (e.size() != 1) {
      sqlite3_result_error(ctx, "The escape of a LIKE pattern must be one character.", -1);
      return;
    }
    escape = static_cast<unsigned char>(e[0]);
  }
  sqlite3_result_int(ctx, internal::LikeMatch(TextArg(argv[1]), TextArg(argv[0]), escape) ? 1 : 0);
}

void PatIndexFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
    return sqlite3_result_null(ctx);
  sqlite3_result_int64(ctx, internal::PatIndex(TextArg(argv[0]), TextArg(argv[1])));
}

constexpr const char* kIntError = "Conversion failed when converting a varchar value to int.";
constexpr const char* kOverflowError = "Arithmetic overflow error converting to data type int.";
constexpr const char* kMoneyError = "Conversion failed when converting a varchar value to money.";
constexpr const char* kFloatError = "Error converting data type varchar to float.";
constexpr const char* kDateError =
    "Conversion failed when converting date and/or time from character string.";

constexpr const char* kDivideByZero = "Divide by zero error encountered.";
constexpr const char* kIntExpressionOverflow =
    "Arithmetic overflow error converting expression to data type int.";
constexpr const char* kMoneyExpressionOverflow =
    "Arithmetic overflow error converting expression to data type money.";

// tsql_divisor(x): the right operand of / and %, which the server refuses to be
// zero (SQLite would answer NULL).
void DivisorFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  switch (sqlite3_value_numeric_type(argv[0])) {
    case SQLITE_INTEGER:
      if (sqlite3_value_int64(argv[0]) == 0) return sqlite3_result_error(ctx, kDivideByZero, -1);
      break;
    case SQLITE_FLOAT:
      if (sqlite3_value_double(argv[0]) == 0.0) return sqlite3_result_error(ctx, kDivideByZero, -1);
      break;
    default:
      break;
  }
  sqlite3_result_value(ctx, argv[0]);
}

// tsql_int_result(x): x when it fits int (the server's sum of int columns is an
// int; SQLite's is 64 bits wide).
void IntResultFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
    const sqlite3_int64 i = sqlite3_value_int64(argv[0]);
    if (i < std::numeric_limits<std::int32_t>::min() ||
        i > std::numeric_limits<std::int32_t>::max())
      return sqlite3_result_error(ctx, kIntExpressionOverflow, -1);
  }
  sqlite3_result_value(ctx, argv[0]);
}

// The checked arithmetic of int and money values: tsql_int_ops(x0, op1, x1,
// op2, x2, ...) and tsql_money_ops(...) reckon x0 op1 x1 op2 x2 ... from the
// left, each op a code of ArithOp. SQLite computes integers in 64 bits, goes
// over to floating point past them and answers NULL for a division by zero;
// the server raises an error for a result outside the type (int: 32 bits;
// money: 64 bits of ten-thousandths) and for a zero divisor, at the operation
// where it happens. A whole chain is one call, so that a long one does not
// nest deeper than SQLite's parser allows.
enum class ArithKind { Int, Money };

template <ArithKind kind>
void ArithFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  const char* overflow =
      kind == ArithKind::Money ? kMoneyExpressionOverflow : kIntExpressionOverflow;
  if (argc % 2 == 0) return sqlite3_result_error(ctx, "Malformed checked arithmetic.", -1);
  for (int k = 0; k < argc; k += 2)
    if (sqlite3_value_numeric_type(argv[k]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  bool real = false;  // a stored value that its type does not hold (1.5 in an int column)
  std::int64_t acc = 0;
  double acc_real = 0;
  if (sqlite3_value_type(argv[0]) == SQLITE_FLOAT) {
    real = true;
    acc_real = sqlite3_value_double(argv[0]);
  } else {
    acc = sqlite3_value_int64(argv[0]);
  }
  for (int k = 1; k + 1 < argc; k += 2) {
    const auto op = static_cast<ArithOp>(sqlite3_value_int(argv[k]));
    sqlite3_value* v = argv[k + 1];
    const bool divides = op == ArithOp::Div || op == ArithOp::Mod;
    if (!real && sqlite3_value_type(v) == SQLITE_FLOAT) {
      real = true;
      acc_real = static_cast<double>(acc);
    }
    if (real) {
      // Reckoned in floating point as SQLite would, with the same checks.
      const double y = sqlite3_value_double(v);
      if (divides && y == 0.0) return sqlite3_result_error(ctx, kDivideByZero, -1);
      acc_real = op == ArithOp::Add   ? acc_real + y
                 : op == ArithOp::Sub ? acc_real - y
                 : op == ArithOp::Mul ? acc_real * y
                 : op == ArithOp::Div ? acc_real / y
                                      : std::fmod(acc_real, y);
      const double limit = kind == ArithKind::Money ? 9223372036854775808.0 : 2147483648.0;
      if (!(acc_real >= -limit && acc_real < limit)) return sqlite3_result_error(ctx, overflow, -1);
      continue;
    }
    const std::int64_t y = sqlite3_value_int64(v);
    bool wrapped = false;
    switch (op) {
      case ArithOp::Add:
        wrapped = __builtin_add_overflow(acc, y, &acc);
        break;
      case ArithOp::Sub:
        wrapped = __builtin_sub_overflow(acc, y, &acc);
        break;
      case ArithOp::Mul:
        wrapped = __builtin_mul_overflow(acc, y, &acc);
        break;
      case ArithOp::Div:
      case ArithOp::Mod:
        if (y == 0) return sqlite3_result_error(ctx, kDivideByZero, -1);
        if (y == -1) {  // the one quotient that can leave the range; the remainder is 0
          wrapped = op == ArithOp::Div && __builtin_sub_overflow(std::int64_t{0}, acc, &acc);
          if (op == ArithOp::Mod) acc = 0;
        } else {
          acc = op == ArithOp::Div ? acc / y : acc % y;  // truncated toward zero, as the server
        }
        break;
      default:
        return sqlite3_result_error(ctx, "Malformed checked arithmetic.", -1);
    }
    if (wrapped || (kind == ArithKind::Int && (acc < std::numeric_limits<std::int32_t>::min() ||
                                               acc > std::numeric_limits<std::int32_t>::max())))
      return sqlite3_result_error(ctx, overflow, -1);
  }
  if (real) return sqlite3_result_double(ctx, acc_real);
  sqlite3_result_int64(ctx, acc);
}

void IntFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
      return sqlite3_result_null(ctx);
    case SQLITE_INTEGER: {
      const sqlite3_int64 i = sqlite3_value_int64(argv[0]);
      if (i < std::numeric_limits<std::int32_t>::min() ||
          i > std::numeric_limits<std::int32_t>::max())
        return sqlite3_result_error(ctx, kOverflowError, -1);
      return sqlite3_result_int64(ctx, i);
    }
    case SQLITE_FLOAT: {
      const double d = std::trunc(sqlite3_value_double(argv[0]));
      if (!(d >= std::numeric_limits<std::int32_t>::min() &&
            d <= std::numeric_limits<std::int32_t>::max()))
        return sqlite3_result_error(ctx, kOverflowError, -1);
      return sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(d));
    }
    default:
      if (auto i = internal::ParseInt(TextArg(argv[0]))) return sqlite3_result_int64(ctx, *i);
      return sqlite3_result_error(ctx, kIntError, -1);
  }
}

void MoneyFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
      return sqlite3_result_null(ctx);
    case SQLITE_INTEGER:
      return sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]) * 10000);
    case SQLITE_FLOAT:
      return sqlite3_result_int64(ctx, std::llround(sqlite3_value_double(argv[0]) * 10000.0));
    default:
      if (auto m = internal::ParseMoney(TextArg(argv[0]))) return sqlite3_result_int64(ctx, *m);
      return sqlite3_result_error(ctx, kMoneyError, -1);
  }
}

void FloatFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
      return sqlite3_result_null(ctx);
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
      return sqlite3_result_double(ctx, sqlite3_value_double(argv[0]));
    default:
      if (auto d = internal::ParseFloat(TextArg(argv[0]))) return sqlite3_result_double(ctx, *d);
      return sqlite3_result_error(ctx, kFloatError, -1);
  }
}

void DateTimeFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) return sqlite3_result_error(ctx, kDateError, -1);
  if (auto iso = internal::ParseDateTime(TextArg(argv[0]))) return ResultText(ctx, *iso);
  sqlite3_result_error(ctx, kDateError, -1);
}

// tsql_date_text(datetime, style): convert(varchar, datetime, style).
void DateTextFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  const auto iso = internal::ParseDateTime(TextArg(argv[0]));
  if (!iso) return sqlite3_result_error(ctx, kDateError, -1);
  const std::string& t = *iso;  // yyyy-mm-dd hh:mm:ss
  const std::string y = t.substr(0, 4), m = t.substr(5, 2), d = t.substr(8, 2);
  std::string out;
  switch (sqlite3_value_int(argv[1])) {
    case 101:
      out = m + "/" + d + "/" + y;
      break;
    case 103:
      out = d + "/" + m + "/" + y;
      break;
    case 110:
      out = m + "-" + d + "-" + y;
      break;
    case 112:
      out = y + m + d;
      break;
    case 23:
      out = t.substr(0, 10);
      break;
    case 120:
      out = t;
      break;
    default: {  // 0 and 100: "Mon dd yyyy hh:miAM"
      static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
      const int hour = std::stoi(t.substr(11, 2));
      char buf[40];
      std::snprintf(buf, sizeof buf, "%s %2d %s %2d:%s%s", kMonths[std::stoi(m) - 1], std::stoi(d),
                    y.c_str(), hour % 12 == 0 ? 12 : hour % 12, t.substr(14, 2).c_str(),
                    hour < 12 ? "AM" : "PM");
      out = buf;
    }
  }
  ResultText(ctx, out);
}

void MoneyTextFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  ResultText(ctx, internal::FormatMoney(sqlite3_value_int64(argv[0]), 2));
}

void GetDateFunction(sqlite3_context* ctx, int, sqlite3_value**) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
  ResultText(ctx, buf);
}

}  // namespace

bool RegisterFunctions(sqlite3* db) {
  using Fn = void (*)(sqlite3_context*, int, sqlite3_value**);
  struct Entry {
    const char* name;
    int args;
    Fn fn;
    bool deterministic;
  };
  static constexpr Entry kFunctions[] = {
      {"like", 2, LikeFunction, true},
      {"like", 3, LikeFunction, true},
      {"tsql_patindex", 2, PatIndexFunction, true},
      {"tsql_int", 1, IntFunction, true},
      {"tsql_money", 1, MoneyFunction, true},
      {"tsql_float", 1, FloatFunction, true},
      {"tsql_datetime", 1, DateTimeFunction, true},
      {"tsql_date_text", 2, DateTextFunction, true},
      {"tsql_money_text", 1, MoneyTextFunction, true},
      {"tsql_getdate", 0, GetDateFunction, false},
      {"tsql_divisor", 1, DivisorFunction, true},
      {"tsql_int_result", 1, IntResultFunction, true},
      {"tsql_int_ops", -1, ArithFunction<ArithKind::Int>, true},
      {"tsql_money_ops", -1, ArithFunction<ArithKind::Money>, true},
  };
  UCollator* collator = OpenCollator();
  if (collator == nullptr) return false;
  // SQLite closes the collator with the connection; one it refuses is ours to close.
  if (sqlite3_create_collation_v2(db, "TSQL", SQLITE_UTF8, collator, CompareTsql, CloseCollator) !=
      SQLITE_OK) {
    ucol_close(collator);
    return false;
  }
  for (const Entry& e : kFunctions) {
    const int flags = SQLITE_UTF8 | (e.deterministic ? SQLITE_DETERMINISTIC : 0);
    if (sqlite3_create_function(db, e.name, e.args, flags, nullptr, e.fn, nullptr, nullptr) !=
        SQLITE_OK)
      return false;
  }
  ReindexWhenTheOrderChanged(db, collator);
  return true;
}

}  // namespace zv::sqlserver::tsql
