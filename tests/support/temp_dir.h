// Where tests make their temporary directories: under $TMPDIR when it is set (the
// test command gives each run one of its own, removed at its end however the run
// ends), else under /tmp.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

namespace torgen::test {

// The mkdtemp template "<TMPDIR or /tmp>/PREFIX-XXXXXX".
inline std::string temp_template(std::string_view prefix) {
  const char* dir = std::getenv("TMPDIR");
  std::string out = dir != nullptr && *dir != '\0' ? dir : "/tmp";
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out + "/" + std::string(prefix) + "-XXXXXX";
}

}  // namespace torgen::test
