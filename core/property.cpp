/*
 * Describes the property record and its list as two constant tables and adds a few hand-written
 * members. The constructors hand the tables to the shared bases. A late-bound call to one of these
 * members goes through a wrapper in the table, which converts any arguments and calls the typed
 * method of the same name. The methods that read the database work on the command_ of the base or
 * leave the whole call to XmlSearch, and they name their procedures and parameters as
 * own_procedures lists them.
 */
#include "core/property.h"

#include "platform/automation/conversions.h"

namespace zv::core {
namespace {

// The row order differs from the declaration order: the two joined names are declared after
// Country but come last in a row. The name InactivateProperty in commands is what the method of
// that name passes to RunKeyCommand, so the two must stay equal; the third text is the source its
// failures report.
const EntityClass<cProperty> kProperty{
    {
        .class_name = "cProperty",
        .columns =
            {
                col::Key("pkPropertyID"),
                col::Long("fkClientID"),
                // A property outside any group or subgroup is saved with null.
                col::Long("fkPropertyGroupID").NullWhenZero(),
                col::Long("fkPropertySubGroupID").NullWhenZero(),
                col::String("Property"),
                col::String("Address1").Nullable(),
                col::String("Address2").Nullable(),
                col::String("City").Nullable(),
                col::String("State").Nullable(),
                col::String("PostalCode").Nullable(),
                col::String("Country").Nullable(),
                // The names of the group and subgroup, joined in by the loads:
                // read without a null test and without touching their flags,
                // never sent, and left alone by Setup.
                col::String("PropertyGroup").Nullable().ReadPlain().NotSent().KeptBySetup(),
                col::String("PropertySubGroup").Nullable().ReadPlain().NotSent().KeptBySetup(),
                // The procedure keeps IsActive and the dates itself.
                col::Boolean("IsActive").NotSent(),
                col::TextDate("DateActiveChanged")
                    .NotSent()
                    .WithFormatDate(FormatDateRule::MidnightOrEmpty),
                col::TextDate("DateChanged")
                    .NotSent()
                    .WithFormatDate(FormatDateRule::MidnightOrEmpty),
                col::TextDate("DateCreated")
                    .NotSent()
                    .WithFormatDate(FormatDateRule::MidnightOrEmpty),
            },
        .read_order = {"pkPropertyID", "fkClientID", "fkPropertyGroupID", "fkPropertySubGroupID",
                       "Property", "Address1", "Address2", "City", "State", "PostalCode", "Country",
                       "IsActive", "DateActiveChanged", "DateChanged", "DateCreated",
                       "PropertyGroup", "PropertySubGroup"},
        .text_date_setup = "False",
        .commands = {{"InactivateProperty", "Q5_PropertyInactivateProperty",
                      "Property.InactivateProperty"}},
        .children = {{"oSitePlans", "cSitePlans", "LoadByfkPropertyID", "", "InactivateProperty"}},
    },
    {
        PropertyGet<cProperty>(
            "FormatAddress",
            [](cProperty& p, std::span<Variant>) { return Variant(p.FormatAddress()); })
            .After("Property"),
    }};

// The three own procedures are run by hand-written methods that repeat the procedure and parameter
// names as literals, so a rename has to be made in both places.
const CollectionClass<cPropertys> kPropertys{
    {
        .class_name = "cPropertys",
        .item_class = "cProperty",
        .loaders =
            {
                loader::Load(),
                loader::ByKey("fkClientID"),
                loader::ByKey("fkClientIDNotGrouped"),
                loader::ByKey("fkPropertyGroupIDNotSubGrouped"),
                loader::By("LoadNavigation", {{"@pKey", ColumnType::Long}}),
                loader::By("LoadByPropertyClientID",
                           {{"@Property", ColumnType::Text}, {"@ClientID", ColumnType::Text}}),
                // Its procedure and parameter carry no "fk".
                loader::By("LoadByfkPropertySubGroupID",
                           {{"@PropertySubGroupID", ColumnType::Long}})
                    .Procedure("Q5_PropertysLoadByPropertySubGroupID"),
            },
        .own_procedures =
            {
                {"Q5_Propertys_LoadByPropertyDropDownbyClient", {"@ClientID"}, {}, false},
                {"Q5_Propertys_GetPropertyDropDownbyClient", {"@ClientID"}, {}, false},
                {"Q5_Propertys_GetPropertySitePlanDropDownbyClientSitePlanType",
                 {"@ClientID", "@SitePlanType"},
                 {},
                 false},
            },
    },
    {
        Method<cPropertys>("LoadByPropertyDropDownbyClient",
                           [](cPropertys& c, std::span<Variant> args) {
                             // The argument is checked and converted before the method is entered,
                             // so a call without it fails with the list and its command untouched.
                             return Variant(c.LoadByPropertyDropDownbyClient(
                                 automation::ToText(RequiredArg(args, 0))));
                           }),
        Method<cPropertys>("GetPropertyDropDownbyClient",
                           [](cPropertys& c, std::span<Variant> args) {
                             return Variant(c.GetPropertyDropDownbyClient(
                                 automation::ToText(RequiredArg(args, 0))));
                           }),
        Method<cPropertys>("GetPropertySitePlanDropDownbyClientSitePlanType",
                           [](cPropertys& c, std::span<Variant> args) {
                             // C++ leaves open which of the two arguments is converted first. When
                             // both are bad, the error may belong to either.
                             return Variant(c.GetPropertySitePlanDropDownbyClientSitePlanType(
                                 automation::ToText(RequiredArg(args, 0)),
                                 automation::ToText(RequiredArg(args, 1))));
                           }),
    }};

}  // namespace

cProperty::cProperty() : EntityObject(kProperty) {}

// The country is left out by passing empty text for it. 1 Main St, Springfield, IL and 62701 give
// "1 Main St", a line break tag and "Springfield, IL 62701".
Text cProperty::FormatAddress() const {
  return FormatAddressHtml(TextOf("Address1"), TextOf("Address2"), TextOf("City"), TextOf("State"),
                           TextOf("PostalCode"), "");
}

// The 0 that means the object's own key is passed on unchanged and resolved by RunKeyCommand.
void cProperty::InactivateProperty(std::int32_t pKey) {
  RunKeyCommand("InactivateProperty", pKey);
}

cPropertys::cPropertys() : EntityCollection(kPropertys) {}

ado::RecordsetPtr cPropertys::LoadByPropertyDropDownbyClient(const Text& ClientID) {
  // PrepareCommand fills command_ for this procedure, so it has to run before a parameter is
  // looked up. If a later step throws, the reset is skipped and the command stays in command_.
  PrepareCommand("Q5_Propertys_LoadByPropertyDropDownbyClient");
  command_->Parameters()["@ClientID"].Value(Variant(ClientID));
  // Execute answers a client-side recordset whose rows are already read, so
  // releasing the command frees the connection while the caller reads.
  ado::RecordsetPtr rs = command_->Execute(ado::adOptionUnspecified);
  command_.reset();
  return rs;
}

Text cPropertys::GetPropertyDropDownbyClient(const Text& ClientID) {
  // The callback holds ClientID by reference. That works as long as XmlSearch calls it before
  // returning and keeps no copy for later.
  return XmlSearch(
      ado::adCmdStoredProc, "Q5_Propertys_GetPropertyDropDownbyClient",
      [&](ado::Command& cmd) { cmd.Parameters()["@ClientID"].Value(Variant(ClientID)); });
}

Text cPropertys::GetPropertySitePlanDropDownbyClientSitePlanType(const Text& ClientID,
                                                                 const Text& SitePlanType) {
  return XmlSearch(ado::adCmdStoredProc,
                   "Q5_Propertys_GetPropertySitePlanDropDownbyClientSitePlanType",
                   [&](ado::Command& cmd) {
                     // Parameters are found by name, so the order of these two lines does not
                     // matter, but each name must match one the procedure declares.
                     cmd.Parameters()["@ClientID"].Value(Variant(ClientID));
                     cmd.Parameters()["@SitePlanType"].Value(Variant(SitePlanType));
                   });
}

}  // namespace zv::core
