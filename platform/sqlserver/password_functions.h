// SQL functions that let the stored procedures keep and check web-site
// passwords without ever storing or returning one in the clear:
//
//   pwhash(password)              the text of a salted slow hash of the password
//                                 (libsodium's crypto_pwhash_str at its
//                                 interactive limits, the form the server's own
//                                 logins use); NULL for NULL
//   pwhash_verify(hash, password) 1 when the password matches the hash, else 0;
//                                 0 when either is NULL or the hash is no hash
//
// pwhash_verify compares in constant time (crypto_pwhash_str_verify), so how
// long a check takes says nothing about how much of a password was right.
// Neither function ever puts a password into an error message.
//
// Registration is per connection; once registered, the functions may run on
// that connection from whatever thread SQLite allows the connection to be used.
#pragma once

struct sqlite3;

namespace zv::sqlserver {

// Registers pwhash and pwhash_verify on `db`. Call once per connection, after
// opening it. Throws automation::Error (the provider's error) when the password
// library cannot start or SQLite refuses a registration; functions registered
// before the failure stay in place.
void RegisterPasswordFunctions(sqlite3* db);

}  // namespace zv::sqlserver
