#include <gtest/gtest.h>

#include <string>

#include "platform/automation/error.h"
#include "timeplan/tplan.h"

namespace zv::kestrune {
namespace {

struct PieceCase {
  const char* str;
  const char* trenn;
  std::int16_t nr;
  const char* expected;
};

TEST(Piece, Fields) {
  const PieceCase cases[] = {
      {"a\\b\\c", "\\", 2, "b"},
      {"a\\b\\c", "\\", 3, "c"},
      {"a\\b\\c", "\\", 1, "a"},
      {"a\\b\\c", "\\", 0, "a"},
      {"a\\b\\c", "\\", -5, "a"},
      {"a\\b", "\\", 3, ""},
      {"a\\b", "\\", 4, ""},
      {"abc", "\\", 1, "abc"},
      {"abc", "\\", 2, ""},
      {"a\\", "\\", 2, ""},
      {"", "\\", 1, ""},
      {"a--b", "--", 2, "-b"},  // the separator counts as one character
      {"a--b--c", "--", 3, "-c"},
      {"aXb", "x", 2, ""},  // exact comparison
      {"\\lead", "\\", 1, ""},
      {"\\lead", "\\", 2, "lead"},
      {"Text\\17\\x", "\\", 2, "17"},
      {"Grün\\Größe\\ß", "\\", 2, "Größe"},  // positions count characters
      {"Grün\\Größe\\ß", "\\", 3, "ß"},
      {"a€b€c", "€", 3, "c"},
  };
  for (const PieceCase& c : cases) {
    EXPECT_EQ(Piece(c.str, c.trenn, c.nr), c.expected)
        << "Piece(\"" << c.str << "\", \"" << c.trenn << "\", " << c.nr << ")";
  }
}

TEST(Piece, FieldEndingBehindPosition32767Overflows) {
  auto number = [](const std::string& s, std::int16_t nr) {
    try {
      Piece(s, "\\", nr);
    } catch (const automation::Error& e) {
      return e.number();
    }
    return 0;
  };
  const std::string fits(32766, 'a');  // the end lands on 32767
  EXPECT_EQ(Piece(fits, "\\", 1).size(), 32766u);
  EXPECT_EQ(number(std::string(32767, 'a'), 1), automation::errors::kOverflow);
  // A separator at 32767 still fits; the next field runs behind it.
  const std::string two = std::string(32766, 'a') + "\\b";
  EXPECT_EQ(Piece(two, "\\", 1).size(), 32766u);
  EXPECT_EQ(number(two, 2), automation::errors::kOverflow);
  // Only where the field ends counts: an early field of a long text is fine.
  EXPECT_EQ(Piece("x\\" + std::string(40000, 'a'), "\\", 1), "x");
  // Characters, not bytes: 20000 two-byte characters end at 20001.
  std::string umlauts;
  for (int i = 0; i < 20000; ++i) umlauts += "ä";
  EXPECT_EQ(number(umlauts, 1), 0);
}

}  // namespace
}  // namespace zv::kestrune
