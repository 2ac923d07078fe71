// Colours: the pens of the PC's look and of the terminal's own colours, and the SGR
// sequence they are written in.
#include "terminal/colours.h"

#include <cstring>

namespace torgen {

namespace {

// "2;r;g;b", the parameters of a direct colour after 38 or 48.
std::string direct(std::uint32_t rgb) {
  return "2;" + std::to_string((rgb >> 16) & 0xFFu) + ";" + std::to_string((rgb >> 8) & 0xFFu) + ";" +
         std::to_string(rgb & 0xFFu);
}

}  // namespace

Colours colours_named(const char* value) {
  return value != nullptr && std::strcmp(value, "pc") == 0 ? Colours::kPc : Colours::kTerminal;
}

Pens pc_pens() { return Pens{"0;37;40", "0;97;40", "37", "97", "0;30;40", "47", "40"}; }

Pens terminal_pens(std::uint32_t ink, std::uint32_t paper) {
  return Pens{"0", "0;1", "22", "1", "0;38;" + direct(paper), "48;" + direct(ink), "49"};
}

void append_sgr(std::string& out, std::string_view parameters) {
  out += "\x1b[";
  out += parameters;
  out += 'm';
}

}  // namespace torgen
