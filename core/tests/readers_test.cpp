// The row readers of the entity classes as the collections and the pages call
// them. Every reader of every class takes Nothing for the recordset as a row
// it cannot read: nothing is copied and nothing is raised, and the first read
// after an activation still runs the class's own Setup. Inside an activity
// the row loops of the collections run that same Setup for each new item;
// every reader a loader or row loop names is one its items have.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/classes.h"
#include "core/collection.h"
#include "core/entity.h"
#include "core/tests/core_testing.h"
#include "platform/complus/context.h"

namespace zv::core {
namespace {

using testing::CoreTest;

// The values and flags of an entity, column by column.
std::vector<Variant> State(const EntityObject& e) {
  std::vector<Variant> state;
  for (const Column& c : e.table().columns()) {
    state.push_back(e.Value(c.property));
    if (c.nullable) state.emplace_back(e.NullFlag(c.property));
  }
  return state;
}

struct Reader {
  std::string progid;
  std::string member;
};

// The row readers of every entity class: its methods ReadRow and ReadRow...
// (the collections' row loops, ReadRows..., take no recordset).
std::vector<Reader> Readers() {
  std::vector<Reader> readers;
  for (const ClassEntry& entry : Classes()) {
    auto object = entry.factory->CreateInstance();
    if (dynamic_cast<EntityObject*>(object.get()) == nullptr) continue;
    for (const com::Member& m : object->GetClassInfo().members()) {
      if (m.kind == com::MemberKind::Method && m.name.starts_with("ReadRow") &&
          !m.name.starts_with("ReadRows")) {
        readers.push_back({ProgId(entry.class_name), m.name});
      }
    }
  }
  return readers;
}

class ReadersTest : public CoreTest {};

TEST_F(ReadersTest, EveryRowReaderTakesNothingAsARowItCannotRead) {
  const std::vector<Reader> readers = Readers();
  // Every entity has ReadRow; the classes with more readers add theirs.
  ASSERT_GT(readers.size(), 40u);
  // The argument of a row reader: Nothing, or an object that is no recordset.
  auto call = [](com::Object& o, const std::string& member, const ObjectPtr& argument) {
    std::vector<Variant> args;
    args.emplace_back(argument);
    com::CallMethod(o, member, args);
  };
  for (const Reader& r : readers) {
    SCOPED_TRACE(r.progid + "." + r.member);
    ObjectPtr fresh = com::CreateObject(r.progid);
    const std::vector<Variant> setup = State(dynamic_cast<EntityObject&>(*fresh));
    {
      // Outside an activity Setup has run at creation: nothing changes.
      ObjectPtr o = com::CreateObject(r.progid);
      EXPECT_NO_THROW(call(*o, r.member, nullptr));
      EXPECT_EQ(State(dynamic_cast<EntityObject&>(*o)), setup);
    }
    {
      // Activated, setupDone is false: the read runs the class's Setup first.
      complus::Activity activity;
      ObjectPtr o = com::CreateObject(r.progid);
      auto& entity = dynamic_cast<EntityObject&>(*o);
      ASSERT_FALSE(entity.setup_done());
      EXPECT_NO_THROW(call(*o, r.member, nullptr));
      EXPECT_TRUE(entity.setup_done());
      EXPECT_EQ(State(entity), setup);
    }
    // Any other object is no recordset.
    EXPECT_EQ(testing::Caught([&] { call(*fresh, r.member, fresh); }).number(),
              automation::errors::kTypeMismatch);
  }
  EXPECT_TRUE(Sink().entries().empty());
}

// A loader or row loop that names a reader its items lack would read no row
// at all (the late-bound call fails, and the loop skips what fails).
TEST_F(ReadersTest, EveryLoaderAndRowLoopNamesAReaderOfItsItems) {
  int named = 0;
  for (const ClassEntry& entry : Classes()) {
    auto object = entry.factory->CreateInstance();
    auto* list = dynamic_cast<EntityCollection*>(object.get());
    if (list == nullptr) continue;
    SCOPED_TRACE(entry.class_name);
    const ClassEntry* item = FindClass(list->table().item_progid());
    ASSERT_NE(item, nullptr);
    auto made = item->factory->CreateInstance();
    const EntityTable& items = dynamic_cast<EntityObject&>(*made).table();
    std::vector<std::string> readers;
    for (const Loader& l : list->table().spec().loaders) readers.push_back(l.reader);
    for (const RowLoop& loop : list->table().spec().row_loops) readers.push_back(loop.reader);
    for (const std::string& reader : readers) {
      EXPECT_GE(items.FindReader(reader), 0) << reader;
      named += reader.empty() ? 0 : 1;
    }
  }
  EXPECT_GT(named, 10);
}

// Each new item of a row loop inside an activity is activated, so its first
// read runs Setup: the class's own, with the flags it leaves false or keeps.
// The rows carry the key alone, so every other column shows what Setup left.
TEST_F(ReadersTest, InsideAnActivityTheRowLoopsRunEachClassesOwnSetup) {
  struct Case {
    const char* collection;
    const char* loader;
    std::vector<Variant> args;
    const char* procedure;
    const char* key;
    std::vector<std::pair<const char*, bool>> flags;  // column, its flag after Setup
  };
  const std::vector<Case> cases = {
      {"cLogMaints", "Load", {}, "Q5_LogMaintsLoad", "pkLogMaintID", {{"fkSiteItemID", false}}},
      {"cLogMaints",
       "LoadByfkSitePlanID",
       {Variant(1)},
       "Q5_LogMaintsLoadByfkSitePlanID",
       "pkLogMaintID",
       {{"fkSiteItemID", false}, {"GLCode", true}}},
      {"cVendors",
       "Load",
       {},
       "Q5_VendorsLoad",
       "pkVendorID",
       {{"ClientVendorID", false}, {"ContactName", false}, {"Fax", true}}},
      {"cSitePlans",
       "LoadByfkPropertyID",
       {Variant(1)},
       "Q5_SitePlansLoadByfkPropertyID",
       "pkSitePlanID",
       {{"fkParentID", true}, {"HighlightPrint", false}, {"HighlightEmail", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.collection) + "." + c.loader);
    ReplaceProcedure(c.procedure, std::string("SELECT 7 AS ") + c.key);
    complus::Activity activity;
    ObjectPtr list = com::CreateObject(ProgId(c.collection));
    std::vector<Variant> args = c.args;
    com::CallMethod(*list, c.loader, args);
    ASSERT_EQ(com::GetProperty(*list, "Count"), Variant(1));
    auto& item =
        dynamic_cast<EntityObject&>(*com::ToObject(com::GetProperty(*list, "Item", {Variant(1)})));
    EXPECT_TRUE(item.setup_done());
    EXPECT_EQ(item.Key(), 7);
    for (const auto& [column, flag] : c.flags) {
      EXPECT_EQ(item.NullFlag(column), flag) << column;
    }
  }
}

}  // namespace
}  // namespace zv::core
