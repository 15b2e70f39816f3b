// The client record: the entity contract as cClient follows it, against the
// embedded database, through the typed members and late-bound as a page calls.
#include "core/client.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "core/tests/core_testing.h"
#include "platform/automation/conversions.h"
#include "platform/complus/context.h"

namespace zv::core {
namespace {

using automation::Error;
using automation::Variant;
using testing::CoreTest;
using testing::Caught;
namespace errors = automation::errors;

// Adds no state of its own. Several tests count or read the Client table without a WHERE clause,
// so they rely on it being empty when the test starts.
class ClientTest : public CoreTest {
 protected:
  // A client as a page saves it: name and a few address fields.
  int SaveAcme(cClient& c) {
    c.Put("Name", "Acme");
    c.Put("City", "Springfield");
    c.Put("State", "IL");
    // Save without an argument also reloads the row, so afterwards the object holds what the
    // database stored, not just what was put. It answers the new key.
    return c.Save();
  }
};

// A cClient made directly, outside an activity, has run Setup by the time its constructor returns.
// Tests that rely on defaults without calling Setup depend on this.
TEST_F(ClientTest, SetupGivesEveryColumnItsDefault) {
  cClient c;
  EXPECT_TRUE(c.setup_done());
  EXPECT_EQ(c.Value("pkClientID"), Variant(0));
  EXPECT_EQ(c.Value("fkNoteID"), Variant(0));
  EXPECT_TRUE(c.NullFlag("fkNoteID"));
  EXPECT_EQ(c.Value("Name"), Variant(""));
  EXPECT_EQ(c.Value("IsActive"), Variant(false));
  // The three dates hold the text "False" by default, neither a date nor an empty text. FormatDate
  // raises a type mismatch on it, and a save of a new client sends it as it is.
  for (const char* date : {"DateActiveChanged", "DateChanged", "DateCreated"}) {
    EXPECT_EQ(c.Value(date), Variant("False")) << date;
  }
  for (const char* flagged : {"ClientNotes", "Address1", "BillingCountry", "Website", "CompanyLogo",
                              "fkPersonID", "ContactLastName"}) {
    // fkPersonID is a numeric column, so just its flag is checked here; the empty text below is
    // the default of the text columns.
    EXPECT_TRUE(c.NullFlag(flagged)) << flagged;
    if (std::string(flagged) != "fkPersonID") {
      EXPECT_EQ(c.Value(flagged), Variant("")) << flagged;
    }
  }
}

TEST_F(ClientTest, ColumnPutsAndNullFlagsFollowTheRules) {
  cClient c;
  c.Put("City", "Springfield");
  EXPECT_FALSE(c.NullFlag("City"));
  // Raising the flag of a text column also empties its value, so "Springfield" is lost and
  // lowering the flag later cannot bring it back.
  c.PutNullFlag("City", true);
  EXPECT_EQ(c.Value("City"), Variant(""));
  EXPECT_TRUE(c.NullFlag("City"));
  // The same value put again still clears the flag.
  c.Put("City", "");
  EXPECT_FALSE(c.NullFlag("City"));
  // Setting it false changes only the flag.
  c.Put("fkNoteID", 7);
  // A numeric column behaves differently from a text one: the 7 survives both the raising and the
  // lowering of its flag.
  c.PutNullFlag("fkNoteID", true);
  EXPECT_EQ(c.Value("fkNoteID"), Variant(7));
  c.PutNullFlag("fkNoteID", false);
  EXPECT_EQ(c.Value("fkNoteID"), Variant(7));
  // A put converts to the column's type, or fails with a type mismatch.
  c.Put("fkPersonID", "12");
  EXPECT_EQ(c.Value("fkPersonID"), Variant(12));
  // The conversion fails before the field is written: the 12 from the previous put is still there
  // on the next line.
  EXPECT_EQ(Caught([&] { c.Put("fkPersonID", "twelve"); }).number(), errors::kTypeMismatch);
  EXPECT_EQ(c.Value("fkPersonID"), Variant(12));
}

// Four inputs cover the rule: the default "False" and an empty text are no dates and raise,
// midnight without a day gives an empty text, and a full date and time gives its day alone.
TEST_F(ClientTest, FormatDateFollowsTheTextDateRule) {
  cClient c;
  EXPECT_EQ(Caught([&] { c.FormatDate("DateCreated"); }).number(), errors::kTypeMismatch);
  // A bare midnight converts to the zero date, which is formatted as nothing instead of as a day
  // in 1899.
  c.Put("DateCreated", "12:00:00 AM");
  EXPECT_EQ(c.FormatDate("DateCreated"), "");
  c.Put("DateCreated", "3/4/2021 5:06:07 PM");
  EXPECT_EQ(c.FormatDate("DateCreated"), "3/4/2021");
  c.Put("DateCreated", "");
  EXPECT_EQ(Caught([&] { c.FormatDate("DateCreated"); }).number(), errors::kTypeMismatch);
}

TEST_F(ClientTest, SaveInsertsAndReloadsANewClient) {
  cClient c;
  int key = SaveAcme(c);
  EXPECT_GT(key, 0);
  // The key the procedure answers is also kept in the object, so a second Save would update this
  // row and not insert another.
  EXPECT_EQ(c.Key(), key);
  EXPECT_EQ(db().QueryValue("SELECT Name FROM Client WHERE pkClientID = " + std::to_string(key)),
            "Acme");
  // The "False" of the new client's dates stored the current time.
  EXPECT_NE(db().QueryValue("SELECT DateCreated FROM Client"), "NULL");
  // The reload read the stored date back as text.
  EXPECT_TRUE(automation::IsDate(c.Value("DateCreated")));
  // Before the save this call would have raised a type mismatch, since the field held "False"; the
  // reload is what makes it formattable.
  EXPECT_NO_THROW(c.FormatDate("DateCreated"));
  // Address1 was never put, so its flag stayed true, the save left its parameter out and the row
  // holds NULL. City was put, which lowered its flag, and the reload kept it so.
  EXPECT_TRUE(c.NullFlag("Address1"));
  EXPECT_FALSE(c.NullFlag("City"));
  EXPECT_EQ(db().QueryValue("SELECT Address1 FROM Client"), "NULL");
}

TEST_F(ClientTest, SaveWithoutReloadStoresOnlyTheKey) {
  cClient c;
  c.Put("Name", "Acme");
  // With false the save skips the reload: the key is taken over, but DateCreated still reads
  // "False" in the object although the row was given a time.
  int key = c.Save(false);
  EXPECT_EQ(c.Key(), key);
  EXPECT_EQ(c.Value("DateCreated"), Variant("False"));
}

TEST_F(ClientTest, SaveUpdatesAndKeepsStoredDatesForDatesThatAreNoDates) {
  // The last two arguments extend the column list and the value list of the insert. Each therefore
  // starts with a comma, and the two must agree in order and count.
  int key = InsertClient("Old", true, ", DateCreated", ", '2001-02-03 00:00:00'");
  cClient c;
  c.Load(key);
  EXPECT_EQ(c.Value("DateCreated"), Variant("2/3/2001"));
  c.Put("Name", "New");
  c.Put("DateChanged", "False");
  // A loaded key makes this an update, which answers the same key. DateCreated goes back as the
  // date that was loaded, so the stored value comes out unchanged.
  EXPECT_EQ(c.Save(), key);
  EXPECT_EQ(db().QueryValue("SELECT Name || '|' || DateCreated FROM Client"),
            "New|2001-02-03 00:00:00");
}

// General date text has no leading zeros and a 12-hour clock, so 17:00:09 reads "5:00:09 PM". A
// time of midnight is left out altogether, which is why the last date is a day alone.
TEST_F(ClientTest, StoredDatesReadAsTheirGeneralDateText) {
  int key = InsertClient("Dated", true, ", DateActiveChanged, DateChanged, DateCreated",
                         ", '2021-03-04 05:06:07', '2021-11-30 17:00:09', '2001-02-03 00:00:00'");
  cClient c;
  c.Load(key);
  EXPECT_EQ(c.Value("DateActiveChanged"), Variant("3/4/2021 5:06:07 AM"));
  EXPECT_EQ(c.Value("DateChanged"), Variant("11/30/2021 5:00:09 PM"));
  EXPECT_EQ(c.Value("DateCreated"), Variant("2/3/2001"));
}

// A loaded date becomes its general date when the column is first used,
// whichever use that is; a later row that has no date keeps that text.
TEST_F(ClientTest, ALoadedDateReadsTheSameWhicheverUseComesFirst) {
  // The second row has no dates. DateChanged and DateCreated have no null flag, so loading it over
  // the first must leave the first row's dates readable.
  const int dated = InsertClient("Dated", true, ", DateChanged, DateCreated",
                                 ", '2021-11-30 17:00:09', '2001-02-03 00:00:00'");
  const int undated = InsertClient("Undated");
  // Each case is one way of touching a loaded date for the first time. The lambdas that capture by
  // reference use the two keys above, so the table must not outlive them.
  const struct Case {
    const char* first_use;
    std::function<void(cClient&)> use;
  } cases[] = {
      {"the typed value", [](cClient& c) { c.Value("DateChanged"); }},
      {"the late-bound get", [](cClient& c) { com::GetProperty(c, "DateChanged"); }},
      {"FormatDate", [](cClient& c) { EXPECT_EQ(c.FormatDate("DateChanged"), "11/30/2021"); }},
      {"a load of a row without dates", [&](cClient& c) { c.Load(undated); }},
      {"a save", [&](cClient& c) { EXPECT_EQ(c.Save(false), dated); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.first_use);
    // A fresh object per case is needed: once a date has been used it is already text, and a
    // reused object would no longer test a first use.
    cClient c;
    c.Load(dated);
    k.use(c);
    // The expected text is the same for every case, so the result must not depend on which use
    // came first. DateCreated is read late-bound to cover that path as well.
    EXPECT_EQ(c.Value("DateChanged"), Variant("11/30/2021 5:00:09 PM"));
    EXPECT_EQ(com::GetProperty(c, "DateCreated"), Variant("2/3/2001"));
  }
  // The save sent the dates back as the dates they were.
  EXPECT_EQ(db().QueryValue("SELECT DateChanged || '|' || DateCreated FROM Client WHERE "
                            "pkClientID = " + std::to_string(dated)),
            "2021-11-30 17:00:09|2001-02-03 00:00:00");
  // A put replaces a loaded date that nothing read, and so do the dates and
  // the text of later rows.
  cClient c;
  c.Load(dated);
  // Nothing reads DateChanged between the load and this put. If the pending loaded date were
  // converted afterwards, it would overwrite "1/2/2003".
  c.Put("DateChanged", "1/2/2003");
  EXPECT_EQ(c.Value("DateChanged"), Variant("1/2/2003"));
  const int later = InsertClient("Later", true, ", DateChanged", ", '2022-01-02 03:04:05'");
  // SQLite lets a date column hold plain text. Such a value is read as it stands instead of being
  // converted.
  const int texted = InsertClient("Texted", true, ", DateChanged", ", 'no date'");
  c.Load(dated);
  // No read comes between the two loads, so the first row's date is still pending when the second
  // arrives and must be dropped in its favour.
  c.Load(later);
  EXPECT_EQ(c.Value("DateChanged"), Variant("1/2/2022 3:04:05 AM"));
  c.Load(dated);
  // Here the pending date is followed by a text, another path than a date after a date: the text
  // must win and not be replaced by the 2021 date.
  c.Load(texted);
  EXPECT_EQ(c.Value("DateChanged"), Variant("no date"));
}

// A key that matches no row is no error. The fields keep their values, so a caller cannot tell
// from an exception that nothing was loaded.
TEST_F(ClientTest, LoadOfAMissingKeyRaisesNothing) {
  cClient c;
  c.Put("Name", "kept");
  EXPECT_NO_THROW(c.Load(999));
  EXPECT_EQ(c.Value("Name"), Variant("kept"));
  // An operation that succeeds, even with no row found, clears both fields. After a failure they
  // stay filled, which other tests use to inspect them.
  EXPECT_EQ(c.command(), nullptr);
  EXPECT_EQ(c.recordset(), nullptr);
}

TEST_F(ClientTest, TheFirstReadAfterActivationRunsSetupAgain) {
  complus::Activity activity;
  // Created inside an activity, the object is activated, and that leaves setup_done false. It is
  // declared after the activity and so is released before it.
  auto obj = com::CreateObject("Ziveviza.cClient");
  auto& c = dynamic_cast<cClient&>(*obj);
  EXPECT_FALSE(c.setup_done());
  c.Put("Name", "before");
  // Loading marks the first read of a row, so Setup runs now and wipes "before". The missing key
  // 999 brings no row, which leaves the bare defaults visible. Getting a property does not trigger
  // this.
  c.Load(999);
  EXPECT_TRUE(c.setup_done());
  EXPECT_EQ(c.Value("Name"), Variant(""));
}

// A NULL raises the flag but does not clear the value, so after the second load City still reads
// "Springfield". Code that reads a column must look at its flag to know whether the value belongs
// to the current row.
TEST_F(ClientTest, ASecondLoadKeepsValuesOfNullColumnsUnderTrueFlags) {
  int first = InsertClient("First", true, ", City", ", 'Springfield'");
  int second = InsertClient("Second");
  cClient c;
  c.Load(first);
  EXPECT_EQ(c.Value("City"), Variant("Springfield"));
  EXPECT_FALSE(c.NullFlag("City"));
  c.Load(second);
  EXPECT_EQ(c.Value("Name"), Variant("Second"));
  EXPECT_EQ(c.Value("City"), Variant("Springfield"));
  EXPECT_TRUE(c.NullFlag("City"));
}

// DateCreated has no null flag, so a NULL cannot be reported: the field keeps what it held, here
// the "False" from Setup. The key still loads as usual.
TEST_F(ClientTest, ANullInAColumnWithoutFlagLeavesTheField) {
  int key = InsertClient("NoDates");
  cClient c;
  c.Load(key);
  EXPECT_EQ(c.Value("DateCreated"), Variant("False"));
  EXPECT_EQ(c.Value("pkClientID"), Variant(key));
}

TEST_F(ClientTest, TheLogoIsReadWithoutTouchingItsFlagAndNotSentBack) {
  int key = InsertClient("Logo", true, ", CompanyLogo", ", 'logo.png'");
  cClient c;
  c.Load(key);
  EXPECT_EQ(c.Value("CompanyLogo"), Variant("logo.png"));
  // The load fills the value but leaves the flag true, and a column whose flag is true gets no
  // parameter. The save below therefore does not send the logo, and the stored one stays.
  EXPECT_TRUE(c.NullFlag("CompanyLogo"));
  c.Save();
  EXPECT_EQ(db().QueryValue("SELECT CompanyLogo FROM Client"), "logo.png");
  // A put lowers the flag, so from here on the logo is sent and replaces the stored one.
  c.Put("CompanyLogo", "new.png");
  c.Save();
  EXPECT_EQ(db().QueryValue("SELECT CompanyLogo FROM Client"), "new.png");
}

TEST_F(ClientTest, ClientNotesIsNeverLoadedNorSaved) {
  int key = InsertClient("Notes");
  cClient c;
  c.Put("ClientNotes", "mine");
  // This object has already run Setup, so the load does not reset it first; "mine" survives
  // because the load does not touch ClientNotes.
  c.Load(key);
  EXPECT_EQ(c.Value("ClientNotes"), Variant("mine"));
  c.Setup();
  EXPECT_EQ(c.Value("ClientNotes"), Variant(""));
}

TEST_F(ClientTest, AddParametersAssignsOnlyUnflaggedColumns) {
  cClient c;
  c.Put("Name", "Acme");
  c.Put("Address1", "1 Main");
  c.Put("fkNoteID", 3);
  // The flag decides, not the value: fkNoteID holds 3 but must be missing from the assigned
  // parameters.
  c.PutNullFlag("fkNoteID", true);
  ado::Command cmd;
  cmd.ActiveConnection(ConnectionString());
  cmd.CommandType(ado::adCmdStoredProc);
  cmd.CommandText("Q5_ClientSave");
  // The command needs its connection, type and procedure name first, since its parameters come
  // from the procedure's declaration and AddParameters assigns them by name.
  c.AddParameters(cmd);
  std::vector<std::string> assigned;
  // The collection also holds declared parameters that were given no value, so it is filtered by
  // IsAssigned. An unassigned parameter is left to the default of the procedure.
  for (const auto& p : cmd.Parameters().items()) {
    if (p->IsAssigned()) assigned.push_back(p->Name());
  }
  // Sorted, so the comparison does not depend on the order of declaration. The key, the name,
  // IsActive and the dates have no flag and are assigned without a put; Address1 is there because
  // of its put.
  std::sort(assigned.begin(), assigned.end());
  EXPECT_EQ(assigned,
            (std::vector<std::string>{"@Address1", "@DateActiveChanged", "@DateChanged",
                                      "@DateCreated", "@IsActive", "@Name", "@pkClientID"}));
  EXPECT_EQ(cmd.Parameters()["@DateCreated"].Value(), Variant("False"));
  // A key of 0 stands for a client not yet stored, and it is sent like any other value.
  EXPECT_EQ(cmd.Parameters()["@pkClientID"].Value(), Variant(0));
}

TEST_F(ClientTest, DeleteRemovesTheOwnKeyOrTheGivenOne) {
  int a = InsertClient("A");
  int b = InsertClient("B");
  cClient c;
  c.Load(a);
  c.Delete();
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM Client WHERE pkClientID = " + std::to_string(a)),
            "0");
  // Deleting the row does not reset the object: the old key remains, and a later Save would try to
  // update a row that is gone.
  EXPECT_EQ(c.Key(), a);
  // A key passed in takes precedence over the object's own, which is still that of the first
  // client.
  c.Delete(b);
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM Client"), "0");
}

TEST_F(ClientTest, SaveLogoStoresTheReturnedKey) {
  int key = InsertClient("Logo");
  cClient c;
  // The key may come as text, as a page would pass it. SaveLogo writes to the row directly and
  // takes over just the key, so the object's own logo field and flag stay at their defaults.
  EXPECT_EQ(c.SaveLogo(std::to_string(key), "x.png"), key);
  EXPECT_EQ(c.Key(), key);
  EXPECT_EQ(c.Value("CompanyLogo"), Variant(""));
  EXPECT_TRUE(c.NullFlag("CompanyLogo"));
  EXPECT_EQ(db().QueryValue("SELECT CompanyLogo FROM Client"), "x.png");
  // A key that is no number is not raised as a bare type mismatch: it arrives wrapped as a
  // component failure that names the step, like a failure in the database.
  Error e = Caught([&] { c.SaveLogo("abc", "y.png"); });
  EXPECT_EQ(e.number(), errors::kComponentFailure);
  EXPECT_EQ(e.source(), "Client.DoSaveLogo");
  // No such client: the procedure answers no row.
  EXPECT_EQ(Caught([&] { c.SaveLogo("999", "y.png"); }).source(), "Client.DoSaveLogo");
}

TEST_F(ClientTest, FormatAddressEscapesStoredText) {
  cClient c;
  c.Put("Address1", "Smith & Sons <HQ>");
  c.Put("City", "Springfield");
  c.Put("PostalCode", "62701");
  c.Put("Country", "USA");
  // Stored text is escaped while the break tags between the lines are not. The empty Address2 adds
  // no line, and without a state the postal code follows the city directly.
  EXPECT_EQ(c.FormatAddress(), "Smith &amp; Sons &lt;HQ&gt;<br>Springfield 62701<br>USA");
  c.Put("BillingAddress1", "PO Box 1");
  c.Put("BillingCountry", "USA");
  // The billing variant reads its own set of columns, so nothing of the address put above appears,
  // and the country put here is left out of the result.
  EXPECT_EQ(c.FormatBillingAddress(), "PO Box 1");
}

// ---------------------------------------------------------------------------
// Failures

TEST_F(ClientTest, AFailingSaveReportsDoSave) {
  // A new client sends key 0, so this replacement answers one row whose value cannot become a
  // number. The failure thus comes after the command ran, while its result is read.
  ReplaceProcedure("Q5_ClientSave", "SELECT 'not a number' AS k WHERE @pkClientID = 0;");
  cClient c;
  Error e = Caught([&] { c.Save(); });
  EXPECT_EQ(e.number(), errors::kComponentFailure);
  EXPECT_EQ(e.source(), "Client.DoSave");
  ASSERT_EQ(Sink().entries().size(), 1u);
  // The text written to the sink and the description the caller receives are the same. The key
  // stays 0, so the object does not pass for a stored one.
  EXPECT_EQ(Sink().entries()[0].text, e.description());
  EXPECT_EQ(c.Key(), 0);
  // The command stays in its field after the failure.
  EXPECT_NE(c.command(), nullptr);
}

// One object's operations one after another: each sends its own command,
// with its own parameters only, however the object keeps what it used.
TEST_F(ClientTest, EachOperationSendsOnlyItsOwnCommand) {
  int key = InsertClient("Again");
  cClient c;
  // Traced collects the commands sent while the lambda runs. The second load follows a save with
  // many parameters, so a leftover from a reused command would show up there.
  auto commands = Traced([&] {
    c.Load(key);
    c.Save(false);
    c.Load(key);
    c.Delete();
  });
  ASSERT_EQ(commands.size(), 4u);
  for (std::size_t i : {0u, 2u}) {
    EXPECT_EQ(commands[i].text, "Q5_ClientLoad");
    EXPECT_EQ(commands[i].parameters, "@Key");
  }
  EXPECT_EQ(commands[1].text, "Q5_ClientSave");
  // An rfind from position 0 that answers 0 means "starts with". The rest of the list is not
  // compared here, just that the key and the name lead it.
  EXPECT_EQ(commands[1].parameters.rfind("@pkClientID,@Name,", 0), 0u) << commands[1].parameters;
  EXPECT_EQ(commands[3].text, "Q5_ClientDelete");
  EXPECT_EQ(commands[3].parameters, "@Key");
  EXPECT_EQ(c.command(), nullptr);
  EXPECT_EQ(c.recordset(), nullptr);
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM Client"), "0");
}

// What a failed operation leaves in the fields and someone takes from there
// stays as it was: the next operations make their own.
TEST_F(ClientTest, ACommandOrRecordsetSomeoneHoldsStaysAsItWas) {
  // This procedure compiles but fails when run, because abs of the smallest 64-bit integer
  // overflows in SQLite. The failure therefore comes late enough for both the command and the
  // recordset to exist.
  ReplaceProcedure("Q5_ClientLoad",
                   "SELECT * FROM Client WHERE pkClientID = @Key AND "
                   "abs(-9223372036854775807 - 1) > 0");
  int key = InsertClient("Held");
  cClient c;
  EXPECT_EQ(Caught([&] { c.Load(key); }).source(), "Client.Load");
  // These copies keep the two objects alive. Without them the memory could be reused, and the
  // later comparison of pointers would prove nothing.
  const ado::CommandPtr command = c.command();
  const ado::RecordsetPtr recordset = c.recordset();
  ASSERT_NE(command, nullptr);
  ASSERT_NE(recordset, nullptr);
  c.Delete(key);
  // The row has just been deleted, yet the load fails again: the overflowing term names no column,
  // so SQLite evaluates it without needing a matching row.
  EXPECT_EQ(Caught([&] { c.Load(key); }).source(), "Client.Load");
  EXPECT_NE(c.command(), command);
  EXPECT_NE(c.recordset(), recordset);
  EXPECT_EQ(command->CommandText(), "Q5_ClientLoad");
  // The held command still has its single parameter with the first load's key, so neither the
  // delete nor the second load wrote into it.
  ASSERT_EQ(command->Parameters().Count(), 1);
  EXPECT_EQ(command->Parameters().Item(0).Value(), Variant(key));
  EXPECT_EQ(recordset->State(), ado::adStateClosed);
}

// What objects that have gone used serves the next ones made new again: a
// later object's command and recordset show nothing of an earlier one's.
TEST_F(ClientTest, ANewObjectsCommandShowsNothingOfObjectsBefore) {
  // A load of a negative key fails, and leaves its command and recordset.
  ReplaceProcedure("Q5_ClientLoad",
                   "SELECT * FROM Client WHERE pkClientID = @Key AND "
                   "abs(CASE WHEN @Key < 0 THEN -9223372036854775807 - 1 ELSE 1 END) > 0");
  int key = InsertClient("Before");
  {
    // Both objects are destroyed at the closing brace, before the next client is made. Between
    // them they used a text command with an output stream and a command with many parameters, the
    // leftovers the checks look for.
    cClients list;
    list.LoadBySearchCriteria("Bef");  // a text command with an output stream
    cClient saved;
    saved.Load(key);
    saved.Save(false);  // a procedure of many parameters
  }
  cClient c;
  // The failure is deliberate: a successful load clears its command and there would be nothing to
  // inspect. With -1 the CASE picks the overflowing value, while the load above got 1 and passed.
  EXPECT_EQ(Caught([&] { c.Load(-1); }).source(), "Client.Load");
  const ado::CommandPtr command = c.command();
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->CommandText(), "Q5_ClientLoad");
  EXPECT_EQ(command->CommandType(), ado::adCmdStoredProc);
  // One parameter, not the many of the save before, shows that the parameter list was emptied.
  ASSERT_EQ(command->Parameters().Count(), 1);
  EXPECT_EQ(command->Parameters().Item(0).Name(), "@Key");
  EXPECT_EQ(command->Properties().OutputStream(), nullptr);
  ASSERT_NE(c.recordset(), nullptr);
  EXPECT_EQ(c.recordset()->State(), ado::adStateClosed);
  EXPECT_EQ(c.recordset()->CursorLocation(), ado::adUseClient);
}

// An object made before its thread's spare pool (held by a thread-local), and
// so destroyed after the pool, goes cleanly when the thread ends.
TEST_F(ClientTest, AnObjectDestroyedAtItsThreadsEndAfterTheSparesGoesCleanly) {
  const int key = InsertClient("Late");
  Variant name;
  std::thread([&] {
    // Thread-locals are destroyed in reverse order of construction. This pointer must be set up
    // before the first client of the thread exists, so that it outlives the pool and the client is
    // destroyed last.
    thread_local std::unique_ptr<cClient> held;
    held = std::make_unique<cClient>();
    held->Load(key);
    name = held->Value("Name");
  }).join();
  EXPECT_EQ(name, Variant("Late"));
}

TEST_F(ClientTest, ASaveWithoutResultRowFails) {
  // A new client sends key 0, never -1, so the procedure runs without error and answers no row.
  // The save must treat the missing key as a failure and leave its own at 0.
  ReplaceProcedure("Q5_ClientSave", "SELECT 1 AS k WHERE @pkClientID = -1;");
  cClient c;
  EXPECT_EQ(Caught([&] { c.Save(); }).source(), "Client.DoSave");
  EXPECT_EQ(c.Key(), 0);
}

TEST_F(ClientTest, SavingAClientThatWasDeletedMeanwhileFails) {
  int key = InsertClient("Gone");
  cClient c;
  c.Load(key);
  db().Exec("DELETE FROM Client");
  // The update matches no row and so brings back no key. The count below makes sure the save did
  // not fall back to inserting the client anew.
  Error e = Caught([&] { c.Save(); });
  EXPECT_EQ(e.source(), "Client.DoSave");
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM Client"), "0");
}

TEST_F(ClientTest, ASaveWhoseReloadFailsReportsTwice) {
  // The insert still works and the reload is what fails, since the table it names does not exist.
  ReplaceProcedure("Q5_ClientLoad", "SELECT * FROM NoSuchTable WHERE 0 = @Key;");
  cClient c;
  c.Put("Name", "Acme");
  Error e = Caught([&] { c.Save(); });
  auto entries = Sink().entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_NE(entries[0].text.find("Module    : Client.Load"), std::string::npos);
  // The reports nest: Load writes the first entry, then DoSave writes a second that carries the
  // whole first text and names Client.Load as its origin. The caller gets the outer one.
  EXPECT_EQ(entries[1].text, ErrorReport("Client.DoSave", errors::kComponentFailure,
                                         entries[0].text, "Client.Load"));
  EXPECT_EQ(e.source(), "Client.DoSave");
  EXPECT_EQ(e.description(), entries[1].text);
}

TEST_F(ClientTest, TheAbortOfAFailedOperationRollsBackTheActivity) {
  ReplaceProcedure("Q5_ClientLoad", "SELECT * FROM NoSuchTable WHERE 0 = @Key;");
  {
    complus::Activity activity;
    auto obj = com::CreateObject("Ziveviza.cClient");
    auto& c = dynamic_cast<cClient&>(*obj);
    c.Put("Name", "Acme");
    // The insert succeeds and the reload fails, so there is a written row for the abort to undo.
    // The error itself is of no interest here.
    Caught([&] { c.Save(); });
    EXPECT_TRUE(activity.context()->IsAborted());
  }
  // The count has to wait for the end of the block, because the rollback takes effect when the
  // activity ends.
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM Client"), "0");
  {
    complus::Activity activity;
    cClient c;
    c.Put("Name", "Kept");
    // The load procedure is still the broken one, so false is needed to skip the reload. This
    // activity is not doomed by the earlier one and commits its row.
    c.Save(false);
  }
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM Client"), "1");
}

// An object activated in an activity belongs to the activity's thread: work
// asked of it on another thread is refused at once, whether the activity has
// written yet or not (before, it waited out the activity's own write lock, or
// wrote outside the activity and survived its abort), and the failed
// operation dooms the activity as any failed operation does.
TEST_F(ClientTest, AnActivitysObjectRefusesWorkAskedOnAnotherThread) {
  const int stored = InsertClient("Stored");
  const struct Case {
    const char* what;
    bool written_first;  // the activity saved a client before
    const char* label;
    std::function<void(cClient&)> work;
  } cases[] = {
      {"a save, nothing written yet", false, "Client.DoSave", [](cClient& c) { c.Save(false); }},
      {"a save after the activity wrote", true, "Client.DoSave",
       [](cClient& c) { c.Save(false); }},
      {"a load", true, "Client.Load", [&](cClient& c) { c.Load(stored); }},
      {"a delete", false, "Client.Delete", [&](cClient& c) { c.Delete(stored); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Cleared for each case, so that the count of one report below covers just the refused work.
    Sink().Clear();
    {
      complus::Activity activity;
      if (k.written_first) {
        cClient first;
        SaveAcme(first);
      }
      auto obj = com::CreateObject("Ziveviza.cClient");
      auto& c = dynamic_cast<cClient&>(*obj);
      c.Put("Name", "Elsewhere");
      // A placeholder that the other thread overwrites. The join makes that write visible before
      // the checks read it.
      Error e(0, "", "");
      std::thread([&] { e = Caught([&] { k.work(c); }); }).join();
      EXPECT_EQ(e.number(), errors::kComponentFailure);
      EXPECT_EQ(e.source(), k.label);
      EXPECT_NE(e.description().find("0x8001010E"), std::string::npos) << e.description();
      EXPECT_NE(e.description().find("activity of another thread"), std::string::npos);
      EXPECT_EQ(Sink().entries().size(), 1u);
      EXPECT_TRUE(activity.context()->IsAborted());
      // On its own thread the object still works, in its activity.
      c.Save(false);
    }
    // Just the row stored before the activities is left: "Acme" and "Elsewhere" went with the
    // rollback, and the refused delete did not remove "Stored".
    EXPECT_EQ(db().QueryValue("SELECT group_concat(Name) FROM Client"), "Stored");
  }
  // Outside an activity an object belongs to no thread.
  cClient free;
  free.Put("Name", "Free");
  // The client was made on the test's thread with no activity open, so the same call from another
  // thread goes through.
  std::thread([&] { free.Save(false); }).join();
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM Client WHERE Name = 'Free'"), "1");
}

// A save sends each value to the parameter of its name in the procedure as
// stored, also when another connection reordered its declaration between two
// saves of this thread, and on a thread that never saved before.
TEST_F(ClientTest, SavesFollowADeclarationReorderedMeanwhile) {
  // A new client per call, so nothing an object keeps can carry over between saves. What could go
  // stale is the thread's knowledge of the procedure's parameters.
  auto save = [&](const char* name, const char* city, const char* state) {
    cClient c;
    c.Put("Name", name);
    c.Put("City", city);
    c.Put("State", state);
    return c.Save(false);
  };
  std::vector<int> keys{save("Acme", "Springfield", "IL")};
  // Moves State and City to the front in swapped order: both replace calls cut the old entries
  // out, and the new ones are put before the rest. The patterns must match the stored declaration
  // exactly, or the entries would appear twice.
  db().Exec(
      "UPDATE sys_procedures SET params = '@State VARCHAR(50) = NULL, @City VARCHAR(50) = NULL,' "
      "|| char(10) || replace(replace(params, '@City VARCHAR(50) = NULL,', ''), "
      "'@State VARCHAR(50) = NULL,', '') WHERE name = 'Q5_ClientSave'");
  keys.push_back(save("Beta", "Shelbyville", "OH"));
  keys.push_back(save("Gamma", "Ogdenville", "WI"));
  // A new thread meets the reordered declaration with nothing learned before. The join comes
  // before the query and keeps the vector from being used by two threads at once.
  std::thread([&] { keys.push_back(save("Delta", "North Haverbrook", "NY")); }).join();
  // If values were bound by position of the old declaration, a row such as Beta would show them
  // under the wrong columns.
  EXPECT_EQ(db().Query("SELECT Name, City, State FROM Client ORDER BY pkClientID"),
            (std::vector<std::vector<std::string>>{{"Acme", "Springfield", "IL"},
                                                   {"Beta", "Shelbyville", "OH"},
                                                   {"Gamma", "Ogdenville", "WI"},
                                                   {"Delta", "North Haverbrook", "NY"}}));
}

TEST_F(ClientTest, ALoadThatCannotConnectReportsLoad) {
  cClient c;
  // The data source is a directory that does not exist, so the operation fails at opening the
  // connection and before any command is sent.
  c.ConnString("Provider=SQLOLEDB;Data Source=" + (Dir() / "missing").string() +
               ";Initial Catalog=zodezerided;uid=gzjghdftlh;pwd=x");
  Error e = Caught([&] { c.Load(1); });
  EXPECT_EQ(e.source(), "Client.Load");
  // Counted before the delete below, which fails too and reports under its own name.
  EXPECT_EQ(Sink().entries().size(), 1u);
  EXPECT_EQ(Caught([&] { c.Delete(1); }).source(), "Client.Delete");
}

TEST_F(ClientTest, ActivationWithoutAContextFailsWith91) {
  cClient c;
  // Activation asks for the context of an activity and there is none here. It fails before it
  // resets setup_done, which therefore stays true.
  EXPECT_EQ(Caught([&] { c.ObjectControl_Activate(); }).number(), errors::kObjectNotSet);
  EXPECT_TRUE(c.setup_done());
  EXPECT_FALSE(c.ObjectControl_CanBePooled());
}

TEST_F(ClientTest, ConnKeyAndConnStringFallBackToTheDefault) {
  cClient c;
  EXPECT_EQ(c.ConnString(), ConnectionString());
  EXPECT_EQ(c.ConnKey(), "default");
  c.ConnString("Provider=SQLOLEDB;Data Source=/elsewhere");
  // Putting a key discards the connection string put just before. No string is known for "other",
  // so the getter answers the default one.
  c.ConnKey("other");
  EXPECT_EQ(c.ConnString(), ConnectionString());
  cClient d;
  d.ConnKey("");
  EXPECT_EQ(d.ConnKey(), "");
  EXPECT_EQ(d.ConnString(), ConnectionString());
}

TEST_F(ClientTest, ChildGettersCreateTheirCollectionsByProgId) {
  cClient c;
  // The property collections come with their own classes; until then the
  // getter raises what CreateObject raises.
  for (const char* getter : {"oPropertys", "oPropertyGroups", "oPropertySubGroups"}) {
    // The offset of 1 skips the leading "o", so "oPropertys" is looked up as
    // "Ziveviza.cPropertys". A getter whose class is registered is passed over.
    if (FindClass(std::string("Ziveviza.c") + (getter + 1)) != nullptr) continue;
    EXPECT_EQ(Caught([&] { com::GetProperty(c, getter); }).number(), errors::kCannotCreateObject)
        << getter;
  }
}

// ---------------------------------------------------------------------------
// The late-bound path, as a page uses it

TEST_F(ClientTest, APageCreatesSetsSavesLoadsAndDeletesLateBound) {
  ObjectPtr client = com::CreateObject("Ziveviza.cClient");
  // Late-bound names ignore case: "name" reaches the member Name.
  com::PutProperty(*client, "name", "Acme");
  com::PutProperty(*client, "Address1", "1 Main St");
  com::PutProperty(*client, "City", "Springfield");
  com::PutProperty(*client, "IsActive", true);
  Variant key = com::CallMethod(*client, "Save");
  ASSERT_EQ(key.type(), automation::VarType::Long);
  EXPECT_EQ(com::GetProperty(*client, "pkClientID"), key);
  // Late-bound, the key can be read but not put, so a page cannot point an object at another row
  // by assigning it.
  EXPECT_EQ(Caught([&] { com::PutProperty(*client, "pkClientID", 5); }).number(),
            errors::kObjectDoesNotSupport);

  ObjectPtr other = com::CreateObject("Ziveviza.cClient");
  com::CallMethod(*other, "Load", {key});
  EXPECT_EQ(com::GetProperty(*other, "Name"), Variant("Acme"));
  // Address2 is NULL and adds no line. City and postal code are joined by a space even when the
  // postal code is missing, hence the blank at the end.
  EXPECT_EQ(com::GetProperty(*other, "FormatAddress"), Variant("1 Main St<br>Springfield "));
  EXPECT_EQ(com::GetProperty(*other, "City_Null"), Variant(false));
  EXPECT_EQ(com::GetProperty(*other, "Address2_Null"), Variant(true));
  EXPECT_EQ(com::GetProperty(*other, "IsActive"), Variant(true));
  EXPECT_NO_THROW(com::GetProperty(*other, "FormatDateCreated"))
      << automation::ToText(com::GetProperty(*other, "DateCreated"));
  // Setting the flag empties the value at once, and the save leaves the parameter out, which
  // stores NULL in place of "Springfield".
  com::PutProperty(*other, "City_Null", true);
  EXPECT_EQ(com::GetProperty(*other, "City"), Variant(""));
  EXPECT_EQ(com::CallMethod(*other, "Save", {Variant(false)}), key);
  EXPECT_EQ(db().QueryValue("SELECT City FROM Client"), "NULL");

  com::CallMethod(*other, "Delete");
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM Client"), "0");
  EXPECT_EQ(Caught([&] { com::CallMethod(*other, "Load"); }).number(),
            errors::kArgumentNotOptional);
}

// A required argument left out is error 449 raised at the call, before any
// step of the member runs: nothing is reported and the object is as it was.
// ReadRow takes Nothing as a row it cannot read (no error), and any other
// object that is no recordset as a type mismatch.
TEST_F(ClientTest, LateBoundArgumentsAreCheckedBeforeTheMemberRuns) {
  const int key = InsertClient("Acme");
  // Objects created inside an activity are activated: setupDone is false.
  complus::Activity activity;
  // A false setup_done is the proof that the member did not start, since reading a row would have
  // run Setup and wiped "before". Getting Name does not run it.
  auto name_kept = [](com::Object& o) {
    EXPECT_EQ(com::GetProperty(o, "Name"), Variant("before"));
    EXPECT_FALSE(dynamic_cast<cClient&>(o).setup_done());
  };
  auto no_command = [](com::Object& o) {
    EXPECT_EQ(dynamic_cast<BusinessObject&>(o).command(), nullptr);
  };
  auto put_name = [](com::Object& o) { com::PutProperty(o, "Name", "before"); };
  struct Case {
    const char* what;
    const char* progid;
    std::function<void(com::Object&)> prepare;
    const char* member;
    std::vector<Variant> args;
    std::int32_t error;  // 0 for none
    std::function<void(com::Object&)> check;
  };
  const std::vector<Case> cases = {
      {"ReadRow(Nothing)", "Ziveviza.cClient", put_name, "ReadRow", {Variant(ObjectPtr())}, 0,
       [](com::Object& o) {
         // Setup ran (the first read after activation), nothing was copied.
         EXPECT_TRUE(dynamic_cast<cClient&>(o).setup_done());
         EXPECT_EQ(com::GetProperty(o, "Name"), Variant(""));
         EXPECT_EQ(com::GetProperty(o, "pkClientID"), Variant(0));
       }},
      {"ReadRow(a client)", "Ziveviza.cClient", put_name, "ReadRow",
       {Variant(com::CreateObject("Ziveviza.cClient"))}, errors::kTypeMismatch, name_kept},
      {"ReadRow()", "Ziveviza.cClient", put_name, "ReadRow", {}, errors::kArgumentNotOptional,
       name_kept},
      {"SaveLogo()", "Ziveviza.cClient", {}, "SaveLogo", {}, errors::kArgumentNotOptional,
       no_command},
      {"SaveLogo(ClientID)", "Ziveviza.cClient", {}, "SaveLogo", {Variant(key)},
       errors::kArgumentNotOptional, no_command},
      {"SaveLogo(, CompanyLogo)", "Ziveviza.cClient", {}, "SaveLogo",
       {Variant::Missing(), Variant("x.png")}, errors::kArgumentNotOptional, no_command},
      {"LoadByName()", "Ziveviza.cClients",
       [](com::Object& o) { com::CallMethod(o, "Load"); }, "LoadByName", {},
       errors::kArgumentNotOptional,
       [](com::Object& o) {
         // The list of the earlier load is still there.
         EXPECT_EQ(com::GetProperty(o, "Count"), Variant(1));
         EXPECT_EQ(dynamic_cast<EntityCollection&>(o).command(), nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ObjectPtr o = com::CreateObject(c.progid);
    // Some cases leave prepare empty, and calling an empty std::function would throw.
    if (c.prepare) c.prepare(*o);
    if (c.error == 0) {
      EXPECT_NO_THROW(com::CallMethod(*o, c.member, c.args));
    } else {
      Error e = Caught([&] { com::CallMethod(*o, c.member, c.args); });
      EXPECT_EQ(e.number(), c.error);
    }
    c.check(*o);
  }
  // Argument errors are raised to the caller without a report, unlike a failure inside an
  // operation. The last check shows that no refused SaveLogo reached the row.
  EXPECT_TRUE(Sink().entries().empty());
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM Client WHERE CompanyLogo IS NULL"), "1");
}

TEST_F(ClientTest, TheDispatchInterfaceListsTheMembersInTheClassOrder) {
  cClient c;
  std::vector<std::string> names;
  for (const com::Member& m : c.GetClassInfo().members()) {
    // A property with get and put appears as two members in a row, and neighbours of equal name
    // are taken once. A pair that got separated would show up as an extra name.
    if (names.empty() || names.back() != m.name) names.push_back(m.name);
  }
  // The order is part of the interface, as the dispatch ids follow it. Inserting a name in the
  // middle shifts the id of every member after it.
  const std::vector<std::string> expected = {"pkClientID",
                                             "fkNoteID",
                                             "fkNoteID_Null",
                                             "fkPersonID",
                                             "fkPersonID_Null",
                                             "ClientNotes",
                                             "ClientNotes_Null",
                                             "Name",
                                             "Address1",
                                             "Address1_Null",
                                             "Address2",
                                             "Address2_Null",
                                             "City",
                                             "City_Null",
                                             "State",
                                             "State_Null",
                                             "PostalCode",
                                             "PostalCode_Null",
                                             "Country",
                                             "Country_Null",
                                             "BillingAddress1",
                                             "BillingAddress1_Null",
                                             "BillingAddress2",
                                             "BillingAddress2_Null",
                                             "BillingCity",
                                             "BillingCity_Null",
                                             "BillingState",
                                             "BillingState_Null",
                                             "BillingPostalCode",
                                             "BillingPostalCode_Null",
                                             "BillingCountry",
                                             "BillingCountry_Null",
                                             "Phone",
                                             "Phone_Null",
                                             "PhoneExt",
                                             "PhoneExt_Null",
                                             "Fax",
                                             "Fax_Null",
                                             "Email",
                                             "Email_Null",
                                             "IsActive",
                                             "DateActiveChanged",
                                             "FormatDateActiveChanged",
                                             "DateChanged",
                                             "FormatDateChanged",
                                             "DateCreated",
                                             "FormatDateCreated",
                                             "InvoiceEmail",
                                             "InvoiceEmail_Null",
                                             "Website",
                                             "Website_Null",
                                             "ContactFirstName",
                                             "ContactFirstName_Null",
                                             "ContactLastName",
                                             "ContactLastName_Null",
                                             "CompanyLogo",
                                             "CompanyLogo_Null",
                                             "FormatAddress",
                                             "FormatBillingAddress",
                                             "oPropertys",
                                             "oPropertyGroups",
                                             "oPropertySubGroups",
                                             "Setup",
                                             "AddParameters",
                                             "Delete",
                                             "Load",
                                             "Save",
                                             "ReadRow",
                                             "ConnKey",
                                             "ConnString",
                                             "SaveLogo"};
  // An assertion and not an expectation, because the loop below indexes both lists with the same
  // counter.
  ASSERT_EQ(names.size(), expected.size());
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], expected[i]) << i;
  EXPECT_EQ(c.GetClassInfo().interface_name(), "_cClient");
  // Dispatch ids count from 1 in that order; get and put share theirs.
  const com::Member* name_get = c.GetClassInfo().Find("Name", com::MemberKind::PropertyGet);
  const com::Member* name_put = c.GetClassInfo().Find("Name", com::MemberKind::PropertyPut);
  ASSERT_TRUE(name_get && name_put);
  // Name is the eighth distinct name in the list: the key, then three columns with a flag each
  // make seven before it.
  EXPECT_EQ(name_get->dispid, 8);
  EXPECT_EQ(name_put->dispid, 8);
}

}  // namespace
}  // namespace zv::core
