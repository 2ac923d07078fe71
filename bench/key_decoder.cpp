// key_decoder: what decoding keyboard input costs, per byte, for three kinds of
// input: pasted text (ASCII with some UTF-8), legacy cursor and function key
// sequences, and kitty protocol sequences. Each is fed in 256-byte reads, as the
// console reads them.
//
//   key_decoder [ROUNDS]
//
// Prints the median time per byte and per decoded item of each kind.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "keyboard/key_decoder.h"

namespace {

using Clock = std::chrono::steady_clock;

// About a megabyte of `unit` repeated.
std::string repeated(std::string_view unit) {
  std::string s;
  while (s.size() < (1u << 20)) s += unit;
  return s;
}

// Feeds `input` in 256-byte pieces; returns the number of decoded items.
std::size_t decode_all(const std::string& input, bool kitty) {
  torgen::KeyDecoder decoder;
  decoder.set_kitty_protocol(kitty);
  std::size_t items = 0;
  for (std::size_t at = 0; at < input.size(); at += 256) {
    decoder.feed(std::string_view(input).substr(at, 256));
    items += decoder.take().size();
  }
  decoder.elapse(torgen::KeyDecoder::kEscTimeout);
  return items + decoder.take().size();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  struct Kind {
    const char* name;
    std::string input;
    bool kitty;
  };
  const std::vector<Kind> kinds = {
      {"text", repeated("The quick brown fox jumps over the lazy dog, caf\xC3\xA9 \xC2\xBD. "), false},
      {"legacy keys", repeated("\x1B[A\x1B[1;5D\x1BOP\x1B[15;3~\x1B[2~\x1B" "a\r"), false},
      {"kitty keys", repeated("\x1B[97;5u\x1B[57362;5u\x1B[1;5D\x1B[27u\x1B[13;2u"), true},
  };
  for (const Kind& kind : kinds) {
    std::vector<double> per_byte;
    std::size_t items = 0;
    for (int r = 0; r < rounds; ++r) {
      const auto start = Clock::now();
      items = decode_all(kind.input, kind.kitty);
      const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
      per_byte.push_back(ns / static_cast<double>(kind.input.size()));
    }
    std::sort(per_byte.begin(), per_byte.end());
    const double median = per_byte[per_byte.size() / 2];
    const double per_item = median * static_cast<double>(kind.input.size()) / static_cast<double>(items);
    std::printf("%-12s %8zu bytes %8zu items  %6.2f ns/byte  %6.1f ns/item\n", kind.name, kind.input.size(), items,
                median, per_item);
  }
  return 0;
}
