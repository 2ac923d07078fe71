// The judging rule (quiz/judging.h): each code page 437 byte folded to what it is
// compared as, then the blanks tidied.
#include "quiz/judging.h"

#include <array>
#include <cstdint>

namespace torgen::quiz {

namespace {

// What a byte is compared as: a text of its own (most bytes: themselves), a blank, or
// nothing.
struct Folded {
  std::string_view text;
  bool blank = false;
};

// The plain capital of each letter of code page 437 that has an accent or a small
// form: 0x80..0xA5 (accented Latin letters) and the Greek small letters whose
// capital the code page has; the rest fold to themselves.
constexpr std::array<std::string_view, 0x26> kAccented = {
    "C", "U", "E", "A", "A", "A", "A", "C",       // Ç ü é â ä à å ç
    "E", "E", "E", "I", "I", "I", "A", "A",       // ê ë è ï î ì Ä Å
    "E", "\x92", "\x92", "O", "O", "O", "U", "U", // É æ Æ ô ö ò û ù
    "Y", "O", "U", "\x9B", "\x9C", "\x9D", "\x9E", "\x9F",  // ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    "A", "I", "O", "U", "N", "N",                 // á í ó ú ñ Ñ
};

Folded fold(std::uint8_t code) {
  static const std::array<char, 256> bytes = [] {
    std::array<char, 256> b{};
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(i);
    return b;
  }();
  switch (code) {
    case ' ': case '\t': case 0xFF:  // blanks, the no-break space among them
    case '.': case ',': case ';': case ':': case '!': case '?': case '"': case '-':
      return {"", true};
    case '\'':
      return {"", false};
    case 0xE1:  // ß
      return {"SS"};
    case 0xE5:  // σ
      return {"\xE4"};
    case 0xED:  // φ
      return {"\xE8"};
    default:
      break;
  }
  if (code >= 'a' && code <= 'z') return {std::string_view(&bytes[code - 'a' + 'A'], 1)};
  if (code >= 0x80 && code < 0x80 + kAccented.size()) return {kAccented[code - 0x80]};
  return {std::string_view(&bytes[code], 1)};
}

}  // namespace

std::string judged_form(std::string_view text) {
  std::string out;
  bool blank = false;
  for (const char c : text) {
    const Folded f = fold(static_cast<std::uint8_t>(c));
    if (f.blank) {
      blank = true;
      continue;
    }
    if (f.text.empty()) continue;
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += f.text;
  }
  return out;
}

bool answers_match(std::string_view typed, std::string_view answer) { return judged_form(typed) == judged_form(answer); }

}  // namespace torgen::quiz
