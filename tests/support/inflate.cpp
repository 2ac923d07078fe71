// zlib_inflate: zlib's inflate() over the whole stream, the output grown as needed.
#include "support/inflate.h"

#include <zlib.h>

namespace torgen::test {

std::optional<std::string> zlib_inflate(std::string_view stream) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  std::string out;
  char buffer[4096];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  int status = Z_OK;
  // On a stream cut short, inflate runs out of input, makes no progress and returns Z_BUF_ERROR,
  // which ends the loop.
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  // Input left over after Z_STREAM_END means bytes follow the stream, so that counts as failure
  // too.
  const bool whole = status == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  if (!whole) return std::nullopt;
  return out;
}

}  // namespace torgen::test
