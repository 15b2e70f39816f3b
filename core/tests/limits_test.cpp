// Declared lengths as a page meets them: a name longer than its column is
// refused through the save's error handler, whole, and nothing is written;
// free text (a note, a logo) has no bound and is stored whole.
#include <gtest/gtest.h>

#include "core/client.h"
#include "core/note.h"
#include "core/tests/records_testing.h"
#include "platform/automation/conversions.h"

namespace zv::core {
namespace {

using testing::Caught;
using testing::RecordsTest;

class LimitsTest : public RecordsTest {};

TEST_F(LimitsTest, ANameLongerThanItsColumnIsRefusedAndNothingIsWritten) {
  const struct Case {
    std::size_t length;
    bool taken;
  } cases[] = {{255, true}, {256, false}, {1 << 20, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    Sink().Clear();
    cClient client;
    client.Put("Name", Variant(std::string(c.length, 'N')));
    if (c.taken) {
      EXPECT_GT(client.Save(false), 0);
      continue;
    }
    automation::Error e = Caught([&] { client.Save(false); });
    EXPECT_EQ(e.number(), automation::errors::kComponentFailure);
    EXPECT_EQ(e.source(), "Client.DoSave");
    EXPECT_NE(e.description().find("@Name"), std::string::npos);
    EXPECT_NE(e.description().find("would be truncated"), std::string::npos);
    EXPECT_LT(e.description().size(), 1000u) << "the value stays out of the report";
    ASSERT_EQ(Sink().entries().size(), 1u);
    EXPECT_EQ(client.Key(), 0);
  }
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM Client"), "1");
}

TEST_F(LimitsTest, FreeTextIsStoredWhole) {
  const std::string megabyte(1 << 20, 'n');
  cNote note;
  note.Put("Note", Variant(megabyte));
  note.Save(false);
  EXPECT_EQ(db().QueryValue("SELECT length(Note) FROM Note"), std::to_string(megabyte.size()));
  cClient client;
  client.Put("Name", Variant("Logo Co"));
  const int key = client.Save(false);
  client.SaveLogo(std::to_string(key), megabyte);
  EXPECT_EQ(db().QueryValue("SELECT length(CompanyLogo) FROM Client WHERE pkClientID = " +
                            std::to_string(key)),
            std::to_string(megabyte.size()));
}

}  // namespace
}  // namespace zv::core
