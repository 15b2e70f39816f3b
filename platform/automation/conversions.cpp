/*
 * Converts between Variant types, text and dates under one set of rules, throwing an automation
 * error when a value does not fit the type asked for. Numeric text goes through LexNumber, and the
 * double and currency readers both work from its token, so they agree on what counts as a number.
 * Dates are day serials counted from 30 December 1899: SerialOf builds them, SplitDate takes them
 * apart, and the date formatters write from those parts. Conversions to integers and to currency
 * round halves to the even neighbour, and check the range after rounding.
 */
#include "platform/automation/conversions.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <string>

namespace zv::automation {
namespace {

// The noreturn mark lets a switch case end with this call: in NumericValue the Null case has no
// break and would otherwise run on into Integer.
[[noreturn]] void Throw(std::int32_t number) {
  throw MakeError(number);
}

// A fixed ASCII set, so what Trim removes does not change with the process locale.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// ---------------------------------------------------------------------------
// Numeric text. One lexer serves every target type so that "what is a number"
// has one answer; the double and the currency value are then read from the
// same token, the currency one exactly, digit by digit.

struct NumberToken {
  enum Kind { kNone, kRadix, kDecimal } kind = kNone;
  double radix_value = 0;  // &H / &O forms
  // The sign is held apart from digits, for the currency reader; text still carries its '-', for
  // from_chars.
  bool negative = false;
  std::string digits;     // the decimal digits, point removed, leading zeros kept
  int exponent = 0;       // value = digits * 10^exponent
  std::string_view text;  // the trimmed decimal text without a leading '+'
};

// Any early return leaves kind at kNone, which callers must test first, since digits and exponent
// may already be partly filled. "12.50" gives digits "1250" and exponent -2; "1.5e3" gives "15"
// and -1 + 3 = 2. Group separators and currency signs are not numbers here: "1,000" stops at the
// comma and is refused.
NumberToken LexNumber(std::string_view in) {
  NumberToken t;
  std::string_view s = Trim(in);
  if (s.empty()) return t;
  if (s.size() >= 2 && s[0] == '&' && (Lower(s[1]) == 'h' || Lower(s[1]) == 'o')) {
    const bool hex = Lower(s[1]) == 'h';
    std::string_view body = s.substr(2);
    // Bounding the length keeps v far from overflowing 64 bits: eight hex digits are 32 bits,
    // eleven octal digits 33.
    if (body.empty() || body.size() > (hex ? 8u : 11u)) return t;
    std::uint64_t v = 0;
    for (char c : body) {
      int d;
      if (IsDigit(c)) {
        d = c - '0';
      } else if (hex && Lower(c) >= 'a' && Lower(c) <= 'f') {
        d = Lower(c) - 'a' + 10;
      } else {
        return t;
      }
      if (!hex && d > 7) return t;
      v = v * (hex ? 16 : 8) + static_cast<std::uint64_t>(d);
    }
    // Only the octal form can get here with too much: &O37777777777 is exactly 32 bits and gives
    // -1, while &O40000000000 is refused.
    if (v > 0xFFFFFFFFu) return t;
    // A radix literal is a 32-bit pattern: &HFFFFFFFF is -1.
    t.kind = NumberToken::kRadix;
    t.radix_value = static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
    return t;
  }
  std::size_t i = 0;
  if (s[i] == '+' || s[i] == '-') {
    t.negative = s[i] == '-';
    ++i;
  }
  bool any_digit = false;
  while (i < s.size() && IsDigit(s[i])) {
    t.digits += s[i++];
    any_digit = true;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) {
      t.digits += s[i++];
      --t.exponent;
      any_digit = true;
    }
  }
  // One digit on either side of the point is enough, so "5." and ".5" are numbers and "." or a
  // lone sign is not.
  if (!any_digit) return t;
  if (i < s.size() && Lower(s[i]) == 'e') {
    ++i;
    bool exp_negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) exp_negative = s[i++] == '-';
    if (i >= s.size() || !IsDigit(s[i])) return t;
    int e = 0;
    while (i < s.size() && IsDigit(s[i])) {
      // Later digits are read but no longer counted once e reaches 100000. It therefore stays
      // below a million and cannot overflow an int, yet is still far outside the range of a double
      // or a currency value.
      if (e < 100000) e = e * 10 + (s[i] - '0');
      ++i;
    }
    t.exponent += exp_negative ? -e : e;
  }
  if (i != s.size()) return t;
  t.kind = NumberToken::kDecimal;
  t.text = s.substr(s[0] == '+' ? 1 : 0);
  return t;
}

enum class ParseStatus { kOk, kNone, kOverflow };

// Writes *out only when it answers kOk. Callers turn kNone into a type mismatch and kOverflow into
// an overflow error, so the two must stay distinct.
ParseStatus TextToDouble(std::string_view in, double* out) {
  NumberToken t = LexNumber(in);
  if (t.kind == NumberToken::kNone) return ParseStatus::kNone;
  if (t.kind == NumberToken::kRadix) {
    *out = t.radix_value;
    return ParseStatus::kOk;
  }
  double v = 0;
  auto [ptr, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), v);
  // The value is below 10 to the power (digit count + exponent), which tells the two range errors
  // apart. "1e-400" gives 1 - 400, below 1, so it becomes zero; "1e400" has a positive exponent
  // and is an overflow.
  if (ec == std::errc::result_out_of_range) {
    // from_chars reports underflow the same way; a tiny value is zero, not an overflow.
    if (t.exponent < 0 && static_cast<long>(t.digits.size()) + t.exponent < 1) {
      *out = t.negative ? -0.0 : 0.0;
      return ParseStatus::kOk;
    }
    return ParseStatus::kOverflow;
  }
  if (ec != std::errc() || ptr != t.text.data() + t.text.size()) return ParseStatus::kNone;
  *out = v;
  return ParseStatus::kOk;
}

// Rounds to a whole number, halves to the even neighbour.
double RoundHalfEven(double x) {
  // Working from the floor makes negative values follow the same rule: 2.5 gives 2, 3.5 gives 4,
  // and -2.5 has floor -3, which is odd, so it gives -2. NaN and the infinities pass through
  // unchanged for the caller's range check to refuse.
  const double fl = std::floor(x);
  const double diff = x - fl;
  if (diff > 0.5) return fl + 1;
  if (diff < 0.5) return fl;
  return std::fmod(fl, 2.0) == 0 ? fl : fl + 1;
}

// Rounds in integers, so a half is recognised exactly and not after a division in floating point.
// The magnitude is taken in 128 bits because the smallest 64-bit value has no positive counterpart
// in 64.
std::int64_t RoundCurrencyToWhole(Currency c) {
  const bool negative = c.scaled < 0;
  const unsigned __int128 a =
      negative ? static_cast<unsigned __int128>(-static_cast<__int128>(c.scaled)) : c.scaled;
  unsigned __int128 q = a / Currency::kScale;
  const unsigned __int128 r = a % Currency::kScale;
  // With a scale of 10000, 2.5 is held as 25000: q is 2, r is exactly half, and the even q stays.
  // 3.5 has q = 3, which is odd, and becomes 4.
  if (r > Currency::kScale / 2 || (r == Currency::kScale / 2 && (q & 1))) ++q;
  return negative ? -static_cast<std::int64_t>(q) : static_cast<std::int64_t>(q);
}

double CurrencyToDouble(Currency c) {
  return static_cast<double>(c.scaled) / static_cast<double>(Currency::kScale);
}

// Date serials the automation date can hold: 1 January 100 to 31 December 9999.
constexpr double kMinDateSerial = -657434.0;
constexpr double kMaxDateSerial = 2958465.999999;

// The numeric value of a variant for the integer and floating targets.
double NumericValue(const Variant& v) {
  // Empty counts as zero but Null is an error, and Object and Missing reach the type mismatch at
  // the end. A date gives its serial, so the integer conversions round a time of day into the day
  // number.
  switch (v.type()) {
    case VarType::Empty:
      return 0;
    case VarType::Null:
      Throw(errors::kInvalidUseOfNull);
    case VarType::Integer:
      return v.as<std::int16_t>();
    case VarType::Long:
      return v.as<std::int32_t>();
    case VarType::Double:
      return v.as<double>();
    case VarType::Currency:
      return CurrencyToDouble(v.as<Currency>());
    case VarType::Date:
      return v.as<Date>().serial;
    case VarType::Text: {
      double d = 0;
      switch (TextToDouble(v.as<Text>(), &d)) {
        case ParseStatus::kOk:
          return d;
        case ParseStatus::kOverflow:
          Throw(errors::kOverflow);
        case ParseStatus::kNone:
          Throw(errors::kTypeMismatch);
      }
      break;
    }
    case VarType::Boolean:
      // True is -1, all bits set, so converting it to a number and back to a boolean keeps it
      // true.
      return v.as<bool>() ? -1 : 0;
    case VarType::Object:
    case VarType::Missing:
      break;
  }
  Throw(errors::kTypeMismatch);
}

template <class Int>
Int ToWhole(const Variant& v) {
  constexpr double lo = std::numeric_limits<Int>::min();
  constexpr double hi = std::numeric_limits<Int>::max();
  double r;
  switch (v.type()) {
    case VarType::Integer:
      r = v.as<std::int16_t>();
      break;
    case VarType::Long:
      r = v.as<std::int32_t>();
      break;
    case VarType::Currency:
      // The rounded amount is below 2^53 in magnitude, so passing it through a double loses
      // nothing.
      r = static_cast<double>(RoundCurrencyToWhole(v.as<Currency>()));
      break;
    default:
      r = RoundHalfEven(NumericValue(v));
      break;
  }
  // Tested after rounding: for a 16-bit target 32767.5 becomes 32768 and overflows, while -32768.5
  // becomes -32768 and fits. The cast below is undefined for a value out of range, so this test
  // must come first.
  if (!(r >= lo && r <= hi)) Throw(errors::kOverflow);  // NaN fails too
  return static_cast<Int>(r);
}

// Text to currency, exactly: the decimal digits are scaled by 10^4 as text and
// the dropped digits decide the rounding, halves to even.
Currency TextToCurrency(std::string_view text) {
  NumberToken t = LexNumber(text);
  if (t.kind == NumberToken::kNone) Throw(errors::kTypeMismatch);
  if (t.kind == NumberToken::kRadix) {
    return Currency{static_cast<std::int64_t>(t.radix_value) * Currency::kScale};
  }
  std::string digits = t.digits;
  std::size_t first = digits.find_first_not_of('0');
  // Text of zeros only ends here, so the steps below can rely on the first digit being non-zero.
  if (first == std::string::npos) return Currency{0};
  int exponent = t.exponent + 4;  // now value*10^4 = digits * 10^exponent
  digits.erase(0, first);
  bool round_up = false;
  if (exponent < 0) {
    // For "1.23456" the digits are "123456" and the exponent -5 + 4 = -1, so one digit is dropped:
    // kept is "12345", dropped is "6", and the result rounds up to 1.2346. When more digits go
    // than there are, dropped is padded with zeros in front so that its first character is still
    // the tenths digit of the scaled value.
    const std::size_t drop = static_cast<std::size_t>(-exponent);
    std::string kept =
        drop >= digits.size() ? std::string() : digits.substr(0, digits.size() - drop);
    std::string dropped = drop >= digits.size() ? std::string(drop - digits.size(), '0') + digits
                                                : digits.substr(digits.size() - drop);
    const char lead = dropped[0];
    const bool rest_nonzero = dropped.find_first_not_of('0', 1) != std::string::npos;
    const bool kept_odd = !kept.empty() && ((kept.back() - '0') & 1);
    // An exact half goes up only when the last kept digit is odd: "0.00025" keeps "2" and stays
    // 0.0002, "0.00035" keeps "3" and becomes 0.0004. Any non-zero digit after the 5 makes it more
    // than a half.
    round_up = lead > '5' || (lead == '5' && (rest_nonzero || kept_odd));
    digits = kept.empty() ? "0" : kept;
    exponent = 0;
  }
  // A 64-bit value has at most 19 digits, so 20 loses no valid amount. The bound also keeps the
  // 128-bit accumulation from overflowing and the loop over exponent short.
  if (digits.size() + static_cast<std::size_t>(exponent) > 20) Throw(errors::kOverflow);
  unsigned __int128 value = 0;
  for (char c : digits) value = value * 10 + static_cast<unsigned>(c - '0');
  for (int i = 0; i < exponent; ++i) value *= 10;
  if (round_up) ++value;
  // The negative side reaches one further than the positive, so the smallest scaled amount can
  // still be read from text.
  const unsigned __int128 limit =
      static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max()) +
      (t.negative ? 1 : 0);
  if (value > limit) Throw(errors::kOverflow);
  return Currency{t.negative ? static_cast<std::int64_t>(-static_cast<__int128>(value))
                             : static_cast<std::int64_t>(value)};
}

// A double goes to currency through its shortest exact text, so that 0.00015
// rounds as the decimal the caller wrote, not as the binary value just below it.
Currency DoubleToCurrency(double d) {
  // NaN and the infinities must stop here, as their text would be reported as a type mismatch.
  if (!std::isfinite(d)) Throw(errors::kOverflow);
  char buf[64];
  // For 0.00015 the text gives digits "15" and leaves one to drop; the kept 1 is odd, so the half
  // rounds up to 0.0002.
  auto res = std::to_chars(buf, buf + sizeof buf, d);
  return TextToCurrency(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
}

// ---------------------------------------------------------------------------
// Calendar. Days are counted on the proleptic Gregorian calendar.

std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as months of the year before, so the year starts in March and the
  // leap day falls at its end, where it shifts no other month.
  y -= m <= 2;
  // Division truncates toward zero, so a negative year is moved down first to get the floor; yoe
  // then lies in 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Counted from March, month lengths repeat every five months with 153 days, which this integer
  // formula reproduces without a table.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. The constant puts day 0 at 1 January 1970: there era 4
  // and day 135080 within it make 719468.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil and bound to the same March-based year, so the two must change
// together.
void CivilFromDays(std::int64_t z, int* year, int* month, int* day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The correction terms take out the leap days before dividing by 365, so that the last day of a
  // leap year is not counted into the next year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int>(y + (m <= 2));
  *month = static_cast<int>(m);
  *day = static_cast<int>(d);
}

// Day 0 of a serial, which is -25569 on the count from 1970.
const std::int64_t kEpochDays = DaysFromCivil(1899, 12, 30);

bool IsLeap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

bool ValidDate(int y, int m, int d) {
  // The month is checked before DaysInMonth runs, because that function uses it as a table index.
  return y >= 100 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m);
}

double SerialOf(int y, int m, int d, double seconds_of_day) {
  const double days = static_cast<double>(
      DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) - kEpochDays);
  // The time is added away from zero, so the whole part of a serial always names the day: 29
  // December 1899 at 06:00 is -1.25, not -0.75. SplitDate relies on this when it takes the
  // absolute fraction.
  const double frac = seconds_of_day / 86400.0;
  return days >= 0 ? days + frac : days - frac;
}

// A small cursor over date text.
class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}
  bool AtEnd() const { return i_ >= s_.size(); }
  char Peek() const { return AtEnd() ? '\0' : s_[i_]; }
  std::size_t pos() const { return i_; }
  void Seek(std::size_t p) { i_ = p; }
  // Peek answers '\0' at the end of the text, so a caller must not ask for that character: it
  // would match there and move past the end.
  bool Take(char c) {
    if (Peek() != c) return false;
    ++i_;
    return true;
  }
  bool SkipBlanks() {
    const std::size_t start = i_;
    while (!AtEnd() && IsBlank(s_[i_])) ++i_;
    return i_ > start;
  }
  // 1..max_digits digits; *count gets how many.
  bool Number(int max_digits, int* value, int* count = nullptr) {
    int n = 0, v = 0;
    while (!AtEnd() && IsDigit(s_[i_]) && n < max_digits) {
      v = v * 10 + (s_[i_++] - '0');
      ++n;
    }
    // A run longer than max_digits is refused, not split, so "123" is never read as a two-digit
    // field. On failure the outputs are untouched but the cursor has moved; a caller that wants to
    // try another form must Seek back.
    if (n == 0 || (!AtEnd() && IsDigit(s_[i_]))) return false;
    *value = v;
    if (count) *count = n;
    return true;
  }
  // "am"/"pm"/"a"/"p" without regard to case; *pm tells which.
  bool Meridiem(bool* pm) {
    const char c = Lower(Peek());
    if (c != 'a' && c != 'p') return false;
    *pm = c == 'p';
    ++i_;
    if (Lower(Peek()) == 'm') ++i_;
    return true;
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

// "h:mm[:ss[.fff]] [AM|PM]" or "h AM"; seconds of the day.
bool ScanTime(Scanner& sc, double* seconds) {
  int h = 0, m = 0, s = 0;
  double fraction = 0;
  if (!sc.Number(2, &h)) return false;
  const bool has_minutes = sc.Take(':');
  if (has_minutes) {
    if (!sc.Number(2, &m)) return false;
    if (sc.Take(':')) {
      if (!sc.Number(2, &s)) return false;
      if (sc.Take('.')) {
        double scale = 0.1;
        if (!IsDigit(sc.Peek())) return false;
        while (IsDigit(sc.Peek())) {
          fraction += (sc.Peek() - '0') * scale;
          scale /= 10;
          sc.Seek(sc.pos() + 1);
        }
      }
    }
  }
  // Blanks belong to the time only when AM or PM follows them, so their start is remembered and
  // restored otherwise.
  const std::size_t before_blanks = sc.pos();
  sc.SkipBlanks();
  bool pm = false;
  if (sc.Meridiem(&pm)) {
    if (h < 1 || h > 12) return false;
    // The modulo puts hour 12 at the start of its half day: 12 AM is 0, 12 PM is 12 and 7 PM is
    // 19.
    h = (h % 12) + (pm ? 12 : 0);
  } else {
    sc.Seek(before_blanks);
    // A bare number such as "7" is not a time; it needs minutes or an AM/PM mark.
    if (!has_minutes) return false;
  }
  if (h > 23 || m > 59 || s > 59) return false;
  *seconds = h * 3600.0 + m * 60.0 + s + fraction;
  return true;
}

// "m/d/yyyy", "m-d-yyyy", "yyyy-mm-dd", "yyyy/mm/dd".
bool ScanDate(Scanner& sc, int* year, int* month, int* day) {
  int a = 0, b = 0, c = 0, a_digits = 0, c_digits = 0;
  if (!sc.Number(4, &a, &a_digits)) return false;
  const char sep = sc.Peek();
  if (sep != '/' && sep != '-') return false;
  sc.Take(sep);
  if (!sc.Number(2, &b)) return false;
  // Both separators must be the same, so "1/2-2024" is refused.
  if (!sc.Take(sep)) return false;
  if (!sc.Number(4, &c, &c_digits)) return false;
  if (a_digits == 4) {
    *year = a;
    *month = b;
    *day = c;
    // The outputs are already written when this answers false. ParseDate may still go on to
    // ScanTime, but text opening with four digits cannot pass its two-digit hour, so the values
    // are not used.
    return c_digits <= 2;
  }
  if (a_digits > 2) return false;
  *month = a;
  *day = b;
  // Years of one or two digits from 0 to 29 fall in 2000 to 2029, and 30 to 99 in 1930 to 1999.
  // Three or four digits are taken as written.
  if (c_digits <= 2) {
    *year = c < 30 ? 2000 + c : 1900 + c;  // the two-digit year window
  } else {
    *year = c;
  }
  return true;
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// *at must be on the opening quote, whichever character that is, and ends just past the closing
// one. A doubled quote stands for one: 'it''s' gives it's. When no closing quote is found the
// answer is false, with *at at the end of the text and *value holding what was read.
bool ReadQuoted(std::string_view text, std::size_t* at, std::string* value) {
  const char quote = text[(*at)++];
  value->clear();
  for (std::size_t& i = *at; i < text.size(); ++i) {
    if (text[i] != quote) {
      *value += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == quote) {
      *value += quote;
      ++i;
    } else {
      ++i;
      return true;
    }
  }
  return false;
}

std::string LowerAscii(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = Lower(c);
  return out;
}

// ---------------------------------------------------------------------------

std::optional<double> ParseNumber(std::string_view text) {
  double d = 0;
  // Malformed text and numbers too large for a double both come back as no value.
  if (TextToDouble(text, &d) != ParseStatus::kOk) return std::nullopt;
  return d;
}

bool IsNumeric(const Variant& v) {
  switch (v.type()) {
    case VarType::Empty:
    case VarType::Integer:
    case VarType::Long:
    case VarType::Double:
    case VarType::Currency:
    case VarType::Boolean:
      return true;
    case VarType::Text: {
      double d;
      return TextToDouble(v.as<Text>(), &d) == ParseStatus::kOk;
    }
    default:
      return false;
  }
}

std::int32_t ToLong(const Variant& v) {
  if (v.holds<std::int32_t>()) return v.as<std::int32_t>();
  return ToWhole<std::int32_t>(v);
}

std::int16_t ToInteger(const Variant& v) {
  if (v.holds<std::int16_t>()) return v.as<std::int16_t>();
  return ToWhole<std::int16_t>(v);
}

double ToDouble(const Variant& v) {
  const double d = NumericValue(v);
  return d;
}

Currency ToCurrency(const Variant& v) {
  switch (v.type()) {
    case VarType::Currency:
      return v.as<Currency>();
    case VarType::Integer:
      return Currency{v.as<std::int16_t>() * Currency::kScale};
    case VarType::Long:
      return Currency{v.as<std::int32_t>() * Currency::kScale};
    case VarType::Text:
      return TextToCurrency(v.as<Text>());
    default:
      // Doubles, dates and booleans come here, and Empty as zero; Null and the types without a
      // number throw in NumericValue.
      return DoubleToCurrency(NumericValue(v));
  }
}

bool ToBoolean(const Variant& v) {
  switch (v.type()) {
    case VarType::Boolean:
      return v.as<bool>();
    case VarType::Text: {
      std::string_view t = Trim(v.as<Text>());
      if (EqualsNoCase(t, "true")) return true;
      if (EqualsNoCase(t, "false")) return false;
      // Other text must be a number: "0" is false, "-2" is true and "yes" is a type mismatch.
      return NumericValue(v) != 0;
    }
    case VarType::Currency:
      return v.as<Currency>().scaled != 0;
    default:
      return NumericValue(v) != 0;
  }
}

Text FormatDouble(double d) {
  if (d == 0) return "0";  // also -0
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  char buf[64];
  // Without a precision to_chars gives the fewest digits that read back to the same double, so the
  // layouts below only move the point and never round.
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  // sci is "[-]d[.ddd]e[+-]XX": split it into sign, digits and exponent.
  const bool negative = sci[0] == '-';
  if (negative) sci.remove_prefix(1);
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  // from_chars does not accept a leading '+', so it is stepped over; a '-' is left in place.
  std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+'), sci.data() + sci.size(),
                  exponent);
  std::string out = negative ? "-" : "";
  const int n = static_cast<int>(digits.size());
  // 1E+15 and 1E-05 are the first values on each side written with an exponent; 100000000000000
  // and 0.0001 are still written out.
  if (exponent >= 15 || exponent < -4) {
    out += digits[0];
    if (n > 1) {
      out += '.';
      out.append(digits, 1);
    }
    char e[16];
    std::snprintf(e, sizeof e, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    out += e;
  } else if (exponent < 0) {
    out += "0.";
    // For 0.0015 the digits are "15" and the exponent is -3, so two zeros follow the point.
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  } else if (n <= exponent + 1) {
    out += digits;
    // For 1200 the digits are "12" and the exponent is 3, so two zeros are added.
    out.append(static_cast<std::size_t>(exponent + 1 - n), '0');
  } else {
    // For 1234.5 the digits are "12345" and the exponent is 3, so the point goes after four of
    // them.
    const std::size_t whole_digits = static_cast<std::size_t>(exponent) + 1;
    out.append(digits, 0, whole_digits);
    out += '.';
    out.append(digits, whole_digits);
  }
  return out;
}

Text FormatCurrency(Currency c) {
  const bool negative = c.scaled < 0;
  const unsigned __int128 a =
      negative ? static_cast<unsigned __int128>(-static_cast<__int128>(c.scaled)) : c.scaled;
  const auto whole = static_cast<std::uint64_t>(a / Currency::kScale);
  auto frac = static_cast<unsigned>(a % Currency::kScale);
  // The sign is written separately because a whole part of 0 cannot carry it: -0.05 would lose its
  // minus.
  Text out = negative ? "-" : "";
  out += std::to_string(whole);
  if (frac != 0) {
    char buf[8];
    // The four-digit padding keeps the place of the fraction: 500 is "0500", which becomes "05"
    // once trailing zeros are cut. The test for zero above guarantees that a digit remains.
    std::snprintf(buf, sizeof buf, "%04u", frac);
    std::string f(buf);
    f.erase(f.find_last_not_of('0') + 1);
    out += '.';
    out += f;
  }
  return out;
}

Text ToText(const Variant& v) {
  switch (v.type()) {
    case VarType::Empty:
      return "";
    case VarType::Null:
      Throw(errors::kInvalidUseOfNull);
    case VarType::Integer:
      return std::to_string(v.as<std::int16_t>());
    case VarType::Long:
      return std::to_string(v.as<std::int32_t>());
    case VarType::Double:
      return FormatDouble(v.as<double>());
    case VarType::Currency:
      return FormatCurrency(v.as<Currency>());
    case VarType::Date:
      return FormatGeneralDate(v.as<Date>());
    case VarType::Text:
      return v.as<Text>();
    case VarType::Boolean:
      return v.as<bool>() ? "True" : "False";
    case VarType::Object:
    case VarType::Missing:
      break;
  }
  Throw(errors::kTypeMismatch);
}

Date ToDate(const Variant& v) {
  switch (v.type()) {
    case VarType::Date:
      return v.as<Date>();
    case VarType::Text: {
      std::optional<Date> d = ParseDate(v.as<Text>());
      if (!d) Throw(errors::kTypeMismatch);
      return *d;
    }
    default: {
      const double serial = NumericValue(v);
      // Written as a negated range so that NaN, which fails every comparison, is refused as well.
      if (!(serial >= kMinDateSerial && serial <= kMaxDateSerial)) Throw(errors::kOverflow);
      return Date{serial};
    }
  }
}

bool IsDate(const Variant& v) {
  if (v.holds<Date>()) return true;
  // Narrower than ToDate, which also takes numbers as serials: a Long or Double is not a date
  // here.
  return v.holds<Text>() && ParseDate(v.as<Text>()).has_value();
}

std::optional<Date> ParseDate(std::string_view text) {
  Scanner sc(Trim(text));
  if (sc.AtEnd()) return std::nullopt;
  // The zero date, so text holding only a time gives a serial that is just the fraction of the
  // day: "6:00" is 0.25.
  int y = 1899, m = 12, d = 30;
  double seconds = 0;
  if (ScanDate(sc, &y, &m, &d)) {
    // Text shaped like a date but naming no real day, such as 2/30/2024, fails at once and is not
    // tried as a time.
    if (!ValidDate(y, m, d)) return std::nullopt;
    if (!sc.AtEnd()) {
      const bool blank = sc.SkipBlanks();
      // Date and time must be parted by blanks or a capital T. The end of the text was trimmed, so
      // a time has to follow either of them.
      if (!blank && !sc.Take('T')) return std::nullopt;
      if (!ScanTime(sc, &seconds)) return std::nullopt;
    }
  } else {
    sc.Seek(0);
    if (!ScanTime(sc, &seconds)) return std::nullopt;
  }
  if (!sc.AtEnd()) return std::nullopt;
  return Date{SerialOf(y, m, d, seconds)};
}

Date MakeDate(int year, int month, int day, int hour, int minute, int second) {
  // Parts out of range are refused, not carried over: month 13 does not become January of the next
  // year.
  if (!ValidDate(year, month, day) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59) {
    Throw(errors::kInvalidProcedureCall);
  }
  return Date{SerialOf(year, month, day, hour * 3600.0 + minute * 60.0 + second)};
}

DateParts SplitDate(Date date) {
  double whole = std::trunc(date.serial);
  // Most times of day have no exact binary fraction, so the seconds are rounded; truncating could
  // show 10:20:30 as 10:20:29. A fraction of 0.999999 comes to 86399.9 seconds, rounds to 86400
  // and is carried below.
  long long secs = std::llround(std::fabs(date.serial - whole) * 86400.0);
  if (secs >= 86400) {  // rounding carried into the next day
    secs -= 86400;
    whole += 1;
  }
  DateParts p{};
  CivilFromDays(static_cast<std::int64_t>(whole) + kEpochDays, &p.year, &p.month, &p.day);
  p.hour = static_cast<int>(secs / 3600);
  p.minute = static_cast<int>(secs / 60 % 60);
  p.second = static_cast<int>(secs % 60);
  return p;
}

namespace {

// The date texts are built in a small buffer, digit by digit: they are made
// once per date field of every row read, where the printf family costs more
// than the rest of the conversion. Each writer puts its text at `out` and
// answers the end; the text is what the printf directive in its comment gives.

// "%0*d" ("%d" for width 0): at least `width` characters, a minus sign
// counted among them and zeros between the sign and the digits.
char* PutInt(char* out, int n, int width) {
  // The fields of a date in the usual range go straight out.
  if (n >= 0 && n < 100 && width <= 2) {
    if (n >= 10 || width == 2) *out++ = static_cast<char>('0' + n / 10);
    *out++ = static_cast<char>('0' + n % 10);
    return out;
  }
  if (n >= 1000 && n <= 9999 && width <= 4) {
    out[0] = static_cast<char>('0' + n / 1000);
    out[1] = static_cast<char>('0' + n / 100 % 10);
    out[2] = static_cast<char>('0' + n / 10 % 10);
    out[3] = static_cast<char>('0' + n % 10);
    return out + 4;
  }
  // Reached for years below 1000, for example: 105 at width 4 gives "0105". Negating as unsigned
  // gives the right magnitude even for the smallest int.
  const bool negative = n < 0;
  unsigned magnitude = negative ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) *out++ = '-';
  // The writers add no terminator, so callers must build their text from the returned end.
  for (int pad = width - count - (negative ? 1 : 0); pad > 0; --pad) *out++ = '0';
  while (count > 0) *out++ = digits[--count];
  return out;
}

// "%d/%d/%04d": month, day, year.
char* PutShortDate(char* out, const DateParts& p) {
  out = PutInt(out, p.month, 0);
  *out++ = '/';
  out = PutInt(out, p.day, 0);
  *out++ = '/';
  return PutInt(out, p.year, 4);
}

// "%d:%02d:%02d %s": the hour on the 12-hour clock, minutes, seconds, AM or PM.
char* PutLongTime(char* out, const DateParts& p) {
  const int h12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
  out = PutInt(out, h12, 0);
  *out++ = ':';
  out = PutInt(out, p.minute, 2);
  *out++ = ':';
  out = PutInt(out, p.second, 2);
  *out++ = ' ';
  *out++ = p.hour < 12 ? 'A' : 'P';
  *out++ = 'M';
  return out;
}

// Room for a date and a time with every field at its widest (an int is at
// most 11 characters).
using DateBuffer = char[96];

// The general date: the date alone at midnight, the time alone on the zero date.
char* PutGeneralDate(char* out, const DateParts& p) {
  const bool zero_day = p.year == 1899 && p.month == 12 && p.day == 30;
  const bool midnight = p.hour == 0 && p.minute == 0 && p.second == 0;
  if (!zero_day) out = PutShortDate(out, p);
  if (!zero_day && !midnight) *out++ = ' ';
  // Midnight on the zero date still prints as 12:00:00 AM, so the text is never empty.
  if (zero_day || !midnight) out = PutLongTime(out, p);
  return out;
}

}  // namespace

Text FormatGeneralDate(Date d) {
  DateBuffer buf;
  return Text(buf, PutGeneralDate(buf, SplitDate(d)));
}

std::optional<Date> ParseIsoDate(std::string_view iso) {
  // The fields are read where the form puts them, without a scanner: a date
  // is read for every date field of every row.
  const std::size_t n = iso.size();
  // Checked before any character is read, as the fixed positions below go up to index 18.
  // Fractions of a second or a zone suffix change the length and are refused.
  if (n != 10 && n != 19) return std::nullopt;
  const auto* t = reinterpret_cast<const unsigned char*>(iso.data());
  // A character's digit value; 10 or more for a character that is no digit.
  auto digit = [t](int i) { return static_cast<unsigned>(t[i]) - '0'; };
  const bool date = digit(0) < 10 && digit(1) < 10 && digit(2) < 10 && digit(3) < 10 &&
                    t[4] == '-' && digit(5) < 10 && digit(6) < 10 && t[7] == '-' && digit(8) < 10 &&
                    digit(9) < 10;
  if (!date) return std::nullopt;
  const auto year = static_cast<int>(digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3));
  const auto month = static_cast<int>(digit(5) * 10 + digit(6));
  const auto day = static_cast<int>(digit(8) * 10 + digit(9));
  if (!ValidDate(year, month, day)) return std::nullopt;
  unsigned seconds = 0;
  if (n == 19) {
    // Only a blank may part date and time here, unlike ParseDate, which also takes a T.
    const bool time = t[10] == ' ' && digit(11) < 10 && digit(12) < 10 && t[13] == ':' &&
                      digit(14) < 10 && digit(15) < 10 && t[16] == ':' && digit(17) < 10 &&
                      digit(18) < 10;
    // These may be meaningless when the characters are not digits; unsigned arithmetic keeps that
    // defined, and the test of time below discards them.
    const unsigned hour = digit(11) * 10 + digit(12), minute = digit(14) * 10 + digit(15),
                   second = digit(17) * 10 + digit(18);
    if (!time || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    seconds = hour * 3600 + minute * 60 + second;
  }
  return Date{SerialOf(year, month, day, seconds)};
}

Text FormatShortDate(Date d) {
  DateBuffer buf;
  return Text(buf, PutShortDate(buf, SplitDate(d)));
}

Text FormatHhNn(Date d) {
  const DateParts p = SplitDate(d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", p.hour, p.minute);
  return buf;
}

void FormatIsoDateTime(Date d, char separator, Text* out) {
  const DateParts p = SplitDate(d);
  char buf[32];  // "%04d-%02d-%02d<separator>%02d:%02d:%02d"
  char* end = PutInt(buf, p.year, 4);
  *end++ = '-';
  end = PutInt(end, p.month, 2);
  *end++ = '-';
  end = PutInt(end, p.day, 2);
  *end++ = separator;
  end = PutInt(end, p.hour, 2);
  *end++ = ':';
  end = PutInt(end, p.minute, 2);
  *end++ = ':';
  end = PutInt(end, p.second, 2);
  // Replaces the caller's text, so a caller converting many rows can pass the same string and
  // reuse its storage.
  out->assign(buf, end);
}

Text FormatIsoDateTime(Date d) {
  Text iso;
  FormatIsoDateTime(d, 'T', &iso);
  return iso;
}

Text Hex(std::int32_t n) {
  char buf[16];
  // Negative numbers print as their 32-bit pattern: -1 is FFFFFFFF.
  std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(static_cast<std::uint32_t>(n)));
  return buf;
}

Date Now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // The C library allows second 60 for a leap second, which MakeDate would refuse, so it is held
  // at 59.
  return MakeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                  tm.tm_sec > 59 ? 59 : tm.tm_sec);
}

}  // namespace zv::automation
