// The provider SQLOLEDB: the embedded database server.
#include "platform/ado/provider.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "platform/complus/context.h"
#include "platform/eventlog/eventlog.h"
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
      const char quote = text[i++];
      for (;; ++i) {
        if (i >= text.size()) Malformed();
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

// The connection of an activity: begun when it enlists, ended with the activity.
class Enlisted : public complus::TransactionResource {
 public:
  explicit Enlisted(std::unique_ptr<Connection> c) : connection(std::move(c)) {}
  void Commit() override {
    try {
      connection->Commit();
    } catch (const automation::Error& e) {
      // The activity is over and cannot hear of it: tell the operator.
      eventlog::ReportEvent(
          "zv.ado", eventlog::EventType::Error,
          "A transaction could not commit and was rolled back: " + e.description());
      Rollback();
    }
  }
  void Rollback() override {
    try {
      connection->Rollback();
    } catch (const automation::Error&) {
      // Closing the connection discards whatever is left of the transaction.
    }
  }
  std::unique_ptr<Connection> connection;
};

// Idle connections of this thread by connection string. Each command commits
// on its own, so reusing one never carries work from one command to the next.
struct Pool {
  static constexpr std::size_t kMax = 8;
  std::unordered_map<Text, std::unique_ptr<Connection>> connections;
};
Pool& ThreadPool() {
  thread_local Pool pool;
  return pool;
}

Connection& Acquire(const Text& connection) {
  if (complus::ObjectContextPtr context = complus::GetObjectContext()) {
    complus::Transaction& tx = context->transaction();
    if (auto found = std::dynamic_pointer_cast<Enlisted>(tx.Find(connection)))
      return *found->connection;
    auto opened = Connection::Open(LoginOf(connection));
    opened->Begin();
    auto resource = std::make_shared<Enlisted>(std::move(opened));
    tx.Enlist(connection, resource);
    return *resource->connection;
  }
  Pool& pool = ThreadPool();
  if (auto it = pool.connections.find(connection); it != pool.connections.end()) return *it->second;
  auto opened = Connection::Open(LoginOf(connection));
  if (pool.connections.size() >= Pool::kMax) pool.connections.erase(pool.connections.begin());
  return *pool.connections.emplace(connection, std::move(opened)).first->second;
}

// Declarations found by discovery, by connection string and then procedure
// name (in any case), so that a lookup builds no key.
struct Discovered {
  std::mutex mutex;
  std::unordered_map<Text, std::unordered_map<Text, std::shared_ptr<const ParameterDeclarations>,
                                              sqlserver::NameHash, sqlserver::NameEqual>>
      by_connection;
};
Discovered& Discoveries() {
  static Discovered* d = new Discovered;
  return *d;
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

// One line per executed command for operators; never a value.
void Trace(const Request& request) {
  const char* path = std::getenv("ZV_ADO_TRACE");
  if (path == nullptr || *path == '\0') return;
  std::string line = TypeName(request.type);
  line += '\t';
  for (char c : *request.text) line += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
  line += '\t';
  for (std::size_t i = 0; i < request.parameter_names.size(); ++i) {
    if (i) line += ',';
    line += request.parameter_names[i];
  }
  line += '\n';
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (FILE* f = std::fopen(path, "a")) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
}

}  // namespace

DataTypeEnum AdType(sqlserver::SqlType t) {
  using sqlserver::SqlType;
  switch (t) {
    case SqlType::Int:
      return adInteger;
    case SqlType::SmallInt:
      return adSmallInt;
    case SqlType::Bit:
      return adBoolean;
    case SqlType::Money:
      return adCurrency;
    case SqlType::DateTime:
      return adDBTimeStamp;
    case SqlType::VarChar:
      return adVarChar;
    case SqlType::Float:
      return adDouble;
    case SqlType::Unknown:
      break;
  }
  return adVariant;
}

std::shared_ptr<const ParameterDeclarations> Describe(const Text& connection,
                                                      const Text& procedure) {
  Discovered& d = Discoveries();
  {
    std::lock_guard lock(d.mutex);
    if (auto c = d.by_connection.find(connection); c != d.by_connection.end())
      if (auto p = c->second.find(procedure); p != c->second.end()) return p->second;
  }
  const sqlserver::Procedure& proc = Acquire(connection).FindProcedure(procedure);
  auto declared = std::make_shared<ParameterDeclarations>();
  std::vector<Text> names;
  for (const auto& p : proc.parameters) {
    declared->parameters.push_back({p.name, AdType(p.type), p.size});
    names.push_back(p.name);
  }
  declared->index = sqlserver::NameIndex(std::move(names));
  std::lock_guard lock(d.mutex);
  return d.by_connection[connection].emplace(procedure, std::move(declared)).first->second;
}

bool Run(const Text& connection, const Request& request, sqlserver::Rows* rows) {
  Trace(request);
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
  {
    Discovered& d = Discoveries();
    std::lock_guard lock(d.mutex);
    d.by_connection.clear();
  }
  ThreadPool().connections.clear();
}

}  // namespace provider

void ResetCaches() {
  provider::ResetCaches();
}

}  // namespace zv::ado
