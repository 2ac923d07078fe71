// The start-up probe: the reply bytes of real terminals, as the key decoder takes
// them, give the pixel protocol and the cell size; wrong and missing answers give
// characters.
#include <gtest/gtest.h>

#include <string>

#include "keyboard/key_decoder.h"
#include "terminal/probe.h"

namespace torgen {
namespace {

struct ProbeCase {
  const char* name;
  std::string replies;  // everything the terminal sent back, in one piece
  WindowSize window;
  PixelSupport want;
  bool keys = false;    // the replies hold a key besides (the decoder must keep it)
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

// The replies as the console sees them, fed byte by byte.
PixelSupport probe(const ProbeCase& c, int& keys) {
  KeyDecoder decoder;
  Probe p;
  keys = 0;
  const auto take = [&] {
    keys += static_cast<int>(decoder.take().size());
    for (const TerminalReply& r : decoder.take_replies()) p.note(r);
  };
  for (const char byte : c.replies) {
    decoder.feed(std::string_view(&byte, 1));
    take();
  }
  decoder.elapse(KeyDecoder::kEscTimeout);
  take();
  return p.decide(c.window);
}

class ProbeTest : public testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeTest, RepliesGiveTheMode) {
  int keys = 0;
  const PixelSupport got = probe(GetParam(), keys);
  EXPECT_EQ(static_cast<int>(got.protocol), static_cast<int>(GetParam().want.protocol));
  EXPECT_EQ(got.cell_width, GetParam().want.cell_width);
  EXPECT_EQ(got.cell_height, GetParam().want.cell_height);
  EXPECT_EQ(keys, GetParam().keys ? 1 : 0) << "no reply may become a key";
}

constexpr WindowSize k80x25{25, 80, 0, 0};
const PixelSupport kNone{};

INSTANTIATE_TEST_SUITE_P(
    Terminals, ProbeTest,
    testing::Values(
        // kitty: graphics OK, cell size, keyboard flags, no sixel
        ProbeCase{"Kitty", "\x1b_Gi=1;OK\x1b\\\x1b[6;20;10t\x1b[4;500;800t\x1b[?0u\x1bP1$r2 q\x1b\\\x1b[?62;c",
                  k80x25, {PixelProtocol::kKitty, 10, 20}},
        // a terminal with both: kitty is preferred
        ProbeCase{"KittyAndSixel", "\x1b_Gi=1;OK\x1b\\\x1b[6;16;8t\x1b[?62;4;22c", k80x25,
                  {PixelProtocol::kKitty, 8, 16}},
        // xterm -ti vt340: sixel in the attributes, cell size answered
        ProbeCase{"XtermVt340", "\x1b[6;20;10t\x1b[4;500;800t\x1bP1$r0 q\x1b\\\x1b[?63;1;2;4;6;9;15;22c", k80x25,
                  {PixelProtocol::kSixel, 10, 20}},
        // xterm's default font "fixed", 6 x 13: a cell narrower than 8 pixels drops
        // pixel columns, so characters; the same for a cell 7 pixels high
        ProbeCase{"XtermFixedFont", "\x1b[6;13;6t\x1b[4;325;480t\x1b[?63;1;2;4;6;9;15;22c", k80x25, kNone},
        ProbeCase{"SevenHigh", "\x1b[6;7;8t\x1b[?63;4c", k80x25, kNone},
        ProbeCase{"EightByEight", "\x1b[6;8;8t\x1b[?63;4c", k80x25, {PixelProtocol::kSixel, 8, 8}},
        // a sixel terminal without CSI 16 t: the text area divided by the grid
        ProbeCase{"SixelAreaOnly", "\x1b[4;400;800t\x1b[?62;4c", k80x25, {PixelProtocol::kSixel, 10, 16}},
        // neither: the pixel size of TIOCGWINSZ divided by the grid
        ProbeCase{"SixelWinsizeOnly", "\x1b[?62;4c", WindowSize{25, 80, 720, 450}, {PixelProtocol::kSixel, 9, 18}},
        // plain xterm: no sixel attribute, no graphics reply
        ProbeCase{"PlainXterm", "\x1b[6;13;6t\x1b[4;325;480t\x1bP1$r0 q\x1b\\\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
                  k80x25, kNone},
        // tmux: no graphics reply, no sixel, though it knows the cell size
        ProbeCase{"Tmux", "\x1b[6;17;8t\x1b[?1;2c", k80x25, kNone},
        // the libvterm emulator of the tests: attributes only
        ProbeCase{"Libvterm", "\x1b[?1;2c", k80x25, kNone},
        // nothing at all
        ProbeCase{"Silent", "", k80x25, kNone},
        // graphics, but no cell size anywhere
        ProbeCase{"KittyWithoutCellSize", "\x1b_Gi=1;OK\x1b\\\x1b[?62c", k80x25, kNone},
        // wrong answers: an error reply, another image's OK, zero and absurd sizes
        ProbeCase{"GraphicsError", "\x1b_Gi=1;ENOTSUPPORTED:no\x1b\\\x1b[6;20;10t\x1b[?62c", k80x25, kNone},
        ProbeCase{"OtherImageOk", "\x1b_Gi=7;OK\x1b\\\x1b[6;20;10t\x1b[?62c", k80x25, kNone},
        ProbeCase{"ZeroCell", "\x1b_Gi=1;OK\x1b\\\x1b[6;0;0t\x1b[4;0;0t\x1b[?62c", k80x25, kNone},
        ProbeCase{"AbsurdCell", "\x1b_Gi=1;OK\x1b\\\x1b[6;9999;9999t\x1b[?62c", k80x25, kNone},
        // a bad cell size with a good text area: the area is used
        ProbeCase{"BadCellGoodArea", "\x1b[6;1;1t\x1b[4;500;800t\x1b[?62;4c", k80x25, {PixelProtocol::kSixel, 10, 20}},
        // garbage and a key typed meanwhile: the key stays a key, the probe says none
        ProbeCase{"Garbage", "\x1b_Gi=1;O\x1b\\\x1b[6;;t\x1b_G\x1b[?62;44c" "a", k80x25, kNone, true}),
    [](const testing::TestParamInfo<ProbeCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace torgen
