// A login names one site user, compared as the server compares text: saving a
// second site user with a login that is taken fails through the save's error
// handler and changes nothing, and Authenticate never accepts a visitor by a
// login that two site users share.
#include <gtest/gtest.h>

#include "people/tests/people_testing.h"
#include "platform/automation/conversions.h"

namespace zv::people {
namespace {

using testing::Caught;
using testing::Variant;

class UniqueLoginTest : public testing::PeopleTest {
 protected:
  void SetUp() override {
    PeopleTest::SetUp();
    if (HasFatalFailure()) return;
    alice_ = SaveSiteUser(InsertPerson("'Alice', NULL, 'Archer', 1"), "alice", "alices pass");
    bob_ = SaveSiteUser(InsertPerson("'Bob', NULL, 'Baker', 1"), "bob", "bobs pass");
  }
  std::string Logins() {
    return db().QueryValue(
        "SELECT group_concat(pkSiteUserID || '=' || Login, ',') FROM "
        "(SELECT pkSiteUserID, Login FROM SiteUser ORDER BY pkSiteUserID)");
  }
  int alice_ = 0, bob_ = 0;
};

TEST_F(UniqueLoginTest, ASecondSiteUserWithATakenLoginIsRefused) {
  const std::string before = Logins();
  // Text compares without regard to case or trailing blanks, as everywhere.
  for (const char* taken : {"alice", "ALICE", "Alice  "}) {
    SCOPED_TRACE(taken);
    Sink().Clear();
    automation::Error e =
        Caught([&] { SaveSiteUser(InsertPerson("'Eve', NULL, 'E', 1"), taken, "eves pass"); });
    EXPECT_EQ(e.number(), automation::errors::kComponentFailure);
    EXPECT_EQ(e.source(), "SiteUser.DoSave");
    EXPECT_NE(e.description().find("login must be unique"), std::string::npos) << e.description();
    ASSERT_EQ(Sink().entries().size(), 1u);
    EXPECT_EQ(Logins(), before);
  }
  // Eve is not let in with the name she tried to take.
  auto u = Create("cSiteUser");
  EXPECT_FALSE(As<cSiteUser>(u).Authenticate("alice", "eves pass"));
  EXPECT_TRUE(As<cSiteUser>(u).Authenticate("alice", "alices pass"));
}

TEST_F(UniqueLoginTest, RenamingToATakenLoginIsRefusedAndKeepingOnesOwnIsNot) {
  auto u = Create("cSiteUser");
  auto& bob = As<cSiteUser>(u);
  bob.Load(bob_);
  bob.Put("Login", Variant("Alice"));
  EXPECT_EQ(Caught([&] { bob.Save(); }).source(), "SiteUser.DoSave");
  EXPECT_EQ(
      db().QueryValue("SELECT Login FROM SiteUser WHERE pkSiteUserID = " + std::to_string(bob_)),
      "bob");
  // Its own login, in another case, is no conflict.
  bob.Put("Login", Variant("BOB"));
  EXPECT_EQ(bob.Save(false), bob_);
  EXPECT_EQ(
      db().QueryValue("SELECT Login FROM SiteUser WHERE pkSiteUserID = " + std::to_string(bob_)),
      "BOB");
}

TEST_F(UniqueLoginTest, SiteUsersWithoutALoginYetDoNotCollide) {
  SaveSiteUser(InsertPerson("'Cy', NULL, 'C', 1"), "", "");
  SaveSiteUser(InsertPerson("'Di', NULL, 'D', 1"), "", "");
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM SiteUser WHERE Login = ''"), "2");
}

TEST_F(UniqueLoginTest, ALoginLongerThanItsColumnIsRefusedByName) {
  automation::Error e = Caught(
      [&] { SaveSiteUser(InsertPerson("'Fay', NULL, 'F', 1"), std::string(51, 'f'), "pw"); });
  EXPECT_EQ(e.source(), "SiteUser.DoSave");
  EXPECT_NE(e.description().find("@Login"), std::string::npos) << e.description();
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM SiteUser"), "2");
}

// A catalogue made before logins were unique may hold one twice: then neither
// password lets anybody in by that name.
TEST_F(UniqueLoginTest, ALoginHeldTwiceAcceptsNeitherPassword) {
  db().Exec(
      "DROP TRIGGER SiteUserLoginUniqueOnInsert; DROP INDEX SiteUserLoginUnique; "
      "INSERT INTO SiteUser (fkPersonID, Login, PasswordHash, IsActive) "
      "SELECT fkPersonID, 'alice', pwhash('second pass'), 1 FROM SiteUser WHERE pkSiteUserID = " +
      std::to_string(bob_));
  auto u = Create("cSiteUser");
  auto& user = As<cSiteUser>(u);
  EXPECT_FALSE(user.Authenticate("alice", "alices pass"));
  EXPECT_FALSE(user.Authenticate("alice", "second pass"));
  EXPECT_TRUE(user.Authenticate("bob", "bobs pass"));
}

}  // namespace
}  // namespace zv::people
