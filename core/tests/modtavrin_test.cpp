// The module routines: the connection string of a key, the error report, and
// the HTML and SQL quoting helpers.
#include "core/modtavrin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/tests/core_testing.h"
#include "platform/complus/context.h"
#include "platform/registry/registry.h"

namespace zv::core {
namespace {

using testing::CoreTest;
using testing::Caught;
namespace reg = zv::registry;

// One row of the report test: the label and number passed in, and the hex digits expected after
// "0x", so the prefix is not part of the field.
struct ReportCase {
  std::string label;
  std::int32_t number;
  std::string hex;
};

TEST(ErrorReportTest, WritesTheFourLinesWithTheNumberInUpperCaseHex) {
  // A negative number is written as its 32-bit two's complement: -2147220503 + 4294967296 =
  // 2147746793, which is 800403E9. Zero gives a single "0", so there is no padding to eight
  // digits.
  const ReportCase cases[] = {
      {"Client.Load", 0, "0"},
      {"Client.Load", 13, "D"},
      {"Client.DoSave", -2147220503, "800403E9"},
      {"", 255, "FF"},
  };
  for (const ReportCase& c : cases) {
    // The expected text opens with a line break and ends without one, and an empty label still
    // leaves its "Module" line in place.
    EXPECT_EQ(ErrorReport(c.label, c.number, "Type mismatch", "Ziveviza"),
              "\r\nModule    : " + c.label + "\r\nError Code: 0x" + c.hex +
                  "\r\n   Desc   : Type mismatch\r\n   Source : Ziveviza");
  }
}

class HandleErrorTest : public CoreTest {};

TEST_F(HandleErrorTest, LogsOnceAndRaisesTheComponentErrorWithTheLabelAsSource) {
  // The context and the recordset are both null here, so the call has to log and raise with
  // nothing to abort or close.
  automation::Error e =
      Caught([] { HandleError("Client.Load", 13, "Type mismatch", "src", nullptr, nullptr); });
  EXPECT_EQ(e.number(), automation::errors::kComponentFailure);
  EXPECT_EQ(e.source(), "Client.Load");
  // The same text goes to the caller and to the log. The raised number is the general component
  // failure, so the original 13 survives only inside this text, as "0xD".
  const Text report = ErrorReport("Client.Load", 13, "Type mismatch", "src");
  EXPECT_EQ(e.description(), report);
  auto entries = Sink().entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].type, eventlog::EventType::Error);
  EXPECT_EQ(entries[0].text, report);
}

TEST_F(HandleErrorTest, AnEmptyLabelGivesAnEmptySource) {
  automation::Error e = Caught([] { HandleError("", 5, "d", "s", nullptr, nullptr); });
  EXPECT_EQ(e.source(), "");
  // rfind with start position 0 can match only at the beginning, so this is a prefix test: the
  // Module line is there, with nothing after its colon.
  EXPECT_EQ(e.description().rfind("\r\nModule    : \r\n", 0), 0u);
}

TEST_F(HandleErrorTest, ClosesAnOpenRecordsetButLeavesItReferenced) {
  auto cmd = std::make_shared<ado::Command>();
  cmd->ActiveConnection(ConnectionString());
  cmd->CommandType(ado::adCmdStoredProc);
  cmd->CommandText("Q5_ClientsLoad");
  auto rs = std::make_shared<ado::Recordset>();
  rs->CursorLocation(ado::adUseClient);
  rs->Open(cmd);
  // Without an open recordset at this point, the closed state checked below would prove nothing.
  ASSERT_EQ(rs->State(), ado::adStateOpen);
  // The test keeps its own reference to the recordset, which is how its state can still be read
  // after the error was raised.
  Caught([&] { HandleError("Clients.Load", 1, "d", "s", nullptr, rs); });
  EXPECT_EQ(rs->State(), ado::adStateClosed);
  // A closed one stays closed; the failing Close is skipped.
  automation::Error again = Caught([&] { HandleError("Clients.Load", 1, "d", "s", nullptr, rs); });
  EXPECT_EQ(again.number(), automation::errors::kComponentFailure);
  // Both calls log an entry, also the second one, which had nothing left to close.
  EXPECT_EQ(Sink().entries().size(), 2u);
}

TEST_F(HandleErrorTest, AbortsTheContextOfTheActivity) {
  // The activity supplies the context handed to HandleError. It has to stay alive past the call,
  // since the abort is read from that same context afterwards.
  complus::Activity activity;
  Caught([&] { HandleError("Client.Delete", 1, "d", "s", activity.context(), nullptr); });
  EXPECT_TRUE(activity.context()->IsAborted());
}

// These tests change the settings in the registry and read them back through GetConnString. The
// expected strings build on the default settings that CoreTest has put in place before each test.
class GetConnStringTest : public CoreTest {
 protected:
  // Writes one setting under the given key. RegCreateKey opens a key that exists already, so
  // repeated calls add values to the same key. A failing ASSERT leaves this helper, not the test
  // that called it.
  void SetValue(const std::string& key, const std::string& name, const std::string& value) {
    reg::HKEY h = 0;
    ASSERT_EQ(reg::RegCreateKey(reg::HKEY_LOCAL_MACHINE, kSettingsKey + key, &h),
              reg::ERROR_SUCCESS);
    ASSERT_EQ(reg::RegSetValue(h, name, value), reg::ERROR_SUCCESS);
    reg::RegCloseKey(h);
  }
};

TEST_F(GetConnStringTest, BuildsTheStandardConnectionFromTheDefaultSettings) {
  EXPECT_EQ(GetConnString("default"), ConnectionString());
  // The string is also spelled out in full, so that a change in the ConnectionString() helper
  // cannot hide a change in the order or names of the parts.
  EXPECT_EQ(GetConnString("default"),
            "Provider=SQLOLEDB;Data Source=" + Dir().string() +
                ";Initial Catalog=zodezerided;uid=gzjghdftlh;pwd=" + db().password());
}

TEST_F(GetConnStringTest, AKeyWithoutSettingsTakesTheDefault) {
  // The key is held in a variable to show that falling back to the default does not write the name
  // of the default key back into it.
  const Text key = "nowhere";
  EXPECT_EQ(GetConnString(key), ConnectionString());
  EXPECT_EQ(key, "nowhere");
  EXPECT_EQ(GetConnString(""), ConnectionString());
  // An existing key without settings gives the same as a missing one.
  SetValue("empty", "Other", "x");
  EXPECT_EQ(GetConnString("empty"), ConnectionString());
}

TEST_F(GetConnStringTest, AKeyOfItsOwnGivesItsOwnConnection) {
  // Only the server and the password are set. The catalog and the user still come out as in the
  // default string, so a key may hold just the settings that differ.
  SetValue("reports", "Server", "/srv/reports");
  SetValue("reports", "Password", "s3cret");
  EXPECT_EQ(GetConnString("reports"),
            "Provider=SQLOLEDB;Data Source=/srv/reports;Initial Catalog=zodezerided;uid=gzjghdftlh;"
            "pwd=s3cret");
  // A complete ConnectionString setting is answered as it stands: no catalog, user or password is
  // added to it.
  SetValue("whole", "ConnectionString", "Provider=SQLOLEDB;Data Source=/x");
  EXPECT_EQ(GetConnString("whole"), "Provider=SQLOLEDB;Data Source=/x");
}

// A setting that holds the connection string's own separators stays one value:
// read back by the connection-string rules, each pair is what was configured.
TEST_F(GetConnStringTest, ASettingWithSeparatorsStaysOneValue) {
  // "plain" has to stay last: the check after the loop reads the settings that the last round left
  // behind.
  const std::string hostile[] = {
      "x;Initial Catalog=evil", "it's", "say \"hi\"", " padded ", "a=b", "plain"};
  for (const std::string& value : hostile) {
    SCOPED_TRACE(value);
    SetValue("hostile", "Server", "/srv/" + value);
    SetValue("hostile", "Password", value);
    // Parsing gives lower-case names and unquoted values, in order. For "x;Initial Catalog=evil"
    // the password must come back as that whole text; written without quoting, it would end at the
    // semicolon and add a second catalog pair. The blanks around " padded " must survive too.
    auto pairs = ado::ParseConnectionString(GetConnString("hostile"));
    const std::vector<std::pair<Text, Text>> expected = {{"provider", "SQLOLEDB"},
                                                         {"data source", "/srv/" + value},
                                                         {"initial catalog", "zodezerided"},
                                                         {"uid", "gzjghdftlh"},
                                                         {"pwd", value}};
    EXPECT_EQ(pairs, expected);
  }
  // An ordinary setting is written as it stands.
  EXPECT_EQ(GetConnString("hostile"),
            "Provider=SQLOLEDB;Data Source=/srv/plain;Initial Catalog=zodezerided;uid=gzjghdftlh;"
            "pwd=plain");
}

// With nothing configured, a save (whose parameters are looked up by name)
// says what is missing rather than that the text names no provider.
TEST_F(GetConnStringTest, AMissingSettingIsNamedByTheCommandThatNeedsIt) {
  // The default key is the last fallback, so removing it leaves GetConnString nothing to answer
  // with.
  ASSERT_EQ(reg::RegDeleteKey(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrin\\default"),
            reg::ERROR_SUCCESS);
  auto cmd = std::make_shared<ado::Command>();
  cmd->ActiveConnection(GetConnString("default"));
  cmd->CommandType(ado::adCmdStoredProc);
  cmd->CommandText("Q5_ClientSave");
  // Looking up "@Name" is the first step that needs the connection. The lines above run outside
  // Caught, so an error raised by them would fail the test instead of being examined.
  automation::Error e = Caught([&] { cmd->Parameters()["@Name"].Value(Variant("x")); });
  EXPECT_NE(e.description().find("connection string is empty"), std::string::npos)
      << e.description();
  EXPECT_NE(e.description().find("no connection settings"), std::string::npos) << e.description();
}

TEST_F(GetConnStringTest, NothingConfiguredGivesEmptyText) {
  ASSERT_EQ(reg::RegDeleteKey(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrin\\default"),
            reg::ERROR_SUCCESS);
  EXPECT_EQ(GetConnString("default"), "");
  // A key that does not exist falls back to the default, which is gone as well, and the answer is
  // empty text rather than an error.
  EXPECT_EQ(GetConnString("other"), "");
}

TEST_F(GetConnStringTest, AMemoAnswersRepeatedKeysUntilItEnds) {
  {
    // While the memo lives, the first answer for a key is given again. The inner block sets the
    // point where it ends.
    ScopedConnStringMemo memo;
    EXPECT_EQ(GetConnString("default"), ConnectionString());
    SetValue("default", "ConnectionString", "changed");
    // The setting was changed one line above, yet the answer is still the old one: the memo wins
    // over the registry.
    EXPECT_EQ(GetConnString("default"), ConnectionString());
  }
  // With the memo gone the settings count again, and the new value is returned even though it is
  // no real connection string.
  EXPECT_EQ(GetConnString("default"), "changed");
}

// A key asked for again answers the string it answered, shared, until the
// settings change: a write of this process or an edit of the hive by another.
TEST_F(GetConnStringTest, ASharedStringHoldsUntilTheSettingsChange) {
  const ConnStringPtr first = SharedConnString("default");
  EXPECT_EQ(*first, ConnectionString());
  // Comparing the raw pointers shows that the second call hands out the same string object and not
  // an equal copy.
  EXPECT_EQ(SharedConnString("default").get(), first.get());
  SetValue("default", "ConnectionString", "Provider=SQLOLEDB;Data Source=/written");
  EXPECT_EQ(*SharedConnString("default"), "Provider=SQLOLEDB;Data Source=/written");
  EXPECT_EQ(*first, ConnectionString()) << "a string handed out never changes";

  // This key has no settings yet, so it takes the default's string. Asking now means an answer has
  // already been given for it when the edit below adds settings of its own.
  EXPECT_EQ(*SharedConnString("edited"), "Provider=SQLOLEDB;Data Source=/written");
  // The rest plays the part of another process: it changes the hive file directly, without going
  // through the registry functions.
  const std::string hive = reg::HivePath();
  std::string text;
  {
    // The inner block closes the reader before the file is replaced.
    std::ifstream in(hive, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The old text is kept and one section is added at its end, so the setting written earlier for
  // the default key is still in the new file.
  text +=
      "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrin\\edited]\n"
      "\"ConnectionString\"=\"Provider=SQLOLEDB;Data Source=/edited\"\n";
  // The new hive is written beside the old one and then renamed over it, so the hive path never
  // names a half-written file. The unnamed stream is destroyed at the end of this statement, which
  // flushes the text before the rename.
  std::ofstream(hive + ".edit", std::ios::binary) << text;
  std::filesystem::rename(hive + ".edit", hive);
  EXPECT_EQ(*SharedConnString("edited"), "Provider=SQLOLEDB;Data Source=/edited");
  EXPECT_EQ(GetConnString("default"), "Provider=SQLOLEDB;Data Source=/written");
}

TEST(QuotingTest, DoublesEveryQuote) {
  EXPECT_EQ(DoubleQuotes("O'Brien"), "O''Brien");
  // It is the single quote that is doubled. Each one counts separately: two in a row become four.
  EXPECT_EQ(DoubleQuotes("''"), "''''");
  EXPECT_EQ(DoubleQuotes("plain"), "plain");
}

TEST(QuotingTest, EscapesTheFourHtmlCharacters) {
  // The apostrophe passes through unchanged. The ampersand must not be replaced after the others,
  // or the "&lt;" made from "<" would turn into "&amp;lt;".
  EXPECT_EQ(HtmlEscape("a&b <c> \"d\" 'e'"), "a&amp;b &lt;c&gt; &quot;d&quot; 'e'");
}

// The first six fields follow the argument order of FormatAddressHtml; the last is the HTML
// expected.
struct AddressCase {
  const char* a1;
  const char* a2;
  const char* city;
  const char* state;
  const char* postal;
  const char* country;
  const char* expected;
};

TEST(FormatAddressHtmlTest, JoinsTheLinesAsThePagesExpect) {
  // A break stands before a city or a country that follows a street line, but not before a lone
  // postal code: "Suite 5" and "62701" give "Suite 562701". The comma needs both city and state.
  // The blank after them is written even without a postal code, hence "Springfield ". The parts
  // are escaped, the breaks are not.
  const AddressCase cases[] = {
      {"12 Main St", "Suite 5", "Springfield", "IL", "62701", "",
       "12 Main St<br>Suite 5<br>Springfield, IL 62701"},
      {"", "", "Springfield", "", "", "", "Springfield "},
      {"", "", "Springfield", "IL", "", "", "Springfield, IL "},
      {"", "", "", "IL", "", "", "IL "},
      {"", "", "Springfield", "", "62701", "", "Springfield 62701"},
      {"", "Suite 5", "", "", "62701", "", "Suite 562701"},
      {"12 Main St", "", "", "", "62701", "", "12 Main St62701"},
      {"", "", "", "", "", "", ""},
      {"", "", "", "", "", "USA", "USA"},
      {"1 A St", "", "", "", "", "USA", "1 A St<br>USA"},
      {"", "Suite 5", "", "", "", "", "Suite 5"},
      {"A & B <Ltd>", "", "\"City\"", "", "", "", "A &amp; B &lt;Ltd&gt;<br>&quot;City&quot; "},
  };
  for (const AddressCase& c : cases) {
    EXPECT_EQ(FormatAddressHtml(c.a1, c.a2, c.city, c.state, c.postal, c.country), c.expected)
        << c.a1 << "|" << c.a2 << "|" << c.city << "|" << c.state << "|" << c.postal;
  }
}

}  // namespace
}  // namespace zv::core
