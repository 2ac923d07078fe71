// zlib_compress: LZ77 with hash chains and lazy matching, fixed Huffman codes
// (BTYPE 01) in one final block, or stored blocks (BTYPE 00) where those are smaller.
#include "terminal/deflate.h"

#include <array>
#include <cstdint>
#include <vector>

namespace torgen {

namespace {

constexpr std::size_t kMinMatch = 3;
constexpr std::size_t kMaxMatch = 258;
constexpr std::size_t kWindow = 32768;
constexpr int kChainDepth = 128;  // candidates tried at each position
constexpr int kHashBits = 12;
constexpr std::size_t kStoredMax = 65535;  // bytes in one stored block

// The first length of each length code 257..285 and its extra bits.
constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19,  23, 27,
                                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// The first distance of each distance code 0..29 and its extra bits.
constexpr std::array<std::uint16_t, 30> kDistanceBase = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,
                                                         33,   49,   65,   97,   129,  193,   257,   385,   513,   769,
                                                         1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Bits packed from the least significant end of each byte, as DEFLATE wants them.
class BitWriter {
 public:
  explicit BitWriter(std::string& out) : out_(out) {}
  // The low `count` bits of `value`, lowest first (count at most 16).
  void put(std::uint32_t value, int count) {
    acc_ |= value << used_;
    used_ += count;
    while (used_ >= 8) {
      out_ += static_cast<char>(acc_ & 0xFFu);
      acc_ >>= 8;
      used_ -= 8;
    }
  }
  // A Huffman code of `length` bits, its most significant bit first.
  void code(std::uint32_t value, int length) {
    std::uint32_t reversed = 0;
    for (int k = 0; k < length; ++k) reversed |= ((value >> k) & 1u) << (length - 1 - k);
    put(reversed, length);
  }
  // Pads the last byte with zero bits.
  void flush() {
    if (used_ > 0) out_ += static_cast<char>(acc_ & 0xFFu);
    acc_ = 0;
    used_ = 0;
  }

 private:
  std::string& out_;
  std::uint32_t acc_ = 0;
  int used_ = 0;
};

// A literal/length symbol 0..287 in the fixed Huffman code.
void fixed_symbol(BitWriter& bits, int symbol) {
  if (symbol < 144) {
    bits.code(static_cast<std::uint32_t>(0x30 + symbol), 8);
  } else if (symbol < 256) {
    bits.code(static_cast<std::uint32_t>(0x190 + symbol - 144), 9);
  } else if (symbol < 280) {
    bits.code(static_cast<std::uint32_t>(symbol - 256), 7);
  } else {
    bits.code(static_cast<std::uint32_t>(0xC0 + symbol - 280), 8);
  }
}

// The index of the last entry of `base` not above `value`.
template <std::size_t N>
std::size_t code_of(const std::array<std::uint16_t, N>& base, std::size_t value) {
  std::size_t k = N - 1;
  while (base[k] > value) --k;
  return k;
}

// A back-reference of `length` bytes `distance` bytes back.
void fixed_match(BitWriter& bits, std::size_t length, std::size_t distance) {
  const std::size_t l = code_of(kLengthBase, length);
  fixed_symbol(bits, static_cast<int>(257 + l));
  bits.put(static_cast<std::uint32_t>(length - kLengthBase[l]), kLengthExtra[l]);
  const std::size_t d = code_of(kDistanceBase, distance);
  bits.code(static_cast<std::uint32_t>(d), 5);
  bits.put(static_cast<std::uint32_t>(distance - kDistanceBase[d]), kDistanceExtra[d]);
}

struct Match {
  std::size_t length = 0;
  std::size_t distance = 0;
};

// The longest earlier copy of the bytes at each position, through chains of the
// positions that start with the same three bytes.
class Matcher {
 public:
  Matcher(std::string_view data, std::size_t stride)
      : data_(data), stride_(stride), head_(std::size_t{1} << kHashBits, -1), previous_(data.size(), -1) {}

  // The longest match at `at`: a whole line back unless another is longer, else the
  // nearest of the longest; length 0 when none.
  Match longest(std::size_t at) {
    for (; inserted_ < at; ++inserted_) insert(inserted_);
    Match best;
    if (at + kMinMatch > data_.size()) return best;
    const std::size_t limit = std::min(kMaxMatch, data_.size() - at);
    if (stride_ > 0 && stride_ <= std::min(at, kWindow)) {
      std::size_t n = 0;
      while (n < limit && data_[at - stride_ + n] == data_[at + n]) ++n;
      best = {n, stride_};
      if (n == limit) return best;
    }
    int depth = kChainDepth;
    for (long from = head_[hash(at)]; from >= 0 && depth > 0;
         from = previous_[static_cast<std::size_t>(from)], --depth) {
      const auto start = static_cast<std::size_t>(from);
      if (at - start > kWindow) break;
      // A candidate that differs at the byte after the best match so far is no longer.
      if (best.length > 0 && data_[start + best.length] != data_[at + best.length]) continue;
      std::size_t n = 0;
      while (n < limit && data_[start + n] == data_[at + n]) ++n;
      if (n > best.length) {
        best = {n, at - start};
        if (n == limit) break;
      }
    }
    if (best.length < kMinMatch) best = {};
    return best;
  }

 private:
  std::size_t hash(std::size_t at) const {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<std::uint8_t>(data_[at + k])); };
    const std::uint32_t v = byte(0) | byte(1) << 8 | byte(2) << 16;
    return (v * 2654435761u) >> (32 - kHashBits);
  }
  void insert(std::size_t at) {
    if (at + kMinMatch > data_.size()) return;
    const std::size_t h = hash(at);
    previous_[at] = head_[h];
    head_[h] = static_cast<long>(at);
  }

  std::string_view data_;
  std::size_t stride_;          // the bytes of a line; 0 none
  std::vector<long> head_;      // the latest position of each hash
  std::vector<long> previous_;  // the position before, of the same hash
  std::size_t inserted_ = 0;    // positions below this are in the chains
};

// The DEFLATE data of `data` as one block with the fixed Huffman codes.
std::string fixed_block(std::string_view data, std::size_t stride) {
  std::string out;
  BitWriter bits(out);
  bits.put(1, 1);  // BFINAL
  bits.put(1, 2);  // BTYPE 01
  Matcher matcher(data, stride);
  std::size_t at = 0;
  Match here = matcher.longest(0);
  while (at < data.size()) {
    // Lazy matching: a longer match one byte on is worth a literal first.
    const Match next = here.length == 0 ? Match{} : matcher.longest(at + 1);
    if (here.length == 0 || next.length > here.length) {
      fixed_symbol(bits, static_cast<std::uint8_t>(data[at]));
      ++at;
      here = here.length == 0 ? matcher.longest(at) : next;
      continue;
    }
    fixed_match(bits, here.length, here.distance);
    at += here.length;
    here = matcher.longest(at);
  }
  fixed_symbol(bits, 256);  // end of block
  bits.flush();
  return out;
}

// The DEFLATE data of `data` as stored blocks.
std::string stored_blocks(std::string_view data) {
  std::string out;
  std::size_t at = 0;
  do {
    const std::size_t n = std::min(kStoredMax, data.size() - at);
    BitWriter bits(out);
    bits.put(at + n == data.size() ? 1 : 0, 1);  // BFINAL
    bits.put(0, 2);                              // BTYPE 00
    bits.flush();
    for (const std::size_t v : {n, n ^ 0xFFFFu}) {
      out += static_cast<char>(v & 0xFFu);
      out += static_cast<char>((v >> 8) & 0xFFu);
    }
    out.append(data, at, n);
    at += n;
  } while (at < data.size());
  return out;
}

// The Adler-32 checksum of `data`.
std::uint32_t adler32(std::string_view data) {
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (const char c : data) {
    a = (a + static_cast<std::uint8_t>(c)) % 65521u;
    b = (b + a) % 65521u;
  }
  return b << 16 | a;
}

}  // namespace

std::string zlib_compress(std::string_view data, std::size_t stride) {
  std::string out = "\x78\x01";  // deflate with a 32 KiB window; (0x7801 % 31) == 0
  std::string fixed = fixed_block(data, stride);
  std::string stored = stored_blocks(data);
  out += fixed.size() <= stored.size() ? fixed : stored;
  const std::uint32_t adler = adler32(data);
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((adler >> shift) & 0xFFu);
  return out;
}

}  // namespace torgen
