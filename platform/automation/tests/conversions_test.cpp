/*
 * Checks the conversion functions and the standard error texts, mostly through tables that pair an
 * input with either the wanted value or the wanted error number. A loop runs each conversion
 * inside Caught, which turns a thrown Error into its number, and compares the value only when no
 * error was expected. Several tests also tie functions to each other: text written by one must
 * read back through another, and ParseIsoDate must agree with ParseDate. The tests share no state,
 * so they can run in any order.
 */
#include "platform/automation/conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace zv::automation {
namespace {

// The error number a conversion raises, or 0 when it succeeds.
template <class F>
std::int32_t Caught(F&& f) {
  // Whatever f returns is dropped, so a lambda has to store the result itself if the test needs
  // it.
  try {
    f();
  } catch (const Error& e) {
    // Only Error is translated. An exception of another type leaves Caught and fails the test
    // instead of passing for an error number.
    return e.number();
  }
  return 0;
}

// Shared by the ToLong and ToInteger tables. With want at 32 bits, a 16-bit result is widened
// before the comparison and nothing is cut off. When err is not 0, want is only a filler that
// shows up in the trace.
struct LongCase {
  Variant in;
  std::int32_t want;  // the value, when err is 0
  std::int32_t err;
};

TEST(ConversionsTest, ToLong) {
  // The range is judged after rounding: 2147483647.4 becomes 2147483647 and fits, 2147483647.5
  // goes to the even 2147483648 and overflows, while -2147483648.5 goes to the even -2147483648
  // and fits. Currency counts ten-thousandths, so Currency{25000} is 2.5 and gives 2. Eight
  // hexadecimal digits are taken as a 32-bit pattern, so "&HFFFFFFFF" is -1. The Boolean true
  // converts to -1, but the text "True" is a type mismatch. The lowest value is written as
  // -2147483647 - 1 because the literal 2147483648 does not fit an int.
  const std::vector<LongCase> cases = {
      {Variant(), 0, 0},
      {Variant(2.5), 2, 0},
      {Variant(3.5), 4, 0},
      {Variant(-2.5), -2, 0},
      {Variant(-3.5), -4, 0},
      {Variant(2.4999), 2, 0},
      {Variant(2.5001), 3, 0},
      {Variant(0.5), 0, 0},
      {Variant(1.5), 2, 0},
      {Variant(2147483647.0), 2147483647, 0},
      {Variant(2147483647.4), 2147483647, 0},
      {Variant(2147483647.5), 0, errors::kOverflow},
      {Variant(-2147483648.5), -2147483647 - 1, 0},
      {Variant(-2147483649.0), 0, errors::kOverflow},
      {Variant(std::nan("")), 0, errors::kOverflow},
      {Variant(std::int16_t{-7}), -7, 0},
      {Variant(Currency{25000}), 2, 0},
      {Variant(Currency{35000}), 4, 0},
      {Variant(Currency{-25000}), -2, 0},
      {Variant(Currency{25001}), 3, 0},
      {Variant(Date{3.5}), 4, 0},
      {Variant(true), -1, 0},
      {Variant(false), 0, 0},
      {Variant("42"), 42, 0},
      {Variant("  42  "), 42, 0},
      {Variant("-17"), -17, 0},
      {Variant("+17"), 17, 0},
      {Variant("2.5"), 2, 0},
      {Variant("1e3"), 1000, 0},
      {Variant("&H1F"), 31, 0},
      {Variant("&hff"), 255, 0},
      {Variant("&HFFFFFFFF"), -1, 0},
      {Variant("&O17"), 15, 0},
      {Variant("2147483647"), 2147483647, 0},
      {Variant("2147483648"), 0, errors::kOverflow},
      {Variant("1e400"), 0, errors::kOverflow},
      {Variant(""), 0, errors::kTypeMismatch},
      {Variant("   "), 0, errors::kTypeMismatch},
      {Variant("abc"), 0, errors::kTypeMismatch},
      {Variant("12abc"), 0, errors::kTypeMismatch},
      {Variant("1e"), 0, errors::kTypeMismatch},
      {Variant("&H"), 0, errors::kTypeMismatch},
      {Variant("&HG"), 0, errors::kTypeMismatch},
      {Variant("inf"), 0, errors::kTypeMismatch},
      {Variant("True"), 0, errors::kTypeMismatch},
      {Variant::Null(), 0, errors::kInvalidUseOfNull},
      {Variant::Missing(), 0, errors::kTypeMismatch},
  };
  for (const LongCase& c : cases) {
    // All rows fail on the same source lines, so the trace names the input's type and wanted value
    // to tell which row it was.
    SCOPED_TRACE(::testing::Message() << TypeName(c.in.type()) << " case, want " << c.want);
    std::int32_t got = 0;
    // The lambda assigns through a reference, so one call yields both the error number and the
    // value. If ToLong throws, the assignment does not happen and got stays 0.
    EXPECT_EQ(Caught([&] { got = ToLong(c.in); }), c.err);
    if (c.err == 0) {
      EXPECT_EQ(got, c.want);
    }
  }
}

TEST(ConversionsTest, ToInteger) {
  // The same rounding before the range check, at 16 bits: 32767.5 goes to the even 32768 and
  // overflows, and -32768.5 goes to the even -32768 and fits. The rows 40000 and -32769 fit a Long
  // but not an Integer. The text "32768" is a readable number, so it must raise overflow and not a
  // type mismatch.
  const std::vector<LongCase> cases = {
      {Variant(32767.0), 32767, 0},
      {Variant(32767.4), 32767, 0},
      {Variant(32767.5), 0, errors::kOverflow},
      {Variant(-32768.5), -32768, 0},
      {Variant(-32769), 0, errors::kOverflow},
      {Variant(40000), 0, errors::kOverflow},
      {Variant(2.5), 2, 0},
      {Variant(3.5), 4, 0},
      {Variant("32768"), 0, errors::kOverflow},
      {Variant(" 12 "), 12, 0},
      {Variant(""), 0, errors::kTypeMismatch},
      {Variant(true), -1, 0},
      {Variant(), 0, 0},
      {Variant::Null(), 0, errors::kInvalidUseOfNull},
  };
  for (const LongCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << TypeName(c.in.type()) << " case, want " << c.want);
    std::int16_t got = 0;
    EXPECT_EQ(Caught([&] { got = ToInteger(c.in); }), c.err);
    if (c.err == 0) {
      EXPECT_EQ(got, c.want);
    }
  }
}

TEST(ConversionsTest, ToDouble) {
  struct Case {
    Variant in;
    double want;
    std::int32_t err;
  };
  // The two ends of the exponent range differ: "1e-400" is too small for a double and quietly
  // becomes 0, while "1e400" is an overflow. Digits may be missing on one side of the point (".5",
  // "5."), and a comma is no decimal point. A Date gives its serial and Currency{12345} gives
  // 1.2345.
  const std::vector<Case> cases = {
      {Variant(), 0, 0},
      {Variant(std::int16_t{3}), 3, 0},
      {Variant(7), 7, 0},
      {Variant(Currency{12345}), 1.2345, 0},
      {Variant(Date{1.25}), 1.25, 0},
      {Variant(true), -1, 0},
      {Variant(" 0.5 "), 0.5, 0},
      {Variant(".5"), 0.5, 0},
      {Variant("5."), 5, 0},
      {Variant("-1.5E-3"), -0.0015, 0},
      {Variant("1e-400"), 0, 0},
      {Variant("1e400"), 0, errors::kOverflow},
      {Variant("1,5"), 0, errors::kTypeMismatch},
      {Variant(""), 0, errors::kTypeMismatch},
      {Variant::Null(), 0, errors::kInvalidUseOfNull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << TypeName(c.in.type()) << " case, want " << c.want);
    double got = 0;
    EXPECT_EQ(Caught([&] { got = ToDouble(c.in); }), c.err);
    if (c.err == 0) {
      // Allows a difference of a few units in the last place. The exact round trip is checked in
      // DoubleTextReadsBack.
      EXPECT_DOUBLE_EQ(got, c.want);
    }
  }
}

TEST(ConversionsTest, ToCurrency) {
  struct Case {
    Variant in;
    // The amount in ten-thousandths: 15000 stands for 1.5.
    std::int64_t want_scaled;
    std::int32_t err;
  };
  // Text has to keep more digits than a double holds. "922337203685477.5807" is the largest 64-bit
  // count of ten-thousandths, and near that size neighbouring doubles lie 0.125 apart, so reading
  // it through a double would lose the last digits. One ten-thousandth more overflows, though the
  // negative side still reaches .5808. Digits past the fourth decimal decide a tie: "0.00025" is
  // 2.5 units and goes to the even 2, but "0.000250001" lies above the half and gives 3.
  const std::vector<Case> cases = {
      {Variant(), 0, 0},
      {Variant(1.5), 15000, 0},
      {Variant(0.00015), 2, 0},    // 1.5 ten-thousandths: to the even 2
      {Variant("0.00025"), 2, 0},  // 2.5 ten-thousandths: to the even 2
      {Variant("0.00035"), 4, 0},
      {Variant("-0.00025"), -2, 0},
      {Variant("0.000250001"), 3, 0},
      {Variant("0.00004"), 0, 0},
      {Variant("1234567890.1234"), 12345678901234, 0},
      {Variant("922337203685477.5807"), 9223372036854775807, 0},
      {Variant("922337203685477.5808"), 0, errors::kOverflow},
      {Variant("-922337203685477.5808"), -9223372036854775807 - 1, 0},
      {Variant("1e3"), 10000000, 0},
      {Variant("&H10"), 160000, 0},
      {Variant(7), 70000, 0},
      {Variant(true), -10000, 0},
      {Variant(1e20), 0, errors::kOverflow},
      {Variant("x"), 0, errors::kTypeMismatch},
      {Variant::Null(), 0, errors::kInvalidUseOfNull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << TypeName(c.in.type()) << " case, want " << c.want_scaled);
    Currency got;
    EXPECT_EQ(Caught([&] { got = ToCurrency(c.in); }), c.err);
    if (c.err == 0) {
      EXPECT_EQ(got.scaled, c.want_scaled);
    }
  }
}

TEST(ConversionsTest, ToText) {
  struct Case {
    Variant in;
    Text want;
    std::int32_t err;
  };
  // These rows fix where a double changes to exponent form: 123456789012345 is written out but
  // 1e15 is "1E+15", and 0.0001 is written out but 0.00001 is "1E-05". The exponent has a sign and
  // at least two digits. Negative zero loses its sign.
  const std::vector<Case> cases = {
      {Variant(), "", 0},
      {Variant(std::int16_t{-5}), "-5", 0},
      {Variant(2147483647), "2147483647", 0},
      {Variant(0.5), "0.5", 0},
      {Variant(-0.5), "-0.5", 0},
      {Variant(0.0), "0", 0},
      {Variant(-0.0), "0", 0},
      {Variant(3.0), "3", 0},
      {Variant(1234.5678), "1234.5678", 0},
      {Variant(0.1), "0.1", 0},
      {Variant(0.0001), "0.0001", 0},
      {Variant(0.00001), "1E-05", 0},
      {Variant(1.5e-7), "1.5E-07", 0},
      {Variant(123456789012345.0), "123456789012345", 0},
      {Variant(1e15), "1E+15", 0},
      {Variant(1e20), "1E+20", 0},
      {Variant(-2.5e100), "-2.5E+100", 0},
      {Variant(Currency{15000}), "1.5", 0},
      {Variant(Currency{10000}), "1", 0},
      {Variant(Currency{-1}), "-0.0001", 0},
      {Variant(Currency{0}), "0", 0},
      {Variant(true), "True", 0},
      {Variant(false), "False", 0},
      {Variant(Date{0}), "12:00:00 AM", 0},
      {Variant("as is"), "as is", 0},
      {Variant::Null(), "", errors::kInvalidUseOfNull},
      {Variant::Missing(), "", errors::kTypeMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << TypeName(c.in.type()) << " case, want " << c.want);
    Text got;
    EXPECT_EQ(Caught([&] { got = ToText(c.in); }), c.err);
    if (c.err == 0) {
      EXPECT_EQ(got, c.want);
    }
  }
}

// Whatever ToText writes for a double reads back to the same double.
TEST(ConversionsTest, DoubleTextReadsBack) {
  // The values are chosen to strain the shortest form: 0.1 + 0.2 needs 17 digits
  // (0.30000000000000004), and the last two are the largest double and the smallest positive one.
  for (double d : {0.1 + 0.2, 1.0 / 3, 2.0 / 3 * 1e-9, 123456.789e10, -9.87654321e-300,
                   1.7976931348623157e308, 4.9e-324}) {
    const Text t = ToText(Variant(d));
    // Compared with EXPECT_EQ on purpose: EXPECT_DOUBLE_EQ would accept a neighbouring double and
    // hide a lost digit.
    EXPECT_EQ(ToDouble(Variant(t)), d) << t;
  }
}

TEST(ConversionsTest, ToBoolean) {
  struct Case {
    Variant in;
    bool want;
    std::int32_t err;
  };
  // A number is tested against zero without rounding first: 0.25 is True although ToLong would
  // make it 0, and so is Currency{1}, which is 0.0001. Text may differ in case and carry blanks,
  // but other words such as "yes" are a type mismatch.
  const std::vector<Case> cases = {
      {Variant(), false, 0},
      {Variant(0), false, 0},
      {Variant(-1), true, 0},
      {Variant(2), true, 0},
      {Variant(0.25), true, 0},
      {Variant(Currency{1}), true, 0},
      {Variant("True"), true, 0},
      {Variant("true"), true, 0},
      {Variant(" FALSE "), false, 0},
      {Variant("0"), false, 0},
      {Variant("-1"), true, 0},
      {Variant("yes"), false, errors::kTypeMismatch},
      {Variant(""), false, errors::kTypeMismatch},
      {Variant::Null(), false, errors::kInvalidUseOfNull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << TypeName(c.in.type()) << " case, want " << c.want);
    bool got = false;
    EXPECT_EQ(Caught([&] { got = ToBoolean(c.in); }), c.err);
    if (c.err == 0) {
      EXPECT_EQ(got, c.want);
    }
  }
  // True is -1 as a number.
  EXPECT_EQ(ToLong(Variant(ToBoolean(Variant("True")))), -1);
}

TEST(ConversionsTest, ParseDate) {
  struct Case {
    const char* text;
    std::optional<Date> want;
  };
  // The two-digit rows lie on either side of the century split: 03 is 2003 and 45 is 1945. A
  // marker demands a 12-hour clock, so "13:00 PM" fails while "14:30" alone is fine, and 12:05 PM
  // stays at hour 12 while 12:00 AM is hour 0. An hour may stand alone only with its marker: "3
  // PM" is 15/24 = 0.625, but "42" is nothing. Both separators of a date must be the same, which
  // rules out "1/2-2003".
  const std::vector<Case> cases = {
      {"1/2/2003", MakeDate(2003, 1, 2)},
      {" 12/31/1999 ", MakeDate(1999, 12, 31)},
      {"3/2/2004 2:30 PM", MakeDate(2004, 3, 2, 14, 30)},
      {"3/2/2004 2:30:15 pm", MakeDate(2004, 3, 2, 14, 30, 15)},
      {"3/2/2004 12:00:00 AM", MakeDate(2004, 3, 2)},
      {"3/2/2004 12:05 PM", MakeDate(2004, 3, 2, 12, 5)},
      {"3/2/2004 14:30", MakeDate(2004, 3, 2, 14, 30)},
      {"3-2-2004", MakeDate(2004, 3, 2)},
      {"1/2/03", MakeDate(2003, 1, 2)},
      {"1/2/45", MakeDate(1945, 1, 2)},
      {"2004-03-02", MakeDate(2004, 3, 2)},
      {"2004-03-02 14:30:00", MakeDate(2004, 3, 2, 14, 30)},
      {"2004-03-02T14:30:00", MakeDate(2004, 3, 2, 14, 30)},
      {"2004-03-02 14:30:00.000", MakeDate(2004, 3, 2, 14, 30)},
      {"2/29/2020", MakeDate(2020, 2, 29)},
      {"12:00:00 AM", Date{0}},
      {"6:00 AM", Date{0.25}},
      {"18:00", Date{0.75}},
      {"3 PM", Date{0.625}},
      {"2/30/2020", std::nullopt},
      {"2/29/2019", std::nullopt},
      {"13/1/2020", std::nullopt},
      {"0/1/2020", std::nullopt},
      {"2004-13-01", std::nullopt},
      {"1/2/2003 25:00", std::nullopt},
      {"1/2/2003 13:00 PM", std::nullopt},
      {"1/2/2003 10:60", std::nullopt},
      {"1/2/2003x", std::nullopt},
      {"False", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"42", std::nullopt},
      {"1/2", std::nullopt},
      {"1/2-2003", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseDate(c.text), c.want);
    // Text goes through the same table for IsDate, so the two functions cannot come to disagree on
    // one of these rows unnoticed.
    EXPECT_EQ(IsDate(Variant(c.text)), c.want.has_value());
  }
  EXPECT_TRUE(IsDate(Variant(Date{1})));
  // 36526 is the serial of 1/1/2000 and ToDate accepts it, yet IsDate refuses plain numbers. Empty
  // and Null are answered with false as well, not with an error.
  EXPECT_FALSE(IsDate(Variant(36526)));
  EXPECT_FALSE(IsDate(Variant()));
  EXPECT_FALSE(IsDate(Variant::Null()));
}

TEST(ConversionsTest, ToDate) {
  struct Case {
    Variant in;
    double want_serial;
    std::int32_t err;
  };
  // Day 0 is 30 December 1899, which makes 1/1/1900 serial 2. Empty converts to day 0, but the
  // empty text is a type mismatch. A number too large for the date scale, such as 1e10, is an
  // overflow and not a mismatch.
  const std::vector<Case> cases = {
      {Variant(), 0, 0},
      {Variant(2), 2, 0},
      {Variant(36526.5), 36526.5, 0},
      {Variant("1/1/2000"), 36526, 0},
      {Variant("1/1/1900"), 2, 0},
      {Variant("12:00:00 AM"), 0, 0},
      {Variant("False"), 0, errors::kTypeMismatch},
      {Variant(""), 0, errors::kTypeMismatch},
      {Variant("2/30/2020"), 0, errors::kTypeMismatch},
      {Variant(1e10), 0, errors::kOverflow},
      {Variant::Null(), 0, errors::kInvalidUseOfNull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << TypeName(c.in.type()) << " case, want " << c.want_serial);
    Date got;
    EXPECT_EQ(Caught([&] { got = ToDate(c.in); }), c.err);
    if (c.err == 0) {
      EXPECT_DOUBLE_EQ(got.serial, c.want_serial);
    }
  }
}

TEST(ConversionsTest, DateFormats) {
  struct Case {
    Date d;
    const char* general;
    const char* short_date;
    const char* hhnn;
    const char* iso;
  };
  // One serial is written in four forms per row. Only the general form leaves parts out:
  // Date{0.75} reads "6:00:00 PM" there, while the short form still gives 12/30/1899. In
  // Date{-1.25} the whole part goes back one day to 29 December and the fraction 0.25 counts
  // forward to 6 AM. Date{-0.25} has no whole day, so it is 6 AM on the zero date, just like 0.25.
  const std::vector<Case> cases = {
      {Date{0}, "12:00:00 AM", "12/30/1899", "00:00", "1899-12-30T00:00:00"},
      {Date{0.75}, "6:00:00 PM", "12/30/1899", "18:00", "1899-12-30T18:00:00"},
      {Date{2}, "1/1/1900", "1/1/1900", "00:00", "1900-01-01T00:00:00"},
      {MakeDate(2004, 3, 2), "3/2/2004", "3/2/2004", "00:00", "2004-03-02T00:00:00"},
      {MakeDate(2004, 3, 2, 14, 5, 9), "3/2/2004 2:05:09 PM", "3/2/2004", "14:05",
       "2004-03-02T14:05:09"},
      {MakeDate(2004, 3, 2, 0, 0, 1), "3/2/2004 12:00:01 AM", "3/2/2004", "00:00",
       "2004-03-02T00:00:01"},
      {MakeDate(2004, 3, 2, 12, 0, 0), "3/2/2004 12:00:00 PM", "3/2/2004", "12:00",
       "2004-03-02T12:00:00"},
      {Date{-1.25}, "12/29/1899 6:00:00 AM", "12/29/1899", "06:00", "1899-12-29T06:00:00"},
      {MakeDate(9999, 12, 31, 23, 59, 59), "12/31/9999 11:59:59 PM", "12/31/9999", "23:59",
       "9999-12-31T23:59:59"},
      // A hair before midnight rounds to the next day, not to 24:00:00.
      {Date{36526.9999999}, "1/2/2000", "1/2/2000", "00:00", "2000-01-02T00:00:00"},
      // Years of fewer than four digits are padded; two-digit months, days and hours are not cut.
      {MakeDate(100, 1, 1), "1/1/0100", "1/1/0100", "00:00", "0100-01-01T00:00:00"},
      {MakeDate(999, 12, 31, 23, 0, 0), "12/31/0999 11:00:00 PM", "12/31/0999", "23:00",
       "0999-12-31T23:00:00"},
      {MakeDate(2021, 10, 28, 10, 30, 0), "10/28/2021 10:30:00 AM", "10/28/2021", "10:30",
       "2021-10-28T10:30:00"},
      {MakeDate(2021, 11, 30, 23, 59, 58), "11/30/2021 11:59:58 PM", "11/30/2021", "23:59",
       "2021-11-30T23:59:58"},
      {Date{1.5}, "12/31/1899 12:00:00 PM", "12/31/1899", "12:00", "1899-12-31T12:00:00"},
      // Before day 0 the fraction still counts forward from midnight.
      {Date{-0.25}, "6:00:00 AM", "12/30/1899", "06:00", "1899-12-30T06:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.general);
    EXPECT_EQ(FormatGeneralDate(c.d), c.general);
    EXPECT_EQ(ToText(Variant(c.d)), c.general);
    EXPECT_EQ(FormatShortDate(c.d), c.short_date);
    EXPECT_EQ(FormatHhNn(c.d), c.hhnn);
    EXPECT_EQ(FormatIsoDateTime(c.d), c.iso);
    // Every general date text reads back as the same date.
    EXPECT_EQ(ToDate(Variant(c.general)).serial, ToDate(Variant(FormatIsoDateTime(c.d))).serial);
  }
}

// A serial before year 100 is no date that text reads back, but it still
// formats: the year keeps its sign inside the four places.
TEST(ConversionsTest, DateFormatsBeforeTheFirstYear) {
  struct Case {
    Date d;
    const char* general;
    const char* short_date;
  };
  // Raw serials are needed here, since MakeDate takes no year below 100. The fraction still counts
  // forward: -700000.75 is the same day as -700000, at 6 PM.
  const std::vector<Case> cases = {
      {Date{-700000}, "6/18/-017", "6/18/-017"},
      {Date{-700000.75}, "6/18/-017 6:00:00 PM", "6/18/-017"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.general);
    EXPECT_EQ(FormatGeneralDate(c.d), c.general);
    EXPECT_EQ(FormatShortDate(c.d), c.short_date);
  }
}

// A stored date is read straight into its date: the same date, and so the
// same general date, that parsing it gives, or, for anything but the two
// stored forms, no answer at all (the caller then parses).
TEST(ConversionsTest, StoredIsoDatesReadAsParseDateReadsThem) {
  // The rows include the places where the arithmetic or the form changes: the zero date with and
  // without a time, a leap day, and the first and last years. "1899-12-29 06:00:00" has to become
  // -1.25; simply adding the quarter day to -1 would give -0.75, which is 6 PM on the zero date.
  const std::vector<const char*> stored = {
      "2021-03-04 05:06:07", "2020-01-02 00:00:00", "2020-01-02",          "1899-12-30 00:00:00",
      "1899-12-30 13:14:15", "1899-12-29 06:00:00", "1900-01-01 00:00:00", "2000-02-29 23:59:59",
      "0100-01-01",          "9999-12-31 23:59:59", "2004-03-02 12:00:00", "2004-03-02 00:00:01",
  };
  for (const char* text : stored) {
    SCOPED_TRACE(text);
    const std::optional<Date> d = ParseIsoDate(text);
    // ASSERT stops the test here, because the lines below dereference the optional, which is
    // undefined when it is empty.
    ASSERT_TRUE(d.has_value());
    // Exact equality: ParseIsoDate must arrive at the very same double as ParseDate, not merely at
    // the same second.
    EXPECT_EQ(d->serial, ParseDate(text)->serial);
    EXPECT_EQ(FormatGeneralDate(*d), FormatGeneralDate(*ParseDate(text)));
  }
  // No answer does not mean no date: ParseDate does read "3/4/2021" and the form with 'T'. The
  // last row has 19 characters, as many as the full stored form, so a check of the length alone
  // would let it through. Hour 24 is refused and not carried over to the next day.
  const std::vector<const char*> others = {
      "",
      "False",
      "2021-02-29",           // no such day
      "2021-13-01 00:00:00",  // no such month
      "0099-12-31",           // before the first year
      "2021-03-04 24:00:00",
      "2021-03-04 05:60:00",
      "2021-03-04 05:06:60",
      "2021-03-04T05:06:07",    // ParseDate's, not the stored form
      "2021-03-04 05:06:07.5",  // a fraction rounds: ParseDate's answer
      " 2021-03-04 05:06:07",   // blanks around
      "2021-3-04 05:06:07",     // a field of another width
      "3/4/2021",
      "2021-03-04 5:06:07 ",
  };
  for (const char* text : others) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseIsoDate(text).has_value());
  }
}

TEST(ConversionsTest, MakeDateRejectsWhatTheCalendarLacks) {
  EXPECT_EQ(Caught([] { MakeDate(2020, 2, 30); }), errors::kInvalidProcedureCall);
  EXPECT_EQ(Caught([] { MakeDate(2020, 1, 1, 24); }), errors::kInvalidProcedureCall);
  // Year 99 is not taken for 1999; the two-digit rule belongs to reading text.
  EXPECT_EQ(Caught([] { MakeDate(99, 1, 1); }), errors::kInvalidProcedureCall);
  // Most times of day are no exact binary fraction of a day, so 1:02:03 comes back whole only
  // because SplitDate rounds to the nearest second. Cutting off instead could yield second 2.
  const DateParts p = SplitDate(MakeDate(1900, 2, 28, 1, 2, 3));
  EXPECT_EQ(p.year, 1900);
  EXPECT_EQ(p.month, 2);
  EXPECT_EQ(p.day, 28);
  EXPECT_EQ(p.hour, 1);
  EXPECT_EQ(p.minute, 2);
  EXPECT_EQ(p.second, 3);
  // Now is a real date of this century.
  EXPECT_GT(Now().serial, MakeDate(2000, 1, 1).serial);
}

TEST(ConversionsTest, Hex) {
  // Positive numbers get neither leading zeros nor a prefix. -2147220503 and kComponentFailure are
  // the same value, so the two rows together also pin the constant to its decimal number.
  const std::vector<std::pair<std::int32_t, const char*>> cases = {
      {0, "0"},
      {13, "D"},
      {255, "FF"},
      {2147483647, "7FFFFFFF"},
      {-1, "FFFFFFFF"},
      {-2147220503, "800403E9"},
      {errors::kComponentFailure, "800403E9"},
      {-2147483647 - 1, "80000000"},
  };
  for (const auto& [n, want] : cases) EXPECT_EQ(Hex(n), want) << n;
}

TEST(ConversionsTest, IsNumericAndTypeName) {
  EXPECT_TRUE(IsNumeric(Variant()));
  EXPECT_TRUE(IsNumeric(Variant(" 1e3 ")));
  EXPECT_TRUE(IsNumeric(Variant("&HFF")));
  EXPECT_FALSE(IsNumeric(Variant("")));
  EXPECT_FALSE(IsNumeric(Variant::Null()));
  EXPECT_FALSE(IsNumeric(Variant(Date{1})));
  // The width of the C++ integer picks the name: a 16-bit value is "Integer" and a plain int is
  // "Long". A missing argument reports itself as "Error".
  const std::vector<std::pair<Variant, const char*>> names = {
      {Variant(), "Empty"},
      {Variant::Null(), "Null"},
      {Variant(std::int16_t{1}), "Integer"},
      {Variant(1), "Long"},
      {Variant(1.0), "Double"},
      {Variant(Currency{}), "Currency"},
      {Variant(Date{}), "Date"},
      {Variant("x"), "String"},
      {Variant(true), "Boolean"},
      {Variant::Missing(), "Error"},
  };
  // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
  for (const auto& [v, want] : names) EXPECT_STREQ(TypeName(v.type()), want);
}

TEST(ErrorTest, StandardDescriptions) {
  EXPECT_EQ(MakeError(errors::kTypeMismatch).description(), "Type mismatch");
  EXPECT_EQ(MakeError(errors::kSubscriptOutOfRange).description(), "Subscript out of range");
  EXPECT_EQ(MakeError(errors::kInvalidProcedureCall).description(),
            "Invalid procedure call or argument");
  EXPECT_EQ(MakeError(errors::kInvalidUseOfNull).description(), "Invalid use of Null");
  EXPECT_EQ(MakeError(errors::kCannotCreateObject).description(),
            "ActiveX component can't create object");
  // A number without a description of its own gets the general text.
  EXPECT_EQ(MakeError(12345).description(), "Automation error");
  const Error e = MakeError(errors::kCannotCreateObject, "Ziveviza.cNothing");
  EXPECT_EQ(e.number(), 429);
  EXPECT_EQ(e.description(), "ActiveX component can't create object: Ziveviza.cNothing");
  // The base class keeps its own copy of the description for what(), so this checks that the
  // detail reached both copies.
  EXPECT_STREQ(e.what(), e.description().c_str());
}

TEST(ConversionsTest, ReadQuotedTakesADoubledQuoteForItself) {
  const struct Case {
    const char* text;
    bool closed;
    const char* value;
    // The position wanted after the call, counted from 0: "'it''s'" is 7 characters long and
    // leaves 7. Of the three quotes after "hi" in the third row, the first two are a pair and the
    // third closes, which leaves the position on the semicolon at 12. The other kind of quote
    // inside needs no doubling. In the last row the two final quotes form a pair, so the text
    // never closes.
    std::size_t after;
  } cases[] = {
      {"'plain' rest", true, "plain", 7},
      {"'it''s'", true, "it's", 7},
      {"\"say \"\"hi\"\"\";", true, "say \"hi\"", 12},
      {"'other \" quote'", true, "other \" quote", 15},
      {"''", true, "", 2},
      {"'open", false, "", 0},
      {"'ends in a doubled ''", false, "", 0},
  };
  for (const Case& c : cases) {
    std::size_t at = 0;
    std::string value;
    EXPECT_EQ(ReadQuoted(c.text, &at, &value), c.closed) << c.text;
    // After a failure the position and the value are undefined, so there is nothing more to
    // compare.
    if (!c.closed) continue;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(at, c.after) << c.text;
  }
}

}  // namespace
}  // namespace zv::automation
