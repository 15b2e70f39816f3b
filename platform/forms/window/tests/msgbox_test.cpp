// The message box: what a buttons code shows, the caption an application gives it, and
// the headless presenter that tests close boxes with.
#include "platform/forms/window/msgbox.h"

#include <gtest/gtest.h>

#include "platform/automation/error.h"

namespace zv::forms {
namespace {

// Runs one code for each button set and compares the whole decoded result. The Yes/No row asks for
// the third button of two and expects index 0, while Abort/Retry/Ignore has a third button and
// keeps index 2. Both sets expect 0 as the cancel result.
TEST(MakeMessageBox, ButtonSetsIconsAndDefaults) {
  struct Case {
    int code;
    std::vector<int> results;
    MsgBoxIcon icon;
    std::size_t default_button;
    int cancel_result;
  };
  const Case cases[] = {
      {vbOKOnly, {vbOK}, MsgBoxIcon::kNone, 0, vbOK},
      {vbOKCancel | vbQuestion, {vbOK, vbCancel}, MsgBoxIcon::kQuestion, 0, vbCancel},
      {vbAbortRetryIgnore | vbCritical | vbDefaultButton3,
       {vbAbort, vbRetry, vbIgnore},
       MsgBoxIcon::kCritical,
       2,
       0},
      {vbYesNoCancel | vbExclamation | vbDefaultButton2,
       {vbYes, vbNo, vbCancel},
       MsgBoxIcon::kExclamation,
       1,
       vbCancel},
      {vbYesNo | vbInformation | vbDefaultButton3, {vbYes, vbNo}, MsgBoxIcon::kInformation, 0, 0},
      {vbRetryCancel, {vbRetry, vbCancel}, MsgBoxIcon::kNone, 0, vbCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const MessageBoxSpec box = MakeMessageBox("p", c.code, "t");
    std::vector<int> results;
    for (const auto& b : box.buttons) results.push_back(b.result);
    EXPECT_EQ(results, c.results);
    EXPECT_EQ(box.icon, c.icon);
    EXPECT_EQ(box.default_button, c.default_button);
    EXPECT_EQ(box.cancel_result, c.cancel_result);
  }
  // The table compares button results alone; this line also pins a caption.
  EXPECT_EQ(MakeMessageBox("p", vbOKOnly, "t").buttons, (std::vector<MsgBoxButton>{{"OK", vbOK}}));
}

// The codes fail at different checks: 6 and 15 name no button set, 80 and 112 have a valid set (0)
// but no known icon, and -1 is refused for its sign.
TEST(MakeMessageBox, UnknownCodesAreInvalidCalls) {
  for (int code : {6, 15, 80, 112, -1}) {
    SCOPED_TRACE(code);
    try {
      MakeMessageBox("p", code, "t");
      // Reached only when nothing was thrown; an exception of another type escapes the catch and
      // fails the test too.
      ADD_FAILURE() << "accepted";
    } catch (const automation::Error& e) {
      EXPECT_EQ(e.number(), automation::errors::kInvalidProcedureCall);
    }
  }
}

TEST(HeadlessMessageBoxes, RecordsEachBoxAndClosesItThroughTheResponder) {
  HeadlessMessageBoxes boxes;
  const App app("Pellorin");
  // Starts at -1 so that a responder that never ran can't be mistaken for one that saw no open
  // box.
  int open_while_responding = -1;
  boxes.responder = [&](const MessageBoxSpec& box) {
    open_while_responding = boxes.OpenCount();
    // Answers with the last button: OK for the single-button box, No for Yes/No.
    return box.buttons.back().result;
  };
  EXPECT_EQ(app.MsgBox("hey"), vbOK);
  EXPECT_EQ(open_while_responding, 1);
  EXPECT_EQ(app.MsgBox("sure?", vbYesNo, "Asking"), vbNo);
  EXPECT_EQ(boxes.OpenCount(), 0);
  // An assertion that stops the test, because the lines below index both entries.
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_EQ(boxes.Boxes()[0].box.caption, "Pellorin");  // no title: the application's
  EXPECT_EQ(boxes.Boxes()[0].box.prompt, "hey");
  EXPECT_TRUE(boxes.Boxes()[0].closed);
  EXPECT_EQ(boxes.Boxes()[1].box.caption, "Asking");
  EXPECT_EQ(boxes.Boxes()[1].result, vbNo);
}

// The code is 3 + 256, so the default index is 1, which is No in the order Yes, No, Cancel.
TEST(HeadlessMessageBoxes, WithoutResponderTheDefaultButtonCloses) {
  HeadlessMessageBoxes boxes;
  EXPECT_EQ(App("A").MsgBox("?", vbYesNoCancel | vbDefaultButton2), vbNo);
}

// The inner presenter's destructor puts the outer one back. Exactly one box in the outer list
// shows both that the second call reached it and that the first did not.
TEST(HeadlessMessageBoxes, NestedPresentersRestoreTheOuterOne) {
  HeadlessMessageBoxes outer;
  {
    HeadlessMessageBoxes inner;
    App("A").MsgBox("inner");
    EXPECT_EQ(inner.Boxes().size(), 1u);
  }
  App("A").MsgBox("outer");
  ASSERT_EQ(outer.Boxes().size(), 1u);
  EXPECT_EQ(outer.Boxes()[0].box.prompt, "outer");
}

}  // namespace
}  // namespace zv::forms
