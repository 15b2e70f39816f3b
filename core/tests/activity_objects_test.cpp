// The objects of an activity belong to its thread while it lasts. Every entry
// into one (a method, a property get or put, late-bound or typed, a getter
// that makes a child collection included) is refused on another thread before
// anything of it runs, and once the activity has ended it is refused on every
// thread alike, whatever thread ids the system gives again. A member with an
// error handler reports the refusal through it (one event-log entry, error
// 0x800403E9 with the member's label); any other raises 0x8001010E itself.
// Either way an activity that goes on is doomed: work was asked of it from
// outside, and a caller must not take a half-seen activity for a whole one.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/classes.h"
#include "core/client.h"
#include "core/tests/core_testing.h"
#include "platform/automation/conversions.h"
#include "platform/complus/context.h"
#include "platform/complus/tests/thread_ids.h"
#include "sitework/logmaint.h"

namespace zv::core {
namespace {

using automation::Error;
using automation::Variant;
using testing::Caught;
using testing::CoreTest;
namespace errors = automation::errors;

// The two reasons a refusal gives.
constexpr const char* kOtherThread = "activity of another thread";
constexpr const char* kEnded = "activity that has ended";

bool Mentions(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The error that `work` raises on a thread of its own, inside an activity of
// that thread's own when `in_own_activity` (which the refusal leaves as it
// was: it commits).
Error OnAnotherThread(const std::function<void()>& work, bool in_own_activity = false) {
  Error e(0, "", "");
  std::thread([&] {
    if (!in_own_activity) {
      e = Caught(work);
      return;
    }
    complus::Activity own;
    e = Caught(work);
    EXPECT_FALSE(own.context()->IsAborted());
    EXPECT_NO_THROW(own.End());
  }).join();
  return e;
}

// Whether `e` is a refusal for `why`: raised as it is, or reported by the
// member's handler under its label.
bool IsRefusal(const Error& e, const std::string& why) {
  if (e.number() == errors::kWrongThread) return Mentions(e.description(), why);
  return e.number() == errors::kComponentFailure && Mentions(e.description(), "0x8001010E") &&
         Mentions(e.description(), why);
}

// An error as one line, to compare the answers of several threads.
std::string Line(const Error& e) {
  return automation::Hex(e.number()) + " " + e.source() + ": " + e.description();
}

class ActivityObjectsTest : public CoreTest {
 protected:
  // The clients' names in the order they were stored.
  std::string Names() {
    return db().QueryValue(
        "SELECT group_concat(Name) FROM (SELECT Name FROM Client ORDER BY pkClientID)");
  }
  // Every row of every table of the catalogue, as text: what nothing that
  // was refused may change.
  std::string Tables() {
    std::string text;
    for (const auto& table :
         db().Query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                    "'sqlite%' ORDER BY name")) {
      text += table[0] + ":";
      for (const auto& row : db().Query("SELECT * FROM [" + table[0] + "]")) {
        for (const std::string& value : row) text += value + "|";
        text += ";";
      }
      text += "\n";
    }
    return text;
  }
};

// A child getter makes and loads its collection: on another thread it is
// refused before the collection is made, whether that thread is outside any
// activity (where the load would read outside the activity and see none of
// its work) or inside one of its own (where it would wait on the first
// activity's write lock until the busy timeout). The collection made on the
// activity's own thread, and the items its load made there, are the
// activity's too.
TEST_F(ActivityObjectsTest, AChildGetterOnAnotherThreadIsRefusedBeforeItMakesTheChild) {
  const struct Case {
    const char* what;
    bool in_own_activity;
  } cases[] = {{"a thread outside any activity", false},
               {"a thread inside an activity of its own", true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Sink().Clear();
    {
      complus::Activity activity;
      ObjectPtr client = com::CreateObject("Ziveviza.cClient");
      com::PutProperty(*client, "Name", "Acme");
      const Variant key = com::CallMethod(*client, "Save", {Variant(false)});
      ObjectPtr property = com::CreateObject("Ziveviza.cProperty");
      com::PutProperty(*property, "fkClientID", key);
      com::PutProperty(*property, "Property", "North");
      com::CallMethod(*property, "Save", {Variant(false)});

      const Error e =
          OnAnotherThread([&] { com::GetProperty(*client, "oPropertys"); }, k.in_own_activity);
      EXPECT_EQ(e.number(), errors::kWrongThread) << Line(e);
      EXPECT_TRUE(Mentions(e.description(), kOtherThread)) << Line(e);
      EXPECT_TRUE(activity.context()->IsAborted());
      // A getter has no handler: it raises, and reports nothing.
      EXPECT_TRUE(Sink().entries().empty());

      ObjectPtr list = com::ToObject(com::GetProperty(*client, "oPropertys"));
      EXPECT_EQ(com::GetProperty(*list, "Count"), Variant(1));
      ObjectPtr item = com::ToObject(com::GetProperty(*list, "Item", {Variant(1)}));
      EXPECT_EQ(com::GetProperty(*item, "Property"), Variant("North"));
      for (const auto& [what, work] : std::vector<std::pair<const char*, std::function<void()>>>{
               {"the list's Count", [&] { com::GetProperty(*list, "Count"); }},
               {"an item's column", [&] { com::GetProperty(*item, "Property"); }},
               {"an item's own getter", [&] { com::GetProperty(*item, "oSitePlans"); }}}) {
        const Error refused = OnAnotherThread(work, k.in_own_activity);
        EXPECT_TRUE(IsRefusal(refused, kOtherThread)) << what << ": " << Line(refused);
      }
    }
    // The activity was doomed: its work is undone, and nothing else was written.
    EXPECT_EQ(db().QueryValue("SELECT count(*) FROM Client"), "0");
    EXPECT_EQ(db().QueryValue("SELECT count(*) FROM Property"), "0");
  }
}

// Every member of every class of the library, called late-bound from another
// thread on an object activated in an activity, is refused: through the
// member's handler where it has one, raised where it has none. Nothing
// reaches the database, and the activity is doomed.
TEST_F(ActivityObjectsTest, EveryMemberOfEveryClassRefusesAnotherThread) {
  const std::string before = Tables();
  std::size_t raised = 0, reported = 0;
  for (const ClassEntry& entry : Classes()) {
    SCOPED_TRACE(entry.class_name);
    Sink().Clear();
    complus::Activity activity;
    ObjectPtr obj = com::CreateObject(ProgId(entry.class_name));
    std::vector<std::string> wrong;
    std::size_t handled = 0;
    std::thread([&] {
      for (const com::Member& m : obj->GetClassInfo().members()) {
        // Enough arguments for any member, each as good a number as a text.
        std::vector<Variant> args(6, Variant(std::int32_t{1}));
        try {
          com::Invoke(*obj, m.name, m.kind, args);
          wrong.push_back(m.name + " ran");
        } catch (const Error& e) {
          if (!IsRefusal(e, kOtherThread)) {
            wrong.push_back(m.name + ": " + Line(e));
          } else if (e.number() == errors::kComponentFailure) {
            ++handled;
          } else {
            ++raised;
          }
        }
      }
    }).join();
    EXPECT_EQ(wrong, std::vector<std::string>{});
    EXPECT_TRUE(activity.context()->IsAborted());
    // One report for each refusal a handler took, none for the others.
    EXPECT_EQ(Sink().entries().size(), handled);
    reported += handled;
  }
  EXPECT_GT(raised, 0u);
  EXPECT_GT(reported, 0u);
  EXPECT_EQ(Tables(), before);
}

// The typed members refuse as the late-bound ones do, and the object stays
// as it was: its values, its flags, its list.
TEST_F(ActivityObjectsTest, EveryTypedMemberRefusesAnotherThreadAndChangesNothing) {
  InsertClient("Listed");
  const std::string before = Tables();
  complus::Activity activity;
  ObjectPtr client_object = com::CreateObject("Ziveviza.cClient");
  auto& c = dynamic_cast<cClient&>(*client_object);
  c.Put("Name", "Kept");
  c.Put("City", "Springfield");
  ObjectPtr list_object = com::CreateObject("Ziveviza.cClients");
  auto& list = dynamic_cast<cClients&>(*list_object);
  list.Load();
  ASSERT_EQ(list.Count(), 1);
  ObjectPtr log_object = com::CreateObject("Ziveviza.cLogMaint");
  auto& log = dynamic_cast<sitework::cLogMaint&>(*log_object);
  auto command = std::make_shared<ado::Command>();

  const struct Case {
    const char* what;
    const char* label;  // the handler's; "" for a member without one
    std::function<void()> work;
  } cases[] = {
      {"Value", "", [&] { c.Value("Name"); }},
      {"TextOf", "", [&] { c.TextOf("Name"); }},
      {"Put", "", [&] { c.Put("Name", "Elsewhere"); }},
      {"PutByRef", "",
       [&] {
         Variant v("Elsewhere");
         c.PutByRef("Name", v);
       }},
      {"NullFlag", "", [&] { c.NullFlag("City"); }},
      {"PutNullFlag", "", [&] { c.PutNullFlag("City", true); }},
      {"FormatDate", "", [&] { c.FormatDate("DateCreated"); }},
      {"Key", "", [&] { c.Key(); }},
      {"Setup", "", [&] { c.Setup(); }},
      {"AddParameters", "", [&] { c.AddParameters(*command); }},
      {"ReadRow", "", [&] { c.ReadRow(nullptr); }},
      {"ConnKey", "", [&] { c.ConnKey(); }},
      {"ConnKey put", "", [&] { c.ConnKey("other"); }},
      {"ConnString", "", [&] { c.ConnString(); }},
      {"ConnString put", "", [&] { c.ConnString("Provider=SQLOLEDB;Data Source=/elsewhere"); }},
      {"FormatAddress", "", [&] { c.FormatAddress(); }},
      {"Load", "Client.Load", [&] { c.Load(1); }},
      {"Save", "Client.DoSave", [&] { c.Save(false); }},
      {"Delete", "Client.Delete", [&] { c.Delete(1); }},
      {"SaveLogo", "Client.DoSaveLogo", [&] { c.SaveLogo("1", "logo.png"); }},
      {"a typed child getter", "", [&] { log.oLogMaintVendorParts(); }},
      {"Count", "", [&] { list.Count(); }},
      {"Item", "", [&] { list.Item(Variant(1)); }},
      {"ItemObject", "", [&] { list.ItemObject(1); }},
      {"Remove", "", [&] { list.Remove(Variant(1)); }},
      {"NewEnum", "", [&] { list.NewEnum(); }},
      {"items", "", [&] { list.items(); }},
      {"ReadRows", "", [&] { list.ReadRows(); }},
      {"the collection's Load", "Clients.Load", [&] { list.Load(); }},
      {"a loader without a handler", "", [&] { list.LoadByName("Listed"); }},
      {"a search", "", [&] { list.LoadBySearchCriteria("Listed"); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Sink().Clear();
    const Error e = OnAnotherThread(k.work);
    EXPECT_TRUE(IsRefusal(e, kOtherThread)) << Line(e);
    if (*k.label == '\0') {
      EXPECT_EQ(e.number(), errors::kWrongThread) << Line(e);
      EXPECT_TRUE(Sink().entries().empty());
    } else {
      EXPECT_EQ(e.number(), errors::kComponentFailure) << Line(e);
      EXPECT_EQ(e.source(), k.label);
      EXPECT_EQ(Sink().entries().size(), 1u);
    }
  }
  EXPECT_TRUE(activity.context()->IsAborted());
  // On its own thread the objects are as they were.
  EXPECT_EQ(c.Value("Name"), Variant("Kept"));
  EXPECT_FALSE(c.NullFlag("City"));
  EXPECT_EQ(c.ConnKey(), "");
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(Tables(), before);
}

// Once the activity an object was activated in has ended, its transaction is
// over: a save, or any other entry, is refused on every thread alike, with a
// text that says so. Before, the answer hung on the thread's id: refused on
// the main thread as if the activity were another thread's, run outside any
// activity on a new thread that the system gave the ended thread's id.
TEST_F(ActivityObjectsTest, AfterItsActivityEndsAnObjectIsRefusedAlikeOnEveryThread) {
  ObjectPtr client;
  std::thread::id ended_thread;
  std::thread([&] {
    complus::Activity activity;
    client = com::CreateObject("Ziveviza.cClient");
    com::PutProperty(*client, "Name", "Committed");
    com::CallMethod(*client, "Save", {Variant(false)});
    ended_thread = std::this_thread::get_id();
  }).join();  // the activity ends with its scope, committed
  const std::string before = Tables();
  ASSERT_EQ(Names(), "Committed");

  // What a save and a get answer on the calling thread.
  auto answers = [&] {
    return std::vector<std::string>{
        Line(Caught([&] { com::CallMethod(*client, "Save", {Variant(false)}); })),
        Line(Caught([&] { com::GetProperty(*client, "Name"); })),
        Line(Caught([&] { dynamic_cast<cClient&>(*client).Save(false); }))};
  };
  const std::vector<std::string> on_main = answers();
  ASSERT_EQ(on_main.size(), 3u);
  EXPECT_TRUE(Mentions(on_main[0], "800403E9 Client.DoSave")) << on_main[0];
  EXPECT_TRUE(Mentions(on_main[1], "8001010E")) << on_main[1];
  for (const std::string& answer : on_main) {
    EXPECT_TRUE(Mentions(answer, kEnded)) << answer;
    EXPECT_FALSE(Mentions(answer, kOtherThread)) << answer;
  }
  std::vector<std::string> on_a_new_thread, on_the_ended_threads_id;
  std::thread([&] { on_a_new_thread = answers(); }).join();
  ASSERT_TRUE(complus::testing::RunOnThreadWithId(
      ended_thread, [&] { on_the_ended_threads_id = answers(); }))
      << "no thread was given the ended thread's id";
  EXPECT_EQ(on_a_new_thread, on_main);
  EXPECT_EQ(on_the_ended_threads_id, on_main);

  // The activity stays as it ended: committed, its work kept, nothing added.
  EXPECT_FALSE(dynamic_cast<cClient&>(*client).context()->IsAborted());
  EXPECT_EQ(Tables(), before);
  EXPECT_EQ(Sink().entries().size(), 6u);  // one per refused save
}

// The same on the thread that ran the activity: once it has ended there, a
// later activity of that thread does not take its objects in (it is neither
// joined nor doomed by them), and an activity nested in another ends before
// the outer one, whose objects go on working.
TEST_F(ActivityObjectsTest, OnItsOwnThreadAnEndedActivitysObjectIsRefusedToo) {
  ObjectPtr ended;
  {
    complus::Activity activity;
    ended = com::CreateObject("Ziveviza.cClient");
    com::PutProperty(*ended, "Name", "Late");
    activity.End();
  }
  EXPECT_TRUE(IsRefusal(Caught([&] { com::GetProperty(*ended, "Name"); }), kEnded));
  {
    complus::Activity later;
    const Error e = Caught([&] { com::CallMethod(*ended, "Save", {Variant(false)}); });
    EXPECT_EQ(e.source(), "Client.DoSave");
    EXPECT_TRUE(IsRefusal(e, kEnded)) << Line(e);
    EXPECT_FALSE(later.context()->IsAborted());
    ObjectPtr own = com::CreateObject("Ziveviza.cClient");
    com::PutProperty(*own, "Name", "Own");
    com::CallMethod(*own, "Save", {Variant(false)});
  }
  EXPECT_EQ(Names(), "Own");

  complus::Activity outer;
  ObjectPtr outer_client = com::CreateObject("Ziveviza.cClient");
  ObjectPtr inner_client;
  {
    complus::Activity inner;
    inner_client = com::CreateObject("Ziveviza.cClient");
  }
  EXPECT_TRUE(IsRefusal(Caught([&] { com::PutProperty(*inner_client, "Name", "Inner"); }), kEnded));
  com::PutProperty(*outer_client, "Name", "Outer");
  com::CallMethod(*outer_client, "Save", {Variant(false)});
  EXPECT_FALSE(outer.context()->IsAborted());
  outer.End();
  EXPECT_EQ(Names(), "Own,Outer");
}

}  // namespace
}  // namespace zv::core
