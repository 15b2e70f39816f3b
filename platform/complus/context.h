// Component services: the object context of the current activity, the
// ObjectControl interface of pooled-style components, and the transaction that
// a resource (a database connection) enlists in.
//
// An Activity is entered on a thread by constructing an Activity scope; it
// lasts until the scope ends. Objects created by ProgID inside it are activated
// with its context and deactivated when released. When the scope ends, the
// transaction commits unless SetAbort was called, in which case it rolls back.
// Outside any activity GetObjectContext() answers null and nothing is enlisted.
// Activities are per thread and nest: the innermost one that has not ended is
// current, and its context knows the one it is nested in (outer()), so that
// activities nested in one another can share a resource (the data layer's
// connection to a catalogue belongs to the outermost) instead of one waiting
// for another. An activity ends after the activities nested in it: End() refuses to end
// one while a nested one goes on, and an Activity destroyed while a nested one
// goes on ends when the last of those ends. Once every activity of a thread
// has ended, the thread is outside any activity again. Nothing here is shared
// between threads: an Activity, its context and its transaction belong to the
// thread that entered it and must end on that thread. So do the objects
// activated in it: an object's work is done on its activity's thread while the
// activity lasts, and a component refuses work asked of it on another thread,
// or once the activity has ended (OnItsThread tells, RequireItsThread refuses).
// The thread is known by a token that no other thread of the process is ever
// given (ThisThreadToken), not by its std::thread::id, which the system gives
// again to a thread started after it ended. Only SetAbort, SetComplete,
// IsAborted, IsCompleted, HasEnded, OnItsThread and RequireItsThread may be
// called from any thread: a refused operation still dooms its activity.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zv::complus {

namespace internal {
// The calling thread's token, 0 until the thread first takes one (see
// ThisThreadToken). Constant-initialised, so that reading it from another
// library is a plain thread-local read.
extern thread_local constinit std::uint64_t t_thread_token;
}  // namespace internal

// A number that stands for the calling thread as long as the process lives:
// taken once per thread from a process-wide counter, the first time the thread
// asks, and never given to another thread. Never 0.
std::uint64_t ThisThreadToken() noexcept;

// A resource that takes part in an activity's transaction. The transaction calls
// exactly one of Commit or Rollback, once, when the activity ends.
class TransactionResource {
 public:
  virtual ~TransactionResource() = default;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
};

class Transaction {
 public:
  Transaction() = default;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Enlists a resource under a key (the data layer uses the catalogue and each
  // connection string that reached it); the same key later finds the same
  // resource, so one connection serves a catalogue for the activity. A key
  // enlisted twice keeps its first resource for Find, and both are ended.
  // Enlisting after End throws Error kFail and leaves the resource untouched.
  void Enlist(const std::string& key, std::shared_ptr<TransactionResource> resource);
  // The first resource enlisted under key, or null.
  std::shared_ptr<TransactionResource> Find(const std::string& key) const;

  // Commits or rolls back every resource, in the order they enlisted, once;
  // later calls do nothing. When a commit fails, the resources after it are
  // rolled back instead, and the first failure is rethrown once all are ended;
  // a failing rollback does not stop the others either. The resources are
  // released once ended: Find answers null afterwards.
  void End(bool commit);
  bool ended() const noexcept { return ended_; }
  std::size_t size() const noexcept { return resources_.size(); }

 private:
  std::vector<std::pair<std::string, std::shared_ptr<TransactionResource>>> resources_;
  bool ended_ = false;
};

class ObjectContext {
 public:
  ObjectContext() = default;
  ObjectContext(const ObjectContext&) = delete;
  ObjectContext& operator=(const ObjectContext&) = delete;

  // Dooms the activity: its transaction rolls back when it ends. Once the
  // activity has ended this does nothing: IsAborted goes on telling how it
  // ended.
  void SetAbort() noexcept {
    if (!HasEnded()) aborted_.store(true, std::memory_order_relaxed);
  }
  void SetComplete() noexcept { completed_.store(true, std::memory_order_relaxed); }
  bool IsAborted() const noexcept { return aborted_.load(std::memory_order_relaxed); }
  bool IsCompleted() const noexcept { return completed_.load(std::memory_order_relaxed); }
  Transaction& transaction() noexcept { return transaction_; }
  // Whether the calling thread may do the work of the objects activated here:
  // the activity has not ended, and this is the thread that entered it. One
  // compare, no lock.
  bool OnItsThread() const noexcept {
    return thread_.load(std::memory_order_relaxed) == internal::t_thread_token;
  }
  // Whether the activity has ended (its transaction committed or rolled back).
  bool HasEnded() const noexcept { return thread_.load(std::memory_order_relaxed) == kEnded; }
  // What a component activated here runs before it does any work: returns
  // when OnItsThread, else dooms the activity (SetAbort; an ended one stays
  // as it ended) and throws Error kWrongThread, whose description says
  // whether another thread asked or the activity has ended, and that nothing
  // was run.
  void RequireItsThread() {
    if (!OnItsThread()) [[unlikely]]
      Refuse();
  }

  // The context of the activity that was current on this thread when this
  // one began, while that one lives; null for an outermost activity.
  std::shared_ptr<ObjectContext> outer() const noexcept { return outer_.lock(); }

 private:
  friend class Activity;
  // What thread_ holds once the activity has ended: no thread's token.
  static constexpr std::uint64_t kEnded = ~std::uint64_t{0};
  // Marks the activity ended, before its transaction ends.
  void MarkEnded() noexcept { thread_.store(kEnded, std::memory_order_relaxed); }
  [[noreturn]] void Refuse();

  std::atomic<bool> aborted_{false};
  std::atomic<bool> completed_{false};
  // The token of the thread that entered the activity, kEnded once it ended.
  std::atomic<std::uint64_t> thread_{ThisThreadToken()};
  // The Activity went while an activity nested in it went on: this one ends
  // when it is the innermost again.
  bool left_behind_ = false;
  Transaction transaction_;
  std::weak_ptr<ObjectContext> outer_;
};

using ObjectContextPtr = std::shared_ptr<ObjectContext>;

// The context of the current activity on this thread, or null outside one.
ObjectContextPtr GetObjectContext();

// The interface a component implements to hear of its activation. The
// component services call Activate right after creating the object inside an
// activity, and Deactivate when the last reference to it is released.
class ObjectControl {
 public:
  virtual ~ObjectControl() = default;
  virtual void ObjectControl_Activate() = 0;
  virtual void ObjectControl_Deactivate() = 0;
  virtual bool ObjectControl_CanBePooled() = 0;
};

// Scope of one activity on the current thread.
class Activity {
 public:
  Activity();
  // Ends the activity if End() has not: commit unless the context was aborted.
  // A failure while ending is swallowed here (a destructor cannot report it);
  // call End() to hear of it. While an activity nested in this one goes on,
  // this one ends later, when the last of those ends, so that the nested
  // one's work is still decided by the nested one.
  ~Activity();
  Activity(const Activity&) = delete;
  Activity& operator=(const Activity&) = delete;

  // Leaves the activity (the enclosing one, if any, is current again) and ends
  // its transaction: commit unless SetAbort was called. Throws what a failing
  // resource threw, after every resource has been ended. Later calls do nothing.
  // While an activity nested in this one goes on, throws Error kFail and
  // changes nothing: the nested one ends first.
  void End();

  const ObjectContextPtr& context() const noexcept { return context_; }

 private:
  // Ends the activities of this thread that were left behind, innermost first,
  // while they are the innermost.
  static void EndLeftBehind();

  ObjectContextPtr context_;
  bool ended_ = false;
};

}  // namespace zv::complus
