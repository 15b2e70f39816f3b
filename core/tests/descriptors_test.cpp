// The placement hooks of the class tables on small classes of this test's
// own: removed and moved generated members, a property's get and put apart,
// members placed before and after others, and a collection that places or
// drops its generic ReadRows. The library's classes use most of these through
// their tables (the interface test checks them slot by slot); these cases
// also cover the ones that no class of the library needs today.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/collection.h"
#include "core/entity.h"

namespace zv::core {
namespace {

using com::MemberKind;

// The members of a class as "name kind" lines, in dispatch order.
std::vector<std::string> Slots(const com::Object& o) {
  static const char* const kKinds[] = {"method", "get", "put"};
  std::vector<std::string> slots;
  for (const com::Member& m : o.GetClassInfo().members()) {
    slots.push_back(m.name + " " + kKinds[static_cast<int>(m.kind)]);
  }
  return slots;
}

std::vector<std::string> Cat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

const std::vector<std::string> kConnection = {"ConnKey get", "ConnKey put", "ConnString get",
                                              "ConnString put"};

class cPlacedRecord final : public EntityObject {
 public:
  cPlacedRecord();
};

const EntityClass<cPlacedRecord> kPlacedRecord{
    {
        .class_name = "cPlacedRecordOfTheDescriptorsTest",
        .columns = {col::Key("pkRecordID"), col::String("Name").Nullable(),
                    col::String("Code").SentAlways(), col::DateValue("Due").WithFormatDate()},
        .readers = {{"ReadRowShort", {"pkRecordID"}}},
        .without = {"Delete", MemberRef::Get("Code"), "Name_Null"},
        .moves = {{MemberRef::Put("Due"), {"pkRecordID"}}, {"ReadRowShort", {"Setup", true}}},
    },
    {
        PropertyGet<cPlacedRecord>(
            "Shown", [](cPlacedRecord&, std::span<Variant>) { return Variant(Text("shown")); })
            .After(MemberRef::Get("Name")),
        Method<cPlacedRecord>("First", [](cPlacedRecord&, std::span<Variant>) { return Variant(); })
            .Before("pkRecordID"),
    }};
cPlacedRecord::cPlacedRecord() : EntityObject(kPlacedRecord) {}

TEST(DescriptorsTest, AnEntityRemovesMovesAndPlacesItsMembers) {
  cPlacedRecord r;
  EXPECT_EQ(Slots(r),
            Cat({{"First method", "pkRecordID get", "Due put", "Name get", "Shown get", "Name put",
                  "Code put", "Due get", "FormatDateDue get", "ReadRowShort method", "Setup method",
                  "AddParameters method", "Load method", "Save method", "ReadRow method"},
                 kConnection}));
  // A removed get leaves the column and its put; a removed flag leaves the
  // flag's state: the column still has one, sent while it is false.
  r.Put("Code", Variant("A"));
  EXPECT_EQ(r.TextOf("Code"), "A");
  EXPECT_TRUE(r.NullFlag("Name"));
  EXPECT_EQ(com::GetProperty(r, "Shown"), Variant("shown"));
}

class cPlacedRecords final : public EntityCollection {
 public:
  cPlacedRecords();
};
class cPlainRecords final : public EntityCollection {
 public:
  cPlainRecords();
};

const CollectionClass<cPlacedRecords> kPlacedRecords{{
    .class_name = "cPlacedRecordsOfTheDescriptorsTest",
    .item_class = "cPlacedRecordOfTheDescriptorsTest",
    .loaders = {loader::Load(), loader::ByKey("fkOwnerID")},
    .row_loops = {{"ReadRowsShort", "ReadRowShort"}},
    .moves = {{"ReadRows", {"Load"}}},
}};
const CollectionClass<cPlainRecords> kPlainRecords{{
    .class_name = "cPlainRecordsOfTheDescriptorsTest",
    .item_class = "cPlacedRecordOfTheDescriptorsTest",
    .loaders = {loader::Load()},
    .without = {"ReadRows"},
}};
cPlacedRecords::cPlacedRecords() : EntityCollection(kPlacedRecords) {}
cPlainRecords::cPlainRecords() : EntityCollection(kPlainRecords) {}

TEST(DescriptorsTest, ACollectionPlacesOrDropsItsGenericReadRows) {
  cPlacedRecords placed;
  EXPECT_EQ(Slots(placed),
            Cat({{"Item get", "Remove method", "Count get", "Load method", "ReadRows method",
                  "LoadByfkOwnerID method", "NewEnum get", "ReadRowsShort method"},
                 kConnection}));
  cPlainRecords plain;
  EXPECT_EQ(
      Slots(plain),
      Cat({{"Item get", "Remove method", "Count get", "Load method", "NewEnum get"}, kConnection}));
  // Get and put of a property share one dispatch id wherever they stand.
  cPlacedRecord r;
  const com::Member* get = r.GetClassInfo().Find("Due", MemberKind::PropertyGet);
  const com::Member* put = r.GetClassInfo().Find("Due", MemberKind::PropertyPut);
  ASSERT_NE(get, nullptr);
  ASSERT_NE(put, nullptr);
  EXPECT_EQ(get->dispid, put->dispid);
}

}  // namespace
}  // namespace zv::core
