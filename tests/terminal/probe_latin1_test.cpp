// The start-up probe of the character set: the cursor position report after é,
// among the other replies of real terminals, as the key decoder takes them.
#include <gtest/gtest.h>

#include <string>

#include "keyboard/key_decoder.h"
#include "terminal/probe.h"
#include "terminal/reply_parser.h"

namespace torgen {
namespace {

struct CharsetCase {
  const char* name;
  std::string replies;  // everything the terminal sent back, in one piece
  bool latin1;
  int keys = 0;  // keys typed among the replies
};

void PrintTo(const CharsetCase& c, std::ostream* os) { *os << c.name; }

class ProbeCharsetTest : public testing::TestWithParam<CharsetCase> {};

TEST_P(ProbeCharsetTest, CursorReportGivesTheCharacterSet) {
  const CharsetCase& c = GetParam();
  KeyDecoder decoder;
  decoder.expect_cursor_report(true);
  Probe probe;
  int keys = 0;
  const auto take = [&] {
    keys += static_cast<int>(decoder.take().size());
    for (const std::string& r : decoder.take_replies()) {
      if (const auto reply = parse_reply(r)) probe.note(*reply);
    }
  };
  for (const char byte : c.replies) {
    decoder.feed(std::string_view(&byte, 1));
    take();
  }
  decoder.elapse(KeyDecoder::kEscTimeout);
  take();
  EXPECT_EQ(probe.latin1(), c.latin1);
  EXPECT_EQ(keys, c.keys) << "no reply may become a key";
}

// The kitty graphics, cell size, cursor position, cursor shape and device attributes
// replies in the order of the queries.
INSTANTIATE_TEST_SUITE_P(
    Terminals, ProbeCharsetTest,
    testing::Values(
        // xterm in a UTF-8 locale: é is one character, the cursor in column 2
        CharsetCase{"XtermUtf8", "\x1b[6;13;6t\x1b[4;325;480t\x1b[1;2R\x1bP1$r0 q\x1b\\\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
                    false},
        // xterm in an ISO 8859-1 locale: two characters, column 3
        CharsetCase{"XtermLatin1", "\x1b[6;13;6t\x1b[4;325;480t\x1b[1;3R\x1bP1$r0 q\x1b\\\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
                    true},
        // kitty: always UTF-8
        CharsetCase{"Kitty", "\x1b_Gi=1;OK\x1b\\\x1b[6;20;10t\x1b[1;2R\x1b[?0u\x1bP1$r2 q\x1b\\\x1b[?62;c", false},
        // the libvterm emulator of the tests, both ways
        CharsetCase{"LibvtermUtf8", "\x1b[1;2R\x1b[?1;2c", false},
        CharsetCase{"LibvtermLatin1", "\x1b[1;3R\x1b[?1;2c", true},
        // no report at all: UTF-8, as before
        CharsetCase{"NoReport", "\x1b[?62c", false},
        CharsetCase{"Silent", "", false},
        // a report that is neither answer (the cursor not where it was put): UTF-8
        CharsetCase{"OtherRow", "\x1b[5;3R\x1b[?62c", false},
        CharsetCase{"OtherColumn", "\x1b[1;5R\x1b[?62c", false},
        // keys typed before the reply stay keys; F3 with modifiers after the
        // attributes is a key again
        CharsetCase{"KeysAround", "a\x1b[1;3R\x1b[?62c\x1b[1;2R", true, 2}),
    [](const testing::TestParamInfo<CharsetCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace torgen
