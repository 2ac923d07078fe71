// zlib_inflate: zlib's own decoder, reading back the compressed data torgen sends.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace torgen::test {

// The data of one complete zlib stream that is all of `stream`; nothing when the
// stream is not valid zlib data, is cut short or has bytes after its end.
std::optional<std::string> zlib_inflate(std::string_view stream);

}  // namespace torgen::test
