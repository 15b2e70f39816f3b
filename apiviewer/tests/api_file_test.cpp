// The record reader, the code page and the list builder, against real files.
#include "apiviewer/api_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "apiviewer/codepage.h"
#include "apiviewer/tests/unopened_fifo.h"
#include "apiviewer/tools/api_list.h"

namespace fennick {
namespace {

namespace fs = std::filesystem;

// A private folder per test, removed afterwards.
class ApiFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "fennick-XXXXXX").string();
    // mkdtemp writes the name it chose over the X's, so the pattern has to be a writable string,
    // and it holds the folder's real path afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes raw bytes as winapi.dat and answers its path.
  fs::path Write(const std::string& bytes) {
    fs::path path = dir_ / "winapi.dat";
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete before a test reads it. Opening it truncates, so a test can call Write
    // repeatedly and each call replaces the list before.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  static std::string Bytes(const RecordBytes& r) {
    // The size is passed because records contain zero bytes; from the pointer alone the string
    // would end at the first one.
    return std::string(reinterpret_cast<const char*>(r.data()), r.size());
  }

  // A record with raw length fields, for records no encoder would write.
  static std::string RawRecord(std::size_t l1, std::size_t l2) {
    std::string r(kRecordLength, 'x');
    r[0] = static_cast<char>(l1 & 0xFF);
    r[1] = static_cast<char>(l1 >> 8);
    // The second length is written only if both its bytes fit, that is up to l1 = 532. With 533 it
    // would need bytes 535 and 536, and the last index is 535, so the record then carries just its
    // first length.
    if (2 + l1 + 1 < kRecordLength) {
      r[2 + l1] = static_cast<char>(l2 & 0xFF);
      r[3 + l1] = static_cast<char>(l2 >> 8);
    }
    return r;
  }

  // count full records "Fn<i>" / "Text <i>", from 1.
  static std::string Records(int count) {
    std::string out;
    for (int i = 1; i <= count; ++i) {
      // Each number is part of both strings, so a record read from the wrong place or in the wrong
      // order shows up as a wrong name or text.
      out += Bytes(EncodeApiRecord("Fn" + std::to_string(i), "Text " + std::to_string(i)));
    }
    return out;
  }

  fs::path dir_;
};

TEST_F(ApiFileTest, ReadsAFullFileInOrder) {
  const auto path = Write(Records(kRecordCount));
  // 1543 records of 536 bytes. This checks the file the test wrote before the reader is judged by
  // it.
  ASSERT_EQ(fs::file_size(path), 827048u);
  const auto records = ReadApiFile(path);
  ASSERT_EQ(records.size(), static_cast<std::size_t>(kRecordCount));
  for (int i = 0; i < kRecordCount; ++i) {
    ASSERT_EQ(records[i].name, "Fn" + std::to_string(i + 1));
    ASSERT_EQ(records[i].text, "Text " + std::to_string(i + 1));
  }
}

TEST_F(ApiFileTest, IgnoresWhatFollowsTheLastRecordRead) {
  // Two whole records and four stray bytes follow record 1543, so the file is longer than needed
  // and its size is no multiple of 536 either.
  const auto records = ReadApiFile(Write(Records(kRecordCount + 2) + "tail"));
  ASSERT_EQ(records.size(), static_cast<std::size_t>(kRecordCount));
  EXPECT_EQ(records.back().name, "Fn1543");
}

TEST_F(ApiFileTest, RecordsThatFillTheirSpaceExactly) {
  struct Case {
    std::size_t l1, l2;
  };
  // Apart from the empty pair, each pair adds up to 532, the most a record holds. With 532 and 0
  // the second length lies in the record's last two bytes; with 0 and 532 the text ends on the
  // last byte.
  for (const Case c : {Case{0, 0}, Case{0, 532}, Case{532, 0}, Case{266, 266}, Case{1, 531}}) {
    SCOPED_TRACE(std::to_string(c.l1) + "+" + std::to_string(c.l2));
    const std::string name(c.l1, 'N');
    const std::string text(c.l2, 'T');
    const RecordBytes bytes = EncodeApiRecord(name, text);
    const auto rec = DecodeApiRecord(bytes, 1, "winapi.dat");
    EXPECT_EQ(rec, (ApiRecord{name, text}));
  }
}

TEST_F(ApiFileTest, FillerIsNeverRead) {
  // Filler that looks like another pair of strings must not leak into the record.
  std::string r = Bytes(EncodeApiRecord("Ab", "Cd"));
  // The two lengths and two strings take 2 + 2 + 2 + 2 bytes, so the filler starts at byte 8.
  for (std::size_t i = 8; i < kRecordLength; ++i) r[i] = '\x7f';
  const auto rec =
      DecodeApiRecord(std::span<const unsigned char, kRecordLength>(
                          reinterpret_cast<const unsigned char*>(r.data()), kRecordLength),
                      1, "winapi.dat");
  EXPECT_EQ(rec, (ApiRecord{"Ab", "Cd"}));
}

TEST_F(ApiFileTest, ConvertsTheAnsiCodePage) {
  // The special record comes first and 1542 plain ones bring the file to the full count; otherwise
  // it would be refused as too short.
  const auto records = ReadApiFile(
      Write(Bytes(EncodeApiRecord("Caf\xE9", "Price \x80 5 \x96 \x93ok\x94 \x85 \x9F")) +
            Records(kRecordCount - 1)),
      kRecordCount);
  EXPECT_EQ(records[0].name, "Café");
  EXPECT_EQ(records[0].text, "Price € 5 – “ok” … Ÿ");
}

TEST(CodePage, TheSpecialRangeAndBeyond) {
  struct Case {
    unsigned char byte;
    const char* utf8;
  };
  const Case cases[] = {
      {0x41, "A"},      {0x7F, "\x7F"},   {0x80, "€"},      {0x81, "\u0081"}, {0x82, "‚"},
      {0x83, "ƒ"},      {0x84, "„"},      {0x85, "…"},      {0x86, "†"},      {0x87, "‡"},
      {0x88, "ˆ"},      {0x89, "‰"},      {0x8A, "Š"},      {0x8B, "‹"},      {0x8C, "Œ"},
      {0x8D, "\u008D"}, {0x8E, "Ž"},      {0x8F, "\u008F"}, {0x90, "\u0090"}, {0x91, "‘"},
      {0x92, "’"},      {0x93, "“"},      {0x94, "”"},      {0x95, "•"},      {0x96, "–"},
      {0x97, "—"},      {0x98, "˜"},      {0x99, "™"},      {0x9A, "š"},      {0x9B, "›"},
      {0x9C, "œ"},      {0x9D, "\u009D"}, {0x9E, "ž"},      {0x9F, "Ÿ"},      {0xA0, "\u00A0"},
      {0xA3, "£"},      {0xC4, "Ä"},      {0xDF, "ß"},      {0xE9, "é"},      {0xFF, "ÿ"},
  };
  for (const Case& c : cases) {
    // The cast makes a failure print the byte as a number; many of these bytes are not printable
    // on their own.
    SCOPED_TRACE(static_cast<int>(c.byte));
    const std::string ansi(1, static_cast<char>(c.byte));
    // Each row is checked in both directions: byte 0x80 must give "€", and "€" must give the
    // single byte 0x80 again.
    EXPECT_EQ(AnsiToUtf8(ansi), c.utf8);
    EXPECT_EQ(Utf8ToAnsi(c.utf8), ansi);
  }
}

TEST(CodePage, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
  // loop. Byte 0 is included, so the conversions must go by length and not stop at a zero.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
}

TEST(CodePage, RefusesWhatTheCodePageLacks) {
  struct Case {
    const char* utf8;
    std::size_t bad_offset;
  };
  const Case cases[] = {
      {"ab\u4E2D", 2},      // a character outside the code page
      {"x\xC3", 1},         // cut short
      {"\xC0\xAF", 0},      // overlong
      {"\xED\xA0\x80", 0},  // a surrogate
      {"ok\xFF", 2},        // never a lead byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    // No row expects 99, so a refusal that leaves the offset unset fails the comparison below.
    std::size_t bad = 99;
    EXPECT_EQ(Utf8ToAnsi(c.utf8, &bad), std::nullopt);
    EXPECT_EQ(bad, c.bad_offset);
  }
}

// Every bad file gives a clear message that names the file and what is wrong.
TEST_F(ApiFileTest, BadFilesAreRefusedWithAClearMessage) {
  struct Case {
    const char* label;
    std::string bytes;
    const char* expected;
  };
  const std::string good = Records(kRecordCount);
  // The damaged lists still have 1543 records, because ReadApiFile checks the length before it
  // decodes anything and a shorter file would give the other message. Both bad sums are one byte
  // over the limit: 533 for the name alone, and 300 + 233 for the two strings. Cutting a single
  // byte leaves 827047, which still counts as 1542 complete records.
  const Case cases[] = {
      {"empty", "", "is too short: it holds 0 complete records (0 bytes) of the 1543 needed"},
      {"one record short", Records(kRecordCount - 1),
       "is too short: it holds 1542 complete records (826512 bytes)"},
      {"last record cut", good.substr(0, good.size() - 1), "holds 1542 complete records"},
      {"name past the record", Records(6) + RawRecord(533, 0) + Records(kRecordCount - 7),
       "Record 7 of the API list"},
      {"strings past the record", Records(kRecordCount - 1) + RawRecord(300, 233),
       "Record 1543 of the API list"},
      {"largest length", RawRecord(0xFFFF, 0) + Records(kRecordCount - 1),
       "its name claims 65535 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto path = Write(c.bytes);
    try {
      ReadApiFile(path);
      // Reached only if nothing was thrown. It records the failure without ending the test, so the
      // remaining rows still run.
      ADD_FAILURE() << "read without error";
    } catch (const ApiFileError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.expected), std::string::npos) << what;
      EXPECT_NE(what.find(path.string()), std::string::npos) << what;
      EXPECT_NE(what.find("Nothing was loaded."), std::string::npos) << what;
    }
  }
}

TEST_F(ApiFileTest, MissingAndUnopenableFiles) {
  // The inner handler checks the message and throws the same exception on, so that EXPECT_THROW
  // can still check its type.
  EXPECT_THROW(
      {
        try {
          ReadApiFile(dir_ / "winapi.dat");
        } catch (const ApiFileError& e) {
          EXPECT_NE(std::string(e.what()).find("cannot be opened: No such file or directory"),
                    std::string::npos)
              << e.what();
          throw;
        }
      },
      ApiFileError);
  fs::create_directory(dir_ / "folder.dat");
  // A folder can be opened for reading, so this refusal comes from the check of the file's kind
  // and not from the open.
  EXPECT_THROW(ReadApiFile(dir_ / "folder.dat"), ApiFileError);
}

// Anything but a regular file is refused at once, with what it is named; a FIFO that
// nobody writes is not waited on.
TEST_F(ApiFileTest, WhatIsNoRegularFileIsRefusedAtOnce) {
  const fixtures::UnopenedFifo fifo(dir_ / "fifo.dat");
  fs::create_directory(dir_ / "folder.dat");
  // The open follows the link, so the kind reported is that of /dev/null, a device, and not that
  // of a link.
  fs::create_symlink("/dev/null", dir_ / "device.dat");
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"fifo.dat", "is a FIFO, not a file that can be read. Nothing was loaded."},
      {"folder.dat", "is a folder, not a file that can be read. Nothing was loaded."},
      {"device.dat", "is a device, not a file that can be read. Nothing was loaded."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir_ / c.name;
    try {
      ReadApiFile(path);
      ADD_FAILURE() << "read without error";
    } catch (const ApiFileError& e) {
      // The whole sentence is compared, so each kind must be named exactly and the path must
      // appear as it was passed in.
      EXPECT_EQ(std::string(e.what()), "The API list \"" + path.string() + "\" " + c.expected);
    }
  }
  EXPECT_FALSE(fifo.ReleasedAWaitingReader()) << "the open waited for a writer";
}

TEST_F(ApiFileTest, UnreadableFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser reads any file";
  const auto path = Write(Records(kRecordCount));
  // With no permissions the open itself fails. TearDown can still delete the file, since that
  // depends on the rights of the folder.
  fs::permissions(path, fs::perms::none);
  EXPECT_THROW(ReadApiFile(path), ApiFileError);
}

TEST(EncodeApiRecord, RefusesStringsThatDoNotFit) {
  // Either string would fit alone; only their sum, 533, is one byte too many.
  EXPECT_THROW(EncodeApiRecord(std::string(300, 'a'), std::string(233, 'b')), std::length_error);
}

TEST(ApiList, BuildsRecordsFromTheTextList) {
  // Covers a comment line, an empty line, line ends with and without a carriage return, and a
  // record whose text after the tab is empty. Two records must remain, and the first must not keep
  // its carriage return.
  std::istringstream in(
      "# a comment\n\nZvOne\tDeclare Sub ZvOne Lib \"a\" () ' \xE2\x82\xAC\r\n"
      "ZvTwo\t\n");
  const auto records = ParseApiList(in, 2);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(DecodeApiRecord(records[0], 1, "x"),
            (ApiRecord{"ZvOne", "Declare Sub ZvOne Lib \"a\" () ' €"}));
  // The index skips the first length, the five bytes of "ZvOne", the second length and the 31
  // characters before the euro sign. Its three UTF-8 bytes in the list have become one.
  EXPECT_EQ(records[0][2 + 5 + 2 + 31], 0x80);  // stored in the code page
  EXPECT_EQ(DecodeApiRecord(records[1], 2, "x"), (ApiRecord{"ZvTwo", ""}));
}

TEST(ApiList, RefusesBadLists) {
  struct Case {
    std::string list;
    const char* expected;
  };
  // One record is asked for, so the last list fails by its count although both its lines are well
  // formed. The second list shows that comment lines count in the line numbers. In the fourth, a
  // name of 5 bytes and a text of 528 make 533, one over the limit.
  const Case cases[] = {
      {"ZvOne Declare\n", "line 1: no tab"},
      {"# c\nZvOne\tx \u4E2D\n", "line 2: the text holds a character"},
      {"Zv\u4E2D\tx\n", "line 1: the name holds a character"},
      {"ZvOne\t" + std::string(528, 'x') + "\n", "line 1: name and text need 533 bytes"},
      {"ZvOne\tx\nZvTwo\ty\n", "the list holds 2 records, the viewer reads 1"},
  };
  for (const Case& c : cases) {
    // Cut to 20 bytes so that the row with 528 filler characters does not flood the trace.
    SCOPED_TRACE(c.list.substr(0, 20));
    std::istringstream in(c.list);
    try {
      ParseApiList(in, 1);
      ADD_FAILURE() << "parsed without error";
    } catch (const ApiListError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
}

// The data file the build places beside the program.
TEST(ShippedApiFile, HoldsTheFullListWithItsAnsiText) {
  const auto records = ReadApiFile(fs::path(FENNICK_BIN_DIR) / "winapi.dat");
  ASSERT_EQ(records.size(), static_cast<std::size_t>(kRecordCount));
  int beyond_ascii = 0;
  for (const auto& r : records) {
    // Checked separately because an empty name would be found in any text and pass the next line.
    EXPECT_FALSE(r.name.empty());
    EXPECT_NE(r.text.find(r.name), std::string::npos) << r.name;
    // These characters match only if the bytes were converted: a lone 0x80 left as it was stored
    // is not the three-byte UTF-8 "€". One such record in the whole list is enough for the check
    // after the loop.
    if (r.text.find("€") != std::string::npos || r.name.find("ç") != std::string::npos) {
      ++beyond_ascii;
    }
  }
  EXPECT_GT(beyond_ascii, 0);
}

}  // namespace
}  // namespace fennick
