// Text: a counted string of code page 437 bytes, 0..32767 long, any byte value,
// and the text functions of the flow.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace torgen {

using Text = std::string;

inline constexpr std::size_t kTextLimit = 32767;

// Bytes a..z become A..Z; every other byte, accented letters included, stays.
// Whether a text function is making a new text at this moment: memory that runs out
// then is error 14 "Out of string space", so the program's new-handler throws
// std::bad_alloc for the function to report instead of ending the run.
bool making_text();

Text to_upper(std::string_view text);
// The number of bytes.
std::int16_t text_length(std::string_view text);
// Byte-wise unsigned comparison; the shorter sorts first when one is a prefix of the other.
// Negative, zero or positive like memcmp.
int compare_text(std::string_view a, std::string_view b);
// a followed by b; error 5 when longer than 32767 bytes.
Text concat_text(std::string_view a, std::string_view b);
// Makes `variable` hold `value` (safe when value views the variable itself).
void assign_text(Text& variable, std::string_view value);

}  // namespace torgen
