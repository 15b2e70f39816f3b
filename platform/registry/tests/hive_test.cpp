/*
 * Checks the hive as plain text in memory: no test here opens a file, takes a lock or goes through
 * a handle. Most tests hand a string to Hive::Parse and then look at the keys and values found, at
 * unread() for a line that was merely kept, or at refusal() for one that forbids a rewrite. The
 * others build a Hive with Create and compare what Serialize, Children or Erase makes of it.
 * Several feed Serialize's output back to Parse, so reader and writer are held to the same format.
 * Each test makes its own hives, so they may run in any order.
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
  // When both this and number are nullopt, the value must be absent. A Dword expectation therefore
  // leaves text empty and fills number, as {kKey, "B", std::nullopt, 2} does.
  std::optional<std::string> text;                     // a String; also used for "missing"
  std::optional<std::uint32_t> number = std::nullopt;  // a Dword
};

// One input file and the lookups to make in it. Only the listed names are looked up, so a value
// that must not appear needs an entry of its own.
struct ParseCase {
  const char* what;
  std::string file;
  std::vector<Expect> expects;
};

// Gives a copy of the value, so the result does not depend on the hive staying alive or unchanged.
// A missing key and a missing value both come back as nullopt; a test that must tell them apart
// calls Find itself.
std::optional<Value> Lookup(Hive& hive, const std::string& key, const std::string& name) {
  Key* k = hive.Find(key);
  if (k == nullptr) return std::nullopt;
  Value* v = k->FindValue(name);
  return v == nullptr ? std::nullopt : std::optional<Value>(*v);
}

// The case files below spell this path out again in their section lines, so a change here has to
// be made there too.
constexpr const char* kKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrin\\default";

// Every case is read without an error being raised: a line either yields its value or is passed
// over. In the broken-line case "D" has nine hex digits, one more than 32 bits can hold, and "G"
// comes last to prove that reading went on to the end.
TEST(HiveParseTest, ToleratesWhatAPersonWrites) {
  // Some literals are split in two, as "Stra\xC3\x9F" and "e" are, because a hex escape takes in
  // every hex digit that follows it and would swallow the letter e.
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
      // Neither field set means that the value must not be there.
      if (!e.text && !e.number) {
        EXPECT_FALSE(v.has_value());
      } else if (e.number) {
        // An ASSERT, since the next lines dereference v; a failure ends the whole test, not only
        // this case.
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

// One section line is enough to make the keys above it, although no line names them. The second
// lookup is in lower case, so it also covers comparing without regard to case.
TEST(HiveParseTest, ASectionBringsItsParents) {
  Hive hive = Hive::Parse("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrin\\default]\n");
  EXPECT_NE(hive.Find("HKEY_LOCAL_MACHINE\\SOFTWARE"), nullptr);
  EXPECT_NE(hive.Find("hkey_local_machine\\software\\tavrin"), nullptr);
  // Children answers with the last part of each name, not with full paths.
  EXPECT_EQ(hive.Children("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrin"),
            std::vector<std::string>{"default"});
}

// Compares the whole output byte for byte, so the explanatory comment, the blank line after each
// section and the order of keys are all part of what is fixed here. The parents get sections of
// their own although they hold no values; the root gets none.
TEST(HiveSerializeTest, WritesTheDocumentedFormat) {
  Hive hive;
  Key& key = hive.Create(kKey);
  // The empty name is the default value, which is written as @ without quotes.
  key.values.push_back({"", ValueType::String, "d", 0});
  key.values.push_back({"Name", ValueType::String, "a\\b\"c\"\nd", 0});
  // A Dword is written as eight lower-case hex digits with leading zeros, so 10 becomes 0000000a.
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

// Each text serves both as a value and as part of a value name, since names are quoted and escaped
// too. A raw line feed would split the line in two, and a text ending in a backslash would seem to
// escape its closing quote if the backslash were not doubled.
TEST(HiveSerializeTest, ParseGivesBackWhatWasWritten) {
  Hive hive;
  Key& key = hive.Create("HKEY_CURRENT_USER\\x\\y");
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
    // The index keeps the names distinct, whatever the text after it.
    key.values.push_back({"v" + std::to_string(i) + texts[i], ValueType::String, texts[i], 0});
  }
  // The two ends of the 32-bit range.
  key.values.push_back({"max", ValueType::Dword, "", 0xffffffffu});
  key.values.push_back({"zero", ValueType::Dword, "", 0});
  Hive back = Hive::Parse(hive.Serialize());
  ASSERT_NE(back.Find("HKEY_CURRENT_USER\\x\\y"), nullptr);
  // Compares the two lists as wholes, so the order of the values has to survive as well.
  EXPECT_EQ(back.Find("HKEY_CURRENT_USER\\x\\y")->values, key.values);
}

// The second Create finds Software and Tavrin despite the other spelling and adds only Default, so
// the path mixes old and new spelling. That makes three keys, as the root is not counted.
TEST(HiveTest, CreateKeepsTheFirstSpelling) {
  Hive hive;
  hive.Create("HKEY_LOCAL_MACHINE\\Software\\Tavrin");
  Key& key = hive.Create("hkey_local_machine\\SOFTWARE\\TAVRIN\\Default");
  EXPECT_EQ(key.path, "HKEY_LOCAL_MACHINE\\Software\\Tavrin\\Default");
  EXPECT_EQ(hive.keys().size(), 3u);
}

// The path of b is also the beginning of the paths of bc and b2, so the subtree has to be matched
// up to a separator and not by leading text alone.
TEST(HiveTest, EraseTakesTheSubtreeAndNotItsNamesakes) {
  Hive hive;
  hive.Create("HKEY_USERS\\a\\b\\c");
  hive.Create("HKEY_USERS\\a\\bc");
  hive.Create("HKEY_USERS\\a\\b2");
  EXPECT_TRUE(hive.Erase("hkey_users\\A\\B"));
  EXPECT_EQ(hive.Find("HKEY_USERS\\a\\b"), nullptr);
  EXPECT_EQ(hive.Find("HKEY_USERS\\a\\b\\c"), nullptr);
  EXPECT_EQ(hive.Children("HKEY_USERS\\a"), (std::vector<std::string>{"bc", "b2"}));
  // The key is already gone, so a second Erase reports that it removed nothing.
  EXPECT_FALSE(hive.Erase("HKEY_USERS\\a\\b"));
}

// A key of `depth` levels below HKEY_LOCAL_MACHINE, every part `part`.
std::string Deep(std::size_t depth, const std::string& part = "a") {
  std::string path = "HKEY_LOCAL_MACHINE";
  // The root does not count as a level: Deep(1) is HKEY_LOCAL_MACHINE\a.
  for (std::size_t i = 0; i < depth; ++i) path += "\\" + part;
  return path;
}

// What a person may leave in a file that the program cannot read: all of it
// is written back, and written back the same way again.
TEST(HiveParseTest, KeepsTheLinesItCannotRead) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> kept;  // lines the rewrite must hold, as they stand
  };
  const std::vector<Case> cases = {
      {"a value whose quote is not closed",
       "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrin\\default]\n\"Server\"=\"db\"\n"
       "\"Password\"=\"secret\n",
       {"\"Password\"=\"secret"}},
      {"lines of other kinds, indented as they were",
       "REGEDIT4\n[HKEY_LOCAL_MACHINE\\x]\n  \"B\"=hex:01,02\nnonsense\n\t\"D\"=dword:123456789\n",
       {"  \"B\"=hex:01,02", "nonsense", "\t\"D\"=dword:123456789"}},
      {"lines before the first section",
       "REGEDIT4\nstray text\n[HKEY_LOCAL_MACHINE\\x]\n\"A\"=\"1\"\n",
       {"stray text"}},
      {"a section line that cannot be read, with the values under it",
       "REGEDIT4\n[HKEY_LOCAL_MACHINE\\\\x]\n\"A\"=\"under\"\n[-HKEY_LOCAL_MACHINE\\y]\n"
       "[HKEY_LOCAL_MACHINE\\z\n\"B\"=\"2\"\n[HKEY_LOCAL_MACHINE\\x]\n\"C\"=\"3\"\n",
       {"[HKEY_LOCAL_MACHINE\\\\x]\n\"A\"=\"under\"", "[-HKEY_LOCAL_MACHINE\\y]",
        "[HKEY_LOCAL_MACHINE\\z\n\"B\"=\"2\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Hive hive = Hive::Parse(c.file);
    // A line that cannot be read does not by itself forbid a rewrite.
    EXPECT_EQ(hive.refusal(), nullptr);
    // Adds a key, so that the text written is that of a changed hive.
    hive.Create("HKEY_CURRENT_USER\\added");
    const std::string written = hive.Serialize();
    // Some entries span two lines, which proves that a value still stands directly under the
    // unreadable section line it came with.
    for (const std::string& line : c.kept)
      EXPECT_NE(written.find(line + "\n"), std::string::npos) << written;
    // A second pass must change nothing; otherwise kept lines could move or multiply with every
    // write.
    EXPECT_EQ(Hive::Parse(written).Serialize(), written);
  }
  // What could be read still is, beside what could not.
  Hive hive = Hive::Parse(cases[0].file);
  // The cases are picked by position here and below, so a new case belongs at the end of the
  // table.
  EXPECT_EQ(Lookup(hive, kKey, "Server")->text, "db");
  EXPECT_FALSE(Lookup(hive, kKey, "Password").has_value());
  hive = Hive::Parse(cases[3].file);
  EXPECT_EQ(Lookup(hive, "HKEY_LOCAL_MACHINE\\x", "C")->text, "3");
  // "A" stood under a section line with an empty name part. It must not slip into the key x, which
  // a later, readable section makes.
  EXPECT_FALSE(Lookup(hive, "HKEY_LOCAL_MACHINE\\x", "A").has_value());
  // Neither y, named with a leading minus, nor z, whose bracket is not closed, has become a key.
  EXPECT_EQ(hive.Children("HKEY_LOCAL_MACHINE"), std::vector<std::string>{"x"});
}

// The first line that could not be read is named by its number and text, for
// a program that refuses to write beside it; comments and blank lines are no
// such lines, and neither are those of a section that is refused as a whole.
TEST(HiveParseTest, NamesTheFirstLineItCannotRead) {
  // Builds the expected answer; the problem text is the same for every unreadable line, so the
  // cases differ only in number and text.
  const auto at = [](std::size_t line, std::string text) {
    return std::optional<Refusal>(Refusal{line, "a line that cannot be read", std::move(text)});
  };
  // Lines are counted from 1, blank ones included: "Password" stands after the header, a blank
  // line, the section and "Server", hence 5. The expected text lacks the indentation and the
  // carriage return. The long line is cut after 80 characters, five for "A"=" and 75 letters, and
  // then gets three dots.
  const std::vector<std::pair<std::string, std::optional<Refusal>>> cases = {
      // every line read
      {"REGEDIT4\r\n; a note\r\n\r\n[HKEY_USERS\\x]\r\n\"A\"=\"1\"\r\n@=dword:00000002\r\n",
       std::nullopt},
      // a value without its closing quote, indented, before another line of the kind
      {"REGEDIT4\n\n[HKEY_USERS\\x]\n\"Server\"=\"db\"\n  \"Password\"=\"s3cret\r\n\"B\"=hex:01\n",
       at(5, "\"Password\"=\"s3cret")},
      {"REGEDIT4\nstray\n[HKEY_USERS\\x]\n", at(2, "stray")},
      {"REGEDIT4\n[HKEY_USERS\\\\x]\n\"A\"=\"1\"\n", at(2, "[HKEY_USERS\\\\x]")},
      {"REGEDIT4\n; [HKEY_USERS\\y]\n[-HKEY_USERS\\y]\n", at(3, "[-HKEY_USERS\\y]")},
      // a long line, cut short
      {"REGEDIT4\n[HKEY_USERS\\x]\n\"A\"=\"" + std::string(200, 'a') + "\n",
       at(3, "\"A\"=\"" + std::string(75, 'a') + "...")},
      // the lines of a section beyond the bounds are refused with it
      {"REGEDIT4\n[" + Deep(513) + "]\n\"A\"=\"unclosed\n", std::nullopt},
  };
  for (const auto& [file, named] : cases) {
    // The cases have no label, so the start of the file stands in for one; the cut keeps the
    // section of 513 levels out of the message.
    SCOPED_TRACE(file.substr(0, 60));
    const Hive hive = Hive::Parse(file);
    if (!named) {
      EXPECT_EQ(hive.unread(), nullptr);
      continue;
    }
    ASSERT_NE(hive.unread(), nullptr);
    EXPECT_EQ(hive.unread()->line, named->line);
    EXPECT_EQ(hive.unread()->problem, named->problem);
    EXPECT_EQ(hive.unread()->text, named->text);
    // The two answers are separate: an unread line is reported through unread() and leaves
    // refusal() null.
    EXPECT_EQ(hive.refusal(), nullptr);
    // The line is kept, so the rewrite names it again.
    EXPECT_NE(Hive::Parse(hive.Serialize()).unread(), nullptr);
  }
}

// A file that must not be written over says which line forbids it; what can
// be read of it still is.
TEST(HiveParseTest, SaysWhichLineForbidsWritingOverTheFile) {
  std::string letters;
  // Each letter takes two bytes, so this is 255 characters in 510 bytes. It shows that the limit
  // on names counts characters and not bytes.
  for (int i = 0; i < 255; ++i) letters += "\xC3\xA9";
  struct Case {
    const char* what;
    std::string file;
    std::size_t line;  // 0: may be written over
    const char* problem;
  };
  // Without a header, the line named is the first that is not blank, even when it is a comment.
  // Both bounds are tried on either side: 512 levels and 255 characters pass, 513 and 256 do not.
  const std::vector<Case> cases = {
      {"empty", "", 0, nullptr},
      {"blank lines and a byte order mark", "\xEF\xBB\xBF\n\r\n  \n", 0, nullptr},
      {"comments before the header", "; notes\nREGEDIT4\n[HKEY_USERS\\x]\n\"A\"=\"1\"\n", 0,
       nullptr},
      {"no header", "\n[HKEY_USERS\\x]\n\"A\"=\"1\"\n", 2, "no REGEDIT4 header"},
      {"another kind of file", "hello world\n", 1, "no REGEDIT4 header"},
      {"comments alone", "\n; only a note\n", 2, "no REGEDIT4 header"},
      {"a lower-case header", "regedit4\n", 1, "no REGEDIT4 header"},
      {"512 levels", "REGEDIT4\n[" + Deep(512) + "]\n", 0, nullptr},
      {"513 levels", "REGEDIT4\n[HKEY_USERS\\x]\n\n[" + Deep(513) + "]\n\"A\"=\"1\"\n", 4,
       "a key deeper than 512 levels"},
      {"20,000 levels", "REGEDIT4\n[" + Deep(20000) + "]\n", 2, "a key deeper than 512 levels"},
      {"a name of 255 characters", "REGEDIT4\n[HKEY_USERS\\" + std::string(255, 'n') + "]\n", 0,
       nullptr},
      {"255 letters of two bytes", "REGEDIT4\n[HKEY_USERS\\" + letters + "]\n", 0, nullptr},
      {"256 letters of two bytes", "REGEDIT4\n[HKEY_USERS\\" + letters + "\xC3\xA9]\n", 2,
       "a key name longer than 255 characters"},
      {"a name of 256 characters",
       "REGEDIT4\n[HKEY_USERS\\" + std::string(256, 'n') + "\\x]\n\"A\"=\"1\"\n", 2,
       "a key name longer than 255 characters"},
      {"the first of two problems",
       "REGEDIT4\n[" + Deep(600) + "]\n[" + Deep(1, std::string(300, 'n')) + "]\n", 2,
       "a key deeper than 512 levels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Hive hive = Hive::Parse(c.file);
    if (c.line == 0) {
      EXPECT_EQ(hive.refusal(), nullptr);
      continue;
    }
    ASSERT_NE(hive.refusal(), nullptr);
    EXPECT_EQ(hive.refusal()->line, c.line);
    EXPECT_EQ(hive.refusal()->problem, c.problem);
    // 80 characters of the line and three dots make 83; the section line of 20,000 levels would
    // otherwise put some 40,000 characters into the message.
    EXPECT_LE(hive.refusal()->text.size(), 83u) << "a long line is cut short";
  }
  // Read as far as it can be: the key beyond the bounds is not, the others are.
  Hive hive = Hive::Parse(cases[8].file);
  // Case 8 is the one with 513 levels, whose readable section comes before the refused one.
  EXPECT_NE(hive.Find("HKEY_USERS\\x"), nullptr);
  EXPECT_EQ(hive.Find(Deep(513)), nullptr);
  EXPECT_EQ(hive.Find(Deep(1)), nullptr) << "its parents are not made either";
  hive = Hive::Parse(cases[3].file);
  // Case 3 has no header: that forbids writing, yet its values are still read.
  EXPECT_EQ(Lookup(hive, "HKEY_USERS\\x", "A")->text, "1");
}

// A key far beyond the bounds costs what its line costs: no section is made
// for each of its parents.
TEST(HiveParseTest, AKeyBeyondTheBoundsMakesNoSections) {
  // The section line is about 400 KB long. Making a key for every parent would take 200,000 paths
  // of 200 KB on average, some 40 GB of text.
  Hive hive = Hive::Parse("REGEDIT4\n[" + Deep(200000) + "]\n\"A\"=\"1\"\n[HKEY_USERS\\x]\n");
  // Only HKEY_USERS\x is left, which also shows that reading goes on after the refused section.
  EXPECT_EQ(hive.keys().size(), 1u);
}

}  // namespace
}  // namespace zv::registry
