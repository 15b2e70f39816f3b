/*
 * Checks how activities begin, nest and end on a thread, and what that does to the resources
 * enlisted in their transactions. Most tests enlist resources that append a line such as
 * "a:commit" to the fixture's journal, then end the activities by scope, by End() or by destroying
 * them out of order. Comparing the whole journal shows which resources ended, how, how often and
 * in what order. The list of open activities belongs to the thread, so a test must leave none
 * behind for the next one on the same thread.
 */
#include "platform/complus/context.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/automation/error.h"

namespace zv::complus {
namespace {

// A resource that writes what happened to it into a shared journal.
class JournalResource : public TransactionResource {
 public:
  // The journal is borrowed and must outlive the resource, which writes to it as late as the end
  // of its activity.
  JournalResource(std::string name, std::vector<std::string>* journal, bool fail_commit = false)
      : name_(std::move(name)), journal_(journal), fail_commit_(fail_commit) {}
  void Commit() override {
    // Written before the throw, so a failing commit still shows up in the journal as an attempt.
    journal_->push_back(name_ + ":commit");
    if (fail_commit_) throw std::runtime_error("disk full");
  }
  void Rollback() override { journal_->push_back(name_ + ":rollback"); }

 private:
  std::string name_;
  std::vector<std::string>* journal_;
  bool fail_commit_;
};

// GoogleTest makes a fresh fixture for each test, so the journal starts empty.
class ActivityTest : public ::testing::Test {
 protected:
  std::shared_ptr<JournalResource> Resource(const std::string& name, bool fail_commit = false) {
    return std::make_shared<JournalResource>(name, &journal_, fail_commit);
  }
  std::vector<std::string> journal_;
};

TEST_F(ActivityTest, OutsideAnActivityThereIsNoContext) {
  EXPECT_EQ(GetObjectContext(), nullptr);
  {
    Activity a;
    EXPECT_EQ(GetObjectContext(), a.context());
  }
  EXPECT_EQ(GetObjectContext(), nullptr);
}

TEST_F(ActivityTest, ActivitiesNestAndTheInnermostIsCurrent) {
  Activity outer;
  {
    Activity inner;
    EXPECT_EQ(GetObjectContext(), inner.context());
    EXPECT_NE(inner.context(), outer.context());
    inner.context()->SetAbort();
  }
  EXPECT_EQ(GetObjectContext(), outer.context());
  // The inner abort is the inner activity's own.
  EXPECT_FALSE(outer.context()->IsAborted());
}

TEST_F(ActivityTest, AContextKnowsTheActivityItIsNestedIn) {
  ObjectContextPtr inner_context;
  {
    Activity outer;
    EXPECT_EQ(outer.context()->outer(), nullptr);
    {
      Activity inner;
      EXPECT_EQ(inner.context()->outer(), outer.context());
      // Held past both activities, so that the last check can ask it for an outer context that is
      // gone.
      inner_context = inner.context();
    }
    Activity second;  // a sibling, not nested in the inner one
    EXPECT_EQ(second.context()->outer(), outer.context());
  }
  // The enclosing context is not kept alive by the nested one.
  EXPECT_EQ(inner_context->outer(), nullptr);
}

TEST_F(ActivityTest, AnActivityCannotEndBeforeTheOneNestedInIt) {
  std::thread([&] {  // a thread of its own, as a pooled one would be
    Activity outer;
    outer.context()->transaction().Enlist("outer", Resource("outer"));
    Activity inner;
    inner.context()->transaction().Enlist("inner", Resource("inner"));
    try {
      // End() throws before it marks the activity ended or touches the thread's list, which is why
      // the same call can succeed further down.
      outer.End();
      ADD_FAILURE() << "the outer activity ended before the inner one";
    } catch (const automation::Error& e) {
      EXPECT_EQ(e.number(), automation::errors::kFail);
      EXPECT_NE(e.description().find("nested"), std::string::npos) << e.description();
    }
    EXPECT_TRUE(journal_.empty());
    EXPECT_EQ(GetObjectContext(), inner.context());
    inner.End();
    EXPECT_EQ(GetObjectContext(), outer.context());
    outer.End();
    EXPECT_EQ(GetObjectContext(), nullptr);
    EXPECT_EQ(journal_, (std::vector<std::string>{"inner:commit", "outer:commit"}));
    // The thread can begin again.
    Activity next;
    EXPECT_EQ(next.context()->outer(), nullptr);
  })
      .join();
}

TEST_F(ActivityTest, AnActivityGoneBeforeTheOneNestedInItEndsAfterThatOne) {
  // Held by pointer, since plain scopes could not destroy the outer activity first.
  auto outer = std::make_unique<Activity>();
  outer->context()->transaction().Enlist("outer", Resource("outer"));
  auto middle = std::make_unique<Activity>();
  middle->context()->transaction().Enlist("middle", Resource("middle"));
  middle->context()->SetAbort();
  auto inner = std::make_unique<Activity>();
  inner->context()->transaction().Enlist("inner", Resource("inner"));
  // The destructor finds its context in the thread's list but not last, so it only marks it as
  // left behind. The list still owns the context and, through it, the enlisted resource.
  outer.reset();
  middle.reset();
  EXPECT_TRUE(journal_.empty());
  EXPECT_EQ(GetObjectContext(), inner->context());
  // Commits inner, then takes the marked contexts off the end of the list: middle, aborted, rolls
  // back, and outer commits, leaving the list empty.
  inner->End();
  // Each ends with its own decision, innermost first.
  EXPECT_EQ(journal_,
            (std::vector<std::string>{"inner:commit", "middle:rollback", "outer:commit"}));
  EXPECT_EQ(GetObjectContext(), nullptr);
}

TEST_F(ActivityTest, EndingLetsTheResourcesGo) {
  Activity a;
  auto resource = Resource("r");
  a.context()->transaction().Enlist("k", resource);
  // One reference is the local variable, the other the transaction's entry.
  EXPECT_EQ(resource.use_count(), 2);
  a.End();
  EXPECT_EQ(resource.use_count(), 1);
  EXPECT_EQ(a.context()->transaction().Find("k"), nullptr);
  EXPECT_EQ(journal_, (std::vector<std::string>{"r:commit"}));
}

TEST_F(ActivityTest, AnActivityIsPerThread) {
  Activity a;
  // Starts non-null, so a null afterwards must come from the other thread.
  ObjectContextPtr seen_elsewhere = a.context();
  std::thread([&] { seen_elsewhere = GetObjectContext(); }).join();
  EXPECT_EQ(seen_elsewhere, nullptr);
}

TEST_F(ActivityTest, WithoutAbortResourcesCommitInEnlistmentOrder) {
  {
    Activity a;
    // Enlisted as b before a, so a journal sorted by key would not pass.
    GetObjectContext()->transaction().Enlist("b", Resource("b"));
    GetObjectContext()->transaction().Enlist("a", Resource("a"));
    EXPECT_TRUE(journal_.empty());
  }
  EXPECT_EQ(journal_, (std::vector<std::string>{"b:commit", "a:commit"}));
}

TEST_F(ActivityTest, SetAbortRollsBackEveryResource) {
  {
    Activity a;
    a.context()->transaction().Enlist("one", Resource("one"));
    a.context()->transaction().Enlist("two", Resource("two"));
    // The outcome is decided when the activity ends, so resources enlisted before the abort are
    // rolled back too.
    GetObjectContext()->SetAbort();
    EXPECT_TRUE(a.context()->IsAborted());
  }
  EXPECT_EQ(journal_, (std::vector<std::string>{"one:rollback", "two:rollback"}));
}

TEST_F(ActivityTest, EnlistedResourceIsFoundByItsKey) {
  Activity a;
  Transaction& tx = a.context()->transaction();
  auto first = Resource("first");
  tx.Enlist("Provider=x", first);
  tx.Enlist("Provider=x", Resource("second"));
  EXPECT_EQ(tx.Find("Provider=x"), first);
  EXPECT_EQ(tx.Find("Provider=y"), nullptr);
  a.End();
  // Both were ended, once each, even though Find answers only the first.
  EXPECT_EQ(journal_, (std::vector<std::string>{"first:commit", "second:commit"}));
  EXPECT_EQ(GetObjectContext(), nullptr);
}

TEST_F(ActivityTest, AFailedCommitRollsBackTheRestAndIsReported) {
  Activity a;
  a.context()->transaction().Enlist("a", Resource("a"));
  a.context()->transaction().Enlist("b", Resource("b", /*fail_commit=*/true));
  a.context()->transaction().Enlist("c", Resource("c"));
  // b throws, which turns the outcome to rollback for c; a has already committed and stays so. The
  // error comes out only after c was ended.
  EXPECT_THROW(a.End(), std::runtime_error);
  EXPECT_EQ(journal_, (std::vector<std::string>{"a:commit", "b:commit", "c:rollback"}));
  // Ending again changes nothing.
  a.End();
  EXPECT_EQ(journal_.size(), 3u);
}

TEST_F(ActivityTest, EnlistingAfterTheEndIsRefused) {
  Transaction tx;
  tx.End(true);
  try {
    tx.Enlist("k", Resource("late"));
    FAIL() << "Enlist after End succeeded";
  } catch (const automation::Error& e) {
    EXPECT_EQ(e.number(), automation::errors::kFail);
  }
  // The refused resource was neither committed nor rolled back.
  EXPECT_TRUE(journal_.empty());
  EXPECT_EQ(tx.size(), 0u);
}

}  // namespace
}  // namespace zv::complus
