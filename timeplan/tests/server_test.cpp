/*
 * Exercises the control from the outside, as a late-bound client sees it: the member table, calls
 * by name with converted arguments, creation through the registry, and the toolbox bitmap. The
 * first two tests use a Tplan made directly, with no site or backend; the third loads the built
 * library and needs it in the lib folder beside bin. The bitmap test also depends on the
 * environment variable ZV_SOURCE_DIR.
 */
#include "platform/com/server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/com/object.h"
#include "platform/forms/tests/temp_dir.h"
#include "timeplan/tests/plan_fixture.h"

namespace zv::kestrune {
namespace {

using com::MemberKind;

// The comparison is by position, so adding or moving an entry in GetClassInfo has to be matched
// here. A getter and its setter count as two members.
TEST(TplanServer, DispatchInterfaceInOrder) {
  Tplan plan;
  const com::ClassInfo& info = plan.GetClassInfo();
  EXPECT_EQ(info.name(), "Tplan");
  EXPECT_EQ(info.interface_name(), "_Tplan");
  std::vector<std::string> names;
  for (const com::Member& m : info.members()) {
    names.push_back(m.name + (m.kind == MemberKind::PropertyGet   ? " get"
                              : m.kind == MemberKind::PropertyPut ? " let"
                                                                  : ""));
    EXPECT_NE(m.dispid, com::DISPID_VALUE) << m.name;  // no default member, no enumerator
    EXPECT_NE(m.dispid, com::DISPID_NEWENUM) << m.name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Piece", "DrawTerm", "Clear", "TerminNr get",
                                             "TerminNr let", "DrawCat", "DrawScale", "THeight get",
                                             "THeight let", "SetCatLines"}));
  EXPECT_EQ(Tplan::HelpText("TerminNr"), "Returns the value of dblclicked Termin");
  EXPECT_EQ(Tplan::kEventInterface, "__Tplan");
  std::vector<std::string> events;
  for (const auto& e : Tplan::Events()) events.emplace_back(e.name);
  EXPECT_EQ(events, (std::vector<std::string>{"DblClick", "CatDblClick", "CatMousedown"}));
}

TEST(TplanServer, LateBoundCallsConvertAndLeaveArgumentsAsTheyCame) {
  Tplan plan;
  // Names match without regard to case, and pieces are counted from 1: the second of a, b, c is b.
  EXPECT_EQ(com::CallMethod(plan, "piece", {"a\\b\\c", "\\", std::int16_t{2}}), Variant("b"));
  // The mix of types is deliberate: the end date and the top arrive as text and must be converted.
  // The date is read month first, giving 4 March and a length of 90 minutes, 90 * 11.2 = 1008
  // wide.
  std::vector<Variant> args{std::int16_t{1},
                            automation::MakeDate(2024, 3, 4, 8, 0),
                            "3/4/2024 9:30:00 AM",  // text read as a date
                            std::int16_t{0},
                            std::int32_t{255},
                            "567",
                            "Text\\17"};
  // Arguments travel by reference, so a conversion written back, such as "567" turned into a
  // number, would show up against this copy.
  const std::vector<Variant> before = args;
  com::Invoke(plan, "DrawTerm", MemberKind::Method, args);
  EXPECT_EQ(args, before);
  EXPECT_EQ(plan.Label1(1).Left(), 1806);
  EXPECT_EQ(plan.Label1(1).Width(), 1008);
  EXPECT_EQ(plan.Label1(1).Top(), 567);

  com::PutProperty(plan, "THeight", std::int32_t{400});
  EXPECT_EQ(com::GetProperty(plan, "THeight"), Variant(std::int32_t{400}));
  com::PutProperty(plan, "TerminNr", std::int16_t{8});  // no site: user mode
  EXPECT_EQ(com::GetProperty(plan, "TerminNr"), Variant(std::int16_t{8}));
  // Both calls fail while the arguments are being fetched, before the method body runs, so
  // CatLabel still holds just its template.
  EXPECT_EQ(Caught([&] { com::CallMethod(plan, "DrawScale"); }),
            automation::errors::kArgumentNotOptional);
  EXPECT_EQ(Caught([&] {
              com::CallMethod(plan, "DrawCat", {std::int16_t{0}, "A", 0, 0, 70000});
            }),
            automation::errors::kOverflow);
  EXPECT_EQ(plan.CatLabel.Count(), 1);
}

// The order matters: creation must fail before registration, succeed after it and fail again once
// unregistered. The hive is chosen first, so that none of these steps reaches the user's registry.
TEST(TplanServer, CreatedByProgIdAfterRegistration) {
  forms::testing::TempDir dir;
  setenv("ZV_REGISTRY", dir.File("registry.reg").c_str(), 1);
  const std::string library = BinaryDir() + "/lib/libkestrune.so";
  EXPECT_EQ(Caught([] { com::CreateObject("Kestrune.Tplan"); }),
            automation::errors::kCannotCreateObject);
  ASSERT_EQ(com::RegisterLibrary(library, true), 0);
  automation::ObjectPtr obj = com::CreateObject("Kestrune.Tplan");
  auto* plan = dynamic_cast<Tplan*>(obj.get());
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(com::GetProperty(*obj, "THeight"), Variant(std::int32_t{567}));
  ASSERT_EQ(com::RegisterLibrary(library, false), 0);
  // Creation should now depend on the registry again, not on a factory kept from the earlier
  // success.
  com::ResetFactoryCache();
  EXPECT_EQ(Caught([] { com::CreateObject("Kestrune.Tplan"); }),
            automation::errors::kCannotCreateObject);
}

// Reads a little-endian number of up to 4 bytes, starting from the highest: 10 00 00 00 (hex)
// gives 16. The index is not checked, so the caller makes sure that `at + bytes` stays within the
// data.
std::uint32_t Le(const std::vector<unsigned char>& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
  return v;
}

TEST(TplanServer, ToolboxBitmapIs16By15In16Colours) {
  const std::vector<unsigned char>& bmp = ToolboxBitmap();
  // The file header of 14 bytes and the info header of 40; every field read below lies inside
  // them.
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(Le(bmp, 2, 4), bmp.size());
  EXPECT_EQ(Le(bmp, 18, 4), 16u);  // width
  EXPECT_EQ(Le(bmp, 22, 4), 15u);  // height
  EXPECT_EQ(Le(bmp, 28, 2), 4u);   // bits a pixel: 16 colours
  EXPECT_EQ(Le(bmp, 46, 4), 16u);  // palette entries
  const std::uint32_t offset = Le(bmp, 10, 4);
  // Headers plus 16 palette entries of 4 bytes put the pixels at 118. A row of 16 pixels at 4 bits
  // takes 8 bytes, already a multiple of 4, so it needs no padding; the whole file is 118 + 120 =
  // 238 bytes.
  EXPECT_EQ(offset, 14u + 40u + 16u * 4u);
  EXPECT_EQ(bmp.size() - offset, 15u * 8u);  // rows of 8 bytes
  std::set<int> used;
  for (std::size_t i = offset; i < bmp.size(); ++i) {
    // Each byte holds two pixels, one in each half.
    used.insert(bmp[i] >> 4);
    used.insert(bmp[i] & 0xF);
  }
  EXPECT_GT(used.size(), 4u);  // a picture, not a blank

  std::size_t size = 0;
  // The exported function must deliver the same bytes as ToolboxBitmap, and null for an id it does
  // not know.
  const unsigned char* res = ZvGetResource(kToolboxBitmapId, &size);
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(std::vector<unsigned char>(res, res + size), bmp);
  EXPECT_EQ(ZvGetResource(1, &size), nullptr);

  // The file shipped beside the sources is this very picture.
  const char* src = std::getenv("ZV_SOURCE_DIR");
  // An unset variable fails the test instead of skipping the comparison.
  ASSERT_NE(src, nullptr);
  std::ifstream shipped(std::string(src) + "/timeplan/res/Tplan.bmp", std::ios::binary);
  ASSERT_TRUE(shipped) << "timeplan/res/Tplan.bmp";
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<unsigned char> file((std::istreambuf_iterator<char>(shipped)),
                                        std::istreambuf_iterator<char>());
  EXPECT_EQ(file, bmp);
}

}  // namespace
}  // namespace zv::kestrune
