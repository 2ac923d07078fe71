// File name resolution: drives, directories, upper case, the character and dot rules,
// device names and the length limit, checked on the full name and the host path.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "qset_test_support.h"

namespace torgen::test {
namespace {

class ResolveName : public ScratchDir {
 protected:
  // The full name of the working directory: "C:\tmp\qset-xxxxxx".
  std::string cwd_full() const {
    std::string full = "C:";
    for (char c : dir_) {
      full += (c == '/') ? '\\' : c;
    }
    return full;
  }
  // The expected full name: "@" stands for the working directory, "^" for its parent.
  std::string expand(const std::string& pattern) const {
    if (!pattern.empty() && pattern[0] == '@') {
      return cwd_full() + pattern.substr(1);
    }
    if (!pattern.empty() && pattern[0] == '^') {
      const std::string cwd = cwd_full();
      return cwd.substr(0, cwd.rfind('\\')) + pattern.substr(1);
    }
    return pattern;
  }
  // The host path that a full name stands for.
  static std::string host_of(const std::string& full) {
    std::string host = full.substr(2);
    for (char& c : host) {
      if (c == '\\') c = '/';
    }
    return host;
  }
};

struct NameCase {
  std::string name;
  std::string full;  // expected full name (see expand), or empty when `error` is raised
  int error;
};

TEST_F(ResolveName, NamesResolveToFullNamesAndHostPaths) {
  const std::vector<NameCase> cases = {
      {"QUIZ.DAT", "@\\QUIZ.DAT", 0},
      {"quiz.dat", "@\\QUIZ.DAT", 0},  // typed letters are upper-cased, the host's are kept
      {"c:quiz.DAT", "@\\QUIZ.DAT", 0},
      {"C:\\SETS\\Q1.DAT", "C:\\SETS\\Q1.DAT", 0},
      {"\\sets\\q1.dat", "C:\\SETS\\Q1.DAT", 0},
      {"/sets/q1.dat", "C:\\SETS\\Q1.DAT", 0},
      {"\\\\SETS//Q1.DAT", "C:\\SETS\\Q1.DAT", 0},  // empty components vanish
      {"..\\Q1.DAT", "^\\Q1.DAT", 0},
      {".\\Q1.DAT", "@\\Q1.DAT", 0},
      {"\\A\\..\\B\\.\\Q.DAT", "C:\\B\\Q.DAT", 0},
      {"\\..\\Q.DAT", "", 64},  // above the root
      {"\\A\\..\\..\\Q.DAT", "", 64},
      {".DAT", "@\\.DAT", 0},  // the empty set name
      {"\\ABCDEFGHIJ\\Q.DAT", "C:\\ABCDEFGH.IJ\\Q.DAT", 0},  // dot before the ninth character
      {"\\ABCDEFGHI.DAT", "", 64},                           // ... and then a second dot
      {"A.B.DAT", "", 64},
      {"..A\\Q.DAT", "", 64},
      {"...\\Q.DAT", "", 64},
      {"\\A*\\Q.DAT", "C:\\A*\\Q.DAT", 0},  // wildcards matter only in the last component
      {"Q*.DAT", "", 64},
      {"Q?.DAT", "", 64},
      {"\\\x81 Q!~.DAT", "C:\\\x81 Q!~.DAT", 0},  // bytes above 0x7F, space, ! and ~ pass
      {"A:QUIZ1.DAT", "", 68},                   // no drive but C:
      {"a:\\Q.DAT", "", 68},
      {"D:\\Q.DAT", "", 68},
      {"1:Q.DAT", "", 68},
      {"KYBD:.DAT", "", 54},
      {"scrn:.DAT", "", 54},
      {"CONS:X.DAT", "", 54},
      {"LPT1:.DAT", "", 54},
      {"lpt2:.DAT", "", 54},
      {"LPT3:.DAT", "", 54},
      {"PIPE:.DAT", "", 68},
      {"COM1:9600,N,8,1", "", 68},
      {"com2:.DAT", "", 68},
      {"LPT4:.DAT", "", 64},  // not a device: the colon is a forbidden character
      {"SCRN.DAT", "@\\SCRN.DAT", 0},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE("name " + c.name);
    ResolvedName resolved;
    EXPECT_EQ(error_of([&] { resolved = resolve_file_name(c.name); }), c.error);
    if (c.error == 0) {
      EXPECT_EQ(resolved.full_name, expand(c.full));
      EXPECT_EQ(resolved.host_path, host_of(expand(c.full)));
    }
  }
}

TEST_F(ResolveName, ForbiddenCharactersAreBadFileNames) {
  std::string forbidden = "\"+,:;<=>[]|";
  for (int c = 0; c < 0x20; ++c) {
    forbidden += static_cast<char>(c);
  }
  for (char c : forbidden) {
    SCOPED_TRACE("byte " + std::to_string(static_cast<unsigned char>(c)));
    const std::string name = std::string("\\SETS\\Q") + c + "1.DAT";
    EXPECT_EQ(error_of([&] { resolve_file_name(name); }), 64);
  }
}

TEST_F(ResolveName, WithoutDeviceNamesAColonIsJustForbidden) {
  EXPECT_EQ(error_of([] { resolve_file_name("SCRN:.DAT", false); }), 64);
  ResolvedName resolved;
  EXPECT_EQ(error_of([&] { resolved = resolve_file_name("nivor", false); }), 0);
  EXPECT_EQ(resolved.full_name, cwd_full() + "\\NIVOR");
}

TEST_F(ResolveName, TheRootAlone) {
  const ResolvedName resolved = resolve_file_name("\\SETS\\..");
  EXPECT_EQ(resolved.full_name, "C:\\");
  EXPECT_EQ(resolved.host_path, "/");
}

TEST_F(ResolveName, FullNamesUpTo129Characters) {
  std::string prefix;
  for (int i = 0; i < 13; ++i) {
    prefix += "\\ABCDEFGH";  // 9 characters each; with "C:" 119
  }
  const std::string fits = prefix + "\\ABCDEF.XY";  // 129
  EXPECT_EQ(resolve_file_name(fits).full_name, "C:" + fits);
  EXPECT_EQ(error_of([&] { resolve_file_name(prefix + "\\ABCDEF.XYZ"); }), 64);
}

// The working directory is the host's: its characters are not checked, and it does
// not count against the limit, at any depth.
TEST_F(ResolveName, TheWorkingDirectoryKeepsItsOwnSpellingAndIsNotCounted) {
  const std::string odd = dir_ + "/Mixed Case+[1];a.b.c";
  ASSERT_EQ(::mkdir(odd.c_str(), 0755), 0);
  ASSERT_EQ(::chdir(odd.c_str()), 0);
  EXPECT_EQ(resolve_file_name("quiz.dat").full_name,
            cwd_full() + "\\Mixed Case+[1];a.b.c\\QUIZ.DAT");
  EXPECT_EQ(store("quiz.dat", ark_record()), 0);
  EXPECT_EQ(read_bytes(odd + "/QUIZ.DAT"), format_record(ark_record()));

  std::string deep = dir_;
  while (deep.size() < 300) {
    deep += "/abcdefghijklmnop";
    ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
  }
  ASSERT_EQ(::chdir(deep.c_str()), 0);
  ResolvedName resolved;
  EXPECT_EQ(error_of([&] { resolved = resolve_file_name("Q.DAT"); }), 0);
  EXPECT_EQ(resolved.own_length, std::string("C:\\Q.DAT").size());
  EXPECT_EQ(store("Q.DAT", ark_record()), 0);
  EXPECT_EQ(read_bytes(deep + "/Q.DAT"), format_record(ark_record()));
  EXPECT_EQ(resolve_file_name("\\Q.DAT").full_name, "C:\\Q.DAT");

  // What the author types still has the whole limit, no more.
  std::string typed;
  for (int i = 0; i < 13; ++i) typed += "ABCDEFGH\\";  // "C:\" and 13 x 9: 120
  EXPECT_EQ(error_of([&] { resolved = resolve_file_name(typed + "ABCDEF.XY"); }), 0);
  EXPECT_EQ(resolved.own_length, 129u);
  EXPECT_EQ(error_of([&] { resolve_file_name(typed + "ABCDEF.XYZ"); }), 64);
}

// Past PATH_MAX the absolute path is more than Linux takes in one call; the file is
// opened relative to the working directory.
TEST_F(ResolveName, AWorkingDirectoryDeeperThanPathMaxStillStores) {
  const std::string component(200, 'd');
  std::size_t depth = dir_.size();
  while (depth <= PATH_MAX) {
    ASSERT_EQ(::mkdir(component.c_str(), 0755), 0);
    ASSERT_EQ(::chdir(component.c_str()), 0);
    depth += component.size() + 1;
  }
  ResolvedName resolved;
  EXPECT_EQ(error_of([&] { resolved = resolve_file_name("quiz.DAT"); }), 0);
  EXPECT_GT(resolved.host_path.size(), static_cast<std::size_t>(PATH_MAX));
  EXPECT_EQ(resolved.open_path, "QUIZ.DAT");
  EXPECT_EQ(store("quiz.DAT", ark_record()), 0);
  EXPECT_EQ(store("quiz.DAT", tagged_record("B")), 0);
  EXPECT_EQ(read_bytes("QUIZ.DAT"), format_record(ark_record()) + format_record(tagged_record("B")));
}

struct OpenPathCase {
  std::string name;
  std::string open_path;  // "@" stands for the last component of the working directory
  std::string own;        // the full name with the working directory left out
};

// A relative name is opened relative to the working directory, and only what was
// typed counts against the limit.
TEST_F(ResolveName, RelativeNamesOpenRelativeToTheWorkingDirectory) {
  const std::string last = dir_.substr(dir_.rfind('/') + 1);
  const std::vector<OpenPathCase> cases = {
      {"quiz.dat", "QUIZ.DAT", "C:\\QUIZ.DAT"},
      {"sub\\q.dat", "SUB/Q.DAT", "C:\\SUB\\Q.DAT"},
      {"C:sub/./q", "SUB/Q", "C:\\SUB\\Q"},
      {"..\\Q1.DAT", "../Q1.DAT", "C:\\Q1.DAT"},
      {"x\\..\\..\\Y", "../Y", "C:\\Y"},
      {".", "../@", "C:"},
      {"\\SETS\\Q1.DAT", "/SETS/Q1.DAT", "C:\\SETS\\Q1.DAT"},
  };
  for (const OpenPathCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResolvedName resolved;
    ASSERT_EQ(error_of([&] { resolved = resolve_file_name(c.name); }), 0);
    std::string open_path = c.open_path;
    if (const auto at = open_path.find('@'); at != std::string::npos) open_path.replace(at, 1, last);
    EXPECT_EQ(resolved.open_path, open_path);
    EXPECT_EQ(resolved.own_length, c.own.size());
  }
}

TEST_F(ResolveName, ARemovedWorkingDirectoryIsNoDrive) {
  const std::string gone = dir_ + "/gone";
  ASSERT_EQ(::mkdir(gone.c_str(), 0755), 0);
  ASSERT_EQ(::chdir(gone.c_str()), 0);
  ASSERT_EQ(::rmdir(gone.c_str()), 0);
  EXPECT_EQ(error_of([] { resolve_file_name("Q.DAT"); }), 68);
  EXPECT_EQ(resolve_file_name("\\SETS\\Q.DAT").full_name, "C:\\SETS\\Q.DAT");
}

}  // namespace
}  // namespace torgen::test
