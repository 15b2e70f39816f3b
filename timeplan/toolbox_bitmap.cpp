// The toolbox picture of Tplan: a small time plan (grey category column, white rows
// with coloured appointments), drawn here pixel by pixel in the sixteen standard colours
// and kept as a Windows bitmap file in memory.
#include <array>
#include <cstdint>
#include <cstring>

#include "timeplan/tplan.h"

namespace zv::kestrune {

namespace {

constexpr int kWidth = 16;
constexpr int kHeight = 15;

// One hex digit per pixel, top row first, each digit an index into kPalette.
constexpr std::array<const char*, kHeight> kPixels = {
    "0000000000000000",  //
    "0778FFFFFFFFFFF0",  //
    "0778F99999FFFFF0",  // a red appointment
    "0778F99999FFFFF0",  //
    "0888888888888880",  // row line
    "0778FFFAAAAAAFF0",  // a green one
    "0778FFFAAAAAAFF0",  //
    "0888888888888880",  //
    "0778FFFFFFBBBBF0",  // a yellow one
    "0778FFFFFFBBBBF0",  //
    "0888888888888880",  //
    "0778FCCCCFFFFFF0",  // a blue one
    "0778FCCCCFFFFFF0",  //
    "0778FFFFFFFFFFF0",  //
    "0000000000000000",  //
};

// The sixteen standard colours as blue, green, red.
constexpr unsigned char kPalette[16][3] = {
    {0, 0, 0},     {0, 0, 128},     {0, 128, 0},     {0, 128, 128},  {128, 0, 0}, {128, 0, 128},
    {128, 128, 0}, {192, 192, 192}, {128, 128, 128}, {0, 0, 255},    {0, 255, 0}, {0, 255, 255},
    {255, 0, 0},   {255, 0, 255},   {255, 255, 0},   {255, 255, 255}};

void Put16(std::vector<unsigned char>& out, std::uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<unsigned char>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

int Nibble(char c) {
  return c <= '9' ? c - '0' : c - 'A' + 10;
}

std::vector<unsigned char> Build() {
  constexpr std::uint32_t kRowBytes = kWidth / 2;  // 4 bits a pixel; 8 bytes keep rows aligned
  constexpr std::uint32_t kPixelBytes = kRowBytes * kHeight;
  constexpr std::uint32_t kOffset = 14 + 40 + 16 * 4;
  std::vector<unsigned char> out;
  out.reserve(kOffset + kPixelBytes);
  // File header.
  out.push_back('B');
  out.push_back('M');
  Put32(out, kOffset + kPixelBytes);
  Put32(out, 0);
  Put32(out, kOffset);
  // Information header.
  Put32(out, 40);
  Put32(out, kWidth);
  Put32(out, kHeight);  // positive: rows run bottom up
  Put16(out, 1);        // planes
  Put16(out, 4);        // bits a pixel
  Put32(out, 0);        // no compression
  Put32(out, kPixelBytes);
  Put32(out, 3780);  // 96 pixels an inch
  Put32(out, 3780);
  Put32(out, 16);  // colours used
  Put32(out, 16);  // colours important
  for (const auto& bgr : kPalette) {
    out.insert(out.end(), bgr, bgr + 3);
    out.push_back(0);
  }
  for (int row = kHeight - 1; row >= 0; --row) {
    const char* line = kPixels[row];
    for (int x = 0; x < kWidth; x += 2) {
      out.push_back(static_cast<unsigned char>(Nibble(line[x]) << 4 | Nibble(line[x + 1])));
    }
  }
  return out;
}

}  // namespace

const std::vector<unsigned char>& ToolboxBitmap() {
  static const std::vector<unsigned char> kBitmap = Build();
  return kBitmap;
}

}  // namespace zv::kestrune

ZV_SERVER_EXPORT const unsigned char* ZvGetResource(int id, std::size_t* size) {
  if (id != zv::kestrune::kToolboxBitmapId) {
    if (size != nullptr) *size = 0;
    return nullptr;
  }
  const auto& bitmap = zv::kestrune::ToolboxBitmap();
  if (size != nullptr) *size = bitmap.size();
  return bitmap.data();
}
