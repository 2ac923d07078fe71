// The temporary directory of a test: made with mkdtemp, removed with std::filesystem.
#include "support/temp_dir.h"

#include <filesystem>
#include <stdexcept>

namespace torgen::test {

TempDir::TempDir(std::string_view prefix) {
  std::string pattern = temp_template(prefix);
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  namespace fs = std::filesystem;
  // A test may have left a directory its user may not write (0555): made writable
  // first, or a user but root could not remove what is in it.
  std::error_code ignored;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (auto it = fs::recursive_directory_iterator(path_, ignored); !ignored && it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

}  // namespace torgen::test
