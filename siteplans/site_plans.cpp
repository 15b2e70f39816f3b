/*
 * Answers for site plans in two ways. The loaders fill the list with objects, each following its
 * entry in kSitePlans; the search and the drop-downs go through XmlSearch and return text. A
 * search passes its criteria to SitePlanSearchSql, which checks the client key with KeyCriterion
 * and puts the whole batch together, and that text is then run as one command.
 */
#include "siteplans/site_plans.h"

#include <charconv>
#include <string>
#include <vector>

#include "core/modtavrin.h"

namespace zv::siteplans {
namespace {

using core::ColumnType;
using core::Method;
using core::OptionalText;
using core::RequiredText;
namespace loader = core::loader;

// RunLoader takes its values as a bare list, so a loader's parameters have to stand in the order
// in which the header's method passes them, as with @PropertyID before @ImageName.
const core::CollectionClass<cSitePlans> kSitePlans{
    {
        .class_name = "cSitePlans",
        .item_class = "cSitePlan",
        // Each loader's rows go through the plan's reader of its columns.
        .loaders = {loader::Load(), loader::ByKey("fkPropertyID").Reader("ReadRowProperty"),
                    loader::ByKey("fkClientID"),
                    loader::By("LoadByImageName", {{"@PropertyID", ColumnType::Long},
                                                   {"@ImageName", ColumnType::Text}})
                        .Reader("ReadRow2"),
                    loader::By("LoadByImageNameandSitePlan",
                               {{"@SitePlan", ColumnType::Long}, {"@ImageName", ColumnType::Text}})
                        .Reader("ReadRow2")},
        .row_loops = {{"ReadRowsProperty", "ReadRowProperty"}, {"ReadRows2", "ReadRow2"}},
        .own_procedures =
            {
                {"Q5_SitePlans_GetClientDropDown", {}, {}, false},
                {"Q5_SitePlans_GetClientPropertyDropDown", {"@pkClientID"}, {}, false},
            },
    },
    {
        Method<cSitePlans>("LoadBySearchCriteria",
                           [](cSitePlans& c, std::span<Variant> args) {
                             // The arguments fill SitePlanCriteria by position: image name,
                             // inactive flag, client key, client, property, client site number.
                             // All are Text, so a changed order here or in the struct would still
                             // compile and search the wrong columns.
                             return Variant(c.LoadBySearchCriteria(
                                 {OptionalText(args, 0), OptionalText(args, 1),
                                  OptionalText(args, 2), OptionalText(args, 3),
                                  OptionalText(args, 4), OptionalText(args, 5)}));
                           }),
        Method<cSitePlans>(
            "GetClientDropDown",
            [](cSitePlans& c, std::span<Variant>) { return Variant(c.GetClientDropDown()); }),
        Method<cSitePlans>("GetClientPropertyDropDown",
                           [](cSitePlans& c, std::span<Variant> args) {
                             return Variant(c.GetClientPropertyDropDown(RequiredText(args, 0)));
                           }),
    }};

// A client's key as the search writes it: the decimal digits of a whole
// number in the 32-bit range; anything else is a type mismatch.
Text KeyCriterion(const Text& text) {
  std::int32_t key = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // from_chars skips no blanks and takes no plus sign, so " 7" and "+7" fail; "2147483648" fails
  // as out of range. For "7a" it succeeds but stops at the a, which only the test of end catches.
  auto [end, error] = std::from_chars(first, last, key);
  if (error != std::errc() || end != last) {
    throw automation::MakeError(automation::errors::kTypeMismatch);
  }
  // Only the parsed number goes on, never the caller's text: "007" comes back as "7".
  return std::to_string(key);
}

}  // namespace

cSitePlans::cSitePlans() : EntityCollection(kSitePlans) {}

Text cSitePlans::LoadBySearchCriteria(const SitePlanCriteria& criteria) {
  // The list is emptied first; the text is complete before any command is
  // made, so a bad key fails with nothing sent.
  return XmlSearch(ado::adCmdText, [&] { return SitePlanSearchSql(criteria); });
}

Text cSitePlans::GetClientDropDown() {
  return XmlSearch(ado::adCmdStoredProc, "Q5_SitePlans_GetClientDropDown");
}

Text cSitePlans::GetClientPropertyDropDown(const Text& pkClientID) {
  return XmlSearch(
      ado::adCmdStoredProc, "Q5_SitePlans_GetClientPropertyDropDown",
      [&](ado::Command& cmd) { cmd.Parameters()["@pkClientID"].Value(Variant(pkClientID)); });
}

// Gathers the joined rows in #SitePlan first, because FOR XML AUTO nests elements by source table:
// read from the one table under the alias SitePlan, each plan is a single flat element. NOCOUNT
// keeps the row count of that first step from going ahead of the XML.
Text SitePlanSearchSql(const SitePlanCriteria& c) {
  Text sql =
      "SET NOCOUNT ON; SELECT DISTINCT top 1000 SitePlan.pkSitePlanID, SitePlan.ImageName, case "
      "when SitePlan.IsActive = 1 then 'active' else 'inactive' end as Status, Client.[Name] as "
      "Client, Property.Property  "
      "INTO #SitePlan FROM SitePlan INNER JOIN Property ON SitePlan.fkPropertyID = "
      "Property.pkPropertyID INNER JOIN Client ON Property.fkClientID = Client.pkClientID "
      "WHERE (SitePlan.ImageSize = 'small' or SitePlan.ImageSize = 'blank') ";
  if (c.IncludeInactive.empty() || c.IncludeInactive == "0") {
    sql += "AND SitePlan.IsActive = 1 ";
  }
  if (!c.ImageName.empty()) {
    // O'Neil becomes like '%O''Neil%', a match anywhere in the name.
    sql += "AND SitePlan.ImageName like '%" + core::DoubleQuotes(c.ImageName) + "%' ";
  }
  if (!c.ClientID.empty()) sql += "AND SitePlan.fkClientID = " + KeyCriterion(c.ClientID) + " ";
  if (!c.Client.empty()) sql += "AND Client.[Name] like '%" + core::DoubleQuotes(c.Client) + "%' ";
  if (!c.Property.empty()) {
    sql += "AND Property.Property like '%" + core::DoubleQuotes(c.Property) + "%' ";
  }
  if (!c.ClientSiteNumber.empty()) {
    sql += "AND SitePlan.ClientSiteNumber like '%" + core::DoubleQuotes(c.ClientSiteNumber) + "%' ";
  }
  return sql + "; SELECT * FROM #SitePlan as SitePlan FOR XML AUTO; SET NOCOUNT OFF";
}

}  // namespace zv::siteplans
