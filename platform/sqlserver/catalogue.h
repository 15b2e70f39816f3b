// Making and configuring a catalogue of the embedded server: loading the
// schema, stored procedures and seed files, adding logins and writing the
// connection settings that the business objects read from the registry.
//
// The tool zvdb, the demo and the test fixture call these. Each function
// either completes or throws automation::Error and leaves what was there
// before: a catalogue is built in a temporary file beside its place, whose
// name carries the builder's process id, and renamed into place only when
// every file loaded and the file is whole on disk. A builder that is killed
// leaves at most that temporary, which the next build in the folder removes
// once the process that made it is gone. The errors of these functions name
// the file and the reason that failed (those of the server's connections
// never name a path). The functions are thread-safe; builds in one folder run
// one at a time (an advisory lock on the folder), in any threads or
// processes.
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
// procedure files and the seed files. Its write-ahead log is folded into the
// file, which is synced, before it is put in place. Fails when catalog is not
// a plain name (empty, a leading dot, a separator), when the catalogue exists
// already, also when another process puts one in place while this one is
// made, or when any file fails to load (the message names the file), the table
// files given make no table or the disk refuses a write or a sync; nothing is
// left behind then.
void CreateCatalogue(const Text& dir, const Text& catalog, const CatalogueSources& sources);

// What to do when the catalogue of a set-up is there already.
enum class WhenThere {
  kRefuse,    // fail: a set-up makes a catalogue, it never takes one over (zvdb init)
  kComplete,  // give it what it lacks (the demo)
};

// What SetUpDefault found and did.
enum class SetUpResult {
  kCreated,    // catalogue, login and connection key made now
  kFound,      // all there, the connection key logging in (or the key names another catalogue)
  kCompleted,  // the catalogue was there; its login got a new password, the key was written
};

// Sets up the embedded default in dir, a folder that exists, as zvdb init
// does: catalogue kDefaultCatalog from sources, with login kDefaultLogin and a
// generated password that only the connection key "default" (see
// ConfigureConnection) holds. All or nothing: the catalogue is built and given
// its login under a temporary name, the key is written, and only then is the
// catalogue put in place, so a catalogue in place always has its login and its
// key. A failure removes the temporary and puts the key's values back as they
// were; a process killed on the way leaves no catalogue in place but the
// temporary (and, killed between the two last steps, the key written for it),
// which the next set-up or build in the folder removes (rewrites) as it starts
// afresh.
//
// A catalogue there already: kRefuse fails ("exists already") and changes
// nothing. kComplete answers kFound when the key names dir and its password
// logs kDefaultLogin in, or names another folder that holds a catalogue (that
// catalogue's key is left alone); otherwise it gives the login a new password
// and writes the key. A catalogue that cannot be read fails, naming its file.
//
// A registry hive that holds a line it cannot read, or that must not be
// written over, is refused before anything is done (see RegCheckHive), the
// error naming the file and the line by number and text; the demo's later
// writes (its library's registration) are spared it too.
SetUpResult SetUpDefault(const Text& dir, const CatalogueSources& sources, WhenThere there);

// Adds the login uid with password, or replaces its password; the catalogue
// keeps only a salted slow hash. Fails when the catalogue does not exist, its
// name is not plain or uid is empty or holds a control character.
void SetLogin(const Text& dir, const Text& catalog, const Text& uid, const Text& password);

// A random password of 24 letters and digits.
Text GeneratePassword();

// Writes HKEY_LOCAL_MACHINE\SOFTWARE\Tavrin\<key> values "Server" (dir) and
// "Password" in one write of the hive, after marking the hive as holding a
// secret, so the password is never written to a file others can read. Fails,
// changing nothing, on a key with a separator, and when dir holds no catalogue
// kDefaultCatalog (a missing folder, a plain file, a folder without the file,
// a file that is no catalogue): the key may hold the only copy of the password
// of the catalogue it names now. Fails, changing nothing, on a hive that holds
// a line it cannot read or must not be written over, naming the file and the
// line by number and text. Fails on a registry write that fails, naming the
// hive and why.
void ConfigureConnection(const Text& dir, const Text& key, const Text& password);

// The connection string the business objects build from those settings.
Text ConnectionString(const Text& dir, const Text& catalog, const Text& uid, const Text& password);

// The embedded default: catalogue "zodezerided", login "gzjghdftlh".
inline constexpr const char* kDefaultCatalog = "zodezerided";
inline constexpr const char* kDefaultLogin = "gzjghdftlh";

}  // namespace zv::sqlserver
