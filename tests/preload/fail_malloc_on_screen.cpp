// A preload library for the out-of-memory test on a terminal: once the program has
// written the switch to the alternate screen, so that it is taking over the terminal,
// every malloc fails (and with it every operator new).
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

extern "C" void* __libc_malloc(std::size_t size);

namespace {
bool g_taking_over = false;
}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, std::size_t count) {
  if (!g_taking_over && ::memmem(bytes, count, "\x1b[?1049h", 8) != nullptr) g_taking_over = true;
  return ::syscall(SYS_write, fd, bytes, count);
}

extern "C" void* malloc(std::size_t size) { return g_taking_over ? nullptr : __libc_malloc(size); }
