// The lexer, one case per rule of the T-SQL reading of a batch.
#include <gtest/gtest.h>

#include <string_view>

#include "platform/automation/error.h"
#include "platform/sqlserver/tsql/tsql.h"

namespace zv::sqlserver::tsql {
namespace {

// Each token as kind letter and value: W word, Q quoted name, S string,
// N number, M marker, Y symbol.
std::string Show(std::string_view text) {
  std::string out;
  for (const Token& t : Lex(text)) {
    // The letters are indexed by the numeric value of TokenKind, so their order must follow the
    // enum's. The leading E stands for End and keeps the others in step, although the loop stops
    // before printing it.
    static constexpr char kKinds[] = "EWQSNMY";
    if (t.kind == TokenKind::End) break;
    out += std::string(out.empty() ? "" : " ") + kKinds[static_cast<int>(t.kind)] + ":" + t.value;
  }
  return out;
}

// A number ends where a letter starts, so "7AND" is two tokens. An "e" belongs to the number only
// as an exponent: "1e5" is one token, "1END" is two. Values come without their delimiters, with
// doubled quotes or brackets reduced to one and the N prefix dropped.
TEST(Lex, Tokens) {
  struct Case {
    const char* text;
    const char* tokens;
  } cases[] = {
      {"SELECT a FROM t", "W:SELECT W:a W:FROM W:t"},
      {"'O''Brien'", "S:O'Brien"},
      {"N'x' n'y'", "S:x S:y"},
      {"''", "S:"},
      {"'a;b -- c'", "S:a;b -- c"},
      {"[Name] [a]]b] [two words]", "Q:Name Q:a]b Q:two words"},
      {"\"quoted\"\"name\"", "Q:quoted\"name"},
      {"= ?, ?", "Y:= M:? Y:, M:?"},
      {"#LogMaint", "W:#LogMaint"},
      {"= 7AND x", "Y:= N:7 W:AND W:x"},
      {"= 12GROUP BY", "Y:= N:12 W:GROUP W:BY"},
      {"1END", "N:1 W:END"},
      {"1e5 2.5 .5 3.", "N:1e5 N:2.5 N:.5 N:3."},
      {"a.b", "W:a Y:. W:b"},
      {"a -- comment\nb", "W:a W:b"},
      {"a /* one /* nested */ still */ b", "W:a W:b"},
      {"<> != <= >= < > + - * / % ( ) ;",
       "Y:<> Y:!= Y:<= Y:>= Y:< Y:> Y:+ Y:- Y:* Y:/ Y:% Y:( Y:) Y:;"},
      {"café", "W:café"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Show(c.text), c.tokens) << c.text;
}

// The offset is that of the opening quote, not of the content: six letters and two blanks put it
// at 8. The third token is the End marker.
TEST(Lex, OffsetsPointAtTheTokens) {
  const auto tokens = Lex("SELECT  'x'");
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[1].offset, 8u);
  EXPECT_EQ(tokens[2].kind, TokenKind::End);
}

TEST(Lex, Errors) {
  using namespace std::string_view_literals;
  struct Case {
    // A string_view keeps its length, so the rows with an embedded NUL reach the lexer whole; a
    // plain C string would stop there.
    std::string_view text;
    const char* message;
  } cases[] = {
      {"'open", "Unclosed quotation mark"},
      {"'it''s", "Unclosed quotation mark"},
      {"[open", "Unclosed quotation mark"},
      {"/* open", "Missing end comment mark"},
      {"/* a /* b */", "Missing end comment mark"},
      {"a & b", "bitwise operator &"},
      {"a $ b", "starts no token"},
      {"{x}", "starts no token"},
      // A NUL would end the emitted statement inside the name.
      {"SELECT 1 AS [a\0b]"sv, "cannot contain the NUL character"},
      {"SELECT 1 AS \"a\0b\""sv, "cannot contain the NUL character"},
      {"SELECT \0 1"sv, "starts no token"},
  };
  for (const Case& c : cases) {
    try {
      Lex(c.text);
      // Records the failure and goes on, so one bad row does not hide the rest.
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const automation::Error& e) {
      EXPECT_EQ(e.number(), kCommandError);
      EXPECT_NE(e.description().find(c.message), std::string::npos) << e.description();
    }
  }
}

TEST(Lex, ALiteralMayHoldANul) {
  using namespace std::string_view_literals;
  // The sv suffix carries all five characters, NUL included, and the comparison below covers the
  // three inside the quotes.
  const auto tokens = Lex("'a\0b'"sv);
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].value, "a\0b"sv);
}

// An unclosed literal is the telling case, because the text at fault is the literal itself. FAIL
// covers the run in which nothing is thrown.
TEST(Lex, ErrorsNeverQuoteALiteral) {
  try {
    Lex("'secret text");
    FAIL();
  } catch (const automation::Error& e) {
    EXPECT_EQ(e.description().find("secret"), std::string::npos);
  }
}

}  // namespace
}  // namespace zv::sqlserver::tsql
