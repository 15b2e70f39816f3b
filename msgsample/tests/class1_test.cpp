// Pellorin.Class1 as a client meets it: registered into a hive of the test's own,
// created by ProgID and called late-bound, once with the boxes recorded and once with
// a real modal box on an X server, closed from the keyboard.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <future>

#include "platform/com/object.h"
#include "platform/com/server.h"
#include "platform/forms/window/msgbox.h"
#include "platform/forms/window/testing/xserver.h"

namespace pellorin {
namespace {

namespace fs = std::filesystem;
namespace xt = zv::forms::windowtest;
using namespace zv::forms;

class Class1Test : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = xt::MakeTempDir("pellorin");
    ASSERT_FALSE(dir_.empty());
    ::setenv("ZV_REGISTRY", (dir_ + "/registry.reg").c_str(), 1);
    zv::com::ResetFactoryCache();
    ASSERT_EQ(zv::com::RegisterLibrary(PELLORIN_LIBRARY, true), 0);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string dir_;
};

TEST_F(Class1Test, TwoCallsShowTwoBoxesOneAfterTheOther) {
  HeadlessMessageBoxes boxes;
  int calls = 0;
  boxes.responder = [&](const MessageBoxSpec&) {
    ++calls;
    // The box just shown is the only one open: the one before it is closed.
    EXPECT_EQ(boxes.OpenCount(), 1);
    EXPECT_EQ(boxes.Boxes().size(), static_cast<std::size_t>(calls));
    return vbOK;
  };
  const auto obj = zv::com::CreateObject("Pellorin.Class1");
  ASSERT_TRUE(obj);
  EXPECT_EQ(obj->GetClassInfo().name(), "Class1");
  EXPECT_EQ(obj->GetClassInfo().interface_name(), "_Class1");
  EXPECT_TRUE(zv::com::CallMethod(*obj, "test").IsEmpty());
  EXPECT_TRUE(zv::com::CallMethod(*obj, "TEST").IsEmpty());  // late binding ignores case

  ASSERT_EQ(boxes.Boxes().size(), 2u);
  for (const auto& shown : boxes.Boxes()) {
    EXPECT_EQ(shown.box.prompt, "hey");
    EXPECT_EQ(shown.box.caption, "Pellorin");
    EXPECT_EQ(shown.box.icon, MsgBoxIcon::kNone);
    EXPECT_EQ(shown.box.buttons, (std::vector<MsgBoxButton>{{"OK", vbOK}}));
    EXPECT_TRUE(shown.closed);
  }
}

TEST_F(Class1Test, TheAnswerOfTheBoxIsIgnored) {
  HeadlessMessageBoxes boxes;
  boxes.responder = [](const MessageBoxSpec& box) { return box.cancel_result; };
  const auto obj = zv::com::CreateObject("pellorin.class1");
  EXPECT_TRUE(zv::com::CallMethod(*obj, "test").IsEmpty());
  EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST_F(Class1Test, UnregisteredItCannotBeCreated) {
  ASSERT_EQ(zv::com::RegisterLibrary(PELLORIN_LIBRARY, false), 0);
  zv::com::ResetFactoryCache();
  try {
    zv::com::CreateObject("Pellorin.Class1");
    ADD_FAILURE() << "created";
  } catch (const zv::automation::Error& e) {
    EXPECT_EQ(e.number(), zv::automation::errors::kCannotCreateObject);
  }
}

TEST_F(Class1Test, TheRealBoxWaitsUntilTheKeyboardClosesIt) {
  ASSERT_FALSE(xt::EnsureDisplay().empty()) << "no X server (install xvfb)";
  const auto obj = zv::com::CreateObject("Pellorin.Class1");

  std::atomic<bool> key_sent{false};
  const std::string shot = dir_ + "/box.png";
  // The test thread waits inside `test`; this one looks at the box and closes it.
  auto user = std::async(std::launch::async, [&]() -> std::string {
    const auto id = xt::FindWindow("Pellorin", 30);
    if (!id) return "the box \"Pellorin\" did not appear";
    const auto g = xt::WindowGeometry(*id);
    if (!g || g->width < 40 || g->height < 40) return "the box has no size";
    if (!xt::Screenshot(shot)) return "no screenshot";
    if (xt::DistinctColours(shot, *g) < 3) return "the box shows nothing";
    if (const char* keep = std::getenv("ZV_SCREENSHOT_DIR")) {
      fs::copy_file(shot, fs::path(keep) / "pellorin-box.png",
                    fs::copy_options::overwrite_existing);
    }
    if (xt::Run({"xdotool", "windowfocus", "--sync", *id}) != 0) return "cannot focus the box";
    key_sent = true;
    if (xt::Run({"xdotool", "key", "Return"}) != 0) return "cannot press Return";
    return "";
  });
  zv::com::CallMethod(*obj, "test");
  EXPECT_TRUE(key_sent) << "test returned before the box was closed";
  EXPECT_EQ(user.get(), "");
}

}  // namespace
}  // namespace pellorin
