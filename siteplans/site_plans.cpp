#include "siteplans/site_plans.h"

#include <charconv>
#include <string>
#include <vector>

#include "core/modtavrin.h"
#include "siteplans/site_plan.h"

namespace zv::siteplans {
namespace {

using core::ExtraMember;
using core::Method;
using core::OptionalText;
using core::RequiredArg;

// The columns each reader of the plan takes, as the procedures must return them.
const std::vector<Text>& RowColumns() {
  static const std::vector<Text> columns = {
      "pkSitePlanID", "fkParentID",        "fkPropertyID",   "fkClientID",       "ImageName",
      "IsActive",     "DateActiveChanged", "DateCreated",    "PageCount",        "crType",
      "ImageSize",    "PageNumber",        "crTypeDesc",     "ImageMap",         "ImageNameBig",
      "ImageMapBig",  "ImageMapBigString", "ImageMapString", "ClientSiteNumber", "Property",
      "fkChildID"};
  return columns;
}
const std::vector<Text>& PropertyRowColumns() {
  static const std::vector<Text> columns = {
      "pkSitePlanID", "fkParentID",        "fkPropertyID", "fkClientID", "ImageName",
      "IsActive",     "DateActiveChanged", "DateCreated",  "PageCount",  "crType",
      "ImageSize",    "PageNumber",        "crTypeDesc",   "ImageMap",   "ClientSiteNumber"};
  return columns;
}
const std::vector<Text>& Row2Columns() {
  static const std::vector<Text> columns = {"pkSitePlanID",      "fkParentID",      "fkPropertyID",
                                            "fkClientID",        "ImageName",       "IsActive",
                                            "DateActiveChanged", "DateCreated",     "crType",
                                            "PageNumber",        "ClientSiteNumber"};
  return columns;
}

template <class Body>
ExtraMember Call(const char* name, Body body) {
  return Method<cSitePlans>(
      name, [body](cSitePlans& c, std::span<Variant> args) { return body(c, args); });
}
template <class Body>
ExtraMember Loop(const char* name, const char* after, Body body) {
  return Call(name,
              [body](cSitePlans& c, std::span<Variant>) {
                (c.*body)();
                return Variant();
              })
      .After(after);
}

std::int32_t LongArg(std::span<Variant> args, std::size_t i) {
  return automation::ToLong(RequiredArg(args, i));
}
Text TextArg(std::span<Variant> args, std::size_t i) {
  return automation::ToText(RequiredArg(args, i));
}

const core::CollectionClass<cSitePlans> kSitePlans{
    {
        .class_name = "cSitePlans",
        .item_class = "cSitePlan",
        // The loaders are the class's own: each reads its rows with its own
        // reader of the plan.
        .own_procedures =
            {
                {"Q5_SitePlansLoad", {}, RowColumns(), false},
                {"Q5_SitePlansLoadByfkPropertyID", {"@pKey"}, PropertyRowColumns(), false},
                {"Q5_SitePlansLoadByfkClientID", {"@pKey"}, RowColumns(), false},
                {"Q5_SitePlansLoadByImageName",
                 {"@PropertyID", "@ImageName"},
                 Row2Columns(),
                 false},
                {"Q5_SitePlansLoadByImageNameandSitePlan",
                 {"@SitePlan", "@ImageName"},
                 Row2Columns(),
                 false},
                {"Q5_SitePlans_GetClientDropDown", {}, {}, false},
                {"Q5_SitePlans_GetClientPropertyDropDown", {"@pkClientID"}, {}, false},
            },
    },
    {
        Call("Load",
             [](cSitePlans& c, std::span<Variant>) {
               c.Load();
               return Variant();
             }),
        Call("LoadByfkPropertyID",
             [](cSitePlans& c, std::span<Variant> args) {
               c.LoadByfkPropertyID(LongArg(args, 0));
               return Variant();
             }),
        Call("LoadByfkClientID",
             [](cSitePlans& c, std::span<Variant> args) {
               c.LoadByfkClientID(LongArg(args, 0));
               return Variant();
             }),
        Call("LoadByImageName",
             [](cSitePlans& c, std::span<Variant> args) {
               c.LoadByImageName(LongArg(args, 0), TextArg(args, 1));
               return Variant();
             }),
        Call("LoadByImageNameandSitePlan",
             [](cSitePlans& c, std::span<Variant> args) {
               c.LoadByImageNameandSitePlan(LongArg(args, 0), TextArg(args, 1));
               return Variant();
             }),
        Call("LoadBySearchCriteria",
             [](cSitePlans& c, std::span<Variant> args) {
               return Variant(c.LoadBySearchCriteria(
                   {OptionalText(args, 0), OptionalText(args, 1), OptionalText(args, 2),
                    OptionalText(args, 3), OptionalText(args, 4), OptionalText(args, 5)}));
             }),
        Call("GetClientDropDown",
             [](cSitePlans& c, std::span<Variant>) { return Variant(c.GetClientDropDown()); }),
        Call("GetClientPropertyDropDown",
             [](cSitePlans& c, std::span<Variant> args) {
               return Variant(c.GetClientPropertyDropDown(TextArg(args, 0)));
             }),
        // Placed before the contract's ReadRows, which they stand in for: of
        // two members of one name the first in dispatch order answers.
        Loop("ReadRows", "NewEnum", &cSitePlans::ReadRows),
        Loop("ReadRowsProperty", "ReadRows", &cSitePlans::ReadRowsProperty),
        Loop("ReadRows2", "ReadRowsProperty", &cSitePlans::ReadRows2),
    }};

// A client's key as the search writes it: the decimal digits of a whole
// number in the 32-bit range; anything else is a type mismatch.
Text KeyCriterion(const Text& text) {
  std::int32_t key = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  auto [end, error] = std::from_chars(first, last, key);
  if (error != std::errc() || end != last) {
    throw automation::MakeError(automation::errors::kTypeMismatch);
  }
  return std::to_string(key);
}

}  // namespace

cSitePlans::cSitePlans() : ReaderCollection(kSitePlans) {}

void cSitePlans::Load() {
  LoadThrough([&] { Procedure("Q5_SitePlansLoad"); }, [&] { ReadRows(); }, "SitePlans.Load");
}

void cSitePlans::LoadFrom(const char* procedure, const char* parameter, std::int32_t key,
                          void (cSitePlans::*loop)()) {
  LoadThrough(
      [&] {
        Procedure(procedure);
        Assign(parameter, Variant(key));
      },
      [&] { (this->*loop)(); });
}

void cSitePlans::LoadByfkPropertyID(std::int32_t fkPropertyID) {
  LoadFrom("Q5_SitePlansLoadByfkPropertyID", "@pKey", fkPropertyID, &cSitePlans::ReadRowsProperty);
}

void cSitePlans::LoadByfkClientID(std::int32_t fkClientID) {
  LoadFrom("Q5_SitePlansLoadByfkClientID", "@pKey", fkClientID, &cSitePlans::ReadRows);
}

void cSitePlans::LoadByImageName(std::int32_t Tavrin, const Text& ImageName) {
  LoadThrough(
      [&] {
        Procedure("Q5_SitePlansLoadByImageName");
        Assign("@PropertyID", Variant(Tavrin));
        Assign("@ImageName", Variant(ImageName));
      },
      [&] { ReadRows2(); });
}

void cSitePlans::LoadByImageNameandSitePlan(std::int32_t SitePlan, const Text& ImageName) {
  LoadThrough(
      [&] {
        Procedure("Q5_SitePlansLoadByImageNameandSitePlan");
        Assign("@SitePlan", Variant(SitePlan));
        Assign("@ImageName", Variant(ImageName));
      },
      [&] { ReadRows2(); });
}

Text cSitePlans::LoadBySearchCriteria(const SitePlanCriteria& criteria) {
  // The text is complete before anything else happens, so a bad key fails
  // with nothing sent.
  Text sql = SitePlanSearchSql(criteria);
  return XmlSearch(ado::adCmdText, sql);
}

Text cSitePlans::GetClientDropDown() {
  return XmlSearch(ado::adCmdStoredProc, "Q5_SitePlans_GetClientDropDown");
}

Text cSitePlans::GetClientPropertyDropDown(const Text& pkClientID) {
  return XmlSearch(
      ado::adCmdStoredProc, "Q5_SitePlans_GetClientPropertyDropDown",
      [&](ado::Command& cmd) { cmd.Parameters()["@pkClientID"].Value(Variant(pkClientID)); });
}

void cSitePlans::ReadRows() {
  ReadRowsWith("ReadRow", &cSitePlan::ReadRow);
}

void cSitePlans::ReadRowsProperty() {
  ReadRowsWith("ReadRowProperty", &cSitePlan::ReadRowProperty);
}

void cSitePlans::ReadRows2() {
  ReadRowsWith("ReadRow2", &cSitePlan::ReadRow2);
}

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
