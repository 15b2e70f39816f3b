// Logins: what a connection names to log in, and the check of its password
// against the salted slow hash its catalogue stores. The slow hash is worth
// running once per password and stored hash, not once per connection: the
// process remembers the logins it verified, each against the stored hash it
// was verified with, so that a changed password (a new stored hash) or a
// removed login is refused at the next check.
//
// Thread-safe: the logins remembered are one table of the process, behind a
// lock.
#pragma once

#include "platform/automation/variant.h"

namespace zv::sqlserver {

using automation::Text;

// What a login names: the directory, the catalogue in it and the credentials.
struct Login {
  Text data_source;  // a directory
  Text catalog;      // <data_source>/<catalog>.db
  Text uid;
  Text pwd;
};

// Throws the login error of uid (kLoginError), which names the user only.
[[noreturn]] void LoginFailed(const Text& uid);

// Checks login's password against stored, the hash its user's row holds (null
// when the catalogue has no such user). Returns when the password is the
// user's: at once when this process verified the same login against the same
// stored hash before, else after the slow hash. Otherwise throws the login
// error and forgets the login.
void VerifyLogin(const Login& login, const Text* stored);

}  // namespace zv::sqlserver
