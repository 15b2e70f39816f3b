/*
 * Checks how hive text becomes keys and values and how it is written back, with no hive file
 * involved. A table of texts goes through Hive::Parse, and each expectation is then looked up by
 * key path and value name. The later tests pin the exact text of Serialize, feed such text back to
 * Parse, and check Create, Find, Children and Erase on hives built in memory. The hives are local
 * to a test or a table row, so the tests share no state and can run in any order.
 */
#include "platform/registry/hive.h"

#include <gtest/gtest.h>

#include <optional>

namespace zv::registry {
namespace {

// What one value of a parsed hive should hold: nullopt for "not there".
struct Expect {
  std::string key;
  std::string name;
  // An empty string still counts as set, so a value expected to be "" is not confused with one
  // expected to be missing.
  std::optional<std::string> text;                     // a String; also used for "missing"
  std::optional<std::uint32_t> number = std::nullopt;  // a Dword
};

// The whole text is parsed once and all expectations are checked against that one hive, so a row
// can show that a bad line spoils only itself.
struct ParseCase {
  const char* what;
  std::string file;
  std::vector<Expect> expects;
};

// A missing key and a missing value both come back as nullopt, so an expectation of "not there"
// does not say which of the two was absent. The result is a copy and does not point into the hive.
std::optional<Value> Lookup(Hive& hive, const std::string& key, const std::string& name) {
  Key* k = hive.Find(key);
  if (k == nullptr) return std::nullopt;
  Value* v = k->FindValue(name);
  // The explicit optional gives both branches of the conditional one type; nullopt and a plain
  // Value have none in common.
  return v == nullptr ? std::nullopt : std::optional<Value>(*v);
}

// The texts in the table spell this path out again, so a change here must be made there too.
constexpr const char* kKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrin\\default";

// Each row is one liberty a hand-written file may take. In the broken-line row, D has nine hex
// digits where a Dword holds eight, and G comes last to prove that parsing went on. Some literals
// are split after \x9F because a following "e" would be read as another hex digit of the escape.
TEST(HiveParseTest, ToleratesWhatAPersonWrites) {
  const std::vector<ParseCase> cases = {
      {"plain",
       "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrin\\default]\n\"A\"=\"1\"\n",
       {{kKey, "A", "1"}}},
      {"CR LF line ends",
       "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrin\\default]\r\n\"A\"=\"1\"\r\n"
       "\"B\"=dword:00000002\r\n",
       {{kKey, "A", "1"}, {kKey, "B", std::nullopt, 2}}},
      {"comments, blank lines and indentation",
       "REGEDIT4\n; a note\n\n\n  [HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrin\\default]  \n"
       "; \"A\"=\"commented out\"\n\t\"B\" = \"2\" \n",
       {{kKey, "A", std::nullopt}, {kKey, "B", "2"}}},
      {"no header, byte order mark",
       "\xEF\xBB\xBF[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrin\\default]\n@=\"d\"\n",
       {{kKey, "", "d"}}},
      {"a broken line does not lose the lines after it",
       "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrin\\default]\n\"A\"=\"unclosed\n"
       "\"B\"=hex:01,02\n\"C\"=\"bad \\q escape\"\n\"D\"=dword:123456789\n\"E\"=dword:xyz\n"
       "\"F\"=\"trailing\" junk\nnonsense\n\"G\"=\"kept\"\n",
       {{kKey, "A", std::nullopt},
        {kKey, "B", std::nullopt},
        {kKey, "C", std::nullopt},
        {kKey, "D", std::nullopt},
        {kKey, "E", std::nullopt},
        {kKey, "F", std::nullopt},
        {kKey, "G", "kept"}}},
      {"a bad section's values are skipped, the next section counts",
       "REGEDIT4\n[HKEY_LOCAL_MACHINE\\\\x]\n\"A\"=\"lost\"\n[-HKEY_LOCAL_MACHINE\\y]\n"
       "\"A\"=\"lost\"\n[HKEY_LOCAL_MACHINE\\z\n\"A\"=\"lost\"\n"
       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrin\\default]\n\"A\"=\"found\"\n",
       {{kKey, "A", "found"}, {"HKEY_LOCAL_MACHINE\\y", "A", std::nullopt}}},
      {"a section named twice is one key, the later value wins",
       "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrin\\default]\n\"A\"=\"1\"\n"
       "[hkey_local_machine\\software\\tavrin\\DEFAULT]\n\"a\"=\"2\"\n\"B\"=\"3\"\n",
       {{kKey, "A", "2"}, {kKey, "B", "3"}}},
      {"escapes and UTF-8",
       "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrin\\default]\n"
       "\"Path\"=\"C:\\\\dir\\\\\\\"q\\\"\"\n\"Lines\"=\"a\\r\\nb\"\n\"Stra\xC3\x9F"
       "e\"=\"\xE2\x82\xAC\"\n"
       "\"Hex\"=DWORD:FfFf\n",
       {{kKey, "Path", "C:\\dir\\\"q\""},
        {kKey, "Lines", "a\r\nb"},
        {kKey,
         "Stra\xC3\x9F"
         "e",
         "\xE2\x82\xAC"},
        {kKey, "Hex", std::nullopt, 0xffff}}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.what);
    Hive hive = Hive::Parse(c.file);
    for (const Expect& e : c.expects) {
      SCOPED_TRACE(e.name);
      std::optional<Value> v = Lookup(hive, e.key, e.name);
      // Neither field set means the value must be absent. This has to be tested first, since the
      // last branch dereferences text.
      if (!e.text && !e.number) {
        EXPECT_FALSE(v.has_value());
      } else if (e.number) {
        // ASSERT leaves the test at once, which keeps the lines below from reading an empty
        // optional. The remaining rows are then not run.
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(v->type, ValueType::Dword);
        EXPECT_EQ(v->number, *e.number);
      } else {
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(v->type, ValueType::String);
        EXPECT_EQ(v->text, *e.text);
      }
    }
  }
}

TEST(HiveParseTest, ASectionBringsItsParents) {
  Hive hive = Hive::Parse("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrin\\default]\n");
  EXPECT_NE(hive.Find("HKEY_LOCAL_MACHINE\\SOFTWARE"), nullptr);
  EXPECT_NE(hive.Find("hkey_local_machine\\software\\tavrin"), nullptr);
  // Children gives the last part of each path, not the full path.
  EXPECT_EQ(hive.Children("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrin"),
            std::vector<std::string>{"default"});
}

// The parents that Create adds are written as empty sections, but the root gets none while it
// holds no values. The nameless value becomes @, and the number 10 becomes eight hex digits,
// 0000000a.
TEST(HiveSerializeTest, WritesTheDocumentedFormat) {
  Hive hive;
  Key& key = hive.Create(kKey);
  key.values.push_back({"", ValueType::String, "d", 0});
  key.values.push_back({"Name", ValueType::String, "a\\b\"c\"\nd", 0});
  key.values.push_back({"Count", ValueType::Dword, "", 10});
  EXPECT_EQ(hive.Serialize(),
            "REGEDIT4\n\n"
            "; In quoted text \\\\ is a backslash, \\\" a quote, \\n a line feed, \\r a carriage "
            "return.\n\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrin]\n\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrin\\default]\n"
            "@=\"d\"\n"
            "\"Name\"=\"a\\\\b\\\"c\\\"\\nd\"\n"
            "\"Count\"=dword:0000000a\n\n");
}

// The strings are built from characters that mean something in the format: quotes, backslashes,
// line ends, semicolons and brackets.
TEST(HiveSerializeTest, ParseGivesBackWhatWasWritten) {
  Hive hive;
  Key& key = hive.Create("HKEY_CURRENT_USER\\x\\y");
  // The last string needs its length, 3 + 1 + 6 = 10, because the constructor without one stops at
  // the NUL.
  const std::vector<std::string> texts = {"",
                                          "\"",
                                          "\\",
                                          "\\\"",
                                          "\"\\",
                                          "a\nb",
                                          "\r\n",
                                          "\n\n",
                                          "trailing\\",
                                          " padded ",
                                          "tab\there",
                                          ";not a comment",
                                          "[not a section]",
                                          "\xF0\x9F\x98\x80 emoji",
                                          std::string("nul\0inside", 10)};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // The same text goes into the name and the value, so both must survive escaping. The index in
    // front keeps the names distinct and never empty.
    key.values.push_back({"v" + std::to_string(i) + texts[i], ValueType::String, texts[i], 0});
  }
  // These two are the ends of the 32-bit range.
  key.values.push_back({"max", ValueType::Dword, "", 0xffffffffu});
  key.values.push_back({"zero", ValueType::Dword, "", 0});
  Hive back = Hive::Parse(hive.Serialize());
  ASSERT_NE(back.Find("HKEY_CURRENT_USER\\x\\y"), nullptr);
  // Comparing whole vectors checks the order and number of values as well as their contents.
  EXPECT_EQ(back.Find("HKEY_CURRENT_USER\\x\\y")->values, key.values);
}

TEST(HiveTest, CreateKeepsTheFirstSpelling) {
  Hive hive;
  hive.Create("HKEY_LOCAL_MACHINE\\Software\\Tavrin");
  Key& key = hive.Create("hkey_local_machine\\SOFTWARE\\TAVRIN\\Default");
  EXPECT_EQ(key.path, "HKEY_LOCAL_MACHINE\\Software\\Tavrin\\Default");
  // The keys are Software, Tavrin and Default: the second Create reused the first two, and the
  // root is not counted.
  EXPECT_EQ(hive.keys().size(), 3u);
}

// The names bc and b2 start with the erased name b, so comparing bare path prefixes would take
// them too. Only b and what follows b and a backslash may go.
TEST(HiveTest, EraseTakesTheSubtreeAndNotItsNamesakes) {
  Hive hive;
  hive.Create("HKEY_USERS\\a\\b\\c");
  hive.Create("HKEY_USERS\\a\\bc");
  hive.Create("HKEY_USERS\\a\\b2");
  EXPECT_TRUE(hive.Erase("hkey_users\\A\\B"));
  EXPECT_EQ(hive.Find("HKEY_USERS\\a\\b"), nullptr);
  EXPECT_EQ(hive.Find("HKEY_USERS\\a\\b\\c"), nullptr);
  EXPECT_EQ(hive.Children("HKEY_USERS\\a"), (std::vector<std::string>{"bc", "b2"}));
  EXPECT_FALSE(hive.Erase("HKEY_USERS\\a\\b"));
}

}  // namespace
}  // namespace zv::registry
