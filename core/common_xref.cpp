#include "core/common_xref.h"

namespace zv::core {
namespace {

const EntityClass<cCommonXref> kCommonXref{{
    .class_name = "cCommonXref",
    .columns = {col::Key("pkCommonXrefID"), col::String("CodeGroup"), col::String("Code"),
                col::String("Decode"), col::Long("Sort"), col::Boolean("Active"),
                col::Boolean("IsSystem")},
}};

const CollectionClass<cCommonXrefs> kCommonXrefs{{
    .class_name = "cCommonXrefs",
    .item_class = "cCommonXref",
    // The code group goes as the caller gave it: the procedure's declared
    // type decides its conversion.
    .loaders = {loader::Load(), loader::By("LoadByCodeGroup", {{"@CodeGroup", std::nullopt}})},
}};

}  // namespace

cCommonXref::cCommonXref() : EntityObject(kCommonXref) {}

cCommonXrefs::cCommonXrefs() : EntityCollection(kCommonXrefs) {}

void cCommonXrefs::LoadByCodeGroup(const Variant& CodeGroup) {
  RunLoader("LoadByCodeGroup", {CodeGroup});
}

}  // namespace zv::core
