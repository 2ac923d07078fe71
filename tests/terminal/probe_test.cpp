// The start-up probe: the reply bytes of real terminals, as the key decoder takes
// them, give the pixel protocol and the cell size; wrong and missing answers give
// characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "keyboard/key_decoder.h"
#include "terminal/probe.h"
#include "terminal/reply_parser.h"

namespace torgen {
namespace {

struct ProbeCase {
  const char* name;
  std::string replies;  // everything the terminal sent back, in one piece
  WindowSize window;
  PixelSupport want;
  bool keys = false;    // the replies hold a key besides (the decoder must keep it)
  Colours colours = Colours::kTerminal;  // the look asked for (TORGEN_COLORS)
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

// The replies as the console sees them, fed byte by byte.
PixelSupport probe(const ProbeCase& c, int& keys) {
  KeyDecoder decoder;
  Probe p;
  p.use_colours(c.colours);
  keys = 0;
  const auto take = [&] {
    keys += static_cast<int>(decoder.take().size());
    for (const std::string& r : decoder.take_replies()) {
      if (const auto reply = parse_reply(r)) p.note(*reply);
    }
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
  EXPECT_EQ(got.ink, GetParam().want.ink) << std::hex << got.ink;
  EXPECT_EQ(got.own_colours, GetParam().want.own_colours);
  EXPECT_EQ(got.paper, GetParam().want.paper) << std::hex << got.paper;
  EXPECT_EQ(keys, GetParam().keys ? 1 : 0) << "no reply may become a key";
}

constexpr WindowSize k80x25{25, 80, 0, 0};
const PixelSupport kNone{};

const std::vector<ProbeCase> kTerminals = {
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
        ProbeCase{"Garbage", "\x1b_Gi=1;O\x1b\\\x1b[6;;t\x1b_G\x1b[?62;44c" "a", k80x25, kNone, true},
        // colour 7 as the terminal gives it: the colour of lit pixels; characters
        // carry it too, and no answer is white
        ProbeCase{"KittyThemed",
                  "\x1b_Gi=1;OK\x1b\\\x1b[6;20;10t\x1b]4;7;rgb:baba/c2c2/dede\x1b\\\x1bP>|kitty(0.26.5)\x1b\\"
                  "\x1b[>1;4000;29c\x1b[?62;c",
                  k80x25, {PixelProtocol::kKitty, 10, 20, 0xBAC2DE}},
        ProbeCase{"ColourShortForm", "\x1b[6;20;10t\x1b]4;7;rgb:c0/c0/c0\x07\x1b[?62;4c", k80x25,
                  {PixelProtocol::kSixel, 10, 20, 0xC0C0C0}},
        ProbeCase{"ColourWithoutPixels", "\x1b]4;7;rgb:e5e5/e5e5/e5e5\x1b\\\x1b[?62c", k80x25,
                  {PixelProtocol::kNone, 0, 0, 0xE5E5E5}},
        ProbeCase{"OtherColourIgnored", "\x1b[6;20;10t\x1b]4;0;rgb:4545/4747/5a5a\x1b\\\x1b[?62;4c", k80x25,
                  {PixelProtocol::kSixel, 10, 20}},
        // the terminal's own colours: lit pixels its foreground (OSC 10) over its
        // background; kitty, whose hidden characters take the background's colour,
        // needs OSC 11 too; without them, or in the PC's look, colour 7 on colour 0
        ProbeCase{"KittyOwnColours",
                  "\x1b_Gi=1;OK\x1b\\\x1b[6;20;10t\x1b]4;7;rgb:baba/c2c2/dede\x1b\\\x1b]10;rgb:cdcd/d6d6/f4f4\x1b\\"
                  "\x1b]11;rgb:1e1e/1e1e/2e2e\x1b\\\x1b[?62;c",
                  k80x25, {PixelProtocol::kKitty, 10, 20, 0xCDD6F4, true, 0x1E1E2E}},
        ProbeCase{"KittyWithoutBackground",
                  "\x1b_Gi=1;OK\x1b\\\x1b[6;20;10t\x1b]4;7;rgb:baba/c2c2/dede\x1b\\\x1b]10;rgb:cd/d6/f4\x07\x1b[?62;c",
                  k80x25, {PixelProtocol::kKitty, 10, 20, 0xBAC2DE}},
        ProbeCase{"SixelOwnColours", "\x1b[6;20;10t\x1b]10;rgb:0000/0000/0000\x07\x1b]11;rgb:ffff/ffff/ffff\x07\x1b[?62;4c",
                  k80x25, {PixelProtocol::kSixel, 10, 20, 0x000000, true, 0xFFFFFF}},
        ProbeCase{"SixelPcColours",
                  "\x1b[6;20;10t\x1b]4;7;rgb:c0/c0/c0\x07\x1b]10;rgb:0/0/0\x07\x1b]11;rgb:f/f/f\x07\x1b[?62;4c", k80x25,
                  {PixelProtocol::kSixel, 10, 20, 0xC0C0C0}, false, Colours::kPc},
        // terminals known by name: xterm and kitty as claimed
        ProbeCase{"XtermByName", "\x1b[6;20;10t\x1bP>|XTerm(379)\x1b\\\x1b[>41;379;0c\x1b[?63;1;2;4;6;9;15;22c",
                  k80x25, {PixelProtocol::kSixel, 10, 20}},
        // the quirk table's terminals: each gets what it really shows
        ProbeCase{"TmuxWithSixel", "\x1b[6;17;8t\x1bP>|tmux 3.3a\x1b\\\x1b[>84;0;0c\x1b[?62;4;22c", k80x25, kNone},
        ProbeCase{"TmuxByAttributes", "\x1b[6;17;8t\x1b[>84;0;0c\x1b[?62;4;22c", k80x25, kNone},
        ProbeCase{"ScreenInKitty", "\x1b_Gi=1;OK\x1b\\\x1b[6;20;10t\x1b[>83;40800;0c\x1b[?62;c", k80x25, kNone},
        ProbeCase{"Konsole", "\x1b_Gi=1;OK\x1b\\\x1b[6;20;10t\x1bP>|Konsole 22.12.3\x1b\\\x1b[>1;115;0c\x1b[?62;c",
                  k80x25, kNone},
        ProbeCase{"Foot", "\x1b[6;19;10t\x1bP>|foot(1.13.1)\x1b\\\x1b[>1;011301;0c\x1b[?62;4;22c", k80x25, kNone},
};

INSTANTIATE_TEST_SUITE_P(Terminals, ProbeTest, testing::ValuesIn(kTerminals),
                         [](const testing::TestParamInfo<ProbeCase>& p) { return std::string(p.param.name); });

// Every row of the quirk table is complete and names a case of the table above that
// feeds that terminal's replies; that case gets what the row says.
TEST(TerminalQuirks, EveryRowIsShownByACase) {
  for (const TerminalQuirk& q : terminal_quirks()) {
    EXPECT_TRUE(!q.name.empty() || q.secondary_type >= 0);
    EXPECT_FALSE(q.claims.empty());
    EXPECT_FALSE(q.reason.empty());
    const std::string_view test = q.test;
    const std::string_view prefix = "probe_test Terminals/";
    ASSERT_EQ(test.substr(0, prefix.size()), prefix) << test;
    const std::string_view name = test.substr(prefix.size());
    const auto found = std::find_if(kTerminals.begin(), kTerminals.end(),
                                    [&](const ProbeCase& c) { return name == c.name; });
    ASSERT_NE(found, kTerminals.end()) << test;
    int keys = 0;
    const PixelSupport got = probe(*found, keys);
    if (q.uses == QuirkUse::kCharacters) {
      EXPECT_FALSE(got.pixels()) << test;
    } else {
      EXPECT_NE(got.protocol, PixelProtocol::kKitty) << test;
    }
  }
}

}  // namespace
}  // namespace torgen
