// The system registry: a tree of keys holding named string and number values,
// kept in one REGEDIT4-style text file that a person can read and edit.
//
// The hive file is named by the environment variable ZV_REGISTRY, else
// $XDG_CONFIG_HOME/zv/registry.reg (~/.config/zv/registry.reg). Every write goes
// to a temporary file that is renamed into place under an advisory lock, so a
// reader sees the old or the new hive, never half of one. Reads are served from
// a cache that is reloaded only when the file has changed.
//
// The functions mirror the Win32 calls the system was written against: each
// returns a result code and never throws for a missing key or value. Handles
// are process-wide; the functions are thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zv::registry {

using LONG = std::int32_t;
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_WRITE_FAULT = 29;

// An open key. 0 is no key; the predefined roots are fixed handles.
using HKEY = std::uintptr_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;

enum class ValueType { String, Dword };

// Opens an existing key below `parent` ("SOFTWARE\\Tavrin\\default"; either
// slash separates). ERROR_FILE_NOT_FOUND when it does not exist; *result is 0 then.
LONG RegOpenKey(HKEY parent, const std::string& subkey, HKEY* result);
// Opens the key, creating it and its parents when missing.
LONG RegCreateKey(HKEY parent, const std::string& subkey, HKEY* result);
LONG RegCloseKey(HKEY key);
// Deletes a key and everything below it.
LONG RegDeleteKey(HKEY parent, const std::string& subkey);

// Reads a value; name "" is the key's default value. A Dword read as a string
// gives its decimal text.
LONG RegQueryValue(HKEY key, const std::string& name, std::string* value);
LONG RegQueryValue(HKEY key, const std::string& name, std::uint32_t* value);
LONG RegSetValue(HKEY key, const std::string& name, const std::string& value);
LONG RegSetValue(HKEY key, const std::string& name, std::uint32_t value);
LONG RegDeleteValue(HKEY key, const std::string& name);
// Names of the direct subkeys and of the values, in the file's order.
LONG RegEnumKeys(HKEY key, std::vector<std::string>* names);
LONG RegEnumValues(HKEY key, std::vector<std::string>* names);

// The path of the hive file in use.
std::string HivePath();
// Marks the hive as holding a secret: from now on the file is written readable
// and writable by its owner only (mode 0600), and it is rewritten so at once.
LONG RegProtectHive();

}  // namespace zv::registry
