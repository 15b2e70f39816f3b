/*
 * Binds the permission record and its list to their column and loader tables; both constructors
 * only hand their table to the base class, which does the work, and the list has the plain Load as
 * its single loader.
 */
#include "people/people.h"

namespace zv::people {
namespace {

namespace col = core::col;
namespace loader = core::loader;

const core::EntityClass<cPermission> kPermission{{
    .class_name = "cPermission",
    .columns = {col::Key("pkPermissionID"), col::String("Permission"),
                col::DateValue("DateCreated")},
}};

const core::CollectionClass<cPermissions> kPermissions{{
    .class_name = "cPermissions",
    .item_class = "cPermission",
    .loaders = {loader::Load()},
}};

}  // namespace

cPermission::cPermission() : EntityObject(kPermission) {}
cPermissions::cPermissions() : EntityCollection(kPermissions) {}

}  // namespace zv::people
