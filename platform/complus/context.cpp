#include "platform/complus/context.h"

#include <exception>
#include <utility>

#include "platform/automation/error.h"

namespace zv::complus {
namespace {

// The innermost activity of this thread; each Activity remembers the one it
// hid and puts it back when it ends.
thread_local ObjectContextPtr t_current;

}  // namespace

void Transaction::Enlist(const std::string& key, std::shared_ptr<TransactionResource> resource) {
  if (ended_) {
    throw automation::Error(automation::errors::kFail, "zv.complus",
                            "The transaction of this activity has already ended");
  }
  resources_.emplace_back(key, std::move(resource));
}

std::shared_ptr<TransactionResource> Transaction::Find(const std::string& key) const {
  for (const auto& [k, r] : resources_) {
    if (k == key) return r;
  }
  return nullptr;
}

void Transaction::End(bool commit) {
  if (ended_) return;
  ended_ = true;
  std::exception_ptr first_failure;
  for (const auto& entry : resources_) {
    const std::shared_ptr<TransactionResource>& r = entry.second;
    if (!r) continue;
    try {
      if (commit) {
        r->Commit();
      } else {
        r->Rollback();
      }
    } catch (...) {
      if (!first_failure) first_failure = std::current_exception();
      // What has not committed yet must not commit after a failure: the
      // activity's work is all or nothing as far as the resources allow.
      commit = false;
    }
  }
  // The resources are done with: let them go now (a connection closes here)
  // rather than when the last object of the activity releases its context.
  resources_.clear();
  if (first_failure) std::rethrow_exception(first_failure);
}

ObjectContextPtr GetObjectContext() {
  return t_current;
}

Activity::Activity() : context_(std::make_shared<ObjectContext>()), previous_(t_current) {
  context_->outer_ = previous_;
  t_current = context_;
}

Activity::~Activity() {
  try {
    End();
  } catch (...) {
    // Nothing can be reported from here; End() reports to those who ask.
  }
}

void Activity::End() {
  if (ended_) return;
  ended_ = true;
  if (t_current == context_) t_current = previous_;
  previous_.reset();
  context_->transaction().End(!context_->IsAborted());
}

}  // namespace zv::complus
