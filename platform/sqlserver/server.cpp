#include "platform/sqlserver/server.h"

#include <sodium.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <utility>

#include "platform/automation/conversions.h"

namespace zv::sqlserver {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Whether the connection's last error was the storage failing (an I/O error,
// a full disk) rather than the SQL.
bool StorageFailed(sqlite3* db) {
  const int code = sqlite3_errcode(db) & 0xFF;
  return code == SQLITE_IOERR || code == SQLITE_FULL;
}

// After the storage failed while committing, the write-ahead log may hold the
// whole commit even so: its frames written, the sync that was to make them
// count failed. The connections that are open ignore them, but a process
// opening the catalogue after a crash would replay them and find committed
// what its caller was told had failed. Folding the log into the catalogue and
// truncating it drops them. When other connections are reading just then the
// log cannot be truncated; the next commit of any connection overwrites the
// frames instead, which leaves only the time until then.
void DropUncommittedLog(sqlite3* db) {
  sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
}

// A statement finalized when it goes out of scope.
struct StatementGuard {
  sqlite3_stmt* stmt = nullptr;
  ~StatementGuard() { sqlite3_finalize(stmt); }
};

// A persistent statement of a connection, prepared on first use; null when
// it does not prepare.
sqlite3_stmt* Persistent(sqlite3* db, sqlite3_stmt** stmt, const char* sql) {
  if (*stmt == nullptr &&
      sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(*stmt);
    *stmt = nullptr;
  }
  return *stmt;
}

// One step of a persistent statement, which is reset and its bindings
// cleared when this goes: true at a row. A failing step throws `what` with
// the connection's message.
class OneStep {
 public:
  OneStep(sqlite3_stmt* stmt, const char* what) : stmt_(stmt) {
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      std::string message = std::string(what) + sqlite3_errmsg(sqlite3_db_handle(stmt));
      Reset();
      Fail(std::move(message));
    }
    row_ = rc == SQLITE_ROW;
  }
  ~OneStep() { Reset(); }
  OneStep(const OneStep&) = delete;
  OneStep& operator=(const OneStep&) = delete;
  bool row() const noexcept { return row_; }
  // Column c as text ("" for a null).
  Text TextAt(int c) const {
    const char* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c));
    return Text(t ? t : "");
  }

 private:
  void Reset() noexcept {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  sqlite3_stmt* stmt_;
  bool row_ = false;
};

bool IsDirectory(const Text& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A catalogue name names a file inside the data source: no separators, no way out.
bool IsPlainName(const Text& name) {
  if (name.empty() || name[0] == '.') return false;
  return name.find_first_of("/\\:") == Text::npos && name.find('\0') == Text::npos;
}

// Logins verified by this process: for each login (directory, catalogue,
// user and password, held as a keyed hash so that the credentials never sit
// here in clear), the stored hash its password was verified against. A login
// whose stored hash is no longer that one (a new password, a login removed
// and made again) is verified anew. The most recently verified kMax are
// kept: a login forgotten costs one slow hash more, never a wrong answer.
class VerifiedLogins {
 public:
  static constexpr std::size_t kMax = 256;

  VerifiedLogins() { crypto_generichash_keygen(key_); }
  std::string Digest(const Login& login) const {
    std::string material =
        login.data_source + '\0' + login.catalog + '\0' + Lower(login.uid) + '\0' + login.pwd;
    unsigned char out[crypto_generichash_BYTES];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(material.data()),
                       material.size(), key_, sizeof key_);
    sodium_memzero(material.data(), material.size());
    return std::string(reinterpret_cast<const char*>(out), sizeof out);
  }
  // Whether the login was verified against this stored hash.
  bool Holds(const std::string& digest, std::string_view stored) {
    std::lock_guard lock(mutex_);
    auto it = index_.find(digest);
    if (it == index_.end() || it->second->second != stored) return false;
    recent_.splice(recent_.begin(), recent_, it->second);
    return true;
  }
  void Remember(const std::string& digest, std::string_view stored) {
    std::lock_guard lock(mutex_);
    if (auto it = index_.find(digest); it != index_.end()) {
      it->second->second.assign(stored);
      recent_.splice(recent_.begin(), recent_, it->second);
      return;
    }
    if (recent_.size() >= kMax) {
      index_.erase(recent_.back().first);
      recent_.pop_back();
    }
    recent_.emplace_front(digest, Text(stored));
    index_.emplace(digest, recent_.begin());
  }
  void Forget(const std::string& digest) {
    std::lock_guard lock(mutex_);
    if (auto it = index_.find(digest); it != index_.end()) {
      recent_.erase(it->second);
      index_.erase(it);
    }
  }
 private:
  unsigned char key_[crypto_generichash_KEYBYTES];
  std::mutex mutex_;
  // Most recently used first: the login's digest and the stored hash.
  std::list<std::pair<std::string, Text>> recent_;
  std::unordered_map<std::string, std::list<std::pair<std::string, Text>>::iterator> index_;
};

VerifiedLogins& Verified() {
  static VerifiedLogins* logins = [] {
    if (sodium_init() < 0) Fail("The password library could not start.");
    return new VerifiedLogins;
  }();
  return *logins;
}

[[noreturn]] void LoginFailed(const Text& uid) {
  throw automation::Error(kLoginError, kErrorSource, "Login failed for user '" + uid + "'.");
}

// Takes a trailing "FOR XML AUTO" off a statement; true when there was one.
bool TakeForXml(Text* statement) {
  std::string lower = Lower(*statement);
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
    const std::uint32_t test = Add(ProcedureStep::kTest,
                                   "SELECT CASE WHEN (" + Text(condition) + "\n) THEN 1 ELSE 0 END;",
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

ProcedureTexts& SharedProcedures() {
  static ProcedureTexts* texts = new ProcedureTexts;
  return *texts;
}

// Whether a statement reads or writes the catalogue: SQLite's program for it
// then opens a transaction on it. SELECT last_insert_rowid() does not.
bool ReachesTables(sqlite3* db, const Text& sql) {
  StatementGuard q;
  if (sqlite3_prepare_v2(db, ("EXPLAIN " + sql).c_str(), -1, &q.stmt, nullptr) != SQLITE_OK)
    return true;
  while (sqlite3_step(q.stmt) == SQLITE_ROW) {
    const auto* opcode = reinterpret_cast<const char*>(sqlite3_column_text(q.stmt, 1));
    if (opcode && std::strcmp(opcode, "Transaction") == 0) return true;
  }
  return false;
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

// The declared type to which a parameter's value is converted before binding.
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

// The number of characters (code points) of a UTF-8 text: every byte that
// does not continue a sequence starts one.
std::size_t CodePoints(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

bool HoldsNul(const Variant& v) {
  return v.holds<Text>() && v.as<Text>().find('\0') != Text::npos;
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

// "yyyy-mm-dd hh:mm:ss", as the database stores a date.
Text IsoDateTime(automation::Date d) {
  Text iso;
  automation::FormatIsoDateTime(d, ' ', &iso);
  return iso;
}

SqlType DeclaredType(sqlite3_stmt* stmt, int c) {
  const char* decl = sqlite3_column_decltype(stmt, c);
  return decl ? tsql::ParseDeclaredType(decl) : SqlType::Unknown;
}

}  // namespace

Text WithoutLiterals(std::string_view text) {
  std::vector<tsql::Token> tokens;
  try {
    tokens = tsql::Lex(text);
  } catch (const automation::Error&) {
    return "<text that does not lex>";
  }
  Text out;
  for (const tsql::Token& t : tokens) {
    if (t.kind == tsql::TokenKind::End) break;
    if (!out.empty()) out += ' ';
    switch (t.kind) {
      case tsql::TokenKind::String:
        out += "<string>";
        break;
      case tsql::TokenKind::Number:
        out += "<number>";
        break;
      case tsql::TokenKind::QuotedName:
        out += '[';
        for (char c : t.value) out += c == ']' ? std::string("]]") : std::string(1, c);
        out += ']';
        break;
      default:
        out += t.value;
    }
  }
  return out;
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
      p.size = Lower(size) == "max" ? 0 : std::atoi(size.c_str());
      i = close + 1;
      blanks();
    }
    if (i < text.size() && text[i] == '=') {
      ++i;
      blanks();
      p.has_default = true;
      if (i < text.size() && (text[i] == '\'' || text[i] == '"')) {
        char quote = text[i++];
        std::string value;
        for (;; ++i) {
          if (i >= text.size()) Fail("Parameter " + p.name + " has an unclosed default.");
          if (text[i] == quote) {
            if (i + 1 < text.size() && text[i + 1] == quote) {
              value += quote;
              ++i;
              continue;
            }
            ++i;
            break;
          }
          value += text[i];
        }
        p.default_value = ToDeclared(Variant(value), p);
      } else {
        std::size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) &&
               text[i] != ',')
          ++i;
        std::string value(text.substr(start, i - start));
        if (value.empty()) Fail("Parameter " + p.name + " has an empty default.");
        if (Lower(value) == "null") {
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

void BindVariant(sqlite3_stmt* stmt, int i, const Variant& v) {
  switch (v.type()) {
    case automation::VarType::Integer:
      sqlite3_bind_int(stmt, i, v.as<std::int16_t>());
      break;
    case automation::VarType::Long:
      sqlite3_bind_int(stmt, i, v.as<std::int32_t>());
      break;
    case automation::VarType::Boolean:
      sqlite3_bind_int(stmt, i, v.as<bool>() ? 1 : 0);
      break;
    case automation::VarType::Double:
      sqlite3_bind_double(stmt, i, v.as<double>());
      break;
    case automation::VarType::Currency:
      sqlite3_bind_int64(stmt, i, v.as<automation::Currency>().scaled);
      break;
    case automation::VarType::Date: {
      Text iso = IsoDateTime(v.as<automation::Date>());
      sqlite3_bind_text(stmt, i, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
      break;
    }
    case automation::VarType::Text: {
      const Text& t = v.as<Text>();
      sqlite3_bind_text(stmt, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
      break;
    }
    case automation::VarType::Object:
      throw automation::MakeError(automation::errors::kTypeMismatch);
    default:
      sqlite3_bind_null(stmt, i);
  }
}

namespace {

// Stored's body, for the loops in this file to inline.
inline StoredValue StoredAt(sqlite3_stmt* stmt, int c, SqlType type) {
  StoredValue v;
  const int storage = sqlite3_column_type(stmt, c);
  if (storage == SQLITE_NULL) return v;
  if (storage == SQLITE_INTEGER && type != SqlType::VarChar) {
    v.kind = StoredValue::kInteger;
    v.integer = sqlite3_column_int64(stmt, c);
  } else if (storage == SQLITE_FLOAT && type != SqlType::VarChar) {
    v.kind = StoredValue::kReal;
    v.real = sqlite3_column_double(stmt, c);
  } else {
    // Text and blobs as they are; a number of a VarChar column as SQLite writes it.
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
    v.kind = StoredValue::kText;
    v.text =
        std::string_view(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)));
  }
  return v;
}

}  // namespace

StoredValue Stored(sqlite3_stmt* stmt, int c, SqlType type) {
  return StoredAt(stmt, c, type);
}

void AssignVariant(const StoredValue& v, SqlType type, Variant* out) {
  switch (v.kind) {
    case StoredValue::kNull:
      *out = Variant::Null();
      return;
    case StoredValue::kText:
      // Text stays text for every type but a date, which is parsed when it can be.
      if (type == SqlType::DateTime) {
        if (auto d = automation::ParseDate(v.text)) {
          *out = *d;
          return;
        }
      }
      if (out->holds<Text>()) {
        out->as<Text>().assign(v.text);
      } else {
        *out = Variant(Text(v.text));
      }
      return;
    case StoredValue::kInteger: {
      const std::int64_t i = v.integer;
      const bool fits32 = i >= std::numeric_limits<std::int32_t>::min() &&
                          i <= std::numeric_limits<std::int32_t>::max();
      switch (type) {
        case SqlType::SmallInt:
          if (i >= -32768 && i <= 32767) {
            *out = static_cast<std::int16_t>(i);
            return;
          }
          break;
        case SqlType::Bit:
          *out = i != 0;
          return;
        case SqlType::Money:
          *out = automation::Currency{i};
          return;
        case SqlType::Float:
          *out = static_cast<double>(i);
          return;
        case SqlType::VarChar:
          // Stored takes these as text; a value from elsewhere is written as SQLite would.
          *out = Variant(std::to_string(i));
          return;
        default:
          break;
      }
      if (fits32) {
        *out = static_cast<std::int32_t>(i);
      } else {
        *out = static_cast<double>(i);
      }
      return;
    }
    case StoredValue::kReal:
      if (type == SqlType::Money) {
        *out = automation::Currency{std::llround(v.real * 10000.0)};
      } else if (type == SqlType::VarChar) {
        char* printed = sqlite3_mprintf("%!.15g", v.real);
        *out = Variant(Text(printed ? printed : ""));
        sqlite3_free(printed);
      } else {
        *out = v.real;
      }
      return;
  }
}

Variant ToVariant(const StoredValue& v, SqlType type) {
  Variant out;
  AssignVariant(v, type, &out);
  return out;
}

namespace {

// BindVariant for a value that outlives the statement's run (and its bindings,
// which are cleared after it): text is bound where it lies, a date through
// *iso, which must live as long; nothing is copied into SQLite.
void BindInPlace(sqlite3_stmt* stmt, int i, const Variant& v, std::string* iso) {
  switch (v.type()) {
    case automation::VarType::Date:
      automation::FormatIsoDateTime(v.as<automation::Date>(), ' ', iso);
      sqlite3_bind_text(stmt, i, iso->data(), static_cast<int>(iso->size()), SQLITE_STATIC);
      break;
    case automation::VarType::Text: {
      const Text& t = v.as<Text>();
      sqlite3_bind_text(stmt, i, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
      break;
    }
    default:
      BindVariant(stmt, i, v);
  }
}

}  // namespace

Variant ReadColumn(sqlite3_stmt* stmt, int c, SqlType type) {
  return ToVariant(Stored(stmt, c, type), type);
}

ResultLayout::ResultLayout() {
  static std::atomic<std::uint64_t> last{0};
  id = ++last;
}

// ---- rows kept compactly ----
//
// A row is its values one after another: a tag byte, then for an integer its
// zigzag varint, for a real its 8 bytes, for a text the varint of its length
// and its bytes; a null is the tag alone.

namespace {

enum : unsigned char { kTagNull, kTagInteger, kTagReal, kTagText };

std::size_t VarintSize(std::uint64_t v) {
  std::size_t n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}

char* PutVarint(char* p, std::uint64_t v) {
  while (v >= 0x80) {
    *p++ = static_cast<char>((v & 0x7F) | 0x80);
    v >>= 7;
  }
  *p++ = static_cast<char>(v);
  return p;
}

const char* GetVarint(const char* p, std::uint64_t* v) {
  std::uint64_t out = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*p++);
    out |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) break;
  }
  *v = out;
  return p;
}

std::uint64_t ZigZag(std::int64_t v) {
  return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}
std::int64_t UnZigZag(std::uint64_t v) {
  return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

std::size_t EncodedSize(const StoredValue& v) {
  switch (v.kind) {
    case StoredValue::kNull:
      return 1;
    case StoredValue::kInteger:
      return 1 + VarintSize(ZigZag(v.integer));
    case StoredValue::kReal:
      return 1 + sizeof(double);
    case StoredValue::kText:
      return 1 + VarintSize(v.text.size()) + v.text.size();
  }
  return 1;
}

}  // namespace

void RowStore::Reserve(std::size_t rows, std::size_t bytes) {
  rows_.reserve(rows);
  first_block_ = bytes;
}

char* RowStore::Room(std::size_t n) {
  constexpr std::size_t kBlock = 64 * 1024;
  if (blocks_.empty() || used_ + n > block_size_) {
    // Blocks grow with the store up to kBlock, so that one short row costs
    // little and many rows cost few blocks; a row longer than that has a
    // block of its own. Blocks never move, so rows never do.
    std::size_t size = std::max<std::size_t>(first_block_, 256);
    if (!blocks_.empty()) size = std::min(kBlock, std::max(bytes_, size));
    size = std::max(size, n);
    blocks_.emplace_back(new char[size]);
    block_size_ = size;
    used_ = 0;
  }
  char* p = blocks_.back().get() + used_;
  used_ += n;
  return p;
}

void RowStore::Append(std::span<const StoredValue> values) {
  std::size_t n = 0;
  for (const StoredValue& v : values) n += EncodedSize(v);
  char* p = Room(n);
  rows_.push_back(p);
  bytes_ += n;
  for (const StoredValue& v : values) {
    switch (v.kind) {
      case StoredValue::kNull:
        *p++ = static_cast<char>(kTagNull);
        break;
      case StoredValue::kInteger:
        *p++ = static_cast<char>(kTagInteger);
        p = PutVarint(p, ZigZag(v.integer));
        break;
      case StoredValue::kReal:
        *p++ = static_cast<char>(kTagReal);
        std::memcpy(p, &v.real, sizeof(double));
        p += sizeof(double);
        break;
      case StoredValue::kText:
        *p++ = static_cast<char>(kTagText);
        p = PutVarint(p, v.text.size());
        if (!v.text.empty()) std::memcpy(p, v.text.data(), v.text.size());
        p += v.text.size();
        break;
    }
  }
}

void RowStore::Append(sqlite3_stmt* stmt, std::span<const SqlType> types) {
  // The values of a row of the usual width stay on the stack, made only as
  // they are read.
  constexpr std::size_t kOnStack = 64;
  alignas(StoredValue) unsigned char on_stack[kOnStack * sizeof(StoredValue)];
  StoredValue* values = reinterpret_cast<StoredValue*>(on_stack);
  if (columns_ > kOnStack) {
    scratch_.resize(columns_);
    values = scratch_.data();
  }
  for (std::size_t c = 0; c < columns_; ++c)
    new (values + c) StoredValue(
        Stored(stmt, static_cast<int>(c), c < types.size() ? types[c] : SqlType::Unknown));
  Append(std::span<const StoredValue>(values, columns_));
}

void RowStore::Read(std::size_t r, std::vector<StoredValue>* out) const {
  if (out->size() != columns_) out->resize(columns_);
  const char* p = rows_[r];
  for (std::size_t c = 0; c < columns_; ++c) {
    StoredValue& v = (*out)[c];
    std::uint64_t n = 0;
    switch (static_cast<unsigned char>(*p++)) {
      case kTagInteger:
        p = GetVarint(p, &n);
        v = {StoredValue::kInteger, UnZigZag(n), 0, {}};
        break;
      case kTagReal:
        v = {StoredValue::kReal, 0, 0, {}};
        std::memcpy(&v.real, p, sizeof(double));
        p += sizeof(double);
        break;
      case kTagText:
        p = GetVarint(p, &n);
        v = {StoredValue::kText, 0, 0, std::string_view(p, static_cast<std::size_t>(n))};
        p += n;
        break;
      default:
        v = {};
    }
  }
}

// A statement of a procedure or a text command, prepared once per connection,
// with what its runs need and would otherwise work out each time: the
// parameter each SQLite parameter takes, whether it only reads, the layout of
// its result (and for a procedure the FOR XML AUTO shape), and the size of its
// last result, so the next one is reserved at once. The layout is read again
// when SQLite had to prepare the statement anew (the schema changed).
struct StatementPlan {
  StatementPlan() = default;
  StatementPlan(const StatementPlan&) = delete;
  StatementPlan& operator=(const StatementPlan&) = delete;
  ~StatementPlan() { sqlite3_finalize(stmt); }

  bool prepared = false;
  sqlite3_stmt* stmt = nullptr;  // null for a statement that is only a comment
  std::vector<std::int32_t> binds;
  bool read_only = true;
  // Whether its first step begins a read of the catalogue (a procedure's
  // statement: one that names no table begins none).
  bool reaches_tables = true;
  int reprepares = -1;
  std::shared_ptr<const ResultLayout> layout;
  std::unique_ptr<tsql::Statement> shape;
  std::size_t rows_hint = 0;
  std::size_t bytes_hint = 0;  // of its rows as stored, or of its FOR XML text
  bool live = false;  // a cursor reads it
};

namespace {

// The FOR XML AUTO shape of a procedure's statement: one element per source
// table in the order its columns first appear; a computed column joins the
// element of the column before it (the first element when it leads).
tsql::Statement XmlShapeOf(sqlite3_stmt* stmt) {
  tsql::Statement shape;
  tsql::XmlShape xml;
  const int ncols = sqlite3_column_count(stmt);
  std::vector<int> element(ncols, -1);
  for (int c = 0; c < ncols; ++c) {
    const char* table = sqlite3_column_table_name(stmt, c);
    if (table == nullptr) continue;
    auto it = std::find(xml.elements.begin(), xml.elements.end(), Text(table));
    element[c] = static_cast<int>(it - xml.elements.begin());
    if (it == xml.elements.end()) xml.elements.emplace_back(table);
  }
  if (xml.elements.empty()) xml.elements.emplace_back("row");
  int previous = 0;
  for (int c = 0; c < ncols; ++c) {
    if (element[c] < 0) element[c] = previous;
    previous = element[c];
    Text name = sqlite3_column_name(stmt, c);
    xml.columns.push_back({element[c], name});
    shape.result.push_back({name, DeclaredType(stmt, c)});
  }
  shape.for_xml = std::move(xml);
  return shape;
}

// Reads the result layout of plan's statement, once per preparation. A text
// command's statement names its columns as the T-SQL text wrote them and
// types them as the translator did, where it could.
void ReadLayout(StatementPlan& plan, const tsql::Statement* text) {
  sqlite3_stmt* stmt = plan.stmt;
  const int reprepares = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
  if (plan.layout && plan.reprepares == reprepares) return;
  plan.reprepares = reprepares;
  const int ncols = sqlite3_column_count(stmt);
  auto layout = std::make_shared<ResultLayout>();
  const bool named = text && text->result.size() == static_cast<std::size_t>(ncols);
  std::vector<Text> names;
  for (int c = 0; c < ncols; ++c) {
    SqlType type = SqlType::Unknown;
    if (text && c < static_cast<int>(text->result.size())) type = text->result[c].type;
    if (type == SqlType::Unknown) type = DeclaredType(stmt, c);
    Text name = named ? text->result[c].name : Text(sqlite3_column_name(stmt, c));
    layout->columns.push_back({name, type});
    layout->types.push_back(type);
    names.push_back(std::move(name));
  }
  layout->index = automation::NameIndex(std::move(names));
  plan.layout = std::move(layout);
  if (!text) plan.shape = std::make_unique<tsql::Statement>(XmlShapeOf(stmt));
}

// One value of the current row to the XML writer, read as the column's type.
void WriteValue(tsql::XmlAutoWriter& writer, sqlite3_stmt* stmt, int c, SqlType type) {
  const StoredValue v = Stored(stmt, c, type);
  if (v.kind == StoredValue::kNull) {
    writer.Null();
  } else if (v.kind == StoredValue::kText && type != SqlType::DateTime) {
    writer.Text(v.text);  // what ReadColumn makes of it is this text
  } else if (v.kind == StoredValue::kInteger &&
             ((type == SqlType::Int || type == SqlType::Unknown)
                  ? v.integer >= std::numeric_limits<std::int32_t>::min() &&
                        v.integer <= std::numeric_limits<std::int32_t>::max()
                  : type == SqlType::SmallInt && v.integer >= -32768 && v.integer <= 32767)) {
    // A Long or an Integer: its decimal digits, as the writer formats those.
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, v.integer);
    writer.Text(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  } else {
    writer.Value(ToVariant(v, type));
  }
}

// The error of a failed step, and the statement reset.
[[noreturn]] void FailStep(sqlite3* db, sqlite3_stmt* stmt, const Text* procedure) {
  std::string message = sqlite3_errmsg(db);
  sqlite3_reset(stmt);
  if (procedure) message = "Procedure " + *procedure + ": " + message;
  Fail(std::move(message));
}

}  // namespace

// ---- cursors ----

void TextPins::Grow(std::size_t n) {
  if (block_) full_.push_back(std::move(block_));
  size_ = std::max({n, 2 * size_, std::size_t{1024}});
  block_.reset(new char[size_]);
  used_ = 0;
}

Cursor::Cursor(Connection* connection, StatementPlan* plan,
               std::shared_ptr<const ResultLayout> layout, const Text* procedure)
    : connection_(connection),
      plan_(plan),
      stmt_(plan->stmt),
      layout_(std::move(layout)),
      procedure_(procedure) {}

Cursor::~Cursor() {
  Close();
}

void Cursor::Values(std::span<const int> columns, StoredValue* values, bool pinned) const {
  if (pinned) {
    Fill<true>(columns, values);
  } else {
    Fill<false>(columns, values);
  }
}

template <bool kPinned>
void Cursor::Fill(std::span<const int> columns, StoredValue* values) const {
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const int c = columns[k];
    if (c < 0) continue;
    const auto column = static_cast<std::size_t>(c);
    if (!connection_) {
      new (values + k) StoredValue(current_[column]);
    } else if constexpr (kPinned) {
      new (values + k) StoredValue(Pinned(StoredAt(stmt_, c, layout_->types[column])));
    } else {
      new (values + k) StoredValue(StoredAt(stmt_, c, layout_->types[column]));
    }
  }
}

void Cursor::Next() {
  if (!at_row_) return;
  pins_.Clear();
  if (connection_) {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return;
    at_row_ = false;
    if (rc == SQLITE_DONE) {
      Release();
      return;
    }
    std::string message = sqlite3_errmsg(connection_->db_);
    Release();
    if (procedure_) message = "Procedure " + *procedure_ + ": " + message;
    Fail(std::move(message));
  }
  if (next_ < rest_.size()) {
    rest_.Read(next_++, &current_);
    return;
  }
  at_row_ = false;
  current_.clear();
  if (error_) {
    automation::Error e = std::move(*error_);
    error_.reset();
    throw e;
  }
}

void Cursor::Detach() noexcept {
  if (!connection_) return;
  RowStore rest(layout_->columns.size());
  try {
    rest.Append(stmt_, layout_->types);  // the current row
    for (;;) {
      const int rc = sqlite3_step(stmt_);
      if (rc == SQLITE_ROW) {
        rest.Append(stmt_, layout_->types);
      } else {
        if (rc != SQLITE_DONE) {
          std::string message = sqlite3_errmsg(connection_->db_);
          if (procedure_) message = "Procedure " + *procedure_ + ": " + message;
          error_.emplace(kProviderError, kErrorSource, std::move(message));
        }
        break;
      }
    }
  } catch (const std::exception&) {
    error_.emplace(kProviderError, kErrorSource, "Out of memory reading the rest of a result.");
  }
  Release();
  rest_ = std::move(rest);
  if (rest_.size() > 0) {
    rest_.Read(0, &current_);
    next_ = 1;
  }
}

RowStore Cursor::ReadRest() {
  Detach();
  RowStore rows(layout_->columns.size());
  if (at_row_) {
    // Detached at the current row, the rest starts with it (its blocks move
    // with it, and what was handed out of it with them); detached before, the
    // rest starts at the row read last, and rest_ stays until the cursor goes.
    if (next_ == 1) {
      rows = std::move(rest_);
    } else {
      std::vector<StoredValue> row;
      for (std::size_t r = next_ - 1; r < rest_.size(); ++r) {
        rest_.Read(r, &row);
        rows.Append(row);
      }
    }
  }
  std::optional<automation::Error> error = std::move(error_);
  error_.reset();
  at_row_ = false;
  if (error) throw *error;
  return rows;
}

void Cursor::Release() noexcept {
  if (!connection_) return;
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  plan_->live = false;
  std::erase(connection_->live_, this);
  connection_ = nullptr;
}

void Cursor::Close() noexcept {
  Release();
  at_row_ = false;
  rest_ = RowStore();
  current_.clear();
  error_.reset();
  pins_ = TextPins();
}

// The table columns the translator asks for, read from the schema and kept
// until the schema changes.
class Connection::TableCatalog : public tsql::Catalog {
 public:
  explicit TableCatalog(sqlite3* db) : db_(db) {}
  ~TableCatalog() override { sqlite3_finalize(info_); }

  const std::vector<tsql::ColumnInfo>* Columns(std::string_view table) const override {
    std::string key = Lower(table);
    if (auto it = cache_.find(key); it != cache_.end()) return &it->second;
    if (!info_ && sqlite3_prepare_v2(db_, "SELECT name, type FROM pragma_table_info(?1)", -1,
                                     &info_, nullptr) != SQLITE_OK)
      Fail(sqlite3_errmsg(db_));
    sqlite3_bind_text(info_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    std::vector<tsql::ColumnInfo> columns;
    while (sqlite3_step(info_) == SQLITE_ROW) {
      columns.push_back(
          {reinterpret_cast<const char*>(sqlite3_column_text(info_, 0)),
           tsql::ParseDeclaredType(reinterpret_cast<const char*>(sqlite3_column_text(info_, 1)))});
    }
    sqlite3_reset(info_);
    if (columns.empty()) return nullptr;  // not remembered: the table may yet be made
    return &cache_.emplace(std::move(key), std::move(columns)).first->second;
  }

  // Forgets every table when the schema is no longer the one they were read from.
  void Refresh(std::int64_t version) {
    if (version != version_) cache_.clear();
    version_ = version;
  }

 private:
  sqlite3* db_;
  mutable sqlite3_stmt* info_ = nullptr;
  mutable std::unordered_map<std::string, std::vector<tsql::ColumnInfo>> cache_;
  std::int64_t version_ = -1;
};

// A stored procedure and its statements as this connection prepared them.
struct Connection::ProcedureEntry {
  ProcedureEntry(std::shared_ptr<const Procedure> procedure, std::uint64_t stamp)
      : proc(std::move(procedure)), checked(stamp) {
    for (std::size_t s = 0; s < proc->statements.size(); ++s)
      plans.push_back(std::make_unique<StatementPlan>());
    any_marked =
        std::find(proc->for_xml.begin(), proc->for_xml.end(), true) != proc->for_xml.end();
  }
  std::shared_ptr<const Procedure> proc;
  std::vector<std::unique_ptr<StatementPlan>> plans;  // one per statement
  bool any_marked = false;                            // a statement ends in FOR XML AUTO
  std::vector<Variant> values;                        // a run's parameter values
  std::vector<std::string> iso;                       // their dates as bound
  // Whether a run may reach the tables with more than one statement (see
  // NeedsSavepoint), and whether any statement may write; worked out on the
  // first run.
  std::optional<bool> several;
  std::optional<bool> writes;
  // The connection's catalogue stamp when the procedure was last found as stored.
  std::uint64_t checked;
};

// A text command as translated, with its statements as prepared.
struct Connection::TextPlan {
  std::string text;
  tsql::Batch batch;
  std::vector<std::unique_ptr<StatementPlan>> plans;  // one per statement
};

namespace {
// Text commands whose translations a connection keeps.
constexpr std::size_t kTextPlans = 32;
}  // namespace

Connection::Connection(sqlite3* db) : db_(db), catalog_(std::make_unique<TableCatalog>(db)) {
  // The commit of a write on its own is checked (OnCommit); this
  // connection's own writes to the procedures are heard here, since
  // data_version counts only those of others.
  sqlite3_commit_hook(
      db_, [](void* self) { return static_cast<Connection*>(self)->OnCommit(); }, this);
  sqlite3_update_hook(
      db_,
      [](void* self, int, const char*, const char* table, sqlite3_int64) {
        if (sqlite3_stricmp(table, "sys_procedures") == 0)
          static_cast<Connection*>(self)->procedures_written_ = true;
      },
      this);
}

Connection::~Connection() {
  Settle();
  text_index_.clear();
  texts_.clear();
  text_once_.reset();
  last_entry_ = nullptr;
  procedures_.clear();
  catalog_.reset();
  for (sqlite3_stmt* s : control_) sqlite3_finalize(s);
  for (sqlite3_stmt* s : {schema_version_, data_version_, procedure_, login_}) sqlite3_finalize(s);
  sqlite3_close(db_);
}

std::unique_ptr<Connection> Connection::Open(const Login& login) {
  // A NUL would cut the path short where the system reads it.
  if (login.data_source.find('\0') != Text::npos || !IsDirectory(login.data_source))
    Fail("The data source does not exist or access is denied.");
  if (!IsPlainName(login.catalog))
    Fail("The catalogue name \"" + login.catalog + "\" is not a plain name.");
  const Text path = CataloguePath(login.data_source, login.catalog);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    Fail("Cannot open database \"" + login.catalog + "\" requested by the login.");
  sqlite3* db = OpenCatalogueFile(path, false);
  std::unique_ptr<Connection> connection(new Connection(db));
  connection->Authenticate(login);
  // The catalogue as it is now: the procedures read from here on are what
  // is stored until its version moves.
  connection->Notice(false);
  return connection;
}

void Connection::Authenticate(const Login& login) {
  if (login.data_source.find('\0') != Text::npos || !IsPlainName(login.catalog))
    LoginFailed(login.uid);
  Settle();
  sqlite3_stmt* q =
      Persistent(db_, &login_, "SELECT hash FROM sys_logins WHERE name = ?1 COLLATE NOCASE");
  if (q == nullptr)
    Fail("Cannot open database \"" + login.catalog +
         "\" requested by the login: it holds no logins.");
  VerifiedLogins& verified = Verified();
  const std::string digest = verified.Digest(login);
  sqlite3_bind_text(q, 1, login.uid.data(), static_cast<int>(login.uid.size()), SQLITE_STATIC);
  Text stored;
  bool found = false;
  {
    const OneStep step(q, "The login could not be read: ");
    found = step.row() && sqlite3_column_type(q, 0) != SQLITE_NULL;
    if (found) stored = step.TextAt(0);
  }
  if (!found) {
    verified.Forget(digest);
    LoginFailed(login.uid);
  }
  if (verified.Holds(digest, stored)) return;
  if (crypto_pwhash_str_verify(stored.c_str(), login.pwd.data(), login.pwd.size()) != 0) {
    verified.Forget(digest);
    LoginFailed(login.uid);
  }
  verified.Remember(digest, stored);
}

bool Connection::ReadProcedure(std::string_view key, Text* name, Text* declaration, Text* body) {
  sqlite3_stmt* q = Persistent(
      db_, &procedure_,
      "SELECT name, params, body FROM sys_procedures WHERE name = ?1 COLLATE NOCASE");
  if (q == nullptr) Fail("The catalogue holds no stored procedures.");
  sqlite3_bind_text(q, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  const OneStep step(q, "The stored procedures could not be read: ");
  if (!step.row()) return false;
  *name = step.TextAt(0);
  *declaration = step.TextAt(1);
  *body = step.TextAt(2);
  return true;
}

Connection::ProcedureEntry& Connection::FindEntry(std::string_view name) {
  // Discovery and then the run ask for the same procedure, spelt the same.
  if (last_entry_ != nullptr && name == last_name_) return *last_entry_;
  if (auto it = procedures_.find(name); it != procedures_.end()) {
    last_name_.assign(name);
    last_entry_ = it->second.get();
    return *last_entry_;
  }
  std::string key = Lower(name);
  Text stored_name, declaration, body;
  if (!ReadProcedure(key, &stored_name, &declaration, &body))
    Fail("Could not find stored procedure '" + std::string(name) + "'.");
  auto entry = std::make_unique<ProcedureEntry>(
      SharedProcedures().Find(std::move(stored_name), std::move(declaration), std::move(body)),
      catalogue_stamp_);
  last_name_.assign(name);
  last_entry_ = procedures_.emplace(std::move(key), std::move(entry)).first->second.get();
  return *last_entry_;
}

std::int64_t Connection::DataVersion() {
  sqlite3_stmt* q = Persistent(db_, &data_version_, "PRAGMA data_version");
  if (q == nullptr) Fail(sqlite3_errmsg(db_));
  const OneStep step(q, "");
  return step.row() ? sqlite3_column_int64(q, 0) : -1;
}

void Connection::Notice(bool current) {
  // The pager's count moves with every change of the file, by anyone; it is
  // up to date while a read is open or right after a step began one. It
  // costs nothing to look at, so data_version (a statement) is asked only
  // when it moved, to tell this connection's own writes from others'.
  unsigned version = 0;
  if (current) {
    sqlite3_file_control(db_, nullptr, SQLITE_FCNTL_DATA_VERSION, &version);
    if (version == file_version_ && !procedures_written_) return;
  }
  const std::int64_t others = DataVersion();
  if (!current) sqlite3_file_control(db_, nullptr, SQLITE_FCNTL_DATA_VERSION, &version);
  file_version_ = version;
  if (others == others_version_ && !procedures_written_) return;
  others_version_ = others;
  procedures_written_ = false;
  ++catalogue_stamp_;
}

Connection::Reread Connection::ReadAgain(ProcedureEntry& entry) {
  if (entry.checked == catalogue_stamp_) return Reread::kSame;
  Text name, declaration, body;
  if (!ReadProcedure(Lower(entry.proc->name), &name, &declaration, &body)) return Reread::kGone;
  if (entry.proc->HasText(name, declaration, body)) {
    entry.checked = catalogue_stamp_;
    return Reread::kSame;
  }
  // Changed: the entry starts again from the stored text, its statements to
  // be prepared anew (no cursor reads them: every run settles cursors first).
  entry = ProcedureEntry(
      SharedProcedures().Find(std::move(name), std::move(declaration), std::move(body)),
      catalogue_stamp_);
  return Reread::kReplaced;
}

Connection::ProcedureEntry& Connection::Checked(ProcedureEntry& entry) {
  if (ReadAgain(entry) != Reread::kGone) return entry;
  const std::string gone = entry.proc->name;
  last_entry_ = nullptr;
  procedures_.erase(Lower(gone));
  Fail("Could not find stored procedure '" + gone + "'.");
}

bool Connection::Refreshed(ProcedureEntry& entry) noexcept {
  try {
    Notice(false);
    // Gone, the procedure is refused where it runs again (Checked).
    return ReadAgain(entry) != Reread::kSame;
  } catch (...) {
    return false;  // nothing can be known: what happened stands
  }
}

bool Connection::StillStored(ProcedureEntry& entry, const StatementPlan& stepped) {
  Notice(stepped.reaches_tables);
  return entry.checked == catalogue_stamp_;
}

const Procedure& Connection::FindProcedure(std::string_view name) {
  return *FindShared(name);
}

std::shared_ptr<const Procedure> Connection::FindShared(std::string_view name) {
  Settle();
  ProcedureEntry* entry = &FindEntry(name);
  // Inside a transaction what is stored can be known without a read of its own.
  if (sqlite3_get_autocommit(db_) == 0) {
    Notice(sqlite3_txn_state(db_, "main") != SQLITE_TXN_NONE);
    entry = &Checked(*entry);
  }
  return entry->proc;
}

StatementPlan& Connection::Prepared(ProcedureEntry& entry, std::size_t index) {
  StatementPlan& plan = *entry.plans[index];
  if (plan.prepared) return plan;
  const Procedure& proc = *entry.proc;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db_, proc.statements[index].c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt,
                         nullptr) != SQLITE_OK) {
    std::string message = sqlite3_errmsg(db_);
    sqlite3_finalize(stmt);
    Fail("Procedure " + proc.name + ", statement " + std::to_string(index + 1) + ": " + message);
  }
  std::vector<std::int32_t> binds;
  for (int j = 1; j <= sqlite3_bind_parameter_count(stmt); ++j) {
    const char* pname = sqlite3_bind_parameter_name(stmt, j);
    const std::int32_t k = pname ? proc.IndexOf(pname) : -1;
    if (k < 0) {
      std::string used = pname ? pname : "?";
      sqlite3_finalize(stmt);
      Fail("Procedure " + proc.name + " uses the parameter " + used +
           ", which it does not declare.");
    }
    binds.push_back(k);
  }
  plan.stmt = stmt;
  plan.binds = std::move(binds);
  plan.read_only = stmt == nullptr || sqlite3_stmt_readonly(stmt) != 0;
  plan.reaches_tables = stmt != nullptr && ReachesTables(db_, proc.statements[index]);
  plan.prepared = true;
  return plan;
}

bool Connection::NeedsSavepoint(ProcedureEntry& entry) {
  if (entry.several) return *entry.several;
  const Procedure& proc = *entry.proc;
  // Counted as if every statement reached the tables first: most bodies are
  // one statement, and then nothing needs preparing to know.
  std::vector<bool> reaches(proc.statements.size(), true);
  if (MostReachingTables(proc, reaches) > 1) {
    for (std::size_t s = 0; s < proc.statements.size(); ++s) {
      Prepared(entry, s);  // a statement that does not prepare fails the call here
      reaches[s] = entry.plans[s]->reaches_tables;
    }
  }
  entry.several = MostReachingTables(proc, reaches) > 1;
  return *entry.several;
}

bool Connection::Writes(ProcedureEntry& entry) {
  if (!entry.writes) {
    bool writes = false;
    for (std::size_t s = 0; s < entry.plans.size(); ++s)
      writes = !Prepared(entry, s).read_only || writes;  // each one prepared
    entry.writes = writes;
  }
  return *entry.writes;
}

sqlite3_stmt* Connection::ControlStatement(Control step) {
  static constexpr const char* kSql[] = {"SAVEPOINT zv_command", "RELEASE zv_command",
                                         "ROLLBACK TO zv_command", "BEGIN IMMEDIATE",
                                         "COMMIT", "ROLLBACK"};
  const auto i = static_cast<std::size_t>(step);
  sqlite3_stmt* stmt = Persistent(db_, &control_[i], kSql[i]);
  if (stmt == nullptr) Fail(sqlite3_errmsg(db_));
  return stmt;
}

void Connection::RunControl(Control step) {
  sqlite3_stmt* stmt = ControlStatement(step);
  if (sqlite3_step(stmt) != SQLITE_DONE) {
    std::string message = sqlite3_errmsg(db_);
    sqlite3_reset(stmt);
    Fail(message);
  }
  sqlite3_reset(stmt);
}

// Each command that may write is one savepoint: all of it or nothing of it.
template <class Body>
Rows Connection::InSavepoint(bool needed, Body&& body) {
  if (!needed) {
    try {
      return body();
    } catch (...) {
      // A single statement commits on its own: when the storage failed, its
      // commit may be in the log as a failed release's would be.
      if (StorageFailed(db_) && sqlite3_get_autocommit(db_)) DropUncommittedLog(db_);
      throw;
    }
  }
  RunControl(Control::kSavepoint);
  try {
    Rows rows = body();
    RunControl(Control::kRelease);
    return rows;
  } catch (...) {
    const bool storage_failed = StorageFailed(db_);
    // A failure such as an I/O error may already have rolled everything back;
    // then there is no savepoint left to return to.
    for (Control undo : {Control::kRollbackTo, Control::kRelease}) {
      try {
        RunControl(undo);
      } catch (const automation::Error&) {
      }
    }
    if (storage_failed && sqlite3_get_autocommit(db_)) DropUncommittedLog(db_);
    throw;
  }
}

bool Connection::RunStatement(StatementPlan& plan, const tsql::Statement* text, bool to_xml,
                              Text* xml, bool live, const Text* procedure, Rows* rows,
                              ProcedureEntry* check) {
  sqlite3_stmt* stmt = plan.stmt;
  int rc = sqlite3_step(stmt);
  if (check != nullptr && !StillStored(*check, plan)) {
    sqlite3_reset(stmt);
    return false;
  }
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) FailStep(db_, stmt, procedure);
  // The first step prepared it anew if the schema changed: read the layout then.
  ReadLayout(plan, text);
  const std::size_t ncols = plan.layout->columns.size();
  const bool first_result = ncols > 0 && !rows->layout;
  if (first_result) rows->layout = plan.layout;
  if (to_xml) {
    // Room for as much text as the statement wrote last time, at once.
    const std::size_t xml_before = xml->size();
    xml->reserve(xml_before + plan.bytes_hint);
    tsql::XmlAutoWriter writer(text ? *text : *plan.shape, xml);
    const std::vector<SqlType>& types = plan.layout->types;
    for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt)) {
      for (std::size_t c = 0; c < ncols; ++c)
        WriteValue(writer, stmt, static_cast<int>(c), types[c]);
      writer.EndRow();
    }
    if (rc != SQLITE_DONE) FailStep(db_, stmt, procedure);
    writer.Finish();
    plan.bytes_hint = xml->size() - xml_before;
  } else if (first_result && live && rc == SQLITE_ROW) {
    // The statement stays on its first row; the cursor reads on from there.
    rows->cursor.reset(new Cursor(this, &plan, plan.layout, procedure));
    live_.push_back(rows->cursor.get());
    plan.live = true;
    return true;
  } else if (first_result) {
    rows->rows = RowStore(ncols);
    rows->rows.Reserve(plan.rows_hint, plan.bytes_hint);
    for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt)) rows->rows.Append(stmt, plan.layout->types);
    if (rc != SQLITE_DONE) FailStep(db_, stmt, procedure);
    plan.rows_hint = rows->rows.size();
    plan.bytes_hint = rows->rows.bytes();
  } else {
    while (rc == SQLITE_ROW) rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE) FailStep(db_, stmt, procedure);
  }
  sqlite3_reset(stmt);
  return true;
}

void Connection::Settle() noexcept {
  while (!live_.empty()) live_.back()->Detach();
}

namespace {

// The values a run binds, one per declared parameter: the caller's, converted
// to the declared types, else the declared defaults. Every value is
// converted before anything runs, so a bad value changes nothing.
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

// Runs of a body that only reads that may start again because the procedure
// changed under them; the last one runs what it then found.
constexpr int kReadAttempts = 3;
// Writes that run in a transaction of their own after one whose commit was
// refused (another connection had written).
constexpr int kWritesAsTransactions = 64;

}  // namespace

Rows Connection::RunBody(ProcedureEntry& entry, const RunOptions& options, bool live, bool check,
                         bool* stale) {
  const Procedure& proc = *entry.proc;
  Text* xml = options.xml;
  Rows rows;
  for (std::size_t at = 0; at < proc.steps.size();) {
    const ProcedureStep& step = proc.steps[at];
    if (step.kind == ProcedureStep::kJump) {
      at = step.next;
      continue;
    }
    StatementPlan& plan = Prepared(entry, step.statement);
    sqlite3_stmt* stmt = plan.stmt;
    // The values stay in the entry until its next run, which settles any
    // cursor on these statements first: they are bound where they lie.
    for (std::size_t j = 0; j < plan.binds.size(); ++j) {
      const auto k = static_cast<std::size_t>(plan.binds[j]);
      BindInPlace(stmt, static_cast<int>(j + 1), entry.values[k], &entry.iso[k]);
    }
    if (step.kind == ProcedureStep::kTest) {
      const int rc = sqlite3_step(stmt);
      const bool gone = check && !StillStored(entry, plan);
      check = false;
      if (gone || rc != SQLITE_ROW) {
        if (!gone) FailStep(db_, stmt, &proc.name);
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        *stale = true;
        return {};
      }
      const bool holds = sqlite3_column_int(stmt, 0) == 1;
      sqlite3_reset(stmt);
      sqlite3_clear_bindings(stmt);
      at = holds ? at + 1 : step.next;
      continue;
    }
    const bool to_xml = xml && sqlite3_column_count(stmt) > 0 &&
                        (proc.for_xml[step.statement] || (!entry.any_marked && !rows.layout));
    if (!RunStatement(plan, nullptr, to_xml, xml, live, &proc.name, &rows,
                      check ? &entry : nullptr)) {
      sqlite3_clear_bindings(stmt);
      *stale = true;
      return {};
    }
    check = false;
    if (!rows.cursor) sqlite3_clear_bindings(stmt);  // a live cursor still reads them
    ++at;
  }
  return rows;
}

int Connection::OnCommit() noexcept {
  if (commit_check_ != CommitCheck::kArmed) return 0;
  // The pager's count is current inside the transaction: it moved only if
  // another connection committed since the procedures were last looked at.
  unsigned version = 0;
  sqlite3_file_control(db_, nullptr, SQLITE_FCNTL_DATA_VERSION, &version);
  const bool passes = version == file_version_ && !procedures_written_;
  commit_check_ = passes ? CommitCheck::kPassed : CommitCheck::kRefused;
  return passes ? 0 : 1;
}

Rows Connection::RunWrite(ProcedureEntry* entry, std::span<const ArgumentRef> arguments,
                          const RunOptions& options) {
  // A body that reaches the tables with one statement (every save) runs as
  // that statement commits on its own, with nothing around it; the commit
  // hook refuses the commit when someone else wrote the file since the
  // procedures were last looked at, which undoes it, and then it runs again
  // below as what is stored. While others write, refusals would waste work:
  // for a while after one, writes go straight to the way below.
  if (writes_as_transactions_ == 0 && !NeedsSavepoint(*entry)) {
    const std::size_t xml_size = options.xml ? options.xml->size() : 0;
    entry = &Checked(*entry);
    TakeArguments(*entry->proc, arguments, &entry->values, &entry->iso);
    commit_check_ = CommitCheck::kArmed;
    try {
      Rows rows = InSavepoint(false, [&] { return RunBody(*entry, options, false, false, nullptr); });
      if (std::exchange(commit_check_, CommitCheck::kNone) == CommitCheck::kPassed) {
        // The file's version is now this commit's own.
        sqlite3_file_control(db_, nullptr, SQLITE_FCNTL_DATA_VERSION, &file_version_);
        return rows;
      }
      // Nothing committed, so nothing was written (its conditions chose no
      // write): what ran is checked now instead.
      if (!Refreshed(*entry)) return rows;
    } catch (...) {
      if (std::exchange(commit_check_, CommitCheck::kNone) == CommitCheck::kRefused) {
        writes_as_transactions_ = kWritesAsTransactions;
      } else if (!Refreshed(*entry)) {
        // A failure that what is stored might not have met (a statement of
        // a body replaced meanwhile) runs again below: nothing was written.
        throw;
      }
    }
    if (options.xml) options.xml->resize(xml_size);
  } else if (writes_as_transactions_ > 0) {
    --writes_as_transactions_;
  }
  // In a transaction of its own begun as a writer (it waits out another
  // writer rather than failing later), checked against what is stored once
  // that began.
  Begin();
  try {
    Notice(true);
    entry = &Checked(*entry);
    TakeArguments(*entry->proc, arguments, &entry->values, &entry->iso);
    Rows rows = RunBody(*entry, options, false, false, nullptr);
    Commit();  // rolled back, and thrown, when it fails
    return rows;
  } catch (...) {
    // A failure such as an I/O error may already have rolled it back.
    const bool storage_failed = StorageFailed(db_);
    if (sqlite3_get_autocommit(db_) == 0)
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if (storage_failed) DropUncommittedLog(db_);
    throw;
  }
}

Rows Connection::RunProcedure(std::string_view name, std::span<const ArgumentRef> arguments,
                              const RunOptions& options) {
  Settle();
  ProcedureEntry* entry = &FindEntry(name);
  Text* xml = options.xml;
  const std::size_t xml_size = xml ? xml->size() : 0;
  try {
    if (sqlite3_get_autocommit(db_) == 0) {
      // A transaction's read shows what is stored until it ends (an
      // activity's began as a writer): known without a read of its own.
      Notice(sqlite3_txn_state(db_, "main") != SQLITE_TXN_NONE);
      entry = &Checked(*entry);
      TakeArguments(*entry->proc, arguments, &entry->values, &entry->iso);
      return InSavepoint(NeedsSavepoint(*entry),
                         [&] { return RunBody(*entry, options, false, false, nullptr); });
    }
    bool writes = false;
    try {
      writes = Writes(*entry);
    } catch (const automation::Error&) {
      // A statement that no longer prepares may be of a body no longer stored.
      if (!Refreshed(*entry)) throw;
      writes = Writes(Checked(*entry));  // a procedure gone is refused here
    }
    if (writes) return RunWrite(entry, arguments, options);
    // A body that only reads is checked right after its first step, which
    // began its read; when it is no longer what is stored, that run stops
    // and what is stored runs.
    for (int attempt = 1;; ++attempt) {
      TakeArguments(*entry->proc, arguments, &entry->values, &entry->iso);
      const std::vector<ProcedureStep>& steps = entry->proc->steps;
      // A cursor may read on from the statement of a procedure that is one
      // read-only statement.
      const bool one_read = steps.empty() || steps.size() == 1;
      const bool live = options.live && one_read && !xml;
      bool stale = false;
      Rows rows = InSavepoint(NeedsSavepoint(*entry), [&] {
        return RunBody(*entry, options, live, attempt < kReadAttempts, &stale);
      });
      if (!stale) return rows;
      entry = &Checked(*entry);
      if (Writes(*entry)) return RunProcedure(name, arguments, options);
    }
  } catch (...) {
    if (xml) xml->resize(xml_size);
    throw;
  }
}

// Both schemas' versions in one step: the main one, and the temporary one
// where a batch's #tables live.
std::int64_t Connection::SchemaVersion() {
  if (!schema_version_ &&
      sqlite3_prepare_v3(db_,
                         "SELECT (SELECT schema_version FROM main.pragma_schema_version), "
                         "(SELECT schema_version FROM temp.pragma_schema_version)",
                         -1, SQLITE_PREPARE_PERSISTENT, &schema_version_, nullptr) != SQLITE_OK)
    return -1;
  std::int64_t version = -1;
  if (sqlite3_step(schema_version_) == SQLITE_ROW)
    version = sqlite3_column_int64(schema_version_, 0) * 1000003 +
              sqlite3_column_int64(schema_version_, 1);
  sqlite3_reset(schema_version_);
  return version;
}

Connection::TextPlan& Connection::FindTextPlan(std::string_view text) {
  // A translation holds while the schema it was made against does.
  const std::int64_t version = SchemaVersion();
  catalog_->Refresh(version);
  if (version != text_schema_ || version < 0) {
    text_index_.clear();
    texts_.clear();
    text_schema_ = version;
  }
  if (auto it = text_index_.find(text); it != text_index_.end()) {
    texts_.splice(texts_.begin(), texts_, it->second);
    return **texts_.begin();
  }
  auto plan = std::make_unique<TextPlan>();
  plan->text = std::string(text);
  plan->batch = tsql::Translate(text, *catalog_);
  for (std::size_t s = 0; s < plan->batch.statements.size(); ++s)
    plan->plans.push_back(std::make_unique<StatementPlan>());
  // A batch that makes #tables changes the schema each time it runs: it is
  // translated each time.
  if (!plan->batch.temp_tables.empty()) {
    text_once_ = std::move(plan);
    return *text_once_;
  }
  if (texts_.size() >= kTextPlans) {
    text_index_.erase(texts_.back()->text);
    texts_.pop_back();
  }
  texts_.push_front(std::move(plan));
  text_index_.emplace(texts_.front()->text, texts_.begin());
  return *texts_.front();
}

StatementPlan& Connection::PreparedText(TextPlan& text, std::size_t index) {
  StatementPlan& plan = *text.plans[index];
  if (plan.prepared) return plan;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db_, text.batch.statements[index].sql.c_str(), -1,
                         SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
    std::string message = sqlite3_errmsg(db_);
    sqlite3_finalize(stmt);
    Fail(message);
  }
  plan.stmt = stmt;
  plan.read_only = stmt == nullptr || sqlite3_stmt_readonly(stmt) != 0;
  plan.prepared = true;
  return plan;
}

Rows Connection::RunText(std::string_view text, std::span<const Variant> markers,
                         const RunOptions& options) {
  if (text.find('\0') != std::string_view::npos ||
      std::any_of(markers.begin(), markers.end(), HoldsNul))
    Fail("A text command and its parameters cannot hold a NUL character.");
  Settle();
  TextPlan& plan = FindTextPlan(text);
  struct DropTemps {
    sqlite3* db;
    const std::vector<Text>& names;
    ~DropTemps() {
      for (const Text& name : names) {
        std::string sql = "DROP TABLE IF EXISTS temp." + tsql::QuoteName(name);
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
      }
    }
  } drop{db_, plan.batch.temp_tables};
  Text* xml = options.xml;
  const std::size_t xml_size = xml ? xml->size() : 0;
  try {
    const std::vector<tsql::Statement>& statements = plan.batch.statements;
    const bool one_read =
        statements.empty() || (statements.size() == 1 && plan.batch.temp_tables.empty() &&
                               PreparedText(plan, 0).read_only);
    const bool live = options.live && one_read && !xml && sqlite3_get_autocommit(db_) != 0;
    return InSavepoint(!one_read, [&] {
      Rows rows;
      for (std::size_t s = 0; s < statements.size(); ++s) {
        const tsql::Statement& st = statements[s];
        StatementPlan& sp = PreparedText(plan, s);
        if (sp.stmt == nullptr) continue;
        for (std::size_t b = 0; b < st.binds.size(); ++b) {
          const tsql::Bind& bind = st.binds[b];
          if (bind.marker_index < 0) {
            BindVariant(sp.stmt, static_cast<int>(b + 1), bind.literal);
          } else if (bind.marker_index < static_cast<int>(markers.size())) {
            BindVariant(sp.stmt, static_cast<int>(b + 1), markers[bind.marker_index]);
          } else {
            Fail("No value given for one or more required parameters.");
          }
        }
        RunStatement(sp, &st, xml && st.for_xml, xml, live, nullptr, &rows);
        if (!rows.cursor) sqlite3_clear_bindings(sp.stmt);
      }
      return rows;
    });
  } catch (...) {
    if (xml) xml->resize(xml_size);
    throw;
  }
}

namespace {

// The rows of a result as Variants, for the callers that want them so.
Result ToResult(Rows&& rows) {
  Result result;
  if (!rows.layout) return result;
  result.has_rows = true;
  result.columns = rows.layout->columns;
  const std::vector<SqlType>& types = rows.layout->types;
  result.values.reserve(rows.rows.size() * types.size());
  std::vector<StoredValue> row;
  for (std::size_t r = 0; r < rows.rows.size(); ++r) {
    rows.rows.Read(r, &row);
    for (std::size_t c = 0; c < types.size(); ++c)
      result.values.push_back(ToVariant(row[c], types[c]));
  }
  return result;
}

}  // namespace

Result Connection::ExecuteProcedure(std::string_view name, std::span<const Argument> arguments,
                                    Text* xml) {
  std::vector<ArgumentRef> refs;
  refs.reserve(arguments.size());
  for (const Argument& a : arguments) refs.push_back({a.name, &a.value});
  RunOptions options;
  options.xml = xml;
  return ToResult(RunProcedure(name, refs, options));
}

Result Connection::ExecuteText(std::string_view text, std::span<const Variant> markers, Text* xml) {
  RunOptions options;
  options.xml = xml;
  return ToResult(RunText(text, markers, options));
}

std::vector<Text> Connection::CheckProcedures() {
  Settle();
  std::vector<Text> names, problems;
  {
    StatementGuard q;
    if (sqlite3_prepare_v2(db_, "SELECT name FROM sys_procedures ORDER BY name", -1, &q.stmt,
                           nullptr) != SQLITE_OK)
      Fail("The catalogue holds no stored procedures.");
    while (sqlite3_step(q.stmt) == SQLITE_ROW)
      names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(q.stmt, 0)));
  }
  Notice(false);  // the procedures as stored now, whatever was kept
  for (const Text& name : names) {
    try {
      ProcedureEntry& entry = Checked(FindEntry(name));
      for (std::size_t s = 0; s < entry.proc->statements.size(); ++s) Prepared(entry, s);
    } catch (const automation::Error& e) {
      problems.push_back(name + ": " + e.description());
    }
  }
  return problems;
}

void Connection::Begin() {
  RunControl(Control::kBegin);
}

void Connection::Commit() {
  // What others wrote before this transaction's read began is noticed now,
  // so that the version after the commit tells only of this commit (nobody
  // else writes while a writer's transaction goes on; a change after a
  // reader's began shows at the next read).
  bool noticed = false;
  try {
    Notice(sqlite3_txn_state(db_, "main") != SQLITE_TXN_NONE);
    noticed = true;
  } catch (const automation::Error&) {
    // Then the next Notice asks data_version, as after any change.
  }
  sqlite3_stmt* commit = ControlStatement(Control::kCommit);
  if (sqlite3_step(commit) == SQLITE_DONE) {
    sqlite3_reset(commit);
    if (noticed) sqlite3_file_control(db_, nullptr, SQLITE_FCNTL_DATA_VERSION, &file_version_);
    return;
  }
  const std::string message = sqlite3_errmsg(db_);
  const bool storage_failed = StorageFailed(db_);
  sqlite3_reset(commit);
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  if (storage_failed) DropUncommittedLog(db_);
  Fail(message);
}

void Connection::Rollback() {
  if (!sqlite3_get_autocommit(db_)) RunControl(Control::kRollback);
}

bool Connection::InTransaction() const noexcept {
  return sqlite3_get_autocommit(db_) == 0;
}

void Connection::Savepoint(const Text& name) {
  Exec(db_, ("SAVEPOINT " + tsql::QuoteName(name)).c_str());
}

void Connection::ReleaseSavepoint(const Text& name) {
  Exec(db_, ("RELEASE " + tsql::QuoteName(name)).c_str());
}

void Connection::RollbackToSavepoint(const Text& name) {
  const std::string quoted = tsql::QuoteName(name);
  Exec(db_, ("ROLLBACK TO " + quoted + "; RELEASE " + quoted).c_str());
}

}  // namespace zv::sqlserver
