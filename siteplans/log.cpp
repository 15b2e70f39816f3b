/*
 * Binds the log record and its list to their columns and "Zv_" procedures; the constructors pass
 * these tables to the core classes, which do the loading and saving.
 */
#include "siteplans/log.h"

namespace zv::siteplans {
namespace {

namespace col = core::col;
using core::loader::ByKey;

const core::EntityClass<cLog> kLog{{
    .class_name = "cLog",
    .columns = {col::Key("pkLogID"), col::Long("fkSitePlanID"), col::Long("fkLogLinkID"),
                col::DateValue("DateCreated")},
    .load_procedure = "Zv_LogLoad",
    .save_procedure = "Zv_LogSave",
    .delete_procedure = "Zv_LogDelete",
}};

// Each ByKey column also forms the loader name the header runs, such as "LoadByfkLogLinkID".
const core::CollectionClass<cLogs> kLogs{{
    .class_name = "cLogs",
    .item_class = "cLog",
    .loaders = {core::loader::Load().Procedure("Zv_LogsLoad"),
                ByKey("fkSitePlanID").Procedure("Zv_LogsLoadByfkSitePlanID"),
                ByKey("fkLogLinkID").Procedure("Zv_LogsLoadByfkLogLinkID")},
}};

}  // namespace

cLog::cLog() : EntityObject(kLog) {}
cLogs::cLogs() : EntityCollection(kLogs) {}

}  // namespace zv::siteplans
