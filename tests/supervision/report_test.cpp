// The error report's bytes, for numbered errors, numbers without text and fatal
// conditions.
#include <gtest/gtest.h>

#include "supervision/supervisor.h"

namespace torgen {
namespace {

// The expected bytes are a view of a string literal, which outlives the case.
struct ReportCase {
  RuntimeError error;
  ErrorLocation location;
  std::string_view bytes;
};

TEST(ErrorReport, BytesForEveryKindOfError) {
  // Segment and offset are printed as four upper-case hexadecimal digits with leading zeros, so
  // 0x0001 and 0x00AB give 0001:00AB. Numbers 1 and 255 have no text of their own and share the
  // unprintable one. A fatal condition has number 0 and takes its text from the condition instead.
  const ReportCase cases[] = {
      {{61, false, {}}, {0x1F4A, 0x0240}, "\r\nDisk full in line 0 of module TORGEN   at address 1F4A:0240\r\n"},
      {{64, false, {}}, {0x1F4A, 0x0230}, "\r\nBad file name in line 0 of module TORGEN   at address 1F4A:0230\r\n"},
      {{255, false, {}}, {0x1F4A, 0x0010}, "\r\nUnprintable error in line 0 of module TORGEN   at address 1F4A:0010\r\n"},
      {{1, false, {}}, {0x0001, 0x00AB}, "\r\nUnprintable error in line 0 of module TORGEN   at address 0001:00AB\r\n"},
      {{20, false, {}}, {0xABCD, 0xEF01}, "\r\nRESUME without error in line 0 of module TORGEN   at address ABCD:EF01\r\n"},
      {{0, true, FatalCondition::kOutOfStackSpace}, {0x1F4A, 0x02F8},
       "\r\nOut of stack space in line 0 of module TORGEN   at address 1F4A:02F8\r\n"},
      {{0, true, FatalCondition::kStringSpaceCorrupt}, {0, 0},
       "\r\nString space corrupt in line 0 of module TORGEN   at address 0000:0000\r\n"},
  };
  for (const ReportCase& c : cases) {
    // The number in the failure message is 0 for both fatal cases, so the compared bytes tell
    // those apart.
    EXPECT_EQ(format_error_report(c.error, c.location), c.bytes) << "error " << c.error.number;
  }
}

}  // namespace
}  // namespace torgen
