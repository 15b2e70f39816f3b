// Pages' workflows inside an activity, with one call of the storage failing
// at every point it can: each write (once, or from there on as on a full
// disk), each sync and each lock that the workflow makes. Whatever the point,
// either the page hears of a failure and the catalogue holds nothing of the
// activity, or the page hears of none and all of it is stored; the catalogue
// passes its integrity check after every run.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "core/client.h"
#include "platform/automation/conversions.h"
#include "platform/complus/context.h"
#include "platform/sqlserver/tests/faulty_vfs.h"
#include "sitework/logmaint.h"
#include "sitework/tests/sitework_testing.h"

namespace zv::sitework {
namespace {

using automation::Currency;
using automation::Variant;
using sqlserver::testing::Fault;
namespace vfs = sqlserver::testing;

using Rows = std::vector<std::vector<std::string>>;

class FaultSweepTest : public testing::SiteworkTest {
 protected:
  void SetUp() override {
    SiteworkTest::SetUp();
    vfs::InstallFaultyVfs();
  }

  template <class T>
  static T& As(const automation::ObjectPtr& o) {
    return dynamic_cast<T&>(*o);
  }

  // Every row the workflows write.
  Rows Snapshot() {
    Rows all;
    for (const char* table : {"Client", "LogMaint", "LogMaintVendorPart"}) {
      for (auto& row : db().Query(std::string("SELECT * FROM ") + table + " ORDER BY 1")) {
        row.insert(row.begin(), table);
        all.push_back(std::move(row));
      }
    }
    return all;
  }

  // Runs a page's workflow in an activity as a page does: a failure of any
  // step aborts the activity; the answer is whether the page saw none,
  // End included.
  static bool AsAPage(const std::function<void()>& workflow) {
    complus::Activity activity;
    try {
      workflow();
    } catch (const automation::Error&) {
      activity.context()->SetAbort();
      activity.End();
      return false;
    }
    try {
      activity.End();
    } catch (const automation::Error&) {
      return false;
    }
    return true;
  }

  struct Workflow {
    const char* name;
    std::function<void()> run;     // the page's steps
    std::function<void()> verify;  // after a run the page saw succeed
  };

  // Sweeps the failing call over every call of each kind that the workflow
  // makes; answers the number of fault points tried.
  int Sweep(const Workflow& w) {
    const struct Mode {
      const char* name;
      Fault kind;
      bool persistent;
    } modes[] = {
        {"the disk full from this write on", Fault::kWrite, true},
        {"this write failing", Fault::kWrite, false},
        {"this sync failing", Fault::kSync, false},
        {"this lock failing", Fault::kLock, false},
    };
    int points = 0;
    for (const Mode& mode : modes) {
      for (int n = 1; n < 5000; ++n) {
        SCOPED_TRACE(std::string(w.name) + ", " + mode.name + ": call " + std::to_string(n));
        const Rows before = Snapshot();
        vfs::FailCall(mode.kind, n, mode.persistent);
        const bool succeeded = AsAPage(w.run);
        const int calls = vfs::Calls(mode.kind);
        vfs::Heal();
        // What this thread keeps open goes, as when a page's process ends.
        ado::ResetCaches();
        ++points;
        EXPECT_EQ(db().QueryValue("PRAGMA integrity_check"), "ok");
        if (succeeded) {
          w.verify();
        } else {
          EXPECT_EQ(Snapshot(), before) << "a failed activity left rows behind";
        }
        if (HasFailure()) return points;
        if (calls < n) break;  // the workflow made fewer calls: no point left
      }
    }
    return points;
  }
};

TEST_F(FaultSweepTest, EveryFaultLeavesAllOrNothingOfTheActivity) {
  int saved_client = 0;
  const Workflow save{"a client saved",
                      [&] {
                        auto obj = com::CreateObject("Ziveviza.cClient");
                        auto& client = As<core::cClient>(obj);
                        client.Put("Name", Variant("Swept Holdings"));
                        client.Put("City", Variant("Springfield"));
                        saved_client = client.Save();
                      },
                      [&] {
                        EXPECT_EQ(db().QueryValue("SELECT Name FROM Client WHERE pkClientID = " +
                                                  std::to_string(saved_client)),
                                  "Swept Holdings");
                      }};

  int entry = 0;
  const Workflow entry_with_parts{
      "a log entry with two vendor parts",
      [&] {
        auto obj = com::CreateObject("Ziveviza.cLogMaint");
        auto& m = As<cLogMaint>(obj);
        m.Put("fkSitePlanID", Variant(100));
        m.Put("fkVendorID", Variant(1));
        m.Put("MaintDescription", Variant("Swept the lot"));
        entry = m.Save(false);
        for (int vendor_part : {1, 2}) {
          auto line_obj = com::CreateObject("Ziveviza.cLogMaintVendorPart");
          auto& line = As<cLogMaintVendorPart>(line_obj);
          line.Put("fkLogMaintID", Variant(entry));
          line.Put("fkVendorPartID", Variant(vendor_part));
          line.Put("Quantity", Variant(Currency{20000}));
          line.Save(false);
        }
      },
      [&] {
        EXPECT_EQ(db().QueryValue("SELECT MaintDescription FROM LogMaint WHERE pkLogMaintID = " +
                                  std::to_string(entry)),
                  "Swept the lot");
        EXPECT_EQ(db().QueryValue("SELECT count(*) FROM LogMaintVendorPart WHERE fkLogMaintID = " +
                                  std::to_string(entry)),
                  "2");
      }};

  const Workflow invoicing{
      "invoices marked sent and an entry closed",
      [&] {
        auto list = com::CreateObject("Ziveviza.cLogMaints");
        As<cLogMaints>(list).MarkInvoicesSent(" 1, 4");
        auto obj = com::CreateObject("Ziveviza.cLogMaint");
        auto& m = As<cLogMaint>(obj);
        m.Load(2);
        Text closed = "Closed";
        m.crStatus(closed);
        m.Save(false);
      },
      [&] {
        EXPECT_EQ(
            db().QueryValue("SELECT group_concat(crStatus, ',') FROM (SELECT crStatus FROM "
                            "LogMaint WHERE pkLogMaintID IN (1, 2, 4) ORDER BY pkLogMaintID)"),
            "Invoiced,Closed,Invoiced");
      }};

  int points = 0;
  for (const Workflow* w : {&save, &entry_with_parts, &invoicing}) {
    const int tried = Sweep(*w);
    std::cout << w->name << ": " << tried << " fault points\n";
    points += tried;
    if (HasFailure()) break;
  }
  std::cout << "fault points tried: " << points << "\n";
  RecordProperty("fault_points", points);
}

}  // namespace
}  // namespace zv::sitework
