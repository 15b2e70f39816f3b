// The code table against the embedded database: an entry's round trip, the
// entries of one code group with the caller's value passed unchanged, and the
// system entries that cannot be deleted.
#include "core/common_xref.h"

#include <gtest/gtest.h>

#include "core/tests/records_testing.h"
#include "platform/automation/conversions.h"

namespace zv::core {
namespace {

using automation::Error;
using testing::As;
using testing::Caught;
using testing::RecordsTest;
namespace errors = automation::errors;

// Cases for one code entry and for the list of entries. Some go through objects created by ProgID
// and late-bound calls, as a page would, and others use the C++ classes directly. Rows come either
// from Save or from Insert, which bypasses the classes, so a list or delete case does not depend
// on Save working.
class CommonXrefTest : public RecordsTest {
 protected:
  // Writes a row straight into the table and returns its key. The arguments are pasted into the
  // SQL text as they are, so neither group nor code may contain a single quote. Decode is derived
  // from the code: "Open" gets "Open text".
  int Insert(const std::string& group, const std::string& code, int sort, bool system = false) {
    db().Exec("INSERT INTO CommonXref (CodeGroup, Code, Decode, Sort, IsSystem) VALUES ('" + group +
              "', '" + code + "', '" + code + " text', " + std::to_string(sort) + ", " +
              (system ? "1" : "0") + ")");
    return LastKey("CommonXref", "pkCommonXrefID");
  }
  // Joins the Code of each item in enumeration order, so one string comparison checks both content
  // and order. An empty list gives "".
  static std::string Codes(com::Object& list) {
    std::string codes;
    com::ForEach(list, [&](const Variant& item) {
      if (!codes.empty()) codes += ",";
      codes += automation::ToText(com::GetProperty(*com::ToObject(item), "Code"));
    });
    return codes;
  }
};

TEST_F(CommonXrefTest, AnEntrySavesLoadsAndUpdates) {
  ObjectPtr o = com::CreateObject("Ziveviza.cCommonXref");
  com::PutProperty(*o, "CodeGroup", "LogStatus");
  com::PutProperty(*o, "Code", "Closed");
  com::PutProperty(*o, "Decode", "Closed out");
  com::PutProperty(*o, "Sort", 3);
  com::PutProperty(*o, "Active", true);
  Variant key = com::CallMethod(*o, "Save");
  ObjectPtr loaded = com::CreateObject("Ziveviza.cCommonXref");
  com::CallMethod(*loaded, "Load", {key});
  EXPECT_EQ(com::GetProperty(*loaded, "pkCommonXrefID"), key);
  EXPECT_EQ(com::GetProperty(*loaded, "Decode"), Variant("Closed out"));
  EXPECT_EQ(com::GetProperty(*loaded, "Sort"), Variant(3));
  EXPECT_EQ(com::GetProperty(*loaded, "Active"), Variant(true));
  // IsSystem was never put, so this is the default after a trip through the database.
  EXPECT_EQ(com::GetProperty(*loaded, "IsSystem"), Variant(false));
  // Text that reads as a number is accepted for the numeric column and stored as 7, while "seven"
  // below raises a type mismatch at the put, before any save.
  com::PutProperty(*loaded, "Sort", "7");
  // The same key coming back shows that saving a loaded entry updates its row instead of adding
  // another.
  EXPECT_EQ(com::CallMethod(*loaded, "Save", {Variant(false)}), key);
  EXPECT_EQ(db().QueryValue("SELECT Sort FROM CommonXref"), "7");
  EXPECT_EQ(Caught([&] { com::PutProperty(*loaded, "Sort", "seven"); }).number(),
            errors::kTypeMismatch);
}

TEST_F(CommonXrefTest, LoadOfAMissingKeyCopiesNothing) {
  cCommonXref x;
  // A key without a row is no error: the object keeps its new state, with key 0, empty text and
  // false flags. Callers must check Key() to tell whether anything was found.
  EXPECT_NO_THROW(x.Load(999));
  EXPECT_EQ(x.Key(), 0);
  EXPECT_EQ(x.Value("Code"), Variant(""));
  EXPECT_EQ(x.Value("Active"), Variant(false));
}

TEST_F(CommonXrefTest, AnEntryTheSystemReliesOnCannotBeDeleted) {
  int plain = Insert("LogStatus", "Open", 1);
  int system = Insert("LogStatus", "Invoiced", 2, true);
  cCommonXref x;
  x.Load(system);
  // Delete without an argument acts on the loaded entry. The refusal is raised to the caller and
  // also leaves one entry in the sink, and both rows remain.
  Error e = Caught([&] { x.Delete(); });
  EXPECT_EQ(e.number(), errors::kComponentFailure);
  EXPECT_EQ(e.source(), "CommonXref.Delete");
  EXPECT_EQ(Sink().entries().size(), 1u);
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM CommonXref"), "2");
  // An explicit key wins over the loaded one: x still holds the system entry, yet the plain row is
  // the one that goes.
  x.Delete(plain);
  EXPECT_EQ(db().QueryValue("SELECT group_concat(Code) FROM CommonXref"), "Invoiced");
}

TEST_F(CommonXrefTest, TheListsKeepTheProceduresOrder) {
  Insert("LogStatus", "Invoiced", 3);
  Insert("LogStatus", "Open", 1);
  Insert("LeaseResp", "Tenant", 1);
  Insert("LogStatus", "Closed", 2);
  cCommonXrefs all;
  all.Load();
  // Rows were inserted out of order. The group comes first, so LeaseResp precedes LogStatus, and
  // then Sort, which puts Open (1), Closed (2) and Invoiced (3) in turn.
  EXPECT_EQ(Codes(all), "Tenant,Open,Closed,Invoiced");
  ObjectPtr list = com::CreateObject("Ziveviza.cCommonXrefs");
  // The lower-case name must still match the group stored as LogStatus, and the load must take
  // exactly one command.
  auto commands =
      Traced([&] { com::CallMethod(*list, "LoadByCodeGroup", {Variant("logstatus")}); });
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].text, "Q5_CommonXrefsLoadByCodeGroup");
  EXPECT_EQ(Codes(*list), "Open,Closed,Invoiced");
  // A number finds the group its text names, through the declared type.
  Insert("12", "Twelve", 1);
  com::CallMethod(*list, "LoadByCodeGroup", {Variant(12)});
  EXPECT_EQ(Codes(*list), "Twelve");
  // A successful load leaves no command behind; the next test relies on a failed one keeping it.
  EXPECT_EQ(As<EntityCollection>(list).command(), nullptr);
  // An unknown group and an empty Variant both give an empty list without an error, and the
  // earlier "Twelve" does not linger. Leaving the argument out altogether is an error.
  com::CallMethod(*list, "LoadByCodeGroup", {Variant("NoSuchGroup")});
  EXPECT_EQ(com::GetProperty(*list, "Count"), Variant(0));
  com::CallMethod(*list, "LoadByCodeGroup", {Variant()});
  EXPECT_EQ(com::GetProperty(*list, "Count"), Variant(0));
  EXPECT_EQ(Caught([&] { com::CallMethod(*list, "LoadByCodeGroup"); }).number(),
            errors::kArgumentNotOptional);
}

TEST_F(CommonXrefTest, TheCodeGroupReachesTheCommandUnchanged) {
  // A failing load keeps its command: the parameter holds the number itself.
  ReplaceProcedure("Q5_CommonXrefsLoadByCodeGroup", "SELECT * FROM NoSuchTable;");
  cCommonXrefs failing;
  failing.Load();
  Error e = Caught([&] { failing.LoadByCodeGroup(Variant(12)); });
  // This loader lets the original error through: it is not turned into a component failure, and
  // nothing reaches the sink.
  EXPECT_NE(e.number(), errors::kComponentFailure);
  EXPECT_TRUE(Sink().entries().empty());
  ASSERT_NE(failing.command(), nullptr);
  EXPECT_EQ(failing.command()->Parameters()["@CodeGroup"].Value(), Variant(12));
  // Checks the held type as well as the value, so converting the caller's 12 to text before it
  // reaches the parameter would fail here.
  EXPECT_TRUE(failing.command()->Parameters()["@CodeGroup"].Value().holds<std::int32_t>());
}

TEST_F(CommonXrefTest, AFailingLoaderLeavesTheListEmpty) {
  Insert("LogStatus", "Open", 1);
  cCommonXrefs list;
  list.LoadByCodeGroup(Variant("LogStatus"));
  // The list must hold something first, or the zero counts below would not prove that a failing
  // load clears it.
  ASSERT_EQ(list.Count(), 1);
  // Pointing the list at a data source that does not exist makes the following loads fail.
  list.ConnString("Provider=SQLOLEDB;Data Source=" + (Dir() / "missing").string() +
                  ";Initial Catalog=zodezerided;uid=gzjghdftlh;pwd=x");
  EXPECT_NE(Caught([&] { list.LoadByCodeGroup(Variant("LogStatus")); }).number(),
            errors::kComponentFailure);
  EXPECT_EQ(list.Count(), 0);
  Error e = Caught([&] { list.Load(); });
  // Unlike LoadByCodeGroup, whose error passes through as it is, Load labels its failure with its
  // own name.
  EXPECT_EQ(e.source(), "CommonXrefs.Load");
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(CommonXrefTest, FailuresOfTheEntryReportWithTheirLabels) {
  for (const char* proc : {"Q5_CommonXrefLoad", "Q5_CommonXrefSave"}) {
    ReplaceProcedure(proc, "SELECT * FROM NoSuchTable;");
  }
  cCommonXref x;
  EXPECT_EQ(Caught([&] { x.Load(1); }).source(), "CommonXref.Load");
  // The label for a failed save is DoSave, not the name of the Save method that was called.
  EXPECT_EQ(Caught([&] { x.Save(); }).source(), "CommonXref.DoSave");
}

TEST_F(CommonXrefTest, TheDispatchInterfacesListTheMembersInTheClassOrder) {
  cCommonXref x;
  // The vectors are compared in order, so moving a member fails the test even if the set of names
  // is unchanged. A property that can be read and written appears once.
  EXPECT_EQ(MemberNames(x),
            (std::vector<std::string>{"pkCommonXrefID", "CodeGroup", "Code", "Decode", "Sort",
                                      "Active", "IsSystem", "Setup", "AddParameters", "Delete",
                                      "Load", "Save", "ReadRow", "ConnKey", "ConnString"}));
  cCommonXrefs list;
  EXPECT_EQ(MemberNames(list),
            (std::vector<std::string>{"Item", "Remove", "Count", "Load", "LoadByCodeGroup",
                                      "NewEnum", "ReadRows", "ConnKey", "ConnString"}));
}

}  // namespace
}  // namespace zv::core
