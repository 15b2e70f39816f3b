/*
 * Describes a site user's permission links to the core and replaces whole sets of them through two
 * stored procedures. One record class serves three shapes of row: a link, a link with a checked
 * mark, and a row of access flags. Each shape has its own list of columns, and the collection's
 * loaders name the reader that fits the rows they fetch. Both public save methods go through one
 * private method, which differs by procedure, scope parameter and error label.
 */
#include <array>

#include "people/people.h"

namespace zv::people {
namespace {

using core::CollectionClass;
using core::ColumnType;
using core::EntityClass;
using core::Method;
using core::RequiredText;
namespace col = core::col;
namespace loader = core::loader;

// The access flags in the order in which an access row is read.
constexpr std::array<const char*, 16> kAccessFlags = {
    "Tenant",      "Plot",          "Lease",          "WorkOrder",
    "Invoice",     "Vendor",        "Property",       "Company",
    "SiteUser",    "SitePlanAdmin", "MaterialsUsed",  "SymbolMapping",
    "AddressBook", "Permission",    "ClientSitePlan", "InspectionForm"};

// The link columns, then the flags in their interface order (Permission after
// InspectionForm), then the two texts that only the row readers fill.
std::vector<core::Column> Columns() {
  // These four are the columns that a save sends; parameter_order below repeats them. What follows
  // them is marked NotSent.
  std::vector<core::Column> columns = {col::Key("pkSiteUserPermissionID"),
                                       col::Long("fkSiteUserID"), col::Long("fkPermissionID"),
                                       col::DateValue("DateCreated")};
  for (const char* flag : kAccessFlags) {
    // Permission is fourteenth in the reading order but last among the flags of the interface, so
    // the loop skips it and it is added afterwards.
    if (std::string_view(flag) == "Permission") continue;
    // NotRead keeps the flags out of the ordinary row reader, as a link row has no such columns.
    // ReadRowAccess fills them through its own list.
    columns.push_back(col::Boolean(flag).ReadOnly().NotRead().NotSent());
  }
  columns.push_back(col::Boolean("Permission").ReadOnly().NotRead().NotSent());
  // In a link row the column "Permission" is the permission's name.
  columns.push_back(col::String("PermissionValue").Field("Permission").ReadOnly().NotSent());
  // A plain link row lacks this column, so it is not part of the default reading; ReadRowChecked
  // asks for it by name.
  columns.push_back(col::String("PermissionChecked").ReadOnly().NotRead().NotSent());
  return columns;
}

// The columns of a link row, and the two readers of the other rows.
const std::vector<std::string> kLinkColumns = {"pkSiteUserPermissionID", "fkSiteUserID",
                                               "fkPermissionID", "DateCreated", "PermissionValue"};

// Copies the link columns and adds the mark at the end, so a change to kLinkColumns reaches both
// readers. kLinkColumns has to stay defined above kSiteUserPermission, because objects of one
// source file are initialized from top to bottom and the table copies it.
std::vector<std::string> CheckedColumns() {
  std::vector<std::string> columns = kLinkColumns;
  columns.push_back("PermissionChecked");
  return columns;
}

// The access reader takes its columns straight from kAccessFlags, so a flag added to that array is
// both declared and read. The array's size, 16, has to change with it.
const EntityClass<cSiteUserPermission> kSiteUserPermission{
    {
        .class_name = "cSiteUserPermission",
        .columns = Columns(),
        .read_order = kLinkColumns,
        .parameter_order = {"pkSiteUserPermissionID", "fkSiteUserID", "fkPermissionID",
                            "DateCreated"},
        // A null or missing access flag fails its conversion alone and keeps its value.
        .readers = {{"ReadRowChecked", CheckedColumns()},
                    {"ReadRowAccess",
                     std::vector<std::string>(kAccessFlags.begin(), kAccessFlags.end())}},
        .own_procedures = {{"Q5_SiteUserPermissionSavePermissions",
                            {"@Permissions", "@SiteUserID", "@PersonID"}},
                           {"Q5_SiteUserPermissionSaveCompanyPermissions",
                            {"@Permissions", "@SiteUserID", "@fkClientID"}}},
    },
    {
        Method<cSiteUserPermission>("SavePermissions",
                                    [](cSiteUserPermission& o, std::span<Variant> a) {
                                      o.SavePermissions(RequiredText(a, 0), RequiredText(a, 1),
                                                        RequiredText(a, 2));
                                      return Variant();
                                    })
            .WithHandler()
            .After("Save"),
        Method<cSiteUserPermission>(
            "SaveCompanyPermissions",
            [](cSiteUserPermission& o, std::span<Variant> a) {
              o.SaveCompanyPermissions(RequiredText(a, 0), RequiredText(a, 1), RequiredText(a, 2));
              return Variant();
            })
            .WithHandler()
            .After("SavePermissions"),
    }};

// The two checked loaders differ in their second parameter, the person or the client company, and
// share a reader. A loader without a Reader entry uses the ordinary one, which expects link
// columns and would not fill the access flags.
const CollectionClass<cSiteUserPermissions> kSiteUserPermissions{{
    .class_name = "cSiteUserPermissions",
    .item_class = "cSiteUserPermission",
    .loaders = {loader::Load(), loader::ByKey("fkSiteUserID"),
                loader::By("LoadByfkSiteUserIDfkPersonID",
                           {{"@pKey", ColumnType::Long}, {"@fkPersonID", ColumnType::Long}})
                    .Reader("ReadRowChecked"),
                loader::By("LoadByfkSiteUserIDfkClientID",
                           {{"@pKey", ColumnType::Long}, {"@fkClientID", ColumnType::Long}})
                    .Reader("ReadRowChecked"),
                loader::By("AccessLoadByfkSiteUserID", {{"@pKey", ColumnType::Long}})
                    .Reader("ReadRowAccess"),
                loader::ByKey("fkPermissionID")},
    .row_loops = {{"ReadRowsChecked", "ReadRowChecked"}, {"ReadRowsAccess", "ReadRowAccess"}},
}};

}  // namespace

cSiteUserPermission::cSiteUserPermission() : EntityObject(kSiteUserPermission) {}

// Both permission-set members: the procedure with its three parameters
// created in order, the text sized in characters and each id sent as the text
// the page gave (the data layer converts it, and one that is no number fails).
void cSiteUserPermission::SavePermissions(const Text& Permissions, const Text& SiteUserID,
                                          const Text& PersonID) {
  SavePermissionSet("Q5_SiteUserPermissionSavePermissions", "@PersonID", Permissions, SiteUserID,
                    PersonID, "SiteUserPermission.SavePermissions");
}

void cSiteUserPermission::SaveCompanyPermissions(const Text& Permissions, const Text& SiteUserID,
                                                 const Text& fkClientID) {
  SavePermissionSet("Q5_SiteUserPermissionSaveCompanyPermissions", "@fkClientID", Permissions,
                    SiteUserID, fkClientID, "SiteUserPermission.SaveCompanyPermissions");
}

// The scope is the name of the third parameter, "@PersonID" or "@fkClientID", and ScopeID is its
// value. The label is passed in so that a failure is reported under the public method that the
// caller used.
void cSiteUserPermission::SavePermissionSet(const Text& procedure, const Text& scope,
                                            const Text& Permissions, const Text& SiteUserID,
                                            const Text& ScopeID, const Text& label) {
  try {
    // Preparing stands inside the try block, so a failure here is reported under the label like
    // one of the execution. It also has to come first, since the parameters are created on
    // command_.
    PrepareCommand(procedure);
    ado::Parameters& params = command_->Parameters();
    params.Append(TextParameter(*command_, "@Permissions", Permissions));
    // For the site user "42" the size is 2 and the value stays the text "42", although the
    // declared type is an integer.
    params.Append(command_->CreateParameter("@SiteUserID", ado::adInteger, ado::adParamInput,
                                            CharacterCount(SiteUserID), Variant(SiteUserID)));
    params.Append(command_->CreateParameter(scope, ado::adInteger, ado::adParamInput,
                                            CharacterCount(ScopeID), Variant(ScopeID)));
    // The procedure does the whole replacement. Whatever Execute answers is dropped, and no field
    // of this object is read or changed.
    command_->Execute(ado::adOptionUnspecified);
    EndCommand();
  } catch (...) {
    Fail(label);
  }
}

cSiteUserPermissions::cSiteUserPermissions() : EntityCollection(kSiteUserPermissions) {}

}  // namespace zv::people
