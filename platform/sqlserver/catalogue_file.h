// A catalogue's file: where it lies and how every connection to it is opened.
// Used by the server's connections, by the tools that make catalogues and by
// the tests and benchmarks that seed and check them. Thread-safe: nothing here
// keeps state.
#pragma once

#include "platform/automation/variant.h"

struct sqlite3;

namespace zv::sqlserver {

using automation::Text;

// The catalogue file of a login: <data_source>/<catalog>.db.
Text CataloguePath(const Text& data_source, const Text& catalog);

// Whether a catalogue name is plain, as every catalogue's must be: it names a
// file inside the data source, with no separator, no way out of the folder
// and no hidden file (it does not start with a dot), and holds no NUL.
bool IsPlainCatalogueName(const Text& name) noexcept;

// Opens a catalogue file with the connection settings every connection gets
// (foreign keys on, double-quoted strings refused, WAL, busy timeout, the T-SQL
// collation and functions), without any login. create: make the file when it
// is missing, readable and writable by its owner only (0600, whatever the
// umask; the -wal and -shm files take the catalogue's mode). Throws on
// failure, with the reason (the database's message and the system's, or that
// the path is too long to open) but never the path, since a connection's error
// may reach a page's user; nothing is left open then.
sqlite3* OpenCatalogueFile(const Text& path, bool create);

// Why the last call on db failed: the connection's message and, when a system
// call failed under it, the system's reason ("disk I/O error (No space left on
// device)").
Text FailureOf(sqlite3* db);

// Runs SQL that returns no rows; throws the connection's message on failure.
void Exec(sqlite3* db, const char* sql);

}  // namespace zv::sqlserver
