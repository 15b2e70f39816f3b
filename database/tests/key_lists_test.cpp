// Every procedure that takes keys as text (one key or a list separated by
// commas) refuses anything outside that grammar, a NUL above all, and then
// changes nothing: the bytes after a NUL must not be dropped unseen, and no
// blank, sign, exponent or digit of another script may pass for a key.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/ado/ado.h"
#include "platform/automation/error.h"
#include "tests/fixture.h"

namespace zv {
namespace {

using automation::Variant;
using namespace std::string_literals;

class KeyListsTest : public testing::DatabaseTest {
 protected:
  testing::DatabaseOptions Options() override {
    testing::DatabaseOptions o;
    o.seed = {testing::SourcePath("sitework/tests/sitework_rows.sql"),
              testing::SourcePath("database/tests/key_lists_rows.sql")};
    return o;
  }
  void Call(const std::string& procedure,
            const std::vector<std::pair<std::string, Variant>>& args) {
    auto cmd = std::make_shared<ado::Command>();
    cmd->ActiveConnection(ConnectionString());
    cmd->CommandType(ado::adCmdStoredProc);
    cmd->CommandText(procedure);
    for (const auto& [name, value] : args) cmd->Parameters()[name].Value(value);
    cmd->Execute();
  }
  // Every row of the tables these procedures write.
  std::vector<std::vector<std::string>> Rows() {
    std::vector<std::vector<std::string>> all;
    for (const char* table :
         {"LogMaint", "LogMaintVendorPart", "Part", "SiteUserPermission", "SitePlanTypeItem"}) {
      for (auto& row : db().Query(std::string("SELECT * FROM ") + table + " ORDER BY 1")) {
        row.insert(row.begin(), table);
        all.push_back(std::move(row));
      }
    }
    return all;
  }
};

struct KeyCall {
  const char* procedure;
  const char* keys;  // the parameter that holds the text
  std::vector<std::pair<std::string, Variant>> others;
  const char* valid;  // a text the procedure takes, and changes rows with
};

// In this order each valid text changes rows, although the calls before it ran.
const KeyCall kCalls[] = {
    {"Q5_LogMaints_MarkInvoicesSent", "@LogMaintIDs", {}, " 1, 4"},
    {"Q5_LogMaintVendorPartSaveByLogMaintIDVendorIDPartID",
     "@LogMaintID",
     {{"@PartID", "2"}, {"@VendorID", "1"}},
     "2"},
    {"Q5_LogMaintVendorPartSaveByLogMaintIDVendorIDPartID",
     "@PartID",
     {{"@LogMaintID", "2"}, {"@VendorID", "1"}},
     "1"},
    {"Q5_LogMaintVendorPartSaveByLogMaintIDVendorIDPartID",
     "@VendorID",
     {{"@LogMaintID", "6"}, {"@PartID", "2"}},
     "1"},
    {"Q5_LogMaintVendorPartDeleteByLogMaintIDVendorIDPartIDs",
     "@PartIDs",
     {{"@LogMaintID", "1"}, {"@VendorID", "1"}},
     "1, 2"},
    {"Q5_LogMaintVendorPartDeleteByLogMaintIDVendorIDPartIDs",
     "@LogMaintID",
     {{"@PartIDs", "1"}, {"@VendorID", "1"}},
     "3"},
    {"Q5_LogMaintVendorPartDeleteByLogMaintIDVendorIDPartIDs",
     "@VendorID",
     {{"@LogMaintID", "2"}, {"@PartIDs", "3"}},
     "2"},
    {"Q5_PartSaveStandard", "@PartID", {{"@Part", "Bulb"}, {"@SitePlanType", "LOT"}}, "0"},
    {"Q5_SiteUserPermissionSavePermissions",
     "@Permissions",
     {{"@SiteUserID", 1}, {"@PersonID", 1}},
     "1,2"},
    {"Q5_SiteUserPermissionSaveCompanyPermissions",
     "@Permissions",
     {{"@SiteUserID", 1}, {"@fkClientID", 1}},
     "2"},
    {"Q5_SitePlanTypeItemSaveMapping", "@Mapping", {{"@SitePlanType", "LOT"}}, "3, 1"},
};

// Texts that are no key (and no list of keys) in any of these grammars.
const std::string kHostile[] = {
    "1\0' OR 1=1"s,
    "1\0"s,
    "\0"s,
    "1,\0"
    "2"s,
    "1 OR 1=1",
    "1;2",
    "1\t",
    "\t1",
    "1\n",
    "1\r\n",
    "0x1",
    "1e1",
    "+1",
    "-1",
    "1.0",
    "\xEF\xBC\x91" /* fullwidth 1 */,
    "\xD9\xA1" /* Arabic-Indic 1 */,
    "1\xC2\xA0" /* no-break space */,
    "\xC0\xB1" /* overlong 1 */,
    "1\xFF",
    "99999999999",
    "2147483648",
};

TEST_F(KeyListsTest, EveryTextThatIsNoKeyIsRefusedAndChangesNothing) {
  for (const KeyCall& call : kCalls) {
    for (const std::string& hostile : kHostile) {
      SCOPED_TRACE(std::string(call.procedure) + " " + call.keys + " = \"" + hostile + "\"");
      auto args = call.others;
      args.emplace_back(call.keys, Variant(hostile));
      const auto before = Rows();
      try {
        Call(call.procedure, args);
        ADD_FAILURE() << "accepted";
      } catch (const automation::Error& e) {
        EXPECT_EQ(e.number(), ado::errors::kProvider);
        EXPECT_EQ(e.description().find("OR 1=1"), std::string::npos) << e.description();
      }
      EXPECT_EQ(Rows(), before);
    }
  }
}

TEST_F(KeyListsTest, EveryProcedureTakesItsOwnGrammar) {
  for (const KeyCall& call : kCalls) {
    SCOPED_TRACE(std::string(call.procedure) + " " + call.keys);
    auto args = call.others;
    args.emplace_back(call.keys, Variant(call.valid));
    const auto before = Rows();
    EXPECT_NO_THROW(Call(call.procedure, args));
    EXPECT_NE(Rows(), before);
  }
}

// A list is bounded by its declaration, so a long one cannot hold the write
// lock for long: one byte over the bound is refused by name and changes
// nothing, while a list at the bound is taken.
TEST_F(KeyListsTest, AListLongerThanItsBoundIsRefusedAndChangesNothing) {
  constexpr std::size_t kBound = 8000;
  int lists = 0;
  for (const KeyCall& call : kCalls) {
    const std::string keys = call.keys;
    if (keys != "@LogMaintIDs" && keys != "@PartIDs" && keys != "@Permissions" &&
        keys != "@Mapping")
      continue;  // one key, bounded by its grammar
    ++lists;
    SCOPED_TRACE(std::string(call.procedure) + " " + call.keys);
    std::string list = call.valid;
    while (list.size() + 1 + std::string(call.valid).size() <= kBound)
      list += "," + std::string(call.valid);
    list.append(kBound - list.size(), ' ');  // blanks around an entry are allowed
    auto args = call.others;
    args.emplace_back(call.keys, Variant(list + " "));
    const auto before = Rows();
    try {
      Call(call.procedure, args);
      ADD_FAILURE() << "accepted";
    } catch (const automation::Error& e) {
      EXPECT_NE(e.description().find(call.keys), std::string::npos) << e.description();
      EXPECT_NE(e.description().find("VARCHAR(8000)"), std::string::npos) << e.description();
    }
    EXPECT_EQ(Rows(), before);
    args.back().second = Variant(list);
    EXPECT_NO_THROW(Call(call.procedure, args));
    EXPECT_NE(Rows(), before);
  }
  EXPECT_EQ(lists, 5);
}

// Loaders that compare a key or a code sent as text: a NUL would make the
// comparison see less than was sent.
TEST_F(KeyListsTest, LoadersRefuseATextHoldingANul) {
  const std::pair<const char*, const char*> loaders[] = {
      {"Q5_SitePlan_GetSitePlanLinkDropDown", "@pkSitePlanID"},
      {"Q5_VendorSitePlanTypesLoadByfkcrSitePlanType", "@pKey"},
      {"Q5_SitePlanTypeItemsLoadByfkcrSitePlanType", "@pKey"},
  };
  for (const auto& [procedure, parameter] : loaders) {
    SCOPED_TRACE(procedure);
    try {
      Call(procedure, {{parameter, Variant("100\0 OR 1=1"s)}});
      ADD_FAILURE() << "accepted";
    } catch (const automation::Error& e) {
      EXPECT_NE(e.description().find("NUL"), std::string::npos) << e.description();
      EXPECT_NE(e.description().find(parameter), std::string::npos) << e.description();
    }
  }
}

}  // namespace
}  // namespace zv
