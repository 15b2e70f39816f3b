// Fuzz target of the translator. The first byte picks the mode:
//
// even: the rest is caller text, quoted as the client search quotes it and
//   placed in its batch. The text must only ever match as data: the emitted
//   SQLite text is the same whatever the caller typed, exactly one bound value
//   is the caller's pattern, and the statement runs without error.
// odd: the rest is a batch of any bytes. The translator either refuses it with
//   its error or emits statements that SQLite accepts as valid syntax; it never
//   crashes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/automation/error.h"
#include "platform/sqlserver/tsql/tests/schema_db.h"
#include "platform/sqlserver/tsql/tests/search_texts.h"

namespace {

using zv::automation::Error;
using zv::automation::Variant;
namespace tsql = zv::sqlserver::tsql;

tsql::testing::SchemaDb& Db() {
  static tsql::testing::SchemaDb* db = [] {
    auto* d = new tsql::testing::SchemaDb;
    d->Exec(
        "INSERT INTO Client (pkClientID, Name, IsActive) VALUES (1, 'Acme', 1), (2, 'O''B', 0)");
    return d;
  }();
  return *db;
}

void CallerText(const std::string& text) {
  if (text.empty()) return;  // an empty criterion adds no condition
  static const std::string reference =
      tsql::Translate(tsql::testing::ClientSearch("x", ""), Db().catalog()).statements.at(0).sql;
  const tsql::Batch batch = tsql::Translate(tsql::testing::ClientSearch(text, ""), Db().catalog());
  if (batch.statements.size() != 1 || batch.statements[0].sql != reference) std::abort();
  int matches = 0;
  for (const tsql::Bind& b : batch.statements[0].binds)
    if (b.literal == Variant("%" + text + "%")) ++matches;
  if (matches != 1) std::abort();
  Db().RunTranslated(batch);  // throws, and so fails the run, on any error
}

void AnyBatch(const std::string& text) {
  tsql::Batch batch;
  try {
    batch = tsql::Translate(text, Db().catalog());
  } catch (const Error& e) {
    if (e.number() != tsql::kCommandError) std::abort();
    return;
  }
  try {
    Db().RunTranslated(batch, std::vector<Variant>(text.size(), Variant::Null()));
  } catch (const Error& e) {
    // Runtime conversions may fail as the server's would; SQLite must never
    // find the emitted text malformed. Only a compile failure is looked at: a
    // runtime message may quote the caller's text, "no such" included.
    if (e.source() != "sqlite3_prepare") return;
    for (const char* malformed : {"syntax error", "no such", "unrecognized token", "incomplete input"})
      if (e.description().find(malformed) != std::string::npos) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    CallerText(text);
  } else {
    AnyBatch(text);
  }
  return 0;
}
