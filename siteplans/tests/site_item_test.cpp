// Site items and log pages beyond their column tables: the maintenance-log
// entries they hand out, the drop-down recordset the caller reads and closes,
// the columns a save leaves out, a save whose reload fails, and that the
// lists of the log classes hold item and site-item objects.
#include <gtest/gtest.h>

#include "platform/automation/conversions.h"
#include "siteplans/log_link.h"
#include "siteplans/log_page.h"
#include "siteplans/site_item.h"
#include "siteplans/tests/items_testing.h"

namespace zv::siteplans {
namespace {

using automation::ObjectPtr;
using automation::Variant;
using core::testing::As;
using core::testing::Caught;
using testing::SiteClassesTest;
namespace errors = automation::errors;

// The cases run site items, log pages and their lists against rows of the test database. Traced
// collects the commands that a call sends, which shows the stored procedures that ran, their
// number and their order. Lists come either from a loader called with a key or from a property of
// a loaded item, and Keys reduces such a list to its entries' keys for comparison. Where two
// classes must behave alike, one loop creates each by name. Failures are checked by error number
// and source and by the entries left in the log sink.
class SiteItemsTest : public SiteClassesTest {
 protected:
  static std::vector<std::int32_t> Keys(const ObjectPtr& list) {
    std::vector<std::int32_t> keys;
    // The keys keep the order of enumeration, so a comparison with an expected vector checks the
    // sorting as well as the membership.
    com::ForEach(*list,
                 [&](const Variant& entry) { keys.push_back(As(com::ToObject(entry)).Key()); });
    return keys;
  }
};

TEST_F(SiteItemsTest, LogMaintsAreTheEntriesOfTheSiteItemLoadedAnewOnEveryRead) {
  ZV_REQUIRE_CLASS("cLogMaints");
  for (const char* record : {"cSiteItem", "cLogPage"}) {
    SCOPED_TRACE(record);
    ObjectPtr item = Create(record);
    com::CallMethod(*item, "Load", {Variant(500)});
    Variant first, second;
    // Both reads fall in one trace: two commands and two different objects show that the property
    // keeps no list between reads.
    auto commands = Traced([&] {
      first = com::GetProperty(*item, "oLogMaints");
      second = com::GetProperty(*item, "oLogMaints");
    });
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].text, "Q5_LogMaintsLoadByfkSiteItemID");
    EXPECT_EQ(commands[1].text, "Q5_LogMaintsLoadByfkSiteItemID");
    EXPECT_NE(com::ToObject(first), com::ToObject(second));
    EXPECT_EQ(com::ToObject(first)->GetClassInfo().name(), "cLogMaints");
    EXPECT_EQ(Keys(com::ToObject(first)), (std::vector<std::int32_t>{901, 900}));
    // The list takes the site item's key as it stands ("default" after a load).
    EXPECT_EQ(com::GetProperty(*com::ToObject(first), "ConnKey"),
              com::GetProperty(*item, "ConnKey"));
  }
}

TEST_F(SiteItemsTest, GeneralLogMaintsAreThoseOfThePlanThatNameNoSiteItem) {
  ZV_REQUIRE_CLASS("cLogMaints");
  // Items 500 and 501 stand on the same plan and 502 on another, so the first two must share their
  // general entries while the third gets its own.
  cSiteItem a, b, other;
  a.Load(500);
  b.Load(501);
  other.Load(502);
  auto commands = Traced([&] { a.oGeneralLogMaints(); });
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].text, "Q5_LogMaintsLoadGeneral");
  EXPECT_EQ(Keys(a.oGeneralLogMaints()), (std::vector<std::int32_t>{903, 902}));
  EXPECT_EQ(Keys(b.oGeneralLogMaints()), Keys(a.oGeneralLogMaints()));
  EXPECT_EQ(Keys(other.oGeneralLogMaints()), (std::vector<std::int32_t>{905}));
  // A fresh site item asks for key 0 and plan 0, with its key "" unchanged.
  cSiteItem fresh;
  EXPECT_EQ(com::GetProperty(*fresh.oLogMaints(), "ConnKey"), Variant(""));
  // Key 0 is a real query and not a shortcut to an empty list: it finds 903, which is also among
  // the general entries of item 500. Plan 0 finds nothing.
  EXPECT_EQ(Keys(fresh.oLogMaints()), (std::vector<std::int32_t>{903}));
  EXPECT_TRUE(Keys(fresh.oGeneralLogMaints()).empty());
}

TEST_F(SiteItemsTest, TheDropDownHandsTheCallerAnOpenRecordsetAndLeavesTheList) {
  struct Case {
    const char* list;
    const char* procedure;
  };
  for (const Case& c : {Case{"cSiteItems", "Q5_SiteItemsLoadBySitePlanIDDropDown"},
                        Case{"cLogPages", "Zv_SiteItemsLoadBySitePlanIDDropDown"}}) {
    SCOPED_TRACE(c.list);
    ObjectPtr list = Create(c.list);
    // The list is filled from plan 102 and its one entry kept, so that the checks after the
    // drop-down for plan 100 can tell whether that same object is still in place.
    com::CallMethod(*list, "LoadByfkSitePlanID", {Variant(102)});
    ObjectPtr kept = com::ToObject(com::GetProperty(*list, "Item", {Variant(1)}));
    Variant rows;
    auto commands = Traced(
        [&] { rows = com::CallMethod(*list, "LoadBySitePlanIDDropDown", {Variant("100")}); });
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].text, c.procedure);
    EXPECT_EQ(commands[0].parameters, "@SitePlanID");
    auto& collection = dynamic_cast<core::EntityCollection&>(*list);
    // A successful drop-down leaves no command on the list, whereas a key that cannot be converted
    // leaves the earlier command there, as the next test shows.
    EXPECT_EQ(collection.command(), nullptr);
    EXPECT_EQ(collection.Count(), 1);
    EXPECT_EQ(collection.ItemObject(1), kept);
    // The caller reads the rows and closes the recordset.
    auto rs = std::dynamic_pointer_cast<ado::Recordset>(com::ToObject(rows));
    ASSERT_NE(rs, nullptr);
    ASSERT_EQ(rs->State(), ado::adStateOpen);
    std::vector<std::string> names;
    for (; !rs->Eof(); rs->MoveNext()) {
      names.push_back(automation::ToText(rs->Fields()["pkSiteItemID"].Value()) + " " +
                      automation::ToText(rs->Fields()["Item"].Value()));
    }
    // The rows follow the item names and not the keys, so 501 comes before 500.
    EXPECT_EQ(names,
              (std::vector<std::string>{"501 Dumpster", "500 Light Pole", "503 O'Neil Bench"}));
    rs->Close();
    EXPECT_EQ(rs->State(), ado::adStateClosed);
  }
}

TEST_F(SiteItemsTest, ADropDownKeyThatIsNoNumberRaisesUnloggedAndKeepsTheCommand) {
  cSiteItems list;
  list.LoadByfkSitePlanID(100);
  // The text contains digits but is no number as a whole, so the call fails instead of picking out
  // 100. The three entries loaded before stay in the list.
  automation::Error e = Caught([&] { list.LoadBySitePlanIDDropDown("plan 100"); });
  EXPECT_NE(e.number(), errors::kComponentFailure);
  EXPECT_NE(list.command(), nullptr);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_TRUE(Sink().entries().empty());
  // A plan without site items answers an open recordset at its end.
  ado::RecordsetPtr rs = list.LoadBySitePlanIDDropDown("103");
  EXPECT_TRUE(rs->Eof());
  rs->Close();
}

TEST_F(SiteItemsTest, TheActiveFlagAndTheItemNameAreNeverSaved) {
  cSiteItem item;
  item.Load(500);
  EXPECT_EQ(item.Value("Item"), Variant("Light Pole"));
  EXPECT_EQ(item.Value("IsActive"), Variant(true));
  // Both changes are made in the object, but only fkItemID reaches the database. The flag and the
  // name belong to the item that the key points to, so the reload brings them from item 2.
  item.Put("IsActive", Variant(false));
  item.Put("fkItemID", Variant(2));
  item.Save();
  // The reload shows the flag and name of the item now placed.
  EXPECT_EQ(item.Value("Item"), Variant("Dumpster"));
  EXPECT_EQ(item.Value("IsActive"), Variant(true));
  // The flag is read from the Item table as well, because a save that passed the false value on
  // could have switched off the item itself for every plan that uses it.
  EXPECT_EQ(db().QueryValue("SELECT IsActive FROM Item WHERE pkItemID = 1"), "1");
}

TEST_F(SiteItemsTest, AFreshSiteItemSendsTheZeroDateAndGetsTheTimeOfItsInsert) {
  cSiteItem item;
  item.Put("fkSitePlanID", Variant(102));
  item.Put("fkItemID", Variant(4));
  // Passing false skips the reload. The object learns its new key but keeps the zero date,
  // although the row has received a real one.
  std::int32_t key = item.Save(false);
  EXPECT_EQ(item.Key(), key);
  EXPECT_EQ(item.Value("DateCreated"), Variant(automation::Date{0.0}));
  std::string stored = db().QueryValue("SELECT DateCreated FROM SiteItem WHERE pkSiteItemID = " +
                                       std::to_string(key));
  // This compares texts, which works because the year comes first. The zero date falls in 1899 and
  // would fail the check.
  EXPECT_GT(stored, "2000-01-01");
  // A row with no date leaves the zero date on a fresh object.
  cSiteItem undated;
  undated.Load(502);
  EXPECT_EQ(undated.Value("DateCreated"), Variant(automation::Date{0.0}));
}

TEST_F(SiteItemsTest, AReloadThatFailsIsReportedTwice) {
  // Only the load procedure is broken, so the row is still saved and the failure comes from the
  // reload that Save does by default.
  ReplaceProcedure("Q5_SiteItemLoad",
                   "SELECT nosuchcolumn FROM SiteItem WHERE pkSiteItemID = @Key;");
  cSiteItem item;
  item.Put("fkSitePlanID", Variant(100));
  automation::Error e = Caught([&] { item.Save(); });
  EXPECT_EQ(e.number(), errors::kComponentFailure);
  EXPECT_EQ(e.source(), "SiteItem.DoSave");
  // The error passes through two handlers: Load logs it first, then DoSave logs it again and puts
  // its own name in the error that the caller sees. The order of the entries is therefore from the
  // inside out.
  ASSERT_EQ(Sink().entries().size(), 2u);
  EXPECT_NE(Sink().entries()[0].text.find("Module    : SiteItem.Load"), std::string::npos);
  EXPECT_NE(Sink().entries()[1].text.find("Module    : SiteItem.DoSave"), std::string::npos);
}

TEST_F(SiteItemsTest, TheLogListsHoldItemAndSiteItemObjectsThatUseTheirOwnProcedures) {
  cLogLinks links;
  links.Load();
  ASSERT_EQ(links.Count(), 5);
  ObjectPtr entry = links.ItemObject(1);
  EXPECT_EQ(entry->GetClassInfo().name(), "cItem");
  // Without the reload a save sends exactly one command, so the trace holds nothing but the save
  // procedure of cItem.
  auto saved = Traced([&] { com::CallMethod(*entry, "Save", {Variant(false)}); });
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].text, "Q5_ItemSave");

  cLogPages pages;
  // The list loads through a Zv_ procedure, yet its entries are cSiteItem objects that reload
  // through a Q5_ one. The procedure depends on the class of the object and not on the list that
  // holds it.
  auto loaded = Traced([&] { pages.LoadByfkSitePlanID(100); });
  EXPECT_EQ(loaded[0].text, "Zv_SiteItemsLoadByfkSitePlanID");
  ObjectPtr page = pages.ItemObject(1);
  EXPECT_EQ(page->GetClassInfo().name(), "cSiteItem");
  EXPECT_EQ(com::GetProperty(*page, "Item"), Variant("Light Pole"));
  auto reloaded = Traced([&] { com::CallMethod(*page, "Load", {Variant(500)}); });
  EXPECT_EQ(reloaded[0].text, "Q5_SiteItemLoad");
}

TEST_F(SiteItemsTest, ALogPageSavesAndReloadsThroughItsOwnProcedures) {
  cLogPage page;
  page.Put("fkSitePlanID", Variant(102));
  page.Put("fkItemID", Variant(2));
  auto commands = Traced([&] { page.Save(); });
  // Save without an argument writes the row and then reads it back, so two commands are expected,
  // in this order.
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].text, "Zv_SiteItemSave");
  EXPECT_EQ(commands[1].text, "Zv_SiteItemLoad");
  // The name was never put in the object, so it can only have come from the reload.
  EXPECT_EQ(page.Value("Item"), Variant("Dumpster"));
  // The same record, seen as a site item.
  cSiteItem item;
  item.Load(page.Key());
  EXPECT_EQ(item.Value("fkSitePlanID"), Variant(102));
}

}  // namespace
}  // namespace zv::siteplans
