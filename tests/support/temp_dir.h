// Where tests make their temporary directories: under $TMPDIR when it is set (the
// test command gives each run one of its own, removed at its end however the run
// ends), else under /tmp; and such a directory removed with all in it at the end.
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

// A directory of its own from temp_template(prefix), removed with everything in it at
// the end, also directories a test left its user unable to write.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "torgen-e2e");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

}  // namespace torgen::test
