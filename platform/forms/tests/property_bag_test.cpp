/*
 * Checks that a property bag comes back unchanged from text and from a file, leaves out values
 * equal to their defaults, matches names without regard to case and refuses bad input without
 * changing. One shared bag with a value of each of seven types feeds the round-trip, refusal and
 * file tests. Errors are compared by number, 0 standing for none.
 */
#include "platform/forms/property_bag.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/automation/error.h"
#include "platform/forms/tests/temp_dir.h"

namespace zv::forms {
namespace {

using automation::Currency;
using automation::Date;
using automation::Error;

std::int32_t ErrorNumber(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.number();
  }
  return 0;
}

// Each value differs from its default on purpose, since a value equal to it would not be stored
// and so not be tested.
PropertyBag EveryType() {
  PropertyBag bag;
  bag.WriteProperty("TerminNr", std::int16_t{-17}, std::int16_t{0});
  bag.WriteProperty("THeight", std::int32_t{400}, std::int32_t{567});
  bag.WriteProperty("Ratio", 0.1, 0.0);
  bag.WriteProperty("Shown", true, false);
  bag.WriteProperty("Start", Date{45000.75}, Date{});
  bag.WriteProperty("Price", Currency{123456}, Currency{});
  // Quotes, a backslash, a line end, a tab, a non-ASCII letter and "=" all have to survive the
  // one-line text form.
  bag.WriteProperty("Caption", Text("Plan \"A\"\\\r\n\tß = x"), Text(""));
  return bag;
}

TEST(PropertyBag, TextRoundTripKeepsTypesAndOrder) {
  const PropertyBag bag = EveryType();
  const PropertyBag back = PropertyBag::Parse(bag.ToText());
  EXPECT_EQ(back.Names(), bag.Names());
  for (const std::string& name : bag.Names()) {
    // A name lost on the way would read as the empty default and so fail to match the original.
    EXPECT_EQ(back.ReadProperty(name, Variant()), bag.ReadProperty(name, Variant())) << name;
  }
  EXPECT_EQ(back.ToText(), bag.ToText());
  EXPECT_NE(bag.ToText().find("TerminNr = Integer -17\n"), std::string::npos);
}

TEST(PropertyBag, DefaultsAreNotStoredAndNamesIgnoreCase) {
  PropertyBag bag;
  bag.WriteProperty("THeight", std::int32_t{567}, std::int32_t{567});
  EXPECT_TRUE(bag.empty());
  // An absent name reads as whatever default the caller passes.
  EXPECT_EQ(bag.ReadProperty("THeight", std::int32_t{567}), Variant(std::int32_t{567}));
  bag.WriteProperty("THeight", std::int32_t{400}, std::int32_t{567});
  EXPECT_EQ(bag.ReadProperty("theight", std::int32_t{567}), Variant(std::int32_t{400}));
  bag.WriteProperty("THEIGHT", std::int32_t{300}, std::int32_t{567});
  // Three spellings share one entry, and the spelling of the write that created it is kept.
  EXPECT_EQ(bag.Names(), std::vector<std::string>{"THeight"});
  // Writing the default again takes the stored value out.
  bag.WriteProperty("THeight", std::int32_t{567}, std::int32_t{567});
  EXPECT_TRUE(bag.empty());
}

TEST(PropertyBag, RefusesWhatItCannotKeepAndStaysAsItWas) {
  PropertyBag bag = EveryType();
  const std::string before = bag.ToText();
  // These names would not survive a "name = type value" line: "=" ends the name, ";" starts a
  // comment, and a line break splits the entry.
  for (const char* name : {"", "a=b", " lead", "trail ", "new\nline", ";comment"}) {
    EXPECT_EQ(ErrorNumber([&] { bag.WriteProperty(name, std::int16_t{1}, std::int16_t{0}); }), 380)
        << name;
  }
  EXPECT_EQ(ErrorNumber([&] { bag.WriteProperty("N", Variant::Null(), Variant()); }), 380);
  EXPECT_EQ(bag.ToText(), before);
}

TEST(PropertyBag, ParseNamesTheLineItCannotRead) {
  const struct {
    const char* text;
    bool ok;
  } cases[] = {
      {"", true},
      {"; saved by the host\n\nA = Long 5\r\n", true},
      {"A = Long 5\nB = Long x\n", false},
      {"A = Integer 40000\n", false},  // out of range for an Integer
      {"A = Text \"x\"\n", false},
      {"A = String \"open\n", false},
      {"A = String \"bad \\q escape\"\n", false},
      {"A Long 5\n", false},
      {"A = Boolean true\n", false},
  };
  // Reaching the check after Parse means the text was accepted. A refusal must carry number 380
  // and say which line it was.
  for (const auto& c : cases) {
    try {
      PropertyBag::Parse(c.text);
      EXPECT_TRUE(c.ok) << c.text;
    } catch (const Error& e) {
      EXPECT_FALSE(c.ok) << c.text;
      EXPECT_EQ(e.number(), 380);
      EXPECT_NE(e.description().find("line "), std::string::npos);
    }
  }
}

TEST(PropertyBag, FileRoundTripAndFailures) {
  testing::TempDir dir;
  const std::string path = dir.File("plan.bag");
  const PropertyBag bag = EveryType();
  bag.SaveToFile(path);
  EXPECT_EQ(PropertyBag::LoadFromFile(path).ToText(), bag.ToText());
  // Loading a missing file and saving into a missing directory raise the same number.
  EXPECT_EQ(ErrorNumber([&] { PropertyBag::LoadFromFile(dir.File("missing.bag")); }), 75);
  EXPECT_EQ(ErrorNumber([&] { bag.SaveToFile(dir.File("no/such/dir/x.bag")); }), 75);
  // A failed save leaves the old file.
  EXPECT_EQ(PropertyBag::LoadFromFile(path).ToText(), bag.ToText());
}

}  // namespace
}  // namespace zv::forms
