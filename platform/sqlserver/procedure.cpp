#include "platform/sqlserver/procedure.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/automation/conversions.h"
#include "platform/sqlserver/errors.h"
#include "platform/sqlserver/values.h"

namespace zv::sqlserver {

using automation::LowerAscii;

namespace {

// Takes a trailing "FOR XML AUTO" off a statement; true when there was one.
bool TakeForXml(Text* statement) {
  std::string lower = LowerAscii(*statement);
  std::size_t end = lower.find_last_not_of(" \t\r\n;");
  if (end == std::string::npos) return false;
  static const std::string kTail = "auto";
  if (end + 1 < kTail.size() || lower.compare(end + 1 - kTail.size(), kTail.size(), kTail) != 0)
    return false;
  // Walk back over "xml" and "for" with blanks between.
  std::size_t pos = end + 1 - kTail.size();
  auto back_word = [&](const std::string& word) {
    std::size_t p = pos;
    while (p > 0 && std::isspace(static_cast<unsigned char>(lower[p - 1]))) --p;
    if (p == pos || p < word.size() || lower.compare(p - word.size(), word.size(), word) != 0)
      return false;
    pos = p - word.size();
    return true;
  };
  if (!back_word("xml") || !back_word("for")) return false;
  if (pos > 0 && !std::isspace(static_cast<unsigned char>(lower[pos - 1]))) return false;
  *statement = statement->substr(0, pos) + ";";
  return true;
}

// Reads a procedure's body into its statements and steps. The body is SQLite
// statements, each ended by ';' where SQLite sees it complete (the last may go
// without), and T-SQL's IF: "IF <condition>", the condition the rest of its
// line, then one statement, an IF or a BEGIN ... END block, then optionally
// ELSE and another. A condition that is null does not hold, as in T-SQL.
class BodyReader {
 public:
  BodyReader(std::string_view body, Procedure* proc) : body_(body), proc_(proc) {}

  void Read() { List(false); }

 private:
  [[noreturn]] void Refuse(const std::string& what) const {
    Fail("Procedure " + proc_->name + ": " + what + ".");
  }

  // Skips blanks and comments.
  void SkipBlanks() {
    for (;;) {
      while (at_ < body_.size() && std::isspace(static_cast<unsigned char>(body_[at_]))) ++at_;
      if (body_.substr(at_, 2) == "--") {
        at_ = std::min(body_.find('\n', at_), body_.size());
      } else if (body_.substr(at_, 2) == "/*") {
        const std::size_t end = body_.find("*/", at_ + 2);
        at_ = end == std::string_view::npos ? body_.size() : end + 2;
      } else {
        return;
      }
    }
  }

  // Whether the body goes on with the keyword (in any case) as a whole word.
  bool AtWord(std::string_view word) const {
    if (body_.size() - at_ < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
      if (std::toupper(static_cast<unsigned char>(body_[at_ + i])) != word[i]) return false;
    const std::size_t end = at_ + word.size();
    return end == body_.size() ||
           !(std::isalnum(static_cast<unsigned char>(body_[end])) || body_[end] == '_');
  }

  std::uint32_t Add(ProcedureStep::Kind kind, Text statement, bool for_xml) {
    ProcedureStep step{kind, static_cast<std::uint32_t>(proc_->statements.size()), 0};
    if (kind != ProcedureStep::kJump) {
      proc_->statements.push_back(std::move(statement));
      proc_->for_xml.push_back(for_xml);
    }
    proc_->steps.push_back(step);
    return static_cast<std::uint32_t>(proc_->steps.size() - 1);
  }
  std::uint32_t Here() const { return static_cast<std::uint32_t>(proc_->steps.size()); }

  void List(bool block) {
    for (;;) {
      SkipBlanks();
      if (at_ == body_.size()) {
        if (block) Refuse("a BEGIN block has no END");
        return;
      }
      if (AtWord("END")) {
        if (!block) Refuse("END without its BEGIN");
        at_ += 3;
        SkipBlanks();
        if (at_ < body_.size() && body_[at_] == ';') ++at_;
        return;
      }
      Item();
    }
  }

  void Item() {
    if (AtWord("IF")) return If();
    if (AtWord("ELSE")) Refuse("ELSE without its IF");
    if (AtWord("BEGIN")) {
      at_ += 5;
      return List(true);
    }
    Statement();
  }

  void If() {
    at_ += 2;
    const std::size_t eol = std::min(body_.find('\n', at_), body_.size());
    std::string_view condition = body_.substr(at_, eol - at_);
    at_ = eol;
    if (condition.find_first_not_of(" \t\r") == std::string_view::npos)
      Refuse("IF without its condition");
    // The line break ends a comment the condition's line may close with.
    const std::uint32_t test =
        Add(ProcedureStep::kTest, "SELECT CASE WHEN (" + Text(condition) + "\n) THEN 1 ELSE 0 END;",
            false);
    Branch();
    SkipBlanks();
    if (AtWord("ELSE")) {
      at_ += 4;
      const std::uint32_t jump = Add(ProcedureStep::kJump, {}, false);
      proc_->steps[test].next = Here();
      Branch();
      proc_->steps[jump].next = Here();
    } else {
      proc_->steps[test].next = Here();
    }
  }

  void Branch() {
    SkipBlanks();
    if (at_ == body_.size() || AtWord("ELSE") || AtWord("END"))
      Refuse("an IF or ELSE has no statement to run");
    Item();
  }

  void Statement() {
    Text current;
    while (at_ < body_.size()) {
      const char c = body_[at_++];
      current += c;
      if (c == ';' && sqlite3_complete(current.c_str())) break;
    }
    if (!sqlite3_complete(current.c_str())) {
      current += ';';
      if (!sqlite3_complete(current.c_str())) Refuse("the body ends inside a statement");
    }
    if (current.find_first_not_of(" \t\r\n;") == Text::npos) return;  // a stray ';'
    const bool xml = TakeForXml(&current);
    Add(ProcedureStep::kRun, std::move(current), xml);
  }

  std::string_view body_;
  std::size_t at_ = 0;
  Procedure* proc_;
};

// Procedures as read from the catalogues, by their text: every connection
// that reads the same name, declaration and body shares one Procedure, made
// once. Held weakly: a procedure goes with the last one holding it.
class ProcedureTexts {
 public:
  std::shared_ptr<const Procedure> Find(Text name, Text declaration, Text body) {
    const std::size_t key = Key(name, declaration, body);
    {
      std::lock_guard lock(mutex_);
      if (auto found = Live(key, name, declaration, body)) return found;
    }
    auto proc = std::make_shared<Procedure>();
    proc->name = std::move(name);
    proc->parameters = ParseParameterList(declaration);
    proc->declaration_text = std::move(declaration);
    proc->body_text = std::move(body);
    BodyReader(proc->body_text, proc.get()).Read();
    std::vector<Text> names;
    for (const ParameterInfo& p : proc->parameters) names.push_back(p.name);
    proc->parameter_index = automation::NameIndex(std::move(names));
    std::lock_guard lock(mutex_);
    if (auto found = Live(key, proc->name, proc->declaration_text, proc->body_text)) return found;
    // Another text under the same key (a collision) keeps its place: this
    // one is only not shared.
    auto [it, added] = by_key_.try_emplace(key, proc);
    if (!added && it->second.expired()) it->second = proc;
    if (by_key_.size() >= sweep_at_) {
      std::erase_if(by_key_, [](const auto& entry) { return entry.second.expired(); });
      sweep_at_ = std::max<std::size_t>(64, 2 * by_key_.size());
    }
    return proc;
  }

 private:
  static std::size_t Key(const Text& name, const Text& declaration, const Text& body) {
    const std::hash<std::string_view> hash;
    std::size_t key = hash(name);
    for (const Text* part : {&declaration, &body}) key = key * 1000003u ^ hash(*part);
    return key;
  }
  // The procedure of exactly this text under key, while someone holds it.
  std::shared_ptr<const Procedure> Live(std::size_t key, const Text& name, const Text& declaration,
                                        const Text& body) {
    auto it = by_key_.find(key);
    if (it == by_key_.end()) return nullptr;
    std::shared_ptr<const Procedure> p = it->second.lock();
    return p && p->HasText(name, declaration, body) ? p : nullptr;
  }
  std::mutex mutex_;
  std::unordered_map<std::size_t, std::weak_ptr<const Procedure>> by_key_;
  std::size_t sweep_at_ = 64;
};

// The number of characters (code points) of a UTF-8 text: every byte that
// does not continue a sequence starts one.
std::size_t CodePoints(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// A caller's value for a declared parameter, as it will be bound. A text with
// a NUL is refused whatever the type: SQLite's text functions (length, trim,
// substr, GLOB, LIKE) read a text only up to its first NUL, so a procedure
// checking its argument would check a part and use the whole, and no FOR XML
// text can carry the character. A text longer than VARCHAR(n) is refused
// rather than cut. Neither message holds the value.
Variant ToArgument(const Variant& v, const ParameterInfo& p, const Procedure& proc) {
  if (HoldsNul(v))
    Fail("The value of " + p.name + " of procedure " + proc.name +
         " holds a NUL character, which no parameter accepts.");
  Variant out;
  try {
    out = ToDeclared(v, p);
  } catch (const automation::Error& e) {
    throw automation::Error(e.number(), kErrorSource,
                            automation::StandardDescription(e.number()) + ": the value of " +
                                p.name + " of procedure " + proc.name + " does not convert.");
  }
  // A text has at least as many bytes as characters: only one with more
  // bytes than the bound needs counting.
  if (p.type == SqlType::VarChar && p.size > 0 && out.holds<Text>() &&
      out.as<Text>().size() > static_cast<std::size_t>(p.size) &&
      CodePoints(out.as<Text>()) > static_cast<std::size_t>(p.size))
    Fail("String or binary data would be truncated: the value of " + p.name + " of procedure " +
         proc.name + " is longer than its declared VARCHAR(" + std::to_string(p.size) +
         "). Nothing was written.");
  return out;
}

}  // namespace

std::shared_ptr<const Procedure> SharedProcedure(Text name, Text declaration, Text body) {
  static ProcedureTexts* texts = new ProcedureTexts;
  return texts->Find(std::move(name), std::move(declaration), std::move(body));
}

Variant ToDeclared(const Variant& v, const ParameterInfo& p) {
  using namespace automation;
  if (v.IsNull() || v.IsEmpty() || v.IsMissing()) return Variant::Null();
  switch (p.type) {
    case SqlType::Int:
      return ToLong(v);
    case SqlType::SmallInt:
      return ToInteger(v);
    case SqlType::Bit:
      return ToBoolean(v);
    case SqlType::Money:
      return ToCurrency(v);
    case SqlType::Float:
      return ToDouble(v);
    case SqlType::DateTime:
      // A text that is no date reaches the procedure as it is, so that the
      // procedure can test it (datetime(@p) IS NULL) rather than the call fail.
      if (v.holds<Text>()) {
        auto d = ParseDate(v.as<Text>());
        return d ? Variant(*d) : v;
      }
      return ToDate(v);
    case SqlType::VarChar:
      return ToText(v);
    case SqlType::Unknown:
      break;
  }
  return v;
}

// The most statements that reach the tables on one run of a body, over every
// way its conditions can go (reaches[i]: whether statement i does).
int MostReachingTables(const Procedure& proc, const std::vector<bool>& reaches) {
  const std::vector<ProcedureStep>& steps = proc.steps;
  std::vector<int> most(steps.size() + 1, 0);  // from step i to the end
  for (std::size_t i = steps.size(); i-- > 0;) {
    const ProcedureStep& s = steps[i];
    const int own = s.kind != ProcedureStep::kJump && reaches[s.statement] ? 1 : 0;
    if (s.kind == ProcedureStep::kJump)
      most[i] = most[s.next];
    else if (s.kind == ProcedureStep::kRun)
      most[i] = own + most[i + 1];
    else
      most[i] = own + std::max(most[i + 1], most[s.next]);
  }
  return most[0];
}

bool MayFailAfterAWrite(const Procedure& proc, const std::vector<bool>& writes,
                        const std::vector<bool>& may_fail) {
  const std::vector<ProcedureStep>& steps = proc.steps;
  // From step i to the end: whether some way runs a statement that may fail
  // (fails), and whether some way runs one after a write (after).
  std::vector<char> fails(steps.size() + 1, 0), after(steps.size() + 1, 0);
  for (std::size_t i = steps.size(); i-- > 0;) {
    const ProcedureStep& s = steps[i];
    if (s.kind == ProcedureStep::kJump) {
      fails[i] = fails[s.next];
      after[i] = after[s.next];
      continue;
    }
    const bool write = writes[s.statement];
    if (s.kind == ProcedureStep::kRun) {
      fails[i] = may_fail[s.statement] || fails[i + 1];
      after[i] = (write && fails[i + 1]) || after[i + 1];
    } else {
      fails[i] = may_fail[s.statement] || fails[i + 1] || fails[s.next];
      after[i] = (write && (fails[i + 1] || fails[s.next])) || after[i + 1] || after[s.next];
    }
  }
  return after[0] != 0;
}

std::vector<ParameterInfo> ParseParameterList(std::string_view text) {
  std::vector<ParameterInfo> out;
  std::size_t i = 0;
  auto skip = [&] {
    while (i < text.size() && (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == ','))
      ++i;
  };
  auto word = [&] {
    std::size_t start = i;
    while (i < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_' || text[i] == '@'))
      ++i;
    return std::string(text.substr(start, i - start));
  };
  auto blanks = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  for (skip(); i < text.size(); skip()) {
    if (text.compare(i, 2, "--") == 0) {
      while (i < text.size() && text[i] != '\n') ++i;
      continue;
    }
    ParameterInfo p;
    p.default_value = Variant::Null();
    if (text[i] != '@') Fail("A parameter declaration must start with '@'.");
    p.name = word();
    if (p.name.size() < 2) Fail("A parameter declaration has no name.");
    blanks();
    std::string type = word();
    p.type = tsql::ParseDeclaredType(type);
    if (p.type == SqlType::Unknown) Fail("Parameter " + p.name + " has an unknown type.");
    blanks();
    if (i < text.size() && text[i] == '(') {
      std::size_t close = text.find(')', i);
      if (close == std::string_view::npos) Fail("Parameter " + p.name + " has an open '('.");
      std::string size(text.substr(i + 1, close - i - 1));
      p.size = LowerAscii(size) == "max" ? 0 : std::atoi(size.c_str());
      i = close + 1;
      blanks();
    }
    if (i < text.size() && text[i] == '=') {
      ++i;
      blanks();
      p.has_default = true;
      if (i < text.size() && (text[i] == '\'' || text[i] == '"')) {
        std::string value;
        if (!automation::ReadQuoted(text, &i, &value))
          Fail("Parameter " + p.name + " has an unclosed default.");
        p.default_value = ToDeclared(Variant(value), p);
      } else {
        std::size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) &&
               text[i] != ',')
          ++i;
        std::string value(text.substr(start, i - start));
        if (value.empty()) Fail("Parameter " + p.name + " has an empty default.");
        if (LowerAscii(value) == "null") {
          p.default_value = Variant::Null();
        } else {
          try {
            p.default_value = ToDeclared(Variant(value), p);
          } catch (const automation::Error&) {
            Fail("Parameter " + p.name + " has a default that is no " + type + ".");
          }
        }
      }
    }
    blanks();
    // Anything else on the line (OUTPUT, a comment) is not supported: say so.
    if (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r' &&
        text.compare(i, 2, "--") != 0)
      Fail("Parameter " + p.name + " has text after its declaration.");
    for (const auto& q : out)
      if (automation::EqualsNoCase(q.name, p.name))
        Fail("Parameter " + p.name + " is declared twice.");
    out.push_back(std::move(p));
  }
  return out;
}

void TakeArguments(const Procedure& proc, std::span<const ArgumentRef> arguments,
                   std::vector<Variant>* values, std::vector<std::string>* iso) {
  values->resize(proc.parameters.size());
  iso->resize(proc.parameters.size());
  for (std::size_t k = 0; k < proc.parameters.size(); ++k)
    (*values)[k] = proc.parameters[k].default_value;
  for (const ArgumentRef& a : arguments) {
    // A position from discovery holds while the declaration says the same name.
    std::int32_t k = a.index;
    if (k < 0 || static_cast<std::size_t>(k) >= proc.parameters.size() ||
        proc.parameters[static_cast<std::size_t>(k)].name != a.name)
      k = proc.IndexOf(a.name);
    if (k < 0) Fail(std::string(a.name) + " is not a parameter for procedure " + proc.name + ".");
    auto it = proc.parameters.begin() + k;
    (*values)[static_cast<std::size_t>(k)] = ToArgument(*a.value, *it, proc);
  }
}

}  // namespace zv::sqlserver
