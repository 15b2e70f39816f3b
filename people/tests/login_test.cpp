// The login of the web site as a visitor meets it: cSiteUser.Authenticate
// with right and wrong passwords, empty arguments, the arguments preferred
// over the object's fields, inactive logins and a failing database; and that
// no member ever hands a stored password or its hash back.
#include <gtest/gtest.h>

#include "people/tests/people_testing.h"
#include "platform/automation/conversions.h"

namespace zv::people {
namespace {

using testing::Caught;
using testing::Variant;

// Checks logins through cSiteUser objects created by ProgID, against three rows that SetUp saves
// through the same class. Alice is active and has a client, bob is inactive, and carol is active
// without a client; many expectations below rest on those differences. The tests call Authenticate
// directly or late-bound, then compare the object's key and fields with the saved keys. Where it
// matters how an answer came about, they also look at the traced commands and at the entries in
// the sink.
class LoginTest : public testing::PeopleTest {
 protected:
  void SetUp() override {
    PeopleTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // inserts below would run on a fixture that is not ready.
    if (HasFatalFailure()) return;
    client_ = InsertClient("Acme Estates");
    alice_person_ = InsertPerson("'Alice', NULL, 'Archer', 1");
    alice_ = SaveSiteUser(alice_person_, "alice", "correct horse", true, client_);
    bob_ = SaveSiteUser(InsertPerson("'Bob', NULL, 'Baker', 1"), "bob", "bobs pass", false);
    carol_ = SaveSiteUser(InsertPerson("'Carol', NULL, 'Cole', 1"), "carol", "carols pass");
  }
  // The keys the inserts returned. Zero is also what Key answers before a login, so a key left
  // unset here could match an object that loaded nothing.
  int client_ = 0, alice_person_ = 0, alice_ = 0, bob_ = 0, carol_ = 0;
};

TEST_F(LoginTest, TheRightPasswordLoadsTheSiteUserAndAWrongOneChangesNothing) {
  auto u = Create("cSiteUser");
  auto& user = As<cSiteUser>(u);
  // Only the case of the last letter differs, so a comparison that ignores case would wrongly
  // accept it.
  EXPECT_FALSE(user.Authenticate("alice", "correct horsE"));
  EXPECT_EQ(user.Key(), 0);
  EXPECT_EQ(TextOf(user, "Login"), "");

  EXPECT_TRUE(user.Authenticate("alice", "correct horse"));
  EXPECT_EQ(user.Key(), alice_);
  EXPECT_EQ(user.Value("fkPersonID").as<std::int32_t>(), alice_person_);
  EXPECT_EQ(user.Value("fkClientID").as<std::int32_t>(), client_);
  EXPECT_FALSE(user.NullFlag("fkClientID"));
  EXPECT_EQ(TextOf(user, "Login"), "alice");
  EXPECT_EQ(TextOf(user, "Client"), "Acme Estates");
  EXPECT_EQ(TextOf(user, "Password"), "") << "the object no longer holds the password";
  EXPECT_TRUE(user.Value("IsActive").as<bool>());
  // A finished login leaves neither a command nor a recordset on the object.
  EXPECT_EQ(user.command(), nullptr);
  EXPECT_EQ(user.recordset(), nullptr);

  // A wrong password afterwards answers false and leaves the loaded user.
  EXPECT_FALSE(user.Authenticate("alice", "wrong"));
  EXPECT_EQ(user.Key(), alice_);
  EXPECT_EQ(TextOf(user, "Client"), "Acme Estates");

  // Late-bound, as a page calls it: a variant holding a Boolean.
  Variant answer = com::CallMethod(*u, "Authenticate", {Variant("carol"), Variant("carols pass")});
  // Script code tests the result directly, so the variant has to hold a Boolean itself and not
  // merely something convertible to one.
  ASSERT_TRUE(answer.holds<bool>());
  EXPECT_TRUE(answer.as<bool>());
}

TEST_F(LoginTest, EmptyArgumentsAnswerFalseWithoutOpeningAConnection) {
  auto u = Create("cSiteUser");
  auto& user = As<cSiteUser>(u);
  // A connection string that could not even be parsed: any command would fail.
  user.ConnString("Provider=;;;=");
  // The object's own Login and Password are still empty here, so an empty argument finds nothing
  // to fall back to.
  struct Case {
    const char* login;
    const char* password;
  } cases[] = {{"", ""}, {"alice", ""}, {"", "correct horse"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.login) + "/" + c.password);
    auto commands = Traced([&] { EXPECT_FALSE(user.Authenticate(c.login, c.password)); });
    // The empty trace shows that the refusal comes before any command runs, which is why the
    // broken connection string does no harm.
    EXPECT_TRUE(commands.empty());
  }
  // Leaving both arguments out must act like passing two empty ones.
  auto commands =
      Traced([&] { EXPECT_FALSE(automation::ToBoolean(com::CallMethod(*u, "Authenticate", {}))); });
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(user.command(), nullptr);
  EXPECT_TRUE(Sink().entries().empty());
}

TEST_F(LoginTest, AnArgumentWinsOverTheFieldAndAnEmptyOneFallsBackToIt) {
  struct Case {
    const char* field_login;
    const char* field_password;
    const char* login;
    const char* password;
    bool accepted;
  } cases[] = {
      {"bob", "wrong", "carol", "carols pass", true},  // both arguments win
      {"carol", "", "", "carols pass", true},          // the field's login
      {"", "carols pass", "carol", "", true},          // the field's password
      {"carol", "carols pass", "carol", "wrong", false},
      {"carol", "carols pass", " ", "carols pass", false},  // blanks are a login
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field_login) + "/" + c.field_password + " " + c.login + "/" +
                 c.password);
    // Each case needs a new object, because an accepted login overwrites the fields the next case
    // would start from.
    auto u = Create("cSiteUser");
    auto& user = As<cSiteUser>(u);
    user.Put("Login", Variant(c.field_login));
    user.Put("Password", Variant(c.field_password));
    auto commands = Traced([&] { EXPECT_EQ(user.Authenticate(c.login, c.password), c.accepted); });
    // One command runs even for the refused rows: both values are non-empty after the fallback, so
    // the procedure decides. In the last row the login \" \" is not replaced by \"carol\", though
    // that name and password would have matched.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].text, "Q5_SiteUserLoadByLoginPassword");
    EXPECT_EQ(commands[0].parameters, "@Login,@Password");
    if (c.accepted) {
      EXPECT_EQ(user.Key(), carol_);
    }
  }
}

TEST_F(LoginTest, AnInactiveLoginOrAnUnknownOneIsRefused) {
  auto u = Create("cSiteUser");
  auto& user = As<cSiteUser>(u);
  // Bob's password is right, so only IsActive can cause this refusal.
  EXPECT_FALSE(user.Authenticate("bob", "bobs pass"));
  EXPECT_FALSE(user.Authenticate("nobody", "bobs pass"));
  // Reactivated, the same password is accepted.
  db().Exec("UPDATE SiteUser SET IsActive = 1 WHERE pkSiteUserID = " + std::to_string(bob_));
  // The same object was refused twice just before, so a refusal must leave nothing behind that
  // blocks a later login.
  EXPECT_TRUE(user.Authenticate("bob", "bobs pass"));
}

TEST_F(LoginTest, AReusedObjectShowsOnlyTheNewUsersClient) {
  auto u = Create("cSiteUser");
  auto& user = As<cSiteUser>(u);
  ASSERT_TRUE(user.Authenticate("alice", "correct horse"));
  ASSERT_EQ(TextOf(user, "Client"), "Acme Estates");
  ASSERT_TRUE(user.Authenticate("carol", "carols pass"));
  // Carol has no client, so the text and the null flag must be reset by the second login;
  // otherwise alice's client would show under carol's key.
  EXPECT_EQ(TextOf(user, "Client"), "");
  EXPECT_TRUE(user.NullFlag("fkClientID"));
  EXPECT_EQ(user.Key(), carol_);
}

TEST_F(LoginTest, ADatabaseFailureRaisesTheReportedErrorNeverFalse) {
  const std::string password = "correct horse";
  struct Case {
    const char* what;
    // Takes the object because the first case spoils only that object's connection string. The
    // second deletes the procedure from the shared catalogue and nothing puts it back, so a case
    // that needs it has to stand earlier.
    std::function<void(cSiteUser&)> break_it;
  } cases[] = {
      {"no catalogue",
       [](cSiteUser& u) {
         u.ConnString(
             "Provider=SQLOLEDB;Data Source=/nonexistent/zv;Initial Catalog=none;uid=a;"
             "pwd=b");
       }},
      {"no procedure",
       [this](cSiteUser&) {
         db().Exec("DELETE FROM sys_procedures WHERE name = 'Q5_SiteUserLoadByLoginPassword'");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto u = Create("cSiteUser");
    auto& user = As<cSiteUser>(u);
    c.break_it(user);
    // The sink keeps the entries of earlier cases, so each case counts from where it starts.
    auto before = Sink().entries().size();
    automation::Error e = Caught([&] { user.Authenticate("alice", password); });
    // The top bit is set, so the signed number is negative; the cast lets it compare with the
    // unsigned literal.
    EXPECT_EQ(static_cast<std::uint32_t>(e.number()), 0x800403E9u);
    EXPECT_EQ(e.source(), "SiteUser.Authenticate");
    EXPECT_EQ(e.description().find(password), std::string::npos);
    auto entries = Sink().entries();
    ASSERT_EQ(entries.size(), before + 1);
    EXPECT_EQ(entries.back().text.find(password), std::string::npos) << entries.back().text;
    // Looks for the first word alone, to catch a password that was cut at its blank before being
    // logged.
    EXPECT_EQ(entries.back().text.find("correct"), std::string::npos);
  }
}

// Every text that any member of the object answers.
std::vector<std::string> Texts(com::Object& o) {
  std::vector<std::string> texts;
  for (const com::Member& m : o.GetClassInfo().members()) {
    // Methods are skipped, since calling members such as Delete or Save here would change the very
    // rows under test.
    if (m.kind != com::MemberKind::PropertyGet) continue;
    try {
      Variant v = com::GetProperty(o, m.name);
      if (v.holds<automation::Text>()) texts.push_back(v.as<automation::Text>());
    } catch (const automation::Error&) {
      // A FormatDate of a date never set: no text.
    }
  }
  return texts;
}

TEST_F(LoginTest, NoStoredPasswordCanBeReadThroughAnyMember) {
  const std::string hash = db().QueryValue(
      "SELECT PasswordHash FROM SiteUser WHERE pkSiteUserID = " + std::to_string(alice_));
  // rfind with position 0 matches only at the start, so this is a prefix test.
  ASSERT_EQ(hash.rfind("$argon2", 0), 0u) << "the table holds a hash, not the password";
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM SiteUser WHERE PasswordHash LIKE '%horse%'"),
            "0");

  // \"horse\" is a part of alice's password and of no other value saved here, so finding it means
  // the password leaked, even in pieces. The hash prefix covers the other users in the lists as
  // well.
  auto check = [&](com::Object& o) {
    for (const std::string& t : Texts(o)) {
      EXPECT_EQ(t.find("$argon2"), std::string::npos) << t;
      EXPECT_EQ(t.find("horse"), std::string::npos) << t;
    }
    EXPECT_EQ(automation::ToText(com::GetProperty(o, "Password")), "");
  };
  auto loaded = Create("cSiteUser");
  com::CallMethod(*loaded, "Load", {Variant(alice_)});
  check(*loaded);
  auto authenticated = Create("cSiteUser");
  ASSERT_TRUE(As<cSiteUser>(authenticated).Authenticate("alice", "correct horse"));
  check(*authenticated);
  for (const char* loader : {"Load", "LoadByLogin"}) {
    SCOPED_TRACE(loader);
    auto users = Create("cSiteUsers");
    if (std::string(loader) == "Load") {
      com::CallMethod(*users, "Load", {});
    } else {
      com::CallMethod(*users, "LoadByLogin", {Variant("alice")});
    }
    auto& list = As<cSiteUsers>(users);
    // Without a row the loop below would pass having checked nothing.
    ASSERT_GT(list.Count(), 0);
    // The list counts from 1, so Count itself is the last valid index.
    for (std::int32_t i = 1; i <= list.Count(); ++i) check(*list.ItemObject(i));
  }
}

TEST_F(LoginTest, SavingWithoutAPasswordKeepsTheStoredOne) {
  auto u = Create("cSiteUser");
  auto& user = As<cSiteUser>(u);
  user.Load(alice_);
  user.Put("Login", Variant("alice2"));
  user.Save();  // Password is "" after the load
  auto again = Create("cSiteUser");
  // Accepting the new login with the old password shows both halves: the row was updated, and the
  // empty Password did not replace the stored hash.
  EXPECT_TRUE(As<cSiteUser>(again).Authenticate("alice2", "correct horse"));

  user.Put("Password", Variant("battery staple"));
  user.Save();
  auto fresh = Create("cSiteUser");
  // The old password must stop working, not merely be joined by the new one.
  EXPECT_FALSE(As<cSiteUser>(fresh).Authenticate("alice2", "correct horse"));
  EXPECT_TRUE(As<cSiteUser>(fresh).Authenticate("alice2", "battery staple"));
}

TEST_F(LoginTest, DeleteAfterALoginDeletesTheAcceptedUser) {
  auto u = Create("cSiteUser");
  auto& user = As<cSiteUser>(u);
  ASSERT_TRUE(user.Authenticate("carol", "carols pass"));
  // Delete is given no key, so it depends on the one Authenticate loaded.
  user.Delete();
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM SiteUser WHERE pkSiteUserID = " +
                            std::to_string(carol_)),
            "0");
}

}  // namespace
}  // namespace zv::people
