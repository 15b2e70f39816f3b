// What the item, attribute, log and placement records do beyond their column
// tables: the selection value of the checked list, the shown form of text
// dates, the null flag of an attribute's value, and deletes by another key.
#include <gtest/gtest.h>

#include "platform/automation/conversions.h"
#include "siteplans/item.h"
#include "siteplans/item_attribute.h"
#include "siteplans/log.h"
#include "siteplans/log_link.h"
#include "siteplans/site_plan_log_link.h"
#include "siteplans/tests/items_testing.h"

namespace zv::siteplans {
namespace {

using automation::ObjectPtr;
using automation::Variant;
using core::testing::As;
using core::testing::Caught;
using testing::SiteClassesTest;
namespace errors = automation::errors;

class RecordDetailsTest : public SiteClassesTest {};

// Both lists are driven as ItemList, so one set of expectations covers cItems and cLogLinks. The
// selection value has to come from the checked reader alone; the other loaders leave it empty.
TEST_F(RecordDetailsTest, OnlyTheCheckedListFillsTheSelectionValue) {
  for (const char* list_class : {"cItems", "cLogLinks"}) {
    SCOPED_TRACE(list_class);
    ObjectPtr list = Create(list_class);
    auto& items = dynamic_cast<ItemList&>(*list);
    items.LoadChecked("LGT");
    std::vector<std::string> values;
    for (std::int32_t i = 1; i <= items.Count(); ++i) {
      auto& item = As(items.ItemObject(i));
      values.push_back(item.Value("Item").as<Text>() + "=" + item.Value("SelectValue").as<Text>());
    }
    // Items outside the type LGT stay in the list with an empty selection value; they are not
    // dropped from it.
    EXPECT_EQ(values, (std::vector<std::string>{"100% Awning=", "Dumpster=", "Light Pole=checked",
                                                "O'Neil Bench=checked"}));
    items.LoadBySitePlanType("LGT");
    items.Load();
    for (std::int32_t i = 1; i <= items.Count(); ++i) {
      EXPECT_EQ(As(items.ItemObject(i)).Value("SelectValue"), Variant(""));
    }
    // The contract's reader takes no selection value, whatever the row holds.
    cItem item;
    ado::Rowset rows{{{"pkItemID"}, {"Item"}, {"SelectValue"}},
                     {Variant(9), Variant::Null(), Variant("checked")}};
    auto rs = std::make_shared<ado::Recordset>();
    rs->Open(rows);
    item.ReadRow(rs);
    EXPECT_EQ(item.Key(), 9);
    EXPECT_EQ(item.Value("SelectValue"), Variant(""));
    // ReadRow has not moved the recordset on, so this reads the same row again and now takes its
    // SelectValue. The null Item reads as empty text.
    item.ReadRowChecked(rs);
    EXPECT_EQ(item.Value("SelectValue"), Variant("checked"));
    EXPECT_EQ(item.Value("Item"), Variant(""));
  }
}

TEST_F(RecordDetailsTest, AFailingCheckedListReportsUnderTheItemListsLabel) {
  for (const char* list_class : {"cItems", "cLogLinks"}) {
    SCOPED_TRACE(list_class);
    ObjectPtr list = Create(list_class);
    com::PutProperty(*list, "ConnString", Variant(BrokenConnection()));
    automation::Error e = Caught([&] { com::CallMethod(*list, "LoadChecked", {Variant("LGT")}); });
    // LoadChecked has a handler, and its label is Items.LoadChecked for cLogLinks too, not one
    // made from that class's name.
    EXPECT_EQ(e.number(), errors::kComponentFailure);
    EXPECT_EQ(e.source(), "Items.LoadChecked");
    automation::Error raw =
        Caught([&] { com::CallMethod(*list, "LoadBySitePlanType", {Variant("LGT")}); });
    // This loader has no handler, so the error arrives with its own number instead of the
    // component failure.
    EXPECT_NE(raw.number(), errors::kComponentFailure);
  }
  // One entry for the failed LoadChecked of each class; the two LoadBySitePlanType failures add
  // none.
  ASSERT_EQ(Sink().entries().size(), 2u);
  EXPECT_NE(Sink().entries()[0].text.find("Module    : Items.LoadChecked"), std::string::npos);
}

// The zero date reads as a bare time, 12:00:00 AM, because it has no day to print. The format
// keeps only the day, so 1/15/2003 10:30:00 AM gives 1/15/2003 and the zero date gives empty text.
TEST_F(RecordDetailsTest, TextDatesShowTheirDayAndTheZeroDateShowsNothing) {
  struct Case {
    const char* record;
    int key;
    const char* column;
    const char* text;   // the column as read
    const char* shown;  // its FormatDate<Column>
  };
  const Case cases[] = {
      {"cItem", 1, "DateActiveChanged", "1/15/2003 10:30:00 AM", "1/15/2003"},
      {"cItem", 1, "DateCreated", "1/15/2003", "1/15/2003"},
      {"cItem", 2, "DateCreated", "12:00:00 AM", ""},
      {"cLogLink", 1, "DateActiveChanged", "1/15/2003 10:30:00 AM", "1/15/2003"},
      {"cSitePlanLogLink", 600, "DateCreated", "5/6/2003 2:15:00 PM", "5/6/2003"},
      {"cSitePlanLogLink", 601, "DateCreated", "12:00:00 AM", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.record) + " " + c.column);
    ObjectPtr o = Create(c.record);
    com::CallMethod(*o, "Load", {Variant(c.key)});
    EXPECT_EQ(com::GetProperty(*o, c.column), Variant(c.text));
    EXPECT_EQ(com::GetProperty(*o, std::string("Format") + c.column), Variant(c.shown));
  }
  // A new record's "" is no date.
  for (const char* record : {"cItem", "cLogLink", "cSitePlanLogLink"}) {
    ObjectPtr o = Create(record);
    // The zero date above converts and is shown empty; empty text does not convert at all and
    // raises the mismatch.
    EXPECT_EQ(Caught([&] { com::GetProperty(*o, "FormatDateCreated"); }).number(),
              errors::kTypeMismatch);
  }
}

TEST_F(RecordDetailsTest, ANewPlacementSendsItsEmptyDateAndGetsTheTimeOfItsInsert) {
  cSitePlanLogLink link;
  link.Put("fkSitePlanID", Variant(103));
  link.Put("fkItemID", Variant(2));
  link.Put("Coordinate", Variant(44));
  // Looks at the parameters before the save runs: the unset date goes out as empty text and not as
  // a null.
  auto cmd = SaveCommand(link, "Q5_SitePlanItemSave");
  EXPECT_EQ(cmd->Parameters()["@DateCreated"].Value(), Variant(""));
  link.Save();
  EXPECT_EQ(link.Value("Coordinate"), Variant(44));
  // The record's own empty text would raise a type mismatch here, so a day shows that Save brought
  // back the stored date.
  EXPECT_NE(link.FormatDate("DateCreated"), "");
  cSitePlanLogLinks placements;
  placements.LoadByfkSitePlanID(103);
  EXPECT_EQ(placements.Count(), 1);
}

TEST_F(RecordDetailsTest, TheAttributeValueIsSentOnlyWhileItsFlagIsClear) {
  struct Case {
    std::function<void(cItemAttribute&)> change;
    const char* stored;  // AttributeValue in the table afterwards
  };
  // A new attribute starts with its flag set, so putting nothing stores NULL. Put clears the flag,
  // even for "", which is stored as empty text. In the last case the flag is set after "red" and
  // wins: NULL is stored.
  const Case cases[] = {
      {[](cItemAttribute&) {}, "NULL"},
      {[](cItemAttribute& a) { a.Put("AttributeValue", Variant("")); }, ""},
      {[](cItemAttribute& a) { a.Put("AttributeValue", Variant("red")); }, "red"},
      {[](cItemAttribute& a) {
         a.Put("AttributeValue", Variant("red"));
         a.PutNullFlag("AttributeValue", true);
       },
       "NULL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    cItemAttribute attribute;
    attribute.Put("fkSiteItemID", Variant(501));
    attribute.Put("crAttribute", Variant("COLOR"));
    c.change(attribute);
    std::int32_t key = attribute.Save(false);
    EXPECT_EQ(db().Query("SELECT AttributeValue FROM ItemAttribute WHERE pkItemAttributeID = " +
                         std::to_string(key))[0][0],
              c.stored);
  }
  cItemAttribute emptied;
  emptied.Put("AttributeValue", Variant("red"));
  EXPECT_FALSE(emptied.NullFlag("AttributeValue"));
  emptied.PutNullFlag("AttributeValue", true);
  // Setting the flag also empties the value the object held.
  EXPECT_EQ(emptied.Value("AttributeValue"), Variant(""));
}

TEST_F(RecordDetailsTest, ANullAttributeValueKeepsWhatTheObjectHeld) {
  cItemAttribute attribute;
  attribute.Load(700);
  EXPECT_EQ(attribute.Value("AttributeValue"), Variant("30 ft"));
  EXPECT_FALSE(attribute.NullFlag("AttributeValue"));
  // Loaded again without an activation in between: no Setup runs first.
  attribute.Load(701);
  EXPECT_EQ(attribute.Value("crAttribute"), Variant("COLOR"));
  // Row 701 has a null value: the reader sets the flag and leaves the "30 ft" of row 700 in place,
  // so the flag, not the value, tells what the row holds.
  EXPECT_EQ(attribute.Value("AttributeValue"), Variant("30 ft"));
  EXPECT_TRUE(attribute.NullFlag("AttributeValue"));
  cItemAttribute fresh;
  // A new object has nothing to keep, so the same row leaves its initial empty text.
  fresh.Load(701);
  EXPECT_EQ(fresh.Value("AttributeValue"), Variant(""));
  EXPECT_TRUE(fresh.NullFlag("AttributeValue"));
}

TEST_F(RecordDetailsTest, DeleteOfAnotherKeyLeavesTheOwnRecordAndFields) {
  cLog log;
  log.Load(800);
  log.Delete(802);
  EXPECT_EQ(log.Key(), 800);
  EXPECT_EQ(log.Value("fkLogLinkID"), Variant(1));
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM Log"), "2");
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM Log WHERE pkLogID = 802"), "0");
  // 0 stands for the record's own key, here still 800, which is why that row goes only now.
  com::CallMethod(log, "Delete", {Variant(0)});
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM Log WHERE pkLogID = 800"), "0");
}

}  // namespace
}  // namespace zv::siteplans
