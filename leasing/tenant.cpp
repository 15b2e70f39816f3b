/*
 * Defines the tenant record and the tenant list as two constant tables that the constructors hand
 * to the generic bases. The address group sits between the tenant's name and the phone columns.
 * Three of the list's loaders need no more than a key name at most; the fourth selects by
 * property, which is no column of a tenant, so it spells out its parameter and its procedure.
 */
#include "leasing/columns.h"
#include "leasing/leasing.h"

namespace zv::leasing {
namespace {

using core::CollectionClass;
using core::ColumnType;
using core::EntityClass;
namespace col = core::col;
namespace loader = core::loader;

const EntityClass<cTenant> kTenant{{
    .class_name = "cTenant",
    .columns = Join(
        {{col::Key("pkTenantID"), col::Long("fkClientID"), col::Long("fkNoteID").Nullable(),
          col::String("Tenant")},
         AddressColumns(),
         {col::String("Phone").Nullable(), col::String("PhoneExt").Nullable(),
          col::String("Fax").Nullable(), col::String("Email").Nullable(), col::Boolean("IsActive")},
         BookkeepingDates()}),
}};

const CollectionClass<cTenants> kTenants{{
    .class_name = "cTenants",
    .item_class = "cTenant",
    // LoadbyPropertyID keeps its lower-case "b"; its procedure has the upper-case one.
    .loaders = {loader::Load(), loader::ByKey("fkClientID"), loader::ByKey("fkNoteID"),
                loader::By("LoadbyPropertyID", {{"@pKey", ColumnType::Long}})
                    .Procedure("Q5_TenantsLoadByPropertyID")},
}};

}  // namespace

cTenant::cTenant() : EntityObject(kTenant) {}
cTenants::cTenants() : EntityCollection(kTenants) {}

}  // namespace zv::leasing
