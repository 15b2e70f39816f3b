#include "platform/registry/hive.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

namespace zv::registry {
namespace {

constexpr std::string_view kHeader = "REGEDIT4";
// Starts with ';', so Parse passes over it as a comment.
constexpr std::string_view kEscapeNote =
    "; In quoted text \\\\ is a backslash, \\\" a quote, \\n a line feed, \\r a carriage return.";

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  // The length is checked first, so a shorter text never matches; "DWORD:1f" does match "dword:".
  return s.size() >= prefix.size() && Fold(s.substr(0, prefix.size())) == Fold(prefix);
}

// A key path as the file may hold it: parts separated by single backslashes,
// none empty, no control characters.
bool IsValidPath(std::string_view path) {
  if (path.empty() || path.front() == '\\' || path.back() == '\\') return false;
  if (path.find("\\\\") != std::string_view::npos) return false;
  return std::none_of(path.begin(), path.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// The inverse of TakeQuoted. Line feeds must be escaped because Parse cuts the text into lines
// before it looks at quotes.
void AppendQuoted(std::string_view text, std::string* out) {
  out->push_back('"');
  for (char c : text) {
    switch (c) {
      case '\\':
        *out += "\\\\";
        break;
      case '"':
        *out += "\\\"";
        break;
      case '\n':
        *out += "\\n";
        break;
      case '\r':
        *out += "\\r";
        break;
      default:
        out->push_back(c);
    }
  }
  out->push_back('"');
}

// Reads a quoted text at the start of *s and removes it from *s; nullopt when
// the quote is not closed or holds an escape we never write.
std::optional<std::string> TakeQuoted(std::string_view* s) {
  if (s->empty() || s->front() != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i < s->size(); ++i) {
    char c = (*s)[i];
    if (c == '"') {
      // Only success moves *s, to just behind the closing quote; every failure leaves it as it
      // was.
      s->remove_prefix(i + 1);
      return out;
    }
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    // A backslash as the last character has nothing to escape.
    if (++i == s->size()) return std::nullopt;
    switch ((*s)[i]) {
      case '\\':
        out.push_back('\\');
        break;
      case '"':
        out.push_back('"');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

// `@=...` or `"name"=...` with a quoted text or dword:hex value.
std::optional<Value> ParseValueLine(std::string_view line) {
  Value value;
  // Needs a line that is not empty. The name stays empty for '@', so a quoted empty name means the
  // same value.
  if (line.front() == '@') {
    line.remove_prefix(1);
  } else {
    auto name = TakeQuoted(&line);
    if (!name) return std::nullopt;
    value.name = std::move(*name);
  }
  line = Trim(line);
  if (line.empty() || line.front() != '=') return std::nullopt;
  line = Trim(line.substr(1));
  if (!line.empty() && line.front() == '"') {
    auto text = TakeQuoted(&line);
    // Anything but blanks behind the closing quote rejects the whole line.
    if (!text || !Trim(line).empty()) return std::nullopt;
    value.text = std::move(*text);
    return value;
  }
  constexpr std::string_view kDword = "dword:";
  if (!StartsWithNoCase(line, kDword)) return std::nullopt;
  std::string_view digits = line.substr(kDword.size());
  // Eight hex digits are 32 bits; a longer number is refused, not cut.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value.number, 16);
  // from_chars stops at the first character that is no hex digit, so "12zz" would pass as 12
  // without the comparison of end.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  value.type = ValueType::Dword;
  return value;
}

// For a repeated name the later data wins, but the value keeps its first position.
void SetValue(Key* key, Value value) {
  if (Value* old = key->FindValue(value.name)) {
    value.name = std::move(old->name);  // the first spelling stays
    *old = std::move(value);
  } else {
    key->values.push_back(std::move(value));
  }
}

}  // namespace

// Changes ASCII letters only and independently of the locale. The length stays the same, which
// Children relies on when it applies a folded length to the original path.
std::string Fold(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

Value* Key::FindValue(std::string_view name) {
  const std::string folded = Fold(name);
  for (Value& v : values) {
    // Comparing lengths first saves folding names that cannot match.
    if (v.name.size() == folded.size() && Fold(v.name) == folded) return &v;
  }
  return nullptr;
}

Hive Hive::Parse(std::string_view text) {
  Hive hive;
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
  // What the lines being read belong to: nothing yet, a key (by position, one
  // with no path for lines that belong to none) or a section that is refused.
  enum class Into { Nothing, Key, Refused } into = Into::Nothing;
  std::size_t current = 0;
  bool first_line = true;
  std::size_t number = 0;
  std::size_t first_number = 0;  // the first line that is not blank
  std::string_view first_text;
  while (!text.empty()) {
    ++number;
    std::size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    const std::string_view line = Trim(raw);
    if (line.empty()) continue;
    if (first_number == 0) {
      first_number = number;
      first_text = line;
    }
    if (line.front() == ';') continue;
    if (std::exchange(first_line, false)) {
      if (line == kHeader) continue;
      hive.Refuse(number, "no REGEDIT4 header", line);
    }
    if (line.front() == '[') {
      std::string_view path = line.back() == ']' ? line.substr(1, line.size() - 2) : "";
      // "[-path]" deletes a key in an import file; a hive has nothing to delete.
      if (!IsValidPath(path) || path.front() == '-') {
        into = Into::Key;
        current = hive.keys_.size();
        hive.keys_.push_back(Key{"", {}, {std::string(raw)}});
        hive.NoteUnread(number, line);
      } else if (const char* problem = BeyondBounds(path)) {
        // Reading on costs what the key's depth or length makes it cost: its
        // section is left unread, and the file is not written over.
        into = Into::Refused;
        hive.Refuse(number, problem, line);
      } else {
        into = Into::Key;
        hive.Create(path);
        current = hive.index_.at(Fold(path));
      }
      continue;
    }
    if (into == Into::Refused) continue;
    Key* key = into == Into::Key ? &hive.keys_[current] : nullptr;
    if (key != nullptr && !key->path.empty() && (line.front() == '@' || line.front() == '"')) {
      if (auto value = ParseValueLine(line)) {
        SetValue(key, std::move(*value));
        continue;
      }
    }
    if (key == nullptr) {
      into = Into::Key;
      current = hive.keys_.size();
      key = &hive.keys_.emplace_back();
    }
    key->unread.emplace_back(raw);
    hive.NoteUnread(number, line);
  }
  // A file of comments alone is no hive either, and would lose them.
  if (first_line && first_number != 0) hive.Refuse(first_number, "no REGEDIT4 header", first_text);
  return hive;
}

std::string Hive::Serialize() const {
  std::string out;
  out.append(kHeader).append("\n\n").append(kEscapeNote).append("\n\n");
  char hex[16];
  for (const Key& key : keys_) {
    if (!key.path.empty()) out.append("[").append(key.path).append("]\n");
    for (const Value& v : key.values) {
      if (v.name.empty()) {
        out.push_back('@');
      } else {
        AppendQuoted(v.name, &out);
      }
      out.push_back('=');
      if (v.type == ValueType::String) {
        AppendQuoted(v.text, &out);
      } else {
        auto [end, ec] = std::to_chars(hex, hex + sizeof hex, v.number, 16);
        out.append("dword:")
            .append(8 - static_cast<std::size_t>(end - hex), '0')
            .append(hex, static_cast<std::size_t>(end - hex));
      }
      out.push_back('\n');
    }
    for (const std::string& line : key.unread) out.append(line).push_back('\n');
    out.push_back('\n');
  }
  return out;
}

Key* Hive::Find(std::string_view path) {
  auto it = index_.find(Fold(path));
  return it == index_.end() ? nullptr : &keys_[it->second];
}

Key& Hive::Create(std::string_view path) {
  std::string spelled;
  std::string folded;
  std::size_t start = 0;
  for (bool root = true;; root = false) {
    const std::size_t end = std::min(path.find('\\', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    const bool last = end == path.size();
    if (!root) {
      spelled += '\\';
      folded += '\\';
    }
    spelled += part;
    folded += Fold(part);
    // A root gets a section of its own only when it is the key asked for.
    if (auto it = index_.find(folded); it != index_.end()) {
      spelled = keys_[it->second].path;
      if (last) return keys_[it->second];
    } else if (!root || last) {
      index_.emplace(folded, keys_.size());
      keys_.push_back(Key{spelled, {}, {}});
      if (last) return keys_.back();
    }
    start = end + 1;
  }
}

bool Hive::Erase(std::string_view path) {
  const std::string folded = Fold(path);
  // The trailing backslash keeps "a\bc" from being taken for a child of "a\b".
  const std::string below = folded + '\\';
  const auto removed = std::erase_if(keys_, [&](const Key& key) {
    const std::string f = Fold(key.path);
    return f == folded || f.starts_with(below);
  });
  // Removal moves later keys forward, so the positions in index_ no longer fit.
  Reindex();
  return removed > 0;
}

std::vector<std::string> Hive::Children(std::string_view path) const {
  const std::string below = Fold(path) + '\\';
  std::vector<std::string> names;
  for (const Key& key : keys_) {
    if (key.path.size() <= below.size() || !Fold(key.path).starts_with(below)) continue;
    std::string_view rest = std::string_view(key.path).substr(below.size());
    // Below "Root\A", the key "Root\A\B" gives "B", while "Root\A\B\C" leaves "B\C" and is passed
    // over as a deeper level.
    if (rest.find('\\') == std::string_view::npos) names.emplace_back(rest);
  }
  return names;
}

void Hive::Reindex() {
  index_.clear();
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    if (!keys_[i].path.empty()) index_.emplace(Fold(keys_[i].path), i);
  }
}

void Hive::Refuse(std::size_t line, std::string problem, std::string_view text) {
  if (!refusal_) refusal_ = Refusal{line, std::move(problem), Shorten(text)};
}

void Hive::NoteUnread(std::size_t line, std::string_view text) {
  if (!unread_) unread_ = Refusal{line, "a line that cannot be read", Shorten(text)};
}

std::string Shorten(std::string_view text) {
  // A key of 20,000 levels needs no more to be found.
  constexpr std::size_t kShown = 80;
  std::string shown(text.substr(0, kShown));
  if (text.size() > kShown) shown += "...";
  return shown;
}

static_assert(kMaxKeyDepth == 512 && kMaxKeyNameLength == 255, "the phrases below name the bounds");

const char* BeyondBounds(std::string_view path) {
  // Every level takes a separator and a character, and a part beyond the
  // length takes more bytes than that: a short path is within both bounds.
  if (path.size() <= kMaxKeyNameLength) return nullptr;
  std::size_t depth = 0;
  std::size_t length = 0;  // characters of the part, UTF-8 sequences counted once
  for (char c : path) {
    if (c == '\\') {
      ++depth;
      length = 0;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++length > kMaxKeyNameLength) {
      return "a key name longer than 255 characters";
    }
  }
  return depth > kMaxKeyDepth ? "a key deeper than 512 levels" : nullptr;
}

}  // namespace zv::registry
