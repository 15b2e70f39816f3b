/*
 * Fills a navigation menu from one of six stored procedures, picked by the name of the page the
 * caller is on. A single table, kMenus, drives both sides: the collection's class description
 * derives its list of procedures and parameters from it, and ChooseMenu searches it on each load.
 * Load then prepares the command for the chosen procedure, adds the client and user ids, and adds
 * a third parameter where the menu names one. The table and the two class descriptions are
 * constants built at start-up, and the constructors hand the descriptions to the core base
 * classes.
 */
#include <array>
#include <string_view>

#include "people/people.h"

namespace zv::people {
namespace {

using core::Method;
namespace col = core::col;

// The menus, tried from the top; a nav listed nowhere takes the home menu.
struct Menu {
  // Views, not copies: the names must outlive the table, as string literals do.
  std::vector<std::string_view> navs;
  // The parameter must never be a null pointer, because the procedure list below reads its first
  // character.
  MenuChoice choice;
};
// No nav stands in two entries, so only the place of the first entry matters. The size is part of
// the type: a seventh entry needs a larger count, and a count left too large adds a Menu with no
// navs.
const std::array<Menu, 6> kMenus = {{
    {{"Home", "UserProfile"}, {"Q5_NavigationsLoadHome", ""}},
    {{"PropertyManagement", "ClientSitePlan", "Parts"},
     {"Q5_NavigationsLoadPropertyManagement", ""}},
    {{"Client", "User", "SitePlan", "SitePlanType", "WorkOrder", "Invoice", "Tenant", "Lease",
      "Plot", "Vendor", "Permission"},
     {"Q5_NavigationsLoadClient", "@Type"}},
    {{"PropertyNoGroup", "PropertyNoSubGroup", "Property"},
     {"Q5_NavigationsLoadProperty", "@PropertyID"}},
    {{"PropertyGroup"}, {"Q5_NavigationsLoadPropertyGroup", "@PropertyGroupID"}},
    {{"PropertySubGroup"}, {"Q5_NavigationsLoadPropertySubGroup", "@PropertySubGroupID"}},
}};

// Every column but the key has a flag, four of them spelt in their own case;
// the texts and numbers stand in the interface's order, are read in
// ReadRow's own and saved under lower-case names. The reader never reads the
// key, so Load keeps the key it found a row by.
const core::EntityClass<cNavigation> kNavigation{{
    .class_name = "cNavigation",
    .columns =
        {
            col::Key("pknavigationid").NotRead(),
            col::String("nav").Nullable(),
            col::String("navdesc").Nullable(),
            col::Long("navsort").Nullable(),
            col::String("page").Nullable(),
            col::String("Class")
                .Nullable()
                .NullFlagName("class_Null")
                .Field("class")
                .Parameter("@class"),
            col::String("color").Nullable(),
            col::Long("pksiteplanid").Nullable().Parameter("@pksiteplainid"),
            col::String("crType").Nullable().Field("crtype").Parameter("@crtype"),
            col::String("crtypedesc").Nullable(),
            col::Long("pkPropertyGroupID")
                .Nullable()
                .NullFlagName("pkpropertygroupid_Null")
                .Field("pkpropertygroupid")
                .Parameter("@pkpropertygroupid"),
            col::String("PropertyGroup")
                .Nullable()
                .Field("propertygroup")
                .Parameter("@propertygroup"),
            col::Long("pkpropertysubgroupid").Nullable(),
            col::String("PropertySubGroup")
                .Nullable()
                .Field("propertysubgroup")
                .Parameter("@propertysubgroup"),
            col::Long("pkPropertyID")
                .Nullable()
                .NullFlagName("pkpropertyid_Null")
                .Field("pkpropertyid")
                .Parameter("@pkpropertyid"),
            col::String("Property")
                .Nullable()
                .NullFlagName("property_Null")
                .Field("property")
                .Parameter("@property"),
        },
    .read_order = {"nav", "navdesc", "navsort", "page", "Class", "color", "pkPropertyGroupID",
                   "PropertyGroup", "pkpropertysubgroupid", "PropertySubGroup", "pkPropertyID",
                   "Property", "pksiteplanid", "crType", "crtypedesc"},
    .steps = {.after_load =
                  [](core::EntityObject& row, std::int32_t key, bool row_read) {
                    // When no row was read, nothing is stored here and the hook leaves the
                    // object's key as it was.
                    if (row_read) row.StoreKey(key);
                  }},
    .keeps_command = true,
}};

// Must stay below kMenus: the lambda for own_procedures runs while this constant is initialised,
// and constants of one source file are initialised in the order they are defined.
const core::CollectionClass<cNavigations> kNavigations{
    {
        .class_name = "cNavigations",
        .item_class = "cNavigation",
        .own_procedures =
            [] {
              std::vector<core::ProcedureUse> uses;
              for (const Menu& m : kMenus) {
                // The ids come first and the menu's own parameter last, the order in which Load
                // appends them. For the "Property" entry this gives @ClientID, @SiteUserID,
                // @PropertyID.
                core::ProcedureUse use{m.choice.procedure, {"@ClientID", "@SiteUserID"}};
                if (*m.choice.parameter != '\0') use.parameters.push_back(m.choice.parameter);
                uses.push_back(std::move(use));
              }
              return uses;
            }(),
    },
    {
        Method<cNavigations>("Load",
                             [](cNavigations& c, std::span<Variant> a) {
                               auto number = [&a](std::size_t i) {
                                 return automation::ToLong(core::RequiredArg(a, i));
                               };
                               // All six arguments are fetched and converted whatever the nav,
                               // though at most one of the last three reaches the procedure. C++
                               // leaves their order of evaluation open, so with two bad arguments
                               // either may be the one reported.
                               c.Load(number(0), number(1),
                                      automation::ToText(core::RequiredArg(a, 2)), number(3),
                                      number(4), number(5));
                               return Variant();
                             })
            .WithHandler(),
    }};

}  // namespace

// Compares whole names, so "SitePlan" takes the Client menu while "ClientSitePlan" takes the
// PropertyManagement one.
MenuChoice ChooseMenu(const Text& nav) {
  for (const Menu& m : kMenus) {
    for (std::string_view n : m.navs) {
      if (nav == n) return m.choice;
    }
  }
  // The fallback goes by position, so the home menu has to remain the first entry.
  return kMenus[0].choice;
}

cNavigation::cNavigation() : EntityObject(kNavigation) {}

cNavigations::cNavigations() : EntityCollection(kNavigations) {}

// Ids that the chosen menu doesn't name are dropped without an error. With nav "PropertyGroup" and
// PropertyGroupID 12, the command gets the two leading ids and @PropertyGroupID = 12, while Tavrin
// and PropertySubGroupID go unused.
void cNavigations::Load(std::int32_t ClientID, std::int32_t SiteUserID, const Text& nav,
                        std::int32_t Tavrin, std::int32_t PropertyGroupID,
                        std::int32_t PropertySubGroupID) {
  RunLoad("Navigations.Load", [&] {
    const MenuChoice menu = ChooseMenu(nav);
    PrepareCommand(menu.procedure);
    ado::Parameters& params = command_->Parameters();
    auto number = [this](const char* name, std::int32_t value) {
      // An adInteger is a four-byte signed integer, hence the size 4 and the std::int32_t value.
      return command_->CreateParameter(name, ado::adInteger, ado::adParamInput, 4, Variant(value));
    };
    params.Append(number("@ClientID", ClientID));
    params.Append(number("@SiteUserID", SiteUserID));
    // As a string_view the name is compared by its characters, not by address. A parameter name
    // newly used in kMenus also needs a branch here: without one it would be declared for the
    // procedure but never appended.
    const std::string_view third = menu.parameter;
    if (third == "@Type") {
      // The nav itself is the value, which lets one procedure serve all eleven names of the Client
      // entry.
      params.Append(TextParameter(*command_, "@Type", nav));
    } else if (third == "@PropertyID") {
      params.Append(number("@PropertyID", Tavrin));
    } else if (third == "@PropertyGroupID") {
      params.Append(number("@PropertyGroupID", PropertyGroupID));
    } else if (third == "@PropertySubGroupID") {
      params.Append(number("@PropertySubGroupID", PropertySubGroupID));
    }
  });
}

}  // namespace zv::people
