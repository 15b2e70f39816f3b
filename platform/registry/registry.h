// The system registry: a tree of keys holding named string and number values,
// kept in one REGEDIT4-style text file that a person can read and edit.
//
// The hive file is named by the environment variable ZV_REGISTRY, else
// $XDG_CONFIG_HOME/zv/registry.reg (~/.config/zv/registry.reg); the variables are
// read on every call, so a test may point the process at a fresh hive with setenv.
// Every write re-reads the hive and writes a temporary file beside it that is
// synced and renamed into place, all under an advisory lock (flock on
// "<hive>.lock"), so two processes writing different keys both land and a reader
// or a crash sees the old or the new hive, never half of one. A hive reached
// through a symbolic link is written where the link leads, as an editor writes
// it: the link stays, and the lock and the temporary file are beside the file.
// A write waits for a lock that another process holds for at most
// ZV_REGISTRY_LOCK_WAIT seconds (10 when unset), telling the notice set with
// RegSetNotice once as it starts to wait, and then fails with
// ERROR_LOCK_VIOLATION. A hive path that names anything but a regular file (a
// FIFO, a folder, a device) is never opened: reads find nothing and writes
// are refused with ERROR_ACCESS_DENIED. Reads are served
// from a cache that is reloaded only when the file has changed (its inode, size
// or modification time in nanoseconds): opening a key costs one stat, and a value
// read through an open key costs no file access at all. A value read through an
// open key therefore shows the hive as it stood when that key, or any key after
// it, was opened; reads through the predefined roots always look at the file.
//
// The file format:
//
//   REGEDIT4
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Tavrin\default]
//   @="the default value"
//   "Name"="C:\\path with \"quotes\"\nand a second line"
//   "Count"=dword:0000000a
//
// Inside quotes a backslash escapes the next character: \\ is a backslash, \" a
// quote, \n a line feed and \r a carriage return, so values with line ends
// survive a rewrite; every other byte (UTF-8 included) stands as itself. When
// reading, blank lines, lines starting with ';' and CR LF line ends are
// accepted; a line that cannot be read (another value type, a broken quote) is
// not found and the rest of the file still counts. A rewrite keeps such a line
// as it stands, after the values of its section (the lines under a section
// line that cannot be read stay with that line), so that a person's text is
// never lost to a program's write; RegCheckHive names the first such line to
// a program that sets a machine up, which refuses to write then. Comments are
// not kept when the program rewrites the file.
//
// A file that is not empty begins with the REGEDIT4 line (blank lines and
// comments may come first), and its keys are at most kMaxKeyDepth levels deep
// below their root, each part of a name at most kMaxKeyNameLength characters,
// as the system's own registry bounds them. A file that breaks either is read
// as far as it can be (a key beyond the bounds is not read, which costs what
// its size costs, no more), but every write to it is refused with ERROR_BADDB,
// the file left as it is; RegLastError then names the file, the line by number
// and its text.
//
// Key and value names compare without regard to ASCII case and keep the
// spelling they were first created with. Either slash separates the parts of a
// subkey name; empty parts are ignored, and a name holding a control character,
// or beyond the bounds, is refused.
//
// The functions mirror the Win32 calls the system was written against: each
// returns a result code and never throws for a missing key or value; an output
// argument is left untouched on failure unless its function says otherwise.
// RegLastError says, in words, why a call failed.
// Handles are process-wide and thread-safe; a handle names a key path, so it
// stays valid (and closable) when its key is deleted, and then reports
// ERROR_KEY_DELETED.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zv::registry {

using LONG = std::int32_t;
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_WRITE_FAULT = 29;
inline constexpr LONG ERROR_LOCK_VIOLATION = 33;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_BADDB = 1009;
inline constexpr LONG ERROR_KEY_DELETED = 1018;
inline constexpr LONG ERROR_UNSUPPORTED_TYPE = 1630;

// An open key. 0 is no key; the predefined roots are fixed handles that are
// always open.
using HKEY = std::uintptr_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;

enum class ValueType { String, Dword };

// How deep a key may be below its root, and how long one part of its name
// may be, in characters.
inline constexpr std::size_t kMaxKeyDepth = 512;
inline constexpr std::size_t kMaxKeyNameLength = 255;

// Opens an existing key below `parent` ("SOFTWARE\\Tavrin\\default"; "" opens
// `parent` itself under a new handle). Success leaves a new handle in *result.
// Failure leaves 0 in *result: ERROR_FILE_NOT_FOUND when the key does not
// exist, ERROR_INVALID_HANDLE for an unknown or closed parent,
// ERROR_INVALID_PARAMETER for a bad name or a null result, ERROR_ACCESS_DENIED
// when the hive file is there but cannot be read.
LONG RegOpenKey(HKEY parent, const std::string& subkey, HKEY* result);
// Opens the key, creating it and its missing parents first (one write of the
// hive; none when the key exists). Failure leaves 0 in *result and the hive as
// it was: ERROR_KEY_DELETED when `parent` no longer exists, ERROR_WRITE_FAULT
// or ERROR_ACCESS_DENIED when the hive cannot be written or read, ERROR_BADDB
// when the file must not be written over, ERROR_LOCK_VIOLATION when another
// process held the lock too long. Every write below fails in these ways too.
LONG RegCreateKey(HKEY parent, const std::string& subkey, HKEY* result);
// Closes a handle. Closing a predefined root succeeds and changes nothing;
// closing 0, an unknown or an already closed handle gives ERROR_INVALID_HANDLE.
LONG RegCloseKey(HKEY key);
// Deletes a key and every key below it ("" deletes `parent` itself). Handles
// open on deleted keys stay open. ERROR_FILE_NOT_FOUND when there is no such
// key, ERROR_ACCESS_DENIED for a predefined root or a hive that cannot be
// read; the hive is unchanged then.
LONG RegDeleteKey(HKEY parent, const std::string& subkey);

// Reads a value; name "" is the key's default value. A Dword read as a string
// gives its decimal text; a String read as a number is ERROR_UNSUPPORTED_TYPE.
// A null `value` only tests that the value exists. ERROR_FILE_NOT_FOUND when
// the value is missing, ERROR_KEY_DELETED when the key is.
LONG RegQueryValue(HKEY key, const std::string& name, std::string* value);
LONG RegQueryValue(HKEY key, const std::string& name, std::uint32_t* value);
// Creates or replaces a value (writing the hive only when it changes). Failure
// leaves the hive and every later read as they were.
LONG RegSetValue(HKEY key, const std::string& name, const std::string& value);
LONG RegSetValue(HKEY key, const std::string& name, std::uint32_t value);
// Creates or replaces string values of one key, name and text each, in one
// write of the hive (none when none changes; of a name given twice the later
// text counts): a reader, a crash or a killed process finds all of them as
// they were or all as given, never some of each. Fails as RegSetValue does,
// leaving every value as it was.
LONG RegSetValues(HKEY key, const std::vector<std::pair<std::string, std::string>>& values);
// Removes a value; ERROR_FILE_NOT_FOUND when there is none.
LONG RegDeleteValue(HKEY key, const std::string& name);
// Names of the direct subkeys and of the values, in the file's order. Success
// replaces *names; failure leaves it untouched.
LONG RegEnumKeys(HKEY key, std::vector<std::string>* names);
LONG RegEnumValues(HKEY key, std::vector<std::string>* names);

// The path of the hive file in use, from the environment as it is now.
std::string HivePath();
// A number for the hive as reads would find it now: one stat, as opening a
// key costs. The number stays the same for as long as what any read answers
// stays the same: a write of this process, a change of the file by anyone
// and another hive path each give a new one. A caller may keep what it read
// under the number and read again only when the number changes.
std::uint64_t RegHiveVersion();
// Marks the hive in use as holding a secret: from now on, in this process, the
// file is written readable and writable by its owner only (mode 0600, from the
// moment its temporary file is created), and an existing hive is rewritten so
// at once. A hive that is already 0600 stays so on every write, protected or
// not. ERROR_WRITE_FAULT when the rewrite fails; the mark stays set.
LONG RegProtectHive();

// Why the last call on this thread that failed for more than its code says
// failed: the file and the reason in the system's words
// ("/home/u/.config/zv/registry.reg: cannot be written: No space left on
// device"). Set by every call that fails with ERROR_ACCESS_DENIED,
// ERROR_WRITE_FAULT, ERROR_LOCK_VIOLATION, ERROR_BADDB or
// ERROR_INVALID_PARAMETER; a failure whose code says it all (a missing key or
// value, a deleted key, a closed handle) and a success leave it as it was.
std::string RegLastError();
// Words for a failure that a call of this thread just answered with `code`,
// for a message: RegLastError for a code that carries words, else the hive
// file, the key when given, and the code ("/srv/zv/registry.reg:
// HKEY_CLASSES_ROOT\\Zv.cWidget: registry error 1018").
std::string RegFailureText(LONG code, std::string_view key = {});

// Whether the hive file in use holds anything a write would not carry over as
// a person meant it, for a program that sets a machine up and would rather
// refuse than write beside it. A write keeps a line it cannot read as it
// stands, but a set-up writes values (a connection key's "Password") that such
// a line may have been meant to hold: the new value would stand beside the
// broken one, and mending that one later would bring the old value back.
// ERROR_SUCCESS when there is no file yet or every line of it was read;
// ERROR_BADDB for the first line that could not be read, or the line for which
// every write is refused; ERROR_ACCESS_DENIED for a file that cannot be read
// or is no regular file. RegLastError then names the file and the line by
// number and text ("/srv/zv/registry.reg line 6: a line that cannot be read:
// "Password"="s3cret; the file is left as it is"). Reads nothing but what
// opening a key reads, and writes nothing.
LONG RegCheckHive();

// Receives a line for a person about a write that is kept waiting, such as
// "waiting for the lock ... held by process 4242": the registry prints nothing
// itself, a program chooses where the line goes (zvreg puts it on standard
// error). Called on the waiting thread with the registry's lock held, so it
// must not call the registry. Null, the default, drops the lines.
using Notice = void (*)(const std::string& line);
// Sets the receiver for the whole process and answers the one before.
Notice RegSetNotice(Notice notice);

// What every program of ours asks of the registry before it writes: each
// notice is a line on standard error after "<program>: " (`program` must live
// as long as the process), and a hive file that this process makes because
// none was there is readable and writable by its owner only (0600), whatever
// the umask, since the registry names the libraries that programs load and
// may come to hold a password. A hive that exists keeps its mode (unless it
// is protected, see RegProtectHive).
void RegSetUpForProgram(const char* program);

}  // namespace zv::registry
