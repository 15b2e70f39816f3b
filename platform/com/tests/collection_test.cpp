/*
 * Checks that Collection keeps insertion order, takes one-based positions, and behaves alike
 * through direct calls and late-bound ones. The fixture fills col_ with items named a, b and c and
 * keeps a second reference to them in items_, so tests can compare object identity and watch
 * lifetimes. Names flattens the current order into one string, and Caught turns a raised Error
 * into its number so that failures compare as plain values.
 */
#include "platform/com/collection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/class_builder.h"

namespace zv::com {
namespace {

using automation::Currency;
using automation::Error;
namespace errors = automation::errors;

class cItem : public Object {
 public:
  explicit cItem(std::string name) : name(std::move(name)) {}
  const ClassInfo& GetClassInfo() const override {
    // Built on the first call and then shared by the instances of the class.
    static const ClassInfo info =
        ClassBuilder<cItem>("cItem").ReadOnly("Name", &cItem::name).Build();
    return info;
  }
  std::string name;
};

class CollectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* n : {"a", "b", "c"}) {
      items_.push_back(std::make_shared<cItem>(n));
      col_.Add(Variant(items_.back()));
    }
  }
  // The names in the collection's order, read through the enumerator.
  std::string Names() {
    std::string out;
    // The static cast is unchecked and ToObject raises for a null entry, so Names may be called
    // only while the collection holds nothing but cItem objects.
    ForEach(col_,
            [&](const Variant& v) { out += std::static_pointer_cast<cItem>(ToObject(v))->name; });
    return out;
  }
  std::int32_t Caught(const std::function<void()>& f) {
    // Error alone is translated; another kind of exception leaves the helper and fails the test. 0
    // means nothing was raised.
    try {
      f();
    } catch (const Error& e) {
      return e.number();
    }
    return 0;
  }

  Collection col_;
  std::vector<std::shared_ptr<cItem>> items_;
};

TEST_F(CollectionTest, ItemsStayInTheOrderTheyWereAdded) {
  EXPECT_EQ(col_.Count(), 3);
  EXPECT_EQ(Names(), "abc");
  // Item gives the object itself, and is the default member.
  EXPECT_EQ(col_.ItemObject(Variant(1)), items_[0]);
  std::vector<Variant> two = {Variant(2)};
  // The default member with index 2 reaches the second item, the same as naming Item.
  EXPECT_EQ(ToObject(InvokeDispid(col_, DISPID_VALUE, MemberKind::PropertyGet, two)), items_[1]);
  EXPECT_EQ(ToObject(GetProperty(col_, "item", {Variant(3)})), items_[2]);
  EXPECT_EQ(GetProperty(col_, "COUNT"), Variant(3));
}

TEST_F(CollectionTest, IndexErrors) {
  struct Case {
    Variant index;
    std::int32_t err;  // 0: resolves to the item named
    const char* name;
  };
  // Empty counts as 0 and so is out of range, while a string is refused as a kind of index even
  // when it reads as a number. Currency{25000} is 2.5, since the scale is 10000, and rounds to the
  // even 2. 1e12 does not fit a 32-bit Long, so it overflows before any range check.
  const std::vector<Case> cases = {
      {Variant(0), errors::kSubscriptOutOfRange, ""},
      {Variant(4), errors::kSubscriptOutOfRange, ""},
      {Variant(-1), errors::kSubscriptOutOfRange, ""},
      {Variant(), errors::kSubscriptOutOfRange, ""},
      {Variant("1"), errors::kInvalidProcedureCall, ""},
      {Variant("a"), errors::kInvalidProcedureCall, ""},
      {Variant(""), errors::kInvalidProcedureCall, ""},
      {Variant::Null(), errors::kInvalidUseOfNull, ""},
      {Variant(std::int16_t{2}), 0, "b"},
      {Variant(1.5), 0, "b"},                            // halves to even: 2
      {Variant(2.5), 0, "b"},                            // halves to even: 2
      {Variant(3.5), errors::kSubscriptOutOfRange, ""},  // 4
      {Variant(0.5), errors::kSubscriptOutOfRange, ""},  // 0
      {Variant(Currency{25000}), 0, "b"},
      {Variant(1e12), errors::kOverflow, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << automation::TypeName(c.index.type()) << " index");
    std::string got;
    // When ItemObject raises, the assignment is skipped and got stays empty; it is compared only
    // for rows that resolve.
    EXPECT_EQ(
        Caught([&] { got = std::static_pointer_cast<cItem>(col_.ItemObject(c.index))->name; }),
        c.err);
    if (c.err == 0) {
      EXPECT_EQ(got, c.name);
    } else {
      // Late-bound Item and Remove raise the same, and Remove takes nothing out.
      EXPECT_EQ(Caught([&] { GetProperty(col_, "Item", {c.index}); }), c.err);
      EXPECT_EQ(Caught([&] { CallMethod(col_, "Remove", {c.index}); }), c.err);
      // Still three entries, so the following rows run against the same full collection.
      EXPECT_EQ(col_.Count(), 3);
    }
  }
  EXPECT_EQ(Caught([&] { col_.at(4); }), errors::kSubscriptOutOfRange);
  EXPECT_EQ(Caught([&] { GetProperty(col_, "Item"); }), errors::kArgumentNotOptional);
}

TEST_F(CollectionTest, RemoveMovesTheRestUp) {
  // A weak reference observes the item without holding it, so only col_ and items_ keep it alive.
  std::weak_ptr<cItem> removed = items_[1];
  CallMethod(col_, "Remove", {Variant(2)});
  EXPECT_EQ(col_.Count(), 2);
  EXPECT_EQ(Names(), "ac");
  // Item c has moved from position 3 to 2.
  EXPECT_EQ(col_.ItemObject(Variant(2)), items_[2]);
  // The removed object lives on for its other holder.
  EXPECT_FALSE(removed.expired());
  // Drops the last strong reference to b; a and c are still held by col_.
  items_.clear();
  EXPECT_TRUE(removed.expired());
  // Removing position 1 twice empties the collection, because c moves up to 1 after a goes.
  col_.Remove(Variant(1));
  col_.Remove(Variant(1));
  EXPECT_TRUE(col_.empty());
  EXPECT_EQ(Caught([&] { col_.Remove(Variant(1)); }), errors::kSubscriptOutOfRange);
  EXPECT_EQ(Names(), "");
}

TEST_F(CollectionTest, AddBeforeAndAfterAndWithoutKeys) {
  // The arguments are item, key, before and after. Missing holds the place of the key, and before
  // 1 puts x at the front.
  CallMethod(col_, "Add", {Variant(std::make_shared<cItem>("x")), Variant::Missing(), Variant(1)});
  EXPECT_EQ(Names(), "xabc");
  // After 4 counts positions as they are now: x, a, b, c, so y lands behind c.
  CallMethod(
      col_, "Add",
      {Variant(std::make_shared<cItem>("y")), Variant::Missing(), Variant::Missing(), Variant(4)});
  EXPECT_EQ(Names(), "xabcy");
  CallMethod(col_, "Add", {Variant(std::make_shared<cItem>("z"))});
  EXPECT_EQ(Names(), "xabcyz");
  // A key is refused, and so is giving both before and after.
  EXPECT_EQ(Caught([&] {
              CallMethod(col_, "Add", {Variant(1), Variant("key")});
            }),
            errors::kInvalidProcedureCall);
  EXPECT_EQ(Caught([&] {
              CallMethod(col_, "Add", {Variant(1), Variant::Missing(), Variant(1), Variant(2)});
            }),
            errors::kInvalidProcedureCall);
  EXPECT_EQ(Caught([&] { col_.Add(Variant(1), Variant(99), Variant::Missing()); }),
            errors::kSubscriptOutOfRange);
  // Three from the fixture plus x, y and z: the three refused calls added nothing.
  EXPECT_EQ(col_.Count(), 6);
}

TEST_F(CollectionTest, EnumeratorIsASnapshot) {
  // Taken before Clear, so it must carry its own copy of the entries to yield three afterwards.
  std::shared_ptr<Enumerator> e = col_.NewEnum();
  col_.Clear();
  int n = 0;
  Variant v;
  while (e->Next(&v)) ++n;
  EXPECT_EQ(n, 3);
  // The enumerator member is hidden, DISPID -4.
  const Member* m = col_.GetClassInfo().Find("NewEnum", MemberKind::PropertyGet);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->dispid, DISPID_NEWENUM);
  EXPECT_TRUE(m->hidden);
}

TEST_F(CollectionTest, ANullEntryIsKeptInItsPlace) {
  // A row whose object could not be created still takes its position.
  col_.Add(Variant(ObjectPtr()));
  EXPECT_EQ(col_.Count(), 4);
  // ItemObject raises because there is no object to return, whereas Item hands back the entry
  // itself, which still has the object type.
  EXPECT_EQ(Caught([&] { col_.ItemObject(Variant(4)); }), errors::kObjectNotSet);
  EXPECT_TRUE(col_.Item(Variant(4)).IsObject());
}

}  // namespace
}  // namespace zv::com
