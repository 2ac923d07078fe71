// Printer: where printer echo's bytes go on Linux.
#pragma once

#include <atomic>
#include <cstdint>

namespace torgen {

// The first of the USB and parallel printer devices that opens for writing, opened
// on first use and kept open until the printer is destroyed.
class Printer {
 public:
  Printer() = default;
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // Sends one byte. No printer: 68 Device unavailable. A failing write: busy or not
  // ready 24 Device timeout, out of paper (the printer drivers' ENOSPC) 27 Out of
  // paper, anything else 57 Device I/O error. A write cut by a signal gives up when
  // `break_request` is set (the run is ending anyway).
  void put(std::uint8_t code, const std::atomic<bool>& break_request);

 private:
  int fd_ = -1;
};

}  // namespace torgen
