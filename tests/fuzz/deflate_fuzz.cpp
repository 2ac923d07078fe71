// Fuzz target: the DEFLATE encoder on arbitrary data with an arbitrary line stride,
// read back by zlib's own inflate. The stream must always inflate to the data, and
// never be larger than stored blocks would make it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/inflate.h"
#include "terminal/deflate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes are the stride (0: none), the rest the data.
  const std::size_t stride = static_cast<std::size_t>(data[0]) << 8 | data[1];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::string z = torgen::zlib_compress(bytes, stride);
  const std::optional<std::string> back = torgen::test::zlib_inflate(z);
  if (!back || *back != bytes) std::abort();
  if (z.size() > bytes.size() + 5 * (bytes.size() / 65535 + 1) + 6) std::abort();
  return 0;
}
