/*
 * Converts between Windows-1252 and UTF-8 one character at a time, with the Unicode code point as
 * the step between. AnsiToUtf8 maps each byte to a code point and cannot refuse one; Utf8ToAnsi
 * decodes a character, looks for its byte and stops at the first one that fails either step. Both
 * directions share kHigh, whose entries are all different, so each byte comes back as itself.
 */
#include "apiviewer/codepage.h"

#include <array>
#include <cstdint>

namespace fennick {
namespace {

// The code points of bytes 0x80 to 0x9F; every other byte is its own code point.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

char32_t ToCodePoint(unsigned char byte) {
  return byte >= 0x80 && byte <= 0x9F ? kHigh[byte - 0x80] : char32_t{byte};
}

// The euro sign, U+20AC, takes the last branch and becomes E2 82 AC.
void AppendUtf8(char32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    // Every character of the code page lies in the basic plane.
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes one UTF-8 character at *pos and advances past it; nothing for a
// malformed or overlong sequence.
std::optional<char32_t> NextCodePoint(std::string_view s, std::size_t* pos) {
  const auto lead = static_cast<unsigned char>(s[*pos]);
  int extra = 0;
  char32_t cp = 0;
  if (lead < 0x80) {
    cp = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (*pos + extra >= s.size()) return std::nullopt;  // cut short at the end
  for (int i = 1; i <= extra; ++i) {
    const auto b = static_cast<unsigned char>(s[*pos + i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Indexed by the number of continuation bytes: the smallest code point that needs that many. C0
  // AF decodes to 0x2F, below 0x80, and is refused as overlong. *pos moves only after this check
  // passes.
  constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  *pos += extra + 1;
  return cp;
}

// Code points 0x80 to 0x9F are found only if the table holds them: U+0081 gives byte 0x81, but
// U+0080 gives nothing, because byte 0x80 is the euro sign.
std::optional<unsigned char> ToByte(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<unsigned char>(cp);
  for (std::size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] == cp) return static_cast<unsigned char>(0x80 + i);
  }
  return std::nullopt;
}

}  // namespace

std::string AnsiToUtf8(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size() + ansi.size() / 8);
  for (char c : ansi) AppendUtf8(ToCodePoint(static_cast<unsigned char>(c)), &out);
  return out;
}

std::optional<std::string> Utf8ToAnsi(std::string_view utf8, std::size_t* bad_offset) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    // Kept because NextCodePoint moves pos past a well-formed character even when ToByte then
    // refuses it. For "ab" and a three-byte character outside the code page, pos is 5 but the
    // offset reported is 2.
    const std::size_t at = pos;
    const auto cp = NextCodePoint(utf8, &pos);
    const auto byte = cp ? ToByte(*cp) : std::nullopt;
    if (!byte) {
      if (bad_offset) *bad_offset = at;
      return std::nullopt;
    }
    out.push_back(static_cast<char>(*byte));
  }
  return out;
}

}  // namespace fennick
