// The server's lexer. It follows the T-SQL reading of a batch: doubled quotes
// inside literals and names, N'' literals, nested block comments, and numbers
// that stop where a number cannot go on ("= 7AND" is a number and a keyword).
#include <algorithm>
#include <cctype>
#include <string>

#include "platform/sqlserver/tsql/internal.h"
#include "platform/sqlserver/tsql/tsql.h"

namespace zv::sqlserver::tsql {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Letters, digits and the characters that T-SQL names may hold; any byte of a
// multi-byte UTF-8 character counts as a letter.
bool IsNameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || c == '@' || c == '#' || c == '$' || u >= 0x80;
}

bool IsNameStart(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalpha(u) || c == '_' || c == '@' || c == '#' || u >= 0x80;
}

// Reads a delimited text from text[i] (the opening delimiter) to its closing
// one; a doubled closing delimiter stands for one. Returns the position after.
std::size_t ReadDelimited(std::string_view text, std::size_t i, char close, std::string* value) {
  for (++i; i < text.size(); ++i) {
    if (text[i] == close) {
      if (i + 1 < text.size() && text[i + 1] == close) {
        value->push_back(close);
        ++i;
        continue;
      }
      return i + 1;
    }
    value->push_back(text[i]);
  }
  internal::Fail(close == '\'' ? "Unclosed quotation mark after the character string."
                               : "Unclosed quotation mark before a name.");
}

}  // namespace

std::vector<Token> Lex(std::string_view text) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto push = [&](TokenKind kind, std::string value, std::size_t at) {
    tokens.push_back(Token{kind, std::move(value), at});
  };
  while (i < n) {
    const char c = text[i];
    const std::size_t start = i;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
      ++i;
    } else if (c == '-' && i + 1 < n && text[i + 1] == '-') {
      while (i < n && text[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      int depth = 0;
      do {
        if (i + 1 < n && text[i] == '/' && text[i + 1] == '*') {
          ++depth;
          i += 2;
        } else if (i + 1 < n && text[i] == '*' && text[i + 1] == '/') {
          --depth;
          i += 2;
        } else if (i < n) {
          ++i;
        }
        if (i >= n && depth > 0) internal::Fail("Missing end comment mark '*/'.");
      } while (depth > 0);
    } else if (c == '\'' || ((c == 'N' || c == 'n') && i + 1 < n && text[i + 1] == '\'')) {
      std::string value;
      i = ReadDelimited(text, c == '\'' ? i : i + 1, '\'', &value);
      push(TokenKind::String, std::move(value), start);
    } else if (c == '[' || c == '"') {
      std::string value;
      i = ReadDelimited(text, i, c == '[' ? ']' : '"', &value);
      // SQLite reads statement text only up to its first NUL, so a name that
      // holds one would cut the emitted statement short.
      if (value.find('\0') != std::string::npos)
        internal::Fail("Incorrect syntax: a name cannot contain the NUL character.");
      push(TokenKind::QuotedName, std::move(value), start);
    } else if (c == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
      // A binary constant. Read as a number it would be 0 with an alias
      // ("0x1F" as "0 AS x1F"), so it is refused, named as written.
      i += 2;
      while (i < n && std::isxdigit(static_cast<unsigned char>(text[i]))) ++i;
      std::string constant(text.substr(start, std::min<std::size_t>(i - start, 18)));
      if (i - start > 18) constant += "...";
      internal::Fail("Unsupported T-SQL: the binary constant " + constant);
    } else if (IsDigit(c) || (c == '.' && i + 1 < n && IsDigit(text[i + 1]))) {
      while (i < n && IsDigit(text[i])) ++i;
      if (i < n && text[i] == '.') {
        ++i;
        while (i < n && IsDigit(text[i])) ++i;
      }
      // An exponent only when digits follow: "1e5" is a number, "1END" is not.
      if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < n && IsDigit(text[j])) {
          i = j;
          while (i < n && IsDigit(text[i])) ++i;
        }
      }
      push(TokenKind::Number, std::string(text.substr(start, i - start)), start);
    } else if (IsNameStart(c)) {
      while (i < n && IsNameChar(text[i])) ++i;
      push(TokenKind::Word, std::string(text.substr(start, i - start)), start);
    } else if (c == '?') {
      ++i;
      push(TokenKind::Marker, "?", start);
    } else {
      static constexpr std::string_view kTwo[] = {"<>", "!=", "<=", ">=", "!<", "!>"};
      std::string op(1, c);
      if (i + 1 < n) {
        const std::string_view pair = text.substr(i, 2);
        for (std::string_view two : kTwo)
          if (pair == two) op = std::string(two);
      }
      static constexpr std::string_view kOne = "(),.;=<>+-*/%";
      if (op.size() == 1 && kOne.find(c) == std::string_view::npos) {
        if (c == '&' || c == '|' || c == '^' || c == '~')
          internal::Fail("Unsupported T-SQL: bitwise operator " + op);
        internal::Fail("Incorrect syntax near a character that starts no token.");
      }
      i += op.size();
      push(TokenKind::Symbol, std::move(op), start);
    }
  }
  push(TokenKind::End, "", n);
  return tokens;
}

}  // namespace zv::sqlserver::tsql
