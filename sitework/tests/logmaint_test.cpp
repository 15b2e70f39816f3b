// The maintenance log against the seeded catalogue: the entry's column rules,
// status, image and vendor-part members, the entry lists, the road of a page
// that shows a site item's history, and the vendor-part lines.
#include "sitework/logmaint.h"

#include <gtest/gtest.h>

#include "platform/automation/conversions.h"
#include "platform/complus/context.h"
#include "sitework/tests/sitework_testing.h"

namespace zv::sitework {
namespace {

using automation::Currency;
using automation::Date;
using automation::Error;
using automation::Variant;
using core::testing::Caught;
using testing::SiteworkTest;
namespace errors = automation::errors;
using Names = std::set<std::string>;

// The joined columns that the shorter detail row leaves out.
const char* const kNotInDetail[] = {"Client", "Logo",  "EmergencyPhone", "DateInsured", "Vaddr1",
                                    "Vaddr2", "Vcity", "Vstate",         "Vzip",        "Vfax"};

// Tests the log entry, its lists and its part lines at three levels: objects called directly, the
// same members called by name as a page calls them, and the stored rows read back through db().
// Rows supplies an open recordset for tests that call the row readers themselves, and KeysOf turns
// a collection into its keys in list order.
class LogMaintTest : public SiteworkTest {
 protected:
  // An open recordset on a procedure called with @Key.
  ado::RecordsetPtr Rows(const std::string& procedure, int key) {
    // Follows the usual ADO order: connection, command type and text, then the parameter, then
    // Open. The recordset comes back on its first row, ready for a reader that does not move it.
    auto cmd = std::make_shared<ado::Command>();
    cmd->ActiveConnection(ConnectionString());
    cmd->CommandType(ado::adCmdStoredProc);
    cmd->CommandText(procedure);
    cmd->Parameters().Append(
        cmd->CreateParameter("@Key", ado::adInteger, ado::adParamInput, 0, Variant(key)));
    auto rs = std::make_shared<ado::Recordset>();
    rs->CursorLocation(ado::adUseClient);
    rs->Open(cmd);
    return rs;
  }
  // The keys of a collection's items, in order.
  static std::vector<int> KeysOf(const core::EntityCollection& c) {
    std::vector<int> keys;
    // Items count from 1. An item of another class makes the reference cast throw.
    for (int i = 1; i <= c.Count(); ++i) {
      keys.push_back(dynamic_cast<core::EntityObject&>(*c.ItemObject(i)).Key());
    }
    return keys;
  }
};

TEST_F(LogMaintTest, ANewEntryIsAnOpenGeneralEntry) {
  cLogMaint m;
  EXPECT_EQ(m.Value("crStatus"), Variant("Open"));
  EXPECT_EQ(m.Value("fkSiteItemID"), Variant(0));
  // The site item is 0 and yet not null. A general entry is stored with a real 0, so the flag must
  // start as false.
  EXPECT_FALSE(m.NullFlag("fkSiteItemID"));
  for (const char* flagged : {"MaintDescription", "MaintDate", "DateClosed", "DateInvoiced",
                              "GLCode", "StampCreated", "StampModified"}) {
    EXPECT_TRUE(m.NullFlag(flagged)) << flagged;
  }
  // Here a zero date is shown as an empty text, not as 12/30/1899.
  for (const char* date : {"DateChanged", "DateCreated", "DateClosed", "DateInvoiced"}) {
    EXPECT_EQ(m.FormatDate(date), "") << date;
  }
  EXPECT_EQ(m.FormatMaintDate(), "");
  EXPECT_EQ(m.FormatWarranty(), "No");
  EXPECT_EQ(m.FormatPaid(), "No");
  // Setup called again keeps the flag false, and keeps the image and address.
  m.Load(1);
  // Entry 1 fills the fields first, so the checks can tell what Setup resets from what it leaves.
  // Client is emptied and the status goes from Closed back to Open, while the image name and the
  // vendor address survive.
  m.PutNullFlag("fkSiteItemID", true);
  m.Setup();
  EXPECT_FALSE(m.NullFlag("fkSiteItemID"));
  EXPECT_EQ(m.Value("ImageName"), Variant("e1.png"));
  EXPECT_EQ(m.Value("Vaddr1"), Variant("1 Volt Way"));
  EXPECT_EQ(m.Value("Client"), Variant(""));
  EXPECT_EQ(m.Value("crStatus"), Variant("Open"));
}

TEST_F(LogMaintTest, TheStatusRuleTurnsAnEmptyStatusIntoOpen) {
  cLogMaint m;
  Text closed = "Closed";
  // The text is passed by reference because the rule may change it: an empty text comes back to
  // the caller as "Open". Any other text is kept as it is, its case included.
  m.crStatus(closed);
  EXPECT_EQ(m.Value("crStatus"), Variant("Closed"));
  Text empty;
  m.crStatus(empty);
  EXPECT_EQ(m.Value("crStatus"), Variant("Open"));
  EXPECT_EQ(empty, "Open");
  Text lower = "open";
  m.crStatus(lower);
  EXPECT_EQ(m.Value("crStatus"), Variant("open"));
  // An empty status read from the database stays; writing "" over it changes nothing.
  db().Exec("UPDATE LogMaint SET crStatus = '' WHERE pkLogMaintID = 2");
  cLogMaint loaded;
  loaded.Load(2);
  EXPECT_EQ(loaded.Value("crStatus"), Variant(""));
  // The outcome depends on the status already held. Writing "" over "Closed" gives "Open", but ""
  // over "" counts as no change, so neither the object nor the caller's text is altered.
  Text again;
  loaded.crStatus(again);
  EXPECT_EQ(loaded.Value("crStatus"), Variant(""));
  EXPECT_EQ(again, "");
  // Late-bound, the caller's variable is written back.
  ObjectPtr page = com::CreateObject("Ziveviza.cLogMaint");
  // The arguments live in a named vector because the result is read back from args[0]. Putting
  // Invoiced first shows that the final "Open" comes from the rule and is not just the status of a
  // new entry.
  std::vector<Variant> args = {Variant("Invoiced")};
  com::Invoke(*page, "crStatus", com::MemberKind::PropertyPut, args);
  args = {Variant("")};
  com::Invoke(*page, "crStatus", com::MemberKind::PropertyPut, args);
  EXPECT_EQ(args[0], Variant("Open"));
  EXPECT_EQ(com::GetProperty(*page, "crStatus"), Variant("Open"));
}

TEST_F(LogMaintTest, TheSiteItemFlagFollowsTheValue) {
  cLogMaint m;
  // Writing this key also sets its flag: 0 means null, any other number tried here means not null.
  // The link runs one way, as setting the flag leaves the number alone.
  m.fkSiteItemID(0);
  EXPECT_TRUE(m.NullFlag("fkSiteItemID"));
  m.fkSiteItemID(25);
  EXPECT_FALSE(m.NullFlag("fkSiteItemID"));
  // The flag alone changes only the flag, and the key is sent either way.
  m.PutNullFlag("fkSiteItemID", true);
  EXPECT_EQ(m.Value("fkSiteItemID"), Variant(25));
  EXPECT_TRUE(Assigned(m, "Q5_LogMaintSave").contains("@fkSiteItemID"));
  ObjectPtr page = com::CreateObject("Ziveviza.cLogMaint");
  com::PutProperty(*page, "fkSiteItemID", 0);
  EXPECT_EQ(com::GetProperty(*page, "fkSiteItemID_Null"), Variant(true));
  // The late-bound put accepts the number as text, and the flag follows the converted value.
  com::PutProperty(*page, "fkSiteItemID", "501");
  EXPECT_EQ(com::GetProperty(*page, "fkSiteItemID_Null"), Variant(false));
}

TEST_F(LogMaintTest, NullFlagsOfDatesAndFormattedDates) {
  cLogMaint m;
  m.Put("MaintDate", Variant(automation::MakeDate(2024, 3, 5, 14, 30)));
  EXPECT_FALSE(m.NullFlag("MaintDate"));
  EXPECT_EQ(m.FormatMaintDate(), "3/5/2024");
  // Setting the flag overwrites the date with day 2, and the formatter goes by the value alone. So
  // a date made null by its flag shows as 1/1/1900, while one read as null into a new entry keeps
  // day 0 and shows as an empty text.
  m.PutNullFlag("MaintDate", true);
  EXPECT_EQ(m.Value("MaintDate"), Variant(Date{2.0}));
  EXPECT_EQ(m.FormatMaintDate(), "1/1/1900");
  // A null date read into a new entry sets the flag and keeps the zero date.
  cLogMaint loaded;
  loaded.Load(5);
  EXPECT_TRUE(loaded.NullFlag("MaintDate"));
  EXPECT_EQ(loaded.FormatMaintDate(), "");
  m.Put("isWarranty", true);
  EXPECT_EQ(m.FormatWarranty(), "Yes");
  EXPECT_EQ(com::GetProperty(m, "FormatPaid"), Variant("No"));
}

TEST_F(LogMaintTest, LoadReadsTheEntryWithItsJoinedColumns) {
  cLogMaint m;
  m.Load(1);
  const struct {
    const char* column;
    Variant value;
  } expected[] = {
      {"pkLogMaintID", Variant(1)},
      {"fkSiteItemID", Variant(501)},
      {"fkVendorID", Variant(1)},
      {"MaintDescription", Variant("New ballast")},
      {"MaintDate", Variant(automation::MakeDate(2024, 3, 5))},
      {"DateCreated", Variant(automation::MakeDate(2024, 3, 1, 10))},
      {"fkSitePlanID", Variant(100)},
      {"GLCode", Variant("GL-7")},
      {"isWarranty", Variant(true)},
      {"isPaid", Variant(false)},
      {"crStatus", Variant("Closed")},
      {"ImageName", Variant("e1.png")},
      {"Vendor", Variant("Bright Lights")},
      {"Item", Variant("Light Pole")},
      {"Client", Variant("Acme Retail")},
      {"Logo", Variant("acme.png")},
      {"EmergencyPhone", Variant("555-0911")},
      {"DateInsured", Variant("12/31/2024")},
      {"Property", Variant("Main Street Plaza")},
      {"SitePlanType", Variant("LOT")},
      {"Vaddr1", Variant("1 Volt Way")},
      {"Vaddr2", Variant("Suite 2")},
      {"Vcity", Variant("Springfield")},
      {"Vstate", Variant("IL")},
      {"Vzip", Variant("62701")},
      {"Vfax", Variant("555-0101")},
      {"StampCreated", Variant("created by ann")},
      {"StampModified", Variant("")},
  };
  // The table mixes columns of the entry with those joined from the vendor, client, property and
  // site item. A failure names the column at fault.
  for (const auto& e : expected) EXPECT_EQ(m.Value(e.column), e.value) << e.column;
  EXPECT_EQ(m.FormatDate("DateClosed"), "3/10/2024");
  EXPECT_TRUE(m.NullFlag("DateInvoiced"));
  EXPECT_FALSE(m.NullFlag("GLCode"));
  // The stamps' flags stay as Setup left them.
  EXPECT_TRUE(m.NullFlag("StampCreated"));
  EXPECT_TRUE(m.NullFlag("StampModified"));
}

TEST_F(LogMaintTest, SaveSendsStampsOnlyOnceTheyAreWritten) {
  cLogMaint m;
  m.Load(1);
  // DateInvoiced is missing because it is null in the row. Both stamps are missing because loading
  // leaves their flags true, even though StampCreated holds a text.
  EXPECT_EQ(Assigned(m, "Q5_LogMaintSave"),
            (Names{"@pkLogMaintID", "@fkSiteItemID", "@fkVendorID", "@MaintDescription",
                   "@MaintDate", "@DateChanged", "@DateCreated", "@fkSitePlanID", "@DateClosed",
                   "@GLCode", "@isWarranty", "@isPaid", "@crStatus", "@ImageName"}));
  EXPECT_EQ(m.Save(), 1);
  // A stamp that is not sent leaves the stored one untouched, so an ordinary save cannot wipe it.
  EXPECT_EQ(db().QueryValue("SELECT StampCreated FROM LogMaint WHERE pkLogMaintID = 1"),
            "created by ann");
  // Writing the stamp clears its flag, and that alone brings the parameter into the save.
  m.Put("StampModified", "changed by bob");
  EXPECT_TRUE(Assigned(m, "Q5_LogMaintSave").contains("@StampModified"));
  m.Save(false);
  EXPECT_EQ(db().QueryValue("SELECT StampModified FROM LogMaint WHERE pkLogMaintID = 1"),
            "changed by bob");
}

TEST_F(LogMaintTest, SavingANewEntryInsertsAndReloadsIt) {
  cLogMaint m;
  // A new entry sends its site item although it is 0, and leaves out the description, dates and
  // code that are still flagged null.
  EXPECT_EQ(Assigned(m, "Q5_LogMaintSave"),
            (Names{"@pkLogMaintID", "@fkSiteItemID", "@fkVendorID", "@DateChanged", "@DateCreated",
                   "@fkSitePlanID", "@isWarranty", "@isPaid", "@crStatus", "@ImageName"}));
  m.Put("fkSitePlanID", 100);
  m.Put("fkVendorID", 2);
  m.Put("MaintDescription", "Replace lens");
  int key = m.Save();
  // Six entries are seeded, so a key above 6 proves an insert and not an update.
  EXPECT_GT(key, 6);
  EXPECT_EQ(m.Key(), key);
  // Reloaded: the joined columns came back, and the general entry sent 0.
  EXPECT_EQ(m.Value("Vendor"), Variant("O'Neil Electric"));
  EXPECT_EQ(m.Value("Client"), Variant("Acme Retail"));
  EXPECT_EQ(m.Value("crStatus"), Variant("Open"));
  // The test never put a creation date, so the one shown here came about through the save.
  EXPECT_NE(m.FormatDate("DateCreated"), "");
  EXPECT_EQ(db().QueryValue("SELECT fkSiteItemID FROM LogMaint WHERE pkLogMaintID = " +
                            std::to_string(key)),
            "0");
  cLogMaint quick;
  quick.Put("fkSitePlanID", 100);
  // With false the save skips the reload. The object takes its new key, but the joined columns
  // stay empty until it is loaded.
  int other = quick.Save(false);
  EXPECT_EQ(quick.Key(), other);
  EXPECT_EQ(quick.Value("Client"), Variant(""));
}

TEST_F(LogMaintTest, TheDetailRowLeavesTheClientAndVendorAddressUnread) {
  cLogMaint m;
  ado::RecordsetPtr rs = Rows("Q5_LogMaintLoad", 1);
  m.ReadRowDetail(rs);
  // The reader leaves the recordset on its row. Moving on is the task of whoever runs the loop,
  // and this is why the full reader below can take the same row again.
  EXPECT_FALSE(rs->Eof());
  for (const char* column : kNotInDetail) EXPECT_EQ(m.Value(column), Variant("")) << column;
  EXPECT_EQ(m.Value("Property"), Variant("Main Street Plaza"));
  EXPECT_EQ(m.Value("SitePlanType"), Variant("LOT"));
  EXPECT_EQ(m.Value("StampCreated"), Variant("created by ann"));
  EXPECT_EQ(m.Key(), 1);
  // The full reader on the same row takes them.
  m.ReadRow(rs);
  EXPECT_EQ(m.Value("Vcity"), Variant("Springfield"));
}

TEST_F(LogMaintTest, ARecordsetLackingColumnsIsReadWithoutError) {
  ado::Rowset rows;
  rows.columns = {{"pkLogMaintID", ado::adInteger}, {"MaintDescription", ado::adVarChar}};
  // The values lie flat in column order, so these two make one row.
  rows.values = {Variant(9), Variant("Only two")};
  auto rs = std::make_shared<ado::Recordset>();
  rs->Open(std::move(rows));
  cLogMaint m;
  m.Put("GLCode", "kept");
  EXPECT_NO_THROW(m.ReadRow(rs));
  EXPECT_EQ(m.Key(), 9);
  EXPECT_EQ(m.Value("MaintDescription"), Variant("Only two"));
  // A column that the row lacks leaves its field as it was, so the code put beforehand is still
  // there. The detail reader even accepts a null recordset.
  EXPECT_EQ(m.Value("GLCode"), Variant("kept"));
  EXPECT_NO_THROW(m.ReadRowDetail(rs));
  EXPECT_NO_THROW(m.ReadRowDetail(nullptr));
}

TEST_F(LogMaintTest, TheFirstReadAfterActivationRunsTheClassSetup) {
  // The object is created while the activity is open, which puts off its class setup until the
  // first read. Whatever a caller writes before that read is lost: the status Closed set here ends
  // as Open.
  complus::Activity activity;
  ObjectPtr obj = com::CreateObject("Ziveviza.cLogMaint");
  auto& m = dynamic_cast<cLogMaint&>(*obj);
  EXPECT_FALSE(m.setup_done());
  m.PutNullFlag("fkSiteItemID", true);
  m.Put("crStatus", "Closed");
  // A row without the site-item column leaves the flag as Setup gives it.
  ado::Rowset rows;
  // The row holds nothing but the key, so the flag and the status checked afterwards can only come
  // from Setup.
  rows.columns = {{"pkLogMaintID", ado::adInteger}};
  rows.values = {Variant(4)};
  auto rs = std::make_shared<ado::Recordset>();
  rs->Open(std::move(rows));
  com::CallMethod(m, "ReadRow", {Variant(rs)});
  EXPECT_TRUE(m.setup_done());
  EXPECT_FALSE(m.NullFlag("fkSiteItemID"));
  EXPECT_EQ(m.Value("crStatus"), Variant("Open"));
}

TEST_F(LogMaintTest, ImageMembersWorkOnTheDatabaseOnly) {
  cLogMaint m;
  m.Load(1);
  // Clears the stored name of the entry that the object holds. The object keeps e1.png, so its
  // next save would send that name again.
  m.ClearImage();
  EXPECT_EQ(db().QueryValue("SELECT ImageName FROM LogMaint WHERE pkLogMaintID = 1"), "NULL");
  EXPECT_EQ(m.Value("ImageName"), Variant("e1.png"));
  // The key arrives as text, and the object moves to that entry: its key becomes 3 while its image
  // name remains that of entry 1. Only the stored row gets the new name.
  EXPECT_EQ(m.SaveImage("3", "three.png"), 3);
  EXPECT_EQ(m.Key(), 3);
  EXPECT_EQ(m.Value("ImageName"), Variant("e1.png"));
  EXPECT_EQ(db().QueryValue("SELECT ImageName FROM LogMaint WHERE pkLogMaintID = 3"), "three.png");
  // A fraction rounds to even: 2.5 is entry 2.
  EXPECT_EQ(m.SaveImage("2.5", "two.png"), 2);
  // The three refusals have different causes but one error: a text that is no number, a key
  // without an entry, and a number above the 32-bit limit of 2147483647.
  for (const char* bad : {"abc", "999", "3000000000"}) {
    Error e = Caught([&] { m.SaveImage(bad, "x.png"); });
    EXPECT_EQ(e.number(), errors::kComponentFailure) << bad;
    EXPECT_EQ(e.source(), "LogMaint.DoSaveImage") << bad;
  }
  // Delete of another key leaves this object alone.
  m.Delete(5);
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM LogMaint WHERE pkLogMaintID = 5"), "0");
  // The key is still 2, from the last image save that succeeded; the refused ones did not move it.
  // The Delete without an argument therefore removes entry 2, and no part lines of it remain.
  EXPECT_EQ(m.Key(), 2);
  m.Delete();
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM LogMaint WHERE pkLogMaintID = 2"), "0");
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM LogMaintVendorPart WHERE fkLogMaintID = 2"), "0");
}

TEST_F(LogMaintTest, FailuresReportUnderTheirLabels) {
  // The replacement texts still use @Key as the real procedures do and fail because the table does
  // not exist.
  ReplaceProcedure("Q5_LogMaintLoad", "SELECT * FROM NoSuchTable WHERE 0 = @Key;");
  ReplaceProcedure("Q5_LogMaintClearImage", "UPDATE NoSuchTable SET x = 1 WHERE 0 = @Key;");
  cLogMaint m;
  EXPECT_EQ(Caught([&] { m.Load(1); }).source(), "LogMaint.Load");
  EXPECT_EQ(Caught([&] { m.ClearImage(1); }).source(), "LogMaint.ClearImage");
  // The reload of a save fails too: reported twice, raised as the save's.
  Error e = Caught([&] { m.Save(); });
  EXPECT_EQ(e.source(), "LogMaint.DoSave");
  auto entries = Sink().entries();
  // Four reports from three calls: Load, ClearImage, then the reload inside Save under the label
  // of Load, and last the save itself. The page sees only the outermost label.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_NE(entries[0].text.find("Module    : LogMaint.Load"), std::string::npos);
  EXPECT_NE(entries[1].text.find("Module    : LogMaint.ClearImage"), std::string::npos);
  EXPECT_NE(entries[3].text.find("Module    : LogMaint.DoSave"), std::string::npos);
}

TEST_F(LogMaintTest, TheEntryListsSelectByTheirKeys) {
  const struct {
    const char* loader;
    int key;
    std::vector<int> keys;
  } cases[] = {
      {"LoadByfkSiteItemID", 501, {1}},
      {"LoadByfkSiteItemID", 999, {}},
      {"LoadByGeneral", 100, {2}},
      {"LoadByGeneral", 200, {5}},
      {"LoadByfkSitePlanID", 100, {2, 1, 3}},
      {"LoadByfkSitePlanIDType", 100, {6, 2, 1, 3}},
      {"LoadByfkSitePlanIDType", 102, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.loader) + " " + std::to_string(c.key));
    ObjectPtr obj = com::CreateObject("Ziveviza.cLogMaints");
    com::CallMethod(*obj, c.loader, {Variant(c.key)});
    auto& list = dynamic_cast<cLogMaints&>(*obj);
    EXPECT_EQ(KeysOf(list), c.keys);
    // After a successful load the collection has let go of its command and recordset.
    EXPECT_EQ(list.command(), nullptr);
    EXPECT_EQ(list.recordset(), nullptr);
  }
  cLogMaints all;
  all.Load();
  EXPECT_EQ(all.Count(), 6);
}

TEST_F(LogMaintTest, DetailListsLeaveTheJoinedColumnsEmpty) {
  cLogMaints full;
  // This loader fills the items with the full reader, the site-plan loader with the shorter detail
  // reader. Code that shows client or vendor address data must pick a list of the first kind.
  full.LoadByfkSiteItemID(501);
  auto& complete = dynamic_cast<cLogMaint&>(*full.ItemObject(1));
  EXPECT_EQ(complete.Value("Client"), Variant("Acme Retail"));
  cLogMaints detail;
  detail.LoadByfkSitePlanID(100);
  for (int i = 1; i <= detail.Count(); ++i) {
    auto& m = dynamic_cast<cLogMaint&>(*detail.ItemObject(i));
    for (const char* column : kNotInDetail) EXPECT_EQ(m.Value(column), Variant("")) << column;
    EXPECT_EQ(m.Value("Property"), Variant("Main Street Plaza"));
  }
  // Without an open recordset the row loop ends at once.
  cLogMaints by_hand;
  EXPECT_NO_THROW(com::CallMethod(by_hand, "ReadRowDetails"));
  EXPECT_EQ(by_hand.Count(), 0);
}

TEST_F(LogMaintTest, ASecondLoaderReplacesTheItemsAndItemsTakeTheConnKey) {
  cLogMaints m;
  m.LoadByfkSitePlanID(100);
  // The second loader starts from an empty list, so the count drops from 3 to 1 instead of growing
  // to 4.
  EXPECT_EQ(m.Count(), 3);
  m.LoadByGeneral(100);
  EXPECT_EQ(m.Count(), 1);
  EXPECT_EQ(m.ConnKey(), "default");
  EXPECT_EQ(dynamic_cast<cLogMaint&>(*m.ItemObject(1)).ConnKey(), "default");
}

TEST_F(LogMaintTest, ALoaderFailureReachesThePageUnlogged) {
  ReplaceProcedure("Q5_LogMaintsLoadByfkSiteItemID", "SELECT * FROM NoSuchTable WHERE 0 = @pKey;");
  ReplaceProcedure("Q5_LogMaintsLoad", "SELECT * FROM NoSuchTable;");
  cLogMaints m;
  // The keyed loader lets the provider's error through without a label or a report, and its
  // command stays set. Load, tried afterwards on the same object, labels its failure and reports
  // it.
  EXPECT_EQ(Caught([&] { m.LoadByfkSiteItemID(501); }).number(), ado::errors::kProvider);
  EXPECT_TRUE(Sink().entries().empty());
  EXPECT_NE(m.command(), nullptr);
  EXPECT_EQ(Caught([&] { m.Load(); }).source(), "LogMaints.Load");
  EXPECT_EQ(Sink().entries().size(), 1u);
}

// The road of a page that shows the maintenance history of one site item,
// from the entry list of the site item on.
TEST_F(LogMaintTest, APageShowsTheMaintenanceHistoryOfASiteItem) {
  // Every step goes by name, as script code would call it, so a renamed or missing member breaks
  // this test even when the direct calls still compile.
  ObjectPtr history = com::CreateObject("Ziveviza.cLogMaints");
  com::PutProperty(*history, "ConnKey", "default");
  com::CallMethod(*history, "LoadByfkSiteItemID", {Variant(501)});
  ASSERT_EQ(com::GetProperty(*history, "Count"), Variant(1));
  // Item is the default member, as a page's history(1) reaches it.
  std::vector<Variant> first = {Variant(1)};
  ObjectPtr entry = com::ToObject(
      com::InvokeDispid(*history, com::DISPID_VALUE, com::MemberKind::PropertyGet, first));
  EXPECT_EQ(com::GetProperty(*entry, "FormatMaintDate"), Variant("3/5/2024"));
  EXPECT_EQ(com::GetProperty(*entry, "FormatDateClosed"), Variant("3/10/2024"));
  EXPECT_EQ(com::GetProperty(*entry, "FormatDateInvoiced"), Variant(""));
  EXPECT_EQ(com::GetProperty(*entry, "crStatus"), Variant("Closed"));
  EXPECT_EQ(com::GetProperty(*entry, "Vendor"), Variant("Bright Lights"));
  EXPECT_EQ(com::GetProperty(*entry, "EmergencyPhone"), Variant("555-0911"));
  EXPECT_EQ(com::GetProperty(*entry, "FormatWarranty"), Variant("Yes"));
  // The entry hands out its lines already loaded and passes its connection key on to them, so the
  // page needs no loader call of its own.
  ObjectPtr parts = com::ToObject(com::GetProperty(*entry, "oLogMaintVendorParts"));
  ASSERT_EQ(com::GetProperty(*parts, "Count"), Variant(2));
  ObjectPtr line = com::ToObject(com::GetProperty(*parts, "Item", {Variant(1)}));
  EXPECT_EQ(com::GetProperty(*line, "PartDescription"), Variant("Bulb 400W"));
  EXPECT_EQ(com::GetProperty(*line, "FormatAmount"), Variant("$25.00"));
  EXPECT_EQ(com::GetProperty(*parts, "ConnKey"), Variant("default"));
  // Each read hands out a new collection, loaded afresh.
  ObjectPtr again = com::ToObject(com::GetProperty(*entry, "oLogMaintVendorParts"));
  EXPECT_NE(again.get(), parts.get());
  // An entry without a key has no lines.
  cLogMaint fresh;
  // A new entry answers with an empty collection, not with a null object, so a page can read Count
  // without a check.
  EXPECT_EQ(com::GetProperty(*fresh.oLogMaintVendorParts(), "Count"), Variant(0));
}

TEST_F(LogMaintTest, TheDispatchInterfaceFollowsTheClassOrder) {
  cLogMaint m;
  std::vector<std::string> names;
  for (const com::Member& member : m.GetClassInfo().members()) {
    // Neighbouring members of one name, such as the get and the put of a property, are folded into
    // one. The same name further on would be listed again.
    if (names.empty() || names.back() != member.name) names.push_back(member.name);
  }
  // Must stop the test here, as the range below steps back 13 places from the end.
  ASSERT_GE(names.size(), 13u);
  EXPECT_EQ(std::vector<std::string>(names.end() - 13, names.end()),
            (std::vector<std::string>{"Item", "oLogMaintVendorParts", "Setup", "AddParameters",
                                      "Delete", "ClearImage", "Load", "Save", "SaveImage",
                                      "ReadRow", "ReadRowDetail", "ConnKey", "ConnString"}));
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
            (std::vector<std::string>{"pkLogMaintID", "ImageName", "Property"}));
  std::vector<std::string> collection;
  cLogMaints list;
  for (const com::Member& member : list.GetClassInfo().members()) {
    if (collection.empty() || collection.back() != member.name) {
      collection.push_back(member.name);
    }
  }
  // For the collection the whole list is compared, so adding, renaming or moving a member means
  // changing this text as well.
  EXPECT_EQ(collection, (std::vector<std::string>{
                            "Item", "Remove", "Count", "Load", "LoadBySearchCriteria",
                            "LoadByInvoiceSearchCriteria", "MarkInvoicesSent",
                            "LoadByInvoiceSendSearchCriteria", "LoadByfkSiteItemID",
                            "LoadByGeneral", "LoadByfkSitePlanID", "LoadByfkSitePlanIDType",
                            "NewEnum", "ReadRows", "ReadRowDetails", "ConnKey", "ConnString"}));
}

// ---------------------------------------------------------------------------
// The vendor parts used on an entry

TEST_F(LogMaintTest, AmountsAreShownAsUsCurrency) {
  // Currency counts ten-thousandths: 12345000 is 1234.50. Half a cent rounds up, so 50 gives $0.01
  // and 49 gives $0.00. Rounding comes before the sign and the grouping: -40 loses its brackets
  // because it rounds to zero, and 9999950, which is 999.995, gains a comma as $1,000.00.
  const struct {
    std::int64_t scaled;
    const char* text;
  } cases[] = {
      {0, "$0.00"},           {12345000, "$1,234.50"}, {-31000, "($3.10)"},
      {50, "$0.01"},          {49, "$0.00"},           {12345678910, "$1,234,567.89"},
      {9999950, "$1,000.00"}, {-40, "$0.00"},          {10000000000, "$1,000,000.00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatUsCurrency(Currency{c.scaled}), c.text) << c.scaled;
  }
}

TEST_F(LogMaintTest, APartLineKeepsItsAmountUnderItsFlag) {
  cLogMaintVendorPart line;
  EXPECT_EQ(line.FormatAmount(), "$0.00");
  line.Load(1);
  EXPECT_EQ(line.Value("Quantity"), Variant(Currency{20000}));
  EXPECT_EQ(line.Value("PartDescription"), Variant("Bulb 400W"));
  EXPECT_EQ(line.Value("fkPartID"), Variant(1));
  EXPECT_EQ(line.FormatAmount(), "$25.00");
  // Unlike the flag of a date, this one leaves the value alone: the amount is still shown as
  // $25.00, but @Amount drops out of the save.
  line.PutNullFlag("Amount", true);
  EXPECT_EQ(line.FormatAmount(), "$25.00");
  EXPECT_EQ(Assigned(line, "Q5_LogMaintVendorPartSave"),
            (Names{"@pkLogMaintVendorPartID", "@fkVendorPartID", "@fkLogMaintID", "@Quantity",
                   "@DateCreated"}));
  cLogMaintVendorPart nulls;
  nulls.Load(2);
  EXPECT_TRUE(nulls.NullFlag("Quantity"));
  EXPECT_TRUE(nulls.NullFlag("Amount"));
  EXPECT_EQ(nulls.Value("PartDescription"), Variant("Ballast"));
  // Saving sends 0 as the key of a new line and reloads it.
  cLogMaintVendorPart fresh;
  fresh.Put("fkVendorPartID", 3);
  fresh.Put("fkLogMaintID", 4);
  // The amount is put as text and converted to currency. Quantity is never put, so it is stored as
  // null and comes back flagged after the reload.
  fresh.Put("Amount", "7.25");
  int key = fresh.Save();
  EXPECT_EQ(fresh.Key(), key);
  EXPECT_EQ(fresh.Value("PartDescription"), Variant("Flashing"));
  EXPECT_TRUE(fresh.NullFlag("Quantity"));
  EXPECT_EQ(fresh.FormatAmount(), "$7.25");
}

TEST_F(LogMaintTest, SaveByKeysAddsOrUpdatesTheLineOfAnEntry) {
  cLogMaintVendorPart line;
  // Reads quantity and amount in their stored scale of ten-thousandths, so 10000 is a quantity of
  // 1.
  auto stored = [&](int entry, int vendor_part) {
    return db().QueryValue(
        "SELECT Quantity || '|' || Amount FROM LogMaintVendorPart WHERE "
        "fkLogMaintID = " +
        std::to_string(entry) + " AND fkVendorPartID = " + std::to_string(vendor_part));
  };
  // The second argument is the part and the third the vendor, although the method's name puts the
  // vendor first. An empty quantity makes a new line count 1, and 12.5 is stored as 125000.
  line.SaveByLogMaintIDVendorIDPartID("2", "1", "1", "", "12.5");
  EXPECT_EQ(stored(2, 1), "10000|125000");
  // On a line that exists, an empty amount keeps the stored one: the quantity goes to 3 and the
  // amount stays 12.50, not multiplied.
  line.SaveByLogMaintIDVendorIDPartID("2", "1", "1", "3", "");
  EXPECT_EQ(stored(2, 1), "30000|125000");
  // Without an amount a new line costs the vendor's price times the quantity.
  line.SaveByLogMaintIDVendorIDPartID("6", "1", "1", "2", "");
  // The amount of 25.00 for a quantity of 2 means a price of 12.50.
  EXPECT_EQ(stored(6, 1), "20000|250000");
  line.SaveByLogMaintIDVendorIDPartID(" 4 ", "2", "1", "", "");
  EXPECT_EQ(stored(4, 2), "10000|0");
  // The calls write straight to the table and leave the object itself without a key.
  EXPECT_EQ(line.Key(), 0);
  const std::string count = "SELECT count(*) FROM LogMaintVendorPart";
  // Counted after the successful saves, so each refusal is measured against the lines they added.
  std::string before = db().QueryValue(count);
  const struct {
    const char* entry;
    const char* part;
    const char* vendor;
    const char* quantity;
  } refused[] = {
      {"x", "1", "1", ""},   {"2", "1 or 1=1", "1", ""}, {"2", "1", "", ""},    {"2", "3", "1", ""},
      {"999", "1", "1", ""}, {"2", "1", "1", "many"},    {"2", "1,2", "1", ""},
  };
  // Each key must be one whole number, so a list such as 1,2 is refused here although the delete
  // by keys takes one. An unknown entry and a quantity that is no number fail too, and no refusal
  // adds a line.
  for (const auto& r : refused) {
    SCOPED_TRACE(std::string(r.entry) + "/" + r.part + "/" + r.vendor + "/" + r.quantity);
    Error e = Caught(
        [&] { line.SaveByLogMaintIDVendorIDPartID(r.entry, r.part, r.vendor, r.quantity, ""); });
    EXPECT_EQ(e.source(), "LogMaintVendorPart.DoSaveByLogMaintIDVendorIDPartID");
    EXPECT_EQ(db().QueryValue(count), before);
  }
}

TEST_F(LogMaintTest, DeleteByKeysRemovesTheListedPartsOfTheVendor) {
  cLogMaintVendorPart line;
  // Vendor 2 offers neither part 1 nor 2: nothing goes.
  line.DeleteByLogMaintIDVendorIDPartIDs("1", "1,2", "2");
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM LogMaintVendorPart WHERE fkLogMaintID = 1"), "2");
  // One bad element refuses the whole list. With 1,x part 1 is not removed either, as the count of
  // 2 after the loop shows.
  for (const char* bad : {"1,x", "1,,2", "2)", "1;2"}) {
    Error e = Caught([&] { line.DeleteByLogMaintIDVendorIDPartIDs("1", bad, "1"); });
    EXPECT_EQ(e.source(), "LogMaintVendorPart.DeleteByLogMaintIDVendorIDPartIDs") << bad;
  }
  EXPECT_EQ(Caught([&] { line.DeleteByLogMaintIDVendorIDPartIDs("one", "1", "1"); }).source(),
            "LogMaintVendorPart.DeleteByLogMaintIDVendorIDPartIDs");
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM LogMaintVendorPart WHERE fkLogMaintID = 1"), "2");
  // An empty list is accepted and removes nothing. Blanks after a comma and any order of the parts
  // are fine, so the next call removes both lines.
  line.DeleteByLogMaintIDVendorIDPartIDs("1", "", "1");
  line.DeleteByLogMaintIDVendorIDPartIDs("1", "2, 1", "1");
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM LogMaintVendorPart WHERE fkLogMaintID = 1"), "0");
  // Entry 3's line of the same vendor part stays.
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM LogMaintVendorPart WHERE fkLogMaintID = 3"), "1");
}

TEST_F(LogMaintTest, PartLinesListByVendorPartAndByEntry) {
  cLogMaintVendorParts lines;
  // One collection serves all four loads, and each replaces the items of the one before, down to
  // none for entry 5 and back to all 4 lines.
  lines.LoadByfkVendorPartID(1);
  EXPECT_EQ(KeysOf(lines), (std::vector<int>{1, 4}));
  lines.LoadByfkLogMaintID(1);
  EXPECT_EQ(KeysOf(lines), (std::vector<int>{1, 2}));
  lines.LoadByfkLogMaintID(5);
  EXPECT_EQ(lines.Count(), 0);
  lines.Load();
  EXPECT_EQ(lines.Count(), 4);
}

}  // namespace
}  // namespace zv::sitework
