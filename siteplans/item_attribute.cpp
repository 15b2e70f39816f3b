/*
 * Describes the columns and loaders of item attributes as static tables, which the two
 * constructors hand to the core base classes that do the work.
 */
#include "siteplans/item_attribute.h"

namespace zv::siteplans {
namespace {

namespace col = core::col;

const core::EntityClass<cItemAttribute> kItemAttribute{{
    .class_name = "cItemAttribute",
    .columns =
        {
            col::Key("pkItemAttributeID"),
            col::Long("fkSiteItemID"),
            col::String("crAttribute"),
            col::String("AttributeValue").Nullable(),
            col::DateValue("DateChanged"),
            col::DateValue("DateCreated"),
        },
}};

// The ByKey loader is the one the header runs as "LoadByfkSiteItemID", so the column name here and
// that string must change together.
const core::CollectionClass<cItemAttributes> kItemAttributes{{
    .class_name = "cItemAttributes",
    .item_class = "cItemAttribute",
    .loaders = {core::loader::Load(), core::loader::ByKey("fkSiteItemID")},
}};

}  // namespace

cItemAttribute::cItemAttribute() : EntityObject(kItemAttribute) {}
cItemAttributes::cItemAttributes() : EntityCollection(kItemAttributes) {}

}  // namespace zv::siteplans
