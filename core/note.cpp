/*
 * Describes a note record and its list as two constant tables that the shared entity and
 * collection bases work from; the constructors do nothing but hand over their table.
 */
#include "core/note.h"

namespace zv::core {
namespace {

// The row and save orders are spelled out separately from the columns: fkClientID is declared
// second but comes last in both.
const EntityClass<cNote> kNote{{
    .class_name = "cNote",
    .columns =
        {
            col::Key("pkNoteID"),
            col::Long("fkClientID").KeptBySetup(),
            col::Long("fkSiteUserID"),
            col::String("Note").Nullable(),
            col::String("crType").Nullable(),
            col::TextDate("DateChanged").Nullable().WithFormatDate(),
            col::TextDate("DateCreated").WithFormatDate(),
            // Held for the caller only: no column fills it and it is never sent.
            col::String("ChangedByName").NotRead().NotSent().KeptBySetup(),
        },
    .read_order = {"pkNoteID", "fkSiteUserID", "Note", "crType", "DateChanged", "DateCreated",
                   "fkClientID"},
    .parameter_order = {"pkNoteID", "fkSiteUserID", "Note", "crType", "DateChanged", "DateCreated",
                        "fkClientID"},
    .text_date_setup = "False",
}};

const CollectionClass<cNotes> kNotes{{
    .class_name = "cNotes",
    .item_class = "cNote",
    .loaders = {loader::Load(), loader::ByKey("fkSiteUserID")},
}};

}  // namespace

cNote::cNote() : EntityObject(kNote) {}

cNotes::cNotes() : EntityCollection(kNotes) {}

}  // namespace zv::core
