// The provider SQLOLEDB: the embedded database server.
#include "platform/ado/provider.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "platform/automation/conversions.h"
#include "platform/complus/context.h"
#include "platform/eventlog/eventlog.h"
#include "platform/files/owner_only.h"
#include "platform/sqlserver/server.h"

namespace zv::ado {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Trim(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return "";
  std::size_t e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

[[noreturn]] void Malformed() {
  throw automation::Error(errors::kBadArguments, "ADODB.Connection",
                          "The connection string is malformed.");
}

}  // namespace

std::vector<std::pair<Text, Text>> ParseConnectionString(std::string_view text) {
  std::vector<std::pair<Text, Text>> pairs;
  std::size_t i = 0;
  while (i < text.size()) {
    // The name runs to the first '=' that is not doubled ("==" is a '=' in a name).
    std::string name;
    for (;; ++i) {
      if (i >= text.size()) {
        if (Trim(name).empty()) return pairs;  // a trailing ';' or blanks
        Malformed();
      }
      if (text[i] == ';' && Trim(name).empty()) {
        name.clear();
        continue;
      }
      if (text[i] == ';') Malformed();
      if (text[i] == '=') {
        if (i + 1 < text.size() && text[i + 1] == '=') {
          name += '=';
          ++i;
          continue;
        }
        ++i;
        break;
      }
      name += text[i];
    }
    name = Lower(Trim(name));
    if (name.empty()) Malformed();
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::string value;
    if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
      if (!automation::ReadQuoted(text, &i, &value)) Malformed();
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
      if (i < text.size() && text[i] != ';') Malformed();
    } else {
      std::size_t end = text.find(';', i);
      if (end == std::string_view::npos) end = text.size();
      value = Trim(text.substr(i, end - i));
      i = end;
    }
    if (i < text.size()) ++i;  // the ';'
    auto it = std::find_if(pairs.begin(), pairs.end(), [&](auto& p) { return p.first == name; });
    if (it != pairs.end()) {
      it->second = std::move(value);
    } else {
      pairs.emplace_back(std::move(name), std::move(value));
    }
  }
  return pairs;
}

namespace provider {

namespace {

using sqlserver::Connection;

const Text* Find(const std::vector<std::pair<Text, Text>>& pairs,
                 std::initializer_list<const char*> names) {
  for (const char* n : names)
    for (const auto& [k, v] : pairs)
      if (k == n) return &v;
  return nullptr;
}

// The login a connection string names, after checking its provider.
sqlserver::Login LoginOf(const Text& connection) {
  if (Trim(connection).empty())
    throw automation::Error(errors::kProviderNotFound, "ADODB.Command",
                            "The connection string is empty: no connection settings were found "
                            "for the command (they name the provider, the data source, the "
                            "catalogue and the login).");
  auto pairs = ParseConnectionString(connection);
  const Text* name = Find(pairs, {"provider"});
  if (name == nullptr || name->empty())
    throw automation::Error(errors::kProviderNotFound, "ADODB.Command",
                            "The connection string names no provider.");
  std::string provider = Lower(*name);
  if (provider != "sqloledb" && provider != "sqloledb.1")
    throw automation::Error(errors::kProviderNotFound, "ADODB.Command",
                            "Provider cannot be found. It may not be properly installed.");
  sqlserver::Login login;
  auto take = [&](Text* out, std::initializer_list<const char*> names) {
    if (const Text* v = Find(pairs, names)) *out = *v;
  };
  take(&login.data_source, {"data source", "server", "address", "addr"});
  take(&login.catalog, {"initial catalog", "database"});
  take(&login.uid, {"uid", "user id"});
  take(&login.pwd, {"pwd", "password"});
  if (login.data_source.empty()) sqlserver::Fail("The connection string names no data source.");
  if (login.catalog.empty()) sqlserver::Fail("The connection string names no initial catalog.");
  return login;
}

// The connections of activities. When any activity on a thread first reaches
// a catalogue, one connection to it is opened for the outermost activity of
// the thread, which begins a transaction as a writer, so that it waits for
// another writer instead of failing later when it writes after reading, and
// which alone commits it. Whatever the activities of the thread send to that
// catalogue goes through the same connection: another connection string of
// the same activity (once that login is checked), and every activity nested
// in the outermost inside a savepoint of its own. A second connection would
// wait for the first one's write lock, held by the same thread, until it
// timed out.
struct Held {
  std::unique_ptr<Connection> connection;
  int savepoints = 0;  // numbers the savepoints of nested activities
};

class Enlisted : public complus::TransactionResource {
 public:
  enum class Role {
    kOwner,   // began the transaction and ends it
    kAlias,   // another connection string of the owner's activity: ends nothing
    kNested,  // a nested activity's savepoint in an enclosing one's transaction
  };
  Enlisted(std::shared_ptr<Held> held, Role role) : held_(std::move(held)), role_(role) {
    if (role_ == Role::kNested) {
      savepoint_ = "zv_activity_" + std::to_string(++held_->savepoints);
      held_->connection->Savepoint(savepoint_);
    }
  }

  // The connection for the next command of the activity. An error that rolled
  // the whole transaction back (a full disk) leaves the connection outside
  // it: a command run there would commit on its own, whatever the activity
  // decides later, so it is refused.
  Connection& Use() {
    if (!held_->connection->InTransaction())
      sqlserver::Fail(
          "The transaction of this activity was rolled back after an earlier failure; "
          "nothing more can be done in it.");
    return *held_->connection;
  }
  std::shared_ptr<Enlisted> Share(Role role) const {
    return std::make_shared<Enlisted>(held_, role);
  }

  void Commit() override {
    switch (role_) {
      case Role::kAlias:
        return;
      case Role::kNested:
        try {
          held_->connection->ReleaseSavepoint(savepoint_);
        } catch (const automation::Error& e) {
          sqlserver::Fail(
              "The work of a nested activity could not be kept: the activity it is nested in "
              "has ended or lost its transaction (" +
              e.description() + ").");
        }
        return;
      case Role::kOwner:
        try {
          held_->connection->Commit();
        } catch (const automation::Error& e) {
          // The caller hears of it from Activity::End; the operator hears of
          // it also when nobody asked End.
          const Text what =
              "A transaction could not commit and was rolled back: " + e.description();
          eventlog::ReportEvent("zv.ado", eventlog::EventType::Error, what);
          Rollback();
          throw automation::Error(e.number(), e.source(), what);
        }
        return;
    }
  }
  void Rollback() override {
    try {
      if (role_ == Role::kNested) {
        held_->connection->RollbackToSavepoint(savepoint_);
      } else if (role_ == Role::kOwner) {
        held_->connection->Rollback();
      }
    } catch (const automation::Error&) {
      // An owner's connection closes with the activity, which discards what is
      // left of the transaction; a nested activity's savepoint that is gone
      // went with the enclosing transaction.
    }
  }

 private:
  std::shared_ptr<Held> held_;
  Role role_;
  Text savepoint_;
};

// The key under which an activity's transaction keeps the connection to a
// catalogue, whatever connection string reached it. It cannot be mistaken
// for a connection string, which never starts with a newline.
Text CatalogueKey(const sqlserver::Login& login) {
  std::filesystem::path path = sqlserver::CataloguePath(login.data_source, login.catalog);
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
  return "\ncatalogue\n" + (ec ? path : canonical).string();
}

// The resource under which an activity holds a catalogue, or null.
std::shared_ptr<Enlisted> HeldBy(complus::ObjectContext& context, const Text& key) {
  return std::dynamic_pointer_cast<Enlisted>(context.transaction().Find(key));
}

Connection& Enlist(const complus::ObjectContextPtr& context, const Text& connection) {
  complus::Transaction& tx = context->transaction();
  const sqlserver::Login login = LoginOf(connection);
  const Text key = CatalogueKey(login);
  if (auto same = HeldBy(*context, key)) {
    Connection& c = same->Use();
    c.Authenticate(login);
    tx.Enlist(connection, same->Share(Enlisted::Role::kAlias));
    return c;
  }
  // The activities this one is nested in, innermost first, down to the
  // outermost. The connection belongs to the outermost, whichever activity
  // reaches the catalogue first, so that the outermost decides what is kept;
  // every activity between it and this one works in a savepoint of its own,
  // so that each one's abort undoes the work of those nested in it.
  std::vector<complus::ObjectContextPtr> enclosing;
  std::shared_ptr<Enlisted> held;
  for (auto c = context->outer(); c && !held; c = c->outer()) {
    if (c->transaction().ended()) continue;
    enclosing.push_back(c);
    held = HeldBy(*c, key);
  }
  std::shared_ptr<Enlisted> resource;
  if (held) {
    held->Use().Authenticate(login);
    enclosing.pop_back();  // the one that holds it
  } else {
    auto opened = Connection::Open(login);
    opened->Begin();
    auto owned = std::make_shared<Held>();
    owned->connection = std::move(opened);
    held = std::make_shared<Enlisted>(std::move(owned), Enlisted::Role::kOwner);
    if (enclosing.empty()) {
      resource = held;
    } else {
      enclosing.back()->transaction().Enlist(key, held);
      enclosing.pop_back();
    }
  }
  for (auto c = enclosing.rbegin(); c != enclosing.rend(); ++c) {
    auto nested = held->Share(Enlisted::Role::kNested);
    (*c)->transaction().Enlist(key, nested);
    held = std::move(nested);
  }
  if (!resource) resource = held->Share(Enlisted::Role::kNested);
  tx.Enlist(key, resource);
  tx.Enlist(connection, resource->Share(Enlisted::Role::kAlias));
  return resource->Use();
}

// Idle connections of this thread by connection string, the most recently
// used first: when a new one would make more than kMax, the least recently
// used one closes. Each command commits on its own, so reusing one never
// carries work from one command to the next. A page uses one or two
// connection strings, so the lookup is a compare or two.
class Pool {
 public:
  static constexpr std::size_t kMax = 8;
  // The connection kept for the string, now the most recent; null when none is.
  Connection* Find(const Text& connection) {
    auto it = std::find_if(idle_.begin(), idle_.end(),
                           [&](const Idle& idle) { return idle.first == connection; });
    if (it == idle_.end()) return nullptr;
    if (it != idle_.begin()) std::rotate(idle_.begin(), it, it + 1);
    return idle_.front().second.get();
  }
  // Keeps a new connection as the most recent, closing the least recent one
  // beyond kMax.
  Connection& Keep(const Text& connection, std::unique_ptr<Connection> opened) {
    if (idle_.size() >= kMax) idle_.pop_back();
    idle_.emplace(idle_.begin(), connection, std::move(opened));
    return *idle_.front().second;
  }
  void Clear() noexcept { idle_.clear(); }

 private:
  using Idle = std::pair<Text, std::unique_ptr<Connection>>;
  std::vector<Idle> idle_;
};
Pool& ThreadPool() {
  thread_local Pool pool;
  return pool;
}

Connection& Acquire(const Text& connection) {
  if (complus::ObjectContextPtr context = complus::GetObjectContext()) {
    if (auto found = std::dynamic_pointer_cast<Enlisted>(context->transaction().Find(connection)))
      return found->Use();
    return Enlist(context, connection);
  }
  Pool& pool = ThreadPool();
  if (Connection* idle = pool.Find(connection)) return *idle;
  const sqlserver::Login login = LoginOf(connection);
  std::unique_ptr<Connection> opened = Connection::Open(login);
  // A pooled connection serves many calls: each one is refused once its
  // login no longer holds, as a new connection's would be.
  opened->RecheckLogin(login);
  return pool.Keep(connection, std::move(opened));
}

const char* TypeName(CommandTypeEnum t) {
  switch (t) {
    case adCmdStoredProc:
      return "StoredProc";
    case adCmdTable:
      return "Table";
    default:
      return "Text";
  }
}

// The longest trace line, in bytes, without its line end.
constexpr std::size_t kTraceLineMax = 4096;

// Appends text with every byte outside printable ASCII written as \xNN (and
// the backslash as \\), so that a line of the trace is one line whatever a
// name holds.
void AppendEscaped(std::string* line, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : text) {
    if (c == '\\') {
      *line += "\\\\";
    } else if (c < 0x20 || c >= 0x7F) {
      *line += "\\x";
      *line += kHex[c >> 4];
      *line += kHex[c & 0xF];
    } else {
      *line += static_cast<char>(c);
    }
  }
}

// Opens the trace for appending; a trace that does not exist yet is made
// readable by its owner only, whatever the umask.
int OpenTrace(const char* path) {
  return files::OpenOwnerOnly(path, O_WRONLY | O_APPEND);
}

struct Observer {
  std::atomic<bool> installed{false};  // spares every command the lock while none is
  std::mutex mutex;
  CommandObserver observer;
};
Observer& TheObserver() {
  static Observer* o = new Observer;
  return *o;
}

void Observe(const Request& request) {
  Observer& o = TheObserver();
  if (!o.installed.load(std::memory_order_acquire)) return;
  std::lock_guard lock(o.mutex);
  if (!o.observer) return;
  ExecutedCommand command{request.type, *request.text, {}};
  command.parameter_names.assign(request.parameter_names.begin(), request.parameter_names.end());
  o.observer(command);
}

// One line per executed command for operators: its type, the procedure's name
// or the text with every literal replaced by a placeholder, and its
// parameters' names. Never a value.
void Trace(const Request& request) {
  const char* path = std::getenv("ZV_ADO_TRACE");
  if (path == nullptr || *path == '\0') return;
  std::string line = TypeName(request.type);
  line += '\t';
  AppendEscaped(&line, request.type == adCmdStoredProc ? *request.text
                                                       : sqlserver::WithoutLiterals(*request.text));
  line += '\t';
  for (std::size_t i = 0; i < request.parameter_names.size() && line.size() <= kTraceLineMax; ++i) {
    if (i) line += ',';
    AppendEscaped(&line, request.parameter_names[i]);
  }
  if (line.size() > kTraceLineMax) {
    line.resize(kTraceLineMax - 3);
    line += "...";
  }
  line += '\n';
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  const int fd = OpenTrace(path);
  if (fd < 0) return;
  // One write per line, so that processes sharing the trace do not mix lines.
  [[maybe_unused]] ssize_t written = ::write(fd, line.data(), line.size());
  ::close(fd);
}

}  // namespace

std::shared_ptr<const sqlserver::Procedure> Describe(const Text& connection, const Text& procedure,
                                                     bool as_stored_now) {
  return Acquire(connection).FindShared(procedure, as_stored_now);
}

bool Run(const Text& connection, const Request& request, sqlserver::Rows* rows) {
  Trace(request);
  Observe(request);
  Connection& c = Acquire(connection);
  sqlserver::RunOptions options;
  options.xml = request.xml;
  options.live = request.live;
  if (request.type == adCmdStoredProc) {
    *rows = c.RunProcedure(*request.text, request.named, options);
  } else {
    *rows = c.RunText(*request.text, request.positional, options);
  }
  return rows->layout != nullptr;
}

void ResetCaches() {
  ThreadPool().Clear();
}

}  // namespace provider

void ResetCaches() {
  provider::ResetCaches();
}

CommandObserver ObserveCommands(CommandObserver observer) {
  provider::Observer& o = provider::TheObserver();
  std::lock_guard lock(o.mutex);
  std::swap(o.observer, observer);
  o.installed.store(static_cast<bool>(o.observer), std::memory_order_release);
  return observer;
}

}  // namespace zv::ado
