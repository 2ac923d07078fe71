// The text functions of the flow: upper-casing, length, comparison, joining and
// storing texts. Each makes a new text and leaves its arguments alone.
#include "keyboard/text.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "errors/error.h"

namespace torgen {

namespace {

bool g_making_text = false;

// Marks the making of one new text.
class MakingText {
 public:
  MakingText() { g_making_text = true; }
  ~MakingText() { g_making_text = false; }
  MakingText(const MakingText&) = delete;
  MakingText& operator=(const MakingText&) = delete;
};

}  // namespace

bool making_text() { return g_making_text; }

Text to_upper(std::string_view text) {
  try {
    const MakingText making;
    Text out(text);
    for (char& c : out) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
    }
    return out;
  } catch (const std::bad_alloc&) {
    raise_error(err::kOutOfStringSpace);
  }
}

std::int16_t text_length(std::string_view text) {
  return static_cast<std::int16_t>(std::min(text.size(), kTextLimit));
}

int compare_text(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  if (common != 0) {
    const int order = std::memcmp(a.data(), b.data(), common);
    if (order != 0) return order < 0 ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

Text concat_text(std::string_view a, std::string_view b) {
  if (a.size() + b.size() > kTextLimit) raise_error(err::kIllegalFunctionCall);
  try {
    const MakingText making;
    Text out;
    out.reserve(a.size() + b.size());
    out.append(a);
    out.append(b);
    return out;
  } catch (const std::bad_alloc&) {
    raise_error(err::kOutOfStringSpace);
  }
}

void assign_text(Text& variable, std::string_view value) {
  try {
    const MakingText making;
    // A copy first: `value` may view the variable's own bytes.
    Text copy(value);
    variable.swap(copy);
  } catch (const std::bad_alloc&) {
    raise_error(err::kOutOfStringSpace);
  }
}

}  // namespace torgen
