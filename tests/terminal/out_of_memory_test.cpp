// The new-handler: memory that runs out while a text function makes a text is that
// function's error 14; anywhere else it is the report and status 1, never an abort.
#include "terminal/out_of_memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "keyboard/text.h"
#include "errors/error.h"

namespace torgen {
namespace {

// Limits the address space to what is in use now plus a little, then takes all that
// is left with malloc (which never calls the new-handler), so that the next operator
// new fails.
void exhaust_memory() {
  long kib = 0;
  {  // closed before the memory is taken, so that its buffer is not given back after
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
      if (word == "VmSize:") {
        status >> kib;
        break;
      }
    }
  }
  const rlim_t limit = static_cast<rlim_t>(kib + 8192) * 1024;
  const rlimit rl{limit, limit};
  if (::setrlimit(RLIMIT_AS, &rl) != 0) std::_Exit(90);
  for (std::size_t size = 1 << 20; size >= 16; size /= 2) {
    void* volatile taken = nullptr;  // kept, so that the calls cannot be left out
    do {
      taken = std::malloc(size);
    } while (taken != nullptr);
  }
}

#if defined(__SANITIZE_ADDRESS__)
#define SKIP_UNDER_ASAN() GTEST_SKIP() << "AddressSanitizer needs more address space than any limit allows"
#else
#define SKIP_UNDER_ASAN() (void)0
#endif

TEST(OutOfMemoryDeathTest, ATextFunctionRaisesOutOfStringSpace) {
  SKIP_UNDER_ASAN();
  EXPECT_EXIT(
      {
        report_out_of_memory("OUT OF MEMORY\n", STDERR_FILENO);
        const std::string line(255, 'a');
        exhaust_memory();
        try {
          (void)to_upper(line);
        } catch (const RuntimeError& error) {
          std::_Exit(error.number);
        }
        std::_Exit(0);
      },
      testing::ExitedWithCode(err::kOutOfStringSpace), "^$");
}

TEST(OutOfMemoryDeathTest, ElsewhereReportsAndExitsWithStatus1) {
  SKIP_UNDER_ASAN();
  EXPECT_EXIT(
      {
        report_out_of_memory("OUT OF MEMORY\n", STDERR_FILENO);
        exhaust_memory();
        std::string* grown = new std::string(1000, 'a');
        std::_Exit(grown->size() == 1000 ? 0 : 2);
      },
      testing::ExitedWithCode(1), "^OUT OF MEMORY\n$");
}

}  // namespace
}  // namespace torgen
