// Finding a terminal's primary device attributes reply, CSI ? (digits and ;) c, in
// what it answered: the reply that ends a round of queries, since every terminal
// gives it and answers in order.
#pragma once

#include <cstddef>
#include <string_view>

namespace torgen::test {

// Where the first primary device attributes reply at or after `from` in `bytes`
// starts (npos for none); `end` gets the index just past its final 'c'.
inline std::size_t find_attributes_reply(std::string_view bytes, std::size_t from, std::size_t& end) {
  for (std::size_t at = bytes.find("\x1b[?", from); at != std::string_view::npos; at = bytes.find("\x1b[?", at + 1)) {
    std::size_t k = at + 3;
    while (k < bytes.size() && ((bytes[k] >= '0' && bytes[k] <= '9') || bytes[k] == ';')) ++k;
    if (k < bytes.size() && bytes[k] == 'c') {
      end = k + 1;
      return at;
    }
  }
  return std::string_view::npos;
}

}  // namespace torgen::test
