// The ANSI code page of the API list: Windows-1252, the code page the list was
// written in. The list is stored in it, and the program works in UTF-8 text, so
// every string crosses this table once when it is read and once when the list is
// built.
//
// The functions are pure and thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fennick {

// The UTF-8 text of a Windows-1252 byte string. Every byte has a character:
// the five bytes the code page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// become the C1 control characters of the same value, as the system's own
// conversion does, so no byte is ever lost.
std::string AnsiToUtf8(std::string_view ansi);

// The Windows-1252 bytes of a UTF-8 text, or nothing when the text holds a
// character the code page lacks or is not valid UTF-8. *bad_offset (when given)
// receives the byte offset of the first character that could not be encoded.
std::optional<std::string> Utf8ToAnsi(std::string_view utf8, std::size_t* bad_offset = nullptr);

}  // namespace fennick
