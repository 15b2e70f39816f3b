#include "platform/sqlserver/password_functions.h"

#include <sodium.h>
#include <sqlite3.h>

#include "platform/sqlserver/errors.h"

namespace zv::sqlserver {
namespace {

// pwhash(password): a fresh salt every call, so two hashes of one password
// differ; NULL stays NULL.
void HashFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const char* password = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const int size = sqlite3_value_bytes(argv[0]);
  if (password == nullptr) {
    sqlite3_result_error_nomem(ctx);
    return;
  }
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password, static_cast<unsigned long long>(size),
                        crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    sqlite3_result_error(ctx, "The password could not be hashed (out of memory).", -1);
    return;
  }
  sqlite3_result_text(ctx, hash, -1, SQLITE_TRANSIENT);
}

// pwhash_verify(hash, password): 1 on a match, 0 for anything else, NULLs and
// texts that are no hash of ours included.
void VerifyFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_int(ctx, 0);
    return;
  }
  const char* hash = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const int hash_size = sqlite3_value_bytes(argv[0]);
  const char* password = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
  const int size = sqlite3_value_bytes(argv[1]);
  if (hash == nullptr || password == nullptr) {
    sqlite3_result_error_nomem(ctx);
    return;
  }
  // crypto_pwhash_str_verify reads a NUL-terminated hash of at most
  // crypto_pwhash_STRBYTES - 1 characters; anything longer is no hash of ours.
  if (hash_size <= 0 || hash_size >= static_cast<int>(crypto_pwhash_STRBYTES)) {
    sqlite3_result_int(ctx, 0);
    return;
  }
  const bool match =
      crypto_pwhash_str_verify(hash, password, static_cast<unsigned long long>(size)) == 0;
  sqlite3_result_int(ctx, match ? 1 : 0);
}

}  // namespace

void RegisterPasswordFunctions(sqlite3* db) {
  if (sodium_init() < 0) Fail("The password library could not start.");
  // Not deterministic: pwhash salts anew each time, and neither may be folded
  // into an index or a constant.
  const int flags = SQLITE_UTF8 | SQLITE_DIRECTONLY;
  if (sqlite3_create_function(db, "pwhash", 1, flags, nullptr, HashFunction, nullptr, nullptr) !=
          SQLITE_OK ||
      sqlite3_create_function(db, "pwhash_verify", 2, flags, nullptr, VerifyFunction, nullptr,
                              nullptr) != SQLITE_OK) {
    Fail("The password functions could not be registered.");
  }
}

}  // namespace zv::sqlserver
