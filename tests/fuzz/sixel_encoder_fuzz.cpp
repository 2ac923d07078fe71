// Fuzz target: the sixel encoder against the test-side terminal model (pixel_fuzz.h).
#include "fuzz/pixel_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return torgen::fuzz::run(torgen::PixelProtocol::kSixel, data, size);
}
