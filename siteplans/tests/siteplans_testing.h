// What the site-plan tests share: the core's fixture (a fresh database and a
// hive with the library registered) and a few ways to put rows where a test
// needs them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/tests/core_testing.h"
#include "platform/ado/ado.h"
#include "siteplans/site_plan_link.h"

namespace zv::siteplans::testing {

using automation::Variant;

class SitePlanTest : public core::testing::CoreTest {
 protected:
  // An open client-side recordset on a text command, positioned on its first row.
  ado::RecordsetPtr Rows(const std::string& sql) {
    auto cmd = std::make_shared<ado::Command>();
    cmd->ActiveConnection(ConnectionString());
    cmd->CommandType(ado::adCmdText);
    cmd->CommandText(sql);
    auto rs = std::make_shared<ado::Recordset>();
    rs->CursorLocation(ado::adUseClient);
    rs->Open(cmd, Variant::Missing(), ado::adOpenForwardOnly, ado::adLockReadOnly,
             ado::adOptionUnspecified);
    return rs;
  }

  // A plan row written straight into the table; answers its key.
  int InsertPlan(const std::string& columns, const std::string& values) {
    db().Exec("INSERT INTO SitePlan (" + columns + ") VALUES (" + values + ")");
    return std::stoi(db().QueryValue("SELECT max(pkSitePlanID) FROM SitePlan"));
  }

  // A link stored the way a page stores one: through cSitePlanLink.Save.
  int SaveLink(int plan, int site_item, const std::string& coords) {
    cSitePlanLink link;
    link.Put("fkSitePlanID", plan);
    link.Put("fkSiteItemID", site_item);
    link.Put("Coords", Variant(coords));
    return link.Save();
  }

  std::string Count(const std::string& table, const std::string& where = "1") {
    return db().QueryValue("SELECT count(*) FROM " + table + " WHERE " + where);
  }
};

}  // namespace zv::siteplans::testing
