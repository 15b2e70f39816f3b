#include <array>

#include "people/people.h"

namespace zv::people {
namespace {

using core::CollectionClass;
using core::EntityClass;
using core::Method;
using core::OptionalText;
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
  std::vector<core::Column> columns = {col::Key("pkSiteUserPermissionID"),
                                       col::Long("fkSiteUserID"), col::Long("fkPermissionID"),
                                       col::DateValue("DateCreated")};
  for (const char* flag : kAccessFlags) {
    if (std::string_view(flag) == "Permission") continue;
    columns.push_back(col::Boolean(flag).ReadOnly().NotRead().NotSent());
  }
  columns.push_back(col::Boolean("Permission").ReadOnly().NotRead().NotSent());
  // In a link row the column "Permission" is the permission's name.
  columns.push_back(col::String("PermissionValue").Field("Permission").ReadOnly().NotSent());
  columns.push_back(col::String("PermissionChecked").ReadOnly().NotRead().NotSent());
  return columns;
}

const std::vector<Text> kLinkFields = {"pkSiteUserPermissionID", "fkSiteUserID", "fkPermissionID",
                                       "DateCreated", "Permission"};

std::vector<Text> CheckedFields() {
  std::vector<Text> fields = kLinkFields;
  fields.push_back("PermissionChecked");
  return fields;
}

const EntityClass<cSiteUserPermission> kSiteUserPermission{
    {
        .class_name = "cSiteUserPermission",
        .columns = Columns(),
        .read_order = {"pkSiteUserPermissionID", "fkSiteUserID", "fkPermissionID", "DateCreated",
                       "PermissionValue"},
        .parameter_order = {"pkSiteUserPermissionID", "fkSiteUserID", "fkPermissionID",
                            "DateCreated"},
        .own_procedures = {{"Q5_SiteUserPermissionSavePermissions",
                            {"@Permissions", "@SiteUserID", "@PersonID"}},
                           {"Q5_SiteUserPermissionSaveCompanyPermissions",
                            {"@Permissions", "@SiteUserID", "@fkClientID"}}},
    },
    {
        Method<cSiteUserPermission>("SavePermissions",
                                    [](cSiteUserPermission& o, std::span<Variant> a) {
                                      o.SavePermissions(OptionalText(a, 0), OptionalText(a, 1),
                                                        OptionalText(a, 2));
                                      return Variant();
                                    })
            .After("Save"),
        Method<cSiteUserPermission>(
            "SaveCompanyPermissions",
            [](cSiteUserPermission& o, std::span<Variant> a) {
              o.SaveCompanyPermissions(OptionalText(a, 0), OptionalText(a, 1), OptionalText(a, 2));
              return Variant();
            })
            .After("SavePermissions"),
        Method<cSiteUserPermission>("ReadRowChecked",
                                    [](cSiteUserPermission& o, std::span<Variant> a) {
                                      o.ReadRowChecked(RecordsetArg(core::RequiredArg(a, 0)));
                                      return Variant();
                                    })
            .After("ReadRow"),
        Method<cSiteUserPermission>("ReadRowAccess",
                                    [](cSiteUserPermission& o, std::span<Variant> a) {
                                      o.ReadRowAccess(RecordsetArg(core::RequiredArg(a, 0)));
                                      return Variant();
                                    })
            .After("ReadRowChecked"),
    }};

core::ExtraMember PairLoader(const char* name, const char* after,
                             void (cSiteUserPermissions::*load)(std::int32_t, std::int32_t)) {
  return Method<cSiteUserPermissions>(name,
                                      [load](cSiteUserPermissions& c, std::span<Variant> a) {
                                        (c.*load)(automation::ToLong(core::RequiredArg(a, 0)),
                                                  automation::ToLong(core::RequiredArg(a, 1)));
                                        return Variant();
                                      })
      .After(after);
}

const CollectionClass<cSiteUserPermissions> kSiteUserPermissions{
    {
        .class_name = "cSiteUserPermissions",
        .item_class = "cSiteUserPermission",
        .loaders = {loader::Load(), loader::ByKey("fkSiteUserID"), loader::ByKey("fkPermissionID")},
        .own_procedures = {{"Q5_SiteUserPermissionsLoadByfkSiteUserIDfkPersonID",
                            {"@pKey", "@fkPersonID"},
                            CheckedFields()},
                           {"Q5_SiteUserPermissionsLoadByfkSiteUserIDfkClientID",
                            {"@pKey", "@fkClientID"},
                            CheckedFields()},
                           {"Q5_SiteUserPermissionsAccessLoadByfkSiteUserID",
                            {"@pKey"},
                            std::vector<Text>(kAccessFlags.begin(), kAccessFlags.end())}},
    },
    {
        PairLoader("LoadByfkSiteUserIDfkPersonID", "LoadByfkSiteUserID",
                   &cSiteUserPermissions::LoadByfkSiteUserIDfkPersonID),
        PairLoader("LoadByfkSiteUserIDfkClientID", "LoadByfkSiteUserIDfkPersonID",
                   &cSiteUserPermissions::LoadByfkSiteUserIDfkClientID),
        Method<cSiteUserPermissions>("AccessLoadByfkSiteUserID",
                                     [](cSiteUserPermissions& c, std::span<Variant> a) {
                                       c.AccessLoadByfkSiteUserID(
                                           automation::ToLong(core::RequiredArg(a, 0)));
                                       return Variant();
                                     })
            .After("LoadByfkSiteUserIDfkClientID"),
        Method<cSiteUserPermissions>("ReadRowsChecked",
                                     [](cSiteUserPermissions& c, std::span<Variant>) {
                                       c.ReadRowsChecked();
                                       return Variant();
                                     })
            .After("ReadRows"),
        Method<cSiteUserPermissions>("ReadRowsAccess",
                                     [](cSiteUserPermissions& c, std::span<Variant>) {
                                       c.ReadRowsAccess();
                                       return Variant();
                                     })
            .After("ReadRowsChecked"),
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

void cSiteUserPermission::SavePermissionSet(const Text& procedure, const Text& scope,
                                            const Text& Permissions, const Text& SiteUserID,
                                            const Text& ScopeID, const Text& label) {
  try {
    PrepareCommand(procedure);
    ado::Parameters& params = command_->Parameters();
    params.Append(TextParameter(*command_, "@Permissions", Permissions));
    params.Append(command_->CreateParameter("@SiteUserID", ado::adInteger, ado::adParamInput,
                                            CharacterCount(SiteUserID), Variant(SiteUserID)));
    params.Append(command_->CreateParameter(scope, ado::adInteger, ado::adParamInput,
                                            CharacterCount(ScopeID), Variant(ScopeID)));
    command_->Execute(ado::adOptionUnspecified);
    EndCommand();
  } catch (...) {
    Fail(label);
  }
}

void cSiteUserPermission::ReadRowChecked(const ado::RecordsetPtr& rs) {
  ReadRow(rs);
  if (!rs) return;
  core::resume_next([&] {
    if (!rs->Eof()) Put("PermissionChecked", rs->Fields().Item("PermissionChecked").Value());
  });
}

void cSiteUserPermission::ReadRowAccess(const ado::RecordsetPtr& rs) {
  if (!setup_done()) Setup();
  bool eof = true;
  if (!rs || !core::resume_next([&] { eof = rs->Eof(); }) || eof) return;
  // A null or missing flag fails its conversion alone and keeps its value.
  for (const char* flag : kAccessFlags) {
    core::resume_next([&] { Put(flag, rs->Fields().Item(flag).Value()); });
  }
}

cSiteUserPermissions::cSiteUserPermissions() : PeopleCollection(kSiteUserPermissions) {}

void cSiteUserPermissions::LoadByfkSiteUserIDfkPersonID(std::int32_t fkSiteUserID,
                                                        std::int32_t fkPersonID) {
  LoadProcedure("Q5_SiteUserPermissionsLoadByfkSiteUserIDfkPersonID",
                {{"@pKey", Variant(fkSiteUserID)}, {"@fkPersonID", Variant(fkPersonID)}},
                [this] { ReadRowsChecked(); });
}

void cSiteUserPermissions::LoadByfkSiteUserIDfkClientID(std::int32_t fkSiteUserID,
                                                        std::int32_t fkClientID) {
  LoadProcedure("Q5_SiteUserPermissionsLoadByfkSiteUserIDfkClientID",
                {{"@pKey", Variant(fkSiteUserID)}, {"@fkClientID", Variant(fkClientID)}},
                [this] { ReadRowsChecked(); });
}

void cSiteUserPermissions::AccessLoadByfkSiteUserID(std::int32_t fkSiteUserID) {
  LoadProcedure("Q5_SiteUserPermissionsAccessLoadByfkSiteUserID",
                {{"@pKey", Variant(fkSiteUserID)}}, [this] { ReadRowsAccess(); });
}

void cSiteUserPermissions::ReadRowsChecked() {
  ReadRowsWith("ReadRowChecked", &cSiteUserPermission::ReadRowChecked);
}

void cSiteUserPermissions::ReadRowsAccess() {
  ReadRowsWith("ReadRowAccess", &cSiteUserPermission::ReadRowAccess);
}

}  // namespace zv::people
