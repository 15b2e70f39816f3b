#include "platform/complus/context.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "platform/automation/error.h"

namespace zv::complus {

namespace internal {
thread_local constinit std::uint64_t t_thread_token = 0;
}  // namespace internal

namespace {

// The next thread's token. Tokens only grow: at one a nanosecond the counter
// would last centuries, so none is ever given twice.
std::atomic<std::uint64_t> g_next_thread_token{1};

// The activities of this thread that have not ended, outermost first; the
// last one is current. An activity ends only as the innermost one, so this is
// always one chain of activities nested in one another.
thread_local std::vector<ObjectContextPtr> t_activities;

}  // namespace

void Activity::EndLeftBehind() {
  while (!t_activities.empty() && t_activities.back()->left_behind_) {
    ObjectContextPtr context = std::move(t_activities.back());
    t_activities.pop_back();
    context->MarkEnded();
    try {
      context->transaction().End(!context->IsAborted());
    } catch (...) {
      // Its Activity is gone: nobody is left to hear of it.
    }
  }
}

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

std::uint64_t ThisThreadToken() noexcept {
  std::uint64_t& token = internal::t_thread_token;
  if (token == 0) token = g_next_thread_token.fetch_add(1, std::memory_order_relaxed);
  return token;
}

void ObjectContext::Refuse() {
  if (HasEnded()) {
    // Its transaction has committed or rolled back: work done now would be
    // done outside it, on whatever thread asked.
    throw automation::Error(
        automation::errors::kWrongThread, "zv.complus",
        "This object was activated in an activity that has ended, and its work could only be "
        "done in that activity's transaction, which is over: nothing was run.");
  }
  // Work asked from outside the activity: the activity cannot be whole.
  SetAbort();
  throw automation::Error(
      automation::errors::kWrongThread, "zv.complus",
      "This object was activated in an activity of another thread, and its work can be done "
      "only there, in that activity's transaction: nothing was run, and that activity will "
      "roll back.");
}

ObjectContextPtr GetObjectContext() {
  return t_activities.empty() ? nullptr : t_activities.back();
}

Activity::Activity() : context_(std::make_shared<ObjectContext>()) {
  if (!t_activities.empty()) context_->outer_ = t_activities.back();
  t_activities.push_back(context_);
}

Activity::~Activity() {
  if (!ended_ && !t_activities.empty() && t_activities.back() != context_ &&
      std::find(t_activities.begin(), t_activities.end(), context_) != t_activities.end()) {
    ended_ = true;
    context_->left_behind_ = true;
    return;
  }
  try {
    End();
  } catch (...) {
    // Nothing can be reported from here; End() reports to those who ask.
  }
}

void Activity::End() {
  if (ended_) return;
  auto it = std::find(t_activities.begin(), t_activities.end(), context_);
  if (it != t_activities.end() && it + 1 != t_activities.end()) {
    throw automation::Error(automation::errors::kFail, "zv.complus",
                            "This activity cannot end while an activity nested in it goes on: "
                            "end the nested activity first.");
  }
  ended_ = true;
  if (it != t_activities.end()) t_activities.erase(it);
  context_->MarkEnded();
  try {
    context_->transaction().End(!context_->IsAborted());
  } catch (...) {
    EndLeftBehind();
    throw;
  }
  EndLeftBehind();
}

}  // namespace zv::complus
