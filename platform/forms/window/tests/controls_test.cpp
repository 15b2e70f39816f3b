// Text boxes, buttons and forms on the headless backend.
#include "platform/forms/window/controls.h"

#include <gtest/gtest.h>

#include "platform/forms/backend.h"
#include "platform/forms/surface.h"
#include "platform/forms/window/form.h"

namespace zv::forms {
namespace {

// The form is declared after the backend and so is destroyed first; its destructor can then still
// detach from a living backend.
class ControlsTest : public testing::Test {
 protected:
  void SetUp() override { form_.SetBackend(&backend_); }
  HeadlessBackend backend_;
  Form form_{"frmTest"};
};

// Four calls, two changes: appending an empty string and setting text equal to the current content
// leave the text as it was, so neither the handler nor the backend hears of them.
TEST_F(ControlsTest, TextBoxKeepsItsLineEndsAndAnnouncesEachChange) {
  auto& box = form_.Add<TextBox>("Text1");
  int changes = 0;
  box.on_change = [&](Control&) { ++changes; };
  box.SetText("one\r\n");
  box.AppendText("two\r\n");
  box.AppendText("");
  box.SetText("one\r\ntwo\r\n");  // the same text: no news
  EXPECT_EQ(box.GetText(), "one\r\ntwo\r\n");
  EXPECT_EQ(box.DisplayText(), "one\r\ntwo\r\n");
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(backend_.Count("change Text1 Text"), 2);
}

// No setter is called first, so these are the values a new text box starts with.
TEST_F(ControlsTest, TextBoxLooksLikeAnEntryField) {
  const auto& box = form_.Add<TextBox>("Text1");
  EXPECT_STREQ(box.TypeName(), "TextBox");
  EXPECT_EQ(box.BackColor(), vbWindowBackground);
  EXPECT_EQ(box.ForeColor(), vbWindowText);
  EXPECT_EQ(box.BorderStyle(), vbFixedSingle);
  EXPECT_FALSE(box.MultiLine());
  EXPECT_EQ(box.ScrollBars(), vbSBNone);
}

// The button covers x 300 to 1500 and y 300 to 750 in form coordinates. The click at 100, 100
// misses it, the one at 900, 500 hits, and Click() runs the same handler without a position, which
// makes two.
TEST_F(ControlsTest, AClickOnTheButtonRunsItsHandler) {
  auto& button = form_.Add<CommandButton>("Command1");
  button.Move(300, 300, 1200, 450);
  button.SetCaption("Go");
  int clicks = 0;
  button.on_click = [&](Control& sender) {
    EXPECT_EQ(&sender, &button);
    ++clicks;
  };
  backend_.Click(form_, 100, 100);  // beside it
  EXPECT_EQ(clicks, 0);
  backend_.Click(form_, 900, 500);
  button.Click();
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(button.DisplayText(), "Go");
  EXPECT_EQ(backend_.Count("change Command1 Caption"), 1);
}

// Element 0 is set up before Load, since the new element takes over the properties the template
// has at that moment. Buttons go straight from 0 to 3, so indexes may have gaps.
TEST_F(ControlsTest, ElementsOfAnArrayCopyTheirTemplate) {
  ControlArray<TextBox> boxes(form_, "txtLine");
  boxes(0).SetMultiLine(true);
  boxes(0).SetScrollBars(vbBoth);
  boxes(0).SetText("template");
  ControlArray<CommandButton> buttons(form_, "cmdPick");
  buttons(0).SetCaption("Pick");
  EXPECT_EQ(boxes.Load(1).GetText(), "template");
  EXPECT_TRUE(boxes(1).MultiLine());
  EXPECT_EQ(boxes(1).ScrollBars(), vbBoth);
  EXPECT_EQ(buttons.Load(3).Caption(), "Pick");
}

// The two "Visible" announcements come from the first Show and from the Hide inside Unload; the
// second Show finds the form already shown. The repeated caption is likewise dropped, which leaves
// one "Caption".
TEST_F(ControlsTest, FormAnnouncesCaptionAndVisibility) {
  form_.SetCaption("Form1");
  form_.SetCaption("Form1");
  form_.SetClientSize(4680, 3195);
  EXPECT_FALSE(form_.IsShown());
  form_.Show();
  form_.Show();
  int unloads = 0;
  form_.on_unload = [&] { ++unloads; };
  form_.Unload();
  EXPECT_FALSE(form_.IsShown());
  EXPECT_EQ(unloads, 1);
  EXPECT_EQ(form_.Width(), 4680);
  EXPECT_EQ(form_.Height(), 3195);
  EXPECT_EQ(backend_.Count("surface frmTest Caption"), 1);
  EXPECT_EQ(backend_.Count("surface frmTest Visible"), 2);
}

}  // namespace
}  // namespace zv::forms
