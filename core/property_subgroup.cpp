/*
 * Describes the property subgroups as two constant tables that keep their commands, and adds a
 * drop-down that returns XML instead of filling the list. The drop-down builds its SQL text from
 * two numbers, has XmlSearch run it and then releases the command.
 */
#include "core/property_subgroup.h"

#include <string>

#include "platform/automation/conversions.h"

namespace zv::core {
namespace {

// A row ends with the two values joined in from the group, PropertyGroup and fkClientID, whatever
// their place among the columns.
const EntityClass<cPropertySubGroup> kPropertySubGroup{{
    .class_name = "cPropertySubGroup",
    .columns =
        {
            // The key property is spelled in lower case; its column and save
            // parameter are not.
            col::Key("pkpropertysubgroupid")
                .Field("pkPropertySubGroupID")
                .Parameter("@pkPropertySubGroupID"),
            col::Long("fkPropertyGroupID"),
            // The group's client and name, as the loads join them in.
            col::Long("fkClientID").ReadOnly().NotSent(),
            col::String("PropertySubGroup"),
            col::String("PropertyGroup").NotSent(),
            col::DateValue("DateChanged"),
            col::DateValue("DateCreated"),
        },
    .read_order = {"pkpropertysubgroupid", "fkPropertyGroupID", "PropertySubGroup", "DateChanged",
                   "DateCreated", "PropertyGroup", "fkClientID"},
    .keeps_command = true,
    .children = {{"oPropertys", "cPropertys", "LoadByfkPropertySubGroupID", "", ""}},
}};

// Two members differ only by "Proc": the loader with it fills the list through a stored procedure,
// the method without it answers XML and leaves the list empty.
const CollectionClass<cPropertySubGroups> kPropertySubGroups{
    {
        .class_name = "cPropertySubGroups",
        .item_class = "cPropertySubGroup",
        .loaders =
            {
                loader::Load(),
                loader::ByKey("fkPropertyGroupID"),
                loader::ByKey("fkClientID"),
                // The procedure's name has no "Proc".
                loader::By(
                    "LoadByfkClientIDfkPropertyGroupIDProc",
                    {{"@ClientID", ColumnType::Long}, {"@PropertyGroupID", ColumnType::Long}})
                    .Procedure("Q5_PropertySubGroupsLoadByfkClientIDfkPropertyGroupID"),
            },
        .keeps_command = true,
    },
    {
        Method<cPropertySubGroups>("LoadByfkClientIDfkPropertyGroupID",
                                   [](cPropertySubGroups& c, std::span<Variant> args) {
                                     return Variant(c.LoadByfkClientIDfkPropertyGroupID(
                                         automation::ToLong(RequiredArg(args, 0)),
                                         automation::ToLong(RequiredArg(args, 1))));
                                   }),
    }};

}  // namespace

cPropertySubGroup::cPropertySubGroup() : EntityObject(kPropertySubGroup) {}

cPropertySubGroups::cPropertySubGroups() : EntityCollection(kPropertySubGroups) {}

// FOR XML AUTO names each element after the table alias and each attribute after the column alias,
// so dropdown, Value and OptionValue are part of the result's format. The join lets a group
// through only under its own client: for 3 and 8 the group must have key 8 and fkClientID 3, or no
// row comes back.
Text SubGroupDropDownSql(std::int32_t fkClientID, std::int32_t fkPropertyGroupID) {
  return "SET NOCOUNT ON; SELECT dropdown.pkPropertySubGroupID as Value, "
         "dropdown.PropertySubGroup as OptionValue FROM PropertySubGroup as dropdown INNER JOIN "
         "PropertyGroup ON dropdown.fkPropertyGroupID = PropertyGroup.pkPropertyGroupID Where "
         "PropertyGroup.fkClientID = " +
         std::to_string(fkClientID) +
         " And PropertyGroup.pkPropertyGroupID = " + std::to_string(fkPropertyGroupID) +
         " ORDER BY OptionValue FOR XML AUTO; SET NOCOUNT OFF; ";
}

Text cPropertySubGroups::LoadByfkClientIDfkPropertyGroupID(std::int32_t fkClientID,
                                                           std::int32_t fkPropertyGroupID) {
  // The text is taken into a local first, since the command is released before it is returned.
  Text xml = XmlSearch(ado::adCmdText, SubGroupDropDownSql(fkClientID, fkPropertyGroupID));
  // Unlike the loaders, the drop-down does not keep its command.
  command_.reset();
  return xml;
}

}  // namespace zv::core
