#include "platform/sqlserver/logins.h"

#include <sodium.h>

#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/automation/conversions.h"
#include "platform/sqlserver/errors.h"

namespace zv::sqlserver {

namespace {

// Logins verified by this process: for each login (directory, catalogue,
// user and password, held as a keyed hash so that the credentials never sit
// here in clear), the stored hash its password was verified against. A login
// whose stored hash is no longer that one (a new password, a login removed
// and made again) is verified anew. The most recently verified kMax are
// kept: a login forgotten costs one slow hash more, never a wrong answer.
class VerifiedLogins {
 public:
  static constexpr std::size_t kMax = 256;

  VerifiedLogins() { crypto_generichash_keygen(key_); }
  std::string Digest(const Login& login) const {
    std::string material = login.data_source + '\0' + login.catalog + '\0' +
                           automation::LowerAscii(login.uid) + '\0' + login.pwd;
    unsigned char out[crypto_generichash_BYTES];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(material.data()),
                       material.size(), key_, sizeof key_);
    sodium_memzero(material.data(), material.size());
    return std::string(reinterpret_cast<const char*>(out), sizeof out);
  }
  // Whether the login was verified against this stored hash.
  bool Holds(const std::string& digest, std::string_view stored) {
    std::lock_guard lock(mutex_);
    auto it = index_.find(digest);
    if (it == index_.end() || it->second->second != stored) return false;
    recent_.splice(recent_.begin(), recent_, it->second);
    return true;
  }
  void Remember(const std::string& digest, std::string_view stored) {
    std::lock_guard lock(mutex_);
    if (auto it = index_.find(digest); it != index_.end()) {
      it->second->second.assign(stored);
      recent_.splice(recent_.begin(), recent_, it->second);
      return;
    }
    if (recent_.size() >= kMax) {
      index_.erase(recent_.back().first);
      recent_.pop_back();
    }
    recent_.emplace_front(digest, Text(stored));
    index_.emplace(digest, recent_.begin());
  }
  void Forget(const std::string& digest) {
    std::lock_guard lock(mutex_);
    if (auto it = index_.find(digest); it != index_.end()) {
      recent_.erase(it->second);
      index_.erase(it);
    }
  }

 private:
  unsigned char key_[crypto_generichash_KEYBYTES];
  std::mutex mutex_;
  // Most recently used first: the login's digest and the stored hash.
  std::list<std::pair<std::string, Text>> recent_;
  std::unordered_map<std::string, std::list<std::pair<std::string, Text>>::iterator> index_;
};

VerifiedLogins& Verified() {
  static VerifiedLogins* logins = [] {
    if (sodium_init() < 0) Fail("The password library could not start.");
    return new VerifiedLogins;
  }();
  return *logins;
}

}  // namespace

[[noreturn]] void LoginFailed(const Text& uid) {
  throw automation::Error(kLoginError, kErrorSource, "Login failed for user '" + uid + "'.");
}

void VerifyLogin(const Login& login, const Text* stored) {
  VerifiedLogins& verified = Verified();
  const std::string digest = verified.Digest(login);
  if (stored == nullptr) {
    verified.Forget(digest);
    LoginFailed(login.uid);
  }
  if (verified.Holds(digest, *stored)) return;
  if (crypto_pwhash_str_verify(stored->c_str(), login.pwd.data(), login.pwd.size()) != 0) {
    verified.Forget(digest);
    LoginFailed(login.uid);
  }
  verified.Remember(digest, *stored);
}

}  // namespace zv::sqlserver
