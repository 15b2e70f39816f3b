// The row path against raw SQLite: each path runs the business objects as a
// page calls them (created by ProgID, members called late-bound by name) and,
// alternately in the same process, the same work done with the SQLite API on
// the same kind of catalogue file, opened with the server's own connection
// settings (sqlserver::OpenCatalogueFile: WAL, the synchronous mode, the busy
// timeout, the TSQL collation and functions), its statements prepared once,
// the SQL being what the procedure or the translator runs. Before anything is
// timed each path checks that both sides give the same result: the objects'
// values against the raw rows, the XML byte for byte, the saved rows column
// for column.
//
// Every path has a catalogue of its own (a data source directory with its
// connection key), so no path's writes reach what another path reads.
//
//   row_bench [--repeats N] [--only TEXT] [--target-ms MS] [--seed N]
//
// prints the table of project/raw ratios (see bench/harness.h). scripts/bench
// builds the release and runs it. For a profiler,
//
//   row_bench --only TEXT --profile OPS [--raw]
//
// runs OPS operations of one side of the chosen paths and nothing else, e.g.
//   perf record -g build/bin/row_bench --only 'Load(key)' --profile 20000
#include <sodium.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/harness.h"
#include "platform/automation/conversions.h"
#include "platform/com/object.h"
#include "platform/com/server.h"
#include "platform/eventlog/eventlog.h"
#include "platform/sqlserver/catalogue.h"
#include "platform/sqlserver/server.h"
#include "platform/sqlserver/tsql/tests/schema_db.h"
#include "platform/sqlserver/tsql/tsql.h"
#include "tests/fixture.h"

namespace {

namespace fs = std::filesystem;
namespace sqlserver = zv::sqlserver;
namespace tsql = zv::sqlserver::tsql;
using zv::automation::ObjectPtr;
using zv::automation::Text;
using zv::automation::Variant;
using zv::bench::Figure;
using zv::bench::Path;
using zv::bench::Sample;

// Both the checks and the timed loops stop through this throw; main catches it, removes the
// temporary directory and exits with 1. Because it never returns, callers need no fallback value:
// RawRow can go straight on to read the row.
[[noreturn]] void Mismatch(const std::string& what) {
  throw std::runtime_error(what);
}

// ---------------------------------------------------------------------------
// Catalogues

// The columns that Q5_ClientLoad and Q5_ClientsLoad answer, in their order.
constexpr std::array<const char*, 29> kColumns = {"pkClientID",
                                                  "fkNoteID",
                                                  "fkPersonID",
                                                  "Name",
                                                  "ContactFirstName",
                                                  "ContactLastName",
                                                  "Address1",
                                                  "Address2",
                                                  "City",
                                                  "State",
                                                  "PostalCode",
                                                  "Country",
                                                  "BillingAddress1",
                                                  "BillingAddress2",
                                                  "BillingCity",
                                                  "BillingState",
                                                  "BillingPostalCode",
                                                  "BillingCountry",
                                                  "Phone",
                                                  "PhoneExt",
                                                  "Fax",
                                                  "Email",
                                                  "InvoiceEmail",
                                                  "Website",
                                                  "IsActive",
                                                  "CompanyLogo",
                                                  "DateActiveChanged",
                                                  "DateChanged",
                                                  "DateCreated"};
// Positions in kColumns, which are also result column numbers of kSelectList. A column added or
// moved in one list must move in the other, and these constants, the ranges in ClientRow and the
// bound of 29 in the loops must follow.
constexpr int kIsActive = 24;
constexpr int kFirstDate = 26;
// Columns 0 to 2 are the keys. The flag counts as a number too, but ClientRow keeps it in a bool,
// so callers test for kIsActive before they ask NumberAt for a pointer.
bool IsNumber(int c) {
  return c <= 2 || c == kIsActive;
}

// ReadClient takes columns by position, so this order must stay that of kColumns. Callers append
// their own WHERE or ORDER BY, hence no end to the statement here.
constexpr const char* kSelectList =
    "SELECT pkClientID, fkNoteID, fkPersonID, Name, ContactFirstName, ContactLastName, "
    "Address1, Address2, City, State, PostalCode, Country, BillingAddress1, BillingAddress2, "
    "BillingCity, BillingState, BillingPostalCode, BillingCountry, Phone, PhoneExt, Fax, Email, "
    "InvoiceEmail, Website, IsActive, CompanyLogo, DateActiveChanged, DateChanged, DateCreated "
    "FROM Client";

// n clients with most columns filled, some null, some names holding '&' for
// the XML escapes, every tenth inactive.
std::string SeedClients(int n) {
  // The name's number is i * 7919 modulo n, which scatters names against insertion order, so a
  // sort by name has work to do. With n = 1000, row 1 gets 'Client 000919' and row 7 gets 'Client
  // 000433 & Sons'. As 7919 is prime, numbers repeat only if n is a multiple of it.
  const std::string count = std::to_string(n);
  // The key is not in the insert list, so the table assigns it. The paths count on keys running
  // from 1 to n, as KeyAt yields exactly that range.
  return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + count +
         ") INSERT INTO Client (fkNoteID, fkPersonID, Name, ContactFirstName, ContactLastName, "
         "Address1, Address2, City, State, PostalCode, Country, BillingAddress1, BillingAddress2, "
         "BillingCity, BillingState, BillingPostalCode, BillingCountry, Phone, PhoneExt, Fax, "
         "Email, InvoiceEmail, Website, IsActive, CompanyLogo, DateActiveChanged, DateChanged, "
         "DateCreated) SELECT CASE WHEN i % 3 = 0 THEN NULL ELSE i END, "
         "CASE WHEN i % 5 = 0 THEN i END, "
         "'Client ' || printf('%06d', (i * 7919) % " +
         count +
         ") || CASE WHEN i % 7 = 0 THEN ' & Sons' ELSE '' END, "
         "'Ann', 'Smith', i || ' Main Street', CASE WHEN i % 2 = 0 THEN 'Suite ' || i END, "
         "'Springfield', 'IL', '62701', 'USA', 'PO Box ' || i, NULL, 'Springfield', 'IL', "
         "'62702', 'USA', '217-555-0100', CASE WHEN i % 4 = 0 THEN '12' END, NULL, "
         "'client' || i || '@example.com', 'billing' || i || '@example.com', "
         "'www.example.com/clients/' || i, i % 10 <> 0, NULL, '2020-01-02 00:00:00', "
         "'2021-03-04 05:06:07', '2019-05-06 00:00:00' FROM n";
}

// A plain value that the paths' closures copy, so they don't depend on the object MakeCatalogue
// returned.
struct Catalogue {
  std::string key;  // the connection key the objects are given
  fs::path dir;     // the data source
  std::string password;
  std::string file() const {
    return sqlserver::CataloguePath(dir.string(), sqlserver::kDefaultCatalog);
  }
};

// Owns one connection for its lifetime. Copying is off because two copies would close the same
// handle twice.
struct Db {
  sqlite3* handle = nullptr;
  explicit Db(const Catalogue& c) : handle(sqlserver::OpenCatalogueFile(c.file(), false)) {}
  ~Db() { sqlite3_close(handle); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  void Exec(const std::string& sql) const {
    char* message = nullptr;
    if (sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      // The message belongs to SQLite and must be released with sqlite3_free. It is copied first,
      // since Mismatch throws and nothing after it would run.
      std::string text = message ? message : "";
      sqlite3_free(message);
      Mismatch("seeding: " + text);
    }
  }
};

// A statement prepared once, for the raw side.
struct Stmt {
  sqlite3_stmt* s = nullptr;
  // If preparing fails the constructor throws and the destructor never runs; nothing leaks,
  // because SQLite leaves the statement null on an error. The persistent flag tells SQLite that
  // the statement will be kept and reused for long.
  Stmt(sqlite3* db, const std::string& sql) {
    if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) !=
        SQLITE_OK)
      Mismatch(std::string("prepare: ") + sqlite3_errmsg(db));
  }
  ~Stmt() { sqlite3_finalize(s); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
};

// Makes the directory root/key with a catalogue, a login and a connection of the same key. The
// login and the connection must get the same password, which is why it is generated once and kept
// in the result.
Catalogue MakeCatalogue(const fs::path& root, const std::string& key, int clients) {
  Catalogue c{key, root / key, sqlserver::GeneratePassword()};
  fs::create_directories(c.dir);
  sqlserver::CreateCatalogue(c.dir.string(), sqlserver::kDefaultCatalog,
                             sqlserver::SchemaFolder(zv::testing::SchemaDir()));
  sqlserver::SetLogin(c.dir.string(), sqlserver::kDefaultCatalog, sqlserver::kDefaultLogin,
                      c.password);
  sqlserver::ConfigureConnection(c.dir.string(), key, c.password);
  // The temporary Db lives to the end of this statement, so the seeding connection is closed
  // before a path opens its own. With 0 clients the table stays as it was created.
  if (clients > 0) Db(c).Exec(SeedClients(clients));
  return c;
}

// ---------------------------------------------------------------------------
// The raw side's rows: plain structs.

struct ClientRow {
  // These fields keep their old value when a column is null, so nulls must be consulted before any
  // of them is believed.
  std::int32_t pkClientID = 0, fkNoteID = 0, fkPersonID = 0;
  // Column c sits at index c - 3: Name (3) at 0, Phone (18) at 15, Website (23) at 20.
  std::array<std::string, 21> text;  // Name .. Website, in the select order
  bool IsActive = false;
  std::string CompanyLogo, DateActiveChanged, DateChanged, DateCreated;
  // The 29 columns fit into the 32 bits. A null fkPersonID, column 2, sets the value 4.
  std::uint32_t nulls = 0;  // bit c: column c was null

  // Gives null for the number columns and the flag, so a caller must rule those out before using
  // the pointer.
  std::string* TextAt(int c) {
    if (c >= 3 && c < 24) return &text[static_cast<std::size_t>(c - 3)];
    switch (c) {
      case 25:
        return &CompanyLogo;
      case 26:
        return &DateActiveChanged;
      case 27:
        return &DateChanged;
      case 28:
        return &DateCreated;
    }
    return nullptr;
  }
  // Shares the lookup above. The cast takes const away only to call it, and the result is const
  // again.
  const std::string* TextAt(int c) const { return const_cast<ClientRow*>(this)->TextAt(c); }
  // Null means that the column is not a 32-bit number; ReadClient relies on that to fall through
  // to the text case. IsActive also gives null, being a bool.
  std::int32_t* NumberAt(int c) {
    switch (c) {
      case 0:
        return &pkClientID;
      case 1:
        return &fkNoteID;
      case 2:
        return &fkPersonID;
    }
    return nullptr;
  }
};

// The statement must stand on a row and select the columns of kSelectList. The row may be reused:
// assign keeps the capacity of its strings, so a second read of similar data seldom allocates.
void ReadClient(sqlite3_stmt* s, ClientRow* r) {
  r->nulls = 0;
  for (int c = 0; c < 29; ++c) {
    // The type is asked before any value is fetched, as a fetch may convert the column and leave
    // its type undefined.
    if (sqlite3_column_type(s, c) == SQLITE_NULL) {
      r->nulls |= 1u << c;
      continue;
    }
    if (c == kIsActive) {
      r->IsActive = sqlite3_column_int(s, c) != 0;
    } else if (std::int32_t* n = r->NumberAt(c)) {
      *n = sqlite3_column_int(s, c);
    } else {
      // The text is fetched before its length, so that the byte count is that of the UTF-8 form.
      // Both are copied at once, since the pointer dies with the next step or reset.
      const char* t = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
      r->TextAt(c)->assign(t, static_cast<std::size_t>(sqlite3_column_bytes(s, c)));
    }
  }
}

// What a freshly created client object holds for column c after reading r.
Variant Expected(const ClientRow& r, int c) {
  const bool null = (r.nulls >> c) & 1u;
  if (c == kIsActive) return Variant(!null && r.IsActive);
  if (IsNumber(c)) return Variant(null ? 0 : *const_cast<ClientRow&>(r).NumberAt(c));
  if (c >= kFirstDate) {
    if (null) return Variant(Text("False"));
    // Dates are compared in the form the object shows them, not as stored, so the raw text is
    // parsed and formatted again. A date that doesn't parse means bad seed data and ends the
    // check.
    auto d = zv::automation::ParseDate(*r.TextAt(c));
    if (!d) Mismatch("a seeded date does not parse");
    return Variant(zv::automation::FormatGeneralDate(*d));
  }
  return Variant(null ? Text() : *r.TextAt(c));
}

// Reads each property late-bound by its column name and throws at the first that differs, with
// where in front to tell which load was wrong.
void Compare(zv::com::Object& client, const ClientRow& row, const std::string& where) {
  for (int c = 0; c < 29; ++c) {
    Variant got = zv::com::GetProperty(client, kColumns[static_cast<std::size_t>(c)]);
    Variant want = Expected(row, c);
    if (got != want)
      Mismatch(where + ": " + kColumns[static_cast<std::size_t>(c)] + " is \"" +
               zv::automation::ToText(got) + "\", the raw row says \"" +
               zv::automation::ToText(want) + "\"");
  }
}

// Prepares a statement of its own on each call, which suits checks and setup but would distort a
// timed loop. The row holds copies, so it outlives the statement.
ClientRow RawRow(sqlite3* db, int key) {
  Stmt q(db, std::string(kSelectList) + " WHERE pkClientID = ?1");
  sqlite3_bind_int(q.s, 1, key);
  ClientRow row;
  if (sqlite3_step(q.s) != SQLITE_ROW) Mismatch("no client " + std::to_string(key));
  ReadClient(q.s, &row);
  return row;
}

// Binds column c of r to parameter i as the row holds it.
void BindColumn(sqlite3_stmt* s, int i, const ClientRow& r, int c) {
  // The null bit is tested first because the field below it may still hold a value from an earlier
  // row.
  if ((r.nulls >> c) & 1u) {
    sqlite3_bind_null(s, i);
  } else if (c == kIsActive) {
    sqlite3_bind_int(s, i, r.IsActive ? 1 : 0);
  } else if (IsNumber(c)) {
    sqlite3_bind_int(s, i, *const_cast<ClientRow&>(r).NumberAt(c));
  } else {
    // The text is bound without a copy, so the row must live and stay unchanged until the
    // statement has been stepped.
    const std::string& t = *r.TextAt(c);
    sqlite3_bind_text(s, i, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
  }
}

// The columns of two rows, but the key (and, for inserts, the dates "now" wrote).
void CompareStored(sqlite3* db, int a, int b, bool skip_dates) {
  ClientRow ra = RawRow(db, a), rb = RawRow(db, b);
  // Starts after the key, as two different rows are compared and their keys must differ.
  for (int c = 1; c < 29; ++c) {
    if (skip_dates && c >= kFirstDate) continue;
    // Expected alone would let a null pass for an empty text or a 0, so the null bits are compared
    // too. If PostalCode (10) is null in one row and empty in the other, the values agree, but the
    // exclusive or has bit 10 set and the rows count as different.
    if (Expected(ra, c) != Expected(rb, c) || ((ra.nulls ^ rb.nulls) >> c & 1u))
      Mismatch(std::string("saved rows differ in ") + kColumns[static_cast<std::size_t>(c)]);
  }
}

// ---------------------------------------------------------------------------
// The project's side: objects as a page uses them.

ObjectPtr New(const char* progid, const std::string& key) {
  // An empty key leaves ConnKey unset, so the object uses whatever connection it takes by default.
  ObjectPtr o = zv::com::CreateObject(progid);
  if (!key.empty()) zv::com::PutProperty(*o, "ConnKey", Variant(key));
  return o;
}

std::int32_t Long(const Variant& v) {
  return zv::automation::ToLong(v);
}

// Keys visited in a fixed scattered order.
int KeyAt(std::size_t i, int clients) {
  // For 1000 clients the visits run 1, 920, 839 and so on. As 7919 and 1000 share no factor, 1000
  // calls in a row reach every key once. clients must be above 0, or the remainder divides by
  // zero.
  return static_cast<int>((i * 7919) % static_cast<std::size_t>(clients)) + 1;
}

// ---------------------------------------------------------------------------
// Paths

constexpr int kTable = 1000;

Path LoadByKey(const Catalogue& cat) {
  // State that must last from batch to batch is held by shared pointers: the closures go into
  // std::function, which copies them, and all copies must see the same connection, statement and
  // counter.
  auto db = std::make_shared<Db>(cat);
  auto stmt =
      std::make_shared<Stmt>(db->handle, std::string(kSelectList) + " WHERE pkClientID = ?1");
  auto client = std::make_shared<ObjectPtr>();
  auto row = std::make_shared<ClientRow>();
  // One counter serves both sides, so a batch goes on with the keys where the other side's batch
  // ended.
  auto next = std::make_shared<std::size_t>(0);
  Path p;
  p.figures = {Figure::Wall};
  p.project = zv::bench::Timed([=](std::size_t ops) {
    // The object is created in the first project batch and then reused, so later batches measure
    // Load alone. CreateAndLoad is the path that pays for creation every time.
    if (!*client) *client = New("Ziveviza.cClient", cat.key);
    for (std::size_t i = 0; i < ops; ++i)
      zv::com::CallMethod(**client, "Load", {Variant(KeyAt((*next)++, kTable))});
  });
  p.raw = zv::bench::Timed([=](std::size_t ops) {
    for (std::size_t i = 0; i < ops; ++i) {
      sqlite3_bind_int(stmt->s, 1, KeyAt((*next)++, kTable));
      if (sqlite3_step(stmt->s) == SQLITE_ROW) ReadClient(stmt->s, row.get());
      // Ends the read and frees the statement for the next bind; SQLite refuses to bind to one
      // that is still in the middle of its rows.
      sqlite3_reset(stmt->s);
    }
  });
  p.check = [=] {
    // The keys are picked for the seed's cases: 3 has a null fkNoteID, 7 an '&' in its name, and
    // 500 is inactive with fkPersonID and PhoneExt filled. Each gets a fresh object, so no value
    // left from an earlier Load can hide a missing one.
    for (int key : {1, 2, 3, 7, 500, 1000}) {
      ObjectPtr fresh = New("Ziveviza.cClient", cat.key);
      zv::com::CallMethod(*fresh, "Load", {Variant(key)});
      Compare(*fresh, RawRow(db->handle, key), "Load(" + std::to_string(key) + ")");
    }
  };
  return p;
}

Path CreateAndLoad(const Catalogue& cat) {
  auto db = std::make_shared<Db>(cat);
  auto stmt =
      std::make_shared<Stmt>(db->handle, std::string(kSelectList) + " WHERE pkClientID = ?1");
  // Unlike LoadByKey, nothing but the counter outlives an operation on the project's side.
  auto next = std::make_shared<std::size_t>(0);
  Path p;
  p.figures = {Figure::Wall};
  // The key "default": what a page that sets no key gets.
  p.project = zv::bench::Timed([=](std::size_t ops) {
    for (std::size_t i = 0; i < ops; ++i) {
      // ConnKey is deliberately not set, so this works only with a catalogue made under the key
      // "default", as main does.
      ObjectPtr client = zv::com::CreateObject("Ziveviza.cClient");
      zv::com::CallMethod(*client, "Load", {Variant(KeyAt((*next)++, kTable))});
    }
  });
  p.raw = zv::bench::Timed([=](std::size_t ops) {
    for (std::size_t i = 0; i < ops; ++i) {
      // Allocated per operation to match the object that the project's side creates and destroys
      // each time.
      auto row = std::make_unique<ClientRow>();
      sqlite3_bind_int(stmt->s, 1, KeyAt((*next)++, kTable));
      if (sqlite3_step(stmt->s) == SQLITE_ROW) ReadClient(stmt->s, row.get());
      sqlite3_reset(stmt->s);
    }
  });
  p.check = [=] {
    for (int key : {1, 4, 999}) {
      ObjectPtr fresh = zv::com::CreateObject("Ziveviza.cClient");
      zv::com::CallMethod(*fresh, "Load", {Variant(key)});
      Compare(*fresh, RawRow(db->handle, key), "CreateObject + Load(" + std::to_string(key) + ")");
    }
  };
  return p;
}

// The raw side of a collection load: every row into a struct of its own.
std::size_t ReadAll(sqlite3_stmt* s, std::vector<ClientRow>* rows, std::size_t expected) {
  // Reserving the known count gives one block for the structs and no regrowth, which would add
  // copying to the time and a second block to the heap peak. The vector should come in empty, as
  // callers take the returned size for the number of rows read.
  rows->reserve(expected);
  while (sqlite3_step(s) == SQLITE_ROW) ReadClient(s, &rows->emplace_back());
  sqlite3_reset(s);
  return rows->size();
}

// The list and the raw rows are matched by position, so the raw order must be the one the list
// loads in. Key as second sort column settles equal names. clients must be above 0, as the last
// row is read without a test.
void CheckCollection(const Catalogue& cat, sqlite3* db, std::size_t clients) {
  ObjectPtr list = New("Ziveviza.cClients", cat.key);
  zv::com::CallMethod(*list, "Load");
  Stmt all(db, std::string(kSelectList) + " ORDER BY Name, pkClientID");
  std::vector<ClientRow> rows;
  ReadAll(all.s, &rows, clients);
  // The count is checked before any item, and against both the raw rows and the seeded number, so
  // a loss on either side is reported as such.
  const std::int32_t count = Long(zv::com::GetProperty(*list, "Count"));
  if (static_cast<std::size_t>(count) != rows.size() || rows.size() != clients)
    Mismatch("the list holds " + std::to_string(count) + " clients, the table " +
             std::to_string(rows.size()));
  // Every row of the small lists; of the large one a scattered tenth and the last.
  const std::size_t step = clients > 10000 ? 10 : 1;
  // Item counts from 1 and rows from 0. With 100,000 rows the step of 10 visits items 1, 11, up to
  // 99,991, so the last item is compared separately below.
  for (std::size_t i = 0; i < rows.size(); i += step) {
    ObjectPtr item =
        zv::com::ToObject(zv::com::GetProperty(*list, "Item", {Variant(std::int32_t(i + 1))}));
    Compare(*item, rows[i], "item " + std::to_string(i + 1));
  }
  ObjectPtr last = zv::com::ToObject(zv::com::GetProperty(*list, "Item", {Variant(count)}));
  Compare(*last, rows.back(), "the last item");
}

Path CollectionLoad(const Catalogue& cat, std::size_t clients) {
  auto db = std::make_shared<Db>(cat);
  auto stmt =
      std::make_shared<Stmt>(db->handle, std::string(kSelectList) + " ORDER BY Name, pkClientID");
  Path p;
  p.figures = {Figure::Wall};
  // Lets the harness divide an operation's time by the rows it reads.
  p.rows = clients;
  p.project = zv::bench::Timed([=](std::size_t ops) {
    for (std::size_t i = 0; i < ops; ++i) {
      // Each operation also pays for releasing the whole list at the end of the loop body, as the
      // raw side does for its vector.
      ObjectPtr list = New("Ziveviza.cClients", cat.key);
      zv::com::CallMethod(*list, "Load");
      // Reading Count is a single call per load and guards against a fast time that comes from
      // loading too little.
      if (static_cast<std::size_t>(Long(zv::com::GetProperty(*list, "Count"))) != clients)
        Mismatch("a load lost clients");
    }
  });
  p.raw = zv::bench::Timed([=](std::size_t ops) {
    for (std::size_t i = 0; i < ops; ++i) {
      std::vector<ClientRow> rows;
      if (ReadAll(stmt->s, &rows, clients) != clients) Mismatch("a raw read lost rows");
    }
  });
  p.check = [=] { CheckCollection(cat, db->handle, clients); };
  return p;
}

// The heap of a 100,000-row collection, built and held, above the open
// connection: each side in a process of its own with the heap counter on
// (HeapProject, HeapRaw). Deterministic, so a few repeats tell it.
Path CollectionMemory(const Catalogue& cat, std::size_t clients) {
  Path p;
  p.figures = {Figure::HeapPeak};
  p.rows = clients;
  p.calibrate = false;
  p.alone = true;
  p.repeats = 2;
  const std::string count = std::to_string(clients);
  p.project = zv::bench::FreshProcess({"--heap-project", cat.key, count}, true);
  // The raw child opens the file itself and so gets its path where the project's child gets the
  // connection key. The count travels along so that each child can verify its load.
  p.raw = zv::bench::FreshProcess({"--heap-raw", cat.file(), count}, true);
  return p;
}

// Peak heap above the level before `run`.
template <class F>
std::int64_t PeakOf(F&& run) {
  // The level is noted and the peak set to it before the run. If 10 MB are in use and the highest
  // level during the run is 60 MB, the answer is 50 MB, even if run has freed everything by then.
  const std::int64_t start = zv::bench::HeapInUse();
  zv::bench::HeapResetPeak();
  run();
  return zv::bench::HeapPeak() - start;
}

int HeapProject(const std::string& key, std::size_t clients) {
  // Without the counter the peak would read as 0 and look like a result. A status other than 0
  // makes the parent stop instead.
  if (!zv::bench::HeapCounting()) return 5;
  // The list is released when load returns, so the second call starts from a level without the
  // first one's rows, and its peak is that of one collection.
  auto load = [&] {
    ObjectPtr list = New("Ziveviza.cClients", key);
    zv::com::CallMethod(*list, "Load");
    if (static_cast<std::size_t>(Long(zv::com::GetProperty(*list, "Count"))) != clients)
      Mismatch("a load lost clients");
  };
  load();  // opens the connection, loads the library, fills the caches
  zv::bench::ReportToParent(PeakOf(load));
  return 0;
}

int HeapRaw(const std::string& file, std::size_t clients) {
  if (!zv::bench::HeapCounting()) return 5;
  sqlite3* db = sqlserver::OpenCatalogueFile(file, false);
  std::int64_t peak = 0;
  {
    // The block ends the statement's life before the connection is closed; sqlite3_close refuses
    // to close while a statement is open.
    Stmt stmt(db, std::string(kSelectList) + " ORDER BY Name, pkClientID");
    auto load = [&] {
      std::vector<ClientRow> rows;
      if (ReadAll(stmt.s, &rows, clients) != clients) Mismatch("a raw read lost rows");
    };
    // A first load, not measured, fills SQLite's page cache, so the measured one shows mainly the
    // rows it builds.
    load();
    peak = PeakOf(load);
  }
  sqlite3_close(db);
  // The peak is carried out of the block because the report has to be the last step.
  zv::bench::ReportToParent(peak);
  return 0;
}

// The client search exactly as the list builds it for no name and active clients.
const char* kSearch =
    "SET NOCOUNT ON; SELECT DISTINCT top 1000 Client.pkClientID, Client.[Name] as Client, case "
    "when Client.IsActive = 1 then 'active' else 'inactive' end as Status FROM Client WHERE "
    "Client.IsActive = 1 ORDER BY Client.[Name] ASC FOR XML AUTO; SET NOCOUNT OFF";

// Appends to out and leaves what it holds. Apostrophes pass unchanged, as RawSearch puts its
// values between double quotes: "A & B's" becomes "A &amp; B's".
void AppendEscaped(std::string* out, const char* text, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const char ch = text[i];
    switch (ch) {
      case '&':
        *out += "&amp;";
        break;
      case '<':
        *out += "&lt;";
        break;
      case '>':
        *out += "&gt;";
        break;
      case '"':
        *out += "&quot;";
        break;
      default:
        out->push_back(ch);
    }
  }
}

// The raw side of the search: the translated statement, its rows written as
// FOR XML AUTO elements by hand.
struct RawSearch {
  // Filled in by Search after the translation, hence a pointer; a Stmt can be neither copied nor
  // reassigned.
  std::unique_ptr<Stmt> stmt;
  std::string element;
  // In the order of the result columns, since Run pairs attribute c with column c.
  std::vector<std::string> attributes;

  std::string Run() const {
    // The outer element is part of what the object answers, and the check compares both texts byte
    // for byte.
    std::string xml = "<xml>";
    sqlite3_stmt* s = stmt->s;
    while (sqlite3_step(s) == SQLITE_ROW) {
      xml += '<';
      xml += element;
      for (std::size_t c = 0; c < attributes.size(); ++c) {
        const int i = static_cast<int>(c);
        // A null column gets no attribute at all, as FOR XML AUTO does it, while an empty text
        // gives an empty attribute.
        if (sqlite3_column_type(s, i) == SQLITE_NULL) continue;
        xml += ' ';
        xml += attributes[c];
        xml += "=\"";
        AppendEscaped(&xml, reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                      static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
        xml += '"';
      }
      xml += "/>";
    }
    // Leaves the bound values in place, so Run can be called again without binding.
    sqlite3_reset(s);
    xml += "</xml>";
    return xml;
  }
};

Path Search(const Catalogue& cat) {
  auto db = std::make_shared<Db>(cat);
  auto raw = std::make_shared<RawSearch>();
  {
    // Translation happens here, once and outside the timing, so the raw side is charged for
    // running the SQL only.
    tsql::testing::ConnectionCatalog catalog(db->handle);
    tsql::Batch batch = tsql::Translate(kSearch, catalog);
    for (const tsql::Statement& st : batch.statements) {
      // The batch holds other statements, such as SET NOCOUNT, that give no XML.
      if (!st.for_xml) continue;
      // Run writes a flat list of elements; a search over several tables would nest them, and that
      // form is not built here.
      if (st.for_xml->elements.size() != 1) Mismatch("the search nests elements");
      raw->stmt = std::make_unique<Stmt>(db->handle, st.sql);
      // The constants that the translator turned into parameters are bound once, as they stay the
      // same for every run. Parameters count from 1, binds from 0.
      for (std::size_t b = 0; b < st.binds.size(); ++b)
        sqlserver::BindVariant(raw->stmt->s, static_cast<int>(b + 1), st.binds[b].literal);
      raw->element = st.for_xml->elements[0];
      for (const tsql::XmlColumn& c : st.for_xml->columns) raw->attributes.push_back(c.attribute);
    }
    if (!raw->stmt) Mismatch("the search has no FOR XML statement");
  }
  auto list = std::make_shared<ObjectPtr>();
  auto search = [=] {
    // The list object is created at the first search and kept, so its creation stays out of later
    // batches.
    if (!*list) *list = New("Ziveviza.cClients", cat.key);
    return zv::automation::ToText(
        zv::com::CallMethod(**list, "LoadBySearchCriteria", {Variant(""), Variant("")}));
  };
  Path p;
  p.figures = {Figure::Wall};
  p.project = zv::bench::Timed([=](std::size_t ops) {
    for (std::size_t i = 0; i < ops; ++i) search();
  });
  p.raw = zv::bench::Timed([=](std::size_t ops) {
    for (std::size_t i = 0; i < ops; ++i) raw->Run();
  });
  p.check = [=] {
    const std::string a = search(), b = raw->Run();
    if (a != b) {
      // Finds the first byte that differs, or the end of the shorter text, and shows up to 40
      // bytes of each side from there.
      std::size_t at = 0;
      while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
      Mismatch("the XML differs at byte " + std::to_string(at) + ": \"" + a.substr(at, 40) +
               "\" against \"" + b.substr(at, 40) + "\"");
    }
    // Equal texts prove little about escaping if no name needed it, so the check insists that one
    // did.
    if (a.find("&amp;") == std::string::npos) Mismatch("the search wrote no escaped name");
  };
  return p;
}

// The values a new client gets before its first save.
struct NewClient {
  // Both sides take their values from here, so the saved rows can be compared. The '&' must be
  // stored as it is.
  const char* name = "New client & Co";
  const char* address = "1 Main Street";
  const char* city = "Springfield";
  const char* state = "IL";
  const char* zip = "62701";
  const char* email = "new@example.com";
};

Path SaveInsert(const Catalogue& cat) {
  auto db = std::make_shared<Db>(cat);
  // The procedure's insert, the columns the object leaves unset taking their
  // defaults, dates the time of the save.
  auto stmt = std::make_shared<Stmt>(
      db->handle,
      "INSERT INTO Client (fkNoteID, fkPersonID, Name, ContactFirstName, ContactLastName, "
      "Address1, Address2, City, State, PostalCode, Country, BillingAddress1, BillingAddress2, "
      "BillingCity, BillingState, BillingPostalCode, BillingCountry, Phone, PhoneExt, Fax, Email, "
      "InvoiceEmail, Website, IsActive, CompanyLogo, DateActiveChanged, DateChanged, DateCreated) "
      "VALUES (NULL, NULL, ?1, NULL, NULL, ?2, NULL, ?3, ?4, ?5, NULL, NULL, NULL, NULL, NULL, "
      "NULL, NULL, NULL, NULL, NULL, ?6, NULL, NULL, ?7, NULL, datetime('now', 'localtime'), "
      "datetime('now', 'localtime'), datetime('now', 'localtime'))");
  // One operation is the whole of what a page does: a new object, seven properties set by name,
  // then Save, which answers the new key.
  auto project_once = [key = cat.key] {
    NewClient v;
    ObjectPtr c = New("Ziveviza.cClient", key);
    zv::com::PutProperty(*c, "Name", Variant(v.name));
    zv::com::PutProperty(*c, "Address1", Variant(v.address));
    zv::com::PutProperty(*c, "City", Variant(v.city));
    zv::com::PutProperty(*c, "State", Variant(v.state));
    zv::com::PutProperty(*c, "PostalCode", Variant(v.zip));
    zv::com::PutProperty(*c, "Email", Variant(v.email));
    zv::com::PutProperty(*c, "IsActive", Variant(true));
    return Long(zv::com::CallMethod(*c, "Save", {Variant(false)}));
  };
  auto raw_once = [db, stmt] {
    NewClient v;
    sqlite3_stmt* s = stmt->s;
    // The order is that of parameters 1 to 6; parameter 7 is the active flag, bound after the
    // loop.
    const char* texts[] = {v.name, v.address, v.city, v.state, v.zip, v.email};
    for (int i = 0; i < 6; ++i) sqlite3_bind_text(s, i + 1, texts[i], -1, SQLITE_STATIC);
    sqlite3_bind_int(s, 7, 1);
    if (sqlite3_step(s) != SQLITE_DONE) Mismatch(sqlite3_errmsg(db->handle));
    sqlite3_reset(s);
    // The raw insert's row id is used as its pkClientID, by which CompareStored reads the row
    // back.
    return static_cast<std::int32_t>(sqlite3_last_insert_rowid(db->handle));
  };
  Path p;
  p.figures = {Figure::Cpu, Figure::Wall};
  p.min_ops = 40;
  p.project = zv::bench::Timed([=](std::size_t ops) {
    for (std::size_t i = 0; i < ops; ++i) project_once();
  });
  p.raw = zv::bench::Timed([=](std::size_t ops) {
    for (std::size_t i = 0; i < ops; ++i) raw_once();
  });
  p.check = [=] {
    const std::int32_t a = project_once(), b = raw_once();
    // The dates are left out because the two inserts read the clock separately and may fall into
    // different seconds.
    CompareStored(db->handle, a, b, true);
  };
  return p;
}

Path SaveUpdate(const Catalogue& cat) {
  auto db = std::make_shared<Db>(cat);
  // The procedure's update: every column from the values the object holds.
  std::string sql = "UPDATE Client SET ";
  // Column c takes parameter c + 1, so fkNoteID is ?2 and DateCreated ?29. That leaves ?1 for the
  // key in the WHERE clause, and BindColumn can be called with c + 1 for every column.
  for (int c = 1; c < 29; ++c)
    sql += std::string(c > 1 ? ", " : "") + kColumns[static_cast<std::size_t>(c)] + " = ?" +
           std::to_string(c + 1);
  sql += " WHERE pkClientID = ?1";
  auto stmt = std::make_shared<Stmt>(db->handle, sql);
  // The object updates client 1, the raw side client 2 with client 1's values.
  auto row = std::make_shared<ClientRow>(RawRow(db->handle, 1));
  // The row keeps client 1's values and only its key changes, so the update lands on client 2 and
  // the two rows can be compared afterwards.
  row->pkClientID = 2;
  auto client = std::make_shared<ObjectPtr>();
  // Picks the phone number in turn, so consecutive saves within a batch write a new value each
  // time. The sides share it.
  auto turn = std::make_shared<std::size_t>(0);
  const char* phones[] = {"217-555-0101", "217-555-0102"};
  auto project_once = [=] {
    if (!*client) {
      *client = New("Ziveviza.cClient", cat.key);
      zv::com::CallMethod(**client, "Load", {Variant(1)});
    }
    // Only the phone is changed; the other columns come from the Load that the first call did.
    zv::com::PutProperty(**client, "Phone", Variant(phones[(*turn)++ % 2]));
    return Long(zv::com::CallMethod(**client, "Save", {Variant(false)}));
  };
  auto raw_once = [=] {
    row->text[15] = phones[(*turn)++ % 2];  // Phone
    // Clears Phone's null bit, since BindColumn would otherwise bind null and ignore the new text.
    row->nulls &= ~(1u << 18);
    sqlite3_stmt* s = stmt->s;
    for (int c = 0; c < 29; ++c) BindColumn(s, c + 1, *row, c);
    if (sqlite3_step(s) != SQLITE_DONE) Mismatch(sqlite3_errmsg(db->handle));
    sqlite3_reset(s);
    return row->pkClientID;
  };
  Path p;
  p.figures = {Figure::Cpu};
  p.min_ops = 40;
  p.project = zv::bench::Timed([=](std::size_t ops) {
    for (std::size_t i = 0; i < ops; ++i) project_once();
  });
  p.raw = zv::bench::Timed([=](std::size_t ops) {
    for (std::size_t i = 0; i < ops; ++i) raw_once();
  });
  p.check = [=] {
    // The keys show that each side updated its own client. The saves that follow start from turn 0
    // on both sides, so both write the first phone number; without that the two rows would differ
    // in Phone.
    if (project_once() != 1 || raw_once() != 2) Mismatch("an update answered another key");
    *turn = 0;
    project_once();
    *turn = 0;
    raw_once();
    // The dates are compared here: the raw side writes back those read from client 1 before any
    // update, so the object's save has to leave them the same.
    CompareStored(db->handle, 1, 2, false);
  };
  return p;
}

// The first call of a fresh process: create a client and load it. The login's
// slow hash is checked on both sides, with the strength the catalogue keeps.
Path FirstCall(const Catalogue& cat) {
  // The expected name goes to both children so that each can prove it loaded the right client. The
  // temporary connection closes at the end of this line.
  const std::string name = RawRow(Db(cat).handle, 7).text[0];
  Path p;
  p.figures = {Figure::Wall, Figure::RssPeak};
  p.calibrate = false;
  p.alone = true;
  ::setenv("ZV_BENCH_PASSWORD", cat.password.c_str(), 1);
  // Key, client and name reach the child as text and are matched by their number in main, so a
  // change of the arguments must be made in both places.
  p.project = zv::bench::FreshProcess({"--first-call-project", cat.key, "7", name});
  p.raw = zv::bench::FreshProcess({"--first-call-raw", cat.file(), "7", name});
  return p;
}

// The result becomes the exit status of the child: 0 if the name matches, 1 if not, and anything
// but 0 stops the benchmark.
int FirstCallProject(const std::string& key, int pk, const std::string& name) {
  ObjectPtr client = New("Ziveviza.cClient", key);
  zv::com::CallMethod(*client, "Load", {Variant(pk)});
  return zv::com::GetProperty(*client, "Name") == Variant(name) ? 0 : 1;
}

int FirstCallRaw(const std::string& file, int pk, const std::string& name) {
  // The password comes by the environment that FirstCall sets up. The statuses tell failures
  // apart: 2 for no password or no libsodium, 3 for a missing login, 4 for a wrong password, 1 for
  // a wrong client.
  const char* password = std::getenv("ZV_BENCH_PASSWORD");
  // sodium_init answers 1 when it was already initialised, so only a negative value is a failure.
  if (password == nullptr || sodium_init() < 0) return 2;
  sqlite3* db = sqlserver::OpenCatalogueFile(file, false);
  int result = 1;
  {
    Stmt login(db, "SELECT hash FROM sys_logins WHERE name = ?1 COLLATE NOCASE");
    sqlite3_bind_text(login.s, 1, sqlserver::kDefaultLogin, -1, SQLITE_STATIC);
    if (sqlite3_step(login.s) != SQLITE_ROW) return 3;
    // Points into the statement's current row, so login must not be stepped or reset until the
    // hash has been verified.
    const char* hash = reinterpret_cast<const char*>(sqlite3_column_text(login.s, 0));
    if (crypto_pwhash_str_verify(hash, password, std::strlen(password)) != 0) return 4;
    Stmt q(db, std::string(kSelectList) + " WHERE pkClientID = ?1");
    sqlite3_bind_int(q.s, 1, pk);
    ClientRow row;
    if (sqlite3_step(q.s) == SQLITE_ROW) ReadClient(q.s, &row);
    // If no row was found the text is still empty and differs from the name, so the result stays
    // 1.
    if (row.text[0] == name) result = 0;
  }
  sqlite3_close(db);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    // The child modes come first: a child started by FreshProcess must do its one operation and
    // leave, without making catalogues or a temporary directory of its own. The heap modes send
    // their own report.
    if (args.size() == 3 && args[0] == "--heap-project")
      return HeapProject(args[1], std::stoul(args[2]));
    if (args.size() == 3 && args[0] == "--heap-raw") return HeapRaw(args[1], std::stoul(args[2]));
    // -1 means that no first-call mode was asked for; the functions themselves answer 0 or more.
    int status = -1;
    if (args.size() == 4 && args[0] == "--first-call-project")
      status = FirstCallProject(args[1], std::stoi(args[2]), args[3]);
    if (args.size() == 4 && args[0] == "--first-call-raw")
      status = FirstCallRaw(args[1], std::stoi(args[2]), args[3]);
    if (status >= 0) {
      // Reported after the work, so that the peak resident size covers the connection and the
      // load.
      zv::bench::ReportToParent();
      return status;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }

  zv::bench::Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Hands out the argument after the option and moves i onto it, so the loop doesn't take it for
    // an option. For "--repeats 5" it answers "5". At the end of the list i has not moved, and the
    // message names the option.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) {
        std::fprintf(stderr, "%s needs a value\n", args[i].c_str());
        std::exit(2);
      }
      return args[++i];
    };
    if (args[i] == "--repeats") {
      // At least one repeat, since a median needs a value.
      options.repeats = std::max(1, std::stoi(value()));
    } else if (args[i] == "--only") {
      options.only = value();
    } else if (args[i] == "--target-ms") {
      options.target_seconds = std::stod(value()) / 1000.0;
    } else if (args[i] == "--profile") {
      options.profile_ops = std::stoull(value());
    } else if (args[i] == "--raw") {
      options.raw_side = true;
    } else if (args[i] == "--seed") {
      options.seed = std::stoull(value());
    } else {
      std::fprintf(stderr,
                   "usage: row_bench [--repeats N] [--only TEXT] [--target-ms MS] [--seed N]\n"
                   "       row_bench --only TEXT --profile OPS [--raw]\n");
      return 2;
    }
  }

  // mkdtemp replaces the six X in place, so after the call this string holds the name of the
  // directory made.
  std::string pattern = (fs::temp_directory_path() / "zv-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path root = pattern;
  ::setenv("ZV_REGISTRY", (root / "registry.reg").c_str(), 1);
  zv::eventlog::SetSink(std::make_shared<zv::eventlog::MemorySink>());
  // Stays false when anything below throws, so the cleanup still runs and the exit status is 1.
  bool ok = false;
  try {
    if (zv::com::RegisterLibrary(ZV_CORE_LIBRARY, true) != 0)
      Mismatch("the business-object library does not register");
    std::fprintf(stderr, "building the catalogues\n");
    // "default" serves the path that sets no key.
    // Each path's catalogue is made only when the path runs. The key "default"
    // serves the path that sets no key.
    struct Maker {
      const char* name;
      std::function<Path()> make;
    };
    // The functions refer to root and are called in this block only. Each uses a key of its own,
    // as the key is also the directory's name.
    const std::vector<Maker> makers = {
        {"Load(key), 29 columns, table of 1,000",
         [&] { return LoadByKey(MakeCatalogue(root, "load_key", kTable)); }},
        {"CreateObject + Load(key)",
         [&] { return CreateAndLoad(MakeCatalogue(root, "default", kTable)); }},
        {"collection Load, 10 rows",
         [&] { return CollectionLoad(MakeCatalogue(root, "list_10", 10), 10); }},
        {"collection Load, 1,000 rows",
         [&] { return CollectionLoad(MakeCatalogue(root, "list_1000", kTable), kTable); }},
        {"collection Load, 100,000 rows",
         [&] { return CollectionLoad(MakeCatalogue(root, "list_100000", 100000), 100000); }},
        {"client search as XML, table of 1,000",
         [&] { return Search(MakeCatalogue(root, "search", kTable)); }},
        {"Save insert", [&] { return SaveInsert(MakeCatalogue(root, "save_insert", kTable)); }},
        {"Save update", [&] { return SaveUpdate(MakeCatalogue(root, "save_update", kTable)); }},
        {"heap above the open connection, 100,000-row collection built and held",
         [&] { return CollectionMemory(MakeCatalogue(root, "memory", 100000), 100000); }},
        {"first call of a process: create + Load",
         [&] { return FirstCall(MakeCatalogue(root, "first_call", kTable)); }},
    };
    std::vector<Path> paths;
    for (const Maker& m : makers) {
      // A plain search for the text, case included: "collection Load" picks three paths, "Save"
      // two.
      if (!options.only.empty() && std::string(m.name).find(options.only) == std::string::npos)
        continue;
      paths.push_back(m.make());
      // The name is set here and not by the path functions, so what --only matches is also what
      // the table shows.
      paths.back().name = m.name;
    }
    std::printf("SQLite %s, %u processors\n\n", sqlite3_libversion(),
                std::thread::hardware_concurrency());
    ok = zv::bench::Run(paths, options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  }
  // With an error code given, remove_all doesn't throw, and a directory that can't be removed
  // leaves the exit status as it is. The paths are already gone, as they belong to the block
  // above.
  std::error_code ec;
  fs::remove_all(root, ec);
  return ok ? 0 : 1;
}
