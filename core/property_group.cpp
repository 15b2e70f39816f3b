/*
 * Describes the property groups as two constant tables, both set to keep the command of an
 * operation, and adds one hand-written search. That search goes through the loader steps of the
 * collection base and then clears command_ itself, which the base would leave in place here.
 */
#include "core/property_group.h"

#include "platform/automation/conversions.h"

namespace zv::core {
namespace {

const EntityClass<cPropertyGroup> kPropertyGroup{{
    .class_name = "cPropertyGroup",
    .columns = {col::Key("pkPropertyGroupID"), col::Long("fkClientID"),
                col::String("PropertyGroup"), col::DateValue("DateChanged"),
                col::DateValue("DateCreated")},
    .keeps_command = true,
    .children = {{"oPropertySubGroups", "cPropertySubGroups", "LoadByfkPropertyGroupID", "", ""}},
}};

// The search by name is a loader of the usual shape, written by hand only
// because it releases the command that the class otherwise keeps.
const Loader kByPropertyGroupClientID =
    loader::By("LoadByPropertyGroupClientID",
               {{"@PropertyGroup", ColumnType::Text}, {"@ClientID", ColumnType::Text}});

// The search by name is absent from loaders and bound as a Method instead, so a late-bound call
// reaches the hand-written function and its release of the command.
const CollectionClass<cPropertyGroups> kPropertyGroups{
    {
        .class_name = "cPropertyGroups",
        .item_class = "cPropertyGroup",
        .loaders = {loader::Load(), loader::ByKey("fkClientID")},
        .keeps_command = true,
        .own_procedures = {{"Q5_PropertyGroupsLoadByPropertyGroupClientID",
                            {"@PropertyGroup", "@ClientID"},
                            {"pkPropertyGroupID", "fkClientID", "PropertyGroup", "DateChanged",
                             "DateCreated"},
                            false}},
    },
    {
        Method<cPropertyGroups>("LoadByPropertyGroupClientID",
                                [](cPropertyGroups& c, std::span<Variant> args) {
                                  c.LoadByPropertyGroupClientID(
                                      automation::ToText(RequiredArg(args, 0)),
                                      automation::ToText(RequiredArg(args, 1)));
                                  return Variant();
                                }),
    }};

}  // namespace

cPropertyGroup::cPropertyGroup() : EntityObject(kPropertyGroup) {}

cPropertyGroups::cPropertyGroups() : EntityCollection(kPropertyGroups) {}

void cPropertyGroups::LoadByPropertyGroupClientID(const Text& PropertyGroup, const Text& ClientID) {
  // The values stand in the order of the loader's parameters, @PropertyGroup and then @ClientID.
  // Both are texts, so swapping them would raise no type error.
  std::vector<Variant> args = {Variant(PropertyGroup), Variant(ClientID)};
  RunLoader(kByPropertyGroupClientID, args);
  command_.reset();
}

}  // namespace zv::core
