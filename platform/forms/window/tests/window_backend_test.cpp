// The window backend on a real X server: text boxes show CR LF as line breaks, the
// user's clicks and typing reach the controls, and a message box is a modal window
// that the keyboard closes.
#include "platform/forms/window/window_backend.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/forms/window/form.h"
#include "platform/forms/window/msgbox.h"
#include "platform/forms/window/testing/xserver.h"

namespace zv::forms {
namespace {

namespace xt = windowtest;

TEST(DisplayLineEnds, EveryLineEndIsOneBreak) {
  EXPECT_EQ(WindowBackend::DisplayLineEnds("a\r\nb\rc\nd\r\n\r\n"), "a\nb\nc\nd\n\n");
  EXPECT_EQ(WindowBackend::DisplayLineEnds(""), "");
}

class WindowBackendTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_FALSE(xt::EnsureDisplay().empty()) << "no X server"; }

  // Handles events until `done` or a deadline passes.
  template <class F>
  bool PumpUntil(WindowBackend& backend, F done, double seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      backend.Poll(0.02);
    }
    return true;
  }
};

TEST_F(WindowBackendTest, TextBoxShowsLineBreaksNeverACarriageReturn) {
  WindowBackend backend;
  Form form("frmText");
  auto& box = form.Add<TextBox>("Text1");
  box.Move(120, 120, 3000, 1500);
  box.SetMultiLine(true);
  box.SetScrollBars(vbBoth);
  form.SetBackend(&backend);
  form.Show();
  box.SetText("one\r\n");
  box.AppendText("two\r\nthree\r");  // appended as the system does, one piece at a time
  box.AppendText("\nfour");
  EXPECT_EQ(backend.ShownText(box), "one\ntwo\nthree\nfour");
  box.SetText("x\r\ny");
  EXPECT_EQ(backend.ShownText(box), "x\ny");
  EXPECT_EQ(box.GetText(), "x\r\ny");
}

TEST_F(WindowBackendTest, ClicksAndTypingReachTheControls) {
  WindowBackend backend;
  Form form("frmInput");
  form.SetCaption("Input Test");
  form.SetClientSize(4500, 3000);
  auto& box = form.Add<TextBox>("Text1");
  box.Move(150, 150, 3000, 900);
  box.SetMultiLine(true);
  auto& button = form.Add<CommandButton>("Command1");
  button.Move(150, 1500, 1500, 495);
  button.SetCaption("Press");
  int clicks = 0;
  button.on_click = [&](Control&) { ++clicks; };
  form.SetBackend(&backend);
  form.Show();

  std::string id;
  auto found = std::async(std::launch::async, [] { return xt::FindWindow("Input Test", 20); });
  ASSERT_TRUE(PumpUntil(backend, [&] {
    return found.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }));
  const auto window = found.get();
  ASSERT_TRUE(window);
  id = *window;

  // xdotool runs beside the event loop, which must keep running to answer it.
  auto input = std::async(std::launch::async, [id] {
    return xt::Run({"xdotool", "mousemove", "--window", id, "60", "116", "click", "1"}) == 0 &&
           xt::Run({"xdotool", "mousemove", "--window", id, "40", "25", "click", "1"}) == 0 &&
           xt::Run({"xdotool", "type", "--delay", "20", "hi"}) == 0 &&
           xt::Run({"xdotool", "key", "Return"}) == 0 &&
           xt::Run({"xdotool", "type", "--delay", "20", "yo"}) == 0;
  });
  ASSERT_TRUE(PumpUntil(backend, [&] { return box.GetText() == "hi\r\nyo" && clicks == 1; }))
      << "clicks " << clicks << ", text \"" << box.GetText() << "\"";
  EXPECT_TRUE(input.get());
  EXPECT_EQ(backend.ShownText(box), "hi\nyo");
}

// The box is closed from the keyboard by a helper thread while the test thread waits in
// the modal loop, as a user would close it.
TEST_F(WindowBackendTest, MessageBoxIsModalAndClosedFromTheKeyboard) {
  struct Case {
    int code;
    const char* key;
    int expected;
  };
  const Case cases[] = {
      {vbOKOnly, "Return", vbOK},
      {vbOKOnly, "Escape", vbOK},
      {vbOKOnly, "space", vbOK},
      {vbOKOnly | vbInformation, "click", vbOK},
      {vbOKCancel | vbQuestion, "Escape", vbCancel},
      {vbYesNo | vbDefaultButton2, "Return", vbNo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + c.key);
    auto closer = std::async(std::launch::async, [&] {
      const auto id = xt::FindWindow("Modal Test", 20);
      if (!id || xt::Run({"xdotool", "windowfocus", "--sync", *id}) != 0) return false;
      if (std::string(c.key) != "click") return xt::Run({"xdotool", "key", c.key}) == 0;
      // The one button sits in the middle of the bottom row.
      const auto g = xt::WindowGeometry(*id);
      return g && xt::Run({"xdotool", "mousemove", "--window", *id, std::to_string(g->width / 2),
                           std::to_string(g->height - 26), "click", "1"}) == 0;
    });
    EXPECT_EQ(App("Modal Test").MsgBox("Close me", c.code), c.expected);
    EXPECT_TRUE(closer.get());
  }
}

}  // namespace
}  // namespace zv::forms
