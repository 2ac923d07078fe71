// Numbered run-time errors: the one way every operation of torgen reports a failure.
//
// An operation that fails calls raise_error, which throws RuntimeError and never
// returns. Only the flow's driver catches it and decides between the error trap and
// the error report. A break (Ctrl+Break, Ctrl+C) is not an error: it is ProgramBreak.
#pragma once

#include <cstdint>
#include <string_view>

namespace torgen {

// Error numbers raised somewhere in torgen, by name, so call sites read as what they mean.
namespace err {
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOutOfStringSpace = 14;
inline constexpr int kNoResume = 19;
inline constexpr int kResumeWithoutError = 20;
inline constexpr int kDeviceTimeout = 24;
inline constexpr int kDeviceFault = 25;
inline constexpr int kOutOfPaper = 27;
inline constexpr int kFileNotFound = 53;
inline constexpr int kBadFileMode = 54;
inline constexpr int kFileAlreadyOpen = 55;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kDiskNotReady = 71;
inline constexpr int kDiskMediaError = 72;
inline constexpr int kPathFileAccess = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace err

// Failures without a number: reported in the layout of an error, never trapped.
enum class FatalCondition : std::uint8_t { kOutOfStackSpace, kStringSpaceCorrupt };

// Thrown by raise_error. `number` is 1..255, or 0 with `fatal` set.
struct RuntimeError {
  int number = 0;
  bool is_fatal = false;
  FatalCondition fatal = FatalCondition::kOutOfStackSpace;
};

// Thrown by break_program once "*Break*" is on the screen: the run ends through the take-down.
struct ProgramBreak {};

// Raises the numbered error `number` (1..255). Never returns.
[[noreturn]] void raise_error(int number);

// Raises a fatal condition, which no trap catches. Never returns.
[[noreturn]] void raise_fatal(FatalCondition condition);

// The numbered error of a disk failure the system reports as `errno_value` (EIO 57
// "Device I/O error", ENOMEDIUM 71 "Disk not ready", EMEDIUMTYPE 72 "Disk-media
// error"), or 0 when the errno is not a disk failure.
int disk_failure_error(int errno_value);

// The text of an error number: one of the 43 texts, else "Unprintable error".
std::string_view error_text(int number);

// The text of a fatal condition ("Out of stack space", "String space corrupt").
std::string_view fatal_text(FatalCondition condition);

}  // namespace torgen

namespace torgen {

// Thrown where the run ends normally through the take-down (end of redirected input
// in a key wait): the driver calls terminate_program without an error.
struct ProgramEnd {};

}  // namespace torgen
