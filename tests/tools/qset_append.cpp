// qset_append: stores question records in a question set file the way the authoring
// flow does, for tests that need a process of their own (a full disk inside a mount
// namespace, another user, a lock held by the test).
//
//   qset_append FILE_NAME [F1 F2 F3 F4 F5]...
//
// Every group of five arguments is one record: open_for_append, write_record,
// close_file. Prints the error number it ended with (0 when every record was stored)
// and exits 0; exits 2 on a wrong command line.
#include <cstdio>
#include <string>

#include "qset/qset_file.h"
#include "errors/error.h"

// Appends the records named on the command line; prints the error number.
int main(int argc, char** argv) {
  if (argc < 2 || (argc - 2) % 5 != 0) {
    std::fprintf(stderr, "usage: qset_append FILE_NAME [F1 F2 F3 F4 F5]...\n");
    return 2;
  }
  int error = 0;
  try {
    torgen::QsetWriter writer;
    for (int i = 2; i < argc; i += 5) {
      writer.open_for_append(argv[1]);
      writer.write_record({argv[i], argv[i + 1], argv[i + 2], argv[i + 3], argv[i + 4]});
      writer.close_file();
    }
  } catch (const torgen::RuntimeError& raised) {
    error = raised.number;
  }
  std::printf("%d\n", error);
  return 0;
}
