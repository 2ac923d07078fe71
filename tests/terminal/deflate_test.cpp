// The zlib encoder of the kitty uploads: zlib's own inflate gives back every input
// byte for byte, from the empty one to random bytes, and the cell images of every
// glyph at several cell sizes come out far smaller than they went in.
#include <gtest/gtest.h>

#include <random>

#include "screen/font8x8.h"
#include "support/inflate.h"
#include "terminal/deflate.h"
#include "terminal/kitty_encoder.h"

namespace torgen::test {
namespace {

struct Input {
  const char* name;
  std::string data;
  std::size_t stride = 0;  // the bytes of an image line, as the kitty encoder tells
};

void PrintTo(const Input& i, std::ostream* os) { *os << i.name; }

// `n` bytes from a fixed seed; `alphabet` values 0..alphabet-1.
std::string random_bytes(std::size_t n, int alphabet) {
  std::mt19937 rng(1950);
  std::string out;
  std::uniform_int_distribution<int> value(0, alphabet - 1);
  for (std::size_t i = 0; i < n; ++i) out += static_cast<char>(value(rng));
  return out;
}

// Every glyph's cell image at a cell of w x h pixels, one after the other.
std::string all_glyph_images(int w, int h) {
  std::string out;
  for (int code = 0; code < 256; ++code) {
    out += KittyEncoder::image_data(pack(glyph(static_cast<std::uint8_t>(code))), w, h, 0xBAC2DE);
  }
  return out;
}

std::vector<Input> inputs() {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "WHO WAS THE FIRST KING OF ISRAEL? " + std::to_string(i * 7919) + "\n";
  return {
      {"Empty", ""},
      {"OneByte", "A"},
      {"OneHighByte", "\xff"},
      {"TwoBytes", "ab"},
      {"RunOfThree", "zzz"},
      {"RunLongerThanOneMatch", std::string(259, '\0')},
      {"RunBeyondTheWindow", std::string(100000, '\xff')},
      {"Text", text},
      {"RandomBytes", random_bytes(70000, 256)},  // stored blocks, more than one
      {"RandomTwoValues", random_bytes(5000, 2)},
      {"RandomBytesInLines", random_bytes(20000, 256), 30},
      {"StrideLongerThanTheData", "abcabcabc", 100},
      {"StrideBeyondTheWindow", std::string(40000, '\x01') + "xyz" + std::string(40000, '\x01'), 40003},
      {"AllGlyphs8x8", all_glyph_images(8, 8), 32},
      {"AllGlyphs10x20", all_glyph_images(10, 20), 40},
      {"AllGlyphs7x15", all_glyph_images(7, 15), 28},
      {"AllGlyphs24x48", all_glyph_images(24, 48), 96},
      {"AllGlyphs10x20NoStride", all_glyph_images(10, 20)},
  };
}

class DeflateTest : public testing::TestWithParam<Input> {};

TEST_P(DeflateTest, InflatesToTheInput) {
  const std::string& data = GetParam().data;
  const std::string z = zlib_compress(data, GetParam().stride);
  ASSERT_GE(z.size(), 6u);
  EXPECT_EQ(static_cast<unsigned char>(z[0]), 0x78) << "deflate, 32 KiB window";
  EXPECT_EQ((static_cast<unsigned char>(z[0]) * 256 + static_cast<unsigned char>(z[1])) % 31, 0) << "header check";
  const std::optional<std::string> back = zlib_inflate(z);
  ASSERT_TRUE(back.has_value()) << "not one valid zlib stream";
  EXPECT_EQ(back->size(), data.size());
  EXPECT_TRUE(*back == data) << "inflated bytes differ";
  // Stored blocks bound the size: 5 bytes a block of 65535 beside the header and trailer.
  EXPECT_LE(z.size(), data.size() + 5 * (data.size() / 65535 + 1) + 6);
}

INSTANTIATE_TEST_SUITE_P(Inputs, DeflateTest, testing::ValuesIn(inputs()),
                         [](const testing::TestParamInfo<Input>& p) { return std::string(p.param.name); });

// Each glyph's image alone, as the kitty encoder sends it, inflates to itself and
// takes a small part of its raw size.
TEST(DeflateCellTest, EveryGlyphImageAtSeveralCellSizes) {
  for (const auto& [w, h] :
       {std::pair{10, 20}, std::pair{7, 15}, std::pair{9, 18}, std::pair{24, 48}, std::pair{64, 128}}) {
    for (int code = 0; code < 256; ++code) {
      const std::string raw = KittyEncoder::image_data(pack(glyph(static_cast<std::uint8_t>(code))), w, h, 0xBAC2DE);
      const std::string z = zlib_compress(raw, static_cast<std::size_t>(4 * w));
      const std::optional<std::string> back = zlib_inflate(z);
      ASSERT_TRUE(back.has_value() && *back == raw) << "glyph " << code << " at " << w << "x" << h;
      EXPECT_LE(z.size() * 4, raw.size()) << "glyph " << code << " at " << w << "x" << h;
    }
  }
}

}  // namespace
}  // namespace torgen::test
