// frmMain on the headless backend: the layout, and cmdLoad_Click run by a click on the
// button, against the data file beside the program and against files of our own.
#include "apiviewer/frm_main.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apiviewer/api_file.h"
#include "apiviewer/tests/unopened_fifo.h"
#include "platform/forms/backend.h"
#include "platform/forms/window/testing/xserver.h"

namespace fennick {
namespace {

namespace fs = std::filesystem;
using namespace zv::forms;

// Splits a text box's content at CR LF and drops the separators. The content must end with CR LF,
// so "A\r\n\r\n" gives "A" and "", and empty text gives no lines. A lone CR or LF stays inside its
// line, where the comparisons in the tests can see it.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  // After the loop, start is just past the last CR LF. Anything left there is reported but not
  // added to the lines.
  EXPECT_EQ(start, text.size()) << "text after the last CR LF";
  return lines;
}

// GoogleTest builds a new fixture for each test, so the backend's log and the list of message
// boxes start afresh every time.
class FrmMainTest : public testing::Test {
 protected:
  void SetUp() override { form_.SetBackend(&backend_); }

  // A click on the middle of the button, as the user gives it.
  void ClickLoad(frmMain& form) {
    // The point is worked out from the button's own position and size, so the click still lands if
    // the layout moves.
    backend_.Click(form, form.cmdLoad.Left() + form.cmdLoad.Width() / 2,
                   form.cmdLoad.Top() + form.cmdLoad.Height() / 2);
  }

  // The order matters: members are destroyed in reverse, so the form goes before the backend it
  // was given in SetUp.
  HeadlessBackend backend_;
  HeadlessMessageBoxes boxes_;
  frmMain form_;  // reads the data file beside the test program
};

TEST_F(FrmMainTest, LaysOutTheFormAsDesigned) {
  EXPECT_EQ(form_.Name(), "frmMain");
  EXPECT_EQ(form_.Caption(), "Form1");
  EXPECT_EQ(form_.Width(), 4680);
  EXPECT_EQ(form_.Height(), 3195);
  struct Expected {
    Control* control;
    const char* name;
    const char* type;
    float left, top, width, height;
  };
  const Expected expected[] = {
      {&form_.txtFunctionName, "txtFunctionName", "TextBox", 120, 720, 1575, 1335},
      {&form_.txtApiList, "txtApiList", "TextBox", 1800, 720, 2775, 1335},
      {&form_.cmdLoad, "cmdLoad", "CommandButton", 3120, 2520, 1095, 495},
  };
  // With exactly three controls, and each of the three found by name below, nothing else can be on
  // the form.
  ASSERT_EQ(form_.Controls().size(), 3u);
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    // Compares addresses: the name must lead to the form's own member, not to an equal control.
    EXPECT_EQ(form_.Find(e.name), e.control);
    EXPECT_STREQ(e.control->TypeName(), e.type);
    EXPECT_EQ(e.control->Left(), e.left);
    EXPECT_EQ(e.control->Top(), e.top);
    EXPECT_EQ(e.control->Width(), e.width);
    EXPECT_EQ(e.control->Height(), e.height);
  }
  EXPECT_TRUE(form_.txtFunctionName.MultiLine());
  EXPECT_EQ(form_.txtFunctionName.ScrollBars(), vbVertical);
  EXPECT_TRUE(form_.txtApiList.MultiLine());
  EXPECT_EQ(form_.txtApiList.ScrollBars(), vbBoth);
  EXPECT_EQ(form_.txtFunctionName.GetText(), "");
  EXPECT_EQ(form_.txtApiList.GetText(), "");
  EXPECT_EQ(form_.cmdLoad.Caption(), "Load");
  // The backend is attached in SetUp, after the form is built, so the button's creation must still
  // reach its log, and only once.
  EXPECT_EQ(backend_.Count("create cmdLoad CommandButton"), 1);
}

// A second click appends to the boxes instead of replacing their content, so 1543 records give 2 *
// 1543 = 3086 lines in each box.
TEST_F(FrmMainTest, TwoClicksListTheFileTwiceOverInParallel) {
  const auto records = ReadApiFile(ProgramFolder() / "winapi.dat");
  ClickLoad(form_);
  ClickLoad(form_);
  EXPECT_TRUE(boxes_.Boxes().empty());
  const auto names = Lines(form_.txtFunctionName.GetText());
  const auto texts = Lines(form_.txtApiList.GetText());
  ASSERT_EQ(names.size(), 3086u);
  ASSERT_EQ(texts.size(), 3086u);
  for (std::size_t k = 0; k < names.size(); ++k) {
    // The index wraps at the second copy: line index 1543 is compared with record 0 again.
    const ApiRecord& r = records[k % kRecordCount];
    // Stops at the first mismatch, since one shifted line would make thousands after it fail too.
    ASSERT_EQ(names[k], r.name) << "line " << k + 1;
    ASSERT_EQ(texts[k], r.text) << "line " << k + 1;
  }
  EXPECT_EQ(names.front(), records.front().name);  // record 1 first
  // One change per click: the list is set in one go, not record by record.
  EXPECT_EQ(backend_.Count("change txtApiList Text"), 2);
}

// A form reading from a folder of the test's own.
class FrmMainFileTest : public FrmMainTest {
 protected:
  // The form is made before any data file exists in the folder. Tests write the file afterwards,
  // because it is read on the click.
  void SetUp() override {
    FrmMainTest::SetUp();
    dir_ = zv::forms::windowtest::MakeTempDir("fennick-form");
    ASSERT_FALSE(dir_.empty());
    form2_ = std::make_unique<frmMain>(dir_);
    form2_->SetBackend(&backend_);
  }
  void TearDown() override {
    form2_.reset();
    fs::remove_all(dir_);
  }
  // Binary mode keeps every byte as given, and an earlier file is replaced. The temporary stream
  // closes at the end of the statement, so the file is complete before the next click.
  void WriteFile(const std::string& bytes) {
    std::ofstream(dir_ / "winapi.dat", std::ios::binary | std::ios::trunc) << bytes;
  }
  static std::string Record(std::string_view name, std::string_view text) {
    const RecordBytes r = EncodeApiRecord(name, text);
    // Passing the size keeps zero bytes, at which a plain C string would end.
    return std::string(reinterpret_cast<const char*>(r.data()), r.size());
  }
  // Numbering starts at F0 on each call, so after four records of a test's own, line index 4 shows
  // F0.
  static std::string Filler(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += Record("F" + std::to_string(i), "T");
    return out;
  }

  fs::path dir_;
  std::unique_ptr<frmMain> form2_;
};

TEST_F(FrmMainFileTest, EmptyAndFullRecordsKeepTheBoxesParallel) {
  const std::string full(532, 'x');
  // The bytes E9 and 80 are é and € in Windows code page 1252; the boxes must show them as UTF-8.
  WriteFile(Record("A", "a") + Record("", "") + Record("", full) + Record("Caf\xE9", "\x80") +
            Filler(kRecordCount - 4));
  ClickLoad(*form2_);
  const auto names = Lines(form2_->txtFunctionName.GetText());
  const auto texts = Lines(form2_->txtApiList.GetText());
  ASSERT_EQ(names.size(), 1543u);
  ASSERT_EQ(texts.size(), 1543u);
  EXPECT_EQ(names[0], "A");
  EXPECT_EQ(texts[0], "a");
  // An empty string still takes a line; if it were skipped, the later names would no longer stand
  // beside their texts.
  EXPECT_EQ(names[1], "");
  EXPECT_EQ(texts[1], "");
  EXPECT_EQ(names[2], "");
  EXPECT_EQ(texts[2], full);
  EXPECT_EQ(names[3], "Café");
  EXPECT_EQ(texts[3], "€");
  EXPECT_EQ(names[4], "F0");
}

// A line end inside a record's string would break its box's line where the
// other box's line goes on; it shows as a mark instead.
TEST_F(FrmMainFileTest, LineEndsInsideARecordShowAsMarks) {
  WriteFile(Record("a\rb", "x\ny") + Record("c\r\nd", "\r") + Record("", "\n\n\r") +
            Record("e\n\rf", "plain") + Filler(kRecordCount - 4));
  ClickLoad(*form2_);
  const auto names = Lines(form2_->txtFunctionName.GetText());
  const auto texts = Lines(form2_->txtApiList.GetText());
  // Left as it is, the CR LF in "c\r\nd" would split that name and give 1544 names against 1543
  // texts.
  ASSERT_EQ(names.size(), 1543u);
  ASSERT_EQ(texts.size(), 1543u);
  const std::string m(kLineEndMark);
  const std::vector<std::string> expected_names = {"a" + m + "b", "c" + m + "d", "",
                                                   "e" + m + m + "f"};
  const std::vector<std::string> expected_texts = {"x" + m + "y", m, m + m + m, "plain"};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(names[k], expected_names[k]) << "line " << k + 1;
    EXPECT_EQ(texts[k], expected_texts[k]) << "line " << k + 1;
  }
  EXPECT_EQ(names[4], "F0");
  EXPECT_EQ(texts[4], "T");
}

// CR LF counts as one line end, but LF CR as two. In "a\r\r\nb\n" the first CR gives a mark, the
// CR LF after it a second, and the final LF a third.
TEST(OneLine, EveryLineEndBecomesOneMark) {
  const std::string m(kLineEndMark);
  struct Case {
    std::string text, shown;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"\r", m},
      {"\n", m},
      {"\r\n", m},
      {"\n\r", m + m},
      {"a\r\r\nb\n", "a" + m + m + "b" + m},
      {"tab\tstays", "tab\tstays"},
  };
  for (const Case& c : cases) EXPECT_EQ(OneLine(c.text), c.shown) << c.shown;
}

TEST_F(FrmMainFileTest, BadFilesShowWhatIsWrongAndLeaveTheBoxesAlone) {
  WriteFile(Filler(kRecordCount));
  ClickLoad(*form2_);
  // A good load comes first, so that the boxes hold something a failed load could spoil.
  const Text names = form2_->txtFunctionName.GetText();
  const Text texts = form2_->txtApiList.GetText();
  ASSERT_FALSE(names.empty());

  std::string damaged = Filler(kRecordCount);
  // Record 100 starts after 99 whole records. The length is stored low byte first: 0x02 * 256 +
  // 0xFF = 767.
  damaged[kRecordLength * 99] = '\xFF';  // record 100's name claims 767 bytes
  damaged[kRecordLength * 99 + 1] = '\x02';
  struct Case {
    const char* label;
    std::optional<std::string> bytes;  // nothing: no file at all
    const char* expected;
  };
  const Case cases[] = {
      {"missing", std::nullopt, "cannot be opened"},
      {"short", Filler(kRecordCount - 1), "is too short"},
      {"damaged", damaged, "Record 100 of the API list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Removing a file that is not there is no error, so this also works in the pass after the
    // missing file.
    fs::remove(dir_ / "winapi.dat");
    if (c.bytes) WriteFile(*c.bytes);
    // Boxes pile up over the passes, so each pass checks for exactly one more. That check also
    // guarantees that back() below has an element.
    const std::size_t before = boxes_.Boxes().size();
    ClickLoad(*form2_);
    ASSERT_EQ(boxes_.Boxes().size(), before + 1);
    const MessageBoxSpec& box = boxes_.Boxes().back().box;
    EXPECT_NE(box.prompt.find(c.expected), std::string::npos) << box.prompt;
    EXPECT_NE(box.prompt.find((dir_ / "winapi.dat").string()), std::string::npos) << box.prompt;
    EXPECT_EQ(box.caption, "Fennick");
    EXPECT_EQ(box.icon, MsgBoxIcon::kExclamation);
    EXPECT_EQ(box.buttons, (std::vector<MsgBoxButton>{{"OK", vbOK}}));
    // In the damaged case the 99 good records before the bad one must not appear either: a load
    // adds everything or nothing.
    EXPECT_EQ(form2_->txtFunctionName.GetText(), names);
    EXPECT_EQ(form2_->txtApiList.GetText(), texts);
  }
}

// A FIFO or a folder where winapi.dat should be shows the box of a damaged file at
// once, without waiting for a writer, and leaves the boxes as they were.
TEST_F(FrmMainFileTest, WhatIsNoRegularFileShowsItsBoxAtOnce) {
  WriteFile(Filler(kRecordCount));
  ClickLoad(*form2_);
  const Text names = form2_->txtFunctionName.GetText();
  const Text texts = form2_->txtApiList.GetText();
  ASSERT_FALSE(names.empty());

  const fs::path file = dir_ / "winapi.dat";
  for (const char* kind : {"a FIFO", "a folder"}) {
    SCOPED_TRACE(kind);
    // Clears the regular file on the first pass and the FIFO on the second; mkfifo and the new
    // folder both need the name free.
    fs::remove(file);
    // Declared inside the loop, so the FIFO's watch thread is stopped and joined before the next
    // pass removes the file.
    std::optional<fixtures::UnopenedFifo> fifo;
    // Compares the characters; two plain char pointers would be compared by address.
    if (kind == std::string_view("a FIFO")) {
      fifo.emplace(file);
    } else {
      fs::create_directory(file);
    }
    const std::size_t before = boxes_.Boxes().size();
    ClickLoad(*form2_);
    ASSERT_EQ(boxes_.Boxes().size(), before + 1);
    const MessageBoxSpec& box = boxes_.Boxes().back().box;
    EXPECT_EQ(box.prompt, "The API list \"" + file.string() + "\" is " + kind +
                              ", not a file that can be read. Nothing was loaded.");
    EXPECT_EQ(box.caption, "Fennick");
    EXPECT_EQ(box.icon, MsgBoxIcon::kExclamation);
    EXPECT_EQ(box.buttons, (std::vector<MsgBoxButton>{{"OK", vbOK}}));
    EXPECT_EQ(form2_->txtFunctionName.GetText(), names);
    EXPECT_EQ(form2_->txtApiList.GetText(), texts);
    if (fifo) {
      EXPECT_FALSE(fifo->ReleasedAWaitingReader()) << "Load waited for a writer";
    }
  }
}

}  // namespace
}  // namespace fennick
