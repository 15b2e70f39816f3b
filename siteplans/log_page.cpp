/*
 * Builds the log-page classes from the shared site-item specs. The list constructor takes the
 * prefix again, and it must match the spec's.
 */
#include "siteplans/log_page.h"

namespace zv::siteplans {
namespace {

const core::EntityClass<cLogPage> kLogPage{SiteItemSpec("cLogPage", "Zv_")};
const core::CollectionClass<cLogPages> kLogPages{SiteItemListSpec("cLogPages", "Zv_"),
                                                 SiteItemListMembers()};

}  // namespace

cLogPage::cLogPage() : SiteItemRecord(kLogPage) {}
cLogPages::cLogPages() : SiteItemList(kLogPages, "Zv_") {}

}  // namespace zv::siteplans
