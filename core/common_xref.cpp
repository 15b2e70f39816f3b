#include "core/common_xref.h"

namespace zv::core {
namespace {

const EntityClass<cCommonXref> kCommonXref{{
    .class_name = "cCommonXref",
    .columns = {col::Key("pkCommonXrefID"), col::String("CodeGroup"), col::String("Code"),
                col::String("Decode"), col::Long("Sort"), col::Boolean("Active"),
                col::Boolean("IsSystem")},
}};

const CollectionClass<cCommonXrefs> kCommonXrefs{
    {
        .class_name = "cCommonXrefs",
        .item_class = "cCommonXref",
        .loaders = {loader::Load()},
        .own_procedures = {{"Q5_CommonXrefsLoadByCodeGroup",
                            {"@CodeGroup"},
                            {"pkCommonXrefID", "CodeGroup", "Code", "Decode", "Sort", "Active",
                             "IsSystem"},
                            false}},
    },
    {
        Method<cCommonXrefs>("LoadByCodeGroup",
                             [](cCommonXrefs& c, std::span<Variant> args) {
                               c.LoadByCodeGroup(RequiredArg(args, 0));
                               return Variant();
                             }),
    }};

}  // namespace

cCommonXref::cCommonXref() : EntityObject(kCommonXref) {}

cCommonXrefs::cCommonXrefs() : EntityCollection(kCommonXrefs) {}

void cCommonXrefs::LoadByCodeGroup(const Variant& CodeGroup) {
  // The loaders of the table convert each argument to a column type; this one
  // passes the caller's value unchanged. ReadRows without a recordset only
  // empties the list, so that a failure below leaves it empty.
  recordset_.reset();
  ReadRows();
  PrepareCommand("Q5_CommonXrefsLoadByCodeGroup");
  command_->Parameters()["@CodeGroup"].Value(CodeGroup);
  OpenRecordset();
  ReadRows();
  EndOperation();
}

}  // namespace zv::core
