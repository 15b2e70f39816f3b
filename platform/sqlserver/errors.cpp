/*
 * Throws the provider error; control never comes back to the caller.
 */
#include "platform/sqlserver/errors.h"

#include <utility>

namespace zv::sqlserver {

void Fail(std::string description) {
  throw automation::Error(kProviderError, kErrorSource, std::move(description));
}

}  // namespace zv::sqlserver
