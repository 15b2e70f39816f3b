// Making and configuring a catalogue of the embedded server: loading the
// schema, stored procedures and seed files, adding logins and writing the
// connection settings that the business objects read from the registry.
//
// The tool zvdb and the test fixture call these. Each function either completes
// or throws automation::Error and leaves what was there before: a catalogue is
// built in a temporary file and renamed into place only when every file loaded.
// The functions are thread-safe as far as they touch distinct catalogues.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/error.h"
#include "platform/automation/variant.h"

namespace zv::sqlserver {

using automation::Text;

// The files a catalogue is made from, each list run in its given order.
struct CatalogueSources {
  std::vector<std::filesystem::path> tables;      // plain SQLite DDL
  std::vector<std::filesystem::path> procedures;  // CREATE PROCEDURE ... GO files
  std::vector<std::filesystem::path> seed;        // plain SQLite statements
};

// The *.sql files of <folder>/tables, <folder>/procedures and <folder>/seed, each
// list in file-name order. Missing procedures or seed subfolders give empty
// lists; a folder without any table file holds no schema and is refused.
CatalogueSources SchemaFolder(const std::filesystem::path& folder);

// One stored procedure as a procedure file declares it. A synonym
// ("CREATE SYNONYM <name> FOR <procedure>") names another procedure of the
// catalogue and has neither parameters nor body until ResolveAliases copies
// its target's.
struct ProcedureSource {
  Text name;
  Text parameters;  // the declaration between the name and AS
  Text body;        // the SQLite statements between AS and GO
  Text alias_of;    // a synonym's target; empty for a procedure with a body of its own
  Text origin;      // "<file label>:<line>" of the CREATE line, for messages
};

// Parses a procedure file. Throws naming the file label and line on a malformed
// file, a malformed parameter list included.
std::vector<ProcedureSource> ParseProcedureFile(std::string_view text, const Text& label);

// Gives every synonym of the list its target's parameters and body, following a
// synonym of a synonym to the procedure at the end. Throws naming the synonym's
// origin when its target is not in the list or the synonyms go round in a
// circle, and naming both origins when a name is declared twice (names are
// case-insensitive).
void ResolveAliases(std::vector<ProcedureSource>& procedures);

// Creates <dir>/<catalog>.db, readable and writable by its owner only: the
// server's own tables, then the table files (each declared VARCHAR(n) or
// CHAR(n) column bounded to n characters by triggers of the server), the
// procedure files and the seed files. Fails when the catalogue exists already,
// also when another process puts one in place while this one is made, or when
// any file fails to load (the message names the file) or the table files
// given make no table; nothing is left behind then.
void CreateCatalogue(const Text& dir, const Text& catalog, const CatalogueSources& sources);

// Adds the login uid with password, or replaces its password; the catalogue
// keeps only a salted slow hash. Fails when the catalogue does not exist.
void SetLogin(const Text& dir, const Text& catalog, const Text& uid, const Text& password);

// A random password of 24 letters and digits.
Text GeneratePassword();

// Writes HKEY_LOCAL_MACHINE\SOFTWARE\Tavrin\<key> values "Server" (dir) and
// "Password", after marking the hive as holding a secret, so the password is
// never written to a file others can read. Fails on a key with a separator or a
// registry write that fails.
void ConfigureConnection(const Text& dir, const Text& key, const Text& password);

// The connection string the business objects build from those settings.
Text ConnectionString(const Text& dir, const Text& catalog, const Text& uid, const Text& password);

// The embedded default: catalogue "zodezerided", login "gzjghdftlh".
inline constexpr const char* kDefaultCatalog = "zodezerided";
inline constexpr const char* kDefaultLogin = "gzjghdftlh";

}  // namespace zv::sqlserver
