// zlib_compress: a small zlib (RFC 1950) encoder of DEFLATE (RFC 1951) data, for the
// kitty encoder's compressed image uploads.
//
// LZ77 over hash chains of three-byte strings, coded with the fixed Huffman codes;
// input that this would make larger than it is goes in stored blocks. It is made
// for the cell images torgen sends: two colours, long runs within a line and whole
// lines repeated, which it finds at distance 1 and a line back.
#pragma once

#include <string>
#include <string_view>

namespace torgen {

// `data` as a zlib stream: the two-byte header, DEFLATE blocks, the Adler-32 trailer.
// `stride`, when not 0, is the bytes of one line of an image: a whole line back is
// tried first at every position.
std::string zlib_compress(std::string_view data, std::size_t stride = 0);

}  // namespace torgen
